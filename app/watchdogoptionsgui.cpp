/*
 * Watchdog Options dialog: shows the main window's watchdog options, and on
 * Ok stores them there and lets the window start or stop the strip's
 * watchdog.
 */
#include "watchdogoptionsgui.h"

#include "centerscreen.h"
#include "ondrixgui.h"

#include <QRegularExpression>

#include <climits>

namespace {
// Longest heartbeat period whose milliseconds still fit the timer's int.
const int LongestHeartbeatSec = INT_MAX / 1000;

enum class Period { Usable, NotPositive, TooLong };

Period checkPeriod(const QString &text)
{
    bool ok = false;
    const int period = text.toInt(&ok, 10);
    if (ok)
        return period <= 0                    ? Period::NotPositive
               : period > LongestHeartbeatSec ? Period::TooLong
                                              : Period::Usable;
    // A plain positive number past the range of an int is too long, not
    // "not greater than zero".
    static const QRegularExpression positiveNumber("^\\s*\\+?[0-9]+\\s*$");
    return positiveNumber.match(text).hasMatch() ? Period::TooLong : Period::NotPositive;
}
} // namespace

WatchDogOptionsWindow::WatchDogOptionsWindow(QDialog *parent) : QDialog(parent), mainWindowReference(nullptr)
{
    formUi.setupUi(this);
    notPositiveHint = formUi.heartBeatFrequencyMsg->text();
    centerScreen();
    formUi.heartBeatFrequencyMsg->hide();
}

WatchDogOptionsWindow::~WatchDogOptionsWindow() {}

void WatchDogOptionsWindow::setReferenceToMainWindow(OndrixWindow *window)
{
    mainWindowReference = window;
    formUi.hearbeatFrequency->setText(QString::number(window->heartbeatFrequencySec, 10));
    formUi.timeIntervalToMonitor->setText(QString::number(window->monitorInterval, 10));
    formUi.noOfHeartbeatMisses->setText(QString::number(window->heartbeatMissCount, 10));
    formUi.resetTime->setText(QString::number(window->watchdogResetTime, 10));
    if (window->watchdogEnabled == 1)
        formUi.startWtDgTimInONDRIX->setCheckState(Qt::Checked);
}

OndrixWindow *WatchDogOptionsWindow::getReferenceToMainWindow()
{
    return mainWindowReference;
}

void WatchDogOptionsWindow::centerScreen()
{
    CenterOnDesktop(this, true);
}

void WatchDogOptionsWindow::saveWatchDogOptions()
{
    const bool enable = formUi.startWtDgTimInONDRIX->checkState() == Qt::Checked;
    if (enable) {
        // A period whose milliseconds overflow the timer's interval is
        // refused like a period of zero, with a hint of its own.
        const Period period = checkPeriod(formUi.hearbeatFrequency->text());
        if (period != Period::Usable) {
            formUi.heartBeatFrequencyMsg->setText(period == Period::TooLong
                                                      ? tr("Should Be At Most %1").arg(LongestHeartbeatSec)
                                                      : notPositiveHint);
            formUi.heartBeatFrequencyMsg->show();
            return;
        }
    }
    OndrixWindow *window = mainWindowReference;
    window->watchdogEnabled = enable ? 1 : 0;
    window->heartbeatFrequencySec = formUi.hearbeatFrequency->text().toInt(nullptr, 10);
    window->monitorInterval = formUi.timeIntervalToMonitor->text().toInt(nullptr, 10);
    window->heartbeatMissCount = formUi.noOfHeartbeatMisses->text().toInt(nullptr, 10);
    window->watchdogResetTime = formUi.resetTime->text().toInt(nullptr, 10);
    window->startWatchDog();
    close();
}
