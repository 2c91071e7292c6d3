// Presence polling and model layout (to be written).
#include "ondrixgui.h"

void OndrixWindow::checkOndrixConnected() {}
int OndrixWindow::initOndrixConnected()
{
    return 0;
}
void OndrixWindow::checkOndrixConnectivity() {}
void OndrixWindow::setStatusOndrixConnected(int) {}
void OndrixWindow::setMainWindowSettingsAccordingToModel() {}
void OndrixWindow::checkForDeviceConnection() {}
