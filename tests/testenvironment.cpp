#include "testenvironment.h"

#include "device/portdiscovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    for (const char *sub : {"config", "runtime", "cache", "data", "dev"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    // An empty device folder of its own: no test ever sees the machine's serial ports.
    PortDiscovery::setDeviceFolder(root + QStringLiteral("/dev"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString settingsFilePath()
{
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))
        + QStringLiteral("/Ombrevik/tarnvale updater.conf");
}

void removeSettingsFile()
{
    QFile::remove(settingsFilePath());
}
