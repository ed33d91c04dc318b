#include "releaselist.h"

#include <QLatin1String>
#include <QXmlStreamReader>

namespace {
const QLatin1String FirmwareElement("firmware");
const QLatin1String PublishedElement("published");
const QLatin1String SummaryElement("summary");
const QLatin1String ReleaseNotesElement("releaseNotes");
const QLatin1String BetaAttribute("beta");
const QLatin1String RevisionAttribute("revision");
const QString PublishedFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
constexpr uint BetaMarker = 1;

// Unsigned decimal as the repository writes it; anything unreadable counts as 0.
uint attributeNumber(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    return attributes.value(name).toString().toUInt(nullptr, 10);
}

// Moves forward from the current token to the next one of that name, start or end tag; the
// search does not stop at the end of the release, so a missing element is taken from a later
// one. False when the document ran out first.
bool seek(QXmlStreamReader &reader, QLatin1String name)
{
    while (!reader.atEnd() && reader.name() != name)
        reader.readNext();
    return !reader.atEnd();
}

// Returns false when the document ended before all three texts were found.
bool readRelease(QXmlStreamReader &reader, quint16 installedRevision, FirmwareInfo &info)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    info.beta = attributeNumber(attributes, BetaAttribute) == BetaMarker;
    info.revision = attributeNumber(attributes, RevisionAttribute);
    info.installed = info.revision == quint32(installedRevision);

    QString texts[3];
    const QLatin1String names[3] = { PublishedElement, SummaryElement, ReleaseNotesElement };
    for (int i = 0; i < 3; ++i) {
        if (!seek(reader, names[i]))
            return false;
        // On an end tag this reads nothing; a child element stops it with the reader's error.
        texts[i] = reader.readElementText();
    }
    info.published = QDateTime::fromString(texts[0], PublishedFormat);
    info.summary = texts[1];
    info.releaseNotes = texts[2];
    return true;
}
} // namespace

ReleaseList readReleaseList(const QByteArray &body, quint16 installedRevision)
{
    ReleaseList list;
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != FirmwareElement)
            continue;
        FirmwareInfo info;
        if (!readRelease(reader, installedRevision, info)) {
            list.incomplete = true;
            break;
        }
        list.releases.append(info);
    }
    if (reader.hasError())
        list.readerError = reader.errorString();
    return list;
}
