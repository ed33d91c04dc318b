#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The device link's rich-text boxes, each built and shown modally in one call, with the
// window as parent. Their texts are markup: text from outside (the device, a node name) must
// be escaped with toHtmlEscaped() before it goes in.

// Without buttons the toolkit shows its single OK. Returns the button that closed the box.
QMessageBox::StandardButton
showRichTextBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                QMessageBox::StandardButtons buttons = QMessageBox::NoButton,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A box whose text ends with the support mail link; the subject comes percent-encoded.
void showSupportBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                    const QString &text, const QString &mailSubject, const QString &serviceCode);
