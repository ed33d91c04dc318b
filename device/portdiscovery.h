#pragma once

#include <QString>
#include <QStringList>

// The computer's serial ports, found as device nodes of one folder. The folder is /dev;
// tests point it at a folder of their own so that they never see the machine's real ports.
class PortDiscovery
{
public:
    static QString deviceFolder();
    static void setDeviceFolder(const QString &folder);

    // The character devices (or links to one) named ttyS and a number first, then those
    // named rfcomm, ttyACM or ttyUSB and anything after; each group in name order, names
    // compared case-sensitively. The bare node names, nothing added.
    static QStringList portNames();
    // What to open for a port name: a bare name lives in the device folder, a name that
    // begins with "/" is a path already.
    static QString portPath(const QString &portName);
};

// The port name in a chooser entry. A scanned name stands as it is, parentheses and all (a
// node may be named so); any other text names the port between its first "(" and the ")"
// after it, or is the name itself.
QString portNameFromChooserText(const QString &text, const QStringList &scannedNames);
