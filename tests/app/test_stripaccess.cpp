// Which strips this user may not open: found in a sysfs-like tree by vendor
// and product id, their USB device nodes checked for read and write access.
// Run as root, the check runs in a child that has become "nobody", since
// root may open anything.
#include "stripaccess.h"

#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const uid_t Nobody = 65534;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void addUsbDevice(const QString &sys, const QString &name, const char *vendor, const char *product, int bus,
                  int dev)
{
    writeFile(sys + "/" + name + "/idVendor", QByteArray(vendor) + "\n");
    writeFile(sys + "/" + name + "/idProduct", QByteArray(product) + "\n");
    writeFile(sys + "/" + name + "/busnum", QByteArray::number(bus) + "\n");
    writeFile(sys + "/" + name + "/devnum", QByteArray::number(dev) + "\n");
}

void addNode(const QString &devUsb, int bus, int dev, mode_t mode)
{
    const QString path = QString::asprintf("%s/%03d/%03d", qPrintable(devUsb), bus, dev);
    writeFile(path, QByteArray());
    QCOMPARE(chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The nodes refused to an ordinary user.
QStringList refusedToUser(const QString &sys, const QString &devUsb)
{
    if (geteuid() != 0)
        return StripNodesWithoutAccess(sys, devUsb);
    int out[2];
    if (pipe(out) != 0)
        return {"pipe failed"};
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
            _exit(2);
        const QByteArray text = StripNodesWithoutAccess(sys, devUsb).join('\n').toUtf8();
        const bool written = write(out[1], text.constData(), text.size()) == text.size();
        _exit(written ? 0 : 3);
    }
    close(out[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<int>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"the check as nobody failed"};
    return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class StripAccessTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString sys, devUsb;

private slots:
    void init()
    {
        sys = dir.filePath("sys/bus/usb/devices");
        devUsb = dir.filePath("dev/bus/usb");
        QVERIFY(QDir(dir.path()).removeRecursively() || !QFileInfo::exists(dir.path()));
        QVERIFY(QDir().mkpath(sys) && QDir().mkpath(devUsb));
        // Every directory on the way may be walked by an ordinary user.
        for (const QString &leaf : {devUsb, sys})
            for (QString d = leaf; d.startsWith(dir.path()); d = QFileInfo(d).path())
                QCOMPARE(chmod(QFile::encodeName(d).constData(), 0755), 0);
    }

    void onlyStripsWithoutAccessAreNamed()
    {
        addUsbDevice(sys, "1-1", "04d8", "003f", 1, 5); // strip, node root-only
        addNode(devUsb, 1, 5, 0600);
        addUsbDevice(sys, "2-3", "04d8", "003f", 2, 7); // strip, node open to all
        addNode(devUsb, 2, 7, 0666);
        addUsbDevice(sys, "1-2", "1d6b", "0002", 1, 1); // a hub, root-only
        addNode(devUsb, 1, 1, 0600);
        writeFile(sys + "/1-1:1.0/bInterfaceNumber", "00\n"); // an interface: no ids
        if (geteuid() != 0)
            QCOMPARE(chmod(QFile::encodeName(devUsb + "/001/005").constData(), 0), 0);
        QCOMPARE(refusedToUser(sys, devUsb), QStringList{devUsb + "/001/005"});
    }

    void nothingToSayWithoutStripsOrNodes()
    {
        QCOMPARE(refusedToUser(sys, devUsb), QStringList());
        // A strip whose node is missing: no sign of a missing right.
        addUsbDevice(sys, "3-1", "04d8", "003f", 3, 2);
        QCOMPARE(refusedToUser(sys, devUsb), QStringList());
        QCOMPARE(refusedToUser(dir.filePath("no/such/sysfs"), devUsb), QStringList());
    }
};

QTEST_GUILESS_MAIN(StripAccessTest)
#include "test_stripaccess.moc"
