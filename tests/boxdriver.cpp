/*
 * Answers modal boxes for tests by polling: every 5 ms a timer checks the active modal widget, and
 * each new one is recorded in seen and handed to the next queued handler, or escaped when none is
 * queued. Handlers run inside the box's own exec() loop.
 */
#include "boxdriver.h"

#include <QAbstractButton>
#include <QDebug>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>

namespace {
constexpr int PollIntervalMs = 5;

// Message boxes add text, icon, format, buttons and default; other dialogs give only class name
// and title.
BoxDriver::Box describe(QWidget *modal)
{
    BoxDriver::Box box;
    box.className = QString::fromLatin1(modal->metaObject()->className());
    box.title = modal->windowTitle();
    if (auto *messageBox = qobject_cast<QMessageBox *>(modal)) {
        box.text = messageBox->text();
        box.icon = messageBox->icon();
        box.textFormat = messageBox->textFormat();
        box.buttons = messageBox->standardButtons();
        if (messageBox->defaultButton())
            box.defaultButton = messageBox->standardButton(messageBox->defaultButton());
    }
    return box;
}

// Tries in order the box's escape button, its only button, reject() for a dialog and close() for
// any other widget; a box with just OK and no escape button thus gets OK.
void pressEscape(QWidget *modal)
{
    if (auto *messageBox = qobject_cast<QMessageBox *>(modal)) {
        QAbstractButton *escape = messageBox->escapeButton();
        if (!escape && messageBox->buttons().size() == 1)
            escape = messageBox->buttons().constFirst();
        if (escape) {
            escape->click();
            return;
        }
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}
} // namespace

BoxDriver::BoxDriver(QObject *parent)
    : QObject(parent)
{
    connect(&pollTimer, &QTimer::timeout, this, &BoxDriver::poll);
    pollTimer.start(PollIntervalMs);
}

void BoxDriver::answer(QMessageBox::StandardButton button)
{
    handlers.enqueue([this, button](QWidget *modal) {
        auto *messageBox = qobject_cast<QMessageBox *>(modal);
        QAbstractButton *target = messageBox ? messageBox->button(button) : nullptr;
        if (!target) {
            qWarning() << "BoxDriver: no button" << button << "on" << modal->windowTitle();
            pressEscape(modal);
            return;
        }
        // seen's last entry is this box, appended by handle() before the handler runs.
        seen.last().answer = button;
        target->click();
    });
}

void BoxDriver::chooseFile(const QString &path)
{
    handlers.enqueue([path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // Anything but a file dialog is escaped as well.
        if (!dialog || path.isEmpty()) {
            pressEscape(modal);
            return;
        }
        // Types into the widget-based dialog's file-name field, found by its object name, and
        // accepts it with Return.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

void BoxDriver::handleNext(std::function<void(QWidget *)> handler)
{
    handlers.enqueue(std::move(handler));
}

bool BoxDriver::waitForBoxes(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return seen.size() >= count; }, timeoutMs);
}

void BoxDriver::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // Nothing happens with no box, with the one being handled, or with one not yet visible; a
    // later tick sees it again.
    if (!modal || modal == handling || !modal->isVisible())
        return;
    handle(modal);
}

void BoxDriver::handle(QWidget *modal)
{
    // Nested boxes come back here from the inner event loop; each is handled once.
    QPointer<QWidget> previous = handling;
    handling = modal;
    seen.append(describe(modal));
    if (handlers.isEmpty())
        pressEscape(modal);
    else
        handlers.dequeue()(modal);
    // Restoring the outer box keeps later polls from handling it again while its handler is still
    // running.
    handling = previous;
}
