/*
 * Builds modal warning boxes whose text is forced to plain text. showNetworkWarning wraps
 * showPlainWarning with the repository title and puts the reason into a fixed message.
 */
#include "warningbox.h"

#include <QCoreApplication>

void showPlainWarning(QWidget *parent, const QString &title, const QString &text)
{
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
    // exec() returns the clicked standard button's value as an int, which is cast back to the
    // enum.
    return QMessageBox::StandardButton(box.exec());
}

void showNetworkWarning(QWidget *parent, const QString &reason)
{
    showPlainWarning(
        parent, QCoreApplication::translate("MainWindow", "Can't connect to firmware repository"),
        QCoreApplication::translate(
            "MainWindow", "Unable to reach the firmware repository:\n%1\n\nPlease try again later.")
            .arg(reason));
}
