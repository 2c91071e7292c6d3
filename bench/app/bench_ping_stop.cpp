// Time from a stop request to the joined ping monitor worker, outside a
// power cycle: with the worker in its pause, and with a `ping` running.
// A stub `ping` on PATH stands in for the real one. Target: under 100 ms.
#include "ondrixgui.h"
#include "ondrixgui_ping.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string stubDir;

// Writes a `ping` that marks its start and end in files and, when
// "$d/delay" exists, runs that many seconds (ending early on SIGTERM).
void makeStub()
{
    char dirTemplate[] = "/tmp/ondrix-bench-ping-XXXXXX";
    stubDir = mkdtemp(dirTemplate);
    const std::string script = "#!/bin/sh\n"
                               "d='" +
                               stubDir +
                               "'\n"
                               "echo x >> \"$d/started\"\n"
                               "p=''\n"
                               "trap 'kill $p 2>/dev/null; exit 143' TERM\n"
                               "if [ -f \"$d/delay\" ]; then\n"
                               "  sleep \"$(cat \"$d/delay\")\" </dev/null >/dev/null 2>&1 &\n"
                               "  p=$!\n"
                               "  wait $p\n"
                               "fi\n"
                               "echo x >> \"$d/ended\"\n"
                               "exit 0\n";
    const std::string path = stubDir + "/ping";
    FILE *f = std::fopen(path.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    chmod(path.c_str(), 0700);
    const char *oldPath = std::getenv("PATH");
    const std::string newPath = stubDir + ":" + (oldPath != nullptr ? oldPath : "/usr/bin:/bin");
    setenv("PATH", newPath.c_str(), 1);
}

void removeStub()
{
    for (const char *name : {"/ping", "/started", "/ended", "/delay"})
        std::remove((stubDir + name).c_str());
    rmdir(stubDir.c_str());
}

long countLines(const char *name)
{
    FILE *f = std::fopen((stubDir + name).c_str(), "r");
    if (f == nullptr)
        return 0;
    long n = 0;
    for (int c; (c = std::fgetc(f)) != EOF;)
        n += c == '\n';
    std::fclose(f);
    return n;
}

void waitForLines(const char *name, long count)
{
    while (countLines(name) < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void setDelay(int seconds)
{
    const std::string path = stubDir + "/delay";
    if (seconds <= 0) {
        std::remove(path.c_str());
        return;
    }
    FILE *f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "%d\n", seconds);
    std::fclose(f);
}

void startWorker(int pauseSec)
{
    static char host[] = "127.0.0.1";
    OndrixWindow::pingAddress = host; // never released here: not from new[]
    OndrixWindow::resetPort1OnPingFail = 2;
    OndrixWindow::resetPort2OnPingFail = 0;
    OndrixWindow::numberOfPingFailures = 0; // never power-cycles
    OndrixWindow::timeBetweenPingSec = pauseSec;
    OndrixWindow::pingToHost();
}

double timedStop()
{
    const auto t0 = std::chrono::steady_clock::now();
    OndrixWindow::stopPingIfRunning();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_StopInPause(benchmark::State &state)
{
    setDelay(0);
    for (auto _ : state) {
        const long ended = countLines("/ended");
        startWorker(3600);
        waitForLines("/ended", ended + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let it reach the pause
        state.SetIterationTime(timedStop());
    }
}
BENCHMARK(BM_StopInPause)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StopDuringPing(benchmark::State &state)
{
    setDelay(30);
    for (auto _ : state) {
        const long started = countLines("/started");
        startWorker(0);
        waitForLines("/started", started + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // sleeping inside the stub
        state.SetIterationTime(timedStop());
    }
    setDelay(0);
}
BENCHMARK(BM_StopDuringPing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    makeStub();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    OndrixWindow::pingAddress = nullptr;
    removeStub();
    return 0;
}
