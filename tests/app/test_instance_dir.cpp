// Where the panel keeps its single-instance socket and lock: the user's
// runtime directory when it is private, else a directory of the user's own
// under the temporary directory, and never one that another user could have
// made or pointed elsewhere first.
#include "singleinstance.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a symbolic link reports its own mode rather than its target's; a missing path
// gives 0, which fails both S_ISDIR and the 0700 comparison.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

bool setMode(const QString &path, mode_t mode)
{
    return chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// Each case gets fresh directories under one QTemporaryDir, so a fallback directory made by an
// earlier case cannot be found by a later one.
class InstanceDirTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Raised in init before use, so the first case works in "case1-tmp" and its runtime directory
    // "case1-tmp-runtime".
    int cases = 0;
    QString tmp, runtime, fallback, socketName;
    // The environment as found, put back in cleanupTestCase so later tests in the process see it
    // unchanged.
    QByteArray savedTmp, savedRuntime, savedDisplay;

private slots:
    void initTestCase()
    {
        savedTmp = qgetenv("TMPDIR");
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        savedDisplay = qgetenv("DISPLAY");
        // The expected socket name's "-_7" suffix comes from this display value, so the two must
        // change together.
        qputenv("DISPLAY", ":7.0");
    }

    void init()
    {
        tmp = dir.filePath(QString("case%1-tmp").arg(++cases));
        runtime = tmp + "-runtime";
        QVERIFY(QDir().mkpath(tmp) && QDir().mkpath(runtime));
        // The temporary directory is shared and sticky, like a system one, while the runtime
        // directory starts private; cases that need it open change it themselves.
        QVERIFY(setMode(tmp, 01777) && setMode(runtime, 0700));
        // With uid 1000, fallback is "<tmp>/ondrix-1000" and socketName is "/ondrix-1000-_7".
        fallback = tmp + "/ondrix-" + QString::number(getuid());
        socketName = "/ondrix-" + QString::number(getuid()) + "-_7";
        qputenv("TMPDIR", QFile::encodeName(tmp));
        // Unset here so only the cases that put it back have a runtime directory at all.
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void cleanupTestCase()
    {
        qputenv("TMPDIR", savedTmp);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("DISPLAY", savedDisplay);
    }

    void privateRuntimeDirectoryIsUsed()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        QCOMPARE(SingleInstance::serverName(), runtime + socketName);
        // When the runtime directory is usable, nothing is made under the temporary directory.
        QVERIFY(!QFileInfo::exists(fallback));
    }

    void otherwiseOwnDirectoryUnderTmp_data()
    {
        QTest::addColumn<bool>("runtimeSet");
        QTest::newRow("no runtime directory") << false;
        QTest::newRow("runtime directory open to others") << true;
    }

    void otherwiseOwnDirectoryUnderTmp()
    {
        QFETCH(bool, runtimeSet);
        if (runtimeSet) {
            // Mode 0755 lets others read the directory, which is enough for it to be passed over.
            QVERIFY(setMode(runtime, 0755));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        }
        QCOMPARE(SingleInstance::serverName(), fallback + socketName);
        QVERIFY(S_ISDIR(modeOf(fallback)));
        // Masked with 07777 to drop the file-type bits that lstat includes.
        QCOMPARE(modeOf(fallback) & 07777, mode_t(0700));
        // Found again as it was left.
        QCOMPARE(SingleInstance::serverName(), fallback + socketName);
    }

    void foreignDirectoryIsNeverUsed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link to a private directory") << "link";
        QTest::newRow("writable by others") << "open";
        QTest::newRow("a plain file") << "file";
        QTest::newRow("another user's") << "foreign";
    }

    // Made first by someone else, the name is refused; the panel then runs
    // without the single-instance guard and puts nothing there.
    void foreignDirectoryIsNeverUsed()
    {
        QFETCH(QString, kind);
        const QString elsewhere = tmp + "/elsewhere";
        QVERIFY(QDir().mkpath(elsewhere) && setMode(elsewhere, 0700));
        if (kind == "link") {
            QVERIFY(QFile::link(elsewhere, fallback));
        } else if (kind == "open") {
            QVERIFY(QDir().mkdir(fallback) && setMode(fallback, 0777));
        } else if (kind == "file") {
            QFile f(fallback);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            if (geteuid() != 0)
                QSKIP("only root can make a directory that belongs to another user");
            QVERIFY(QDir().mkdir(fallback) && setMode(fallback, 0700));
            // chown to another owner needs root, hence the skip above.
            QCOMPARE(chown(QFile::encodeName(fallback).constData(), 65534, 65534), 0);
        }
        // An empty name means no directory was found fit for the socket.
        QCOMPARE(SingleInstance::serverName(), QString());

        SingleInstance instance;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no private directory for the panel's socket"));
        QCOMPARE(instance.claim(), SingleInstance::Claim::Run);
        // An empty "elsewhere" shows the link was not followed to place anything in its target.
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
        // Only a real directory at the fallback path can be listed; for a link, its target was
        // checked just above.
        if (kind != "file" && kind != "link")
            QCOMPARE(QDir(fallback).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                     QStringList());
    }
};

QTEST_GUILESS_MAIN(InstanceDirTest)
#include "test_instance_dir.moc"
