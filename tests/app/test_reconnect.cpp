// ctest-timeout: 400
//
// A strip that goes away and comes back while the panel runs (a USB reset,
// a loose cable, a relay switching under load): a power cycle begun before
// the loss is completed on the strip that comes back, and the heartbeat and
// the ping monitor that ran at the loss run again on a strip of the same
// model. A stub `ping` first on PATH takes its exit status from a file.
#include "advancedoptionsgui.h"
#include "apptest.h"
#include "ondrixgui.h"
#include "ondrixgui_ping.h"

#include <QtTest>

#include <memory>

namespace {

const char Host[] = "127.0.0.1";

QString pingLine()
{
    std::lock_guard<std::mutex> hold(OndrixWindow::pingStatusLock);
    return QString::fromLatin1(OndrixWindow::pingStatusStr);
}

bool watchdogBeating()
{
    return watchDogTimer != nullptr && watchDogTimer->isActive();
}

// Reports the strip took (write result 65) since record index `from`.
std::vector<uint8_t> takenSince(int strip, size_t from)
{
    std::vector<uint8_t> taken;
    const std::vector<ondrixsim::OutputReport> all = ondrixsim::reportsOf(strip);
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].result == 65)
            taken.push_back(all[i].command());
    return taken;
}

bool contains(const std::vector<uint8_t> &commands, uint8_t command)
{
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

} // namespace

class ReconnectTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<apptest::ProgramOnPath> stubPing;

    void setPingExit(int status)
    {
        QFile f(dir.filePath("exit"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::number(status) + "\n");
    }

    int pingCalls() const
    {
        QFile f(dir.filePath("calls"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return f.readAll().count('\n');
    }

    // The ping options as an Advanced Options save stores them, then the
    // save's start of the monitor.
    static void startMonitor(int failures, int pauseSec)
    {
        ReplacePingAddress(QByteArray(Host));
        OndrixWindow::resetPort1OnPingFail = Qt::Checked;
        OndrixWindow::resetPort2OnPingFail = Qt::Unchecked;
        OndrixWindow::numberOfPingFailures = failures;
        OndrixWindow::timeBetweenPingSec = pauseSec;
        OndrixWindow::pingToHost();
    }

    // The strip pulled out and plugged in again, either at once (within one
    // poll, noticed through a failed command) or after a poll saw it absent.
    static void blip(OndrixWindow &w, int strip, bool absentForAPoll)
    {
        ondrixsim::unplug(strip);
        if (absentForAPoll)
            QTRY_COMPARE_WITH_TIMEOUT(QString(OndrixWindow::ondrixStatusStr),
                                      QString("Ondrix Not Connected\n"), 3000);
        ondrixsim::replug(strip);
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 0, 6000);
    }

private slots:
    void initTestCase()
    {
        stubPing = std::make_unique<apptest::ProgramOnPath>(dir.path(), "ping",
                                                            QStringLiteral("#!/bin/sh\n"
                                                                           "echo \"$*\" >> '%1/calls'\n"
                                                                           "exit $(cat '%1/exit')\n")
                                                                .arg(dir.path()));
    }

    void init()
    {
        apptest::resetBus();
        QFile::remove(dir.filePath("calls"));
        setPingExit(0);
    }

    void cleanup()
    {
        OndrixWindow::stopPingIfRunning();
        OndrixWindow::resetPort1OnPingFail = 0;
        OndrixWindow::resetPort2OnPingFail = 0;
        pingtiming::restartWaitMs = 120000;
        ReplacePingStatusLine("");
        OndrixWindow::watchDogStatusStr = "";
    }

    void cleanupTestCase()
    {
        stubPing.reset();
        delete[] OndrixWindow::pingAddress;
        OndrixWindow::pingAddress = nullptr;
        apptest::resetBus();
    }

    // The strip resets half a second into outlet 1's two seconds off: the
    // cycle's "on" is lost with the old handle. The strip opened again gets
    // it first, before the outlets are read back, and the monitor goes on.
    void powerCycleCompletedAcrossALoss()
    {
        const int strip = apptest::plugStrip(VarnelModel, true);
        OndrixWindow w;
        setPingExit(1);
        startMonitor(1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(contains(takenSince(strip, 0), 0x42), 10000);
        QVERIFY(!ondrixsim::state(strip).outlet[0]);
        QTest::qWait(500);
        setPingExit(0); // the equipment answers once it has power again
        const size_t mark = ondrixsim::reportsOf(strip).size();
        blip(w, strip, false);

        QTRY_VERIFY_WITH_TIMEOUT(ondrixsim::state(strip).outlet[0], 6000);
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 1, 3000);
        const std::vector<uint8_t> taken = takenSince(strip, mark);
        QVERIFY2(taken.size() >= 2 && taken[0] == 0x41 && taken[1] == 0xA1,
                 qPrintable("after the loss the strip took " + apptest::commandText(taken)));
        QVERIFY(w.formUi.port1CheckBox->isChecked());
        QCOMPARE(outletsOwedOn.load(), 0);

        // The monitor that was cycling runs again and finds the host back.
        const int calls = pingCalls();
        QTRY_VERIFY_WITH_TIMEOUT(pingCalls() > calls, 5000);
        QVERIFY(OndrixWindow::pingThread != 0);
        QTRY_COMPARE_WITH_TIMEOUT(pingLine(), QString("Pinging : 127.0.0.1"), 3000);
    }

    void heartbeatAndMonitorRunAgain_data()
    {
        QTest::addColumn<bool>("absentForAPoll");
        QTest::newRow("back within a poll") << false;
        QTest::newRow("absent for a poll") << true;
    }

    // What the user set running at the loss runs again on the same model:
    // the strip's watchdog is started again with the saved options and fed,
    // and `ping` runs again; both status lines say so.
    void heartbeatAndMonitorRunAgain()
    {
        QFETCH(bool, absentForAPoll);
        const int strip = apptest::plugStrip(TorvikModel);
        OndrixWindow w;
        w.heartbeatFrequencySec = 1;
        w.monitorInterval = 77;
        w.watchdogEnabled = 1;
        w.startWatchDog();
        QVERIFY(watchdogBeating());
        startMonitor(2, 1);
        QTRY_VERIFY_WITH_TIMEOUT(pingCalls() >= 1 && ondrixsim::state(strip).heartbeats >= 1, 5000);

        // The strip comes back with its watchdog stopped (it reset).
        blip(w, strip, absentForAPoll);
        QVERIFY(!watchdogBeating());
        ondrixsim::StripState st = ondrixsim::state(strip);
        st.watchdogRunning = false;
        st.watchdogInterval = 0;
        ondrixsim::setState(strip, st);
        const int calls = pingCalls();
        const int beats = st.heartbeats;

        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 1, 3000);
        QVERIFY(watchdogBeating());
        QCOMPARE(QString(OndrixWindow::watchDogStatusStr), QString("WatchDog Started\n"));
        QVERIFY(w.formUi.watchdogCheckBox->isChecked());
        QVERIFY(ondrixsim::state(strip).watchdogRunning);
        QCOMPARE(ondrixsim::state(strip).watchdogInterval, 77);
        QTRY_VERIFY_WITH_TIMEOUT(ondrixsim::state(strip).heartbeats > beats, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(pingCalls() > calls, 3000);
        QVERIFY(OndrixWindow::pingThread != 0);
        QTRY_COMPARE_WITH_TIMEOUT(pingLine(), QString("Pinging : 127.0.0.1"), 3000);
        w.watchdogEnabled = 0;
    }

    // A strip of another model in its place: both stay stopped, as after
    // any plug-in.
    void anotherModelLeavesBothStopped()
    {
        const int torvik = apptest::plugStrip(TorvikModel);
        OndrixWindow w;
        w.heartbeatFrequencySec = 1;
        w.watchdogEnabled = 1;
        w.startWatchDog();
        startMonitor(2, 1);
        QTRY_VERIFY_WITH_TIMEOUT(pingCalls() >= 1, 5000);

        ondrixsim::unplug(torvik);
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 0, 3000);
        const int brisel = apptest::plugStrip(BriselModel);
        QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QString("Ondrix 2.2 BriselModel_4"), 3000);
        const int calls = pingCalls();
        QTest::qWait(2500);
        QVERIFY(!watchdogBeating());
        QCOMPARE(OndrixWindow::pingThread, pthread_t(0));
        QCOMPARE(pingCalls(), calls);
        QCOMPARE(ondrixsim::state(brisel).heartbeats, 0);
        QVERIFY(!contains(takenSince(brisel, 0), 0x90));
        QCOMPARE(QString(OndrixWindow::watchDogStatusStr), QString());
        QCOMPARE(pingLine(), QString());
        w.watchdogEnabled = 0;
    }

    void savedWhileLostIsKept_data()
    {
        QTest::addColumn<bool>("runningAtLoss");
        QTest::addColumn<bool>("tickedWhileLost");
        QTest::newRow("stopped while lost") << true << false;
        QTest::newRow("started while lost") << false << true;
    }

    // An Advanced Options save while the strip is away is what the user
    // wants once it is back: a monitor stopped then stays stopped, one
    // started then runs on.
    void savedWhileLostIsKept()
    {
        QFETCH(bool, runningAtLoss);
        QFETCH(bool, tickedWhileLost);
        const int strip = apptest::plugStrip(VarnelModel);
        OndrixWindow w;
        if (runningAtLoss) {
            startMonitor(2, 1);
            QTRY_VERIFY_WITH_TIMEOUT(pingCalls() >= 1, 5000);
        }
        ondrixsim::unplug(strip);
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 0, 3000);
        {
            AdvancedOptionsWindow dialog;
            dialog.formUi.port1CheckBoxOnPingFail->setChecked(tickedWhileLost);
            dialog.formUi.port2CheckBoxOnPingFail->setChecked(false);
            dialog.formUi.pingAddress->setText(Host);
            dialog.formUi.timeBetweenPingSec->setText("1");
            QTest::mouseClick(dialog.formUi.advancedOptionsSaveButton, Qt::LeftButton);
        }
        ondrixsim::replug(strip);
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 1, 3000);
        const int calls = pingCalls();
        QTest::qWait(2500);
        QCOMPARE(OndrixWindow::pingThread != 0, tickedWhileLost);
        QCOMPARE(pingCalls() > calls, tickedWhileLost);
    }

    // A monitor that ended by itself (its re-ping failed) is not started
    // again by a loss; its cycle had completed, so nothing is owed.
    void monitorThatEndedStaysEnded()
    {
        const int strip = apptest::plugStrip(VarnelModel, true);
        OndrixWindow w;
        pingtiming::restartWaitMs = 50;
        setPingExit(1);
        startMonitor(1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(pingLine(), QString("Re-Ping Failed, Ping Stopped\n"), 10000);
        QVERIFY(ondrixsim::state(strip).outlet[0]);

        const size_t mark = ondrixsim::reportsOf(strip).size();
        blip(w, strip, true);
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 1, 3000);
        const int calls = pingCalls();
        QTest::qWait(1500);
        QCOMPARE(OndrixWindow::pingThread, pthread_t(0));
        QCOMPARE(pingCalls(), calls);
        const std::vector<uint8_t> taken = takenSince(strip, mark);
        QVERIFY(!taken.empty());
        QCOMPARE(taken.front(), uint8_t(0xA1));
    }
};

QTEST_MAIN(ReconnectTest)
#include "test_reconnect.moc"
