#include "shell/mainwindow.h"

#include "catalogue/releaselist.h"
#include "catalogue/warningbox.h"
#include "shell/siteaddresses.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QListWidgetItem>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {
const char ListPath[] = "firmware/";
} // namespace

void MainWindow::refresh()
{
    // No attributes of our own: redirections stay unfollowed and certificates verified.
    const QUrl listUrl = QUrl::fromEncoded(repositoryBaseUrl().toEncoded() + ListPath);
    networkManager->get(QNetworkRequest(listUrl));
}

void MainWindow::networkDataReady(QNetworkReply *reply)
{
    const bool failed = reply->error() != QNetworkReply::NoError;
    if (failed) {
        showPlainWarning(this, tr("Can't connect to firmware repository"),
                         tr("Unable to reach the firmware repository:\n%1\n\nPlease try again "
                            "later.")
                             .arg(reply->errorString()));
        reply->deleteLater();
    }

    // The box runs its own event loop, so the state is read only now.
    const QSet<QAbstractState *> states = stateMachine.configuration();
    if (states.contains(refreshingState)) {
        if (failed) {
            emit refreshComplete();
            return;
        }
        refreshDataReady(reply);
        reply->deleteLater();
    } else if (states.contains(downloadingState)) {
        if (failed) {
            emit updateFailed();
            return;
        }
        firmwareFileReady(reply);
        reply->deleteLater();
    } else {
        qDebug() << "Incorrect state for network response!";
        if (!failed)
            reply->deleteLater();
    }
}

void MainWindow::refreshDataReady(QNetworkReply *reply)
{
    const unsigned short installedRevision = getCurrentFirmware();
    ui->listWidget->clear();

    const ReleaseList list = readReleaseList(reply->readAll(), installedRevision);
    for (const FirmwareInfo &info : list.releases) {
        auto *row = new QListWidgetItem;
        row->setData(Qt::ToolTipRole, info.releaseNotes);
        row->setData(Qt::DisplayRole, QVariant::fromValue(info));
        ui->listWidget->insertItem(ui->listWidget->count(), row);
        if (info.beta && !ui->checkBoxShowBeta->isChecked())
            row->setHidden(true);
    }

    if (!list.readerError.isEmpty()) {
        showPlainWarning(this, tr("Parse error"),
                         tr("Got bad data from repository, check network settings and try again "
                            "later:\n")
                             + list.readerError);
    } else if (list.incomplete) {
        showPlainWarning(this, tr("Parse error"),
                         tr("Got bad data from repository, please try again later."));
    }
    emit refreshComplete();
}
