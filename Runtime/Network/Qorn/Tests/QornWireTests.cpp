/*
 * Pins the byte layout of Qorn packets by writing filled-in headers and messages, comparing the
 * output with literal byte arrays, and reading those bytes back. The refusal tests feed damaged
 * input and check the returned result and, in most cases, the exact console text, which
 * ConsoleCapture gathers between its construction and Finish. The tests share nothing but
 * constants, so they can run in any order. Byte order differs between fields, and the literal
 * arrays catch a changed order even when writer and reader change together.
 */
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornConfig.h"
#include "Runtime/Network/Qorn/QornWire.h"
#include "TestSupport/ConsoleCapture.h"

#include <string>
#include <vector>

namespace qorn
{
namespace
{
using Bytes = std::vector<uint8_t>;

// The {7} is the connection id that the tests using this text pass in; a call with another id
// needs its own expected string.
const char kNotWellFormed7[] = "Warning: this packet is not well formed. Possible hack attack, connection will be closed. Connection {7}\n";
} // namespace

TEST(QornWire, UserPacketHeadersInAllThreeAckForms)
{
    UserPacketHeader header;
    header.connectionId = 0x0102;
    header.packetId = 0xA0B0;
    header.sessionId = 0x1235;
    header.ackBase = 0xFFFE;
    // Eight distinct bytes, so the expected arrays reveal both the byte order and which half of
    // the mask the short form keeps.
    header.ackMask = 0x8877665544332211ull;
    struct Case
    {
        uint32_t acks;
        Bytes bytes;
    };
    // The connection, packet and session ids take 6 bytes, high byte first. kAcks32 adds the
    // 2-byte base and the low half of the mask, 0x44332211, high byte first, for 12 bytes. kAcks64
    // adds the base and the whole mask low byte first, for 16. The two mask forms therefore run in
    // opposite byte orders.
    const Case cases[] = {
        {kAcksNone, {0x01, 0x02, 0xA0, 0xB0, 0x12, 0x35}},
        {kAcks32, {0x01, 0x02, 0xA0, 0xB0, 0x12, 0x35, 0xFF, 0xFE, 0x44, 0x33, 0x22, 0x11}},
        {kAcks64, {0x01, 0x02, 0xA0, 0xB0, 0x12, 0x35, 0xFF, 0xFE, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
    };
    const std::vector<uint8_t> channels = {QosUnreliable};
    for (const Case& c : cases)
    {
        uint8_t out[16] = {};
        ASSERT_EQ(WriteUserPacketHeader(out, header, c.acks), c.bytes.size());
        EXPECT_EQ(UserPacketHeaderSize(c.acks), c.bytes.size());
        EXPECT_EQ(Bytes(out, out + c.bytes.size()), c.bytes);
        UserPacketHeader read;
        std::vector<ReceivedMessage> messages;
        // A packet that ends right after its header is valid and yields no messages. The id passed
        // here is 1 while the bytes hold 0x0102, and the result is still Ok, so the reader does
        // not compare the two.
        ASSERT_EQ(ReadUserPacket(c.bytes.data(), c.bytes.size(), 1, c.acks, channels, read, messages), PacketReadResult::Ok);
        EXPECT_EQ(read.packetId, header.packetId);
        EXPECT_EQ(read.sessionId, header.sessionId);
        EXPECT_EQ(read.ackBase, c.acks == kAcksNone ? 0 : header.ackBase);
        // The cast keeps the low 32 bits, 0x44332211, which is all that the kAcks32 form carries.
        const uint64_t mask = c.acks == kAcks64 ? header.ackMask : c.acks == kAcks32 ? uint32_t(header.ackMask) : 0;
        EXPECT_EQ(read.ackMask, mask);
        EXPECT_TRUE(messages.empty());
    }
}

TEST(QornWire, MessageHeadersOfEveryQosType)
{
    MessageHeader header;
    header.channel = 4;
    header.length = 0x0123;
    header.reliableId = 0xBEEF;
    header.fragmentId = 9;
    header.fragmentIndex = 2;
    header.fragmentCount = 5;
    header.sequence = 0x77;
    struct Case
    {
        uint8_t qos;
        Bytes bytes;
    };
    // Channel takes one byte and length two, high byte first. A reliable id adds two bytes, then
    // come either fragment id, index and count or a one-byte sequence. The longest form is
    // QosReliableFragmented with 1 + 2 + 2 + 3 = 8 bytes, which sets the size of the out buffer
    // below.
    const Case cases[] = {
        {QosUnreliable, {4, 0x01, 0x23}},
        {QosUnreliableFragmented, {4, 0x01, 0x23, 9, 2, 5}},
        {QosUnreliableSequenced, {4, 0x01, 0x23, 0x77}},
        {QosReliable, {4, 0x01, 0x23, 0xBE, 0xEF}},
        {QosReliableFragmented, {4, 0x01, 0x23, 0xBE, 0xEF, 9, 2, 5}},
        {QosReliableSequenced, {4, 0x01, 0x23, 0xBE, 0xEF, 0x77}},
        {QosLatestState, {4, 0x01, 0x23, 0x77}},
        {QosReliableLatestState, {4, 0x01, 0x23, 0xBE, 0xEF, 0x77}},
        {QosAllCost, {4, 0x01, 0x23, 0xBE, 0xEF}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.qos));
        uint8_t out[8] = {};
        ASSERT_EQ(WriteMessageHeader(out, header, c.qos), c.bytes.size());
        EXPECT_EQ(GetQosDescriptor(c.qos).headerSize, c.bytes.size());
        EXPECT_EQ(Bytes(out, out + c.bytes.size()), c.bytes);
        MessageHeader read;
        // The length field says 0x0123, or 291 bytes, yet the read succeeds on the header alone:
        // this function checks only that the header fits. Comparing the length with the bytes that
        // follow is left to ReadUserPacket.
        ASSERT_TRUE(ReadMessageHeader(c.bytes.data(), c.bytes.size(), c.qos, read));
        EXPECT_FALSE(ReadMessageHeader(c.bytes.data(), c.bytes.size() - 1, c.qos, read));
        // Read again so that the checks below see the result of a successful call, whatever the
        // refused one left in read.
        ASSERT_TRUE(ReadMessageHeader(c.bytes.data(), c.bytes.size(), c.qos, read));
        EXPECT_EQ(read.length, header.length);
        const uint8_t flags = GetQosDescriptor(c.qos).flags;
        EXPECT_EQ(read.reliableId, (flags & kQosReliable) ? header.reliableId : 0);
        EXPECT_EQ(read.fragmentCount, (flags & kQosFragmented) ? header.fragmentCount : 0);
        // A fragmented type is expected to give sequence 0 whatever its other flags are, because
        // the fragment fields take that place in the header.
        EXPECT_EQ(read.sequence, (flags & kQosFragmented) == 0 && (flags & (kQosLatestState | kQosSequenced)) ? header.sequence : 0);
    }
    // The combined flag is bit 15 of the length field.
    header.combined = true;
    // The largest length that fits beside the flag: 0x7FFF with bit 15 set is 0xFFFF, so the
    // reader has to mask the flag off to get the length back.
    header.length = 0x7FFF;
    uint8_t out[5];
    WriteMessageHeader(out, header, QosReliable);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0xFF);
    MessageHeader read;
    ASSERT_TRUE(ReadMessageHeader(out, 5, QosReliable, read));
    EXPECT_TRUE(read.combined);
    EXPECT_EQ(read.length, 0x7FFF);
}

TEST(QornWire, UserPacketMessagesAndTheirArrivalChecks)
{
    // The index is the channel number and the value its QoS type. Channels 0, 1 and 2 have message
    // headers of 3, 5 and 6 bytes, and 3 is the first number without a channel.
    const std::vector<uint8_t> channels = {QosUnreliable, QosReliable, QosUnreliableFragmented};
    const Bytes header = {0, 7, 0, 1, 0, 3, 0, 5, 0, 0, 0, 1}; // acks 32
    struct Case
    {
        const char* name;
        Bytes messages;
        PacketReadResult result;
        size_t count;
        std::string console;
    };
    // The length counts the message header as well as the payload. In the first case 5 is 3 + 2
    // bytes and 6 is 5 + 1. A length of 4 on channel 1 is refused because its header alone takes
    // 5, and 8 is refused where 7 bytes remain.
    const Case cases[] = {
        {"two messages", {0, 0, 5, 'a', 'b', 1, 0, 6, 0, 9, 'c'}, PacketReadResult::Ok, 2, ""},
        {"exactly the rest", {2, 0, 7, 1, 0, 1, 'z'}, PacketReadResult::Ok, 1, ""},
        {"one byte more", {2, 0, 8, 1, 0, 1, 'z'}, PacketReadResult::NotWellFormed, 0, kNotWellFormed7},
        {"below the header", {1, 0, 4, 0, 9}, PacketReadResult::NotWellFormed, 0, kNotWellFormed7},
        {"zero length", {0, 0, 0, 0, 0, 0}, PacketReadResult::NotWellFormed, 0, kNotWellFormed7},
        {"header cut", {0, 0}, PacketReadResult::NotWellFormed, 0, kNotWellFormed7},
        {"after a good one",
         {0, 0, 3, 3, 0, 3},
         PacketReadResult::NonExistingChannel,
         1,
         "Warning: Received packet contains message for non-existing channel. Possible hack attack, connection will be closed. Connection {7}, "
         "channel {3}\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes packet = header;
        packet.insert(packet.end(), c.messages.begin(), c.messages.end());
        UserPacketHeader read;
        std::vector<ReceivedMessage> messages;
        ConsoleCapture console;
        EXPECT_EQ(ReadUserPacket(packet.data(), packet.size(), 7, kAcks32, channels, read, messages), c.result);
        EXPECT_EQ(console.Finish(), c.console);
        // Messages read before the failure stay in the vector. The last case starts with length 3
        // on channel 0, a valid message with no payload, so the count is 1 despite the error.
        // Callers must go by the result, not by whether messages is empty.
        EXPECT_EQ(messages.size(), c.count);
    }

    // The payloads of the first case.
    Bytes packet = header;
    packet.insert(packet.end(), {0, 0, 5, 'a', 'b', 1, 0, 6, 0, 9, 'c'});
    UserPacketHeader read;
    std::vector<ReceivedMessage> messages;
    ASSERT_EQ(ReadUserPacket(packet.data(), packet.size(), 7, kAcks32, channels, read, messages), PacketReadResult::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(messages[0].payload), messages[0].payloadSize), "ab");
    EXPECT_EQ(messages[1].header.reliableId, 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(messages[1].payload), messages[1].payloadSize), "c");

    // Too short for the 64-bit acknowledgement fields.
    ConsoleCapture console;
    // The 12 bytes suffice for kAcks32, but kAcks64 needs 16. This has its own result and warning,
    // separate from the malformed message cases.
    EXPECT_EQ(ReadUserPacket(header.data(), header.size(), 7, kAcks64, channels, read, messages), PacketReadResult::TooShortForAcks);
    EXPECT_EQ(console.Finish(), "Warning: received packet too short to hold regular acks, connection {7} will be closed\n");
}

TEST(QornWire, CombinedSubMessagesWithOneAndTwoBytePrefixes)
{
    const Bytes a = {'x', 'y', 'z'};
    const Bytes b(300, 'q');
    struct Case
    {
        uint16_t maxCombined;
        std::vector<Bytes> parts;
        Bytes start; // the first bytes written
    };
    // The prefix width follows maxCombined, not the size of the part: one byte up to 255, two
    // bytes with the high one first from 256. So the 3-byte part is prefixed with 0, 3 in the last
    // case, and 300 becomes 0x01, 0x2C. Writer and reader must use the same maxCombined or the
    // split goes wrong.
    const Case cases[] = {
        {100, {a, a}, {3, 'x', 'y', 'z', 3}},
        {255, {a}, {3, 'x'}},
        {256, {a, b}, {0, 3, 'x', 'y', 'z', 0x01, 0x2C}},
    };
    for (const Case& c : cases)
    {
        Bytes combined;
        for (const Bytes& part : c.parts)
            AppendCombinedSubMessage(combined, part.data(), part.size(), c.maxCombined);
        EXPECT_EQ(Bytes(combined.begin(), combined.begin() + c.start.size()), c.start);
        std::vector<SubMessage> split;
        ASSERT_TRUE(SplitCombinedMessage(combined.data(), combined.size(), c.maxCombined, 7, split));
        ASSERT_EQ(split.size(), c.parts.size());
        for (size_t i = 0; i < split.size(); ++i)
            EXPECT_EQ(Bytes(split[i].data, split[i].data + split[i].size), c.parts[i]);
    }
}

TEST(QornWire, CombinedLengthsRunningPastTheMessageAreRefused)
{
    const Bytes cases[] = {
        {3, 'a', 'b'},    // one byte short
        {1, 'a', 9, 'b'}, // the second runs past
        {0},              // empty sub-message
    };
    for (const Bytes& payload : cases)
    {
        std::vector<SubMessage> split;
        ConsoleCapture console;
        EXPECT_FALSE(SplitCombinedMessage(payload.data(), payload.size(), 100, 7, split));
        EXPECT_EQ(console.Finish(), kNotWellFormed7);
    }
    // A two-byte prefix cut in half.
    const Bytes half = {0, 2, 'a', 'b', 0};
    // The limit of 300 selects two-byte prefixes. After the first part, 2 bytes long, a single
    // byte remains, too little for another prefix.
    std::vector<SubMessage> split;
    ConsoleCapture console;
    EXPECT_FALSE(SplitCombinedMessage(half.data(), half.size(), 300, 7, split));
    EXPECT_EQ(console.Finish(), kNotWellFormed7);
}

TEST(QornWire, SystemMessagesFieldByField)
{
    SystemHeader header;
    header.packetId = 0x1122;
    header.sessionId = 0x3345;
    header.senderConnectionId = 0x0003;
    header.receiverConnectionId = 0x0004;

    ConnectRequest connect;
    connect.header = header;
    connect.checksum = 0xA1B2C3D4;
    uint8_t out[32] = {};
    ASSERT_EQ(WriteConnectRequest(out, connect), 19u);
    // The common header takes 11 bytes: two zero bytes, the message type, then packet, session,
    // sender and receiver ids, high byte first. Four version bytes and the checksum bring it to
    // 19. The checksum goes low byte first, unlike the ids.
    EXPECT_EQ(Bytes(out, out + 19), (Bytes{0, 0, 1, 0x11, 0x22, 0x33, 0x45, 0, 3, 0, 4, 0x00, 0x01, 0x00, 0x01, 0xD4, 0xC3, 0xB2, 0xA1}));
    ConnectRequest readConnect;
    ASSERT_TRUE(ReadConnectRequest(out, 19, readConnect));
    EXPECT_EQ(readConnect.checksum, connect.checksum);
    EXPECT_EQ(readConnect.version, kProtocolVersion);
    EXPECT_FALSE(ReadConnectRequest(out, 18, readConnect));

    DisconnectMessage disconnect;
    disconnect.header = header;
    disconnect.header.packetId = 0;
    disconnect.reason = 10;
    ASSERT_EQ(WriteDisconnect(out, disconnect), 16u);
    // The four bytes after the header are the reverse of those in the connect request, so the two
    // messages cannot share one routine for them. The reason takes one byte: 11 + 4 + 1 = 16.
    EXPECT_EQ(Bytes(out, out + 16), (Bytes{0, 0, 3, 0, 0, 0x33, 0x45, 0, 3, 0, 4, 0x01, 0x00, 0x01, 0x00, 10}));
    DisconnectMessage readDisconnect;
    ASSERT_TRUE(ReadDisconnect(out, 16, readDisconnect));
    EXPECT_EQ(readDisconnect.reason, 10);

    PingMessage ping;
    ping.header = header;
    ping.sentTime = 0x01020304;
    ping.lastReceivedTime = 0x05060708;
    ping.delay = 0x0000090A;
    ping.overflowDrop = 12;
    ping.networkDrop = 34;
    ping.receiverSessionId = 0x5567;
    ASSERT_EQ(WritePing(out, ping), 27u);
    // The three times are four bytes each, high byte first, followed by two one-byte drop counts.
    // The receiver session id comes last with its low byte first, although the session id in the
    // header has its high byte first.
    EXPECT_EQ(Bytes(out, out + 27),
              (Bytes{0, 0, 4, 0x11, 0x22, 0x33, 0x45, 0, 3, 0, 4, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 9, 10, 12, 34, 0x67, 0x55}));
    PingMessage readPing;
    ASSERT_TRUE(ReadPing(out, 27, readPing));
    EXPECT_EQ(readPing.header.sessionId, 0x3345);
    EXPECT_EQ(readPing.receiverSessionId, 0x5567);
    EXPECT_EQ(readPing.delay, 0x090Au);
    EXPECT_EQ(readPing.networkDrop, 34);
    // A ping must be exactly 27 bytes, so one byte more is refused as well. Both sizes stay inside
    // the 32-byte out buffer.
    for (size_t size : {26u, 28u})
    {
        ConsoleCapture console;
        EXPECT_FALSE(ReadPing(out, size, readPing));
        EXPECT_EQ(console.Finish(), "Warning: malformed ping received\n");
    }
}

TEST(QornWire, DatagramClassification)
{
    struct Case
    {
        Bytes bytes;
        DatagramKind kind;
        std::string console;
    };
    // Connection id 0 marks a system packet, and user ids must be below the limit of 6 passed in,
    // so 5 passes and 6 does not. 0xFFFF has to be compared as unsigned, since as -1 it would
    // pass. The system size check is only a minimum that depends on the type: type 1 passes with
    // 12 bytes though a full connect request has 19, so the message readers still need their own
    // size checks.
    const Case cases[] = {
        {{0, 1, 0, 0, 0}, DatagramKind::Dropped, "Warning: Received packet has size less than Packet header, possible hack attack\n"},
        {{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         DatagramKind::Dropped,
         "Warning: received system packet has size less than system message header, possible hack attack\n"},
        {{0, 0, 6, 0, 0, 0, 0, 0, 0, 0}, DatagramKind::System, ""},
        {{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DatagramKind::System, ""},
        {{0, 5, 0, 0, 0, 0}, DatagramKind::User, ""},
        {{0, 6, 0, 0, 0, 0}, DatagramKind::Dropped, "Warning: wrong connectionId in received user packet\n"},
        {{0xFF, 0xFF, 0, 0, 0, 0}, DatagramKind::Dropped, "Warning: wrong connectionId in received user packet\n"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        EXPECT_EQ(ClassifyDatagram(c.bytes.data(), c.bytes.size(), 6), c.kind);
        EXPECT_EQ(console.Finish(), c.console);
    }
}
} // namespace qorn
