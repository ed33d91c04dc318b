/*
 * Shows modal rich-text message boxes. showSupportBox reuses showRichTextBox with its default
 * buttons and appends the support mail link to the text.
 */
#include "devicebox.h"

#include "device/supportlink.h"

QMessageBox::StandardButton showRichTextBox(QWidget *parent, QMessageBox::Icon icon,
                                            const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::RichText);
    // NoButton means no default is set, which leaves the toolkit's own choice.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void showSupportBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                    const QString &text, const QString &mailSubject, const QString &serviceCode)
{
    showRichTextBox(parent, icon, title, text + supportMailLink(mailSubject, serviceCode));
}
