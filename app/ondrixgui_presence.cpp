/*
 * Presence polling and model layout: follows the strip being plugged in and
 * pulled out, reads its outlets back and lays the window out for its model.
 */
#include "ondrixgui.h"

#include "OndrixImp.h"
#include "stripaccess.h"

#include <QScopedValueRollback>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {
const char ConnectedText[] = "Ondrix Connected\n";
const char NotConnectedText[] = "Ondrix Not Connected\n";
const char CannotOpenText[] = "Ondrix Found, Cannot Be Opened\n";
const char NoText[] = "";
const int TitleSize = 100;

Qt::CheckState checkStateFor(int portState)
{
    return portState == PortOn ? Qt::Checked : Qt::Unchecked;
}
} // namespace

void OndrixWindow::checkOndrixConnected()
{
    if (connectivityTimer != nullptr) {
        connectivityTimer->stop();
        delete connectivityTimer;
        connectivityTimer = nullptr;
    }
    QTimer *timer = new QTimer(this);
    // The timer dies with its window; never leave the global dangling.
    connect(timer, &QObject::destroyed, [timer] {
        if (connectivityTimer == timer)
            connectivityTimer = nullptr;
    });
    connectivityTimer = timer;
    connect(connectivityTimer, SIGNAL(timeout()), this, SLOT(checkForDeviceConnection()));
    connectivityTimer->start(1000);
}

void OndrixWindow::checkForDeviceConnection()
{
    checkOndrixConnectivity();
}

void OndrixWindow::checkOndrixConnectivity()
{
    // A command found the open strip's handle dead: handled as an unplug,
    // whatever presence says now, so a strip that came back within one poll
    // is opened again by the next one.
    if (stripLost.exchange(false) && connectedState != 0 && stripOpen()) {
        connectedState = 0;
        setStatusOndrixConnected(0);
        return;
    }
    const int answer = CheckStatusOndrix();
    if (answer == connectedState) {
        if (answer != 0 && !stripOpen())
            retryOpeningStrip();
        return;
    }
    connectedState = answer;
    setStatusOndrixConnected(answer);
}

int OndrixWindow::initOndrixConnected()
{
    connectedState = CheckStatusOndrix();
    setStatusOndrixConnected(connectedState);
    return connectedState;
}

void OndrixWindow::setStatusOndrixConnected(int connected)
{
    if (connected != 0) {
        initOndrix();
        if (!readBackOpenedStrip())
            noteStripCannotOpen();
    } else {
        noteRunningAtLoss();
        ondrixStatusStr = NotConnectedText;
        CloseOndrix();
    }
    finishConnectionChange();
}

void OndrixWindow::finishConnectionChange()
{
    closeSubWindowsIfOpen();
    setMainWindowSettingsAccordingToModel();
    resumeRunningAtLoss();
    // What failed before this handling (the worker's last commands among
    // them, now that it is joined) concerned the handle it replaced. An
    // outlet still owed its "on" with a strip open means that strip did not
    // take it: handled as a loss, so the next open tries again.
    stripLost = stripOpen() && outletsOwedOn != 0;
}

// Right after an open: a power cycle that lost its "on" to the strip it
// replaces is completed first, then the three outlets are read back into
// the boxes. False, with nothing sent, when the open failed.
bool OndrixWindow::readBackOpenedStrip()
{
    if (!CompleteOwedPowerCycles())
        return false;
    // All three are read before any box is touched: a box's change
    // sends a command whose reply must not be taken for an outlet state.
    int a = PortSelect, b = 0, c = 0;
    const int state1 = ReadPortStateOndrix(&a, &b, &c);
    // A selected outlet reads 0 or 1 from an open strip; only a strip that
    // is not open answers NotAttached.
    if (state1 == NotAttached)
        return false;
    a = 0, b = PortSelect, c = 0;
    const int state2 = ReadPortStateOndrix(&a, &b, &c);
    a = 0, b = 0, c = PortSelect;
    const int state3 = ReadPortStateOndrix(&a, &b, &c);
    ondrixStatusStr = ConnectedText;
    // The panel's own changes, not the user's switches.
    const QScopedValueRollback<bool> panel(boxesSetByPanel, true);
    formUi.port1CheckBox->setCheckState(checkStateFor(state1));
    formUi.port2CheckBox->setCheckState(checkStateFor(state2));
    formUi.port3CheckBox->setCheckState(checkStateFor(state3));
    return true;
}

// The strip is on the bus but could not be opened: say so, and tell on
// standard error what the user can do about it. Runs at the connection
// change that begins such an episode; the polls after it only retry.
void OndrixWindow::noteStripCannotOpen()
{
    ondrixStatusStr = CannotOpenText;
    const QStringList nodes = StripNodesWithoutAccess();
    if (!nodes.isEmpty())
        qWarning("Ondrix: the strip is found but cannot be opened: this user may not read and write %s. "
                 "Install the udev rule 60-ondrix.rules (package ondrix), then plug the strip in again; "
                 "see \"Installing\" in the README.",
                 qPrintable(nodes.join(", ")));
    else
        qWarning("Ondrix: the strip is found but cannot be opened; another program may be using it.");
}

// Every poll while the strip is found but not opened: one more open. Until
// it succeeds nothing else changes; the first success is handled as a plug-in.
void OndrixWindow::retryOpeningStrip()
{
    initOndrix();
    if (readBackOpenedStrip())
        finishConnectionChange();
}

void OndrixWindow::noteRunningAtLoss()
{
    if (!stripOpen())
        return;
    runningAtLoss.pending = true;
    runningAtLoss.model = stripModel;
    runningAtLoss.heartbeat = watchDogTimer != nullptr && watchDogTimer->isActive();
    runningAtLoss.pingMonitor = PingMonitorRunning();
}

// After the layout of a strip opened again: what ran when the strip was
// lost starts again, through the same calls as the user's own saves, when
// the strip is of the same model; a ping monitor caught in the middle of a
// failure carries on with it. Another model leaves both stopped.
void OndrixWindow::resumeRunningAtLoss()
{
    if (!stripOpen() || !runningAtLoss.pending)
        return;
    const RunningAtLoss was = runningAtLoss;
    runningAtLoss = RunningAtLoss();
    if (stripModel != was.model)
        return;
    if (was.heartbeat) {
        watchdogEnabled = 1;
        startWatchDog();
    }
    if (was.pingMonitor)
        ResumePingMonitor();
}

void OndrixWindow::setMainWindowSettingsAccordingToModel()
{
    // Only NotAttached is negative: a model byte means the strip is open.
    const int model = GetModelOndrix();
    stripModel = model;
    stopWatchDogIfMonitoring();
    stopPingIfRunning();
    watchDogStatusStr = NoText;
    ReplacePingStatusLine(NoText);

    char title[TitleSize];
    Ui_OndrixWindow &ui = formUi;
    const QScopedValueRollback<bool> panel(boxesSetByPanel, true);
    switch (model) {
    case VarnelModel:
        std::snprintf(title, sizeof title, "Ondrix 2.2 VarnelModel_%d", model);
        ui.scheduledOnOffBtn->setVisible(false);
        ui.digitalIOOptionsBtn->setVisible(false);
        ui.watchdogOptionsBtn->setVisible(false);
        ui.watchdogCheckBox->setVisible(false);
        ui.port3CheckBox->setEnabled(true);
        ui.minimizePushButton->setGeometry(60, 410, 214, 27);
        break;
    case Quillet_Model:
        std::snprintf(title, sizeof title, "Ondrix 2.2 Quillet_Model_%d", model);
        ui.digitalIOOptionsBtn->setVisible(true);
        ui.scheduledOnOffBtn->setVisible(false);
        ui.watchdogOptionsBtn->setVisible(false);
        ui.watchdogCheckBox->setVisible(false);
        ui.port3CheckBox->setEnabled(true);
        ui.minimizePushButton->setGeometry(60, 440, 214, 27);
        break;
    case TorvikModel:
        std::snprintf(title, sizeof title, "Ondrix 2.2 TorvikModel_%d", model);
        ui.minimizePushButton->setGeometry(60, 440, 214, 27);
        ui.watchdogOptionsBtn->setVisible(true);
        ui.scheduledOnOffBtn->setVisible(false);
        ui.digitalIOOptionsBtn->setVisible(false);
        ui.watchdogCheckBox->setVisible(true);
        ui.port3CheckBox->setEnabled(false);
        ui.port3CheckBox->setCheckState(Qt::Checked);
        ui.watchdogCheckBox->setCheckState(GetWatchdogStatusOndrix() != 0 ? Qt::Checked : Qt::Unchecked);
        break;
    case BriselModel:
        std::snprintf(title, sizeof title, "Ondrix 2.2 BriselModel_%d", model);
        ui.watchdogOptionsBtn->setVisible(true);
        ui.scheduledOnOffBtn->setVisible(false);
        ui.digitalIOOptionsBtn->setVisible(false);
        ui.watchdogCheckBox->setVisible(false);
        ui.port3CheckBox->setEnabled(true);
        ui.minimizePushButton->setGeometry(60, 440, 214, 27);
        break;
    default:
        std::snprintf(title, sizeof title, "%s", "Ondrix 2.2 UnknownModel");
        ui.scheduledOnOffBtn->setVisible(false);
        ui.digitalIOOptionsBtn->setVisible(false);
        ui.watchdogOptionsBtn->setVisible(false);
        ui.watchdogCheckBox->setVisible(false);
        ui.port3CheckBox->setEnabled(true);
        ui.port1CheckBox->setCheckState(Qt::Unchecked);
        ui.port2CheckBox->setCheckState(Qt::Unchecked);
        ui.port3CheckBox->setCheckState(Qt::Unchecked);
        ui.minimizePushButton->setGeometry(60, 410, 214, 27);
        break;
    }
    setWindowTitle(QString::fromLatin1(title));
}
