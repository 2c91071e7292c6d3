// Watchdog heartbeat (to be written).
#include "ondrixgui.h"

void OndrixWindow::startWatchDog() {}
void OndrixWindow::stopWatchDogIfMonitoring() {}
void OndrixWindow::setDefaultWatchDogOptions() {}
void OndrixWindow::startMonitoringWatchDog() {}
