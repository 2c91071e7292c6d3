/*
 * Why a strip on the bus may fail to open: the USB device node that the HID
 * layer opens is not readable and writable by this user (no udev rule for
 * the strip yet, or one not applied to a strip plugged in before it).
 */
#ifndef STRIPACCESS_H
#define STRIPACCESS_H

#include <QString>
#include <QStringList>

// The device nodes of the strips that sysfs lists under sysDevices and that
// this user cannot both read and write, as paths under devUsb. Empty when
// every strip's node can be opened, or when sysfs shows no strip.
QStringList StripNodesWithoutAccess(const QString &sysDevices = QStringLiteral("/sys/bus/usb/devices"),
                                    const QString &devUsb = QStringLiteral("/dev/bus/usb"));

#endif
