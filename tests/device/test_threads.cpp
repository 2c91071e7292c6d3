// The library lock: commands from several threads never interleave inside
// one operation, and opens, presence checks and commands may race freely.
#include "devicetest.h"

#include <atomic>
#include <thread>

using namespace devtest;

using Threads = DeviceTest;

// One thread loops heartbeats, overload queries, status checks and current reads while another
// switches all three outlets six times. Afterwards each switch must appear in the strip's command
// log as three consecutive commands: 0x41, 0x43, 0x45 for on, or 0x42, 0x44, 0x50 for off.
TEST_F(Threads, ThreeOutletSwitchStaysOneUninterruptedSequence)
{
    const int strip = openOne();
    constexpr int Switches = 6;
    std::atomic<bool> done{false};

    std::thread other([&] {
        int current = 0;
        while (!done.load()) {
            SendHeartBeatOndrix();
            GetOverloadOndrix();
            CheckStatusOndrix();
            ReadCurrentOndrix(&current);
        }
    });
    std::thread switcher([&] {
        for (int i = 0; i < Switches; ++i) {
            const int v = i % 2 == 0 ? PortOn : PortOff;
            SetPortOndrix(v, v, v);
            // Leave the lock free for a moment, as the ping worker does.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        done = true;
    });
    switcher.join();
    other.join();

    const std::vector<uint8_t> cmds = ondrixsim::commandsOf(strip);
    int triples = 0, othersBetween = 0;
    bool seenTriple = false;
    // After the first triple and until the sixth, any other command counts as interleaved traffic
    // between switches.
    for (size_t i = 0; i < cmds.size(); ++i) {
        if (cmds[i] == 0x41 || cmds[i] == 0x42) {
            const bool on = cmds[i] == 0x41;
            // A triple starting within the last two entries fails here instead of reading past the
            // log.
            ASSERT_LT(i + 2, cmds.size());
            EXPECT_EQ(cmds[i + 1], on ? 0x43 : 0x44) << "at report " << i + 1;
            EXPECT_EQ(cmds[i + 2], on ? 0x45 : 0x50) << "at report " << i + 2;
            ++triples;
            seenTriple = true;
            // Skips the triple's other two commands, so they are not counted as interleaved.
            i += 2;
        } else if (seenTriple && triples < Switches) {
            ++othersBetween;
        }
    }
    EXPECT_EQ(triples, Switches);
    EXPECT_GT(othersBetween, 0); // the other thread really ran in between
    EXPECT_EQ(AttachedState, 1);
}

// Repeated opens and closes race with status checks, device selection, heartbeats and current
// reads. At the end, exactly the two strips' handles must be open and the library attached.
TEST_F(Threads, OpensChecksAndCommandsRaceSafely)
{
    ondrixsim::attach();
    ondrixsim::attach();
    open();
    std::atomic<bool> done{false};
    std::thread poller([&] {
        while (!done.load()) {
            CheckStatusOndrix();
            SetCurrentOndrix(0);
            SetCurrentOndrix(7);
        }
    });
    std::thread commander([&] {
        int current = 0;
        while (!done.load()) {
            SendHeartBeatOndrix();
            ReadCurrentOndrix(&current);
        }
    });
    for (int i = 0; i < 5; ++i) {
        open();
        EXPECT_EQ(CloseOndrix(), 0);
    }
    open();
    done = true;
    poller.join();
    commander.join();
    EXPECT_EQ(ondrixsim::openHandleCount(), 2);
    EXPECT_EQ(AttachedState, 1);
}
