/*
 * Looks the strips up in sysfs by vendor and product id and checks their
 * USB device nodes with access(2), which also honours the ACLs that udev's
 * "uaccess" tag grants to the logged-in user.
 */
#include "stripaccess.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace {

const char StripVendorId[] = "04d8";
const char StripProductId[] = "003f";

QByteArray readAttribute(const QString &device, const char *name)
{
    QFile f(device + "/" + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(64).trimmed();
}

} // namespace

QStringList StripNodesWithoutAccess(const QString &sysDevices, const QString &devUsb)
{
    QStringList refused;
    const QDir dir(sysDevices);
    for (const QString &entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString device = dir.filePath(entry);
        if (readAttribute(device, "idVendor") != StripVendorId ||
            readAttribute(device, "idProduct") != StripProductId)
            continue;
        bool busOk = false, devOk = false;
        const int bus = readAttribute(device, "busnum").toInt(&busOk);
        const int dev = readAttribute(device, "devnum").toInt(&devOk);
        if (!busOk || !devOk)
            continue;
        const QString node = QString::asprintf("%s/%03d/%03d", qPrintable(devUsb), bus, dev);
        if (access(QFile::encodeName(node).constData(), R_OK | W_OK) != 0 &&
            (errno == EACCES || errno == EPERM))
            refused << node;
    }
    return refused;
}
