// Runs in a process of its own: the library must start with every global
// zero and refuse every command until the first open.
#include "devicetest.h"

using namespace devtest;

TEST(NeverOpened, LibraryStartsEmptyAndRefusesEveryCommand)
{
    ondrixsim::reset();
    ondrixsim::attach(); // present, but nobody opened it

    EXPECT_EQ(AttachedState, 0);
    EXPECT_EQ(AttachedDeviceCount, 0);
    EXPECT_EQ(CurrentDevice, 0);
    for (hid_device *slot : AttachedDeviceHandles)
        EXPECT_EQ(slot, nullptr);
    for (unsigned char byte : INBuffer)
        EXPECT_EQ(byte, 0);

    expectEveryCommandNotAttached();

    EXPECT_EQ(CloseOndrix(), 0);
    EXPECT_EQ(AttachedState, 0);
    EXPECT_EQ(AttachedDeviceCount, 0);
    EXPECT_EQ(ondrixsim::openHandleCount(), 0);
    EXPECT_EQ(ondrixsim::enumerationCount(), 0);
    expectEveryCommandNotAttached();
    expectNoHidFaults();
}
