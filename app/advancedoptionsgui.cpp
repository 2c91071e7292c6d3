/*
 * Advanced Options dialog: filled once from the strip and the stored
 * options when it is built; "Ok" sends the power-up defaults and the chosen
 * resets, stores the options and restarts or stops the ping monitor.
 */
#include "advancedoptionsgui.h"

#include "OndrixImp.h"
#include "centerscreen.h"
#include "ondrixgui.h"

namespace {

// Copies of the three flags go to the read by pointer; the one set to PortSelect picks which
// outlet's stored default is read, and only a PortOn answer counts as on.
bool defaultIsOn(int port1, int port2, int port3)
{
    return ReadDefaultPortStateOndrix(&port1, &port2, &port3) == PortOn;
}

// Only a full tick gives PortOn; unticked or partly checked gives PortOff.
int onOrOff(const QCheckBox *box)
{
    return box->isChecked() ? PortOn : PortOff;
}

} // namespace

AdvancedOptionsWindow::AdvancedOptionsWindow(QDialog *parent) : QDialog(parent)
{
    // The form must exist before init() fills its widgets and before centring reads its size.
    formUi.setupUi(this);
    init();
    centerScreen();
}

AdvancedOptionsWindow::~AdvancedOptionsWindow() {}

void AdvancedOptionsWindow::init()
{
    // Boxes are only ticked here; a default that does not read PortOn leaves the box as the form
    // built it.
    if (defaultIsOn(PortSelect, 0, 0))
        formUi.port1DefaultStateCheckBox->setCheckState(Qt::Checked);
    if (defaultIsOn(0, PortSelect, 0))
        formUi.port2DefaultStateCheckBox->setCheckState(Qt::Checked);
    if (defaultIsOn(0, 0, PortSelect))
        formUi.port3DefaultStateCheckBox->setCheckState(Qt::Checked);

    // The stored value is a raw check state (0 or 2), so any nonzero value ticks the box.
    formUi.port1CheckBoxOnPingFail->setCheckState(OndrixWindow::resetPort1OnPingFail != 0 ? Qt::Checked
                                                                                          : Qt::Unchecked);
    formUi.port2CheckBoxOnPingFail->setCheckState(OndrixWindow::resetPort2OnPingFail != 0 ? Qt::Checked
                                                                                          : Qt::Unchecked);
    formUi.pingAddress->setText(QString::fromLatin1(OndrixWindow::pingAddress));
    formUi.timeBetweenPingSec->setText(QString::number(OndrixWindow::timeBetweenPingSec, 10));
    formUi.noOfPingFailures->setText(QString::number(OndrixWindow::numberOfPingFailures, 10));
    formUi.voltage->setText(QString::number(OndrixWindow::voltage, 10));
    // 'g' with 6 significant digits shows 0.15 as "0.15".
    formUi.pricePerUnit->setText(QString::number(OndrixWindow::pricePerUnit, 'g', 6));
}

void AdvancedOptionsWindow::centerScreen()
{
    CenterOnDesktop(this, false);
}

void AdvancedOptionsWindow::checkBoxStateForPortsOnPingFailure()
{
    // The raw check state is kept (2 when ticked), which is the value the ping monitor compares
    // against to decide whether to run.
    OndrixWindow::resetPort1OnPingFail = formUi.port1CheckBoxOnPingFail->checkState();
    OndrixWindow::resetPort2OnPingFail = formUi.port2CheckBoxOnPingFail->checkState();

    ReplacePingAddress(formUi.pingAddress->text().toLatin1());

    // Text that is not a number gives 0: a pause of 0 means no wait between pings, and a failure
    // limit of 0 never power-cycles.
    OndrixWindow::timeBetweenPingSec = formUi.timeBetweenPingSec->text().toInt(nullptr, 10);
    OndrixWindow::numberOfPingFailures = formUi.noOfPingFailures->text().toInt(nullptr, 10);
}

void AdvancedOptionsWindow::savePort1DefaultState()
{
    // Only outlet 1 is named and the others stay PortUnchanged; a -1 result marks the strip as
    // lost.
    WatchStripResult(
        SetDefaultStateOndrix(onOrOff(formUi.port1DefaultStateCheckBox), PortUnchanged, PortUnchanged));
}

void AdvancedOptionsWindow::savePort2DefaultState()
{
    WatchStripResult(
        SetDefaultStateOndrix(PortUnchanged, onOrOff(formUi.port2DefaultStateCheckBox), PortUnchanged));
}

void AdvancedOptionsWindow::savePort3DefaultState()
{
    WatchStripResult(
        SetDefaultStateOndrix(PortUnchanged, PortUnchanged, onOrOff(formUi.port3DefaultStateCheckBox)));
}

void AdvancedOptionsWindow::cumulativePowerReset()
{
    if (formUi.cumulativePowerResetCheckBox->isChecked())
        WatchStripResult(ResetCurrentCounterOndrix());
}

void AdvancedOptionsWindow::resetOndrix()
{
    if (formUi.resetOndrixCheckBox->isChecked())
        WatchStripResult(ResetBoard());
}

void AdvancedOptionsWindow::saveAdvancedOptions()
{
    // The strip commands go out first; pingToHost() must follow the stored ping options because it
    // reads them to restart or stop the worker.
    savePort1DefaultState();
    savePort2DefaultState();
    savePort3DefaultState();
    cumulativePowerReset();
    resetOndrix();
    checkBoxStateForPortsOnPingFailure();
    OndrixWindow::voltage = formUi.voltage->text().toInt(nullptr, 10);
    // Non-numeric text gives 0.0.
    OndrixWindow::pricePerUnit = formUi.pricePerUnit->text().toDouble();
    OndrixWindow::pingToHost();
    close();
}
