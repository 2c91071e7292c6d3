// Watchdog start/stop against the simulated strip, and the heartbeat timer.
// ctest-timeout: 240
#include "apptest.h"
#include "ondrixgui.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {
// Written into the status line before a call; finding it still there afterwards proves the call
// left the line alone.
const char Sentinel[] = "earlier line\n";
const QByteArray Started("WatchDog Started\n");
const QByteArray Stopped("WatchDog Stopped\n");

QByteArray counterLine()
{
    // Copies the current text, so later writes to the static do not change a value already taken.
    return QByteArray(OndrixWindow::watchDogCounterStr);
}

QByteArray statusLine()
{
    return QByteArray(OndrixWindow::watchDogStatusStr);
}

// Keeps the recorded reports of one strip whose command byte matches, in the order they were
// recorded.
std::vector<ondrixsim::OutputReport> reportsWithCommand(int strip, uint8_t command)
{
    std::vector<ondrixsim::OutputReport> out;
    for (const auto &r : ondrixsim::reportsOf(strip))
        if (r.command() == command)
            out.push_back(r);
    return out;
}

// Only the watchdog commands, for checks that span the event loop (other
// polls talk to the strip meanwhile).
QString watchdogCommandsOf(int strip)
{
    std::vector<uint8_t> wd;
    // Only bytes from 90 to 94 hex are kept: other polls' commands are dropped, so a list such as
    // "93 91 90 93" compares exactly.
    for (uint8_t c : ondrixsim::commandsOf(strip))
        if (c >= 0x90 && c <= 0x94)
            wd.push_back(c);
    return apptest::commandText(wd);
}

long long msBetween(ondrixsim::Clock::time_point a, ondrixsim::Clock::time_point b)
{
    // Whole milliseconds, truncated; positive when b is later than a.
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}
} // namespace

class WatchdogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<OndrixWindow> window;
    // Stays -1 until build attaches a strip.
    int strip = -1;

    void build(int model, bool running = false, int statusOverride = -1, bool stopIgnored = false)
    {
        apptest::resetBus();
        ondrixsim::StripState st;
        st.model = model;
        st.watchdogRunning = running;
        ondrixsim::StripBehaviour bh;
        bh.watchdogStatusOverride = statusOverride;
        bh.stopIgnored = stopIgnored;
        // One simulated strip with the given model, watchdog state and behaviour is attached
        // before the window is built.
        strip = ondrixsim::attach(st, bh);
        window = std::make_unique<OndrixWindow>();
        // Records are cleared after the window is built, so its own start-up traffic never shows
        // in the command lists.
        ondrixsim::clearRecords();
    }

    // Starts beating with the given period and waits for nothing.
    void startBeating(int periodSec)
    {
        window->heartbeatFrequencySec = periodSec;
        window->watchdogEnabled = 1;
        window->startWatchDog();
        // Holds only if the simulated strip confirms the start; the checks return early otherwise.
        QCOMPARE(statusLine(), Started);
        QVERIFY(watchDogTimer != nullptr && watchDogTimer->isActive());
    }

private slots:
    void cleanup()
    {
        // The window goes first, while its strip is still attached to the bus.
        window.reset();
        apptest::resetBus();
    }

    void defaults()
    {
        build(4);
        QCOMPARE(window->heartbeatFrequencySec, 2);
        QCOMPARE(window->monitorInterval, 60);
        QCOMPARE(window->heartbeatMissCount, 2);
        QCOMPARE(window->watchdogResetTime, 10);
        QCOMPARE(window->watchdogEnabled, 0);
        // Before any start no timer exists at all.
        QVERIFY(watchDogTimer == nullptr);
    }

    void startAndStop_data()
    {
        QTest::addColumn<int>("enabled");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("statusOverride");
        QTest::addColumn<bool>("stopIgnored");
        QTest::addColumn<QString>("commands");
        QTest::addColumn<QByteArray>("line"); // empty: no visible change
        QTest::addColumn<bool>("boxTicked");

        // Commands are the hex command bytes in the order sent; the line column is the status line
        // expected, empty when the sentinel must stay.
        QTest::newRow("off, strip stopped") << 0 << false << -1 << false << "93" << Stopped << false;
        QTest::newRow("off, strip running, stops")
            << 0 << true << -1 << false << "93 91 93" << Stopped << false;
        QTest::newRow("off, strip keeps running")
            << 0 << true << -1 << true << "93 91 93" << QByteArray() << false;
        QTest::newRow("off, strip answers 2")
            << 0 << false << 2 << false << "93 91 93" << QByteArray() << false;
        QTest::newRow("on, strip stopped") << 1 << false << -1 << false << "93 90 93" << Started << true;
        QTest::newRow("on, strip running, restarts")
            << 1 << true << -1 << false << "93 91 90 93" << Started << true;
        // An unconfirmed start leaves the line and box untouched and no timer running, yet
        // watchdogEnabled stays 1.
        QTest::newRow("on, start not confirmed (2)")
            << 1 << false << 2 << false << "93 91 90 93" << QByteArray() << false;
        QTest::newRow("on, start not confirmed (0)")
            << 1 << false << 0 << false << "93 90 93" << QByteArray() << false;
    }

    void startAndStop()
    {
        QFETCH(int, enabled);
        QFETCH(bool, running);
        QFETCH(int, statusOverride);
        QFETCH(bool, stopIgnored);
        QFETCH(QString, commands);
        QFETCH(QByteArray, line);
        QFETCH(bool, boxTicked);

        build(4, running, statusOverride, stopIgnored);
        QCheckBox *box = window->formUi.watchdogCheckBox;
        box->setVisible(false);
        // Hiding the box first makes its being shown a visible sign that the call reported an
        // outcome.
        box->setCheckState(Qt::PartiallyChecked); // neither outcome, so any change shows
        OndrixWindow::watchDogStatusStr = Sentinel;

        window->watchdogEnabled = enabled;
        window->startWatchDog();

        QCOMPARE(apptest::commandsOf(strip), commands);
        if (line.isEmpty()) {
            QCOMPARE(statusLine(), QByteArray(Sentinel));
            QVERIFY(box->isHidden());
            QCOMPARE(box->checkState(), Qt::PartiallyChecked);
            QVERIFY(watchDogTimer == nullptr || !watchDogTimer->isActive());
        } else {
            QCOMPARE(statusLine(), line);
            QVERIFY(!box->isHidden());
            QCOMPARE(box->checkState(), boxTicked ? Qt::Checked : Qt::Unchecked);
            // A running timer follows the enabled flag only when the outcome was written.
            QCOMPARE(watchDogTimer != nullptr && watchDogTimer->isActive(), enabled == 1);
        }
        // startWatchDog never rewrites the flag, whatever the strip answers.
        QCOMPARE(window->watchdogEnabled, enabled);
    }

    void noStripSendsNothing()
    {
        apptest::resetBus();
        window = std::make_unique<OndrixWindow>();
        ondrixsim::clearRecords();
        // With no strip attached neither setting sends any report, writes any line or starts a
        // timer.
        for (int enabled : {0, 1}) {
            OndrixWindow::watchDogStatusStr = Sentinel;
            window->formUi.watchdogCheckBox->setVisible(false);
            window->watchdogEnabled = enabled;
            window->startWatchDog();
            QVERIFY(ondrixsim::reports().empty());
            QCOMPARE(statusLine(), QByteArray(Sentinel));
            QVERIFY(window->formUi.watchdogCheckBox->isHidden());
            QVERIFY(watchDogTimer == nullptr || !watchDogTimer->isActive());
        }
    }

    void startArguments_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("misses");
        QTest::addColumn<int>("resetTime");
        QTest::addColumn<QByteArray>("bytes"); // command and argument bytes

        // The interval goes out as one byte: 60 is 3C, 300 is 0x12C and sends only 2C, -1 sends
        // FF.
        QTest::newRow("defaults") << 60 << 2 << 10 << QByteArray::fromHex("90003c020a");
        QTest::newRow("300 wraps") << 300 << 2 << 10 << QByteArray::fromHex("90002c020a");
        QTest::newRow("-1 wraps") << -1 << 0 << 255 << QByteArray::fromHex("9000ff00ff");
    }

    void startArguments()
    {
        QFETCH(int, interval);
        QFETCH(int, misses);
        QFETCH(int, resetTime);
        QFETCH(QByteArray, bytes);

        build(3);
        window->monitorInterval = interval;
        window->heartbeatMissCount = misses;
        window->watchdogResetTime = resetTime;
        window->watchdogEnabled = 1;
        window->startWatchDog();

        const auto starts = reportsWithCommand(strip, 0x90);
        QCOMPARE(starts.size(), size_t(1));
        // The first five bytes of the single start report are compared; the sixth must be FF.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(starts[0].bytes.data()), 5), bytes);
        QCOMPARE(uint8_t(starts[0].bytes[5]), uint8_t(0xFF));
    }

    void oneTimerOwnedByTheWindow()
    {
        build(4);
        startBeating(2);
        QTimer *first = watchDogTimer;
        // The timer is a child of the window and repeats, firing once per period.
        QCOMPARE(first->parent(), window.get());
        QCOMPARE(first->interval(), 2000);
        QVERIFY(!first->isSingleShot());
        startBeating(5);
        // A second start reuses the same timer and only sets its new interval.
        QCOMPARE(watchDogTimer, first);
        QCOMPARE(first->interval(), 5000);

        // The longest period the dialog accepts still fits the interval.
        startBeating(2147483);
        // 2147483 s times 1000 is 2147483000 ms, just under INT_MAX (2147483647); one second more
        // is clamped to INT_MAX.
        QCOMPARE(watchDogTimer->interval(), 2147483000);
        // A longer one stored by other means does not overflow.
        startBeating(2147484);
        QCOMPARE(watchDogTimer->interval(), INT_MAX);

        window->stopWatchDogIfMonitoring();
        QVERIFY(!watchDogTimer->isActive());
        window->stopWatchDogIfMonitoring(); // stopped already: nothing to do
        QVERIFY(!watchDogTimer->isActive());
        // Stopping leaves the status line as it was; writing it is up to the caller.
        QCOMPARE(statusLine(), Started); // left to the caller

        window.reset();
        // Destroying the window resets the global pointer, so no test reaches a deleted timer.
        QVERIFY(watchDogTimer == nullptr);
    }

    void firstHeartbeatOnePeriodAfterStart()
    {
        build(4);
        QElapsedTimer clock;
        clock.start();
        startBeating(3);
        // Nothing is sent at start: the first heartbeat comes one period later.
        QVERIFY(reportsWithCommand(strip, 0x94).empty());
        QTRY_COMPARE_WITH_TIMEOUT(counterLine(), QByteArray("Sending Heartbeat Count : 1\n"), 15000);
        // Coarse timers may fire up to 5% early.
        QVERIFY2(clock.elapsed() >= 2800, qPrintable(QString::number(clock.elapsed())));
        const auto beats = reportsWithCommand(strip, 0x94);
        QCOMPARE(beats.size(), size_t(1));
        const auto start = reportsWithCommand(strip, 0x90).at(0);
        // The same gap is checked on the simulator's clock, between the start report and the
        // heartbeat report.
        QVERIFY(msBetween(start.time, beats[0].time) >= 2800);
        QCOMPARE(ondrixsim::state(strip).heartbeats, 1);
        QCOMPARE(window->heartbeatCount, 1);
    }

    void restartKeepsOneHeartbeatSource()
    {
        build(4);
        startBeating(1);
        // Waits for two beats so the first timer is well under way before the restart.
        QTRY_VERIFY_WITH_TIMEOUT(window->heartbeatCount >= 2, 10000);
        ondrixsim::clearRecords();
        startBeating(1); // the strip runs: stopped and started again
        QCOMPARE(apptest::commandsOf(strip), QString("93 91 90 93"));
        // A restart sets the count back to 0, and the next beat is numbered 1 again.
        QCOMPARE(window->heartbeatCount, 0);
        QTRY_COMPARE_WITH_TIMEOUT(counterLine(), QByteArray("Sending Heartbeat Count : 1\n"), 10000);

        const int before = int(reportsWithCommand(strip, 0x94).size());
        QTest::qWait(3500);
        const int beats = int(reportsWithCommand(strip, 0x94).size()) - before;
        // At a 1 s period 3.5 s gives about three beats; a second, leftover timer would push the
        // count well above five.
        QVERIFY2(beats >= 2 && beats <= 5, qPrintable(QString::number(beats)));
        // Records were cleared at the restart and the count restarted at 0, so the count must
        // equal every beat since.
        QCOMPARE(window->heartbeatCount, before + beats);
    }

    void countLineWrittenBeforeTheHeartbeat()
    {
        build(4);
        startBeating(1);
        // Each heartbeat now blocks in its write, so the line can be read
        // while the GUI thread is still inside the send.
        ondrixsim::StripBehaviour bh = ondrixsim::behaviour(strip);
        bh.writeTimeoutMs = 1500;
        ondrixsim::setBehaviour(strip, bh);

        auto seen = std::async(std::launch::async, [this] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                if (!reportsWithCommand(strip, 0x94).empty())
                    return std::string(OndrixWindow::watchDogCounterStr);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return std::string("no heartbeat");
        });
        // Polled through the event loop, because the heartbeat timer runs on this thread; blocking
        // on the future here would keep it from firing.
        QTRY_VERIFY_WITH_TIMEOUT(seen.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 25000);
        // The report is recorded while the send is still blocked, so the line read then was
        // written before the heartbeat went out.
        QCOMPARE(QByteArray::fromStdString(seen.get()), QByteArray("Sending Heartbeat Count : 1\n"));
    }

    void connectionChangeStopsOnlyTheHeartbeat()
    {
        build(3);
        startBeating(1);
        QTRY_VERIFY_WITH_TIMEOUT(window->heartbeatCount >= 1, 10000);

        ondrixsim::unplug(strip);
        // Unplugging empties the status line within 5 s and stops the timer, but leaves the
        // heartbeat count line as it was.
        QTRY_COMPARE_WITH_TIMEOUT(statusLine(), QByteArray(), 5000);
        QVERIFY(!watchDogTimer->isActive());
        const QByteArray kept = counterLine();
        QVERIFY(kept.startsWith("Sending Heartbeat Count : "));

        const size_t beats = reportsWithCommand(strip, 0x94).size();
        // At a 1 s period, 2.5 s of waiting would add two beats if the timer were still running.
        QTest::qWait(2500);
        QCOMPARE(reportsWithCommand(strip, 0x94).size(), beats);
        QCOMPARE(counterLine(), kept);
        QCOMPARE(window->watchdogEnabled, 1);
        QVERIFY(ondrixsim::state(strip).watchdogRunning);
        // The watchdog stays enabled and keeps running on the strip: no stop was sent.
        QVERIFY(!watchdogCommandsOf(strip).contains("91"));
    }

    void exitSendsNoStopAndNoLastHeartbeat()
    {
        build(4);
        startBeating(1);
        QTRY_VERIFY_WITH_TIMEOUT(window->heartbeatCount >= 1, 10000);
        // Records are cleared just before destruction, so only commands sent while the window is
        // torn down are checked.
        ondrixsim::clearRecords();
        window.reset();
        QCOMPARE(watchdogCommandsOf(strip), QString());
        // The strip's watchdog is left running after the window is gone.
        QVERIFY(ondrixsim::state(strip).watchdogRunning);
    }
};

QTEST_MAIN(WatchdogTest)
#include "test_watchdog.moc"
