#include "portdiscovery.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace {
const char DefaultDeviceFolder[] = "/dev";

QString &folder()
{
    static QString path = QString::fromLatin1(DefaultDeviceFolder);
    return path;
}

QStringList sortedByName(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

QString PortDiscovery::deviceFolder()
{
    return folder();
}

void PortDiscovery::setDeviceFolder(const QString &path)
{
    folder() = path;
}

QStringList PortDiscovery::portNames()
{
    // Device nodes are neither files nor folders to QDir: only System lists them.
    const QStringList entries
        = QDir(folder()).entryList({ QStringLiteral("ttyS*"), QStringLiteral("rfcomm*"),
                                     QStringLiteral("ttyACM*"), QStringLiteral("ttyUSB*") },
                                   QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);

    static const QRegularExpression numberedSerial(QStringLiteral("^ttyS[0-9]+$"));
    QStringList numbered, others;
    for (const QString &name : entries) {
        if (numberedSerial.match(name).hasMatch())
            numbered << name;
        else if (!name.startsWith(QLatin1String("ttyS")))
            others << name;
    }
    return sortedByName(numbered) + sortedByName(others);
}

QString PortDiscovery::portPath(const QString &portName)
{
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return folder() + QLatin1Char('/') + portName;
}

QString portNameFromChooserText(const QString &text)
{
    const int open = text.indexOf(QLatin1Char('('));
    const int close = open < 0 ? -1 : text.indexOf(QLatin1Char(')'), open + 1);
    if (close < 0)
        return text;
    return text.mid(open + 1, close - open - 1);
}
