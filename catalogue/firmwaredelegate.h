#pragma once

#include <QFont>
#include <QStyledItemDelegate>

// Paints a release row from its FirmwareInfo: background by state, a shade over the lower
// part, the title, the wrapped summary and the installed mark. Rows without a record are
// left to the base class.
class FirmwareDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FirmwareDelegate(QWidget *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // Built once from the application font of the moment; later changes don't reach them.
    const QFont titleFont;
    const QFont summaryFont;
    const QFont installedFont;
};
