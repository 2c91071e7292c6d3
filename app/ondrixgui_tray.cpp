// Tray icon, tray menu and global hot keys (to be written).
#include "ondrixgui.h"

void OndrixWindow::initSystemTray() {}
void OndrixWindow::createActions() {}
void OndrixWindow::createTrayIcon() {}
void OndrixWindow::setIcon() {}
void OndrixWindow::setGlobalShortCuts() {}
void OndrixWindow::setVisible(bool visible)
{
    QMainWindow::setVisible(visible);
}
void OndrixWindow::port1CheckBoxShortCut() {}
void OndrixWindow::port2CheckBoxShortCut() {}
