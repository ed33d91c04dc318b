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

#include <algorithm>
#include <string_view>

namespace {
const char TooLargeProperty[] = "bodyTooLarge";
const char DeadlineName[] = "repositoryRequestDeadline";
const char AcceptEncodingHeader[] = "Accept-Encoding";
const char ContentEncodingHeader[] = "Content-Encoding";
const char TransferEncodingHeader[] = "Transfer-Encoding";
const char ContentLengthHeader[] = "Content-Length";
const char ContentRangeHeader[] = "Content-Range";
const char SetCookieHeader[] = "Set-Cookie";
// Besides letters and digits, the marks that a header's name may hold.
constexpr std::string_view TokenMarks = "!#$%&'*+-.^_`|~";
constexpr char Tab = '\t';
constexpr char Delete = '\x7f';
const char IdentityCoding[] = "identity";
const char ChunkedCoding[] = "chunked";
// A coding's name, a length or a range is short; a header beyond this is cut before the box
// shows it.
constexpr int MaxShownHeaderChars = 40;
constexpr int NoContentStatus = 204;
constexpr int ResetContentStatus = 205;
constexpr int PartialContentStatus = 206;

// Only a success answer carries what was asked for: the body of a redirection (a captive
// portal's among them) or of an error is the server's page about it, 204 and 205 have none by
// definition, and 206 holds a part, while no request of ours asks for one.
bool carriesTheAnswer(int status)
{
    return status >= 200 && status <= 299 && status != NoContentStatus
        && status != ResetContentStatus && status != PartialContentStatus;
}

bool sameToken(const QByteArray &token, const char *name)
{
    return token.compare(name, Qt::CaseInsensitive) == 0;
}

// A reason for the box that quotes a header of the answer, cut to a short token's size.
QString headerReason(const char *text, const QByteArray &header)
{
    return QCoreApplication::translate("MainWindow", text)
        .arg(QString::fromLatin1(header.trimmed().left(MaxShownHeaderChars)));
}

// The answer came in a content coding, not as it is.
bool contentCoded(const QNetworkReply *reply)
{
    const QByteArray coding = reply->rawHeader(ContentEncodingHeader).trimmed();
    return !coding.isEmpty() && !sameToken(coding, IdentityCoding);
}

// The transfer codings that change the body, in their order; identity changes nothing.
QByteArrayList transferCodings(const QNetworkReply *reply)
{
    QByteArrayList codings;
    for (const QByteArray &part : reply->rawHeader(TransferEncodingHeader).split(',')) {
        const QByteArray coding = part.trimmed();
        if (!coding.isEmpty() && !sameToken(coding, IdentityCoding))
            codings << coding;
    }
    return codings;
}

// Transfer codings beyond the chunked framing, which the toolkit takes off once and alone:
// under any other the body holds the coded bytes.
bool foreignTransferCoding(const QNetworkReply *reply)
{
    const QByteArrayList codings = transferCodings(reply);
    return !codings.isEmpty()
        && !(codings.size() == 1 && sameToken(codings.first(), ChunkedCoding));
}

bool isTokenChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
        || TokenMarks.find(c) != std::string_view::npos;
}

// A control character other than a tab, or other than a line feed where the toolkit joined
// lines with one itself.
bool holdsControl(const QByteArray &text, bool joinedLines)
{
    return std::any_of(text.cbegin(), text.cend(), [joinedLines](char c) {
        return (uchar(c) < ' ' && c != Tab && !(joinedLines && c == '\n')) || c == Delete;
    });
}

// A head that the toolkit read otherwise than it was written. It splits the head at line
// feeds alone and takes a name up to the next colon: a line without a colon joins the name
// of the header after it, and a bare carriage return keeps the rest of its line in a value or
// in the status line's reason phrase. Either way that header is hidden from the toolkit and
// from every check here.
bool headUnreadable(const QNetworkReply *reply)
{
    const QByteArray reasonPhrase
        = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toLatin1();
    if (holdsControl(reasonPhrase, false))
        return true;
    for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs()) {
        if (!std::all_of(header.first.cbegin(), header.first.cend(), isTokenChar))
            return true;
        // The toolkit joins repeated cookies with a line feed, which no line of a head holds.
        if (holdsControl(header.second, sameToken(header.first, SetCookieHeader)))
            return true;
    }
    return false;
}

// A transfer coding beside a declared length. HTTP forbids a sender to give both; the toolkit
// then reads the chunks and only reports the length, so a stream cut right after as many bytes
// as the length says looks whole.
bool codingBesideLength(const QNetworkReply *reply)
{
    return reply->hasRawHeader(ContentLengthHeader) && !transferCodings(reply).isEmpty();
}

// A declared length that is not one plain decimal number of bytes. The toolkit takes such a
// length as none, and the body then ends wherever the connection did.
bool lengthUnreadable(const QNetworkReply *reply)
{
    if (!reply->hasRawHeader(ContentLengthHeader))
        return false;
    const QByteArray length = reply->rawHeader(ContentLengthHeader).trimmed();
    bool fits = false;
    length.toLongLong(&fits);
    return !fits || !std::all_of(length.cbegin(), length.cend(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

// A Content-Range without a declared length: whether it describes the whole body cannot be
// told.
bool rangeWithoutLength(const QNetworkReply *reply)
{
    return reply->hasRawHeader(ContentRangeHeader) && !reply->hasRawHeader(ContentLengthHeader);
}

// A Content-Range that does not describe the whole of the declared length: the toolkit takes a
// success answer as the whole, whatever part it says it holds. Only "bytes 0-(N-1)/N" for the
// declared length N does.
bool rangeNotWhole(const QNetworkReply *reply)
{
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!reply->hasRawHeader(ContentRangeHeader) || !declared.isValid())
        return false;
    const qint64 length = declared.toLongLong();
    const QByteArray whole
        = "bytes 0-" + QByteArray::number(length - 1) + '/' + QByteArray::number(length);
    return reply->rawHeader(ContentRangeHeader).trimmed().compare(whole, Qt::CaseInsensitive) != 0;
}

// What the head says of the body, each check with the header that its reason quotes, in the
// order that they are made: the codings, then the length, then the range, which is read against
// that length. Asked for as it is, an answer in a coding is refused: its bytes are not what they
// stand for, and its length and bound say nothing. A length that is no number, or a range that
// is not the whole, leaves unknown where the answer ends.
struct HeadCheck
{
    bool (*fails)(const QNetworkReply *reply);
    const char *header;
    const char *reason;
};
const HeadCheck HeadChecks[] = {
    { contentCoded, ContentEncodingHeader,
      QT_TRANSLATE_NOOP("MainWindow",
                        "The answer came encoded as \"%1\", which this program does not read.") },
    { foreignTransferCoding, TransferEncodingHeader,
      QT_TRANSLATE_NOOP("MainWindow",
                        "The answer came in the transfer coding \"%1\", which this program does "
                        "not read.") },
    { codingBesideLength, TransferEncodingHeader,
      QT_TRANSLATE_NOOP("MainWindow",
                        "The answer declared a length beside the transfer coding \"%1\", so where "
                        "it ends could not be told.") },
    { lengthUnreadable, ContentLengthHeader,
      QT_TRANSLATE_NOOP("MainWindow",
                        "The answer declared its length as \"%1\", which is not a number of "
                        "bytes.") },
    { rangeWithoutLength, ContentRangeHeader,
      QT_TRANSLATE_NOOP("MainWindow",
                        "The answer declared the range \"%1\" without a length, so whether it is "
                        "the whole of its body could not be told.") },
    { rangeNotWhole, ContentRangeHeader,
      QT_TRANSLATE_NOOP("MainWindow",
                        "The answer declared the range \"%1\", which is not the whole of its "
                        "body.") },
};

// Whether any request of the manager is still on its way.
bool requestRunning(const QNetworkAccessManager *manager)
{
    const QList<QNetworkReply *> replies
        = manager->findChildren<QNetworkReply *>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(replies.cbegin(), replies.cend(),
                       [](const QNetworkReply *reply) { return reply->isRunning(); });
}

} // namespace

QNetworkReply *getFromRepository(QNetworkAccessManager *manager, const QByteArray &path,
                                 qint64 maxBodyBytes)
{
    // Each request on a connection of its own. The toolkit sends a request on a connection
    // that an earlier answer kept open and takes whatever that connection holds next for its
    // answer (the final answer behind a 103, a body sent with a 204, bytes past a declared
    // length), so the request would never reach the repository. Dropping the kept connections
    // before the request is made cannot cut it, and a finished answer already holds its whole
    // body. A request still running would be cut: a step ends its request when it ends, so none
    // runs here, and one that did is left whole.
    if (!requestRunning(manager))
        manager->clearConnectionCache();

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

QString repositoryFailure(const QNetworkReply *reply, DeclaredLength length)
{
    // Both time limits and the size bound end a request by aborting it, and nothing else
    // does; the toolkit's words for that, "Operation canceled", would blame the user.
    const bool aborted = reply->error() == QNetworkReply::OperationCanceledError;
    const bool toolkitError = reply->error() != QNetworkReply::NoError && !aborted;

    // The status comes first and is named before anything else in the head is looked at, also
    // when the answer was aborted for its size. Where the toolkit reported an error for it, the
    // box gives the toolkit's words, which for one that was cut are "Connection closed".
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !carriesTheAnswer(status.toInt())) {
        if (toolkitError)
            return reply->errorString();
        const QString reason
            = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return QCoreApplication::translate(
                   "MainWindow", "The server answered %1 instead of sending the requested data.")
            .arg((QString::number(status.toInt()) + QLatin1Char(' ') + reason).trimmed());
    }

    // What the head says of the body decides next, whatever then happened to the connection,
    // so that one answer always gets one reason. A head that was not read as written may hide
    // any of what follows.
    if (headUnreadable(reply))
        return QCoreApplication::translate("MainWindow", "The answer's head could not be read.");
    for (const HeadCheck &check : HeadChecks) {
        if (check.fails(reply))
            return headerReason(check.reason, reply->rawHeader(check.header));
    }
    // A head came, without the length that tells a whole body from a cut one.
    if (length == DeclaredLength::Required && status.isValid()
        && !reply->hasRawHeader(ContentLengthHeader))
        return QCoreApplication::translate(
            "MainWindow",
            "The image came without a declared length, so an image cut short "
            "could not be told from a whole one.");

    if (toolkitError)
        return reply->errorString();
    if (aborted && !bodyTooLarge(reply))
        return QCoreApplication::translate("MainWindow", "The repository did not answer in time.");
    // The body must be as long as declared. The toolkit finishes an answer whose connection it
    // finds closed with nothing left to read as complete, whatever length it declared; under
    // load a cut answer ends that way. A longer body is no more the declared one than a shorter
    // one. Nothing has read the body yet.
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 received = reply->bytesAvailable();
    if (aborted || !declared.isValid() || received == declared.toLongLong())
        return QString();
    if (received < declared.toLongLong())
        return QCoreApplication::translate("MainWindow",
                                           "The answer broke off after %1 of its %2 bytes.")
            .arg(received)
            .arg(declared.toLongLong());
    return QCoreApplication::translate("MainWindow",
                                       "The answer held %1 bytes where it declared %2.")
        .arg(received)
        .arg(declared.toLongLong());
}

void showNetworkWarning(QWidget *parent, const QString &reason)
{
    showPlainWarning(
        parent, QCoreApplication::translate("MainWindow", "Can't connect to firmware repository"),
        QCoreApplication::translate(
            "MainWindow", "Unable to reach the firmware repository:\n%1\n\nPlease try again later.")
            .arg(reason));
}
