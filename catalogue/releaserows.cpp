/*
 * Builds the release list's rows from parsed releases and reports whether the user has selected
 * one of them.
 */
#include "releaserows.h"

#include <QListWidget>
#include <QListWidgetItem>

void appendReleaseRows(QListWidget *list, const QVector<FirmwareInfo> &releases, bool showBeta)
{
    for (const FirmwareInfo &info : releases) {
        auto *row = new QListWidgetItem;
        row->setData(Qt::ToolTipRole, info.releaseNotes);
        row->setData(Qt::DisplayRole, QVariant::fromValue(info));
        // Inserting at the current count appends, so rows keep the releases' order; the list takes
        // ownership of the row here.
        list->insertItem(list->count(), row);
        // Only a row in a list can be hidden.
        if (info.beta && !showBeta)
            row->setHidden(true);
    }
}

bool releaseChosen(const QListWidget *list)
{
    return !list->selectedItems().isEmpty();
}
