/*
 * Ping monitor: a worker thread that runs `ping` against one host and
 * power-cycles the chosen outlets when the host stops answering.
 */
#include "ondrixgui_ping.h"

#include "OndrixImp.h"
#include "ondrixgui.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pingtiming {
int offTimeMs = 2000;
int restartWaitMs = 120000;
int secondMs = 1000;
} // namespace pingtiming

namespace {

const int Ticked = 2; // Qt::Checked, as the dialog stores it

// How often a running ping is looked at; a stop request wakes the worker
// at once regardless.
const int ChildPollMs = 10;
// How long a ping gets to end after SIGTERM before it is killed outright.
const int TerminateGraceMs = 500;

// Guards the stop flag's changes so that a stop request can never slip in
// between the worker's look at the flag and its wait. Both live for the
// whole process and are never destroyed: when the process ends through
// exit() (Qt does so when the X connection breaks) static destructors run
// while the worker may still be waiting on them.
std::mutex &stopMutex = *new std::mutex;
std::condition_variable &stopWake = *new std::condition_variable;

// Set by a worker that ends by itself (empty host, failed re-ping) rather
// than on a stop request; such a monitor is not started again after a loss.
std::atomic<bool> workerEndedByItself{false};

// A worker's own count of the host's failures, and whether it is in the
// middle of one: from the first "off" of its power cycle that reached the
// strip until the re-ping's verdict.
struct PingProgress {
    bool inFailure = false;
    int failures = 0;
    int lastExit = -1;
    int lastRePing = -1;
};

// Where the last worker stood when it ended. Written by the worker as it
// ends; read by the GUI thread only after joining it.
PingProgress lastWorkerProgress;

struct PingOptions {
    std::string host;
    int resetPort1;
    int resetPort2;
    int failureLimit;
    int pauseSec;
    PingProgress from; // fresh, or a failure that a lost strip interrupted
};

void requestPingStop()
{
    std::lock_guard<std::mutex> hold(stopMutex);
    runThread = 1;
    stopWake.notify_all();
}

void clearPingStop()
{
    std::lock_guard<std::mutex> hold(stopMutex);
    runThread = 0;
}

bool stopRequested()
{
    return runThread.load() != 0;
}

// Waits for ms milliseconds or until a stop is requested; true on a stop.
bool waitUnlessStopped(long long ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> hold(stopMutex);
    return stopWake.wait_until(hold, deadline, [] { return runThread.load() != 0; });
}

void setStatus(const char *format, ...) __attribute__((format(printf, 1, 2)));
void setStatus(const char *format, ...)
{
    char line[99]; // at most 98 characters
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ReplacePingStatusLine(line);
}

bool reaped(pid_t pid, int *waitStatus)
{
    for (;;) {
        const pid_t r = waitpid(pid, waitStatus, WNOHANG);
        if (r == pid)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            return true; // already gone (e.g. SIGCHLD ignored): nothing left to reap
    }
}

void endChild(pid_t pid)
{
    int waitStatus = 0;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TerminateGraceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (reaped(pid, &waitStatus))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
}

enum class PingEnd {
    Exited,   // exit status in *status
    NoStatus, // no process, or ended by a signal this worker did not send
    Stopped   // a stop request ended it; not to be judged
};

PingEnd runPing(std::string &host, int *status)
{
    if (stopRequested())
        return PingEnd::Stopped;
    // "--" keeps a host that begins with '-' from being taken as an option.
    char *const argv[] = {const_cast<char *>("ping"),
                          const_cast<char *>("-c"),
                          const_cast<char *>("3"),
                          const_cast<char *>("--"),
                          &host[0],
                          nullptr};
    const pid_t pid = fork();
    if (pid < 0)
        return PingEnd::NoStatus;
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int waitStatus = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &waitStatus, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return PingEnd::NoStatus;
        if (r == 0 && waitUnlessStopped(ChildPollMs)) {
            endChild(pid);
            return PingEnd::Stopped;
        }
    }
    if (WIFEXITED(waitStatus)) {
        *status = WEXITSTATUS(waitStatus);
        return PingEnd::Exited;
    }
    return PingEnd::NoStatus;
}

// Runs one `ping` and keeps its exit status in `last` when it exited;
// otherwise `last` stays as it was. False when a stop request ended it.
bool pingAndKeepStatus(std::string &host, int &last)
{
    int status = 0;
    const PingEnd end = runPing(host, &status);
    if (end == PingEnd::Exited)
        last = status;
    return end != PingEnd::Stopped;
}

// One outlet's power cycle. Once the off command is out, the cycle is
// completed even when a stop is requested meanwhile.
void powerCycle(int outlet, PingProgress &progress)
{
    int off[3] = {PortUnchanged, PortUnchanged, PortUnchanged};
    int on[3] = {PortUnchanged, PortUnchanged, PortUnchanged};
    off[outlet - 1] = PortOff;
    on[outlet - 1] = PortOn;
    setStatus("%s\n", outlet == 1 ? "Ping Failed, Resetting Port 1" : "Ping Failed, Resetting Port 2");
    const int offSent = WatchStripResult(SetPortOndrix(off[0], off[1], off[2]));
    // Power has been cut for this failure: a monitor that resumes after a
    // loss must not cut it again before the re-ping.
    if (offSent > 0)
        progress.inFailure = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(pingtiming::offTimeMs));
    const int onSent = WatchStripResult(SetPortOndrix(on[0], on[1], on[2]));
    // The strip went away during the off time (a USB reset, a loose cable):
    // the outlet is off and stays off until the strip is opened again.
    if (offSent > 0 && onSent <= 0)
        outletsOwedOn |= 1 << (outlet - 1);
}

} // namespace

std::atomic<int> outletsOwedOn{0};

bool PingMonitorRunning()
{
    return OndrixWindow::pingThread != 0 && !workerEndedByItself;
}

bool CompleteOwedPowerCycles()
{
    const int owed = outletsOwedOn;
    if (owed == 0)
        return true;
    const int model = GetModelOndrix();
    if (model == NotAttached)
        return false;
    // Only the strip that lost the "on" is owed it; a strip of another model
    // in its place is left as it is.
    if (!runningAtLoss.pending || model != runningAtLoss.model) {
        outletsOwedOn &= ~owed;
        return true;
    }
    const int sent = WatchStripResult(
        SetPortOndrix(owed & 1 ? PortOn : PortUnchanged, owed & 2 ? PortOn : PortUnchanged, PortUnchanged));
    if (sent > 0)
        outletsOwedOn &= ~owed;
    return true;
}

namespace {
// Starts, restarts or stops the worker as an Advanced Options save does; a
// new worker begins at `from`.
void startPingMonitor(PingProgress from)
{
    if (OndrixWindow::resetPort1OnPingFail == Ticked || OndrixWindow::resetPort2OnPingFail == Ticked) {
        OndrixWindow::stopPingIfRunning();
        const char *host = OndrixWindow::pingAddress != nullptr ? OndrixWindow::pingAddress : "";
        PingOptions *options = new PingOptions{host,
                                               OndrixWindow::resetPort1OnPingFail,
                                               OndrixWindow::resetPort2OnPingFail,
                                               OndrixWindow::numberOfPingFailures,
                                               OndrixWindow::timeBetweenPingSec,
                                               from};
        workerEndedByItself = false;
        pthread_t worker;
        if (pthread_create(&worker, nullptr, OndrixWindow::pingHost, options) != 0)
            delete options;
        else
            OndrixWindow::pingThread = worker;
    } else if (OndrixWindow::resetPort1OnPingFail == 0 && OndrixWindow::resetPort2OnPingFail == 0 &&
               OndrixWindow::pingThread != 0) {
        OndrixWindow::stopPingIfRunning();
        char line[99];
        std::snprintf(line, sizeof line, "Ping %s\n", "Stopped\n");
        ReplacePingStatusLine(line);
    }
    // A save while the strip is lost is what the user wants once it is back.
    if (runningAtLoss.pending)
        runningAtLoss.pingMonitor = OndrixWindow::pingThread != 0;
}
} // namespace

void OndrixWindow::pingToHost()
{
    startPingMonitor(PingProgress());
}

void ResumePingMonitor()
{
    // A worker stopped in the middle of a failure goes on with its restart
    // wait and re-ping; one stopped anywhere else starts afresh.
    startPingMonitor(lastWorkerProgress.inFailure ? lastWorkerProgress : PingProgress());
}

void OndrixWindow::stopPingIfRunning()
{
    if (pingThread == 0)
        return;
    requestPingStop();
    pthread_join(pingThread, nullptr);
    pingThread = 0;
    clearPingStop();
}

void *OndrixWindow::pingHost(void *arg)
{
    std::unique_ptr<PingOptions> options(static_cast<PingOptions *>(arg));
    std::string &host = options->host;
    const int limit = options->failureLimit;
    PingProgress &p = options->from;
    // A failure carried over from a worker that a lost strip stopped goes
    // straight on to the restart wait: its power has been cut already.
    bool rePingDue = p.inFailure;

    for (;;) {
        if (!rePingDue) {
            if (stopRequested())
                break;
            if (host.empty()) {
                setStatus("Ping %s\n", "Stopped\n");
                workerEndedByItself = true;
                break;
            }
            setStatus("Pinging : %s", host.c_str());
            if (!pingAndKeepStatus(host, p.lastExit))
                break;

            if (p.lastExit == 0) {
                p.failures = 0;
            } else {
                p.failures = (p.failures <= limit && p.failures < INT_MAX) ? p.failures + 1 : 1;
                if (limit != 0 && p.failures == limit) {
                    // A stop that came while the attempt ended must not begin a cycle.
                    if (stopRequested())
                        break;
                    if (options->resetPort1 == Ticked)
                        powerCycle(1, p);
                    if (options->resetPort2 == Ticked) {
                        if (stopRequested())
                            break;
                        powerCycle(2, p);
                    }
                    rePingDue = true;
                }
            }
        }

        if (rePingDue) {
            rePingDue = false;
            if (stopRequested())
                break;
            setStatus("Ping : Waiting For The Device To Restart\n");
            if (waitUnlessStopped(pingtiming::restartWaitMs))
                break;
            setStatus("Re-Pinging : %s\n", host.c_str());
            if (!pingAndKeepStatus(host, p.lastRePing))
                break;
            p.inFailure = false;
            if (p.lastRePing == 1 || p.lastRePing == 2) {
                setStatus("Re-Ping Failed, Ping Stopped\n");
                workerEndedByItself = true;
                break;
            }
            if (p.lastRePing == 0)
                setStatus("Ping Succeeded\n");
        }

        // A negative pause is taken as none.
        if (options->pauseSec > 0 &&
            waitUnlessStopped(static_cast<long long>(options->pauseSec) * pingtiming::secondMs))
            break;
    }
    lastWorkerProgress = p;
    return nullptr;
}
