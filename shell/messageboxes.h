#pragma once

#include <QMessageBox>

class QString;
class QWidget;

// The window's modal boxes, each built and shown in one call, for every part of the program.

// Plain-text warnings: they carry file and port names and error strings from the network,
// the file system and the XML reader, which must not turn into markup.
// The Ok button alone.
void showPlainWarning(QWidget *parent, const QString &title, const QString &text);
// The given buttons, none of them the default; returns the one clicked (Escape answers the
// one that rejects).
QMessageBox::StandardButton askPlainWarning(QWidget *parent, const QString &title,
                                            const QString &text,
                                            QMessageBox::StandardButtons buttons);

// A box whose text is markup: text from outside (the device, a node name) must be escaped
// with toHtmlEscaped() before it goes in. Without buttons the toolkit shows its single OK.
// Returns the button that closed the box.
QMessageBox::StandardButton
showRichTextBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                QMessageBox::StandardButtons buttons = QMessageBox::NoButton,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
