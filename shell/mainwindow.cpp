#include "mainwindow.h"

#include "catalogue/firmwaredelegate.h"
#include "shell/builtinicon.h"
#include "shell/fieldwidth.h"
#include "shell/listkeys.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QTimer>

namespace {
constexpr int SerialTimeoutMs = 30000;
// The longest wait for a whole device answer: the query reply, counted from the question, and
// the verdict, counted from the last image byte. A device is silent until it answers (the 30 s
// silence time-out bounds that), and a reply or verdict of a few hundred bytes at most takes
// under half a second at 9600 baud; 60 s thus ends only an answer that keeps coming without
// ending.
constexpr int AnswerDeadlineMs = 60000;
constexpr int PacketIntervalMs = 25;
constexpr int PortPollIntervalMs = 250;
const char GearIcon[] = ":/pics/Gear.png";
const char RefreshIcon[] = ":/pics/112_RefreshArrow_Green_24x24_72.png";
// The widest port the proxy form takes: five digits.
const char WidestPort[] = "65535";
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
    , settingsWindow(new QWidget)
    , usingLocalFile(false)
{
    settingsUi.setupUi(settingsWindow);
    // In its cell the port field would be squeezed below four digits ("1080" read as "080").
    reserveWidthFor(settingsUi.lineEditPort, QLatin1String(WidestPort));
    settingsWindow->setWindowIcon(builtInIcon(QString::fromLatin1(GearIcon)));
    settingsWindow->hide();

    serialTimeoutTimer = new QTimer(this);
    answerDeadlineTimer = new QTimer(this);
    packetTimer = new QTimer(this);
    portListTimer = new QTimer(this);
    serialPort = newSerialPort();
    networkManager = new QNetworkAccessManager(this);
    connect(networkManager, &QNetworkAccessManager::finished, this, &MainWindow::networkDataReady);

    fillErrorStringMaps();
    setupUi();
    setupStateMachine();
    loadSettings();

    connect(serialTimeoutTimer, &QTimer::timeout, this, &MainWindow::serialTimedOut);
    connect(answerDeadlineTimer, &QTimer::timeout, this, &MainWindow::serialTimedOut);
    connect(packetTimer, &QTimer::timeout, this, &MainWindow::sendNextPacket);
    connect(portListTimer, &QTimer::timeout, this, &MainWindow::refreshSerialPortList);

    serialTimeoutTimer->setSingleShot(true);
    serialTimeoutTimer->setInterval(SerialTimeoutMs);
    answerDeadlineTimer->setSingleShot(true);
    answerDeadlineTimer->setInterval(AnswerDeadlineMs);
    // Precise timers keep the upload close to its 25 ms pacing; coarse ones drift by up to 5%.
    packetTimer->setTimerType(Qt::PreciseTimer);
    packetTimer->setInterval(PacketIntervalMs);
    portListTimer->setInterval(PortPollIntervalMs);
    portListTimer->start();
    // The first scan as soon as the event loop runs: the chooser is filled in the window's
    // first frames instead of a poll interval later.
    QTimer::singleShot(0, this, &MainWindow::refreshSerialPortList);
}

// The settings are saved where the run is ended (closeEvent, the reboot after an update),
// never here: a box from saving would run an event loop inside a window being torn down.
MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::setupUi()
{
    ui->setupUi(this);
    // Set here rather than by the form, which would read them through QIcon::addFile.
    ui->btnRefresh->setIcon(builtInIcon(QString::fromLatin1(RefreshIcon)));
    ui->btnSettings->setIcon(builtInIcon(QString::fromLatin1(GearIcon)));
    ui->lblWhat->hide();
    ui->progressBar->hide();
    setWindowTitle(windowTitle() + QLatin1Char(' ') + QApplication::applicationVersion());

    // Lives as long as the process, like the settings window.
    ui->listWidget->setItemDelegate(new FirmwareDelegate(nullptr));

    connect(ui->btnBrowse, &QPushButton::clicked, this, &MainWindow::browse);
    connect(ui->btnSettings, &QPushButton::clicked, settingsWindow, &QWidget::show);
    connect(ui->listWidget, &QListWidget::currentItemChanged, this,
            &MainWindow::selectedFirmwareChanged);
    // A click on the row that the focus made current selects it without changing the current
    // row: Apply Update follows the selection too.
    connect(ui->listWidget, &QListWidget::itemSelectionChanged, this,
            [this] { selectedFirmwareChanged(ui->listWidget->currentItem(), nullptr); });
    startKeysAtFirstRow(ui->listWidget);
    connect(ui->checkBoxShowBeta, &QCheckBox::toggled, this, &MainWindow::setShowBeta);
    connect(ui->comboBoxSerialPort, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::serialPortNameChanged);
    connect(settingsUi.btnSave, &QPushButton::clicked, this, &MainWindow::saveProxySettings);
    connect(settingsUi.btnCancel, &QPushButton::clicked, this, &MainWindow::loadProxySettings);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveSettings();
    event->accept();
}
