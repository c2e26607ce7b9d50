// The contact listener's records and the step's collision and trigger
// messages, checked through receivers installed on every Transform.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>


#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors/AreaEffector2D.h"
#include "Runtime/Physics2D/Effectors/PlatformEffector2D.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "TestSupport/ChildProcess.h"

namespace
{
// Follows contacts from the solver's callbacks, through the listener's one record per collider
// pair, to the enter, stay and exit messages sent at dispatch. A handler installed on Transform
// turns each message into a receipt in a shared list, which tests clear before the part they want
// to count. An optional callback runs from inside the dispatch, so tests can change the world in
// the middle of a send. Later tests wrap the listener or run random worlds to check that records
// are found, settled, dropped and reused correctly.
struct Receipt
{
    Velka::GameObject* receiver;
    int message;
    const Collider2D* triggerOther;   // trigger messages
    Physics2DContactRecord collision; // collision messages, as sent
};

// Shared by the tests of this fixture and emptied in TearDown. Counts cover everything since the
// last clear.
std::vector<Receipt> s_Receipts;
// Runs inside the dispatch. A test whose callback captures its own locals must reset it before
// those go out of scope.
std::function<void(const Receipt&)> s_OnReceipt;

// The cast to Transform holds because the handler is registered for that class alone.
void Record(Object* receiver, int messageID, MessageData& data)
{
    Receipt receipt{&static_cast<Transform*>(receiver)->GetGameObject(), messageID, nullptr, {}};
    // The data type tells which of the two payloads the message carries. The record is copied,
    // because fields such as receiverIsA differ between the two receivers of one contact.
    if (data.m_Type == kMessageDataCollision2D)
        receipt.collision = *data.GetPointer<Physics2DContactRecord>();
    else
        receipt.triggerOther = data.GetPointer<Collider2D>();
    s_Receipts.push_back(receipt);
    // Called after the receipt is stored, so the callback finds its own receipt in the list; the
    // removal test relies on a size of 1.
    if (s_OnReceipt)
        s_OnReceipt(receipt);
}

class Physics2DContactMessageTest : public Physics2DWorldTest
{
protected:
    void RegisterMessageHandlers() override
    {
        // Transform is a component that each test object has, so one handler per message is enough
        // to see a game object's messages once.
        for (const MessageIdentifier* message :
             {&kCollisionEnter2D, &kCollisionStay2D, &kCollisionExit2D, &kTriggerEnter2D, &kTriggerStay2D, &kTriggerExit2D})
            Velka::GameObject::RegisterMessageHandler(CLASS_ID(Transform), *message, &Record, message->m_DataType);
    }
    void TearDown() override
    {
        s_Receipts.clear();
        // Reset before anything is destroyed, so no later message can run a callback whose
        // captured locals are gone.
        s_OnReceipt = nullptr;
        // Game objects first, so no rigidbody outlives its colliders' transforms.
        for (Velka::GameObject* go : {m_CrateObject, m_FloorObject, m_Upper})
            if (go != nullptr)
                DestroyObjectHighLevel(go);
        Physics2DWorldTest::TearDown();
    }

    static BoxCollider2D& AddBoxCollider(Velka::GameObject& go, const Vector2f& size = Vector2f(1, 1))
    {
        VelkaStr error;
        auto* box = static_cast<BoxCollider2D*>(AddComponentWithRequirements(go, CLASS_ID(BoxCollider2D), nullptr, &error));
        EXPECT_NE(box, nullptr) << error;
        box->SetSize(size);
        return *box;
    }
    // The crate rests with its centre at 1.0 (floor top 0.5 plus half its side). The default
    // height leaves a gap of 0.2 to fall through.
    void MakeFloorAndCrate(float height = 1.2f)
    {
        m_FloorObject = &MakeObject("Floor");
        m_Floor = &AddBoxCollider(*m_FloorObject, Vector2f(10, 1));
        m_CrateObject = &MakeObject("Crate", Vector3f(0, height, 0));
        m_Crate = &AddBody(*m_CrateObject);
        m_CrateBox = &AddBoxCollider(*m_CrateObject);
    }
    // Steps until the message reached someone; false at the deadline.
    bool StepUntil(const MessageIdentifier& message, int deadline = 200)
    {
        for (int i = 0; i < deadline; ++i)
        {
            Step();
            // Counts the whole list, so a matching receipt left from before would end the wait
            // after one step. Clear the list first when a new message is wanted.
            if (Count(message) > 0)
                return true;
        }
        return false;
    }
    // A null receiver counts the message for all receivers.
    static int Count(const MessageIdentifier& message, const Velka::GameObject* receiver = nullptr)
    {
        int count = 0;
        for (const Receipt& receipt : s_Receipts)
            if (receipt.message == message.m_MessageNumber && (receiver == nullptr || receipt.receiver == receiver))
                ++count;
        return count;
    }
    Physics2DContactListener& Listener() { return GetPhysics2DWorldContext()->contactListener; }

    // TearDown destroys whichever of the three game objects is set, so a test that destroys one
    // itself has to null its pointer.
    Velka::GameObject* m_FloorObject = nullptr;
    Velka::GameObject* m_CrateObject = nullptr;
    Velka::GameObject* m_Upper = nullptr;
    BoxCollider2D* m_Floor = nullptr;
    Rigidbody2D* m_Crate = nullptr;
    BoxCollider2D* m_CrateBox = nullptr;
};
} // namespace

TEST_F(Physics2DContactMessageTest, ALandingSendsEnterOncePerObjectThenStayWithTheReceiversNormal)
{
    MakeFloorAndCrate();
    ASSERT_TRUE(StepUntil(kCollisionEnter2D));
    // The crate's rigidbody and collider share a game object: one receipt.
    EXPECT_EQ(Count(kCollisionEnter2D, m_CrateObject), 1);
    EXPECT_EQ(Count(kCollisionEnter2D, m_FloorObject), 1);
    EXPECT_TRUE(Manager().IsTouching(m_Floor, m_CrateBox));
    // The mask has one bit per layer. Both objects are on layer 0, so bit 0 finds the touch and
    // bit 5 does not.
    EXPECT_TRUE(Manager().IsTouchingLayers(m_CrateBox, 1 << 0));
    EXPECT_FALSE(Manager().IsTouchingLayers(m_CrateBox, 1 << 5));
    EXPECT_FALSE(Manager().IsTouching(m_Floor, m_Floor));
    // Asked with the crate first here and with the floor first elsewhere: the look-up takes the
    // pair in either order.
    const Physics2DContactRecord* record = Listener().FindRecord(m_CrateBox, m_Floor);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->touchingCount, 1);
    EXPECT_EQ(record->state, kPhysics2DContactTouching);

    s_Receipts.clear();
    Step();
    // One stay for the crate and one for the floor.
    ASSERT_EQ(Count(kCollisionStay2D), 2);
    EXPECT_EQ(Count(kCollisionEnter2D), 0);
    for (const Receipt& receipt : s_Receipts)
    {
        // The record is shared by both sides, and receiverIsA says which side the receiver is on;
        // own, other and normal all follow from it.
        const Physics2DContactRecord& c = receipt.collision;
        const Collider2D* own = c.receiverIsA ? c.colliderA : c.colliderB;
        const Collider2D* other = c.receiverIsA ? c.colliderB : c.colliderA;
        // The stored normal points from A to B. With the floor as A it is (0, 1): the crate, as B,
        // takes it unchanged, while the floor gets (0, -1).
        const Vector2f normal = c.receiverIsA ? Vector2f(-c.normal.x, -c.normal.y) : c.normal;
        EXPECT_EQ(&own->GetGameObject(), receipt.receiver);
        EXPECT_NE(&other->GetGameObject(), receipt.receiver);
        // This is the other side's rigidbody: null for the crate, since the floor has none, and
        // the crate's body for the floor.
        EXPECT_EQ((c.receiverIsA ? c.rigidbodyB : c.rigidbodyA), (receipt.receiver == m_CrateObject ? nullptr : m_Crate));
        // A flat side on a flat floor touches at its two corners.
        EXPECT_EQ(c.pointCount, 2);
        // From the other object to the receiver.
        EXPECT_NEAR(normal.y, receipt.receiver == m_CrateObject ? 1.0f : -1.0f, 1e-4f);
    }
}

TEST_F(Physics2DContactMessageTest, EnterAndExitInOneDispatchWhenTheContactEndsBeforeIt)
{
    // The crate starts a thousandth above its resting height, so the contact begins within the
    // first few solver steps.
    MakeFloorAndCrate(1.0f + 0.001f);
    // Solver steps alone change records; the dispatch sends.
    for (int i = 0; i < 20 && Listener().FindRecord(m_Floor, m_CrateBox) == nullptr; ++i)
        World().Step(0.02f, 8, 3);
    ASSERT_NE(Listener().FindRecord(m_Floor, m_CrateBox), nullptr);
    EXPECT_TRUE(s_Receipts.empty());
    // Lifts the solver body far off the floor, which ends the contact in the next solver step,
    // before any message went out.
    m_Crate->GetBody()->SetTransform(b2Vec2(0, 5), 0);
    World().Step(0.02f, 8, 3);
    // The record outlives its contact and remembers both events, otherwise the enter and the exit
    // would both be lost.
    EXPECT_EQ(Listener().FindRecord(m_Floor, m_CrateBox)->state, kPhysics2DContactBeganAndEnded);

    Listener().DispatchMessages();
    // Two receivers for the enter, then two for the exit; both enters must come before the first
    // exit.
    ASSERT_EQ(s_Receipts.size(), 4u);
    EXPECT_EQ(s_Receipts[0].message, kCollisionEnter2D.m_MessageNumber);
    EXPECT_EQ(s_Receipts[1].message, kCollisionEnter2D.m_MessageNumber);
    EXPECT_EQ(s_Receipts[2].message, kCollisionExit2D.m_MessageNumber);
    EXPECT_EQ(s_Receipts[3].message, kCollisionExit2D.m_MessageNumber);
    // The dispatch that sends the exit also removes the record.
    EXPECT_EQ(Listener().GetRecordCount(), 0u);
}

TEST_F(Physics2DContactMessageTest, SleepingPairsGetNoStayButASleeperOnAStaticColliderDoes)
{
    // Floor, crate and upper box are stacked with gaps of 0.05, so they settle quickly and can
    // fall asleep.
    MakeFloorAndCrate(1.05f);
    Velka::GameObject& upper = MakeObject("Upper", Vector3f(0, 2.1f, 0));
    m_Upper = &upper;
    Rigidbody2D& upperBody = AddBody(upper);
    AddBoxCollider(upper);
    bool asleep = false;
    for (int i = 0; i < 600 && !asleep; ++i)
    {
        Step();
        // Both must sleep at the same time, since one awake body would keep the pair's stay
        // messages coming.
        asleep = !m_Crate->GetBody()->IsAwake() && !upperBody.GetBody()->IsAwake();
    }
    ASSERT_TRUE(asleep);
    s_Receipts.clear();
    Step();
    // Floor and crate: stay to both; crate and upper box, both asleep: none.
    EXPECT_EQ(Count(kCollisionStay2D, m_FloorObject), 1);
    EXPECT_EQ(Count(kCollisionStay2D, m_CrateObject), 1);
    EXPECT_EQ(Count(kCollisionStay2D, &upper), 0);
    // The silent pair keeps its record, so the touching query still answers true.
    EXPECT_TRUE(Manager().IsTouching(m_CrateBox, upper.QueryComponent<BoxCollider2D>()));
}

TEST_F(Physics2DContactMessageTest, ARebuiltShapeStaysAndADisabledColliderSendsNoExit)
{
    MakeFloorAndCrate();
    ASSERT_TRUE(StepUntil(kCollisionEnter2D));
    s_Receipts.clear();
    // A new size means a new solver shape, and with it a new solver contact. The receivers must
    // see an unbroken touch: no exit, no second enter, and the usual two stays.
    m_CrateBox->SetSize(Vector2f(1.2f, 1.0f));
    Step();
    EXPECT_EQ(Count(kCollisionExit2D), 0);
    EXPECT_EQ(Count(kCollisionEnter2D), 0);
    EXPECT_EQ(Count(kCollisionStay2D), 2);

    s_Receipts.clear();
    // Disabling drops the collider's records on the spot, so there is nothing left from which an
    // exit could be sent.
    m_CrateBox->SetEnabled(false);
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(Count(kCollisionExit2D), 0);
    EXPECT_TRUE(s_Receipts.empty());
    EXPECT_FALSE(Manager().IsTouching(m_Floor, m_CrateBox));
    EXPECT_EQ(Listener().GetRecordCount(), 0u);
}

TEST_F(Physics2DContactMessageTest, ARemovalDuringASendStopsTheCopyOnlyWhenChangeStopsCallbacks)
{
    for (const bool stops : {true, false})
    {
        SCOPED_TRACE(stops);
        // Set before the scene is made, so the whole round runs under one setting.
        m_Settings->SetChangeStopsCallbacks(stops);
        MakeFloorAndCrate();
        s_Receipts.clear();
        // The first receiver disables the other side's collider.
        s_OnReceipt = [](const Receipt& receipt) {
            // Acts on the very first receipt alone; the enter to the second receiver must find the
            // collider already disabled.
            if (receipt.message != kCollisionEnter2D.m_MessageNumber || s_Receipts.size() != 1)
                return;
            const Physics2DContactRecord& c = receipt.collision;
            // The collider on the side the receiver is not on. The record holds it as const, hence
            // the cast.
            const_cast<Collider2D*>(c.receiverIsA ? c.colliderB : c.colliderA)->SetEnabled(false);
        };
        ASSERT_TRUE(StepUntil(kCollisionEnter2D));
        // With the setting on, the copy for the second receiver is dropped and one enter arrives.
        // With it off, both arrive although the collider is already disabled.
        EXPECT_EQ(Count(kCollisionEnter2D), stops ? 1 : 2);
        s_OnReceipt = nullptr;
        DestroyObjectHighLevel(m_CrateObject);
        DestroyObjectHighLevel(m_FloorObject);
        // Nulled so that the next round can build its own pair and TearDown does not destroy these
        // again.
        m_CrateObject = m_FloorObject = nullptr;
        Step();
    }
}

TEST_F(Physics2DContactMessageTest, TriggersPassTheOtherColliderAndEndWithExit)
{
    MakeFloorAndCrate(2.0f);
    // With the floor as a trigger the crate is not held up, so one fall gives enter, stay and
    // exit.
    m_Floor->SetIsTrigger(true);
    ASSERT_TRUE(StepUntil(kTriggerEnter2D));
    ASSERT_EQ(Count(kTriggerEnter2D), 2);
    // Just the enters are in the list here, since StepUntil stops at the first step that brings
    // one.
    for (const Receipt& receipt : s_Receipts)
        EXPECT_EQ(receipt.triggerOther, receipt.receiver == m_CrateObject ? static_cast<Collider2D*>(m_Floor) : m_CrateBox);
    EXPECT_EQ(Count(kCollisionEnter2D), 0);
    // The crate falls through and out of the trigger.
    ASSERT_TRUE(StepUntil(kTriggerExit2D));
    EXPECT_EQ(Count(kTriggerExit2D), 2);
    // The fall through a floor one unit thick takes several steps, so stays must have come between
    // enter and exit.
    EXPECT_GT(Count(kTriggerStay2D), 0);
    EXPECT_FALSE(Manager().IsTouching(m_Floor, m_CrateBox));
}

TEST_F(Physics2DContactMessageTest, IgnoringTheLayersOfAnExistingContactSendsItsExit)
{
    MakeFloorAndCrate();
    // Layers are set before the landing, so the later change is to the rule between them and not
    // to the objects.
    m_FloorObject->SetLayer(9);
    m_CrateObject->SetLayer(8);
    ASSERT_TRUE(StepUntil(kCollisionEnter2D));
    Step();
    s_Receipts.clear();
    // The filter ends this contact in the solver during the step, so both sides get an exit, in
    // contrast to a disabled collider, which gets none.
    Manager().IgnoreLayerCollision(8, 9, true);
    Step();
    EXPECT_EQ(Count(kCollisionExit2D, m_FloorObject), 1);
    EXPECT_EQ(Count(kCollisionExit2D, m_CrateObject), 1);
    EXPECT_EQ(Count(kCollisionStay2D), 0);
}

TEST_F(Physics2DContactMessageTest, ManyFixtureContactsOfOnePairMakeOneRecordAndOneExit)
{
    // A box across three edge segments touches through three solver contacts.
    m_FloorObject = &MakeObject("Edge");
    VelkaStr error;
    auto* edge = static_cast<EdgeCollider2D*>(AddComponentWithRequirements(*m_FloorObject, CLASS_ID(EdgeCollider2D), nullptr, &error));
    ASSERT_NE(edge, nullptr) << error;
    // The middle segment runs from -0.2 to 0.2 and the crate's base from -0.5 to 0.5, so the base
    // reaches over both inner points onto the outer segments.
    const Vector2f points[] = {Vector2f(-2, 0), Vector2f(-0.2f, 0), Vector2f(0.2f, 0), Vector2f(2, 0)};
    ASSERT_TRUE(edge->SetPoints(points, 4));
    m_CrateObject = &MakeObject("Crate", Vector3f(0, 0.7f, 0));
    m_Crate = &AddBody(*m_CrateObject);
    m_CrateBox = &AddBoxCollider(*m_CrateObject);
    ASSERT_TRUE(StepUntil(kCollisionEnter2D));
    // The three solver contacts need not begin in the same step, so some time is given for the
    // count to fill up.
    for (int i = 0; i < 10; ++i)
        Step();
    ASSERT_EQ(Listener().GetRecordCount(), 1u);
    // One record for the collider pair, with a count of the solver contacts touching under it.
    EXPECT_EQ(Listener().FindRecord(edge, m_CrateBox)->touchingCount, 3);
    EXPECT_EQ(Count(kCollisionEnter2D, m_CrateObject), 1);

    s_Receipts.clear();
    m_Crate->GetBody()->SetTransform(b2Vec2(0, 5), 0);
    Step();
    // All three solver contacts end here, but the exit belongs to the record and is sent once per
    // object.
    EXPECT_EQ(Count(kCollisionExit2D, m_CrateObject), 1);
    EXPECT_EQ(Count(kCollisionExit2D, m_FloorObject), 1);
    EXPECT_EQ(Listener().GetRecordCount(), 0u);
}

// Destroying resting bodies, whole or only their rigidbody, drops just their
// records: the partners get no exit, the rest keep their stays, and the
// survivors' touching queries still answer from the remaining records.
TEST_F(Physics2DContactMessageTest, DestroyingRestingBodiesDropsTheirRecordsWithoutExitsAndKeepsTheOthers)
{
    m_FloorObject = &MakeObject("Floor");
    m_Floor = &AddBoxCollider(*m_FloorObject, Vector2f(20, 1));
    // A row of touching crates on the floor.
    constexpr int kCrates = 6;
    std::vector<Velka::GameObject*> crates;
    std::vector<BoxCollider2D*> boxes;
    for (int i = 0; i < kCrates; ++i)
    {
        // Crates of width 1 at x = -3 to 2, one apart, so neighbours touch; at height 1.0 they
        // already rest on the floor.
        Velka::GameObject& crate = MakeObject("Crate", Vector3f(-3.0f + float(i), 1.0f, 0));
        AddBody(crate);
        boxes.push_back(&AddBoxCollider(crate));
        crates.push_back(&crate);
    }
    for (int i = 0; i < 30; ++i)
        Step();
    // Each crate on the floor, each with its right neighbour.
    for (int i = 0; i < kCrates; ++i)
    {
        ASSERT_TRUE(Manager().IsTouching(m_Floor, boxes[i])) << i;
        if (i + 1 < kCrates)
        {
            ASSERT_TRUE(Manager().IsTouching(boxes[i], boxes[i + 1])) << i;
        }
    }
    // Six records with the floor and five between neighbours: 11.
    ASSERT_EQ(Listener().GetRecordCount(), size_t(2 * kCrates - 1));

    s_Receipts.clear();
    // Crates 1 and 3 go whole, crate 4 loses only its rigidbody.
    DestroyObjectHighLevel(crates[1]);
    DestroyObjectHighLevel(crates[3]);
    crates[1] = crates[3] = nullptr;
    // Of the 11 records, crate 1 took three (floor, 0 and 2), crate 3 took three (floor, 2 and 4)
    // and this takes two (floor and 5), which leaves three.
    DestroyObjectHighLevel(crates[4]->QueryComponent<Rigidbody2D>());
    EXPECT_TRUE(s_Receipts.empty()) << "nothing is sent at the destruction itself";
    // Left: floor with 0, 2 and 5 and the pair 0-1 gone; crate 4's records went with its rigidbody.
    EXPECT_EQ(Listener().GetRecordCount(), 3u);
    EXPECT_TRUE(Manager().IsTouching(m_Floor, boxes[0]));
    EXPECT_TRUE(Manager().IsTouching(m_Floor, boxes[2]));
    EXPECT_TRUE(Manager().IsTouching(m_Floor, boxes[5]));
    // The collider of crate 4 still exists and has not moved, but the query answers from records,
    // and its records are gone.
    EXPECT_FALSE(Manager().IsTouching(m_Floor, boxes[4]));
    EXPECT_FALSE(Manager().IsTouching(boxes[4], boxes[5]));
    EXPECT_TRUE(Manager().IsTouchingLayers(m_Floor, 1 << 0));
    EXPECT_FALSE(Manager().IsTouchingLayers(boxes[4], 1 << 0));

    Step();
    EXPECT_EQ(Count(kCollisionExit2D), 0) << "no exit for a destroyed partner";
    // Crate 4, static now, meets its dynamic neighbour anew (the floor is static too).
    EXPECT_EQ(Count(kCollisionEnter2D), 2);
    EXPECT_EQ(Count(kCollisionEnter2D, crates[4]), 1);
    EXPECT_EQ(Count(kCollisionEnter2D, crates[5]), 1);
    EXPECT_TRUE(Manager().IsTouching(boxes[4], boxes[5]));
    EXPECT_FALSE(Manager().IsTouching(m_Floor, boxes[4]));
    // Stays and enters together make up the whole list, so no message of another kind went out.
    EXPECT_EQ(Count(kCollisionStay2D) + Count(kCollisionEnter2D), int(s_Receipts.size()));

    // The rest go: no record and no touch is left behind.
    for (Velka::GameObject* crate : crates)
        if (crate != nullptr)
            DestroyObjectHighLevel(crate);
    EXPECT_EQ(Listener().GetRecordCount(), 0u);
    // A mask with all bits set asks for a touch on whichever layer.
    EXPECT_FALSE(Manager().IsTouchingLayers(m_Floor, ~0));
    s_Receipts.clear();
    Step();
    EXPECT_TRUE(s_Receipts.empty());
}

namespace
{
// The velocity of a body at a world point: the linear part plus the turn about the centre of mass.
// At 2 rad/s, a point one unit to the right of a resting centre moves at (0, 2).
b2Vec2 BodyPointVelocity(const b2Body* body, const b2Vec2& p)
{
    const b2Vec2& v = body->GetLinearVelocity();
    const b2Vec2& c = body->GetWorldCenter();
    const float w = body->GetAngularVelocity();
    return b2Vec2(v.x - w * (p.y - c.y), v.y + w * (p.x - c.x));
}

// Passes the solver's calls on to the world's listener and, after each,
// checks the pair's record as a fresh look-up finds it: the listener must
// have changed that record and no other.
class RecordCheckingListener final : public b2ContactListener
{
public:
    explicit RecordCheckingListener(Physics2DContactListener& inner) : m_Inner(inner) {}

    void BeginContact(b2Contact* contact) override
    {
        // The real listener goes first, so the look-up below sees the state it left behind.
        m_Inner.BeginContact(contact);
        Collider2D* a = FixtureCollider(contact->GetFixtureA());
        Collider2D* b = FixtureCollider(contact->GetFixtureB());
        const Physics2DContactRecord* record = m_Inner.FindRecord(a, b);
        ASSERT_NE(record, nullptr);
        // Which collider is stored as A is left open, since the look-up works in either order; it
        // must just belong to this pair.
        EXPECT_TRUE(record->colliderA == a || record->colliderA == b);
        EXPECT_GE(record->touchingCount, 1);
        ++m_Checks;
    }
    void EndContact(b2Contact* contact) override
    {
        Collider2D* a = FixtureCollider(contact->GetFixtureA());
        Collider2D* b = FixtureCollider(contact->GetFixtureB());
        // The pointer is kept to compare identity and the count is copied, because the call below
        // changes the record in place.
        const Physics2DContactRecord* before = m_Inner.FindRecord(a, b);
        const int32_t count = before != nullptr ? before->touchingCount : 0;
        m_Inner.EndContact(contact);
        const Physics2DContactRecord* after = m_Inner.FindRecord(a, b);
        EXPECT_EQ(after, before) << "no record comes or goes inside the step";
        // There is no record when the pair's was already dropped, for example with a disabled
        // collider. The solver's late call must then not make a new one.
        if (after != nullptr)
        {
            EXPECT_EQ(after->touchingCount, count - 1);
            ++m_Checks;
        }
    }
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override
    {
        m_Inner.PreSolve(contact, oldManifold);
        const Physics2DContactRecord* record =
            m_Inner.FindRecord(FixtureCollider(contact->GetFixtureA()), FixtureCollider(contact->GetFixtureB()));
        // A record that is missing or has already ended is not kept up to date by the call, so
        // there is nothing to compare.
        if (record == nullptr || (record->state != kPhysics2DContactBegan && record->state != kPhysics2DContactTouching))
            return;
        EXPECT_EQ(record->enabled, contact->IsEnabled());
        b2WorldManifold world;
        contact->GetWorldManifold(&world);
        ASSERT_EQ(record->pointCount, contact->GetManifold()->pointCount);
        // Compared exactly: the listener works from the same manifold and transforms, so the same
        // arithmetic must give the same bits.
        EXPECT_EQ(record->normal, Vector2f(world.normal.x, world.normal.y));
        EXPECT_EQ(record->points[0], Vector2f(world.points[0].x, world.points[0].y));
        // From the record's rigidbodies' own bodies, the ground's without one.
        const auto bodyOf = [](const Rigidbody2D* rigidbody) {
            return rigidbody != nullptr && rigidbody->GetBody() != nullptr ? rigidbody->GetBody() : GetGroundBody();
        };
        const b2Vec2 vA = BodyPointVelocity(bodyOf(record->rigidbodyA), world.points[0]);
        const b2Vec2 vB = BodyPointVelocity(bodyOf(record->rigidbodyB), world.points[0]);
        // The velocity of B as seen from A, at the first contact point.
        EXPECT_EQ(record->relativeVelocity, Vector2f(vB.x - vA.x, vB.y - vA.y));
        ++m_Checks;
    }

    int GetChecks() const { return m_Checks; }

private:
    Physics2DContactListener& m_Inner;
    // Counts completed checks, so the test can show that they really ran.
    int m_Checks = 0;
};
} // namespace

// Random piles where contacts begin and end, records go with destroyed
// bodies (some deactivated by their own enter message, in the dispatch) and
// their entries are used again by new pairs, and the table grows past
// several sizes: every solver call must reach the same record as a look-up
// by the colliders.
TEST_F(Physics2DContactMessageTest, EverySolverCallReachesTheRecordALookUpFinds)
{
    for (const unsigned seed : {1u, 7u, 23u})
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // A new distribution for each number leaves the generator as the sole state carried
        // between calls.
        const auto uniform = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
        m_FloorObject = &MakeObject("Floor");
        m_Floor = &AddBoxCollider(*m_FloorObject, Vector2f(40, 1));
        std::vector<Velka::GameObject*> crates;
        const auto addCrate = [&] {
            Velka::GameObject& crate = MakeObject("Crate", Vector3f(uniform(-6, 6), uniform(1, 30), 0));
            // Every fifth stands still in the air: contacts without a rigidbody on one side.
            if (crates.size() % 5 != 4)
                AddBody(crate);
            AddBoxCollider(crate, Vector2f(uniform(0.3f, 1.5f), uniform(0.3f, 1.5f)));
            crates.push_back(&crate);
        };
        // Takes the crate off the list before it is destroyed, so neither the receipt callback nor
        // a later random pick can come upon it.
        const auto take = [&crates](size_t index) {
            Velka::GameObject* crate = crates[index];
            crates.erase(crates.begin() + std::ptrdiff_t(index));
            return crate;
        };
        for (int i = 0; i < 300; ++i)
            addCrate();
        RecordCheckingListener checking(Listener());
        // The world now calls an object on this round's stack, so the real listener has to be put
        // back before the round ends.
        World().SetContactListener(&checking);
        int deactivated = 0;
        s_OnReceipt = [&](const Receipt& receipt) {
            const bool crate = std::find(crates.begin(), crates.end(), receipt.receiver) != crates.end();
            // The floor is not in the list and so stays active. The IsActive check skips a crate
            // that an earlier message of this dispatch already switched off.
            if (receipt.message == kCollisionEnter2D.m_MessageNumber && crate && receipt.receiver->IsActive() && random() % 40 == 0)
            {
                receipt.receiver->SetSelfActive(false);
                ++deactivated;
            }
        };
        size_t mostRecords = 0;
        for (int step = 0; step < 150; ++step)
        {
            Step();
            // Taken after the step, when the dispatch has already dropped the ended records, so it
            // counts live ones.
            mostRecords = std::max(mostRecords, Listener().GetRecordCount());
            // One random change after each step: destroy a crate, strip a rigidbody, switch a
            // crate or its collider, or add three crates. Additions keep the pile and the table
            // growing.
            switch (random() % 4)
            {
            case 0:
                if (!crates.empty())
                    DestroyObjectHighLevel(take(random() % crates.size()));
                break;
            case 1:
                if (!crates.empty())
                    if (Rigidbody2D* body = crates[random() % crates.size()]->QueryComponent<Rigidbody2D>())
                        DestroyObjectHighLevel(body);
                break;
            case 2:
                if (!crates.empty())
                {
                    Velka::GameObject& crate = *crates[random() % crates.size()];
                    // Crates switched off by their own message come back here; an active one has
                    // its collider toggled instead.
                    if (!crate.IsActive())
                        crate.SetSelfActive(true);
                    else
                    {
                        auto* box = crate.QueryComponent<BoxCollider2D>();
                        box->SetEnabled(!box->GetEnabled());
                    }
                }
                break;
            default:
                for (int i = 0; i < 3; ++i)
                    addCrate();
                break;
            }
        }
        // Cleared before the clean-up because it captures this round's generator and crate list.
        s_OnReceipt = nullptr;
        World().SetContactListener(&Listener());
        // These three guard against an idle test: enough solver calls checked, some deactivations
        // inside a dispatch, and enough records for the table to have grown.
        EXPECT_GT(checking.GetChecks(), 10000);
        EXPECT_GT(deactivated, 0);
        EXPECT_GT(mostRecords, 256u) << "the table grew through several sizes";
        for (Velka::GameObject* crate : crates)
            DestroyObjectHighLevel(crate);
        DestroyObjectHighLevel(m_FloorObject);
        m_FloorObject = nullptr;
        EXPECT_EQ(Listener().GetRecordCount(), 0u);
        Step();
        s_Receipts.clear();
    }
}

// Without receivers the dispatch settles only the records written since the
// last one. Whichever way it runs, every record must end as a walk over all
// of them leaves it: a live one touching and reported, any other gone.
TEST_F(Physics2DContactMessageTest, EveryDispatchLeavesEachRecordAsAWalkOverAllOfThemDoes)
{
    // A copy of a record's settling state, keyed by the positions of its colliders in the list.
    // Copies taken before and after a dispatch can be compared even if the record is gone.
    struct Seen
    {
        size_t first, second;
        int32_t state, touchingCount;
        bool enterReported, enabled;
        bool operator==(const Seen&) const = default;
    };
    // Switches support for the six messages on Transform on or off, which decides whether the
    // dispatch has receivers to send to.
    const auto setReceivers = [](bool on) {
        for (const MessageIdentifier* message :
             {&kCollisionEnter2D, &kCollisionStay2D, &kCollisionExit2D, &kTriggerEnter2D, &kTriggerStay2D, &kTriggerExit2D})
            Velka::GameObject::GetMessageHandler().SetMessageSupported(CLASS_ID(Transform), message->m_MessageNumber, on);
    };
    for (const unsigned seed : {3u, 11u, 29u})
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto uniform = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
        Velka::GameObject& floor = MakeObject("Floor");
        // The floor is entry 0, so the collider of crate i sits at i + 1; the random changes below
        // rely on that offset.
        std::vector<Collider2D*> colliders = {&AddBoxCollider(floor, Vector2f(30, 1))};
        std::vector<Velka::GameObject*> crates;
        for (int i = 0; i < 60; ++i)
        {
            Velka::GameObject& crate = MakeObject("Crate", Vector3f(uniform(-5, 5), uniform(1, 12), 0));
            if (i % 4 != 3)
                AddBody(crate);
            colliders.push_back(&AddBoxCollider(crate, Vector2f(uniform(0.4f, 1.4f), uniform(0.4f, 1.4f))));
            crates.push_back(&crate);
        }
        // Looks up each pair of the 61 colliders once, up to 1830 look-ups, in a fixed order that
        // makes two lists directly comparable.
        const auto records = [&] {
            std::vector<Seen> seen;
            for (size_t a = 0; a < colliders.size(); ++a)
                for (size_t b = a + 1; b < colliders.size(); ++b)
                    if (colliders[a] != nullptr && colliders[b] != nullptr)
                        if (const Physics2DContactRecord* record = Listener().FindRecord(colliders[a], colliders[b]))
                            seen.push_back({a, b, record->state, record->touchingCount, record->enterReported, record->enabled});
            // Equal counts show that no record is left over for a collider that is gone or
            // otherwise out of reach of the look-ups.
            EXPECT_EQ(seen.size(), Listener().GetRecordCount());
            return seen;
        };
        size_t settled = 0, dropped = 0;
        for (int step = 0; step < 150; ++step)
        {
            // Stretches with and without receivers, so each kind of dispatch
            // follows the other.
            setReceivers((step / 10) % 3 == 2);
            // The solver step, the write-back and the dispatch are called separately here, so the
            // records can be read between the solver's changes and the dispatch.
            World().Step(0.02f, 8, 3);
            Manager().WriteBackBodies();
            std::vector<Seen> expected;
            for (Seen seen : records())
            {
                // A record in another state has ended and must be gone after the dispatch, so it
                // is left out of the expected list.
                if (seen.state != kPhysics2DContactBegan && seen.state != kPhysics2DContactTouching)
                {
                    ++dropped;
                    continue;
                }
                settled += seen.state == kPhysics2DContactBegan ? 1 : 0;
                // What the dispatch should leave of a live record, new or old; touchingCount and
                // enabled must come through unchanged.
                seen.state = kPhysics2DContactTouching;
                seen.enterReported = true;
                expected.push_back(seen);
            }
            Listener().DispatchMessages();
            EXPECT_TRUE(records() == expected) << "step " << step;
            // Runs from 1 to 60, so the floor at entry 0 is left alone.
            const size_t index = 1 + random() % crates.size();
            Velka::GameObject& crate = *crates[index - 1];
            switch (random() % 4)
            {
            case 0:
                if (colliders[index] != nullptr)
                    colliders[index]->SetEnabled(!colliders[index]->GetEnabled());
                break;
            case 1:
                if (Rigidbody2D* body = crate.QueryComponent<Rigidbody2D>())
                    DestroyObjectHighLevel(body);
                break;
            case 2:
                if (colliders[index] != nullptr)
                {
                    DestroyObjectHighLevel(colliders[index]);
                    // Nulled but kept in place, so the offset between crates and colliders still
                    // holds; the look-ups and later changes skip it.
                    colliders[index] = nullptr;
                }
                break;
            default: crate.SetSelfActive(!crate.IsSelfActive()); break;
            }
        }
        // Both outcomes must have come up often enough for the comparison to mean something.
        EXPECT_GT(settled, 100u);
        EXPECT_GT(dropped, 10u);
        // Support is a setting of the shared message handler, so it goes back on for what follows.
        setReceivers(true);
        for (Velka::GameObject* go : crates)
            DestroyObjectHighLevel(go);
        DestroyObjectHighLevel(&floor);
        Step();
        EXPECT_EQ(Listener().GetRecordCount(), 0u);
        s_Receipts.clear();
    }
}

namespace
{
// Bits of everything a receipt carries, by instance ID, and of the poses.
struct Transcript
{
    std::vector<uint32_t> words;
    // Copies raw bytes into whole words and leaves the tail of the last word zero: 6 bytes take (6
    // + 3) / 4 = 2 words. Comparing words instead of floats also tells 0 from -0.
    void Add(const void* p, size_t bytes)
    {
        const size_t n = words.size();
        words.resize(n + (bytes + 3) / 4, 0u);
        std::memcpy(words.data() + n, p, bytes);
    }
    void Add(int32_t value) { Add(&value, sizeof(value)); }
    // Instance IDs are used because addresses may differ between the two runs; null is written as
    // 0.
    void AddID(const Object* object) { Add(object != nullptr ? object->GetInstanceID() : 0); }
    // Written field by field, so padding inside the structures cannot make equal receipts look
    // different.
    void Add(const Receipt& receipt)
    {
        AddID(receipt.receiver);
        Add(receipt.message);
        AddID(receipt.triggerOther);
        const Physics2DContactRecord& c = receipt.collision;
        for (const Object* object : {static_cast<const Object*>(c.rigidbodyA), static_cast<const Object*>(c.rigidbodyB),
                                     static_cast<const Object*>(c.colliderA), static_cast<const Object*>(c.colliderB)})
            AddID(object);
        Add(c.pointCount);
        Add(&c.normal, sizeof(c.normal));
        // Both arrays go in whole, whatever pointCount says, so entries beyond it have to match
        // too.
        Add(c.points, sizeof(c.points));
        Add(c.separations, sizeof(c.separations));
        Add(&c.relativeVelocity, sizeof(c.relativeVelocity));
        Add(c.state);
        // Three flags in one word: a trigger that is enabled, sent to the B side, gives 2 + 4 = 6.
        Add(int32_t(c.receiverIsA) | int32_t(c.isTrigger) << 1 | int32_t(c.enabled) << 2);
    }
};

// Passes the solver's calls on and notes each record the first time a
// contact begins on it, in that order.
class RecordOrderListener final : public b2ContactListener
{
public:
    explicit RecordOrderListener(Physics2DContactListener& inner) : m_Inner(inner) {}
    void BeginContact(b2Contact* contact) override
    {
        // The record may first come into being in this call, so the look-up has to follow it.
        m_Inner.BeginContact(contact);
        if (const Physics2DContactRecord* record =
                m_Inner.FindRecord(FixtureCollider(contact->GetFixtureA()), FixtureCollider(contact->GetFixtureB())))
            if (std::find(begun.begin(), begun.end(), record) == begun.end())
                begun.push_back(record);
    }
    void EndContact(b2Contact* contact) override { m_Inner.EndContact(contact); }
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override { m_Inner.PreSolve(contact, oldManifold); }

    // Addresses are noted once and are just compared, not read through, because a record may be
    // gone by the time its address is used.
    std::vector<const Physics2DContactRecord*> begun;

private:
    Physics2DContactListener& m_Inner;
};
} // namespace

// A random world (receivers coming and going, triggers, a one-way platform
// disabling contacts, an area effector, bodies, rigidbodies and colliders
// destroyed or switched mid-contact), run once on fresh record storage and
// once after a torn-down set of records left the free entries scattered:
// every message with its contact data, their order and every pose must be
// the same bits, and the records made after the tear-down lie in the order
// they are made.
TEST_F(Physics2DContactMessageTest, MessagesAndPosesAfterATornDownSetOfRecordsAreTheSameBits)
{
    const auto setReceivers = [](bool on) {
        for (const MessageIdentifier* message :
             {&kCollisionEnter2D, &kCollisionStay2D, &kCollisionExit2D, &kTriggerEnter2D, &kTriggerStay2D, &kTriggerExit2D})
            Velka::GameObject::GetMessageHandler().SetMessageSupported(CLASS_ID(Transform), message->m_MessageNumber, on);
    };
    // One complete run. Both kinds of run make and destroy the same helper objects, so instance
    // IDs match and the state of the record storage is the difference.
    const auto run = [&](bool scatterRecords, std::vector<const Physics2DContactRecord*>& firstBegun) {
        // Colliders on inactive objects (no fixtures in the world) that, in
        // a world of their own, meet pairwise through this listener; gone
        // in a scattered order, they take their records with them.
        std::vector<Velka::GameObject*> helpers;
        for (int i = 0; i < 25; ++i)
        {
            Velka::GameObject& go = MakeObject("Helper");
            // Switched off before the collider is added, so the helper gets no fixture in the real
            // world.
            go.SetSelfActive(false);
            AddBoxCollider(go);
            helpers.push_back(&go);
        }
        if (scatterRecords)
        {
            b2World side(b2Vec2(0, 0));
            // The second world reports to the same listener, so its contacts use up the same
            // record storage.
            side.SetContactListener(&Listener());
            b2PolygonShape box;
            box.SetAsBox(0.5f, 0.5f);
            for (Velka::GameObject* go : helpers)
            {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                b2FixtureDef fixture;
                fixture.shape = &box;
                fixture.density = 1;
                // The user data ties the fixture to its collider; without it the listener could
                // not tell which pair has met.
                fixture.userData = go->QueryComponent<BoxCollider2D>();
                side.CreateBody(&def)->CreateFixture(&fixture);
            }
            side.Step(0.02f, 8, 3);
            // All 25 boxes lie at the origin and overlap, so each pair meets once: 300 records.
            EXPECT_EQ(Listener().GetRecordCount(), 25u * 24u / 2u);
        }
        // 7 and 25 share no factor, so i * 7 % 25 visits each helper once, in the order 0, 7, 14,
        // 21, 3 and so on.
        for (size_t i = 0; i < helpers.size(); ++i)
            DestroyObjectHighLevel(helpers[(i * 7) % helpers.size()]);
        EXPECT_EQ(Listener().GetRecordCount(), 0u);

        // The same seed in both runs; whatever differs in the transcripts must come from the
        // record storage.
        std::mt19937 random(5);
        const auto uniform = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
        std::vector<Velka::GameObject*> objects;
        Velka::GameObject& floor = MakeObject("Floor");
        AddBoxCollider(floor, Vector2f(30, 1));
        objects.push_back(&floor);
        Velka::GameObject& platform = MakeObject("Platform", Vector3f(4, 4, 0));
        BoxCollider2D& platformBox = AddBoxCollider(platform, Vector2f(6, 0.4f));
        // Hands the collider over to the effector, through which the platform can disable
        // contacts.
        platformBox.SetUsedByEffector(true);
        VelkaStr error;
        EXPECT_NE(AddComponentWithRequirements(platform, CLASS_ID(PlatformEffector2D), nullptr, &error), nullptr) << error;
        objects.push_back(&platform);
        Velka::GameObject& area = MakeObject("Area", Vector3f(-5, 3, 0));
        BoxCollider2D& areaBox = AddBoxCollider(area, Vector2f(4, 4));
        areaBox.SetIsTrigger(true);
        areaBox.SetUsedByEffector(true);
        auto* areaEffector = static_cast<AreaEffector2D*>(AddComponentWithRequirements(area, CLASS_ID(AreaEffector2D), nullptr, &error));
        EXPECT_NE(areaEffector, nullptr) << error;
        areaEffector->SetForceMagnitude(30);
        objects.push_back(&area);
        const auto addCrate = [&] {
            Velka::GameObject& crate = MakeObject("Crate", Vector3f(uniform(-8, 8), uniform(0.5f, 9), 0));
            // The object's number decides its kind: number 3, the first crate, is a trigger, and
            // number 5 has no rigidbody.
            const size_t n = objects.size();
            if (n % 6 != 5)
                AddBody(crate).SetVelocity(Vector2f(uniform(-2, 2), uniform(-2, 6)));
            BoxCollider2D& box = AddBoxCollider(crate, Vector2f(uniform(0.4f, 1.2f), uniform(0.4f, 1.2f)));
            box.SetIsTrigger(n % 7 == 3);
            objects.push_back(&crate);
        };
        for (int i = 0; i < 60; ++i)
            addCrate();

        int triggers = 0, exits = 0, disabled = 0;
        RecordOrderListener ordering(Listener());
        World().SetContactListener(&ordering);
        Transcript transcript;
        s_Receipts.clear();
        for (int step = 0; step < 160; ++step)
        {
            // Receivers are off for steps 7 to 13, 28 to 34 and so on, so dispatches with and
            // without them alternate.
            setReceivers((step / 7) % 3 != 1);
            const size_t begunBefore = ordering.begun.size();
            Step();
            // Keeps the records of the first step that begins at least 20 new ones; a smaller
            // group would say little about the order in storage.
            if (firstBegun.empty() && ordering.begun.size() - begunBefore >= 20)
                firstBegun.assign(ordering.begun.begin() + std::ptrdiff_t(begunBefore), ordering.begun.end());
            for (const Receipt& receipt : s_Receipts)
            {
                transcript.Add(receipt);
                triggers += receipt.message == kTriggerStay2D.m_MessageNumber ? 1 : 0;
                exits += receipt.message == kCollisionExit2D.m_MessageNumber ? 1 : 0;
                // A stay whose contact is disabled can be put down to the one-way platform, and
                // counting it proves that this case came up.
                disabled += receipt.message == kCollisionStay2D.m_MessageNumber && !receipt.collision.enabled ? 1 : 0;
            }
            s_Receipts.clear();
            // Poses are added after each step, so a drift shows up at the step where it starts.
            for (Velka::GameObject* go : objects)
                if (go != nullptr)
                {
                    const Transform& transform = *go->QueryComponentTransform();
                    const Vector3f position = transform.GetPosition();
                    const Quaternionf rotation = transform.GetRotation();
                    transcript.Add(&position, sizeof(position));
                    transcript.Add(&rotation, sizeof(rotation));
                }
            // Skips the first three objects: floor, platform and area stay for the whole run.
            const size_t index = 3 + random() % (objects.size() - 3);
            Velka::GameObject* crate = objects[index];
            if (crate == nullptr)
                continue;
            switch (random() % 6)
            {
            case 0:
                DestroyObjectHighLevel(crate);
                // The slot stays, so later picks and the numbers that decide a crate's kind do not
                // shift.
                objects[index] = nullptr;
                break;
            case 1:
                if (Rigidbody2D* body = crate->QueryComponent<Rigidbody2D>())
                    DestroyObjectHighLevel(body);
                break;
            case 2:
            {
                auto* box = crate->QueryComponent<BoxCollider2D>();
                box->SetEnabled(!box->GetEnabled());
                break;
            }
            case 3: crate->SetSelfActive(!crate->IsSelfActive()); break;
            default:
                // Two of the six choices end here, but crates are added just on every fourth step,
                // to keep the number in bounds.
                if (step % 4 == 0)
                    addCrate();
                break;
            }
        }
        EXPECT_GT(triggers, 0);
        EXPECT_GT(exits, 0);
        EXPECT_GT(disabled, 0) << "the platform disabled contacts";
        // The ordering listener is a local of this run, so the world must be pointed away from it
        // first.
        World().SetContactListener(&Listener());
        setReceivers(true);
        for (Velka::GameObject* go : objects)
            if (go != nullptr)
                DestroyObjectHighLevel(go);
        return transcript;
    };

    // Instance IDs are never handed out twice and the records' table order
    // follows them, so each run goes in a child forked from this same state
    // and sends back its transcript, whether its records were made in
    // order, and whether it saw no failure.
    const auto inChild = [&](bool scatterRecords) {
        // The child works on its own copy of the process, so neither run can use up instance IDs
        // or record entries that the other needs.
        const ChildProcessResult child = RunInChildProcess([&](int output) {
            std::vector<const Physics2DContactRecord*> begun;
            Transcript transcript = run(scatterRecords, begun);
            // The size check keeps an empty or short list from passing as sorted. std::less gives
            // a total order even for pointers into different blocks.
            const bool inOrder =
                begun.size() >= 20 && std::is_sorted(begun.begin(), begun.end(), std::less<const Physics2DContactRecord*>());
            transcript.Add(int32_t(inOrder));
            // Test failures recorded in the child are not seen by the parent, so the outcome
            // travels as the last word, after the one for the order.
            transcript.Add(int32_t(!testing::Test::HasFailure()));
            WriteToDescriptor(
                output, std::string(reinterpret_cast<const char*>(transcript.words.data()), transcript.words.size() * sizeof(uint32_t)));
        });
        EXPECT_TRUE(child.Succeeded());
        // A remainder would mean that the output was cut off in the middle of a word.
        EXPECT_EQ(child.output.size() % sizeof(uint32_t), 0u);
        std::vector<uint32_t> words(child.output.size() / sizeof(uint32_t));
        std::memcpy(words.data(), child.output.data(), words.size() * sizeof(uint32_t));
        return words;
    };
    std::vector<uint32_t> fresh = inChild(false);
    std::vector<uint32_t> scattered = inChild(true);
    // Asserted, not just expected, because the checks below read and remove the last words of both
    // lists.
    ASSERT_GT(fresh.size(), 20000u);
    ASSERT_EQ(scattered.size(), fresh.size());
    EXPECT_EQ(fresh.back(), 1u) << "the run on fresh storage saw a failure";
    EXPECT_EQ(scattered.back(), 1u) << "the run after the tear-down saw a failure";
    // Takes off the failure word, which makes the order word the last one.
    fresh.pop_back();
    scattered.pop_back();
    EXPECT_EQ(fresh.back(), 1u) << "fresh records lie in the order they are made";
    EXPECT_EQ(scattered.back(), 1u) << "records after the tear-down lie in the order they are made";
    fresh.pop_back();
    scattered.pop_back();
    // Both marker words are gone, so this compares messages, contact data and poses bit for bit.
    EXPECT_TRUE(fresh == scattered);
}
