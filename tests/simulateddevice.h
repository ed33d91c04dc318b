#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <termios.h>

#include <memory>

// A tarnvale on a real pseudo-terminal, for the tests. The program reaches it through a
// node in the test's device folder (a symlink to the pty's slave side, "ttyACM0" unless
// told otherwise), opens it with QSerialPort like any serial port and speaks the device
// protocol to it byte for byte.
//
// The device runs on a thread of its own, not on the GUI thread: the program drains its
// writes with a blocking wait, and a pty holds only 12-14 KB, so a device that needed the
// GUI thread's event loop to read would deadlock against a full pty. Every method may be
// called from the test's thread at any time; the device records what it receives and acts
// on it by itself.
//
// What it speaks:
// - the 76-byte query (five questions, each ended by CR): answered with the reply the test
//   set, in one write or in pieces with pauses in between, or not at all;
// - "ZOMGFIRMWARES!\r": the following bytes are the image; once the expected number of
//   image bytes arrived it sends the verdict the test set (or stays silent);
// - "PLZ2BOOT\r": counted;
// - any other line ended by CR: answered "WAT?\n".
class SimulatedDevice
{
public:
    static constexpr char DefaultNodeName[] = "ttyACM0";

    // Creates the pty and the node in the folder (by default the test's device folder).
    explicit SimulatedDevice(const QString &nodeName = QString::fromLatin1(DefaultNodeName),
                             const QString &folder = QString());
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice &) = delete;
    SimulatedDevice &operator=(const SimulatedDevice &) = delete;

    bool isReady() const;
    QString nodeName() const;

    // A reply of the given lines, each ended by a line feed.
    static QByteArray replyOf(const QStringList &lines);
    // The reply of a sound device: hardware D, bootloader 1492, firmware 101, serial
    // 0123456789ABCDEF00112233445566, not write-protected unless asked.
    static QByteArray typicalReply(bool writeProtected = false);
    // Bytes cut into pieces of the given size.
    static QList<QByteArray> piecesOf(const QByteArray &bytes, int pieceSize);

    // How the query is answered from now on. Pieces go out as separate writes, gapMs apart,
    // so that the program reads them one by one.
    void setQueryReply(const QByteArray &reply);
    void setQueryReplyPieces(const QList<QByteArray> &pieces, int gapMs);
    void setSilent(bool silent);
    // On the next query: the node is removed and the pty closed, as when unplugged.
    void setVanishOnQuery(bool vanish);

    // The upload: after the start line, imageSize bytes make the image, then the verdict
    // line goes out; an empty verdict means the device stays silent.
    void setUploadAnswer(qint64 imageSize, const QByteArray &verdict);
    // The same with the verdict in pieces, sent as separate writes gapMs apart.
    void setUploadAnswerPieces(qint64 imageSize, const QList<QByteArray> &verdict, int gapMs);

    // Sends bytes unasked, now. Any amount: what the pty does not take yet waits in the device.
    void send(const QByteArray &bytes);
    // Stops talking: what waits to be sent is dropped.
    void dropUnsent();
    // Unplugs now: the node is removed and the pty closed.
    void vanish();
    bool hasVanished() const;
    // Bytes queued for the program that the pty has not taken yet.
    qint64 bytesWaitingToBeSent() const;

    QByteArray received() const;
    int queriesReceived() const;
    QByteArray image() const;
    QList<int> imageReadSizes() const;
    int uploadsStarted() const;
    int rebootRequests() const;
    // The line settings in force on the pty, as the program set them.
    termios lineSettings() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
