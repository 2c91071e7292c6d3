#include "watchdogoptionsgui.h"

WatchDogOptionsWindow::WatchDogOptionsWindow(QDialog *parent) : QDialog(parent), mainWindowReference(nullptr)
{
    formUi.setupUi(this);
}
WatchDogOptionsWindow::~WatchDogOptionsWindow() {}
void WatchDogOptionsWindow::setReferenceToMainWindow(OndrixWindow *window)
{
    mainWindowReference = window;
}
OndrixWindow *WatchDogOptionsWindow::getReferenceToMainWindow()
{
    return mainWindowReference;
}
void WatchDogOptionsWindow::centerScreen() {}
void WatchDogOptionsWindow::saveWatchDogOptions() {}
