/*
 * Stands in for a panel that has stopped answering: it listens on the
 * panel's socket and accepts every connection but never writes a byte.
 * With --lock it also holds the panel's lock file, its process id inside,
 * as a live panel does. With --release-after it ends after that many
 * milliseconds, freeing the lock and leaving the socket file behind, as a
 * panel that finishes its shutdown does.
 *
 * usage: silentpanel SOCKET_PATH [--lock LOCK_PATH] [--release-after MS]
 *
 * Prints "ready" on standard output once it listens (and holds the lock).
 */
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "silentpanel: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: silentpanel SOCKET_PATH [--lock LOCK_PATH] [--release-after MS]\n");
    std::exit(2);
}

int listenOn(const std::string &path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        die(path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        die("socket");
    unlink(path.c_str()); // a socket left by an earlier run
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        die("bind " + path);
    if (listen(fd, 16) != 0)
        die("listen " + path);
    return fd;
}

// Held until the process ends; the fd is deliberately never closed.
void holdLock(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        die("open " + path);
    if (flock(fd, LOCK_EX) != 0)
        die("flock " + path);
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.c_str(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        die("write " + path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        usage();
    const std::string socketPath = argv[1];
    std::string lockPath;
    long releaseAfterMs = -1;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lock" && i + 1 < argc) {
            lockPath = argv[++i];
        } else if (arg == "--release-after" && i + 1 < argc) {
            char *end = nullptr;
            releaseAfterMs = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || releaseAfterMs < 0)
                usage();
        } else {
            usage();
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    // The lock first: a panel holds it before it listens.
    if (!lockPath.empty())
        holdLock(lockPath);
    const int server = listenOn(socketPath);
    std::printf("ready\n");
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(releaseAfterMs);
    std::vector<pollfd> fds{{server, POLLIN, 0}};
    for (;;) {
        int timeout = -1;
        if (releaseAfterMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0)
                return 0; // exiting frees the lock; the socket file stays
            timeout = static_cast<int>(left.count());
        }
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            die("poll");
        }
        // Requests are read and dropped so a writer never blocks; nothing is
        // ever answered. A connection is closed only when its peer closes it.
        for (size_t i = 1; i < fds.size();) {
            if (fds[i].revents != 0) {
                char buffer[256];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                    close(fds[i].fd);
                    fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
            }
            ++i;
        }
        if (fds[0].revents & POLLIN) {
            const int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                fds.push_back({client, POLLIN, 0});
            else if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
                die("accept");
        }
    }
}
