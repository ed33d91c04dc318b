#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The five questions of a device query, in the order the device answers them.
constexpr char DeviceQuery[]
    = "HARDWARE REVISHUN?\rBOOT REVISHUN?\rREVISHUN?\rCEREAL NUMBAR?\rWRITE PROTECTED?\r";
constexpr int DeviceQueryLength = sizeof(DeviceQuery) - 1;

// A reply is complete at its 19th line feed; whatever follows it is not part of the reply.
constexpr int QueryReplyLineFeeds = 19;
// A sound reply is under 100 characters. A device that talks on without 19 line feeds (a
// banner, another device on the port) is cut off here instead of filling memory while each
// arrival restarts the time-out; 4 KiB leaves ample room for a reply with long lines.
constexpr int QueryReplyLimit = 4096;
// Bootloaders above this revision are unknown to this program; the user is asked first.
constexpr quint32 NewestKnownBootloader = 1492;

struct DeviceFacts
{
    quint8 hardwareLetter = 0; // the letter's Latin-1 code; 0 when the device sent none
    quint32 bootloaderRevision = 0;
    quint16 firmwareRevision = 0;
    QString serial;
    bool writeProtected = false;
};

enum class QueryReplyProgress { Incomplete, Complete, TooLong };

// A query reply collected arrival by arrival, up to and including its 19th line feed; what
// follows that is left out. It counts the line feeds it holds, so an arrival costs no more than
// its own length. A reply that would pass QueryReplyLimit is TooLong and keeps only the
// characters up to the limit.
class QueryReply
{
public:
    QueryReplyProgress add(const QString &arrival);
    const QString &text() const { return collected; }
    void clear();

private:
    QString collected;
    int lineFeeds = 0;
};

// The reply's entries: the last character dropped, then split at every line feed.
QStringList queryReplyEntries(const QString &completeReply);
// A hardware answer longer than one letter, or "WAT?" anywhere, means the device did not
// understand the query.
bool isInvalidQueryReply(const QStringList &entries);
quint32 bootloaderRevision(const QStringList &entries);
bool isUnknownBootloader(quint32 revision);
DeviceFacts deviceFactsFromReply(const QStringList &entries);
