/*
 * Checks how a GameObject finds, adds, removes, swaps and informs its components, and how its
 * layer, tag, active state and name behave. What happens during a call is mostly read from
 * g_Journal, a list of strings that the Record handler and the test components append to. A test
 * therefore clears it just before the step it looks at and compares the whole list afterwards,
 * order included. The tag tests read the tagged and untagged active lists through Names instead,
 * and the closing test swaps in scene hooks that collect their calls in a separate list.
 */
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "TestSupport/HookOverride.h"

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
class GameObjectTest : public SceneTest
{
protected:
    // MeshFilter is the only class given handlers here, so a test that wants to see these messages
    // adds a MeshFilter as the listener. Components of other classes leave no message entry in the
    // journal.
    void RegisterMessageHandlers() override
    {
        // A receiver of the layer message and of added/removed components.
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kLayerChanged, &Record, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidAddComponent, &Record, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidRemoveComponent, &Record, 0);
    }
    static void Record(Object* receiver, int messageID, MessageData& data)
    {
        std::string entry = std::string(GameObject::GetMessageHandler().MessageIDToName(messageID)) + " " + LabelOf(*receiver);
        // The type has to be checked before the pointer is read, since the layer message carries
        // no component. Its entry stops at the receiver, as in "OnLayersChanged filter", while an
        // add gives "OnDidAddComponent filter MeshRenderer".
        if (data.m_Type == CLASS_ID(Component))
            entry += " " + LabelOf(*data.GetPointer<Object>());
        g_Journal.push_back(entry);
    }
    static std::vector<std::string> Names(const ListHead& list)
    {
        // From the "previous" end: the member linked longest ago first.
        std::vector<std::string> names;
        // The list is circular and its root holds no GameObject, so the walk must stop at the root
        // before the cast to a node. An empty list gives an empty vector.
        for (const ListElement* e = list.GetPrev(); e != &list; e = e->GetPrev())
            names.push_back(static_cast<const Velka::GameObjectListNode*>(e)->GetData()->GetName());
        return names;
    }
};
} // namespace

TEST_F(GameObjectTest, QueriesReadTheClassIDsOfTheList)
{
    GameObject* go = NewGameObject("go");
    Component* transform = Add(*go, CLASS_ID(Transform));
    Component* collider = Add(*go, CLASS_ID(BoxCollider));
    Component* sphere = Add(*go, CLASS_ID(SphereCollider));

    // Implementation is the first component in list order whose class is classID or derives from
    // it, exact demands the very class, and derivedCount counts all matches. For Collider that
    // means the box collider at index 1, no exact match because neither collider is a plain
    // Collider, and a count of 2.
    struct Case
    {
        int classID;
        Component* implementation;
        Component* exact;
        int derivedCount;
    } cases[] = {
        {CLASS_ID(Component), transform, nullptr, 3},
        {CLASS_ID(Transform), transform, transform, 1},
        {CLASS_ID(Collider), collider, nullptr, 2},
        {CLASS_ID(SphereCollider), sphere, sphere, 1},
        {CLASS_ID(Rigidbody), nullptr, nullptr, 0},
        {-1, nullptr, nullptr, 0},
        {100000, nullptr, nullptr, 0},
    };
    // The IDs -1 and 100000 must get the same answer as the absent Rigidbody: null from both
    // queries and a count of 0.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classID);
        EXPECT_EQ(go->QueryComponentImplementation(c.classID), c.implementation);
        EXPECT_EQ(go->QueryComponentExactTypeImplementation(c.classID), c.exact);
        EXPECT_EQ(go->CountDerivedComponents(c.classID), c.derivedCount);
    }
    EXPECT_EQ(go->QueryComponentTransform(), transform);
    EXPECT_EQ(go->GetComponentIndex(sphere), 2);
    // Absence is -1 because 0 is a valid index, here that of the Transform.
    EXPECT_EQ(go->GetComponentIndex(nullptr), -1);
    EXPECT_EQ(go->GetComponentClassIDAtIndex(1), CLASS_ID(BoxCollider));

    GameObject* empty = NewGameObject("empty");
    EXPECT_EQ(empty->QueryComponentImplementation(CLASS_ID(Component)), nullptr);
    EXPECT_EQ(empty->QueryComponentTransform(), nullptr);

    GameObject* ui = NewGameObject("ui");
    Component* rect = Add(*ui, CLASS_ID(RectTransform));
    // The transform query accepts a derived class too, so a RectTransform is found without a plain
    // Transform on the object.
    EXPECT_EQ(ui->QueryComponentTransform(), rect);
}

TEST_F(GameObjectTest, AttachingWakesToMatchTheGameObjectAndTellsTheOthers)
{
    for (bool active : {false, true})
    {
        SCOPED_TRACE(active);
        GameObject* go = NewGameObject("go", active);
        Add(*go, CLASS_ID(MeshFilter), "filter");
        g_Journal.clear();
        // The new component is first woken in mode 8 on an active object or 0 on an inactive one,
        // then the filter hears of it, and a second wake-up in mode 4 follows. The add message
        // thus reaches listeners only after the first wake-up.
        Component* renderer = Add(*go, CLASS_ID(MeshRenderer), "renderer");
        const std::string mode = active ? "8" : "0";
        // Labelled only after the add, so it is known by its class name here.
        EXPECT_EQ(g_Journal, (std::vector<std::string>{"awake MeshRenderer " + mode, "OnDidAddComponent filter MeshRenderer",
                                                       "awake MeshRenderer 4"}));
        EXPECT_EQ(&renderer->GetGameObject(), go);

        g_Journal.clear();
        // Removal tells the remaining components and only detaches the removed one. The object
        // lives on without an owner, which is why the test still reads it and then destroys it
        // itself.
        go->RemoveComponentAtIndex(go->GetComponentIndex(renderer));
        EXPECT_EQ(renderer->GetGameObjectPtr(), nullptr);
        EXPECT_EQ(g_Journal, (std::vector<std::string>{"OnDidRemoveComponent filter renderer"}));
        DestroySingleObject(renderer);
    }
}

TEST_F(GameObjectTest, AChangedMaskIsToldOnceToEveryComponent)
{
    GameObject* go = NewGameObject("go");
    auto* a = Add<TestComponent<33>>(*go, CLASS_ID(MeshFilter), "a");
    // Set after the component was added, so the GameObject does not take it into its mask until
    // SetSupportedMessagesDirty makes it collect the wishes again.
    a->wantedMessages = 16;
    g_Journal.clear();
    go->SetSupportedMessagesDirty();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"mask a 16"}));
    EXPECT_EQ(go->GetSupportedMessages(), 16u);

    // The new component wants another bit: everybody, the new one included, hears of it.
    TestComponent<65>* b =
        static_cast<TestComponent<65>*>(Object::Produce(CLASS_ID(BoxCollider), 0, kMemBaseObject, kObjectCreationLocked));
    // AddComponentInternal is called directly further down so that the label exists before the add
    // and the entries can say "b" instead of the class name.
    g_Labels[b] = "b";
    b->wantedMessages = 2;
    g_Journal.clear();
    go->AddComponentInternal(b);
    // The mask is the union of what the components want, 16 | 2 = 18. It is handed out last, after
    // the wake-up and the add message, and "a" gets the whole new mask, not just the added bit.
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"awake b 8", "OnDidAddComponent a b", "mask a 18", "mask b 18"}));

    // Nothing changes: nobody is told.
    g_Journal.clear();
    go->SetSupportedMessagesDirty();
    EXPECT_TRUE(g_Journal.empty());

    // While destroying, the mask stays 0 and nobody is called.
    go->WillDestroyGameObject();
    g_Journal.clear();
    go->SetSupportedMessagesDirty();
    EXPECT_EQ(go->GetSupportedMessages(), 0u);
    EXPECT_TRUE(g_Journal.empty());
}

TEST_F(GameObjectTest, SetLayerRefusesValuesOutsideTheRangeAndAlwaysSendsTheMessage)
{
    GameObject* go = NewGameObject("go");
    Add(*go, CLASS_ID(MeshFilter), "filter");
    // Starting from 5 instead of 0 lets a refused value be told apart from one that was reset:
    // after 32 or -1 the layer must still read 5.
    go->SetLayer(5);
    struct Case
    {
        int layer;
        int expected;
        bool refused;
    } cases[] = {{32, 5, true}, {-1, 5, true}, {5, 5, false}, {31, 31, false}, {0, 0, false}};
    // Order matters, as each row starts from the layer the row before left. The third row sets 5
    // on top of 5 and still expects the message.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layer);
        LogCapture log;
        g_Journal.clear();
        go->SetLayer(c.layer);
        EXPECT_EQ(go->GetLayer(), c.expected);
        if (c.refused)
        {
            EXPECT_EQ(log.Messages(),
                      (std::vector<std::string>{"A game object can only be in one layer. The layer needs to be in the range [0...31]"}));
            EXPECT_TRUE(g_Journal.empty());
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty());
            EXPECT_EQ(g_Journal, (std::vector<std::string>{"OnLayersChanged filter"}));
        }
    }
    // The last accepted layer was 0, so the mask is 1 << 0 = 1.
    EXPECT_EQ(go->GetLayerMask(), 1u);
}

TEST_F(GameObjectTest, ActiveListsFollowTagChanges)
{
    Velka::ActiveGameObjectLists& lists = *Velka::GetActiveGameObjectLists();
    GameObject* a = NewGameObject("a");
    GameObject* b = NewGameObject("b");
    GameObject* c = NewGameObject("c", false);
    EXPECT_EQ(Names(lists.untagged), (std::vector<std::string>{"a", "b"}));

    struct Step
    {
        GameObject* go;
        uint32_t tag;
        std::vector<std::string> tagged, untagged;
    } steps[] = {
        {a, 3, {"a"}, {"b"}}, {b, 5, {"a", "b"}, {}}, {a, 3, {"b", "a"}, {}}, // re-linked as the newest member
        {b, 0, {"a"}, {"b"}}, {c, 7, {"a"}, {"b"}},                           // inactive: linked nowhere
        {c, 0, {"a"}, {"b"}},
    };
    // Each step continues from the lists the previous one left. A nonzero tag puts an active
    // object in tagged, and 0 puts it in untagged. Setting tag 3 on "a" again changes no value but
    // still moves it behind "b".
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(step.go->GetName()) + " " + std::to_string(step.tag));
        step.go->SetTag(step.tag);
        EXPECT_EQ(step.go->GetTag(), step.tag);
        EXPECT_EQ(Names(lists.tagged), step.tagged);
        EXPECT_EQ(Names(lists.untagged), step.untagged);
    }
    // Activation links by the tag held at that moment. "c" went to 7 and back to 0 while inactive,
    // so it joins untagged as the newest member.
    c->Activate();
    EXPECT_EQ(Names(lists.untagged), (std::vector<std::string>{"b", "c"}));
    a->Deactivate(kNormalDeactivate);
    EXPECT_TRUE(lists.tagged.empty());
}

TEST_F(GameObjectTest, AGameObjectDestroyedWhileListedLeavesTheList)
{
    Velka::ActiveGameObjectLists& lists = *Velka::GetActiveGameObjectLists();
    GameObject* kept = NewGameObject("kept");
    GameObject* tagged = NewGameObject("tagged");
    tagged->SetTag(2);
    GameObject* untagged = NewGameObject("untagged");
    DestroySingleObject(tagged);
    DestroySingleObject(untagged);
    EXPECT_TRUE(lists.tagged.empty());
    EXPECT_EQ(Names(lists.untagged), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(kept->GetActiveGONode().IsInList());
}

TEST_F(GameObjectTest, ComponentNamesAndHideFlagsGoThroughTheOwner)
{
    GameObject* go = NewGameObject("owner");
    Component* filter = Add(*go, CLASS_ID(MeshFilter));
    EXPECT_STREQ(filter->GetName(), "owner");
    filter->SetName("renamed");
    EXPECT_STREQ(go->GetName(), "renamed");
    go->SetHideFlags(5);
    // The flags were set on the GameObject, and the component reports them as its own.
    EXPECT_EQ(filter->GetHideFlags(), 5);

    Component* detached = static_cast<Component*>(Object::Produce(CLASS_ID(BoxCollider), 0, kMemBaseObject, kObjectCreationLocked));
    // Without an owner there is no name to pass on, so the class name is returned and SetName has
    // no effect.
    EXPECT_STREQ(detached->GetName(), "BoxCollider");
    detached->SetName("ignored");
    EXPECT_STREQ(detached->GetName(), "BoxCollider");
    EXPECT_EQ(detached->GetGameObjectInstanceID(), 0);
    EXPECT_FALSE(detached->IsActive());
}

TEST_F(GameObjectTest, SwappingReEnablesBehavioursSoTheUpdateOrderFollows)
{
    GameObject* go = NewGameObject("go");
    Add(*go, CLASS_ID(Transform));
    Add(*go, CLASS_ID(Camera), "camera");
    Add(*go, CLASS_ID(MeshFilter), "filter");
    Add(*go, CLASS_ID(Light), "light");
    GetUpdateManager().Update();
    g_Journal.clear();
    // The order goes from Transform, Camera, MeshFilter, Light to Transform, Light, MeshFilter,
    // Camera. Both behaviours are removed and added again in that new order, which makes the light
    // update before the camera.
    go->SwapComponents(1, 3);
    EXPECT_EQ(go->GetComponentClassIDAtIndex(1), CLASS_ID(Light));
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"remove light", "add light", "remove camera", "add camera"}));
    g_Journal.clear();
    GetUpdateManager().Update();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"update light", "update camera"}));
}

TEST_F(GameObjectTest, CopyPropertiesSharesTheNameAndResetsTheCache)
{
    GameObject* source = NewGameObject("source");
    source->SetLayer(4);
    source->SetTag(6);
    // Created inactive, so that the active flag has to come from the copy.
    GameObject* target = NewGameObject("target", false);
    source->CopyProperties(*target);
    EXPECT_EQ(target->GetLayer(), 4);
    EXPECT_EQ(target->GetTag(), 6u);
    EXPECT_TRUE(target->IsSelfActive());
    // Compares the two pointers, not the text, so it holds only when both objects share one name.
    EXPECT_EQ(target->GetName(), source->GetName());
    // The cache was cleared, so the copied flag counts.
    EXPECT_TRUE(target->IsActive());
}

TEST_F(GameObjectTest, CallbacksOfNamingAndDestruction)
{
    // Static because the hook lambdas capture nothing and can reach only a variable of static
    // storage. It outlives one run of the test, hence the clear.
    static std::vector<std::string> calls;
    calls.clear();
    HookOverride<&GetSceneHooks, &SetSceneHooks> hooks([](SceneHooks& h) {
        h.gameObjectRenamed = [](GameObject* go) { calls.push_back(std::string("name ") + go->GetName()); };
        h.gameObjectDestroyed = [](GameObject* go) { calls.push_back(std::string("destroyed ") + go->GetName()); };
    });
    GameObject* go = NewGameObject("first");
    go->SetName("second");
    GameObject::InvokeDestroyedCallback(go);
    hooks.Restore();
    // With the hooks restored, neither this call nor the renaming after it may add an entry, so
    // the list ends at "destroyed second".
    GameObject::InvokeDestroyedCallback(go);
    go->SetName("third");
    EXPECT_EQ(calls, (std::vector<std::string>{"name first", "name first", "name second", "destroyed second"}));
}
