// Small helpers shared by the library tests: a fixture that starts every test
// from an empty bus and an empty device table, and timing helpers that read
// the simulated strip's records.
#ifndef DEVICETEST_H
#define DEVICETEST_H

#include "OndrixImp.h"
#include "OndrixImpInternal.h"
#include "ondrixsim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace devtest {

using ondrixsim::Clock;

inline double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The 64 bytes the strip must receive: the given head, then 0xFF.
inline ondrixsim::Bytes expectedReport(const std::vector<uint8_t> &head)
{
    ondrixsim::Bytes b;
    b.fill(0xFF);
    for (size_t i = 0; i < head.size(); ++i)
        b[i] = head[i];
    return b;
}

inline std::vector<int> lines(const int *values)
{
    return std::vector<int>(values, values + 7);
}

// Calls every command with sentinel out-parameters and checks that each one
// returns NotAttached at once, writes no out-parameter and touches no strip.
inline void expectEveryCommandNotAttached()
{
    ondrixsim::clearRecords();
    int a = 1, b = 1, c = 1;
    int value = 4242;
    int io[7] = {9, 9, 9, 9, 9, 9, 9};
    const int dirs[7] = {1, 1, 1, 0, 0, 0, 0};
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SetPortOndrix(PortOn, PortOn, PortOn), NotAttached);
    EXPECT_EQ(SetDefaultStateOndrix(PortOff, PortOff, PortOff), NotAttached);
    EXPECT_EQ(ReadPortStateOndrix(&a, &b, &c), NotAttached);
    EXPECT_EQ(ReadDefaultPortStateOndrix(&a, &b, &c), NotAttached);
    EXPECT_EQ(SendHeartBeatOndrix(), NotAttached);
    EXPECT_EQ(StartWatchdogTimerOndrix(60, 2, 10), NotAttached);
    EXPECT_EQ(StopWatchdogTimerOndrix(), NotAttached);
    EXPECT_EQ(GetWatchdogStatusOndrix(), NotAttached);
    EXPECT_EQ(PowerCycleOndrix(1), NotAttached);
    EXPECT_EQ(ReadCurrentOndrix(&value), NotAttached);
    EXPECT_EQ(value, 4242);
    EXPECT_EQ(ReadCurrentCumOndrix(&value), NotAttached);
    EXPECT_EQ(value, 4242);
    EXPECT_EQ(ResetCurrentCounterOndrix(), NotAttached);
    EXPECT_EQ(SetOverloadOndrix(12), NotAttached);
    EXPECT_EQ(GetOverloadOndrix(), NotAttached);
    EXPECT_EQ(SetCurrentSensRatioOndrix(3), NotAttached);
    EXPECT_EQ(ResetBoard(), NotAttached);
    EXPECT_EQ(SetCurrentOffset(), NotAttached);
    EXPECT_EQ(GetFirmwareVersionOndrix(), NotAttached);
    EXPECT_EQ(GetModelOndrix(), NotAttached);
    EXPECT_EQ(SetIODirectionOndrix(dirs), NotAttached);
    EXPECT_EQ(SetOutputStateOndrix(dirs), NotAttached);
    EXPECT_EQ(GetInputStateOndrix(io), NotAttached);
    EXPECT_EQ(GenerateClockOndrix(1, 2, 3), NotAttached);
    EXPECT_EQ(GetOutputStateOndrix(io), NotAttached);
    EXPECT_EQ(SetInputTriggerOndrix(1), NotAttached);
    // Together the pauses of these calls exceed a second; none may be made.
    EXPECT_LT(msBetween(start, Clock::now()), 300.0);
    EXPECT_EQ(lines(io), std::vector<int>(7, 9));
    EXPECT_TRUE(ondrixsim::reports().empty());
    EXPECT_TRUE(ondrixsim::reads().empty());
}

// The library never used hidapi in a way that would hang or crash with the
// real one (a blocking read with nothing queued, a second close, ...).
inline void expectNoHidFaults()
{
    EXPECT_EQ(ondrixsim::faults(), std::vector<std::string>());
}

// Every test starts with no strip plugged in and the device table emptied
// (an open on the empty bus closes whatever an earlier test left open).
class DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ondrixsim::reset();
        int status = 0;
        InitOndrix(&status);
        ondrixsim::clearRecords();
    }

    void TearDown() override
    {
        CloseOndrix();
        expectNoHidFaults();
    }

    // Opens whatever is plugged in and forgets the records of the open.
    static void open()
    {
        int status = 0;
        InitOndrix(&status);
        ondrixsim::clearRecords();
    }

    // Plugs in one strip and opens it.
    static int openOne(const ondrixsim::StripState &state = ondrixsim::StripState(),
                       const ondrixsim::StripBehaviour &behaviour = ondrixsim::StripBehaviour())
    {
        const int strip = ondrixsim::attach(state, behaviour);
        open();
        return strip;
    }

    static void setBehaviour(int strip, void (*change)(ondrixsim::StripBehaviour &))
    {
        ondrixsim::StripBehaviour b = ondrixsim::behaviour(strip);
        change(b);
        ondrixsim::setBehaviour(strip, b);
    }

    // Waits (up to two seconds) until the strip has this many unread reports.
    static bool waitForQueued(int strip, int count)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
        while (ondrixsim::queuedReplies(strip) < count) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

} // namespace devtest

#endif
