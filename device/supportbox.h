#pragma once

#include <QMessageBox>

class QString;
class QWidget;

// A rich-text box whose text ends with the support mail link; the subject comes
// percent-encoded.
void showSupportBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                    const QString &text, const QString &mailSubject, const QString &serviceCode);
