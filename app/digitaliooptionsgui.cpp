/*
 * Digital IO Options dialog: sets the directions of the strip's I/O lines.
 */
#include "digitaliooptionsgui.h"

#include "OndrixImp.h"
#include "centerscreen.h"
#include "ondrixgui.h"

namespace {
// Lines 0 to 2 set, 3 to 6 clear: the one direction set the dialog sends.
const int IODirections[7] = {1, 1, 1, 0, 0, 0, 0};
} // namespace

DigitalIOOptionsWindow::DigitalIOOptionsWindow(QDialog *parent) : QDialog(parent)
{
    formUi.setupUi(this);
    centerScreen();
}

DigitalIOOptionsWindow::~DigitalIOOptionsWindow() {}

void DigitalIOOptionsWindow::centerScreen()
{
    CenterOnDesktop(this, true);
}

void DigitalIOOptionsWindow::setDigitalIOOptions()
{
    if (formUi.port1ChkBox->checkState() == Qt::Checked || formUi.port2ChkBox->checkState() == Qt::Checked)
        WatchStripResult(SetIODirectionOndrix(IODirections));
    close();
}
