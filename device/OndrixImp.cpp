/*
 * Device command library of the Ondrix power strip.
 *
 * Every public operation takes LibraryLock once for its whole run (write,
 * pauses, read, decode), so commands from the GUI thread and the ping worker
 * never interleave. Failures are return values only.
 */
#include "OndrixImpInternal.h"

#include <chrono>
#include <cstring>
#include <thread>

// Sends commands to the attached strips as HID output reports built in OUTBuffer, and decodes
// their replies from INBuffer. Most single-report commands are described by a CommandRow and run
// by RunCommand. Outlet switching goes through SwitchOutlets and outlet queries through
// QueryOutlets, both of which send one report per outlet. InitOndrix fills AttachedDeviceHandles
// through CheckOndrixConnected and sets AttachedState and CurrentDevice, which WriteData and
// USBRead check on every call. Every exported command except WriteData, USBRead and
// CheckOndrixConnected takes LibraryLock for its whole run, so the two buffers are used by one
// command at a time.
std::mutex LibraryLock;

extern "C" {
// Up to MaxAttachedDevices open handles, in enumeration order; InitOndrix closes and nulls every
// slot before refilling them.
hid_device *AttachedDeviceHandles[MaxAttachedDevices];
// Number of strips found by the last InitOndrix; it bounds the index SetCurrentOndrix accepts and
// the slots CloseOndrix closes.
int AttachedDeviceCount;
// 1 once InitOndrix has found strips and the last one opened, otherwise 0; every command and both
// I/O helpers refuse to run unless it is 1.
int AttachedState;
// Slot used by WriteData and USBRead; both check that it lies inside the table before indexing.
int CurrentDevice;
// Report sent by WriteData: byte 0 is the report id (0 here), byte 1 the command, then the
// arguments, and WriteData pads the rest with 0xFF.
unsigned char OUTBuffer[ReportLength];
// Receives each reply from USBRead; decoding reads the answer from byte 0 onward.
unsigned char INBuffer[ReportLength];
}

namespace {

// Outlet command bytes, indexed by outlet (0 = outlet 1).
const unsigned char CmdPortOn[3] = {0x41 /* CmdPort1On */, 0x43 /* CmdPort2On */, 0x45 /* CmdPort3On */};
// Each array is indexed by outlet, so the on and off arrays of a pair must list the outlets in the
// same order.
const unsigned char CmdPortOff[3] = {0x42 /* CmdPort1Off */, 0x44 /* CmdPort2Off */, 0x50 /* CmdPort3Off */};
const unsigned char CmdPortDefaultOn[3] = {0x4E /* CmdPort1DefaultOn */, 0x47 /* CmdPort2DefaultOn */,
                                           0x4F /* CmdPort3DefaultOn */};
const unsigned char CmdPortDefaultOff[3] = {0x46 /* CmdPort1DefaultOff */, 0x51 /* CmdPort2DefaultOff */,
                                            0x48 /* CmdPort3DefaultOff */};
// Query bytes sent by QueryOutlets, one report for each selected outlet.
const unsigned char CmdReadPortState[3] = {0xA1 /* CmdReadPort1State */, 0xA2 /* CmdReadPort2State */,
                                           0xAC /* CmdReadPort3State */};
const unsigned char CmdReadPortDefault[3] = {0xA3 /* CmdReadPort1Default */, 0xA4 /* CmdReadPort2Default */,
                                             0xAD /* CmdReadPort3Default */};

// Command bytes for RunCommand; each value goes into OUTBuffer[1] through a CommandRow below.
enum : unsigned char {
    CmdPowerCycle = 0x92,
    CmdStartWatchdogTimer = 0x90,
    CmdStopWatchdogTimer = 0x91,
    CmdGetWatchdogStatus = 0x93,
    CmdHeartBeat = 0x94,
    CmdGetFirmwareVersion = 0xA7,
    CmdGetModel = 0xAA,
    CmdReadCurrent = 0xB1,
    CmdReadCurrentCum = 0xB2,
    CmdResetCurrentCounter = 0xB3,
    CmdSetOverload = 0xB4,
    CmdGetOverload = 0xB5,
    CmdSetCurrentSensRatio = 0xB6,
    CmdResetBoard = 0xC1,
    CmdSetCurrentOffset = 0xC2,
    CmdSetIODirection = 0xD1,
    CmdSetOutputState = 0xD3,
    CmdGetInputState = 0xD4,
    CmdGenerateClock = 0xD5,
    CmdGetOutputState = 0xD6,
    CmdSetInputTrigger = 0xD7,
};

// Sleeps while the caller still holds LibraryLock, so other callers also wait out the pause; zero
// or negative times skip the sleep.
void Pause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How a command treats its read point.
enum class Read { None, Dropped, Ignored, Used };

// What a command returns and what it decodes from INBuffer.
enum class Result {
    Write,       // WriteData's result
    Zero,        // always 0
    Byte0,       // INBuffer[0]
    Current,     // read's result; 16-bit current into *out
    Counter,     // read's result; 32-bit counter into *out
    Lines,       // read's result; seven line bits into out[0..6]
    Byte0OrFail, // INBuffer[0] when the read gave 0 or more, else -1
};

// One row of the command family: everything that tells one command from another.
struct CommandRow {
    unsigned char command;
    // Bytes WriteData keeps from OUTBuffer; everything from this index on becomes 0xFF, so it must
    // cover the id, the command and all arguments (6 for the watchdog start: id, command, four
    // arguments).
    int frameLength;
    // Milliseconds slept between the write and the read, giving the strip time to queue its
    // answer.
    int pauseBeforeRead;
    // Only None changes what RunCommand does: it skips USBRead and leaves readResult at 0. The
    // other three kinds all read one report, and how that read is used follows from result.
    Read read;
    // Milliseconds slept after decoding and before the lock is released, so the next command waits
    // at least this long.
    int pauseAfterRead;
    Result result;
};

// Fields in order: command, frame length, pause before the read, read kind, pause after the read,
// result. With Read::None and no pauses, RunCommand returns straight after WriteData.
const CommandRow RowHeartBeat = {CmdHeartBeat, 2, 0, Read::None, 0, Result::Write};
const CommandRow RowStartWatchdog = {CmdStartWatchdogTimer, 6, 0, Read::None, 0, Result::Write};
const CommandRow RowStopWatchdog = {CmdStopWatchdogTimer, 2, 100, Read::Dropped, 50, Result::Write};
// Status, firmware and model rows return the first reply byte as the command's result, not the
// read's byte count.
const CommandRow RowWatchdogStatus = {CmdGetWatchdogStatus, 2, 100, Read::Ignored, 20, Result::Byte0};
const CommandRow RowPowerCycle = {CmdPowerCycle, 3, 100, Read::Dropped, 50, Result::Write};
const CommandRow RowReadCurrent = {CmdReadCurrent, 2, 20, Read::Used, 0, Result::Current};
const CommandRow RowReadCurrentCum = {CmdReadCurrentCum, 2, 20, Read::Used, 0, Result::Counter};
const CommandRow RowResetCounter = {CmdResetCurrentCounter, 2, 20, Read::Dropped, 0, Result::Write};
const CommandRow RowSetOverload = {CmdSetOverload, 3, 20, Read::Dropped, 0, Result::Zero};
// Byte0OrFail rows turn a negative read result into -1 and otherwise return the first reply byte.
const CommandRow RowGetOverload = {CmdGetOverload, 2, 0, Read::Used, 0, Result::Byte0OrFail};
const CommandRow RowSetSensRatio = {CmdSetCurrentSensRatio, 3, 0, Read::Used, 0, Result::Byte0OrFail};
const CommandRow RowResetBoard = {CmdResetBoard, 2, 20, Read::Dropped, 0, Result::Write};
const CommandRow RowSetCurrentOffset = {CmdSetCurrentOffset, 2, 20, Read::Dropped, 0, Result::Write};
const CommandRow RowFirmwareVersion = {CmdGetFirmwareVersion, 2, 0, Read::Ignored, 20, Result::Byte0};
const CommandRow RowGetModel = {CmdGetModel, 2, 50, Read::Ignored, 20, Result::Byte0};
const CommandRow RowSetIODirection = {CmdSetIODirection, 3, 20, Read::Dropped, 0, Result::Write};
const CommandRow RowSetOutputState = {CmdSetOutputState, 3, 20, Read::Dropped, 0, Result::Write};
// Lines rows fill seven ints from the bits of the first reply byte.
const CommandRow RowGetInputState = {CmdGetInputState, 2, 30, Read::Used, 0, Result::Lines};
const CommandRow RowGenerateClock = {CmdGenerateClock, 5, 20, Read::Dropped, 0, Result::Write};
const CommandRow RowGetOutputState = {CmdGetOutputState, 2, 30, Read::Used, 0, Result::Lines};
const CommandRow RowSetInputTrigger = {CmdSetInputTrigger, 5, 20, Read::Dropped, 0, Result::Write};

// The command frame shared by every single-report command. Argument bytes
// are the low 8 bits of the given ints; out receives decoded values.
int RunCommand(const CommandRow &row, const int *args, int argCount, int *out)
{
    // Held until return, across both pauses.
    std::lock_guard<std::mutex> hold(LibraryLock);
    // Returns NotAttached (-1) before touching the buffers, so no report is sent.
    if (AttachedState != 1)
        return NotAttached;

    // hidapi takes byte 0 as the report id; 0 is used here.
    OUTBuffer[0] = 0;
    OUTBuffer[1] = row.command;
    // Arguments go into bytes 2 onward, keeping only the low byte of each int: 0x1234 sends 0x34.
    for (int i = 0; i < argCount; ++i)
        OUTBuffer[2 + i] = static_cast<unsigned char>(args[i] & 0xFF);

    // Pads OUTBuffer from frameLength onward and sends the whole report; the result is kept for
    // Result::Write rows.
    const int written = WriteData(row.frameLength);
    Pause(row.pauseBeforeRead);
    // Read::None gives readResult 0; only Write rows use it.
    const int readResult = row.read == Read::None ? 0 : USBRead();

    int result = 0;
    switch (row.result) {
    case Result::Write: result = written; break;
    case Result::Zero: result = 0; break;
    case Result::Byte0: result = INBuffer[0]; break;
    case Result::Byte0OrFail: result = readResult >= 0 ? INBuffer[0] : -1; break;
    // Big-endian 16-bit value: reply bytes 0x02, 0x0B give 2*256+11 = 523. A failed read stores 0.
    case Result::Current:
        *out = readResult >= 0 ? INBuffer[0] * 256 + INBuffer[1] : 0;
        result = readResult;
        break;
    case Result::Counter:
        // Four bytes, most significant first: 00 00 01 02 gives 258. A failed read stores 0.
        if (readResult >= 0) {
            const unsigned int bits = (static_cast<unsigned int>(INBuffer[0]) << 24) |
                                      (static_cast<unsigned int>(INBuffer[1]) << 16) |
                                      (static_cast<unsigned int>(INBuffer[2]) << 8) | INBuffer[3];
            std::memcpy(out, &bits, sizeof bits); // keep the 32 bits, sign included
        } else {
            *out = 0;
        }
        result = readResult;
        break;
    case Result::Lines:
        // Bit i of the first reply byte goes to out[i]: 0x05 gives 1,0,1,0,0,0,0.
        if (readResult >= 0)
            for (int i = 0; i < 7; ++i)
                out[i] = (INBuffer[0] >> i) & 1;
        result = readResult;
        break;
    }
    // Runs after decoding and before the lock is released.
    Pause(row.pauseAfterRead);
    return result;
}

// Packs seven ints into a bit mask, where any non-zero entry sets its bit: {1,0,2,0,0,0,1} gives
// 0x45. Exactly seven ints are read.
int LineMask(const int *lines)
{
    int mask = 0;
    for (int i = 0; i < 7; ++i)
        if (lines[i] != 0)
            mask |= 1 << i;
    return mask;
}

// Switching and default commands: one report per outlet in the fixed order
// 1, 2, 3, a 20 ms pause after outlets 1 and 2, then one read.
int SwitchOutlets(const unsigned char *onBytes, const unsigned char *offBytes, int p1, int p2, int p3)
{
    std::lock_guard<std::mutex> hold(LibraryLock);
    if (AttachedState != 1)
        return NotAttached;

    // The report id is set once; only byte 1 changes between the outlet reports.
    OUTBuffer[0] = 0;
    // The return is the last write's result, or -1 when no outlet was sent.
    int result = -1;
    // Outlets 1 and 2: a negative value (PortUnchanged) skips the outlet, zero sends the off byte
    // and any positive value sends the on byte, each followed by 20 ms.
    const int values[2] = {p1, p2};
    for (int k = 0; k < 2; ++k) {
        if (values[k] >= 0) {
            OUTBuffer[1] = values[k] != 0 ? onBytes[k] : offBytes[k];
            result = WriteData(2);
            Pause(20);
        }
    }
    // Outlet 3 is sent only for exactly 0 or 1, and no pause follows its write.
    if (p3 == 0 || p3 == 1) {
        OUTBuffer[1] = p3 == 1 ? onBytes[2] : offBytes[2];
        result = WriteData(2);
    }
    // One read after all the writes; its result does not affect the return value.
    USBRead();
    return result;
}

// State queries: one report, 20 ms, read, decode, 30 ms per selected outlet.
int QueryOutlets(const unsigned char *queryBytes, const int *p1, const int *p2, const int *p3)
{
    std::lock_guard<std::mutex> hold(LibraryLock);
    if (AttachedState != 1)
        return NotAttached;

    // -1 when no outlet is selected; otherwise the state of the last selected outlet, 1 when its
    // reply byte is non-zero.
    int result = -1;
    const int *flags[3] = {p1, p2, p3};
    for (int k = 0; k < 3; ++k) {
        // An outlet is queried only when its int is positive (PortSelect). All three pointers are
        // read and none is written, so each must be valid.
        if (*flags[k] > 0) {
            OUTBuffer[0] = 0;
            OUTBuffer[1] = queryBytes[k];
            WriteData(2);
            Pause(20);
            USBRead();
            // Each query overwrites result, so with outlets 1 and 3 selected only outlet 3's state
            // comes back.
            result = INBuffer[0] != 0 ? 1 : 0;
            Pause(30);
        }
    }
    return result;
}

} // namespace

extern "C" {

// Caller must hold LibraryLock. Returns -1 when not attached, 0 when the selected slot is out of
// range, empty or cannot be set non-blocking, and otherwise hid_write's result.
int WriteData(int frameLength)
{
    if (AttachedState != 1)
        return -1;
    // Fills bytes frameLength to 64 with 0xFF, so frameLength 3 fills bytes 3 to 64; a length
    // outside 0..64 leaves OUTBuffer unchanged.
    if (frameLength >= 0 && frameLength <= 64)
        std::memset(OUTBuffer + frameLength, 0xFF, ReportLength - frameLength);
    if (CurrentDevice < 0 || CurrentDevice >= MaxAttachedDevices)
        return 0;
    hid_device *handle = AttachedDeviceHandles[CurrentDevice];
    if (handle == nullptr)
        return 0;
    // A failure here is reported as 0 bytes written, not as -1.
    if (hid_set_nonblocking(handle, 1) == -1)
        return 0;
    // All ReportLength bytes are written whatever frameLength is.
    return hid_write(handle, OUTBuffer, ReportLength);
}

// Caller must hold LibraryLock. Reads one report into INBuffer and returns its byte count, -1 when
// not attached or when the slot cannot be used.
int USBRead(void)
{
    if (AttachedState != 1)
        return -1;
    if (CurrentDevice < 0 || CurrentDevice >= MaxAttachedDevices)
        return -1;
    hid_device *handle = AttachedDeviceHandles[CurrentDevice];
    if (handle == nullptr)
        return -1;
    // Non-blocking mode is set before every read, so hid_read returns at once instead of waiting
    // for a report.
    if (hid_set_nonblocking(handle, 1) == -1)
        return -1;
    return hid_read(handle, INBuffer, ReportLength);
}

// Opens each enumerated strip into AttachedDeviceHandles from slot 0 and returns how many were
// taken, at most MaxAttachedDevices. A failed open leaves a null slot that still counts. Caller
// must hold LibraryLock.
int CheckOndrixConnected(void)
{
    hid_device_info *list = hid_enumerate(DeviceVendorId, DeviceProductId);
    int i = 0;
    for (hid_device_info *entry = list; entry != nullptr; entry = entry->next) {
        if (i >= MaxAttachedDevices)
            continue; // walk the whole list, use the first four
        AttachedDeviceHandles[i] = hid_open_path(entry->path);
        ++i;
    }
    // Freed only after the opens, because the path strings belong to the list.
    hid_free_enumeration(list);
    return i;
}

// Closes any open handles and resets the state, then reattaches. CurrentDevice selects the last
// strip found (three strips give 2), *status is only ever set to 0, and the return is always -1.
int InitOndrix(int *status)
{
    std::lock_guard<std::mutex> hold(LibraryLock);
    // Every slot is checked, not only the first AttachedDeviceCount, so all handles from an
    // earlier init are closed.
    for (hid_device *&slot : AttachedDeviceHandles) {
        if (slot != nullptr) {
            hid_close(slot);
            slot = nullptr;
        }
    }
    AttachedState = 0;
    AttachedDeviceCount = 0;
    CurrentDevice = 0;
    if (status != nullptr)
        *status = 0;

    const int count = CheckOndrixConnected();
    AttachedDeviceCount = count;
    AttachedState = (count > 0 && AttachedDeviceHandles[count - 1] != nullptr) ? 1 : 0;
    CurrentDevice = count - 1;
    return -1;
}

// Returns 1 when enumeration lists any matching device and 0 otherwise; it opens nothing and
// changes no library state.
int CheckStatusOndrix(void)
{
    std::lock_guard<std::mutex> hold(LibraryLock);
    hid_device_info *list = hid_enumerate(DeviceVendorId, DeviceProductId);
    const int answer = list != nullptr ? 1 : 0;
    hid_free_enumeration(list);
    return answer;
}

// Clamps an index past the table to the last device (7 with three attached selects 2) and returns
// the selection in effect.
int SetCurrentOndrix(int index)
{
    std::lock_guard<std::mutex> hold(LibraryLock);
    // A negative index keeps the current selection, so CurrentDevice never
    // leaves the device table.
    if (index >= 0)
        CurrentDevice = index < AttachedDeviceCount ? index : AttachedDeviceCount - 1;
    return CurrentDevice;
}

// Does nothing when not attached. Otherwise it clears AttachedState first, then closes and nulls
// the first AttachedDeviceCount slots, keeping AttachedDeviceCount and CurrentDevice; it always
// returns 0.
int CloseOndrix(void)
{
    std::lock_guard<std::mutex> hold(LibraryLock);
    if (AttachedState == 0)
        return 0;
    AttachedState = 0;
    for (int i = 0; i < AttachedDeviceCount; ++i) {
        if (AttachedDeviceHandles[i] != nullptr) {
            hid_close(AttachedDeviceHandles[i]);
            AttachedDeviceHandles[i] = nullptr;
        }
    }
    return 0;
}

// Each argument is PortUnchanged, PortOff or PortOn; see SwitchOutlets for the order and the
// pauses.
int SetPortOndrix(int port1, int port2, int port3)
{
    return SwitchOutlets(CmdPortOn, CmdPortOff, port1, port2, port3);
}

// Same frames as SetPortOndrix, using the default-state command bytes.
int SetDefaultStateOndrix(int port1, int port2, int port3)
{
    return SwitchOutlets(CmdPortDefaultOn, CmdPortDefaultOff, port1, port2, port3);
}

// Each pointer holds a select flag for one outlet; see QueryOutlets for the return value.
int ReadPortStateOndrix(int *port1, int *port2, int *port3)
{
    return QueryOutlets(CmdReadPortState, port1, port2, port3);
}

int ReadDefaultPortStateOndrix(int *port1, int *port2, int *port3)
{
    return QueryOutlets(CmdReadPortDefault, port1, port2, port3);
}

int SendHeartBeatOndrix(void)
{
    return RunCommand(RowHeartBeat, nullptr, 0, nullptr);
}

// A zero byte, then the three values each cut to 8 bits, in bytes 2 to 5; frame length 6 keeps all
// four.
int StartWatchdogTimerOndrix(int monitorInterval, int heartbeatMisses, int resetTime)
{
    const int args[4] = {0x00, monitorInterval, heartbeatMisses, resetTime};
    return RunCommand(RowStartWatchdog, args, 4, nullptr);
}

int StopWatchdogTimerOndrix(void)
{
    return RunCommand(RowStopWatchdog, nullptr, 0, nullptr);
}

int GetWatchdogStatusOndrix(void)
{
    return RunCommand(RowWatchdogStatus, nullptr, 0, nullptr);
}

// value is sent as a single argument byte.
int PowerCycleOndrix(int value)
{
    return RunCommand(RowPowerCycle, &value, 1, nullptr);
}

int ReadCurrentOndrix(int *current)
{
    return RunCommand(RowReadCurrent, nullptr, 0, current);
}

int ReadCurrentCumOndrix(int *counter)
{
    return RunCommand(RowReadCurrentCum, nullptr, 0, counter);
}

int ResetCurrentCounterOndrix(void)
{
    return RunCommand(RowResetCounter, nullptr, 0, nullptr);
}

// Returns 0 whether or not the write or the read succeeded.
int SetOverloadOndrix(int limit)
{
    return RunCommand(RowSetOverload, &limit, 1, nullptr);
}

int GetOverloadOndrix(void)
{
    return RunCommand(RowGetOverload, nullptr, 0, nullptr);
}

// Returns the strip's reply byte, or -1 when the read fails.
int SetCurrentSensRatioOndrix(int ratio)
{
    return RunCommand(RowSetSensRatio, &ratio, 1, nullptr);
}

int ResetBoard(void)
{
    return RunCommand(RowResetBoard, nullptr, 0, nullptr);
}

int SetCurrentOffset(void)
{
    return RunCommand(RowSetCurrentOffset, nullptr, 0, nullptr);
}

int GetFirmwareVersionOndrix(void)
{
    return RunCommand(RowFirmwareVersion, nullptr, 0, nullptr);
}

int GetModelOndrix(void)
{
    return RunCommand(RowGetModel, nullptr, 0, nullptr);
}

// directions must point to seven ints; each non-zero entry sets the matching mask bit.
int SetIODirectionOndrix(const int *directions)
{
    const int mask = LineMask(directions);
    return RunCommand(RowSetIODirection, &mask, 1, nullptr);
}

int SetOutputStateOndrix(const int *outputs)
{
    const int mask = LineMask(outputs);
    return RunCommand(RowSetOutputState, &mask, 1, nullptr);
}

int GetInputStateOndrix(int *inputs)
{
    return RunCommand(RowGetInputState, nullptr, 0, inputs);
}

// Three argument bytes in the order given, frame length 5.
int GenerateClockOndrix(int a, int b, int c)
{
    const int args[3] = {a, b, c};
    return RunCommand(RowGenerateClock, args, 3, nullptr);
}

int GetOutputStateOndrix(int *outputs)
{
    return RunCommand(RowGetOutputState, nullptr, 0, outputs);
}

// value, then two 0xFF bytes, which match WriteData's padding.
int SetInputTriggerOndrix(int value)
{
    const int args[3] = {value, 0xFF, 0xFF};
    return RunCommand(RowSetInputTrigger, args, 3, nullptr);
}

} // extern "C"
