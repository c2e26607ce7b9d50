/*
 * These tests pin the exact bits of the legacy network messages and check that the readers take
 * back what the writers produce. Expected bytes are spelled out by hand, so a change made to a
 * writer and its reader alike still fails here. Output of a writer is copied out with Bytes or
 * Bits, and a Reader wraps such a copy for the way back. Forged or shortened inputs check that
 * counts, lengths and missing fields make a reader answer false.
 */
#include <gtest/gtest.h>

#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"

#include <arpa/inet.h>
#include <string>
#include <vector>

namespace
{
// Takes the bytes in use, so a message that ends inside a byte comes out with its last byte
// padded; compare with Bits where the exact length matters.
std::vector<uint8_t> Bytes(const RakNet::BitStream& s) { return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()); }

// Renders the stream as one character per bit. The stop is the used bit count, not the byte count,
// so padding in the last byte never shows up in an expectation.
std::string Bits(const RakNet::BitStream& s)
{
    std::string out;
    RakNet::BitStream r(s.GetData(), s.GetNumberOfBytesUsed(), false);
    for (size_t i = 0; i < s.GetNumberOfBitsUsed(); ++i)
    {
        bool b = false;
        r.ReadBit(b);
        out += b ? '1' : '0';
    }
    return out;
}

// inet_addr already returns network byte order, which is how binaryAddress is held here; the port
// stays in host order.
RakNet::SystemAddress Address(const char* ip, uint16_t port)
{
    RakNet::SystemAddress a;
    a.binaryAddress = inet_addr(ip);
    a.port = port;
    return a;
}

// A stream over bytes, for reading what a test wrote by hand.
struct Reader
{
    // The stream reads straight from the member vector without copying it, so a Reader has to
    // outlive every read made through it.
    explicit Reader(std::vector<uint8_t> b) : bytes(std::move(b)), stream(bytes.data(), bytes.size(), false) {}
    // Must stay declared before stream: members are initialised in declaration order, and stream
    // takes its pointer and size from this vector.
    std::vector<uint8_t> bytes;
    RakNet::BitStream stream;
};
} // namespace

TEST(LegacyMessages, PacketIdentifierTakesTheByteAfterATimestampOnlyWhenOneFollows)
{
    // 27 is the timestamp number, eight time bytes follow, and the message's own number 128 sits
    // at index 9. Cutting the last byte leaves nine bytes, so the answer falls back to the first
    // byte, 27.
    const std::vector<uint8_t> ten = {27, 0, 0, 0, 0, 0, 0, 0, 9, 128};
    const std::vector<uint8_t> nine(ten.begin(), ten.begin() + 9);
    const std::vector<uint8_t> plain = {131, 0, 0, 0, 1};
    EXPECT_EQ(GetPacketIdentifier(ten.data(), ten.size()), 128);
    EXPECT_EQ(GetPacketIdentifier(nine.data(), nine.size()), 27);
    EXPECT_EQ(GetPacketIdentifier(plain.data(), plain.size()), 131);
    // The pointer is valid but the length is 0, so the 131 it points at must not be looked at.
    EXPECT_EQ(GetPacketIdentifier(plain.data(), 0), 0);
}

TEST(LegacyMessages, EngineMessageByteTables)
{
    RakNet::BitStream init;
    WriteServerInit(init, ServerInitMessage{0, 7, 50, {3, 4}});
    // After the number come the version 1, server player 0, client player 7, batch size 50, the
    // count 2 and the two batches 3 and 4, each in four bytes.
    EXPECT_EQ(Bytes(init),
              (std::vector<uint8_t>{129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 50, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}));

    RakNet::BitStream remove;
    WriteRemoveRPCs(remove, RemoveRPCsMessage{-1, NetworkViewID::AllocatedID(5), 0x80000001u});
    std::vector<uint8_t> removeBytes = Bytes(remove);
    // One byte of number, four of player, two for the view ID and four of group mask: a small
    // allocated ID such as 5 needs only 16 bits.
    ASSERT_EQ(removeBytes.size(), 1u + 4 + 2 + 4);
    EXPECT_EQ(std::vector<uint8_t>(removeBytes.begin(), removeBytes.begin() + 5), (std::vector<uint8_t>{130, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(removeBytes.end() - 4, removeBytes.end()), (std::vector<uint8_t>{0x80, 0, 0, 1}));

    RakNet::BitStream client;
    WriteClientInit(client);
    EXPECT_EQ(Bytes(client), (std::vector<uint8_t>{131, 0, 0, 0, 1}));

    RakNet::BitStream proxy;
    WriteProxyClientInit(proxy, ProxyClientInitMessage{Address("10.1.2.3", 0x1234), "pw", true, true});
    // 132, version, the complemented address and port, a present text "pw",
    // the NAT bit and the trailing 1, the last three not byte-aligned.
    std::string expected = "10000100"
                           "00000000000000000000000000000001"
                           "11110101"
                           "11111110"
                           "11111101"
                           "11111100"
                           "0001001000110100"
                           "1" +
                           std::string("00000000000000000000000000000010") +
                           "01110000"
                           "01110111"
                           "1"
                           "00000000000000000000000000000001";
    EXPECT_EQ(Bits(proxy), expected);

    RakNet::BitStream relay;
    WriteProxyRelayRequest(relay);
    EXPECT_EQ(Bytes(relay), (std::vector<uint8_t>{136, 0, 0, 0, 1}));

    RakNet::BitStream test;
    WritePublicAddressTest(test, 25000);
    // The local port is sent as a full 32-bit integer: 25000 is 0x61A8, preceded by two zero
    // bytes.
    EXPECT_EQ(Bytes(test), (std::vector<uint8_t>{253, 0, 0, 0x61, 0xA8}));
}

TEST(LegacyMessages, StateHeaderCarriesTimeNumberAndView)
{
    for (bool initial : {false, true})
    {
        RakNet::BitStream out;
        WriteStateHeader(out, initial, 0x0102030405060708ull, NetworkViewID::AllocatedID(9));
        std::vector<uint8_t> bytes = Bytes(out);
        // One byte of timestamp number, eight of time, one of message number and at least two of
        // view ID make twelve.
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
                  (std::vector<uint8_t>{27, 1, 2, 3, 4, 5, 6, 7, 8, uint8_t(initial ? 128 : 127)}));
        EXPECT_EQ(GetPacketIdentifier(bytes.data(), bytes.size()), initial ? 128 : 127);

        Reader in(bytes);
        StateHeader header;
        ASSERT_TRUE(ReadStateHeader(in.stream, header));
        EXPECT_EQ(header.number, initial ? 128 : 127);
        // The wire carries whole milliseconds while the header reports seconds, hence the division
        // by 1000.
        EXPECT_DOUBLE_EQ(header.timestamp, static_cast<double>(0x0102030405060708ull) / 1000.0);
        EXPECT_EQ(header.view, NetworkViewID::AllocatedID(9));
    }
    NetworkViewID view = NetworkViewID::AllocatedID(3);
    // Without the leading 27 the first byte is the message number itself, and the timestamp has to
    // keep its -1.
    RakNet::BitStream untimed;
    untimed.Write(uint8_t{127});
    view.Write(untimed);
    Reader in(Bytes(untimed));
    StateHeader header;
    ASSERT_TRUE(ReadStateHeader(in.stream, header));
    EXPECT_EQ(header.timestamp, -1.0);

    // Three ways to fail: a number that is no state message, a timestamp with nothing after its
    // eight bytes, and a view ID cut off after one byte.
    for (std::vector<uint8_t> bad :
         {std::vector<uint8_t>{129, 0, 0}, std::vector<uint8_t>{27, 0, 0, 0, 0, 0, 0, 0, 1}, std::vector<uint8_t>{127, 0x80}})
    {
        Reader r(bad);
        EXPECT_FALSE(ReadStateHeader(r.stream, header)) << int(bad[0]);
    }
}

TEST(LegacyMessages, AddressesAreComplementedBytesInNetworkOrderAndAPort)
{
    RakNet::BitStream out;
    WriteLegacyAddress(out, Address("127.0.0.1", 25000));
    // 127 becomes 0x80, each 0 becomes 0xFF and 1 becomes 0xFE; the port 25000 follows as it is.
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0x80, 0xFF, 0xFF, 0xFE, 0x61, 0xA8}));
    Reader in(Bytes(out));
    RakNet::SystemAddress back;
    ASSERT_TRUE(ReadLegacyAddress(in.stream, back));
    EXPECT_EQ(back, Address("127.0.0.1", 25000));
    // Five bytes hold the address but only half of the port.
    Reader shortIn({0x80, 0xFF, 0xFF, 0xFE, 0x61});
    EXPECT_FALSE(ReadLegacyAddress(shortIn.stream, back));
}

TEST(LegacyMessages, TextsArePresenceBitLengthAndBytes)
{
    RakNet::BitStream absent;
    WriteLegacyText(absent, nullptr);
    EXPECT_EQ(Bits(absent), "0");

    std::string text = "ab";
    RakNet::BitStream present;
    WriteLegacyText(present, &text);
    EXPECT_EQ(Bits(present), "1"
                             "00000000000000000000000000000010"
                             "01100001"
                             "01100010");
    // The text takes 1 + 32 + 16 = 49 bits, so the copy has seven bytes and the reader must leave
    // the last seven bits alone.
    Reader in(Bytes(present));
    std::string back;
    bool isPresent = false;
    ASSERT_TRUE(ReadLegacyText(in.stream, back, isPresent));
    EXPECT_TRUE(isPresent);
    EXPECT_EQ(back, "ab");

    // A length beyond the bytes that follow is refused before it is allocated.
    RakNet::BitStream lying;
    // Claims nearly 4 GB of text with three bytes behind it.
    lying.Write1();
    lying.Write(uint32_t{0xFFFFFFF0u});
    lying.WriteBytes("abc", 3);
    Reader lie(Bytes(lying));
    EXPECT_FALSE(ReadLegacyText(lie.stream, back, isPresent));
    // back still held "ab" from the read above, so a refused read has to empty it too.
    EXPECT_TRUE(back.empty());
}

TEST(LegacyMessages, ServerInitRefusesCountsAndBatchesThePeerCannotBackUp)
{
    RakNet::BitStream good;
    WriteServerInit(good, ServerInitMessage{0, 2, 50, {1, 2}});
    Reader in(Bytes(good));
    uint8_t number = 0;
    // ReadServerInit starts after the message number, so the number is taken off first.
    in.stream.Read(number);
    ServerInitMessage back;
    ASSERT_TRUE(ReadServerInit(in.stream, back));
    EXPECT_EQ(back.serverPlayer, 0);
    EXPECT_EQ(back.clientPlayer, 2);
    EXPECT_EQ(back.batchSize, 50u);
    EXPECT_EQ(back.batches, (std::vector<uint32_t>{1, 2}));

    struct Case
    {
        const char* what;
        uint32_t batchSize;
        uint32_t count;
        std::vector<uint32_t> batches;
    };
    // Batch n covers the IDs n * 50 to n * 50 + 49. The division drops an incomplete batch at the
    // top of the range, so the next batch would start at 536870900 and end past the largest ID.
    const uint32_t lastBatch = (NetworkViewID::kMaxAllocatedID + 1) / 50 - 1; // its last ID is 536870899
    // Each row breaks one rule and keeps the other fields plausible, so a failure points at the
    // check that is missing.
    const Case cases[] = {
        {"count beyond the stream", 50, 0x7FFFFFFFu, {1}},
        {"count one past the batches", 50, 3, {1, 2}},
        {"batch size 0", 0, 1, {1}},
        {"batch past the ID range", 50, 1, {lastBatch + 1}},
    };
    for (const Case& c : cases)
    {
        RakNet::BitStream s;
        // Written by hand from the version on, since WriteServerInit takes its count from the
        // vector and could not state a false one.
        s.Write(int32_t{1});
        s.Write(int32_t{0});
        s.Write(int32_t{2});
        s.Write(c.batchSize);
        s.Write(c.count);
        for (uint32_t b : c.batches)
            s.Write(b);
        Reader r(Bytes(s));
        ServerInitMessage m;
        EXPECT_FALSE(ReadServerInit(r.stream, m)) << c.what;
    }
    EXPECT_TRUE(IsBatchEncodable(lastBatch, 50));
    EXPECT_FALSE(IsBatchEncodable(lastBatch + 1, 50));
}

TEST(LegacyMessages, BatchesForTheMinimumOfAllocatableViewIDs)
{
    struct Case
    {
        int32_t minimum;
        uint32_t batches;
    };
    // The division by 50 rounds up: 100 needs two batches and 101 needs three. 0 and -7 count as 1
    // and still give one batch.
    for (Case c : {Case{100, 2}, Case{101, 3}, Case{50, 1}, Case{51, 2}, Case{1, 1}, Case{0, 1}, Case{-7, 1}})
        EXPECT_EQ(BatchesForMinimum(c.minimum, 50), c.batches) << c.minimum;
}

TEST(LegacyMessages, InternalRPCParametersAreThePlainForms)
{
    InstantiateParameters p;
    p.group = 3;
    p.prefab[0] = 0x11111111u;
    p.prefab[3] = 0xFFFFFFFFu;
    p.componentIndex = 2;
    p.position = Vector3f(1, 2, 3);
    p.rotation = Quaternionf(0, 0, 0, 1);
    // 51 and 52 fit in 16 bits and 100000 does not, so the list mixes view IDs of different
    // widths.
    p.views = {NetworkViewID::AllocatedID(51), NetworkViewID::AllocatedID(52), NetworkViewID::AllocatedID(100000)};
    RakNet::BitStream out;
    ASSERT_TRUE(WriteInstantiate(out, p));
    std::vector<uint8_t> bytes = Bytes(out);
    // Group, four GUID words, the byte, seven floats, then the count.
    const std::vector<uint8_t> head = {0, 0, 0, 3,    0x11, 0x11, 0x11, 0x11, 0,    0,    0, 0, 0,
                                       0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2,    0x3F, 0x80, 0, 0};
    // Group 4, GUID 16, component 1, seven floats 28 and the count 4 add up to 53 bytes, which
    // puts the count at offset 49. The expected head ends with 1.0f, the x of the position.
    ASSERT_GT(bytes.size(), 4 + 16 + 1 + 28 + 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 49, bytes.begin() + 53), (std::vector<uint8_t>{0, 0, 0, 3}));

    Reader in(bytes);
    InstantiateParameters back;
    ASSERT_TRUE(ReadInstantiate(in.stream, back));
    EXPECT_EQ(back.group, 3);
    EXPECT_EQ(back.prefab[3], 0xFFFFFFFFu);
    EXPECT_EQ(back.componentIndex, 2);
    EXPECT_EQ(back.position, Vector3f(1, 2, 3));
    EXPECT_EQ(back.views, p.views);

    // A view count the stream cannot hold, or a negative one, is refused.
    for (int32_t count : {-1, 4, 0x40000000})
    {
        // Only the count is overwritten; the three real IDs stay behind it. 4 is one more than is
        // there. 0x40000000 times 16 bits is 2^34, which would wrap to 0 in 32-bit arithmetic and
        // slip past a check done in that width.
        std::vector<uint8_t> forged = bytes;
        forged[49] = uint8_t(uint32_t(count) >> 24);
        forged[50] = uint8_t(uint32_t(count) >> 16);
        forged[51] = uint8_t(uint32_t(count) >> 8);
        forged[52] = uint8_t(count);
        Reader r(forged);
        InstantiateParameters m;
        EXPECT_FALSE(ReadInstantiate(r.stream, m)) << count;
        // Never more IDs than 16-bit ones the stream could hold.
        EXPECT_LE(m.views.size(), 4u);
    }

    // One past the largest ID that can be carried, so the refusal must come from the writer.
    InstantiateParameters tooLarge;
    tooLarge.views = {NetworkViewID::AllocatedID(NetworkViewID::kMaxAllocatedID + 1)};
    RakNet::BitStream refused;
    EXPECT_FALSE(WriteInstantiate(refused, tooLarge));

    RakNet::BitStream batch;
    WriteViewIDBatch(batch, 7);
    EXPECT_EQ(Bytes(batch), (std::vector<uint8_t>{0, 0, 0, 7}));
    RakNet::BitStream destroy;
    ASSERT_TRUE(WriteDestroy(destroy, NetworkViewID::SceneID(4)));
    Reader d(Bytes(destroy));
    NetworkViewID destroyed;
    ASSERT_TRUE(ReadDestroy(d.stream, destroyed));
    EXPECT_EQ(destroyed, NetworkViewID::SceneID(4));
}

TEST(LegacyMessages, RPCEnvelopeForEveryMode)
{
    const NetworkViewID view = NetworkViewID::AllocatedID(5);
    RakNet::BitStream idOnly;
    // The ID's bits are taken from its own writer, so this test fixes the envelope without also
    // fixing the ID encoding.
    view.Write(idOnly);
    const std::string idBits = Bits(idOnly);
    struct Case
    {
        uint8_t mode;
        bool relay;
        int32_t target;
        std::string tail;
    };
    // The tail is three bits of mode; mode 3 alone adds a relay bit, and a set relay bit adds a
    // 32-bit target.
    const Case cases[] = {
        {0, false, -1, "000"},
        {1, false, -1, "001"},
        {2, false, -1, "010"},
        {3, false, -1, "0110"},
        {3, true, 9,
         "0111"
         "00000000000000000000000000001001"},
        {4, false, -1, "100"},
        {5, false, -1, "101"},
        {6, false, -1, "110"},
    };
    for (const Case& c : cases)
    {
        RakNet::BitStream out;
        ASSERT_TRUE(WriteRPCEnvelope(out, RPCEnvelope{view, c.mode, c.relay, c.target}));
        EXPECT_EQ(Bits(out), idBits + c.tail) << int(c.mode);
        Reader in(Bytes(out));
        RPCEnvelope back;
        ASSERT_TRUE(ReadRPCEnvelope(in.stream, back));
        EXPECT_EQ(back.view, view);
        EXPECT_EQ(back.mode, c.mode);
        EXPECT_EQ(back.relay, c.relay);
        EXPECT_EQ(back.target, c.target);
    }
    // Mode 3 asking for a relay without its target is short.
    RakNet::BitStream cut;
    // The ID's 16 bits, mode, relay bit and 20 zeros fill exactly five bytes, so no padding can
    // stand in for the 12 target bits that are lacking.
    view.Write(cut);
    cut.WriteBits(3, 3);
    cut.Write1();
    cut.WriteBits(0, 20);
    RakNet::BitStream copy(cut.GetData(), cut.GetNumberOfBytesUsed(), true);
    RPCEnvelope back;
    EXPECT_FALSE(ReadRPCEnvelope(copy, back));
}

TEST(LegacyMessages, ConnectionAttemptFailureTexts)
{
    struct Case
    {
        uint8_t message;
        bool fromProxy;
        const char* begins;
    };
    const Case cases[] = {
        {15, false, "The connection request to %s failed."},
        {16, false, "Failed to connect to %s because this system is already connected."},
        {18, false, "The system we attempted to connect to is not accepting new connections."},
        {21, false, "We preset an RSA public key"},
        {22, false, "We are banned from the system"},
        {23, false, "The remote system is using a password"},
        {23, true, "The proxy server is using a password"},
    };
    for (const Case& c : cases)
    {
        const char* text = ConnectionAttemptFailureText(c.message, c.fromProxy);
        ASSERT_NE(text, nullptr) << int(c.message);
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // rest of each text is left open.
        EXPECT_EQ(std::string(text).rfind(c.begins, 0), 0u) << text;
    }
    // Numbers around and between the handled ones must give null, not a neighbour's text.
    for (uint8_t other : {1, 11, 14, 17, 19, 20, 26, 28, 127, 200})
        EXPECT_EQ(ConnectionAttemptFailureText(other, false), nullptr) << int(other);
}
