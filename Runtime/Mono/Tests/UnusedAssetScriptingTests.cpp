// The unused-asset collection with the managed walk on real Mono: engine
// objects that only script code holds (a serialized field, a private field
// behind another object, a static list) survive a direct collection, the
// unload operation and the collection after a single-mode scene load; what
// nobody holds goes, wrapper or not; a script object reached only from a
// static field survives with what it holds, and one that goes is told once.
// A collection deletes whatever the whole process left unreferenced, so each
// test runs in a process of its own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLiveness.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/UnusedAssetCollection.h"
#include "Runtime/Scene/VelkaScene.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
using Strings = std::vector<std::string>;

// Makes engine objects that only managed code refers to, runs a collection in one of several ways
// and asks by instance ID which of them are left. Objects expected to go are remembered by ID,
// since their pointers would dangle while an ID can still be looked up. CallHolder passes wrappers
// into script fields, and the fixture's Collect, UnloadUnusedAssets and LoadSceneSingle bring the
// collection about. The loading hooks are shared by the whole process, so the fixture installs its
// own in SetUp and restores the saved ones in TearDown, both only inside the new test process.
bool Alive(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }

// Finds the class in the Held namespace and gives it a runtime script the first time it is asked
// for. Later calls find that script and create no second one, so calling this repeatedly does no
// harm. A class that is not found fails the test and comes back as null.
MonoClass* HeldClass(const char* name)
{
    MonoClass* klass = GetMonoManager().GetMonoClass(name, "Held");
    EXPECT_NE(klass, nullptr) << name;
    if (klass != nullptr && GetMonoManager().GetMonoScriptManager().FindRuntimeScript(klass) == nullptr)
        CreateMonoScriptForClass(klass);
    return klass;
}

// Calls a static method of Held.Holder with object arguments.
MonoObject* CallHolder(const char* method, std::vector<MonoObject*> arguments)
{
    ScriptingInvocation invocation(FindScriptingMethod(HeldClass("Holder"), method, -1, kScriptingStaticMethodsOnly));
    // Tests pass a null entry for a slot that is to hold nothing.
    for (MonoObject* argument : arguments)
        invocation.AddObject(argument);
    // An exception in the script becomes a test failure that names the method, so a later wrong
    // result is not the first sign of it.
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

// A run-time asset; with a wrapper when a script saw it once.
TextAsset* MakeTextAsset(const char* name, bool withWrapper)
{
    // Brought up by hand: Reset, then AwakeFromLoad, then the name. Nothing the collection knows
    // of refers to the new asset, so the next collection takes it unless a script has been given
    // its wrapper by then.
    auto* text = dynamic_cast<TextAsset*>(Object::Produce(CLASS_ID(TextAsset), 0, kMemBaseObject, kObjectCreationLocked));
    EXPECT_NE(text, nullptr);
    text->Reset();
    text->AwakeFromLoad(kDefaultAwakeFromLoad);
    text->SetName(name);
    // Asking for the wrapper creates it. The result is dropped at once, so no script field refers
    // to it and the wrapper alone is what the tests put to the proof.
    if (withWrapper)
    {
        EXPECT_NE(Scripting::ScriptingWrapperFor(text), nullptr);
    }
    return text;
}

// An asset made without a wrapper gets one here, at the moment it is handed to a script.
MonoObject* WrapperOf(Object* object) { return Scripting::ScriptingWrapperFor(object); }

class UnusedAssetScriptingTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture also runs in the process that merely launches the new one; there it must
        // start no runtime and touch no hooks.
        if (!IsInNewTestProcess())
            return;
        ASSERT_TRUE(ScriptComponentTest::SetUp());
        // What the engine's start-up fills; the loading thread joins the
        // runtime as the player's does.
        StopPreloadManager();
        m_SavedHooks = GetLoadingHooks();
        // Begins as a copy of the saved table, so entries that are not set below keep their
        // values.
        LoadingHooks hooks = m_SavedHooks;
        // The same collector that Collect calls directly.
        hooks.collectUnusedAssets = &CollectUnusedAssets;
        hooks.currentScriptingDomain = [] { return static_cast<void*>(scripting_domain_get()); };
        // The domain argument is ignored, because ScriptingThreadAttach takes none.
        hooks.attachThreadToDomain = [](void*) { ScriptingThreadAttach(); };
        hooks.detachThreadFromDomain = &ScriptingThreadDetach;
        SetLoadingHooks(hooks);
    }

    void TearDown() override
    {
        if (!IsInNewTestProcess())
            return;
        // Stopped before the hooks go back, so the loading thread does not run on while the table
        // it was started with is exchanged.
        StopPreloadManager();
        SetLoadingHooks(m_SavedHooks);
        FinishNewTestProcess();
    }

    // The component sits on a live game object, so a collection keeps it, and its script fields
    // become a place from which the managed walk reaches assets.
    MonoBehaviour* AddHolder()
    {
        Velka::GameObject* go = ScriptComponentTest::NewGameObject("holder");
        VelkaStr error;
        Velka::Component* added = AddComponentWithRequirements(*go, CLASS_ID(MonoBehaviour), HeldClass("Holder"), &error);
        EXPECT_NE(added, nullptr) << error.c_str();
        return ToMonoBehaviour(added);
    }

    // With false the managed heap is not consulted, and objects that only scripts hold are deleted
    // too; the second test relies on that in its last row.
    static void Collect(bool walkManagedObjects)
    {
        ConsoleCapture console;
        CollectUnusedAssets(walkManagedObjects);
        console.Finish();
    }

    // Queues the operation and drives the preload manager from the calling thread until it is
    // done. IsDone is read up to the last moment, so Release comes at the end, and the caller must
    // not use the pointer afterwards.
    static void RunOperation(PreloadManagerOperation* operation)
    {
        PreloadManager& preload = GetPreloadManager();
        preload.AddToQueue(operation);
        EXPECT_TRUE(WaitUntil([&] {
            preload.UpdatePreloading();
            return operation->IsDone();
        }));
        operation->Release();
    }

    // The unload operation, as Resources.UnloadUnusedAssets queues it.
    static void UnloadUnusedAssets()
    {
        ConsoleCapture console;
        RunOperation(new UnloadUnusedAssetsOperation(true));
        console.Finish();
    }

    // A single-mode load as the scene manager queues it: the scene, then
    // the unload that follows every single load.
    void LoadSceneSingle()
    {
        SerializeByteArray bytes;
        WriteLinkScene(bytes, false, false, false);
        const std::string path = m_Folder.PathOf("level.level");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        // The load reports into this local, setting loaded and roots, so it has to stay in scope
        // until both operations are finished.
        VelkaScene scene;
        scene.handle = 7;
        scene.path = path.c_str();
        ConsoleCapture console;
        auto* load = new LoadSceneOperation(scene, kSceneLoadSingle, false);
        GetPreloadManager().AddToQueue(load);
        // Only the unload is waited for. It was queued behind the load, so by the time it is done
        // the load must be done as well, which the next check confirms.
        RunOperation(new UnloadUnusedAssetsOperation(true));
        EXPECT_TRUE(load->IsDone());
        EXPECT_TRUE(scene.loaded);
        // RunOperation released only the unload, so the load's own reference is dropped here,
        // after the last read of it.
        load->Release();
        console.Finish();
        EXPECT_EQ(scene.roots.size(), 4u);
        // The loaded objects are removed by hand so that the scene leaves nothing behind for later
        // steps. The roots are IDs of transforms; an ID that no longer resolves gives null and is
        // skipped.
        for (int root : scene.roots)
            if (auto* transform = dynamic_cast<Transform*>(Object::IDToPointer(root)))
                DestroyObjectHighLevel(transform->GetGameObjectPtr(), true);
    }

    LoadingHooks m_SavedHooks;
    TemporaryFolder m_Folder{"velka-unused-scripts"};
};
}

TEST_F(UnusedAssetScriptingTests, AssetsHeldOnlyByScriptsSurviveEveryCollection)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("UnusedAssetScriptingTests.AssetsHeldOnlyByScriptsSurviveEveryCollection");
    MonoBehaviour* holder = AddHolder();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->GetInstance(), nullptr);
    TextAsset* serialized = MakeTextAsset("serialized", false);
    TextAsset* privately = MakeTextAsset("private", false);
    TextAsset* statically = MakeTextAsset("static", false);
    // Taken while the objects live, because the last check runs after they have been deleted.
    const int held[] = {serialized->GetInstanceID(), privately->GetInstanceID(), statically->GetInstanceID()};
    // The arguments after the holder fill the serialized field, the private field behind another
    // object and the static list, in that order.
    CallHolder("Hold", {holder->GetInstance(), WrapperOf(serialized), WrapperOf(privately), WrapperOf(statically)});

    // The cases run one after another on the same three assets, so a later case also shows that
    // the earlier collections left them in place. The holder has to outlive the scene load too, as
    // Check is called on it after every case.
    const struct
    {
        const char* how;
        std::function<void()> run;
    } runs[] = {
        {"CollectUnusedAssets", [] { Collect(true); }},
        {"the unload operation", [] { UnloadUnusedAssets(); }},
        {"a single-mode scene load", [this] { LoadSceneSingle(); }},
    };
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.how);
        // Nobody holds these: one a script saw once (its wrapper still bound
        // and held by the engine's own handle), one no script ever saw.
        const int seenOnce = MakeTextAsset("seen once", true)->GetInstanceID();
        // Made anew in each round, since the pair of the round before has been collected.
        const int neverSeen = MakeTextAsset("never seen", false)->GetInstanceID();
        {
            LogCapture log;
            run.run();
            EXPECT_EQ(log.Messages(LogType_Error), Strings());
        }
        // Shows that the walk worked from a record of the heap. Without one, live wrappers are
        // kept and seenOnce would survive for that reason.
        EXPECT_TRUE(LastLivenessCalculationHadRecord());
        for (int id : held)
            EXPECT_TRUE(Alive(id)) << id;
        EXPECT_FALSE(Alive(seenOnce));
        EXPECT_FALSE(Alive(neverSeen));
        // Asks from the script's side as well, so the references are known to work in managed code
        // and not just to resolve by ID.
        EXPECT_EQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(CallHolder("Check", {holder->GetInstance()}))), "spk");
    }

    // Released by the script, they go.
    CallHolder("Release", {holder->GetInstance()});
    // The same call as in the first case. Only the script's references have changed, so those
    // references are what kept the three assets before.
    Collect(true);
    for (int id : held)
        EXPECT_FALSE(Alive(id)) << id;
}

TEST_F(UnusedAssetScriptingTests, AScriptObjectHeldByAStaticSurvivesAndOneUnloadedIsToldOnce)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("UnusedAssetScriptingTests.AScriptObjectHeldByAStaticSurvivesAndOneUnloadedIsToldOnce");
    // Called for its side effect: Note has its runtime script before MakeNote creates the first
    // one.
    HeldClass("Note");
    MonoBehaviour* holder = AddHolder();
    ASSERT_NE(holder, nullptr);
    // The kept note holds an asset in a list of its own.
    const int inNote = MakeTextAsset("in the note", false)->GetInstanceID();
    MonoObject* note = CallHolder("MakeNote", {WrapperOf(Object::IDToPointer(inNote))});
    MonoObject* dropped = CallHolder("MakeNote", {nullptr});
    ASSERT_NE(note, nullptr);
    ASSERT_NE(dropped, nullptr);
    const int noteID = Scripting::GetInstanceIDFromScriptingWrapper(note);
    const int droppedID = Scripting::GetInstanceIDFromScriptingWrapper(dropped);
    // The static slot is the only script reference to the note. The other object stays in the
    // native local dropped, which does not count as a holder, so the first walk takes it.
    CallHolder("Hold", {holder->GetInstance(), nullptr, nullptr, note});

    // The rows build on one another: the first removes the dropped note, the second repeats the
    // walk to show that no message comes twice, and the third leaves the walk out and loses the
    // held note. Changing their order changes the expected results.
    const struct
    {
        const char* what;
        bool walkManagedObjects;
        bool noteAlive;
        bool droppedAlive;
        Strings told;
    } runs[] = {
        {"walked: the unheld note is told and goes", true, true, false, {"Note:OnDisable"}},
        {"walked again: nobody is told twice", true, true, false, {}},
        {"not walked: the held note goes too", false, false, false, {"Note:OnDisable"}},
    };
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.what);
        LogCapture log;
        Collect(run.walkManagedObjects);
        // The capture is new for each row, so the journal holds only what this collection made
        // scripts say.
        EXPECT_EQ(ScriptComponentTest::Journal(log), run.told);
        EXPECT_EQ(log.Messages(LogType_Error), Strings());
        EXPECT_EQ(Alive(noteID), run.noteAlive);
        // The asset shares the fate of the note whose list holds it: kept through it when the heap
        // is walked, gone together with it when not.
        EXPECT_EQ(Alive(inNote), run.noteAlive);
        EXPECT_EQ(Alive(droppedID), run.droppedAlive);
    }
}

TEST_F(UnusedAssetScriptingTests, WithoutARecordOfTheHeapEveryLiveWrapperIsKept)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("UnusedAssetScriptingTests.WithoutARecordOfTheHeapEveryLiveWrapperIsKept");
    MonoBehaviour* holder = AddHolder();
    ASSERT_NE(holder, nullptr);
    TextAsset* privately = MakeTextAsset("private", false);
    CallHolder("Hold", {holder->GetInstance(), nullptr, WrapperOf(privately), nullptr});
    const int seenOnce = MakeTextAsset("seen once", true)->GetInstanceID();
    const int neverSeen = MakeTextAsset("never seen", false)->GetInstanceID();
    // Applies to the next record that is taken, so no other collection may run between this line
    // and Collect.
    FailNextLivenessRecordForTests();
    Collect(true);
    EXPECT_FALSE(LastLivenessCalculationHadRecord());
    EXPECT_TRUE(Alive(privately->GetInstanceID()));
    // In the first test an asset like this one is deleted. Without a record the collector cannot
    // tell which wrappers scripts still use, so a live wrapper is enough to keep it; neverSeen has
    // no wrapper and goes.
    EXPECT_TRUE(Alive(seenOnce));
    EXPECT_FALSE(Alive(neverSeen));
}
