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

    // The ttyS ports with a number first, then the rfcomm, ttyACM and ttyUSB ports, each
    // group in name order; the bare node names, nothing filtered or added.
    static QStringList portNames();
    // What to open for a port name: a bare name lives in the device folder, a name that
    // begins with "/" is a path already.
    static QString portPath(const QString &portName);
};

// The port name in a chooser entry: the text between parentheses when it holds one, else
// the whole text.
QString portNameFromChooserText(const QString &text);
