#include "repositoryrequest.h"

#include "shell/messageboxes.h"
#include "shell/siteaddresses.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVariant>

namespace {
const char TooLargeProperty[] = "bodyTooLarge";
const char DeadlineName[] = "repositoryRequestDeadline";
const char AcceptEncodingHeader[] = "Accept-Encoding";
const char ContentEncodingHeader[] = "Content-Encoding";
const char IdentityCoding[] = "identity";
// A coding's name is a short token; a header beyond this is cut before the box shows it.
constexpr int MaxShownCodingChars = 40;
constexpr int NoContentStatus = 204;
constexpr int ResetContentStatus = 205;

// Only a success answer carries what was asked for: the body of a redirection (a captive
// portal's among them) or of an error is the server's page about it, and 204 and 205 have
// none by definition.
bool carriesTheAnswer(int status)
{
    return status >= 200 && status <= 299 && status != NoContentStatus
        && status != ResetContentStatus;
}

// The content coding that the answer came in, when it is not the answer as it is.
QByteArray foreignCoding(const QNetworkReply *reply)
{
    const QByteArray coding = reply->rawHeader(ContentEncodingHeader).trimmed();
    return coding.compare(IdentityCoding, Qt::CaseInsensitive) == 0 ? QByteArray() : coding;
}

// Fewer bytes than the answer declared (Content-Length, when it did). The toolkit drops the
// header of an answer that it decompressed; no request of ours lets it decompress.
bool bodyCutShort(const QVariant &declaredLength, qint64 received)
{
    return declaredLength.isValid() && received < declaredLength.toLongLong();
}
} // namespace

QNetworkReply *getFromRepository(QNetworkAccessManager *manager, const QByteArray &path,
                                 qint64 maxBodyBytes)
{
    // No other attributes of our own: redirections stay unfollowed and certificates verified.
    QNetworkRequest request(QUrl::fromEncoded(repositoryBaseUrl().toEncoded() + path));
    request.setTransferTimeout(repositoryTransferTimeoutMs());
    // The answer as it is: asked for nothing, the toolkit would ask for gzip or deflate and
    // inflate the answer unseen, dropping its length, ending quietly where the bytes stopped
    // and growing past the size bound before anyone could look.
    request.setRawHeader(AcceptEncodingHeader, IdentityCoding);
    QNetworkReply *reply = manager->get(request);

    // The transfer time-out starts again with every byte; the deadline does not.
    auto *deadline = new QTimer(reply);
    deadline->setObjectName(QLatin1String(DeadlineName));
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(repositoryRequestDeadlineMs());

    // The body waits in the reply until it has finished, so what it holds is what arrived.
    // The reply stops taking bytes from the connection one past the bound: the overrun shows
    // while the memory stays at the bound. (Progress reports are throttled and may never come
    // for a body that arrives at once and then stalls; readyRead comes with every piece.)
    reply->setReadBufferSize(maxBodyBytes + 1);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBodyBytes] {
        if (reply->bytesAvailable() <= maxBodyBytes || bodyTooLarge(reply))
            return;
        reply->setProperty(TooLargeProperty, true);
        // Aborting finishes the reply at once; from the event loop, its end is not handled
        // inside the reply's own report of new data.
        QTimer::singleShot(0, reply, &QNetworkReply::abort);
    });
    return reply;
}

void stopRequestDeadline(QNetworkReply *reply)
{
    if (auto *deadline
        = reply->findChild<QTimer *>(QLatin1String(DeadlineName), Qt::FindDirectChildrenOnly))
        deadline->stop();
}

bool bodyTooLarge(const QNetworkReply *reply)
{
    return reply->property(TooLargeProperty).toBool();
}

QString repositoryFailure(const QNetworkReply *reply)
{
    // Asked for as it is, an answer in a content coding is refused whatever else happened to
    // it: its bytes are not what they stand for, and its length and bound say nothing.
    if (const QByteArray coding = foreignCoding(reply); !coding.isEmpty())
        return QCoreApplication::translate(
                   "MainWindow",
                   "The answer came encoded as \"%1\", which this program does not read.")
            .arg(QString::fromLatin1(coding.left(MaxShownCodingChars)));

    // Both time limits and the size bound end a request by aborting it, and nothing else
    // does; the toolkit's words for that, "Operation canceled", would blame the user.
    const bool aborted = reply->error() == QNetworkReply::OperationCanceledError;
    if (reply->error() != QNetworkReply::NoError && !aborted)
        return reply->errorString();

    // The status comes first: an error page aborted for its size is still an error page.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !carriesTheAnswer(status.toInt())) {
        const QString reason
            = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return QCoreApplication::translate(
                   "MainWindow", "The server answered %1 instead of sending the requested data.")
            .arg((QString::number(status.toInt()) + QLatin1Char(' ') + reason).trimmed());
    }
    if (aborted && !bodyTooLarge(reply))
        return QCoreApplication::translate("MainWindow", "The repository did not answer in time.");
    // The toolkit finishes an answer whose connection it finds closed with nothing left to
    // read as complete, whatever length it declared; under load a cut answer ends that way.
    // (A cut chunked answer cannot be told apart here.) Nothing has read the body yet.
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!aborted && bodyCutShort(declared, reply->bytesAvailable()))
        return QCoreApplication::translate("MainWindow",
                                           "The answer broke off after %1 of its %2 bytes.")
            .arg(reply->bytesAvailable())
            .arg(declared.toLongLong());
    return QString();
}

void showNetworkWarning(QWidget *parent, const QString &reason)
{
    showPlainWarning(
        parent, QCoreApplication::translate("MainWindow", "Can't connect to firmware repository"),
        QCoreApplication::translate(
            "MainWindow", "Unable to reach the firmware repository:\n%1\n\nPlease try again later.")
            .arg(reason));
}
