/*
 * Watchdog heartbeat: applies the watchdog options to the strip and, while
 * the watchdog is on, sends one heartbeat every period and counts it in the
 * status box.
 */
#include "ondrixgui.h"

#include "OndrixImp.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {
const char WatchDogStartedText[] = "WatchDog Started\n";
const char WatchDogStoppedText[] = "WatchDog Stopped\n";
// The count line never takes more than this, terminator included.
const int CounterLineLimit = 99;

// The timer takes an int of milliseconds; a period too long for that gets
// the longest interval the timer can hold instead of an overflow.
int heartbeatIntervalMs(int periodSec)
{
    const long long ms = static_cast<long long>(periodSec) * 1000;
    return static_cast<int>(std::clamp<long long>(ms, INT_MIN, INT_MAX));
}
} // namespace

void OndrixWindow::startWatchDog()
{
    if (watchDogTimer != nullptr && watchDogTimer->isActive())
        watchDogTimer->stop();

    if (watchdogEnabled == 0) {
        if (GetWatchdogStatusOndrix() != WatchdogStopped) {
            WatchStripResult(StopWatchdogTimerOndrix());
            if (GetWatchdogStatusOndrix() != WatchdogStopped)
                return;
        }
        watchDogStatusStr = WatchDogStoppedText;
        formUi.watchdogCheckBox->setVisible(true);
        formUi.watchdogCheckBox->setCheckState(Qt::Unchecked);
        return;
    }

    // One timer for the life of the window, so restarts never add a second
    // heartbeat source.
    if (watchDogTimer == nullptr) {
        watchDogTimer = new QTimer(this);
        connect(watchDogTimer, SIGNAL(timeout()), this, SLOT(startMonitoringWatchDog()));
        // The window takes the timer with it; forget it then, so a later
        // window never touches a dead timer.
        connect(watchDogTimer, &QObject::destroyed, [] { watchDogTimer = nullptr; });
    }
    if (GetWatchdogStatusOndrix() != WatchdogStopped)
        WatchStripResult(StopWatchdogTimerOndrix());
    WatchStripResult(StartWatchdogTimerOndrix(monitorInterval, heartbeatMissCount, watchdogResetTime));
    if (GetWatchdogStatusOndrix() != WatchdogRunning)
        return;
    heartbeatCount = 0;
    watchDogStatusStr = WatchDogStartedText;
    formUi.watchdogCheckBox->setVisible(true);
    formUi.watchdogCheckBox->setCheckState(Qt::Checked);
    watchDogTimer->start(heartbeatIntervalMs(heartbeatFrequencySec));
}

void OndrixWindow::startMonitoringWatchDog()
{
    ++heartbeatCount;
    std::snprintf(watchDogCounterStr, CounterLineLimit, "Sending Heartbeat Count : %d\n", heartbeatCount);
    WatchStripResult(SendHeartBeatOndrix());
}

void OndrixWindow::stopWatchDogIfMonitoring()
{
    if (watchDogTimer != nullptr && watchDogTimer->isActive())
        watchDogTimer->stop();
}

void OndrixWindow::setDefaultWatchDogOptions()
{
    heartbeatFrequencySec = 2;
    monitorInterval = 60;
    heartbeatMissCount = 2;
    watchdogResetTime = 10;
    watchdogEnabled = 0;
}
