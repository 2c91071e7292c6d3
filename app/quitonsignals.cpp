/*
 * Signals reach the program through a self-pipe: the handler only writes the
 * signal number into it, and the event loop reads it back and quits.
 */
#include "quitonsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int QuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Read end, write end. Close-on-exec, so `ping` does not inherit them.
int signalPipe[2] = {-1, -1};

extern "C" void writeSignalToPipe(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a quit request; nothing is lost.
    if (write(signalPipe[1], &byte, 1) < 0) {
    }
    errno = savedErrno;
}

} // namespace

QuitOnSignals::QuitOnSignals(QObject *parent) : QObject(parent), notifier(nullptr)
{
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Ondrix: no pipe for signals; SIGTERM, SIGINT and SIGHUP end the program at once");
        return;
    }
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitOnSignals::signalArrived);

    struct sigaction action = {};
    action.sa_handler = writeSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : QuitSignals) {
        // A signal ignored at start stays ignored: started with nohup, or as
        // a background job of a script, the starter meant it to pass by.
        struct sigaction before = {};
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &action, nullptr);
    }
}

void QuitOnSignals::signalArrived()
{
    unsigned char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
}
