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
    repositoryRequest = getFromRepository(networkManager, ListPath, MaxListBytes);
}

void MainWindow::endRepositoryRequest()
{
    QNetworkReply *request = repositoryRequest;
    repositoryRequest.clear();
    // Aborting finishes the reply at once, as no step's answer; a finished one stays as it is.
    if (request)
        request->abort();
}

void MainWindow::networkDataReady(QNetworkReply *reply)
{
    // Deferred deletion waits for the event loop that runs this call, not for those of boxes.
    reply->deleteLater();
    // A box below may stay open longer than the request may last.
    stopRequestDeadline(reply);
    // Its step ended (an unplug, a failure) before it came: nothing waits for it.
    const auto awaited = [this, reply] {
        if (reply == repositoryRequest)
            return true;
        qDebug() << "Dropped a repository answer that no step waits for:" << reply->url();
        return false;
    };
    if (!awaited())
        return;

    // Only the steps that ask the repository hold a request: refreshing or downloading. An
    // image must declare its length; the list's reader tells a cut document by itself.
    const bool refreshing = stateMachine.configuration().contains(refreshingState);
    const QString failure = repositoryFailure(
        reply, refreshing ? DeclaredLength::Optional : DeclaredLength::Required);
    if (!failure.isEmpty()) {
        showNetworkWarning(this, failure);
        // The box runs its own event loop, in which the step may have ended.
        if (!awaited())
            return;
    }

    if (failure.isEmpty()) {
        if (refreshing)
            refreshDataReady(reply);
        else
            firmwareFileReady(reply);
    } else if (refreshing) {
        emit refreshComplete();
    } else {
        emit updateFailed();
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
