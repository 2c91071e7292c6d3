// Ping monitor worker (to be written).
#include "ondrixgui.h"

void OndrixWindow::pingToHost() {}
void *OndrixWindow::pingHost(void *)
{
    return nullptr;
}
void OndrixWindow::stopPingIfRunning() {}
