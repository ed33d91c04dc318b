#pragma once

#include <QMainWindow>
#include <QMap>
#include <QNetworkReply>
#include <QPointer>
#include <QStateMachine>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include "device/queryreply.h"
#include "ui_settings.h"

class QCloseEvent;
class QListWidgetItem;
class QNetworkAccessManager;
class QSerialPort;
class QSettings;
class QState;
class QTimer;
class QWidget;
class Ui_MainWindow;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The device's answers to an update, as the device numbers them.
    enum ErrorCodes {
        Crc32Failed = 1,
        FlashWriteFailed = 2,
        UpdateCorruptOrTooBig = 3,
        UpdateCorrupt = 4,
        UpdateCorruptOrIncorrectProduct = 5,
        UpdateCorruptOrIncorrectRevision = 6,
    };

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    void closeEvent(QCloseEvent *event) override;

signals:
    void gotDeviceInfo();
    void updateFailed();
    void deviceUpdated();
    void refreshComplete();
    void firmwareDownloaded();
    void tarnvaleGone();

private slots:
    void browse();
    void refresh();
    void networkDataReady(QNetworkReply *reply);
    void setShowBeta(bool visible);
    void selectedFirmwareChanged(QListWidgetItem *current, QListWidgetItem *);
    void serialPortNameChanged();
    void enableInteraction();
    void disableInteraction();
    void getDeviceInfo();
    void downloadFirmware();
    void updateDevice();
    void readSerialPort();
    void sendNextPacket();
    void serialTimedOut();
    void refreshSerialPortList();
    void loadProxySettings();
    void saveProxySettings();
    void doneWithFirmware();

private:
    void setupUi();
    void setupStateMachine();
    // What a change of the ports calls: enableInteraction(), in idle only.
    void enableInteractionWhenIdle();
    void loadSettings();
    void saveSettings();
    // Writes the store's file now; tells the user, once a run, when it cannot be written.
    void reportUnwrittenSettings(QSettings &settings);
    // Exit of a step that asks the repository: its request ends with it.
    void endRepositoryRequest();
    void refreshDataReady(QNetworkReply *reply);
    unsigned short getCurrentFirmware();
    void setCurrentFirmware(unsigned short revision);
    void firmwareFileReady(QNetworkReply *reply);
    void setupProxy();
    // Stores the proxy form, hides its window and applies the proxy; returns why the password
    // will not be there at the next start, or an empty text.
    QString storeProxySettings();
    // A port object for serialPort, with the window as parent, prepared and with its input
    // going to readSerialPort(): the first one and each one that replaces it.
    QSerialPort *newSerialPort();
    bool openSelectedPort();
    void parseGetInfoResponse();
    void parseUpdateResponse();
    void fillErrorStringMaps();

    Ui_MainWindow *ui;
    Ui_Settings settingsUi;
    QWidget *settingsWindow;
    bool usingLocalFile;
    QString pendingPortName;
    QStringList knownPortNames;
    QTemporaryFile firmwareFile;
    QStateMachine stateMachine;
    QState *idleState = nullptr;
    QState *refreshingState = nullptr;
    QState *workingState = nullptr;
    QState *queryBeforeUpdateState = nullptr;
    QState *downloadingState = nullptr;
    QState *updatingState = nullptr;
    QState *queryingState = nullptr;
    QMap<MainWindow::ErrorCodes, QString> errorTitles;
    QMap<MainWindow::ErrorCodes, QString> errorTexts;
    QTimer *serialTimeoutTimer;
    // Ends a device answer that has not come whole in time however often bytes arrive: each
    // arrival starts serialTimeoutTimer again, so a device that trickles bytes would hold the
    // window for ever. It bounds the query reply from the question and the update verdict from
    // the last image byte (the upload itself is paced by the program, not the device).
    QTimer *answerDeadlineTimer;
    QTimer *packetTimer;
    QTimer *portListTimer;
    // The device's verdict line while an update runs.
    QString responseBuffer;
    QueryReply queryReply;
    // The image's bytes not yet handed to the port during an upload.
    qint64 imageBytesUnsent = 0;
    QSerialPort *serialPort;
    QNetworkAccessManager *networkManager;
    // The repository request of the running step: the list while refreshing, the image while
    // downloading. Only its answer is read; any other is left over from a step that has ended.
    QPointer<QNetworkReply> repositoryRequest;
    bool unwrittenSettingsReported = false;

    // Tests reach the workflow's inner state through this one probe.
    friend class MainWindowProbe;
};
