#pragma once
// Test data for script assemblies and script assets: the MonoManager's
// stored layout (version 2, and version 1 with "m_CustomDlls"), MonoScripts
// (version 4, and version 1 with "m_AssemblyIdentifier") and TextAssets,
// each written exactly as given through stand-ins, so damaged values (huge
// name lists, names that climb out of "Managed") can be made on purpose; and
// the "Managed" folder of a data folder with the engine assembly, the test
// game's "Assembly-CSharp.dll" and an assembly of garbage bytes.
// Threading: one fixture per thread. The classes written (49, 115, 116)
// must be registered: their names head the type trees.
#include <string>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredMonoManager
{
    int version = 2;
    std::vector<SInt64> scripts; // local IDs in the same file
    std::vector<VelkaStr> assemblyNames;
    std::vector<VelkaStr> customDlls; // version 1 only
};

struct StoredMonoScript
{
    int version = 4;
    VelkaStr name;
    int executionOrder = 0;
    Hash128 propertiesHash;
    VelkaStr className;
    VelkaStr nameSpace;
    VelkaStr assemblyName;
    VelkaStr assemblyIdentifier; // version 1 only
    bool isEditorScript = false;
};

struct StoredTextAsset
{
    VelkaStr name;
    VelkaStr script; // any bytes
    VelkaStr pathName;
};

class ScriptFileFixture
{
public:
    ScriptFileFixture(bool bigEndian, bool typeTrees);

    void AddMonoManager(SInt64 localID, const StoredMonoManager& manager);
    void AddMonoScript(SInt64 localID, const StoredMonoScript& script);
    void AddTextAsset(SInt64 localID, const StoredTextAsset& asset);

    SerializedFileDescription& Description() { return m_Description; }
    void Write(SerializeByteArray& out) const { WriteSerializedFile(m_Description, out); }

private:
    SerializedFileDescription m_Description;
};

// A script asset into any description (a scene that holds its scripts).
void AddMonoScriptToDescription(SerializedFileDescription& description, SInt64 localID, const StoredMonoScript& script);
// A text asset into any description (a scene that holds the assets it lists).
void AddTextAssetToDescription(SerializedFileDescription& description, SInt64 localID, const StoredTextAsset& asset);

// The names a game built from the test scripts lists: the engine, the
// reserved entry, "Assembly-CSharp.dll", one that the build did not ship
// ("Assembly-CSharp-firstpass.dll") and the garbage one ("Broken.dll").
std::vector<VelkaStr> TestGameAssemblyNames();
// The test game's scripts (class, namespace) as its MonoScripts name them,
// all in "Assembly-CSharp.dll".
struct TestGameScript
{
    const char* className;
    const char* nameSpace;
};
extern const TestGameScript kTestGameScripts[8];

// "mainData" of the test game: the MonoManager at local ID 1 listing the
// assemblies and a MonoScript per test-game script at 2.. in that order.
void WriteTestGameMainData(SerializeByteArray& out, bool bigEndian, bool typeTrees);

struct ManagedFolderOptions
{
    bool garbageEngineAssembly = false; // VelkaEngine.dll of garbage bytes
    bool testGameAssembly = true;       // Assembly-CSharp.dll
    bool brokenAssembly = true;         // Broken.dll of garbage bytes
};
// <data>/Managed with the chosen assemblies; false with a reason.
bool WriteManagedFolder(const std::string& dataFolder, const ManagedFolderOptions& options, std::string* error);
// The built test game assembly.
const char* BuiltTestGameAssemblyPath();
