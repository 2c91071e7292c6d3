/*
 * Scheduled On-Off dialog: a form for outlet schedules; only Cancel acts.
 */
#ifndef SCHEDULEDONOFFGUI_H
#define SCHEDULEDONOFFGUI_H

#include "ui_scheduledonoffwindow.h"

#include <QDialog>

class ScheduledOnOffWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ScheduledOnOffWindow(QDialog *parent = nullptr);
    ~ScheduledOnOffWindow() override;

    Ui_ScheduledOnOffWindow formUi;

    void centerScreen();
};

#endif
