#include "shell/mainwindow.h"

#include "catalogue/releaselist.h"
#include "catalogue/releaserows.h"
#include "catalogue/repositoryrequest.h"
#include "shell/messageboxes.h"
#include "ui_mainwindow.h"

#include <QDebug>

namespace {
const char ListPath[] = "firmware/";
// The benchmark's list of 10,000 releases takes 2.1 MB, some 215 bytes a release. Revisions
// that a device can run are 16-bit, so even a list of every one of the 65,536 takes 14 MB
// at that rate; a list at the bound still fits in under 100 MB while it is read. An answer
// beyond it is no release list of ours.
constexpr int MaxListMiB = 16;
constexpr qint64 MaxListBytes = qint64(MaxListMiB) << 20;
} // namespace

void MainWindow::refresh()
{
    getFromRepository(networkManager, ListPath, MaxListBytes);
}

void MainWindow::networkDataReady(QNetworkReply *reply)
{
    const QString failure = repositoryFailure(reply);
    const bool failed = !failure.isEmpty();
    if (failed) {
        showNetworkWarning(this, failure);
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
    if (bodyTooLarge(reply)) {
        // Like any failed list request, this keeps the rows.
        showNetworkWarning(
            this, tr("The release list is larger than %1 MiB and was not read.").arg(MaxListMiB));
        emit refreshComplete();
        return;
    }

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
