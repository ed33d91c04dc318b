#include "shell/mainwindow.h"

#include "catalogue/firmwareinfo.h"
#include "catalogue/releaserows.h"
#include "catalogue/repositoryrequest.h"
#include "shell/messageboxes.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QSet>
#include <QSettings>

namespace {
const QString BrowseDirKey = QStringLiteral("browseDir");
const char ImageFilter[] = "*.bin";
const char ImagePath[] = "firmware/tarnvale-revC-r%1.bin";
// What the device takes, whether the image comes from a local file or a download.
constexpr qint64 MaxImageSize = 512 * 1024;

bool imageSizeFits(qint64 size)
{
    return size > 0 && size <= MaxImageSize;
}

QString badSizeTitle()
{
    return MainWindow::tr("Bad file size");
}

QString badSizeText()
{
    return MainWindow::tr(
        "File size is wonky, please be sure you'reselecting an tarnvale update file.\n");
}

QString notStoredText(const QString &imageFileName, const QString &reason)
{
    return MainWindow::tr("Oops, I couldn't write the image into '%1':\n%2")
        .arg(imageFileName, reason);
}

// Reads exactly size bytes. QFile reports an error only for a read that brings nothing, so an
// error part-way shows first as a short read; reading on brings out the reason.
bool readWhole(QFile &file, qint64 size, QByteArray &bytes)
{
    while (bytes.size() < size) {
        const QByteArray part = file.read(size - bytes.size());
        if (part.isEmpty())
            return false;
        bytes += part;
    }
    return true;
}

// Writes the image into the image file, which holds nothing else afterwards. False when the
// file did not open or did not take every byte; its error string then says why. A fill starts
// from an empty file: reopening keeps the bytes of an image that was only closed, as after a
// vanished port, and a shorter image would leave its tail behind.
bool fillImageFile(QTemporaryFile &file, const QByteArray &image)
{
    if (!file.open() || !file.resize(0))
        return false;
    // A short write (a full folder) sets no error; the next write brings out the reason.
    for (qint64 written = 0; written < image.size();) {
        const qint64 n = file.write(image.constData() + written, image.size() - written);
        if (n <= 0)
            return false;
        written += n;
    }
    return file.flush();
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
    const QSet<QAbstractState *> states = stateMachine.configuration();
    // The image being sent stays whole whatever happens to the list meanwhile.
    if (!usingLocalFile && !states.contains(updatingState))
        doneWithFirmware();
    // What the user sees chosen counts: a selected release or a loaded local file. This also
    // runs on selection changes, as a click on the row that the focus made current selects it
    // without a change of the current row. Outside idle the button stays off.
    if (states.contains(idleState))
        ui->btnUpdate->setEnabled(firmwareFile.isOpen() || releaseChosen(ui->listWidget));
}

void MainWindow::browse()
{
    // The image being sent is never replaced.
    if (stateMachine.configuration().contains(updatingState))
        return;
    QSettings settings;
    QString startFolder = settings.value(BrowseDirKey, QDir::homePath()).toString();
    constexpr QMessageBox::StandardButtons RetryOrCancel = QMessageBox::Retry | QMessageBox::Cancel;
    for (;;) {
        const QString path = QFileDialog::getOpenFileName(
            this, tr("Choose an tarnvale update file"), startFolder, QLatin1String(ImageFilter));
        if (path.isEmpty())
            return;
        startFolder = QFileInfo(path).absolutePath();

        QFile localFile(path);
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        // Only a regular file (a link is followed) is an update file; opening a FIFO would
        // block until some writer came, so the type is checked before the open.
        if (!QFileInfo(path).isFile() || !localFile.open(QIODevice::ReadOnly)) {
            answer = askPlainWarning(this, tr("Couldn't open file"),
                                     tr("Oops, I couldn't open the file '%1'!").arg(path),
                                     RetryOrCancel);
        } else if (const qint64 size = localFile.size(); !imageSizeFits(size)) {
            answer = askPlainWarning(this, badSizeTitle(), badSizeText(), RetryOrCancel);
        } else {
            settings.setValue(BrowseDirKey, startFolder);
            doneWithFirmware();
            QByteArray image;
            if (!readWhole(localFile, size, image)) {
                const QString reason = localFile.error() == QFileDevice::NoError
                    ? tr("The file got shorter while it was read.")
                    : localFile.errorString();
                answer = askPlainWarning(
                    this, tr("Couldn't read file"),
                    tr("Oops, I couldn't read the file '%1':\n%2").arg(path, reason),
                    RetryOrCancel);
            } else if (!fillImageFile(firmwareFile, image)) {
                const QString text
                    = notStoredText(firmwareFile.fileName(), firmwareFile.errorString());
                doneWithFirmware();
                answer = askPlainWarning(this, tr("Couldn't store the image"), text, RetryOrCancel);
            } else {
                localFile.close();
                usingLocalFile = true;
                ui->listWidget->setCurrentItem(nullptr);
                ui->listWidget->clearSelection();
                // Outside idle (the first list on its way) the entry into idle enables it.
                if (stateMachine.configuration().contains(idleState))
                    ui->btnUpdate->setEnabled(true);
                return;
            }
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
    repositoryRequest = getFromRepository(networkManager, path, MaxImageSize);
}

void MainWindow::firmwareFileReady(QNetworkReply *reply)
{
    // A reply aborted for its size holds only part of its body: no image.
    const QByteArray image = bodyTooLarge(reply) ? QByteArray() : reply->readAll();
    if (!imageSizeFits(image.size())) {
        showPlainWarning(this, badSizeTitle(), badSizeText());
        emit updateFailed();
        return;
    }

    doneWithFirmware();
    if (!fillImageFile(firmwareFile, image)) {
        const QString text = notStoredText(firmwareFile.fileName(), firmwareFile.errorString());
        doneWithFirmware();
        showPlainWarning(this, tr("Couldn't store the image"), text);
        emit updateFailed();
        return;
    }
    qDebug() << "Firmware file downloaded:" << firmwareFile.size() << "bytes";
    emit firmwareDownloaded();
}
