// The simulated strip is as strict as hidapi's libusb back end where the
// library relies on it; otherwise the suite would pass faults that a real
// strip shows. These tests call hidapi directly.
#include "devicetest.h"

#include <cstring>

using namespace devtest;

namespace {

hid_device *openFirst()
{
    hid_device_info *list = hid_enumerate(DeviceVendorId, DeviceProductId);
    hid_device *h = list != nullptr ? hid_open_path(list->path) : nullptr;
    hid_free_enumeration(list);
    return h;
}

unsigned char report(unsigned char id, unsigned char command)
{
    OUTBuffer[0] = id;
    OUTBuffer[1] = command;
    std::memset(OUTBuffer + 2, 0xFF, ReportLength - 2);
    return command;
}

// The faults made here on purpose are checked by each test, then dropped.
class HidapiSim : public DeviceTest
{
protected:
    void TearDown() override { ondrixsim::reset(); }
};

} // namespace

TEST_F(HidapiSim, BlockingReadWithNothingQueuedIsAFaultAndReturns)
{
    ondrixsim::StripState st;
    st.model = BriselModel;
    const int strip = ondrixsim::attach(st);
    hid_device *h = openFirst();
    ASSERT_NE(h, nullptr);
    unsigned char in[ReportLength] = {};

    // Opened blocking: a reply on its way is waited for, and that is a fault.
    report(0, 0xAA);
    ASSERT_EQ(hid_write(h, OUTBuffer, ReportLength), ReportLength);
    EXPECT_EQ(hid_read(h, in, sizeof in), 64);
    EXPECT_EQ(in[0], BriselModel);
    ASSERT_EQ(ondrixsim::faults().size(), 1u);

    // Nothing on its way: the real read would never return.
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(hid_read(h, in, sizeof in), 0);
    EXPECT_LT(msBetween(start, Clock::now()), 200.0);
    EXPECT_EQ(ondrixsim::faults().size(), 2u);

    // Non-blocking reads never wait and are no fault.
    ASSERT_EQ(hid_set_nonblocking(h, 1), 0);
    EXPECT_EQ(hid_read(h, in, sizeof in), 0);
    ondrixsim::injectReply(strip, {0x33});
    EXPECT_EQ(hid_read(h, in, sizeof in), 64);
    EXPECT_EQ(ondrixsim::faults().size(), 2u);
    hid_close(h);
}

TEST_F(HidapiSim, NonZeroReportIdIsSentAsData)
{
    const int strip = ondrixsim::attach();
    hid_device *h = openFirst();
    ASSERT_NE(h, nullptr);
    report(0, 0x41);
    EXPECT_EQ(hid_write(h, OUTBuffer, ReportLength), ReportLength);
    report(1, 0x43);
    EXPECT_EQ(hid_write(h, OUTBuffer, ReportLength), ReportLength);
    const std::vector<ondrixsim::OutputReport> reports = ondrixsim::reportsOf(strip);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].bytes, expectedReport({0x41}));
    EXPECT_EQ(reports[1].bytes, expectedReport({0x01, 0x43})); // shifted by one byte
    EXPECT_TRUE(ondrixsim::state(strip).outlet[0]);
    EXPECT_FALSE(ondrixsim::state(strip).outlet[1]);
    hid_close(h);
}

TEST_F(HidapiSim, HeldInterfaceCannotBeOpenedAgainAndSecondCloseIsAFault)
{
    ondrixsim::attach();
    hid_device *first = openFirst();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(openFirst(), nullptr);
    hid_close(first);
    EXPECT_TRUE(ondrixsim::faults().empty());
    hid_device *second = openFirst();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first); // a closed handle is never given out again

    hid_close(first);
    EXPECT_EQ(ondrixsim::faults().size(), 1u);
    EXPECT_EQ(hid_write(first, OUTBuffer, ReportLength), -1);
    EXPECT_EQ(ondrixsim::faults().size(), 2u);
    EXPECT_EQ(ondrixsim::openHandleCount(), 1);
    hid_close(second);
}

TEST_F(HidapiSim, RepliesAndWritesTakeTime)
{
    const int strip = ondrixsim::attach();
    hid_device *h = openFirst();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(hid_set_nonblocking(h, 1), 0);
    unsigned char in[ReportLength] = {};
    report(0, 0xA1);
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(hid_write(h, OUTBuffer, ReportLength), ReportLength);
    EXPECT_GE(msBetween(start, Clock::now()), 1.0);
    EXPECT_EQ(hid_read(h, in, sizeof in), 0); // the reply is not there yet
    ASSERT_TRUE(waitForQueued(strip, 1));
    EXPECT_EQ(hid_read(h, in, sizeof in), 64);
    hid_close(h);
}

TEST_F(HidapiSim, ShortReportLeavesRestOfBufferAlone)
{
    const int strip = ondrixsim::attach();
    hid_device *h = openFirst();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(hid_set_nonblocking(h, 1), 0);
    unsigned char in[ReportLength];
    std::memset(in, 0xEE, sizeof in);
    ondrixsim::injectReply(strip, {0x01, 0x02, 0x03}, false, 2);
    EXPECT_EQ(hid_read(h, in, sizeof in), 2);
    EXPECT_EQ(in[0], 0x01);
    EXPECT_EQ(in[1], 0x02);
    EXPECT_EQ(in[2], 0xEE);
    EXPECT_EQ(in[64], 0xEE);
    hid_close(h);
}
