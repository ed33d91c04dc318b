#include "boxdriver.h"
#include "catalogue/firmwareinfo.h"
#include "catalogue/proxyconfig.h"
#include "devicebench.h"
#include "mainwindowprobe.h"
#include "proxyprocess.h"
#include "shell/siteaddresses.h"
#include "simulateddevice.h"
#include "testenvironment.h"
#include "testrepository.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <signal.h>

using Kind = ProxyProcess::Kind;
using State = MainWindowProbe::State;
using Release = TestRepository::Release;
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(QNetworkProxy::ProxyType)

namespace {
const QString ProxyUser = QStringLiteral("alice");
const QString ProxyPassword = QStringLiteral("Tr0ub4dor-3x");
const QString Loopback = QStringLiteral("127.0.0.1");
const QString NetworkTitle = QStringLiteral("Can't connect to firmware repository");
const QList<Release> Releases { { 3, false, QStringLiteral("Three"), QStringLiteral("Notes 3") },
                                { 2, false, QStringLiteral("Two"), QStringLiteral("Notes 2") } };
const QList<quint32> ListedRevisions { 3, 2 };
// The release in the list's first row and its image, which the device takes for an update.
constexpr int ImageRow = 0;
constexpr quint32 ImageRevision = 3;
constexpr int ImageSize = 4096;
const QByteArray Image = testImage(ImageSize);
const char ImageDownloadedMessage[] = "Firmware file downloaded: 4096 bytes";
const QString SuccessTitle = QStringLiteral("Success!");
constexpr int FetchLimitMs = 10000;

QString networkText(const QString &errorString)
{
    return QStringLiteral("Unable to reach the firmware repository:\n%1\n\nPlease try again later.")
        .arg(errorString);
}

// How often the proxy's log shows a request for this path so far. tinyproxy logs each request,
// and Qt sends each one twice (its credentials go only with the answer to the 407 challenge);
// microsocks logs each connection it makes to the repository, whatever the path.
int timesThrough(ProxyProcess &proxy, quint16 serverPort, const QByteArray &path)
{
    return proxy.log().count(proxy.logLineFor(serverPort, path));
}

// Whether every request reached the repository asking for its answer as it is.
bool allAskForIdentity(const TestRepository &repository)
{
    for (const TestRepository::Request &request : repository.requests()) {
        if (request.header("Accept-Encoding") != "identity")
            return false;
    }
    return true;
}

// Where the repository saw each request come from: a proxy connects from an address of its
// own, a direct request from 127.0.0.1.
QList<QHostAddress> peersSeen(const TestRepository &repository)
{
    QList<QHostAddress> peers;
    for (const TestRepository::Request &request : repository.requests())
        peers << request.peer;
    return peers;
}

// One run of the updater, made from the settings file as it stands. The release list goes
// the window's own way (start-up request, Refresh) through the proxy that the settings give
// it; boxes are answered with OK and kept.
struct Run
{
    Run()
        : probe(window)
    {
        probe.portListTimer()->stop();
        // Each reply's error text, seen after the window has handled it.
        QObject::connect(probe.networkManager(), &QNetworkAccessManager::finished, &window,
                         [this](QNetworkReply *reply) { errorStrings << reply->errorString(); });
    }

    Ui_Settings &form() const { return probe.settingsUi(); }

    // Lets the start-up list request finish, with or without error.
    bool startUp() const { return probe.waitForState(State::Idle, FetchLimitMs); }

    // Clicks Refresh in idleState and lets the list request finish.
    bool refresh() const
    {
        if (probe.current() != State::Idle)
            return false;
        probe.ui().btnRefresh->click();
        return probe.current() == State::Refreshing
            && probe.waitForState(State::Idle, FetchLimitMs);
    }

    QList<quint32> listedRevisions() const
    {
        QList<quint32> revisions;
        for (int i = 0; i < probe.ui().listWidget->count(); ++i)
            revisions << probe.ui()
                             .listWidget->item(i)
                             ->data(Qt::DisplayRole)
                             .value<FirmwareInfo>()
                             .revision;
        return revisions;
    }

    // Fills in the network settings as a user would and presses Save. Returns the boxes seen
    // so far, which are then forgotten: none but those that Save brought up (without a Secret
    // Service, the one that says the password is not kept).
    QList<BoxDriver::Box> saveProxy(const ProxyProcess &proxy, quint16 port,
                                    const QString &password)
    {
        form().groupBoxNetworkProxy->setChecked(true);
        form().comboBoxProxyType->setCurrentText(proxy.typeText());
        form().lineEditHost->setText(Loopback);
        form().lineEditPort->setText(QString::number(port));
        form().lineEditUsername->setText(ProxyUser);
        form().lineEditPassword->setText(password);
        form().btnSave->click();
        const QList<BoxDriver::Box> told = boxes.boxes();
        boxes.clear();
        return told;
    }

    // Apply Update for the release in the row, to the device in the port chooser: the window
    // asks the device, downloads the image through its network manager and sends it to the
    // device, whose success box is answered No.
    bool updateFromRow(SimulatedDevice &device, int row) const
    {
        probe.refreshSerialPortList();
        if (probe.ui().comboBoxSerialPort->currentText() != device.nodeName())
            return false;
        device.setUploadAnswer(Image.size(), "OK\n");
        probe.ui().listWidget->setCurrentRow(row);
        return applyUpdate(probe);
    }

    // The same for the list's first row, whose image the repository sends.
    bool updateFromFirstRow(SimulatedDevice &device) const
    {
        QTest::ignoreMessage(QtDebugMsg, ImageDownloadedMessage);
        return updateFromRow(device, ImageRow);
    }

    BoxDriver boxes;
    MainWindow window;
    MainWindowProbe probe;
    QStringList errorStrings;
};

int typeIndex(Kind kind)
{
    // The order of the type chooser: "SOCKS 5", then "HTTP".
    return kind == Kind::Http ? 1 : 0;
}

// The settings file as an earlier version left it: a proxy with its password in the clear.
void writeClearTextProxySettings(Kind kind, quint16 port, const QString &user = ProxyUser,
                                 const QString &password = ProxyPassword)
{
    writeSettingsFile("[proxy]\nenabled=true\ntype=" + QByteArray::number(typeIndex(kind))
                      + "\nhost=127.0.0.1\nport=" + QByteArray::number(port)
                      + "\nusername=" + user.toUtf8() + "\npassword=" + password.toUtf8() + "\n");
}

QString storedPassword()
{
    return QSettings().value(QStringLiteral("proxy/password")).toString();
}

// The settings file holds the password in no form that a reader could turn back.
bool settingsFileHidesPassword()
{
    QFile file(settingsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    const QByteArray password = ProxyPassword.toUtf8();
    for (const QByteArray &form : { password, password.toBase64(), password.toHex(),
                                    password.toHex().toUpper(), password.toPercentEncoding() }) {
        if (content.contains(form))
            return false;
    }
    return true;
}

// What the Secret Service holds for this application, as another program would ask for it.
QString passwordInSecretService()
{
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 { QStringLiteral("lookup"), QStringLiteral("application"),
                   QStringLiteral("Ombrevik/tarnvale updater") });
    lookup.waitForFinished();
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

qint64 secretServicePid()
{
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
              { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                QStringLiteral("string:org.freedesktop.secrets") });
    ask.waitForFinished();
    const auto match = QRegularExpression(QStringLiteral("uint32 (\\d+)"))
                           .match(QString::fromLatin1(ask.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

const char NeedsKeyring[] = "needs the private keyring (tst_proxy_with_keyring)";
const char NeedsNoSecretService[] = "only without a Secret Service (tst_proxy)";
} // namespace

class TestProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void proxyFromTheForm_data();
    void proxyFromTheForm();
    void portFieldShowsFiveDigits();
    void requestsGoThroughTheProxy_data();
    void requestsGoThroughTheProxy();
    void failingProxyGivesANetworkError_data();
    void failingProxyGivesANetworkError();
    void answerBehindAnInterimOneAnswersNoLaterRequest_data();
    void answerBehindAnInterimOneAnswersNoLaterRequest();
    void cancelAfterAnEditKeepsTheStoredProxy();
    void uncheckingTheGroupGoesDirect();
    void passwordIsKeptInTheSecretServiceOnly();
    void clearTextPasswordMovesToTheSecretService();
    void emptyPasswordClearsTheSecret();
    void withoutSecretServiceNothingIsWrittenInTheClear();
    // Last: a service that let a call time out is not asked again in this process.
    void unansweringSecretServiceIsNotWaitedFor();

private:
    TestRepository repository;
};

void TestProxy::initTestCase()
{
    overrideRepositoryBaseUrl(repository.baseUrl());
    repository.putBody(TestRepository::ListPath, TestRepository::releaseList(Releases));
    repository.putBody(TestRepository::imagePath(ImageRevision), Image);
}

void TestProxy::init()
{
    removeSettingsFile();
    repository.clearRequests();
}

void TestProxy::proxyFromTheForm_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QNetworkProxy::ProxyType>("expectedType");
    QTest::addColumn<int>("expectedPort");

    const QString http = QStringLiteral("HTTP");
    const QString socks = QStringLiteral("SOCKS 5");
    QTest::newRow("unchecked group follows the application-wide proxy")
        << false << http << "3128" << QNetworkProxy::DefaultProxy << 0;
    QTest::newRow("the text HTTP gives an HTTP proxy")
        << true << http << "3128" << QNetworkProxy::HttpProxy << 3128;
    QTest::newRow("the text SOCKS 5 gives a SOCKS 5 proxy")
        << true << socks << "1080" << QNetworkProxy::Socks5Proxy << 1080;
    QTest::newRow("lower-case http is SOCKS 5") << true << "http"
                                                << "8080" << QNetworkProxy::Socks5Proxy << 8080;
    QTest::newRow("no current type is SOCKS 5")
        << true << QString() << "1080" << QNetworkProxy::Socks5Proxy << 1080;
    QTest::newRow("letters give port 0") << true << http << "80a" << QNetworkProxy::HttpProxy << 0;
    QTest::newRow("an empty port gives port 0")
        << true << http << QString() << QNetworkProxy::HttpProxy << 0;
    QTest::newRow("65535 is the highest port")
        << true << socks << "65535" << QNetworkProxy::Socks5Proxy << 65535;
    QTest::newRow("above 65535 gives port 0, not a wrapped-around port")
        << true << socks << "65616" << QNetworkProxy::Socks5Proxy << 0;
}

void TestProxy::proxyFromTheForm()
{
    QFETCH(bool, enabled);
    QFETCH(QString, type);
    QFETCH(QString, port);
    QFETCH(QNetworkProxy::ProxyType, expectedType);
    QFETCH(int, expectedPort);

    ProxyForm form;
    form.enabled = enabled;
    form.type = type;
    form.host = QStringLiteral(" proxy.lan ");
    form.port = port;
    form.user = ProxyUser;
    form.password = ProxyPassword;
    const QNetworkProxy proxy = proxyFromForm(form);
    QCOMPARE(proxy.type(), expectedType);
    QCOMPARE(int(proxy.port()), expectedPort);
    if (!enabled) {
        QCOMPARE(proxy, QNetworkProxy());
        return;
    }
    QCOMPARE(proxy.hostName(), form.host);
    QCOMPARE(proxy.user(), ProxyUser);
    QCOMPARE(proxy.password(), ProxyPassword);
}

void TestProxy::portFieldShowsFiveDigits()
{
    writeSettingsFile("[proxy]\nenabled=true\nport=65535\n");
    Run run;
    QWidget *window = run.probe.settingsWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QLineEdit *port = run.form().lineEditPort;
    QCOMPARE(port->text(), QStringLiteral("65535"));

    // With the cursor after the last digit, as after typing, a field too narrow for the text
    // scrolls its first digits out of view. Painting settles the scrolling.
    auto cursorLeft
        = [port] { return port->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(); };
    port->end(false);
    window->grab();
    port->home(false);
    const int firstDigitWhileAtEnd = cursorLeft();
    window->grab();
    QCOMPARE(firstDigitWhileAtEnd, cursorLeft());
}

void TestProxy::requestsGoThroughTheProxy_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("storedBeforeStart");
    QTest::newRow("HTTP through tinyproxy, stored: the start-up request") << Kind::Http << true;
    QTest::newRow("HTTP through tinyproxy, saved while running: Refresh") << Kind::Http << false;
    QTest::newRow("SOCKS 5 through microsocks, stored: the start-up request")
        << Kind::Socks5 << true;
    QTest::newRow("SOCKS 5 through microsocks, saved while running: Refresh")
        << Kind::Socks5 << false;
}

void TestProxy::requestsGoThroughTheProxy()
{
    QFETCH(Kind, kind);
    QFETCH(bool, storedBeforeStart);
    ProxyProcess proxy(kind, ProxyUser, ProxyPassword);
    QVERIFY2(proxy.start(), "the proxy did not start");
    const quint16 server = repository.port();
    if (storedBeforeStart)
        writeClearTextProxySettings(kind, proxy.port());
    Run run;
    QVERIFY(run.startUp());
    if (!storedBeforeStart) {
        // The start-up request went direct; the saved proxy is in force for the next one.
        QCOMPARE(timesThrough(proxy, server, TestRepository::ListPath), 0);
        run.saveProxy(proxy, proxy.port(), ProxyPassword);
        QVERIFY(!run.probe.settingsWindow()->isVisible());
        run.probe.ui().listWidget->clear();
        repository.clearRequests();
        QVERIFY(run.refresh());
    }

    QCOMPARE(run.listedRevisions(), ListedRevisions);
    QVERIFY(run.boxes.boxes().isEmpty());
    QCOMPARE(repository.requestedPaths(), QList<QByteArray>({ TestRepository::ListPath }));
    QCOMPARE(peersSeen(repository), QList<QHostAddress>({ ProxyProcess::outgoingAddress() }));
    QVERIFY(timesThrough(proxy, server, TestRepository::ListPath) > 0);
    QVERIFY(allAskForIdentity(repository));

    // The image takes the same way, downloaded for an update of the device.
    const QByteArray imagePath = TestRepository::imagePath(ImageRevision);
    const int imageBefore = timesThrough(proxy, server, imagePath);
    repository.clearRequests();
    SimulatedDevice device;
    QVERIFY(run.updateFromFirstRow(device));
    QCOMPARE(run.boxes.boxes().size(), 1);
    QCOMPARE(run.boxes.last().title, SuccessTitle);
    QCOMPARE(device.image(), Image);
    QCOMPARE(repository.requestedPaths(), QList<QByteArray>({ imagePath }));
    QCOMPARE(peersSeen(repository), QList<QHostAddress>({ ProxyProcess::outgoingAddress() }));
    QVERIFY(timesThrough(proxy, server, imagePath) > imageBefore);
    QVERIFY(allAskForIdentity(repository));
}

void TestProxy::failingProxyGivesANetworkError_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("proxyListening");
    QTest::newRow("HTTP proxy refuses a wrong password") << Kind::Http << true;
    QTest::newRow("SOCKS 5 proxy refuses a wrong password") << Kind::Socks5 << true;
    QTest::newRow("closed HTTP proxy port") << Kind::Http << false;
    QTest::newRow("closed SOCKS 5 proxy port") << Kind::Socks5 << false;
}

void TestProxy::failingProxyGivesANetworkError()
{
    QFETCH(Kind, kind);
    QFETCH(bool, proxyListening);
    ProxyProcess proxy(kind, ProxyUser, ProxyPassword);
    if (proxyListening)
        QVERIFY2(proxy.start(), "the proxy did not start");
    Run run;
    QVERIFY(run.startUp());
    QCOMPARE(run.listedRevisions(), ListedRevisions);
    run.saveProxy(proxy, proxyListening ? proxy.port() : ProxyProcess::unusedPort(),
                  QStringLiteral("wrong-password"));
    repository.clearRequests();
    run.errorStrings.clear();

    QVERIFY(run.refresh());

    QCOMPARE(run.boxes.boxes().size(), 1);
    QCOMPARE(run.errorStrings.size(), 1);
    const BoxDriver::Box box = run.boxes.last();
    QCOMPARE(box.title, NetworkTitle);
    QCOMPARE(box.text, networkText(run.errorStrings.first()));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY(repository.requests().isEmpty());
    QCOMPARE(run.listedRevisions(), ListedRevisions);
}

// A proxy keeps the connection after a 103 and passes on what the repository writes there
// later: the final answer to the request that the 103 ended, which must not answer the next.
void TestProxy::answerBehindAnInterimOneAnswersNoLaterRequest_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("user");
    QTest::newRow("HTTP proxy with a user") << Kind::Http << ProxyUser;
    QTest::newRow("HTTP proxy without a user") << Kind::Http << QString();
    QTest::newRow("SOCKS 5 proxy with a user") << Kind::Socks5 << ProxyUser;
}

void TestProxy::answerBehindAnInterimOneAnswersNoLaterRequest()
{
    QFETCH(Kind, kind);
    QFETCH(QString, user);
    const QString password = user.isEmpty() ? QString() : ProxyPassword;
    ProxyProcess proxy(kind, user, password);
    QVERIFY2(proxy.start(), "the proxy did not start");
    writeClearTextProxySettings(kind, proxy.port(), user, password);
    const QByteArray otherPath = TestRepository::imagePath(Releases.at(1).revision);
    TestRepository::Answer otherImage;
    otherImage.body = QByteArray(ImageSize, 'o');
    repository.put(otherPath,
                   TestRepository::interimBefore(TestRepository::EarlyHints, otherImage));
    const int leftBefore = repository.writtenAfterPause();
    Run run;
    QVERIFY(run.startUp());
    SimulatedDevice device;

    QVERIFY(run.updateFromRow(device, 1));
    QCOMPARE(run.boxes.boxes().size(), 1);
    QCOMPARE(run.boxes.last().text,
             networkText(QStringLiteral(
                 "The server answered 103 Early Hints instead of sending the requested data.")));
    QVERIFY(waitUntil([&] { return repository.writtenAfterPause() == leftBefore + 1; }));
    run.boxes.clear();
    repository.clearRequests();
    const QByteArray imagePath = TestRepository::imagePath(ImageRevision);
    const int imageBefore = timesThrough(proxy, repository.port(), imagePath);

    QVERIFY(run.updateFromFirstRow(device));

    QCOMPARE(device.image(), Image);
    QCOMPARE(run.boxes.boxes().size(), 1);
    QCOMPARE(run.boxes.last().title, SuccessTitle);
    QCOMPARE(repository.requestedPaths(), QList<QByteArray>({ imagePath }));
    QCOMPARE(peersSeen(repository), QList<QHostAddress>({ ProxyProcess::outgoingAddress() }));
    QVERIFY(timesThrough(proxy, repository.port(), imagePath) > imageBefore);
    repository.remove(otherPath);
}

void TestProxy::cancelAfterAnEditKeepsTheStoredProxy()
{
    ProxyProcess proxy(Kind::Http, ProxyUser, ProxyPassword);
    QVERIFY2(proxy.start(), "the proxy did not start");
    writeClearTextProxySettings(Kind::Http, proxy.port());
    Run run;
    QVERIFY(run.startUp());
    const int before = timesThrough(proxy, repository.port(), TestRepository::ListPath);
    QVERIFY(before > 0);
    run.probe.settingsWindow()->show();
    run.form().lineEditPort->setText(QString::number(ProxyProcess::unusedPort()));
    run.form().lineEditPassword->setText(QStringLiteral("wrong-password"));
    run.form().btnCancel->click();

    QVERIFY(!run.probe.settingsWindow()->isVisible());
    QCOMPARE(run.form().lineEditPort->text(), QString::number(proxy.port()));
    QCOMPARE(run.form().lineEditPassword->text(), ProxyPassword);
    run.probe.ui().listWidget->clear();
    QVERIFY(run.refresh());
    QVERIFY(run.boxes.boxes().isEmpty());
    QCOMPARE(run.listedRevisions(), ListedRevisions);
    QVERIFY(timesThrough(proxy, repository.port(), TestRepository::ListPath) > before);
}

void TestProxy::uncheckingTheGroupGoesDirect()
{
    ProxyProcess proxy(Kind::Http, ProxyUser, ProxyPassword);
    QVERIFY2(proxy.start(), "the proxy did not start");
    writeClearTextProxySettings(Kind::Http, proxy.port());
    Run run;
    QVERIFY(run.startUp());
    const quint16 server = repository.port();
    const QByteArray imagePath = TestRepository::imagePath(ImageRevision);
    const int listBefore = timesThrough(proxy, server, TestRepository::ListPath);
    QVERIFY(listBefore > 0);
    const int imageBefore = timesThrough(proxy, server, imagePath);

    run.form().groupBoxNetworkProxy->setChecked(false);
    run.form().btnSave->click();
    QCOMPARE(run.probe.networkManager()->proxy(), QNetworkProxy());
    run.probe.ui().listWidget->clear();
    repository.clearRequests();
    QVERIFY(run.refresh());
    QCOMPARE(run.listedRevisions(), ListedRevisions);
    QCOMPARE(repository.requestedPaths(), QList<QByteArray>({ TestRepository::ListPath }));
    repository.clearRequests();
    SimulatedDevice device;
    QVERIFY(run.updateFromFirstRow(device));
    QCOMPARE(device.image(), Image);
    QCOMPARE(repository.requestedPaths(), QList<QByteArray>({ imagePath }));
    QCOMPARE(peersSeen(repository), QList<QHostAddress>({ QHostAddress(QHostAddress::LocalHost) }));
    QCOMPARE(timesThrough(proxy, server, TestRepository::ListPath), listBefore);
    QCOMPARE(timesThrough(proxy, server, imagePath), imageBefore);
    // The fields are kept for the next time the group is checked.
    QCOMPARE(QSettings().value(QStringLiteral("proxy/host")).toString(), Loopback);
}

void TestProxy::passwordIsKeptInTheSecretServiceOnly()
{
    if (!privateSecretServiceRunning())
        QSKIP(NeedsKeyring);
    ProxyProcess proxy(Kind::Http, ProxyUser, ProxyPassword);
    QVERIFY2(proxy.start(), "the proxy did not start");
    {
        Run run;
        QVERIFY(run.saveProxy(proxy, proxy.port(), ProxyPassword).isEmpty());
        run.window.close();
    }
    QVERIFY(settingsFileHidesPassword());
    QVERIFY(!storedPassword().isEmpty());
    QCOMPARE(passwordInSecretService(), ProxyPassword);

    // The start-up request takes the password from the store: tinyproxy lets it through.
    Run next;
    QCOMPARE(next.form().lineEditPassword->text(), ProxyPassword);
    QVERIFY(next.startUp());
    QCOMPARE(next.listedRevisions(), ListedRevisions);
    QVERIFY(timesThrough(proxy, repository.port(), TestRepository::ListPath) > 0);
}

void TestProxy::clearTextPasswordMovesToTheSecretService()
{
    if (!privateSecretServiceRunning())
        QSKIP(NeedsKeyring);
    writeClearTextProxySettings(Kind::Http, 1080);
    {
        Run run;
        QCOMPARE(run.form().lineEditPassword->text(), ProxyPassword);
        QCOMPARE(run.probe.networkManager()->proxy().password(), ProxyPassword);
        run.form().btnSave->click();
        QVERIFY(settingsFileHidesPassword());
        QCOMPARE(passwordInSecretService(), ProxyPassword);
    }
    Run next;
    QCOMPARE(next.form().lineEditPassword->text(), ProxyPassword);
}

void TestProxy::emptyPasswordClearsTheSecret()
{
    if (!privateSecretServiceRunning())
        QSKIP(NeedsKeyring);
    ProxyProcess proxy(Kind::Socks5, ProxyUser, ProxyPassword);
    Run run;
    run.saveProxy(proxy, 1080, ProxyPassword);
    QCOMPARE(passwordInSecretService(), ProxyPassword);
    run.form().lineEditPassword->clear();
    run.form().btnSave->click();
    QVERIFY(passwordInSecretService().isEmpty());
    QVERIFY(QSettings().contains(QStringLiteral("proxy/password")));
    QVERIFY(storedPassword().isEmpty());
}

void TestProxy::withoutSecretServiceNothingIsWrittenInTheClear()
{
    if (privateSecretServiceRunning())
        QSKIP(NeedsNoSecretService);
    ProxyProcess proxy(Kind::Http, ProxyUser, ProxyPassword);
    QVERIFY2(proxy.start(), "the proxy did not start");
    {
        Run run;
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^Proxy password not kept: ")));
        const QList<BoxDriver::Box> told = run.saveProxy(proxy, proxy.port(), ProxyPassword);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().title, QStringLiteral("Proxy password not kept"));
        QVERIFY2(told.first().text.startsWith(
                     QStringLiteral("The proxy password is used until the program closes, but "
                                    "it will not be there at the next start: it is never "
                                    "written into the settings file, and the desktop's "
                                    "password store (Secret Service) could not keep it:\n")),
                 qPrintable(told.first().text));
        QCOMPARE(told.first().textFormat, Qt::PlainText);
        QCOMPARE(told.first().icon, QMessageBox::Warning);
        QVERIFY(settingsFileHidesPassword());
        QVERIFY(!QSettings().contains(QStringLiteral("proxy/password")));
        // The password lives on in the form for this run, and the proxy takes it.
        QCOMPARE(run.form().lineEditPassword->text(), ProxyPassword);
        QVERIFY(run.startUp());
        QCOMPARE(run.listedRevisions(), ListedRevisions);
        QVERIFY(timesThrough(proxy, repository.port(), TestRepository::ListPath) > 0);
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^Proxy password not kept: ")));
        run.window.close();
        // Told once, at Save: the save at the end of the run says nothing more.
        QVERIFY(run.boxes.boxes().isEmpty());
    }
    QVERIFY(settingsFileHidesPassword());
    Run next;
    QVERIFY(next.form().lineEditPassword->text().isEmpty());

    // A password that an earlier version stored in the clear is neither lost nor rewritten.
    writeClearTextProxySettings(Kind::Http, proxy.port());
    Run older;
    QCOMPARE(older.form().lineEditPassword->text(), ProxyPassword);
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^Proxy password not kept: ")));
    older.form().btnSave->click();
    QCOMPARE(storedPassword(), ProxyPassword);
    // That password is read again at the next start: nothing to tell.
    QVERIFY(older.boxes.boxes().isEmpty());
}

void TestProxy::unansweringSecretServiceIsNotWaitedFor()
{
    if (!privateSecretServiceRunning())
        QSKIP(NeedsKeyring);
    {
        Run run;
        run.saveProxy(ProxyProcess(Kind::Socks5, ProxyUser, ProxyPassword), 1080, ProxyPassword);
    }
    const QString marker = storedPassword();
    const qint64 service = secretServicePid();
    QVERIFY2(service > 0, "the Secret Service is not on the bus");
    QCOMPARE(::kill(pid_t(service), SIGSTOP), 0);
    // Resumed whatever happens below, so that a failure leaves no stopped service behind.
    struct ResumeOnExit
    {
        pid_t pid;
        ~ResumeOnExit() { ::kill(pid, SIGCONT); }
    } resume { pid_t(service) };

    QElapsedTimer clock;
    clock.start();
    {
        Run run;
        run.window.show();
        run.window.close();
        QVERIFY(run.form().lineEditPassword->text().isEmpty());
    }
    const qint64 elapsedMs = clock.elapsed();
    // Without a limit a call would wait for D-Bus's own 25 s time-out, at start-up and twice
    // at closing; with it, start-up gives up after about a second and closing does not wait.
    QVERIFY2(elapsedMs < 5000, QByteArray::number(elapsedMs));
    // The password that the service still holds is not given up for an empty one.
    QCOMPARE(storedPassword(), marker);
}

TARNVALE_TEST_MAIN(TestProxy)
#include "tst_proxy.moc"
