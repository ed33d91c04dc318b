/*
 * Runs tinyproxy or microsocks as a child process for one test. start() picks a free port and, for
 * tinyproxy, writes a config into a temporary folder. It then launches the child and polls until
 * it accepts TCP connections. log() joins the child's output with tinyproxy's log file, and
 * logLineFor() gives the line that marks a proxied request. The destructor stops the child.
 */
#include "proxyprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
constexpr int StartLimitMs = 5000;
constexpr int ConnectAttemptMs = 100;
constexpr int StopLimitMs = 3000;
const char Loopback[] = "127.0.0.1";
const char OutgoingLoopback[] = "127.0.0.2";
const char TinyproxyLog[] = "/tinyproxy.log";
} // namespace

ProxyProcess::ProxyProcess(Kind kind, const QString &user, const QString &password)
    : kind(kind)
    , user(user)
    , password(password)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
}

ProxyProcess::~ProxyProcess()
{
    stop();
}

quint16 ProxyProcess::unusedPort()
{
    // The probe closes when it goes out of scope, so the port is only known to be free at that
    // moment; another process could take it before the proxy binds.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QHostAddress ProxyProcess::outgoingAddress()
{
    return QHostAddress(QLatin1String(OutgoingLoopback));
}

QString ProxyProcess::typeText() const
{
    return kind == Kind::Http ? QStringLiteral("HTTP") : QStringLiteral("SOCKS 5");
}

bool ProxyProcess::writeTinyproxyConfig(const QString &path) const
{
    QFile config(path);
    if (!config.open(QIODevice::WriteOnly))
        return false;
    QString text = QStringLiteral("Port %1\nListen %2\nAllow %2\nBind %3\nLogFile \"%4\"\n"
                                  "LogLevel Connect\n")
                       .arg(listenPort)
                       .arg(QLatin1String(Loopback), QLatin1String(OutgoingLoopback),
                            scratch.path() + QLatin1String(TinyproxyLog));
    if (!user.isEmpty())
        text += QStringLiteral("BasicAuth %1 %2\n").arg(user, password);
    // An empty write counts as failure.
    return config.write(text.toUtf8()) > 0;
}

bool ProxyProcess::start()
{
    listenPort = unusedPort();
    if (kind == Kind::Http) {
        const QString config = scratch.path() + QStringLiteral("/tinyproxy.conf");
        if (!writeTinyproxyConfig(config))
            return false;
        process.start(QStringLiteral("tinyproxy"),
                      { QStringLiteral("-d"), QStringLiteral("-c"), config });
    } else {
        process.start(QStringLiteral("microsocks"),
                      { QStringLiteral("-i"), QLatin1String(Loopback), QStringLiteral("-p"),
                        QString::number(listenPort), QStringLiteral("-b"),
                        QLatin1String(OutgoingLoopback), QStringLiteral("-u"), user,
                        QStringLiteral("-P"), password });
    }
    if (!process.waitForStarted())
        return false;
    // Connection attempts last up to five seconds, each waiting 100 ms and then pausing 100 ms.
    // The loop also ends as soon as the child exits.
    const QDeadlineTimer deadline(StartLimitMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QLatin1String(Loopback)), listenPort);
        if (socket.waitForConnected(ConnectAttemptMs))
            return true;
        // qWait processes events while it waits, unlike a sleep.
        QTest::qWait(ConnectAttemptMs);
    }
    return false;
}

void ProxyProcess::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A child that ignores terminate for three seconds is killed, then waited for up to three
    // seconds more.
    if (!process.waitForFinished(StopLimitMs)) {
        process.kill();
        process.waitForFinished(StopLimitMs);
    }
}

QByteArray ProxyProcess::log()
{
    // readAll consumes the child's output, so it accumulates in output. The tinyproxy file is
    // reread in full on each call.
    output += process.readAll();
    if (kind == Kind::Socks5)
        return output;
    QFile file(scratch.path() + QLatin1String(TinyproxyLog));
    file.open(QIODevice::ReadOnly);
    return output + file.readAll();
}

QByteArray ProxyProcess::logLineFor(quint16 serverPort, const QByteArray &path) const
{
    const QByteArray address = QByteArray(Loopback) + ':' + QByteArray::number(serverPort);
    // microsocks logs the connection it makes, tinyproxy each request.
    if (kind == Kind::Socks5)
        return "connected to " + address;
    return "GET http://" + address + path + " HTTP/1.1";
}
