#include "digitaliooptionsgui.h"

DigitalIOOptionsWindow::DigitalIOOptionsWindow(QDialog *parent) : QDialog(parent)
{
    formUi.setupUi(this);
}
DigitalIOOptionsWindow::~DigitalIOOptionsWindow() {}
void DigitalIOOptionsWindow::centerScreen() {}
void DigitalIOOptionsWindow::setDigitalIOOptions() {}
