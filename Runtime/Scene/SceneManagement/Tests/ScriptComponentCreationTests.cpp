// The native side of the managed game object's component and construction
// calls through a fake scripting side, and the physics mesh cache of a mesh
// through a counting physics module.
#include <map>
#include <memory>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/SceneManagement/CollisionMeshData.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Scene/SceneManagement/ScriptComponentCreation.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "TestSupport/HookOverride.h"

namespace
{
// Managed type objects and wrappers over the fake script component bridge's
// class records.
class FakeScriptObjectBridge : public IScriptObjectBridge
{
public:
    // The constructor installs this object as the global bridge and the destructor sets the
    // pointer back to null, not to an earlier bridge, so two of these must not overlap in time.
    explicit FakeScriptObjectBridge(FakeScriptComponentBridge& scripts) : m_Scripts(scripts) { SetScriptObjectBridgeForTests(this); }
    ~FakeScriptObjectBridge() override { SetScriptObjectBridgeForTests(nullptr); }

    // The System.Type object of a class (null for none).
    MonoObject* TypeOf(FakeScriptComponentBridge::Class* klass)
    {
        // The first request for a class inserts an empty slot that is filled below; later requests
        // return the same address. The int lives on the heap, so its address also holds while the
        // map grows.
        std::unique_ptr<int>& type = m_Types[klass];
        if (!type)
            type = std::make_unique<int>(0);
        // Only the address serves as the type object. No MonoObject is behind it, so nothing may
        // read its contents.
        return reinterpret_cast<MonoObject*>(type.get());
    }
    MonoObject* WrapperOf(Object& object)
    {
        // One wrapper per native object, keyed by address. That identity lets a test compare the
        // wrapper a call returned with WrapperOf for the component it expects.
        std::unique_ptr<int>& wrapper = m_Wrappers[&object];
        if (!wrapper)
            wrapper = std::make_unique<int>(object.GetInstanceID());
        return reinterpret_cast<MonoObject*>(wrapper.get());
    }

    MonoObject* ScriptingWrapperFor(Object& object) override { return WrapperOf(object); }
    MonoClass* ClassFromSystemType(MonoObject* systemType) override
    {
        // A reverse search by address: only pointers that TypeOf has handed out are found. Any
        // other pointer ends in null, which is how a test gets a type object without a class.
        for (auto& [klass, type] : m_Types)
            if (reinterpret_cast<MonoObject*>(type.get()) == systemType)
                return FakeScriptComponentBridge::Mono(klass);
        return nullptr;
    }
    MonoClass* GetBehaviourBaseClass() override { return FakeScriptComponentBridge::Mono(behaviourBase); }
    MonoScript* CreateRuntimeScript(MonoClass* scriptClass) override
    {
        // The journal entry comes first, then the script is added to the component bridge under
        // its class, so a later add of the same class can find it and does not come here again.
        g_Journal.push_back(std::string("create-script ") + FakeScriptComponentBridge::Fake(scriptClass)->name);
        return FakeScriptComponentBridge::Mono(m_Scripts.AddScript(FakeScriptComponentBridge::Fake(scriptClass)));
    }

    // Null until the fixture's SetUp fills it in; set it before adding a component by type.
    FakeScriptComponentBridge::Class* behaviourBase = nullptr;

private:
    FakeScriptComponentBridge& m_Scripts;
    std::map<FakeScriptComponentBridge::Class*, std::unique_ptr<int>> m_Types;
    std::map<Object*, std::unique_ptr<int>> m_Wrappers;
};

class ScriptComponentCreationTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The base class record can be made only once the scene is up, and the object bridge must
        // know it before a test body adds a script class derived from it.
        behaviour = scripts.AddClass("MonoBehaviour", nullptr, "VelkaEngine");
        objects.behaviourBase = behaviour;
    }

    // Names in component order. The transform of a new game object comes first, so an added
    // component shows up at index 1.
    static std::vector<std::string> ClassNames(const GameObject& go)
    {
        std::vector<std::string> names;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            names.push_back(Object::ClassIDToString(go.GetComponentClassIDAtIndex(i)));
        return names;
    }

    // Declared before the object bridge, which keeps a reference to it; members are destroyed in
    // reverse order, so the reference stays valid throughout.
    FakeScriptComponentBridge scripts;
    FakeScriptObjectBridge objects{scripts};
    FakeScriptComponentBridge::Class* behaviour = nullptr;
};

// Plain pairs compare with ==, so one expectation checks the type, text, order and number of the
// log entries together.
std::vector<std::pair<LogType, std::string>> EntriesOf(const LogCapture& log)
{
    std::vector<std::pair<LogType, std::string>> entries;
    for (const LogCapture::Entry& entry : log.Entries())
        entries.emplace_back(entry.type, entry.message);
    return entries;
}
} // namespace

TEST_F(ScriptComponentCreationTest, AddComponentWithTypeByKindOfType)
{
    FakeScriptComponentBridge::Class* dictionary = scripts.AddClass("Dictionary", nullptr, "System.Collections");
    FakeScriptComponentBridge::Class* mover = scripts.AddClass("Mover", behaviour);
    // Mover and Known differ only in that Known is given a script below. Mover therefore has to
    // take the path that creates one at run time.
    FakeScriptComponentBridge::Class* known = scripts.AddClass("Known", behaviour);
    scripts.AddScript(known);
    FakeScriptComponentBridge::Class* transform = scripts.NativeClass(CLASS_ID(Transform));
    FakeScriptComponentBridge::Class* meshFilter = scripts.NativeClass(CLASS_ID(MeshFilter));
    struct Case
    {
        const char* label;
        FakeScriptComponentBridge::Class* type; // null: a type without a class
        std::vector<std::string> components;    // of the game object afterwards
        std::vector<std::pair<LogType, std::string>> log;
        // What is left of the journal after the creation and awake noise has been filtered out
        // below.
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"no class", nullptr, {"Transform"}, {{LogType_Warning, "AddComponent asking for invalid type"}}, {}},
        {"plain managed type",
         dictionary,
         {"Transform"},
         {{LogType_Warning, "AddComponent asking for \"Dictionary\" which is not a Velka engine type."}},
         {}},
        {"engine component", meshFilter, {"Transform", "MeshFilter"}, {}, {}},
        {"second transform",
         transform,
         {"Transform"},
         {{LogType_Log, "Can't add component 'Transform' to go because such a component is already added to the game object!"}},
         {}},
        {"script with an asset", known, {"Transform", "MonoBehaviour"}, {}, {"set-script Known"}},
        {"class made at run time", mover, {"Transform", "MonoBehaviour"}, {}, {"create-script Mover", "set-script Mover"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each row gets its own game object, and the journal is cleared after making it, so that
        // only the entries of the add itself are compared.
        GameObject* go = CreateGameObjectForScript("go");
        g_Journal.clear();
        LogCapture log;
        // The address of the journal stands for a type object that is not null but that the bridge
        // does not know. It reaches the failed class lookup, while a null type is tried separately
        // at the end.
        MonoObject* type = c.type != nullptr ? objects.TypeOf(c.type) : reinterpret_cast<MonoObject*>(&g_Journal);
        MonoObject* wrapper = AddComponentWithType(*go, type);
        EXPECT_EQ(ClassNames(*go), c.components);
        EXPECT_EQ(EntriesOf(log), c.log);
        std::vector<std::string> journal;
        // The number in each compare is the length of its prefix, space included: 6 for "awake ",
        // 4 for "add ", 5 for "mask ". A changed prefix needs its number changed too, or the
        // entries are no longer dropped.
        for (const std::string& entry : g_Journal)
            if (entry.compare(0, 6, "awake ") != 0 && entry.compare(0, 4, "add ") != 0 && entry.compare(0, 5, "mask ") != 0)
                journal.push_back(entry);
        EXPECT_EQ(journal, c.journal);
        // Two expected components mean that the add succeeded, and the new one is at index 1. The
        // rejected rows, the second transform among them, stay at one component and must return
        // null.
        const bool added = c.components.size() == 2;
        EXPECT_EQ(wrapper, added ? objects.WrapperOf(*go->GetComponentPtrAtIndex(1)) : nullptr);
        if (added && c.components[1] == "MonoBehaviour")
        {
            // Every script component has the native class name MonoBehaviour, so the names above
            // cannot tell Known from Mover; the class recorded by the bridge can.
            EXPECT_EQ(scripts.componentClasses[go->GetComponentPtrAtIndex(1)], c.type);
        }
    }
    // The run-time class now has its script asset: no second one is made.
    GameObject* go = CreateGameObjectForScript("again");
    // Cleared so that the creation journaled in the loop does not count here.
    g_Journal.clear();
    EXPECT_NE(AddComponentWithType(*go, objects.TypeOf(mover)), nullptr);
    EXPECT_EQ(std::count(g_Journal.begin(), g_Journal.end(), "create-script Mover"), 0);
    // Without a System.Type at all.
    LogCapture log;
    // A null type gives the same warning as a type without a class. The capture starts after the
    // successful add, so this is the only warning it can hold.
    EXPECT_EQ(AddComponentWithType(*go, nullptr), nullptr);
    EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{"AddComponent asking for invalid type"});
}

TEST_F(ScriptComponentCreationTest, AddComponentByClassName)
{
    GameObject* go = CreateGameObjectForScript("go");
    // The name is given with its namespace here and without it in the rows below. The last row
    // fails as a duplicate and not as an unknown class, so the short name is resolved too.
    MonoObject* wrapper = AddComponentByClassName(*go, "VelkaEngine.MeshFilter");
    ASSERT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(wrapper, objects.WrapperOf(*go->GetComponentPtrAtIndex(1)));
    struct Case
    {
        const char* name;
        const char* log;
    } cases[] = {
        {"Nothing", "Can't add component because class 'Nothing' doesn't exist!"},
        {"Texture2D", "Can't add component because 'Texture2D' is not derived from Component."},
        {"MeshFilter", "Can't add component 'MeshFilter' to go because such a component is already added to the game object!"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // Each refusal returns null and logs exactly one plain message, not a warning as the add
        // by type does for invalid types.
        EXPECT_EQ(AddComponentByClassName(*go, c.name), nullptr);
        EXPECT_EQ(EntriesOf(log), (std::vector<std::pair<LogType, std::string>>{{LogType_Log, c.log}}));
    }
    // None of the refused adds left a component behind.
    EXPECT_EQ(go->GetComponentCount(), 2);
}

TEST_F(ScriptComponentCreationTest, CreateGameObjectForScript)
{
    // Null and empty names differ: null takes the default name, while "" is kept as it is. The
    // cast is needed because the list's element type cannot be deduced from a bare nullptr next to
    // string literals.
    for (const char* name : {static_cast<const char*>(nullptr), "Named", ""})
    {
        GameObject* go = CreateGameObjectForScript(name);
        ASSERT_NE(go, nullptr);
        EXPECT_STREQ(go->GetName(), name != nullptr ? name : "New Game Object");
        EXPECT_TRUE(go->IsActive());
        EXPECT_EQ(ClassNames(*go), std::vector<std::string>{"Transform"});
    }
}

// Declared outside the unnamed namespace below; inside it the name would introduce a separate
// class that does not match the interface's parameter.
class Mesh;

namespace
{
// The physics module's mesh calls, counted and answered with fresh handles.
class CountingMeshCooking : public IPhysicsMeshCooking
{
public:
    CountingMeshCooking()
    {
        // The cache finds the physics module through this hook, so constructing the object is what
        // makes cooking available to a test.
        m_Hooks.Edit([this](SceneManagementHooks& hooks) { hooks.physicsMeshCooking = this; });
    }
    void* CreateNxMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int flags) override
    {
        // Kind, transform and flags go into one string, for example "create convex identity 0", so
        // that a comparison of the list also checks the order of calls.
        calls.push_back(std::string(convex ? "create convex" : "create triangle") + (transform.IsIdentity() ? " identity " : " moved ") +
                        std::to_string(flags));
        lastMesh = &mesh;
        // Handles are kept after their release. Their index stays the creation number, and no
        // address can be used again for a later mesh.
        handles.push_back(std::make_unique<int>(0));
        return handles.back().get();
    }
    void ReleaseNxTriangleMesh(void* mesh) override { calls.push_back(Released("triangle", mesh)); }
    void ReleaseNxConvexMesh(void* mesh) override { calls.push_back(Released("convex", mesh)); }

    // Turns a handle back into its creation number, so "release triangle 1" means the second mesh
    // made. A pointer that was not made here reads as "unknown".
    std::string Released(const char* kind, void* mesh)
    {
        for (size_t i = 0; i < handles.size(); ++i)
            if (handles[i].get() == mesh)
                return std::string("release ") + kind + " " + std::to_string(i);
        return std::string("release ") + kind + " unknown";
    }

    std::vector<std::string> calls;
    std::vector<std::unique_ptr<int>> handles;
    Mesh* lastMesh = nullptr;

private:
    HookOverride<&GetSceneManagementHooks, &SetSceneManagementHooks> m_Hooks;
};

// No mesh class is linked here: its address is all the cache passes on.
alignas(16) unsigned char g_MeshStorage[64];
// Good for passing on and comparing the address only. The storage holds no Mesh, so nothing may be
// read through the reference.
Mesh& TheMesh() { return *reinterpret_cast<Mesh*>(g_MeshStorage); }
} // namespace

TEST(CollisionMeshData, UsageFlagsDecideWhatIsMadeWhileLoading)
{
    struct Case
    {
        // Of the bits tried, 2 asks for the convex mesh and 4 for the triangle mesh. With 6 both
        // are made, triangle first; 1 and 8 make nothing.
        int usage;
        std::vector<std::string> made;
    } cases[] = {
        {0, {}},
        {2, {"create convex identity 0"}},
        {4, {"create triangle identity 0"}},
        {6, {"create triangle identity 0", "create convex identity 0"}},
        {1 | 8, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usage);
        // Declared before the data, so it is destroyed after it and can still take the releases
        // from the data's destructor.
        CountingMeshCooking physics;
        CollisionMeshData data;
        data.AwakeFromLoadThreaded(TheMesh(), c.usage);
        EXPECT_EQ(physics.calls, c.made);
        // What loading made is not made again on request.
        data.AwakeFromLoadThreaded(TheMesh(), c.usage);
        // These calls make whatever loading left out. With usage 2 the convex mesh is handle 0
        // from loading and the triangle mesh becomes handle 1 here, so every row ends with two
        // handles.
        void* triangle = data.GetSharedNxMesh(TheMesh());
        void* convex = data.GetSharedNxConvexMesh(TheMesh());
        EXPECT_EQ(data.GetSharedNxMesh(TheMesh()), triangle);
        EXPECT_EQ(data.GetSharedNxConvexMesh(TheMesh()), convex);
        EXPECT_EQ(physics.handles.size(), 2u);
        EXPECT_EQ(physics.lastMesh, &TheMesh());
    }
}

TEST(CollisionMeshData, ChangesAreMarkedOnlyOnceAMeshExistsAndCleanupReleasesTriangleFirst)
{
    CountingMeshCooking physics;
    {
        CollisionMeshData data;
        // With no mesh made yet there is nothing that could be out of date, so the change leaves
        // no mark.
        data.VertexDataHasChanged();
        EXPECT_FALSE(data.HasChanged());
        // Convex is asked for first and becomes handle 0, triangle handle 1. Cleanup then releases
        // 1 before 0, which shows that its order goes by kind.
        void* convex = data.GetSharedNxConvexMesh(TheMesh());
        void* triangle = data.GetSharedNxMesh(TheMesh());
        ASSERT_NE(convex, triangle);
        data.VertexDataHasChanged();
        EXPECT_TRUE(data.HasChanged());
        data.Cleanup();
        EXPECT_EQ(physics.calls, (std::vector<std::string>{"create convex identity 0", "create triangle identity 0", "release triangle 1",
                                                           "release convex 0"}));
        // Cleared: made again on request, released by the destructor.
        physics.calls.clear();
        // The third mesh made by this module, so its handle number is 2 even though the list of
        // calls was cleared.
        EXPECT_NE(data.GetSharedNxMesh(TheMesh()), nullptr);
    }
    // Checked outside the block because the release comes from the destructor of the data.
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"create triangle identity 0", "release triangle 2"}));
}

TEST(CollisionMeshData, WithoutThePhysicsModuleNothingIsMade)
{
    CollisionMeshData data;
    // Usage 6 asks for both kinds, yet without a module in the hook neither loading nor the later
    // requests give a mesh.
    data.AwakeFromLoadThreaded(TheMesh(), 6);
    EXPECT_EQ(data.GetSharedNxMesh(TheMesh()), nullptr);
    EXPECT_EQ(data.GetSharedNxConvexMesh(TheMesh()), nullptr);
    data.VertexDataHasChanged();
    EXPECT_FALSE(data.HasChanged());
}
