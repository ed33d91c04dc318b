/*
 * Builds each box on the stack, sets its text format and runs it modally with exec(), returning
 * the button that closed it where the caller asks for one.
 */
#include "messageboxes.h"

void showPlainWarning(QWidget *parent, const QString &title, const QString &text)
{
    // Ok is both the only button and the default, so Return closes the box.
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

QMessageBox::StandardButton askPlainWarning(QWidget *parent, const QString &title,
                                            const QString &text,
                                            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // exec() yields the standard button that was clicked, cast back to its enum.
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton showRichTextBox(QWidget *parent, QMessageBox::Icon icon,
                                            const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::RichText);
    // NoButton, the default argument, leaves the default button unset.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
