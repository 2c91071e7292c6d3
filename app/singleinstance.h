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
    explicit SingleInstance(QObject *parent = nullptr);

    // True when this process is to run the panel (it then listens for later
    // starts); false when a panel of this user on this display is running
    // and has been asked to show itself.
    bool claim();

    // Stops answering later starts, which then wait until this process has
    // ended before they open the strip. Called as the event loop ends.
    void stopListening();

    // The socket's path: in the user's runtime directory where it is the
    // user's own, else in the temporary directory.
    static QString serverName();

signals:
    // A later start asked this panel to come to the front.
    void showRequested();

private slots:
    void acceptStarts();

private:
    QLocalServer *server;
    int lockFd;
};

#endif
