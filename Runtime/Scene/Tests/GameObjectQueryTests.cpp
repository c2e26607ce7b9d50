/*
 * Checks how components and game objects are found, by class along the hierarchy and by tag, how a
 * message is sent to everyone, and how objects are described in log text. Components are mostly
 * compared through labels given when the scene is built, so the expected lists read as names in
 * order. The message handler writes to g_Journal and then runs an action looked up in g_OnLoaded,
 * which lets a test change the scene while the message is still being delivered. Replaced tag
 * lookups and scene hooks are global state that the fixture's TearDown puts back.
 */
#include "Runtime/Scene/Tests/DestructionTestSupport.h"

namespace
{
// Actions by game object label. It stands outside the fixture because the handler that reads it is
// static and has no test object to ask.
std::map<std::string, std::function<void()>> g_OnLoaded;

class QueryTest : public DestructionTestBase
{
protected:
    HookOverride<&GetSceneHooks, &SetSceneHooks> m_Hooks;
    // Registers the handler for mesh filters, so in these tests a node answers the message through
    // the filter that FilterNode gives it.
    void RegisterMessageHandlers() override { GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kSceneWasLoaded, &OnLoaded, 0); }
    void TearDown() override
    {
        // The actions hold pointers to this test's game objects and must not reach the next test.
        // The tag lookup and the hooks are put back before the base class tears down, so its
        // cleanup doesn't run with a raise that throws.
        g_OnLoaded.clear();
        SetTagIndexOfNameForTests(nullptr);
        m_Hooks.Restore();
        DestructionTestBase::TearDown();
    }
    static void OnLoaded(Object* receiver, int, MessageData&)
    {
        const std::string label = LabelOf(*static_cast<Component*>(receiver)->GetGameObjectPtr());
        // Written before the action runs, so the receiver's own entry comes ahead of the ones that
        // its destroying or creating objects adds.
        g_Journal.push_back("loaded " + label);
        // Most labels have no action. Indexing the map would insert an empty function for them,
        // and calling that would throw.
        auto it = g_OnLoaded.find(label);
        if (it != g_OnLoaded.end())
            it->second();
    }
    // A node with a labelled mesh filter ("<name>.f").
    static GameObject* FilterNode(const char* name, GameObject* parent = nullptr)
    {
        GameObject* go = Node(name, parent);
        Label(*Add(*go, CLASS_ID(MeshFilter)), std::string(name) + ".f");
        return go;
    }
    static std::vector<std::string> Labels(const ComponentList& list)
    {
        std::vector<std::string> labels;
        // A null entry becomes the text "null", which lets a test see placeholders in a list as
        // well as components.
        for (Component* component : list)
            labels.push_back(component ? LabelOf(*component) : "null");
        return labels;
    }

    DestroyingScriptBridge bridge;
};

// Thrown by the raise hook in the tag name test, so that a raise leaves the function under test at
// that point, and the kind and text can be checked in the catch block.
struct Raised
{
    ScriptingExceptionKind kind;
    std::string message;
};
} // namespace

TEST_F(QueryTest, AncestorSearchMatchesTheExactClassFromTheGameObjectUp)
{
    GameObject* root = Node("R");
    Label(*Add(*root, CLASS_ID(BoxCollider)), "R.box");
    Label(*Add(*root, CLASS_ID(SphereCollider)), "R.sphere");
    GameObject* child = Node("A", root);
    Label(*Add(*child, CLASS_ID(SphereCollider)), "A.sphere");
    // Has no collider of its own, so a search from here has to climb. It meets A's sphere before
    // R's, and must go on to R for the box.
    GameObject* grandchild = Node("A1", child);

    struct Case
    {
        GameObject* from;
        int classID;
        const char* expected;
    } cases[] = {
        {grandchild, CLASS_ID(SphereCollider), "A.sphere"},
        {child, CLASS_ID(SphereCollider), "A.sphere"},
        {grandchild, CLASS_ID(BoxCollider), "R.box"},
        {grandchild, CLASS_ID(Collider), nullptr}, // derived classes do not match
        {root, CLASS_ID(Camera), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(LabelOf(*c.from)) + " " + std::to_string(c.classID));
        Component* found = FindAncestorComponent(*c.from, c.classID);
        // Missing results are turned into "null" on both sides, so a failed search is compared as
        // text and no null pointer is read.
        EXPECT_EQ(found ? LabelOf(*found) : std::string("null"), c.expected ? c.expected : "null");
    }

    ComponentList derived(kMemTempAlloc);
    // In contrast to the ancestor search, asking for the base class here finds both derived
    // colliders, in the order they were added.
    CollectDerivedComponents(derived, *root, CLASS_ID(Collider));
    EXPECT_EQ(Labels(derived), (std::vector<std::string>{"R.box", "R.sphere"}));
}

// Depth first in child order; each game object's own activity decides
// whether its components are taken, unless inactive ones are included.
TEST_F(QueryTest, HierarchyCollectionsFollowChildOrderAndActivity)
{
    GameObject* root = FilterNode("R");
    GameObject* off = FilterNode("Off", root);
    FilterNode("Under", off);
    FilterNode("B", root);
    // Takes Under out of the active set as well, though it was never deactivated itself: Under.f
    // is missing from the active-only result below.
    off->Deactivate(kNormalDeactivate);

    ComponentList list(kMemTempAlloc);
    auto take = [&](auto fill) {
        list.clear();
        list.push_back(nullptr); // appended to, never cleared
        fill();
        return Labels(list);
    };
    // The leading "null" is the placeholder that take puts in. If a collection cleared the list
    // first, it would be missing.
    const std::vector<std::string> all{"null", "R.f", "Off.f", "Under.f", "B.f"};
    EXPECT_EQ(take([&] { GetComponentsInChildren(*root, false, CLASS_ID(MeshFilter), list); }),
              (std::vector<std::string>{"null", "R.f", "B.f"}));
    EXPECT_EQ(take([&] { GetComponentsInChildren(*root, true, CLASS_ID(MeshFilter), list); }), all);
    // The starting game object gets no exception: when it is inactive itself, its own filter is
    // left out too.
    EXPECT_EQ(take([&] { GetComponentsInChildren(*off, false, CLASS_ID(MeshFilter), list); }), std::vector<std::string>{"null"});
    EXPECT_EQ(take([&] { CollectComponentsInHierarchy(*root, CLASS_ID(MeshFilter), list); }), all);
    // Every component derives from this class, so each node gives its transform, recorder and
    // filter in list order, and Off comes before Under.
    EXPECT_EQ(take([&] { CollectComponentsInHierarchy(*off, CLASS_ID(Component), list); }),
              (std::vector<std::string>{"null", "Off.t", "Off.r", "Off.f", "Under.t", "Under.r", "Under.f"}));
}

TEST_F(QueryTest, TagSearchesAndTheMainCamera)
{
    // Builds one tagged game object. The camera's enabled state and the game object's activity are
    // set separately, because the tag search and the camera search treat them differently.
    auto tagged = [&](const char* name, int tag, bool camera, bool enabled = true) {
        GameObject* go = Node(name);
        if (camera)
        {
            auto* behaviour = Add<Behaviour>(*go, CLASS_ID(Camera));
            Label(*behaviour, std::string(name) + ".camera");
            behaviour->SetEnabled(enabled);
        }
        go->SetTag(uint32_t(tag));
        return go;
    };
    // Made first so that the main camera search meets a disabled camera before a usable one and
    // has to move on.
    tagged("Disabled", kMainCameraTag, true, false);
    tagged("Player", 3, false);
    GameObject* second = tagged("Second", kMainCameraTag, true);
    GameObject* third = tagged("Third", kMainCameraTag, true);
    tagged("NoCamera", kMainCameraTag, false);
    tagged("Inactive", kMainCameraTag, true)->Deactivate(kNormalDeactivate);

    GameObjectList found(kMemTempAlloc);
    FindGameObjectsWithTagIndex(kMainCameraTag, found);
    std::vector<std::string> names;
    for (GameObject* go : found)
        names.push_back(go->GetName());
    // The tag search looks at the game object's activity alone: one with a disabled camera or none
    // at all is listed, the inactive one is not.
    EXPECT_EQ(names, (std::vector<std::string>{"Disabled", "Second", "Third", "NoCamera"}));
    ASSERT_NE(FindGameObjectWithTagIndex(3), nullptr);
    EXPECT_STREQ(FindGameObjectWithTagIndex(3)->GetName(), "Player");
    EXPECT_EQ(FindGameObjectWithTagIndex(9), nullptr);

    Behaviour* camera = FindMainCamera();
    ASSERT_NE(camera, nullptr);
    // Second is the first tagged game object with an enabled camera; Third shows that a later
    // match doesn't replace it.
    EXPECT_EQ(LabelOf(*camera), "Second.camera");
    static_cast<Behaviour*>(second->QueryComponentExactTypeImplementation(CLASS_ID(Camera)))->SetEnabled(false);
    static_cast<Behaviour*>(third->QueryComponentExactTypeImplementation(CLASS_ID(Camera)))->SetEnabled(false);
    // What remains is a disabled camera, a game object without one and an inactive one, and none
    // of them serves as a fallback.
    EXPECT_EQ(FindMainCamera(), nullptr);
}

TEST_F(QueryTest, TagNamesForScriptsRaiseForNullAndUnknownNames)
{
    // Stands in for the tag table: "Player" gives 7, and -1 means that the name is unknown.
    SetTagIndexOfNameForTests([](const char* name) { return std::string(name) == "Player" ? 7 : -1; });
    m_Hooks.Edit([](SceneHooks& hooks) {
        hooks.raiseScriptingException = [](ScriptingExceptionKind kind, const char* message) { throw Raised{kind, message}; };
    });
    struct Case
    {
        const char* name;
        // Compared only when the call returns, so the 0 in the raising rows is a filler.
        int index;
        ScriptingExceptionKind kind;
        std::string message; // empty: no raise
    } cases[] = {
        {"Player", 7, kScriptingEngineException, ""},
        {nullptr, 0, kScriptingNullReferenceException, "Tag: tag name is null."},
        {"Enemy", 0, kScriptingEngineException, "Tag: Enemy is not defined."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "null");
        try
        {
            const int index = TagIndexOfNameForScripts(c.name);
            // Reached only without a raise, so a row that expects a message fails here. A raise
            // for "Player" fails in the catch block instead, where its text doesn't match the
            // empty one.
            EXPECT_TRUE(c.message.empty()) << "returned " << index;
            EXPECT_EQ(index, c.index);
        }
        catch (const Raised& raised)
        {
            EXPECT_EQ(raised.kind, c.kind);
            EXPECT_EQ(raised.message, c.message);
        }
    }

    // Before the scripting runtime fills the raise: logged, -1.
    m_Hooks.Edit([](SceneHooks& hooks) { hooks.raiseScriptingException = nullptr; });
    LogCapture log;
    // With no hook to raise through, the call does return, so callers can receive -1 and must not
    // use it as an index.
    EXPECT_EQ(TagIndexOfNameForScripts("Enemy"), -1);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Tag: Enemy is not defined."});
}

// IDs are collected first: a receiver's new game objects get nothing, and
// the one it destroys is skipped.
TEST_F(QueryTest, MessageToEveryoneSkipsObjectsDestroyedOrMadeOnTheWay)
{
    GameObject* a = FilterNode("A");
    GameObject* b = FilterNode("B");
    FilterNode("C");
    FilterNode("Off")->Deactivate(kNormalDeactivate);
    // Whichever of A and B comes first destroys the other and makes a new
    // receiver.
    auto destroyPartner = [](GameObject* partner, const char* made) {
        // Captured by value: the action runs during the broadcast, long after the parameters of
        // the outer lambda are gone.
        return [partner, made] {
            DestroyObjectHighLevel(partner);
            FilterNode(made);
        };
    };
    g_OnLoaded["A"] = destroyPartner(b, "MadeByA");
    g_OnLoaded["B"] = destroyPartner(a, "MadeByB");
    g_Journal.clear();

    MessageData data;
    SendMessageToEveryone(kSceneWasLoaded, data);
    std::vector<std::string> loaded;
    // Destroying the partner writes entries of its own, so only the handler's are kept.
    for (const std::string& entry : g_Journal)
        if (entry.rfind("loaded ", 0) == 0)
            loaded.push_back(entry);
    // Sorted because the order in which receivers are reached is not part of what is tested.
    std::sort(loaded.begin(), loaded.end());
    const bool aFirst = std::count(loaded.begin(), loaded.end(), "loaded A") == 1;
    // If A is reached first, B is destroyed before its turn and MadeByA comes too late, leaving
    // "loaded A" and "loaded C". The inactive Off appears in neither outcome.
    EXPECT_EQ(loaded, (std::vector<std::string>{aFirst ? "loaded A" : "loaded B", "loaded C"}));
}

TEST_F(QueryTest, DescriptionsAndHierarchyPaths)
{
    // One class has a namespace and the other has none, to cover both forms: "Game.Enemy" and a
    // bare "Plain" without a leading dot.
    auto* enemy = bridge.AddClass("Enemy", nullptr, "Game");
    auto* plain = bridge.AddClass("Plain");
    bridge.AddScript(enemy);
    bridge.AddScript(plain);
    GameObject* world = Node("World");
    GameObject* arm = Node("Arm", world);
    GameObject* hand = Node("Hand", arm);
    Component* box = Add(*hand, CLASS_ID(BoxCollider));
    VelkaStr error;
    Component* enemyScript = AddComponentWithRequirements(*world, CLASS_ID(MonoBehaviour), FakeScriptComponentBridge::Mono(enemy), &error);
    Component* plainScript = AddComponentWithRequirements(*arm, CLASS_ID(MonoBehaviour), FakeScriptComponentBridge::Mono(plain), &error);
    ASSERT_TRUE(enemyScript && plainScript) << error;
    Object* material = Make(CLASS_ID(Material));

    struct Case
    {
        Object* object;
        // A component's path is that of its game object, so the box on Hand gives
        // "World/Arm/Hand". With no game object the path is empty, and its description is then
        // empty too, without the quoted frame.
        std::string description, path, pathDescription;
    } cases[] = {
        {nullptr, "null", "", ""},
        {world, "World (VelkaEngine.GameObject)", "World", "Scene hierarchy path \"World\""},
        {box, "Hand (VelkaEngine.BoxCollider)", "World/Arm/Hand", "Scene hierarchy path \"World/Arm/Hand\""},
        {enemyScript, "World (Game.Enemy)", "World", "Scene hierarchy path \"World\""},
        {plainScript, "Arm (Plain)", "World/Arm", "Scene hierarchy path \"World/Arm\""},
        {material, " (VelkaEngine.Material)", "", ""}, // unnamed: an empty name before the space
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(std::string(DescribeObjectForLog(c.object).c_str()), c.description);
        EXPECT_EQ(std::string(BuildHierarchyPath(c.object).c_str()), c.path);
        EXPECT_EQ(std::string(DescribeHierarchyPath(c.object).c_str()), c.pathDescription);
    }
}
