// Opening, selecting, presence and closing: the device table and the
// attached state, with one, two, five, failing and unplugged strips.
#include "devicetest.h"

using namespace devtest;

namespace {

// The strips that heartbeats sent through slots 0 .. count-1 reached, in order.
std::vector<int> stripsBehindSlots(int count)
{
    // Clears records so that reports holds only these heartbeats; a slot with no handle sends no
    // report and would shorten the list.
    ondrixsim::clearRecords();
    for (int slot = 0; slot < count; ++slot) {
        // SetCurrentOndrix returns the slot it settled on, which equals slot when slot is in
        // range.
        EXPECT_EQ(SetCurrentOndrix(slot), slot);
        SendHeartBeatOndrix();
    }
    std::vector<int> strips;
    for (const ondrixsim::OutputReport &r : ondrixsim::reports())
        strips.push_back(r.strip);
    return strips;
}

} // namespace

using OpenClose = DeviceTest;

TEST_F(OpenClose, OpenWithNoStripLeavesLibraryDetached)
{
    // status starts at 42 so the write of 0 can be seen; InitOndrix also returns -1 with status 0
    // when a strip opens, so only AttachedState tells the two outcomes apart.
    int status = 42;
    EXPECT_EQ(InitOndrix(&status), -1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(AttachedDeviceCount, 0);
    // CurrentDevice is the last slot index, count - 1, which is -1 with no strips.
    EXPECT_EQ(CurrentDevice, -1);
    EXPECT_EQ(AttachedState, 0);
    EXPECT_EQ(CheckStatusOndrix(), 0);
    expectEveryCommandNotAttached();

    // No slot to choose from: the selection stays off the table.
    EXPECT_EQ(SetCurrentOndrix(0), -1);
    // With no slots, every index, whether in range or not, gives -1.
    EXPECT_EQ(SetCurrentOndrix(3), -1);
    EXPECT_EQ(SetCurrentOndrix(-1), -1);
    EXPECT_EQ(CloseOndrix(), 0);
}

TEST_F(OpenClose, OpenOneStripAttachesIt)
{
    const int strip = ondrixsim::attach();
    int status = 42;
    EXPECT_EQ(InitOndrix(&status), -1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(AttachedState, 1);
    EXPECT_EQ(AttachedDeviceCount, 1);
    EXPECT_EQ(CurrentDevice, 0);
    EXPECT_EQ(ondrixsim::openHandleCount(), 1);
    EXPECT_EQ(SendHeartBeatOndrix(), 65);
    EXPECT_EQ(ondrixsim::state(strip).heartbeats, 1);
}

TEST_F(OpenClose, CloseDetachesAndSecondCloseDoesNothing)
{
    openOne();
    EXPECT_EQ(CloseOndrix(), 0);
    EXPECT_EQ(AttachedState, 0);
    EXPECT_EQ(ondrixsim::openHandleCount(), 0);
    for (hid_device *slot : AttachedDeviceHandles)
        EXPECT_EQ(slot, nullptr);
    // The count and the selection survive the close.
    EXPECT_EQ(AttachedDeviceCount, 1);
    EXPECT_EQ(CurrentDevice, 0);
    expectEveryCommandNotAttached();

    // The second close finds the library detached and changes nothing.
    EXPECT_EQ(CloseOndrix(), 0);
    EXPECT_EQ(AttachedState, 0);
    EXPECT_EQ(AttachedDeviceCount, 1);
    expectEveryCommandNotAttached();

    // A new open works after the closes.
    open();
    EXPECT_EQ(AttachedState, 1);
    EXPECT_EQ(SendHeartBeatOndrix(), 65);
}

TEST_F(OpenClose, OpenTwiceClosesFirstHandleAndEmptiesItsQueue)
{
    const int strip = openOne();
    ondrixsim::injectReply(strip, {0x77});
    ASSERT_EQ(ondrixsim::queuedReplies(strip), 1);

    // Opening while attached closes the old handle first, so one handle stays open, not two.
    open();
    EXPECT_EQ(ondrixsim::openHandleCount(), 1);
    EXPECT_EQ(AttachedState, 1);
    EXPECT_EQ(AttachedDeviceCount, 1);
    EXPECT_EQ(ondrixsim::queuedReplies(strip), 0); // the report waited in the closed handle
    EXPECT_EQ(SendHeartBeatOndrix(), 65);
}

TEST_F(OpenClose, TwoStripsOpenInEnumerationOrderAndLastIsCurrent)
{
    const int first = ondrixsim::attach();
    const int second = ondrixsim::attach();
    open();
    EXPECT_EQ(AttachedState, 1);
    EXPECT_EQ(AttachedDeviceCount, 2);
    // Two strips fill slots 0 and 1, and the last slot opened, 1, becomes current, so commands
    // reach the second strip.
    EXPECT_EQ(CurrentDevice, 1);
    EXPECT_EQ(ondrixsim::openHandleCount(), 2);

    EXPECT_EQ(SetPortOndrix(PortOn, PortUnchanged, PortUnchanged), 65);
    EXPECT_TRUE(ondrixsim::state(second).outlet[0]);
    EXPECT_FALSE(ondrixsim::state(first).outlet[0]);
    EXPECT_TRUE(ondrixsim::commandsOf(first).empty());

    // Slots follow enumeration order: slot 0 reaches the first strip and slot 1 the second.
    EXPECT_EQ(stripsBehindSlots(2), (std::vector<int>{first, second}));
}

TEST_F(OpenClose, SelectionIsClampedAndNegativeIndexKeepsIt)
{
    const int first = ondrixsim::attach();
    const int second = ondrixsim::attach();
    open();

    // Indexes above the last slot are clamped to it: 7 and 2 both give 1 with two slots.
    EXPECT_EQ(SetCurrentOndrix(7), 1);
    EXPECT_EQ(CurrentDevice, 1);
    EXPECT_EQ(SetCurrentOndrix(2), 1);
    EXPECT_EQ(SetCurrentOndrix(0), 0);
    // Negative indexes keep the current slot and return it: 0 here, and 1 after slot 1 is selected
    // again below.
    EXPECT_EQ(SetCurrentOndrix(-1), 0);
    EXPECT_EQ(SetCurrentOndrix(-100), 0);
    EXPECT_EQ(CurrentDevice, 0);

    ondrixsim::clearRecords();
    int flag = PortSelect, zero = 0;
    EXPECT_EQ(SetPortOndrix(PortOn, PortUnchanged, PortUnchanged), 65);
    EXPECT_EQ(ReadPortStateOndrix(&flag, &zero, &zero), 1);
    // After SetCurrentOndrix(0), both commands went to the first strip.
    EXPECT_EQ(ondrixsim::commandsOf(first), (std::vector<uint8_t>{0x41, 0xA1}));
    EXPECT_TRUE(ondrixsim::commandsOf(second).empty());

    EXPECT_EQ(SetCurrentOndrix(1), 1);
    EXPECT_EQ(SetCurrentOndrix(-1), 1);
    EXPECT_EQ(SendHeartBeatOndrix(), 65);
    EXPECT_EQ(ondrixsim::state(second).heartbeats, 1);
}

TEST_F(OpenClose, FiveStripsOpenFirstFourInEnumerationOrder)
{
    for (int i = 0; i < 5; ++i)
        ondrixsim::attach();
    // Enumeration yields strips 4, 2, 0, 3, 1; only four slots exist, so strip 1 gets no slot and
    // slot 3 holds strip 3.
    ondrixsim::setEnumerationOrder({4, 2, 0, 3, 1});
    open();
    EXPECT_EQ(AttachedState, 1);
    EXPECT_EQ(AttachedDeviceCount, 4);
    // Four slots were opened, so CurrentDevice is 3.
    EXPECT_EQ(CurrentDevice, 3);
    EXPECT_EQ(ondrixsim::openHandleCount(), 4);
    EXPECT_EQ(CheckStatusOndrix(), 1);

    // Commands go to the last slot opened; the fifth strip is never used.
    EXPECT_EQ(SendHeartBeatOndrix(), 65);
    EXPECT_EQ(ondrixsim::state(3).heartbeats, 1);
    // 9 is clamped to the last slot, 3.
    EXPECT_EQ(SetCurrentOndrix(9), 3);
    EXPECT_EQ(stripsBehindSlots(4), (std::vector<int>{4, 2, 0, 3}));
    EXPECT_EQ(ondrixsim::state(1).heartbeats, 0);
}

TEST_F(OpenClose, PresenceCheckLeavesOpenStripAlone)
{
    const int strip = openOne();
    const int enumerationsBefore = ondrixsim::enumerationCount();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CheckStatusOndrix(), 1);
    // Each check enumerates once but opens nothing and sends nothing.
    EXPECT_EQ(ondrixsim::enumerationCount(), enumerationsBefore + 3);
    EXPECT_EQ(ondrixsim::openHandleCount(), 1);
    EXPECT_TRUE(ondrixsim::reports().empty());
    EXPECT_EQ(AttachedState, 1);
    EXPECT_EQ(AttachedDeviceCount, 1);
    EXPECT_EQ(CurrentDevice, 0);

    EXPECT_EQ(SetPortOndrix(PortOn, PortUnchanged, PortUnchanged), 65);
    EXPECT_TRUE(ondrixsim::state(strip).outlet[0]);

    ondrixsim::unplug(strip);
    EXPECT_EQ(CheckStatusOndrix(), 0);
    EXPECT_EQ(AttachedState, 1); // only a close or an open changes it
}

TEST_F(OpenClose, FailedOpenOfLastSlotLeavesDetachedWithEarlierSlotsOpen)
{
    ondrixsim::StripBehaviour failing;
    failing.openFails = true;
    const int first = ondrixsim::attach();
    const int second = ondrixsim::attach();
    const int last = ondrixsim::attach(ondrixsim::StripState(), failing);
    open();
    // AttachedState follows only the last slot's open, so it is 0 even though slots 0 and 1
    // opened.
    EXPECT_EQ(AttachedState, 0);
    EXPECT_EQ(AttachedDeviceCount, 3); // the failed slot still counts
    EXPECT_EQ(CurrentDevice, 2);
    EXPECT_EQ(AttachedDeviceHandles[2], nullptr);
    EXPECT_EQ(ondrixsim::openHandleCount(), 2);
    expectEveryCommandNotAttached();

    // A close while detached does nothing, so the earlier strips stay open...
    EXPECT_EQ(CloseOndrix(), 0);
    EXPECT_EQ(ondrixsim::openHandleCount(), 2);

    // ...until the next open closes them before opening again.
    ondrixsim::setBehaviour(last, ondrixsim::StripBehaviour());
    // With the failing behaviour removed, this open closes the two leftover handles and then opens
    // all three, leaving three handles, not five.
    open();
    EXPECT_EQ(AttachedState, 1);
    EXPECT_EQ(ondrixsim::openHandleCount(), 3);
    EXPECT_EQ(SendHeartBeatOndrix(), 65);
    EXPECT_EQ(ondrixsim::state(last).heartbeats, 1);
    EXPECT_EQ(ondrixsim::state(first).heartbeats + ondrixsim::state(second).heartbeats, 0);
}

TEST_F(OpenClose, FailedOpenOfEarlierSlotGivesEmptySlotResults)
{
    ondrixsim::StripBehaviour failing;
    failing.openFails = true;
    ondrixsim::attach(ondrixsim::StripState(), failing);
    const int good = ondrixsim::attach();
    open();
    // Attached because the last slot opened, even though slot 0 is empty.
    EXPECT_EQ(AttachedState, 1);
    EXPECT_EQ(AttachedDeviceCount, 2);
    EXPECT_EQ(CurrentDevice, 1);
    EXPECT_EQ(AttachedDeviceHandles[0], nullptr);
    EXPECT_EQ(SendHeartBeatOndrix(), 65);

    // The empty slot: writes send nothing and give 0, reads give -1.
    EXPECT_EQ(SetCurrentOndrix(0), 0);
    ondrixsim::clearRecords();
    int current = 77;
    EXPECT_EQ(SendHeartBeatOndrix(), 0);
    EXPECT_EQ(SetPortOndrix(PortOn, PortUnchanged, PortUnchanged), 0);
    EXPECT_EQ(ReadCurrentOndrix(&current), -1);
    // A failed read sets the output to 0, as it does again after the unplug below.
    EXPECT_EQ(current, 0);
    EXPECT_EQ(GetOverloadOndrix(), -1);
    EXPECT_TRUE(ondrixsim::reports().empty());
    EXPECT_TRUE(ondrixsim::reads().empty());

    EXPECT_EQ(SetCurrentOndrix(1), 1);
    EXPECT_EQ(SendHeartBeatOndrix(), 65);
    // Two heartbeats: one before switching to slot 0 and one after switching back.
    EXPECT_EQ(ondrixsim::state(good).heartbeats, 2);
}

TEST_F(OpenClose, UnpluggedStripFailsUntilClosed)
{
    const int strip = openOne();
    // The bytes 0x01, 0xF4 are read back below as 500.
    ondrixsim::injectReply(strip, {0x01, 0xF4});
    ondrixsim::unplug(strip);

    // Writes on the dead handle fail with -1, while AttachedState stays 1 until CloseOndrix.
    EXPECT_EQ(SendHeartBeatOndrix(), -1);
    // The report that arrived before the unplug is still taken, then reads fail.
    int current = 77;
    EXPECT_EQ(ReadCurrentOndrix(&current), 64);
    EXPECT_EQ(current, 500);
    EXPECT_EQ(ReadCurrentOndrix(&current), -1);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(SetPortOndrix(PortOn, PortUnchanged, PortUnchanged), -1);
    EXPECT_EQ(AttachedState, 1);
    EXPECT_EQ(CheckStatusOndrix(), 0);

    std::vector<int> writeResults, readResults;
    for (const ondrixsim::OutputReport &r : ondrixsim::reports())
        writeResults.push_back(r.result);
    for (const ondrixsim::ReadRecord &r : ondrixsim::reads())
        readResults.push_back(r.result);
    // Four failed writes: the heartbeat, the two ReadCurrentOndrix queries and SetPortOndrix's one
    // report; SetPortOndrix still makes the third read, which also fails.
    EXPECT_EQ(writeResults, (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(readResults, (std::vector<int>{64, -1, -1}));

    EXPECT_EQ(CloseOndrix(), 0);
    EXPECT_EQ(AttachedState, 0);
    expectEveryCommandNotAttached();
}

TEST_F(OpenClose, StripReplugedBetweenChecksKeepsDeadHandleUntilReopened)
{
    const int strip = openOne();
    ondrixsim::unplug(strip);
    ondrixsim::replug(strip);
    // Enumeration finds the replugged strip, so the check passes, but the handle opened before the
    // unplug keeps failing.
    EXPECT_EQ(CheckStatusOndrix(), 1);
    EXPECT_EQ(SendHeartBeatOndrix(), -1);

    // Only a new open replaces the dead handle.
    open();
    EXPECT_EQ(SendHeartBeatOndrix(), 65);
    EXPECT_EQ(ondrixsim::openHandleCount(), 1);
}
