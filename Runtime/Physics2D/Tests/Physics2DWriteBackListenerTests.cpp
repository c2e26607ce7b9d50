// The fixed step's write-back beside the plain one (every awake body's pose
// written with its transform's full notice): random worlds whose listeners
// of transform changes come and go between steps and during the write-back
// hear the same messages in the same order and end each step with the same
// poses and change flags, bit for bit, and the same collision and trigger
// messages while bodies sleep, wake and are destroyed in contact.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Scene/MessageIdentifier.h"

namespace
{
std::vector<std::string> g_Heard;
// A step's collision and trigger messages.
std::vector<std::string> g_Contacts;
// Armed by a step: the listener that hears the n-th message from then on
// adds a listener to this object, so the lists change inside the write-back.
Velka::GameObject* g_AddListenerTo = nullptr;
int g_MessagesBeforeAdding = -1;

ConstantForce2D* ListenerOf(Velka::GameObject& go) { return go.QueryComponent<ConstantForce2D>(); }

void AddListener(Velka::GameObject& go)
{
    if (ListenerOf(go) != nullptr)
        return;
    VelkaStr error;
    EXPECT_NE(AddComponentWithRequirements(go, CLASS_ID(ConstantForce2D), nullptr, &error), nullptr) << error;
}

void Hear(Object* receiver, const std::string& what)
{
    g_Heard.push_back(std::string(static_cast<Velka::Component*>(receiver)->GetGameObject().GetName()) + " " + what);
    if (g_AddListenerTo != nullptr && g_MessagesBeforeAdding-- == 0)
    {
        Velka::GameObject* target = g_AddListenerTo;
        g_AddListenerTo = nullptr;
        AddListener(*target);
    }
}

struct Outcome
{
    std::vector<std::string> heard;
    // Each step's collision and trigger messages, sorted: the order of
    // contacts within a step differs from run to run whatever the write-back.
    std::vector<std::string> contacts;
    // Each step's positions, rotations and change flags of every transform.
    std::vector<uint32_t> poses;
};

class Physics2DWriteBackListenerTest : public Physics2DWorldTest
{
protected:
    void RegisterMessageHandlers() override
    {
        Velka::GameObject::RegisterMessageHandler(CLASS_ID(ConstantForce2D), kTransformChanged, &Changed, kTransformChanged.m_DataType);
        Velka::GameObject::RegisterMessageHandler(CLASS_ID(ConstantForce2D), kTransformParentChanged, &ParentChanged,
                                                  kTransformParentChanged.m_DataType);
        for (const MessageIdentifier* message :
             {&kCollisionEnter2D, &kCollisionStay2D, &kCollisionExit2D, &kTriggerEnter2D, &kTriggerStay2D, &kTriggerExit2D})
            Velka::GameObject::RegisterMessageHandler(CLASS_ID(Transform), *message, &Contact, message->m_DataType);
    }
    void TearDown() override
    {
        g_Heard.clear();
        g_Contacts.clear();
        g_AddListenerTo = nullptr;
        Physics2DWorldTest::TearDown();
    }
    static void Changed(Object* receiver, int, MessageData& data) { Hear(receiver, "changed " + std::to_string(data.GetInt())); }
    static void ParentChanged(Object* receiver, int, MessageData&) { Hear(receiver, "parent changed"); }
    // Names the message and the other collider's object; a collision's
    // other side comes from the record as sent.
    static void Contact(Object* receiver, int messageID, MessageData& data)
    {
        const Collider2D* other = nullptr;
        if (data.m_Type == kMessageDataCollision2D)
        {
            const Physics2DContactRecord& record = *data.GetPointer<Physics2DContactRecord>();
            other = record.receiverIsA ? record.colliderB : record.colliderA;
        }
        else
            other = data.GetPointer<Collider2D>();
        g_Contacts.push_back(std::string(static_cast<Velka::Component*>(receiver)->GetGameObject().GetName()) + " " +
                             std::to_string(messageID) + " " + (other != nullptr ? other->GetGameObject().GetName() : "-"));
    }

    template<class T>
    static void AddComponent(Velka::GameObject& go)
    {
        VelkaStr error;
        EXPECT_NE(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error), nullptr) << error;
    }

    // The fixed step as it was before the write-back kept anything: every
    // awake body's pose through WriteBodyPoseToTransform. The interpolation
    // list is rebuilt every step, which gives the same list here (no body
    // changes its mode or activity).
    void PlainStep(float dt)
    {
        Physics2DManager& manager = Manager();
        ListHead& interpolated = manager.GetInterpolationList();
        manager.ShiftPosesForStep();
        World().Step(dt, m_Settings->GetStepVelocityIterations(), m_Settings->GetStepPositionIterations());
        manager.SetTransformMessagesEnabled(false);
        interpolated.UnlinkAll();
        for (int index = 0; index < kPhysics2DDepthBuckets; ++index)
        {
            ListHead& bucket = manager.GetDepthBucket(index);
            for (ListElement* element = bucket.begin(); element != bucket.end();)
            {
                ListElement* next = element->GetNext();
                Rigidbody2D& rigidbody = *static_cast<ListNode<Rigidbody2D>*>(element)->GetData();
                element = next;
                if (!rigidbody.IsBodyActive())
                    continue;
                rigidbody.EndPositionMove();
                rigidbody.EndRotationMove();
                if (rigidbody.GetInterpolation() != kRigidbody2DInterpolateNone)
                    interpolated.push_back(rigidbody.GetPoseRecord());
                if (rigidbody.GetBody()->IsAwake())
                    rigidbody.WriteBodyPoseToTransform();
            }
        }
        manager.SetTransformMessagesEnabled(true);
        const bool deferred = GetDisableImmediateDestruction();
        SetDisableImmediateDestruction(true);
        GetPhysics2DWorldContext()->contactListener.DispatchMessages();
        SetDisableImmediateDestruction(deferred);
    }

    static void Record(std::vector<uint32_t>& poses, Transform& transform)
    {
        const Vector3f p = transform.GetPosition();
        const Quaternionf q = transform.GetRotation();
        const float values[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
        for (float value : values)
        {
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            poses.push_back(bits);
        }
        poses.push_back(transform.GetChangedFlag() ? 1u : 0u);
        transform.SetChangedFlag(false);
    }

    // Bodies with box and circle colliders on a ground, some with listeners,
    // some with children (bodies with listeners of their own, or colliders
    // of their father's body), one interpolated, one a trigger; each step
    // first changes one thing the write-back's knowledge of listeners
    // depends on, or puts a body to sleep, wakes it or destroys it.
    Outcome Run(uint32_t seed, bool plain)
    {
        std::mt19937 random(seed);
        b2PolygonShape floor;
        floor.SetAsBox(20.0f, 0.5f);
        b2FixtureDef floorDef;
        floorDef.shape = &floor;
        GetGroundBody()->CreateFixture(&floorDef);
        // A trigger zone that the upper bodies fall through.
        Velka::GameObject& zone = MakeObject("Zone", Vector3f(0.0f, 2.0f, 0.0f));
        AddComponent<BoxCollider2D>(zone);
        zone.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(8.0f, 0.6f));
        zone.QueryComponent<BoxCollider2D>()->SetIsTrigger(true);

        std::vector<Velka::GameObject*> bodies, children, all;
        for (int i = 0; i < 12; ++i)
        {
            const float x = float(i % 4) * 1.5f - 2.0f, y = 1.5f + float(i / 4) * 1.2f;
            Velka::GameObject& go = MakeObject(("B" + std::to_string(i)).c_str(), Vector3f(x, y, float(i) * 0.25f));
            Rigidbody2D& body = AddBody(go);
            if (i % 2 == 0)
                AddComponent<BoxCollider2D>(go);
            else
                AddComponent<CircleCollider2D>(go);
            if (i == 7)
                go.QueryComponent<Collider2D>()->SetIsTrigger(true);
            if (i % 3 == 0)
                AddListener(go);
            if (i == 5)
                body.SetInterpolation(kRigidbody2DInterpolate);
            bodies.push_back(&go);
            all.push_back(&go);
            if (i % 4 == 1 || i % 4 == 2)
            {
                const bool ownBody = i % 4 == 1;
                Velka::GameObject& child =
                    MakeObject(((ownBody ? "D" : "K") + std::to_string(i)).c_str(), Vector3f(x + 0.3f, y + 0.6f, 0.0f), &go);
                if (ownBody)
                {
                    AddBody(child);
                    AddComponent<CircleCollider2D>(child);
                    AddListener(child);
                }
                else
                    AddComponent<BoxCollider2D>(child);
                children.push_back(&child);
                all.push_back(&child);
            }
        }

        MessageHandler& handler = Velka::GameObject::GetMessageHandler();
        Outcome outcome;
        bool switchedOff = false;
        for (int step = 0; step < 40; ++step)
        {
            if (switchedOff)
            {
                handler.SetMessageSupported(CLASS_ID(ConstantForce2D), kTransformChanged.m_MessageNumber, true);
                switchedOff = false;
            }
            const uint32_t change = random() % 9;
            Velka::GameObject& body = *bodies[random() % bodies.size()];
            Velka::GameObject& other = *bodies[random() % bodies.size()];
            Velka::GameObject* child = children.empty() ? nullptr : children[random() % children.size()];
            const int count = int(random() % 5);
            switch (change)
            {
            case 0: AddListener(body); break;
            case 1:
                if (ConstantForce2D* listener = ListenerOf(body))
                    DestroyObjectHighLevel(listener);
                break;
            case 2:
                if (child != nullptr)
                    child->QueryComponentTransform()->SetParent(other.QueryComponentTransform());
                break;
            case 3:
                handler.SetMessageSupported(CLASS_ID(ConstantForce2D), kTransformChanged.m_MessageNumber, false);
                switchedOff = true;
                break;
            case 4:
                g_AddListenerTo = &body;
                g_MessagesBeforeAdding = count;
                break;
            case 5:
                if (child != nullptr)
                    child->QueryComponentTransform()->SetLocalPositionWithoutNotification(Vector3f(0.1f * float(count), 0.5f, 0.0f));
                break;
            case 6: body.QueryComponent<Rigidbody2D>()->SetSleeping(true); break;
            case 7: body.QueryComponent<Rigidbody2D>()->SetSleeping(false); break;
            default:
                // A body that touches others, with its children, once the pile has settled onto the ground.
                if (step > 10 && bodies.size() > 6 && &body != &other)
                {
                    std::erase_if(children, [&](Velka::GameObject* go) {
                        return go->QueryComponentTransform()->GetParent() == body.QueryComponentTransform();
                    });
                    std::erase_if(all, [&](Velka::GameObject* go) {
                        return go == &body || go->QueryComponentTransform()->GetParent() == body.QueryComponentTransform();
                    });
                    std::erase(bodies, &body);
                    DestroyObjectHighLevel(&body);
                }
                break;
            }
            if (plain)
                PlainStep(0.02f);
            else
                Step(0.02f);
            g_AddListenerTo = nullptr;
            std::sort(g_Contacts.begin(), g_Contacts.end());
            outcome.contacts.push_back("step " + std::to_string(step));
            outcome.contacts.insert(outcome.contacts.end(), g_Contacts.begin(), g_Contacts.end());
            g_Contacts.clear();
            Manager().InterpolatePoses(float(step) * 0.02f + 0.01f, float(step) * 0.02f, 0.02f);
            for (Velka::GameObject* go : all)
                Record(outcome.poses, *go->QueryComponentTransform());
        }
        outcome.heard = std::move(g_Heard);
        g_Heard.clear();
        return outcome;
    }
};
} // namespace

TEST_F(Physics2DWriteBackListenerTest, ListenersHearWhatThePlainWriteBackSendsAndThePosesAreTheSame)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u})
    {
        SCOPED_TRACE(seed);
        const Outcome plain = Run(seed, true);
        TearDown();
        SetUp();
        const Outcome kept = Run(seed, false);
        TearDown();
        SetUp();
        // The runs are worth comparing only if each kind of message came.
        ASSERT_FALSE(plain.heard.empty());
        for (const MessageIdentifier* message : {&kCollisionEnter2D, &kCollisionExit2D, &kTriggerEnter2D, &kTriggerExit2D})
            EXPECT_TRUE(std::any_of(plain.contacts.begin(), plain.contacts.end(), [&](const std::string& heard) {
                return heard.find(" " + std::to_string(message->m_MessageNumber) + " ") != std::string::npos;
            })) << message->m_Text;
        EXPECT_EQ(kept.heard, plain.heard);
        EXPECT_EQ(kept.contacts, plain.contacts);
        EXPECT_EQ(kept.poses, plain.poses);
    }
}
