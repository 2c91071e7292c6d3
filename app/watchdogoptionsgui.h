/*
 * Watchdog Options dialog: heartbeat period, the strip's three watchdog
 * parameters, and switching the watchdog on or off.
 */
#ifndef WATCHDOGOPTIONSGUI_H
#define WATCHDOGOPTIONSGUI_H

#include "ui_watchdogoptionswindow.h"

#include <QDialog>

class OndrixWindow;

class WatchDogOptionsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit WatchDogOptionsWindow(QDialog *parent = nullptr);
    ~WatchDogOptionsWindow() override;

    Ui_WatchDogOptionsWindow formUi;
    OndrixWindow *mainWindowReference;
    // The form's hint for a period that is not greater than zero.
    QString notPositiveHint;

    void setReferenceToMainWindow(OndrixWindow *window);
    OndrixWindow *getReferenceToMainWindow();
    void centerScreen();

private slots:
    void saveWatchDogOptions();
};

#endif
