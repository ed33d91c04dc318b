#include "shell/mainwindow.h"

#include "catalogue/firmwareinfo.h"
#include "ui_mainwindow.h"

#include <QListWidgetItem>

namespace {
// Rows that hold anything else read as a default release.
FirmwareInfo recordOf(const QListWidgetItem *row)
{
    return row->data(Qt::DisplayRole).value<FirmwareInfo>();
}
} // namespace

unsigned short MainWindow::getCurrentFirmware()
{
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        const FirmwareInfo info = recordOf(ui->listWidget->item(i));
        // Only revisions up to 65535 are ever marked, so nothing is cut off here.
        if (info.installed)
            return static_cast<unsigned short>(info.revision);
    }
    return 0;
}

void MainWindow::setCurrentFirmware(unsigned short revision)
{
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        QListWidgetItem *row = ui->listWidget->item(i);
        FirmwareInfo info = recordOf(row);
        info.installed = info.revision == quint32(revision);
        // A device that runs a beta shows the betas; toggled() unhides them right here.
        if (info.installed && info.beta && !ui->checkBoxShowBeta->isChecked())
            ui->checkBoxShowBeta->setChecked(true);
        row->setData(Qt::DisplayRole, QVariant::fromValue(info));
    }
}

void MainWindow::setShowBeta(bool visible)
{
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        QListWidgetItem *row = ui->listWidget->item(i);
        if (!recordOf(row).beta)
            continue;
        row->setHidden(!visible);
        // A hidden release must not stay chosen for the next update.
        if (!visible && row->isSelected()) {
            ui->listWidget->setCurrentItem(nullptr);
            ui->listWidget->clearSelection();
        }
    }
}
