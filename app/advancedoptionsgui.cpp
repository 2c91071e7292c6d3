#include "advancedoptionsgui.h"

AdvancedOptionsWindow::AdvancedOptionsWindow(QDialog *parent) : QDialog(parent)
{
    formUi.setupUi(this);
}
AdvancedOptionsWindow::~AdvancedOptionsWindow() {}
void AdvancedOptionsWindow::init() {}
void AdvancedOptionsWindow::centerScreen() {}
void AdvancedOptionsWindow::checkBoxStateForPortsOnPingFailure() {}
void AdvancedOptionsWindow::savePort1DefaultState() {}
void AdvancedOptionsWindow::savePort2DefaultState() {}
void AdvancedOptionsWindow::savePort3DefaultState() {}
void AdvancedOptionsWindow::cumulativePowerReset() {}
void AdvancedOptionsWindow::resetOndrix() {}
void AdvancedOptionsWindow::saveAdvancedOptions() {}
