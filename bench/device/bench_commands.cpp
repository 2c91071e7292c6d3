// Wall time of every public operation against the simulated strip, and how
// much of it is the library's own work: overhead_us is the median of (call
// time - the operation's fixed pauses) per call. The goal is a median
// overhead under 1 ms for every command.
#include "OndrixImp.h"
#include "ondrixsim.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A benchmark whose median overhead reaches this many microseconds is labelled on its report line;
// the run still goes on and the exit code is unchanged.
constexpr double OverheadGoalUs = 1000.0;

const int SelectOutlet1[3] = {PortSelect, 0, 0};
const int Lines[7] = {1, 1, 1, 0, 0, 0, 0};

// Resets the simulator, attaches a strip with a fixed model, current and counter, then opens it
// through InitOndrix; the status it reports is not checked, so a failed open shows up only in the
// timed calls.
void openStrip()
{
    ondrixsim::reset();
    ondrixsim::StripState st;
    st.model = TorvikModel;
    st.current = 523;
    st.counter = 3600000;
    // The library's own work is measured: the simulated USB transfer takes
    // no time here.
    ondrixsim::StripBehaviour bh;
    bh.writeMs = 0;
    ondrixsim::attach(st, bh);
    int status = 0;
    InitOndrix(&status);
}

// Times one call per iteration. before runs outside the timed part (e.g. an
// open that a close needs).
void runOperation(benchmark::State &state, const std::function<int()> &call, double pausesMs,
                  const std::function<void()> &before = nullptr)
{
    // One open per benchmark: every iteration reuses this strip, and it is closed only after the
    // loop.
    openStrip();
    std::vector<double> overheadsUs;
    for (auto _ : state) {
        // Runs before the clock starts, so its cost is left out of both the iteration time and the
        // overhead.
        if (before)
            before();
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(call());
        const Clock::time_point end = Clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        // The fixed pauses are subtracted from the measured time, e.g. a 20.4 ms call with
        // pausesMs 20 gives 20400 - 20000 = 400 µs of overhead.
        overheadsUs.push_back(seconds * 1e6 - pausesMs * 1e3);
        // Clears the simulator's records every 4096 calls, so memory stays bounded over the 20000
        // iterations a pause-free operation gets.
        if (overheadsUs.size() % 4096 == 0)
            ondrixsim::clearRecords(); // the strip keeps every report otherwise
    }
    std::sort(overheadsUs.begin(), overheadsUs.end());
    // For an even count this takes the upper of the two middle values: with 20000 entries, index
    // 10000.
    const double median = overheadsUs.empty() ? 0.0 : overheadsUs[overheadsUs.size() / 2];
    state.counters["pauses_ms"] = pausesMs;
    state.counters["overhead_us"] = median;
    state.counters["overhead_max_us"] = overheadsUs.empty() ? 0.0 : overheadsUs.back();
    if (median >= OverheadGoalUs)
        state.SetLabel("overhead above 1 ms");
    CloseOndrix();
}

// Used as CloseOndrix's before step, so each timed close finds an open strip instead of closing an
// already closed one.
void reopen()
{
    int status = 0;
    InitOndrix(&status);
}

struct Operation {
    const char *name;
    std::function<int()> call;
    double pausesMs;
    std::function<void()> before;
};

std::vector<Operation> operations()
{
    // Statics, so the capture-free lambdas below can pass their addresses and they stay valid for
    // the whole run.
    static int value = 0;
    static int lines[7];
    // The three reads get the addresses of a, b and c on every call, starting from SelectOutlet1's
    // values; whatever a read leaves in them is what the next call sees.
    static int a = SelectOutlet1[0], b = SelectOutlet1[1], c = SelectOutlet1[2];
    // pausesMs is the operation's fixed pause time in milliseconds; entries with 0 also get the
    // fixed iteration count in main.
    return {
        {"InitOndrix", [] { return InitOndrix(&value); }, 0, nullptr},
        {"CheckStatusOndrix", [] { return CheckStatusOndrix(); }, 0, nullptr},
        {"SetCurrentOndrix", [] { return SetCurrentOndrix(0); }, 0, nullptr},
        {"CloseOndrix", [] { return CloseOndrix(); }, 0, reopen},
        {"SetPortOndrix/1outlet", [] { return SetPortOndrix(PortOn, PortUnchanged, PortUnchanged); }, 20,
         nullptr},
        {"SetPortOndrix/3outlets", [] { return SetPortOndrix(PortOn, PortOn, PortOn); }, 40, nullptr},
        {"SetDefaultStateOndrix/1outlet",
         [] { return SetDefaultStateOndrix(PortOn, PortUnchanged, PortUnchanged); }, 20, nullptr},
        {"ReadPortStateOndrix/1outlet", [] { return ReadPortStateOndrix(&a, &b, &c); }, 50, nullptr},
        {"ReadDefaultPortStateOndrix/1outlet", [] { return ReadDefaultPortStateOndrix(&a, &b, &c); }, 50,
         nullptr},
        {"SendHeartBeatOndrix", [] { return SendHeartBeatOndrix(); }, 0, nullptr},
        {"StartWatchdogTimerOndrix", [] { return StartWatchdogTimerOndrix(60, 2, 10); }, 0, nullptr},
        {"StopWatchdogTimerOndrix", [] { return StopWatchdogTimerOndrix(); }, 150, nullptr},
        {"GetWatchdogStatusOndrix", [] { return GetWatchdogStatusOndrix(); }, 120, nullptr},
        {"PowerCycleOndrix", [] { return PowerCycleOndrix(1); }, 150, nullptr},
        {"ReadCurrentOndrix", [] { return ReadCurrentOndrix(&value); }, 20, nullptr},
        {"ReadCurrentCumOndrix", [] { return ReadCurrentCumOndrix(&value); }, 20, nullptr},
        {"ResetCurrentCounterOndrix", [] { return ResetCurrentCounterOndrix(); }, 20, nullptr},
        {"SetOverloadOndrix", [] { return SetOverloadOndrix(12); }, 20, nullptr},
        {"GetOverloadOndrix", [] { return GetOverloadOndrix(); }, 0, nullptr},
        {"SetCurrentSensRatioOndrix", [] { return SetCurrentSensRatioOndrix(5); }, 0, nullptr},
        {"ResetBoard", [] { return ResetBoard(); }, 20, nullptr},
        {"SetCurrentOffset", [] { return SetCurrentOffset(); }, 20, nullptr},
        {"GetFirmwareVersionOndrix", [] { return GetFirmwareVersionOndrix(); }, 20, nullptr},
        {"GetModelOndrix", [] { return GetModelOndrix(); }, 70, nullptr},
        {"SetIODirectionOndrix", [] { return SetIODirectionOndrix(Lines); }, 20, nullptr},
        {"SetOutputStateOndrix", [] { return SetOutputStateOndrix(Lines); }, 20, nullptr},
        {"GetInputStateOndrix", [] { return GetInputStateOndrix(lines); }, 30, nullptr},
        {"GenerateClockOndrix", [] { return GenerateClockOndrix(1, 2, 3); }, 20, nullptr},
        {"GetOutputStateOndrix", [] { return GetOutputStateOndrix(lines); }, 30, nullptr},
        {"SetInputTriggerOndrix", [] { return SetInputTriggerOndrix(1); }, 20, nullptr},
    };
}

} // namespace

int main(int argc, char **argv)
{
    for (const Operation &op : operations()) {
        // op is captured by value because the vector from operations() is a temporary that is gone
        // before the benchmarks run.
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(
            op.name, [op](benchmark::State &state) { runOperation(state, op.call, op.pausesMs, op.before); });
        // Manual time makes the library use the time runOperation sets per iteration, not the wall
        // time of the whole loop with its before steps.
        b->UseManualTime()->Unit(benchmark::kMicrosecond);
        // Without pauses a call takes microseconds: a fixed count is plenty
        // and keeps the list of per-call overheads small.
        if (op.pausesMs == 0)
            b->Iterations(20000);
    }
    benchmark::Initialize(&argc, argv);
    // Any argument the library does not recognise ends the program with status 1 before anything
    // runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
