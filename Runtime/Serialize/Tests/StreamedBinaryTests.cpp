/*
 * Checks the binary stream writer and readers against exact bytes and against objects read back.
 * The structs at the top each describe their fields in one Transfer template, which serves both
 * directions, so the order of the calls there is the order of the bytes. Most tests turn an object
 * into bytes with the Bytes helper, compare or cut them, and read them into a second object.
 * Others build damaged input by hand, or drive a reader through its cache to take an array from a
 * resource image. LogCapture shows whether a read reported a problem.
 */
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Tests/FileSystemScope.h"
#include "Runtime/Serialize/Tests/MemoryStreamMessages.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct Scalars
{
    bool b = false;
    UInt8 u8 = 0;
    SInt16 s16 = 0;
    UInt32 u32 = 0;
    SInt64 s64 = 0;
    float f = 0;
    double d = 0;
    DECLARE_SERIALIZE(Scalars)
    bool operator==(const Scalars&) const = default;
};
// Reordering these calls changes the stream, and the byte lists in ScalarLayoutAndSwappedLayout
// depend on this order.
template<class TransferFunction>
void Scalars::Transfer(TransferFunction& transfer)
{
    TRANSFER(b);
    TRANSFER(u8);
    TRANSFER(s16);
    TRANSFER(u32);
    TRANSFER(s64);
    TRANSFER(f);
    TRANSFER(d);
}

// An element has no fixed size in the stream, because the label's length varies: {7, "seven"}
// takes 4 + 4 + 5 + 3 padding = 16 bytes, while {8, ""} takes 8. A reader has to walk the elements
// one after another.
struct Element
{
    SInt32 id = 0;
    VelkaStr label;
    DECLARE_SERIALIZE(Element)
    bool operator==(const Element&) const = default;
};
template<class TransferFunction>
void Element::Transfer(TransferFunction& transfer)
{
    TRANSFER(id);
    TRANSFER(label);
}

struct Everything
{
    Scalars scalars;
    VelkaStr name;
    std::vector<UInt16> shorts;
    std::vector<Element> elements;
    std::map<VelkaStr, SInt32> table;
    UInt8 flag = 0;
    SInt32 tail = 0;
    DECLARE_SERIALIZE(Everything)
    bool operator==(const Everything&) const = default;
};
template<class TransferFunction>
void Everything::Transfer(TransferFunction& transfer)
{
    TRANSFER(scalars);
    TRANSFER(name);
    TRANSFER(shorts);
    TRANSFER(elements);
    TRANSFER(table);
    // The flag is one byte, so without this alignment tail would start at an address that is not a
    // multiple of four.
    TRANSFER_WITH_FLAGS(flag, kAlignAfterField);
    TRANSFER(tail);
}

Everything MakeEverything()
{
    Everything e;
    // The values sit where a wrong width or sign would show: 200 does not fit a signed byte,
    // 0xDEADBEEF has its top bit set, and -5000000000 needs more than 32 bits. Both 1.5 and -2.25
    // are exact in binary, so they can be compared with ==.
    e.scalars = Scalars{true, 200, -3, 0xDEADBEEF, -5000000000LL, 1.5f, -2.25};
    e.name = "hello";
    e.shorts = {1, 0x1234, 0xFFFF};
    e.elements = {{7, "seven"}, {8, ""}, {9, "nine!"}};
    e.table = {{"a", 1}, {"bb", 2}};
    e.flag = 9;
    e.tail = 77;
    return e;
}

// The value is taken by copy, so a Transfer that changes its object while writing, as Blob does
// with size, leaves the caller's object as it was.
template<class T>
SerializeByteArray Bytes(T value, bool swap = false)
{
    SerializeByteArray out;
    WriteToBytes(value, out, swap);
    return out;
}

struct StringHolder
{
    VelkaStr s;
    DECLARE_SERIALIZE(StringHolder)
};
template<class TransferFunction>
void StringHolder::Transfer(TransferFunction& transfer)
{
    TRANSFER(s);
}

struct FloatArray
{
    std::vector<float> values;
    DECLARE_SERIALIZE(FloatArray)
};
template<class TransferFunction>
void FloatArray::Transfer(TransferFunction& transfer)
{
    TRANSFER(values);
}

struct ElementArray
{
    std::vector<Element> values;
    DECLARE_SERIALIZE(ElementArray)
};
template<class TransferFunction>
void ElementArray::Transfer(TransferFunction& transfer)
{
    TRANSFER(values);
}

// A byte count followed by raw data and one ordinary field. The field after the data shows whether
// the reader ended up at the right place, even when skip makes it pass over the data without
// storing it.
struct Blob
{
    unsigned size = 0;
    std::vector<UInt8> bytes;
    bool skip = false;
    SInt32 after = 0;
    DECLARE_SERIALIZE(Blob)
};
template<class TransferFunction>
void Blob::Transfer(TransferFunction& transfer)
{
    // The count has to be set before it is transferred when writing, since it is derived from
    // bytes. When reading, it comes from the stream instead.
    if (transfer.IsWriting())
        size = static_cast<unsigned>(bytes.size());
    transfer.TransferTypeless(&size, "image");
    // The resize has to come after the count is read and before bytes.data() is taken below,
    // because resizing can move the storage.
    if (transfer.IsReading())
        bytes.resize(skip ? 0 : size);
    // A null pointer still goes with the full size, so a skipping reader advances over the data
    // and its padding.
    transfer.TransferTypelessData(size, skip ? nullptr : bytes.data());
    TRANSFER(after);
}
} // namespace

TEST(StreamedBinary, RoundTripInBothByteOrders)
{
    for (bool swap : {false, true})
    {
        Everything source = MakeEverything();
        SerializeByteArray bytes = Bytes(source, swap);
        Everything read;
        LogCapture log;
        // The returned end position equals the size only if the reader consumed everything the
        // writer produced.
        EXPECT_EQ(ReadFromBytes(read, bytes, swap), bytes.size());
        EXPECT_TRUE(read == source) << swap;
        EXPECT_TRUE(log.Entries().empty());
    }
}

TEST(StreamedBinary, ScalarLayoutAndSwappedLayout)
{
    Scalars s{true, 2, 0x0102, 0x03040506, 1, 0.0f, 0.0};
    SerializeByteArray little = Bytes(s), big = Bytes(s, true);
    // Fields are packed in order with no gaps here: s16 at 2, u32 at 4, s64 at 8. The float and
    // the double are zero, which gives the 12 zero bytes added below, 28 in total.
    SerializeByteArray expectedLittle = {1, 2, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 1, 0, 0, 0, 0, 0, 0, 0};
    SerializeByteArray expectedBig = {1, 2, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 1};
    expectedLittle.resize(expectedLittle.size() + 12, 0);
    expectedBig.resize(expectedBig.size() + 12, 0);
    EXPECT_EQ(little, expectedLittle);
    EXPECT_EQ(big, expectedBig);
}

TEST(StreamedBinary, StringsEndAligned)
{
    struct Case
    {
        const char* text;
        size_t bytes;
    } cases[] = {{"", 4}, {"abcd", 8}, {"abcde", 12}, {"abcdefg", 12}};
    // The size is a 4-byte length plus the text, rounded up to a multiple of four: "abcde" gives 4
    // + 5 = 9, so 12. "abcd" already ends at 8 and gets no padding and no terminator.
    for (const Case& c : cases)
    {
        StringHolder h{c.text};
        SerializeByteArray bytes = Bytes(h);
        EXPECT_EQ(bytes.size(), c.bytes) << c.text;
        UInt32 length;
        memcpy(&length, bytes.data(), 4);
        EXPECT_EQ(length, strlen(c.text));
        for (size_t i = 4 + strlen(c.text); i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], 0) << c.text;
    }
}

TEST(StreamedBinary, FieldAlignFlagPadsAfterTheField)
{
    Everything e = MakeEverything();
    SerializeByteArray bytes = Bytes(e);
    // flag (1 byte) is padded to 4 before tail.
    SInt32 tail;
    // tail takes the last four bytes. The flag and its three padding bytes take the four before
    // them, so the flag itself is at size - 8.
    memcpy(&tail, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(tail, 77);
    EXPECT_EQ(bytes[bytes.size() - 8], 9);
    EXPECT_EQ(bytes.size() % 4, 0u);
}

TEST(StreamedBinary, TypelessDataCountsSkipsAndAligns)
{
    struct Case
    {
        size_t count;
        bool skip;
    } cases[] = {{0, false}, {5, false}, {5, true}, {8, true}};
    for (const Case& c : cases)
    {
        Blob source;
        source.bytes.assign(c.count, 0x5A);
        source.after = 1234;
        SerializeByteArray bytes = Bytes(source);
        // With a count of 5 this is 4 for the count, 8 for the padded data and 4 for after, 16 in
        // all. An empty blob takes 8.
        EXPECT_EQ(bytes.size(), 4 + ((c.count + 3) & ~size_t(3)) + 4);
        Blob read;
        read.skip = c.skip;
        EXPECT_EQ(ReadFromBytes(read, bytes), bytes.size());
        // The count is reported even when the data was skipped.
        EXPECT_EQ(read.size, c.count);
        EXPECT_EQ(read.after, 1234);
        if (!c.skip)
        {
            EXPECT_EQ(read.bytes, source.bytes);
        }
    }
}

TEST(StreamedBinary, ImpossibleCountsGiveEmptyContainers)
{
    // A count whose elements cannot fit in the bytes left is corrupted data,
    // not an allocation request.
    struct Case
    {
        const char* what;
        SerializeByteArray bytes;
        // Selects the type to read: 0 for FloatArray, 1 for ElementArray, and anything else for
        // Blob.
        int kind;
    } cases[] = {
        {"float array", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}, 0},
        {"float array one too many", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {"struct array", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 1},
        {"typeless", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, 2},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        if (c.kind == 0)
        {
            FloatArray a;
            // Starting with one element proves that the failed read empties the container and does
            // not just leave it alone. In the "one too many" case, three floats need 12 bytes but
            // only 8 follow the count.
            a.values = {1.0f};
            ReadFromBytes(a, c.bytes);
            EXPECT_TRUE(a.values.empty()) << c.what;
        }
        else if (c.kind == 1)
        {
            ElementArray a;
            ReadFromBytes(a, c.bytes);
            EXPECT_TRUE(a.values.empty()) << c.what;
        }
        else
        {
            Blob b;
            ReadFromBytes(b, c.bytes);
            EXPECT_EQ(b.size, 0u) << c.what;
            EXPECT_TRUE(b.bytes.empty()) << c.what;
        }
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kMemoryStreamCorrupted}) << c.what;
    }
}

TEST(StreamedBinary, TruncatedDataReadsZerosAndReportsOnce)
{
    Everything source = MakeEverything();
    SerializeByteArray bytes = Bytes(source);
    // Six bytes remove all of tail and two of the three padding bytes before it. The flag itself
    // is still there.
    bytes.resize(bytes.size() - 6);
    Everything read = MakeEverything();
    // 5 is neither the written 77 nor the expected 0, so a tail left untouched by the read would
    // be noticed.
    read.tail = 5;
    LogCapture log;
    size_t end = ReadFromBytes(read, bytes);
    EXPECT_LT(end, bytes.size() + 6);
    EXPECT_EQ(read.tail, 0);
    // Both the padding and tail run past the end, yet exactly one message is expected.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kMemoryStreamCorrupted});
}

TEST(StreamedBinary, ArraysFromResourceImages)
{
    FileSystemScope fileSystem;
    TemporaryFolder folder("velka-res");
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.PathOf("image.res");
    float image[4] = {9.0f, 1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(WriteWholeFile(path, std::string(reinterpret_cast<const char*>(image), sizeof(image))));
    ResourceImage resource(path.c_str(), true);
    // The path is gone before any case runs, so the image has to supply its floats without opening
    // the file by name again.
    unlink(path.c_str());

    // The image holds 16 bytes. Three floats from offset 4 end exactly at 16 and give 1, 2, 3,
    // while from offset 8 they would end at 20, past the image. message is only a part of the
    // expected log text, and null means that nothing is logged.
    struct Case
    {
        const char* what;
        UInt32 count, offset;
        bool present;
        std::vector<float> expected;
        const char* message;
    } cases[] = {
        {"present", 3, 4, true, {1.0f, 2.0f, 3.0f}, nullptr},
        {"absent", 3, 4, false, {}, "Resource image for 'MemoryStream' couldn't be loaded!"},
        {"past the image", 3, 8, true, {}, "corrupted"},
    };
    for (const Case& c : cases)
    {
        // The stream holds the count, the offset into the image, and a marker that is read as an
        // ordinary field afterwards.
        SerializeByteArray bytes(12, 0);
        memcpy(bytes.data(), &c.count, 4);
        memcpy(bytes.data() + 4, &c.offset, 4);
        SInt32 marker = 42;
        memcpy(bytes.data() + 8, &marker, 4);

        ByteArrayCacheReader source(bytes);
        StreamedBinaryRead<false> reader;
        // The cache belongs to the reader and is set up in steps: Init returns it, Open attaches
        // the bytes, and the image group is set before EnableResourceImage names an entry in it.
        CachedReader& cache = reader.Init(0);
        cache.Open(source, 0, bytes.size());
        ResourceImageGroup group;
        if (c.present)
            group.resourceImages[kResourceImage] = &resource;
        cache.SetResourceImageGroup(group);
        std::vector<float> values = {5.0f};
        LogCapture log;
        reader.EnableResourceImage(kResourceImage);
        reader.TransferSTLStyleArray(values);
        // Count and offset take 8 bytes, and they are consumed even when the image is absent or
        // too short, so the marker can still be read.
        EXPECT_EQ(cache.GetPosition(), 8u) << c.what;
        // The array read switches the image off again, which lets the next Transfer read from the
        // stream itself.
        EXPECT_EQ(cache.GetActiveResourceImage(), kResourceImageInactive);
        SInt32 after = 0;
        reader.Transfer(after, "after");
        EXPECT_EQ(after, 42) << c.what;
        EXPECT_EQ(values, c.expected) << c.what;
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.Entries().empty()) << c.what;
        }
        else
        {
            ASSERT_EQ(log.Entries().size(), 1u) << c.what;
            EXPECT_NE(log.Entries()[0].message.find(c.message), std::string::npos) << c.what;
        }
        cache.Close();
    }
}

TEST(StreamedBinary, AnswersOfTheReadingAndWritingKinds)
{
    StreamedBinaryRead<false> read;
    StreamedBinaryRead<true> readSwapped;
    StreamedBinaryWrite<false> write;
    EXPECT_TRUE(read.IsReading());
    EXPECT_FALSE(read.ConvertEndianess());
    // Byte order is a template argument, so it can be asked before Init, whereas the remapping
    // answer below is checked after Init has received kTransferFromFile.
    EXPECT_TRUE(readSwapped.ConvertEndianess());
    EXPECT_FALSE(read.IsReadingBackwardsCompatible());
    EXPECT_TRUE(write.IsWriting());
    EXPECT_FALSE(write.ConvertEndianess());
    EXPECT_EQ(write.GetBuildingTarget(), BuildTargetSelection(-2, 0));
    read.Init(kTransferFromFile);
    EXPECT_TRUE(read.NeedsInstanceIDRemapping());
}

// Arrays of other-endian values may start at any byte (a vertex channel's
// offset comes from the file): every element size swaps at an odd address.
TEST(StreamedBinaryRead, EndianArraysSwapAtAnyAddress)
{
    struct Case
    {
        size_t elementSize;
        std::vector<UInt8> expected; // two elements after the swap
    };
    const Case cases[] = {
        {2, {0x02, 0x01, 0x04, 0x03}},
        {4, {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05}},
        {8, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x10, 0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.elementSize);
        // One guard byte stands on each side of the two elements. The data therefore starts at
        // index 1, and a swap that strays outside its range would change a 0xEE.
        std::vector<UInt8> bytes(1 + 2 * c.elementSize + 1, 0xEE);
        for (size_t i = 0; i < 2 * c.elementSize; ++i)
            bytes[1 + i] = UInt8(i + 1);
        SwapEndianArray(bytes.data() + 1, c.elementSize, 2);
        EXPECT_EQ(std::vector<UInt8>(bytes.begin() + 1, bytes.end() - 1), c.expected);
        EXPECT_EQ(bytes.front(), 0xEE);
        EXPECT_EQ(bytes.back(), 0xEE);
    }
}
