/*
 * Shows a rich-text message box with the support mail link, carrying the service code, appended to
 * its text.
 */
#include "supportbox.h"

#include "device/supportlink.h"
#include "shell/messageboxes.h"

void showSupportBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                    const QString &text, const QString &mailSubject, const QString &serviceCode)
{
    showRichTextBox(parent, icon, title, text + supportMailLink(mailSubject, serviceCode));
}
