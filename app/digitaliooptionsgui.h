/*
 * Digital IO Options dialog: sets the directions of the strip's I/O lines.
 */
#ifndef DIGITALIOOPTIONSGUI_H
#define DIGITALIOOPTIONSGUI_H

#include "ui_digitaliooptionswindow.h"

#include <QDialog>

class DigitalIOOptionsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit DigitalIOOptionsWindow(QDialog *parent = nullptr);
    ~DigitalIOOptionsWindow() override;

    Ui_DigitalIOOptionsWindow formUi;

    void centerScreen();

private slots:
    void setDigitalIOOptions();
};

#endif
