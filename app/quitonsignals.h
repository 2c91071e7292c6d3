/*
 * Ends the event loop on SIGTERM, SIGINT and SIGHUP (logout, shutdown,
 * Ctrl+C, a closed terminal), so the program leaves through the same path as
 * Quit and the strip is put back to its defaults. A signal ignored when the
 * program starts (nohup, a background job of a script) stays ignored.
 */
#ifndef QUITONSIGNALS_H
#define QUITONSIGNALS_H

#include <QObject>

class QSocketNotifier;

class QuitOnSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; the event loop quits at the first signal.
    // Signals that the program was started with ignored are left ignored.
    // The handlers stay for the rest of the process: a signal during the
    // shutdown that follows only repeats the request.
    explicit QuitOnSignals(QObject *parent = nullptr);

private slots:
    void signalArrived();

private:
    QSocketNotifier *notifier;
};

#endif
