/*
 * Scheduled On-Off dialog: a form for outlet schedules; only Cancel acts.
 */
#include "scheduledonoffgui.h"

#include "centerscreen.h"

ScheduledOnOffWindow::ScheduledOnOffWindow(QDialog *parent) : QDialog(parent)
{
    formUi.setupUi(this);
    centerScreen();
}

ScheduledOnOffWindow::~ScheduledOnOffWindow() {}

void ScheduledOnOffWindow::centerScreen()
{
    CenterOnDesktop(this, false);
}
