/*
 * Serves canned HTTP/1.1 answers on a loopback port, and on a second TLS port once one is asked
 * for. accept wires each new socket, and readRequest collects its bytes until a blank line ends
 * the head. It records the request and looks up the Answer put for the path; unknown paths get a
 * 404. The answer is then written at once, after a delay, or on release(). respond writes it whole
 * or one byte per tick, and endAnswer hangs up or keeps the connection and may write afterPause
 * bytes later. The static helpers build bodies for tests: release lists, chunked framing and
 * compressed data.
 */
#include "testrepository.h"

#include "shell/siteaddresses.h"
#include "testenvironment.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <zlib.h>

const QByteArray TestRepository::ListPath = QByteArrayLiteral("/firmware/");
const QByteArray TestRepository::EarlyHints
    = QByteArrayLiteral("103 Early Hints\r\nLink: </pics/gear.png>; rel=preload");

namespace {
// Any status not in this list gets the generic text "Status", unless the Answer gives its own
// reason.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Speaks TLS with the given certificate on every connection it accepts.
class TlsServer : public QTcpServer
{
public:
    TlsServer(const QSslCertificate &certificate, const QSslKey &key)
        : certificate(certificate)
        , key(key)
    {
    }

protected:
    // The handshake starts before the socket is queued, so nextPendingConnection hands out a
    // socket that is already encrypting. Each socket is a child of the server, which is how the
    // repository's destructor finds it.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }

private:
    const QSslCertificate certificate;
    const QSslKey key;
};

// Generating an EC key and certificate can take a while on a loaded machine; after this many
// milliseconds only a warning is printed.
constexpr int OpensslTimeoutMs = 30000;
// zlib's window sizes: 15 bits, plus 16 for the gzip wrapper, negative for none at all.
constexpr int ZlibWindowBits = 15;
constexpr int GzipWindowBits = ZlibWindowBits + 16;
constexpr int RawDeflateWindowBits = -ZlibWindowBits;
constexpr int ZlibMemoryLevel = 8;
// Size of the output buffer handed to deflate each round; longer output is drained over several
// rounds.
constexpr int EncodeChunkBytes = 4096;

// The connection stays open after the answer.
bool keptOpen(const TestRepository::Answer &answer)
{
    // afterPause alone is enough to keep the connection: its bytes still have to be written later.
    return answer.stall || answer.keepAlive || !answer.afterPause.isEmpty();
}

QByteArray headOf(const TestRepository::Answer &answer)
{
    // A rawHead replaces the whole generated head, so none of the fields below affect it.
    if (!answer.rawHead.isEmpty())
        return answer.rawHead;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' '
        + (answer.reason.isEmpty() ? reasonPhrase(answer.status) : answer.reason) + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    // A negative announcedSize means the body's real size. For example, a 10-byte body with
    // announcedSize 20 announces 20 but sends 10.
    const qint64 announced = answer.announcedSize < 0 ? answer.body.size() : answer.announcedSize;
    if (!answer.lengthless)
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    if (!answer.contentCoding.isEmpty())
        head += "Content-Encoding: " + answer.contentCoding + "\r\n";
    if (!answer.location.isEmpty())
        head += "Location: " + answer.location + "\r\n";
    // A stalled answer says it will close, and then does not.
    if (!answer.keepAlive && answer.afterPause.isEmpty())
        head += "Connection: close\r\n";
    return head + "\r\n";
}

// With hangUpAfter 4 and a 10-byte body only the first 4 bytes are sent, while the head still
// announces 10.
QByteArray bodyOf(const TestRepository::Answer &answer)
{
    return answer.hangUpAfter < 0 ? answer.body : answer.body.left(int(answer.hangUpAfter));
}
} // namespace

TestRepository::TestRepository(QObject *parent)
    : QObject(parent)
{
    // Connected before listen, so no connection can arrive unseen.
    connect(&server, &QTcpServer::newConnection, this, [this] { accept(server); });
    // Port 0 lets the system choose a free port; port() and baseUrl() read it back.
    server.listen(QHostAddress::LocalHost, 0);
}

TestRepository::~TestRepository()
{
    // Connections still open would report their end to a repository that is half gone.
    for (QTcpServer *listener : { &server, tlsServer.get() }) {
        if (!listener)
            continue;
        // Only signals to this object are cut, so the lambdas from accept() no longer reach
        // readRequest or the pending buffer.
        for (QTcpSocket *socket : listener->findChildren<QTcpSocket *>())
            socket->disconnect(this);
    }
    const QUrl current = repositoryBaseUrl();
    // The program is pointed back at the silent address only if it still points at this
    // repository, over plain HTTP or TLS. A base set by another repository is left alone.
    if (current == baseUrl() || (tlsServer && current.port() == tlsServer->serverPort()))
        overrideRepositoryBaseUrl(silentRepositoryUrl());
}

bool TestRepository::listenOn(quint16 port)
{
    server.close();
    // Returns false if the port is taken; until then the repository stays closed on its old port.
    return server.listen(QHostAddress::LocalHost, port);
}

QUrl TestRepository::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
}

QUrl TestRepository::tlsBaseUrl()
{
    // Made once on the first call; later calls reuse the same server, certificate and port.
    if (!tlsServer) {
        // A fresh key each run, so no private key ever sits in the source tree.
        certificateDir = std::make_unique<QTemporaryDir>();
        const QString keyPath = certificateDir->filePath(QStringLiteral("key.pem"));
        const QString certificatePath = certificateDir->filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                        QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                        keyPath, QStringLiteral("-out"), certificatePath });
        // A failed or timed-out openssl run is only reported. The server is still built from
        // whatever the files then hold.
        if (!openssl.waitForFinished(OpensslTimeoutMs) || openssl.exitCode() != 0)
            qWarning() << "TestRepository: openssl failed:" << openssl.readAllStandardError();
        QFile keyFile(keyPath), certificateFile(certificatePath);
        keyFile.open(QIODevice::ReadOnly);
        certificateFile.open(QIODevice::ReadOnly);
        // The key and certificate are read at once; the temporary folder is kept as a member for
        // the repository's lifetime.
        tlsServer = std::make_unique<TlsServer>(QSslCertificate(&certificateFile, QSsl::Pem),
                                                QSslKey(&keyFile, QSsl::Ec));
        connect(tlsServer.get(), &QTcpServer::newConnection, this, [this] { accept(*tlsServer); });
        tlsServer->listen(QHostAddress::LocalHost, 0);
    }
    return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(tlsServer->serverPort()));
}

QUrl TestRepository::refusingUrl()
{
    // Take a free port and give it back at once: nothing listens there afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    // After the close nothing listens on that port, unless another process takes it in the
    // meantime.
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

QByteArray TestRepository::imagePath(quint32 revision)
{
    // For example, revision 101 gives /firmware/tarnvale-revC-r101.bin.
    return "/firmware/tarnvale-revC-r" + QByteArray::number(revision) + ".bin";
}

QByteArray TestRepository::releaseList(const QList<Release> &releases)
{
    QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<releases>\n";
    // Each release gets the same fixed publication time. Summary and notes are escaped, so a "<"
    // in them arrives as &lt; and the list stays well-formed.
    for (const Release &release : releases) {
        document += "<firmware beta=\"" + QByteArray(release.beta ? "1" : "0") + "\" revision=\""
            + QByteArray::number(release.revision) + "\">"
            + "<published>2012-07-01 10:30:00</published>" + "<summary>"
            + release.summary.toHtmlEscaped().toUtf8() + "</summary>" + "<releaseNotes>"
            + release.releaseNotes.toHtmlEscaped().toUtf8() + "</releaseNotes></firmware>\n";
    }
    return document + "</releases>\n";
}

QByteArray TestRepository::Request::header(const QByteArray &name) const
{
    // Lines are split on '\n' only; trimmed() strips the '\r' left at their end. "Accept-Encoding:
    // gzip\r" asked for as "accept-encoding" yields "gzip". A line with no colon, such as the
    // request line, or a line starting with a colon, is skipped.
    for (const QByteArray &line : headers.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QByteArray TestRepository::codingName(Coding coding)
{
    // Both Zlib and RawDeflate are sent under the name deflate.
    return coding == Coding::Gzip ? "gzip" : "deflate";
}

QByteArray TestRepository::encode(Coding coding, const QByteArray &plain, int times)
{
    // 31 bits make a gzip stream, 15 a zlib one, and -15 a bare deflate stream.
    const int windowBits = coding == Coding::Gzip ? GzipWindowBits
        : coding == Coding::Zlib                  ? ZlibWindowBits
                                                  : RawDeflateWindowBits;
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, ZlibMemoryLevel,
                 Z_DEFAULT_STRATEGY);
    QByteArray encoded;
    QByteArray out(EncodeChunkBytes, Qt::Uninitialized);
    // The same input is fed times times. With 3, the calls use Z_NO_FLUSH, Z_NO_FLUSH and finally
    // Z_FINISH, so the output is one stream. A times of 0 or less runs no round and returns
    // nothing.
    for (int i = 0; i < times; ++i) {
        const int flush = i + 1 == times ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
        stream.avail_in = uInt(plain.size());
        int result;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            result = deflate(&stream, flush);
            encoded.append(out.constData(), out.size() - int(stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return encoded;
}

QByteArray TestRepository::chunked(const QByteArray &body, int chunkBytes)
{
    QByteArray framed;
    // A 10-byte body in 4-byte chunks gives "4\r\n" plus 4 bytes, "4\r\n" plus 4 bytes, "2\r\n"
    // plus 2 bytes, each chunk followed by "\r\n", and then the end chunk. Sizes are in hex, so
    // 4096 is written 1000. An empty body gives only the end chunk.
    for (int at = 0; at < body.size(); at += chunkBytes) {
        const QByteArray chunk = body.mid(at, chunkBytes);
        framed += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return framed + "0\r\n\r\n";
}

void TestRepository::put(const QByteArray &path, const Answer &answer)
{
    // A second put for the same path replaces the earlier answer.
    answers.insert(path, answer);
}

void TestRepository::putBody(const QByteArray &path, const QByteArray &body)
{
    // Default fields: status 200, the body's own length, closed afterwards.
    Answer answer;
    answer.body = body;
    put(path, answer);
}

void TestRepository::remove(const QByteArray &path)
{
    answers.remove(path);
}

void TestRepository::release(const QByteArray &path)
{
    // take() empties the list, so a second release answers nothing until new requests are held.
    // The QPointer is null once a closed socket has been deleted.
    for (const HeldRequest &request : heldRequests.take(path)) {
        if (request.socket && request.socket->state() == QAbstractSocket::ConnectedState)
            respond(request.socket, request.answer);
    }
}

int TestRepository::heldOpen(const QByteArray &path) const
{
    int open = 0;
    for (const HeldRequest &request : heldRequests.value(path))
        open += request.socket && request.socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

QList<QByteArray> TestRepository::requestedPaths() const
{
    QList<QByteArray> paths;
    for (const Request &request : received)
        paths.append(request.path);
    return paths;
}

void TestRepository::accept(QTcpServer &listener)
{
    // Drains every connection that is queued, not just one per signal.
    while (QTcpSocket *socket = listener.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The buffer goes with the socket, and the deferred delete lets a pending readyRead
            // handler finish first.
            pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestRepository::readRequest(QTcpSocket *socket)
{
    // Bytes gather across readyRead signals until a blank line ends the head. What follows it
    // stays in the buffer for the next request on a kept connection.
    QByteArray &buffer = pending[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QByteArray head = buffer.left(headerEnd);
    buffer.remove(0, headerEnd + 4);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');

    Request request;
    request.method = requestLine.value(0);
    request.path = QUrl::fromEncoded(requestLine.value(1)).path(QUrl::FullyEncoded).toLatin1();
    request.peer = socket->peerAddress();
    request.headers = head;
    received.append(request);

    Answer answer;
    answer.status = 404;
    // value() falls back to the prepared 404, which has an empty body and announces a length of 0.
    answer = answers.value(request.path, answer);
    // The socket is used as the timer's context, so a delayed answer is dropped if its socket is
    // deleted first. The answer is captured by value, so a later put() does not change it.
    if (answer.held)
        heldRequests[request.path].append({ socket, answer });
    else if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, socket,
                           [this, socket, answer] { respond(socket, answer); });
    else
        respond(socket, answer);
}

QByteArray TestRepository::message(const Answer &answer)
{
    return headOf(answer) + bodyOf(answer);
}

TestRepository::Answer TestRepository::interimBefore(const QByteArray &interim, const Answer &final)
{
    Answer answer;
    // With EarlyHints as the interim, the head reads "HTTP/1.1 103 Early Hints", then the Link
    // line and a blank line. The full final answer follows PauseMs later, because a non-empty
    // afterPause keeps the connection open.
    answer.rawHead = "HTTP/1.1 " + interim + "\r\n\r\n";
    answer.afterPause = message(final);
    return answer;
}

void TestRepository::respond(QTcpSocket *socket, const Answer &answer)
{
    if (answer.trickleMs <= 0) {
        socket->write(message(answer));
        endAnswer(socket, answer);
        return;
    }
    // The head goes out whole; only the body is trickled.
    socket->write(headOf(answer));
    auto *pace = new QTimer(socket);
    connect(pace, &QTimer::timeout, socket,
            [this, socket, pace, answer, body = bodyOf(answer), sent = 0]() mutable {
                if (sent < body.size()) {
                    socket->write(body.mid(sent++, 1));
                    return;
                }
                pace->stop();
                endAnswer(socket, answer);
            });
    pace->start(answer.trickleMs);
}

void TestRepository::endAnswer(QTcpSocket *socket, const Answer &answer)
{
    if (!keptOpen(answer)) {
        // disconnectFromHost writes what is still buffered before closing, so the body is not cut.
        socket->disconnectFromHost();
        return;
    }
    if (answer.afterPause.isEmpty())
        return;
    // Counted also when the client has hung up meanwhile, so that a test can wait for it.
    QTimer::singleShot(PauseMs, this, [this, socket = QPointer<QTcpSocket>(socket), answer] {
        // The QPointer turns null if the client hung up and the socket was deleted; then nothing
        // is written.
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->write(answer.afterPause);
        ++afterPauseWrites;
    });
}
