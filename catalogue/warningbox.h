#pragma once

#include <QMessageBox>

class QString;
class QWidget;

// Modal warnings whose text is always shown as plain text: they carry file names and error
// strings from the network, the file system and the XML reader, which must not turn into
// markup.

// The Ok button alone.
void showPlainWarning(QWidget *parent, const QString &title, const QString &text);
// The given buttons, none of them the default; returns the one clicked (Escape answers the
// one that rejects).
QMessageBox::StandardButton askPlainWarning(QWidget *parent, const QString &title,
                                            const QString &text,
                                            QMessageBox::StandardButtons buttons);
// The box for a repository that could not be reached, with the reason.
void showNetworkWarning(QWidget *parent, const QString &reason);
