/*
 * Checks reading serialized data whose stored layout differs from the type that reads it.
 * MakeFixture turns a value into bytes with a type tree, in native or swapped byte order, and
 * SafeReadFixture reads them into another type, finding fields by name and converting their
 * values. The V1 and V2 types give the stored and the current side under one type name. Converters
 * and engine-wide renames are global, so the test class registers or clears them around each test.
 */
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The stored layout: what an older build wrote.
struct Item
{
    SInt32 id = 0;
    VelkaStr label;
    DECLARE_SERIALIZE(Item)
};
template<class TransferFunction>
void Item::Transfer(TransferFunction& transfer)
{
    TRANSFER(id);
    TRANSFER(label);
}

// Serialized under the name "Point", like PointV2, so that the two count as one type and differ
// only in the width of their members.
struct PointV1
{
    SInt16 x = 0;
    SInt16 y = 0;
    DECLARE_SERIALIZE(Point)
};
template<class TransferFunction>
void PointV1::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
}

// The order of the calls in Transfer is the order of the stored bytes.
// ImpossibleCountsGiveEmptyContainers computes an offset from it, so a field added or moved before
// m_Items changes that sum.
struct SettingsV1
{
    SInt32 m_Removed = 0;
    SInt16 m_Count = 0;
    float m_Scale = 0;
    SInt32 m_IsOrthoGraphic = 0;
    VelkaStr m_Title;
    std::vector<Item> m_Items;
    std::vector<PointV1> m_Points;
    UInt16 m_Wide = 0;
    DECLARE_SERIALIZE(Settings)
};
template<class TransferFunction>
void SettingsV1::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Removed);
    TRANSFER(m_Count);
    // m_Removed and m_Count take 4 + 2 = 6 bytes; the alignment puts m_Scale at offset 8.
    transfer.Align();
    TRANSFER(m_Scale);
    TRANSFER(m_IsOrthoGraphic);
    TRANSFER(m_Title);
    TRANSFER(m_Items);
    TRANSFER(m_Points);
    TRANSFER(m_Wide);
}

// Each element takes 8 bytes here against 4 in the stored data, so the array cannot be copied as a
// block and its members are converted one by one.
struct PointV2
{
    SInt32 x = 0;
    SInt32 y = 0;
    DECLARE_SERIALIZE(Point)
};
template<class TransferFunction>
void PointV2::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
}

// The current layout: reordered, renamed, widened, with an added field.
struct SettingsV2
{
    VelkaStr m_Title;
    SInt32 m_Count = 0;
    double m_Scale = 0;
    bool m_Orthographic = false;
    std::vector<Item> m_Items;
    std::vector<PointV2> m_Points;
    SInt32 m_Wide = 0;
    // Has no stored counterpart. The -1 differs from zero, so the test can tell a field left alone
    // from one that was cleared.
    SInt32 m_Added = -1;
    DECLARE_SERIALIZE(Settings)
};
template<class TransferFunction>
void SettingsV2::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Title);
    TRANSFER(m_Count);
    TRANSFER(m_Scale);
    TRANSFER(m_Orthographic);
    TRANSFER(m_Items);
    TRANSFER(m_Points);
    TRANSFER(m_Wide);
    TRANSFER(m_Added);
}

SettingsV1 MakeV1()
{
    SettingsV1 v;
    v.m_Removed = 99;
    v.m_Count = -2;
    v.m_Scale = 0.5f;
    // 3 and not 1, so that the conversion to bool is checked with a nonzero value that is not
    // simply true's own number.
    v.m_IsOrthoGraphic = 3;
    v.m_Title = "title";
    // The labels differ in length, so the elements have no common size and the reader has to walk
    // them; the last one covers an empty string.
    v.m_Items = {{1, "one"}, {2, "twenty-two"}, {3, ""}};
    v.m_Points = {{-1, 2}, {3, -4}};
    // The largest UInt16. Widened with a sign it would come out as -1.
    v.m_Wide = 65535;
    return v;
}

// Wraps one field under a fixed type string and field name. Two holders of different T therefore
// differ only in the type of the value, which isolates a single conversion.
template<class T>
struct ValueHolder
{
    T value{};
    const char* name = "value";
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, name);
    }
};

// The converter table is filled before each test and emptied afterwards, together with the
// engine-wide renames, so that a rename registered by one test cannot help another.
class SafeBinaryTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterBuiltinConverters(); }
    void TearDown() override
    {
        SafeBinaryRead::CleanupConverterTable();
        CleanupAllowNameConversions();
    }
};

// Writes a ValueHolder<Stored> and reads it as a ValueHolder<Requested>.
template<class Stored, class Requested>
Requested Convert(Stored stored, Requested initial, bool swap = false)
{
    ValueHolder<Stored> source{stored};
    SerializedFixture fixture;
    MakeFixture(source, fixture, swap);
    // The target starts with a value chosen by the caller. If there is no converter it comes back
    // unchanged, which is how a skipped conversion is told from one that gave a result.
    ValueHolder<Requested> target{initial};
    SafeReadFixture(target, fixture);
    return target.value;
}
struct AB
{
    SInt32 a = 0, b = 0;
    // Not serialized itself; it only selects the order in which the two fields are requested.
    bool reversed = false;
    static const char* GetTypeString() { return "AB"; }
    template<class T>
    void Transfer(T& transfer)
    {
        if (reversed)
        {
            TRANSFER(b);
            TRANSFER(a);
        }
        else
        {
            TRANSFER(a);
            TRANSFER(b);
        }
    }
};

// Stores no fields, only a version. The three flags record what the transfer object answers after
// SetVersion, so after a read they describe the stored version as seen from the declared one.
struct Versioned
{
    int declared = 1;
    bool current = false, old1 = false, atMost2 = false;
    static const char* GetTypeString() { return "Versioned"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(declared);
        current = transfer.IsCurrentVersion();
        old1 = transfer.IsOldVersion(1);
        atMost2 = transfer.IsVersionSmallerOrEqual(2);
    }
};

struct Bulk
{
    std::vector<float> floats;
    std::vector<UInt16> shorts;
    unsigned size = 0;
    std::vector<UInt8> bytes;
    static const char* GetTypeString() { return "Bulk"; }
    template<class T>
    void Transfer(T& transfer)
    {
        TRANSFER(floats);
        TRANSFER(shorts);
        transfer.Align();
        // The size goes through the transfer by pointer, so it has to be set before the call when
        // writing.
        if (transfer.IsWriting())
            size = static_cast<unsigned>(bytes.size());
        transfer.TransferTypeless(&size, "image");
        // When reading, size has just been filled in; the buffer must grow to it before its
        // address is passed on, or the data would have nowhere to go.
        if (transfer.IsReading())
            bytes.resize(size);
        transfer.TransferTypelessData(size, bytes.data());
    }
};
} // namespace

// The rename is given to this reader only, through its own table. Each check covers one kind of
// difference between the two layouts, and both byte orders must give the same values.
TEST_F(SafeBinaryTest, ReadsAnOlderLayoutInBothByteOrders)
{
    for (bool swap : {false, true})
    {
        SettingsV1 v1 = MakeV1();
        SerializedFixture fixture;
        MakeFixture(v1, fixture, swap);
        AllowNameConversions renames;
        RegisterAllowNameConversion(renames, "Settings", "m_IsOrthoGraphic", "m_Orthographic");
        SettingsV2 v2;
        LogCapture log;
        SafeReadFixture(v2, fixture, &renames);
        // Converted fields, the stored m_Removed that nobody asks for and the absent m_Added are
        // all normal differences and must not log anything.
        EXPECT_TRUE(log.Entries().empty()) << swap;
        EXPECT_EQ(v2.m_Title, "title");
        EXPECT_EQ(v2.m_Count, -2);        // SInt16 widened by sign extension
        EXPECT_EQ(v2.m_Scale, 0.5);       // float to double
        EXPECT_TRUE(v2.m_Orthographic);   // renamed, int to bool
        ASSERT_EQ(v2.m_Items.size(), 3u); // variable-size elements in order
        EXPECT_EQ(v2.m_Items[1].label, "twenty-two");
        EXPECT_EQ(v2.m_Items[2].id, 3);
        ASSERT_EQ(v2.m_Points.size(), 2u); // fixed-size elements, converted members
        EXPECT_EQ(v2.m_Points[0].x, -1);
        EXPECT_EQ(v2.m_Points[1].y, -4);
        EXPECT_EQ(v2.m_Wide, 65535); // UInt16 zero-extended
        EXPECT_EQ(v2.m_Added, -1);   // absent: keeps its value
    }
}

TEST_F(SafeBinaryTest, EngineWideRenamesAndTheReadersOwnTable)
{
    SettingsV1 v1 = MakeV1();
    SerializedFixture fixture;
    MakeFixture(v1, fixture);
    {
        // Without a rename the stored m_IsOrthoGraphic is not found under its new name, so the
        // flag keeps its default of false although a nonzero value is stored.
        SettingsV2 v2;
        SafeReadFixture(v2, fixture);
        EXPECT_FALSE(v2.m_Orthographic) << "no rename registered";
    }
    RegisterAllowNameConversion("Settings", "m_IsOrthoGraphic", "m_Orthographic");
    {
        SettingsV2 v2;
        SafeReadFixture(v2, fixture);
        EXPECT_TRUE(v2.m_Orthographic);
    }
    // Renames are keyed by the requesting type.
    CleanupAllowNameConversions();
    // The reading type is "Settings", so a rename registered for "Projector" must not apply
    // although both field names match.
    RegisterAllowNameConversion("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    {
        SettingsV2 v2;
        SafeReadFixture(v2, fixture);
        EXPECT_FALSE(v2.m_Orthographic);
    }
}

// Runs the same steps on a table that copies its strings and on one that keeps the caller's
// pointers.
TEST_F(SafeBinaryTest, RenameTablesKeepOneEntryPerTriple)
{
    for (bool copy : {false, true})
    {
        AllowNameConversions table(copy);
        std::string oldName = "m_Old";
        table.Add("T", oldName.c_str(), "m_New");
        // Same text in a different buffer: duplicates have to be recognised by content, not by
        // address. That leaves two old names, m_Old and m_Older, under the single key of type and
        // new name.
        std::string again = "m_Old";
        table.Add("T", again.c_str(), "m_New");
        table.Add("T", "m_Older", "m_New");
        ASSERT_NE(table.Find("T", "m_New"), nullptr);
        EXPECT_EQ(table.Find("T", "m_New")->size(), 2u);
        EXPECT_EQ(table.GetKeyCount(), 1u);
        oldName[2] = 'X'; // a copying table does not depend on the caller's text
        // The buffer now reads "m_Xld". A table that kept the pointer sees the changed text and no
        // longer knows "m_Old"; a copying table still does.
        EXPECT_EQ(table.IsAllowed("T", "m_New", "m_Old"), copy);
        EXPECT_FALSE(table.IsAllowed("U", "m_New", "m_Old"));
    }
}

TEST_F(SafeBinaryTest, BuiltinConvertersAsListed)
{
    EXPECT_EQ(Convert<SInt16>(-2, SInt32(0)), -2);
    // Sign extension comes first: -2 becomes 0xFFFFFFFE, not 0x0000FFFE.
    EXPECT_EQ(Convert<SInt16>(-2, UInt32(0)), 0xFFFFFFFEu);
    EXPECT_EQ(Convert<UInt16>(65535, SInt32(0)), 65535);
    // The low 32 bits of this value are zero. The conversion to bool has to look at all 64 bits,
    // while the one to SInt32 on the next line keeps just the low half and gives 0.
    EXPECT_EQ(Convert<UInt64>(0x100000000ull, false), true);
    EXPECT_EQ(Convert<UInt64>(0x100000000ull, SInt32(7)), 0);
    EXPECT_EQ(Convert<SInt32>(-1, SInt64(0)), -1);
    EXPECT_EQ(Convert<UInt32>(0xFFFFFFFFu, SInt64(0)), 0xFFFFFFFFll);
    EXPECT_EQ(Convert<SInt8>(-5, SInt16(0)), -5);
    // The bits are kept, so 250 turns into 250 - 256 = -6.
    EXPECT_EQ(Convert<UInt8>(250, SInt8(0)), SInt8(-6));
    EXPECT_EQ(Convert<SInt32>(0x12345678, UInt8(0)), 0x78);
    EXPECT_EQ(Convert<bool>(true, UInt64(0)), 1u);
    EXPECT_EQ(Convert<SInt32>(-7, 0.0f), -7.0f);
    // The widened value is the float nearest to 0.1, which is not the double 0.1; the expected
    // side is widened in the same way.
    EXPECT_EQ(Convert<float>(0.1f, 0.0), double(0.1f));
    EXPECT_EQ(Convert<double>(0.1, 0.0f), 0.1f);
    EXPECT_EQ(Convert<SInt16>(-300, SInt32(0), true), -300); // swapped data
    // No converter: the value stays and the read goes on.
    EXPECT_EQ(Convert<float>(2.5f, SInt32(11)), 11);
    EXPECT_EQ(Convert<SInt64>(5, SInt32(11)), 11);
}

TEST_F(SafeBinaryTest, FieldsAskedOutOfStoredOrder)
{
    AB stored{1, 2};
    SerializedFixture fixture;
    MakeFixture(stored, fixture);
    // Asks for b first and then for a, against the stored order a, b. After b the reader has to go
    // back to find a.
    AB read{0, 0, true};
    SafeReadFixture(read, fixture);
    EXPECT_EQ(read.a, 1);
    EXPECT_EQ(read.b, 2);
}

TEST_F(SafeBinaryTest, RootNameCheck)
{
    ValueHolder<SInt32> source{5};
    SerializedFixture fixture;
    MakeFixture(source, fixture);
    {
        LogCapture log;
        ValueHolder<SInt32> read;
        SafeReadFixture(read, fixture);
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(read.value, 5);
    }
    UInt32 offset;
    // Adds the new text to the tree's strings and then points the root node at it. The wrong root
    // name is reported once but does not stop the read, which still finds the value 5.
    fixture.tree.SetStringOffset("Other", offset);
    fixture.tree.GetNode(0).m_NameStrOffset = offset;
    LogCapture log;
    ValueHolder<SInt32> read;
    SafeReadFixture(read, fixture);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"name != m_OldBaseType.Name ()"});
    EXPECT_EQ(read.value, 5);
}

// The data says version 1 and the reader declares 3: it is not current, it is the old version 1,
// and 1 is not above 2.
TEST_F(SafeBinaryTest, VersionsOfTheStoredField)
{
    Versioned stored;
    stored.declared = 1;
    SerializedFixture fixture;
    MakeFixture(stored, fixture);
    Versioned read;
    read.declared = 3;
    SafeReadFixture(read, fixture);
    EXPECT_FALSE(read.current);
    EXPECT_TRUE(read.old1);
    EXPECT_TRUE(read.atMost2);
}

TEST_F(SafeBinaryTest, ImpossibleCountsGiveEmptyContainers)
{
    struct Case
    {
        const char* what;
        size_t countAt;
    };
    SettingsV1 v1 = MakeV1();
    SerializedFixture fixture;
    MakeFixture(v1, fixture);
    // Position of m_Items' count: after m_Removed, m_Count (aligned), m_Scale,
    // m_IsOrthoGraphic and the aligned title.
    const size_t itemsCount = 4 + 4 + 4 + 4 + 12;
    // Two counts no file could hold, one of them the largest positive signed value, and a modest
    // 1000 that is still more than the remaining bytes can supply.
    for (UInt32 bad : {0xFFFFFFFFu, 0x7FFFFFFFu, 1000u})
    {
        // Works on a copy, so each bad count is put into otherwise good data. The offset is 28,
        // with the title taking 4 bytes of length, 5 letters and 3 of padding.
        SerializedFixture corrupt = fixture;
        memcpy(corrupt.data.data() + itemsCount, &bad, 4);
        SettingsV2 v2;
        // One element beforehand shows that the container is really emptied and not just left
        // alone.
        v2.m_Items = {{5, "x"}};
        LogCapture log;
        SafeReadFixture(v2, corrupt);
        EXPECT_TRUE(v2.m_Items.empty()) << bad;
        EXPECT_EQ(v2.m_Title, "title");
        ASSERT_FALSE(log.Entries().empty()) << bad;
        EXPECT_NE(log.Entries()[0].message.find("is corrupted!"), std::string::npos);
    }
}

// Covers arrays of plain numbers and an untyped byte block that follows them after an alignment:
// three shorts take 6 bytes, so padding is needed.
TEST_F(SafeBinaryTest, BulkArraysAndTypeless)
{
    for (bool swap : {false, true})
    {
        Bulk source;
        for (int i = 0; i < 1000; ++i)
            source.floats.push_back(i * 0.25f);
        // 0xABCD read without a swap would give 0xCDAB, so the swapped run fails if the elements
        // are copied as they stand. The single bytes below must keep their order in both runs.
        source.shorts = {1, 2, 0xABCD};
        source.bytes = {9, 8, 7, 6, 5};
        SerializedFixture fixture;
        MakeFixture(source, fixture, swap);
        Bulk read;
        SafeReadFixture(read, fixture);
        EXPECT_EQ(read.floats, source.floats);
        EXPECT_EQ(read.shorts, source.shorts);
        EXPECT_EQ(read.bytes, source.bytes);
    }
}

// Drives a reader by hand. Init returns the cache, which has to be opened on the source before the
// first BeginTransfer and closed at the end.
TEST_F(SafeBinaryTest, NestedReaderContinuesInsideAField)
{
    SettingsV1 v1 = MakeV1();
    SerializedFixture fixture;
    MakeFixture(v1, fixture);
    ByteArrayCacheReader source(fixture.data);
    SafeBinaryRead outer;
    CachedReader& cache = outer.Init(fixture.tree.Root(), 0, fixture.data.size(), 0, MemLabelId());
    cache.Open(source, 0, fixture.data.size());
    ConversionFunction converter;
    ASSERT_EQ(outer.BeginTransfer("Base", "Settings", &converter, false), SafeBinaryRead::kMatchesType);
    ASSERT_NE(outer.BeginTransfer("m_Title", "string", &converter, false), SafeBinaryRead::kNotFound);
    SafeBinaryRead inner;
    // The inner reader takes over at the field the outer one has open, so the transfer of m_Title
    // reads the string the outer reader has just found.
    inner.Init(outer);
    VelkaStr title;
    inner.Transfer(title, "m_Title");
    EXPECT_EQ(title, "title");
    EXPECT_TRUE(inner.DidReadLastProperty());
    outer.EndTransfer();
    EXPECT_EQ(outer.BeginTransfer("m_Missing", "int", &converter, false), SafeBinaryRead::kNotFound);
    // The flag follows the latest attempt, so it is false after the missing field although the
    // title was found before.
    EXPECT_FALSE(outer.DidReadLastProperty());
    // Closes the root. Three transfers were tried but only the root and m_Title were found, so
    // there are two EndTransfer calls.
    outer.EndTransfer();
    cache.Close();
}
