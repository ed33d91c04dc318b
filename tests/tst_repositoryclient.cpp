/*
 * Drives a MainWindow against a local TestRepository and checks how it fetches the release list
 * and firmware images. It also checks which warning boxes it shows and what it keeps when an
 * answer fails, arrives late or is too large. The Catalogue fixture builds the window with its
 * probe, points the repository base URL at the test server and records every finished reply. Tests
 * then move the window's states by clicks and probe signals and check rows, boxes and signal
 * counts. Two tests work without a window: one sends requests through getFromRepository on a plain
 * QNetworkAccessManager to check that close requests do not cut each other, and one hands
 * FinishedAnswer replies to repositoryFailure to table its verdict on heads and bodies.
 */
#include "boxdriver.h"
#include "catalogue/firmwareinfo.h"
#include "catalogue/repositoryrequest.h"
#include "mainwindowprobe.h"
#include "shell/siteaddresses.h"
#include "testenvironment.h"
#include "testrepository.h"
#include "ui_mainwindow.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <cstring>

using State = MainWindowProbe::State;
using Release = TestRepository::Release;
// Registers the types so that they can be QTest data columns.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(TestRepository::Answer)

// When a second request starts, beside the first.
enum class SecondRequest { WhileFirstIsHandled, RightAfterFirst, WhileFirstRuns };
Q_DECLARE_METATYPE(SecondRequest)

namespace {
const QString NetworkTitle = QStringLiteral("Can't connect to firmware repository");
const QString ParseTitle = QStringLiteral("Parse error");
// Box texts as the window words them. ReaderErrorText is followed by the reader's own message, and
// ServerAnsweredText gets the status code with its reason phrase, for example "301 Moved
// Permanently".
const QString ReaderErrorText
    = QStringLiteral("Got bad data from repository, check network settings and try again later:\n");
const QString IncompleteText
    = QStringLiteral("Got bad data from repository, please try again later.");
const QString ServerAnsweredText
    = QStringLiteral("The server answered %1 instead of sending the requested data.");
// Used with QTest::ignoreMessage, which silences this debug line and also fails the test if it
// never comes. Each test that installs it therefore also proves that an answer was dropped.
const QRegularExpression
    DroppedMessage(QStringLiteral("^Dropped a repository answer that no step waits for: "));
// Later than any test waits: the step's own request stays on its way.
constexpr int AnswerNeverInTimeMs = 60000;
// An answer left behind by an ended step comes while the next step waits for its own.
constexpr int LeftOverAnswerMs = 300;
// Three times the left-over delay, so the left-over answer arrives 600 ms before the next step's
// own answer, while that step still waits.
constexpr int NextAnswerMs = 900;
// What the repository sends as the image of release 3, the list's first row.
const QByteArray ImageOfRelease3 = QByteArray::fromHex("0003") + QByteArray(300, 'a');
// Target of the redirecting answers. The tests also serve a list there, so a followed redirection
// would show in the rows and in the repository's requested paths.
const QByteArray RedirectTarget = QByteArrayLiteral("/elsewhere/");
// 16 << 20 is 16 MiB, the size named in the oversized-list box and the most the list reply is
// checked to hold.
constexpr int ListBound = 16 << 20;
// Bound passed to getFromRepository for the short bodies of the connection test.
constexpr int SmallBound = 1024;

QString networkText(const QString &errorString)
{
    // Full text of the network box around an error string.
    return QStringLiteral("Unable to reach the firmware repository:\n%1\n\nPlease try again later.")
        .arg(errorString);
}

// The rows the startup request shows: revisions 3, 1 and 2 in that order, the second being the
// beta.
const QList<Release> FirstList { { 3, false, QStringLiteral("Three"), QStringLiteral("Notes 3") },
                                 { 1, true, QStringLiteral("One"), QStringLiteral("Notes 1") },
                                 { 2, false, QStringLiteral("Two"), QStringLiteral("Notes 2") } };

// A window served by its own repository. The device work and the port poll are detached, so
// the workflow moves only by the repository's answers and the signals the test emits.
struct Catalogue
{
    // The list that answers the startup request; badDocumentsEndInABoxAndRefreshComplete passes
    // broken ones.
    explicit Catalogue(const QByteArray &list = TestRepository::releaseList(FirstList))
        : probe(window)
        , refreshCompleted(&window, MainWindowProbe::refreshComplete)
        , updateFailed(&window, MainWindowProbe::updateFailed)
    {
        // Stops the port poll so that it sends nothing and changes no state during a test.
        probe.portListTimer()->stop();
        // Passing nullptr as the slot removes every connection from entered to the window.
        // Entering these device states then starts no device work, and only emitted probe signals
        // move them on.
        for (State s : { State::QueryBeforeUpdate, State::Updating, State::Querying })
            QObject::disconnect(probe.state(s), &QState::entered, &window, nullptr);
        // The list and the base URL are in place before the startup request leaves. The window is
        // still in State::None after construction, as the first test checks, and the TLS test
        // overrides the URL again at that point.
        repository.putBody(TestRepository::ListPath, list);
        overrideRepositoryBaseUrl(repository.baseUrl());
        // Every reply's error text and its lifetime, seen after the window has handled it.
        QObject::connect(probe.networkManager(), &QNetworkAccessManager::finished, &window,
                         [this](QNetworkReply *reply) {
                             errorStrings << reply->errorString();
                             // The QPointer turns null when the reply is deleted, which is what
                             // repliesReleased waits for.
                             replies << reply;
                         });
    }

    // Revisions of all rows in list order, hidden beta rows included.
    QList<quint32> revisions() const
    {
        QList<quint32> result;
        for (int i = 0; i < probe.ui().listWidget->count(); ++i)
            result << record(i).revision;
        return result;
    }
    FirmwareInfo record(int row) const
    {
        // Each row keeps its FirmwareInfo in a QVariant under the display role.
        return probe.ui().listWidget->item(row)->data(Qt::DisplayRole).value<FirmwareInfo>();
    }
    bool hidden(int row) const { return probe.ui().listWidget->item(row)->isHidden(); }

    bool refreshAndWait()
    {
        probe.ui().btnRefresh->click();
        // True only if the click moved the window straight into Refreshing and the wait then saw
        // Idle. A click that starts no refresh gives false at once.
        return probe.current() == State::Refreshing && probe.waitForState(State::Idle);
    }

    // Apply Update on the row, with the device taken as asked: the image request goes out.
    void startDownload(int row)
    {
        probe.ui().listWidget->setCurrentRow(row);
        // Emitting clicked reaches the window's handler whether or not the button is enabled,
        // unlike click().
        emit probe.ui().btnUpdate->clicked();
        probe.emitSignal(MainWindowProbe::gotDeviceInfo);
    }

    // Sends a request of the window's own kind, as a late or stray answer would arrive.
    void request(const QByteArray &path)
    {
        probe.networkManager()->get(
            QNetworkRequest(repository.baseUrl().resolved(QUrl(QString::fromLatin1(path.mid(1))))));
    }

    bool repliesReleased() const
    {
        // Waits until every reply recorded so far has been deleted. Replies that have not yet
        // finished are not in the list and do not count.
        return waitUntil([this] {
            for (const QPointer<QNetworkReply> &reply : replies) {
                if (reply)
                    return false;
            }
            return true;
        });
    }

    // Members are built in the order declared: the box driver and the repository exist before the
    // window, and the probe and both spies need the window, so this order must stay.
    BoxDriver boxes;
    TestRepository repository;
    MainWindow window;
    MainWindowProbe probe;
    QSignalSpy refreshCompleted;
    QSignalSpy updateFailed;
    // One error string per finished reply, in the order they finished; the startup reply is the
    // first.
    QStringList errorStrings;
    QList<QPointer<QNetworkReply>> replies;
};

// A reply that has finished without error, with the status, head lines ("Name: value") and
// body given, as the toolkit leaves one whose connection closed before the end of its body.
class FinishedAnswer : public QNetworkReply
{
public:
    // The reply is opened for reading and marked finished before anyone sees it, and it never sets
    // an error. error() therefore stays NoError, and only the head and body decide the verdict.
    FinishedAnswer(int status, const QByteArrayList &head, const QByteArray &body)
        : body(body)
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reasonPhrase(status));
        // Each line is split at its first colon into a name and a trimmed value, so a value may
        // itself hold colons, line feeds or carriage returns, which the head rows rely on.
        for (const QByteArray &line : head) {
            const int colon = line.indexOf(':');
            const QByteArray value = line.mid(colon + 1).trimmed();
            // As the toolkit does, which also reads the length it declares. A null value would
            // remove the header; an empty one is a header too.
            setRawHeader(line.left(colon), value.isNull() ? QByteArray("", 0) : value);
        }
        open(QIODevice::ReadOnly);
        setFinished(true);
    }
    // There is nothing in flight to cancel.
    void abort() override { }
    // Sequential like a real network reply, so readers cannot seek in it.
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        // Unread body bytes plus whatever QIODevice has already buffered from readData.
        return body.size() - position + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Copies at most maxSize bytes from the read position and returns 0 once the body is used
        // up.
        const qint64 n = qMin(maxSize, qint64(body.size()) - position);
        memcpy(data, body.constData() + position, size_t(n));
        position += n;
        return n;
    }

private:
    static QByteArray reasonPhrase(int status)
    {
        // Only the statuses the head rows use get their real phrase; any other, 200 included,
        // reads "OK". A 301, for example, appears in the box text as "301 Moved Permanently".
        switch (status) {
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 404:
            return "Not Found";
        default:
            return "OK";
        }
    }

    QByteArray body;
    qint64 position = 0;
};

void verifyWarning(const BoxDriver::Box &box, const QString &title, const QString &text)
{
    // Every box checked here must be a plain-text warning whose single Ok button is also the
    // default, so server text can never render as markup.
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.defaultButton, QMessageBox::Ok);
}
} // namespace

class TestRepositoryClient : public QObject
{
    Q_OBJECT

private slots:
    void startUpRequestFillsTheListInDocumentOrder();
    void refreshReplacesTheRowsAndKeepsTheInstalledMark();
    void failedListRequestKeepsTheRows_data();
    void failedListRequestKeepsTheRows();
    void untrustedCertificateGivesTheNetworkBoxAndNoRows();
    void badDocumentsEndInABoxAndRefreshComplete_data();
    void badDocumentsEndInABoxAndRefreshComplete();
    void answerNoStepAskedForIsDropped_data();
    void answerNoStepAskedForIsDropped();
    void answerLeftByAnEndedStepIsNotTheNextOnes_data();
    void answerLeftByAnEndedStepIsNotTheNextOnes();
    void listFarAboveItsBoundIsAbortedAsItArrives();
    void failedImageRequestEndsTheUpdate();
    void stepEndedBehindTheNetworkBoxGetsNoSignal();
    void leavingTheDownloadHangsUpItsRequest();
    void requestStartedNearAnotherCutsNeither_data();
    void requestStartedNearAnotherCutsNeither();
    void finishedAnswerIsTakenOnlyWholeAndAsItIs_data();
    void finishedAnswerIsTakenOnlyWholeAndAsItIs();
};

void TestRepositoryClient::startUpRequestFillsTheListInDocumentOrder()
{
    Catalogue c;
    // The startup request has not gone out yet; it starts from the event loop that the wait runs.
    QCOMPARE(c.probe.current(), State::None);

    QVERIFY(c.probe.waitForState(State::Idle));

    // Exactly one request, a GET of the list that asks for the answer without a content coding.
    QCOMPARE(c.repository.requests().size(), 1);
    QCOMPARE(c.repository.requests().first().method, QByteArray("GET"));
    QCOMPARE(c.repository.requests().first().path, TestRepository::ListPath);
    QCOMPARE(c.repository.requests().first().header("Accept-Encoding"), "identity");
    // Rows keep document order, not an order by revision.
    QCOMPARE(c.revisions(), (QList<quint32> { 3, 1, 2 }));
    QVERIFY(!c.hidden(0));
    QVERIFY2(c.hidden(1), "beta rows start hidden while the box is unchecked");
    QVERIFY(!c.hidden(2));
    QCOMPARE(c.record(0).summary, QStringLiteral("Three"));
    QCOMPARE(c.record(0).published, QDateTime(QDate(2012, 7, 1), QTime(10, 30)));
    QCOMPARE(c.probe.ui().listWidget->item(2)->toolTip(), QStringLiteral("Notes 2"));
    const QVariant display = c.probe.ui().listWidget->item(0)->data(Qt::DisplayRole);
    // The row's data is a FirmwareInfo itself, not a string made from it.
    QCOMPARE(QMetaType::typeName(display.userType()), "FirmwareInfo");
    QVERIFY(c.boxes.boxes().isEmpty());
    // The startup fetch counts as a completed refresh.
    QCOMPARE(c.refreshCompleted.count(), 1);
    QVERIFY(c.repliesReleased());
}

void TestRepositoryClient::refreshReplacesTheRowsAndKeepsTheInstalledMark()
{
    Catalogue c;
    QVERIFY(c.probe.waitForState(State::Idle));
    // Revision 1 is the beta of FirstList. With it installed, the show-beta box is checked, which
    // the next line asserts before the test unchecks it.
    c.probe.setCurrentFirmware(1);
    QVERIFY(c.probe.ui().checkBoxShowBeta->isChecked());
    c.probe.ui().checkBoxShowBeta->setChecked(false);
    // 65537 is 65536 + 1, so its low 16 bits equal the installed 1, yet its row must not be
    // marked. Revision 1 appears twice, and both of its rows must be marked.
    c.repository.putBody(TestRepository::ListPath,
                         TestRepository::releaseList({ { 1, true, {}, {} },
                                                       { 4, false, {}, {} },
                                                       { 1, true, {}, {} },
                                                       { 65537, false, {}, {} } }));

    QVERIFY(c.refreshAndWait());

    QCOMPARE(c.revisions(), (QList<quint32> { 1, 4, 1, 65537 }));
    QCOMPARE(c.record(0).installed, true);
    QCOMPARE(c.record(1).installed, false);
    QCOMPARE(c.record(2).installed, true);
    QCOMPARE(c.record(3).installed, false);
    QVERIFY2(c.hidden(0) && c.hidden(2), "an installed beta is hidden like any beta");
    QVERIFY2(!c.probe.ui().checkBoxShowBeta->isChecked(), "a refresh never checks the box");
    QCOMPARE(c.probe.getCurrentFirmware(), 1);
    // The startup request and the refresh, nothing more.
    QCOMPARE(c.repository.requests().size(), 2);
    QVERIFY(c.boxes.boxes().isEmpty());
}

void TestRepositoryClient::failedListRequestKeepsTheRows_data()
{
    QTest::addColumn<TestRepository::Answer>("answer");
    QTest::addColumn<bool>("refused");
    // Without byStatus, a part of the toolkit's error, which the box shows; with it, the status
    // that the box names in place of the toolkit's error (it sees none in a redirection).
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("byStatus");

    TestRepository::Answer notFound;
    notFound.status = 404;
    TestRepository::Answer serverError;
    serverError.status = 500;
    serverError.body = TestRepository::releaseList({ { 9, false, {}, {} } });
    TestRepository::Answer cutOff;
    cutOff.body = TestRepository::releaseList(FirstList);
    // The server closes the connection after half of the list's bytes, in the middle of the
    // document.
    cutOff.hangUpAfter = cutOff.body.size() / 2;
    TestRepository::Answer markup;
    markup.status = 404;
    // The reason phrase holds HTML, which must reach the box as plain text.
    markup.reason = "<b>Gone</b> <a href=\"http://example.invalid/\">here</a>";
    TestRepository::Answer moved;
    moved.status = 301;
    moved.location = RedirectTarget;
    moved.body = TestRepository::releaseList({ { 8, false, {}, {} } });
    // A redirection whose page is not a list at all.
    TestRepository::Answer captivePortal;
    captivePortal.status = 302;
    captivePortal.location = RedirectTarget;
    captivePortal.body = "<html><body><form>Log in to use this network</form></body></html>";
    // A 204 has no body and no toolkit error, so the box names its status.
    TestRepository::Answer noContent;
    noContent.status = 204;

    QTest::newRow("404") << notFound << false << QStringLiteral("Not Found") << false;
    QTest::newRow("500 with a list as its body")
        << serverError << false << QStringLiteral("Internal Server Error") << false;
    // A default Answer; for this row the base URL instead points at a port that refuses
    // connections.
    QTest::newRow("connection refused")
        << TestRepository::Answer() << true << QStringLiteral("Connection refused") << false;
    QTest::newRow("body cut off mid-document")
        << cutOff << false << QStringLiteral("Connection closed") << false;
    QTest::newRow("markup in the server's words stays plain text")
        << markup << false << QString::fromLatin1(markup.reason) << false;
    QTest::newRow("301 with a list as its body is neither followed nor read")
        << moved << false << QStringLiteral("301 Moved Permanently") << true;
    QTest::newRow("302 of a captive portal with its page")
        << captivePortal << false << QStringLiteral("302 Found") << true;
    QTest::newRow("204 without a body")
        << noContent << false << QStringLiteral("204 No Content") << true;
}

void TestRepositoryClient::failedListRequestKeepsTheRows()
{
    QFETCH(TestRepository::Answer, answer);
    QFETCH(bool, refused);
    QFETCH(QString, reason);
    QFETCH(bool, byStatus);

    Catalogue c;
    QVERIFY(c.probe.waitForState(State::Idle));
    c.probe.setCurrentFirmware(3);
    c.repository.put(TestRepository::ListPath, answer);
    // A different list waits at the redirect target, so following a redirection would show in the
    // requested paths.
    c.repository.putBody(RedirectTarget, TestRepository::releaseList({ { 9, false, {}, {} } }));
    if (refused)
        overrideRepositoryBaseUrl(TestRepository::refusingUrl());
    // Records the refreshComplete count while the box is open, then closes the box. The count must
    // still be 1 there, so the failed refresh completes only after the box is dismissed.
    int completedWhileBoxOpen = -1;
    c.boxes.handleNext([&](QWidget *box) {
        completedWhileBoxOpen = c.refreshCompleted.count();
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });

    QVERIFY(c.refreshAndWait());

    QCOMPARE(c.boxes.boxes().size(), 1);
    // Two finished replies: the startup list and the failed refresh.
    QCOMPARE(c.errorStrings.size(), 2);
    if (byStatus) {
        verifyWarning(c.boxes.last(), NetworkTitle, networkText(ServerAnsweredText.arg(reason)));
    } else {
        verifyWarning(c.boxes.last(), NetworkTitle, networkText(c.errorStrings.last()));
        // For toolkit errors, the box carries the reply's error string whole; the reason column
        // only needs to appear inside it.
        QVERIFY2(c.errorStrings.last().contains(reason), qPrintable(c.errorStrings.last()));
    }
    QVERIFY(!c.repository.requestedPaths().contains(RedirectTarget));
    QCOMPARE(completedWhileBoxOpen, 1);
    QCOMPARE(c.refreshCompleted.count(), 2);
    QCOMPARE(c.revisions(), (QList<quint32> { 3, 1, 2 }));
    // The rows of the earlier list stay, with revision 3 still marked installed and the beta row
    // still hidden.
    QVERIFY(c.record(0).installed);
    QVERIFY(c.hidden(1));
    QVERIFY(c.repliesReleased());
}

void TestRepositoryClient::untrustedCertificateGivesTheNetworkBoxAndNoRows()
{
    Catalogue c;
    // Set after the window is built but before its startup request leaves, so that request meets
    // the repository's TLS endpoint.
    overrideRepositoryBaseUrl(c.repository.tlsBaseUrl());

    QVERIFY(c.probe.waitForState(State::Idle, 10000));

    QCOMPARE(c.boxes.boxes().size(), 1);
    verifyWarning(c.boxes.last(), NetworkTitle, networkText(c.errorStrings.value(0)));
    QVERIFY2(c.errorStrings.value(0).contains(QLatin1String("SSL handshake failed")),
             qPrintable(c.errorStrings.value(0)));
    // The failing request is the startup one, so no rows were ever filled.
    QCOMPARE(c.probe.ui().listWidget->count(), 0);
    QVERIFY2(c.repository.requests().isEmpty(), "nothing may be sent to an untrusted peer");
    QCOMPARE(c.refreshCompleted.count(), 1);
}

void TestRepositoryClient::badDocumentsEndInABoxAndRefreshComplete_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<quint32>>("revisions");

    const QByteArray good = TestRepository::releaseList(FirstList);
    // 11 is the length of "</firmware>", so firstRelease ends right after the first release,
    // without the closing </releases>.
    const QByteArray firstRelease = good.left(good.indexOf("</firmware>") + 11);
    QTest::newRow("empty body") << QByteArray()
                                << ReaderErrorText + QStringLiteral("Premature end of document.")
                                << QList<quint32>();
    QTest::newRow("cut off after a release keeps it")
        << firstRelease << ReaderErrorText + QStringLiteral("Premature end of document.")
        << QList<quint32> { 3 };
    // Release 5 has published but neither summary nor releaseNotes, and the document closes
    // properly. This gives the incomplete text rather than a reader error.
    QTest::newRow("last release incomplete")
        << QByteArray(firstRelease + "<firmware revision=\"5\"><published/></firmware></releases>")
        << IncompleteText << QList<quint32> { 3 };
    // The same release left open at the end of input: the reader error's text is shown, not the
    // incomplete one.
    QTest::newRow("reader error wins over the incomplete release")
        << QByteArray(firstRelease + "<firmware revision=\"5\"><published/>")
        << ReaderErrorText + QStringLiteral("Premature end of document.") << QList<quint32> { 3 };
    QTest::newRow("10 MB of a summary that never ends")
        << QByteArray("<releases><firmware><published/><summary>" + QByteArray(10 << 20, 'x'))
        << ReaderErrorText + QStringLiteral("Premature end of document.") << QList<quint32>();
    QTest::newRow("deep nesting") << QByteArray("<a>").repeated(100000)
                                  << ReaderErrorText + QStringLiteral("Premature end of document.")
                                  << QList<quint32>();
    QByteArray bomb
        = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    for (char level = 'b'; level <= 'j'; ++level) {
        bomb += "<!ENTITY " + QByteArray(1, level) + " \""
            + ("&" + QByteArray(1, char(level - 1)) + ";").repeated(10) + "\">";
    }
    bomb += "]><r><firmware revision=\"1\"><published/><summary>&j;</summary></firmware></r>";
    QTest::newRow("entity-expansion bomb") << bomb
                                           << ReaderErrorText
            + QStringLiteral("Entity expands to more characters than the entity expansion limit.")
                                           << QList<quint32>();
    // Its reader message is not fixed, so the text column is empty and only the box's prefix is
    // checked.
    QTest::newRow("random bytes") << QByteArray::fromHex("9f00e1c2ff3c3e26263b00a5") << QString()
                                  << QList<quint32>();
}

void TestRepositoryClient::badDocumentsEndInABoxAndRefreshComplete()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(QList<quint32>, revisions);

    // The broken body answers the startup request.
    Catalogue c(body);
    QVERIFY(c.probe.waitForState(State::Idle, 10000));

    QCOMPARE(c.boxes.boxes().size(), 1);
    if (text.isEmpty()) {
        // With no fixed text, the box must still start with the reader-error prefix and add some
        // message after it.
        QVERIFY(c.boxes.last().text.startsWith(ReaderErrorText));
        QVERIFY(c.boxes.last().text.size() > ReaderErrorText.size());
    } else {
        verifyWarning(c.boxes.last(), ParseTitle, text);
    }
    QCOMPARE(c.revisions(), revisions);
    QCOMPARE(c.refreshCompleted.count(), 1);
    QVERIFY(c.repliesReleased());
}

void TestRepositoryClient::answerNoStepAskedForIsDropped_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("status");

    // Every state, each with a successful and with a failing stray answer.
    for (State s : { State::Idle, State::Refreshing, State::QueryBeforeUpdate, State::Downloading,
                     State::Updating, State::Querying }) {
        QTest::addRow("answer in %s", stateName(s)) << s << 200;
        QTest::addRow("failure in %s", stateName(s)) << s << 404;
    }
}

void TestRepositoryClient::answerNoStepAskedForIsDropped()
{
    QFETCH(State, state);
    QFETCH(int, status);

    Catalogue c;
    QVERIFY(c.probe.waitForState(State::Idle));
    // The step's own request, where it has one, is still on its way.
    TestRepository::Answer late;
    // Both the list and the image of release 3 take 60 s, so whichever request the chosen state
    // makes stays pending while the stray arrives.
    late.delayMs = AnswerNeverInTimeMs;
    late.body = TestRepository::releaseList({ { 7, false, {}, {} } });
    c.repository.put(TestRepository::ListPath, late);
    c.repository.put(TestRepository::imagePath(3), late);
    // Row 0 is release 3, so an update asks for imagePath(3).
    c.probe.ui().listWidget->setCurrentRow(0);
    // Drives the window into the chosen state: the refresh button, the info button, or the update
    // button. After the update button, gotDeviceInfo follows for Downloading and Updating, and
    // firmwareDownloaded follows for Updating as well; QueryBeforeUpdate stops after the button.
    if (state == State::Refreshing) {
        c.probe.ui().btnRefresh->click();
    } else if (state == State::Querying) {
        emit c.probe.ui().btnGetInfo->clicked();
    } else if (state != State::Idle) {
        emit c.probe.ui().btnUpdate->clicked();
        if (state != State::QueryBeforeUpdate)
            c.probe.emitSignal(MainWindowProbe::gotDeviceInfo);
        if (state == State::Updating)
            c.probe.emitSignal(MainWindowProbe::firmwareDownloaded);
    }
    QCOMPARE(c.probe.current(), state);
    TestRepository::Answer answer;
    answer.status = status;
    answer.body = TestRepository::releaseList({ { 8, false, {}, {} } });
    // The stray answer carries a list of revision 8, which would replace the rows if it were taken
    // as the list.
    c.repository.put("/stray", answer);
    bool strayFinished = false;
    // Connected after the Catalogue's handler and the window's, so by the time strayFinished is
    // set, the window has already handled the reply.
    QObject::connect(c.probe.networkManager(), &QNetworkAccessManager::finished, &c.window,
                     [&strayFinished](QNetworkReply *reply) {
                         strayFinished |= reply->url().path() == QLatin1String("/stray");
                     });
    QTest::ignoreMessage(QtDebugMsg, DroppedMessage);

    c.request("/stray");
    QVERIFY(waitUntil([&strayFinished] { return strayFinished; }));

    QVERIFY(c.boxes.boxes().isEmpty());
    QCOMPARE(c.revisions(), (QList<quint32> { 3, 1, 2 }));
    // The firmware file stays closed, so the stray body was not taken as an image either.
    QVERIFY(!c.probe.firmwareFile().isOpen());
    QCOMPARE(c.probe.current(), state);
    QCOMPARE(c.refreshCompleted.count(), 1);
    QCOMPARE(c.updateFailed.count(), 0);
    QVERIFY(c.repliesReleased());
}

void TestRepositoryClient::answerLeftByAnEndedStepIsNotTheNextOnes_data()
{
    QTest::addColumn<int>("leftOverStatus");
    QTest::addColumn<bool>("nextIsRefresh");

    QTest::newRow("image, then a refresh") << 200 << true;
    QTest::newRow("image, then another download") << 200 << false;
    QTest::newRow("failure, then a refresh") << 503 << true;
    QTest::newRow("failure, then another download") << 503 << false;
}

void TestRepositoryClient::answerLeftByAnEndedStepIsNotTheNextOnes()
{
    QFETCH(int, leftOverStatus);
    QFETCH(bool, nextIsRefresh);

    Catalogue c;
    QVERIFY(c.probe.waitForState(State::Idle));
    // The download of release 3 is unplugged away; the repository answers it while the next
    // step waits for its own, slower answer.
    TestRepository::Answer leftOver;
    // The image of release 3 answers after 300 ms, either with a body or with a 503.
    leftOver.status = leftOverStatus;
    leftOver.body = ImageOfRelease3;
    leftOver.delayMs = LeftOverAnswerMs;
    c.repository.put(TestRepository::imagePath(3), leftOver);
    c.startDownload(0);
    // Waits until the request has reached the repository, so its answer really is on its way when
    // the step ends.
    QVERIFY(waitUntil(
        [&c] { return c.repository.requestedPaths().contains(TestRepository::imagePath(3)); }));
    // tarnvaleGone ends the download at once; the state is already Idle on the next line.
    c.probe.emitSignal(MainWindowProbe::tarnvaleGone);
    QCOMPARE(c.probe.current(), State::Idle);

    TestRepository::Answer next;
    next.delayMs = NextAnswerMs;
    if (nextIsRefresh) {
        // A list of only 5 and 4, told apart both from the left-over image and from FirstList.
        next.body = TestRepository::releaseList({ { 5, false, {}, {} }, { 4, false, {}, {} } });
        c.repository.put(TestRepository::ListPath, next);
        QVERIFY(c.refreshAndWait());
        QCOMPARE(c.revisions(), (QList<quint32> { 5, 4 }));
        QCOMPARE(c.refreshCompleted.count(), 2);
    } else {
        // A body other than ImageOfRelease3, so the file shows which answer it got.
        next.body = QByteArray::fromHex("0002") + QByteArray(200, 'b');
        c.repository.put(TestRepository::imagePath(2), next);
        c.startDownload(2);
        QVERIFY(c.probe.waitForState(State::Updating));
        // The file is read from its start, so its whole content must equal this image, with
        // nothing of the left-over one.
        QVERIFY(c.probe.firmwareFile().seek(0));
        QCOMPARE(c.probe.firmwareFile().readAll(), next.body);
    }
    QVERIFY(c.boxes.boxes().isEmpty());
    QCOMPARE(c.updateFailed.count(), 0);
    QVERIFY(c.repliesReleased());
}

void TestRepositoryClient::listFarAboveItsBoundIsAbortedAsItArrives()
{
    Catalogue c;
    QVERIFY(c.probe.waitForState(State::Idle));
    // Announced as the 1.2 GB that once took the program down; a little over the bound is
    // sent, then nothing more: only a reply cut off as it arrives lets the refresh end.
    TestRepository::Answer huge;
    // The body sent is 64 KiB above the bound, and the announced size is 1200 MiB. With stall set,
    // the server then sends nothing more, so the reply never finishes by itself.
    huge.body = QByteArray(ListBound + 64 * 1024, 'x');
    huge.announcedSize = Q_INT64_C(1200) << 20;
    huge.stall = true;
    c.repository.put(TestRepository::ListPath, huge);
    c.probe.ui().btnRefresh->click();
    // What the list reply holds while it arrives.
    qint64 mostHeld = 0;
    // The click creates the list reply at once as a child of the manager, so it can be found here
    // before any data arrives.
    for (QNetworkReply *reply : c.probe.networkManager()->findChildren<QNetworkReply *>()) {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&mostHeld, reply] {
            mostHeld = qMax(mostHeld, reply->bytesAvailable());
        });
    }

    QVERIFY(c.probe.waitForState(State::Idle, 10000));

    QCOMPARE(c.boxes.boxes().size(), 1);
    verifyWarning(c.boxes.last(), NetworkTitle,
                  networkText(QStringLiteral("The release list is larger than 16 MiB and was not "
                                             "read.")));
    // The reply was aborted, which the toolkit reports as "Operation canceled", while the box
    // names the bound.
    QCOMPARE(c.errorStrings.last(), QStringLiteral("Operation canceled"));
    // The reply may hold at most one byte over the bound, the byte that shows the bound is passed.
    QVERIFY2(mostHeld <= ListBound + 1, qPrintable(QString::number(mostHeld)));
    QCOMPARE(c.revisions(), (QList<quint32> { 3, 1, 2 }));
    // The startup fetch plus the aborted refresh.
    QCOMPARE(c.refreshCompleted.count(), 2);
    QVERIFY(c.repliesReleased());
}

void TestRepositoryClient::failedImageRequestEndsTheUpdate()
{
    Catalogue c;
    QVERIFY(c.probe.waitForState(State::Idle));
    int failedWhileBoxOpen = -1;
    bool deadlineRunningUnderBox = true;
    // While the box is open, updateFailed must not have been emitted yet, and no QTimer under the
    // network manager may be active.
    c.boxes.handleNext([&](QWidget *box) {
        failedWhileBoxOpen = c.updateFailed.count();
        deadlineRunningUnderBox = false;
        for (QTimer *timer : c.probe.networkManager()->findChildren<QTimer *>())
            deadlineRunningUnderBox |= timer->isActive();
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });

    // Nothing was put at the image path of release 3, and the test expects that request to fail.
    c.startDownload(0);

    QVERIFY(c.probe.waitForState(State::Idle));
    QCOMPARE(c.repository.requestedPaths().last(), TestRepository::imagePath(3));
    QCOMPARE(c.boxes.boxes().size(), 1);
    verifyWarning(c.boxes.last(), NetworkTitle, networkText(c.errorStrings.last()));
    QCOMPARE(failedWhileBoxOpen, 0);
    QVERIFY2(!deadlineRunningUnderBox, "a box may stay open longer than a request may last");
    QCOMPARE(c.updateFailed.count(), 1);
    QCOMPARE(c.revisions(), (QList<quint32> { 3, 1, 2 }));
    QVERIFY(c.repliesReleased());
}

void TestRepositoryClient::stepEndedBehindTheNetworkBoxGetsNoSignal()
{
    Catalogue c;
    QVERIFY(c.probe.waitForState(State::Idle));
    // The device goes away while the box about the failed download is open.
    c.boxes.handleNext([&c](QWidget *box) {
        // tarnvaleGone ends the step while the box is still open, before it is dismissed.
        c.probe.emitSignal(MainWindowProbe::tarnvaleGone);
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });
    QTest::ignoreMessage(QtDebugMsg, DroppedMessage);

    c.startDownload(0);

    // Two finished replies: the startup list and the failed image request.
    QVERIFY(waitUntil([&c] { return c.replies.size() == 2; }));
    QCOMPARE(c.boxes.boxes().size(), 1);
    QCOMPARE(c.probe.current(), State::Idle);
    // The step had already ended when the box closed, so no updateFailed is emitted for it.
    QCOMPARE(c.updateFailed.count(), 0);
    QVERIFY(c.repliesReleased());
}

void TestRepositoryClient::leavingTheDownloadHangsUpItsRequest()
{
    Catalogue c;
    QVERIFY(c.probe.waitForState(State::Idle));
    const QByteArray imagePath = TestRepository::imagePath(3);
    TestRepository::Answer held;
    held.body = ImageOfRelease3;
    // held keeps the connection open without an answer, so the reply is still running when the
    // step ends.
    held.held = true;
    c.repository.put(imagePath, held);
    c.startDownload(0);
    // heldOpen counts the connections the repository holds open at that path.
    QVERIFY(waitUntil([&] { return c.repository.heldOpen(imagePath) == 1; }));
    QTest::ignoreMessage(QtDebugMsg, DroppedMessage);

    c.probe.emitSignal(MainWindowProbe::tarnvaleGone);

    // Ended with its step, not left to bring its answer later...
    QCOMPARE(c.replies.size(), 2);
    QCOMPARE(c.errorStrings.last(), QStringLiteral("Operation canceled"));
    // ...and the repository sees the connection closed before it has answered.
    QVERIFY(waitUntil([&] { return c.repository.heldOpen(imagePath) == 0; }));
    QVERIFY(c.boxes.boxes().isEmpty());
    QCOMPARE(c.probe.current(), State::Idle);
    QCOMPARE(c.updateFailed.count(), 0);
    QVERIFY(c.repliesReleased());
}

// Every request goes out on a connection of its own, whatever the connections that earlier
// answers kept open: starting one must not cut another that the manager still runs or that
// has just started.
void TestRepositoryClient::requestStartedNearAnotherCutsNeither_data()
{
    QTest::addColumn<SecondRequest>("when");
    QTest::newRow("started while the answer before it is handled")
        << SecondRequest::WhileFirstIsHandled;
    QTest::newRow("started from the event loop right after an answer")
        << SecondRequest::RightAfterFirst;
    QTest::newRow("started while another is on its way") << SecondRequest::WhileFirstRuns;
}

void TestRepositoryClient::requestStartedNearAnotherCutsNeither()
{
    QFETCH(SecondRequest, when);

    // A repository and a manager of its own; no window takes part.
    TestRepository repository;
    overrideRepositoryBaseUrl(repository.baseUrl());
    TestRepository::Answer first;
    first.body = "first";
    // keepAlive leaves each connection open after its answer, so the manager could reuse it for
    // the next request.
    first.keepAlive = true;
    // Only the WhileFirstRuns row holds the first answer back, until release() is called.
    first.held = when == SecondRequest::WhileFirstRuns;
    TestRepository::Answer second;
    second.body = "second";
    second.keepAlive = true;
    repository.put("/first", first);
    repository.put("/second", second);
    QNetworkAccessManager manager;
    // Each answer's body, or its error, by its path.
    QHash<QString, QByteArray> answers;
    const auto sendSecond = [&manager] { getFromRepository(&manager, "second", SmallBound); };
    QObject::connect(&manager, &QNetworkAccessManager::finished, &manager,
                     [&](QNetworkReply *reply) {
                         // A failed reply is recorded as its error text, so a cut request shows up
                         // as something other than its body.
                         reply->deleteLater();
                         answers.insert(reply->url().path(),
                                        reply->error() == QNetworkReply::NoError
                                            ? reply->readAll()
                                            : reply->errorString().toUtf8());
                         if (reply->url().path() != QLatin1String("/first"))
                             return;
                         // Depending on the row, the second request starts inside this handler or
                         // from the event loop just after it.
                         if (when == SecondRequest::WhileFirstIsHandled)
                             sendSecond();
                         else if (when == SecondRequest::RightAfterFirst)
                             QTimer::singleShot(0, &manager, sendSecond);
                     });

    getFromRepository(&manager, "first", SmallBound);
    if (when == SecondRequest::WhileFirstRuns) {
        // Sends the second request while the first is held unanswered, and releases the first only
        // once the second has its answer.
        QVERIFY(waitUntil([&] { return repository.heldOpen("/first") == 1; }));
        sendSecond();
        QVERIFY(waitUntil([&] { return answers.contains(QStringLiteral("/second")); }));
        repository.release("/first");
    }

    QVERIFY2(waitUntil([&] { return answers.size() == 2; }),
             qPrintable(QStringList(answers.keys()).join(QLatin1Char(' '))));
    QCOMPARE(answers.value(QStringLiteral("/first")), QByteArray("first"));
    QCOMPARE(answers.value(QStringLiteral("/second")), QByteArray("second"));
    // Exactly two requests, in order: neither was sent again after being cut.
    QCOMPARE(repository.requestedPaths(), (QList<QByteArray> { "/first", "/second" }));
}

// The toolkit can finish an answer whose connection closed early as complete, without error;
// the head is what tells. That race does not come on demand, so such finished answers are made
// here and the verdict on them is tabled.
void TestRepositoryClient::finishedAnswerIsTakenOnlyWholeAndAsItIs_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArrayList>("head");
    // received is the number of 'x' bytes in the body. failure is the expected text, empty when
    // the answer is accepted.
    QTest::addColumn<int>("received");
    QTest::addColumn<bool>("image"); // an image must declare its length, the list need not
    QTest::addColumn<QString>("failure");

    const QString brokeOff = QStringLiteral("The answer broke off after %1 of its %2 bytes.");
    const QString encoded
        = QStringLiteral("The answer came encoded as \"%1\", which this program does not read.");
    const QString transferCoded = QStringLiteral(
        "The answer came in the transfer coding \"%1\", which this program does not read.");
    const QString unreadableLength = QStringLiteral(
        "The answer declared its length as \"%1\", which is not a number of bytes.");
    const QString noLength = QStringLiteral("The image came without a declared length, so an "
                                            "image cut short could not be told from a whole one.");
    const QString besideLength
        = QStringLiteral("The answer declared a length beside the transfer coding \"%1\", so "
                         "where it ends could not be told.");
    const QString notWhole = QStringLiteral(
        "The answer declared the range \"%1\", which is not the whole of its body.");
    const QString rangeWithoutLength
        = QStringLiteral("The answer declared the range \"%1\" without a length, so whether it "
                         "is the whole of its body could not be told.");
    const QString unreadableHead = QStringLiteral("The answer's head could not be read.");
    const QByteArray length1000 = "Content-Length: 1000";
    const QByteArray longCoding = "x-" + QByteArray(60, 'z');

    QTest::newRow("whole body") << 200 << QByteArrayList { length1000 } << 1000 << false
                                << QString();
    // 999 of a declared 1000 bytes: the text names both numbers.
    QTest::newRow("one byte short")
        << 200 << QByteArrayList { length1000 } << 999 << false << brokeOff.arg(999).arg(1000);
    QTest::newRow("nothing of a declared body") << 200 << QByteArrayList { "Content-Length: 200" }
                                                << 0 << false << brokeOff.arg(0).arg(200);
    QTest::newRow("empty body declared empty")
        << 200 << QByteArrayList { "Content-Length: 0" } << 0 << false << QString();
    // The list may come without a length, so 200 bytes with none are accepted.
    QTest::newRow("list without a length") << 200 << QByteArrayList() << 200 << false << QString();
    QTest::newRow("more than declared")
        << 200 << QByteArrayList { "Content-Length: 100" } << 200 << false
        << QStringLiteral("The answer held 200 bytes where it declared 100.");
    // Only 10 of 1000 bytes came, yet the 301 is named rather than the short body.
    QTest::newRow("a cut redirection names its status first")
        << 301 << QByteArrayList { length1000 } << 10 << false
        << ServerAnsweredText.arg(QStringLiteral("301 Moved Permanently"));
    // A 206 is refused by its status even with a range and a length that match the body.
    QTest::newRow("a part of the body is no answer")
        << 206 << QByteArrayList { "Content-Range: bytes 0-999/2000", length1000 } << 1000 << true
        << ServerAnsweredText.arg(QStringLiteral("206 Partial Content"));
    QTest::newRow("an error page in gzip names its status")
        << 404 << QByteArrayList { "Content-Encoding: gzip", length1000 } << 1000 << true
        << ServerAnsweredText.arg(QStringLiteral("404 Not Found"));

    // Content codings are compared without regard to case or surrounding blanks, and identity or
    // an empty value means no coding.
    QTest::newRow("content coding IDENTITY in capitals is the answer as it is")
        << 200 << QByteArrayList { "Content-Encoding: IDENTITY", length1000 } << 1000 << true
        << QString();
    QTest::newRow("content coding identity between blanks is the answer as it is")
        << 200 << QByteArrayList { "Content-Encoding:  identity \t", length1000 } << 1000 << true
        << QString();
    QTest::newRow("an empty content coding is the answer as it is")
        << 200 << QByteArrayList { "Content-Encoding: ", length1000 } << 1000 << true << QString();
    // The coding "x-" plus 60 'z' is 62 characters long; the box gets only the first 40.
    QTest::newRow("a long content coding is shown cut to 40 characters")
        << 200 << QByteArrayList { "Content-Encoding: " + longCoding, length1000 } << 1000 << true
        << encoded.arg(QString::fromLatin1(longCoding.left(40)));

    // Accepted: the toolkit removes a single chunked framing itself, and the list needs no length.
    QTest::newRow("chunked alone is taken off by the toolkit")
        << 200 << QByteArrayList { "Transfer-Encoding: chunked" } << 200 << false << QString();
    QTest::newRow("chunked and identity in any case")
        << 200 << QByteArrayList { "Transfer-Encoding: Chunked, IDENTITY" } << 200 << false
        << QString();
    // The header value is shown whole, as received.
    QTest::newRow("chunked twice leaves one framing in the body")
        << 200 << QByteArrayList { "Transfer-Encoding: chunked, chunked" } << 200 << false
        << transferCoded.arg(QStringLiteral("chunked, chunked"));
    QTest::newRow("gzip under chunked")
        << 200 << QByteArrayList { "Transfer-Encoding: gzip, chunked", length1000 } << 1000 << true
        << transferCoded.arg(QStringLiteral("gzip, chunked"));

    QTest::newRow("a length with a sign")
        << 200 << QByteArrayList { "Content-Length: +1000" } << 1000 << true
        << unreadableLength.arg(QStringLiteral("+1000"));
    // Twenty nines are above the largest 64-bit unsigned value, 18446744073709551615.
    QTest::newRow("a length beyond 64 bits")
        << 200 << QByteArrayList { "Content-Length: 99999999999999999999" } << 1000 << true
        << unreadableLength.arg(QStringLiteral("99999999999999999999"));
    QTest::newRow("two lengths joined")
        << 200 << QByteArrayList { "Content-Length: 1000, 1000" } << 1000 << false
        << unreadableLength.arg(QStringLiteral("1000, 1000"));
    // An empty value shows as empty quotes.
    QTest::newRow("an empty length") << 200 << QByteArrayList { "Content-Length: " } << 1000
                                     << false << unreadableLength.arg(QString());

    // A length beside a chunked coding leaves the end undecided; the header value is shown as
    // received, case and all.
    QTest::newRow("chunked beside a length")
        << 200 << QByteArrayList { "Transfer-Encoding: chunked", length1000 } << 1000 << false
        << besideLength.arg(QStringLiteral("chunked"));
    QTest::newRow("chunked and identity beside a length")
        << 200 << QByteArrayList { "Transfer-Encoding: identity, Chunked", length1000 } << 1000
        << true << besideLength.arg(QStringLiteral("identity, Chunked"));
    // identity alone beside a length is accepted.
    QTest::newRow("identity beside a length is the answer as it is")
        << 200 << QByteArrayList { "Transfer-Encoding: identity", length1000 } << 1000 << true
        << QString();

    // A range of bytes 0-999 out of 2000 on a 200 is only part of the body.
    QTest::newRow("a range of the first half on a 200")
        << 200 << QByteArrayList { "Content-Range: bytes 0-999/2000", length1000 } << 1000 << true
        << notWhole.arg(QStringLiteral("bytes 0-999/2000"));
    // The range covers all 2000 bytes, but the declared length is 1000, so the two do not agree.
    QTest::newRow("a range of the whole that the length does not match")
        << 200 << QByteArrayList { "Content-Range: bytes 0-1999/2000", length1000 } << 1000 << true
        << notWhole.arg(QStringLiteral("bytes 0-1999/2000"));
    // An unknown total, written *, never counts as whole.
    QTest::newRow("a range of the whole of an unknown length")
        << 200 << QByteArrayList { "Content-Range: bytes 0-999/*", length1000 } << 1000 << true
        << notWhole.arg(QStringLiteral("bytes 0-999/*"));
    // Without a declared length, a range cannot be checked against the body.
    QTest::newRow("a range without a length cannot be told whole")
        << 200 << QByteArrayList { "Content-Range: bytes 0-199/200" } << 200 << false
        << rangeWithoutLength.arg(QStringLiteral("bytes 0-199/200"));
    // For an image, the range is named before the missing length.
    QTest::newRow("a range of an image without a length is named before the missing length")
        << 200 << QByteArrayList { "Content-Range: bytes 0-199/200" } << 200 << true
        << rangeWithoutLength.arg(QStringLiteral("bytes 0-199/200"));
    // Against an unreadable length, the range would be told as one without a length.
    QTest::newRow("an unreadable length is named before a range")
        << 200 << QByteArrayList { "Content-Length: 0x3e8", "Content-Range: bytes 0-999/1000" }
        << 1000 << true << unreadableLength.arg(QStringLiteral("0x3e8"));
    // The unit is matched in any case and the trailing blank is dropped; 0-999 of 1000, with a
    // length of 1000, is the whole body.
    QTest::newRow("a range of the whole is the answer")
        << 200 << QByteArrayList { "Content-Range: Bytes 0-999/1000 ", length1000 } << 1000 << true
        << QString();

    // The following rows hold bytes that a head line may not contain, and each is named as an
    // unreadable head.
    QTest::newRow("a line without a colon joined to the next name")
        << 200 << QByteArrayList { length1000, "X-Junk\r\nTransfer-Encoding: chunked" } << 1000
        << true << unreadableHead;
    QTest::newRow("a bare carriage return in a value")
        << 200 << QByteArrayList { length1000, "X-Note: b\rContent-Encoding: gzip" } << 1000 << true
        << unreadableHead;
    QTest::newRow("a blank in a name")
        << 200 << QByteArrayList { length1000, "X Note: b" } << 1000 << true << unreadableHead;
    QTest::newRow("a control character in a value")
        << 200 << QByteArrayList { length1000, QByteArray("X-Note: a\0b", 12) } << 1000 << true
        << unreadableHead;
    QTest::newRow("a DEL in a value")
        << 200 << QByteArrayList { length1000, "X-Note: a\x7f" } << 1000 << true << unreadableHead;
    // Named by another check, the control character would reach the box.
    QTest::newRow("an unreadable head is named before the coding that it garbles")
        << 200 << QByteArrayList { length1000, "Transfer-Encoding: gzip\x01" } << 1000 << true
        << unreadableHead;
    // The status is checked before the head, so the 404 is named despite the joined line.
    QTest::newRow("an error status is named before an unreadable head")
        << 404 << QByteArrayList { "X-Junk\nContent-Encoding: gzip", length1000 } << 1000 << true
        << ServerAnsweredText.arg(QStringLiteral("404 Not Found"));
    QTest::newRow("a name of every mark, a tab and text beyond ASCII in values are read")
        << 200 << QByteArrayList { length1000, "X!#$%&'*+-.^_`|~09az: a\tb", "X-Name: caf\xc3\xa9" }
        << 1000 << true << QString();
    // Only Set-Cookie may hold a line feed, the joiner the toolkit puts between several cookies.
    QTest::newRow("cookies that the toolkit joined with a line feed are read")
        << 200 << QByteArrayList { length1000, "Set-Cookie: a=1\nb=2" } << 1000 << true
        << QString();
    QTest::newRow("a line feed outside cookies is a joined line")
        << 200 << QByteArrayList { length1000, "X-Note: a=1\nb=2" } << 1000 << true
        << unreadableHead;

    QTest::newRow("image with its length")
        << 200 << QByteArrayList { length1000 } << 1000 << true << QString();
    QTest::newRow("image without a length") << 200 << QByteArrayList() << 1000 << true << noLength;
    // A chunked image has no length either and is refused the same way.
    QTest::newRow("chunked image without a length")
        << 200 << QByteArrayList { "Transfer-Encoding: chunked" } << 1000 << true << noLength;
}

void TestRepositoryClient::finishedAnswerIsTakenOnlyWholeAndAsItIs()
{
    QFETCH(int, status);
    QFETCH(QByteArrayList, head);
    QFETCH(int, received);
    QFETCH(bool, image);
    QFETCH(QString, failure);

    // A body of received 'x' bytes; only its size plays a part.
    const FinishedAnswer answer(status, head, QByteArray(received, 'x'));
    // An image must declare its length, while the list is checked against a length only when it
    // has one. An empty failure string means the answer is taken.
    QCOMPARE(
        repositoryFailure(&answer, image ? DeclaredLength::Required : DeclaredLength::Optional),
        failure);
}

TARNVALE_TEST_MAIN(TestRepositoryClient)
#include "tst_repositoryclient.moc"
