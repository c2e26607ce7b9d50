// The loading thread in the scripting runtime: the hooks the runtime puts
// into the loading library attach a thread to the domain the main thread
// recorded and detach it, and a scene of script components whose fields refer
// to the scene's objects (directly, in a nested class and in a list of them)
// loads through a scene load on the real preload thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Mono/Fixtures/ScriptLinkedSceneFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/VelkaScene.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
using Strings = std::vector<std::string>;

using ScriptFieldTest::FieldValueOf;

// A list field's items up to its size.
std::vector<MonoObject*> ListItemsOf(MonoObject* object, const char* name)
{
    MonoObject* list = FieldValueOf<MonoObject*>(object, name);
    // A null list and an empty one give the same result, so callers that care have to check the
    // size they expect.
    if (list == nullptr)
        return {};
    // The list's array and size are private managed fields, so they are read straight from the
    // object's memory at the offsets the runtime found for them.
    const ScriptingListLayout& layout = GetScriptingListLayout();
    MonoArray* items = nullptr;
    int size = 0;
    std::memcpy(&items, reinterpret_cast<char*>(list) + layout.itemsOffset, sizeof(items));
    std::memcpy(&size, reinterpret_cast<char*>(list) + layout.sizeOffset, sizeof(size));
    std::vector<MonoObject*> elements;
    // The array behind a list can be longer than the list, so size and not the array's length ends
    // the loop. A list that never held anything may have no array, hence the null check.
    for (int i = 0; items != nullptr && i < size; ++i)
        elements.push_back(scripting_array_get_object(items, i));
    return elements;
}

// Records the hooks' calls and forwards them to the runtime's own.
struct RecordedHooks
{
    // Static, because the replacement hooks are lambdas without captures and can reach nothing
    // else. The counters and domains below are atomic as the loading thread writes them and the
    // test's thread reads them.
    static inline LoadingHooks runtime;
    static inline std::atomic<int> attached{0};
    static inline std::atomic<int> detached{0};
    static inline std::atomic<void*> domain{nullptr};
    // The loading thread's domain right after it attached.
    static inline std::atomic<void*> domainAfterAttach{nullptr};

    // Call it before the loading thread starts, and pair it with Restore. A second Install in a
    // row would save the recording hooks as the runtime's own, and they would then forward to
    // themselves without end.
    static void Install()
    {
        runtime = GetLoadingHooks();
        attached = 0;
        detached = 0;
        domain = nullptr;
        domainAfterAttach = nullptr;
        // Starting from a copy keeps the hooks that are not replaced, such as the one that reports
        // the current domain.
        LoadingHooks hooks = runtime;
        hooks.attachThreadToDomain = [](void* d) {
            ++attached;
            domain = d;
            runtime.attachThreadToDomain(d);
            // Read after the forwarded call, so it shows what the runtime's hook did to this
            // thread and not just what it was asked to do.
            domainAfterAttach = scripting_domain_get();
        };
        hooks.detachThreadFromDomain = [] {
            ++detached;
            runtime.detachThreadFromDomain();
        };
        SetLoadingHooks(hooks);
    }
    // Belongs after the preload manager has stopped, because the detach is made as the thread ends
    // and would otherwise go uncounted.
    static void Restore() { SetLoadingHooks(runtime); }
};

class ScriptLoadingThreadTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ScriptComponentTest::SetUp());
        // The converter table is shared by the process, so it is registered only if an earlier
        // test has not done so.
        if (!SafeBinaryRead::HasConverterTable())
            RegisterBuiltinConverters();
        // Each test starts the thread itself, so it records the domain anew.
        StopPreloadManager();
    }
    // Also runs when a failed assertion ends a test early, so no loading thread is left for the
    // next one.
    void TearDown() override { StopPreloadManager(); }

    TemporaryFolder m_Folder{"velka-loading-thread"};
};
} // namespace

TEST_F(ScriptLoadingThreadTests, TheRuntimesHooksAttachAThreadToTheRecordedDomainAndDetachIt)
{
    const LoadingHooks& hooks = GetLoadingHooks();
    ASSERT_NE(hooks.currentScriptingDomain, nullptr);
    ASSERT_NE(hooks.attachThreadToDomain, nullptr);
    ASSERT_NE(hooks.detachThreadFromDomain, nullptr);
    void* domain = hooks.currentScriptingDomain();
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain, static_cast<void*>(scripting_domain_get()));

    // The two variables start as their own addresses, which are not null. Finding null in them
    // later proves that the thread wrote it.
    void* before = &before;
    void* during = nullptr;
    void* after = &after;
    bool attachedTwiceIsOne = false;
    std::string made;
    // The thread is joined in the same statement, so capturing locals by reference is fine, and
    // the results are checked back on the test's thread.
    std::thread([&] {
        before = scripting_domain_get();
        hooks.attachThreadToDomain(domain);
        during = scripting_domain_get();
        MonoThread* thread = scripting_thread_current();
        // A second attach leaves the thread as it is.
        hooks.attachThreadToDomain(domain);
        attachedTwiceIsOne = thread != nullptr && scripting_thread_current() == thread;
        // Making a managed string needs an attached thread. The text is copied into a native
        // string before the detach, so no managed reference is used after it.
        made = scripting_cpp_string_for(scripting_string_new("made on the loading thread")).c_str();
        // Two attaches are undone by this single detach: they are not counted, and the domain is
        // null right after.
        hooks.detachThreadFromDomain();
        after = scripting_domain_get();
    }).join();
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(during, domain);
    EXPECT_TRUE(attachedTwiceIsOne);
    EXPECT_EQ(made, "made on the loading thread");
    EXPECT_EQ(after, nullptr);
}

TEST_F(ScriptLoadingThreadTests, ASceneOfBehavioursWithReferencesAndNestedClassesLoadsOnThePreloadThread)
{
    using namespace LinkedScene;
    struct Format
    {
        bool bigEndian;
        bool typeTrees;
    };
    // Both byte orders are loaded with and without type trees, as the two take different ways
    // through reading: with a tree the stored layout is described in the file, without one it has
    // to match what the reader expects.
    const Format formats[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    int loads = 0;
    for (const Format& format : formats)
    {
        SCOPED_TRACE(std::string(format.typeTrees ? "tree" : "streamed") + (format.bigEndian ? " big" : " little"));
        SerializeByteArray bytes;
        WriteSerializedFile(MakeLinkedScene(format.bigEndian, format.typeTrees), bytes);
        // The running number gives each format a file of its own, and the scene handle below uses
        // it as well: 500 to 503.
        const std::string path = m_Folder.PathOf("linked" + std::to_string(loads) + ".scene");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));

        // Installed before the operation is queued, so the attach of the thread that will load it
        // is recorded.
        RecordedHooks::Install();
        LogCapture log;
        VelkaScene scene;
        scene.handle = 500 + loads;
        scene.path = path.c_str();
        LoadSceneOperation* operation = new LoadSceneOperation(scene, kSceneLoadAdditive, false);
        GetPreloadManager().AddToQueue(operation);
        // The load needs this thread too: each poll runs UpdatePreloading, and merely sleeping
        // until the operation is done would leave that share of the work undone.
        const bool done = WaitUntil([&] {
            GetPreloadManager().UpdatePreloading();
            return operation->IsDone();
        });
        // Gives up the test's reference, so the outcome was copied to done first and the operation
        // is not touched again.
        operation->Release();
        // The thread ends, and detaches, when the manager stops.
        StopPreloadManager();
        RecordedHooks::Restore();
        ++loads;
        // Asserted only now, so that a load that timed out still leaves the thread stopped and the
        // hooks restored.
        ASSERT_TRUE(done);

        // The manager is stopped after each format, so each load has a new thread that attaches
        // once and detaches once.
        EXPECT_EQ(RecordedHooks::attached.load(), 1);
        EXPECT_EQ(RecordedHooks::domain.load(), static_cast<void*>(scripting_domain_get()));
        EXPECT_EQ(RecordedHooks::domainAfterAttach.load(), static_cast<void*>(scripting_domain_get()));
        EXPECT_EQ(RecordedHooks::detached.load(), 1);

        // The scene's one root, its game object and the two behaviours on it.
        ASSERT_EQ(scene.roots.size(), 1u);
        // The scene lists its roots by the instance ID of their transforms, and the game object is
        // reached from there.
        Transform* transformObject = dynamic_cast<Transform*>(Object::IDToPointer(scene.roots[0]));
        ASSERT_NE(transformObject, nullptr);
        Velka::GameObject* holder = transformObject->GetGameObjectPtr();
        ASSERT_NE(holder, nullptr);
        MonoBehaviour* linked = nullptr;
        MonoBehaviour* targetObject = nullptr;
        // The transform is a component too, but not a MonoBehaviour, and is skipped. The
        // conditional picks which pointer to set: LinkHolder goes to linked, a behaviour of
        // another class to targetObject, whose name is checked afterwards.
        for (int i = 0; i < holder->GetComponentCount(); ++i)
            if (MonoBehaviour* behaviour = ToMonoBehaviour(holder->GetComponentPtrAtIndex(i)))
                (behaviour->GetScriptClassName() == "LinkHolder" ? linked : targetObject) = behaviour;
        ASSERT_NE(linked, nullptr);
        ASSERT_NE(targetObject, nullptr);
        EXPECT_EQ(targetObject->GetScriptClassName(), "Target");
        MonoObject* instance = linked->GetInstance();
        ASSERT_NE(instance, nullptr);
        // An object has one wrapper, so the fields can be compared with these by address: a field
        // that refers to the same object holds the same pointer.
        MonoObject* transform = Scripting::ScriptingWrapperFor(transformObject);
        MonoObject* target = Scripting::ScriptingWrapperFor(targetObject);
        ASSERT_NE(transform, nullptr);
        ASSERT_NE(target, nullptr);

        // The constructor ran where the instance was made.
        EXPECT_EQ(FieldValueOf<SInt32>(instance, "constructed"), 3);
        EXPECT_EQ(FieldValueOf<MonoObject*>(instance, "place"), transform);
        // The nested class is a plain managed object inside the behaviour's data and has no native
        // object, so it is checked field by field.
        MonoObject* link = FieldValueOf<MonoObject*>(instance, "link");
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(FieldValueOf<MonoObject*>(link, "place"), transform);
        EXPECT_EQ(FieldValueOf<MonoObject*>(link, "target"), target);
        EXPECT_EQ(FieldValueOf<SInt32>(link, "weight"), kLinkWeight);
        const std::vector<MonoObject*> links = ListItemsOf(instance, "links");
        // Asserted because the items are indexed next.
        ASSERT_EQ(links.size(), 2u);
        ASSERT_NE(links[0], nullptr);
        ASSERT_NE(links[1], nullptr);
        EXPECT_EQ(FieldValueOf<MonoObject*>(links[0], "place"), transform);
        EXPECT_EQ(FieldValueOf<MonoObject*>(links[0], "target"), target);
        EXPECT_EQ(FieldValueOf<SInt32>(links[0], "weight"), 1);
        // The second item has no place, so an empty reference must load as null and must not take
        // over the first item's transform.
        EXPECT_EQ(FieldValueOf<MonoObject*>(links[1], "place"), nullptr);
        EXPECT_EQ(FieldValueOf<MonoObject*>(links[1], "target"), target);
        EXPECT_EQ(FieldValueOf<SInt32>(links[1], "weight"), 2);
        EXPECT_EQ(FieldValueOf<SInt32>(instance, "tail"), kTail);
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
        EXPECT_EQ(log.Messages(LogType_Warning), Strings{});
    }
}
