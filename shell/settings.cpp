#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <QSettings>

namespace {
const QString GeometryKey = QStringLiteral("win/geom");
const QString ShowBetaKey = QStringLiteral("showBeta");
const QString SelectedPortKey = QStringLiteral("selectedPort");
} // namespace

void MainWindow::loadSettings()
{
    QSettings settings;
    // A value that is no saved geometry leaves the form's own.
    restoreGeometry(settings.value(GeometryKey).toByteArray());
    ui->checkBoxShowBeta->setChecked(settings.value(ShowBetaKey, false).toBool());
    pendingPortName = settings.value(SelectedPortKey).toString();
    loadProxySettings();
}

void MainWindow::saveSettings()
{
    QSettings settings;
    settings.setValue(GeometryKey, saveGeometry());
    settings.setValue(ShowBetaKey, ui->checkBoxShowBeta->isChecked());
    // With no port to choose from, the one used last time stays for the next run.
    const QString port = ui->comboBoxSerialPort->currentText();
    if (!port.isEmpty())
        settings.setValue(SelectedPortKey, port);
    saveProxySettings();
}
