// Reply decoding and the reply queue: values, stale and late replies, failed
// reads, the 32-report limit, and commands that go on after a failed write.
#include "devicetest.h"

#include <climits>

using namespace devtest;

using Replies = DeviceTest;

// Each case loads the strip with a raw current and counter and expects big-endian decoding. The
// 16-bit current is unsigned, so 0xFFFF gives 65535. The 32-bit counter lands in a signed int, so
// 0x80000000 gives INT_MIN and 0xFFFFFFFF gives -1. Both reads return 64 on success.
TEST_F(Replies, CurrentAndCounterDecodeBigEndian)
{
    struct Case {
        uint16_t current;
        int expectedCurrent;
        uint32_t counter;
        int expectedCounter;
    };
    const Case cases[] = {
        {0x01F4, 500, 0x00010000u, 65536},      {0xFFFF, 65535, 0x80000000u, INT_MIN},
        {0x0000, 0, 0xFFFFFFFFu, -1},           {0x0100, 256, 0x7FFFFFFFu, INT_MAX},
        {0x00FF, 255, 0x01020304u, 0x01020304},
    };
    const int strip = openOne();
    for (const Case &c : cases) {
        // Tags any failure with the case's counter, so the loop shows which row broke.
        SCOPED_TRACE(c.counter);
        ondrixsim::StripState st;
        st.current = c.current;
        st.counter = c.counter;
        ondrixsim::setState(strip, st);
        // -7 is neither a valid decode nor zero, so an output the library never wrote fails the
        // comparison.
        int current = -7, counter = -7;
        EXPECT_EQ(ReadCurrentOndrix(&current), 64);
        EXPECT_EQ(current, c.expectedCurrent);
        EXPECT_EQ(ReadCurrentCumOndrix(&counter), 64);
        EXPECT_EQ(counter, c.expectedCounter);
    }
}

TEST_F(Replies, LineStatesDecodeSevenLowBits)
{
    struct Case {
        uint8_t byte;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {0xA5, {1, 0, 1, 0, 0, 1, 0}},
        {0x80, {0, 0, 0, 0, 0, 0, 0}}, // bit 7 is not a line
        {0x7F, {1, 1, 1, 1, 1, 1, 1}},
        {0x40, {0, 0, 0, 0, 0, 0, 1}},
    };
    const int strip = openOne();
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        ondrixsim::StripState st;
        st.ioInputs = c.byte;
        st.ioOutputs = c.byte;
        ondrixsim::setState(strip, st);
        // 9 is not a line state, so an entry left unwritten is visible.
        int inputs[7] = {9, 9, 9, 9, 9, 9, 9}, outputs[7] = {9, 9, 9, 9, 9, 9, 9};
        EXPECT_EQ(GetInputStateOndrix(inputs), 64);
        EXPECT_EQ(lines(inputs), c.lines);
        EXPECT_EQ(GetOutputStateOndrix(outputs), 64);
        EXPECT_EQ(lines(outputs), c.lines);
    }
}

// After one good read of 0x01F4, the strip stops answering. Every later read returns 0 and decodes
// the leftover bytes. The current stays 500, and the counter reads those two bytes followed by
// zeros as 0x01F40000. The line and byte queries see the first byte, 0x01.
TEST_F(Replies, NoReplyQueuedDecodesPreviousReport)
{
    ondrixsim::StripState st;
    st.current = 0x01F4;
    const int strip = openOne(st);
    int current = 0;
    ASSERT_EQ(ReadCurrentOndrix(&current), 64);
    ASSERT_EQ(current, 500);

    setBehaviour(strip, [](ondrixsim::StripBehaviour &b) { b.silent = true; });
    int counter = 0, io[7] = {9, 9, 9, 9, 9, 9, 9}, flag = PortSelect, zero = 0;
    current = -7;
    EXPECT_EQ(ReadCurrentOndrix(&current), 0);
    EXPECT_EQ(current, 500);
    EXPECT_EQ(ReadCurrentCumOndrix(&counter), 0);
    EXPECT_EQ(counter, 0x01F40000);
    EXPECT_EQ(GetInputStateOndrix(io), 0);
    EXPECT_EQ(lines(io), (std::vector<int>{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(GetModelOndrix(), 0x01);
    EXPECT_EQ(GetWatchdogStatusOndrix(), 0x01);
    EXPECT_EQ(GetFirmwareVersionOndrix(), 0x01);
    EXPECT_EQ(GetOverloadOndrix(), 0x01);
    EXPECT_EQ(SetCurrentSensRatioOndrix(4), 0x01);
    EXPECT_EQ(ReadPortStateOndrix(&flag, &zero, &zero), 1);
    // Records are not cleared, so index 0 is the good read from the start; each later read must
    // have found nothing (result 0).
    const std::vector<ondrixsim::ReadRecord> reads = ondrixsim::reads();
    ASSERT_GT(reads.size(), 1u);
    for (size_t i = 1; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].result, 0);
}

// With non-blocking mode refused, reads return -1. The current and counter are zeroed rather than
// left at 77, and the line arrays keep their 9s. Byte queries give -1, except the model query,
// which keeps its old byte. Send-only commands return 0, and nothing reaches the strip as a report
// or a read.
TEST_F(Replies, FailedReadStoresZeroLeavesLinesAndFailsByteQueries)
{
    ondrixsim::StripState st;
    st.model = BriselModel;
    const int strip = openOne(st);
    ASSERT_EQ(GetModelOndrix(), BriselModel);

    // A handle that refuses non-blocking mode: writes give 0, reads -1.
    setBehaviour(strip, [](ondrixsim::StripBehaviour &b) { b.nonblockingFails = true; });
    // Cleared so the emptiness checks at the end cover only calls made while the handle refuses
    // non-blocking mode.
    ondrixsim::clearRecords();
    int current = 77, counter = 77, io[7] = {9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(ReadCurrentOndrix(&current), -1);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(ReadCurrentCumOndrix(&counter), -1);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(GetInputStateOndrix(io), -1);
    EXPECT_EQ(GetOutputStateOndrix(io), -1);
    EXPECT_EQ(lines(io), std::vector<int>(7, 9));
    EXPECT_EQ(GetOverloadOndrix(), -1);
    EXPECT_EQ(SetCurrentSensRatioOndrix(4), -1);
    EXPECT_EQ(GetModelOndrix(), BriselModel); // the read is ignored: previous byte
    EXPECT_EQ(SendHeartBeatOndrix(), 0);
    EXPECT_EQ(SetPortOndrix(PortOn, PortUnchanged, PortUnchanged), 0);
    EXPECT_EQ(SetOverloadOndrix(1), 0);
    EXPECT_TRUE(ondrixsim::reports().empty());
    EXPECT_TRUE(ondrixsim::reads().empty());
}

// Replies come 250 ms late, so each read point takes whatever arrived earlier. The current read
// decodes the model reply, which ends up as the high byte. The first version query then takes the
// late current reply: 3000 is 0x0BB8, giving 0x0B.
TEST_F(Replies, LateReplyIsTakenByNextReadPoint)
{
    ondrixsim::StripState st;
    st.model = TorvikModel;
    st.current = 3000; // 0x0BB8
    const int strip = openOne(st);
    ASSERT_EQ(GetModelOndrix(), TorvikModel);

    setBehaviour(strip, [](ondrixsim::StripBehaviour &b) { b.replyDelayMs = 250; });
    int current = -7;
    EXPECT_EQ(ReadCurrentOndrix(&current), 0);
    EXPECT_EQ(current, TorvikModel * 256); // decoded from the model reply
    // Waits until the delayed current reply is really queued before the next query, so the step is
    // not timing-dependent.
    ASSERT_TRUE(waitForQueued(strip, 1));

    setBehaviour(strip, [](ondrixsim::StripBehaviour &b) { b.replyDelayMs = 0; });
    EXPECT_EQ(GetFirmwareVersionOndrix(), 0x0B); // high byte of the late current reply
    EXPECT_EQ(GetFirmwareVersionOndrix(), 0x22); // its own reply, one read point late
    // Each query consumed the previous reply and left its own behind, so one reply remains and the
    // lag persists.
    EXPECT_EQ(ondrixsim::queuedReplies(strip), 1);
}

// The overload query returns at once with the previous model byte instead of waiting 200 ms. Once
// its reply is queued, the next query returns the strip's 9.
TEST_F(Replies, OverloadQueryDoesNotWaitForItsReply)
{
    ondrixsim::StripState st;
    st.model = Quillet_Model;
    st.overload = 9;
    const int strip = openOne(st);
    ASSERT_EQ(GetModelOndrix(), Quillet_Model);

    setBehaviour(strip, [](ondrixsim::StripBehaviour &b) { b.replyDelayMs = 200; });
    EXPECT_EQ(GetOverloadOndrix(), Quillet_Model);
    ASSERT_TRUE(waitForQueued(strip, 1));
    EXPECT_EQ(GetOverloadOndrix(), 9);
}

TEST_F(Replies, ThirtyThirdUnreadReportDropsOldest)
{
    ondrixsim::StripBehaviour quiet;
    quiet.silent = true;
    const int strip = openOne(ondrixsim::StripState(), quiet);
    // Each injected reply is a single byte equal to its position, so the values read back show
    // which reports survived.
    for (int i = 1; i <= 33; ++i)
        ondrixsim::injectReply(strip, {static_cast<uint8_t>(i)});
    EXPECT_EQ(ondrixsim::queuedReplies(strip), 32);

    // Reports are taken oldest first, starting after the dropped one.
    EXPECT_EQ(GetOverloadOndrix(), 2);
    EXPECT_EQ(GetOverloadOndrix(), 3);
    // A command that never reads leaves the queue alone.
    EXPECT_EQ(SendHeartBeatOndrix(), 65);
    EXPECT_EQ(ondrixsim::queuedReplies(strip), 30);
}

// The strip answers every command with its command byte. Neither the heartbeat nor the watchdog
// start reads, so both replies stay queued. The next two byte queries return them oldest first:
// 0x94, then 0x90.
TEST_F(Replies, UnreadRepliesOfSendOnlyCommandsWaitForLaterReads)
{
    ondrixsim::StripBehaviour echo;
    echo.replyToEveryCommand = true;
    const int strip = openOne(ondrixsim::StripState(), echo);
    EXPECT_EQ(SendHeartBeatOndrix(), 65);
    EXPECT_EQ(StartWatchdogTimerOndrix(60, 2, 10), 65);
    ASSERT_TRUE(waitForQueued(strip, 2));
    EXPECT_EQ(GetOverloadOndrix(), 0x94);
    EXPECT_EQ(GetOverloadOndrix(), 0x90);
}

// A failing write still costs its pauses. StopWatchdog makes one report attempt (result -1), then
// a read at least 100 ms later. It returns no sooner than 50 ms after that read. Afterwards the
// library keeps working.
TEST_F(Replies, FailedWriteKeepsPausesAndRead)
{
    ondrixsim::StripState st;
    st.model = VarnelModel;
    const int strip = openOne(st);
    ASSERT_EQ(GetModelOndrix(), VarnelModel);
    setBehaviour(strip, [](ondrixsim::StripBehaviour &b) { b.writeFails = true; });
    ondrixsim::clearRecords();

    Clock::time_point start = Clock::now();
    EXPECT_EQ(StopWatchdogTimerOndrix(), -1);
    Clock::time_point end = Clock::now();
    std::vector<ondrixsim::OutputReport> reports = ondrixsim::reports();
    std::vector<ondrixsim::ReadRecord> reads = ondrixsim::reads();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reports[0].result, -1);
    EXPECT_GE(msBetween(reports[0].time, reads[0].time), 100.0);
    EXPECT_GE(msBetween(reads[0].time, end), 50.0);

    EXPECT_EQ(GetModelOndrix(), VarnelModel);
    EXPECT_EQ(SetOverloadOndrix(12), 0);
    ondrixsim::clearRecords();
    start = Clock::now();
    EXPECT_EQ(SetPortOndrix(PortOff, PortOff, PortOff), -1);
    end = Clock::now();
    // All three outlet-off commands are still sent in order although each write fails, with only
    // one read for the whole sequence.
    EXPECT_EQ(ondrixsim::commandsOf(strip), (std::vector<uint8_t>{0x42, 0x44, 0x50}));
    EXPECT_EQ(ondrixsim::reads().size(), 1u);
    EXPECT_GE(msBetween(start, end), 40.0);
}

// Writes time out after 120 ms. Both ResetBoard and the following current read get -1 on their
// report. Each read follows its report by at least the 120 ms timeout plus 20 ms. The current read
// returns 0 and still decodes the earlier 500.
TEST_F(Replies, TimedOutWriteKeepsPausesAndRead)
{
    ondrixsim::StripState st;
    st.current = 500;
    const int strip = openOne(st);
    int current = 0;
    ASSERT_EQ(ReadCurrentOndrix(&current), 64);
    setBehaviour(strip, [](ondrixsim::StripBehaviour &b) { b.writeTimeoutMs = 120; });
    ondrixsim::clearRecords();

    EXPECT_EQ(ResetBoard(), -1);
    current = -7;
    EXPECT_EQ(ReadCurrentOndrix(&current), 0);
    EXPECT_EQ(current, 500);
    const std::vector<ondrixsim::OutputReport> reports = ondrixsim::reports();
    const std::vector<ondrixsim::ReadRecord> reads = ondrixsim::reads();
    ASSERT_EQ(reports.size(), 2u);
    ASSERT_EQ(reads.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reports[i].result, -1);
        EXPECT_GE(msBetween(reports[i].time, reads[i].time), 120.0 + 20.0);
    }
    // The timed-out reset never reached the strip.
    EXPECT_EQ(ondrixsim::state(strip).boardResets, 0);
}
