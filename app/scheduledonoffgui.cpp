#include "scheduledonoffgui.h"

ScheduledOnOffWindow::ScheduledOnOffWindow(QDialog *parent) : QDialog(parent)
{
    formUi.setupUi(this);
}
ScheduledOnOffWindow::~ScheduledOnOffWindow() {}
void ScheduledOnOffWindow::centerScreen() {}
