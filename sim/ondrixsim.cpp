/*
 * Simulated strips behind the hidapi calls of the device library.
 *
 * Each open handle has its own reply queue, as hidapi's reader gives it: at
 * most 32 unread reports, the oldest dropped beyond that, emptied by close.
 * Replies become readable replyDelayMs after the command; arrival is worked
 * out lazily from timestamps, so no reader thread is needed.
 *
 * Closed handles are kept until the next reset (not freed, not given out
 * again) so that a second close or a late use can be told apart from a live
 * handle and recorded as a fault.
 */
#include "ondrixsim.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace ondrixsim;

namespace {

// Stands in for hidapi with simulated strips kept in one lock-guarded Sim, capping each handle's
// readable queue at MaxQueuedReports. hid_enumerate lists plugged strips in order, and
// hid_open_path gives out a hid_device tied to a strip and its generation. hid_write passes each
// report to firmware, which updates StripState and may queue a reply on every live handle of that
// strip; hid_read takes replies once their time has come. Every write and read is recorded, and
// misuse of a handle is recorded as a fault instead of hanging or crashing. The ondrixsim
// functions attach, unplug and configure strips, read the records, and reset everything.
constexpr size_t MaxQueuedReports = 32;
// Identity given to every simulated strip; hid_enumerate matches it and treats 0 as a wildcard.
constexpr unsigned short VendorId = 0x04D8;
constexpr unsigned short ProductId = 0x003F;

// One simulated strip; its id is also its index in Sim::strips, and path is the string
// hid_open_path matches.
struct Strip {
    int id = 0;
    StripState state;
    StripBehaviour behaviour;
    // Cleared by unplug; only plugged strips can be opened or answer writes.
    bool plugged = true;
    int generation = 0; // bumped by unplug: older handles are dead
    std::string path;
};

// One input report as hidapi queues it: its bytes and its length.
struct Report {
    Bytes bytes{};
    // Bytes hid_read copies out; every creator clamps it to 1..64.
    size_t length = 64;
};

// A reply firmware has produced that hid_read may not see before readyAt.
struct Pending {
    Clock::time_point readyAt;
    Report report;
};

// How long a blocking read waits for a reply already on its way before the
// simulator gives up (the real library would wait for ever).
constexpr auto BlockingReadLimit = std::chrono::milliseconds(150);

} // namespace

// The simulator's handle. strip becomes -1 after reset, and generation must equal the strip's for
// the handle to be alive.
struct hid_device_ {
    int strip = -1;
    int generation = 0;
    bool nonblocking = false; // hidapi opens handles blocking
    // Set by hid_close; the object moves to closedHandles so later calls can detect it.
    bool closed = false;
    std::deque<Report> queue;    // arrived, unread
    // Kept sorted by readyAt, so deliverArrived can stop at the first reply not yet due.
    std::deque<Pending> pending; // sent by the strip, not yet arrived
};

namespace {

// All simulator state; every function that touches it takes lock first.
struct Sim {
    std::mutex lock;
    std::vector<Strip> strips; // index = id
    std::vector<int> order;    // enumeration order (ids)
    // Open handles, which own their objects, keyed by the raw pointer given to the library.
    std::map<hid_device *, std::unique_ptr<hid_device>> handles;
    // Closed handles kept in memory until reset, so a repeated close or a late call is recognised.
    std::map<hid_device *, std::unique_ptr<hid_device>> closedHandles;
    std::vector<std::string> faults;
    // Every hid_write, failed ones included, in call order.
    std::vector<OutputReport> reports;
    std::vector<ReadRecord> reads;
    // Counts hid_enumerate calls, including those whose ids do not match.
    int enumerations = 0;
    // Opened by attachFromEnvironment when ONDRIX_SIM_LOG names a file; each write adds one line.
    FILE *log = nullptr;
    Clock::time_point logStart = Clock::now();

    ~Sim()
    {
        if (log != nullptr)
            std::fclose(log);
    }
};

// A function-local static, built on first use and shared by every caller.
Sim &sim()
{
    static Sim instance;
    return instance;
}

// Returns null for any id outside strips, including the -1 of a handle left by reset.
Strip *findStrip(Sim &s, int id)
{
    if (id < 0 || id >= static_cast<int>(s.strips.size()))
        return nullptr;
    return &s.strips[id];
}

// Something the real library would answer with a hang or a crash.
void fault(Sim &s, const std::string &what)
{
    std::fprintf(stderr, "ondrixsim: fault: %s\n", what.c_str());
    // Tests read these through faults(); the message also goes to stderr at once.
    s.faults.push_back(what);
}

// Alive means the strip exists, is plugged in and has the same generation. After unplug and replug
// the generation differs, so old handles stay dead.
bool handleAlive(Sim &s, const hid_device *h)
{
    const Strip *strip = findStrip(s, h->strip);
    return strip != nullptr && strip->plugged && strip->generation == h->generation;
}

// Move replies whose time has come into the readable queue.
void deliverArrived(hid_device *h, Clock::time_point now)
{
    // Replies move in readyAt order. Past 32 readable reports the oldest is dropped, so 33
    // arrivals left unread keep reports 2 to 33.
    while (!h->pending.empty() && h->pending.front().readyAt <= now) {
        h->queue.push_back(h->pending.front().report);
        h->pending.pop_front();
        if (h->queue.size() > MaxQueuedReports)
            h->queue.pop_front();
    }
}

void queueReply(Sim &s, const Strip &strip, const Report &report, Clock::time_point readyAt)
{
    // Every live handle on this strip gets its own copy of the reply.
    for (auto &entry : s.handles) {
        hid_device *h = entry.second.get();
        if (h->strip != strip.id || !handleAlive(s, h))
            continue;
        Pending p{readyAt, report};
        // upper_bound inserts after replies with the same readyAt, so equal times keep their
        // sending order.
        auto pos = std::upper_bound(h->pending.begin(), h->pending.end(), p,
                                    [](const Pending &a, const Pending &b) { return a.readyAt < b.readyAt; });
        h->pending.insert(pos, p);
    }
}

// A zeroed report whose first bytes are the values cut to 8 bits: reply({2, 11}) starts 02 0B and
// is zero after that.
Bytes reply(std::initializer_list<int> values)
{
    Bytes b{};
    size_t i = 0;
    for (int v : values)
        b[i++] = static_cast<uint8_t>(v);
    return b;
}

// The strip's firmware: change state, and say whether (and what) it answers.
bool firmware(Strip &strip, const Bytes &cmd, Bytes &answer)
{
    StripState &st = strip.state;
    const StripBehaviour &bh = strip.behaviour;
    // cmd starts at the command byte because hid_write strips a zero report id, so a1 to a4 are
    // the argument bytes.
    const int a1 = cmd[1], a2 = cmd[2], a3 = cmd[3], a4 = cmd[4];
    // Commands that only change state set this to false; queries leave it true and fill answer.
    bool answers = true;
    switch (cmd[0]) {
    // Each outlet command sets one flag and sends no answer.
    case 0x41:
        st.outlet[0] = true;
        answers = false;
        break;
    case 0x42:
        st.outlet[0] = false;
        answers = false;
        break;
    case 0x43:
        st.outlet[1] = true;
        answers = false;
        break;
    case 0x44:
        st.outlet[1] = false;
        answers = false;
        break;
    case 0x45:
        st.outlet[2] = true;
        answers = false;
        break;
    case 0x50:
        st.outlet[2] = false;
        answers = false;
        break;
    case 0x4E:
        st.outletDefault[0] = true;
        answers = false;
        break;
    case 0x46:
        st.outletDefault[0] = false;
        answers = false;
        break;
    case 0x47:
        st.outletDefault[1] = true;
        answers = false;
        break;
    case 0x51:
        st.outletDefault[1] = false;
        answers = false;
        break;
    case 0x4F:
        st.outletDefault[2] = true;
        answers = false;
        break;
    case 0x48:
        st.outletDefault[2] = false;
        answers = false;
        break;
    case 0xA1: answer = reply({st.outlet[0]}); break;
    case 0xA2: answer = reply({st.outlet[1]}); break;
    case 0xAC: answer = reply({st.outlet[2]}); break;
    case 0xA3: answer = reply({st.outletDefault[0]}); break;
    case 0xA4: answer = reply({st.outletDefault[1]}); break;
    case 0xAD: answer = reply({st.outletDefault[2]}); break;
    case 0x90: // start watchdog: 0x00, interval, misses, reset time
        st.watchdogRunning = true;
        st.watchdogInterval = a2;
        st.watchdogMisses = a3;
        st.watchdogResetTime = a4;
        answers = false;
        break;
    case 0x91:
        // With stopIgnored the watchdog keeps running, but the command is still taken without an
        // answer.
        if (!bh.stopIgnored)
            st.watchdogRunning = false;
        answers = false;
        break;
    case 0x92: answers = false; break;
    case 0x93:
        // A watchdogStatusOverride of 0 or more is reported instead of the real state.
        answer = reply(
            {bh.watchdogStatusOverride >= 0 ? bh.watchdogStatusOverride : (st.watchdogRunning ? 1 : 0)});
        break;
    case 0x94:
        ++st.heartbeats;
        answers = false;
        break;
    case 0xA7: answer = reply({st.firmware}); break;
    case 0xAA: answer = reply({st.model}); break;
    // Current goes out high byte first: 523 gives 02 0B.
    case 0xB1: answer = reply({st.current >> 8, st.current & 0xFF}); break;
    // The counter goes out as four bytes, most significant first.
    case 0xB2:
        answer = reply({static_cast<int>(st.counter >> 24), static_cast<int>((st.counter >> 16) & 0xFF),
                        static_cast<int>((st.counter >> 8) & 0xFF), static_cast<int>(st.counter & 0xFF)});
        break;
    case 0xB3:
        st.counter = 0;
        answers = false;
        break;
    case 0xB4:
        st.overload = a1;
        answers = false;
        break;
    case 0xB5: answer = reply({st.overload}); break;
    case 0xB6:
        st.sensRatio = a1;
        answer = reply({st.sensRatio});
        break;
    case 0xC1: // the board restarts: outlets take their defaults, watchdog off
        ++st.boardResets;
        for (int i = 0; i < 3; ++i)
            st.outlet[i] = st.outletDefault[i];
        st.watchdogRunning = false;
        answers = false;
        break;
    case 0xC2:
        ++st.offsetCalibrations;
        answers = false;
        break;
    case 0xD1:
        // Only the low seven bits are kept, one per I/O line.
        st.ioDirection = a1 & 0x7F;
        answers = false;
        break;
    case 0xD3:
        st.ioOutputs = a1 & 0x7F;
        answers = false;
        break;
    case 0xD4: answer = reply({st.ioInputs}); break;
    case 0xD5:
        st.clock[0] = a1;
        st.clock[1] = a2;
        st.clock[2] = a3;
        answers = false;
        break;
    case 0xD6: answer = reply({st.ioOutputs}); break;
    case 0xD7:
        st.inputTrigger = a1;
        answers = false;
        break;
    default: answers = false; break;
    }
    // replyToEveryCommand makes commands that would stay silent echo their own command byte.
    if (!answers && bh.replyToEveryCommand) {
        answer = reply({cmd[0]});
        answers = true;
    }
    // silent drops every answer, after the state has already changed.
    return answers && !bh.silent;
}

// calloc zeroes next and the other fields, and path is strdup'd, so hid_free_enumeration can
// release both with free().
hid_device_info *newInfo(const Strip &strip)
{
    auto *info = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
    info->path = strdup(strip.path.c_str());
    info->vendor_id = VendorId;
    info->product_id = ProductId;
    return info;
}

} // namespace

// ---- hidapi ----

extern "C" {

// Nothing to set up; always returns 0.
int HID_API_EXPORT hid_init(void)
{
    return 0;
}
int HID_API_EXPORT hid_exit(void)
{
    return 0;
}

// Builds a fresh list of plugged strips in enumeration order for the caller to free with
// hid_free_enumeration. A non-matching id pair returns null but still counts as an enumeration.
struct hid_device_info HID_API_EXPORT *hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.enumerations;
    hid_device_info *head = nullptr, *tail = nullptr;
    const bool match =
        (vendor_id == 0 || vendor_id == VendorId) && (product_id == 0 || product_id == ProductId);
    if (!match)
        return nullptr;
    // order holds plugged strips only, because unplug removes an id and replug appends it.
    for (int id : s.order) {
        hid_device_info *info = newInfo(s.strips[id]);
        if (tail == nullptr)
            head = info;
        else
            tail->next = info;
        tail = info;
    }
    return head;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info *devs)
{
    while (devs != nullptr) {
        hid_device_info *next = devs->next;
        std::free(devs->path);
        std::free(devs);
        devs = next;
    }
}

// Looks at every strip, unplugged ones included. The open fails for an unplugged strip, for one
// set to fail opens, or for one that already has a handle of its current generation.
hid_device HID_API_EXPORT *hid_open_path(const char *path)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    for (Strip &strip : s.strips) {
        if (path == nullptr || strip.path != path)
            continue;
        if (!strip.plugged || strip.behaviour.openFails)
            return nullptr;
        // The open claims the interface; a second claim of it fails.
        for (const auto &entry : s.handles)
            if (entry.second->strip == strip.id && entry.second->generation == strip.generation)
                return nullptr;
        auto h = std::make_unique<hid_device>();
        h->strip = strip.id;
        h->generation = strip.generation;
        hid_device *raw = h.get();
        s.handles[raw] = std::move(h);
        return raw;
    }
    return nullptr;
}

// A call on a closed handle is recorded as a fault; nonblockingFails makes the call fail without
// changing the mode.
int HID_API_EXPORT hid_set_nonblocking(hid_device *dev, int nonblock)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    if (dev->closed) {
        fault(s, "hid_set_nonblocking on a closed handle");
        return -1;
    }
    const Strip *strip = findStrip(s, dev->strip);
    if (strip != nullptr && strip->behaviour.nonblockingFails)
        return -1;
    dev->nonblocking = nonblock != 0;
    return 0;
}

// Records the report and returns its full length on success. Returns -1 when the handle is closed
// or dead, when the strip fails all writes or this command, or when the write times out.
int HID_API_EXPORT hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    Sim &s = sim();
    std::unique_lock<std::mutex> hold(s.lock);
    if (dev->closed) {
        fault(s, "hid_write on a closed handle");
        return -1;
    }
    // The transfer takes its time before the strip has the report; a
    // time-out takes the whole limit and delivers nothing.
    const Strip *before = findStrip(s, dev->strip);
    // A timed-out write waits writeTimeoutMs after unlocking, delivers nothing and returns -1.
    const bool timesOut = before != nullptr && before->behaviour.writeTimeoutMs > 0;
    // The strip's first byte: a report id of 0 is not part of the report.
    const size_t first = length > 0 && data[0] == 0 ? 1 : 0;
    const int commandByte = length > first ? data[first] : -1;
    const auto failsAtOnce = [&](const Strip &st) {
        return st.behaviour.writeFails || st.behaviour.failCommand == commandByte;
    };
    int waitMs = 0;
    // Only a write that will reach a live strip spends writeMs, sleeping with the lock released so
    // other calls can go on meanwhile.
    if (before != nullptr && handleAlive(s, dev) && !failsAtOnce(*before))
        waitMs = timesOut ? before->behaviour.writeTimeoutMs : before->behaviour.writeMs;
    if (waitMs > 0 && !timesOut) {
        hold.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        hold.lock();
    }

    // rec.bytes holds the report without a zero id byte, so bytes[0] is the command.
    OutputReport rec{};
    rec.time = Clock::now();
    rec.strip = dev->strip;
    // A report id of 0 is not sent: the strip gets bytes 1 to 64. Any other
    // first byte goes out as data, shifting the report by one.
    const unsigned char *payload = data;
    size_t payloadLength = length;
    if (length > 0 && data[0] == 0) {
        ++payload;
        --payloadLength;
    }
    std::memcpy(rec.bytes.data(), payload, std::min<size_t>(payloadLength, 64));

    // Looked up again because the lock was released during the sleep; an unplug in that time makes
    // this write fail.
    Strip *strip = findStrip(s, dev->strip);
    int result = static_cast<int>(length);
    if (strip == nullptr || !handleAlive(s, dev) || failsAtOnce(*strip) || timesOut) {
        result = -1;
    } else {
        Report answer;
        // replyLength is clamped to 1..64, so 0 gives 1 and 100 gives 64.
        answer.length = static_cast<size_t>(std::max(1, std::min(64, strip->behaviour.replyLength)));
        // The reply becomes readable replyDelayMs after the time recorded for the write.
        if (firmware(*strip, rec.bytes, answer.bytes))
            queueReply(s, *strip, answer,
                       rec.time + std::chrono::milliseconds(strip->behaviour.replyDelayMs));
    }
    rec.result = result;
    s.reports.push_back(rec);
    // Log line: milliseconds since the simulator started, strip, result and the first eight report
    // bytes.
    if (s.log != nullptr) {
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(rec.time - s.logStart).count();
        std::fprintf(s.log, "%lld %d %d", ms, rec.strip, result);
        for (int i = 0; i < 8; ++i)
            std::fprintf(s.log, " %02x", rec.bytes[i]);
        std::fprintf(s.log, "\n");
        std::fflush(s.log);
    }
    // The time-out sleep runs after unlocking, so it delays only this caller.
    hold.unlock();
    if (timesOut)
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    return result;
}

// Returns the first queued reply's bytes up to length. With nothing queued it returns 0 on a live
// handle and -1 on a closed or dead one. Each call is recorded with the time it started.
int HID_API_EXPORT hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    Sim &s = sim();
    std::unique_lock<std::mutex> hold(s.lock);
    const Clock::time_point entered = Clock::now();
    if (dev->closed) {
        fault(s, "hid_read on a closed handle");
        s.reads.push_back(ReadRecord{entered, dev->strip, -1});
        return -1;
    }
    deliverArrived(dev, entered);
    // A blocking read with nothing ready is recorded as a fault. It then waits for replies already
    // pending, up to BlockingReadLimit, and returns 0 if none arrives.
    if (dev->queue.empty() && !dev->nonblocking && handleAlive(s, dev)) {
        // hidapi would wait here until a report comes, for ever if none does.
        fault(s, "hid_read on a blocking handle with nothing queued (strip " + std::to_string(dev->strip) +
                     ") would wait");
        const Clock::time_point deadline = entered + BlockingReadLimit;
        while (dev->queue.empty() && !dev->pending.empty() && handleAlive(s, dev)) {
            // Sleeps until the next reply is due or the deadline passes, whichever comes first,
            // with the lock released.
            const Clock::time_point until = std::min(dev->pending.front().readyAt, deadline);
            hold.unlock();
            std::this_thread::sleep_until(until);
            hold.lock();
            const Clock::time_point now = Clock::now();
            deliverArrived(dev, now);
            if (now >= deadline)
                break;
        }
    }
    int result;
    if (!dev->queue.empty()) {
        const Report &r = dev->queue.front();
        // A report longer than the buffer is cut to length, and its remaining bytes are lost.
        const size_t n = std::min(length, r.length);
        std::memcpy(data, r.bytes.data(), n);
        dev->queue.pop_front();
        result = static_cast<int>(n);
    } else {
        result = handleAlive(s, dev) ? 0 : -1;
    }
    s.reads.push_back(ReadRecord{entered, dev->strip, result});
    return result;
}

// Null is ignored. A close marks the handle, drops its replies and moves it to closedHandles, so
// the pointer stays valid; a second close or an unknown pointer is recorded as a fault.
void HID_API_EXPORT hid_close(hid_device *dev)
{
    if (dev == nullptr)
        return;
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    auto open = s.handles.find(dev);
    if (open == s.handles.end()) {
        fault(s, s.closedHandles.count(dev) != 0 ? "second hid_close of a handle (a double free in hidapi)"
                                                 : "hid_close of a handle hidapi never gave out");
        return;
    }
    dev->closed = true;
    dev->queue.clear();
    dev->pending.clear();
    s.closedHandles[dev] = std::move(open->second);
    s.handles.erase(open);
}

} // extern "C"

// ---- test control ----

namespace ondrixsim {

// Removes every strip and record. Handles the library still holds stay in handles with strip -1,
// so later calls on them fail as dead instead of touching freed memory.
void reset()
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    // Handles still held by the library stay valid memory but go dead.
    for (auto &entry : s.handles) {
        entry.second->strip = -1;
        entry.second->pending.clear();
        entry.second->queue.clear();
    }
    s.strips.clear();
    s.order.clear();
    // Closed handles are kept only until here: nobody may hold one across
    // a reset, and a long run must not grow without end.
    s.closedHandles.clear();
    s.reports.clear();
    s.reads.clear();
    s.faults.clear();
    s.enumerations = 0;
}

std::vector<std::string> faults()
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.faults;
}

// Adds a plugged strip whose id is its index and whose path is "sim:" plus the id. position places
// it in the enumeration order, and any value out of range appends it; position 0 makes it the
// first strip enumerated.
int attach(const StripState &state, const StripBehaviour &behaviour, int position)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    Strip strip;
    strip.id = static_cast<int>(s.strips.size());
    strip.state = state;
    strip.behaviour = behaviour;
    strip.path = "sim:" + std::to_string(strip.id);
    s.strips.push_back(strip);
    if (position < 0 || position > static_cast<int>(s.order.size()))
        s.order.push_back(strip.id);
    else
        s.order.insert(s.order.begin() + position, strip.id);
    return strip.id;
}

// Replies already due stay readable on open handles and later ones are dropped. Bumping the
// generation kills every handle opened so far, and the strip leaves the enumeration order.
void unplug(int id)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    Strip *strip = findStrip(s, id);
    if (strip == nullptr || !strip->plugged)
        return;
    const Clock::time_point now = Clock::now();
    for (auto &entry : s.handles) {
        hid_device *h = entry.second.get();
        if (h->strip == id) {
            deliverArrived(h, now);
            h->pending.clear(); // replies not yet sent never arrive
        }
    }
    strip->plugged = false;
    ++strip->generation;
    s.order.erase(std::remove(s.order.begin(), s.order.end(), id), s.order.end());
}

// Puts the strip back at the end of the order; its old handles stay dead, so it must be opened
// again.
void replug(int id)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    Strip *strip = findStrip(s, id);
    if (strip == nullptr || strip->plugged)
        return;
    strip->plugged = true;
    s.order.push_back(id);
}

std::vector<int> enumerationOrder()
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.order;
}

// Unknown or unplugged ids are skipped.
void setEnumerationOrder(const std::vector<int> &strips)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    s.order.clear();
    for (int id : strips)
        if (findStrip(s, id) != nullptr && s.strips[id].plugged)
            s.order.push_back(id);
}

// An unknown id gives a default StripState.
StripState state(int id)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    Strip *strip = findStrip(s, id);
    return strip != nullptr ? strip->state : StripState();
}

void setState(int id, const StripState &st)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    if (Strip *strip = findStrip(s, id))
        strip->state = st;
}

StripBehaviour behaviour(int id)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    Strip *strip = findStrip(s, id);
    return strip != nullptr ? strip->behaviour : StripBehaviour();
}

void setBehaviour(int id, const StripBehaviour &bh)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    if (Strip *strip = findStrip(s, id))
        strip->behaviour = bh;
}

// Queues a reply that no write caused on every live handle of the strip. With delayed it uses the
// strip's replyDelayMs, otherwise it is due at once; length is clamped to 1..64 and bytes beyond
// it are dropped.
void injectReply(int id, const std::vector<uint8_t> &bytes, bool delayed, int length)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    Strip *strip = findStrip(s, id);
    if (strip == nullptr)
        return;
    Report r;
    r.length = static_cast<size_t>(std::max(1, std::min(64, length)));
    std::copy_n(bytes.begin(), std::min(bytes.size(), r.length), r.bytes.begin());
    const auto delay = std::chrono::milliseconds(delayed ? strip->behaviour.replyDelayMs : 0);
    queueReply(s, *strip, r, Clock::now() + delay);
}

std::vector<OutputReport> reports()
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.reports;
}

// Filters a copy that reports() took under the lock, so no lock is needed here.
std::vector<OutputReport> reportsOf(int id)
{
    std::vector<OutputReport> out;
    for (const OutputReport &r : reports())
        if (r.strip == id)
            out.push_back(r);
    return out;
}

std::vector<uint8_t> commandsOf(int id)
{
    std::vector<uint8_t> out;
    for (const OutputReport &r : reportsOf(id))
        out.push_back(r.command());
    return out;
}

std::vector<ReadRecord> reads()
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.reads;
}

// Clears only the write and read records; strips, handles and faults are kept.
void clearRecords()
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    s.reports.clear();
    s.reads.clear();
}

int openHandleCount()
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    return static_cast<int>(s.handles.size());
}

// Largest readable queue among the strip's open handles, after delivering the replies due now.
int queuedReplies(int id)
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    const Clock::time_point now = Clock::now();
    size_t most = 0;
    for (auto &entry : s.handles) {
        hid_device *h = entry.second.get();
        if (h->strip != id)
            continue;
        deliverArrived(h, now);
        most = std::max(most, h->queue.size());
    }
    return static_cast<int>(most);
}

int enumerationCount()
{
    Sim &s = sim();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.enumerations;
}

// ONDRIX_SIM_MODEL sets the model: 1 when unset or empty, otherwise atoi of the value, and "none"
// attaches no strip. The strip starts with outlet 1 defaulting to on.
void attachFromEnvironment()
{
    StripState st;
    const char *model = std::getenv("ONDRIX_SIM_MODEL");
    st.model = model != nullptr && *model != '\0' ? std::atoi(model) : 1;
    st.current = 523;
    st.counter = 3600000;
    st.outletDefault[0] = true;
    const char *logPath = std::getenv("ONDRIX_SIM_LOG");
    {
        Sim &s = sim();
        std::lock_guard<std::mutex> hold(s.lock);
        // The log is opened only if none is open yet, and even when no strip is attached.
        if (logPath != nullptr && *logPath != '\0' && s.log == nullptr)
            s.log = std::fopen(logPath, "w");
    }
    // "none" runs the panel with no strip plugged in.
    if (model != nullptr && std::strcmp(model, "none") == 0)
        return;
    attach(st);
}

} // namespace ondrixsim
