/*
 * Tests naming, serialization and copying of NamedObject through a small concrete subclass,
 * because the class itself is abstract and cannot be produced. The fixture registers both classes
 * before each test and resets the object model afterwards. Objects then go through a type tree, a
 * byte array, a direct copy and a stored layout that lacks the name, and LogCapture shows whether
 * a step reported an error.
 */
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"

#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/CommonString.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr int kAssetClassID = 49; // TextAsset: a concrete class below NamedObject

class TestAsset : public FixtureClass<TestAsset, NamedObject>
{
public:
    TestAsset(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kAssetClassID); }
    static const char* GetTypeString() { return "TextAsset"; }
    static void Register()
    {
        Object::RegisterClass(ClassIDType(kAssetClassID), CLASS_ID(NamedObject), "TextAsset", int(sizeof(TestAsset)), &Produce, false,
                              false);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The base part goes first, so the name precedes m_Value in the layout. The type tree and
        // byte count checks below depend on this order.
        NamedObject::Transfer(transfer);
        TRANSFER(m_Value);
    }

    SInt32 m_Value = 0;
};

// A stored layout of the same class without a name.
struct NamelessAsset
{
    SInt32 m_Value = 0;
    // The type name matches that of TestAsset, so the stored tree passes for the same class and
    // differs only in the field it lacks.
    DECLARE_SERIALIZE(TextAsset)
};
template<class TransferFunction>
void NamelessAsset::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Value);
}

class NamedObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel({&RegisterClass_NamedObject,
                          [] { RegisterInitializeClassCallback(kAssetClassID, &TestAsset::Register, nullptr, nullptr, nullptr); }});
    }
    void TearDown() override { ResetObjectModel(); }

    TestAsset* MakeAsset() { return static_cast<TestAsset*>(Object::Produce(kAssetClassID, 0, kMemBaseObject, kObjectCreationLocked)); }
};
} // namespace

TEST_F(NamedObjectTest, ClassRecord)
{
    EXPECT_EQ(NamedObject::GetClassIDStatic(), 130);
    EXPECT_STREQ(NamedObject::GetClassStringStatic(), "NamedObject");
    EXPECT_STREQ(NamedObject::GetPPtrTypeString(), "PPtr<NamedObject>");
    const Object::RTTI* rtti = Object::ClassIDToRTTI(130);
    ASSERT_NE(rtti, nullptr);
    EXPECT_TRUE(rtti->isAbstract);
    EXPECT_EQ(Object::GetSuperClassID(130), 18);
    // An abstract class has a record but no instances, so Produce answers null.
    EXPECT_EQ(Object::Produce(130, 0, kMemBaseObject, kObjectCreationLocked), nullptr);
}

TEST_F(NamedObjectTest, SetNameSharesCommonStringsAndKeepsEqualText)
{
    TestAsset* asset = MakeAsset();
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->GetName(), "");
    // Going through a std::string gives the text an address outside the common string table, so
    // the match has to be made by content.
    std::string texture = "Texture";
    asset->SetName(texture.c_str());
    EXPECT_TRUE(IsCommonString(asset->GetName()));
    asset->SetName("my text");
    const char* chars = asset->GetName();
    EXPECT_FALSE(IsCommonString(chars));
    uint32_t header;
    // The four bytes before the characters carry the memory label in their upper half. They are
    // read only after the check above has shown that this is not a common string.
    memcpy(&header, chars - 4, 4);
    EXPECT_EQ(header >> 16, MemLabelId(kMemBaseObject).identifier); // the object's own label
    std::string same = "my text";
    asset->SetName(same.c_str());
    // The text is equal but comes from another address. The unchanged pointer shows that setting
    // an equal name keeps the existing characters.
    EXPECT_EQ(asset->GetName(), chars);
}

TEST_F(NamedObjectTest, TypeTreeAndInMemoryRoundTrip)
{
    TestAsset* source = MakeAsset();
    source->SetName("script.txt");
    source->m_Value = 42;
    TypeTree tree;
    BuildTypeTree(*source, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "TextAsset");
    TypeTreeIterator name = root.Children();
    EXPECT_STREQ(name.Name(), "m_Name");
    EXPECT_STREQ(name.Type(), "string");
    EXPECT_EQ(name.GetNode().m_MetaFlag & 1, 1u);
    EXPECT_STREQ(name.Next().Name(), "m_Value");
    // The expected offset is the distance of the member from the start of the object in memory,
    // not its position in the written bytes.
    EXPECT_EQ(name.Next().ByteOffset(), static_cast<SInt32>(reinterpret_cast<char*>(&source->m_Value) - reinterpret_cast<char*>(source)));

    SerializeByteArray bytes;
    LogCapture log;
    WriteObjectToBytes(*source, bytes, 0);
    // 4 bytes of length, the 10 characters of "script.txt" padded to 12, and 4 bytes for m_Value:
    // 20 in all.
    EXPECT_EQ(bytes.size(), 4u + 12u + 4u);
    TestAsset* read = MakeAsset();
    ReadObjectFromBytes(*read, bytes, 0);
    EXPECT_STREQ(read->GetName(), "script.txt");
    EXPECT_EQ(read->m_Value, 42);

    TestAsset* copy = MakeAsset();
    CopySerializedObject(*source, *copy);
    EXPECT_STREQ(copy->GetName(), "script.txt");
    EXPECT_EQ(copy->m_Value, 42);
    EXPECT_TRUE(log.Entries().empty());

    // 18 of 20 bytes remain, so the SInt32 that starts at offset 16 is cut in half and the read
    // has to report it.
    bytes.resize(bytes.size() - 2);
    ReadObjectFromBytes(*read, bytes, 0);
    EXPECT_EQ(log.Messages().back(), "Error while reading serialized data.");
}

TEST_F(NamedObjectTest, CopyBetweenClassesIsRefused)
{
    TestAsset* asset = MakeAsset();
    asset->SetName("keep");
    Object* other = Object::Produce(CLASS_ID(EditorExtension), 0, kMemBaseObject, kObjectCreationLocked);
    ASSERT_NE(other, nullptr);
    LogCapture log;
    CopySerializedObject(*other, *asset);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Source and Destination Types do not match"});
    // The refusal has to come before any field is written, so the destination keeps its name.
    EXPECT_STREQ(asset->GetName(), "keep");
}

TEST_F(NamedObjectTest, StoredLayoutWithoutNameLoadsWithEmptyName)
{
    NamelessAsset stored;
    stored.m_Value = 7;
    SerializedFixture fixture;
    MakeFixture(stored, fixture, true);
    TestAsset* asset = MakeAsset();
    ByteArrayCacheReader source(fixture.data);
    SafeBinaryRead reader;
    // Init binds the reader to the stored tree and returns the cache, which then has to be opened
    // on the bytes before the object is read and closed afterwards.
    CachedReader& cache = reader.Init(fixture.tree.Root(), 0, fixture.data.size(), kTransferSwapBytes, kMemBaseObject);
    cache.Open(source, 0, fixture.data.size());
    LogCapture log;
    SafeBinaryReadObject(*asset, reader);
    cache.Close();
    // The stored tree has no m_Name, so the name stays empty, while m_Value is still found
    // although no name precedes it in the data. A missing field is not an error and logs nothing.
    EXPECT_STREQ(asset->GetName(), "");
    EXPECT_EQ(asset->m_Value, 7);
    EXPECT_TRUE(log.Entries().empty());
}
