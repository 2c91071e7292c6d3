/*
 * Main window: start-up sequence, outlet switches, option dialogs and the
 * shutdown that puts every outlet back to its power-up default.
 */
#include "ondrixgui.h"

#include "OndrixImp.h"
#include "advancedoptionsgui.h"
#include "centerscreen.h"
#include "digitaliooptionsgui.h"
#include "scheduledonoffgui.h"
#include "watchdogoptionsgui.h"

#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
char emptyText[] = "";
char watchDogCounterBuffer[100] = "";
// The host the ping monitor watches until the user names another.
const char DefaultPingHost[] = "www.debian.org";

// Dialogs are made anew on every click. The one a new dialog replaces, or
// that a connection change closes, is released, so repeated openings over
// months do not pile up hidden dialogs.
template <class Dialog> void forgetDialog(Dialog *&remembered)
{
    if (remembered != nullptr) {
        remembered->close();
        remembered->deleteLater();
        remembered = nullptr;
    }
}

// A dialog closing never ends the program, even while the main window is
// hidden in the tray; only the main window counts as the last window.
template <class Dialog> void rememberDialog(Dialog *&remembered, Dialog *dialog)
{
    forgetDialog(remembered);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    remembered = dialog;
}

// The window whose strip shutdown has not run yet. The destructor runs it;
// when the process ends without destroying the window (Qt calls exit() itself
// when the connection to the X server breaks), an exit handler runs it
// instead, so every way the program ends leaves the outlets at their
// defaults, and no way runs it twice.
std::atomic<OndrixWindow *> windowToShutDown{nullptr};

void shutDownPendingStrip()
{
    if (OndrixWindow *window = windowToShutDown.exchange(nullptr))
        window->shutDownStrip();
}
} // namespace

AdvancedOptionsWindow *advgui = nullptr;
ScheduledOnOffWindow *schdgui = nullptr;
WatchDogOptionsWindow *wdgui = nullptr;
DigitalIOOptionsWindow *diogui = nullptr;
QTimer *connectivityTimer = nullptr;
QTimer *powerUsageTimer = nullptr;
QTimer *statusMessgaesTimer = nullptr;
QTimer *watchDogTimer = nullptr;
std::atomic<int> runThread{0};
std::atomic<bool> stripLost{false};
RunningAtLoss runningAtLoss;

int WatchStripResult(int result)
{
    if (result == -1)
        stripLost = true;
    return result;
}

int OndrixWindow::resetPort1OnPingFail = 0;
int OndrixWindow::resetPort2OnPingFail = 0;
char *OndrixWindow::pingAddress = nullptr;
int OndrixWindow::timeBetweenPingSec = 0;
int OndrixWindow::numberOfPingFailures = 0;
int OndrixWindow::voltage = 0;
double OndrixWindow::pricePerUnit = 0.0;
pthread_t OndrixWindow::pingThread = 0;
const char *OndrixWindow::ondrixStatusStr = emptyText;
const char *OndrixWindow::watchDogStatusStr = emptyText;
char *OndrixWindow::watchDogCounterStr = watchDogCounterBuffer;
char *OndrixWindow::pingStatusStr = emptyText;
std::mutex OndrixWindow::pingStatusLock;

OndrixWindow::OndrixWindow(QMainWindow *parent)
    : QMainWindow(parent), heartbeatFrequencySec(0), monitorInterval(0), heartbeatMissCount(0),
      watchdogResetTime(0), heartbeatCount(0), watchdogEnabled(0), connectedState(0), stripModel(NotAttached),
      boxesSetByPanel(false), sysTrayIcon(nullptr), trayIconMenu(nullptr), minimizeAction(nullptr),
      restoreAction(nullptr), quitAction(nullptr)
{
    runningAtLoss = RunningAtLoss();
    formUi.setupUi(this);
    setVisibility();
    initSystemTray();
    centerScreen();
    setGlobalShortCuts();
    initOndrix();
    initOndrixConnected();
    checkOndrixConnected();
    setDefaultCurrentAndPriceParameters();
    getOndrixCurrentConsumption();
    setDefaultWatchDogOptions();
    setMainWindowSettingsAccordingToModel();
    ondrixStatusMessages();

    // Registered after Qt and this program's statics exist, so it runs before
    // any of them is destroyed.
    static const bool exitHandlerRegistered = std::atexit(shutDownPendingStrip) == 0;
    (void)exitHandlerRegistered;
    windowToShutDown = this;
}

OndrixWindow::~OndrixWindow()
{
    OndrixWindow *self = this;
    windowToShutDown.compare_exchange_strong(self, nullptr);
    shutDownStrip();
    delete advgui;
    delete schdgui;
    delete wdgui;
    delete diogui;
    advgui = nullptr;
    schdgui = nullptr;
    wdgui = nullptr;
    diogui = nullptr;
}

void OndrixWindow::setVisibility()
{
    formUi.watchdogCheckBox->setVisible(false);
    formUi.digitalIOOptionsBtn->setVisible(false);
    formUi.watchdogOptionsBtn->setVisible(false);
}

void OndrixWindow::initOndrix()
{
    int status = 1;
    InitOndrix(&status);
}

void OndrixWindow::setDefaultCurrentAndPriceParameters()
{
    pricePerUnit = 0.15;
    voltage = 110;
    numberOfPingFailures = 2;
    timeBetweenPingSec = 60;
    ReplacePingAddress(QByteArray(DefaultPingHost));
}

void ReplacePingAddress(const QByteArray &host)
{
    char *copy = new char[host.size() + 1];
    std::memcpy(copy, host.constData(), host.size() + 1);
    delete[] OndrixWindow::pingAddress;
    OndrixWindow::pingAddress = copy;
}

void OndrixWindow::centerScreen()
{
    CenterOnDesktop(this, true);
}

void OndrixWindow::closeSubWindowsIfOpen()
{
    forgetDialog(advgui);
    forgetDialog(schdgui);
    forgetDialog(wdgui);
    forgetDialog(diogui);
}

void OndrixWindow::shutDownStrip()
{
    // The worker is joined first: a power cycle it has begun is completed,
    // and none of its commands can follow the defaults or the close.
    stopPingIfRunning();
    resetPortsToDefaultState();
    // Every outlet is at its default now, or the strip is gone for good.
    outletsOwedOn = 0;
    CloseOndrix();
}

void OndrixWindow::resetPortsToDefaultState()
{
    for (int k = 0; k < 3; ++k) {
        int flags[3] = {0, 0, 0};
        flags[k] = PortSelect;
        const int state = ReadDefaultPortStateOndrix(&flags[0], &flags[1], &flags[2]);
        int ports[3] = {PortUnchanged, PortUnchanged, PortUnchanged};
        ports[k] = state == PortOn ? PortOn : PortOff;
        SetPortOndrix(ports[0], ports[1], ports[2]);
    }
}

// The user's own switch is the latest word on an outlet: switched off, it
// is owed no "on" from a power cycle cut short by a lost strip. Switched on,
// what is owed is the same choice and stays.
void OndrixWindow::userSwitchedOutlet(int outlet, int state)
{
    if (!boxesSetByPanel && state != Qt::Checked)
        outletsOwedOn &= ~(1 << (outlet - 1));
}

void OndrixWindow::port1CheckBoxToggled(int state)
{
    userSwitchedOutlet(1, state);
    WatchStripResult(SetPortOndrix(state == Qt::Checked ? PortOn : PortOff, PortUnchanged, PortUnchanged));
}

void OndrixWindow::port2CheckBoxToggled(int state)
{
    userSwitchedOutlet(2, state);
    WatchStripResult(SetPortOndrix(PortUnchanged, state == Qt::Checked ? PortOn : PortOff, PortUnchanged));
}

void OndrixWindow::port3CheckBoxToggled(int state)
{
    WatchStripResult(SetPortOndrix(PortUnchanged, PortUnchanged, state == Qt::Checked ? PortOn : PortOff));
}

void OndrixWindow::showAdvancedOptionsWindow()
{
    rememberDialog(advgui, new AdvancedOptionsWindow(nullptr));
    advgui->show();
}

void OndrixWindow::showScheduledOnOffWindow()
{
    rememberDialog(schdgui, new ScheduledOnOffWindow(nullptr));
    schdgui->show();
}

void OndrixWindow::showWatchDogOptions()
{
    rememberDialog(wdgui, new WatchDogOptionsWindow(nullptr));
    wdgui->setReferenceToMainWindow(this);
    wdgui->show();
}

void OndrixWindow::showDigitalIOOptions()
{
    rememberDialog(diogui, new DigitalIOOptionsWindow(nullptr));
    diogui->show();
}
