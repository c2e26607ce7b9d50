/*
 * Builds a small player data folder on disk for scene loading tests. For each of the three build
 * indices it describes a scene in memory, lets the caller edit that description, serialises it and
 * writes it, then does the same for a shared-assets file without the edit step. Index 0 differs in
 * that the global managers are put in front of the scene's objects. The first failure ends the run
 * with a reason, and files written before it stay in the folder.
 */
#include "Runtime/Scene/SceneManagement/Fixtures/SceneManagerFixtures.h"

#include <filesystem>

#include "Runtime/Files/Loading/Fixtures/LoadingFixtures.h"
#include "Runtime/Scene/Fixtures/ManagerFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"

const char* const kSceneFileNames[3] = {"mainData", "level0", "level1"};

namespace
{
// Returns false in every case, so callers can report and leave in one statement; a null error just
// drops the text.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

void AddHierarchy(SceneFileFixture& fixture, const std::string& scene)
{
    const SceneHierarchyIDs ids;
    auto gameObject = [&](SInt64 localID, const char* name, SInt64 transform) {
        StoredGameObject stored;
        stored.localID = localID;
        stored.name = (scene + "/" + name).c_str();
        stored.components = {{CLASS_ID(Transform), transform}};
        fixture.Add(stored);
    };
    // A father of 0 makes the transform a root. All transforms share the position (1, 2, 3), so a
    // test can tell a loaded position from a zeroed one.
    auto transform = [&](SInt64 localID, SInt64 owner, SInt64 father, std::vector<SInt64> children) {
        StoredTransform stored;
        stored.localID = localID;
        stored.gameObject = owner;
        stored.father = father;
        stored.children = std::move(children);
        stored.position = Vector3f(1.0f, 2.0f, 3.0f);
        fixture.Add(stored);
    };
    gameObject(ids.root, "Root", ids.rootTransform);
    // Both ends of a link must be stored and agree: 102 lists 104 as its child, and 104 names 102
    // as its father.
    transform(ids.rootTransform, ids.root, 0, {ids.childTransform});
    gameObject(ids.child, "Child", ids.childTransform);
    transform(ids.childTransform, ids.child, ids.rootTransform, {});
    gameObject(ids.second, "Second", ids.secondTransform);
    transform(ids.secondTransform, ids.second, 0, {});

    SerializedFileDescription& d = fixture.Description();
    AddStoredObject(d, ids.sceneSettings, CLASS_ID(SceneSettings));
    AddStoredObject(d, ids.renderSettings, CLASS_ID(RenderSettings));
    AddStoredObject(d, ids.lightmapSettings, CLASS_ID(LightmapSettings));
    AddStoredObject(d, ids.navMeshSettings, CLASS_ID(NavMeshSettings));
}

// The scene's objects after the managers, each type once.
void Append(SerializedFileDescription& into, const SerializedFileDescription& scene)
{
    // Types are compared by typeID: if the managers brought type 1 and the scene has 1 and 4, only
    // 4 is added. Objects are not compared, so the local IDs of the two descriptions must not
    // overlap.
    for (const FixtureType& type : scene.types)
    {
        bool known = false;
        for (const FixtureType& existing : into.types)
            known = known || existing.typeID == type.typeID;
        if (!known)
            into.types.push_back(type);
    }
    into.objects.insert(into.objects.end(), scene.objects.begin(), scene.objects.end());
}

bool Write(const std::filesystem::path& path, SerializeByteArray bytes, long truncateTo, std::string* error)
{
    // A limit at or above the file's size changes nothing, and 0 leaves an empty file.
    if (truncateTo >= 0 && size_t(truncateTo) < bytes.size())
        bytes.resize(size_t(truncateTo));
    if (!WriteBytesToFile(path.c_str(), bytes))
        return Fail(error, "cannot write " + path.string());
    return true;
}
} // namespace

bool WriteSceneDataFolder(const std::string& folder, const SceneDataFolderOptions& options, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code is tested, not the return value, which is false for a folder that already
    // exists.
    if (ec)
        return Fail(error, "cannot make " + folder + ": " + ec.message());
    const std::filesystem::path root(folder);

    for (int index = 0; index < 3; ++index)
    {
        SceneFileFixture scene(false, true);
        AddHierarchy(scene, kSceneFileNames[index]);
        SerializedFileDescription description;
        if (index == 0)
        {
            ManagerFileFixture managers(false, true);
            StoredBuildSettings build;
            build.scenes = options.scenes;
            AddMainDataManagers(managers, kMainDataComplete, StoredTimeSettings{}, StoredTagManager{}, build);
            description = managers.Description();
            Append(description, scene.Description());
        }
        else
        {
            description = scene.Description();
        }
        // Runs after the merge, so for index 0 the callback sees the global managers as well.
        if (options.editScene != nullptr)
            options.editScene(index, description);
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        if (!Write(root / kSceneFileNames[index], std::move(bytes), index == 2 ? options.truncateLevel1To : -1, error))
            return false;

        SerializedFileDescription shared;
        StoredPreloadData preload;
        preload.name = "";
        // File index 0 means the file itself, so the entry points at the material with local ID 2
        // added below.
        preload.assets = {{0, kSharedMaterialLocalID}};
        AddStoredPreloadData(shared, preload);
        AddStoredObject(shared, kSharedMaterialLocalID, CLASS_ID(Material), FormatTempString("shared%d", index).c_str());
        SerializeByteArray sharedBytes;
        WriteSerializedFile(shared, sharedBytes);
        if (!Write(root / SharedAssetsFileName(index).c_str(), std::move(sharedBytes), -1, error))
            return false;
    }
    return true;
}
