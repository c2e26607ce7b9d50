#pragma once
// A physics world for the contact, trigger and query tests: the scene and
// physics classes, a physics manager in its slot, the layer's main scene,
// and a script stand-in (class 114) that handles the physics messages it is
// told to and records every one it gets with what the message carried.
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "External/PhysX/PxScene.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/D6Joints.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"

// One message a stand-in got.
struct PhysicsMessage
{
    std::string receiver; // the receiving game object's name
    std::string message;
    std::string other; // the parameter collider's (or the collision's other collider's) game object
    // Zero when the other collider has no rigidbody.
    int otherBody = 0; // collisions: the other rigidbody's instance ID
    // For a controller hit this holds the move direction instead.
    Vector3f relativeVelocity{0, 0, 0};
    std::vector<Vector3f> normals;
    size_t contacts = 0;
    // The parameter of a float message, or the move length of a controller hit; zero for other
    // kinds.
    float force = 0.0f;
};
inline std::vector<PhysicsMessage> g_PhysicsMessages;

// Handles the messages of its supported-messages mask and records them;
// onMessage runs after each one is recorded.
class PhysicsScriptStandIn : public TestBehaviour<114>
{
public:
    using TestBehaviour<114>::TestBehaviour;
    // The class factory handed to RegisterClass. It allocates under the given label with 16-byte
    // alignment and constructs in place; a failed allocation gives null without running the
    // constructor.
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(PhysicsScriptStandIn), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) PhysicsScriptStandIn(label, mode) : nullptr;
    }
    // Returns what the test stored, so after a later change to wantedMessages the game object has
    // to be marked dirty again, as AddScript does.
    uint32_t CalculateSupportedMessages() override { return wantedMessages; }
    static void Register()
    {
        // Two callbacks: the first registers the class with its factory, the second routes
        // messages for that class to Receive and CanHandle.
        RegisterInitializeClassCallback(
            CLASS_ID(MonoBehaviour),
            [] {
                Object::RegisterClass(CLASS_ID(MonoBehaviour), CLASS_ID(Behaviour), "MonoBehaviour", int(sizeof(Object)), &Produce, false,
                                      false);
            },
            [] { Velka::GameObject::RegisterAllMessagesHandler(CLASS_ID(MonoBehaviour), &Receive, &CanHandle); }, nullptr, nullptr);
    }
    static void Receive(Object* receiver, int messageID, MessageData& data)
    {
        auto& self = *static_cast<PhysicsScriptStandIn*>(receiver);
        PhysicsMessage m;
        m.receiver = self.GetGameObject().GetName();
        m.message = Velka::GameObject::GetMessageHandler().MessageIDToName(messageID);
        // The data type, not the message name, decides how the payload is read. A message of
        // another type is still recorded, with only receiver and name filled in.
        if (data.m_Type == kMessageDataCollision)
        {
            // The view may lack a collider or a rigidbody, so both are tested before use.
            const CollisionView view = ViewCollisionRecord(*data.GetPointer<ContactRecord>());
            m.other = view.collider != nullptr ? view.collider->GetGameObject().GetName() : "";
            m.otherBody = view.rigidbody != nullptr ? view.rigidbody->GetInstanceID() : 0;
            m.relativeVelocity = view.relativeVelocity;
            for (const CollisionView::Point& p : view.contacts)
                m.normals.push_back(p.normal);
            m.contacts = view.contacts.size();
        }
        else if (data.m_Type == kMessageDataFloat)
        {
            // The float travels as raw bits in the low 32 bits of m_Data; 1.0f arrives as
            // 0x3F800000. Copying the bytes keeps the value, where a numeric cast would give
            // 1065353216.
            const uint32_t bits = uint32_t(data.m_Data);
            std::memcpy(&m.force, &bits, sizeof(bits));
        }
        else if (data.m_Type == kControllerColliderHit.m_DataType)
        {
            const ControllerColliderHit& hit = *data.GetPointer<ControllerColliderHit>();
            m.other = hit.collider->GetGameObject().GetName();
            m.normals.push_back(hit.normal);
            m.relativeVelocity = hit.moveDirection;
            m.force = hit.moveLength;
        }
        else if (data.m_Type == CLASS_ID(Collider))
            m.other = data.GetPointer<Collider>()->GetGameObject().GetName();
        // Recorded before the callback runs, so onMessage already finds its own message in the
        // list. It gets the local copy, which stays valid if the callback makes the list grow or
        // clears it.
        g_PhysicsMessages.push_back(m);
        if (self.onMessage)
            self.onMessage(m);
    }
    // Matches by name, so a message whose mask bit is set is still declined when its name is not
    // in handles.
    static bool CanHandle(Object* receiver, int messageID, MessageData&)
    {
        const std::string name = Velka::GameObject::GetMessageHandler().MessageIDToName(messageID);
        return static_cast<PhysicsScriptStandIn*>(receiver)->handles.count(name) != 0;
    }

    uint32_t wantedMessages = 0;
    std::set<std::string> handles;
    std::function<void(const PhysicsMessage&)> onMessage;
};

// Supported-messages bits: collision stay; collision enter or exit; trigger stay.
inline constexpr uint32_t kHandlesCollisionStay = 1;
inline constexpr uint32_t kHandlesCollisionEnterExit = 2;
inline constexpr uint32_t kHandlesTriggerStayBit = 0x200;

class PhysicsWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        g_PhysicsMessages.clear();
        std::vector<ClassRegistration> classes = {&RegisterSceneClasses,
                                                  &RegisterClass_PhysicsManager,
                                                  &RegisterClass_Collider,
                                                  &RegisterClass_BoxCollider,
                                                  &RegisterClass_SphereCollider,
                                                  &RegisterClass_CapsuleCollider,
                                                  &RegisterClass_MeshCollider,
                                                  &RegisterClass_Mesh,
                                                  &RegisterClass_PhysicMaterial,
                                                  &RegisterClass_Rigidbody,
                                                  &RegisterClass_Joint,
                                                  &RegisterClass_FixedJoint,
                                                  &RegisterClass_HingeJoint,
                                                  &RegisterClass_SpringJoint,
                                                  &RegisterClass_CharacterController,
                                                  &RegisterClass_TimeManager,
                                                  &RegisterClass_CharacterJoint,
                                                  &RegisterClass_ConfigurableJoint,
                                                  &RegisterClass_WheelCollider,
                                                  &PhysicsScriptStandIn::Register};
        // Extra classes go after the fixed list, and only what is in m_ExtraClasses at this moment
        // is registered.
        classes.insert(classes.end(), m_ExtraClasses.begin(), m_ExtraClasses.end());
        StartScene(classes);
        // A failed ASSERT leaves SetUp at once, and the test body is then skipped while TearDown
        // still runs.
        ASSERT_TRUE(StartPhysicsSDK());
        RecreateMainPhysicsScene(false);
        ASSERT_NE(GetMainPhysicsScene(), nullptr);
        m_Manager = static_cast<PhysicsManager*>(Object::Produce(CLASS_ID(PhysicsManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Manager);
    }
    void TearDown() override
    {
        // The slot is emptied before the objects go. The objects go before the physics scene, and
        // the scene before the SDK, so that each is torn down while what it was built on still
        // exists.
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, nullptr);
        ResetScene();
        ReleaseMainPhysicsScene();
        StopPhysicsSDK();
        ReleaseAllEngineMaterials();
        g_PhysicsMessages.clear();
    }

    // The object has no parent, so the local position is also its world position. The layer is in
    // place before the caller adds a collider.
    static Velka::GameObject& MakeObject(const char* name, const Vector3f& position, int layer = 0)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->SetLayer(layer);
        go->QueryComponentTransform()->SetLocalPosition(position);
        return *go;
    }
    template<class T>
    static T& Add(Velka::GameObject& go)
    {
        // Goes through the engine's own add path, which also brings in required components; the
        // error text is shown if it fails.
        VelkaStr error;
        auto* c = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(c, nullptr) << error;
        return *c;
    }
    static PhysicsScriptStandIn& AddScript(Velka::GameObject& go, uint32_t wanted, std::set<std::string> handles)
    {
        // Scripts need a script asset to be added the usual way.
        auto* c = static_cast<PhysicsScriptStandIn*>(Object::Produce(CLASS_ID(MonoBehaviour), 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_NE(c, nullptr);
        // The mask is still zero while the component is attached. It is filled in afterwards and
        // the object marked dirty, or a mask computed during attaching could stay in use.
        go.AddComponentInternal(c);
        c->wantedMessages = wanted;
        c->handles = std::move(handles);
        go.SetSupportedMessagesDirty();
        return *c;
    }
    static BoxCollider& AddBox(Velka::GameObject& go, const Vector3f& size, bool trigger = false)
    {
        auto& box = Add<BoxCollider>(go);
        box.SetSize(size);
        if (trigger)
        {
            // The shape is dropped and built anew, so the tests start with one created as a
            // trigger rather than one switched over.
            box.SetIsTrigger(true);
            box.Cleanup();
            box.CreateIfNeeded();
        }
        return box;
    }
    // A body that neither falls nor keeps moving: the tests place it.
    static Rigidbody& AddFloatingBody(Velka::GameObject& go)
    {
        auto& body = Add<Rigidbody>(go);
        body.SetUseGravity(false);
        return body;
    }

    // One step of 0.02 seconds; the result is the manager's own.
    bool Step() { return m_Manager->FixedStep(0.02f); }
    // The messages recorded, as "receiver message other" lines.
    static std::vector<std::string> Journal()
    {
        // A message without another object leaves a trailing blank: receiver A and message M give
        // "A M ", which expected lines must match.
        std::vector<std::string> lines;
        for (const PhysicsMessage& m : g_PhysicsMessages)
            lines.push_back(m.receiver + " " + m.message + " " + m.other);
        return lines;
    }

    PhysicsManager* m_Manager = nullptr;
    // Classes a derived fixture's scene needs besides these, set before SetUp.
    std::vector<ClassRegistration> m_ExtraClasses;
};
