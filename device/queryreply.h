#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The five questions of a device query, in the order the device answers them.
constexpr char DeviceQuery[]
    = "HARDWARE REVISHUN?\rBOOT REVISHUN?\rREVISHUN?\rCEREAL NUMBAR?\rWRITE PROTECTED?\r";
constexpr int DeviceQueryLength = sizeof(DeviceQuery) - 1;

// A reply is complete with exactly this many line feeds; more means it never completes.
constexpr int QueryReplyLineFeeds = 19;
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

bool isCompleteQueryReply(const QString &received);
// The reply's entries: the last character dropped, then split at every line feed.
QStringList queryReplyEntries(const QString &completeReply);
// A hardware answer longer than one letter, or "WAT?" anywhere, means the device did not
// understand the query.
bool isInvalidQueryReply(const QStringList &entries);
quint32 bootloaderRevision(const QStringList &entries);
bool isUnknownBootloader(quint32 revision);
DeviceFacts deviceFactsFromReply(const QStringList &entries);
