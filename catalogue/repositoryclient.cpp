#include "shell/mainwindow.h"

#include "catalogue/releaselist.h"
#include "catalogue/releaserows.h"
#include "catalogue/warningbox.h"
#include "shell/siteaddresses.h"
#include "ui_mainwindow.h"

#include <QDebug>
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
    appendReleaseRows(ui->listWidget, list.releases, ui->checkBoxShowBeta->isChecked());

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
