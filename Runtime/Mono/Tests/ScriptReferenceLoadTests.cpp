// References between objects of one scene file, read into script fields
// while the file loads: a behaviour naming a Transform and a behaviour stored
// after it and a root Transform and a behaviour stored before it. Each load
// path must bind every field to the object's own wrapper without reading an
// object out of turn or waking one early.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/VelkaScene.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
using Strings = std::vector<std::string>;
using ScriptFieldTest::FieldValueOf;

// Load gives the first value a branch of its own and treats the other two as variants of one scene
// operation. A value added here also needs a name in PathName.
enum class LoadPath
{
    kPersistentManager, // the whole file read and integrated on this thread
    kSceneWaitedFor,    // a scene operation on the loading thread, waited for
    kSceneTimeSliced,   // the same, integrated frame by frame
};

// Borrowed pointers into the loaded scene, which dangle once Unload has destroyed the game
// objects. The behaviour stays null when the game object carries none.
struct LoadedObject
{
    Transform* transform = nullptr;
    MonoBehaviour* behaviour = nullptr;
};

// Objects are keyed by name, so two game objects sharing a name would fold into one entry. The
// persistent manager path leaves the root list empty.
struct SceneLoad
{
    std::map<std::string, LoadedObject> objects; // by game object name
    std::vector<int> roots;                      // the scene's root list (scene paths)
    std::vector<int> transforms;                 // the transforms found, in file order
};

class ScriptReferenceLoadTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ScriptComponentTest::SetUp());
        // The loading thread reads script fields, so it joins the runtime
        // as the player's does; a thread started earlier without it stops.
        StopPreloadManager();
        // Working on a copy of the current hooks leaves those not assigned below as they were,
        // while m_SavedHooks keeps the full set for TearDown.
        m_SavedHooks = GetLoadingHooks();
        LoadingHooks hooks = m_SavedHooks;
        hooks.currentScriptingDomain = [] { return static_cast<void*>(scripting_domain_get()); };
        hooks.attachThreadToDomain = [](void*) { ScriptingThreadAttach(); };
        hooks.detachThreadFromDomain = &ScriptingThreadDetach;
        SetLoadingHooks(hooks);
    }

    void TearDown() override
    {
        // The loading thread has to end while the hooks it was started with are still installed.
        // Restoring them first could let a thread attach through one set and detach through
        // another.
        StopPreloadManager();
        SetLoadingHooks(m_SavedHooks);
    }

    // Each call takes a new file name, link0.level and then link1.level, so a load does not meet
    // objects of an earlier scene under the same path. The caller must pass the same scriptsLast
    // to Load, because it decides which script IDs the file holds.
    std::string WriteScene(bool typeTrees, bool withReferences, bool scriptsLast = false)
    {
        SerializeByteArray bytes;
        WriteLinkScene(bytes, false, typeTrees, withReferences, scriptsLast);
        const std::string path = m_Folder.PathOf("link" + std::to_string(m_Files++) + ".level");
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return path;
    }

    // Records one game object, starting from the instance ID of its transform. A failed ASSERT
    // returns from this function alone, so the load goes on with that object missing from the map.
    static void Collect(SceneLoad& load, int transformID)
    {
        Transform* transform = static_cast<Transform*>(Object::IDToPointer(transformID));
        ASSERT_NE(transform, nullptr) << transformID;
        ASSERT_TRUE(transform->IsDerivedFrom(CLASS_ID(Transform)));
        Velka::GameObject& go = transform->GetGameObject();
        LoadedObject& entry = load.objects[go.GetName()];
        entry.transform = transform;
        // The loop has no early exit, so with several behaviours on one game object the last one
        // would be kept.
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (MonoBehaviour* behaviour = ToMonoBehaviour(&go.GetComponentAtIndex(i)))
                entry.behaviour = behaviour;
        load.transforms.push_back(transformID);
    }

    // The persistent manager branch reads by explicit local IDs and so must know the file's
    // layout, while the scene branches learn the objects from the root list the operation fills.
    // In both, the objects are integrated before Collect looks them up.
    SceneLoad Load(LoadPath path, const std::string& file, bool scriptsLast = false)
    {
        using namespace LinkScene;
        SceneLoad load;
        if (path == LoadPath::kPersistentManager)
        {
            // In file order.
            std::vector<SInt64> localIDs;
            // Both layouts come to 14 IDs: two scripts, plus a game object, a transform and a
            // behaviour for each of four objects. What changes is the place of the scripts and,
            // with it, their IDs.
            if (!scriptsLast)
                localIDs = {kLinkerScript, kLinkedScript};
            for (SInt64 go : {kZero, kFirst, kLinker, kLast})
                for (SInt64 localID : {go, TransformOf(go), BehaviourOf(go)})
                    localIDs.push_back(localID);
            if (scriptsLast)
                localIDs.insert(localIDs.end(), {kLinkerScriptLast, kLinkedScriptLast});
            // Runs parallel to localIDs: instanceIDs[i] receives the ID of the object stored as
            // localIDs[i], so both must have the same length.
            std::vector<int> instanceIDs(localIDs.size(), 0);
            PersistentManager& persistent = GetPersistentManager();
            EXPECT_EQ(persistent.LoadFileCompletelyThreaded(file.c_str(), localIDs.data(), instanceIDs.data(), int(localIDs.size()), true,
                                                            nullptr),
                      0);
            // Reading and integrating are separate steps. Collect follows live pointers from
            // transform to game object to components, so it has to come after this one.
            persistent.IntegrateAllThreadedObjects();
            // Picks the four transforms out of the 14 IDs; the other ten match nothing and are
            // passed over.
            for (size_t i = 0; i < localIDs.size(); ++i)
                for (SInt64 go : {kZero, kFirst, kLinker, kLast})
                    if (localIDs[i] == TransformOf(go))
                        Collect(load, instanceIDs[i]);
            return load;
        }
        // The operation reports back through this local, whose loaded flag and roots are read
        // below, so it must outlive the operation's work.
        VelkaScene scene;
        // WriteScene has already advanced m_Files, so the first scene of a test gets handle 41 and
        // the next one 42.
        scene.handle = 40 + m_Files;
        scene.path = file.c_str();
        LoadSceneOperation* operation = new LoadSceneOperation(scene, kSceneLoadAdditive, false);
        PreloadManager& preload = GetPreloadManager();
        preload.AddToQueue(operation);
        if (path == LoadPath::kSceneWaitedFor)
            preload.WaitForAllAsyncOperationsToComplete();
        else
            EXPECT_TRUE(WaitUntil([&] {
                // The polling itself drives the load: each round runs one update and then asks
                // whether the operation is done. Waiting on IsDone without the update would leave
                // integration to nobody on this thread.
                preload.UpdatePreloading();
                return operation->IsDone();
            }));
        EXPECT_TRUE(operation->IsDone());
        EXPECT_TRUE(scene.loaded);
        // Gives up this function's reference, so the operation is not touched after this point.
        // Its state is checked just before.
        operation->Release();
        // Only roots are listed, which is enough here because none of the scene's transforms has a
        // parent.
        for (int root : scene.roots)
        {
            load.roots.push_back(root);
            Collect(load, root);
        }
        return load;
    }

    // Leaves the pointers in load dangling, so it comes last, after every check that uses them.
    static void Unload(const SceneLoad& load)
    {
        for (const auto& [name, object] : load.objects)
            if (object.transform != nullptr)
                DestroyObjectHighLevel(object.transform->GetGameObjectPtr(), true);
    }

    // The game object names in the order their behaviours woke.
    static Strings AwakeOrder(const Strings& journal)
    {
        Strings order;
        // A line such as "linker:Awake last first" yields "linker"; lines without ":Awake" are
        // passed over.
        for (const std::string& line : journal)
            if (const size_t colon = line.find(":Awake"); colon != std::string::npos)
                order.push_back(line.substr(0, colon));
        return order;
    }

    LoadingHooks m_SavedHooks;
    TemporaryFolder m_Folder{"velka-script-links"};
    int m_Files = 0;
};

const char* PathName(LoadPath path)
{
    switch (path)
    {
    case LoadPath::kPersistentManager: return "persistent manager";
    case LoadPath::kSceneWaitedFor: return "scene, waited for";
    case LoadPath::kSceneTimeSliced: return "scene, time-sliced";
    }
    // Reached only by a value outside the enumeration. Having no default label in the switch lets
    // a compiler warn when a new value is not handled.
    return "?";
}

// Runs 12 combinations of load path, type trees and script position, each in two passes. The first
// pass loads the scene without references to learn its natural waking order, and the second loads
// it with references and must wake in that same order.
TEST_F(ScriptReferenceLoadTests, ReferencesToObjectsBeforeAndAfterTheirBehaviourBindToThoseObjectsWrappers)
{
    // Scripts stored last: every behaviour is reached before its script,
    // which must still be read first, or the behaviour binds no class.
    for (LoadPath path : {LoadPath::kPersistentManager, LoadPath::kSceneWaitedFor, LoadPath::kSceneTimeSliced})
        for (bool typeTrees : {false, true})
            for (bool scriptsLast : {false, true})
            {
                SCOPED_TRACE(std::string(PathName(path)) + (typeTrees ? ", type trees" : ", streamed") +
                             (scriptsLast ? ", scripts last" : ""));
                // The order of waking when nothing refers to anything.
                const std::string plain = WriteScene(typeTrees, false, scriptsLast);
                LogCapture plainLog;
                const SceneLoad unlinked = Load(path, plain, scriptsLast);
                const Strings expectedOrder = AwakeOrder(ScriptComponentTest::Journal(plainLog));
                EXPECT_EQ(expectedOrder.size(), 4u);
                // The baseline objects go before the second capture opens, so nothing logged
                // during their destruction can end up among the lines checked below.
                Unload(unlinked);

                const std::string linked = WriteScene(typeTrees, true, scriptsLast);
                LogCapture log;
                const SceneLoad load = Load(path, linked, scriptsLast);
                EXPECT_EQ(log.Messages(LogType_Error), Strings{});
                EXPECT_EQ(log.Messages(LogType_Warning), Strings{});
                if (path != LoadPath::kPersistentManager)
                {
                    // Every game object is a root, and all four are listed.
                    EXPECT_EQ(load.roots.size(), 4u);
                    for (int root : load.roots)
                        EXPECT_EQ(static_cast<Transform*>(Object::IDToPointer(root))->GetParent(), nullptr);
                }
                ASSERT_EQ(load.objects.size(), 4u);
                const Strings journal = ScriptComponentTest::Journal(log);
                // A reference that woke its target as it was read would move that target's name
                // ahead of its place in the baseline.
                EXPECT_EQ(AwakeOrder(journal), expectedOrder);
                // In Awake the fields already reach the objects they name.
                EXPECT_NE(std::find(journal.begin(), journal.end(), "linker:Awake last first last first [ first last last first ]"),
                          journal.end())
                    << ::testing::PrintToString(journal);

                const LoadedObject& linker = load.objects.at("linker");
                const LoadedObject& first = load.objects.at("first");
                const LoadedObject& last = load.objects.at("last");
                ASSERT_NE(linker.behaviour, nullptr);
                ASSERT_NE(first.behaviour, nullptr);
                ASSERT_NE(last.behaviour, nullptr);
                MonoObject* instance = linker.behaviour->GetInstance();
                ASSERT_NE(instance, nullptr);
                MonoObject* lastTransform = Scripting::ScriptingWrapperFor(last.transform);
                MonoObject* firstTransform = Scripting::ScriptingWrapperFor(first.transform);
                MonoObject* lastLinked = Scripting::ScriptingWrapperFor(last.behaviour);
                MonoObject* firstLinked = Scripting::ScriptingWrapperFor(first.behaviour);
                // Checked before the comparisons below, since a null wrapper would compare equal
                // to a field that was left null.
                for (MonoObject* wrapper : {lastTransform, firstTransform, lastLinked, firstLinked})
                    ASSERT_NE(wrapper, nullptr);
                // A behaviour's wrapper is its script instance itself, so a field naming a
                // behaviour holds the very object whose Awake ran.
                EXPECT_EQ(lastLinked, last.behaviour->GetInstance());
                // These compare addresses, not contents: a second wrapper for the same transform
                // would fail. The file order is zero, first, linker, last, so "later" and "other"
                // point forward from the linker while "root" and "earlier" point back.
                EXPECT_EQ(FieldValueOf<MonoObject*>(instance, "later"), lastTransform);
                EXPECT_EQ(FieldValueOf<MonoObject*>(instance, "root"), firstTransform);
                EXPECT_EQ(FieldValueOf<MonoObject*>(instance, "other"), lastLinked);
                EXPECT_EQ(FieldValueOf<MonoObject*>(instance, "earlier"), firstLinked);
                MonoArray* parts = FieldValueOf<MonoArray*>(instance, "parts");
                // The length must hold before the loop indexes four elements. The array mixes
                // transforms and behaviours and both directions of reference.
                ASSERT_EQ(scripting_array_length_safe(parts), 4);
                const MonoObject* expectedParts[] = {firstTransform, lastTransform, lastLinked, firstLinked};
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(scripting_array_get_object(parts, i), expectedParts[i]) << i;
                // Each wrapper is bound to its live object.
                EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(lastTransform), last.transform);
                EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(lastTransform), last.transform->GetInstanceID());
                Unload(load);
            }
}

TEST_F(ScriptReferenceLoadTests, AReferenceReadOutsideALoadStillLoadsItsObject)
{
    // Without the in-load flag a reference resolves through the ordinary
    // on-demand read, so an object of an open file that nothing loaded yet
    // comes in, registered, with the wrapper it keeps.
    using namespace LinkScene;
    const std::string file = WriteScene(false, true);
    PersistentManager& persistent = GetPersistentManager();
    const int transformID = persistent.GetInstanceIDFromPathAndFileID(file.c_str(), TransformOf(kLast));
    ASSERT_NE(transformID, 0);
    LockObjectCreation();
    // An instance ID can be handed out before its object exists. Finding nothing here proves that
    // the object seen later was brought in by the wrapper request, and the lock is released before
    // that request has to create it.
    EXPECT_EQ(Object::IDToPointer(transformID), nullptr);
    UnlockObjectCreation();
    LogCapture log;
    // The flags here are kTransferFromFile alone; the loop further down adds
    // kLoadAndUnloadAssetsDuringBuild for the other case.
    MonoObject* wrapper = Scripting::ScriptingWrapperForSerializedReference(transformID, kTransferFromFile);
    ASSERT_NE(wrapper, nullptr);
    Object* loaded = Object::IDToPointer(transformID);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(wrapper, Scripting::ScriptingWrapperFor(loaded));
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), loaded);
    // Null for no object, with and without the flag.
    for (unsigned flags : {unsigned(kTransferFromFile), unsigned(kTransferFromFile | kLoadAndUnloadAssetsDuringBuild)})
    {
        // Zero is the ID of no object, and the next one is an ID with no object behind it. Both
        // must give null quietly, as the error log is checked after the loop.
        EXPECT_EQ(Scripting::ScriptingWrapperForSerializedReference(0, flags), nullptr);
        EXPECT_EQ(Scripting::ScriptingWrapperForSerializedReference(0x7FFFFFF0, flags), nullptr);
    }
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    DestroyObjectHighLevel(static_cast<Transform*>(loaded)->GetGameObjectPtr(), true);
}

TEST_F(ScriptReferenceLoadTests, AnObjectLoadedOnDemandBeforeItsScriptGetsTheScriptsClass)
{
    // Nothing of the file is loaded: the behaviour is produced while the
    // load reaching it still has its script queued and unread.
    using namespace LinkScene;
    // Three ways into the same situation: the load starts from the game object, its transform or
    // the behaviour, and in each case the behaviour on gameObject must end up with className.
    const struct
    {
        const char* name;
        SInt64 gameObject;
        SInt64 asked; // the object dereferenced
        const char* className;
    } cases[] = {
        {"a game object", kLast, kLast, "Linked"},
        {"its transform", kFirst, TransformOf(kFirst), "Linked"},
        {"the behaviour itself", kLinker, BehaviourOf(kLinker), "Linker"},
    };
    for (bool typeTrees : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (typeTrees ? ", type trees" : ", streamed"));
            // A new file for each case keeps objects loaded by an earlier one from satisfying the
            // lookups.
            const std::string file = WriteScene(typeTrees, true);
            PersistentManager& persistent = GetPersistentManager();
            const int askedID = persistent.GetInstanceIDFromPathAndFileID(file.c_str(), c.asked);
            // The file is written with its scripts first, so the IDs are kLinkerScript and
            // kLinkedScript, not the variants ending in Last.
            const int scriptID =
                persistent.GetInstanceIDFromPathAndFileID(file.c_str(), c.gameObject == kLinker ? kLinkerScript : kLinkedScript);
            LockObjectCreation();
            EXPECT_EQ(Object::IDToPointer(scriptID), nullptr);
            UnlockObjectCreation();
            LogCapture log;
            // Converting the PPtr to a pointer is what triggers the load; taking the instance IDs
            // above did not.
            Object* asked = PPtr<Object>(askedID);
            ASSERT_NE(asked, nullptr);
            EXPECT_EQ(log.Messages(LogType_Error), Strings{});
            EXPECT_EQ(log.Messages(LogType_Warning), Strings{});
            // Whichever object was asked for, the behaviour is found by plain lookup, so it must
            // have come in with that object.
            MonoBehaviour* behaviour =
                ToMonoBehaviour(Object::IDToPointer(persistent.GetInstanceIDFromPathAndFileID(file.c_str(), BehaviourOf(c.gameObject))));
            ASSERT_NE(behaviour, nullptr);
            EXPECT_EQ(behaviour->GetScript().GetInstanceID(), scriptID);
            ASSERT_NE(behaviour->GetClass(), nullptr);
            EXPECT_STREQ(scripting_class_get_name(behaviour->GetClass()), c.className);
            ASSERT_NE(behaviour->GetInstance(), nullptr);
            EXPECT_EQ(scripting_object_get_class(behaviour->GetInstance()), behaviour->GetClass());
            if (c.gameObject == kLinker)
            {
                // Its fields were read with the class, so they name the
                // objects the load brought in with it.
                Transform* later = static_cast<Transform*>(
                    Object::IDToPointer(persistent.GetInstanceIDFromPathAndFileID(file.c_str(), TransformOf(kLast))));
                ASSERT_NE(later, nullptr);
                EXPECT_EQ(FieldValueOf<MonoObject*>(behaviour->GetInstance(), "later"), Scripting::ScriptingWrapperFor(later));
            }
            // How many game objects came in depends on the case, since the linker's references
            // bring in others. Those that were not loaded look up as null and are skipped.
            for (SInt64 go : {kZero, kFirst, kLinker, kLast})
                if (Object* loaded = Object::IDToPointer(persistent.GetInstanceIDFromPathAndFileID(file.c_str(), go)))
                    DestroyObjectHighLevel(loaded, true);
        }
}

TEST_F(ScriptReferenceLoadTests, ALayoutMismatchOfABehaviourWithoutItsScriptIsReportedWithoutReadingTheScript)
{
    // The report asks for the script's name while the behaviour is read;
    // the script is looked up, not read (which would be recursive).
    using namespace LinkScene;
    SerializeByteArray bytes;
    WriteMissingScriptScene(bytes, false);
    const std::string file = m_Folder.PathOf("missing.level");
    ASSERT_TRUE(WriteBytesToFile(file.c_str(), bytes));
    PersistentManager& persistent = GetPersistentManager();
    LogCapture log;
    Object* go = PPtr<Object>(persistent.GetInstanceIDFromPathAndFileID(file.c_str(), kLinker));
    ASSERT_NE(go, nullptr);
    const Strings errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
    // the message is free to vary.
    EXPECT_EQ(errors[0].rfind("A script behaviour (script unknown or not yet loaded) has a different serialization layout", 0), 0u)
        << errors[0];
    MonoBehaviour* behaviour =
        ToMonoBehaviour(Object::IDToPointer(persistent.GetInstanceIDFromPathAndFileID(file.c_str(), BehaviourOf(kLinker))));
    ASSERT_NE(behaviour, nullptr);
    // The behaviour itself still exists without its script; it just has no class.
    EXPECT_EQ(behaviour->GetClass(), nullptr);
    DestroyObjectHighLevel(go, true);
}
} // namespace
