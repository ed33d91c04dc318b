#include "testrepository.h"

#include <QTcpSocket>
#include <QTimer>

const QByteArray TestRepository::ListPath = QByteArrayLiteral("/firmware/");

namespace {
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
} // namespace

TestRepository::TestRepository(QObject *parent)
    : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &TestRepository::accept);
    server.listen(QHostAddress::LocalHost, 0);
}

QUrl TestRepository::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
}

QByteArray TestRepository::imagePath(quint32 revision)
{
    return "/firmware/tarnvale-revC-r" + QByteArray::number(revision) + ".bin";
}

void TestRepository::put(const QByteArray &path, const Answer &answer)
{
    answers.insert(path, answer);
}

void TestRepository::putBody(const QByteArray &path, const QByteArray &body)
{
    Answer answer;
    answer.body = body;
    put(path, answer);
}

void TestRepository::remove(const QByteArray &path)
{
    answers.remove(path);
}

QList<QByteArray> TestRepository::requestedPaths() const
{
    QList<QByteArray> paths;
    for (const Request &request : received)
        paths.append(request.path);
    return paths;
}

void TestRepository::accept()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestRepository::readRequest(QTcpSocket *socket)
{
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
    answer = answers.value(request.path, answer);
    if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, socket, [this, socket, answer] { respond(socket, answer); });
    else
        respond(socket, answer);
}

void TestRepository::respond(QTcpSocket *socket, const Answer &answer)
{
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + ' '
        + reasonPhrase(answer.status) + "\r\n";
    reply += "Content-Type: application/octet-stream\r\n";
    reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (!answer.location.isEmpty())
        reply += "Location: " + answer.location + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += answer.cutOff ? answer.body.left(answer.body.size() / 2) : answer.body;
    socket->write(reply);
    socket->disconnectFromHost();
}
