/*
 * Robustness fuzzer for the command library over simulated strips.
 *
 * Each input is a little program: a few strips with their quirks, then a
 * sequence of library calls, injected replies and plug events. After every
 * step the results must stay inside their documented ranges and the device
 * table must stay consistent; anything else traps.
 */
#include "OndrixImpInternal.h"
#include "ondrixsim.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

// The library's pauses only matter against a real strip's reply timing. The
// simulated strips here answer at once, so the calling thread skips them and
// a run takes microseconds instead of a second. Other threads (libFuzzer's
// own) keep real sleeps.
namespace {
// Set only around one input in LLVMFuzzerTestOneInput, so only the fuzzing thread's sleeps are
// skipped.
thread_local bool skipPauses = false;
}

extern "C" int __real_nanosleep(const struct timespec *req, struct timespec *rem);
// When skipping, it returns 0 without sleeping and leaves rem untouched. Otherwise it passes both
// arguments on to the real call.
extern "C" int __wrap_nanosleep(const struct timespec *req, struct timespec *rem)
{
    if (skipPauses)
        return 0;
    return __real_nanosleep(req, rem);
}

namespace {

// Caps the library calls and bus events run per input.
constexpr int MaxSteps = 64;
// attachStrip stops attaching once this many strips exist, whether they were attached in setUp or
// by bus events.
constexpr int MaxStrips = 6;
// Written into output arguments before a call, so any write by the library is detectable.
constexpr int Untouched = 0x5A5A5A5A;

// Traps with no message, which libFuzzer records as a crash with the input that caused it.
void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

bool isWriteResult(int r)
{
    // A send ends in -1, 0 or a full ReportLength; anything else is rejected.
    return r == -1 || r == 0 || r == ReportLength;
}

bool isByteOrFail(int r)
{
    return r >= -1 && r <= 255;
}

bool isReadResult(int r)
{
    return r >= -1 && r <= ReportLength;
}

struct Snapshot {
    int attachedState, deviceCount, currentDevice;
};

// Taken under LibraryLock so the three fields come from one moment, not from a command half done
// on another thread.
Snapshot snapshot()
{
    std::lock_guard<std::mutex> hold(LibraryLock);
    return {AttachedState, AttachedDeviceCount, CurrentDevice};
}

// The device table never names a place outside itself while attached, and
// every handle the simulator has open sits in exactly one slot.
void checkTable()
{
    std::lock_guard<std::mutex> hold(LibraryLock);
    require(AttachedState == 0 || AttachedState == 1);
    require(AttachedDeviceCount >= 0 && AttachedDeviceCount <= MaxAttachedDevices);
    // CurrentDevice is only bounded while attached; detached, it may hold anything.
    if (AttachedState == 1)
        require(CurrentDevice >= 0 && CurrentDevice < AttachedDeviceCount);
    int held = 0;
    for (int i = 0; i < MaxAttachedDevices; ++i) {
        if (AttachedDeviceHandles[i] == nullptr)
            continue;
        // A filled slot must lie below the count, and no handle may fill two slots.
        require(i < AttachedDeviceCount);
        for (int j = 0; j < i; ++j)
            require(AttachedDeviceHandles[j] != AttachedDeviceHandles[i]);
        ++held;
    }
    // Ties the table to the simulator: each open handle is counted in exactly one slot.
    require(held == ondrixsim::openHandleCount());
    // No blocking read, second close or use of a closed handle.
    require(ondrixsim::faults().empty());
}

// Bits 0 to 5 each switch one quirk, and bit 6 overrides the watchdog status with value. For
// example, 0x0A makes a strip silent with failing writes.
ondrixsim::StripBehaviour behaviourFrom(uint8_t bits, uint8_t value)
{
    ondrixsim::StripBehaviour b;
    b.openFails = bits & 0x01;
    b.writeFails = bits & 0x02;
    b.nonblockingFails = bits & 0x04;
    b.silent = bits & 0x08;
    b.replyToEveryCommand = bits & 0x10;
    b.stopIgnored = bits & 0x20;
    if (bits & 0x40)
        b.watchdogStatusOverride = value;
    // Pauses are skipped here, so replies arrive at once and writes take no
    // time; otherwise no read point would ever see a reply.
    b.replyDelayMs = 0;
    b.writeMs = 0;
    return b;
}

// Mostly the values that steer the outlet logic, sometimes any int.
int argument(FuzzedDataProvider &in)
{
    // 200 of the 256 picks fall in -2..3: pick 7 gives 7 % 6 - 2 = -1. The rest choose by pick %
    // 4: 201 gives INT_MAX, and 202 gives 256 + 202 = 458.
    const uint8_t pick = in.ConsumeIntegral<uint8_t>();
    if (pick < 200)
        return static_cast<int>(pick % 6) - 2; // -2 .. 3
    switch (pick % 4) {
    case 0: return INT_MIN;
    case 1: return INT_MAX;
    case 2: return 256 + pick;
    default: return in.ConsumeIntegral<int>();
    }
}

// A command of the single-report family, with its frame length.
struct Command {
    uint8_t byte;
    // Bytes from index frameLength - 1 through 63 must be 0xFF. So for 0xB4 with length 3, bytes 2
    // to 63 are checked.
    int frameLength;
};

// New reports carry the command byte, and 0xFF from the frame length on, so
// no argument byte of an earlier, longer command leaks into them.
void checkNewReports(size_t before, const std::vector<Command> &allowed)
{
    const std::vector<ondrixsim::OutputReport> all = ondrixsim::reports();
    require(all.size() >= before);
    // No single call may send more than three reports, the most a three-outlet command needs.
    require(all.size() - before <= 3);
    for (size_t i = before; i < all.size(); ++i) {
        const ondrixsim::OutputReport &r = all[i];
        const auto match = std::find_if(allowed.begin(), allowed.end(),
                                        [&](const Command &c) { return c.byte == r.command(); });
        require(match != allowed.end());
        for (int b = match->frameLength - 1; b < 64; ++b)
            require(r.bytes[b] == 0xFF);
    }
}

class Program
{
public:
    // Keeps only a reference, so the provider must outlive the Program.
    explicit Program(FuzzedDataProvider &in) : in_(in) {}

    void setUp()
    {
        // InitOndrix with nothing plugged resets the device table before this input's strips
        // exist.
        ondrixsim::reset();
        int status = 1;
        InitOndrix(&status); // nothing plugged: empties the device table
        {
            std::lock_guard<std::mutex> hold(LibraryLock);
            // Zeroing both buffers keeps reply bytes from a previous input out of this run, so
            // each run depends only on its own bytes.
            std::memset(INBuffer, 0, sizeof INBuffer);
            std::memset(OUTBuffer, 0, sizeof OUTBuffer);
        }
        const int strips = in_.ConsumeIntegralInRange(0, 5);
        for (int i = 0; i < strips; ++i)
            attachStrip();
        // Cleared so the logs start empty after setup, before the first step.
        ondrixsim::clearRecords();
        checkTable();
    }

    void run()
    {
        // Stops at MaxSteps or when the input runs out, whichever comes first, and checks the
        // table after every step.
        for (int step = 0; step < MaxSteps && in_.remaining_bytes() > 0; ++step) {
            // Ops 0 to 29 are library calls; 30 to 37 are bus events.
            this->step(in_.ConsumeIntegralInRange(0, 37));
            checkTable();
        }
    }

    // Closes every handle and lets the simulator free them, so that a run
    // leaves no memory behind (libFuzzer checks each run that does for leaks,
    // which is slow).
    static void tearDown()
    {
        // InitOndrix with nothing plugged closes every handle. checkTable then confirms none are
        // left before the final reset frees the simulator.
        ondrixsim::reset();
        int status = 1;
        InitOndrix(&status);
        checkTable();
        ondrixsim::reset();
    }

private:
    void attachStrip()
    {
        if (stripCount_ >= MaxStrips)
            return;
        ondrixsim::StripState st;
        // The model byte also becomes the watchdog status override when bit 6 of the quirk bits is
        // set.
        st.model = in_.ConsumeIntegral<uint8_t>();
        const uint8_t bits = in_.ConsumeIntegral<uint8_t>();
        ondrixsim::attach(st, behaviourFrom(bits, static_cast<uint8_t>(st.model)));
        ++stripCount_;
    }

    // Only called when at least one strip exists; bus attaches instead when none does.
    int pickStrip() { return in_.ConsumeIntegralInRange(0, stripCount_ - 1); }

    void step(int op)
    {
        // Bus events skip the snapshot checks, because plugging may change what the library sees.
        if (op >= 30) {
            bus(op);
            return;
        }
        const Snapshot before = snapshot();
        const size_t reportsBefore = ondrixsim::reports().size();
        // Kept in a member so checkMask can find the reports sent by the current command.
        reportsBefore_ = reportsBefore;
        const bool attached = before.attachedState == 1;
        switch (op) {
        case 0: {
            const size_t plugged = ondrixsim::enumerationOrder().size();
            int status = Untouched;
            // Re-initialising must return -1 and set status to 0. The table then holds
            // min(plugged, MaxAttachedDevices) devices, with the last selected. For example, 3
            // plugged gives count 3 and current 2, and none gives count 0 and current -1.
            require(InitOndrix(&status) == -1);
            require(status == 0);
            const Snapshot after = snapshot();
            const int expected = static_cast<int>(std::min<size_t>(plugged, MaxAttachedDevices));
            require(after.deviceCount == expected);
            require(after.currentDevice == expected - 1);
            return;
        }
        case 1:
            require(CloseOndrix() == 0);
            require(snapshot().attachedState == 0);
            require(ondrixsim::reports().size() == reportsBefore);
            return;
        case 2: {
            // Mostly indexes around the valid range, sometimes any int. The result must equal the
            // new CurrentDevice and lie in -1 .. MaxAttachedDevices - 1.
            const int index =
                in_.ConsumeBool() ? in_.ConsumeIntegral<int>() : in_.ConsumeIntegralInRange(-2, 6);
            const int r = SetCurrentOndrix(index);
            require(r == snapshot().currentDevice);
            require(r >= -1 && r < MaxAttachedDevices);
            return;
        }
        case 3: {
            const bool present = !ondrixsim::enumerationOrder().empty();
            // The presence check follows the simulator's enumeration, sends nothing and leaves the
            // table unchanged.
            require(CheckStatusOndrix() == (present ? 1 : 0));
            require(ondrixsim::reports().size() == reportsBefore);
            const Snapshot after = snapshot();
            require(after.attachedState == before.attachedState && after.deviceCount == before.deviceCount &&
                    after.currentDevice == before.currentDevice);
            return;
        }
        default: break;
        }

        std::vector<Command> sent;
        const int r = command(op, attached, sent);
        // Detached, every command must return NotAttached and send nothing. Attached, its new
        // reports are checked against the allowed list.
        if (!attached) {
            require(r == NotAttached);
            require(ondrixsim::reports().size() == reportsBefore);
        } else {
            checkNewReports(reportsBefore, sent);
        }
        const Snapshot after = snapshot();
        // No command may change the attached state, the device count or the selection.
        require(after.attachedState == before.attachedState && after.deviceCount == before.deviceCount &&
                after.currentDevice == before.currentDevice);
    }

    // Runs one command; `sent` receives the reports it may send.
    int command(int op, bool attached, std::vector<Command> &sent)
    {
        switch (op) {
        case 4:
        case 5: {
            const int a = argument(in_), b = argument(in_), c = argument(in_);
            const int r = op == 4 ? SetPortOndrix(a, b, c) : SetDefaultStateOndrix(a, b, c);
            require(isWriteResult(r));
            // Each outlet has its own on and off byte, so any of the six may appear.
            if (op == 4)
                sent = {{0x41, 2}, {0x42, 2}, {0x43, 2}, {0x44, 2}, {0x45, 2}, {0x50, 2}};
            else
                sent = {{0x4E, 2}, {0x46, 2}, {0x47, 2}, {0x51, 2}, {0x4F, 2}, {0x48, 2}};
            return r;
        }
        case 6:
        case 7: {
            int flags[3] = {argument(in_), argument(in_), argument(in_)};
            // The copy proves the call never writes through the flag pointers.
            const int copy[3] = {flags[0], flags[1], flags[2]};
            const int r = op == 6 ? ReadPortStateOndrix(&flags[0], &flags[1], &flags[2])
                                  : ReadDefaultPortStateOndrix(&flags[0], &flags[1], &flags[2]);
            require(r == -1 || r == 0 || r == 1);
            require(std::equal(flags, flags + 3, copy));
            // Attached, with no flag above zero, the call must report -1.
            if (attached && flags[0] <= 0 && flags[1] <= 0 && flags[2] <= 0)
                require(r == -1);
            if (op == 6)
                sent = {{0xA1, 2}, {0xA2, 2}, {0xAC, 2}};
            else
                sent = {{0xA3, 2}, {0xA4, 2}, {0xAD, 2}};
            return r;
        }
        case 8: sent = {{0x94, 2}}; return writeOnly(SendHeartBeatOndrix());
        case 9: {
            sent = {{0x90, 6}};
            const int a = argument(in_), b = argument(in_), c = argument(in_);
            return writeOnly(StartWatchdogTimerOndrix(a, b, c));
        }
        case 10: sent = {{0x91, 2}}; return writeOnly(StopWatchdogTimerOndrix());
        case 11: sent = {{0x93, 2}}; return byteOnly(GetWatchdogStatusOndrix());
        case 12: sent = {{0x92, 3}}; return writeOnly(PowerCycleOndrix(argument(in_)));
        case 13: {
            sent = {{0xB1, 2}};
            int current = Untouched;
            const int r = ReadCurrentOndrix(&current);
            require(isReadResult(r));
            // Detached leaves the current untouched, a failed read zeroes it, and a good read
            // yields a 16-bit value.
            if (!attached)
                require(current == Untouched);
            else if (r < 0)
                require(current == 0);
            else
                require(current >= 0 && current <= 0xFFFF);
            return r;
        }
        case 14: {
            sent = {{0xB2, 2}};
            int counter = Untouched;
            const int r = ReadCurrentCumOndrix(&counter);
            require(isReadResult(r));
            if (!attached)
                require(counter == Untouched);
            else if (r < 0)
                require(counter == 0);
            return r;
        }
        case 15: sent = {{0xB3, 2}}; return writeOnly(ResetCurrentCounterOndrix());
        case 16: {
            sent = {{0xB4, 3}};
            const int r = SetOverloadOndrix(argument(in_));
            // Attached, it returns 0 whatever the write did; detached, -1.
            require(r == (attached ? 0 : -1));
            return r;
        }
        case 17: sent = {{0xB5, 2}}; return byteOnly(GetOverloadOndrix());
        case 18: sent = {{0xB6, 3}}; return byteOnly(SetCurrentSensRatioOndrix(argument(in_)));
        case 19: sent = {{0xC1, 2}}; return writeOnly(ResetBoard());
        case 20: sent = {{0xC2, 2}}; return writeOnly(SetCurrentOffset());
        case 21: sent = {{0xA7, 2}}; return byteOnly(GetFirmwareVersionOndrix());
        case 22: sent = {{0xAA, 2}}; return byteOnly(GetModelOndrix());
        case 23:
        case 24: {
            int lines[7];
            for (int &v : lines)
                v = argument(in_);
            // The copy proves the call never writes the caller's line array.
            const int copy[7] = {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6]};
            const int r = op == 23 ? SetIODirectionOndrix(lines) : SetOutputStateOndrix(lines);
            require(std::equal(lines, lines + 7, copy));
            sent = {{static_cast<uint8_t>(op == 23 ? 0xD1 : 0xD3), 3}};
            // Detached sends no report, so there is no mask byte to check.
            if (attached)
                checkMask(reportsBefore_);
            return writeOnly(r);
        }
        case 25:
        case 26: {
            int lines[7];
            std::fill(lines, lines + 7, Untouched);
            const int r = op == 25 ? GetInputStateOndrix(lines) : GetOutputStateOndrix(lines);
            require(isReadResult(r));
            for (int v : lines) {
                // A detached or failed read leaves every entry as Untouched; a good one writes
                // only 0 or 1.
                if (!attached || r < 0)
                    require(v == Untouched);
                else
                    require(v == 0 || v == 1);
            }
            sent = {{static_cast<uint8_t>(op == 25 ? 0xD4 : 0xD6), 2}};
            return r;
        }
        case 27: {
            sent = {{0xD5, 5}};
            const int a = argument(in_), b = argument(in_), c = argument(in_);
            return writeOnly(GenerateClockOndrix(a, b, c));
        }
        case 28: sent = {{0xD7, 5}}; return writeOnly(SetInputTriggerOndrix(argument(in_)));
        // Reached only by op 29. All three flags are set, so any of the three query bytes may be
        // sent.
        default: {
            // Several outlets at once, queried flags included.
            int flags[3] = {1, 1, 1};
            const int r = ReadPortStateOndrix(&flags[0], &flags[1], &flags[2]);
            require(r == -1 || r == 0 || r == 1);
            sent = {{0xA1, 2}, {0xA2, 2}, {0xAC, 2}};
            return r;
        }
        }
    }

    static int writeOnly(int r)
    {
        require(isWriteResult(r));
        return r;
    }

    static int byteOnly(int r)
    {
        require(isByteOrFail(r));
        return r;
    }

    // The I/O mask byte never sets bit 7.
    static void checkMask(size_t before)
    {
        const std::vector<ondrixsim::OutputReport> all = ondrixsim::reports();
        if (all.size() > before)
            require((all.back().bytes[1] & 0x80) == 0);
    }

    // Events on the bus: replies, plugging, quirks.
    void bus(int op)
    {
        // With no strip attached, every bus op attaches one, so pickStrip always has a strip to
        // choose.
        if (op == 35 || stripCount_ == 0) {
            attachStrip();
            return;
        }
        const int strip = pickStrip();
        switch (op) {
        case 30:
        case 31: {
            // Any report the strip might send, often short.
            const size_t length = in_.ConsumeIntegralInRange<size_t>(1, 64);
            const std::vector<uint8_t> bytes = in_.ConsumeBytes<uint8_t>(length);
            ondrixsim::injectReply(strip, bytes, false, static_cast<int>(length));
            return;
        }
        case 32: ondrixsim::unplug(strip); return;
        case 33: ondrixsim::replug(strip); return;
        case 34: {
            const uint8_t bits = in_.ConsumeIntegral<uint8_t>();
            // Changes a strip's quirks mid-run, possibly making a working strip fail, or the
            // reverse.
            ondrixsim::setBehaviour(strip, behaviourFrom(bits, in_.ConsumeIntegral<uint8_t>()));
            return;
        }
        case 36: {
            std::vector<int> order = ondrixsim::enumerationOrder();
            // Moves the first strip to the end: order a, b, c becomes b, c, a. An empty order is
            // left alone.
            std::rotate(order.begin(), order.begin() + (order.empty() ? 0 : 1), order.end());
            ondrixsim::setEnumerationOrder(order);
            return;
        }
        // Reached only by op 37: forty one-byte replies overflow the 32-report queue.
        default:
            // A burst that overflows the 32-report queue.
            for (int i = 0; i < 40; ++i)
                ondrixsim::injectReply(strip, {static_cast<uint8_t>(i)});
            return;
        }
    }

    FuzzedDataProvider &in_;
    int stripCount_ = 0;
    // Report count before the current step, read by checkMask.
    size_t reportsBefore_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Pauses are skipped only while this input runs on this thread, and restored afterwards.
    skipPauses = true;
    Program program(in);
    program.setUp();
    program.run();
    program.tearDown();
    skipPauses = false;
    return 0;
}
