/*
 * Exercises StatePacker in both directions: the same Serialize calls write values to a bit stream
 * or read them back, depending on the last constructor argument. With a state vector, each value
 * is compared with the bytes of a previous state, only differences are sent in full, and the new
 * state is collected for the next comparison. Sender and receiver must make the same calls in the
 * same order against equal previous bytes, since the stream carries no field names. The tests
 * check bit counts, the collected states, and what is left in a value when bits are missing.
 */
#include <gtest/gtest.h>

#include "Runtime/Network/Legacy/Identifiers/StatePacker.h"
#include "TestSupport/LogCapture.h"

#include <cstring>
#include <vector>

namespace
{
struct State
{
    bool flag = false;
    uint8_t byte = 0;
    int16_t shortValue = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    Vector3f position{0, 0, 0};
    Quaternionf rotation{0, 0, 0, 1};
    NetworkViewID view;
    VelkaStr name;

    // Serves both writing and reading, so the two sides cannot differ in field order. Adding or
    // moving a field also changes the byte and bit totals the round-trip test expects.
    void Serialize(StatePacker& p)
    {
        p.SerializeBool(flag);
        p.SerializeByte(byte);
        p.SerializeShort(shortValue);
        p.SerializeInt(intValue);
        p.SerializeFloat(floatValue, 0.01f);
        p.SerializeVector3(position, 0.01f);
        p.SerializeQuaternion(rotation, 0.001f);
        p.SerializeViewID(view);
        p.SerializeString(name);
    }
    bool operator==(const State& o) const
    {
        // Floats are compared exactly on purpose: a value is either sent in full or taken from a
        // previous state that holds the same number, so no rounding is expected.
        return flag == o.flag && byte == o.byte && shortValue == o.shortValue && intValue == o.intValue && floatValue == o.floatValue &&
               position.x == o.position.x && position.y == o.position.y && position.z == o.position.z && rotation.x == o.rotation.x &&
               rotation.y == o.rotation.y && rotation.z == o.rotation.z && rotation.w == o.rotation.w && view == o.view && name == o.name;
    }
};

State Sample()
{
    State s;
    s.flag = true;
    s.byte = 200;
    s.shortValue = -1234;
    s.intValue = 77777;
    s.floatValue = 3.5f;
    s.position = Vector3f{1, 2, 3};
    s.rotation = Quaternionf{0.5f, 0.5f, 0.5f, 0.5f};
    s.view = NetworkViewID::AllocatedID(70000);
    s.name = "player one";
    return s;
}
} // namespace

TEST(StatePacker, RoundTripsWithAndWithoutPreviousState)
{
    State sent = Sample();
    // Without previous state.
    {
        RakNet::BitStream stream;
        StatePacker writer(stream, false);
        sent.Serialize(writer);
        EXPECT_TRUE(writer.HasChanged());
        State got;
        StatePacker reader(stream, true);
        got.Serialize(reader);
        EXPECT_TRUE(reader.IsOk());
        EXPECT_TRUE(got == sent);
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), stream.GetNumberOfBytesUsed() * 8 - stream.GetNumberOfBitsUsed());
    }
    // Against a previous state shared by both sides: the new states agree.
    State previous = Sample();
    // Only these two fields differ from Sample, so the bit count below can separate changed values
    // from unchanged ones.
    previous.intValue = 5;
    previous.name = "old";
    std::vector<uint8_t> previousBytes;
    {
        RakNet::BitStream ignored;
        // No previous bytes are given, but a state vector is. This is how the first state is
        // produced; the stream itself is thrown away.
        StatePacker first(ignored, &previousBytes, nullptr, 0, false);
        previous.Serialize(first);
    }
    // bool 1, byte 1, short 2, int 4, float 4, Vector3 12, Quaternion 16, view ID 12, string 4 + 3.
    EXPECT_EQ(previousBytes.size(), 59u);
    RakNet::BitStream stream;
    std::vector<uint8_t> writerState;
    StatePacker writer(stream, &writerState, previousBytes.data(), previousBytes.size(), false);
    sent.Serialize(writer);
    EXPECT_TRUE(writer.HasChanged());
    // Everything but the int and the string is unchanged: one bit each, the
    // bool its value bit; the int 1 + 32, the string 1 + 16 + 1 + 70.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u + 1 + 1 + 33 + 1 + 3 + 4 + 1 + 88);
    std::vector<uint8_t> readerState;
    // Starting from the previous values mirrors a receiver that already applied the last state.
    State got = previous;
    StatePacker reader(stream, &readerState, previousBytes.data(), previousBytes.size(), true);
    got.Serialize(reader);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_TRUE(got == sent);
    // Each side uses its own collected state as the previous one for the next packet, so a
    // difference here would make later change bits mean different things on the two sides.
    EXPECT_EQ(readerState, writerState);
}

TEST(StatePacker, AFirstStateAgainstNothingSendsZerosAsOneBit)
{
    RakNet::BitStream stream;
    std::vector<uint8_t> state;
    StatePacker writer(stream, &state, nullptr, 0, false);
    int32_t five = 5, zero = 0;
    float half = 1.5f, none = 0;
    VelkaStr empty, text = "hi";
    writer.SerializeInt(five);
    writer.SerializeInt(zero);
    // A tolerance of 0 still treats equal values as unchanged: 1.5 against 0 costs 33 bits, 0
    // against 0 costs one.
    writer.SerializeFloat(half, 0);
    writer.SerializeFloat(none, 0);
    writer.SerializeString(empty);
    writer.SerializeString(text);
    EXPECT_TRUE(writer.HasChanged());
    // 101 bits in all. The text takes a change bit, 16 bits, one more bit and 7 for each of its
    // two characters; the empty string equals the absent previous one and takes a single bit.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 33u + 1 + 33 + 1 + 1 + (1 + 16 + 1 + 14));
    // The state is complete even where one bit was sent: four numbers of 4 bytes, two string
    // lengths of 4 bytes and the two characters, 26 bytes.
    ASSERT_EQ(state.size(), 4u * 4 + 4 + 4 + 2);
    int32_t back = 0;
    memcpy(&back, state.data(), 4);
    EXPECT_EQ(back, 5);

    // Nothing differs from zeros: one bit each, nothing changed.
    RakNet::BitStream quiet;
    std::vector<uint8_t> quietState;
    StatePacker unchanged(quiet, &quietState, nullptr, 0, false);
    unchanged.SerializeInt(zero);
    unchanged.SerializeFloat(none, 0);
    unchanged.SerializeString(empty);
    EXPECT_FALSE(unchanged.HasChanged());
    EXPECT_EQ(quiet.GetNumberOfBitsUsed(), 3u);
}

TEST(StatePacker, FloatDriftAddsUpAgainstTheLastValueSent)
{
    // Four zero bytes are the float 0 on both sides, the common starting point.
    std::vector<uint8_t> senderState(4, 0), receiverState(4, 0);
    float receiverValue = 0;
    std::vector<int> sentFrames;
    // The value grows by 0.00001 a frame against a tolerance of 0.0001, so it is first exceeded
    // around frame 11. Forty frames leave room for about three sends, near 11, 22 and 33.
    for (int frame = 1; frame <= 40; ++frame)
    {
        float value = 0.00001f * static_cast<float>(frame);
        RakNet::BitStream stream;
        std::vector<uint8_t> next;
        StatePacker writer(stream, &next, senderState.data(), senderState.size(), false);
        writer.SerializeFloat(value, 0.0001f);
        if (writer.HasChanged())
            sentFrames.push_back(frame);
        // While a value stays within the tolerance, the new state must carry the last value sent,
        // not the current one. Storing the current value would make each comparison see a step of
        // 0.00001, and nothing would ever be sent.
        senderState = next;

        std::vector<uint8_t> received;
        StatePacker reader(stream, &received, receiverState.data(), receiverState.size(), true);
        reader.SerializeFloat(receiverValue, 0.0001f);
        ASSERT_TRUE(reader.IsOk());
        receiverState = received;
        // Must hold on quiet frames too, where the receiver gets one bit and copies its previous
        // value into the new state.
        EXPECT_EQ(receiverState, senderState) << frame;
        // The receiver may lag by the tolerance; the extra 1e-7 absorbs float rounding.
        EXPECT_LE(std::fabs(receiverValue - value), 0.0001f + 1e-7f) << frame;
        if (writer.HasChanged())
        {
            EXPECT_EQ(receiverValue, value) << "sent in full";
        }
    }
    // About every eleventh frame goes out whole; never two in a row.
    ASSERT_GE(sentFrames.size(), 3u);
    EXPECT_GE(sentFrames[0], 10);
    EXPECT_LE(sentFrames[0], 11);
    for (size_t i = 1; i < sentFrames.size(); ++i)
        EXPECT_GE(sentFrames[i] - sentFrames[i - 1], 10);
}

TEST(StatePacker, BoolsAreAlwaysTheirBit)
{
    struct Case
    {
        bool previous;
        bool value;
        bool changed;
    };
    // A bool costs one bit either way, so its value is sent instead of a change flag. HasChanged
    // still depends on the previous byte: true after true sends a 1 but reports no change.
    for (const Case& c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true}, Case{false, false, false}})
    {
        uint8_t previous = c.previous ? 1 : 0;
        RakNet::BitStream stream;
        std::vector<uint8_t> state;
        bool value = c.value;
        StatePacker writer(stream, &state, &previous, 1, false);
        writer.SerializeBool(value);
        EXPECT_EQ(writer.HasChanged(), c.changed);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u);
        EXPECT_EQ(state, std::vector<uint8_t>{uint8_t(c.value ? 1 : 0)});
        // Starts as the opposite value, so the read has to store the result even when nothing
        // changed.
        bool back = !c.value;
        StatePacker reader(stream, &state, &previous, 1, true);
        reader.SerializeBool(back);
        EXPECT_EQ(back, c.value);
    }
}

TEST(StatePacker, MissingBitsLeaveThePreviousValueAndClearOk)
{
    State previous = Sample();
    std::vector<uint8_t> previousBytes;
    {
        RakNet::BitStream ignored;
        StatePacker first(ignored, &previousBytes, nullptr, 0, false);
        previous.Serialize(first);
    }
    // An empty stream: every value stays the previous one.
    RakNet::BitStream empty;
    std::vector<uint8_t> state;
    // Differs from previous in its fields, so the comparison below passes only if the failed reads
    // fill them from the previous bytes.
    State got;
    StatePacker reader(empty, &state, previousBytes.data(), previousBytes.size(), true);
    got.Serialize(reader);
    EXPECT_FALSE(reader.IsOk());
    EXPECT_TRUE(got == previous);
    // The collected state stays whole as well, with 59 bytes as before, and can serve as the next
    // previous state.
    EXPECT_EQ(state, previousBytes);

    // A "changed" bit with its value cut off keeps the previous value too,
    // and the reads after it still run.
    RakNet::BitStream cut;
    // Nine bits in total: the change bit and 8 of the 32 that the int needs.
    cut.Write1();
    cut.Write<uint8_t>(1);
    int32_t value = 0;
    int32_t previousInt = 99;
    StatePacker cutReader(cut, &state, reinterpret_cast<const uint8_t*>(&previousInt), 4, true);
    cutReader.SerializeInt(value);
    EXPECT_FALSE(cutReader.IsOk());
    EXPECT_EQ(value, 99);

    // Without previous state a failed read leaves zero.
    RakNet::BitStream none;
    // Nonzero start values show that a failed read clears the variable instead of leaving it.
    int16_t s = 5;
    VelkaStr text = "x";
    StatePacker plain(none, true);
    plain.SerializeShort(s);
    plain.SerializeString(text);
    EXPECT_FALSE(plain.IsOk());
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(text.empty());
}

TEST(StatePacker, ValuesBeyondThePreviousStateCountAsZero)
{
    // The previous state ends after these two bytes. The short is compared with 7, while the int
    // and the string lie past the end and are compared with zero and empty.
    int16_t shortPrevious = 7;
    RakNet::BitStream stream;
    std::vector<uint8_t> state;
    int16_t s = 7;
    int32_t i = 0;
    VelkaStr text;
    StatePacker writer(stream, &state, reinterpret_cast<const uint8_t*>(&shortPrevious), 2, false);
    writer.SerializeShort(s);
    writer.SerializeInt(i);
    writer.SerializeString(text);
    EXPECT_FALSE(writer.HasChanged());
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 3u);
    // The new state has its full length, 10 bytes, so the next comparison no longer runs past the
    // end.
    EXPECT_EQ(state.size(), 2u + 4 + 4);

    // A previous string whose length runs past the end reads as empty.
    uint8_t broken[6] = {0xFF, 0xFF, 0, 0, 'a', 'b'};
    RakNet::BitStream other;
    std::vector<uint8_t> otherState;
    VelkaStr ab = "ab";
    StatePacker strings(other, &otherState, broken, sizeof(broken), false);
    strings.SerializeString(ab);
    EXPECT_TRUE(strings.HasChanged());
}

TEST(StatePacker, AViewIdTooLargeToSendIsRefusedAndTheStreamStaysInStep)
{
    // Both modes must behave alike: one error, a failed writer, and a stream the reader can still
    // follow.
    for (bool withPrevious : {false, true})
    {
        LogCapture log;
        RakNet::BitStream stream;
        std::vector<uint8_t> state;
        uint8_t previous[12] = {};
        StatePacker writer = withPrevious ? StatePacker(stream, &state, previous, sizeof(previous), false) : StatePacker(stream, false);
        // One above 536870911, the largest allocated ID that 29 bits hold.
        NetworkViewID large = NetworkViewID::AllocatedID(536870912);
        int32_t after = 123456;
        writer.SerializeViewID(large);
        // Written after the refused ID to prove alignment: if the writer had skipped the ID
        // without leaving bits for it, the reader would take part of this int as the ID.
        writer.SerializeInt(after);
        EXPECT_FALSE(writer.IsOk());
        ASSERT_EQ(log.Messages(LogType_Error).size(), 1u);
        EXPECT_NE(log.Messages(LogType_Error)[0].find("AllocatedID: 536870912"), std::string::npos);

        std::vector<uint8_t> readState;
        StatePacker reader = withPrevious ? StatePacker(stream, &readState, previous, sizeof(previous), true) : StatePacker(stream, true);
        NetworkViewID got = NetworkViewID::SceneID(3);
        int32_t back = 0;
        reader.SerializeViewID(got);
        reader.SerializeInt(back);
        EXPECT_TRUE(reader.IsOk());
        // The receiver sees an unassigned ID in place of the refused one, and its own IsOk stays
        // true; only the writer knows of the failure.
        EXPECT_TRUE(got.IsUnassigned());
        EXPECT_EQ(back, 123456);
    }
}

TEST(StatePacker, BytesArePackedRaw)
{
    RakNet::BitStream stream;
    StatePacker writer(stream, false);
    uint8_t bytes[3] = {1, 2, 3};
    writer.SerializeBytes(bytes, 3);
    // Three bytes take exactly 24 bits, with no change bits or length, so the reader must know the
    // count.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 24u);
    uint8_t back[4] = {9, 9, 9, 9};
    StatePacker reader(stream, true);
    reader.SerializeBytes(back, 3);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(back[2], 3);
    // All 24 bits are used up, so this read fails and must set the byte to zero; back[0] held 1
    // from the read before.
    reader.SerializeBytes(back, 1);
    EXPECT_FALSE(reader.IsOk());
    EXPECT_EQ(back[0], 0);
}
