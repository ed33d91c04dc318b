#include "catalogue/firmwareinfo.h"
#include "device/queryreply.h"
#include "devicebench.h"
#include "peakmemory.h"
#include "readfault.h"
#include "shell/siteaddresses.h"
#include "testenvironment.h"

#include <QDir>
#include <QFileDialog>
#include <QListWidgetItem>
#include <QLocalServer>
#include <QSettings>
#include <QSignalSpy>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

using State = MainWindowProbe::State;
Q_DECLARE_METATYPE(TestRepository::Answer)

namespace {
const QString BrowseDirKey = QStringLiteral("browseDir");
const QString BadSizeTitle = QStringLiteral("Bad file size");
const QString BadSizeText = QStringLiteral(
    "File size is wonky, please be sure you'reselecting an tarnvale update file.\n");
const QString OpenFailedTitle = QStringLiteral("Couldn't open file");
const QString NetworkTitle = QStringLiteral("Can't connect to firmware repository");
const QString NetworkTextStart = QStringLiteral("Unable to reach the firmware repository:\n");
const QString NetworkTextEnd = QStringLiteral("\n\nPlease try again later.");
const QString TimedOutText
    = NetworkTextStart + QStringLiteral("The repository did not answer in time.") + NetworkTextEnd;
const QString NotStoredTitle = QStringLiteral("Couldn't store the image");
constexpr int LargestImage = 524288;
// 32 chunks, 0.8 s of sending: time to act while it goes on.
constexpr int LongImageSize = 16 * 1024;
constexpr quint32 ReleaseA = 7;
constexpr quint32 ReleaseB = 1234;
// Listed only where a list of three is read.
constexpr quint32 ReleaseC = 99;
// Short enough for a test, long enough for a loopback answer that does come.
constexpr int ShortTransferTimeoutMs = 500;
constexpr int ShortDeadlineMs = 1500;
// Compressed answers: an image as big as a real one, and bodies that inflate far past the
// bounds of a list (16 MiB) and of an image (512 KiB), and far past the memory that the test
// allows, from about 1 MiB and 256 KiB: within those bounds, so that each is read whole.
constexpr int CompressedImageSize = 24000;
constexpr int ListBombMiB = 1024;
constexpr int ImageBombMiB = 256;
constexpr int ListBound = 16 << 20;
// Far below what inflating a bomb takes, far above a list held at its bound.
constexpr qint64 MostMemoryRiseMiB = 64;
// Answers written out byte for byte: an image whose halves are two chunks of the framing.
constexpr int FramedImageSize = 8000;
constexpr int FramedChunkBytes = FramedImageSize / 2;
// A byte this often keeps any idle time-out of the test from ending the request; a body of
// TrickledBytes then takes minutes.
constexpr int TrickleMs = 300;
constexpr int TrickledBytes = 1000;
// Ample for the largest image at the quick pace of selectedReleaseIsDownloadedAndSent.
constexpr int LargestUploadMs = 30000;

// What a local file may be besides an update file.
enum class Entry { RegularFile, LinkToRegularFile, Socket, Fifo, DeviceNode };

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

// The bench with the two releases in its list and a device that takes an image of
// FramedImageSize; the bench's short time-out would end an upload of that size on a busy
// machine.
void prepareFramedUpload(DeviceBench &bench)
{
    bench.probe.serialTimeoutTimer()->setInterval(LargestUploadMs);
    listReleases(bench);
    bench.device->setUploadAnswer(FramedImageSize, "OK\n");
}

// The list of releases A, B and C, as the repository publishes it.
QByteArray threeReleases()
{
    return TestRepository::releaseList({ { ReleaseA, false, "A", "" },
                                         { ReleaseB, false, "B", "" },
                                         { ReleaseC, false, "C", "" } });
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

// A folder on a tmpfs of its own that holds only a few pages, mounted in a mount namespace
// of the calling thread alone, so that it goes away with the test process whatever happens.
// Mounting needs root; `mounted` says whether it worked, `failure` why not.
class TinyFolder
{
public:
    static constexpr int CapacityBytes = 64 * 1024;

    TinyFolder()
        : path(QDir(parent.path()).filePath(QStringLiteral("tiny")))
    {
        QDir().mkpath(path);
        static const int namespaceError = enterOwnMountNamespace();
        int error = namespaceError;
        const QByteArray options = "size=" + QByteArray::number(CapacityBytes);
        if (error == 0
            && mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData())
                != 0)
            error = errno;
        mounted = error == 0;
        if (!mounted)
            failure = QString::fromLocal8Bit(strerror(error));
    }
    ~TinyFolder()
    {
        if (mounted)
            umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }

    QTemporaryDir parent;
    const QString path;
    bool mounted = false;
    QString failure;

private:
    // Mounts made afterwards are seen by this thread alone; 0 or the reason it failed.
    static int enterOwnMountNamespace()
    {
        if (unshare(CLONE_NEWNS) != 0
            || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return errno;
        return 0;
    }
};

// Puts the window's image file into the tiny folder; false when that cannot be mounted.
bool keepImagesInTinyFolder(DeviceBench &bench, const TinyFolder &folder)
{
    bench.probe.firmwareFile().setFileTemplate(folder.path + QStringLiteral("/image-XXXXXX"));
    return folder.mounted;
}

// Requests made until the end of the test give up after these times.
struct RepositoryLimits
{
    RepositoryLimits(int transferTimeoutMs, int deadlineMs)
    {
        overrideRepositoryTransferTimeout(transferTimeoutMs);
        overrideRepositoryRequestDeadline(deadlineMs);
    }
    ~RepositoryLimits()
    {
        overrideRepositoryTransferTimeout(usualTransferTimeoutMs);
        overrideRepositoryRequestDeadline(usualDeadlineMs);
    }
    const int usualTransferTimeoutMs = repositoryTransferTimeoutMs();
    const int usualDeadlineMs = repositoryRequestDeadlineMs();
};

struct ReadFaultGuard
{
    ~ReadFaultGuard() { stopFailingReads(); }
};

// An answer that sends its head and the given part of its body, then nothing more.
TestRepository::Answer stalledAnswer(const QByteArray &part, qint64 announcedSize)
{
    TestRepository::Answer answer;
    answer.body = part;
    answer.announcedSize = announcedSize;
    answer.stall = true;
    return answer;
}

// The network box's reason for an answer that came in a content coding, which is never read.
QString encodedReason(const QByteArray &coding)
{
    return QStringLiteral("The answer came encoded as \"%1\", which this program does not read.")
        .arg(QString::fromLatin1(coding));
}

// The box is the network box, and its reason contains the given words.
void verifyNetworkBox(const BoxDriver::Box &box, const QString &reason)
{
    QCOMPARE(box.title, NetworkTitle);
    QVERIFY2(box.text.startsWith(NetworkTextStart) && box.text.endsWith(NetworkTextEnd)
                 && box.text.contains(reason),
             qPrintable(box.text));
}

// An answer written out as it goes over the wire: the status line, the header lines and the
// connection's end as the end of the answer, then the body as given.
TestRepository::Answer rawAnswer(const QByteArray &statusLine, const QByteArrayList &headers,
                                 const QByteArray &body, qint64 hangUpAfter = -1)
{
    TestRepository::Answer answer;
    answer.rawHead = "HTTP/1.1 " + statusLine + "\r\n";
    for (const QByteArray &header : headers)
        answer.rawHead += header + "\r\n";
    answer.rawHead += "Connection: close\r\n\r\n";
    answer.body = body;
    answer.hangUpAfter = hangUpAfter;
    return answer;
}

QByteArray lengthHeader(const QByteArray &body)
{
    return "Content-Length: " + QByteArray::number(body.size());
}

QList<quint32> listedRevisions(const DeviceBench &bench)
{
    QList<quint32> revisions;
    const QListWidget *list = bench.probe.ui().listWidget;
    for (int i = 0; i < list->count(); ++i)
        revisions << list->item(i)->data(Qt::DisplayRole).value<FirmwareInfo>().revision;
    return revisions;
}

// The answer comes as the list of a Refresh, or as release A's image for Apply Update; true
// once the workflow is back in idle, with no box open.
bool answerRequest(DeviceBench &bench, bool listRequest, const TestRepository::Answer &answer)
{
    if (!listRequest) {
        bench.repository.put(TestRepository::imagePath(ReleaseA), answer);
        selectRelease(bench, ReleaseA);
        return bench.applyUpdate();
    }
    bench.repository.put(TestRepository::ListPath, answer);
    bench.probe.ui().btnRefresh->click();
    return bench.probe.current() == State::Refreshing && waitForIdleWithoutBox(bench.probe);
}

// The network box's reason for an answer whose status carries nothing to take.
QString serverAnswered(const char *status)
{
    return QStringLiteral("The server answered %1 instead of sending the requested data.")
        .arg(QLatin1String(status));
}

// The image of the release as the repository sends it, whole and with its length.
TestRepository::Answer imageAnswer(quint32 revision, bool keepAlive = false)
{
    TestRepository::Answer answer;
    answer.body = imageOfRevision(revision, FramedImageSize);
    answer.keepAlive = keepAlive;
    return answer;
}

// The device takes the local file as the next update.
void verifyLocalFileUpdatesTheDevice(DeviceBench &bench)
{
    const QByteArray image = testImage(900);
    bench.chooseLocalFile(bench.writeLocalFile(QStringLiteral("after.bin"), image));
    bench.device->setUploadAnswer(image.size(), "OK\n");
    QVERIFY(bench.applyUpdate());
    QCOMPARE(bench.device->image(), image);
    QCOMPARE(bench.boxes.last().title, QStringLiteral("Success!"));
}
} // namespace
Q_DECLARE_METATYPE(Entry)

class TestImageSources : public QObject
{
    Q_OBJECT

private slots:
    void localFileIsChecked_data();
    void localFileIsChecked();
    void retryChoosesAgainInTheRefusedFilesFolder();
    void selectedReleaseIsDownloadedAndSent_data();
    void selectedReleaseIsDownloadedAndSent();
    void downloadThatIsNoImageReachesNothing_data();
    void downloadThatIsNoImageReachesNothing();
    void requestThatTakesTooLongEndsInTheNetworkBox_data();
    void requestThatTakesTooLongEndsInTheNetworkBox();
    void compressedAnswerReachesNothing_data();
    void compressedAnswerReachesNothing();
    void answerThatCannotShowItselfWholeReachesNothing_data();
    void answerThatCannotShowItselfWholeReachesNothing();
    void bytesLeftOnAConnectionAnswerNoLaterRequest_data();
    void bytesLeftOnAConnectionAnswerNoLaterRequest();
    void keptOpenConnectionServesEachRequestItsOwnAnswer();
    void imageThatCannotBeStoredReachesNothing_data();
    void imageThatCannotBeStoredReachesNothing();
    void nothingChosenAsksWhichOne();
    void newCurrentReleaseDiscardsAKeptDownload();
    void downloadBeingSentStaysWholeWhenAnotherReleaseBecomesCurrent();
};

void TestImageSources::localFileIsChecked_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("refusal");
    const QString plain = QStringLiteral("update.bin");
    QTest::newRow("empty file is refused") << Entry::RegularFile << plain << 0 << BadSizeTitle;
    QTest::newRow("one byte over 512 KiB is refused")
        << Entry::RegularFile << plain << LargestImage + 1 << BadSizeTitle;
    // A socket exists but cannot be opened, even by root.
    QTest::newRow("a socket does not open")
        << Entry::Socket << QStringLiteral("socket.bin") << 0 << OpenFailedTitle;
    QTest::newRow("a FIFO is refused without waiting for a writer")
        << Entry::Fifo << QStringLiteral("fifo.bin") << 0 << OpenFailedTitle;
    QTest::newRow("a device node is refused")
        << Entry::DeviceNode << QStringLiteral("zero.bin") << 0 << OpenFailedTitle;
    QTest::newRow("markup in the name stays plain text")
        << Entry::Fifo << QStringLiteral("<h1>x<i>.bin") << 0 << OpenFailedTitle;
    QTest::newRow("one byte is accepted") << Entry::RegularFile << plain << 1 << QString();
    QTest::newRow("exactly 512 KiB is accepted")
        << Entry::RegularFile << plain << LargestImage << QString();
    QTest::newRow("a link to an update file is accepted")
        << Entry::LinkToRegularFile << QStringLiteral("link.bin") << 100 << QString();
}

void TestImageSources::localFileIsChecked()
{
    QFETCH(Entry, entry);
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, refusal);

    DeviceBench bench;
    const QByteArray image = testImage(size);
    const QString path = QDir(bench.files.path()).filePath(name);
    QLocalServer socket;
    switch (entry) {
    case Entry::RegularFile:
        QCOMPARE(bench.writeLocalFile(name, image), path);
        break;
    case Entry::LinkToRegularFile:
        QVERIFY(
            QFile::link(bench.writeLocalFile(QStringLiteral("target/update.bin"), image), path));
        break;
    case Entry::Socket:
        QVERIFY(socket.listen(path));
        break;
    case Entry::Fifo:
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Entry::DeviceNode:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    }
    bench.chooseLocalFile(path);

    const QList<BoxDriver::Box> boxes = bench.boxes.boxes();
    QCOMPARE(boxes.first().title, QStringLiteral("Choose an tarnvale update file"));
    if (!refusal.isEmpty()) {
        QCOMPARE(boxes.size(), 2);
        const BoxDriver::Box box = boxes.last();
        QCOMPARE(box.title, refusal);
        QCOMPARE(box.text,
                 refusal == OpenFailedTitle
                     ? QStringLiteral("Oops, I couldn't open the file '%1'!").arg(path)
                     : BadSizeText);
        QCOMPARE(box.textFormat, Qt::PlainText);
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
    QTest::addColumn<int>("size");
    QTest::newRow("revision 7") << ReleaseA << false << 700;
    QTest::newRow("revision 1234 wins over a longer local file") << ReleaseB << true << 700;
    QTest::newRow("an image of exactly 512 KiB is sent whole") << ReleaseA << false << LargestImage;
}

void TestImageSources::selectedReleaseIsDownloadedAndSent()
{
    QFETCH(quint32, revision);
    QFETCH(bool, localFileFirst);
    QFETCH(int, size);

    DeviceBench bench;
    // The pace of the upload is not under test here: the largest image goes out in a second
    // or two instead of half a minute.
    bench.probe.packetTimer()->setInterval(1);
    bench.probe.serialTimeoutTimer()->setInterval(LargestUploadMs);
    listReleases(bench);
    const QByteArray download = imageOfRevision(revision, size);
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

    QTest::ignoreMessage(
        QtDebugMsg, qPrintable(QStringLiteral("Firmware file downloaded: %1 bytes").arg(size)));
    QVERIFY(bench.applyUpdate(LargestUploadMs));

    QCOMPARE(bench.repository.requestedPaths(),
             QList<QByteArray> { TestRepository::imagePath(revision) });
    QCOMPARE(bench.device->image(), download);
    QCOMPARE(bench.boxes.last().title, QStringLiteral("Success!"));
    QVERIFY(bench.boxes.last().text.contains(QStringLiteral("firmware r%1!").arg(revision)));
    QVERIFY(!bench.probe.firmwareFile().isOpen());
    QCOMPARE(bench.probe.firmwareFile().size(), qint64(0));
}

void TestImageSources::downloadThatIsNoImageReachesNothing_data()
{
    QTest::addColumn<TestRepository::Answer>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("inText");

    TestRepository::Answer redirect;
    redirect.status = 302;
    redirect.location = "/elsewhere.bin";
    redirect.body = "<html><body><h1>Found</h1>The image moved.</body></html>";
    TestRepository::Answer missing;
    missing.status = 404;
    missing.body = "<html><body>Not here.</body></html>";
    TestRepository::Answer oneByteTooMany;
    oneByteTooMany.body = testImage(LargestImage + 1);
    // Cut off at the image bound as it arrives, like the last row below.
    TestRepository::Answer largeErrorPage
        = stalledAnswer(QByteArray(LargestImage + 4096, 'x'), 4 * LargestImage);
    largeErrorPage.status = 404;
    QTest::newRow("302 with an HTML body") << redirect << NetworkTitle << "302 Found";
    QTest::newRow("404") << missing << NetworkTitle << "Not Found";
    QTest::newRow("404 whose page passes 512 KiB names its status")
        << largeErrorPage << NetworkTitle << "404 Not Found";
    QTest::newRow("200 with an empty body") << TestRepository::Answer() << BadSizeTitle << "";
    QTest::newRow("200 with one byte over 512 KiB") << oneByteTooMany << BadSizeTitle << "";
    // Four times the largest image announced, a little over it sent, then silence: only an
    // answer cut off as it arrives ends before the transfer time-out.
    QTest::newRow("200 whose body passes 512 KiB before its end")
        << stalledAnswer(testImage(LargestImage + 4096), 4 * LargestImage) << BadSizeTitle << "";
}

void TestImageSources::downloadThatIsNoImageReachesNothing()
{
    QFETCH(TestRepository::Answer, answer);
    QFETCH(QString, title);
    QFETCH(QString, inText);

    DeviceBench bench;
    listReleases(bench);
    bench.repository.put(TestRepository::imagePath(ReleaseA), answer);
    selectRelease(bench, ReleaseA);
    bench.repository.clearRequests();
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);

    QVERIFY(bench.applyUpdate());

    const BoxDriver::Box box = bench.boxes.last();
    QCOMPARE(box.title, title);
    if (title == NetworkTitle) {
        QVERIFY2(box.text.startsWith(NetworkTextStart) && box.text.contains(inText),
                 qPrintable(box.text));
    } else {
        QCOMPARE(box.text, BadSizeText);
    }
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(bench.probe.current(), State::Idle);
    QCOMPARE(bench.repository.requestedPaths(),
             QList<QByteArray> { TestRepository::imagePath(ReleaseA) });
    QCOMPARE(bench.device->received(), QByteArray(DeviceQuery));
    QVERIFY(!bench.probe.firmwareFile().isOpen());
}

void TestImageSources::requestThatTakesTooLongEndsInTheNetworkBox_data()
{
    QTest::addColumn<bool>("listRequest");
    QTest::addColumn<TestRepository::Answer>("answer");
    QTest::addColumn<int>("transferTimeoutMs");
    QTest::addColumn<int>("deadlineMs");

    const TestRepository::Answer stalled = stalledAnswer(QByteArray(), TrickledBytes);
    TestRepository::Answer trickling;
    trickling.body = QByteArray(TrickledBytes, ' ');
    trickling.trickleMs = TrickleMs;
    const int usualTimeout = repositoryTransferTimeoutMs();
    const int usualDeadline = repositoryRequestDeadlineMs();
    QTest::newRow("list that stalls ends at the idle time-out")
        << true << stalled << ShortTransferTimeoutMs << usualDeadline;
    QTest::newRow("image that stalls ends at the idle time-out")
        << false << stalled << ShortTransferTimeoutMs << usualDeadline;
    QTest::newRow("list that trickles ends at the deadline")
        << true << trickling << usualTimeout << ShortDeadlineMs;
    QTest::newRow("image that trickles ends at the deadline")
        << false << trickling << usualTimeout << ShortDeadlineMs;
}

void TestImageSources::requestThatTakesTooLongEndsInTheNetworkBox()
{
    QFETCH(bool, listRequest);
    QFETCH(TestRepository::Answer, answer);
    QFETCH(int, transferTimeoutMs);
    QFETCH(int, deadlineMs);

    DeviceBench bench;
    const RepositoryLimits limits(transferTimeoutMs, deadlineMs);
    listReleases(bench);
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);
    QVERIFY(answerRequest(bench, listRequest, answer));
    if (listRequest) {
        QCOMPARE(listedRevisions(bench), (QList<quint32> { ReleaseA, ReleaseB }));
    } else {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(bench.device->received(), QByteArray(DeviceQuery));
    }
    QCOMPARE(bench.boxes.last().title, NetworkTitle);
    // In plain words: the toolkit's "Operation canceled" would blame the user.
    QCOMPARE(bench.boxes.last().text, TimedOutText);

    verifyLocalFileUpdatesTheDevice(bench);
}

void TestImageSources::compressedAnswerReachesNothing_data()
{
    QTest::addColumn<bool>("listRequest");
    QTest::addColumn<TestRepository::Answer>("answer");
    QTest::addColumn<QString>("reason");

    using Coding = TestRepository::Coding;
    const QByteArray list = threeReleases();
    const QByteArray image = imageOfRevision(ReleaseA, CompressedImageSize);
    const QByteArray zeros(1 << 20, '\0');
    const QString gzipReason = encodedReason(TestRepository::codingName(Coding::Gzip));
    const QString deflateReason = encodedReason(TestRepository::codingName(Coding::Zlib));
    for (const bool listRequest : { true, false }) {
        const QByteArray &plain = listRequest ? list : image;
        const char *what = listRequest ? "list" : "image";
        auto answer = [&](Coding coding, bool cut, bool lengthless) {
            TestRepository::Answer a;
            a.body = TestRepository::encode(coding, plain);
            a.contentCoding = TestRepository::codingName(coding);
            a.hangUpAfter = cut ? a.body.size() / 2 : -1;
            a.lengthless = lengthless;
            return a;
        };
        QTest::addRow("%s in gzip cut off, with its length", what)
            << listRequest << answer(Coding::Gzip, true, false) << gzipReason;
        QTest::addRow("%s in zlib deflate cut off, without a length", what)
            << listRequest << answer(Coding::Zlib, true, true) << deflateReason;
        QTest::addRow("%s in raw deflate cut off, with its length", what)
            << listRequest << answer(Coding::RawDeflate, true, false) << deflateReason;
        QTest::addRow("whole %s in gzip, without a length", what)
            << listRequest << answer(Coding::Gzip, false, true) << gzipReason;
        QTest::addRow("whole %s in zlib deflate, with its length", what)
            << listRequest << answer(Coding::Zlib, false, false) << deflateReason;
        TestRepository::Answer bomb;
        const int inflatedMiB = listRequest ? ListBombMiB : ImageBombMiB;
        bomb.body = TestRepository::encode(Coding::Gzip, zeros, inflatedMiB);
        bomb.contentCoding = TestRepository::codingName(Coding::Gzip);
        QVERIFY(bomb.body.size() <= (listRequest ? ListBound : LargestImage));
        QTest::addRow("%s in gzip that inflates to %d MiB", what, inflatedMiB)
            << listRequest << bomb << gzipReason;
        // The toolkit's words for the status name it.
        TestRepository::Answer notFound = answer(Coding::Gzip, false, false);
        notFound.status = 404;
        QTest::addRow("404 page for the %s in gzip names its status", what)
            << listRequest << notFound << QStringLiteral("Not Found");
    }
}

void TestImageSources::compressedAnswerReachesNothing()
{
    QFETCH(bool, listRequest);
    QFETCH(TestRepository::Answer, answer);
    QFETCH(QString, reason);

    DeviceBench bench;
    listReleases(bench);
    const QList<quint32> rows = listedRevisions(bench);
    bench.repository.clearRequests();
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);
    const PeakMemory memory;

    QVERIFY(answerRequest(bench, listRequest, answer));

    QCOMPARE(failed.count(), listRequest ? 0 : 1);
    QCOMPARE(bench.boxes.boxes().size(), 1);
    verifyNetworkBox(bench.boxes.last(), reason);
    QCOMPARE(bench.device->received(), listRequest ? QByteArray() : QByteArray(DeviceQuery));
    QVERIFY(!bench.probe.firmwareFile().isOpen());
    QCOMPARE(listedRevisions(bench), rows);
    QCOMPARE(bench.repository.requests().size(), 1);
    QCOMPARE(bench.repository.requests().first().header("Accept-Encoding"), "identity");
    const PeakMemory::Reading peak = memory.read();
    if (!peak.failure.isEmpty())
        QSKIP(qPrintable(QStringLiteral("memory not checked: ") + peak.failure));
    QVERIFY2(peak.risenMiB < MostMemoryRiseMiB, qPrintable(QString::number(peak.risenMiB)));
}

// HTTP frames an answer by its length, by chunks or by the end of the connection. Only a
// declared length shows a cut image; a transfer coding or a part hides what the image is, and
// a head that the toolkit reads otherwise than it was written can hide either.
void TestImageSources::answerThatCannotShowItselfWholeReachesNothing_data()
{
    QTest::addColumn<bool>("listRequest");
    QTest::addColumn<TestRepository::Answer>("answer");
    // Empty when the answer is taken.
    QTest::addColumn<QString>("reason");

    using Coding = TestRepository::Coding;
    const QByteArray image = imageOfRevision(ReleaseA, FramedImageSize);
    const QByteArray half = image.left(FramedChunkBytes);
    const QByteArray gzipped = TestRepository::encode(Coding::Gzip, image);
    const QByteArray deflated = TestRepository::encode(Coding::Zlib, image);
    const QByteArray inChunks = TestRepository::chunked(image, FramedChunkBytes);
    // The first chunk whole, then two bytes of the second chunk's size line.
    const qint64 intoSecondSizeLine = inChunks.indexOf("\r\n", FramedChunkBytes) + 2 + 2;
    const QByteArray ok = "200 OK";
    const QByteArray firstHalf
        = "bytes 0-" + QByteArray::number(half.size() - 1) + '/' + QByteArray::number(image.size());
    const QByteArray whole = "bytes 0-" + QByteArray::number(image.size() - 1) + '/'
        + QByteArray::number(image.size());
    const QByteArray chunked = "Transfer-Encoding: chunked";
    auto transferCoded = [](const char *codings) {
        return QStringLiteral(
                   "The answer came in the transfer coding \"%1\", which this program does not "
                   "read.")
            .arg(QLatin1String(codings));
    };
    auto unreadableLength = [](const char *length) {
        return QStringLiteral(
                   "The answer declared its length as \"%1\", which is not a number of bytes.")
            .arg(QLatin1String(length));
    };
    const QString noLength = QStringLiteral("The image came without a declared length, so an "
                                            "image cut short could not be told from a whole one.");
    const QString chunkedBesideLength = QStringLiteral(
        "The answer declared a length beside the transfer coding \"chunked\", so where it ends "
        "could not be told.");
    const QString unreadableHead = QStringLiteral("The answer's head could not be read.");
    TestRepository::Answer noHttp;
    noHttp.rawHead = "SSH-2.0-OpenSSH_9.2\r\n";

    QTest::newRow("image in transfer codings gzip and chunked")
        << false
        << rawAnswer(ok, { "Transfer-Encoding: gzip, chunked" },
                     TestRepository::chunked(gzipped, FramedChunkBytes))
        << transferCoded("gzip, chunked");
    QTest::newRow("image in transfer codings chunked and gzip")
        << false
        << rawAnswer(ok, { "Transfer-Encoding: chunked, gzip" },
                     TestRepository::chunked(gzipped, FramedChunkBytes))
        << transferCoded("chunked, gzip");
    QTest::newRow("image in transfer coding deflate, with its length")
        << false
        << rawAnswer(ok, { "Transfer-Encoding: deflate", lengthHeader(deflated) }, deflated)
        << transferCoded("deflate");
    QTest::newRow("image in transfer coding deflate, without a length")
        << false << rawAnswer(ok, { "Transfer-Encoding: deflate" }, deflated)
        << transferCoded("deflate");
    QTest::newRow("206 with the first half of the image")
        << false
        << rawAnswer("206 Partial Content", { "Content-Range: " + firstHalf, lengthHeader(half) },
                     half)
        << QStringLiteral(
               "The server answered 206 Partial Content instead of sending the requested data.");
    for (const char *length : { "-1", "0x1f40", "8000 8000" }) {
        QTest::addRow("image with length \"%s\", cut at half", length)
            << false
            << rawAnswer(ok, { "Content-Length: " + QByteArray(length) }, image, FramedChunkBytes)
            << unreadableLength(length);
    }
    QTest::newRow("whole image without a length") << false << rawAnswer(ok, {}, image) << noLength;
    QTest::newRow("image without a length, cut at half")
        << false << rawAnswer(ok, {}, image, FramedChunkBytes) << noLength;
    QTest::newRow("whole chunked image without a length")
        << false << rawAnswer(ok, { chunked }, inChunks) << noLength;
    QTest::newRow("chunked image without a length, cut inside a size line")
        << false << rawAnswer(ok, { chunked }, inChunks, intoSecondSizeLine) << noLength;
    // The toolkit reads chunks, whatever length the answer also declares: cut inside a size
    // line right after as many bytes as that length, such an answer finishes as complete.
    QTest::newRow("whole chunked image beside its length")
        << false << rawAnswer(ok, { chunked, lengthHeader(image) }, inChunks)
        << chunkedBesideLength;
    QTest::newRow("chunked image beside the length of what came before a cut in a size line")
        << false << rawAnswer(ok, { chunked, lengthHeader(half) }, inChunks, intoSecondSizeLine)
        << chunkedBesideLength;
    QTest::newRow("chunked image with a length below what came")
        << false << rawAnswer(ok, { chunked, "Content-Length: 100" }, inChunks)
        << chunkedBesideLength;
    QTest::newRow("200 with a range of the first half")
        << false << rawAnswer(ok, { "Content-Range: " + firstHalf, lengthHeader(half) }, half)
        << QStringLiteral("The answer declared the range \"%1\", which is not the whole of its "
                          "body.")
               .arg(QLatin1String(firstHalf));
    // The toolkit splits the head at line feeds and takes a name up to the next colon, so
    // the header after a line without a colon, or after a bare carriage return, is hidden.
    QTest::newRow("line without a colon that hides a chunked framing")
        << false << rawAnswer(ok, { lengthHeader(inChunks), "X-Junk", chunked }, inChunks)
        << unreadableHead;
    QTest::newRow("line without a colon that hides a content coding")
        << false
        << rawAnswer(ok, { lengthHeader(gzipped), "X-Junk", "Content-Encoding: gzip" }, gzipped)
        << unreadableHead;
    QTest::newRow("bare carriage return that hides a chunked framing")
        << false << rawAnswer(ok, { lengthHeader(inChunks), "X-Note: b\r" + chunked }, inChunks)
        << unreadableHead;
    QTest::newRow("bare carriage return in the status line that hides a chunked framing")
        << false << rawAnswer("200 OK\r" + chunked, { lengthHeader(inChunks) }, inChunks)
        << unreadableHead;
    QTest::newRow("bytes that are no HTTP, then a close, give the toolkit's reason")
        << false << noHttp << QStringLiteral("Connection closed");
    QTest::newRow("whole image with its length is sent")
        << false << rawAnswer(ok, { lengthHeader(image) }, image) << QString();
    QTest::newRow("whole image with its length and transfer coding identity is sent")
        << false << rawAnswer(ok, { "Transfer-Encoding: identity", lengthHeader(image) }, image)
        << QString();
    QTest::newRow("whole image with a range of the whole is sent")
        << false << rawAnswer(ok, { "Content-Range: " + whole, lengthHeader(image) }, image)
        << QString();
    // The toolkit joins them with a line feed, which no line of the head can hold.
    QTest::newRow("whole image with two cookies is sent")
        << false
        << rawAnswer(ok, { "Set-Cookie: a=1", "Set-Cookie: b=2", lengthHeader(image) }, image)
        << QString();

    const QByteArray list = threeReleases();
    const QByteArray listInChunks = TestRepository::chunked(list, FramedChunkBytes);
    QTest::newRow("list in transfer codings gzip and chunked keeps the rows")
        << true
        << rawAnswer(ok, { "Transfer-Encoding: gzip, chunked" },
                     TestRepository::chunked(TestRepository::encode(Coding::Gzip, list),
                                             FramedChunkBytes))
        << transferCoded("gzip, chunked");
    QTest::newRow("list without a length is read") << true << rawAnswer(ok, {}, list) << QString();
    QTest::newRow("list behind a line without a colon keeps the rows")
        << true << rawAnswer(ok, { lengthHeader(listInChunks), "X-Junk", chunked }, listInChunks)
        << unreadableHead;
    QTest::newRow("chunked list without a length is read")
        << true << rawAnswer(ok, { chunked }, listInChunks) << QString();
}

void TestImageSources::answerThatCannotShowItselfWholeReachesNothing()
{
    QFETCH(bool, listRequest);
    QFETCH(TestRepository::Answer, answer);
    QFETCH(QString, reason);

    DeviceBench bench;
    prepareFramedUpload(bench);
    const QList<quint32> rows = listedRevisions(bench);
    const QByteArray image = imageOfRevision(ReleaseA, FramedImageSize);
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);

    QVERIFY2(answerRequest(bench, listRequest, answer), qPrintable(whatHappened(bench)));

    QVERIFY(!bench.probe.firmwareFile().isOpen());
    if (!reason.isEmpty()) {
        QVERIFY2(bench.boxes.boxes().size() == 1, qPrintable(whatHappened(bench)));
        QCOMPARE(bench.boxes.last().text, NetworkTextStart + reason + NetworkTextEnd);
        QCOMPARE(bench.boxes.last().title, NetworkTitle);
        QCOMPARE(failed.count(), listRequest ? 0 : 1);
        QCOMPARE(bench.device->received(), listRequest ? QByteArray() : QByteArray(DeviceQuery));
        QCOMPARE(listedRevisions(bench), rows);
    } else if (listRequest) {
        QVERIFY(bench.boxes.boxes().isEmpty());
        QCOMPARE(listedRevisions(bench), (QList<quint32> { ReleaseA, ReleaseB, ReleaseC }));
    } else {
        QVERIFY2(bench.device->image() == image, qPrintable(whatHappened(bench)));
        QCOMPARE(bench.boxes.last().title, QStringLiteral("Success!"));
    }
}

// The toolkit sends a request on a connection that an earlier answer kept open, and would take
// whatever that connection holds next for its answer: what a server wrote there after that
// answer must never answer a later request.
void TestImageSources::bytesLeftOnAConnectionAnswerNoLaterRequest_data()
{
    QTest::addColumn<bool>("listRequest");
    // Its afterPause bytes are what the repository leaves on the connection.
    QTest::addColumn<TestRepository::Answer>("answer");
    // Empty when the answer is taken.
    QTest::addColumn<QString>("reason");

    // The toolkit finishes a request at any 1xx but 100, and reads no body after a 204.
    TestRepository::Answer list;
    list.body = threeReleases();
    TestRepository::Answer pastItsLength = imageAnswer(ReleaseA);
    pastItsLength.afterPause = TestRepository::message(imageAnswer(ReleaseC));

    QTest::newRow("103 before the image, then its 200")
        << false << TestRepository::interimBefore(TestRepository::EarlyHints, imageAnswer(ReleaseA))
        << serverAnswered("103 Early Hints");
    QTest::newRow("102 before the image, then its 200")
        << false << TestRepository::interimBefore("102 Processing", imageAnswer(ReleaseA))
        << serverAnswered("102 Processing");
    QTest::newRow("103 before the list, then the list")
        << true << TestRepository::interimBefore(TestRepository::EarlyHints, list)
        << serverAnswered("103 Early Hints");
    QTest::newRow("204 whose body holds a whole answer with an image")
        << false << TestRepository::interimBefore("204 No Content", imageAnswer(ReleaseC))
        << serverAnswered("204 No Content");
    QTest::newRow("image with its length, then a second whole answer")
        << false << pastItsLength << QString();
}

void TestImageSources::bytesLeftOnAConnectionAnswerNoLaterRequest()
{
    QFETCH(bool, listRequest);
    QFETCH(TestRepository::Answer, answer);
    QFETCH(QString, reason);

    DeviceBench bench;
    prepareFramedUpload(bench);
    const QList<quint32> rows = listedRevisions(bench);
    const TestRepository::Answer nextImage = imageAnswer(ReleaseB);
    bench.repository.put(TestRepository::imagePath(ReleaseB), nextImage);

    QVERIFY2(answerRequest(bench, listRequest, answer), qPrintable(whatHappened(bench)));
    if (reason.isEmpty()) {
        QCOMPARE(bench.device->image(), answer.body);
        QCOMPARE(bench.boxes.last().title, QStringLiteral("Success!"));
    } else {
        QCOMPARE(bench.boxes.last().text, NetworkTextStart + reason + NetworkTextEnd);
        QCOMPARE(listedRevisions(bench), rows);
    }
    // What the repository leaves behind is on the connection before the next request.
    QVERIFY(waitUntil([&] { return bench.repository.writtenAfterPause() == 1; }));
    bench.repository.clearRequests();
    bench.boxes.clear();

    selectRelease(bench, ReleaseB);
    QVERIFY2(bench.applyUpdate(), qPrintable(whatHappened(bench)));

    QCOMPARE(bench.repository.requestedPaths(),
             QList<QByteArray> { TestRepository::imagePath(ReleaseB) });
    QVERIFY2(bench.device->image() == nextImage.body, qPrintable(whatHappened(bench)));
    QVERIFY2(bench.boxes.boxes().size() == 1, qPrintable(whatHappened(bench)));
    QCOMPARE(bench.boxes.last().title, QStringLiteral("Success!"));
    QVERIFY(bench.boxes.last().text.contains(QStringLiteral("firmware r%1!").arg(ReleaseB)));
}

// A repository that keeps each connection open and reads the next request on it, as HTTP/1.1
// servers do, serves the list and two images in turn.
void TestImageSources::keptOpenConnectionServesEachRequestItsOwnAnswer()
{
    DeviceBench bench;
    bench.probe.serialTimeoutTimer()->setInterval(LargestUploadMs);
    TestRepository::Answer list;
    list.body = threeReleases();
    list.keepAlive = true;
    bench.repository.put(TestRepository::ListPath, list);
    bench.probe.ui().btnRefresh->click();
    QVERIFY(waitForIdleWithoutBox(bench.probe));
    QCOMPARE(listedRevisions(bench), (QList<quint32> { ReleaseA, ReleaseB, ReleaseC }));
    bench.device->setUploadAnswer(FramedImageSize, "OK\n");
    bench.repository.clearRequests();

    for (quint32 revision : { ReleaseA, ReleaseB }) {
        const TestRepository::Answer image = imageAnswer(revision, true);
        bench.repository.put(TestRepository::imagePath(revision), image);
        selectRelease(bench, revision);
        QVERIFY2(bench.applyUpdate(), qPrintable(whatHappened(bench)));
        QVERIFY2(bench.device->image() == image.body, qPrintable(whatHappened(bench)));
        QCOMPARE(bench.boxes.last().title, QStringLiteral("Success!"));
    }
    QCOMPARE(bench.repository.requestedPaths(),
             (QList<QByteArray> { TestRepository::imagePath(ReleaseA),
                                  TestRepository::imagePath(ReleaseB) }));
    QCOMPARE(bench.boxes.boxes().size(), 2);
}

void TestImageSources::imageThatCannotBeStoredReachesNothing_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("failingRead");
    QTest::newRow("local file whose read fails part-way") << false << true;
    QTest::newRow("local file into a full image folder") << false << false;
    QTest::newRow("download into a full image folder") << true << false;
}

void TestImageSources::imageThatCannotBeStoredReachesNothing()
{
    QFETCH(bool, download);
    QFETCH(bool, failingRead);

    DeviceBench bench;
    const QByteArray image = testImage(5 * TinyFolder::CapacityBytes);
    TinyFolder tinyFolder;
    if (!failingRead && !keepImagesInTinyFolder(bench, tinyFolder))
        QSKIP(qPrintable(QStringLiteral("a tmpfs of its own needs root: ") + tinyFolder.failure));
    const ReadFaultGuard readFault;
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);

    const QString localPath = bench.writeLocalFile(QStringLiteral("update.bin"), image);
    if (download) {
        listReleases(bench);
        bench.repository.putBody(TestRepository::imagePath(ReleaseA), image);
        selectRelease(bench, ReleaseA);
        QVERIFY(bench.applyUpdate());
        QCOMPARE(failed.count(), 1);
    } else {
        if (failingRead)
            failReadsOf(localPath, 4096);
        bench.chooseLocalFile(localPath);
        QVERIFY(!bench.probe.ui().btnUpdate->isEnabled());
    }

    const BoxDriver::Box box = bench.boxes.last();
    if (failingRead) {
        QCOMPARE(box.title, QStringLiteral("Couldn't read file"));
        QCOMPARE(box.text,
                 QStringLiteral("Oops, I couldn't read the file '%1':\nInput/output error")
                     .arg(localPath));
    } else {
        QCOMPARE(box.title, NotStoredTitle);
        const QString start = QStringLiteral("Oops, I couldn't write the image into '%1/image-")
                                  .arg(tinyFolder.path);
        QVERIFY2(box.text.startsWith(start)
                     && box.text.endsWith(QStringLiteral("':\nNo space left on device")),
                 qPrintable(box.text));
    }
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY(!bench.probe.firmwareFile().isOpen());
    QCOMPARE(bench.probe.firmwareFile().size(), qint64(0));
    QVERIFY(!bench.probe.usingLocalFile());
    QCOMPARE(bench.probe.current(), State::Idle);
    QCOMPARE(bench.device->received(), download ? QByteArray(DeviceQuery) : QByteArray());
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

void TestImageSources::downloadBeingSentStaysWholeWhenAnotherReleaseBecomesCurrent()
{
    DeviceBench bench;
    bench.probe.serialTimeoutTimer()->setInterval(LargestUploadMs);
    listReleases(bench);
    const QByteArray download = imageOfRevision(ReleaseA, LongImageSize);
    bench.repository.putBody(TestRepository::imagePath(ReleaseA), download);
    selectRelease(bench, ReleaseA);
    bench.device->setUploadAnswer(download.size(), "OK\n");
    bench.probe.ui().btnUpdate->click();
    QVERIFY(waitUntil([&] { return !bench.device->image().isEmpty(); }));

    // As a port change once left the list: enabled, and used.
    bench.probe.ui().listWidget->setEnabled(true);
    selectRelease(bench, ReleaseB);
    QVERIFY(waitForIdleWithoutBox(bench.probe));

    QCOMPARE(bench.device->image(), download);
    QCOMPARE(bench.boxes.last().title, QStringLiteral("Success!"));
    QVERIFY(bench.boxes.last().text.contains(QStringLiteral("firmware r%1!").arg(ReleaseA)));
}

TARNVALE_TEST_MAIN(TestImageSources)
#include "tst_imagesources.moc"
