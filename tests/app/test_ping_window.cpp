// The main window stops the ping monitor on a presence change and at
// shutdown; the Advanced Options dialog starts and stops it. A stub `ping` on PATH stays busy until it is
// ended, or fails at once while a file "fail" exists beside it. (Not run under ThreadSanitizer: the window's
// tray starts the toolkit's own D-Bus thread, whose uninstrumented races would drown the report.)
#include "advancedoptionsgui.h"
#include "apptest.h"
#include "ondrixgui.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/wait.h>

namespace {

QString pingLine()
{
    std::lock_guard<std::mutex> hold(OndrixWindow::pingStatusLock);
    return QString::fromLatin1(OndrixWindow::pingStatusStr);
}

bool noChildLeft()
{
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

} // namespace

class PingWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QByteArray savedPath;
    int strip = -1;

    // The arguments of each run of `ping`, one line per run.
    QStringList calls() const
    {
        QFile f(dir.filePath("calls"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Starts the monitor on outlet 1 against 127.0.0.1, as a save would.
    static void startWorker(int failures)
    {
        const char host[] = "127.0.0.1";
        char *copy = new char[sizeof host];
        std::memcpy(copy, host, sizeof host);
        delete[] OndrixWindow::pingAddress;
        OndrixWindow::pingAddress = copy;
        OndrixWindow::resetPort1OnPingFail = Qt::Checked;
        OndrixWindow::resetPort2OnPingFail = Qt::Unchecked;
        OndrixWindow::numberOfPingFailures = failures;
        OndrixWindow::timeBetweenPingSec = 0;
        OndrixWindow::pingToHost();
    }

    void startMonitor()
    {
        startWorker(2);
        QTRY_COMPARE(calls().size(), 1);
        QVERIFY(OndrixWindow::pingThread != 0);
    }

private slots:
    void initTestCase()
    {
        savedPath = qgetenv("PATH");
        QFile script(dir.filePath("ping"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "printf '%s|' \"$@\" >> '%1/calls'; echo >> '%1/calls'\n"
                                    "[ -e '%1/fail' ] && exit 1\n"
                                    "p=''\n"
                                    "trap 'kill $p 2>/dev/null; exit 143' TERM\n"
                                    "sleep 30 </dev/null >/dev/null 2>&1 &\n"
                                    "p=$!\n"
                                    "wait $p\n")
                         .arg(dir.path())
                         .toUtf8());
        script.close();
        QFile::setPermissions(script.fileName(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qputenv("PATH", dir.path().toUtf8() + ":" + savedPath);
    }

    void init()
    {
        apptest::resetBus();
        strip = apptest::plugStrip(VarnelModel, true, false, false);
        QFile::remove(dir.filePath("calls"));
        QFile::remove(dir.filePath("fail"));
    }

    void cleanup()
    {
        OndrixWindow::stopPingIfRunning();
        QVERIFY(noChildLeft());
    }

    void cleanupTestCase()
    {
        qputenv("PATH", savedPath);
        delete[] OndrixWindow::pingAddress;
        OndrixWindow::pingAddress = nullptr;
        apptest::resetBus();
    }

    // The layout after a presence change stops the worker and clears its line.
    void presenceChangeStopsWorker()
    {
        OndrixWindow w;
        startMonitor();
        ondrixsim::unplug(strip);
        QTRY_COMPARE_WITH_TIMEOUT(OndrixWindow::pingThread, pthread_t(0), 10000);
        QCOMPARE(pingLine(), QString());
        QVERIFY(noChildLeft());
        QCOMPARE(calls().size(), 1);
    }

    void shutdownStopsWorker()
    {
        {
            OndrixWindow w;
            startMonitor();
        }
        QCOMPARE(OndrixWindow::pingThread, pthread_t(0));
        QVERIFY(noChildLeft());
    }

    // Shutdown in the off phase of a power cycle (two seconds): the worker
    // switches the outlet back on and ends before the defaults go out and
    // the strip is closed, so none of its commands is lost after the close.
    void shutdownCompletesPowerCycleBeforeDefaults()
    {
        QFile fail(dir.filePath("fail"));
        QVERIFY(fail.open(QIODevice::WriteOnly));
        fail.close();
        const QSet<uint8_t> outletCommands = {0x41, 0x42, 0x43, 0x44, 0x45, 0x50, 0xA3, 0xA4, 0xAD};
        auto outletCommandsSent = [&] {
            std::vector<uint8_t> sent;
            for (uint8_t c : ondrixsim::commandsOf(strip))
                if (outletCommands.contains(c))
                    sent.push_back(c);
            return apptest::commandText(sent);
        };
        {
            OndrixWindow w;
            ondrixsim::clearRecords();
            startWorker(1);
            QTRY_COMPARE_WITH_TIMEOUT(outletCommandsSent(), QString("42"), 10000);
        }
        QCOMPARE(outletCommandsSent(), QString("42 41 A3 42 A4 44 AD 50"));
        QCOMPARE(OndrixWindow::pingThread, pthread_t(0));
        QCOMPARE(ondrixsim::openHandleCount(), 0);
    }

    // "Ok" with a ping box ticked starts the worker with the dialog's values;
    // "Ok" with both unticked stops it.
    void dialogStartsAndStopsWorker()
    {
        int one = 1;
        InitOndrix(&one);
        OndrixWindow::resetPort1OnPingFail = 0;
        OndrixWindow::resetPort2OnPingFail = 0;
        {
            AdvancedOptionsWindow dialog;
            dialog.formUi.port2CheckBoxOnPingFail->setChecked(true);
            dialog.formUi.pingAddress->setText("-x");
            QTest::mouseClick(dialog.formUi.advancedOptionsSaveButton, Qt::LeftButton);
        }
        QVERIFY(OndrixWindow::pingThread != 0);
        QTRY_COMPARE(calls(), QStringList{"-c|3|--|-x|"});
        {
            AdvancedOptionsWindow dialog;
            QVERIFY(dialog.formUi.port2CheckBoxOnPingFail->isChecked());
            dialog.formUi.port2CheckBoxOnPingFail->setChecked(false);
            QTest::mouseClick(dialog.formUi.advancedOptionsSaveButton, Qt::LeftButton);
        }
        QCOMPARE(OndrixWindow::pingThread, pthread_t(0));
        QCOMPARE(pingLine(), QString("Ping Stopped\n\n"));
        QVERIFY(noChildLeft());
    }
};

QTEST_MAIN(PingWindowTest)
#include "test_ping_window.moc"
