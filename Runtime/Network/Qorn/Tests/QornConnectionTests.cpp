/*
 * Checks the arithmetic a connection relies on: wrapping clocks and packet ids, duplicate
 * detection, round-trip estimates, send pacing, random numbers and timer slots. Most tests run a
 * table of inputs through one function or object. Where an object carries state, as the duplicate
 * window, round trip, generator and timer wheel do, later expectations depend on the earlier
 * calls, so the order of rows and steps matters.
 */
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornConnection.h"
#include "Runtime/Network/Qorn/QornWire.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

#include <string>
#include <vector>

namespace qorn
{
TEST(QornConnection, ClockComparesBySignedDifference)
{
    // Modulo 2^32, 5 lies 21 ticks past 0xFFFFFFF0, so it counts as later although it is the
    // smaller number. Equal times are not after one another.
    EXPECT_TRUE(IsAfter(5, 0xFFFFFFF0u));
    EXPECT_FALSE(IsAfter(0xFFFFFFF0u, 5));
    EXPECT_FALSE(IsAfter(7, 7));
    EXPECT_TRUE(IsAfter(8, 7));
}

TEST(QornConnection, DisconnectReasonsAndRefusals)
{
    struct Case
    {
        uint8_t reason;
        TransportError error;
        const char* console;
    };
    const Case cases[] = {
        {0, ErrOk, ""},
        {4, ErrNoResources, "Log: Connected peer has not got free resources\n"},
        {9, ErrVersionMismatch, "Log: Library version mismatch\n"},
        {10, ErrConfigMismatch, "Log: Channel configuration mismatch\n"},
        {5, ErrBadMessage, "Error: Hack attack in disconnect packet\n"},
        {255, ErrBadMessage, "Error: Hack attack in disconnect packet\n"},
    };
    for (const Case& c : cases)
    {
        // Each row gets its own capture, so the text compared belongs to that reason alone; reason
        // 0 must print nothing.
        ConsoleCapture console;
        EXPECT_EQ(DisconnectReasonError(c.reason), c.error) << int(c.reason);
        EXPECT_EQ(console.Finish(), c.console);
    }
    EXPECT_EQ(ConnectRequestRefusal(kProtocolVersion, 7, 7), 0);
    EXPECT_EQ(ConnectRequestRefusal(0x00010002, 7, 7), ErrVersionMismatch);
    EXPECT_EQ(ConnectRequestRefusal(kProtocolVersion, 7, 8), ErrConfigMismatch);
    // When version and config both differ, the config mismatch is the one reported.
    EXPECT_EQ(ConnectRequestRefusal(0x00010002, 7, 8), ErrConfigMismatch);
}

// Bit 0 of the mask stands for the last id and bit n for the id n before it. A newer id shifts the
// mask by its distance and adds the ids skipped to Lost: from 100 to 104 the mask becomes 0x11 and
// Lost 3.
TEST(QornConnection, DuplicateWindowCases)
{
    struct Step
    {
        uint16_t id;
        bool duplicate;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        uint16_t last;
        uint32_t mask;
        uint32_t lost;
        uint32_t expected;
    };
    // Every case starts enabled at id 100.
    const Case cases[] = {
        {"the last again", {{100, true}}, 100, 1, 0, 0},
        {"next", {{101, false}, {101, true}}, 101, 3, 0, 1},
        {"a gap of three", {{104, false}, {103, false}, {104, true}}, 104, 0x11, 3, 5},
        {"32 ahead", {{132, false}, {100, false}}, 132, 1, 31, 33},
        {"far behind", {{60, false}, {60, false}}, 100, 1, 0, 2},
        {"31 behind, seen", {{131, false}, {100, true}}, 131, 0x80000001u, 30, 31},
        {"a jump moves the window", {{1000, false}, {1000, true}, {1001, false}, {999, false}}, 1001, 3, 899, 902},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DuplicateWindow window;
        window.Enable(100);
        for (const Step& step : c.steps)
            EXPECT_EQ(window.IsDuplicate(step.id), step.duplicate) << step.id;
        EXPECT_EQ(window.Last(), c.last);
        EXPECT_EQ(window.Mask(), c.mask);
        EXPECT_EQ(window.Lost(), c.lost);
        EXPECT_EQ(window.Expected(), c.expected);
    }
    // Ids wrap past 65535.
    DuplicateWindow wrapping;
    wrapping.Enable(65530);
    // The distance from 65530 to 3 is 9 across the wrap, so 8 ids are lost and bits 9 and 0 are
    // set. Id 65530 is then still found through bit 9.
    EXPECT_FALSE(wrapping.IsDuplicate(3));
    EXPECT_EQ(wrapping.Lost(), 8u);
    EXPECT_EQ(wrapping.Mask(), 0x201u);
    EXPECT_TRUE(wrapping.IsDuplicate(65530));
    DuplicateWindow disabled;
    // Without Enable the window reports no duplicate, even for the same id twice.
    EXPECT_FALSE(disabled.IsDuplicate(0));
    EXPECT_FALSE(disabled.IsDuplicate(0));
}

TEST(QornConnection, RoundTripSmoothingAndOffset)
{
    struct Sample
    {
        QornTime arrival, echo;
        uint32_t hold;
        QornTime peerClock;
        uint32_t smoothed;
        uint32_t minimum;
        int32_t offset;
    };
    // Each row applies to the state the previous rows left.
    const Sample rows[] = {
        {1100, 1000, 20, 5000, 10, 80, 1100 - 40 - 5000},  // sample 80: 0.125 × 80
        {2200, 2000, 0, 6000, 33, 80, 1100 - 40 - 5000},   // sample 200: 8.75 + 25, minimum kept
        {3060, 3000, 100, 7000, 36, 60, 3060 - 30 - 7000}, // hold not smaller: sample 60
    };
    RoundTrip rtt;
    for (const Sample& row : rows)
    {
        ApplyRoundTripSample(rtt, row.arrival, row.echo, row.hold, row.peerClock);
        EXPECT_EQ(rtt.smoothed, row.smoothed);
        // ASSERT is needed here because the next line dereferences the optional.
        ASSERT_TRUE(rtt.minimum.has_value());
        EXPECT_EQ(*rtt.minimum, row.minimum);
        EXPECT_EQ(rtt.clockOffset, row.offset);
    }
    // An echo of 0 (no ping received yet) gives no sample.
    RoundTrip none;
    ApplyRoundTripSample(none, 500, 0, 0, 1);
    EXPECT_FALSE(none.minimum.has_value());
    EXPECT_EQ(none.smoothed, 0u);
}

TEST(QornConnection, SendIntervalAdaptation)
{
    struct Case
    {
        uint32_t interval;
        uint8_t overflow, network;
        uint32_t expected;
    };
    // A rate above its threshold of 5 lengthens the interval by an eighth, and a rate of exactly 5
    // does not. Otherwise the interval shrinks by an eighth, with 10 as the floor: 11 gives 9.625
    // and becomes 10. If truncation would swallow the growth, the interval doubles, as 7 × 1.125 =
    // 7.875 would stay 7 and becomes 14.
    const Case cases[] = {
        {100, 6, 0, 112}, {100, 0, 6, 112}, {100, 5, 5, 87}, {4, 6, 0, 8}, // 4.5 truncates to 4: doubled
        {11, 0, 0, 10},   {10, 0, 0, 10},   {7, 9, 9, 14},   {1000, 50, 0, 1125},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdaptSendInterval(c.interval, c.overflow, c.network, 5, 5, 10), c.expected) << c.interval;
}

TEST(QornConnection, RandomSequenceFromASeed)
{
    struct Case
    {
        uint32_t seed;
        uint32_t draws[4];
    };
    // Values of the xorshift-128 recurrence computed apart from this code.
    const Case cases[] = {
        {0, {0x714ac516, 0x714ac336, 0x215638c0, 0x06621ce6}},
        {12345, {0x294b1dec, 0xdaf324cc, 0x2144297f, 0x52f52ea2}},
    };
    for (const Case& c : cases)
    {
        TransportRandom random(c.seed);
        for (uint32_t expected : c.draws)
            EXPECT_EQ(random.Next(), expected);
    }
    TransportRandom random(7);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(random.NextOdd() & 1u, 1u);
}

TEST(QornConnection, TimerWheelSlotsAndTooBigTexts)
{
    // L = 10, MaxTimeout 5010: N = 502.
    TimerWheelSlots wheel(10, 5010, 1000);
    EXPECT_EQ(wheel.SlotCount(), 502u);
    LogCapture log;
    struct Case
    {
        uint32_t timeout;
        TimerKind kind;
        uint32_t slot;
    };
    // The slot is the timeout divided by L, at least 1 and at most N - 1 = 501, counted from the
    // current slot, which is still 0 here. Timeouts past the end are clamped and logged with a
    // text chosen by the timer kind; 5010 just fits.
    const Case cases[] = {
        {0, TimerKind::Resend, 1},    {9, TimerKind::Ping, 1},         {25, TimerKind::Connect, 2},    {5010, TimerKind::Ping, 501},
        {5020, TimerKind::Ping, 501}, {9999, TimerKind::Connect, 501}, {6000, TimerKind::Resend, 501},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wheel.SlotFor(c.timeout, c.kind), c.slot) << c.timeout;
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Requested timeout for ping is to big: {5020}",
                                                                     "Requested timeout for connecting request is to big: {9999}",
                                                                     "Requested timeout for RTO timer is too big: {6000}"}));

    // Slots come due one L apart, and the index wraps.
    EXPECT_FALSE(wheel.TakeDueSlot(1000).has_value());
    // Slot k comes due once the clock is strictly past 1000 + 10k. At 1030 that releases slots 1
    // and 2, one per call, and holds back slot 3, so callers repeat the call until it returns
    // nothing.
    EXPECT_EQ(wheel.TakeDueSlot(1001), 0u);
    EXPECT_FALSE(wheel.TakeDueSlot(1010).has_value());
    EXPECT_EQ(wheel.TakeDueSlot(1030), 1u);
    EXPECT_EQ(wheel.TakeDueSlot(1030), 2u);
    EXPECT_FALSE(wheel.TakeDueSlot(1030).has_value());
    // Three slots have been taken, so the current index is 3 and a timeout of one L lands in slot
    // 4.
    EXPECT_EQ(wheel.SlotFor(10, TimerKind::Ping), 4u);
    TimerWheelSlots small(10, 20, 0xFFFFFFF0u); // 3 slots, the clock wrapping
    std::vector<uint32_t> due;
    // Over 45 ticks the five thresholds at 0, 10, 20, 30 and 40 pass, running through the three
    // slots and on to 0 and 1 even though the clock wraps. The index is then 2, so one slot
    // further is 0.
    while (auto slot = small.TakeDueSlot(0xFFFFFFF0u + 45))
        due.push_back(*slot);
    EXPECT_EQ(due, (std::vector<uint32_t>{0, 1, 2, 0, 1}));
    EXPECT_EQ(small.SlotFor(10, TimerKind::Ping), 0u);
}
} // namespace qorn
