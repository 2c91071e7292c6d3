/*
 * Single panel per user and display, over QLocalServer / QLocalSocket.
 *
 * Both sides check that the other end belongs to the same user before they
 * act on it. A lock file next to the socket is held by the running panel for
 * the whole life of its process, with its process id inside. A start counts
 * a panel as running only when it answers; while the lock's holder lives,
 * the start keeps asking it, so a start during a panel's shutdown waits for
 * the strip to be closed before it opens it, and two panels started at once
 * cannot both take the name.
 */
#include "singleinstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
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
const int AnswerTimeoutMs = 3000;
// How long a start keeps asking a panel that holds the lock, first ask
// included; one that is shutting down has freed it well before.
const int LockWaitMs = 15000;
const int LockRetryMs = 100;

bool peerIsThisUser(qintptr fd)
{
    struct ucred cred = {};
    socklen_t length = sizeof cred;
    return getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 &&
           cred.uid == getuid();
}

bool privateRuntimeDirectory(const QByteArray &path)
{
    struct stat st = {};
    return !path.isEmpty() && stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// A directory of this user's own under the temporary directory, made on
// first use. Its name is predictable, so it is used only when it is really
// ours: a directory, not a symbolic link, owned by this user and writable by
// nobody else. Empty otherwise.
QString privateTemporaryDirectory()
{
    const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/ondrix-" + QByteArray::number(getuid());
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st = {};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QString();
    return QFile::decodeName(path);
}

// Whether a panel of this user answers on the socket within timeoutMs and
// has been asked to show itself. A socket that accepts and stays silent
// (a panel whose X server has gone, still running its exit) is no answer.
bool runningPanelShows(const QString &name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qWarning("Ondrix: %s is held by another user", qPrintable(name));
        return false;
    }
    socket.write(ShowRequest);
    while (!socket.canReadLine()) {
        const int left = timeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return false;
    }
    return socket.readLine(MaxRequestBytes) == ShowAnswer;
}

// The process id the lock's holder wrote into it, or "unknown".
QByteArray lockHolder(int fd)
{
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    bool ok = false;
    const long pid = QByteArray(text, n > 0 ? static_cast<int>(n) : 0).trimmed().toLong(&ok);
    return ok && pid > 0 ? QByteArray::number(static_cast<qlonglong>(pid)) : QByteArray("unknown");
}

void writeOwnPid(int fd)
{
    const QByteArray pid = QByteArray::number(static_cast<qlonglong>(getpid())) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.constData(), pid.size(), 0) != pid.size())
        qWarning("Ondrix: cannot write the process id into the lock file");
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
    const QString dir =
        privateRuntimeDirectory(runtime) ? QFile::decodeName(runtime) : privateTemporaryDirectory();
    if (dir.isEmpty())
        return QString();
    return QString("%1/ondrix-%2-%3").arg(dir).arg(getuid()).arg(display);
}

SingleInstance::Claim SingleInstance::claim()
{
    const QString name = serverName();
    if (name.isEmpty()) {
        qWarning("Ondrix: no private directory for the panel's socket (XDG_RUNTIME_DIR and %s/ondrix-%u "
                 "unusable); a second start will open a second panel",
                 qPrintable(QDir::tempPath()), getuid());
        return Claim::Run;
    }
    // The whole wait counts, from the first ask on.
    QElapsedTimer waited;
    waited.start();
    if (runningPanelShows(name, AnswerTimeoutMs))
        return Claim::Served;

    const QByteArray lock = QFile::encodeName(name + ".lock");
    // Without the lock the panel still runs, unguarded.
    const auto runWithoutLock = [&](const char *what) {
        qWarning("Ondrix: cannot %s %s; a second start may open a second panel", what, lock.constData());
        listenOn(name);
        return Claim::Run;
    };
    const int fd = open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return runWithoutLock("open");
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Every panel that listens holds the lock: a socket left at the
            // name belongs to a panel that has ended.
            lockFd = fd; // held until the process ends
            writeOwnPid(fd);
            listenOn(name);
            return Claim::Run;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            close(fd);
            return runWithoutLock("lock");
        }
        const int left = LockWaitMs - static_cast<int>(waited.elapsed());
        if (left <= 0)
            break;
        if (runningPanelShows(name, std::min(AnswerTimeoutMs, left))) {
            close(fd);
            return Claim::Served;
        }
        QThread::msleep(static_cast<unsigned long>(std::min(left, LockRetryMs)));
    }
    qWarning("Ondrix: another panel (process %s) holds %s but has not answered for %d s; "
             "not starting a second one",
             lockHolder(fd).constData(), lock.constData(), LockWaitMs / 1000);
    close(fd);
    return Claim::Refused;
}

void SingleInstance::listenOn(const QString &name)
{
    QLocalServer::removeServer(name);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name))
        qWarning("Ondrix: cannot listen on %s (%s); a second start will open a second panel",
                 qPrintable(name), qPrintable(server->errorString()));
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
