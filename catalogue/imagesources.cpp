#include "shell/mainwindow.h"

#include "catalogue/firmwareinfo.h"
#include "shell/siteaddresses.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSettings>

namespace {
const QString BrowseDirKey = QStringLiteral("browseDir");
const char ImageFilter[] = "*.bin";
const char ImagePath[] = "firmware/tarnvale-revC-r%1.bin";
constexpr qint64 MaxLocalImageSize = 512 * 1024;

// A fill starts from an empty file: reopening keeps the bytes of an image that was only
// closed, as after a vanished port, and a shorter image would leave its tail behind.
void openEmpty(QTemporaryFile &file)
{
    file.open();
    file.resize(0);
}
} // namespace

void MainWindow::doneWithFirmware()
{
    usingLocalFile = false;
    if (firmwareFile.isOpen()) {
        firmwareFile.resize(0);
        firmwareFile.close();
    }
}

void MainWindow::selectedFirmwareChanged(QListWidgetItem *, QListWidgetItem *)
{
    if (!usingLocalFile)
        doneWithFirmware();
    // What the user sees chosen counts: a selected release or a loaded local file. The list
    // makes a row current without selecting it when it gets the focus, and a click on that
    // row then selects it without a change of the current row.
    ui->btnUpdate->setEnabled(firmwareFile.isOpen() || !ui->listWidget->selectedItems().isEmpty());
}

void MainWindow::browse()
{
    QSettings settings;
    QString startFolder = settings.value(BrowseDirKey, QDir::homePath()).toString();
    for (;;) {
        const QString path = QFileDialog::getOpenFileName(
            this, tr("Choose an tarnvale update file"), startFolder, QLatin1String(ImageFilter));
        if (path.isEmpty())
            return;
        startFolder = QFileInfo(path).absolutePath();

        QFile localFile(path);
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        if (!localFile.open(QIODevice::ReadOnly)) {
            answer = QMessageBox::warning(this, tr("Couldn't open file"),
                                          tr("Oops, I couldn't open the file '%1'!").arg(path),
                                          QMessageBox::Retry | QMessageBox::Cancel,
                                          QMessageBox::NoButton);
        } else if (const qint64 size = localFile.size(); size == 0 || size > MaxLocalImageSize) {
            answer = QMessageBox::warning(this, tr("Bad file size"),
                                          tr("File size is wonky, please be sure you'reselecting "
                                             "an tarnvale update file.\n"),
                                          QMessageBox::Retry | QMessageBox::Cancel,
                                          QMessageBox::NoButton);
        } else {
            settings.setValue(BrowseDirKey, startFolder);
            doneWithFirmware();
            openEmpty(firmwareFile);
            firmwareFile.write(localFile.readAll());
            localFile.close();
            usingLocalFile = true;
            ui->listWidget->setCurrentItem(nullptr);
            ui->listWidget->clearSelection();
            ui->btnUpdate->setEnabled(true);
            return;
        }
        if (answer != QMessageBox::Retry)
            return;
    }
}

void MainWindow::downloadFirmware()
{
    ui->lblWhat->setText(tr("Downloading"));
    ui->progressBar->setValue(0);

    const QList<QListWidgetItem *> selected = ui->listWidget->selectedItems();
    if (selected.isEmpty()) {
        if (firmwareFile.isOpen()) {
            emit firmwareDownloaded();
            return;
        }
        QMessageBox::information(
            this, tr("Which one?"),
            tr("Please select a firmware from the list or choose a local file first."),
            QMessageBox::Ok, QMessageBox::Ok);
        emit updateFailed();
        return;
    }

    const FirmwareInfo release = selected.first()->data(Qt::DisplayRole).value<FirmwareInfo>();
    const QByteArray path = QString::fromLatin1(ImagePath).arg(release.revision).toLatin1();
    networkManager->get(QNetworkRequest(QUrl::fromEncoded(repositoryBaseUrl().toEncoded() + path)));
}

void MainWindow::firmwareFileReady(QNetworkReply *reply)
{
    doneWithFirmware();
    openEmpty(firmwareFile);
    firmwareFile.write(reply->readAll());
    qDebug() << "Firmware file downloaded:" << firmwareFile.size() << "bytes";
    emit firmwareDownloaded();
}
