/*
 * Status box and consumption line, each refreshed every 2 seconds, and the
 * ping status line handed between the ping worker and the GUI thread.
 */
#include "ondrixgui.h"

#include "OndrixImp.h"

#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
const int ConsumptionLineSize = 100;
const int StatusTextSize = 250;

// The copy this source made for the ping line, under pingStatusLock. Only
// that copy is released: the empty text the line starts with is static.
char *ownedPingText = nullptr;
char emptyPingText[] = "";

// Clears the timer's global when the timer goes with its window, so the
// global never refers to a destroyed timer.
void forgetOnDestroy(QTimer *timer, QTimer **global)
{
    QObject::connect(timer, &QObject::destroyed, [timer, global] {
        if (*global == timer)
            *global = nullptr;
    });
}
} // namespace

void ReplacePingStatusLine(const char *text)
{
    char *copy = nullptr;
    if (text != nullptr && text[0] != '\0') {
        const std::size_t length = std::strlen(text);
        copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
    }
    std::lock_guard<std::mutex> hold(OndrixWindow::pingStatusLock);
    delete[] ownedPingText;
    ownedPingText = copy;
    OndrixWindow::pingStatusStr = copy != nullptr ? copy : emptyPingText;
}

void OndrixWindow::getOndrixCurrentConsumption()
{
    powerUsageTimer = new QTimer(this);
    forgetOnDestroy(powerUsageTimer, &powerUsageTimer);
    connect(powerUsageTimer, SIGNAL(timeout()), this, SLOT(checkForCurrentConsumption()));
    powerUsageTimer->start(2000);
}

void OndrixWindow::ondrixStatusMessages()
{
    statusMessgaesTimer = new QTimer(this);
    forgetOnDestroy(statusMessgaesTimer, &statusMessgaesTimer);
    connect(statusMessgaesTimer, SIGNAL(timeout()), this, SLOT(dispStatusMessages()));
    statusMessgaesTimer->start(2000);
}

void OndrixWindow::checkForCurrentConsumption()
{
    int current = 0;
    int counter = 0;
    WatchStripResult(ReadCurrentOndrix(&current));
    WatchStripResult(ReadCurrentCumOndrix(&counter));

    const int power = static_cast<int>(current + 0.5);
    const int count = static_cast<int>(counter + 0.5);
    // The counter is in milliampere-minutes.
    const double energy = count / 60.0 * voltage / 1000.0 / 1000.0;
    const double cost = pricePerUnit / 100.0 * energy;

    // A huge voltage or price is cut off at the end of the line rather
    // than written past it.
    char line[ConsumptionLineSize];
    std::snprintf(line, sizeof line, "[Power:%4d ma] [Total: Kwh(units):%7.2f   Cost:%6.2f]", power, energy,
                  cost);
    formUi.powerConsumedLbl->setText(QString::fromLatin1(line));
}

void OndrixWindow::dispStatusMessages()
{
    char text[StatusTextSize];
    int used =
        std::snprintf(text, sizeof text, "%s%s%s", ondrixStatusStr, watchDogStatusStr, watchDogCounterStr);
    if (used < 0)
        used = 0;
    if (used < StatusTextSize - 1) {
        std::lock_guard<std::mutex> hold(pingStatusLock);
        std::snprintf(text + used, sizeof text - used, "%s", pingStatusStr);
    }
    formUi.statusMsgBox->setText(QString::fromLatin1(text));
}
