/*
 * Scheduled On-Off dialog: a form for outlet schedules; only Cancel acts.
 */
#include "scheduledonoffgui.h"

#include <QApplication>
#include <QDesktopWidget>

ScheduledOnOffWindow::ScheduledOnOffWindow(QDialog *parent) : QDialog(parent)
{
    formUi.setupUi(this);
    centerScreen();
}

ScheduledOnOffWindow::~ScheduledOnOffWindow() {}

void ScheduledOnOffWindow::centerScreen()
{
    const QRect desktop = QApplication::desktop()->geometry();
    const int w = width();
    const int h = height();
    setFixedSize(w, h);
    move((desktop.width() - w) / 2, (desktop.height() - h) / 2);
}
