#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real proxy for one test, run as a child process on a free loopback port: tinyproxy with
// BasicAuth for "HTTP" (none when the user is empty), microsocks with user and password for
// "SOCKS 5". Its log tells which requests went through it.
class ProxyProcess
{
public:
    enum class Kind { Http, Socks5 };

    ProxyProcess(Kind kind, const QString &user, const QString &password);
    ~ProxyProcess();

    // Starts the proxy and waits until it accepts connections.
    bool start();
    void stop();

    quint16 port() const { return listenPort; }
    // The text of the settings form's type chooser that selects this kind of proxy.
    QString typeText() const;
    // Everything the proxy has logged so far.
    QByteArray log();
    // What the log shows when a request for this address went through the proxy.
    QByteArray logLineFor(quint16 serverPort, const QByteArray &path) const;

    // A loopback port on which nothing listens.
    static quint16 unusedPort();
    // The loopback address that the proxy connects from: a server sees it as the peer of
    // every request that came through a proxy, and 127.0.0.1 for one that came direct.
    static QHostAddress outgoingAddress();

private:
    bool writeTinyproxyConfig(const QString &path) const;

    Kind kind;
    QString user;
    QString password;
    QTemporaryDir scratch;
    QProcess process;
    QByteArray output;
    quint16 listenPort = 0;
};
