#include "catalogue/firmwareinfo.h"
#include "device/queryreply.h"
#include "devicebench.h"
#include "testenvironment.h"

#include <QDir>
#include <QFileDialog>
#include <QListWidgetItem>
#include <QLocalServer>
#include <QSettings>
#include <QSignalSpy>

using State = MainWindowProbe::State;

namespace {
const QString BrowseDirKey = QStringLiteral("browseDir");
const QString BadSizeText = QStringLiteral(
    "File size is wonky, please be sure you'reselecting an tarnvale update file.\n");
constexpr int LargestImage = 524288;
constexpr quint32 ReleaseA = 7;
constexpr quint32 ReleaseB = 1234;

// An image whose first two bytes name the given revision.
QByteArray imageOfRevision(quint32 revision, int size)
{
    QByteArray image = testImage(size);
    image[0] = char(revision >> 8);
    image[1] = char(revision & 0xff);
    return image;
}

// The bench with the two releases in its list.
void listReleases(DeviceBench &bench)
{
    bench.repository.putBody(TestRepository::ListPath,
                             TestRepository::releaseList(
                                 { { ReleaseA, false, "A", "" }, { ReleaseB, false, "B", "" } }));
    bench.probe.ui().btnRefresh->click();
    QVERIFY(bench.probe.waitForState(State::Idle));
    QCOMPARE(bench.probe.ui().listWidget->count(), 2);
}

void selectRelease(DeviceBench &bench, quint32 revision)
{
    QListWidget *list = bench.probe.ui().listWidget;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::DisplayRole).value<FirmwareInfo>().revision == revision)
            list->setCurrentRow(i);
    }
}

// Answers the next file dialog by cancelling it, noting the folder and filters it showed.
void cancelDialogNoting(BoxDriver &boxes, QStringList &folders, QStringList &filters)
{
    boxes.handleNext([&folders, &filters](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        folders << dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        dialog->reject();
    });
}
} // namespace

class TestImageSources : public QObject
{
    Q_OBJECT

private slots:
    void localFileSizeIsChecked_data();
    void localFileSizeIsChecked();
    void retryChoosesAgainInTheRefusedFilesFolder();
    void selectedReleaseIsDownloadedAndSent_data();
    void selectedReleaseIsDownloadedAndSent();
    void failedDownloadShowsTheNetworkBox();
    void nothingChosenAsksWhichOne();
    void newCurrentReleaseDiscardsAKeptDownload();
};

void TestImageSources::localFileSizeIsChecked_data()
{
    QTest::addColumn<int>("size"); // -1: a file that does not open
    QTest::addColumn<QString>("refusal");
    QTest::newRow("empty file is refused") << 0 << "Bad file size";
    QTest::newRow("one byte over 512 KiB is refused") << LargestImage + 1 << "Bad file size";
    QTest::newRow("a file that does not open") << -1 << "Couldn't open file";
    QTest::newRow("one byte is accepted") << 1 << "";
    QTest::newRow("exactly 512 KiB is accepted") << LargestImage << "";
}

void TestImageSources::localFileSizeIsChecked()
{
    QFETCH(int, size);
    QFETCH(QString, refusal);

    DeviceBench bench;
    const QByteArray image = testImage(qMax(size, 0));
    QString path = bench.writeLocalFile(QStringLiteral("local/update.bin"), image);
    // A socket exists but cannot be opened, even by root.
    QLocalServer socket;
    if (size < 0) {
        path = QDir(bench.files.path()).filePath(QStringLiteral("socket.bin"));
        QVERIFY(socket.listen(path));
    }
    bench.chooseLocalFile(path);

    const QList<BoxDriver::Box> boxes = bench.boxes.boxes();
    QCOMPARE(boxes.first().title, QStringLiteral("Choose an tarnvale update file"));
    if (!refusal.isEmpty()) {
        QCOMPARE(boxes.size(), 2);
        const BoxDriver::Box box = boxes.last();
        QCOMPARE(box.title, refusal);
        QCOMPARE(box.text,
                 size < 0 ? QStringLiteral("Oops, I couldn't open the file '%1'!").arg(path)
                          : BadSizeText);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::Retry | QMessageBox::Cancel);
        QVERIFY(!bench.probe.firmwareFile().isOpen());
        QVERIFY(!bench.probe.usingLocalFile());
        QVERIFY(!QSettings().contains(BrowseDirKey));
        QVERIFY(!bench.probe.ui().btnUpdate->isEnabled());
        return;
    }
    QCOMPARE(boxes.size(), 1);
    QTemporaryFile &file = bench.probe.firmwareFile();
    QVERIFY(file.isOpen());
    QVERIFY(file.seek(0));
    QCOMPARE(file.readAll(), image);
    QVERIFY(bench.probe.usingLocalFile());
    QCOMPARE(QSettings().value(BrowseDirKey).toString(), QFileInfo(path).absolutePath());
    QVERIFY(bench.probe.ui().btnUpdate->isEnabled());
}

void TestImageSources::retryChoosesAgainInTheRefusedFilesFolder()
{
    DeviceBench bench;
    QStringList folders;
    QStringList filters;
    cancelDialogNoting(bench.boxes, folders, filters);
    bench.probe.ui().btnBrowse->click();
    QCOMPARE(folders, QStringList { QDir::homePath() });
    QCOMPARE(filters, QStringList { QStringLiteral("*.bin") });

    const QString kept = bench.writeLocalFile(QStringLiteral("kept/a.bin"), testImage(100));
    bench.chooseLocalFile(kept);
    const QString keptFolder = QFileInfo(kept).absolutePath();
    QCOMPARE(QSettings().value(BrowseDirKey).toString(), keptFolder);

    const QString refused
        = bench.writeLocalFile(QStringLiteral("refused/big.bin"), testImage(LargestImage + 1));
    bench.boxes.chooseFile(refused);
    bench.boxes.answer(QMessageBox::Retry);
    cancelDialogNoting(bench.boxes, folders, filters);
    bench.probe.ui().btnBrowse->click();
    QCOMPARE(folders.last(), QFileInfo(refused).absolutePath());
    QCOMPARE(QSettings().value(BrowseDirKey).toString(), keptFolder);
    // The loaded file stays.
    QCOMPARE(bench.probe.firmwareFile().size(), qint64(100));
    QVERIFY(bench.probe.usingLocalFile());

    cancelDialogNoting(bench.boxes, folders, filters);
    bench.probe.ui().btnBrowse->click();
    QCOMPARE(folders.last(), keptFolder);
}

void TestImageSources::selectedReleaseIsDownloadedAndSent_data()
{
    QTest::addColumn<quint32>("revision");
    QTest::addColumn<bool>("localFileFirst");
    QTest::newRow("revision 7") << ReleaseA << false;
    QTest::newRow("revision 1234 wins over a longer local file") << ReleaseB << true;
}

void TestImageSources::selectedReleaseIsDownloadedAndSent()
{
    QFETCH(quint32, revision);
    QFETCH(bool, localFileFirst);

    DeviceBench bench;
    listReleases(bench);
    const QByteArray download = imageOfRevision(revision, 700);
    bench.repository.putBody(TestRepository::imagePath(revision), download);
    if (localFileFirst) {
        bench.chooseLocalFile(
            bench.writeLocalFile(QStringLiteral("local.bin"), imageOfRevision(1, 1500)));
        QVERIFY(bench.probe.usingLocalFile());
    }
    selectRelease(bench, revision);
    // A chosen local file is kept until the download replaces it.
    QCOMPARE(bench.probe.firmwareFile().isOpen(), localFileFirst);
    bench.device->setUploadAnswer(download.size(), "OK\n");
    bench.repository.clearRequests();

    QTest::ignoreMessage(QtDebugMsg, "Firmware file downloaded: 700 bytes");
    QVERIFY(bench.applyUpdate());

    QCOMPARE(bench.repository.requestedPaths(),
             QList<QByteArray> { TestRepository::imagePath(revision) });
    QCOMPARE(bench.device->image(), download);
    QCOMPARE(bench.boxes.last().title, QStringLiteral("Success!"));
    QVERIFY(bench.boxes.last().text.contains(QStringLiteral("firmware r%1!").arg(revision)));
    QVERIFY(!bench.probe.firmwareFile().isOpen());
    QCOMPARE(bench.probe.firmwareFile().size(), qint64(0));
}

void TestImageSources::failedDownloadShowsTheNetworkBox()
{
    DeviceBench bench;
    listReleases(bench);
    TestRepository::Answer missing;
    missing.status = 404;
    bench.repository.put(TestRepository::imagePath(ReleaseA), missing);
    selectRelease(bench, ReleaseA);
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);

    QVERIFY(bench.applyUpdate());
    QCOMPARE(bench.boxes.last().title, QStringLiteral("Can't connect to firmware repository"));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(bench.probe.current(), State::Idle);
    QCOMPARE(bench.device->received(), QByteArray(DeviceQuery));
    QVERIFY(!bench.probe.firmwareFile().isOpen());
}

void TestImageSources::nothingChosenAsksWhichOne()
{
    DeviceBench bench;
    listReleases(bench);
    selectRelease(bench, ReleaseA);
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);
    bench.probe.ui().btnUpdate->click();
    // The choice goes away while the device is asked.
    bench.probe.ui().listWidget->clearSelection();
    QVERIFY(waitUntil([&] { return bench.boxes.boxes().size() == 1; }));
    QVERIFY(bench.probe.waitForState(State::Idle));

    const BoxDriver::Box box = bench.boxes.last();
    QCOMPARE(box.title, QStringLiteral("Which one?"));
    QCOMPARE(
        box.text,
        QStringLiteral("Please select a firmware from the list or choose a local file first."));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.defaultButton, QMessageBox::Ok);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(bench.device->received(), QByteArray(DeviceQuery));
}

void TestImageSources::newCurrentReleaseDiscardsAKeptDownload()
{
    DeviceBench bench;
    listReleases(bench);
    const QByteArray download = imageOfRevision(ReleaseA, 300);
    bench.repository.putBody(TestRepository::imagePath(ReleaseA), download);
    selectRelease(bench, ReleaseA);
    bench.device->setUploadAnswer(download.size(), QByteArray());
    QVERIFY(bench.applyUpdate());
    QCOMPARE(bench.boxes.last().title, QStringLiteral("Timeout occurred"));
    // The time-out keeps the download for the next try...
    QVERIFY(bench.probe.firmwareFile().isOpen());
    QCOMPARE(bench.probe.firmwareFile().size(), qint64(download.size()));

    // ...until another release becomes current; Apply Update stays on without a port too.
    bench.device.reset();
    QVERIFY(waitUntil([&] { return bench.probe.ui().comboBoxSerialPort->count() == 0; }));
    selectRelease(bench, ReleaseB);
    QVERIFY(!bench.probe.firmwareFile().isOpen());
    QCOMPARE(bench.probe.firmwareFile().size(), qint64(0));
    QVERIFY(bench.probe.ui().btnUpdate->isEnabled());
}

TARNVALE_TEST_MAIN(TestImageSources)
#include "tst_imagesources.moc"
