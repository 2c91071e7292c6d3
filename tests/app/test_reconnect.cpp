// ctest-timeout: 400
//
// A strip that goes away and comes back while the panel runs (a USB reset,
// a loose cable, a relay switching under load): a power cycle begun before
// the loss is completed on the strip that comes back, if it is of the same
// model; the heartbeat and the ping monitor that ran at the loss run again
// on a strip of the same model, a monitor in the middle of a failure going
// on with that failure. A stub `ping` first on PATH takes its exit status
// from a file.
#include "advancedoptionsgui.h"
#include "apptest.h"
#include "ondrixgui.h"
#include "ondrixgui_ping.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <iterator>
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

int countOf(const std::vector<uint8_t> &commands, uint8_t command)
{
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

bool isOutletCommand(uint8_t c)
{
    return c == 0x41 || c == 0x42 || c == 0x43 || c == 0x44 || c == 0x45 || c == 0x50;
}

const uint8_t Port1Off = 0x42;
const uint8_t Port1On = 0x41;
const uint8_t ReadPort1 = 0xA1;
const uint8_t GetModel = 0xAA;

// A strip whose USB link resets a while after each of outlet 1's power
// cycles begins, as a relay switching under load can make it: it leaves
// the bus for a moment and comes back. The moment is counted from the
// cycle's "off", or from its "on" when `afterOn`. Runs in the event loop.
class BlipAtEveryCycle : public QObject
{
public:
    BlipAtEveryCycle(int strip, bool afterOn, int delayMs) : strip(strip), afterOn(afterOn), delayMs(delayMs)
    {
        connect(&timer, &QTimer::timeout, this, [this] { tick(); });
        timer.start(10);
    }
    int blips = 0;

private:
    void tick()
    {
        const ondrixsim::Clock::time_point now = ondrixsim::Clock::now();
        if (out && now >= backAt) {
            ondrixsim::replug(strip);
            out = false;
        }
        if (out)
            return;
        // The cycles begun so far, each timed from its "off" or its "on".
        std::vector<ondrixsim::Clock::time_point> cycles;
        const std::vector<ondrixsim::OutputReport> all = ondrixsim::reportsOf(strip);
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].result != 65 || all[i].command() != Port1Off)
                continue;
            size_t at = i;
            if (afterOn) {
                while (at < all.size() && !(all[at].result == 65 && all[at].command() == Port1On))
                    ++at;
                if (at == all.size())
                    continue;
            }
            cycles.push_back(all[at].time);
        }
        if (static_cast<int>(cycles.size()) > blips &&
            now >= cycles[blips] + std::chrono::milliseconds(delayMs)) {
            ++blips;
            ondrixsim::unplug(strip);
            out = true;
            backAt = now + std::chrono::milliseconds(300);
        }
    }

    QTimer timer;
    int strip;
    bool afterOn;
    int delayMs;
    bool out = false;
    ondrixsim::Clock::time_point backAt;
};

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

    // A host that does not answer makes the monitor cut outlet 1; the strip
    // is pulled out during the off time and stays out until a poll has seen
    // it gone, so the cycle's "on" is owed.
    void pullOutInOffTime(OndrixWindow &w, int strip)
    {
        setPingExit(1);
        startMonitor(1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(contains(takenSince(strip, 0), Port1Off), 10000);
        ondrixsim::unplug(strip);
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 0, 3000);
        QCOMPARE(outletsOwedOn.load(), 1);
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
    // cycle's "on" is lost with the old handle. The strip opened again is
    // asked its model and then gets the "on", before the outlets are read
    // back; the monitor goes on with its restart wait, not with a new ping.
    void powerCycleCompletedAcrossALoss()
    {
        const int strip = apptest::plugStrip(VarnelModel, true);
        OndrixWindow w;
        setPingExit(1);
        startMonitor(1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(contains(takenSince(strip, 0), Port1Off), 10000);
        QVERIFY(!ondrixsim::state(strip).outlet[0]);
        QTest::qWait(500);
        const size_t mark = ondrixsim::reportsOf(strip).size();
        blip(w, strip, false);

        QTRY_VERIFY_WITH_TIMEOUT(ondrixsim::state(strip).outlet[0], 6000);
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 1, 3000);
        const std::vector<uint8_t> taken = takenSince(strip, mark);
        QVERIFY2(taken.size() >= 3 && taken[0] == GetModel && taken[1] == Port1On && taken[2] == ReadPort1,
                 qPrintable("after the loss the strip took " + apptest::commandText(taken)));
        QVERIFY(w.formUi.port1CheckBox->isChecked());
        QCOMPARE(outletsOwedOn.load(), 0);

        // The monitor was in the middle of its failure: it waits for the
        // equipment to restart and does not ping at once.
        const int calls = pingCalls();
        QTest::qWait(2000);
        QVERIFY(OndrixWindow::pingThread != 0);
        QCOMPARE(pingLine(), QString("Ping : Waiting For The Device To Restart\n"));
        QCOMPARE(pingCalls(), calls);
        QCOMPARE(countOf(takenSince(strip, 0), Port1Off), 1);
    }

    void oneFailureOneCycle_data()
    {
        QTest::addColumn<bool>("afterOn");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("hostBackAtRePing");
        QTest::newRow("blip in the off time, host down") << false << 500 << false;
        QTest::newRow("blip in the restart wait, host down") << true << 1000 << false;
        QTest::newRow("blip in the restart wait, host back at the re-ping") << true << 1000 << true;
    }

    // The strip blips at every power cycle and the host stays down (two
    // failures, a second apart). The loss stops the monitor in the middle of
    // its failure; the monitor resumed on the strip opened again shows the
    // restart wait, waits it in full and re-pings once: one failure, one
    // power cycle, however many times the strip goes.
    void oneFailureOneCycle()
    {
        QFETCH(bool, afterOn);
        QFETCH(int, delayMs);
        QFETCH(bool, hostBackAtRePing);
        const int restartWaitMs = 6000;
        pingtiming::restartWaitMs = restartWaitMs;
        const int strip = apptest::plugStrip(VarnelModel, true);
        OndrixWindow w;
        BlipAtEveryCycle blipper(strip, afterOn, delayMs);
        setPingExit(1);
        startMonitor(2, 1);

        QTRY_COMPARE_WITH_TIMEOUT(blipper.blips, 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 0, 6000);
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 1, 3000);
        // The resume ran in the poll that reopened the strip.
        QElapsedTimer sinceResume;
        sinceResume.start();
        if (hostBackAtRePing)
            setPingExit(0);
        const int calls = pingCalls();
        QCOMPARE(calls, 2);
        QTRY_COMPARE_WITH_TIMEOUT(pingLine(), QString("Ping : Waiting For The Device To Restart\n"), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(pingCalls() > calls, 2 * restartWaitMs);
        const qint64 rePingAfter = sinceResume.elapsed();
        QVERIFY2(rePingAfter >= restartWaitMs - 300 && rePingAfter < restartWaitMs + 3000,
                 qPrintable(QString("re-ping %1 ms after the resume").arg(rePingAfter)));

        if (hostBackAtRePing) {
            QTRY_COMPARE_WITH_TIMEOUT(pingLine(), QString("Ping Succeeded\n"), 3000);
            QTRY_VERIFY_WITH_TIMEOUT(pingCalls() > calls + 1, 4000);
            QTRY_COMPARE_WITH_TIMEOUT(pingLine(), QString("Pinging : 127.0.0.1"), 3000);
            QVERIFY(PingMonitorRunning());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(pingLine(), QString("Re-Ping Failed, Ping Stopped\n"), 3000);
            // Long enough for more cycles, were the monitor to start again.
            QTest::qWait(4000);
            QCOMPARE(pingCalls(), 3);
            QCOMPARE(pingLine(), QString("Re-Ping Failed, Ping Stopped\n"));
            QVERIFY(!PingMonitorRunning());
        }
        QCOMPARE(countOf(takenSince(strip, 0), Port1Off), 1);
        QCOMPARE(blipper.blips, 1);
        QVERIFY(ondrixsim::state(strip).outlet[0]);
        QCOMPARE(outletsOwedOn.load(), 0);
    }

    void owedOnGoesOnlyToItsModel_data()
    {
        QTest::addColumn<int>("modelBack");
        QTest::addColumn<QString>("userSwitch");
        QTest::addColumn<bool>("onSent");
        QTest::newRow("same strip back") << int(VarnelModel) << "" << true;
        QTest::newRow("another model in its place") << int(BriselModel) << "" << false;
        QTest::newRow("switched on by the user while away") << int(VarnelModel) << "on" << true;
        QTest::newRow("switched on and off by the user while away") << int(VarnelModel) << "on,off" << false;
    }

    // The strip is pulled out during outlet 1's off time and stays out for
    // a poll: outlet 1 is owed its "on". A strip of the lost one's model
    // gets it as its first outlet command, before the read-back; a strip of
    // another model gets no outlet command before its read-back and is owed
    // nothing; the user's own switch off while away is the latest word.
    void owedOnGoesOnlyToItsModel()
    {
        QFETCH(int, modelBack);
        QFETCH(QString, userSwitch);
        QFETCH(bool, onSent);
        const int lost = apptest::plugStrip(VarnelModel, true);
        OndrixWindow w;
        pullOutInOffTime(w, lost);
        if (QTest::currentTestFailed())
            return;
        for (const QString &click : userSwitch.split(',', Qt::SkipEmptyParts)) {
            QTest::mouseClick(w.formUi.port1CheckBox, Qt::LeftButton);
            QCOMPARE(w.formUi.port1CheckBox->isChecked(), click == "on");
        }

        int back = lost;
        if (modelBack == VarnelModel)
            ondrixsim::replug(lost);
        else
            back = apptest::plugStrip(modelBack);
        const size_t mark = modelBack == VarnelModel ? ondrixsim::reportsOf(back).size() : 0;
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 1, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(contains(takenSince(back, mark), ReadPort1), 3000);

        std::vector<uint8_t> taken = takenSince(back, mark);
        taken.resize(std::find(taken.begin(), taken.end(), ReadPort1) - taken.begin());
        std::vector<uint8_t> outletCommands;
        std::copy_if(taken.begin(), taken.end(), std::back_inserter(outletCommands), isOutletCommand);
        const QString seen = "before its read-back the strip took " + apptest::commandText(taken);
        if (onSent)
            QVERIFY2(outletCommands == std::vector<uint8_t>{Port1On}, qPrintable(seen));
        else
            QVERIFY2(outletCommands.empty(), qPrintable(seen));
        QTest::qWait(1500);
        QCOMPARE(ondrixsim::state(back).outlet[0], onSent);
        QCOMPARE(w.formUi.port1CheckBox->isChecked(), onSent);
        QCOMPARE(outletsOwedOn.load(), 0);
        if (modelBack != VarnelModel)
            QCOMPARE(takenSince(lost, 0).back(), Port1Off); // the lost strip got nothing more
    }

    // The strip opened again does not take the owed "on" (its write fails):
    // that counts as a loss, and the open after it switches the outlet on.
    void owedOnThatFailsIsSentAgain()
    {
        const int strip = apptest::plugStrip(VarnelModel, true);
        OndrixWindow w;
        pullOutInOffTime(w, strip);
        if (QTest::currentTestFailed())
            return;
        ondrixsim::StripBehaviour refusing = ondrixsim::behaviour(strip);
        refusing.failCommand = Port1On;
        ondrixsim::setBehaviour(strip, refusing);
        const size_t mark = ondrixsim::reportsOf(strip).size();
        ondrixsim::replug(strip);

        auto failedOns = [&] {
            int n = 0;
            const std::vector<ondrixsim::OutputReport> all = ondrixsim::reportsOf(strip);
            for (size_t i = mark; i < all.size(); ++i)
                n += all[i].command() == Port1On && all[i].result == -1;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(failedOns(), 1, 3000);
        QCOMPARE(outletsOwedOn.load(), 1);
        refusing.failCommand = -1;
        ondrixsim::setBehaviour(strip, refusing);
        QTRY_VERIFY_WITH_TIMEOUT(ondrixsim::state(strip).outlet[0], 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 1, 3000);
        QCOMPARE(outletsOwedOn.load(), 0);
        QCOMPARE(failedOns(), 1);
        QCOMPARE(countOf(takenSince(strip, 0), Port1Off), 1);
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
