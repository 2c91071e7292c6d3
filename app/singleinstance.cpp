/*
 * Single panel per user and display, over QLocalServer / QLocalSocket.
 *
 * Both sides check that the other end belongs to the same user before they
 * act on it. A lock file next to the socket is held by the running panel for
 * the whole life of its process, so a start during its shutdown waits for
 * the strip to be closed before it opens it, and two panels started at once
 * cannot both take the name.
 */
#include "singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char ShowRequest[] = "show\n";
const char ShowAnswer[] = "ok\n";
const int MaxRequestBytes = 64;
// A running panel may be busy for a while (joining the ping worker waits
// for a power cycle's off time); the request waits in its socket meanwhile.
const int ConnectTimeoutMs = 2000;
const int AnswerTimeoutMs = 3000;
// How long a start waits for a panel that is still shutting down.
const int LockWaitMs = 15000;

bool peerIsThisUser(qintptr fd)
{
    struct ucred cred = {};
    socklen_t length = sizeof cred;
    return getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 &&
           cred.uid == getuid();
}

bool privateDirectory(const QByteArray &path)
{
    struct stat st = {};
    return !path.isEmpty() && stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

enum class Answer {
    Shown,   // a panel of this user answered and was asked to show itself
    NoPanel, // no socket, or one left behind by a panel that died
    Unusable // the name is held by something that is not this user's panel
};

Answer askRunningPanelToShow(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(ConnectTimeoutMs)) {
        const QLocalSocket::LocalSocketError error = socket.error();
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
                   ? Answer::NoPanel
                   : Answer::Unusable;
    }
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qWarning("Ondrix: %s is held by another user", qPrintable(name));
        return Answer::Unusable;
    }
    socket.write(ShowRequest);
    socket.waitForBytesWritten(AnswerTimeoutMs);
    // The answer only tells the request arrived; a busy panel shows itself
    // as soon as it gets to it.
    socket.waitForReadyRead(AnswerTimeoutMs);
    return Answer::Shown;
}

// Takes the lock file beside the socket, waiting a while for a panel that
// is still ending; -1 when there is none to take (the panel runs anyway).
int takeLock(const QString &name)
{
    const int fd =
        open(QFile::encodeName(name + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += 50) {
        if (errno != EWOULDBLOCK || waited >= LockWaitMs) {
            close(fd);
            return -1;
        }
        QThread::msleep(50);
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent), server(new QLocalServer(this)), lockFd(-1)
{
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::acceptStarts);
}

QString SingleInstance::serverName()
{
    QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    display.remove(QRegularExpression("\\.[0-9]+$")); // every screen of one server is one display
    display.replace(QRegularExpression("[^A-Za-z0-9._-]"), "_");
    if (display.isEmpty())
        display = "none";
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString dir = privateDirectory(runtime) ? QFile::decodeName(runtime) : QDir::tempPath();
    return QString("%1/ondrix-%2-%3").arg(dir).arg(getuid()).arg(display);
}

bool SingleInstance::claim()
{
    const QString name = serverName();
    if (askRunningPanelToShow(name) == Answer::Shown)
        return false;
    // Asked again under the lock: another start may have taken the name
    // meanwhile, or a panel that was ending has now gone.
    lockFd = takeLock(name);
    const Answer answer = askRunningPanelToShow(name);
    if (answer == Answer::Shown) {
        if (lockFd >= 0)
            close(lockFd);
        lockFd = -1;
        return false;
    }
    if (answer == Answer::NoPanel)
        QLocalServer::removeServer(name); // left behind by a panel that died
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name))
        qWarning("Ondrix: cannot listen on %s (%s); a second start will open a second panel",
                 qPrintable(name), qPrintable(server->errorString()));
    // lockFd stays open until the process ends.
    return true;
}

void SingleInstance::stopListening()
{
    server->close();
}

void SingleInstance::acceptStarts()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxRequestBytes)
                    socket->abort();
                return;
            }
            if (socket->readLine(MaxRequestBytes + 1) == ShowRequest) {
                emit showRequested();
                socket->write(ShowAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}
