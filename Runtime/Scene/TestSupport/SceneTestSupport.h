/*
 * Test components write what happens to them into g_Journal as strings that tests compare whole,
 * so the order and the exact wording of the entries both matter. SceneTest clears journal and
 * labels, registers the rows of kSceneTestClasses and starts the scene; NewGameObject and Add then
 * build objects and name them in g_Labels, where LabelOf finds the names for the entries.
 * FakeScriptComponentBridge is separate from the fixture: a test that needs script classes
 * constructs one, and it hooks itself in.
 */
#pragma once
// Shared by the scene tests: the real classes 1, 2, 4, 8, 18 and 224, small test
// components for other table IDs that record what happens to them, a
// stand-in for the script behaviour (class 114) with a catch-all message
// handler, a fake script-component bridge, and a fixture that drives the
// start-up steps in order and frees everything afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/IScriptComponentBridge.h"
#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"

using Velka::Component;
using Velka::GameObject;

// What the recording test objects report, in call order.
inline std::vector<std::string> g_Journal;

// Declared ahead of its body, which needs g_Labels, so that the components below can call it.
inline std::string LabelOf(const Object& object);

// A native component of any table class: records its wake-ups, deactivations
// and mask notifications, and wants the mask it is given.
template<int kClassID, class Base = Component>
class TestComponent : public Base
{
public:
    TestComponent(MemLabelId label, ObjectCreationMode mode) : Base(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        // Allocates the size of this very instantiation, so the callbacks and the mask have room
        // beside Base. A failed allocation gives a null object, with no constructor run.
        void* memory = operator new(sizeof(TestComponent), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) TestComponent(label, mode) : nullptr;
    }

    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        // The base class wakes first, then the entry is written, then the callback runs. Whatever
        // the callback journals therefore follows the component's own entry.
        Base::AwakeFromLoad(mode);
        g_Journal.push_back("awake " + LabelOf(*this) + " " + std::to_string(int(mode)));
        if (onAwake)
            onAwake();
    }
    void Deactivate(DeactivateOperation operation) override
    {
        Base::Deactivate(operation);
        // The operation is written as its number: label "child.filter" with operation 0 gives
        // "deactivate child.filter 0".
        g_Journal.push_back("deactivate " + LabelOf(*this) + " " + std::to_string(int(operation)));
        if (onDeactivate)
            onDeactivate();
    }
    // Reads the field at each call, so a changed wantedMessages counts only from the next time the
    // mask is asked for.
    uint32_t CalculateSupportedMessages() override { return wantedMessages; }
    // The mask arrives as a signed int and is printed as one, so a mask with its top bit set shows
    // up as a negative number.
    void SupportedMessagesDidChange(int mask) override { g_Journal.push_back("mask " + LabelOf(*this) + " " + std::to_string(mask)); }

    uint32_t wantedMessages = 0;
    std::function<void()> onAwake;
    std::function<void()> onDeactivate;
};

// A behaviour in the update manager (queue index -1 unless set) that records
// its update calls and may run code during them.
template<int kClassID>
class TestBehaviour : public Behaviour
{
public:
    TestBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(TestBehaviour), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) TestBehaviour(label, mode) : nullptr;
    }

    void Update() override
    {
        // Written before the callback, so entries that onUpdate causes, such as a "remove", come
        // after the update they happened in.
        g_Journal.push_back("update " + LabelOf(*this));
        if (onUpdate)
            onUpdate();
    }
    void AddToManager() override
    {
        g_Journal.push_back("add " + LabelOf(*this));
        // queueIndex is read here, so a test that wants another queue sets it before the behaviour
        // is added; a later change counts only at the next add.
        GetUpdateManager().AddBehaviour(m_Node, queueIndex);
    }
    void RemoveFromManager() override
    {
        g_Journal.push_back("remove " + LabelOf(*this));
        // Takes the node alone, so a queueIndex changed since the add does not matter here.
        BaseBehaviourManager::RemoveBehaviour(m_Node);
    }
    const BehaviourListNode& Node() const { return m_Node; }

    int queueIndex = -1;
    std::function<void()> onUpdate;

private:
    // Held by value, so the list node lives exactly as long as the behaviour, and adding and
    // removing use the same node.
    BehaviourListNode m_Node;
};

// The script behaviour's stand-in: a catch-all handler and its predicate
// registered through RegisterAllMessagesHandler; it records every call. The
// predicate answers yes for the message names in `methods`.
class ScriptBehaviourStandIn : public TestBehaviour<114>
{
public:
    using TestBehaviour<114>::TestBehaviour;
    // Hides the base's Produce, which would build a plain TestBehaviour<114> without the methods
    // set that CanHandle reads.
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(ScriptBehaviourStandIn), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) ScriptBehaviourStandIn(label, mode) : nullptr;
    }
    // Passed as the class's InitializeClass callback by RegisterSceneTestClassCallbacks, so the
    // handler pair is registered while StartScene initializes the classes, after the message
    // identifiers are in place.
    static void InitializeClass() { GameObject::RegisterAllMessagesHandler(CLASS_ID(MonoBehaviour), &CatchAll, &CanHandle); }
    static void CatchAll(Object* receiver, int messageID, MessageData&)
    {
        // Journals the message's name and not its ID, so expectations do not depend on how the
        // identifiers are numbered.
        g_Journal.push_back("script " + LabelOf(*receiver) + " " + GameObject::GetMessageHandler().MessageIDToName(messageID));
    }
    static bool CanHandle(Object* receiver, int messageID, MessageData&)
    {
        const char* name = GameObject::GetMessageHandler().MessageIDToName(messageID);
        // The question is journaled before it is answered, so a refused message leaves a trace
        // too: with an empty methods set there is a "can-handle" entry and the result is false.
        g_Journal.push_back("can-handle " + LabelOf(*receiver) + " " + name);
        // The cast relies on the registration: the handler is set for class 114, whose row in
        // kSceneTestClasses produces this type.
        return static_cast<ScriptBehaviourStandIn*>(receiver)->methods.count(name) != 0;
    }
    std::set<std::string> methods;
};

// Labels for journal entries; objects without one use their class name.
inline std::map<const Object*, std::string> g_Labels;
// Looks the object up by address. An entry stays until SetUp or TearDown clears the map, whatever
// becomes of the object. An unlabelled MeshFilter is journaled as "awake MeshFilter 8".
inline std::string LabelOf(const Object& object)
{
    auto it = g_Labels.find(&object);
    return it != g_Labels.end() ? it->second : std::string(object.GetClassName());
}

// Script assets and managed classes as plain records.
class FakeScriptComponentBridge : public IScriptComponentBridge
{
public:
    // The base pointers form a chain that IsSubclassOf and FindSingleInstanceBaseClass follow
    // until null, so a chain must not loop back on itself.
    struct Class
    {
        std::string name;
        std::string nameSpace;
        Class* base = nullptr;
        bool singleInstance = false;
        std::vector<Class*> required;
    };
    struct Script
    {
        // Null stands for a script without a class; AddScript names such a script "Missing", and
        // the lookup by class name passes over it.
        Class* klass = nullptr;
        int status = 0;
        bool editor = false;
        std::string name;
    };

    FakeScriptComponentBridge()
    {
        // Puts this object's own address into the hooks, so the bridge has to stay where it was
        // constructed while they point at it.
        m_Hooks.Edit([this](SerializeHooks& hooks) { hooks.scriptComponentBridge = this; });
    }

    // The engine's pointer types serve only as carriers: Mono and Fake convert a record's address
    // there and back, and no MonoClass or MonoScript is ever read. A pointer given to Fake must
    // therefore have come from Mono.
    static MonoClass* Mono(Class* klass) { return reinterpret_cast<MonoClass*>(klass); }
    static Class* Fake(MonoClass* klass) { return reinterpret_cast<Class*>(klass); }
    static MonoScript* Mono(Script* script) { return reinterpret_cast<MonoScript*>(script); }
    static Script* Fake(MonoScript* script) { return reinterpret_cast<Script*>(script); }

    Class* AddClass(const std::string& name, Class* base = nullptr, const std::string& nameSpace = "")
    {
        // Each record has its own allocation, so the pointers handed out stay valid when the
        // vector grows, up to the end of the bridge.
        classes.push_back(std::make_unique<Class>());
        Class* klass = classes.back().get();
        klass->name = name;
        klass->nameSpace = nameSpace;
        klass->base = base;
        return klass;
    }
    Script* AddScript(Class* klass, int status = 0)
    {
        scripts.push_back(std::make_unique<Script>());
        Script* script = scripts.back().get();
        script->klass = klass;
        script->status = status;
        script->name = klass ? klass->name : "Missing";
        return script;
    }
    // The managed class of a native class: "VelkaEngine.<class name>".
    Class* NativeClass(int classID)
    {
        // A first request inserts null and fills it through the reference; later ones return the
        // same record. That identity matters, because IsSubclassOf compares classes by address.
        Class*& klass = native[classID];
        if (klass == nullptr)
            klass = AddClass(Object::ClassIDToString(classID), nullptr, "VelkaEngine");
        return klass;
    }

    MonoScript* FindRuntimeScript(MonoClass* scriptClass) override
    {
        // Returns the first match in the order of adding, so of two scripts for one class the
        // earlier wins. A null class matches the first script that has no class.
        for (auto& script : scripts)
            if (script->klass == Fake(scriptClass))
                return Mono(script.get());
        return nullptr;
    }
    MonoScript* FindRuntimeScriptByName(const char* className) override
    {
        // Compares the bare class name and ignores the namespace, so with equal names in two
        // namespaces the script added first is found.
        for (auto& script : scripts)
            if (script->klass && script->klass->name == className)
                return Mono(script.get());
        return nullptr;
    }
    MonoClass* GetScriptClass(MonoScript* script) override { return Mono(Fake(script)->klass); }
    int GetScriptStatus(MonoScript* script) override { return Fake(script)->status; }
    bool IsEditorScript(MonoScript* script) override { return Fake(script)->editor; }
    const char* GetScriptName(MonoScript* script) override { return Fake(script)->name.c_str(); }
    // Creates the record on demand, so an ID that was never mentioned before still gets a class.
    MonoClass* ClassIDToScriptingClass(int classID) override { return Mono(NativeClass(classID)); }
    bool IsSubclassOf(MonoClass* scriptClass, MonoClass* baseClass) override
    {
        // The walk begins at the class itself, so a class counts as its own subclass. A null on
        // either side gives false, since walk is never null inside the loop.
        for (Class* walk = Fake(scriptClass); walk; walk = walk->base)
            if (walk == Fake(baseClass))
                return true;
        return false;
    }
    MonoClass* FindSingleInstanceBaseClass(MonoClass* scriptClass) override
    {
        // Finds the nearest marked class, beginning with the class itself: if only the base of a
        // class is marked, the base is returned, and if both are, the derived one.
        for (Class* walk = Fake(scriptClass); walk; walk = walk->base)
            if (walk->singleInstance)
                return Mono(walk);
        return nullptr;
    }
    void GetRequiredComponentTypes(MonoClass* scriptClass, dynamic_array<MonoClass*>& types) override
    {
        // Appends to types without clearing it, and lists only the class's own requirements; those
        // of its bases are for the caller to collect.
        for (Class* klass : Fake(scriptClass)->required)
            types.push_back(Mono(klass));
    }
    // This pointer and the one from GetClassName lead into the record's strings, so they hold only
    // while the record lives and its string is unchanged.
    const char* GetClassNamespace(MonoClass* scriptClass) override { return Fake(scriptClass)->nameSpace.c_str(); }
    const char* GetClassName(MonoClass* scriptClass) override { return Fake(scriptClass)->name.c_str(); }
    // A behaviour that was never set up gets a null entry from the map's operator[], and so a null
    // class.
    MonoClass* GetComponentScriptClass(Object& behaviour) override { return Mono(componentClasses[&behaviour]); }
    void SetScript(Object& behaviour, MonoScript* script) override
    {
        g_Journal.push_back("set-script " + Fake(script)->name);
        componentClasses[&behaviour] = Fake(script)->klass;
        // Comes last because the behaviour is gone afterwards. It lets a test play a component
        // that destroys itself during set-up; SetClass has no such step.
        if (destroyOnSetUp)
            DestroySingleObject(&behaviour);
    }
    void SetClass(Object& behaviour, MonoClass* scriptClass) override
    {
        g_Journal.push_back("set-class " + Fake(scriptClass)->name);
        componentClasses[&behaviour] = Fake(scriptClass);
    }

    std::vector<std::unique_ptr<Class>> classes;
    std::vector<std::unique_ptr<Script>> scripts;
    std::map<int, Class*> native;
    std::map<Object*, Class*> componentClasses;
    bool destroyOnSetUp = false;

private:
    // Declared last and so destroyed first, while the class and script records that the bridge
    // answers from still exist.
    HookOverride<&GetSerializeHooks, &SetSerializeHooks> m_Hooks;
};

// One row of kSceneTestClasses. A row's position is also the template index of its registration
// thunk.
struct SceneTestClass
{
    int classID;
    Object::FactoryFunction* factory;
};

// The test components, by class ID: producer or null for the abstract ones.
inline const SceneTestClass kSceneTestClasses[28] = {
    {CLASS_ID(Renderer), nullptr},
    {CLASS_ID(MeshRenderer), &TestComponent<23>::Produce},
    {CLASS_ID(MeshFilter), &TestComponent<33>::Produce},
    {CLASS_ID(TextMesh), &TestComponent<102>::Produce},
    {CLASS_ID(SpriteRenderer), &TestComponent<212>::Produce},
    {CLASS_ID(Collider), nullptr},
    {CLASS_ID(BoxCollider), &TestComponent<65>::Produce},
    {CLASS_ID(SphereCollider), &TestComponent<135>::Produce},
    {CLASS_ID(WheelCollider), &TestComponent<146>::Produce},
    {CLASS_ID(TerrainCollider), &TestComponent<154>::Produce},
    {CLASS_ID(Rigidbody), &TestComponent<54>::Produce},
    {CLASS_ID(Rigidbody2D), &TestComponent<50>::Produce},
    {CLASS_ID(Collider2D), nullptr},
    {CLASS_ID(BoxCollider2D), &TestComponent<61>::Produce},
    {CLASS_ID(Camera), &TestBehaviour<20>::Produce},
    {CLASS_ID(FlareLayer), &TestBehaviour<124>::Produce},
    {CLASS_ID(Light), &TestBehaviour<108>::Produce},
    {CLASS_ID(Effector2D), nullptr},
    {CLASS_ID(AreaEffector2D), &TestBehaviour<249>::Produce},
    {CLASS_ID(AudioBehaviour), nullptr},
    {CLASS_ID(AudioListener), &TestBehaviour<81>::Produce},
    {CLASS_ID(AudioSource), &TestBehaviour<82>::Produce},
    {CLASS_ID(AudioFilter), nullptr},
    {CLASS_ID(AudioLowPassFilter), &TestBehaviour<169>::Produce},
    {CLASS_ID(MonoBehaviour), &ScriptBehaviourStandIn::Produce},
    {CLASS_ID(NamedObject), nullptr},
    {CLASS_ID(Texture), nullptr},
    {CLASS_ID(Texture2D), &TableTestObject<28>::Produce},
};

// Registers a table class with the given producer (null: abstract), its
// base first when that is a table class not yet registered.
inline void RegisterSceneTestClass(int classID, Object::FactoryFunction* factory)
{
    // The ID must be one the class table holds, as the entry's base, name and flags are read from
    // here on.
    const ClassTableEntry* entry = FindClassTableEntry(classID);
    // Makes a second call harmless: a base that a derived class already pulled in is skipped when
    // its own row comes up.
    if (Object::ClassIDToRTTI(classID))
        return;
    // Climbs the base chain by recursion until it meets a registered class, so the rows may run in
    // any order. A base without a row here, such as one of the scene's own classes, has to be
    // registered elsewhere.
    if (Object::ClassIDToRTTI(entry->baseClassID) == nullptr)
        for (const SceneTestClass& base : kSceneTestClasses)
            if (base.classID == entry->baseClassID)
                RegisterSceneTestClass(base.classID, base.factory);
    // Every row is registered with sizeof(Object), though the test types are larger; the Produce
    // functions above allocate by their own sizeof and do not depend on this number.
    Object::RegisterClass(entry->classID, entry->baseClassID, entry->name, int(sizeof(Object)), factory, factory == nullptr,
                          (entry->flags & kClassSealed) != 0);
}

// Turns a row index into a function without arguments, whose address can be registered as a
// callback; a lambda capturing the index could not become a plain function pointer.
template<int kIndex>
void RegisterSceneTestClassThunk()
{
    RegisterSceneTestClass(kSceneTestClasses[kIndex].classID, kSceneTestClasses[kIndex].factory);
}

// The fold registers one callback set per row, left to right, for indices 0 to 27. Only the
// MonoBehaviour row also gets an InitializeClass.
template<size_t... I>
void RegisterSceneTestClassCallbacks(std::index_sequence<I...>)
{
    (RegisterInitializeClassCallback(
         kSceneTestClasses[I].classID, &RegisterSceneTestClassThunk<int(I)>,
         kSceneTestClasses[I].classID == CLASS_ID(MonoBehaviour) ? &ScriptBehaviourStandIn::InitializeClass : nullptr, nullptr, nullptr),
     ...);
}

class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // What an earlier test left goes before the journal is cleared.
        ResetObjectModel();
        g_Journal.clear();
        g_Labels.clear();
        // The lambdas call the virtual hooks from SetUp, when the object is fully constructed, so
        // a derived fixture's overrides are the ones that run.
        StartScene({&RegisterSceneClasses, &RegisterClass_RectTransform,
                    [] { RegisterSceneTestClassCallbacks(std::make_index_sequence<std::size(kSceneTestClasses)>()); }},
                   {[this] { AddExtraMessageIdentifiers(); }, [this] { RegisterMessageHandlers(); }});
    }
    void TearDown() override
    {
        // Runs before the labels are cleared, so anything journaled while the objects go away can
        // still be named.
        ResetScene();
        g_Labels.clear();
    }

    // Hooks between the start-up steps.
    virtual void AddExtraMessageIdentifiers() {}
    virtual void RegisterMessageHandlers() {}

    static GameObject* NewGameObject(const char* name, bool active = true)
    {
        GameObject* go = CreateGameObject(name, nullptr);
        // Deactivated while still without components, so whatever a test adds later joins an
        // object that is already inactive.
        if (!active)
            go->Deactivate(kNormalDeactivate);
        g_Labels[go] = name;
        return go;
    }
    // T must fit the type that classID's row produces, since the cast is unchecked. A failed add
    // marks the test as failed but does not stop it, and the caller gets null.
    template<class T = Component>
    static T* Add(GameObject& go, int classID, const char* label = nullptr)
    {
        VelkaStr error;
        Component* component = AddComponentWithRequirements(go, classID, nullptr, &error);
        EXPECT_NE(component, nullptr) << error;
        // The label is set after the add, so an entry written during the add itself carries the
        // class name. Components added only as requirements get no label.
        if (component && label)
            g_Labels[component] = label;
        return static_cast<T*>(component);
    }
    // Parent and child game objects, each with a Transform; the child's
    // transform under the parent's.
    static void Attach(GameObject& child, GameObject& parent)
    {
        // Both objects need a Transform by now. The first call changes only the hierarchy; the
        // second makes the child take over the active state that follows from its new parent.
        child.QueryComponentTransform()->SetParentInternal(parent.QueryComponentTransform());
        child.TransformParentHasChanged();
    }
};
