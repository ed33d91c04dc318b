#pragma once

#include <QStyledItemDelegate>

class FirmwareDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FirmwareDelegate(QWidget *parent);
};
