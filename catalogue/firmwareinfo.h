#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One release of the repository's list, carried in the display role of its row.
struct FirmwareInfo
{
    bool beta = false;
    bool installed = false;
    quint32 revision = 0;
    QDateTime published;
    QString summary;
    QString releaseNotes;
};

Q_DECLARE_METATYPE(FirmwareInfo)
