#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <memory>

class QTcpSocket;
class QTemporaryDir;

// A firmware repository on 127.0.0.1 for the tests: a small HTTP/1.1 server that serves
// what the test puts at each path and misbehaves on request.
class TestRepository : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray location; // for redirections
        int delayMs = 0; // wait this long before answering
        QByteArray reason; // status line text; the usual one when empty
        qint64 announcedSize = -1; // Content-Length to send; the body's own size when negative
        bool stall = false; // after the body, keep the connection open and send nothing more
        int trickleMs = 0; // send the body one byte every this many ms; at once when 0
        bool held = false; // answer only when release() is called for the path
        QByteArray contentCoding; // Content-Encoding to send with the body, which is sent as given
        bool lengthless = false; // no Content-Length: the end of the connection ends the body
        // Sent byte for byte in place of the head made from the fields above, up to and with
        // the blank line; the body follows as given.
        QByteArray rawHead;
        // Hang up after this many bytes of the body, if not negative: with the length of the
        // whole announced, the answer is cut.
        qint64 hangUpAfter = -1;
        // Keep the connection open after the answer, as HTTP/1.1 does unless told otherwise
        // (no "Connection: close" in the head made from the fields), and read the next request
        // on it.
        bool keepAlive = false;
        // Written on the same connection PauseMs after the answer, whatever is asked by then:
        // what a server leaves behind for the next request on that connection to read (the
        // final answer behind a 1xx, a body sent with a 204, bytes past the length). Keeps the
        // connection open.
        QByteArray afterPause;
    };
    static constexpr int PauseMs = 500;

    // The answer's bytes as they go over the wire, head and body.
    static QByteArray message(const Answer &answer);
    // An interim answer (its status line and headers, without "HTTP/1.1 " and the blank line),
    // then the final one on the same connection after the pause.
    static Answer interimBefore(const QByteArray &interim, const Answer &final);
    // The status line and header of a 103 as servers send it to name what a page will need.
    static const QByteArray EarlyHints;

    // The body in the chunked framing, in chunks of the given size, with its end chunk.
    static QByteArray chunked(const QByteArray &body, int chunkBytes);

    // How a server compresses a body under Content-Encoding: gzip, or deflate with or without
    // its zlib wrapper (both are met under the name "deflate").
    enum class Coding { Gzip, Zlib, RawDeflate };
    static QByteArray codingName(Coding coding);
    // The plain bytes, repeated the given number of times, compressed in the coding. Repeats
    // are compressed as they are made, so a body that inflates to a gigabyte costs only itself.
    static QByteArray encode(Coding coding, const QByteArray &plain, int times = 1);

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHostAddress peer;
        QByteArray headers;
        // The value of the first header of that name (compared without case), empty if none.
        QByteArray header(const QByteArray &name) const;
    };

    explicit TestRepository(QObject *parent = nullptr);
    // Points the program back at the silent default repository if it was pointed here.
    ~TestRepository() override;

    // Moves the server to a fixed port, for a program built with this repository's address.
    bool listenOn(quint16 port);

    // The address to hand to overrideRepositoryBaseUrl(): http://127.0.0.1:<port>/
    QUrl baseUrl() const;
    quint16 port() const { return server.serverPort(); }
    // The same answers over TLS, with a self-signed certificate made for this run that the
    // program does not trust: https://127.0.0.1:<port>/
    QUrl tlsBaseUrl();
    // A loopback address where nothing listens: connections are refused.
    static QUrl refusingUrl();

    void put(const QByteArray &path, const Answer &answer);
    void putBody(const QByteArray &path, const QByteArray &body);
    void remove(const QByteArray &path);
    // Answers the held requests for the path now. A request whose connection the client
    // closed meanwhile gets nothing.
    void release(const QByteArray &path);
    // How many requests for the path wait for release() with their connection still open.
    int heldOpen(const QByteArray &path) const;

    // How many answers have had their afterPause bytes written so far.
    int writtenAfterPause() const { return afterPauseWrites; }

    const QList<Request> &requests() const { return received; }
    QList<QByteArray> requestedPaths() const;
    void clearRequests() { received.clear(); }

    static const QByteArray ListPath; // "/firmware/"
    static QByteArray imagePath(quint32 revision);

    // A well-formed release list as the repository publishes it.
    struct Release
    {
        quint32 revision = 0;
        bool beta = false;
        QString summary;
        QString releaseNotes;
    };
    static QByteArray releaseList(const QList<Release> &releases);

private:
    void accept(QTcpServer &listener);
    void readRequest(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Answer &answer);
    // After the whole answer: hang up, or keep the connection open and maybe write more.
    void endAnswer(QTcpSocket *socket, const Answer &answer);

    QTcpServer server;
    std::unique_ptr<QTcpServer> tlsServer;
    std::unique_ptr<QTemporaryDir> certificateDir;
    QHash<QByteArray, Answer> answers;
    QList<Request> received;
    QHash<QTcpSocket *, QByteArray> pending;
    struct HeldRequest
    {
        QPointer<QTcpSocket> socket;
        Answer answer;
    };
    QHash<QByteArray, QList<HeldRequest>> heldRequests;
    int afterPauseWrites = 0;
};
