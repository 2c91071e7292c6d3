/*
 * Presence polling and model layout: follows the strip being plugged in and
 * pulled out, reads its outlets back and lays the window out for its model.
 */
#include "ondrixgui.h"

#include "OndrixImp.h"

#include <QString>
#include <QTimer>

#include <cstdio>

namespace {
const char ConnectedText[] = "Ondrix Connected\n";
const char NotConnectedText[] = "Ondrix Not Connected\n";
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
    if (stripLost.exchange(false) && connectedState != 0 && stripOpen) {
        connectedState = 0;
        setStatusOndrixConnected(0);
        return;
    }
    const int answer = CheckStatusOndrix();
    if (answer == connectedState)
        return;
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
        ondrixStatusStr = ConnectedText;
        initOndrix();
        // All three are read before any box is touched: a box's change
        // sends a command whose reply must not be taken for an outlet state.
        int a = PortSelect, b = 0, c = 0;
        const int state1 = ReadPortStateOndrix(&a, &b, &c);
        a = 0, b = PortSelect, c = 0;
        const int state2 = ReadPortStateOndrix(&a, &b, &c);
        a = 0, b = 0, c = PortSelect;
        const int state3 = ReadPortStateOndrix(&a, &b, &c);
        formUi.port1CheckBox->setCheckState(checkStateFor(state1));
        formUi.port2CheckBox->setCheckState(checkStateFor(state2));
        formUi.port3CheckBox->setCheckState(checkStateFor(state3));
    } else {
        ondrixStatusStr = NotConnectedText;
        CloseOndrix();
    }
    closeSubWindowsIfOpen();
    setMainWindowSettingsAccordingToModel();
    // What failed before this handling (the worker's last commands among
    // them, now that it is joined) concerned the handle it replaced.
    stripLost = false;
}

void OndrixWindow::setMainWindowSettingsAccordingToModel()
{
    const int model = GetModelOndrix();
    // Only NotAttached is negative: a model byte means the strip is open.
    stripOpen = model >= 0;
    stopWatchDogIfMonitoring();
    stopPingIfRunning();
    watchDogStatusStr = NoText;
    ReplacePingStatusLine(NoText);

    char title[TitleSize];
    Ui_OndrixWindow &ui = formUi;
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
