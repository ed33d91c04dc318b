/*
 * Table-driven Qt tests of the device helpers. They cover how a query reply is gathered and turned
 * into device facts and a service code, how that code is grouped into text, how serial bytes
 * become text, and how support links are built. They also check how a port name is taken from
 * chooser text, and which folder entries port discovery lists, in what order, and after which
 * changes. The discovery tests point PortDiscovery at their own temporary folders and set the
 * earlier folder back afterwards. TARNVALE_TEST_MAIN runs prepareTestEnvironment before anything
 * else.
 */
#include "device/portdiscovery.h"
#include "device/queryreply.h"
#include "device/serialportcare.h"
#include "device/serialtext.h"
#include "device/servicecode.h"
#include "device/supportlink.h"
#include "shell/siteaddresses.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <ctime>

#include <fcntl.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Needed so QueryReplyProgress can be a column type in the data tables and be fetched with QFETCH.
Q_DECLARE_METATYPE(QueryReplyProgress)

namespace {
QStringList serialLines(const QString &spaced)
{
    // "01 23 45" gives three entries; the fifteen groups of the worked example give the fifteen
    // serial lines.
    return spaced.split(QLatin1Char(' '));
}

// Nineteen lines: hardware, bootloader, firmware, fifteen serial lines, write protection.
QString replyText(const QStringList &lines)
{
    // The trailing line feed makes the last line end in one too, so nineteen entries give nineteen
    // line feeds.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
} // namespace

class TestDeviceProtocol : public QObject
{
    Q_OBJECT

private slots:
    void replyBecomesServiceCode_data();
    void replyBecomesServiceCode();
    void serviceCodeTextGroupsDigits_data();
    void serviceCodeTextGroupsDigits();
    void replyIsCollectedArrivalByArrival_data();
    void replyIsCollectedArrivalByArrival();
    void readsBecomeText_data();
    void readsBecomeText();
    void supportMailLinkJoinsPiecesUnchanged();
    void chooserTextNamesPort_data();
    void chooserTextNamesPort();
    void portsListedInEnumeratorOrder();
    void everyChangeOfASettledFolderIsSeen();
    void onlyCharacterDevicesAreListed_data();
    void onlyCharacterDevicesAreListed();
    void hardErrorsAreTellingApartFlowControlPauses_data();
    void hardErrorsAreTellingApartFlowControlPauses();
};

void TestDeviceProtocol::replyBecomesServiceCode_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("hardware");
    QTest::addColumn<uint>("bootloader");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("writeProtected");
    QTest::addColumn<QString>("rawTrace");
    QTest::addColumn<QString>("sumTrace");
    QTest::addColumn<QString>("label");

    const QStringList example
        = serialLines(QStringLiteral("01 23 45 67 89 AB CD EF 00 11 22 33 44 55 66"));
    const QString exampleSerial = QStringLiteral("0123456789ABCDEF00112233445566");
    // The traces and labels are expected outputs compared text for text. Each row feeds a whole
    // reply in one piece.
    QTest::newRow("worked example")
        << (QStringList { "D", "1492", "101" } + example + QStringList { "NO" }) << int('D')
        << 1492u << 101 << exampleSerial << false << "60019410123db00"
        << "5f"
        << "9837-60F8-7E69-A7B4";
    // The only differences from the row above are the leading 8 in the raw trace and the sum
    // moving from 5f to df; those two values differ by 0x80.
    QTest::newRow("worked example write-protected sets the top bit")
        << (QStringList { "D", "1492", "101" } + example + QStringList { "YUS" }) << int('D')
        << 1492u << 101 << exampleSerial << true << "860019410123db00"
        << "df"
        << "1837-60F8-7E69-A734";
    QTest::newRow("write protection is case-sensitive")
        << (QStringList { "D", "1492", "101" } + example + QStringList { "yus" }) << int('D')
        << 1492u << 101 << exampleSerial << false << "60019410123db00"
        << "5f"
        << "9837-60F8-7E69-A7B4";
    // Fifteen "1" lines give the serial "111111111111111", so the serial is the lines joined
    // without separators. Firmware 65537 is expected back as 1, that is 65537 with 65536 taken
    // away.
    QTest::newRow("empty hardware entry and firmware 65537 used as 1")
        << (QStringList { "", "0", "65537" } + QVector<QString>(15, "1").toList()
            + QStringList { "x" })
        << 0 << 0u << 1 << "111111111111111" << false << "7e00004011118800"
        << "68"
        << "E037-79F9-6E5B-F48D";
    // Thirteen empty serial lines add nothing, so "ab" and "c" join into "abc".
    QTest::newRow("short serial adds nothing for missing groups, bootloader 1493 sets the flag")
        << (QStringList { "A", "1493", "7", "ab", "c" } + QVector<QString>(13, "").toList()
            + QStringList { "NOPE" })
        << int('A') << 1493u << 7 << "abc" << false << "1c10abc4900"
        << "d1"
        << "9E37-7878-75F6-353A";
    // The label's third group is padded with blanks, and its fourth is empty.
    QTest::newRow("fewer than 12 digits padded with blanks")
        << (QStringList { "P", "1491", "56806" } + QVector<QString>(15, "00").toList()
            + QStringList { "YUS" })
        << int('P') << 1491u << 56806 << QString(30, QLatin1Char('0')) << true << "9e37798000000000"
        << "ce"
        << "397F-4A7C-27  -";
    // "12a" and "-5" both come back as 0; the serial lines are kept as text, so "zz" stays in the
    // serial.
    QTest::newRow("numbers that do not read count as 0")
        << (QStringList { "D", "12a", "-5" } + QVector<QString>(15, "zz").toList()
            + QStringList { "NO" })
        << int('D') << 0u << 0 << QString(30, QLatin1Char('z')) << false << "600000000000000"
        << "06"
        << "9837-79B9-7F4A-7CEF";
}

void TestDeviceProtocol::replyBecomesServiceCode()
{
    QFETCH(QStringList, lines);
    QFETCH(int, hardware);
    QFETCH(uint, bootloader);
    QFETCH(int, firmware);
    QFETCH(QString, serial);
    QFETCH(bool, writeProtected);
    QFETCH(QString, rawTrace);
    QFETCH(QString, sumTrace);
    QFETCH(QString, label);

    QueryReply reply;
    // The whole reply arrives in one piece and must complete with that single add.
    QCOMPARE(reply.add(replyText(lines)), QueryReplyProgress::Complete);
    const QStringList entries = queryReplyEntries(reply.text());
    QVERIFY(!isInvalidQueryReply(entries));

    const DeviceFacts facts = deviceFactsFromReply(entries);
    QCOMPARE(int(facts.hardwareLetter), hardware);
    QCOMPARE(facts.bootloaderRevision, bootloader);
    QCOMPARE(int(facts.firmwareRevision), firmware);
    QCOMPARE(facts.serial, serial);
    QCOMPARE(facts.writeProtected, writeProtected);

    // Every step is checked on its own: raw code, byte sum, checksum rule and finally the grouped
    // label, so a failure names the step.
    const quint64 raw = rawServiceCode(facts);
    QCOMPARE(rawCodeTrace(raw), rawTrace);
    QCOMPARE(byteSumTrace(byteSum(raw)), sumTrace);
    // The checksum byte makes the eight bytes of the unscrambled code sum to 0.
    QCOMPARE(byteSum(serviceCode(raw) ^ ServiceCodeScrambleMask), quint8(0));
    QCOMPARE(serviceCodeText(serviceCode(raw)), label);
}

void TestDeviceProtocol::serviceCodeTextGroupsDigits_data()
{
    QTest::addColumn<quint64>("code");
    QTest::addColumn<QString>("text");
    // Digits are uppercase hex without leading zeros, in groups of four. Only the first three
    // groups are padded with blanks to four characters; the fourth is written as it is. For
    // example, 11 digits give "1234-5678-90A -", and 15 give a last group "DEF".
    QTest::newRow("16 digits in four groups")
        << quint64(0xFEDCBA9876543210ULL) << "FEDC-BA98-7654-3210";
    QTest::newRow("15 digits leave a last group of three")
        << quint64(0x0123456789ABCDEFULL) << "1234-5678-9ABC-DEF";
    QTest::newRow("13 digits") << quint64(0x1234567890ABCULL) << "1234-5678-90AB-C";
    QTest::newRow("12 digits end with a dash") << quint64(0x1234567890ABULL) << "1234-5678-90AB-";
    QTest::newRow("11 digits get a blank") << quint64(0x1234567890AULL) << "1234-5678-90A -";
    QTest::newRow("one digit") << quint64(7) << "7   -    -    -";
    QTest::newRow("zero") << quint64(0) << "0   -    -    -";
}

void TestDeviceProtocol::serviceCodeTextGroupsDigits()
{
    QFETCH(quint64, code);
    QFETCH(QString, text);
    QCOMPARE(serviceCodeText(code), text);
}

void TestDeviceProtocol::replyIsCollectedArrivalByArrival_data()
{
    QTest::addColumn<QStringList>("arrivals");
    QTest::addColumn<QueryReplyProgress>("progress");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("invalid");

    const QStringList good = QStringList { "D", "1492", "101" }
        + QVector<QString>(15, "00").toList() + QStringList { "NO" };
    const QString reply = replyText(good);
    const auto complete = QueryReplyProgress::Complete;
    // good holds nineteen lines: hardware "D", bootloader, firmware, fifteen "00" serial lines and
    // "NO".
    QTest::newRow("nineteen lines in one arrival")
        << QStringList { reply } << complete << reply << false;
    // good.mid(1) drops the hardware line, leaving eighteen line feeds; the text is kept, and the
    // reply stays Incomplete.
    QTest::newRow("eighteen lines wait for more")
        << QStringList { replyText(good.mid(1)) } << QueryReplyProgress::Incomplete
        << replyText(good.mid(1)) << false;
    QTest::newRow("a twentieth line in the same arrival is left out")
        << QStringList { reply + "NO\n" } << complete << reply << false;
    QTest::newRow("text after the nineteenth line feed is left out")
        << QStringList { reply + "YUSx" } << complete << reply << false;
    QStringList pairs;
    for (const QString &line : good + QStringList { "banner" })
        pairs << line + QLatin1Char('\n');
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        pairs[i / 2] = pairs[i] + pairs[i + 1];
    pairs = pairs.mid(0, pairs.size() / 2);
    QTest::newRow("two line feeds per arrival complete at the nineteenth")
        << pairs << complete << reply << false;
    QStringList bytes;
    for (const QChar c : reply)
        bytes << QString(c);
    QTest::newRow("one character at a time") << bytes << complete << reply << false;

    QStringList filled = good;
    // Replacing the two-character "NO" with QueryReplyLimit - reply.size() + 2 characters makes
    // the reply exactly QueryReplyLimit long.
    filled[18] = QString(QueryReplyLimit - reply.size() + 2, QLatin1Char('N'));
    QTest::newRow("a reply as long as the limit is complete")
        << QStringList { replyText(filled) } << complete << replyText(filled) << false;
    filled[18] += QLatin1Char('N');
    // At QueryReplyLimit + 1 characters the reply is TooLong, and only the first QueryReplyLimit
    // characters are kept.
    QTest::newRow("one character more is too long")
        << QStringList { replyText(filled) } << QueryReplyProgress::TooLong
        << replyText(filled).left(QueryReplyLimit) << false;
    // Five lines of 1001 characters each hold only five line feeds, so the length limit must stop
    // them first.
    const QStringList longLines = QVector<QString>(5, QString(1000, 'x') + '\n').toList();
    QTest::newRow("long lines pass the limit before nineteen line feeds")
        << longLines << QueryReplyProgress::TooLong
        << longLines.join(QString()).left(QueryReplyLimit) << false;

    // Index 0 is the hardware line, index 7 one of the serial lines (indices 3 to 17), and index
    // 18 the write-protection line.
    QStringList twoLetters = good;
    twoLetters[0] = QStringLiteral("DD");
    QTest::newRow("two-letter hardware is invalid")
        << QStringList { replyText(twoLetters) } << complete << replyText(twoLetters) << true;
    QStringList watSerial = good;
    watSerial[7] = QStringLiteral("WAT?");
    QTest::newRow("WAT? as a serial line is invalid")
        << QStringList { replyText(watSerial) } << complete << replyText(watSerial) << true;
    QStringList watLast = good;
    watLast[18] = QStringLiteral("WAT?");
    QTest::newRow("WAT? as the last line is invalid")
        << QStringList { replyText(watLast) } << complete << replyText(watLast) << true;
    QStringList watPrefix = good;
    watPrefix[18] = QStringLiteral("WAT?!");
    QTest::newRow("only WAT? exactly is invalid")
        << QStringList { replyText(watPrefix) } << complete << replyText(watPrefix) << false;
}

void TestDeviceProtocol::replyIsCollectedArrivalByArrival()
{
    QFETCH(QStringList, arrivals);
    QFETCH(QueryReplyProgress, progress);
    QFETCH(QString, kept);
    QFETCH(bool, invalid);

    QueryReply reply;
    QueryReplyProgress reached = QueryReplyProgress::Incomplete;
    for (const QString &arrival : arrivals) {
        // Every arrival before the last must leave the reply Incomplete, so a row fails if the
        // reply ends early or gets more after it ended.
        QCOMPARE(reached, QueryReplyProgress::Incomplete);
        reached = reply.add(arrival);
    }

    QCOMPARE(reached, progress);
    QCOMPARE(reply.text(), kept);
    // Only a completed reply is split and judged.
    if (progress != QueryReplyProgress::Complete)
        return;
    const QStringList entries = queryReplyEntries(reply.text());
    QCOMPARE(entries.size(), QueryReplyLineFeeds);
    QCOMPARE(isInvalidQueryReply(entries), invalid);
}

void TestDeviceProtocol::readsBecomeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("D\n1492\n") << "D\n1492\n";
    // The explicit length keeps the bytes after the NUL in the array; without it the constructor
    // would stop at the NUL itself.
    QTest::newRow("NUL cuts off the rest") << QByteArray("ab\0cd\n", 6) << "ab";
    QTest::newRow("NUL first gives nothing") << QByteArray("\0abc", 4) << "";
    // Each byte maps to the code point of the same value, so 0xE9 becomes é.
    QTest::newRow("bytes above 127 are Latin-1")
        << QByteArray("\xe9\xff") << QStringLiteral("\u00e9\u00ff");
    QTest::newRow("empty") << QByteArray() << "";
}

void TestDeviceProtocol::readsBecomeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(textFromSerialBytes(bytes), text);
}

void TestDeviceProtocol::supportMailLinkJoinsPiecesUnchanged()
{
    const QString address = supportEmail();
    // The subject and service code are inserted as given: the caller's "%20" is not encoded a
    // second time.
    QCOMPARE(supportMailLink(QStringLiteral("tarnvale%20unplugged%20error"),
                             QStringLiteral("9837-60F8-7E69-A7B4")),
             QStringLiteral("<a href=\"mailto:") + address
                 + QStringLiteral("?subject=tarnvale%20unplugged%20error&body=Service%20Code:"
                                  "%209837-60F8-7E69-A7B4%0A%0A[Please%20write%20any%20details"
                                  "%20below]\">")
                 + address + QStringLiteral("</a>"));
    QCOMPARE(websiteLink(), QStringLiteral("<a href=\"%1\">%1</a>").arg(websiteUrl()));
}

void TestDeviceProtocol::chooserTextNamesPort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("scanned");
    QTest::addColumn<QString>("port");
    // Names in scanned are taken literally, even when they contain parentheses.
    const QStringList scanned { "ttyACM0", "ttyUSB(adv2)", "ttyUSB(ttyS0)" };
    QTest::newRow("bare name") << "ttyUSB0" << scanned << "ttyUSB0";
    QTest::newRow("name in parentheses after words")
        << "tarnvale (ttyACM0)" << scanned << "ttyACM0";
    // Only the first pair of parentheses counts.
    QTest::newRow("first closing parenthesis after the opening one")
        << "a (ttyS1) b (ttyS2)" << scanned << "ttyS1";
    // A closing parenthesis before the opening one does not count, so the whole text is the name.
    QTest::newRow("no closing parenthesis after the opening one")
        << ") odd (name" << scanned << ") odd (name";
    QTest::newRow("path") << "/dev/ttyUSB3" << scanned << "/dev/ttyUSB3";
    QTest::newRow("scanned name with parentheses opens that node")
        << "ttyUSB(adv2)" << scanned << "ttyUSB(adv2)";
    QTest::newRow("scanned name never opens another port")
        << "ttyUSB(ttyS0)" << scanned << "ttyUSB(ttyS0)";
    // The same text as above with nothing scanned is read as words plus a name in parentheses.
    QTest::newRow("the same text when not scanned takes the parentheses")
        << "ttyUSB(adv2)" << QStringList() << "adv2";
}

void TestDeviceProtocol::chooserTextNamesPort()
{
    QFETCH(QString, text);
    QFETCH(QStringList, scanned);
    QFETCH(QString, port);
    QCOMPARE(portNameFromChooserText(text, scanned), port);
}

void TestDeviceProtocol::portsListedInEnumeratorOrder()
{
    QTemporaryDir folder;
    const QString before = PortDiscovery::deviceFolder();
    PortDiscovery::setDeviceFolder(folder.path());
    // Sixteen links to /dev/null. The test expects ttySAC0, ttyS, tty0, null, ttys5, TTYUSB3 and
    // ttyacm7 to be left out, so the case of the letters matters.
    for (const char *name :
         { "ttyUSB1", "ttyS10", "ttyACM0", "rfcomm0", "ttyS2", "ttyUSB0", "ttyS0", "ttySAC0",
           "ttyS", "tty0", "null", "ttyACM1", "ttyUSB(adv2)", "ttys5", "TTYUSB3", "ttyacm7" })
        QVERIFY(
            QFile::link(QStringLiteral("/dev/null"), folder.filePath(QString::fromLatin1(name))));

    // Families come in the order ttyS, rfcomm, ttyACM, ttyUSB, and within a family by plain text
    // order. That puts ttyS10 before ttyS2, and "ttyUSB(adv2)" before ttyUSB0, because '(' sorts
    // before '0'.
    QCOMPARE(PortDiscovery::portNames(),
             QStringList({ "ttyS0", "ttyS10", "ttyS2", "rfcomm0", "ttyACM0", "ttyACM1",
                           "ttyUSB(adv2)", "ttyUSB0", "ttyUSB1" }));
    // A bare name is joined to the device folder; an absolute path is returned unchanged.
    QCOMPARE(PortDiscovery::portPath(QStringLiteral("ttyUSB0")), folder.filePath("ttyUSB0"));
    QCOMPARE(PortDiscovery::portPath(QStringLiteral("/dev/ttyUSB0")),
             QStringLiteral("/dev/ttyUSB0"));
    PortDiscovery::setDeviceFolder(before);
    // before is the sandbox's empty device folder from prepareTestEnvironment, so going back to it
    // must list nothing.
    QCOMPARE(PortDiscovery::portNames(), QStringList());
}

void TestDeviceProtocol::everyChangeOfASettledFolderIsSeen()
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.path());
    const auto makeNode = [&folder](const char *name) {
        const QByteArray node = QFile::encodeName(folder.filePath(QString::fromLatin1(name)));
        // The same character node as in onlyCharacterDevicesAreListed; only a privileged run may
        // make it.
        return ::mknod(node.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    };
    const auto folderState = [&path] {
        struct stat state
        {
        };
        ::stat(path.constData(), &state);
        // A failed stat leaves the zeroed structure.
        return state;
    };
    // An untouched folder's listing is reused once the folder has been still for a few
    // seconds; no program can fake that, so the test waits for it.
    const auto settle = [&folderState] {
        // Waits up to 10 seconds for the folder's change time to be at least 3 seconds old.
        return QTest::qWaitFor(
            [&folderState] { return ::time(nullptr) - folderState().st_ctim.tv_sec >= 3; }, 10000);
    };
    // As tar, rsync and touch -r do after changing the entries.
    const auto putTimeBack = [&path](const struct stat &before) {
        const timespec times[2] = { before.st_atim, before.st_mtim };
        // utimensat sets only the access and modification times; the kernel still moves the change
        // time to now.
        return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
    };
    // Only EPERM skips the test; any other failure goes on and shows up in the comparisons below.
    if (!makeNode("ttyUSB0") && errno == EPERM)
        QSKIP("making a device node needs privileges this run does not have");
    const QString before = PortDiscovery::deviceFolder();
    PortDiscovery::setDeviceFolder(folder.path());

    QVERIFY(settle());
    QCOMPARE(PortDiscovery::portNames(), QStringList { "ttyUSB0" });
    // The second call is the one that may reuse a listing of the settled folder.
    QCOMPARE(PortDiscovery::portNames(), QStringList { "ttyUSB0" });
    struct stat settled = folderState();
    QVERIFY(makeNode("ttyUSB1"));
    // The modification time is set back to the settled one, so only the change time reveals the
    // new node.
    QVERIFY(putTimeBack(settled));
    QCOMPARE(PortDiscovery::portNames(), QStringList({ "ttyUSB0", "ttyUSB1" }));
    QVERIFY(settle());
    QCOMPARE(PortDiscovery::portNames(), QStringList({ "ttyUSB0", "ttyUSB1" }));
    settled = folderState();
    QVERIFY(QFile::remove(folder.filePath(QStringLiteral("ttyUSB0"))));
    QVERIFY(putTimeBack(settled));
    // The same for a removal: the settled listing must not survive it.
    QCOMPARE(PortDiscovery::portNames(), QStringList { "ttyUSB1" });

    PortDiscovery::setDeviceFolder(before);
}

void TestDeviceProtocol::onlyCharacterDevicesAreListed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("listed");
    QTest::newRow("character device node") << "device" << true;
    QTest::newRow("link to a character device") << "link to device" << true;
    QTest::newRow("link to a link to a character device") << "link to link" << true;
    QTest::newRow("regular file") << "file" << false;
    QTest::newRow("link to a regular file") << "link to file" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("named pipe") << "fifo" << false;
    QTest::newRow("link that leads nowhere") << "dangling link" << false;
}

void TestDeviceProtocol::onlyCharacterDevicesAreListed()
{
    QFETCH(QString, kind);
    QFETCH(bool, listed);

    QTemporaryDir folder;
    const QByteArray node = QFile::encodeName(folder.filePath(QStringLiteral("ttyUSB9")));
    const QByteArray file = QFile::encodeName(folder.filePath(QStringLiteral("plain")));
    const QByteArray link = QFile::encodeName(folder.filePath(QStringLiteral("link")));
    // In every row a plain file and a link to /dev/null exist beside ttyUSB9. The expected result
    // shows that only ttyUSB9 could be listed.
    QFile(QString::fromLocal8Bit(file)).open(QIODevice::WriteOnly);
    ::symlink("/dev/null", link.constData());

    int made = -1;
    if (kind == QLatin1String("device")) {
        // makedev(1, 3) is the kernel's null device; making a node needs the right to.
        made = ::mknod(node.constData(), S_IFCHR | 0600, makedev(1, 3));
        if (made != 0 && errno == EPERM)
            QSKIP("making a device node needs privileges this run does not have");
    } else if (kind == QLatin1String("link to device")) {
        made = ::symlink("/dev/null", node.constData());
    } else if (kind == QLatin1String("link to link")) {
        // A chain of two links: ttyUSB9 to link, and link to /dev/null.
        made = ::symlink(link.constData(), node.constData());
    } else if (kind == QLatin1String("file")) {
        // A copy of the empty plain file, so ttyUSB9 is a regular file.
        made = QFile::copy(QString::fromLocal8Bit(file), QString::fromLocal8Bit(node)) ? 0 : -1;
    } else if (kind == QLatin1String("link to file")) {
        made = ::symlink(file.constData(), node.constData());
    } else if (kind == QLatin1String("folder")) {
        made = ::mkdir(node.constData(), 0700);
    } else if (kind == QLatin1String("fifo")) {
        made = ::mkfifo(node.constData(), 0600);
    } else if (kind == QLatin1String("dangling link")) {
        made = ::symlink("/nonexistent/tarnvale", node.constData());
    }
    // Any kind not listed above leaves made at -1 and fails here.
    QCOMPARE(made, 0);

    const QString before = PortDiscovery::deviceFolder();
    PortDiscovery::setDeviceFolder(folder.path());
    // The folder is set back before the comparison, because a failing QCOMPARE returns at once.
    const QStringList names = PortDiscovery::portNames();
    PortDiscovery::setDeviceFolder(before);
    QCOMPARE(names, listed ? QStringList { "ttyUSB9" } : QStringList());
}

void TestDeviceProtocol::hardErrorsAreTellingApartFlowControlPauses_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hard");
    QTest::newRow("read error") << QSerialPort::ReadError << qt_error_string(EIO) << true;
    // ResourceError counts as hard or not according to its text: EIO is hard, while EAGAIN, a
    // flow-control pause, is not.
    QTest::newRow("input/output error")
        << QSerialPort::ResourceError << qt_error_string(EIO) << true;
    QTest::newRow("XOFF pause") << QSerialPort::ResourceError << qt_error_string(EAGAIN) << false;
    // A wait that timed out, or an error cleared to NoError, is never hard.
    QTest::newRow("time-out of a wait") << QSerialPort::TimeoutError << QString() << false;
    QTest::newRow("open refused") << QSerialPort::PermissionError << qt_error_string(EACCES)
                                  << false;
    QTest::newRow("error cleared") << QSerialPort::NoError << QString() << false;
}

void TestDeviceProtocol::hardErrorsAreTellingApartFlowControlPauses()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(QString, text);
    QFETCH(bool, hard);
    QCOMPARE(isHardPortError(error, text), hard);
}

// Expands to main: the sandbox is prepared, then the application is made, given its identity and
// fixed at 96 DPI before the tests run.
TARNVALE_TEST_MAIN(TestDeviceProtocol)
#include "tst_deviceprotocol.moc"
