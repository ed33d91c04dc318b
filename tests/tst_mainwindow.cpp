/*
 * Checks the main window as built from its form: initial texts, visibility, enabled state, icons,
 * fonts and row layout. It then checks that the height is kept at 323 on resize, that the settings
 * button opens a window with the gear icon, and that the Alt mnemonics click their buttons. It
 * also checks that a close ends the event loop with 0 after writing the settings keys. Each test
 * makes its own MainWindow, and MainWindowProbe reaches into its form and private parts.
 */
#include "boxdriver.h"
#include "mainwindowprobe.h"
#include "testenvironment.h"

#include <QFont>
#include <QImage>
#include <QSettings>
#include <QTimer>

// The window as the user first sees it: title, rows, texts, icons, size and keys.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startsWithTheFormsInitialState();
    void keepsItsMinimumHeight();
    void settingsButtonShowsTheGearWindow();
    void mnemonicsPressTheirButtons_data();
    void mnemonicsPressTheirButtons();
    void closingEndsTheEventLoopWithZero();
};

void TestMainWindow::startsWithTheFormsInitialState()
{
    MainWindow window;
    MainWindowProbe probe(window);
    Ui_MainWindow &ui = probe.ui();
    window.show();

    // The text the user sees, written out: a wrong version in the build would pass a
    // comparison with the build's own value.
    QCOMPARE(window.windowTitle(), QStringLiteral("tarnvale updater r71"));
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    // 362 wide unless the fonts make the rows need more.
    QCOMPARE(window.size(), QSize(qMax(362, window.minimumSizeHint().width()), 323));
    QVERIFY(!ui.lblWhat->isVisible());
    QVERIFY(!ui.progressBar->isVisible());
    QVERIFY(!probe.settingsWindow()->isVisible());
    QVERIFY(!ui.btnGetInfo->isEnabled());
    QVERIFY(!ui.btnUpdate->isEnabled());
    QVERIFY(!ui.progressBar->isEnabled());
    QVERIFY(ui.btnBrowse->isEnabled());
    QCOMPARE(ui.lblServiceCode->text(), QStringLiteral("unknown"));
    QCOMPARE(ui.lblServiceCode->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(ui.lblServiceCode->textFormat(), Qt::PlainText);
    QCOMPARE(ui.lblServiceCode->textInteractionFlags(), Qt::TextSelectableByMouse);

    QCOMPARE(ui.checkBoxShowBeta->text(), QStringLiteral("Show beta firmware"));
    QVERIFY(!ui.checkBoxShowBeta->isChecked());
    QCOMPARE(ui.btnBrowse->text(), QStringLiteral("Choose Local &File"));
    QCOMPARE(ui.btnGetInfo->text(), QStringLiteral("Get &Info"));
    QCOMPARE(ui.btnUpdate->text(), QStringLiteral("Apply &Update"));
    QCOMPARE(ui.label_3->text(), QStringLiteral("Service Code:"));
    QCOMPARE(ui.lblWhat->text(), QStringLiteral("Downloading"));
    QVERIFY(ui.btnRefresh->text().isEmpty());
    QVERIFY(ui.btnSettings->text().isEmpty());
    QCOMPARE(ui.btnRefresh->toolTip(), QStringLiteral("Refresh Firmware List"));
    QCOMPARE(ui.btnSettings->toolTip(), QStringLiteral("Network Settings"));
    QVERIFY(!ui.btnRefresh->icon().isNull());
    QVERIFY(!ui.btnSettings->icon().isNull());

    // Rows from top to bottom: list, beta/refresh/settings/browse, progress, port, code.
    auto below = [](QWidget *upper, QWidget *lower) {
        // True when the bottom edge of upper, in window coordinates, is at or above the top edge
        // of lower, so rows that touch still count as ordered.
        return upper->mapTo(upper->window(), QPoint(0, upper->height())).y()
            <= lower->mapTo(lower->window(), QPoint()).y();
    };
    QVERIFY(below(ui.listWidget, ui.checkBoxShowBeta));
    QVERIFY(below(ui.btnBrowse, ui.comboBoxSerialPort));
    QVERIFY(below(ui.comboBoxSerialPort, ui.lblServiceCode));
    // Within the second row, left to right: checkbox, refresh, settings, browse.
    QVERIFY(ui.btnRefresh->x() > ui.checkBoxShowBeta->x());
    QVERIFY(ui.btnSettings->x() > ui.btnRefresh->x());
    QVERIFY(ui.btnBrowse->x() > ui.btnSettings->x());
    QVERIFY(ui.btnUpdate->x() > ui.btnGetInfo->x());
}

void TestMainWindow::keepsItsMinimumHeight()
{
    MainWindow window;
    window.show();
    // 100 is below the minimum height, so the window stays 323 tall while the width of 500 is
    // taken as asked.
    window.resize(500, 100);
    QCOMPARE(window.height(), 323);
    QCOMPARE(window.width(), 500);
}

void TestMainWindow::settingsButtonShowsTheGearWindow()
{
    MainWindow window;
    MainWindowProbe probe(window);
    window.show();
    probe.ui().btnSettings->click();
    const bool shown = probe.settingsWindow()->isVisible();
    // Hidden before the check so that a failed QVERIFY, which returns at once, does not leave the
    // settings window on screen.
    probe.settingsWindow()->hide();
    QVERIFY(shown);
    QCOMPARE(probe.settingsWindow()->windowTitle(), QStringLiteral("Network Settings"));
    const QImage gear = QImage(QStringLiteral(":/pics/Gear.png"))
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(gear.size(), QSize(32, 32));
    // A transparent corner means the comparison below also fails if the window icon loses the
    // image's alpha.
    QVERIFY(gear.pixelColor(0, 0).alpha() == 0);
    const QImage icon = probe.settingsWindow()->windowIcon().pixmap(32, 32).toImage();
    // Both sides are converted to the same format first, since a pixmap may come back in another
    // one.
    QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32_Premultiplied), gear);
}

void TestMainWindow::mnemonicsPressTheirButtons_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    QTest::newRow("Alt+F chooses a local file") << int(Qt::Key_F) << QStringLiteral("btnBrowse");
    QTest::newRow("Alt+I gets the device info") << int(Qt::Key_I) << QStringLiteral("btnGetInfo");
    QTest::newRow("Alt+U applies the update") << int(Qt::Key_U) << QStringLiteral("btnUpdate");
}

void TestMainWindow::mnemonicsPressTheirButtons()
{
    QFETCH(int, key);
    QFETCH(QString, button);
    MainWindow window;
    MainWindowProbe probe(window);
    window.show();
    // Alt mnemonics reach only the active window, so the key press waits for it.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *target = window.findChild<QPushButton *>(button);
    QVERIFY(target);
    // Only the shortcut is under test here, not what the click then starts.
    target->setEnabled(true);
    // Removes every connection from the button's signals, so the click counted below runs none of
    // the window's slots.
    target->disconnect();
    int clicks = 0;
    connect(target, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    QTest::keyClick(&window, Qt::Key(key), Qt::AltModifier);
    // QTRY_COMPARE keeps running events until it matches, in case the shortcut's click arrives
    // through the event loop.
    QTRY_COMPARE(clicks, 1);
}

void TestMainWindow::closingEndsTheEventLoopWithZero()
{
    // Starting without a settings file means each key found below was written by this run.
    removeSettingsFile();
    BoxDriver boxes;
    MainWindow window;
    window.show();
    // The close runs inside exec; with the only window closed, the loop ends and exec returns its
    // code.
    QTimer::singleShot(200, &window, &QWidget::close);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window.isVisible());
    // Closing saved the settings, before the window is destroyed.
    const QSettings stored;
    for (const char *key : { "win/geom", "showBeta", "proxy/enabled", "proxy/port" })
        QVERIFY2(stored.contains(QLatin1String(key)), key);
}

TARNVALE_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
