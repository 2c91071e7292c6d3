/*
 * Attaches one simulated strip, switches outlet one on, and expects the strip state and the
 * read-back to both report it on.
 */
#include "OndrixImp.h"
#include "ondrixsim.h"

#include <gtest/gtest.h>

TEST(Smoke, SwitchOutletOne)
{
    ondrixsim::reset();
    int strip = ondrixsim::attach();
    int st = 1;
    InitOndrix(&st);
    EXPECT_EQ(SetPortOndrix(PortOn, PortUnchanged, PortUnchanged), 65);
    EXPECT_TRUE(ondrixsim::state(strip).outlet[0]);
    int sel = PortSelect, zero = 0;
    EXPECT_EQ(ReadPortStateOndrix(&sel, &zero, &zero), 1);
    CloseOndrix();
}
