/*
 * Gives each test process a private sandbox under the system temporary folder. It points the XDG
 * folders, the session bus, the serial device folder and the Qt platform into that sandbox or away
 * from the user's own, and points the repository at a loopback port that never answers.
 * prepareTestEnvironment must run before the application object exists. The settings helpers read
 * XDG_CONFIG_HOME, so they find the private file only after it has run. The other functions change
 * that sandbox for single tests: they replace, remove or block the settings file, or fill the
 * device folder with port links.
 */
#include "testenvironment.h"

#include "device/portdiscovery.h"
#include "shell/siteaddresses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
QTemporaryDir &sandbox()
{
    // A function-local static: the first call makes the folder, and later calls return the same
    // one. QTemporaryDir replaces XXXXXX with random characters, so parallel runs get separate
    // folders. It deletes the folder with its contents when the process ends.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarnvale-test-XXXXXX"));
    return dir;
}

// A loopback port whose connections the kernel completes but nobody ever reads or answers;
// it stays open until the process ends. Returns 0 if no socket could be made.
quint16 openSilentPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address is zeroed, so its port is 0 and the kernel picks a free one. getsockname then
    // writes the chosen port back into the same structure.
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(fd, SOMAXCONN) != 0
        || getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}
} // namespace

QUrl silentRepositoryUrl()
{
    // Static, so the socket is opened once per process and every caller gets the same port. If
    // opening failed, the URL carries port 0.
    static const quint16 port = openSilentPort();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

void prepareTestEnvironment()
{
    const QString root = sandbox().path();
    for (const char *sub : { "config", "runtime", "cache", "data", "dev" })
        QDir(root).mkpath(QString::fromLatin1(sub));
    // Owner-only access on the runtime folder, as Qt expects of XDG_RUNTIME_DIR; otherwise it
    // warns.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    // The user's own session bus would lead to the user's own keyring.
    if (!privateSecretServiceRunning())
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(root + QStringLiteral("/runtime/no-bus")));
    // An empty device folder of its own: no test ever sees the machine's serial ports.
    PortDiscovery::setDeviceFolder(root + QStringLiteral("/dev"));
    // Set only when empty, so a run can still choose a real platform through the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    overrideRepositoryBaseUrl(silentRepositoryUrl());
}

QString settingsFilePath()
{
    // Read from the environment on each call, so the path follows whatever prepareTestEnvironment
    // set.
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))
        + QStringLiteral("/Ombrevik/tarnvale updater.conf");
}

void writeSettingsFile(const QByteArray &content)
{
    // The folder may be missing, for example after a SettingsFolderBlocked; Truncate drops any
    // longer earlier content.
    QDir().mkpath(QFileInfo(settingsFilePath()).path());
    QFile file(settingsFilePath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

SettingsFolderBlocked::SettingsFolderBlocked()
{
    const QString folder = QFileInfo(settingsFilePath()).path();
    // The folder and everything in it are removed first, so that a plain file of the same name can
    // take its place.
    QDir(folder).removeRecursively();
    QFile(folder).open(QIODevice::WriteOnly);
}

SettingsFolderBlocked::~SettingsFolderBlocked()
{
    const QString folder = QFileInfo(settingsFilePath()).path();
    // The file must go before mkpath, which cannot make a folder where a file stands.
    QFile::remove(folder);
    QDir().mkpath(folder);
}

void setDevicePorts(const QStringList &names, const QString &target)
{
    QDir folder(PortDiscovery::deviceFolder());
    // QDir::System is needed beside Files so that links to device nodes, such as the default
    // /dev/null target, and dangling links are listed and removed too.
    for (const QString &old : folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        folder.remove(old);
    for (const QString &name : names)
        QFile::link(target, folder.filePath(name));
}

bool privateSecretServiceRunning()
{
    return qgetenv("TARNVALE_TEST_SECRET_SERVICE") == "gnome-keyring";
}

void removeSettingsFile()
{
    QFile::remove(settingsFilePath());
}
