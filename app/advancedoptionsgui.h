/*
 * Advanced Options dialog: power-up defaults, voltage and price, counter and
 * board resets, and the ping monitor's options.
 */
#ifndef ADVANCEDOPTIONSGUI_H
#define ADVANCEDOPTIONSGUI_H

#include "ui_advancedoptionswindow.h"

#include <QDialog>

class AdvancedOptionsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit AdvancedOptionsWindow(QDialog *parent = nullptr);
    ~AdvancedOptionsWindow() override;

    Ui_AdvancedOptionsWindow formUi;

    void init();
    void centerScreen();
    void checkBoxStateForPortsOnPingFailure();
    void savePort1DefaultState();
    void savePort2DefaultState();
    void savePort3DefaultState();
    void cumulativePowerReset();
    void resetOndrix();

private slots:
    void saveAdvancedOptions();
};

#endif
