// Stored forms of the MonoManager, MonoScript and TextAsset, written by the
// fixture writer in both byte orders with and without type trees, read into
// the engine's classes; the version-1 conversions; text bytes kept whole.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TestSupport/ScriptTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
// The two switches are independent. A form's byte order goes both to the fixture that writes the
// bytes and to the reader, and the two have to agree or every number comes back swapped.
struct StoredForm
{
    bool bigEndian;
    bool typeTrees;
};
// The two forms with type trees come first. The version-1 tests pick entries 0 and 1 by index and
// write their fixtures with type trees fixed to true, so reordering this table would make writer
// and reader disagree there.
constexpr StoredForm kForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};

// Bytes that are no valid UTF-8 (a lone continuation, a lead byte without
// its continuation, 0xFF) next to ASCII and a DEL.
const VelkaStr kOddBytes("caf\xe9 \x80\xff\x7f end\xc3", 14);

// Gives null when the class ID yields no object or one that is not a T, so callers assert on the
// result before using it. The caller owns the object and ends it with DestroySingleObject.
template<class T>
T* Produce(int classID)
{
    return dynamic_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked));
}

class ScriptAssetTest : public ::testing::Test
{
protected:
    void SetUp() override { ScriptTest::SetUpObjectModel(); }

    // Reads the description's only object into a new object of its class.
    template<class T>
    T* ReadBack(ScriptFileFixture& fixture, const StoredForm& form)
    {
        // Object 0 is read with type 0, so the fixture must hold exactly one object when this is
        // called. The stored class ID, not T, decides which class is produced. If that class is
        // not a T, nothing is read and null is returned.
        const SerializedFileDescription& description = fixture.Description();
        T* object = Produce<T>(description.objects.at(0).classID);
        if (object != nullptr)
            ScriptTest::ReadStored(*object, description.types.at(0), description.objects.at(0), form.bigEndian, form.typeTrees);
        return object;
    }
};
}

TEST_F(ScriptAssetTest, MonoManagerReadsItsAssemblyNamesInEveryStoredForm)
{
    for (const StoredForm& form : kForms)
    {
        SCOPED_TRACE(testing::Message() << form.bigEndian << form.typeTrees);
        ScriptFileFixture fixture(form.bigEndian, form.typeTrees);
        StoredMonoManager stored;
        stored.assemblyNames = TestGameAssemblyNames();
        fixture.AddMonoManager(1, stored);
        MonoManager* manager = ReadBack<MonoManager>(fixture, form);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetAssemblyNames(), stored.assemblyNames);
        EXPECT_EQ(manager->GetAssemblyCount(), 5);
        EXPECT_EQ(manager->GetAssemblyPath(2), "Managed/Assembly-CSharp.dll");
        // The five names have the indices 0 to 4, so 5 is the first index past the end. It gives
        // an empty path, not a failure.
        EXPECT_EQ(manager->GetAssemblyPath(5), "");
        DestroySingleObject(manager);
    }
}

TEST_F(ScriptAssetTest, MonoManagerVersion1TakesTheCustomAssemblies)
{
    // In the first row the first two names give way to VelkaEngine.dll and an empty name, whatever
    // they were. Game.dll keeps index 2 and is not added again although it is also a custom name,
    // and Extra.dll goes to the end. The last row shows that empty lists stay empty and gain no
    // engine entry.
    const struct
    {
        std::vector<VelkaStr> names;
        std::vector<VelkaStr> custom;
        std::vector<VelkaStr> expected;
    } kCases[] = {
        {{"A.dll", "B.dll", "Game.dll"}, {"Game.dll", "Extra.dll"}, {"VelkaEngine.dll", "", "Game.dll", "Extra.dll"}},
        // One name is kept as it is; custom names join in sorted order.
        {{"Only.dll"}, {"Zed.dll", "Alpha.dll"}, {"Only.dll", "Alpha.dll", "Zed.dll"}},
        {{}, {}, {}},
    };
    // Only the byte order varies here. Both forms read with type trees, which matches the true
    // given to the fixture below.
    for (const StoredForm& form : {kForms[0], kForms[1]})
        for (const auto& c : kCases)
        {
            ScriptFileFixture fixture(form.bigEndian, true);
            StoredMonoManager stored;
            stored.version = 1;
            stored.assemblyNames = c.names;
            stored.customDlls = c.custom;
            fixture.AddMonoManager(1, stored);
            MonoManager* manager = ReadBack<MonoManager>(fixture, form);
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(manager->GetAssemblyNames(), c.expected);
            DestroySingleObject(manager);
        }
}

TEST_F(ScriptAssetTest, AHugeNameCountEndsInTheReadersError)
{
    for (const StoredForm& form : kForms)
    {
        SCOPED_TRACE(testing::Message() << form.bigEndian << form.typeTrees);
        ScriptFileFixture fixture(form.bigEndian, form.typeTrees);
        StoredMonoManager stored;
        stored.assemblyNames = {"VelkaEngine.dll", "", "Assembly-CSharp.dll"};
        fixture.AddMonoManager(1, stored);
        // The names' count follows the empty script set's count.
        SerializeByteArray& data = fixture.Description().objects[0].data;
        // The count 0x7ffffff0, most significant byte first. It is still positive as a signed
        // 32-bit number, about 2.1 billion names, far more than the data can hold.
        const uint8_t huge[4] = {0x7f, 0xff, 0xff, 0xf0};
        // Bytes 0 to 3 hold the script set's count, so the names' count starts at byte 4. The
        // little-endian form takes the bytes in reverse, f0 ff ff 7f, so both forms state the same
        // number.
        for (int i = 0; i < 4; ++i)
            data[size_t(4 + i)] = form.bigEndian ? huge[i] : huge[3 - i];
        // The capture has to exist before the read, because the error is logged while reading.
        LogCapture log;
        MonoManager* manager = ReadBack<MonoManager>(fixture, form);
        ASSERT_NE(manager, nullptr);
        // The object outlives the failed read, and none of the three names that were really stored
        // is left in it.
        EXPECT_TRUE(manager->GetAssemblyNames().empty());
        EXPECT_FALSE(log.Messages(LogType_Error).empty());
        DestroySingleObject(manager);
    }
}

TEST_F(ScriptAssetTest, MonoScriptReadsEveryFieldInEveryStoredForm)
{
    for (const StoredForm& form : kForms)
    {
        SCOPED_TRACE(testing::Message() << form.bigEndian << form.typeTrees);
        ScriptFileFixture fixture(form.bigEndian, form.typeTrees);
        StoredMonoScript stored;
        stored.name = "PlayerScript";
        // A negative order, together with hash words both small and with the top bit set, would
        // show a lost sign or a wrong byte order in the fields read back.
        stored.executionOrder = -150;
        stored.propertiesHash = Hash128(0x01020304u, 0xa0b0c0d0u, 7u, 0xffffffffu);
        stored.className = "Player";
        stored.nameSpace = "Game";
        stored.assemblyName = "Assembly-CSharp.dll";
        stored.isEditorScript = true;
        fixture.AddMonoScript(1, stored);
        MonoScript* script = ReadBack<MonoScript>(fixture, form);
        ASSERT_NE(script, nullptr);
        EXPECT_STREQ(script->GetName(), "PlayerScript");
        EXPECT_EQ(script->GetExecutionOrder(), -150);
        EXPECT_EQ(script->GetPropertiesHash(), stored.propertiesHash);
        EXPECT_EQ(script->GetScriptClassName(), "Player");
        EXPECT_EQ(script->GetNameSpace(), "Game");
        EXPECT_EQ(script->GetAssemblyName(), "Assembly-CSharp.dll");
        EXPECT_TRUE(script->IsEditorScript());
        EXPECT_EQ(script->GetScriptFullClassName(), "Game.Player");
        // Reading restores the stored fields only. The script type is not among them and is still
        // -1 at this point.
        EXPECT_EQ(script->GetScriptType(), -1);
        // And back out in the same order, byte for byte.
        SerializeByteArray written;
        // The object is written in the fixture's own byte order, otherwise the byte comparison
        // could not hold. Whether the file has type trees makes no difference to the object's
        // data, so the same check serves all four forms.
        SerializeObjectForFile(*script, form.bigEndian, written);
        EXPECT_EQ(written, fixture.Description().objects[0].data);
        DestroySingleObject(script);
    }
}

TEST_F(ScriptAssetTest, MonoScriptVersion1ConvertsTheAssemblyIdentifier)
{
    // Two identifiers are matched exactly and replace the namespace as well as the assembly. Any
    // other one is wrapped, as "Main" becomes "Assembly - Main.dll", and leaves the namespace
    // alone. The last row differs from the first in case only and is treated as an ordinary name.
    const struct
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    } kCases[] = {
        {"Velka Engine Special", "VelkaEngine.dll", "VelkaEngine"},
        {"Velka Editor Special", "VelkaEditor.dll", "VelkaEditor"},
        {"Main", "Assembly - Main.dll", "Kept"},
        {"velka engine special", "Assembly - velka engine special.dll", "Kept"},
    };
    for (const StoredForm& form : {kForms[0], kForms[1]})
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(c.identifier);
            ScriptFileFixture fixture(form.bigEndian, true);
            StoredMonoScript stored;
            stored.version = 1;
            stored.className = "Mover";
            // A stored namespace that no conversion produces, so that a replaced one can be told
            // from one left untouched.
            stored.nameSpace = "Kept";
            stored.assemblyIdentifier = c.identifier;
            fixture.AddMonoScript(1, stored);
            MonoScript* script = ReadBack<MonoScript>(fixture, form);
            ASSERT_NE(script, nullptr);
            EXPECT_EQ(script->GetAssemblyName(), c.assembly);
            EXPECT_EQ(script->GetNameSpace(), c.nameSpace);
            EXPECT_EQ(script->GetScriptClassName(), "Mover");
            DestroySingleObject(script);
        }
}

TEST_F(ScriptAssetTest, StoredLayoutsCarryTheirMetaFlags)
{
    const struct
    {
        int classID;
        const char* field;
        const char* type;
        UInt32 metaFlags; // the bits that must be set
    } kFields[] = {
        {49, "m_Script", "string", 0x4000001},      {49, "m_PathName", "string", 0x1},    {115, "m_ExecutionOrder", "int", 0x10},
        {115, "m_PropertiesHash", "Hash128", 0x10}, {115, "m_ClassName", "string", 0x10}, {115, "m_AssemblyName", "string", 0x10},
        {115, "m_IsEditorScript", "bool", 0x1},     {116, "m_Scripts", "set", 0},         {116, "m_AssemblyNames", "vector", 0},
    };
    // Each row takes a freshly produced object, since the type tree describes the class's layout
    // and needs no stored data.
    for (const auto& f : kFields)
    {
        SCOPED_TRACE(f.field);
        Object* object = Object::Produce(f.classID, 0, kMemBaseObject, kObjectCreationLocked);
        ASSERT_NE(object, nullptr);
        TypeTree tree;
        BuildTypeTree(*object, tree, 0);
        EXPECT_STREQ(tree.Root().Type(), Object::ClassIDToString(f.classID));
        // Without this flag a field that is missing from the tree would pass unnoticed, as the
        // checks in the loop run only on a name match.
        bool found = false;
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
            if (std::strcmp(child.Name(), f.field) == 0)
            {
                found = true;
                EXPECT_STREQ(child.Type(), f.type);
                // Only the listed bits are compared, so further bits on the field do no harm. For
                // 0x4000001 both bits must be set. A row with 0 demands no flag and checks just
                // the field's name and type.
                EXPECT_EQ(child.GetNode().m_MetaFlag & f.metaFlags, f.metaFlags);
            }
        EXPECT_TRUE(found);
        // A script stores no text of its own.
        if (f.classID == 115)
        {
            for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
                EXPECT_STRNE(child.Name(), "m_Script");
        }
        DestroySingleObject(object);
    }
}

TEST_F(ScriptAssetTest, TextAssetKeepsEveryByte)
{
    TextAsset* text = Produce<TextAsset>(49);
    ASSERT_NE(text, nullptr);
    // A plain text asset answers the class name query with an empty string.
    EXPECT_EQ(text->GetScriptClassName(), "");
    // Text the runtime could not make a string of keeps its bytes either way.
    EXPECT_TRUE(text->SetScriptText(kOddBytes));
    EXPECT_EQ(text->GetScriptText(), kOddBytes);
    EXPECT_TRUE(text->SetScriptText(kOddBytes, true));
    EXPECT_EQ(text->GetScriptText(), kOddBytes);
    text->SetScriptTextUnchecked("plain");
    EXPECT_EQ(text->GetScriptText(), "plain");
    DestroySingleObject(text);

    for (const StoredForm& form : kForms)
    {
        SCOPED_TRACE(testing::Message() << form.bigEndian << form.typeTrees);
        ScriptFileFixture fixture(form.bigEndian, form.typeTrees);
        StoredTextAsset stored{"Notes", kOddBytes, "Assets/Notes.bytes"};
        fixture.AddTextAsset(1, stored);
        TextAsset* read = ReadBack<TextAsset>(fixture, form);
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetName(), "Notes");
        EXPECT_EQ(read->GetScriptText(), kOddBytes);
        EXPECT_EQ(read->GetPathName(), "Assets/Notes.bytes");
        // Writing the object again in the same byte order must give the fixture's bytes, which
        // also proves that the odd bytes were not re-encoded on the way out.
        SerializeByteArray written;
        SerializeObjectForFile(*read, form.bigEndian, written);
        EXPECT_EQ(written, fixture.Description().objects[0].data);
        DestroySingleObject(read);
    }
}
