/*
 * One panel per user and display. The first panel listens on a local socket
 * whose name holds the user and the display; a later start finds it there,
 * asks it to come to the front and ends.
 */
#ifndef SINGLEINSTANCE_H
#define SINGLEINSTANCE_H

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        Run,    // this process runs the panel (and listens for later starts)
        Served, // the running panel answered and was asked to show itself
        Refused // a live panel holds the name but does not answer
    };

    explicit SingleInstance(QObject *parent = nullptr);

    // Decides whether this process is to run the panel. A panel that is
    // ending is waited for (a few seconds at most); one that neither answers
    // nor ends is reported on standard error and refused.
    Claim claim();

    // Stops answering later starts, which then wait until this process has
    // ended before they open the strip. Called as the event loop ends.
    void stopListening();

    // The socket's path: in the user's runtime directory where it is the
    // user's own, else in a private directory of the user's under the
    // temporary directory. Empty when neither can be had safely.
    static QString serverName();

signals:
    // A later start asked this panel to come to the front.
    void showRequested();

private slots:
    void acceptStarts();

private:
    void listenOn(const QString &name);

    QLocalServer *server;
    int lockFd;
};

#endif
