#include "portdiscovery.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <ctime>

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
// systems that do not tell) cost a look at the node itself, which lookedAtNode records.
bool isCharacterDevice(int folderDescriptor, const dirent &entry, bool &lookedAtNode)
{
    if (entry.d_type == DT_CHR)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    lookedAtNode = true;
    struct stat node;
    return ::fstatat(folderDescriptor, entry.d_name, &node, 0) == 0 && S_ISCHR(node.st_mode);
}

// The matching character devices of a folder in listing order, each as its group's mark,
// its name and a NUL. lookedAtNodes tells whether a match needed a look beyond the listing.
QByteArray portListing(const QByteArray &path, bool &lookedAtNodes)
{
    QByteArray listing;
    DIR *folderListing = ::opendir(path.constData());
    if (!folderListing)
        return listing;
    while (const dirent *entry = ::readdir(folderListing)) {
        const PortGroup group = portGroupOf(entry->d_name);
        if (group == PortGroup::None
            || !isCharacterDevice(::dirfd(folderListing), *entry, lookedAtNodes))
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

// A folder's times change with its entries, but only as finely as the kernel's clock tick: a
// change within the tick of the last one could keep them. So a listing is reused only while
// the folder's change time was already this old when the listing was made.
constexpr time_t SettledSeconds = 2;

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The change time as well as the modification time: tar, rsync or touch -r put the latter
// back after adding or removing entries, and no program can set the former.
bool sameFolder(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && sameTime(a.st_mtim, b.st_mtim)
        && sameTime(a.st_ctim, b.st_ctim);
}

// The last listing and its names. An unchanged listing is not decoded and sorted again, and
// an untouched folder is not even listed again: in a folder of thousands of nodes the listing
// is most of the poll's cost. A folder whose ports are links is listed at every poll, as a
// link's target (a pseudo-terminal's node, say) goes away without touching the folder.
struct LastScan
{
    QByteArray path;
    struct stat folder
    {
    };
    bool reusable = false;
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
    LastScan &last = lastScan();
    const QByteArray path = QFile::encodeName(folder());
    const time_t scanStart = std::time(nullptr);
    struct stat state
    {
    };
    const bool stated = ::stat(path.constData(), &state) == 0;
    if (stated && last.reusable && path == last.path && sameFolder(state, last.folder))
        return last.names;

    bool lookedAtNodes = false;
    const QByteArray listing = portListing(path, lookedAtNodes);
    if (listing != last.listing) {
        last.names = portNamesOf(listing);
        last.listing = listing;
    }
    last.path = path;
    last.folder = state;
    // Every change of the entries moves the change time to now, whatever the modification
    // time is set to afterwards.
    last.reusable = stated && !lookedAtNodes && scanStart - state.st_ctim.tv_sec >= SettledSeconds;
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
