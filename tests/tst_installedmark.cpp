/*
 * Drives the main window's firmware list without a network or a device. MarkedList fills the list
 * with FirmwareInfo records parsed from short specs, and the two data-driven tests either call
 * setCurrentFirmware or toggle the beta checkbox. They then read the list back as one character
 * per row. setCurrentFirmware is expected to put the installed mark on every row of the device's
 * revision, check the beta box when that row is a hidden beta, and leave the current row alone.
 * Toggling the box hides or shows beta rows and drops a selection that becomes hidden.
 */
#include "boxdriver.h"
#include "catalogue/firmwareinfo.h"
#include "mainwindowprobe.h"
#include "testenvironment.h"
#include "ui_mainwindow.h"

#include <QListWidgetItem>
#include <QSignalSpy>

namespace {
// A window whose list holds the given rows: "7" a release of revision 7, "7b" a beta, "7*"
// one already marked installed, "text" a row without a record. Beta rows are hidden as the
// list would make them while the box is unchecked.
struct MarkedList
{
    // Suffixes are stripped in order, '*' before 'b', so "2b*" gives installed, beta, revision 2;
    // a "text" row gets plain text and no FirmwareInfo.
    MarkedList(const QStringList &rows, bool showBeta)
        : probe(window)
        , list(*probe.ui().listWidget)
        , box(*probe.ui().checkBoxShowBeta)
    {
        // Stopped so that no port poll runs during the test.
        probe.portListTimer()->stop();
        // Set while the list is still empty, so the rows are hidden by hand below to match what
        // the list would show.
        box.setChecked(showBeta);
        for (QString spec : rows) {
            auto *row = new QListWidgetItem(&list);
            if (spec == QLatin1String("text")) {
                row->setText(spec);
                continue;
            }
            FirmwareInfo info;
            info.installed = spec.endsWith(QLatin1Char('*'));
            spec.remove(QLatin1Char('*'));
            info.beta = spec.endsWith(QLatin1Char('b'));
            spec.remove(QLatin1Char('b'));
            info.revision = spec.toUInt();
            row->setData(Qt::DisplayRole, QVariant::fromValue(info));
            row->setHidden(info.beta && !showBeta);
        }
    }

    // One character a row: 'x' for a mark, '-' for none.
    QString marks() const
    {
        QString result;
        for (int i = 0; i < list.count(); ++i) {
            // A row holding only text has no FirmwareInfo, so value() gives a default-constructed
            // one.
            const FirmwareInfo info = list.item(i)->data(Qt::DisplayRole).value<FirmwareInfo>();
            result += info.installed ? QLatin1Char('x') : QLatin1Char('-');
        }
        return result;
    }
    // 'h' for a hidden row, '-' for a visible one.
    QString hidden() const
    {
        QString result;
        for (int i = 0; i < list.count(); ++i)
            result += list.item(i)->isHidden() ? QLatin1Char('h') : QLatin1Char('-');
        return result;
    }

    // Members are built in declaration order: window must exist before probe, and list and box are
    // bound through probe's form.
    BoxDriver boxes;
    MainWindow window;
    MainWindowProbe probe;
    QListWidget &list;
    QCheckBox &box;
};
} // namespace

class TestInstalledMark : public QObject
{
    Q_OBJECT

private slots:
    void setCurrentFirmwareMarksMatchingRows_data();
    void setCurrentFirmwareMarksMatchingRows();
    void setShowBetaHidesAndShowsBetaRows_data();
    void setShowBetaHidesAndShowsBetaRows();
};

void TestInstalledMark::setCurrentFirmwareMarksMatchingRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("showBeta");
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<bool>("boxChecked");
    QTest::addColumn<int>("toggles");
    QTest::addColumn<int>("current");

    QTest::newRow("empty list: nothing, box left alone") << QStringList() << false << 5 << ""
                                                         << "" << false << 0 << 0;
    // 65541 wraps to 5 in 16 bits (65541 - 65536), so a revision cut to quint16 would match device
    // 5; the row must stay unmarked.
    QTest::newRow("revision above 65535 never matches")
        << QStringList { "5", "65541" } << false << 5 << "x-"
        << "--" << false << 0 << 5;
    QTest::newRow("0 clears the marks but marks revision 0")
        << QStringList { "3*", "0", "4" } << false << 0 << "-x-"
        << "---" << false << 0 << 0;
    QTest::newRow("every row of the revision is marked")
        << QStringList { "7", "8*", "7" } << false << 7 << "x-x"
        << "---" << false << 0 << 7;
    // Device 6 is the hidden beta row, so the box is checked once and both beta rows show.
    QTest::newRow("hidden installed beta checks the box and shows every beta")
        << QStringList { "4b", "6b", "5" } << false << 6 << "-x-"
        << "---" << true << 1 << 6;
    QTest::newRow("box already checked is left alone")
        << QStringList { "4b", "6b" } << true << 6 << "-x"
        << "--" << true << 0 << 6;
    QTest::newRow("installed release that is not beta leaves betas hidden")
        << QStringList { "3b", "4" } << false << 4 << "-x"
        << "h-" << false << 0 << 4;
    QTest::newRow("row without a record reads as revision 0")
        << QStringList { "text", "1" } << false << 0 << "x-"
        << "--" << false << 0 << 0;
}

void TestInstalledMark::setCurrentFirmwareMarksMatchingRows()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, showBeta);
    QFETCH(int, device);
    QFETCH(QString, marks);
    QFETCH(QString, hidden);
    QFETCH(bool, boxChecked);
    QFETCH(int, toggles);
    QFETCH(int, current);

    MarkedList l(rows, showBeta);
    // The last row is made current so the final check shows that setCurrentFirmware keeps it.
    if (!rows.isEmpty())
        l.list.setCurrentRow(rows.size() - 1);
    // Spying starts after the constructor's setChecked, so only toggles caused by
    // setCurrentFirmware are counted.
    QSignalSpy toggled(&l.box, &QCheckBox::toggled);

    l.probe.setCurrentFirmware(quint16(device));

    QCOMPARE(l.marks(), marks);
    QCOMPARE(l.hidden(), hidden);
    QCOMPARE(l.box.isChecked(), boxChecked);
    QCOMPARE(toggled.count(), toggles);
    QCOMPARE(int(l.probe.getCurrentFirmware()), current);
    QCOMPARE(l.list.currentRow(), rows.size() - 1);
}

void TestInstalledMark::setShowBetaHidesAndShowsBetaRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("showBeta");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("installed");

    QTest::newRow("hiding a selected beta leaves no current row and no selection")
        << QStringList { "1", "2b", "3b" } << false << 1 << "-hh" << -1 << 0;
    QTest::newRow("hiding while a release that is not beta is selected keeps it")
        << QStringList { "1", "2b", "3b" } << false << 0 << "-hh" << 0 << 0;
    QTest::newRow("showing never changes the selection")
        << QStringList { "1", "2b", "3b" } << true << 0 << "---" << 0 << 0;
    QTest::newRow("hidden installed beta stays marked")
        << QStringList { "1", "2b*" } << false << -1 << "-h" << -1 << 2;
    QTest::newRow("empty list") << QStringList() << false << -1 << "" << -1 << 0;
}

void TestInstalledMark::setShowBetaHidesAndShowsBetaRows()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, showBeta);
    QFETCH(int, selected);
    QFETCH(QString, hidden);
    QFETCH(int, current);
    QFETCH(int, installed);

    // Built with the box in the opposite state so that the setChecked below really toggles it.
    MarkedList l(rows, !showBeta);
    if (selected >= 0)
        l.list.setCurrentRow(selected);

    l.box.setChecked(showBeta);

    QCOMPARE(l.hidden(), hidden);
    QCOMPARE(l.list.currentRow(), current);
    // A hidden selected row must leave the selection too, not just the current row.
    QCOMPARE(l.list.selectedItems().size(), current >= 0 ? 1 : 0);
    QCOMPARE(int(l.probe.getCurrentFirmware()), installed);
}

TARNVALE_TEST_MAIN(TestInstalledMark)
#include "tst_installedmark.moc"
