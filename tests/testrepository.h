#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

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
        QByteArray location;   // for redirections
        int delayMs = 0;       // wait this long before answering
        bool cutOff = false;   // announce the whole body, send half of it, hang up
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHostAddress peer;
        QByteArray headers;
    };

    explicit TestRepository(QObject *parent = nullptr);

    // The address to hand to overrideRepositoryBaseUrl(): http://127.0.0.1:<port>/
    QUrl baseUrl() const;
    quint16 port() const { return server.serverPort(); }

    void put(const QByteArray &path, const Answer &answer);
    void putBody(const QByteArray &path, const QByteArray &body);
    void remove(const QByteArray &path);

    const QList<Request> &requests() const { return received; }
    QList<QByteArray> requestedPaths() const;
    void clearRequests() { received.clear(); }

    static const QByteArray ListPath;  // "/firmware/"
    static QByteArray imagePath(quint32 revision);

private:
    void accept();
    void readRequest(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Answer &answer);

    QTcpServer server;
    QHash<QByteArray, Answer> answers;
    QList<Request> received;
    QHash<QTcpSocket *, QByteArray> pending;
};
