/*
 * Table-driven checks of two parsers. readUpdateVerdict turns the device's line after an upload
 * into an error flag, a numeric code and the code's hex text. imageRevision reads a revision
 * number from an image's first bytes. Each _data slot lists inputs with their expected results,
 * and its partner slot compares them field by field.
 */
#include "device/imagerevision.h"
#include "device/verdict.h"
#include "testenvironment.h"

namespace {
// Expected codeText for an error line whose code cannot be read.
const QString Unknown = QStringLiteral("<UNKNOWN>");
// An empty codeText marks a success; the test expects isError to be exactly the opposite of its
// emptiness.
const QString Success = QString();

// The device writes a code's binary digits with "!" for one and "1" for zero.
QString onozLine(int digits, bool allOnes)
{
    return QStringLiteral("ONOZ") + QString(digits, allOnes ? QLatin1Char('!') : QLatin1Char('1'));
}
} // namespace

class TestUpdateVerdict : public QObject
{
    Q_OBJECT

private slots:
    void verdictLineIsClassified_data();
    void verdictLineIsClassified();
    void imageNamesItsRevision_data();
    void imageNamesItsRevision();
};

void TestUpdateVerdict::verdictLineIsClassified_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("codeText"); // empty: a success

    QTest::newRow("! is code 1") << "ONOZ!" << 1 << "0x0001";
    QTest::newRow("!1 is code 2") << "ONOZ!1" << 2 << "0x0002";
    QTest::newRow("!! is code 3") << "ONOZ!!" << 3 << "0x0003";
    QTest::newRow("!11 is code 4") << "ONOZ!11" << 4 << "0x0004";
    QTest::newRow("!1! is code 5") << "ONOZ!1!" << 5 << "0x0005";
    QTest::newRow("!!1 is code 6") << "ONOZ!!1" << 6 << "0x0006";
    QTest::newRow("!!! is code 7, beyond the tables") << "ONOZ!!!" << 7 << "0x0007";
    // !1!1 is binary 1010, which is ten. The hex text is lower-case and padded to at least four
    // digits.
    QTest::newRow("code 10 in lower-case hex") << "ONOZ!1!1" << 10 << "0x000a";
    // Seventeen ones make 2^17 - 1 = 131071; the text then takes five hex digits instead of being
    // cut to four.
    QTest::newRow("more than four digits are never cut")
        << onozLine(17, true) << 131071 << "0x1ffff";
    QTest::newRow("a 0 digit reads as zero too") << "ONOZ!0" << 2 << "0x0002";
    QTest::newRow("leading zeros") << "ONOZ111!" << 1 << "0x0001";
    QTest::newRow("ONOZ alone has no code") << "ONOZ" << 0 << Unknown;
    QTest::newRow("1 alone reads as code 0") << "ONOZ1" << 0 << Unknown;
    QTest::newRow("a letter among the digits") << "ONOZ!x!" << 0 << Unknown;
    QTest::newRow("a letter alone") << "ONOZx" << 0 << Unknown;
    // Thirty-three digits overflow 32 bits, so the line counts as unreadable with code 0.
    QTest::newRow("33 digits do not fit in 32 bits") << onozLine(33, true) << 0 << Unknown;
    // Thirty-two ones make 0xFFFFFFFF, which reads as -1 in an int. The code is kept, but its text
    // is unknown.
    QTest::newRow("32 ones are negative as a signed code") << onozLine(32, true) << -1 << Unknown;
    // A ! followed by 31 zeros gives 0x80000000, the lowest int value.
    QTest::newRow("only the top bit set")
        << QStringLiteral("ONOZ!") + QString(31, QLatin1Char('1')) << int(0x80000000u) << Unknown;
    QTest::newRow("a word after the code") << "ONOZ! oops" << 0 << Unknown;
    QTest::newRow("WAT? has no code") << "WAT?" << 0 << Unknown;
    QTest::newRow("WAT? with more after it") << "WAT?!!" << 0 << Unknown;
    // The markers match only in upper case and only at the very start of the line; anything else
    // counts as a success.
    QTest::newRow("lower-case onoz is a success") << "onoz!" << 0 << Success;
    QTest::newRow("ONOZ after a blank is a success") << " ONOZ!" << 0 << Success;
    QTest::newRow("lower-case wat? is a success") << "wat?" << 0 << Success;
    QTest::newRow("empty line is a success") << "" << 0 << Success;
    QTest::newRow("any other text is a success") << "OK" << 0 << Success;
    QTest::newRow("WAT without ? is a success") << "WAT" << 0 << Success;
    QTest::newRow("ONO is a success") << "ONO" << 0 << Success;
}

void TestUpdateVerdict::verdictLineIsClassified()
{
    QFETCH(QString, line);
    QFETCH(int, code);
    QFETCH(QString, codeText);

    const UpdateVerdict verdict = readUpdateVerdict(line);
    // isError must be set exactly when an error text is expected.
    QCOMPARE(verdict.isError, !codeText.isEmpty());
    QCOMPARE(verdict.code, code);
    QCOMPARE(verdict.codeText, codeText);
}

void TestUpdateVerdict::imageNamesItsRevision_data()
{
    QTest::addColumn<QByteArray>("firstBytes");
    QTest::addColumn<int>("revision");
    // The first two bytes are read big-endian: 0x01 and 0x2c give 1 * 256 + 44 = 300.
    QTest::newRow("1 and 44 are r300") << QByteArray("\x01\x2c", 2) << 300;
    QTest::newRow("big-endian, unsigned") << QByteArray("\xff\xfe", 2) << 65534;
    QTest::newRow("only the first two bytes count") << QByteArray("\x00\x07\xff", 3) << 7;
    // With fewer than two bytes the revision is 0.
    QTest::newRow("one byte is r0") << QByteArray("\x05", 1) << 0;
    QTest::newRow("no bytes is r0") << QByteArray() << 0;
}

void TestUpdateVerdict::imageNamesItsRevision()
{
    QFETCH(QByteArray, firstBytes);
    QFETCH(int, revision);
    QCOMPARE(int(imageRevision(firstBytes)), revision);
}

TARNVALE_TEST_MAIN(TestUpdateVerdict)
#include "tst_updateverdict.moc"
