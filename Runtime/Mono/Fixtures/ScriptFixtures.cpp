/*
 * Turns plain stored values into serialized objects: each value struct is copied into a
 * short-lived engine object whose Transfer emits the fields one after another, and the resulting
 * bytes are kept in a file description. The class members and the free functions take the same
 * path through AddStandIn and differ only in the description they append to. WriteTestGameMainData
 * builds a whole file this way, with local IDs that follow the order of kTestGameScripts.
 * WriteManagedFolder works apart from this and puts real or garbage assemblies on disk.
 */
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

namespace fs = std::filesystem;

// The order matters: entry i becomes the MonoScript at local ID i + 2, so inserting an entry
// shifts the IDs of those after it. The two Foo entries differ only in namespace, so a lookup by
// class name alone can't tell them apart. The `1 suffix is how .NET names a generic type with one
// type parameter.
const TestGameScript kTestGameScripts[8] = {
    {"Player", "Game"},       {"NotAScript", ""}, {"GenericBehaviour`1", ""}, {"AbstractBehaviour", ""},
    {"GameSettings", "Game"}, {"Camera", ""},     {"Foo", "Alpha"},           {"Foo", "Beta"},
};

namespace
{
constexpr TransferMetaFlags kScriptFieldFlags = TransferMetaFlags(0x10);

// Stores a hash as sixteen separately named byte fields, "bytes[0]" to "bytes[15]", rather than as
// one array. The longest name needs 10 characters with its terminator, so the buffer of 16 is
// enough.
struct StoredHashBytes
{
    Hash128 value;
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        char name[16];
        for (int i = 0; i < 16; ++i)
        {
            snprintf(name, sizeof(name), "bytes[%d]", i);
            transfer.Transfer(value.hashData.bytes[i], name);
        }
    }
};

class ManagerStandIn : public StandIn<ManagerStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(data.version);
        // File index 0 means the file being written. A local ID of 0 also goes through
        // FixtureReference here, unlike in ScriptFieldLocal, which turns it into no reference.
        std::vector<PPtr<MonoScript>> scripts;
        for (SInt64 localID : data.scripts)
            scripts.emplace_back(FixtureReference(0, localID));
        // Only the type name says "set": the values stay in a vector, so duplicates and their
        // order are written as given.
        transfer.TransferWithTypeString(scripts, "m_Scripts", "set");
        std::vector<VelkaStr> names = data.assemblyNames;
        transfer.Transfer(names, "m_AssemblyNames");
        // customDlls is ignored for any version but 1, even when it is filled.
        if (data.version == 1)
        {
            std::vector<VelkaStr> custom = data.customDlls;
            transfer.TransferWithTypeString(custom, "m_CustomDlls", "set");
        }
    }
    StoredMonoManager data;
};

class ScriptStandIn : public StandIn<ScriptStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(data.version);
        VelkaStr name = data.name;
        transfer.Transfer(name, "m_Name", kHideInEditorMask);
        transfer.Transfer(data.executionOrder, "m_ExecutionOrder", kScriptFieldFlags);
        // The wrapper holds a copy of the hash, made only to give it the byte-by-byte layout and
        // the type name "Hash128".
        StoredHashBytes hash{data.propertiesHash};
        transfer.Transfer(hash, "m_PropertiesHash", kScriptFieldFlags);
        transfer.Transfer(data.className, "m_ClassName", kScriptFieldFlags);
        transfer.Transfer(data.nameSpace, "m_Namespace", kScriptFieldFlags);
        transfer.Transfer(data.assemblyName, "m_AssemblyName", kScriptFieldFlags);
        // This also covers version 0, whereas the manager's old field is tied to version 1
        // exactly.
        if (data.version <= 1)
            transfer.Transfer(data.assemblyIdentifier, "m_AssemblyIdentifier");
        transfer.Transfer(data.isEditorScript, "m_IsEditorScript", kHideInEditorMask);
    }
    StoredMonoScript data;
};

class TextStandIn : public StandIn<TextStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.name, "m_Name", kHideInEditorMask);
        transfer.Transfer(data.script, "m_Script", TransferMetaFlags(0x4000001));
        transfer.Transfer(data.pathName, "m_PathName", kHideInEditorMask);
    }
    StoredTextAsset data;
};

// Carries one object from values to bytes. The class ID and the data have to be in place before
// AddObjectToDescription, which runs the transfer. The description then holds the bytes itself, so
// the object is deleted at once and nothing of it is needed when the file is written.
template<class T, class Data>
void AddStandIn(SerializedFileDescription& description, int classID, const Data& data, SInt64 localID)
{
    T* object = static_cast<T*>(T::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    object->classID = classID;
    object->data = data;
    Object::CalculateCachedClassID(object);
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}

bool WriteGarbage(const fs::path& path, std::string* error)
{
    // Opening the stream this way empties an existing file, so nothing of an earlier assembly
    // remains behind the garbage.
    std::ofstream out(path, std::ios::binary);
    // Starts like an image so that the runtime reads past the first check.
    out << "MZ\x90" << std::string(200, '\x5a') << "this is no assembly";
    // The reason is optional, but the result is returned either way.
    if (!out && error != nullptr)
        *error = "cannot write " + path.string();
    return bool(out);
}
}

ScriptFileFixture::ScriptFileFixture(bool bigEndian, bool typeTrees)
{
    m_Description.bigEndian = bigEndian;
    m_Description.typeTrees = typeTrees;
}

void ScriptFileFixture::AddMonoManager(SInt64 localID, const StoredMonoManager& manager)
{
    AddStandIn<ManagerStandIn>(m_Description, 116, manager, localID);
}

void ScriptFileFixture::AddMonoScript(SInt64 localID, const StoredMonoScript& script)
{
    AddStandIn<ScriptStandIn>(m_Description, 115, script, localID);
}

void AddMonoScriptToDescription(SerializedFileDescription& description, SInt64 localID, const StoredMonoScript& script)
{
    AddStandIn<ScriptStandIn>(description, 115, script, localID);
}

void ScriptFileFixture::AddTextAsset(SInt64 localID, const StoredTextAsset& asset)
{
    AddStandIn<TextStandIn>(m_Description, 49, asset, localID);
}

void AddTextAssetToDescription(SerializedFileDescription& description, SInt64 localID, const StoredTextAsset& asset)
{
    AddStandIn<TextStandIn>(description, 49, asset, localID);
}

std::vector<VelkaStr> TestGameAssemblyNames()
{
    // WriteManagedFolder makes no file for the empty entry or for the firstpass assembly, so these
    // two stay unresolved there whatever the options are.
    return {"VelkaEngine.dll", "", "Assembly-CSharp.dll", "Assembly-CSharp-firstpass.dll", "Broken.dll"};
}

void WriteTestGameMainData(SerializeByteArray& out, bool bigEndian, bool typeTrees)
{
    ScriptFileFixture fixture(bigEndian, typeTrees);
    StoredMonoManager manager;
    manager.assemblyNames = TestGameAssemblyNames();
    // The manager refers to scripts that are added only further down. This works because a
    // reference is just a local ID, but both loops must use the same i + 2.
    for (size_t i = 0; i < std::size(kTestGameScripts); ++i)
        manager.scripts.push_back(SInt64(i + 2));
    fixture.AddMonoManager(1, manager);
    for (size_t i = 0; i < std::size(kTestGameScripts); ++i)
    {
        StoredMonoScript script;
        script.name = kTestGameScripts[i].className;
        script.className = kTestGameScripts[i].className;
        script.nameSpace = kTestGameScripts[i].nameSpace;
        script.assemblyName = "Assembly-CSharp.dll";
        // The cast keeps the arithmetic signed. The orders run from -20 for Player at local ID 2,
        // through 0 for the third script, to 50 for the last one at local ID 9.
        script.executionOrder = int(i) * 10 - 20;
        fixture.AddMonoScript(SInt64(i + 2), script);
    }
    fixture.Write(out);
}

const char* BuiltTestGameAssemblyPath() { return VELKA_TEST_GAME_ASSEMBLY; }

// Stops at the first step that fails and leaves the files already written in place. An option that
// is off writes nothing and doesn't remove a file from an earlier call.
bool WriteManagedFolder(const std::string& dataFolder, const ManagedFolderOptions& options, std::string* error)
{
    const fs::path managed = MonoManagedFolder(dataFolder);
    std::error_code code;
    // A folder that exists already is no error, so the call can be repeated on the same data
    // folder.
    fs::create_directories(managed, code);
    // The copy keeps the source's own file name, so the built assemblies must already be named as
    // the game lists them. The lambda shares the error code with the folder step, and each copy
    // overwrites it.
    auto copy = [&](const char* source) {
        fs::copy_file(source, managed / fs::path(source).filename(), fs::copy_options::overwrite_existing, code);
        if (code && error != nullptr)
            *error = std::string("cannot copy ") + source + ": " + code.message();
        return !code;
    };
    if (code)
    {
        if (error != nullptr)
            *error = "cannot make " + managed.string() + ": " + code.message();
        return false;
    }
    if (options.garbageEngineAssembly ? !WriteGarbage(managed / "VelkaEngine.dll", error) : !copy(BuiltEngineAssemblyPath()))
        return false;
    if (options.testGameAssembly && !copy(VELKA_TEST_GAME_ASSEMBLY))
        return false;
    // Leaving out the broken assembly counts as success.
    return !options.brokenAssembly || WriteGarbage(managed / "Broken.dll", error);
}
