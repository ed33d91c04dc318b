/*
 * Drives the window through a state machine: refreshing, idle and working at the top, with working
 * holding the device steps. An update passes query, download, upload and a second query, each step
 * entered when the one before emits its signal, and each step's work starts on entry. Leaving idle
 * disables the controls and entering it enables them, so new actions start only from idle.
 */
#include "mainwindow.h"

#include "catalogue/releaserows.h"
#include "ui_mainwindow.h"

#include <QState>
#include <QTimer>

void MainWindow::setupStateMachine()
{
    idleState = new QState(&stateMachine);
    refreshingState = new QState(&stateMachine);
    workingState = new QState(&stateMachine);
    queryBeforeUpdateState = new QState(workingState);
    downloadingState = new QState(workingState);
    updatingState = new QState(workingState);
    queryingState = new QState(workingState);
    // Update enters working here, so an update always begins by querying the device.
    workingState->setInitialState(queryBeforeUpdateState);

    // Get Info enters the plain query directly, passing over working's initial state.
    idleState->addTransition(ui->btnGetInfo, &QPushButton::clicked, queryingState);
    idleState->addTransition(ui->btnUpdate, &QPushButton::clicked, workingState);
    idleState->addTransition(ui->btnRefresh, &QPushButton::clicked, refreshingState);
    refreshingState->addTransition(this, &MainWindow::refreshComplete, idleState);
    // Set on the parent, so updateFailed from any child, the plain query included, returns to
    // idle; tarnvaleGone below works the same way.
    workingState->addTransition(this, &MainWindow::updateFailed, idleState);
    queryBeforeUpdateState->addTransition(this, &MainWindow::gotDeviceInfo, downloadingState);
    downloadingState->addTransition(this, &MainWindow::firmwareDownloaded, updatingState);
    // After the upload the device is queried again, and that answer, through the querying
    // transition below, ends in idle.
    updatingState->addTransition(this, &MainWindow::deviceUpdated, queryingState);
    queryingState->addTransition(this, &MainWindow::gotDeviceInfo, idleState);
    workingState->addTransition(this, &MainWindow::tarnvaleGone, idleState);

    connect(refreshingState, &QState::entered, this, &MainWindow::refresh);
    // Leaving refreshing or downloading, however it happens, ends that step's repository request.
    connect(refreshingState, &QState::exited, this, &MainWindow::endRepositoryRequest);
    connect(queryBeforeUpdateState, &QState::entered, this, &MainWindow::getDeviceInfo);
    connect(downloadingState, &QState::entered, this, &MainWindow::downloadFirmware);
    connect(downloadingState, &QState::exited, this, &MainWindow::endRepositoryRequest);
    connect(updatingState, &QState::entered, this, &MainWindow::updateDevice);
    connect(updatingState, &QState::exited, ui->lblWhat, &QWidget::hide);
    connect(updatingState, &QState::exited, ui->progressBar, &QWidget::hide);
    connect(queryingState, &QState::entered, this, &MainWindow::getDeviceInfo);
    connect(idleState, &QState::entered, this, &MainWindow::enableInteraction);
    // Stopping both timers on entering idle keeps a time-out armed during a step from firing after
    // it.
    connect(idleState, &QState::entered, serialTimeoutTimer, &QTimer::stop);
    connect(idleState, &QState::entered, answerDeadlineTimer, &QTimer::stop);
    connect(idleState, &QState::exited, this, &MainWindow::disableInteraction);

    // The first state fetches the release list, so idle comes only once refreshComplete is
    // emitted.
    stateMachine.setInitialState(refreshingState);
    stateMachine.start();
}

void MainWindow::enableInteraction()
{
    // Get Info needs a chosen port; Update needs that and an image, from an open local file or a
    // chosen release: with a file open but an empty chooser, Update stays off.
    const bool portChosen = !ui->comboBoxSerialPort->currentText().isEmpty();
    ui->listWidget->setEnabled(true);
    ui->btnBrowse->setEnabled(true);
    ui->btnRefresh->setEnabled(true);
    ui->btnGetInfo->setEnabled(portChosen);
    ui->btnSettings->setEnabled(true);
    ui->checkBoxShowBeta->setEnabled(true);
    ui->comboBoxSerialPort->setEnabled(true);
    const bool imageAvailable = firmwareFile.isOpen() || releaseChosen(ui->listWidget);
    ui->btnUpdate->setEnabled(imageAvailable && portChosen);
}

void MainWindow::enableInteractionWhenIdle()
{
    // Outside idle the device is worked on, or the first list is still on its way: an enabled
    // control would take clicks that change what is sent or what is shown chosen. Entering
    // idle enables the controls anyway.
    if (stateMachine.configuration().contains(idleState))
        enableInteraction();
}

void MainWindow::disableInteraction()
{
    ui->listWidget->setEnabled(false);
    ui->btnBrowse->setEnabled(false);
    ui->btnUpdate->setEnabled(false);
    ui->btnGetInfo->setEnabled(false);
    ui->btnRefresh->setEnabled(false);
    ui->btnSettings->setEnabled(false);
    ui->checkBoxShowBeta->setEnabled(false);
    ui->comboBoxSerialPort->setEnabled(false);
}
