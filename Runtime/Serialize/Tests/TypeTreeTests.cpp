/*
 * Covers type trees from generation through comparison to storage, plus the string table their
 * names refer to. The small structs at the top generate trees with known shapes, and Describe
 * flattens a tree to text so that whole layouts can be compared at once. The storage tests write a
 * tree at a given version and read it back, in a nested form for version 9 and a flat blob form
 * for version 15, then check that limits, truncation and damaged fields make the read fail. The
 * lookup test also creates and destroys a shared string lookup, so its steps depend on their
 * order.
 */
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/CommonString.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
struct ByteThenInt
{
    UInt8 a = 0;
    SInt32 b = 0;
    DECLARE_SERIALIZE(ByteThenInt)
};
template<class TransferFunction>
void ByteThenInt::Transfer(TransferFunction& transfer)
{
    TRANSFER(a);
    // Applies to the field just transferred, so a gets the align flag and b starts on the next
    // 4-byte boundary in the stream.
    transfer.Align();
    TRANSFER(b);
}

struct Mixed
{
    VelkaStr m_Name;
    std::vector<float> m_Values;
    std::map<SInt32, VelkaStr> m_Table;
    std::pair<UInt16, double> m_Pair{};
    ByteThenInt m_Nested;
    SInt64 m_Big = 0;
    DECLARE_SERIALIZE(Mixed)
};
template<class TransferFunction>
void Mixed::Transfer(TransferFunction& transfer)
{
    // Recorded on the root node of the tree, where the tests look for 3 both after generation and
    // after a read.
    transfer.SetVersion(3);
    TRANSFER(m_Name);
    TRANSFER(m_Values);
    TRANSFER(m_Table);
    TRANSFER(m_Pair);
    // The extra flag is handed down to the nested fields: in the expected tree, b has 16 and a has
    // 16384 + 16 = 16400.
    TRANSFER_WITH_FLAGS(m_Nested, static_cast<TransferMetaFlags>(0x10));
    TRANSFER(m_Big);
}

struct Debuggable
{
    SInt32 x = 0, y = 0;
    static const char* GetTypeString() { return "Debuggable"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // Only x is marked as a debug property, so the index test can compare a marked field with
        // the unmarked one after it.
        transfer.Transfer(x, "x", kDebugPropertyMask);
        transfer.Transfer(y, "y");
    }
};

// Walks siblings in a loop and children by recursion, giving one line per node in depth-first
// order, indented by level. Flags can be left out for stored versions that don't keep them.
std::string Describe(TypeTreeIterator it, bool withFlags = true)
{
    std::string out;
    for (; !it.IsNull(); it = it.Next())
    {
        const TypeTreeNode& n = it.GetNode();
        out += std::string(n.m_Level, ' ') + it.Type() + " " + it.Name() + " " + std::to_string(n.m_ByteSize) +
               (n.m_IsArray ? " array" : "") + (withFlags ? " flags=" + std::to_string(n.m_MetaFlag) : "") + "\n";
        out += Describe(it.Children(), withFlags);
    }
    return out;
}

// Uses a fresh tree, so the result doesn't depend on strings added earlier. The top bit of the
// offset tells a position in the common table from one in the tree's own string buffer.
UInt32 OffsetOf(const char* s)
{
    TypeTree tree;
    UInt32 offset;
    tree.SetStringOffset(s, offset);
    return offset;
}
} // namespace

TEST(TypeTreeCommonStrings, TableOffsetsAreTheStoredVocabulary)
{
    struct Case
    {
        const char* text;
        UInt32 offset;
    } cases[] = {{"AABB", 0},
                 {"Base", 55},
                 {"int", 222},
                 {"m_Name", 427},
                 {"string", 840},
                 {"unsigned int", 934},
                 {"m_ScriptingClassIdentifier", 1015},
                 {"", 1042}};
    for (const Case& c : cases)
    {
        std::string heapCopy = c.text; // content, not address, must be found
        EXPECT_EQ(OffsetOf(heapCopy.c_str()), c.offset | 0x80000000u) << c.text;
        // Offsets count bytes, including each terminator: the 26 characters at 1015 plus their
        // terminator lead to 1042. Moving a string would change what the offsets in stored trees
        // mean.
        EXPECT_STREQ(GetCommonStringTable() + c.offset, c.text);
    }
    EXPECT_EQ(GetCommonStringTable()[kCommonStringTableSize - 1], '\0');
}

TEST(TypeTreeCommonStrings, LookupMatchesBytesWithAndWithoutTheSet)
{
    // The first pass runs before the lookup set is created, so both ways of searching must give
    // the same answers.
    for (bool withSet : {false, true})
    {
        if (withSet)
            CreateCommonStringLookup();
        std::string transform = "Transform";
        const char* found = CommonStringLookup(transform.c_str());
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(IsCommonString(found));
        EXPECT_STREQ(found, "Transform");
        EXPECT_EQ(CommonStringLookup("transform"), nullptr);
        std::string empty;
        EXPECT_EQ(CommonStringLookup(empty.c_str()), GetCommonStringTable() + 1042);
        EXPECT_EQ(CommonStringLookup(nullptr), nullptr);
        // A pointer already inside the table comes back unchanged, not as another copy of the same
        // text.
        EXPECT_EQ(CommonStringLookup(found), found);
    }
    size_t total = 0;
    // The bucket checks need the set still in place, so they come before it is destroyed;
    // afterwards a bucket reports size 0.
    for (uint32_t b = 0; b < kCommonStringBucketCount; ++b)
        total += GetCommonStringBucketSize(b);
    EXPECT_EQ(total, 100u); // 99 strings and the final empty string
    EXPECT_GE(GetCommonStringBucketSize(CommonStringHash("AABB") % 19), 1u);
    DestroyCommonStringLookup();
    EXPECT_EQ(GetCommonStringBucketSize(0), 0u);
}

TEST(TypeTreeCommonStrings, ElfHashTakesCharactersAsSignedBytes)
{
    EXPECT_EQ(CommonStringHash(""), 0u);
    EXPECT_EQ(CommonStringHash("printf"), 0x077905A6u);
    // 0xE9 as a signed byte is -23: the high nibble folds back in.
    EXPECT_EQ(CommonStringHash("\xE9"), 0x0FFFFF19u);
}

TEST(TypeTreeOwnStrings, RepeatedNameReusesItsOffset)
{
    TypeTree tree;
    UInt32 first, second, other;
    tree.SetStringOffset("m_NotCommon", first);
    tree.SetStringOffset("m_Other", other);
    tree.SetStringOffset("m_NotCommon", second);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, first);
    // The first string takes 11 characters and a terminator, so the next one starts at 12. The
    // repeated name adds nothing to the buffer.
    EXPECT_EQ(other, 12u);
    EXPECT_STREQ(tree.GetString(other), "m_Other");
}

TEST(TypeTreeGenerate, AlignMarksLastFieldAndParent)
{
    ByteThenInt value;
    TypeTree tree;
    GenerateTypeTree(value, tree);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "ByteThenInt");
    // The sum of the field sizes, 1 + 4, without the three padding bytes. Because padding depends
    // on the position in the stream, the node doesn't count as fixed size even though its byte
    // size isn't -1.
    EXPECT_EQ(root.GetNode().m_ByteSize, 5);
    EXPECT_TRUE(root.GetNode().m_MetaFlag & kChildAligns);
    EXPECT_FALSE(root.GetNode().HasFixedSize());
    TypeTreeIterator a = root.Children();
    EXPECT_STREQ(a.Name(), "a");
    EXPECT_STREQ(a.Type(), "UInt8");
    EXPECT_EQ(a.GetNode().m_ByteSize, 1);
    EXPECT_EQ(a.GetNode().m_MetaFlag, kAlignAfterField);
    TypeTreeIterator b = a.Next();
    EXPECT_STREQ(b.Type(), "int");
    EXPECT_EQ(b.GetNode().m_ByteSize, 4);
    EXPECT_TRUE(b.Next().IsNull());
    // Byte offsets follow the struct in memory, where b sits after the compiler's padding, and not
    // the sum of the stored sizes.
    EXPECT_EQ(a.ByteOffset(), static_cast<SInt32>(offsetof(ByteThenInt, a)));
    EXPECT_EQ(b.ByteOffset(), static_cast<SInt32>(offsetof(ByteThenInt, b)));
    EXPECT_EQ(root.GetNode().m_Index, 0);
    EXPECT_EQ(b.GetNode().m_Index, 2);
}

TEST(TypeTreeGenerate, ContainersHaveTheStoredShapes)
{
    Mixed value;
    TypeTree tree;
    GenerateTypeTree(value, tree);
    // A size of -1 marks a node whose length varies, and it spreads to every parent, up to the
    // root. The pair is 2 + 8 = 10 because stored fields are packed. 16384 marks a node followed
    // by alignment and 32768 a node with such a node below it, which is why the map is marked and
    // the float vector isn't.
    const char* expected = "Mixed Base -1 flags=32768\n"
                           " string m_Name -1 flags=32768\n"
                           "  Array Array -1 array flags=16384\n"
                           "   int size 4 flags=0\n"
                           "   char data 1 flags=0\n"
                           " vector m_Values -1 flags=0\n"
                           "  Array Array -1 array flags=0\n"
                           "   int size 4 flags=0\n"
                           "   float data 4 flags=0\n"
                           " map m_Table -1 flags=32768\n"
                           "  Array Array -1 array flags=32768\n"
                           "   int size 4 flags=0\n"
                           "   pair data -1 flags=32768\n"
                           "    int first 4 flags=0\n"
                           "    string second -1 flags=32768\n"
                           "     Array Array -1 array flags=16384\n"
                           "      int size 4 flags=0\n"
                           "      char data 1 flags=0\n"
                           " pair m_Pair 10 flags=0\n"
                           "  UInt16 first 2 flags=0\n"
                           "  double second 8 flags=0\n"
                           " ByteThenInt m_Nested 5 flags=32784\n"
                           "  UInt8 a 1 flags=16400\n"
                           "  int b 4 flags=16\n"
                           " SInt64 m_Big 8 flags=0\n";
    EXPECT_EQ(Describe(tree.Root()), expected);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
    EXPECT_EQ(FindTypeTreeNodeByPath(tree.Root(), "m_Nested.b").GetNode().m_ByteSize, 4);
    EXPECT_STREQ(FindTypeTreeNodeByPath(tree.Root(), "m_Table.Array.data.second").Type(), "string");
    // A path that matches no node yields a null iterator.
    EXPECT_TRUE(FindTypeTreeNodeByPath(tree.Root(), "m_Nested.c").IsNull());
}

TEST(TypeTreeGenerate, DebugPropertiesLoseTheirIndexOnRequest)
{
    Debuggable value;
    TypeTree plain, stripped;
    GenerateTypeTree(value, plain);
    GenerateTypeTree(value, stripped, kIgnoreDebugPropertyIndex);
    EXPECT_EQ(plain.Root().Children().GetNode().m_Index, 1);
    // The marked field gets -1 and doesn't use up a number, so y moves from index 2 to 1. The
    // trees still compare equal because indices take no part in equality.
    EXPECT_EQ(stripped.Root().Children().GetNode().m_Index, -1);
    EXPECT_EQ(stripped.Root().Children().Next().GetNode().m_Index, 1);
    EXPECT_TRUE(TypeTreeEqual(plain, stripped));
}

TEST(TypeTreeEqual, ComparesLayoutNotBookkeeping)
{
    Mixed value;
    TypeTree base;
    GenerateTypeTree(value, base);
    struct Edit
    {
        const char* what;
        void (*apply)(TypeTree&);
        bool equal;
    } edits[] = {
        {"index", [](TypeTree& t) { t.GetNode(3).m_Index = 99; }, true},
        {"other meta flag", [](TypeTree& t) { t.GetNode(3).m_MetaFlag |= 0x10; }, true},
        {"is-array", [](TypeTree& t) { t.GetNode(2).m_IsArray = 0; }, true},
        {"align flag", [](TypeTree& t) { t.GetNode(3).m_MetaFlag |= kAlignAfterField; }, false},
        {"byte size", [](TypeTree& t) { t.GetNode(4).m_ByteSize = 2; }, false},
        {"version", [](TypeTree& t) { t.GetNode(1).m_Version = 2; }, false},
        {"name", [](TypeTree& t) { t.SetStringOffset("m_Renamed", t.GetNode(1).m_NameStrOffset); }, false},
        {"type", [](TypeTree& t) { t.SetStringOffset("SInt32", t.GetNode(3).m_TypeStrOffset); }, false},
        {"extra child", [](TypeTree& t) { t.AddNode(0); }, false},
    };
    for (const Edit& e : edits)
    {
        // Each edit starts from a new copy, so no change carries over into the next case.
        // Comparing both ways round catches an equality that checks only one side, such as for the
        // extra child.
        TypeTree copy = base;
        e.apply(copy);
        EXPECT_EQ(TypeTreeEqual(base, copy), e.equal) << e.what;
        EXPECT_EQ(TypeTreeEqual(copy, base), e.equal) << e.what;
    }
}

TEST(TypeTreeStoredForms, EveryVersionAndByteOrderReadsBack)
{
    Mixed value;
    TypeTree tree;
    GenerateTypeTree(value, tree);
    for (int version : {2, 3, 5, 9, 10, 11, 12, 15})
    {
        for (bool swap : {false, true})
        {
            SerializeByteArray bytes;
            WriteTypeTree(tree, bytes, version, swap);
            bytes.push_back(0xAB); // what follows the tree stays unread
            TypeTree read;
            const UInt8* cursor = bytes.data();
            ASSERT_TRUE(TypeTree::Read(read, cursor, bytes.data() + bytes.size(), version, swap)) << version << swap;
            // The cursor must stop exactly on the appended byte, since the caller continues
            // reading from there.
            EXPECT_EQ(cursor, bytes.data() + bytes.size() - 1);
            // Version 3 stores no meta flags.
            EXPECT_EQ(Describe(read.Root(), version != 3), Describe(tree.Root(), version != 3)) << version << " " << swap;
            EXPECT_EQ(read.Root().GetNode().m_Version, 3);
            bool hasIndex = version != 3;
            // Version 3 has no stored index either, so the reader reports -1 for it.
            EXPECT_EQ(read.GetNode(4).m_Index, hasIndex ? 4 : -1);
        }
    }
}

TEST(TypeTreeStoredForms, NestedFormMapsOldIntegerNames)
{
    TypeTree tree;
    TypeTreeBuilder build(tree);
    build.Root("Thing", "Base");
    build.Add(0, "SInt32", "a", 4);
    build.Add(0, "UInt32", "b", 4);
    SerializeByteArray bytes;
    WriteTypeTree(tree, bytes, 9, false);
    TypeTree read;
    const UInt8* cursor = bytes.data();
    ASSERT_TRUE(TypeTree::Read(read, cursor, bytes.data() + bytes.size(), 9, false));
    // After the round trip the old names appear as common table entries: SInt32 as int and UInt32
    // as unsigned int. Without this mapping, such a tree would not compare equal to a generated
    // one, which uses int.
    EXPECT_EQ(read.GetNode(1).m_TypeStrOffset, CommonString::kInt | kCommonStringBit);
    EXPECT_EQ(read.GetNode(2).m_TypeStrOffset, CommonString::kUnsignedInt | kCommonStringBit);
}

TEST(TypeTreeStoredForms, NestedFormLimits)
{
    auto makeDeep = [](int depth, TypeTree& tree) {
        TypeTreeBuilder build(tree);
        size_t parent = build.Root("Deep", "Base");
        for (int i = 0; i < depth; ++i)
            parent = build.Add(parent, "Deep", "child");
    };
    auto makeWide = [](int children, TypeTree& tree) {
        TypeTreeBuilder build(tree);
        build.Root("Wide", "Base");
        for (int i = 0; i < children; ++i)
            build.Add(0, "int", "x", 4);
    };
    struct Case
    {
        const char* what;
        bool deep;
        int amount;
        bool ok;
    } cases[] = {{"50 levels", true, 50, true},
                 {"51 levels", true, 51, false},
                 {"5000 children", false, 5000, true},
                 {"5001 children", false, 5001, false}};
    for (const Case& c : cases)
    {
        TypeTree tree;
        c.deep ? makeDeep(c.amount, tree) : makeWide(c.amount, tree);
        SerializeByteArray bytes;
        WriteTypeTree(tree, bytes, 9, true);
        LogCapture log;
        TypeTree read;
        const UInt8* cursor = bytes.data();
        EXPECT_EQ(TypeTree::Read(read, cursor, bytes.data() + bytes.size(), 9, true), c.ok) << c.what;
        if (c.ok)
        {
            EXPECT_TRUE(log.Entries().empty()) << c.what;
        }
        else
            EXPECT_EQ(log.Messages(), std::vector<std::string>{"Fatal error while reading file. Header is invalid!"}) << c.what;
    }
}

TEST(TypeTreeStoredForms, TruncatedDataFailsInBothForms)
{
    Mixed value;
    TypeTree tree;
    GenerateTypeTree(value, tree);
    for (int version : {9, 15})
    {
        SerializeByteArray bytes;
        WriteTypeTree(tree, bytes, version, false);
        for (size_t cut : {size_t(0), size_t(7), bytes.size() / 2, bytes.size() - 1})
        {
            TypeTree read;
            const UInt8* cursor = bytes.data();
            // Only the end pointer is shortened; the full data stays behind it. A reader that
            // ignored the end would find valid bytes and return true. For version 15, a cut at 7
            // is one byte short of the 8-byte header.
            EXPECT_FALSE(TypeTree::Read(read, cursor, bytes.data() + cut, version, false)) << version << " " << cut;
        }
    }
}

TEST(TypeTreeStoredForms, BlobFormRejectsBadHeadersOffsetsAndLevels)
{
    Mixed value;
    TypeTree tree;
    GenerateTypeTree(value, tree);
    SerializeByteArray good;
    WriteTypeTree(tree, good, 15, false);
    // Passed to each case as an argument because the cases are plain function pointers, and a
    // lambda that captures can't convert to one.
    auto u32 = [](SerializeByteArray& b, size_t at, UInt32 v) { memcpy(b.data() + at, &v, 4); };
    // The header holds the node count at 0 and the string buffer size at 4. Records of 24 bytes
    // follow, with the level at byte 2 and string offsets at bytes 4 and 8.
    const size_t node = 8; // first node record
    struct Case
    {
        const char* what;
        void (*corrupt)(SerializeByteArray&, decltype(u32)&);
    } cases[] = {
        // 8 + 24 * count wraps to a small number in 32-bit arithmetic.
        {"wrapping count", [](SerializeByteArray& b, decltype(u32)& w) { w(b, 0, 0x0AAAAAABu); }},
        {"huge buffer", [](SerializeByteArray& b, decltype(u32)& w) { w(b, 4, 0xFFFFFFF0u); }},
        {"zero nodes", [](SerializeByteArray& b, decltype(u32)& w) { w(b, 0, 0); }},
        {"own offset past buffer", [](SerializeByteArray& b, decltype(u32)& w) { w(b, node + 24 + 8, 100000); }},
        {"common offset past table", [](SerializeByteArray& b, decltype(u32)& w) { w(b, node + 24 + 4, 0x80000000u | 1043); }},
        {"root level 1", [](SerializeByteArray& b, decltype(u32)&) { b[node + 2] = 1; }},
        {"level jumps by two", [](SerializeByteArray& b, decltype(u32)&) { b[node + 24 * 2 + 2] = 3; }},
        {"second root", [](SerializeByteArray& b, decltype(u32)&) { b[node + 24 * 2 + 2] = 0; }},
    };
    for (const Case& c : cases)
    {
        SerializeByteArray bytes = good;
        c.corrupt(bytes, u32);
        LogCapture log;
        TypeTree read;
        const UInt8* cursor = bytes.data();
        EXPECT_FALSE(TypeTree::Read(read, cursor, bytes.data() + bytes.size(), 15, false)) << c.what;
        // On failure the blob form leaves the cursor where it was and logs nothing, unlike the
        // nested form, which logs when a limit is exceeded.
        EXPECT_EQ(cursor, bytes.data()) << c.what;
        EXPECT_TRUE(log.Entries().empty()) << c.what;
    }
}
