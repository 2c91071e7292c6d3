// Every command's report, result, pauses and read point, from one table, and
// the outlet commands that send several reports in one call.
#include "devicetest.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

using namespace devtest;

namespace {

// One row of commandTable; both table-driven tests run every row, one checking the sent report,
// the result and the decoded values, the other checking the pause before the read, whether a read
// happens and the pause after it.
struct CommandCase {
    const char *name;
    // Runs the command; out receives whatever it decodes into the caller's ints.
    std::function<int(std::vector<int> &out)> run;
    std::vector<uint8_t> sent; // command byte and argument bytes; 0xFF after them
    int result;
    std::vector<int> out;
    int pauseBeforeRead; // ms between the write and the read (or the return)
    // False for commands that write and return without reading; their timeline then has no 'R'
    // step, and pauseBeforeRead becomes the gap before the return.
    bool reads;
    int pauseAfterRead; // ms between the read and the return
};

const int IODirections[7] = {1, 1, 1, 0, 0, 0, 0};

// Byte 0 of the report that INBuffer holds before each row. The rows that
// read straight after their write return it: the strip's reply is still on
// its way and waits for the next read point.
constexpr int PreviousByte = 0x5C;
const int IOOutputs[7] = {0, 0, 0, 0, 0, 0, 5};

// A strip whose answers tell the commands apart.
ondrixsim::StripState answeringStrip()
{
    ondrixsim::StripState st;
    st.model = TorvikModel;
    st.firmware = 0x22;
    // Outlet 1 on and outlet 3's default on give the 1 that the ReadPortStateOndrix and
    // ReadDefaultPortStateOndrix rows expect.
    st.outlet[0] = true;
    st.outletDefault[2] = true;
    st.current = 500;
    // 65536 needs more than 16 bits, so a decode that kept only the two low bytes would give 0
    // instead of the row's 65536.
    st.counter = 65536;
    st.watchdogRunning = true;
    st.overload = 7;
    // 0xA5 read as bits 0 to 6 gives the GetInputStateOndrix row {1, 0, 1, 0, 0, 1, 0}.
    st.ioInputs = 0xA5;
    // 0x15 read the same way gives the GetOutputStateOndrix row {1, 0, 1, 0, 1, 0, 0}.
    st.ioOutputs = 0x15;
    return st;
}

// Built once and shared by both table-driven tests. Arguments travel as their low byte:
// PowerCycleOndrix(0x105) sends 0x05, and StartWatchdogTimerOndrix(60, 2, 10) sends 0x3C, 0x02,
// 0x0A after a 0x00. Rows whose result is PreviousByte read straight after the write, with 0 ms
// before the read.
const std::vector<CommandCase> &commandTable()
{
    // clang-format off
    static const std::vector<CommandCase> table = {
        // name, call, sent, result, decoded, pause before read, reads, pause after read
        {"SetPortOndrix outlet 1 on",
         [](std::vector<int> &) { return SetPortOndrix(PortOn, PortUnchanged, PortUnchanged); },
         {0x41}, 65, {}, 20, true, 0},
        {"SetPortOndrix outlet 3 off",
         [](std::vector<int> &) { return SetPortOndrix(PortUnchanged, PortUnchanged, PortOff); },
         {0x50}, 65, {}, 0, true, 0},
        {"SetDefaultStateOndrix outlet 2 on",
         [](std::vector<int> &) { return SetDefaultStateOndrix(PortUnchanged, PortOn, PortUnchanged); },
         {0x47}, 65, {}, 20, true, 0},
        {"SetDefaultStateOndrix outlet 3 off",
         [](std::vector<int> &) { return SetDefaultStateOndrix(PortUnchanged, PortUnchanged, PortOff); },
         {0x48}, 65, {}, 0, true, 0},
        {"ReadPortStateOndrix outlet 1",
         [](std::vector<int> &) { int sel = PortSelect, no = 0; return ReadPortStateOndrix(&sel, &no, &no); },
         {0xA1}, 1, {}, 20, true, 30},
        {"ReadDefaultPortStateOndrix outlet 3",
         [](std::vector<int> &) {
             // Only outlet 3 is selected, so one 0xAD report is expected; the zero flags for
             // outlets 1 and 2 select nothing.
             int sel = PortSelect, no = 0;
             return ReadDefaultPortStateOndrix(&no, &no, &sel);
         },
         {0xAD}, 1, {}, 20, true, 30},
        {"SendHeartBeatOndrix", [](std::vector<int> &) { return SendHeartBeatOndrix(); },
         {0x94}, 65, {}, 0, false, 0},
        {"StartWatchdogTimerOndrix", [](std::vector<int> &) { return StartWatchdogTimerOndrix(60, 2, 10); },
         {0x90, 0x00, 0x3C, 0x02, 0x0A}, 65, {}, 0, false, 0},
        {"StopWatchdogTimerOndrix", [](std::vector<int> &) { return StopWatchdogTimerOndrix(); },
         {0x91}, 65, {}, 100, true, 50},
        {"GetWatchdogStatusOndrix", [](std::vector<int> &) { return GetWatchdogStatusOndrix(); },
         {0x93}, WatchdogRunning, {}, 100, true, 20},
        {"PowerCycleOndrix", [](std::vector<int> &) { return PowerCycleOndrix(0x105); },
         {0x92, 0x05}, 65, {}, 100, true, 50},
        {"ReadCurrentOndrix",
         [](std::vector<int> &out) { int v = 0; const int r = ReadCurrentOndrix(&v); out = {v}; return r; },
         {0xB1}, 64, {500}, 20, true, 0},
        {"ReadCurrentCumOndrix",
         [](std::vector<int> &out) {
             // v starts at 0, so a call that left it untouched would give 0, not the row's 65536.
             int v = 0;
             const int r = ReadCurrentCumOndrix(&v);
             out = {v};
             return r;
         },
         {0xB2}, 64, {65536}, 20, true, 0},
        {"ResetCurrentCounterOndrix", [](std::vector<int> &) { return ResetCurrentCounterOndrix(); },
         {0xB3}, 65, {}, 20, true, 0},
        {"SetOverloadOndrix", [](std::vector<int> &) { return SetOverloadOndrix(12); },
         {0xB4, 0x0C}, 0, {}, 20, true, 0},
        {"GetOverloadOndrix", [](std::vector<int> &) { return GetOverloadOndrix(); },
         {0xB5}, PreviousByte, {}, 0, true, 0},
        {"SetCurrentSensRatioOndrix", [](std::vector<int> &) { return SetCurrentSensRatioOndrix(9); },
         {0xB6, 0x09}, PreviousByte, {}, 0, true, 0},
        {"ResetBoard", [](std::vector<int> &) { return ResetBoard(); },
         {0xC1}, 65, {}, 20, true, 0},
        {"SetCurrentOffset", [](std::vector<int> &) { return SetCurrentOffset(); },
         {0xC2}, 65, {}, 20, true, 0},
        {"GetFirmwareVersionOndrix", [](std::vector<int> &) { return GetFirmwareVersionOndrix(); },
         {0xA7}, PreviousByte, {}, 0, true, 20},
        {"GetModelOndrix", [](std::vector<int> &) { return GetModelOndrix(); },
         {0xAA}, TorvikModel, {}, 50, true, 20},
        {"SetIODirectionOndrix", [](std::vector<int> &) { return SetIODirectionOndrix(IODirections); },
         {0xD1, 0x07}, 65, {}, 20, true, 0},
        {"SetOutputStateOndrix", [](std::vector<int> &) { return SetOutputStateOndrix(IOOutputs); },
         {0xD3, 0x40}, 65, {}, 20, true, 0},
        {"GetInputStateOndrix",
         [](std::vector<int> &out) {
             // Every line starts at 9, outside the 0 and 1 the row expects, so any line the call
             // fails to fill shows up in out.
             int io[7] = {9, 9, 9, 9, 9, 9, 9};
             const int r = GetInputStateOndrix(io);
             out = lines(io);
             return r;
         },
         {0xD4}, 64, {1, 0, 1, 0, 0, 1, 0}, 30, true, 0},
        {"GenerateClockOndrix", [](std::vector<int> &) { return GenerateClockOndrix(1, 2, 3); },
         {0xD5, 0x01, 0x02, 0x03}, 65, {}, 20, true, 0},
        {"GetOutputStateOndrix",
         [](std::vector<int> &out) {
             // Prefilled with 9 like the inputs row, so any line left unwritten shows up.
             int io[7] = {9, 9, 9, 9, 9, 9, 9};
             const int r = GetOutputStateOndrix(io);
             out = lines(io);
             return r;
         },
         {0xD6}, 64, {1, 0, 1, 0, 1, 0, 0}, 30, true, 0},
        {"SetInputTriggerOndrix", [](std::vector<int> &) { return SetInputTriggerOndrix(0x33); },
         {0xD7, 0x33}, 65, {}, 20, true, 0},
    };
    // clang-format on
    return table;
}

// One event of a call as the strip sees it: 'W' a report received, 'R' a
// read, 'E' the call's return; gapMs is the pause the library must make
// between the previous event (or the call) and this one.
struct TimedStep {
    char kind;
    // Minimum gap in ms; expectTimeline also requires the best measured gap to stay within gapMs
    // plus slackMs(gapMs).
    double gapMs;
};

// Room above a pause for the machine's own delays: small enough that a
// doubled pause (or an added 20 ms one) is caught.
double slackMs(double pauseMs)
{
    // Half the pause, kept between 10 and 25 ms: 0 ms allows up to 10, 20 ms allows up to 30 (so a
    // doubled 40 fails), and 100 ms allows up to 125.
    return std::min(25.0, std::max(10.0, pauseMs / 2));
}

// Runs the call until its best gaps fit (at most five tries), checking on
// every try the order of events and that no pause is shorter than it must
// be, and on the best of the tries that no pause is too long.
void expectTimeline(const std::function<void()> &call, const std::vector<TimedStep> &steps,
                    const std::function<void()> &prepare)
{
    // kinds is the expected event order, for example "WRE" for a write, a read and the return.
    std::string kinds;
    for (const TimedStep &s : steps)
        kinds += s.kind;
    // Smallest gap seen for each step over all tries so far; 1e9 stands for not yet measured.
    std::vector<double> best(steps.size(), 1e9);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // prepare resets the strip before each try, so a try sees no reply left over from the
        // previous one.
        prepare();
        ondrixsim::clearRecords();
        const Clock::time_point start = Clock::now();
        call();
        const Clock::time_point end = Clock::now();
        std::vector<std::pair<Clock::time_point, char>> events;
        // Reports are added before reads, and stable_sort keeps that order for equal times, so a
        // write and a read with the same timestamp count as 'W' then 'R'.
        for (const ondrixsim::OutputReport &r : ondrixsim::reports())
            events.push_back({r.time, 'W'});
        for (const ondrixsim::ReadRecord &r : ondrixsim::reads())
            events.push_back({r.time, 'R'});
        std::stable_sort(events.begin(), events.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // The return is appended after sorting because it is timed after call() ends, later than
        // any report or read made inside it.
        events.push_back({end, 'E'});
        std::string seen;
        for (const auto &e : events)
            seen += e.second;
        // A wrong order or count ends this expectTimeline call at once; passing also guarantees
        // that events has as many entries as steps, which the loop below indexes.
        ASSERT_EQ(seen, kinds);
        bool fits = true;
        Clock::time_point previous = start;
        for (size_t i = 0; i < steps.size(); ++i) {
            // Each gap is measured from the previous event, the first one from start, so step 0
            // ('W', 0) measures the delay before the first report.
            const double gap = msBetween(previous, events[i].first);
            EXPECT_GE(gap, steps[i].gapMs) << "step " << i << " (" << steps[i].kind << ")";
            best[i] = std::min(best[i], gap);
            // best keeps minima across tries, so fits can become true once each step has fitted on
            // some try, not necessarily all on the same try.
            fits = fits && best[i] <= steps[i].gapMs + slackMs(steps[i].gapMs);
            previous = events[i].first;
        }
        if (fits)
            return;
    }
    // Reached only when no try fitted; the too-long check uses the minima, so a single try slowed
    // by the machine does not fail the test.
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_LE(best[i], steps[i].gapMs + slackMs(steps[i].gapMs))
            << "step " << i << " (" << steps[i].kind << "), best of five tries";
}

class Commands : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // strip is the simulator's index of the one opened strip, used with setState,
        // queuedReplies and commandsOf.
        strip = openOne(answeringStrip());
    }

    // Runs one row on a freshly set strip, reopened so that no reply of an
    // earlier row waits in its queue, with empty records and a known
    // previous report in INBuffer.
    int runRow(const CommandCase &c, std::vector<int> &out)
    {
        prepareRow();
        return c.run(out);
    }

    void prepareRow()
    {
        // Restores answeringStrip's values, which earlier rows may have changed.
        ondrixsim::setState(strip, answeringStrip());
        // Reopening drops any reply still queued on the old handle, so a late reply from the
        // previous row cannot answer this one.
        open();
        std::lock_guard<std::mutex> hold(LibraryLock);
        // Held under LibraryLock, as in the late-reply test; every byte becomes PreviousByte,
        // which the late rows then return as their result.
        std::memset(INBuffer, PreviousByte, sizeof INBuffer);
    }

    int strip = -1;
};

} // namespace

TEST_F(Commands, EveryCommandSendsItsExactReportAndResult)
{
    for (const CommandCase &c : commandTable()) {
        SCOPED_TRACE(c.name);
        std::vector<int> out;
        EXPECT_EQ(runRow(c, out), c.result);
        EXPECT_EQ(out, c.out);
        const std::vector<ondrixsim::OutputReport> reports = ondrixsim::reports();
        // Every row sends exactly one report, which is why the table uses single-outlet calls;
        // calls that send several reports are timed separately.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].bytes, expectedReport(c.sent));
        // A reply that came after its read point waits for the next one.
        const bool replyLate = c.result == PreviousByte;
        // Gives a late reply time to reach the queue before it is counted; rows that read on time
        // have taken their reply, and rows that never read must leave nothing queued either.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ondrixsim::queuedReplies(strip), replyLate ? 1 : 0);
    }
}

TEST_F(Commands, ReadsStraightAfterTheWriteTakeTheReplyOneReadPointLate)
{
    ondrixsim::StripState st = answeringStrip();
    // Set so that the delayed SetCurrentSensRatioOndrix answer comes back as 9.
    st.sensRatio = 9;
    ondrixsim::setState(strip, st);
    struct Late {
        const char *name;
        int (*run)();
        int reply;
    };
    const Late cases[] = {
        {"GetOverloadOndrix", [] { return GetOverloadOndrix(); }, 7},
        {"SetCurrentSensRatioOndrix", [] { return SetCurrentSensRatioOndrix(9); }, 9},
        {"GetFirmwareVersionOndrix", [] { return GetFirmwareVersionOndrix(); }, 0x22},
    };
    for (const Late &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh open for each case empties the queue, so the first call can only find the
        // PreviousByte placed in INBuffer.
        open();
        {
            std::lock_guard<std::mutex> hold(LibraryLock);
            INBuffer[0] = PreviousByte;
        }
        // The first call's read point comes before its reply and returns the old byte; once that
        // reply is queued, the second call's read takes it, so c.reply is the first call's answer,
        // and the second call's own reply waits for the next open.
        EXPECT_EQ(c.run(), PreviousByte);
        ASSERT_TRUE(waitForQueued(strip, 1));
        EXPECT_EQ(c.run(), c.reply);
    }
}

TEST_F(Commands, EveryCommandPausesAndReadsAsItsRowSays)
{
    for (const CommandCase &c : commandTable()) {
        SCOPED_TRACE(c.name);
        // For StopWatchdogTimerOndrix this builds W at 0, R after 100 ms and E after 50 ms; for
        // SendHeartBeatOndrix, which does not read, it builds W and then E after 0 ms.
        std::vector<TimedStep> steps = {{'W', 0}};
        if (c.reads)
            steps.push_back({'R', static_cast<double>(c.pauseBeforeRead)});
        steps.push_back({'E', static_cast<double>(c.reads ? c.pauseAfterRead : c.pauseBeforeRead)});
        // prepareRow runs before each try, so every try starts from the same strip state and an
        // empty queue.
        expectTimeline(
            [&] {
                std::vector<int> out;
                c.run(out);
            },
            steps, [&] { prepareRow(); });
    }
}

TEST_F(Commands, OutletCallsOfSeveralReportsPauseAsSpecified)
{
    struct OutletTiming {
        const char *name;
        std::function<void()> run;
        std::vector<TimedStep> steps;
    };
    // Captured by reference in the query lambdas; the queries leave the flags unchanged, so every
    // try passes the same selection.
    int sel = PortSelect, no = 0;
    // Switching calls wait 20 ms after every report but the last, then read without a pause; a
    // call where no outlet acts still reads once. Queries make one write and one read per selected
    // outlet, with 20 ms before each read and 30 ms after it.
    const OutletTiming cases[] = {
        {"SetPortOndrix all off",
         [] { SetPortOndrix(PortOff, PortOff, PortOff); },
         {{'W', 0}, {'W', 20}, {'W', 20}, {'R', 0}, {'E', 0}}},
        {"SetDefaultStateOndrix all on",
         [] { SetDefaultStateOndrix(PortOn, PortOn, PortOn); },
         {{'W', 0}, {'W', 20}, {'W', 20}, {'R', 0}, {'E', 0}}},
        {"SetPortOndrix outlets 1 and 2",
         [] { SetPortOndrix(PortOn, PortOff, PortUnchanged); },
         {{'W', 0}, {'W', 20}, {'R', 20}, {'E', 0}}},
        {"SetPortOndrix outlet 3 only",
         [] { SetPortOndrix(PortUnchanged, PortUnchanged, PortOn); },
         {{'W', 0}, {'R', 0}, {'E', 0}}},
        {"SetPortOndrix nothing in range",
         [] { SetPortOndrix(PortUnchanged, PortUnchanged, 2); },
         {{'R', 0}, {'E', 0}}},
        {"ReadPortStateOndrix outlets 1 and 2",
         [&] { ReadPortStateOndrix(&sel, &sel, &no); },
         {{'W', 0}, {'R', 20}, {'W', 30}, {'R', 20}, {'E', 30}}},
        {"ReadDefaultPortStateOndrix all three",
         [&] { ReadDefaultPortStateOndrix(&sel, &sel, &sel); },
         {{'W', 0}, {'R', 20}, {'W', 30}, {'R', 20}, {'W', 30}, {'R', 20}, {'E', 30}}},
    };
    for (const OutletTiming &c : cases) {
        SCOPED_TRACE(c.name);
        expectTimeline(c.run, c.steps, [&] { prepareRow(); });
    }
}

TEST_F(Commands, ShortCommandAfterLongOneGetsFreshFill)
{
    // The five-byte report comes first, so the two-byte one after it shows whether its unused
    // bytes are refilled or keep the earlier argument bytes.
    EXPECT_EQ(StartWatchdogTimerOndrix(300, 0x1FF, -1), 65);
    EXPECT_EQ(SetOverloadOndrix(3), 0);
    const std::vector<ondrixsim::OutputReport> reports = ondrixsim::reports();
    ASSERT_EQ(reports.size(), 2u);
    // Arguments go as their low 8 bits: 300 -> 0x2C, 0x1FF -> 0xFF, -1 -> 0xFF.
    EXPECT_EQ(reports[0].bytes, expectedReport({0x90, 0x00, 0x2C, 0xFF, 0xFF}));
    // None of the earlier arguments may remain after 0x03.
    EXPECT_EQ(reports[1].bytes, expectedReport({0xB4, 0x03}));
}

TEST_F(Commands, LineSetsAreSentAsSevenBitMask)
{
    struct MaskCase {
        int values[7];
        uint8_t mask;
    };
    const MaskCase cases[] = {
        {{1, 1, 1, 0, 0, 0, 0}, 0x07}, {{0, 0, 0, 0, 0, 0, 5}, 0x40}, {{-1, 0, 0, 0, 0, 0, 0}, 0x01},
        {{1, 1, 1, 1, 1, 1, 1}, 0x7F}, {{0, 0, 0, 0, 0, 0, 0}, 0x00}, {{0, 256, 0, 0, 0, 0, 0}, 0x02},
    };
    for (const MaskCase &m : cases) {
        SCOPED_TRACE(static_cast<int>(m.mask));
        ondrixsim::clearRecords();
        // Both calls encode the same mask, so each case checks both reports.
        EXPECT_EQ(SetIODirectionOndrix(m.values), 65);
        EXPECT_EQ(SetOutputStateOndrix(m.values), 65);
        const std::vector<ondrixsim::OutputReport> reports = ondrixsim::reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].bytes, expectedReport({0xD1, m.mask}));
        EXPECT_EQ(reports[1].bytes, expectedReport({0xD3, m.mask}));
    }
}

TEST_F(Commands, OutletValuesPickTheirReports)
{
    struct OutletCase {
        int p1, p2, p3;
        std::vector<uint8_t> switching, defaults;
    };
    // For outlets 1 and 2, values other than the named ones still act: 2 and 7 count as on, giving
    // 0x41 and 0x43, while outlet 3's 2 and -5 send nothing.
    const OutletCase cases[] = {
        {PortOff, PortOff, PortOff, {0x42, 0x44, 0x50}, {0x46, 0x51, 0x48}},
        {PortOn, PortOn, PortOn, {0x41, 0x43, 0x45}, {0x4E, 0x47, 0x4F}},
        {2, PortUnchanged, 2, {0x41}, {0x4E}}, // outlet 3 acts only on exactly 0 or 1
        {PortUnchanged, 7, -5, {0x43}, {0x47}},
        {PortUnchanged, PortUnchanged, PortOn, {0x45}, {0x4F}},
    };
    for (const OutletCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1 << "," << c.p2 << "," << c.p3);
        ondrixsim::clearRecords();
        EXPECT_EQ(SetPortOndrix(c.p1, c.p2, c.p3), 65);
        // commandsOf gives only command bytes; the loop below checks that each
        // SetDefaultStateOndrix report holds nothing after its command but the fill.
        EXPECT_EQ(ondrixsim::commandsOf(strip), c.switching);
        ondrixsim::clearRecords();
        EXPECT_EQ(SetDefaultStateOndrix(c.p1, c.p2, c.p3), 65);
        EXPECT_EQ(ondrixsim::commandsOf(strip), c.defaults);
        for (const ondrixsim::OutputReport &r : ondrixsim::reports())
            EXPECT_EQ(r.bytes, expectedReport({r.command()}));
    }
}

TEST_F(Commands, ThreeOutletsPauseAfterFirstTwoAndReadAfterThird)
{
    // Two 20 ms pauses between three reports make the call take at least 40 ms; the read follows
    // the last report with no required pause.
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SetPortOndrix(PortOff, PortOff, PortOff), 65);
    const std::vector<ondrixsim::OutputReport> reports = ondrixsim::reports();
    const std::vector<ondrixsim::ReadRecord> reads = ondrixsim::reads();
    ASSERT_EQ(reports.size(), 3u);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_GE(msBetween(reports[0].time, reports[1].time), 20.0);
    EXPECT_GE(msBetween(reports[1].time, reports[2].time), 20.0);
    EXPECT_GE(reads[0].time, reports[2].time);
    EXPECT_GE(msBetween(start, Clock::now()), 40.0);
    const ondrixsim::StripState st = ondrixsim::state(strip);
    // answeringStrip starts with outlet 1 on, so this also shows that the off report took effect.
    EXPECT_FALSE(st.outlet[0] || st.outlet[1] || st.outlet[2]);
}

TEST_F(Commands, NoOutletInRangeSendsNothingButTakesOneReport)
{
    // Each call with no outlet in range still reads once and takes one queued reply, so INBuffer
    // ends with the second reply's 0x5B and the queue is left empty.
    ondrixsim::injectReply(strip, {0x5A});
    ondrixsim::injectReply(strip, {0x5B});
    EXPECT_EQ(SetPortOndrix(PortUnchanged, PortUnchanged, PortUnchanged), -1);
    // -3 and -2 for outlets 1 and 2 and 2 for outlet 3 select no outlet, just as PortUnchanged
    // does for all three.
    EXPECT_EQ(SetDefaultStateOndrix(-3, -2, 2), -1);
    EXPECT_TRUE(ondrixsim::reports().empty());
    EXPECT_EQ(ondrixsim::reads().size(), 2u);
    EXPECT_EQ(ondrixsim::queuedReplies(strip), 0);
    EXPECT_EQ(INBuffer[0], 0x5B);
}

TEST_F(Commands, QueryReturnsLastSelectedOutletAndLeavesFlagsAlone)
{
    ondrixsim::StripState st = answeringStrip();
    st.outlet[0] = true;
    st.outlet[1] = false;
    ondrixsim::setState(strip, st);

    // PortSelect and 5 both select; outlet 1 is on and outlet 2 is off, so the expected 0 shows
    // that the last selected outlet's answer is returned.
    int f1 = PortSelect, f2 = 5, f3 = 0;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(ReadPortStateOndrix(&f1, &f2, &f3), 0); // outlet 2's state, not outlet 1's
    const Clock::time_point end = Clock::now();
    EXPECT_EQ(f1, PortSelect);
    EXPECT_EQ(f2, 5);
    EXPECT_EQ(f3, 0);
    // Two queries, each with 20 ms before its read and 30 ms after it, add up to 100 ms.
    EXPECT_GE(msBetween(start, end), 100.0);

    const std::vector<ondrixsim::OutputReport> reports = ondrixsim::reports();
    const std::vector<ondrixsim::ReadRecord> reads = ondrixsim::reads();
    // One query per selected flag: 0xA1 for outlet 1, then 0xA2 for outlet 2.
    ASSERT_EQ(ondrixsim::commandsOf(strip), (std::vector<uint8_t>{0xA1, 0xA2}));
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_GE(msBetween(reports[0].time, reads[0].time), 20.0);
    EXPECT_GE(msBetween(reads[0].time, reports[1].time), 30.0);
    EXPECT_GE(msBetween(reports[1].time, reads[1].time), 20.0);
    EXPECT_GE(msBetween(reads[1].time, end), 30.0);

    // A positive flag of any size selects.
    f1 = 5;
    f2 = 0;
    EXPECT_EQ(ReadPortStateOndrix(&f1, &f2, &f3), 1);
    st.outletDefault[1] = true;
    ondrixsim::setState(strip, st);
    f1 = 0;
    f2 = PortSelect;
    // Only outlet 2 is selected and its default was just set on, so the result is 1 and the query
    // sent is 0xA4.
    EXPECT_EQ(ReadDefaultPortStateOndrix(&f1, &f2, &f3), 1);
    // Records are not cleared between the calls, so the list holds all four queries in order.
    EXPECT_EQ(ondrixsim::commandsOf(strip), (std::vector<uint8_t>{0xA1, 0xA2, 0xA1, 0xA4}));
}

TEST_F(Commands, QueryWithNoOutletSelectedSendsNothing)
{
    int zero = 0, negative = -1;
    // Zero and negative flags select nothing, so both calls return -1 without writing or reading.
    EXPECT_EQ(ReadPortStateOndrix(&zero, &zero, &zero), -1);
    EXPECT_EQ(ReadDefaultPortStateOndrix(&negative, &negative, &negative), -1);
    EXPECT_TRUE(ondrixsim::reports().empty());
    EXPECT_TRUE(ondrixsim::reads().empty());
}
