/*
 * Simulated Ondrix strips behind the hidapi functions that the device
 * library calls. Tests link this in place of hidapi-libusb and drive the
 * strips through the functions below; every output report and every read is
 * recorded with a timestamp.
 *
 * It is as strict as hidapi's libusb back end where the library relies on
 * it: handles open blocking, a report id other than 0 goes out as data, an
 * interface held by an open handle cannot be opened again, replies and
 * writes take time. What would hang, crash or corrupt memory with the real
 * library (a blocking read with nothing queued, a second close, use of a
 * closed handle) is recorded in faults() instead, for the tests to check.
 */
#ifndef ONDRIX_SIM_H
#define ONDRIX_SIM_H

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ondrixsim {

using Clock = std::chrono::steady_clock;
using Bytes = std::array<uint8_t, 64>;

// What a strip's firmware holds. Tests may read and change it at any time.
struct StripState {
    int model = 1;       // answer to the model query
    int firmware = 0x22; // answer to the firmware query
    bool outlet[3] = {false, false, false};
    bool outletDefault[3] = {false, false, false};
    uint16_t current = 0; // present current, mA
    uint32_t counter = 0; // cumulative counter
    bool watchdogRunning = false;
    int watchdogInterval = 0, watchdogMisses = 0, watchdogResetTime = 0;
    int heartbeats = 0; // heartbeats received since power-up
    int overload = 0;
    int sensRatio = 0;
    uint8_t ioDirection = 0; // mask of lines 0..6
    uint8_t ioOutputs = 0;
    uint8_t ioInputs = 0;
    int clock[3] = {0, 0, 0};
    int inputTrigger = 0;
    int boardResets = 0;
    int offsetCalibrations = 0;
};

// How a strip behaves on the bus, beside its firmware state.
struct StripBehaviour {
    int replyDelayMs = 3;             // time from a command to its reply (a few interrupt frames)
    int replyLength = 64;             // length of the reports the firmware sends
    int writeMs = 1;                  // time one hid_write takes (at least one USB frame)
    bool silent = false;              // firmware answers nothing
    bool replyToEveryCommand = false; // also answer switching commands (echo of the command byte)
    bool openFails = false;           // hid_open_path returns null
    bool writeFails = false;          // hid_write returns -1 at once
    int writeTimeoutMs = 0;           // >0: hid_write waits this long, then returns -1
    bool nonblockingFails = false;    // hid_set_nonblocking returns -1
    int watchdogStatusOverride = -1;  // 0..255: answer to the status query instead of the state
    bool stopIgnored = false;         // the stop command leaves the watchdog running
    int failCommand = -1; // 0..255: hid_write of a report with this command byte returns -1 at once
};

// One output report as the strip received it (report bytes 1..64).
struct OutputReport {
    Clock::time_point time;
    int strip;   // strip id
    Bytes bytes; // bytes[0] is the command byte
    int result;  // what hid_write returned
    uint8_t command() const { return bytes[0]; }
};

struct ReadRecord {
    Clock::time_point time;
    int strip;
    int result; // what hid_read returned
};

// Forget every strip, handle, record and fault. Open handles become invalid.
void reset();

// What the real library would have answered with a hang, a crash or memory
// corruption, one line each, in order. Empty when the caller used hidapi as
// it must be used.
std::vector<std::string> faults();

// Plug in a new strip at the end of the enumeration order (or at position,
// 0 = first). Returns its id.
int attach(const StripState &state = StripState(), const StripBehaviour &behaviour = StripBehaviour(),
           int position = -1);
// Pull a strip out: it leaves the enumeration, its open handles fail writes
// and return -1 from reads once their queue is empty.
void unplug(int strip);
// Plug a pulled strip in again. Handles opened before stay dead.
void replug(int strip);
// Enumeration order as strip ids (plugged strips only).
std::vector<int> enumerationOrder();
void setEnumerationOrder(const std::vector<int> &strips);

StripState state(int strip);
void setState(int strip, const StripState &state);
StripBehaviour behaviour(int strip);
void setBehaviour(int strip, const StripBehaviour &behaviour);

// Put an input report into every open handle of the strip, as if the strip
// had sent it now (plus its reply delay when delayed is true). The report is
// length bytes long (1 to 64): bytes, then zeros.
void injectReply(int strip, const std::vector<uint8_t> &bytes, bool delayed = false, int length = 64);

// Records.
std::vector<OutputReport> reports();
std::vector<OutputReport> reportsOf(int strip);
std::vector<uint8_t> commandsOf(int strip); // command bytes in order
std::vector<ReadRecord> reads();
void clearRecords();

int openHandleCount();
int queuedReplies(int strip); // unread reports waiting in the strip's open handles (largest queue)
int enumerationCount();       // hid_enumerate calls so far

// Attach one strip from the environment (ONDRIX_SIM_MODEL, default 1; "none"
// attaches nothing), as the simulated build of the panel does at start.
// Optional ONDRIX_SIM_LOG names a file that receives one line per output report.
void attachFromEnvironment();

} // namespace ondrixsim

#endif
