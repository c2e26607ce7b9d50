/*
 * Checks which objects CollectUnusedAssets deletes and which it leaves: scene objects, what their
 * renderers refer to, managers, asset bundles and keep-loaded assets stay, while unreferenced
 * assets and prefabs go. The helpers build objects by hand, with a renderer's material pointer as
 * the reference under test; a test then collects and asks by instance ID who is left. Further
 * tests replace the marking of one class, run the collection as a queued preload operation, and
 * run it while a second thread creates objects.
 */
#include "Runtime/Files/Engine/Tests/EngineTestSupport.h"
#include "Runtime/Scene/SceneHooks.h"
#include "TestSupport/HookOverride.h"

#include <atomic>
#include <thread>

#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/UnusedAssetCollection.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace
{
using Velka::GameObject;

// Takes an object through production, reset, awakening and naming by hand, since no file is read.
// Nothing refers to the result, so a collection deletes it unless a test adds a reference,
// hideFlags holds 32 or its class is kept anyway, as asset bundles (142) are.
Object* MakeAsset(int classID, const char* name, int hideFlags = 0)
{
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked);
    object->Reset();
    object->AwakeFromLoad(kDefaultAwakeFromLoad);
    object->SetName(name);
    object->SetHideFlags(hideFlags);
    return object;
}

// The material is stored as a plain Object pointer, so a test may pass something else, such as a
// Transform, to make the renderer refer to it. The cast relies on "MeshRenderer" producing a
// TestMeshRenderer here.
TestMeshRenderer* AddRenderer(GameObject& gameObject, Object* material)
{
    VelkaStr error;
    auto* renderer = static_cast<TestMeshRenderer*>(AddComponentByName(gameObject, "MeshRenderer", &error));
    EXPECT_NE(renderer, nullptr) << error.c_str();
    renderer->material = material;
    return renderer;
}

// A prefab as loaded from a file: every part persistent.
GameObject* MakePersistentPrefab(Object* material)
{
    GameObject* prefab = CreateGameObject("prefab", "Transform", nullptr);
    AddRenderer(*prefab, material);
    // Runs after the renderer was added, so that the loop reaches it too. The Transform is
    // component 0 and the renderer component 1, an order the tests rely on.
    ObjectTestAccess::SetIsPersistent(*prefab, true);
    for (int i = 0; i < prefab->GetComponentCount(); ++i)
        ObjectTestAccess::SetIsPersistent(prefab->GetComponentAtIndex(i), true);
    return prefab;
}
}

// What the objects' count was when the collection told its listeners it was done.
std::vector<int> g_LoadedAtAfterUnload;
// Appending one count per call shows both how often the listener ran and whether the deletions
// were over by then.
void NoteAfterUnloadUnusedAssets() { g_LoadedAtAfterUnload.push_back(Object::GetLoadedObjectCount()); }

TEST_F(EngineDataTest, UnreferencedAssetsGoAndReferencedOnesStay)
{
    ASSERT_TRUE(StartUp());
    Object* sceneMaterial = MakeAsset(21, "scene material");
    Object* prefabMaterial = MakeAsset(21, "prefab material");
    GameObject* sceneObject = CreateGameObject("scene object", "Transform", nullptr);
    AddRenderer(*sceneObject, sceneMaterial);
    GameObject* prefab = MakePersistentPrefab(prefabMaterial);
    Object* scriptMesh = MakeAsset(43, "script mesh");
    // Same class as the script mesh and just as unreferenced; flag 32 alone makes the difference.
    Object* keptMesh = MakeAsset(43, "kept mesh", 32);
    Object* bundle = MakeAsset(142, "bundle");
    Object* persistentBundle = MakeAsset(142, "persistent bundle");
    ObjectTestAccess::SetIsPersistent(*persistentBundle, true);
    std::vector<int> managers;
    // Slots may be empty, so only managers that exist are listed. The check for at least 20 keeps
    // the later loop from passing on a nearly empty list.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        if (Object* manager = GetManagerPtrFromContext(slot))
            managers.push_back(manager->GetInstanceID());
    ASSERT_GE(managers.size(), 20u);

    // Read now because the collection deletes the prefab with its components, after which its
    // pointers cannot be followed.
    const int prefabTransform = prefab->GetComponentAtIndex(0).GetInstanceID();
    const int prefabRenderer = prefab->GetComponentAtIndex(1).GetInstanceID();
    const struct
    {
        const char* what;
        int instanceID;
        bool survives;
    } cases[] = {
        {"material of a scene renderer", sceneMaterial->GetInstanceID(), true},
        {"scene game object", sceneObject->GetInstanceID(), true},
        {"scene transform", sceneObject->GetComponentAtIndex(0).GetInstanceID(), true},
        {"scene renderer", sceneObject->GetComponentAtIndex(1).GetInstanceID(), true},
        {"material of an unreferenced prefab only", prefabMaterial->GetInstanceID(), false},
        {"unreferenced prefab", prefab->GetInstanceID(), false},
        {"its transform", prefabTransform, false},
        {"its renderer", prefabRenderer, false},
        {"mesh made by script", scriptMesh->GetInstanceID(), false},
        {"keep-loaded mesh", keptMesh->GetInstanceID(), true},
        {"asset bundle", bundle->GetInstanceID(), true},
        {"persistent asset bundle", persistentBundle->GetInstanceID(), true},
    };

    const int before = Object::GetLoadedObjectCount();
    ConsoleCapture console;
    std::vector<LogCapture::Entry> errors;
    {
        LogCapture log;
        g_LoadedAtAfterUnload.clear();
        ASSERT_TRUE(GlobalCallbacks::Get().afterUnloadUnusedAssets.Register(&NoteAfterUnloadUnusedAssets));
        CollectUnusedAssets(false);
        GlobalCallbacks::Get().afterUnloadUnusedAssets.Unregister(&NoteAfterUnloadUnusedAssets);
        // Copied out here because the capture ends with this block.
        errors = log.Entries(LogType_Error);
    }
    const std::string printed = console.Finish();
    // Once, after the deletions.
    EXPECT_EQ(g_LoadedAtAfterUnload, std::vector<int>{Object::GetLoadedObjectCount()});
    EXPECT_TRUE(errors.empty());
    for (const auto& c : cases)
        EXPECT_EQ(Alive(c.instanceID), c.survives) << c.what;
    for (int manager : managers)
        EXPECT_TRUE(Alive(manager));

    const int after = Object::GetLoadedObjectCount();
    // The five are the rows marked false above: the prefab's material, the prefab, its Transform,
    // its renderer and the script mesh.
    EXPECT_EQ(before - after, 5);
    char summary[160];
    snprintf(summary, sizeof(summary), "\nUnloading 5 unused Assets to reduce memory usage. Loaded Objects now: %d.\nTotal: ", after);
    // A reverse search from position 0 can match at the start only, so this tests for a prefix.
    EXPECT_EQ(printed.rfind(summary, 0), 0u) << printed;
    EXPECT_NE(printed.find(" ms (FindLiveObjects: "), std::string::npos) << printed;
    EXPECT_NE(printed.find(" ms  DeleteObjects: "), std::string::npos) << printed;
    // The tail is six characters long: a space, "ms", the bracket and two line feeds.
    EXPECT_EQ(printed.substr(printed.size() - 6), " ms)\n\n") << printed;
}

TEST_F(EngineDataTest, ReferencedPrefabKeepsItsPartsAndTheirMaterial)
{
    ASSERT_TRUE(StartUp());
    Object* material = MakeAsset(21, "prefab material");
    GameObject* prefab = MakePersistentPrefab(material);
    // A scene renderer whose "material" is the prefab's transform: marking
    // the persistent transform takes its game object and every component.
    GameObject* holder = CreateGameObject("holder", "Transform", nullptr);
    AddRenderer(*holder, &prefab->GetComponentAtIndex(0));
    CollectUnusedAssets(false);
    // The material lives through a chain: holder's renderer, prefab Transform, prefab, prefab
    // renderer, material.
    EXPECT_TRUE(Alive(material->GetInstanceID()));
    EXPECT_TRUE(Alive(prefab->GetInstanceID()));
    EXPECT_EQ(prefab->GetComponentCount(), 2);
    EXPECT_TRUE(Alive(prefab->GetComponentAtIndex(1).GetInstanceID()));
}

TEST_F(EngineDataTest, ClassMarkingPathsAndTheScriptingHooksReplaceTheWalk)
{
    ASSERT_TRUE(StartUp());
    // Static because the lambdas below capture nothing. The values are assigned separately, so
    // that running the test again in the same process starts afresh.
    static Object* s_Extra = nullptr;
    static int s_Unloaded = 0;
    s_Extra = MakeAsset(28, "reached only by the renderer's own path");
    s_Unloaded = 0;
    Object* walked = MakeAsset(21, "reached only by the walk");
    const int extraID = s_Extra->GetInstanceID(), walkedID = walked->GetInstanceID();
    GameObject* holder = CreateGameObject("holder", "Transform", nullptr);
    AddRenderer(*holder, walked);
    // For class 23, the renderer's, this function now does the marking in place of the walk
    // through its references. The material set on the renderer is therefore not reached, while
    // s_Extra, which nothing refers to, is.
    SetMarkDependenciesFunction(23, [](Object&, GarbageCollectorThreadState& state) { state.MarkObjectPointer(s_Extra); });
    HookOverride<&GetSceneHooks, &SetSceneHooks> hooks(
        [](SceneHooks& h) { h.unusedAssets.willUnloadScriptObject = [](Object&) { ++s_Unloaded; }; });
    CollectUnusedAssets(false);
    // The marking function and the hook are both withdrawn before the checks, so that a failing
    // check cannot leave them behind for other tests.
    SetMarkDependenciesFunction(23, nullptr);
    hooks.Restore();
    EXPECT_TRUE(Alive(extraID));
    EXPECT_FALSE(Alive(walkedID));
    EXPECT_EQ(s_Unloaded, 0); // no script object was deleted
}

TEST_F(EngineDataTest, TheUnloadOperationCollectsOnTheMainThreadWithTheLoaderParked)
{
    ASSERT_TRUE(StartUp());
    Object* mesh = MakeAsset(43, "unused");
    const int meshID = mesh->GetInstanceID();
    auto* operation = new UnloadUnusedAssetsOperation(false);
    // The test takes a reference of its own because it goes on asking IsDone after the queue has
    // been given the operation.
    operation->Retain();
    GetPreloadManager().AddToQueue(operation);
    // Queueing alone must delete nothing; the mesh goes while UpdatePreloading is called from this
    // thread.
    EXPECT_TRUE(Alive(meshID));
    // Each try pumps the preload manager once before it asks, as waiting without pumping would not
    // move the operation on.
    EXPECT_TRUE(WaitUntil([&] {
        GetPreloadManager().UpdatePreloading();
        return operation->IsDone();
    }));
    EXPECT_FALSE(Alive(meshID));
    operation->Release();
}

// Another thread creates objects all the while: the collector holds the
// object lock, so its walk sees a map nobody changes and its counts are
// its own.
class UnusedAssetsThreads : public EngineDataTest
{
};

TEST_F(UnusedAssetsThreads, CollectionWhileAnotherThreadCreatesObjects)
{
    ASSERT_TRUE(StartUp());
    std::atomic<bool> stop{false};
    std::atomic<int> created{0};
    std::thread creator([&] {
        while (!stop.load())
        {
            Object::Produce(43, 0, kMemBaseObject, kObjectCreationLocked);
            ++created;
        }
    });
    // Waits for the first object, since otherwise all twenty runs could be over before the creator
    // had begun.
    ASSERT_TRUE(WaitUntil([&] { return created.load() > 0; }));
    std::vector<LogCapture::Entry> errors;
    {
        LogCapture log;
        for (int run = 0; run < 20; ++run)
        {
            // Swallows the summary that a collection prints, once per run.
            ConsoleCapture console;
            CollectUnusedAssets(false);
            console.Finish();
        }
        errors = log.Entries(LogType_Error);
    }
    stop = true;
    creator.join();
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front().text;
    EXPECT_GT(created.load(), 0);
    // With the creator joined, no new object can appear, so one more run has to remove all that
    // remain of class 43.
    CollectUnusedAssets(false);
    ObjectArray<int> meshes;
    Object::FindInstanceIDsOfType(43, meshes);
    EXPECT_TRUE(meshes.empty());
}
