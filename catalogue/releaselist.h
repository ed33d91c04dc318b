#pragma once

#include "catalogue/firmwareinfo.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// What the repository's release list yields: the releases in document order, the XML
// reader's error text (empty when it reported none), and whether the document ended while a
// release's text element was still being sought.
struct ReleaseList
{
    QVector<FirmwareInfo> releases;
    QString readerError;
    bool incomplete = false;
};

// Reads a release list body. Releases whose revision equals installedRevision (widened, so a
// revision above 65535 never matches) come back marked installed.
ReleaseList readReleaseList(const QByteArray &body, quint16 installedRevision);
