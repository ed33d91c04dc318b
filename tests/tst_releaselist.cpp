/*
 * Feeds hand-built release documents to readReleaseList and checks the rows it returns, its reader
 * error and its incomplete flag. The helpers in the anonymous namespace build the XML and turn
 * each returned FirmwareInfo into one comparable line, so every table row states its expected
 * result as the strings describe() would give. readsReleases covers how firmware elements and
 * their published, summary and releaseNotes children are found, how the beta and revision
 * attributes are read and which rows are marked installed. hostileDocumentsEndInAReaderError
 * checks that oversized, deeply nested, entity-expanding and random input ends in a reader error.
 */
#include "catalogue/releaselist.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
// One release, written as the repository writes it; the attributes go in as given.
QByteArray release(const QByteArray &attributes, const QByteArray &summary = "S",
                   const QByteArray &published = "2012-07-01 10:30:00")
{
    // Children always come in the order published, summary, releaseNotes, and the notes are always
    // "N". The default published text has a blank between date and time, which the rows expect
    // back as 10:30 on 1 July 2012. A default release is 126 bytes long, a figure the cut-off row
    // depends on.
    return "<firmware " + attributes + "><published>" + published + "</published><summary>"
        + summary + "</summary><releaseNotes>N</releaseNotes></firmware>";
}

QByteArray list(const QByteArray &inner)
{
    // The prefix before <releases> is the 21-byte XML declaration, which the external-entity row
    // strips with mid(21) so that a DOCTYPE can come first.
    return "<?xml version=\"1.0\"?><releases>" + inner + "</releases>";
}

// One line per release. For example, revision 121 with beta set gives "121 beta 'Second' 'N'
// 2012-07-01T10:30:00". An invalid published date prints as "invalid", so an unreadable date is
// told apart from a valid one.
QString describe(const FirmwareInfo &info)
{
    QString text = QString::number(info.revision);
    if (info.beta)
        text += QLatin1String(" beta");
    if (info.installed)
        text += QLatin1String(" installed");
    text += QStringLiteral(" '%1' '%2' ").arg(info.summary, info.releaseNotes);
    text += info.published.isValid() ? info.published.toString(Qt::ISODate)
                                     : QStringLiteral("invalid");
    return text;
}

QByteArray billionLaughs()
{
    // Entity lol0 is "lol", and each lolN for N from 1 to 9 holds ten references to the one
    // before. lol9 therefore stands for 10^9 copies of "lol", three billion characters, used below
    // as the only release's summary.
    QByteArray document = "<?xml version=\"1.0\"?><!DOCTYPE releases [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        document += "<!ENTITY lol" + QByteArray::number(i) + " \""
            + ("&lol" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    }
    return document + "]><releases>" + release("revision=\"1\"", "&lol9;") + "</releases>";
}
} // namespace

class TestReleaseList : public QObject
{
    Q_OBJECT

private slots:
    void readsReleases_data();
    void readsReleases();
    void hostileDocumentsEndInAReaderError_data();
    void hostileDocumentsEndInAReaderError();
};

void TestReleaseList::readsReleases_data()
{
    // body is the whole input and installed the revision passed as installed. rows holds one
    // describe() line per expected release, in order; readerError and incomplete are the expected
    // flags.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("installed");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("readerError");
    QTest::addColumn<bool>("incomplete");

    const QString date = QStringLiteral("2012-07-01T10:30:00");
    // Expected line of a release with the default published date, and with summary "S" and notes
    // "N" unless given. head is the revision plus any " beta" or " installed".
    auto row = [&date](const QString &head, const QString &summary = QStringLiteral("S"),
                       const QString &notes = QStringLiteral("N")) {
        return QStringLiteral("%1 '%2' '%3' %4").arg(head, summary, notes, date);
    };

    QTest::newRow("two releases in document order, the second a beta")
        << list(release("revision=\"120\"", "First")
                + release("beta=\"1\" revision=\"121\"", "Second"))
        << 0 << QStringList { row("120", "First"), row("121 beta", "Second") } << false << false;
    QTest::newRow("no firmware element gives no rows and no error")
        << list("<news><item/></news>") << 0 << QStringList() << false << false;
    QTest::newRow("empty body is a reader error")
        << QByteArray() << 0 << QStringList() << true << false;
    QTest::newRow("cut-off document keeps the releases before the cut")
        << list(release("revision=\"1\"") + release("revision=\"2\"")).left(190) << 0
        << QStringList { row("1") } << true << true;
    QTest::newRow("firmware element at any depth")
        << list("<a><b><c>" + release("revision=\"3\"") + "</c></b></a>") << 0
        << QStringList { row("3") } << false << false;
    QTest::newRow("names are case-sensitive")
        << list("<Firmware revision=\"4\"><published/><summary/><releaseNotes/></Firmware>") << 0
        << QStringList() << false << false;
    QTest::newRow("local name of a prefixed element counts, prefixed attribute does not")
        << list("<x:firmware xmlns:x=\"urn:x\" x:revision=\"5\"><published>2012-07-01 10:30:00"
                "</published><summary>S</summary><releaseNotes>N</releaseNotes></x:firmware>")
        << 0 << QStringList { row("0 installed") } << false << false;
    QTest::newRow("missing summary is taken from the next release, which gets no row")
        << list("<firmware revision=\"1\"><published>2012-07-01 10:30:00</published>"
                "<releaseNotes>lost</releaseNotes></firmware>"
                + release("revision=\"2\"", "Later"))
        << 0 << QStringList { row("1", "Later") } << false << false;
    QTest::newRow("last release without releaseNotes is incomplete")
        << list(release("revision=\"1\"")
                + "<firmware revision=\"2\"><published>2012-07-01 10:30:00</published>"
                  "<summary>S</summary></firmware>")
        << 0 << QStringList { row("1") } << false << true;
    QTest::newRow("summary before published takes a later summary")
        << list("<firmware revision=\"1\"><summary>early</summary><published>2012-07-01 10:30:00"
                "</published><releaseNotes>own</releaseNotes></firmware>"
                + release("revision=\"2\"", "Later"))
        << 0 << QStringList { row("1", "Later") } << false << false;
    QTest::newRow("summary before published in the last release runs to the end")
        << list("<firmware revision=\"1\"><summary>early</summary><published>2012-07-01 10:30:00"
                "</published><releaseNotes>N</releaseNotes></firmware>")
        << 0 << QStringList() << false << true;
    QTest::newRow("child element inside published: no row, reader error")
        << list(release("revision=\"1\"") + release("revision=\"2\"", "S", "2012<b/>")) << 0
        << QStringList { row("1") } << true << true;
    QTest::newRow("child element inside summary: no row, reader error")
        << list(release("revision=\"2\"", "Sum<b/>mary")) << 0 << QStringList() << true << true;
    QTest::newRow("child element inside releaseNotes: row with the notes before it")
        << list("<firmware revision=\"2\"><published>2012-07-01 10:30:00</published><summary>S"
                "</summary><releaseNotes>before<b/>after</releaseNotes></firmware>")
        << 0 << QStringList { row("2", "S", "before") } << true << false;
    QTest::newRow("releaseNotes found as an end tag reads as empty")
        << list("<firmware revision=\"1\"><published>2012-07-01 10:30:00</published>"
                "<releaseNotes><summary>inner</summary></releaseNotes></firmware>")
        << 0 << QStringList { row("1", "inner", QString()) } << false << false;
    QTest::newRow("entities, character data and comments join into the text")
        << list(release("revision=\"1\"", "a &amp; b<!-- c --><![CDATA[<d>]]><?pi x?>e")) << 0
        << QStringList { row("1", "a & b<d>e") } << false << false;
    QTest::newRow("external entity is never fetched")
        << ("<!DOCTYPE releases [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
            + list(release("revision=\"1\"", "a&x;b")).mid(21))
        << 0 << QStringList { row("1", "ab") } << false << false;
    QTest::newRow("beta forms: 1, 01 with blanks; not 2, a word, -1, empty or absent")
        << list(release("beta=\"1\" revision=\"1\"") + release("beta=\" 01 \" revision=\"2\"")
                + release("beta=\"2\" revision=\"3\"") + release("beta=\"yes\" revision=\"4\"")
                + release("beta=\"-1\" revision=\"5\"") + release("beta=\"\" revision=\"6\"")
                + release("beta=\"4294967297\" revision=\"7\"") + release("revision=\"8\""))
        << 0 << QStringList { row("1 beta"), row("2 beta"), row("3"), row("4"),
                              row("5"),      row("6"),      row("7"), row("8") }
        << false << false;
    QTest::newRow("revision forms: unreadable ones read as 0")
        << list(release("") + release("revision=\"\"") + release("revision=\"abc\"")
                + release("revision=\"-5\"") + release("revision=\"4294967296\"")
                + release("revision=\"4294967295\"") + release("revision=\" 42 \""))
        << 9 << QStringList { row("0"), row("0"),          row("0"), row("0"),
                              row("0"), row("4294967295"), row("42") }
        << false << false;
    QTest::newRow("installed 0 marks the releases of revision 0")
        << list(release("") + release("revision=\"1\"")) << 0
        << QStringList { row("0 installed"), row("1") } << false << false;
    QTest::newRow("every release of the installed revision is marked")
        << list(release("revision=\"7\"") + release("revision=\"8\"") + release("revision=\"7\""))
        << 7 << QStringList { row("7 installed"), row("8"), row("7 installed") } << false << false;
    QTest::newRow("revision above 65535 is never marked")
        << list(release("revision=\"65541\"") + release("revision=\"5\"")) << 5
        << QStringList { row("65541"), row("5 installed") } << false << false;
    QTest::newRow("published in another form is an invalid date")
        << list(release("revision=\"1\"", "S", "01.07.2012 10:30")) << 0
        << QStringList { QStringLiteral("1 'S' 'N' invalid") } << false << false;
}

void TestReleaseList::readsReleases()
{
    QFETCH(QByteArray, body);
    QFETCH(int, installed);
    QFETCH(QStringList, rows);
    QFETCH(bool, readerError);
    QFETCH(bool, incomplete);

    // The int column is narrowed to quint16 for the call.
    const ReleaseList list = readReleaseList(body, quint16(installed));

    QStringList described;
    for (const FirmwareInfo &info : list.releases)
        described << describe(info);
    QCOMPARE(described, rows);
    // Only whether readerError holds any text is compared here; its wording is checked in the
    // hostile table.
    QCOMPARE(!list.readerError.isEmpty(), readerError);
    QCOMPARE(list.incomplete, incomplete);
}

void TestReleaseList::hostileDocumentsEndInAReaderError_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("error");

    constexpr int TenMegabytes = 10 * 1024 * 1024;
    // 10 MiB of 'x' with no end tag follows, so the reader must reach the end of the input and
    // report it.
    QTest::newRow("10 MB summary that never ends")
        << "<releases><firmware revision=\"1\"><published/><summary>"
            + QByteArray(TenMegabytes, 'x')
        << 0 << QStringLiteral("Premature end of document.");
    // 200000 unclosed <a> elements come before one complete release. The release is still found,
    // and the document then ends with the elements still open.
    QTest::newRow("release 200000 elements deep is kept, then the document ends")
        << QByteArray("<a>").repeated(200000) + release("revision=\"1\"") << 1
        << QStringLiteral("Premature end of document.");
    QTest::newRow("entity-expansion bomb stops at the reader's limit")
        << billionLaughs() << 0
        << QStringLiteral("Entity expands to more characters than the entity expansion limit.");

    // A fixed seed makes the four 64 KiB noise rows the same on every run. Their error text is
    // left empty, so only the presence of a reader error is checked.
    QRandomGenerator random(4711);
    for (int i = 0; i < 4; ++i) {
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        // The 65536 bytes are filled as 16384 quint32 values, covering the uninitialized buffer
        // completely.
        random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QTest::addRow("random bytes %d", i) << noise << 0 << QString();
    }
}

void TestReleaseList::hostileDocumentsEndInAReaderError()
{
    QFETCH(QByteArray, body);
    QFETCH(int, rows);
    QFETCH(QString, error);

    const ReleaseList list = readReleaseList(body, 0);

    QCOMPARE(list.releases.size(), rows);
    QVERIFY(!list.readerError.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(list.readerError, error);
}

// Runs the test object under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestReleaseList)
#include "tst_releaselist.moc"
