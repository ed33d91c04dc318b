#include "testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
QTemporaryDir &sandbox()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarnvale-test-XXXXXX"));
    return dir;
}
} // namespace

void prepareTestEnvironment()
{
    const QString root = sandbox().path();
    for (const char *sub : {"config", "runtime", "cache", "data"})
        QDir(root).mkpath(QString::fromLatin1(sub));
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString settingsFilePath()
{
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))
        + QStringLiteral("/Ombrevik/tarnvale updater.conf");
}

void writeSettingsFile(const QByteArray &content)
{
    QDir().mkpath(QFileInfo(settingsFilePath()).path());
    QFile file(settingsFilePath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

bool privateSecretServiceRunning()
{
    return qgetenv("TARNVALE_TEST_SECRET_SERVICE") == "gnome-keyring";
}

void removeSettingsFile()
{
    QFile::remove(settingsFilePath());
}
