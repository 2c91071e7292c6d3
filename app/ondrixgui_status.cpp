// Status box and consumption line (to be written).
#include "ondrixgui.h"

void OndrixWindow::getOndrixCurrentConsumption() {}
void OndrixWindow::ondrixStatusMessages() {}
void OndrixWindow::checkForCurrentConsumption() {}
void OndrixWindow::dispStatusMessages() {}
void ReplacePingStatusLine(const char *) {}
