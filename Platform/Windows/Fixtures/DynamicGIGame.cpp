/*
 * Adds a scripted object and lightmap settings that name one realtime GI system to a scene, and
 * writes that system's data files with foreign contents. A single hash links the two halves: it is
 * stored in the settings and also forms the folder and file names. Both halves must be written for
 * the same data folder, or the scene names data that is not there.
 */
#include "Platform/Windows/Fixtures/DynamicGIGame.h"

#include <filesystem>
#include <fstream>

#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace dynamicgigame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kGIReaderScript = 4970;
// The object's transform and script take the next two IDs, 7201 and 7202.
constexpr SInt64 kGIReaderObject = 7200;
constexpr SInt64 kGILightmapSettings = 7210;
// The script's stored type, as the demo's scripts number theirs.
constexpr SInt32 kGIReaderType = SInt32(4900 - kGIReaderScript - 1);

// The system the scene names; its data files hold another format's bytes.
Hash128 ForeignSystemHash() { return Hash128(0x6e0f11a2u, 0x5b3c9d04u, 0x0badc0deu, 0x13572468u); }
} // namespace dynamicgigame

// The conversion to std::string copies the characters before the temporary hash text is destroyed
// at the end of the statement.
std::string DynamicGIGameSystemHashText() { return Hash128ToString(dynamicgigame::ForeignSystemHash()).c_str(); }

std::vector<int64_t> DynamicGIGameScriptIDs() { return {dynamicgigame::kGIReaderScript}; }

void AddDynamicGIGame(SceneFileFixture& fixture)
{
    using namespace dynamicgigame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kGIReaderScript, GameAssemblyScript("Demo", "GIReader"));

    StoredGameObject readerObject;
    readerObject.localID = kGIReaderObject;
    readerObject.name = "GI Reader";
    // 114 is the class ID of the script component. The IDs listed here must equal those given to
    // the transform and the behaviour below.
    readerObject.components = {{CLASS_ID(Transform), kGIReaderObject + 1}, {114, kGIReaderObject + 2}};
    fixture.Add(readerObject);
    StoredTransform readerTransform;
    readerTransform.localID = kGIReaderObject + 1;
    readerTransform.gameObject = kGIReaderObject;
    fixture.Add(readerTransform);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kGIReaderObject + 2;
    behaviour.gameObject = kGIReaderObject;
    behaviour.script = kGIReaderScript;
    // The script has no stored fields, hence the empty list. Its type number is 4900 - 4970 - 1 =
    // -71.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "GIReader", {}), kGIReaderType);

    // The scene's lightmap settings name one realtime GI system.
    auto* settings =
        static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    // Produce was told to defer registration, so the class ID is cached by hand before the object
    // is used and written.
    Object::CalculateCachedClassID(settings);
    settings->Reset();
    settings->SetRuntimeCPUUsage(25);
    EnlightenSystemInformation system;
    // The input, radiosity and atlas hashes are all the same value, so one set of file names
    // serves the whole system.
    system.inputSystemHash = ForeignSystemHash();
    system.radiositySystemHash = ForeignSystemHash();
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 32;
    atlas.atlasHash = ForeignSystemHash();
    settings->GetEnlightenSceneMapping().SetData({}, {system}, {atlas}, {});
    AddObjectToDescription(description, *settings, kGILightmapSettings);
    DeleteObjectUnlocked(settings);
}

bool WriteDynamicGIGameForeignData(const std::string& dataFolder)
{
    const std::string hash = DynamicGIGameSystemHashText();
    // The files lie in a subfolder named by the first two digits of the hash, while each file name
    // repeats the full hash.
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "GI" / "mainData" / hash.substr(0, 2);
    std::error_code ec;
    // A folder that already exists is no error, so the data can be written again over an earlier
    // run.
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return false;
    // Writes six files of 64 bytes each, a 4-byte header and 60 bytes of filler. The first failure
    // ends the loop and leaves the files written before it in place.
    for (const char* extension : {"iws.sse", "vis", "rsc.sse", "taw", "rnt", "ecm"})
    {
        std::ofstream out(folder / (hash + "." + extension), std::ios::binary | std::ios::trunc);
        // Another runtime's block: a header of its own and a payload.
        const std::string bytes = std::string("\x47\x45\x4f\x01", 4) + std::string(60, '\x33');
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out)
            return false;
    }
    return true;
}
