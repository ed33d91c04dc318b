#include "portdiscovery.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace {
const char DefaultDeviceFolder[] = "/dev";
const char NumberedSerialPrefix[] = "ttyS";
const char *const OtherPortPrefixes[] = { "rfcomm", "ttyACM", "ttyUSB" };

// Each group's mark in a listing.
enum class PortGroup : char { None, NumberedSerial, Other };

QString &folder()
{
    static QString path = QString::fromLatin1(DefaultDeviceFolder);
    return path;
}

bool startsWith(const char *name, const char *prefix)
{
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

bool isDecimalNumber(const char *text)
{
    if (*text == '\0')
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

// Plain character tests: the poll runs every 250 ms over every entry of /dev.
PortGroup portGroupOf(const char *name)
{
    if (startsWith(name, NumberedSerialPrefix)) {
        return isDecimalNumber(name + std::strlen(NumberedSerialPrefix)) ? PortGroup::NumberedSerial
                                                                         : PortGroup::None;
    }
    for (const char *prefix : OtherPortPrefixes) {
        if (startsWith(name, prefix))
            return PortGroup::Other;
    }
    return PortGroup::None;
}

// The entry's type comes with the listing for most file systems; only links (and file
// systems that do not tell) cost a look at the node itself.
bool isCharacterDevice(int folderDescriptor, const dirent &entry)
{
    if (entry.d_type == DT_CHR)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat node;
    return ::fstatat(folderDescriptor, entry.d_name, &node, 0) == 0 && S_ISCHR(node.st_mode);
}

// The matching character devices of a folder in listing order, each as its group's mark,
// its name and a NUL.
QByteArray portListing(const QString &path)
{
    QByteArray listing;
    DIR *folderListing = ::opendir(QFile::encodeName(path).constData());
    if (!folderListing)
        return listing;
    while (const dirent *entry = ::readdir(folderListing)) {
        const PortGroup group = portGroupOf(entry->d_name);
        if (group == PortGroup::None || !isCharacterDevice(::dirfd(folderListing), *entry))
            continue;
        listing += char(group);
        listing += entry->d_name;
        listing += '\0';
    }
    ::closedir(folderListing);
    return listing;
}

QStringList sortedByName(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names;
}

QStringList portNamesOf(const QByteArray &listing)
{
    QStringList numbered, others;
    for (int at = 0; at < listing.size();) {
        const auto group = PortGroup(listing.at(at));
        const char *name = listing.constData() + at + 1;
        (group == PortGroup::NumberedSerial ? numbered : others) << QFile::decodeName(name);
        at += 1 + int(std::strlen(name)) + 1;
    }
    return sortedByName(numbered) + sortedByName(others);
}

// The last listing and its names: an unchanged folder is not decoded and sorted again,
// which would be most of the poll's cost in a folder of thousands of ports.
struct LastScan
{
    QByteArray listing;
    QStringList names;
};

LastScan &lastScan()
{
    static LastScan scan;
    return scan;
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
    const QByteArray listing = portListing(folder());
    LastScan &last = lastScan();
    if (listing != last.listing) {
        last.names = portNamesOf(listing);
        last.listing = listing;
    }
    return last.names;
}

QString PortDiscovery::portPath(const QString &portName)
{
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return folder() + QLatin1Char('/') + portName;
}

QString portNameFromChooserText(const QString &text, const QStringList &scannedNames)
{
    if (scannedNames.contains(text))
        return text;
    const int open = text.indexOf(QLatin1Char('('));
    const int close = open < 0 ? -1 : text.indexOf(QLatin1Char(')'), open + 1);
    if (close < 0)
        return text;
    return text.mid(open + 1, close - open - 1);
}
