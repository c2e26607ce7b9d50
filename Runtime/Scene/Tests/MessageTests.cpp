/*
 * Checks how messages get their IDs, how handler registrations become a table of callbacks by
 * message and class, and how a send walks the components of an object. The fixtures declare and
 * register through hooks of SceneTest::SetUp, so the tables are ready before the test body; the
 * declaration fixture instead starts up once per table row. The recording callbacks append lines
 * to the shared g_Journal, which the tests compare as a whole. Adding a component can write awake
 * lines there too, so the journal is cleared between building an object and sending to it.
 */
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"

namespace
{
// Differs from RecordBase only in the first word of the line, so that the journal shows which of
// two registrations for the same message was picked.
void RecordNative(Object* receiver, int messageID, MessageData&)
{
    g_Journal.push_back(std::string("native ") + LabelOf(*receiver) + " " + GameObject::GetMessageHandler().MessageIDToName(messageID));
}
void RecordBase(Object* receiver, int messageID, MessageData&)
{
    g_Journal.push_back(std::string("base ") + LabelOf(*receiver) + " " + GameObject::GetMessageHandler().MessageIDToName(messageID));
}

class MessageTest : public SceneTest
{
};
} // namespace

// An ID is the position of the name in the sorted list, so a new name moves up all those sorted
// after it. The table has 69 rows: 68 with the IDs 0 to 67, each used once, and one unnumbered
// identifier with -1.
TEST_F(MessageTest, NumberingRanksTheNamesInByteOrder)
{
    // Every declared identifier with the ID its name's rank gives it.
    struct Case
    {
        const MessageIdentifier& identifier;
        int id;
    } cases[] = {
        {kEnterTrigger, 61},
        {kExitTrigger, 63},
        {kStayTrigger, 65},
        {kEnterContact, 17},
        {kExitContact, 19},
        {kStayContact, 21},
        {kCollisionEnter2D, 18},
        {kCollisionExit2D, 20},
        {kCollisionStay2D, 22},
        {kTriggerEnter2D, 62},
        {kTriggerExit2D, 64},
        {kTriggerStay2D, 66},
        {kJointBreak, 43},
        {kTransformChanged, 58},
        {kBeforeTransformParentChanged, 9},
        {kTransformParentChanged, 60},
        {kTransformChildrenChanged, 59},
        {kParticleCollisionEvent, 48},
        {kDidModifyValidity, 35},
        {kDidDeleteMesh, 34},
        {kDidModifyBounds, 33},
        {kDidModifyMesh, 32},
        {kLayerChanged, 44},
        {kDestroyedComponentNotification, -1},
        {kDidAddComponent, 25},
        {kDidRemoveComponent, 37},
        {kBecameVisible, 8},
        {kBecameInvisible, 7},
        {kOnWillRenderObject, 67},
        {kPreCull, 52},
        {kPostRender, 51},
        {kPreRender, 53},
        {kControllerColliderHit, 24},
        {kAnimatorMove, 2},
        {kAnimatorMoveBuiltin, 3},
        {kAnimatorIK, 1},
        {kForceRecreateCollider, 0},
        {kServerInitialized, 56},
        {kPlayerConnected, 49},
        {kConnectedToServer, 23},
        {kPlayerDisconnected, 50},
        {kDisconnectedFromServer, 40},
        {kConnectionAttemptFailed, 41},
        {kMasterServerConnectionAttemptFailed, 42},
        {kDisconnectedFromMasterServer, 39},
        {kMasterServerEvent, 46},
        {kSceneWasLoaded, 45},
        {kPlayerPause, 5},
        {kPlayerFocus, 4},
        {kPlayerQuit, 6},
        {kTerrainChanged, 57},
        {kDidModifyAnimatorController, 28},
        {kDidModifyMotion, 36},
        {kDidDeleteMotion, 27},
        {kDidVelocityChange, 38},
        {kDidModifyAvatar, 30},
        {kOnRectTransformRemoved, 55},
        {kDidModifyAudioMixer, 29},
        {kChangeAudioMixerFloat, 14},
        {kChangeAudioMixerMute, 15},
        {kChangeAudioMixerSolo, 16},
        {kChangeAudioMixerBypassGroupEffects, 12},
        {kChangeAudioMixerBypassSingleEffect, 13},
        {kOnRectTransformDimensionsChange, 54},
        {kMovieEvent, 47},
        {kCanvasGroupChanged, 10},
        {kCanvasHierarchyChanged, 11},
        {kDidDeleteBillboard, 26},
        {kDidModifyBillboardBounds, 31},
    };
    // Fails when a message is declared without a row here, which the loop below could not notice.
    ASSERT_EQ(std::size(cases), size_t(kDeclaredMessageCount));
    const MessageHandler& handler = GameObject::GetMessageHandler();
    EXPECT_EQ(handler.GetMessageCount(), 68);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.identifier.m_Text);
        EXPECT_EQ(c.identifier.m_MessageNumber, c.id);
        if (c.id < 0)
            continue;
        EXPECT_STREQ(handler.MessageIDToName(c.id), c.identifier.m_Text);
        EXPECT_EQ(handler.MessageIDToParameter(c.id), c.identifier.m_DataType);
        EXPECT_EQ(handler.MessageIDToMessageIdentifier(c.id).m_MessageNumber, c.id);
        EXPECT_EQ(handler.MessageNameToIndex(c.identifier.m_Text), c.id);
    }
    // Failed lookups have fixed results: -1 for a name without a number, and an empty string, not
    // null, for 68, the ID one past the last.
    EXPECT_EQ(handler.MessageNameToIndex("OnDestroyedComponent"), -1);
    EXPECT_STREQ(handler.MessageIDToName(68), "");
}

namespace
{
// Registrations chosen to show inheritance: a catch-all on Behaviour, a
// handler on Component and one on Renderer, own handlers on Camera and
// MeshRenderer.
class MessageInheritanceTest : public SceneTest
{
protected:
    void RegisterMessageHandlers() override
    {
        // The second function is the predicate behind WillHandleMessage. A send calls CatchAll
        // without asking it, which is why the sends in the next test leave no can-handle line in
        // the journal.
        GameObject::RegisterAllMessagesHandler(CLASS_ID(Behaviour), &ScriptBehaviourStandIn::CatchAll, &ScriptBehaviourStandIn::CanHandle);
        GameObject::RegisterMessageHandler(CLASS_ID(Camera), kTransformChanged, &RecordNative, 0);
        // Component and Renderer take the same message with different callbacks, so a lookup that
        // stops at the nearest class can be told from one that goes on to Component.
        GameObject::RegisterMessageHandler(CLASS_ID(Component), kLayerChanged, &RecordBase, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(Renderer), kLayerChanged, &RecordNative, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(MeshRenderer), kDidModifyMesh, &RecordNative, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(MeshRenderer), kDidModifyMesh, &RecordNative, 0);
    }
};
} // namespace

// A class without a handler of its own uses that of its nearest base that takes the message. For
// Camera and kLayerChanged the catch-all on Behaviour is nearer than the handler on Component, but
// this is not a script message, so the lookup passes over it and ends at Component.
TEST_F(MessageInheritanceTest, TheNearestBaseWinsAndTheCatchAllIsInherited)
{
    const MessageHandler& handler = GameObject::GetMessageHandler();
    struct Case
    {
        int classID;
        const MessageIdentifier& message;
        bool receives;
    } cases[] = {
        {CLASS_ID(Camera), kTransformChanged, true},   // own handler, message not for scripts
        {CLASS_ID(Camera), kEnterTrigger, true},       // inherited catch-all
        {CLASS_ID(Camera), kOnWillRenderObject, true}, // inherited catch-all
        {CLASS_ID(Camera), kDidAddComponent, false},   // neither
        {CLASS_ID(Light), kTransformChanged, false},   // the catch-all takes script messages only
        {CLASS_ID(Light), kLayerChanged, true},        // from Component
        {CLASS_ID(MeshRenderer), kLayerChanged, true},
        {CLASS_ID(MeshFilter), kLayerChanged, true},
        {CLASS_ID(MeshFilter), kEnterTrigger, false},
        {CLASS_ID(MonoBehaviour), kEnterTrigger, true}, // its own catch-all
        {CLASS_ID(MonoBehaviour), kDidModifyMesh, false},
        {-1, kLayerChanged, false},
        {100000, kLayerChanged, false},
        {CLASS_ID(Camera), kDestroyedComponentNotification, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.classID) + " " + c.message.m_Text);
        // The class IDs -1 and 100000 and the message number -1 lie outside the table and have to
        // give false.
        EXPECT_EQ(handler.HasMessageCallback(c.classID, c.message.m_MessageNumber), c.receives);
    }

    GameObject* go = NewGameObject("go");
    Add(*go, CLASS_ID(Transform), "transform");
    Add(*go, CLASS_ID(MeshRenderer), "renderer");
    Add(*go, CLASS_ID(Camera), "camera");
    Add(*go, CLASS_ID(MeshFilter), "filter");
    g_Journal.clear();
    MessageData data;
    go->SendMessageAny(kLayerChanged, data);
    data.SetInt(1);
    go->SendMessageAny(kTransformChanged, data);
    go->SendMessageAny(kEnterTrigger, data);
    // Within one send the lines follow the order in which the components were added. All four take
    // the layer message, the renderer through Renderer and the others through Component. The other
    // two messages reach the camera alone, first by its own handler, then by the catch-all.
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"base transform OnLayersChanged", "native renderer OnLayersChanged",
                                                   "base camera OnLayersChanged", "base filter OnLayersChanged",
                                                   "native camera OnTransformChanged", "script camera OnTriggerEnter"}));
}

// A message has one row of callbacks indexed by class ID, null where the class does not listen.
// The row and HasMessageCallback answer the same question, so they are compared for every pair of
// message and class.
TEST_F(MessageInheritanceTest, SendsReadARowOfCallbacksThatMatchesTheBitSet)
{
    const MessageHandler& handler = GameObject::GetMessageHandler();
    // With no classes the sweep below would compare nothing and still pass.
    ASSERT_GT(handler.GetClassCount(), 0);
    int mismatches = 0;
    for (int messageID = 0; messageID < handler.GetMessageCount(); ++messageID)
    {
        const MessageCallback* receivers = handler.GetMessageReceivers(messageID);
        ASSERT_NE(receivers, nullptr);
        for (int classID = 0; classID < handler.GetClassCount(); ++classID)
            mismatches += (receivers[classID] != nullptr) != handler.HasMessageCallback(classID, messageID);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(handler.GetMessageReceivers(-1), nullptr);
    EXPECT_EQ(handler.GetMessageReceivers(handler.GetMessageCount()), nullptr);

    // An own handler beats the inherited catch-all, which still serves the
    // other script messages.
    const MessageCallback* changed = handler.GetMessageReceivers(kTransformChanged.m_MessageNumber);
    // Comparing function addresses shows which callback was stored, not just that there is one.
    EXPECT_EQ(changed[CLASS_ID(Camera)], &RecordNative);
    EXPECT_EQ(handler.GetMessageReceivers(kEnterTrigger.m_MessageNumber)[CLASS_ID(Camera)], &ScriptBehaviourStandIn::CatchAll);

    // An unnumbered message reaches nobody, not even the catch-all.
    GameObject* go = NewGameObject("go");
    Add(*go, CLASS_ID(Camera), "camera");
    g_Journal.clear();
    MessageData data;
    // The number of this message is -1, which has no row of receivers, so the send must end
    // without calling the camera.
    go->SendMessageAny(kDestroyedComponentNotification, data);
    EXPECT_TRUE(g_Journal.empty());
}

// Where only the catch-all serves a class, an entry in the table is not enough: the predicate is
// asked whether this very object has the method. A handler registered for the message itself
// counts without asking.
TEST_F(MessageInheritanceTest, WillHandleMessageAsksThePredicateForScriptMessages)
{
    GameObject* go = NewGameObject("go");
    // Attached by hand: without a script bridge no script component can be added.
    ScriptBehaviourStandIn* behaviour =
        static_cast<ScriptBehaviourStandIn*>(Object::Produce(CLASS_ID(MonoBehaviour), 0, kMemBaseObject, kObjectCreationLocked));
    // The label is entered by hand because this component does not go through Add, and the journal
    // line below is matched by it.
    g_Labels[behaviour] = "script";
    go->AddComponentInternal(behaviour);

    g_Journal.clear();
    // The object has no methods yet, so the predicate refuses although the class has a callback.
    // The journal line proves that it was asked.
    EXPECT_FALSE(go->WillHandleMessage(kEnterTrigger));
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"can-handle script OnTriggerEnter"}));
    behaviour->methods.insert("OnTriggerEnter");
    EXPECT_TRUE(go->WillHandleMessage(kEnterTrigger));
    // Not a script message, so the behaviour cannot take it whatever its methods are. The answer
    // changes only when a MeshRenderer, which has its own handler, is attached.
    EXPECT_FALSE(go->WillHandleMessage(kDidModifyMesh));
    Add(*go, CLASS_ID(MeshRenderer));
    EXPECT_TRUE(go->WillHandleMessage(kDidModifyMesh));
}

namespace
{
// Registers three handlers for one message whose parameter type is Component, stating Mesh, 0 and
// Component. Only Mesh conflicts; 0 states no type and is accepted without a complaint.
class MessageTypeTest : public SceneTest
{
protected:
    void RegisterMessageHandlers() override
    {
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidAddComponent, &RecordNative, CLASS_ID(Mesh));
        GameObject::RegisterMessageHandler(CLASS_ID(BoxCollider), kDidAddComponent, &RecordNative, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(SphereCollider), kDidAddComponent, &RecordNative, CLASS_ID(Component));
    }
    void SetUp() override
    {
        // The complaint is logged while the base SetUp builds the tables, so the capture has to
        // surround that call and its messages are kept in a member for the test body.
        LogCapture log;
        SceneTest::SetUp();
        startUpLog = log.Messages();
    }
    std::vector<std::string> startUpLog;
};
} // namespace

TEST_F(MessageTypeTest, AHandlerOfAnotherParameterTypeIsLeftOut)
{
    // In the text 33 is the class ID of MeshFilter, 43 is Mesh, the type its handler stated, and 2
    // is Component, the type of the message. Comparing the whole list also shows that the other
    // two handlers logged nothing.
    EXPECT_EQ(
        startUpLog,
        (std::vector<std::string>{
            "The message: OnDidAddComponent in the class with classID: 33 uses a parameter type that is different from the message's parameter type: 43 != 2."}));
    const MessageHandler& handler = GameObject::GetMessageHandler();
    EXPECT_FALSE(handler.HasMessageCallback(CLASS_ID(MeshFilter), kDidAddComponent.m_MessageNumber));
    EXPECT_TRUE(handler.HasMessageCallback(CLASS_ID(BoxCollider), kDidAddComponent.m_MessageNumber));
    EXPECT_TRUE(handler.HasMessageCallback(CLASS_ID(SphereCollider), kDidAddComponent.m_MessageNumber));

    MessageData data;
    // The check reads the type tag and not the pointer, so null passes as a Component. Changing
    // the tag alone to Mesh is enough to make it fail.
    data.SetPointer(nullptr, CLASS_ID(Component));
    EXPECT_TRUE(Velka::CheckMessageDataType(kDidAddComponent.m_MessageNumber, data));
    data.m_Type = CLASS_ID(Mesh);
    EXPECT_FALSE(Velka::CheckMessageDataType(kDidAddComponent.m_MessageNumber, data));
}

namespace
{
// All but the last repeat the name of kLayerChanged, whose parameter type is 0. The first agrees
// with it and the others change the type, the third argument, the flags or several of these.
// Start-up writes a number into the objects themselves, so the case table points to them instead
// of copying.
MessageIdentifier s_SameType("OnLayersChanged", 0, nullptr, 0);
MessageIdentifier s_OtherType("OnLayersChanged", 2, nullptr, 0);
MessageIdentifier s_OtherArgument("OnLayersChanged", 0, "NetworkPlayer", 0);
MessageIdentifier s_OtherFlags("OnLayersChanged", 0, nullptr, 1);
MessageIdentifier s_Everything("OnLayersChanged", 2, "NetworkPlayer", 5);
MessageIdentifier s_NotNumbered("OnLayersChanged", 2, nullptr, MessageIdentifier::kMessageNotNumbered);
MessageIdentifier s_New("AAAFirstOfAll", 0, nullptr, 0);

class MessageDeclarationTest : public SceneTest
{
protected:
    // Left empty so that the call GoogleTest makes before the body does nothing: each case needs a
    // start-up of its own, with its extra identifier already chosen.
    void SetUp() override {}
    void StartUp(MessageIdentifier* extra)
    {
        // Has to be set before the base SetUp, during which AddExtraMessageIdentifiers
        // dereferences it.
        m_Extra = extra;
        LogCapture log;
        SceneTest::SetUp();
        startUpLog = log.Messages();
    }
    void AddExtraMessageIdentifiers() override { AddMessageIdentifierToRegistry(*m_Extra); }
    MessageIdentifier* m_Extra = nullptr;
    std::vector<std::string> startUpLog;
};
} // namespace

// The type, the third argument and the flags are compared separately, so s_Everything logs the
// definitions message twice and then the options message. s_NotNumbered also has type 2 but logs
// nothing, because an unnumbered identifier is left out of the comparison.
TEST_F(MessageDeclarationTest, ConflictingDeclarationsAreLoggedAndTheFirstCounts)
{
    const std::string definitions =
        "There are conflicting definitions of the message: OnLayersChanged. The parameter of one message has to be the same across all definitions of that message.";
    const std::string options = "There are conflicting options of the message: OnLayersChanged";
    struct Case
    {
        MessageIdentifier* extra;
        std::vector<std::string> log;
        int id;
    } cases[] = {
        {&s_SameType, {}, 44},
        {&s_OtherType, {definitions}, 44},
        {&s_OtherArgument, {definitions}, 44},
        {&s_OtherFlags, {options}, 44},
        {&s_Everything, {definitions, definitions, options}, 44},
        {&s_NotNumbered, {}, -1},
        {&s_New, {}, 0}, // ranks first, so every declared ID moves up one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extra->m_Text + std::string(" ") + std::to_string(c.extra->m_DataType));
        StartUp(c.extra);
        EXPECT_EQ(startUpLog, c.log);
        // A conflicting identifier still gets the number of its name, so both objects stand for
        // the same message.
        EXPECT_EQ(c.extra->m_MessageNumber, c.id);
        // The type stays 0, from the first declaration, even where the extra one says 2.
        EXPECT_EQ(GameObject::GetMessageHandler().MessageIDToParameter(kLayerChanged.m_MessageNumber), 0);
        EXPECT_EQ(kLayerChanged.m_MessageNumber, c.extra == &s_New ? 45 : 44);
        // Undoes the start-up of this case before the next one begins. GoogleTest calls TearDown
        // once more after the body.
        TearDown();
    }
}

namespace
{
// The handlers here change the component list while a send is walking it, one by adding to the end
// and one by removing its own receiver.
class DispatchTest : public SceneTest
{
protected:
    void RegisterMessageHandlers() override
    {
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kSceneWasLoaded, &AddOnFirstCall, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(BoxCollider), kSceneWasLoaded, &RecordNative, 0);
        GameObject::RegisterMessageHandler(CLASS_ID(SphereCollider), kSceneWasLoaded, &RemoveSelf, 0);
    }
    static void AddOnFirstCall(Object* receiver, int messageID, MessageData& data)
    {
        RecordNative(receiver, messageID, data);
        GameObject& go = static_cast<Component*>(receiver)->GetGameObject();
        // The count is 2 with just the transform and the filter. The added collider makes it 3, so
        // a later send would add nothing more.
        if (go.GetComponentCount() == 2)
            Add(go, CLASS_ID(BoxCollider), "added");
    }
    static void RemoveSelf(Object* receiver, int messageID, MessageData& data)
    {
        RecordNative(receiver, messageID, data);
        GameObject& go = static_cast<Component*>(receiver)->GetGameObject();
        // Takes the receiver off the list without destroying it, since its own callback is still
        // running; the test destroys it afterwards.
        go.RemoveComponentAtIndex(go.GetComponentIndex(static_cast<Component*>(receiver)));
    }
};
} // namespace

TEST_F(DispatchTest, TheListIsReadAgainAtEveryStep)
{
    GameObject* go = NewGameObject("go");
    Add(*go, CLASS_ID(Transform), "transform");
    Add(*go, CLASS_ID(MeshFilter), "filter");
    g_Journal.clear();
    MessageData data;
    data.SetInt(3);
    // The walk finds no handler for the transform at index 0. The filter at index 1 appends the
    // collider at index 2, which the walk then reaches. The awake lines come in between because
    // Add finishes inside the filter's handler.
    go->SendMessageAny(kSceneWasLoaded, data);
    // The collider added by the filter's handler hears the message too.
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"native filter OnLevelWasLoaded", "awake BoxCollider 8", "awake BoxCollider 4",
                                                   "native added OnLevelWasLoaded"}));

    // A receiver that removes itself shifts the later ones down: the one
    // right after it is skipped in this send.
    GameObject* other = NewGameObject("other");
    Add(*other, CLASS_ID(Transform));
    Component* sphere = Add(*other, CLASS_ID(SphereCollider), "sphere");
    Add(*other, CLASS_ID(BoxCollider), "box");
    g_Journal.clear();
    // The transform is at index 0, the sphere at 1 and the box at 2. When the sphere leaves, the
    // box moves to 1 while the walk goes on to 2, which is now past the end.
    other->SendMessageAny(kSceneWasLoaded, data);
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"native sphere OnLevelWasLoaded"}));
    // The sphere no longer belongs to a game object, so the test has to destroy it itself.
    DestroySingleObject(sphere);

    // One object alone, by its own class.
    g_Journal.clear();
    // These sends go straight to the callback for the receiver's class and walk no component list.
    // The transform has no handler for the message and null is ignored, so only the collider
    // leaves a line.
    SendMessageToObject(go->QueryComponentImplementation(CLASS_ID(BoxCollider)), kSceneWasLoaded, data);
    SendMessageToObject(go->QueryComponentTransform(), kSceneWasLoaded, data);
    SendMessageToObject(nullptr, kSceneWasLoaded, data);
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"native added OnLevelWasLoaded"}));
}
