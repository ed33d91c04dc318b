#include "mainwindow.h"

#include "shell/messageboxes.h"
#include "ui_mainwindow.h"

#include <QDir>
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
    // The Save button alone tells about the proxy password: at the end of the run the user
    // has been told already, or closes the program anyway.
    storeProxySettings();
    reportUnwrittenSettings(settings);
}

void MainWindow::reportUnwrittenSettings(QSettings &settings)
{
    settings.sync();
    if (settings.status() != QSettings::AccessError || unwrittenSettingsReported)
        return;
    // Once a run: every later save of this run meets the same file.
    unwrittenSettingsReported = true;
    showPlainWarning(this, tr("Settings not saved"),
                     tr("The settings could not be written to the file\n%1\n\nThe chosen "
                        "port, the window's size and the network settings will not be there at "
                        "the next start.")
                         .arg(QDir::toNativeSeparators(settings.fileName())));
}
