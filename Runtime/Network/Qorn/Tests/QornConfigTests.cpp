/*
 * Exercises the connection settings from single channels up to the values a host derives from a
 * whole topology. A ConnectionConfig gathers channels and timeouts, a HostTopology copies a
 * default config and special ones, and CopyForHost copies them again before DeriveHostValues sums
 * or compares them. Rejected input shows up as a return value plus an error in the log, so the
 * tests pair both checks. LogCapture keeps adding messages while it lives, which means expected
 * lists cover all errors since its construction.
 */
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornConfig.h"
#include "TestSupport/LogCapture.h"

#include <string>
#include <vector>
#include <zlib.h>

namespace qorn
{

namespace
{
const char kMinUpdateText[] = "MinUpdateTimeout should be >0. Default value 10ms will be used instead.";
}

TEST(QornConfig, QosTableGivesFlagsAndHeaderSizes)
{
    struct Row
    {
        uint8_t type;
        uint8_t flags;
        uint8_t header;
    };
    const Row rows[] = {{0, 0x00, 3}, {1, 0x02, 6}, {2, 0x08, 4}, {3, 0x01, 5}, {4, 0x03, 8},
                        {5, 0x09, 6}, {6, 0x04, 4}, {7, 0x05, 6}, {8, 0x11, 5}};
    // One capture spans the loop and the lookup after it: the known types must log nothing, and
    // the unknown type 9 must then add exactly one error.
    LogCapture log;
    for (const Row& row : rows)
    {
        const QosDescriptor d = GetQosDescriptor(row.type);
        // The cast makes a failure print the type as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(d.flags, row.flags) << int(row.type);
        EXPECT_EQ(d.headerSize, row.header) << int(row.type);
    }
    EXPECT_TRUE(log.Messages().empty());
    // An unknown type falls back to the same descriptor as type 0: no flags and a header of 3.
    const QosDescriptor wrong = GetQosDescriptor(9);
    EXPECT_EQ(wrong.flags, 0);
    EXPECT_EQ(wrong.headerSize, 3);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Error: wrong qos type: {9} Unreliable will use instead"});
}

// The acks type depends on two inputs that may arrive in either order. A reliable channel raises
// it from none to 32, or to 64 if the long flag is set before or after. Without a reliable channel
// the flag changes nothing, and an unreliable channel added later does not lower the type.
TEST(QornConfig, AcksTypeFollowsReliableChannelsAndTheLongFlag)
{
    struct Case
    {
        std::vector<uint8_t> channels;
        int longFlag; // -1 never set, 0 set before the channels, 1 set after them
        uint32_t acks;
    };
    const Case cases[] = {
        {{QosUnreliable, QosUnreliableSequenced, QosLatestState}, -1, kAcksNone},
        {{QosUnreliable, QosUnreliableSequenced, QosLatestState}, 1, kAcksNone},
        {{QosUnreliable, QosReliable}, -1, kAcks32},
        {{QosReliableSequenced}, 0, kAcks64},
        {{QosUnreliable, QosAllCost}, 1, kAcks64},
        {{QosReliableLatestState, QosUnreliable}, 1, kAcks64},
    };
    for (const Case& c : cases)
    {
        ConnectionConfig config;
        if (c.longFlag == 0)
            config.SetIsAcksLong(true);
        for (size_t i = 0; i < c.channels.size(); ++i)
            EXPECT_EQ(config.AddChannel(c.channels[i]), i);
        if (c.longFlag == 1)
            config.SetIsAcksLong(true);
        EXPECT_EQ(config.AcksType, c.acks);
    }
    // A false flag leaves the type as it was.
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    config.SetIsAcksLong(true);
    config.SetIsAcksLong(false);
    EXPECT_EQ(config.AcksType, kAcks64);
    // The flag and the type can therefore differ: after true and then false the flag reads 0 while
    // the type stays at 64.
    EXPECT_EQ(config.IsAcksLong, 0);
}

TEST(QornConfig, ChannelLimitAndRange)
{
    ConnectionConfig config;
    LogCapture log;
    for (int i = 0; i < 254; ++i)
        ASSERT_EQ(config.AddChannel(QosUnreliable), i);
    // The refused call returns 0, which is also the id of the first channel, so the return value
    // alone does not reveal the refusal. The size and the acks type show that nothing changed,
    // although the channel offered was a reliable one.
    EXPECT_EQ(config.AddChannel(QosReliable), 0);
    EXPECT_EQ(config.GetChannelSize(), 254u);
    EXPECT_EQ(config.AcksType, kAcksNone);
    EXPECT_EQ(config.GetChannel(253), QosUnreliable);
    ConnectionConfig small;
    small.AddChannel(QosReliableFragmented);
    EXPECT_EQ(small.GetChannel(0), QosReliableFragmented);
    // With one channel the highest index is 0, so index 1 yields 0 and the error logged carries
    // both numbers.
    EXPECT_EQ(small.GetChannel(1), 0);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"exceeded channel limit, maximum allowed channels is 255",
                                                                     "Channel num out of range max channel {0} requested channel {1}"}));
}

TEST(QornConfig, PacketSizeBelowTheMinimumIsRefused)
{
    ConnectionConfig config;
    LogCapture log;
    // The minimum of 28 is itself accepted. A refused size leaves the former value, here the
    // default 1500, in place.
    EXPECT_FALSE(config.SetPacketSize(27));
    EXPECT_EQ(config.PacketSize, 1500);
    EXPECT_TRUE(config.SetPacketSize(28));
    EXPECT_EQ(config.PacketSize, 28);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Packet size {27} is too small, min MTU {28}"});
}

// Pins the byte layout that the checksum covers: channel types in order of adding, with no count
// before them, then the fields at fixed widths with the high byte first. A reordered, widened or
// added field changes the checksum of an otherwise equal config.
TEST(QornConfig, ChecksumIsZlibCrcOverTheFieldBytes)
{
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    config.AddChannel(QosUnreliableFragmented);
    // Four different bytes make a wrong byte order visible, which a value such as 0 would hide.
    config.ResendTimeout = 0x01020304;
    const std::vector<uint8_t> expected = {
        3,    1,                                  // channels
        0x05, 0xDC, 0x01, 0xF4,                   // PacketSize 1500, FragmentSize 500
        0x01, 0x02, 0x03, 0x04, 0, 0, 0x07, 0xD0, // ResendTimeout, DisconnectTimeout
        0,    0,    0x07, 0xD0, 0, 0, 0,    10,   // ConnectTimeout, MinUpdateTimeout
        0,    0,    0x01, 0xF4, 0, 0, 0,    100,  // PingTimeout, ReducedPingTimeout
        0,    0,    0x13, 0x88, 0, 0, 0x13, 0x88, // relay intervals
        0,    0,    0,    20,                     // AllCostTimeout
        1,    0,                                  // AcksType, IsAcksLong
    };
    EXPECT_EQ(ConfigChecksumBytes(config), expected);
    EXPECT_EQ(ComputeConfigChecksum(config), crc32(0L, expected.data(), static_cast<uInt>(expected.size())));

    // Built twice: equal; one timeout apart: different.
    ConnectionConfig twin;
    twin.AddChannel(QosReliable);
    twin.AddChannel(QosUnreliableFragmented);
    twin.ResendTimeout = 0x01020304;
    EXPECT_EQ(ComputeConfigChecksum(twin), ComputeConfigChecksum(config));
    // Pointers to members let one loop change a different timeout in each pass.
    uint32_t ConnectionConfig::*timeouts[] = {&ConnectionConfig::DisconnectTimeout, &ConnectionConfig::ConnectTimeout,
                                              &ConnectionConfig::PingTimeout,       &ConnectionConfig::ReducedPingTimeout,
                                              &ConnectionConfig::AllCostTimeout,    &ConnectionConfig::RelayKeepAliveInterval};
    for (auto field : timeouts)
    {
        // A fresh copy per pass keeps the difference to one field. Adding 1 alters bits within a
        // single 32-bit field, and a CRC-32 detects any change that narrow, so the inequality
        // cannot fail by chance collision.
        ConnectionConfig other = twin;
        other.*field += 1;
        EXPECT_NE(ComputeConfigChecksum(other), ComputeConfigChecksum(config));
    }
}

TEST(QornConfig, CopiesReplaceAZeroMinUpdateTimeoutEachTime)
{
    ConnectionConfig zero;
    zero.MinUpdateTimeout = 0;
    zero.AddChannel(QosReliable);
    LogCapture log;
    // The constructor and AddSpecialConnectionConfig each make a copy, and each copy turns the 0
    // into 10 and logs once, giving two errors.
    HostTopology topology(zero, 4);
    EXPECT_EQ(topology.DefaultConfig.MinUpdateTimeout, 10u);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(zero), 1);
    EXPECT_EQ(topology.SpecialConfigs[0].MinUpdateTimeout, 10u);
    EXPECT_EQ(log.Messages(LogType_Error).size(), 2u);
    // The host's copy copies both again; the script's record is untouched.
    zero.MinUpdateTimeout = 0;
    // Writing the fields directly bypasses the replacement, so the zeros remain until CopyForHost
    // makes its own copies.
    topology.DefaultConfig.MinUpdateTimeout = 0;
    topology.SpecialConfigs[0].MinUpdateTimeout = 0;
    const HostTopology host = topology.CopyForHost();
    EXPECT_EQ(host.DefaultConfig.MinUpdateTimeout, 10u);
    EXPECT_EQ(host.SpecialConfigs[0].MinUpdateTimeout, 10u);
    // Two errors come from building the topology and two from CopyForHost, as the capture was not
    // reset between them.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(4, kMinUpdateText));
    EXPECT_EQ(zero.MinUpdateTimeout, 0u);
    // The stored checksum matches the fields after replacement, so it reflects a timeout of 10 and
    // not 0.
    EXPECT_EQ(host.DefaultConfig.ConfigChecksum, ComputeConfigChecksum(host.DefaultConfig));
}

TEST(QornConfig, HostDerivedValues)
{
    ConnectionConfig base;
    base.AddChannel(QosReliable);
    base.AddChannel(QosUnreliable);
    base.AddChannel(QosLatestState);
    ConnectionConfig big;
    big.AddChannel(QosAllCost);
    big.PacketSize = 1800;
    big.MinUpdateTimeout = 7;
    big.RelayRetryInterval = 9000;
    ConnectionConfig wide;
    // Cut to 16 bits this value would be 5 and would displace 7 as the smallest, so the last row
    // also checks that the full width is kept.
    wide.MinUpdateTimeout = 0x10005; // the largest MaxTimeout, not the smallest slot
    wide.PacketSize = 900;

    struct Case
    {
        uint16_t defaults;
        std::vector<const ConnectionConfig*> specials;
        HostDerivedValues expected;
    };
    // The connection count is defaults plus specials plus one, and the extra slot uses the default
    // config's channels. In the second row that is 2 + 1 + 1 = 4 connections and 3 × 3 + 1 = 10
    // channels. The largest timeout is the maximum over configs of MinUpdateTimeout plus a long
    // timeout: 7 + 9000 = 9007 beats 10 + 5000.
    const Case cases[] = {
        {10, {}, {11, 33, 1500, 10 + 5000, 10}},
        {2, {&big}, {4, 3 * 3 + 1, 1800, 7 + 9000, 7}},
        {0, {&big, &wide}, {3, 3 + 1 + 0, 1800, 0x10005 + 5000, 7}},
    };
    for (const Case& c : cases)
    {
        HostTopology topology(base, c.defaults);
        for (const ConnectionConfig* special : c.specials)
            topology.AddSpecialConnectionConfig(*special);
        const HostDerivedValues v = DeriveHostValues(topology.CopyForHost());
        EXPECT_EQ(v.connectionCount, c.expected.connectionCount);
        EXPECT_EQ(v.channelTotal, c.expected.channelTotal);
        EXPECT_EQ(v.largestPacketSize, c.expected.largestPacketSize);
        EXPECT_EQ(v.largestMaxTimeout, c.expected.largestMaxTimeout);
        EXPECT_EQ(v.smallestMinUpdateTimeout, c.expected.smallestMinUpdateTimeout);
    }
}

TEST(QornConfig, SpecialConfigsBeyondTheLimitStillAppend)
{
    ConnectionConfig config;
    HostTopology topology(config, 1);
    // Filling the vector directly reaches the limit without going through
    // AddSpecialConnectionConfig.
    topology.SpecialConfigs.resize(65536);
    LogCapture log;
    // The result is the size after the append, kept in 16 bits: 65537 - 65536 = 1, the same value
    // a first special config gets.
    EXPECT_EQ(topology.AddSpecialConnectionConfig(config), 1); // 65537 truncated
    EXPECT_EQ(topology.SpecialConfigs.size(), 65537u);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"exceeded special config limit, maximum allowed channels is 65535"});
}
} // namespace qorn
