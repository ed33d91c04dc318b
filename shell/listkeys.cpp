/*
 * Clears the view's current row on Home, Up or Down while none of its rows is selected, through a
 * filter the view owns, so the view's own key handling then starts from its first visible row.
 */
#include "listkeys.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>

namespace {
class FirstRowKeys : public QObject
{
public:
    explicit FirstRowKeys(QAbstractItemView *view)
        : QObject(view)
        , view(view)
    {
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        QItemSelectionModel *selection = view->selectionModel();
        // Only a current row with no selection behind it is cleared; once a row is selected the
        // keys move as usual.
        if ((key == Qt::Key_Home || key == Qt::Key_Up || key == Qt::Key_Down)
            && !selection->hasSelection() && selection->currentIndex().isValid()) {
            // With no current row the view moves to its first visible row and selects it.
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        // The key always goes on to the view.
        return false;
    }

private:
    QAbstractItemView *view;
};
} // namespace

void startKeysAtFirstRow(QAbstractItemView *view)
{
    view->installEventFilter(new FirstRowKeys(view));
}
