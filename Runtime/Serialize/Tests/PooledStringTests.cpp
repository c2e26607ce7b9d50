/*
 * Checks how PooledString shares common text and counts references to heap copies, and how such a
 * string passes through the serializers. Two small structs feed the transfer tests: one writes a
 * name and a number, the other the number alone. Data made from either is read back into the
 * first, once by plain binary reading in both byte orders and otherwise by the safe read that
 * follows the stored type tree.
 */
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/CommonString.h"
#include "Runtime/Serialize/Transfer/TransferNameString.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Named
{
    PooledString m_Name;
    SInt32 m_After = 0;
    DECLARE_SERIALIZE(Named)
};
template<class TransferFunction>
void Named::Transfer(TransferFunction& transfer)
{
    TransferNameString(m_Name, "m_Name", transfer);
    TRANSFER(m_After);
}

// Declared under Named's type name but without m_Name, so its data looks like a stored Named that
// lacks the name.
struct Unnamed
{
    SInt32 m_After = 0;
    DECLARE_SERIALIZE(Named)
};
template<class TransferFunction>
void Unnamed::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_After);
}
} // namespace

TEST(PooledString, CommonTextIsSharedOtherTextIsCountedCopies)
{
    PooledString s;
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_TRUE(IsCommonString(s.c_str()));
    // The text comes from a separate buffer, so sharing has to be found by comparing text and not
    // by the address of a literal.
    std::string texture = "Texture";
    s.Assign(texture.c_str(), kMemString);
    EXPECT_TRUE(IsCommonString(s.c_str()));
    EXPECT_FALSE(s.IsHeapCopy());

    s.Assign("my mesh", kMemString);
    ASSERT_TRUE(s.IsHeapCopy());
    EXPECT_STREQ(s.c_str(), "my mesh");
    EXPECT_EQ(s.GetRefCount(), 1u);
    uint32_t header;
    // The four bytes before the text are a header whose upper 16 bits hold the memory label.
    memcpy(&header, s.c_str() - 4, 4);
    EXPECT_EQ(header >> 16, MemLabelId(kMemString).identifier);
    {
        PooledString copy = s;
        EXPECT_EQ(copy.c_str(), s.c_str());
        EXPECT_EQ(s.GetRefCount(), 2u);
        PooledString assigned;
        assigned = copy;
        // The three owners are s, copy and assigned; leaving the scope drops two of them.
        EXPECT_EQ(s.GetRefCount(), 3u);
    }
    EXPECT_EQ(s.GetRefCount(), 1u);
    s.Reset();
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_TRUE(IsCommonString(s.c_str()));
    // A release after a reset has no copy to drop and still leaves a readable empty string.
    s.Release();
    EXPECT_STREQ(s.c_str(), "");
}

// Each release drops exactly one reference; the last frees the copy, and a
// released string holds nothing its destructor could free again (the
// sanitizer build reports a second free).
TEST(PooledString, ACopyReleasedThreeTimesIsFreedOnce)
{
    PooledString a;
    a.Assign("shared heap name", kMemString);
    PooledString b = a;
    PooledString c;
    c = b;
    ASSERT_EQ(c.GetRefCount(), 3u);
    a.Release();
    EXPECT_EQ(c.GetRefCount(), 2u);
    EXPECT_FALSE(a.IsHeapCopy());
    b.Release();
    EXPECT_EQ(c.GetRefCount(), 1u);
    EXPECT_STREQ(c.c_str(), "shared heap name");
    c.Release();
    EXPECT_FALSE(c.IsHeapCopy());
    EXPECT_EQ(c.GetRefCount(), 0u);
    // Releasing again, and the three destructors, touch nothing.
    a.Release();
    b.Release();
    c.Release();
    EXPECT_EQ(a.GetRefCount() + b.GetRefCount() + c.GetRefCount(), 0u);
}

TEST(PooledString, NameTransfersAsAString)
{
    Named source;
    source.m_Name.Assign("Thing", kMemString);
    source.m_After = 9;
    SerializedFixture fixture;
    MakeFixture(source, fixture);
    TypeTreeIterator name = fixture.tree.Root().Children();
    EXPECT_STREQ(name.Name(), "m_Name");
    EXPECT_STREQ(name.Type(), "string");
    EXPECT_EQ(name.GetNode().m_MetaFlag & 1, 1u);
    EXPECT_STREQ(name.Children().Name(), "Array");
    // Four bytes of length, the five characters of Thing padded to eight, and four bytes for
    // m_After make 16.
    EXPECT_EQ(fixture.data.size(), 4u + 8u + 4u);

    for (bool swap : {false, true})
    {
        SerializeByteArray bytes;
        WriteToBytes(source, bytes, swap);
        Named read;
        // Consuming the exact size shows that the reader skips the same padding the writer added.
        EXPECT_EQ(ReadFromBytes(read, bytes, swap), bytes.size());
        EXPECT_STREQ(read.m_Name.c_str(), "Thing");
        EXPECT_EQ(read.m_After, 9);
    }
    Named safe;
    SafeReadFixture(safe, fixture);
    EXPECT_STREQ(safe.m_Name.c_str(), "Thing");
}

TEST(PooledString, AbsentStoredNameLeavesTheName)
{
    Unnamed stored;
    stored.m_After = 4;
    SerializedFixture fixture;
    MakeFixture(stored, fixture);
    Named read;
    read.m_Name.Assign("kept", kMemString);
    SafeReadFixture(read, fixture);
    EXPECT_STREQ(read.m_Name.c_str(), "kept");
    // The number is found although no name precedes it in the stored data.
    EXPECT_EQ(read.m_After, 4);
}
