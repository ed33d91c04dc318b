#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <functional>

// Answers the modal boxes and dialogs that the window opens, as a user would, and keeps
// what each one showed. Boxes without a queued answer get their escape button (OK, No or
// Cancel), so a test never hangs on an unexpected box.
class BoxDriver : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString className;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat textFormat = Qt::AutoText;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
    };

    explicit BoxDriver(QObject *parent = nullptr);

    // The next box is answered with this button.
    void answer(QMessageBox::StandardButton button);
    // The next file dialog gets this path typed in and accepted; an empty path cancels it.
    void chooseFile(const QString &path);
    // The next box or dialog is handed to this function instead (it must close it).
    void handleNext(std::function<void(QWidget *)> handler);

    bool waitForBoxes(int count, int timeoutMs = 5000) const;
    const QList<Box> &boxes() const { return seen; }
    Box last() const { return seen.isEmpty() ? Box() : seen.last(); }
    void clear() { seen.clear(); }

private:
    void poll();
    void handle(QWidget *modal);

    QTimer pollTimer;
    QQueue<std::function<void(QWidget *)>> handlers;
    QList<Box> seen;
    QWidget *handling = nullptr;
};
