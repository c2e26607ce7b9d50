/*
 * Checks the rules for adding components: what a class requires, what it conflicts with, whether
 * it may appear twice, and the exact text given when a request is refused. The first tests query
 * the tables directly; later ones send class names through AddComponentByName or CreateGameObject
 * and compare the game object's component list, in order, with what is expected. Script components
 * go through a fake bridge that holds their classes, statuses and requirements. A refused request
 * must leave the component list as it was, so the lists matter as much as the messages.
 */
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"

namespace
{
class RequirementTest : public SceneTest
{
protected:
    // Copies the list into a vector, so that EXPECT_EQ compares it with a braced list element by
    // element and in order.
    static std::vector<int> List(const ComponentClassIDList& list) { return std::vector<int>(list.begin(), list.end()); }
    // Reads the names by component index, so a comparison checks the slot of a component as well
    // as its presence.
    static std::vector<std::string> ClassNames(const GameObject& go)
    {
        std::vector<std::string> names;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            names.push_back(Object::ClassIDToString(go.GetComponentClassIDAtIndex(i)));
        return names;
    }
};
} // namespace

// Queries the tables by class ID alone, with no game object involved. Collider and BoxCollider
// share required and conflicting lists but differ in the last column, so whether several are
// allowed has to be looked up for the class itself and not for its base.
TEST_F(RequirementTest, TablesCoverDerivedClasses)
{
    struct Case
    {
        // A plain int, so that rows can hold IDs such as -1 and 5000. Those two must give empty
        // lists and false.
        int classID;
        // Order counts: TextMesh must list 4 before 23.
        std::vector<int> required, conflicting;
        bool multiple;
    } cases[] = {
        {CLASS_ID(MeshRenderer), {4}, {212}, false},
        {CLASS_ID(Renderer), {4}, {}, false},
        {CLASS_ID(TextMesh), {4, 23}, {33}, false},
        {CLASS_ID(AreaEffector2D), {}, {54, 56, 248}, false},
        {CLASS_ID(BoxCollider2D), {4}, {54, 56, 57, 75}, true},
        {CLASS_ID(Collider), {4}, {50, 53, 230}, false},
        {CLASS_ID(BoxCollider), {4}, {50, 53, 230}, true},
        {CLASS_ID(WheelCollider), {4}, {50, 53, 230}, false},
        {CLASS_ID(TerrainCollider), {4}, {50, 53, 230}, false},
        {CLASS_ID(AudioLowPassFilter), {180}, {}, false},
        {CLASS_ID(AudioSource), {4}, {}, true},
        {CLASS_ID(FlareLayer), {20}, {}, false},
        {CLASS_ID(MonoBehaviour), {}, {}, true},
        {CLASS_ID(GameObject), {}, {}, false},
        {-1, {}, {}, false},
        {5000, {}, {}, false},
    };
    for (const Case& c : cases)
    {
        // The rows share the expectations below, so a failure is told apart by the class ID in the
        // trace.
        SCOPED_TRACE(c.classID);
        EXPECT_EQ(List(GetRequiredComponents(c.classID)), c.required);
        EXPECT_EQ(List(GetConflictingComponents(c.classID)), c.conflicting);
        EXPECT_EQ(AllowsMultipleComponents(c.classID), c.multiple);
    }
}

// Asks whether a class could be added, without adding it. The three game objects get one component
// apiece, so an answer depends on a single existing class.
TEST_F(RequirementTest, CanAddComponentOfClass)
{
    GameObject* flat = NewGameObject("flat");
    Add(*flat, CLASS_ID(BoxCollider2D));
    GameObject* solid = NewGameObject("solid");
    Add(*solid, CLASS_ID(BoxCollider));
    GameObject* lit = NewGameObject("lit");
    Add(*lit, CLASS_ID(Light));
    EXPECT_FALSE(CanAddComponentOfClass(*flat, CLASS_ID(BoxCollider))); // conflict
    EXPECT_TRUE(CanAddComponentOfClass(*solid, CLASS_ID(BoxCollider))); // several allowed
    EXPECT_FALSE(CanAddComponentOfClass(*solid, CLASS_ID(Collider)));   // one derived present, once only
    EXPECT_FALSE(CanAddComponentOfClass(*lit, CLASS_ID(Light)));
    // A different class that has no conflict with Light is accepted, so the refusal above is about
    // Light itself.
    EXPECT_TRUE(CanAddComponentOfClass(*lit, CLASS_ID(Camera)));
    // The search returns the component that stands in the way, here the BoxCollider, and null when
    // nothing on the object conflicts.
    EXPECT_EQ(solid->FindConflictingComponentPtr(CLASS_ID(Rigidbody2D)), solid->QueryComponentImplementation(CLASS_ID(BoxCollider)));
    EXPECT_EQ(solid->FindConflictingComponentPtr(CLASS_ID(MeshFilter)), nullptr);
}

// Sends requests that must be refused and checks three things for each: the null result, the exact
// message, and an unchanged component list. The request is then repeated without an error string.
TEST_F(RequirementTest, RequestsThatFailAddNothing)
{
    struct Case
    {
        // Passed on as written. The "VelkaEngine." prefix is accepted but does not show up in the
        // message, so both Texture2D rows expect the same text.
        const char* name;
        std::vector<const char*> present; // added first
        std::string error;
    } cases[] = {
        {"Nothing", {}, "Can't add component because class 'Nothing' doesn't exist!"},
        {"Texture2D", {}, "Can't add component because 'Texture2D' is not derived from Component."},
        {"VelkaEngine.Texture2D", {}, "Can't add component because 'Texture2D' is not derived from Component."},
        {"Collider",
         {},
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead."},
        {"AudioLowPassFilter",
         {},
         "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object 'go' first."},
        {"Light", {"Light"}, "Can't add component 'Light' to go because such a component is already added to the game object!"},
        {"Rigidbody",
         {"BoxCollider2D"},
         "Can't add component 'Rigidbody' to go because it conflicts with the existing 'BoxCollider2D' derived component!"},
        {"MeshFilter",
         {"TextMesh"},
         "Can't add component 'MeshFilter' to go because it conflicts with the existing 'TextMesh' derived component!"},
        {"Transform", {"Transform"}, "Can't add component 'Transform' to go because such a component is already added to the game object!"},
        {"MonoBehaviour", {}, "Can't add script behaviour because the script couldn't be found."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The name "go" is part of several expected messages, so renaming the object means
        // changing the table too.
        GameObject* go = NewGameObject("go");
        // The setup uses the function under test and stops the test if it fails. Otherwise a later
        // refusal could come from a missing component instead of the conflict the row is about.
        for (const char* name : c.present)
            ASSERT_NE(AddComponentByName(*go, name, nullptr), nullptr);
        // Taken after the setup, because components in "present" bring their requirements along.
        // In the MeshFilter row the TextMesh has already added a Transform and a MeshRenderer, so
        // three names must survive.
        const std::vector<std::string> before = ClassNames(*go);
        VelkaStr error;
        EXPECT_EQ(AddComponentByName(*go, c.name, &error), nullptr);
        EXPECT_EQ(std::string(error.c_str()), c.error);
        // Also catches requirements left behind: Collider requires 4, yet its refusal must leave
        // the empty list empty.
        EXPECT_EQ(ClassNames(*go), before);
        // Without an error string the refusal is silent.
        LogCapture log;
        // The same request can be sent again because the first attempt changed nothing. The
        // capture starts after that attempt, so it sees this call alone.
        EXPECT_EQ(AddComponentByName(*go, c.name, nullptr), nullptr);
        EXPECT_TRUE(log.Messages().empty());
    }

    // Kept out of the table since the refusal depends on the state of the game object, not on the
    // class.
    GameObject* dying = NewGameObject("dying");
    // Marks the object as being destroyed but does not delete it, so the pointer can still be used
    // below.
    dying->WillDestroyGameObject();
    VelkaStr error;
    EXPECT_EQ(AddComponentByName(*dying, "MeshFilter", &error), nullptr);
    EXPECT_EQ(std::string(error.c_str()), "Can't add component to object that is being destroyed.");
}

// Follows one request that pulls in other classes, then two for a class that may appear several
// times.
TEST_F(RequirementTest, RequiredComponentsAreAddedFirst)
{
    GameObject* go = NewGameObject("go");
    VelkaStr error;
    // The result must be the component that was asked for, not one of the requirements added on
    // the way.
    Component* text = AddComponentByName(*go, "VelkaEngine.TextMesh", &error);
    ASSERT_NE(text, nullptr) << error;
    EXPECT_EQ(text->GetClassID(), CLASS_ID(TextMesh));
    // Requirements come first, in the order of the TextMesh row's required list, and the requested
    // class last.
    EXPECT_EQ(ClassNames(*go), (std::vector<std::string>{"Transform", "MeshRenderer", "TextMesh"}));
    EXPECT_TRUE(error.empty());

    // A class that may appear several times is added again; what it requires is present.
    ASSERT_NE(AddComponentByName(*go, "AudioSource", nullptr), nullptr);
    ASSERT_NE(AddComponentByName(*go, "AudioSource", nullptr), nullptr);
    EXPECT_EQ(go->CountDerivedComponents(CLASS_ID(AudioSource)), 2);
    // The first AudioSource needs a Transform and the second needs one too, but the one already
    // there satisfies both.
    EXPECT_EQ(go->CountDerivedComponents(CLASS_ID(Transform)), 1);
}

// Adding a RectTransform to an object that has a Transform is a replacement, not a refusal. The
// new one must take over the slot, the parent and the child, and the old one must be deleted.
TEST_F(RequirementTest, ARectTransformReplacesTheTransformInTheHierarchy)
{
    GameObject* parent = NewGameObject("parent");
    Add(*parent, CLASS_ID(Transform));
    GameObject* go = NewGameObject("go");
    Transform* old = Add<Transform>(*go, CLASS_ID(Transform));
    GameObject* child = NewGameObject("child");
    Add(*child, CLASS_ID(Transform));
    // Added after the Transform, so the final list can show that the RectTransform took index 0
    // instead of being appended behind the MeshFilter.
    Add(*go, CLASS_ID(MeshFilter));
    old->SetParentInternal(parent->QueryComponentTransform());
    child->QueryComponentTransform()->SetParentInternal(old);
    // Read while the old transform still exists. After the replacement the pointer dangles, and
    // the ID is the way to ask whether the object is gone.
    const int oldID = old->GetInstanceID();

    Transform* rect = static_cast<Transform*>(AddComponentByName(*go, "RectTransform", nullptr));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(ClassNames(*go), (std::vector<std::string>{"RectTransform", "MeshFilter"}));
    EXPECT_EQ(Object::IDToPointer(oldID), nullptr);
    // The link is stored at both ends, so parent to child and child to parent are checked
    // separately, here and for the child below.
    EXPECT_EQ(rect->GetParent(), parent->QueryComponentTransform());
    EXPECT_EQ(&parent->QueryComponentTransform()->GetChild(0), rect);
    // Must hold before GetChild(0) is called on the next line.
    ASSERT_EQ(rect->GetChildrenCount(), 1);
    EXPECT_EQ(&rect->GetChild(0), child->QueryComponentTransform());
    EXPECT_EQ(child->QueryComponentTransform()->GetParent(), rect);
}

// Builds a game object that breaks the rule of having a Transform and lets EnsureUniqueTransform
// repair it.
TEST_F(RequirementTest, EnsureUniqueTransformMovesOrAddsOne)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(CLASS_ID(GameObject), 0, kMemBaseObject, kObjectCreationLocked));
    g_Labels[go] = "go";
    // AddComponentInternal does not look at requirements, which is how the MeshFilter gets in
    // without a Transform.
    GameObject::AddComponentInternal(
        *go, *static_cast<Component*>(Object::Produce(CLASS_ID(MeshFilter), 0, kMemBaseObject, kObjectCreationLocked)));
    {
        LogCapture log;
        // True is returned although the Transform was missing, because one was added. The repair
        // is reported in the log.
        EXPECT_TRUE(go->EnsureUniqueTransform(true, true));
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Transform component could not be found on game object. Adding one!"}));
    }
    // The Transform was added last but has to end up at index 0.
    EXPECT_EQ(ClassNames(*go), (std::vector<std::string>{"Transform", "MeshFilter"}));
}

// Creates game objects from a list of class names. A name that is refused is logged and skipped,
// and the names after it are still handled.
TEST_F(RequirementTest, CreateGameObjectAddsTheNamedComponents)
{
    GameObject* active;
    {
        LogCapture log;
        // The list has variable length and ends at the nullptr, which must not be left out.
        // "Nothing" and the second "Light" are the two refused names.
        active = CreateGameObject("made", "Transform", "Light", "Nothing", "Light", nullptr);
        // Unlike AddComponentByName without an error string, refusals are logged here, in the
        // order of the names.
        EXPECT_EQ(log.Messages(),
                  (std::vector<std::string>{
                      "Can't add component because class 'Nothing' doesn't exist!",
                      "Can't add component 'Light' to made because such a component is already added to the game object!"}));
    }
    EXPECT_STREQ(active->GetName(), "made");
    EXPECT_TRUE(active->IsActive());
    EXPECT_EQ(ClassNames(*active), (std::vector<std::string>{"Transform", "Light"}));
    // The game object is active once it is returned, so its enabled Light must already be
    // registered with its manager.
    EXPECT_TRUE(static_cast<Behaviour*>(active->QueryComponentImplementation(CLASS_ID(Light)))->IsAddedToManager());

    // The Transform expected below is not named here. The false and the 1 come back as the
    // inactive state and the hide flags.
    GameObject* hidden = CreateGameObjectWithHideFlags("hidden", false, 1, "MeshFilter", nullptr);
    EXPECT_FALSE(hidden->IsSelfActive());
    EXPECT_FALSE(hidden->IsActive());
    EXPECT_EQ(hidden->GetHideFlags(), 1);
    EXPECT_EQ(ClassNames(*hidden), (std::vector<std::string>{"Transform", "MeshFilter"}));
    // The flags are applied to the components as well as to the game object.
    EXPECT_EQ(hidden->QueryComponentTransform()->GetHideFlags(), 1);
}

namespace
{
// Adds a fake scripting side to the fixture. Tests describe script classes through the bridge and
// read back from it which class a component was given.
class ScriptComponentTest : public RequirementTest
{
protected:
    using Class = FakeScriptComponentBridge::Class;
    // Must stay declared before behaviourBase, whose initializer calls it.
    FakeScriptComponentBridge bridge;
    Class* behaviourBase = bridge.AddClass("MonoBehaviour", nullptr, "VelkaEngine");

    // Hands the class over directly instead of looking it up by name, so a class works here
    // without a script record, as Mover does below.
    Component* AddScript(GameObject& go, Class* klass, VelkaStr* error)
    {
        return AddComponentWithRequirements(go, CLASS_ID(MonoBehaviour), FakeScriptComponentBridge::Mono(klass), error);
    }
};
} // namespace

// Runs one script through the statuses that refuse it, then through the one that lets it pass.
TEST_F(ScriptComponentTest, ScriptStatusesRefuseTheScript)
{
    struct Case
    {
        // The number picks the message. An unlisted one, 7, gets the same text as -2, and 0 passes
        // unless the script is an editor script.
        int status;
        // Matters for status 0. With -3 the message is the same whether this is set or not, so
        // that status is looked at first.
        bool editor;
        std::string error;
    } cases[] = {
        {-3, false, "Can't add script behaviour Player. The scripts file name does not match the name of the class defined in the script!"},
        {-3, true, "Can't add script behaviour Player. The scripts file name does not match the name of the class defined in the script!"},
        {0, true,
         "Can't add script behaviour Player because it is an editor script. To attach a script it needs to be outside the 'Editor' folder."},
        {-1, false,
         "Script Player has not finished compilation yet. Please wait until compilation of the script has finished and try again."},
        {-4, false, "Can't add script behaviour Player. The script class can't be abstract!"},
        {-5, false, "Can't add script behaviour Player. The script can't be an interface!"},
        {-6, false, "Can't add script behaviour Player. Generic MonoBehaviours are not supported!"},
        {-2, false, "Can't add script behaviour Player. The script needs to derive from MonoBehaviour!"},
        {7, false, "Can't add script behaviour Player. The script needs to derive from MonoBehaviour!"},
    };
    Class* player = bridge.AddClass("Player", behaviourBase);
    // One record serves the whole table; the loop rewrites its status and editor flag before each
    // request.
    FakeScriptComponentBridge::Script* script = bridge.AddScript(player);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.status) + (c.editor ? " editor" : ""));
        script->status = c.status;
        script->editor = c.editor;
        GameObject* go = NewGameObject("go");
        VelkaStr error;
        EXPECT_EQ(AddComponentByName(*go, "Player", &error), nullptr);
        EXPECT_EQ(std::string(error.c_str()), c.error);
        EXPECT_EQ(go->GetComponentCount(), 0);
    }
    VelkaStr error;
    // A null script is refused with a message of its own, the one that adding plain
    // "MonoBehaviour" gives.
    EXPECT_FALSE(CheckScriptCanBeAdded(nullptr, &error));
    EXPECT_EQ(std::string(error.c_str()), "Can't add script behaviour because the script couldn't be found.");

    // Status 0 passes: the script is given to the new component.
    script->status = 0;
    script->editor = false;
    GameObject* go = NewGameObject("go");
    // Cleared so that the "set-script Player" line found below must come from this request.
    g_Journal.clear();
    Component* component = AddComponentByName(*go, "Player", &error);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->GetClassID(), CLASS_ID(MonoBehaviour));
    // The class ID is MonoBehaviour for any script here, so the bridge's map is what tells that
    // Player was set.
    EXPECT_EQ(bridge.componentClasses[component], player);
    EXPECT_NE(std::find(g_Journal.begin(), g_Journal.end(), "set-script Player"), g_Journal.end());
}

// Covers script classes that require others, script classes limited to one per object, lookup by
// script class, and a script that disappears while it is being set up.
TEST_F(ScriptComponentTest, ScriptRequirementsAndSingleInstances)
{
    Class* body = bridge.NativeClass(CLASS_ID(Rigidbody));
    Class* flat = bridge.NativeClass(CLASS_ID(Collider2D));
    Class* helper = bridge.AddClass("Helper", behaviourBase);
    bridge.AddScript(helper);

    // Required: a native class and a script without an asset (given its class).
    Class* mover = bridge.AddClass("Mover", behaviourBase);
    // The null entry is skipped. The Rigidbody brings its own Transform, then Helper follows, and
    // Mover itself comes last, which gives the four components below.
    mover->required = {nullptr, body, helper};
    GameObject* go = NewGameObject("go");
    VelkaStr error;
    ASSERT_NE(AddScript(*go, mover, &error), nullptr) << error;
    EXPECT_EQ(ClassNames(*go), (std::vector<std::string>{"Transform", "Rigidbody", "MonoBehaviour", "MonoBehaviour"}));
    // Both scripts are listed as MonoBehaviour, so their order can be seen only through the
    // classes the bridge recorded.
    EXPECT_EQ(bridge.componentClasses[go->GetComponentPtrAtIndex(2)], helper);
    EXPECT_EQ(bridge.componentClasses[go->GetComponentPtrAtIndex(3)], mover);

    // Two requirements that conflict with each other: the whole request fails.
    Class* confused = bridge.AddClass("Confused", behaviourBase);
    confused->required = {body, flat};
    GameObject* other = NewGameObject("other");
    // The string is reused by several requests, so it is cleared to keep an older message from
    // being mistaken for a new one.
    error.clear();
    EXPECT_EQ(AddScript(*other, confused, &error), nullptr);
    // Collider2D was required, but the message names BoxCollider2D as the class to add first.
    EXPECT_EQ(std::string(error.c_str()),
              "Adding component failed. Add required component of type 'BoxCollider2D' to the game object 'other' first.");
    // Rigidbody comes first in the list and could be added by itself, yet it must not stay behind
    // when the second requirement fails.
    EXPECT_EQ(other->GetComponentCount(), 0);
    confused->required = {body, bridge.NativeClass(CLASS_ID(BoxCollider2D))};
    error.clear();
    EXPECT_EQ(AddScript(*other, confused, &error), nullptr);
    // No "existing" in this text: the Rigidbody is part of the same request and is not on the
    // object yet.
    EXPECT_EQ(std::string(error.c_str()),
              "Can't add component 'BoxCollider2D' to other because it conflicts with the 'Rigidbody' derived component!");
    EXPECT_EQ(other->GetComponentCount(), 0);

    // Single instance: the attribute sits on "Unique"; "Special" derives from it.
    Class* unique = bridge.AddClass("Unique", behaviourBase);
    unique->singleInstance = true;
    // Its own flag is not set; the limit reaches it through its base class.
    Class* special = bridge.AddClass("Special", unique);
    GameObject* holder = NewGameObject("holder");
    ASSERT_NE(AddScript(*holder, unique, nullptr), nullptr);
    error.clear();
    EXPECT_EQ(AddScript(*holder, unique, &error), nullptr);
    EXPECT_EQ(std::string(error.c_str()), "Can't add 'Unique' to holder because a 'Unique' is already added to the game object!");
    GameObject* holder2 = NewGameObject("holder2");
    ASSERT_NE(AddScript(*holder2, special, nullptr), nullptr);
    error.clear();
    // Special counts as a Unique because it derives from it. The second line of the message names
    // the class that carries the limit.
    EXPECT_EQ(AddScript(*holder2, unique, &error), nullptr);
    EXPECT_EQ(
        std::string(error.c_str()),
        "Can't add 'Unique' to holder2 because a 'Special' is already added to the game object!\nA GameObject can only contain one 'Unique' component");

    // Found by its script class.
    EXPECT_EQ(FindComponentByClassOrScript(*go, CLASS_ID(MonoBehaviour), FakeScriptComponentBridge::Mono(bridge.scripts[0].get())),
              go->GetComponentPtrAtIndex(2));
    // With a null script class the search goes by native class, and gives null when the object has
    // no such component.
    EXPECT_EQ(FindComponentByClassOrScript(*go, CLASS_ID(Collider), nullptr), nullptr);
    EXPECT_EQ(FindComponentByClassOrScript(*go, CLASS_ID(Rigidbody), nullptr), go->GetComponentPtrAtIndex(1));

    // A script component that destroys itself while it is set up gives null.
    bridge.destroyOnSetUp = true;
    GameObject* third = NewGameObject("third");
    error.clear();
    EXPECT_EQ(AddScript(*third, helper, &error), nullptr);
    // Null comes back without a message here, so an empty error string does not mean that a
    // component was added.
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(third->GetComponentCount(), 0);
}
