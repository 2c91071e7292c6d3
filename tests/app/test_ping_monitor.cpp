// ctest-labels: threaded
// ctest-timeout: 600
//
// The ping monitor worker against a stub `ping` placed first on PATH and a
// simulated strip. The stub logs its arguments, takes its exit status (and
// an optional run time) from a queue file, and can be made to ignore SIGTERM.
// No widgets here: the toolkit's own helper threads are not instrumented.
#include "apptest.h"
#include "ondrixgui.h"
#include "ondrixgui_ping.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/wait.h>

namespace {

// A `ping` that does what the test queued. Each queue line is
// "status [seconds [ignore-term]]", the status "sig" meaning death by
// SIGKILL; when the queue is empty the default line applies.
class StubPing
{
public:
    // Writes a shell script into the temporary directory, whose path replaces %1. The script
    // stores its pid via a temp file and mv, so lastPid never reads a half-written file. It
    // appends its arguments, each followed by '|', as one line. It takes the first queue line and
    // deletes it with sed, or falls back to the default. It sleeps in the background and uses
    // wait, so a TERM trap runs at once, kills the sleep and exits 143. Only a run that survives
    // its delay appends to exit.log.
    StubPing()
    {
        const QString script =
            QStringLiteral("#!/bin/sh\n"
                           "d='%1'\n"
                           "echo $$ > \"$d/pid.tmp\" && mv \"$d/pid.tmp\" \"$d/pid\"\n"
                           "printf '%s|' \"$@\" >> \"$d/args.log\"; echo >> \"$d/args.log\"\n"
                           "line=$(head -n 1 \"$d/queue\" 2>/dev/null)\n"
                           "if [ -n \"$line\" ]; then sed -i 1d \"$d/queue\"; else line=$(cat "
                           "\"$d/default\"); fi\n"
                           "set -- $line\n"
                           "st=$1; delay=${2:-0}; p=''\n"
                           "if [ \"${3:-}\" = ignore-term ]; then trap '' TERM; else trap 'kill $p "
                           "2>/dev/null; exit 143' TERM; fi\n"
                           "if [ \"$delay\" != 0 ]; then\n"
                           "  sleep \"$delay\" </dev/null >/dev/null 2>&1 &\n"
                           "  p=$!\n"
                           "  wait $p\n"
                           "fi\n"
                           "echo \"$st\" >> \"$d/exit.log\"\n"
                           "if [ \"$st\" = sig ]; then kill -KILL $$; fi\n"
                           "exit \"$st\"\n")
                .arg(dir.path());
        // Owner read, write and execute, so a PATH lookup can run the script.
        write("ping", script.toUtf8());
        QFile::setPermissions(dir.filePath("ping"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Runs with nothing queued exit 0, which counts as an answer.
        setDefault("0");
    }

    QString path() const { return dir.path(); }
    void setDefault(const QString &line) { write("default", line.toUtf8() + "\n"); }
    // Replaces any earlier queue completely rather than appending to it.
    void queue(const QStringList &lines) { write("queue", lines.join('\n').toUtf8() + "\n"); }
    // Every run appends exactly one nonempty line to args.log, because printf prints at least "|".
    // So the line count equals the number of runs started.
    int calls() const { return lines("args.log").size(); }
    int exits() const { return lines("exit.log").size(); }
    QStringList args() const { return lines("args.log"); }
    // Before any run there is no pid file, and value(0) turns into 0. The tests therefore check
    // pid > 0.
    pid_t lastPid() const { return lines("pid").value(0).toInt(); }

private:
    // Writes to a .new file and then renames it, so the script never reads a half-written queue or
    // default. The old file is removed first because QFile::rename fails when the target exists.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name + ".new"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QFile::remove(dir.filePath(name));
        QVERIFY(QFile::rename(dir.filePath(name + ".new"), dir.filePath(name)));
    }
    // A missing file reads as an empty list, so calls() and exits() are 0 before the first run.
    QStringList lines(const QString &name) const
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // The directory and all the stub's logs are removed when cleanup deletes the StubPing.
    QTemporaryDir dir;
};

QString pingLine()
{
    // Takes the same lock the worker holds when it writes the status line, and copies the text
    // while holding it.
    std::lock_guard<std::mutex> hold(OndrixWindow::pingStatusLock);
    return QString::fromLatin1(OndrixWindow::pingStatusStr);
}

void setHost(const char *host)
{
    // The new host is copied before the old buffer is freed, so host may safely point into the old
    // text. The buffer is owned through new[], and cleanupTestCase frees the last one.
    char *copy = new char[std::strlen(host) + 1];
    std::strcpy(copy, host);
    delete[] OndrixWindow::pingAddress;
    OndrixWindow::pingAddress = copy;
}

// Sets the static options the worker reads and then calls pingToHost. Passing false for both
// outlets makes that call stop a running worker instead of starting one (see
// untickingBothStopsWorker).
void startMonitor(bool port1, bool port2, int limit, int pauseSec, const char *host = "127.0.0.1")
{
    setHost(host);
    OndrixWindow::resetPort1OnPingFail = port1 ? Qt::Checked : Qt::Unchecked;
    OndrixWindow::resetPort2OnPingFail = port2 ? Qt::Checked : Qt::Unchecked;
    OndrixWindow::numberOfPingFailures = limit;
    OndrixWindow::timeBetweenPingSec = pauseSec;
    OndrixWindow::pingToHost();
}

// Milliseconds that stopPingIfRunning() took.
qint64 timedStop()
{
    // Measures how long the stop blocks. Tests bound it at 2000 ms, which shows the stop does not
    // wait for a 30-second stub run.
    QElapsedTimer t;
    t.start();
    OndrixWindow::stopPingIfRunning();
    return t.elapsed();
}

// True when this process has no child left, running or zombie.
bool noChildLeft()
{
    int status = 0;
    // waitpid(-1, WNOHANG) returns 0 while a child is still running and reaps a zombie by
    // returning its pid. Only -1 with ECHILD means there is no child at all.
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// The outlet commands' times, by command byte in order of sending.
QVector<QPair<uint8_t, ondrixsim::Clock::time_point>> outletReports(int strip)
{
    QVector<QPair<uint8_t, ondrixsim::Clock::time_point>> out;
    for (const auto &r : ondrixsim::reportsOf(strip))
        out.append({r.command(), r.time});
    return out;
}

qint64 msBetween(ondrixsim::Clock::time_point a, ondrixsim::Clock::time_point b)
{
    // Positive when b is later than a, truncated to whole milliseconds.
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

// The status line left when a re-ping ends the monitor. Tests compare it exactly, including the
// trailing newline.
const char *const RePingFailed = "Re-Ping Failed, Ping Stopped\n";

} // namespace

class PingMonitorTest : public QObject
{
    Q_OBJECT

    StubPing *stub = nullptr;
    // PATH as the process started, restored in cleanup and in realPingIsEndedAndReaped.
    QByteArray savedPath;
    int strip = -1;

private slots:
    void initTestCase() { savedPath = qgetenv("PATH"); }

    // clearRecords runs after InitOndrix, so commands sent during setup do not count. The stub
    // directory is put first on PATH so the stub shadows any system ping. The timings are
    // shortened so that one "second" of pause lasts 10 ms, and the status line is blanked for each
    // test.
    void init()
    {
        apptest::resetBus();
        strip = apptest::plugStrip(VarnelModel, true, true, false);
        int one = 1;
        InitOndrix(&one);
        ondrixsim::clearRecords();
        stub = new StubPing;
        qputenv("PATH", stub->path().toUtf8() + ":" + savedPath);
        pingtiming::offTimeMs = 50;
        pingtiming::restartWaitMs = 20;
        pingtiming::secondMs = 10;
        ReplacePingStatusLine("");
    }

    void cleanup()
    {
        // Every test must leave no worker, no recorded thread, a zero runThread and no child
        // process. Timings are then restored to 2000 ms, 120000 ms and 1000 ms.
        OndrixWindow::stopPingIfRunning();
        QCOMPARE(OndrixWindow::pingThread, pthread_t(0));
        QCOMPARE(runThread.load(), 0);
        QVERIFY(noChildLeft());
        qputenv("PATH", savedPath);
        delete stub;
        stub = nullptr;
        pingtiming::offTimeMs = 2000;
        pingtiming::restartWaitMs = 120000;
        pingtiming::secondMs = 1000;
    }

    void cleanupTestCase()
    {
        delete[] OndrixWindow::pingAddress;
        OndrixWindow::pingAddress = nullptr;
        apptest::resetBus();
    }

    // Each queue ends on a re-ping that exits with 1 or 2, so the worker ends
    // by itself; the number of attempts and cycles tells when it triggered.
    void triggerCounting_data()
    {
        // limit is the failure count that triggers a cycle. queue holds the stub's exit statuses
        // in call order, with attempts and re-pings drawing from the same queue. cycles is the
        // number of off-on pairs expected.
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<int>("cycles");

        // attempts 1 2 | re-ping | 3 more | re-ping
        QTest::newRow("limit 2: 2nd failure, then 3 more")
            << 2 << QStringList{"1", "1", "0", "1", "1", "1", "2"} << 2;
        // odd-numbered failures trigger
        QTest::newRow("limit 1: odd failures")
            << 1 << QStringList{"1", "0", "1", "1", "0", "1", "1", "1"} << 3;
        QTest::newRow("an answer sets the count back") << 2 << QStringList{"1", "0", "1", "1", "2"} << 1;
        // Traced with limit 1: "1" triggers cycle one, re-ping "3" goes on, the next "1" is
        // failure two and does not trigger, the next "1" triggers cycle two, and re-ping "1" ends.
        // That is five calls and two cycles.
        QTest::newRow("re-ping 3 goes on") << 1 << QStringList{"1", "3", "1", "1", "1"} << 2;
        QTest::newRow("re-ping 127 goes on") << 1 << QStringList{"1", "127", "1", "1", "2"} << 2;
        // Attempt statuses 2 and 5 both count as failures: the second one triggers, and re-ping
        // "1" ends.
        QTest::newRow("failed attempt statuses other than 1") << 2 << QStringList{"2", "5", "1"} << 1;
        // A death by a foreign signal repeats the last verdict: failed before
        // any exit, answered after an exit with 0.
        QTest::newRow("signal before any exit fails") << 1 << QStringList{"sig", "2"} << 1;
        // "0" answers, both "sig" runs repeat that answer, "1" triggers, and "2" ends, giving one
        // cycle.
        QTest::newRow("signal after an answer answers") << 1 << QStringList{"0", "sig", "sig", "1", "2"} << 1;
        QTest::newRow("re-ping signal goes on") << 1 << QStringList{"1", "sig", "1", "1", "1"} << 2;
    }
    void triggerCounting()
    {
        QFETCH(int, limit);
        QFETCH(QStringList, queue);
        QFETCH(int, cycles);
        stub->setDefault("1");
        stub->queue(queue);
        startMonitor(true, false, limit, 0);

        QTRY_COMPARE_WITH_TIMEOUT(pingLine(), QString(RePingFailed), 30000);
        // Every queued line is used up and no run falls back to the default "1".
        QCOMPARE(stub->calls(), queue.size());
        // cycles copies of outlet 1's off-on pair, joined by blanks. For example, cycles 2 gives
        // "42 41 42 41".
        QCOMPARE(apptest::commandsOf(strip), QVector<QString>(cycles, "42 41").toList().join(' '));
        // Ended by itself, yet still recorded until it is joined.
        QVERIFY(OndrixWindow::pingThread != 0);
        // A worker that has already ended is joined quickly.
        QVERIFY(timedStop() < 2000);
    }

    void neverTriggers_data()
    {
        QTest::addColumn<int>("limit");
        // A zero or negative limit never triggers, however many attempts fail.
        QTest::newRow("0") << 0;
        QTest::newRow("-1") << -1;
        QTest::newRow("-5") << -5;
    }
    void neverTriggers()
    {
        QFETCH(int, limit);
        stub->setDefault("1");
        startMonitor(true, true, limit, 0);
        // Six finished runs, all failing, must not send a single command.
        QTRY_VERIFY_WITH_TIMEOUT(stub->exits() >= 6, 20000);
        QCOMPARE(apptest::commandsOf(strip), QString());
        // Unlike the other status lines, this one has no trailing newline.
        QCOMPARE(pingLine(), QString("Pinging : 127.0.0.1"));
    }

    // Off and on of each outlet, outlet 1's cycle complete before outlet 2's.
    void outletsCycled_data()
    {
        QTest::addColumn<bool>("port1");
        QTest::addColumn<bool>("port2");
        QTest::addColumn<QString>("commands");
        QTest::newRow("outlet 1") << true << false << "42 41";
        QTest::newRow("outlet 2") << false << true << "44 43";
        QTest::newRow("both") << true << true << "42 41 44 43";
    }
    void outletsCycled()
    {
        QFETCH(bool, port1);
        QFETCH(bool, port2);
        QFETCH(QString, commands);
        pingtiming::offTimeMs = 150;
        ondrixsim::StripState st = ondrixsim::state(strip);
        st.outlet[0] = st.outlet[1] = false; // an outlet that was off is on after its cycle
        ondrixsim::setState(strip, st);
        // With limit 1 the first "1" triggers the cycle, and the second, as the re-ping, ends the
        // worker.
        stub->queue({"1", "1"});
        startMonitor(port1, port2, 1, 0);

        QTRY_COMPARE_WITH_TIMEOUT(pingLine(), QString(RePingFailed), 20000);
        QCOMPARE(apptest::commandsOf(strip), commands);
        const auto reports = outletReports(strip);
        // Reports pair up as off then on for each outlet, and each gap must last at least
        // offTimeMs.
        for (int i = 0; i + 1 < reports.size(); i += 2)
            QVERIFY(msBetween(reports[i].second, reports[i + 1].second) >= pingtiming::offTimeMs);
        // A cycled outlet ends up on, and outlet 3, which is never cycled, stays off.
        QCOMPARE(ondrixsim::state(strip).outlet[0], port1);
        QCOMPARE(ondrixsim::state(strip).outlet[1], port2);
        QCOMPARE(ondrixsim::state(strip).outlet[2], false);
    }

    void rePingAnswered()
    {
        stub->queue({"1", "0"});
        startMonitor(true, false, 1, 1000); // a 10 s pause
        QTRY_COMPARE_WITH_TIMEOUT(pingLine(), QString("Ping Succeeded\n"), 20000);
        QCOMPARE(stub->calls(), 2);
    }

    void rePingOtherStatusLeavesText()
    {
        // Re-ping status 3 neither succeeds nor fails, so the line stays at "Re-Pinging".
        stub->queue({"1", "3"});
        startMonitor(true, false, 1, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(stub->exits(), 2, 20000);
        QTest::qWait(200); // the verdict is in; it must not change the line
        QCOMPARE(pingLine(), QString("Re-Pinging : 127.0.0.1\n"));
    }

    // Without any `ping` on PATH every run counts as status 127: it fails
    // the attempt, and the re-ping neither ends the monitor nor succeeds.
    void pingMissing()
    {
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toUtf8());
        startMonitor(true, false, 1, 0);
        // With limit 1 a missing ping triggers repeatedly, and three cycles show that the re-pings
        // did not end the worker.
        QTRY_VERIFY_WITH_TIMEOUT(apptest::commandsOf(strip).startsWith("42 41 42 41 42 41"), 20000);
        const QString line = pingLine();
        QVERIFY2(line != RePingFailed && line != "Ping Succeeded\n", qPrintable(line));
        QVERIFY(OndrixWindow::pingThread != 0);
    }

    void emptyHostStops()
    {
        // An empty host stops the monitor at once, without running ping or sending a command.
        startMonitor(true, true, 1, 0, "");
        QTRY_COMPARE(pingLine(), QString("Ping Stopped\n\n"));
        QVERIFY(timedStop() < 2000);
        QCOMPARE(stub->calls(), 0);
        QCOMPARE(apptest::commandsOf(strip), QString());
    }

    void hostIsNeverAnOption_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("plain") << "127.0.0.1";
        QTest::newRow("leading dash") << "-V";
        QTest::newRow("blanks and shell text") << "127.0.0.1; echo x";
    }
    void hostIsNeverAnOption()
    {
        QFETCH(QString, host);
        // Limit 0 never triggers, and a pause of 1000 × 10 ms keeps the stub to one call during
        // the check.
        startMonitor(true, false, 0, 1000, host.toLatin1().constData());
        QTRY_COMPARE(stub->calls(), 1);
        // The log joins arguments with '|'. The "--" before the host makes "-V" a host rather than
        // an option, and a host with blanks and ';' arrives as a single argument.
        QCOMPARE(stub->args(), QStringList{"-c|3|--|" + host + "|"});
        QTRY_COMPARE(pingLine(), "Pinging : " + host);
    }

    void longHostTextIsCut()
    {
        // "Pinging : " is 10 characters, so the 98-character line keeps 88 of the 200 'h'. The
        // default "0 30" holds the attempt open so the line stays at "Pinging".
        const QByteArray host(200, 'h');
        stub->setDefault("0 30");
        startMonitor(true, false, 1, 0, host.constData());
        QTRY_COMPARE(stub->calls(), 1);
        QTRY_COMPARE(pingLine(), QString("Pinging : " + QString(host)).left(98));
        QCOMPARE(stub->args(), QStringList{"-c|3|--|" + QString(host) + "|"});
    }

    // A running attempt is ended and reaped, also when `ping` ignores SIGTERM.
    void stopDuringAttempt_data()
    {
        QTest::addColumn<QString>("line");
        // "0 30" sleeps 30 s and ends on SIGTERM. "0 3 ignore-term" ignores SIGTERM, and the stop
        // must still return within 2 s with the child reaped.
        QTest::newRow("ends on SIGTERM") << "0 30";
        QTest::newRow("ignores SIGTERM") << "0 3 ignore-term";
    }
    void stopDuringAttempt()
    {
        QFETCH(QString, line);
        stub->setDefault(line);
        startMonitor(true, true, 1, 0);
        QTRY_COMPARE(stub->calls(), 1);
        const pid_t pid = stub->lastPid();
        QVERIFY(pid > 0);
        QVERIFY(timedStop() < 2000);
        int status = 0;
        // -1 with ECHILD means the stop has already reaped the child, leaving no zombie.
        QCOMPARE(waitpid(pid, &status, WNOHANG), pid_t(-1)); // reaped already
        QCOMPARE(errno, ECHILD);
        // No exit was logged, so the stub died before it finished its delay.
        QCOMPARE(stub->exits(), 0);
        QCOMPARE(apptest::commandsOf(strip), QString());
        QCOMPARE(pingLine(), QString("Pinging : 127.0.0.1"));
    }

    // A begun cycle is completed; with both outlets ticked, outlet 2's
    // cycle is never begun after a stop during outlet 1's.
    void stopDuringCycle_data()
    {
        // Whether outlet 1 is ticked alongside outlet 2, the first (off) command expected, and the
        // status line left after the stop.
        QTest::addColumn<bool>("port1");
        QTest::addColumn<QString>("off");
        QTest::addColumn<QString>("line");
        QTest::newRow("outlet 1 of both") << true << "42"
                                          << "Ping Failed, Resetting Port 1\n";
        QTest::newRow("outlet 2 alone") << false << "44"
                                        << "Ping Failed, Resetting Port 2\n";
    }
    void stopDuringCycle()
    {
        QFETCH(bool, port1);
        QFETCH(QString, off);
        QFETCH(QString, line);
        // A 400 ms off time leaves room to stop between an outlet's off and on commands.
        pingtiming::offTimeMs = 400;
        stub->queue({"1"});
        startMonitor(port1, true, 1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(apptest::commandsOf(strip), off, 10000);
        OndrixWindow::stopPingIfRunning();
        const auto reports = outletReports(strip);
        // Only the begun outlet's off and on commands appear. With both boxes ticked, outlet 2's
        // cycle never starts.
        QCOMPARE(reports.size(), 2);
        // The on command is one less than the off command, for example 42 then 41, or 44 then 43.
        QCOMPARE(reports[1].first, uint8_t(reports[0].first - 1)); // the same outlet's on command
        QVERIFY(msBetween(reports[0].second, reports[1].second) >= 400);
        QCOMPARE(stub->calls(), 1);
        QCOMPARE(pingLine(), line);
    }

    void stopDuringRestartWait()
    {
        // A two-minute restart wait, so the stop always lands inside it.
        pingtiming::restartWaitMs = 120000;
        stub->queue({"1"});
        startMonitor(true, false, 1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(pingLine(), QString("Ping : Waiting For The Device To Restart\n"), 10000);
        QVERIFY(timedStop() < 2000);
        QCOMPARE(stub->calls(), 1);
        QCOMPARE(pingLine(), QString("Ping : Waiting For The Device To Restart\n"));
    }

    void stopDuringRePing()
    {
        // "1" triggers outlet 2's cycle, and the re-ping "0 30" is still asleep when the stop
        // arrives.
        stub->queue({"1", "0 30"});
        startMonitor(false, true, 1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(stub->calls(), 2, 10000);
        QCOMPARE(pingLine(), QString("Re-Pinging : 127.0.0.1\n"));
        const pid_t pid = stub->lastPid();
        QVERIFY(timedStop() < 2000);
        int status = 0;
        QCOMPARE(waitpid(pid, &status, WNOHANG), pid_t(-1));
        QCOMPARE(errno, ECHILD);
        // Only the first attempt finished; the re-ping was killed during its delay.
        QCOMPARE(stub->exits(), 1);
        QCOMPARE(pingLine(), QString("Re-Pinging : 127.0.0.1\n"));
    }

    void stopDuringPause()
    {
        // A pause of 100 × 1000 ms, which the stop must cut short.
        pingtiming::secondMs = 1000;
        startMonitor(true, false, 2, 100);
        QTRY_COMPARE(stub->exits(), 1);
        QVERIFY(timedStop() < 2000);
        QCOMPARE(stub->calls(), 1);
    }

    void pauseLastsItsSeconds()
    {
        // The pause is 3 × 100 ms. The timer only starts once the first exit is seen, so the check
        // allows 250 ms instead of the full 300.
        pingtiming::secondMs = 100;
        startMonitor(true, false, 2, 3); // 300 ms between attempts
        QTRY_COMPARE(stub->exits(), 1);
        QElapsedTimer t;
        t.start();
        QTRY_COMPARE(stub->calls(), 2);
        QVERIFY(t.elapsed() >= 250);
    }

    void negativePauseIsNone()
    {
        pingtiming::secondMs = 1000;
        // Three calls within 10 s, even with 1000 ms seconds, show that a negative pause means no
        // pause.
        startMonitor(true, false, 0, -5);
        QTRY_VERIFY_WITH_TIMEOUT(stub->calls() >= 3, 10000);
    }

    void untickingBothStopsWorker()
    {
        stub->setDefault("0 30");
        startMonitor(true, false, 2, 0);
        QTRY_COMPARE(stub->calls(), 1);
        // Outlet 2 is already unticked, so unticking outlet 1 leaves neither. pingToHost then
        // stops the worker and reaps the running stub before it returns.
        OndrixWindow::resetPort1OnPingFail = 0;
        OndrixWindow::pingToHost();
        QCOMPARE(OndrixWindow::pingThread, pthread_t(0));
        QCOMPARE(pingLine(), QString("Ping Stopped\n\n"));
        QVERIFY(noChildLeft());
    }

    void untickedWithoutWorkerChangesNothing()
    {
        // With no worker running and no outlet ticked, pingToHost leaves the status line and the
        // thread record untouched.
        ReplacePingStatusLine("Ping Succeeded\n");
        startMonitor(false, false, 2, 0);
        QCOMPARE(OndrixWindow::pingThread, pthread_t(0));
        QCOMPARE(pingLine(), QString("Ping Succeeded\n"));
        QCOMPARE(stub->calls(), 0);
    }

    // A restart begins a fresh failure count.
    void restartCountsAfresh()
    {
        stub->setDefault("1");
        // Limit 2 with a 10 s pause, so each worker makes one attempt during the test. Two
        // failures across a restart send no commands, which shows the count starts again from
        // zero.
        startMonitor(true, false, 2, 1000);
        QTRY_COMPARE(stub->exits(), 1);
        OndrixWindow::pingToHost();
        QTRY_COMPARE(stub->exits(), 2);
        QTest::qWait(300);
        QCOMPARE(apptest::commandsOf(strip), QString());
        QCOMPARE(pingLine(), QString("Pinging : 127.0.0.1"));
    }

    // Options changed after the start do not reach the running worker.
    void workerKeepsItsCopy()
    {
        stub->setDefault("0 30");
        startMonitor(true, false, 2, 0);
        QTRY_COMPARE(stub->calls(), 1);
        // The host and limit change while the first attempt sleeps. The argument log still shows
        // only the host given at the start.
        setHost("-changed");
        OndrixWindow::numberOfPingFailures = 1;
        OndrixWindow::stopPingIfRunning();
        QCOMPARE(stub->args(), QStringList{"-c|3|--|127.0.0.1|"});
    }

    void realPingIsEndedAndReaped()
    {
        // The system ping runs here, with limit 0 so it never cycles outlets. The check is that a
        // real ping is stopped in time and leaves no child behind.
        qputenv("PATH", savedPath);
        if (QStandardPaths::findExecutable("ping").isEmpty())
            QSKIP("no ping installed");
        startMonitor(true, false, 0, 0);
        QTest::qWait(300);
        QVERIFY(timedStop() < 2000);
        QVERIFY(noChildLeft());
    }
};

// A QCoreApplication main, since this test creates no widgets.
QTEST_GUILESS_MAIN(PingMonitorTest)
#include "test_ping_monitor.moc"
