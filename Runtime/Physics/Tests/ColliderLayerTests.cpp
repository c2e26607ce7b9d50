// A collider's layer as the physics scene sees it, whether the game object
// had it before the collider was made or moved to it afterwards: the layer
// masks of every query kind, the layer rows of body sweeps, and the layer
// matrix deciding contacts and triggers (pairs already touching included).
#include <algorithm>
#include <functional>
#include <limits>

#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"

// Named: the unity build shares one translation unit between test files.
namespace colliderlayer
{
namespace
{
constexpr float kUnbounded = std::numeric_limits<float>::infinity();
constexpr int kMoverLayer = 2;

using Lines = std::vector<std::string>;

std::string NameOf(const Collider* c) { return c != nullptr ? c->GetGameObject().GetName() : "none"; }

bool Lists(const std::vector<RaycastHit>& hits, const char* name)
{
    return std::any_of(hits.begin(), hits.end(), [&](const RaycastHit& h) { return NameOf(h.collider) == name; });
}

class ColliderLayerTest : public PhysicsWorldTest
{
protected:
    // Whether each query kind, given the mask, finds the box "Target" at
    // (0, 0, 5) (side 2) with rays and casts along +z from the origin.
    struct QueryKind
    {
        const char* name;
        std::function<bool(uint32_t mask)> finds;
    };
    std::vector<QueryKind> QueryKinds()
    {
        PhysicsQueries& q = GetPhysicsQueries();
        const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
        const Vector3f p1(-0.5f, 0, 0), p2(0.5f, 0, 0), forward(0, 0, 1);
        return {
            {"Raycast",
             [&q, ray](uint32_t mask) {
                 RaycastHit hit;
                 return q.Raycast(ray, kUnbounded, hit, mask, 0) && NameOf(hit.collider) == "Target";
             }},
            {"RaycastAny", [&q, ray](uint32_t mask) { return q.RaycastAny(ray, kUnbounded, mask, 0); }},
            {"RaycastAll", [&q, ray](uint32_t mask) { return Lists(q.RaycastAll(ray, kUnbounded, mask, 0), "Target"); }},
            {"CapsuleCast",
             [&q, p1, p2, forward](uint32_t mask) {
                 RaycastHit hit;
                 return q.CapsuleCast(p1, p2, 0.5f, forward, kUnbounded, hit, mask, 0) && NameOf(hit.collider) == "Target";
             }},
            {"CapsuleCastAll",
             [&q, p1, p2, forward](uint32_t mask) {
                 return Lists(q.CapsuleCastAll(p1, p2, 0.5f, forward, kUnbounded, mask, 0), "Target");
             }},
            {"CheckSphere", [&q](uint32_t mask) { return q.CheckSphere(Vector3f(0, 0, 5), 0.1f, mask, 0); }},
            {"CheckCapsule", [&q](uint32_t mask) { return q.CheckCapsule(Vector3f(0, 0, 4.8f), Vector3f(0, 0, 5.2f), 0.1f, mask, 0); }},
            {"OverlapSphere",
             [&q](uint32_t mask) {
                 const std::vector<Collider*>& found = q.OverlapSphere(Vector3f(0, 0, 5), 0.1f, mask, 0);
                 return found.size() == 1 && NameOf(found[0]) == "Target";
             }},
            {"BatchedRaycast",
             [](uint32_t mask) {
                 const BatchedRaycast rays[] = {{0, {0, 0, 0}, {0, 0, 10}}};
                 BatchedRaycastResult result;
                 return PhysicsQueries::BatchedRaycast(rays, 1, &result, mask, false, 0) == 1;
             }},
            // A body's sweep takes its layer's row of the layer matrix as
            // the mask: the row is made the mask first.
            {"SweepTest",
             [this, &q, forward](uint32_t mask) {
                 SetMoverRow(mask);
                 RaycastHit hit;
                 return q.SweepTest(*m_Mover->GetActor(), forward, kUnbounded, hit, kMoverLayer, 0) && NameOf(hit.collider) == "Target";
             }},
            {"SweepTestAll",
             [this, &q, forward](uint32_t mask) {
                 SetMoverRow(mask);
                 return Lists(q.SweepTestAll(*m_Mover->GetActor(), forward, kUnbounded, kMoverLayer, 0), "Target");
             }},
        };
    }
    // A floating body behind the origin that sweeps towards the target.
    void MakeMover()
    {
        Velka::GameObject& mover = MakeObject("Mover", Vector3f(0, 0, -3), kMoverLayer);
        AddBox(mover, Vector3f(1, 1, 1));
        m_Mover = &AddFloatingBody(mover);
    }
    void SetMoverRow(uint32_t mask)
    {
        for (int layer = 0; layer < 32; ++layer)
            m_Manager->IgnoreLayerCollision(kMoverLayer, layer, ((mask >> layer) & 1u) == 0);
    }

    Rigidbody* m_Mover = nullptr;
};
} // namespace

TEST_F(ColliderLayerTest, EveryQueryKindMasksTheLayerTheGameObjectIsOnNow)
{
    struct Case
    {
        const char* what;
        int createdOn;            // the game object's layer when its collider is made
        std::vector<int> movedTo; // layers it moves to afterwards, in order
        bool onBody;
        bool whileDisabled; // the moves happen while the collider is off
        int expectedLayer;
    };
    const Case cases[] = {
        {"on layer 8 before the collider", 8, {}, false, false, 8},
        {"moved to layer 8 after the collider", 0, {8}, false, false, 8},
        {"moved twice", 0, {8, 3}, false, false, 3},
        {"moved back to layer 0", 8, {0}, false, false, 0},
        {"a body's collider moved to layer 8", 0, {8}, true, false, 8},
        {"moved while disabled, then enabled", 0, {8}, false, true, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MakeMover();
        Velka::GameObject& target = MakeObject("Target", Vector3f(0, 0, 5), c.createdOn);
        BoxCollider& box = AddBox(target, Vector3f(2, 2, 2));
        if (c.onBody)
            AddFloatingBody(target);
        if (c.whileDisabled)
        {
            box.SetEnabled(false);
            box.Cleanup();
        }
        for (int layer : c.movedTo)
            target.SetLayer(layer);
        if (c.whileDisabled)
        {
            box.SetEnabled(true);
            box.CreateIfNeeded();
        }
        ASSERT_NE(box.GetShape(), nullptr);
        const uint32_t own = 1u << c.expectedLayer;
        for (const QueryKind& kind : QueryKinds())
        {
            SCOPED_TRACE(kind.name);
            EXPECT_TRUE(kind.finds(own | (1u << kMoverLayer)));
            EXPECT_TRUE(kind.finds(~0u));
            EXPECT_FALSE(kind.finds(~own));
        }
        SetMoverRow(~0u);
        DestroyObjectHighLevel(&target);
        DestroyObjectHighLevel(&m_Mover->GetGameObject());
    }
}

TEST_F(ColliderLayerTest, ContactsAndTriggersFollowTheLayerMatrixForTheLayerNow)
{
    // A ball body falls through a trigger zone onto a ground box; layers 8
    // and 9 ignore each other.
    struct Case
    {
        const char* what;
        int ballCreatedOn, ballMovedTo; // -1: not moved
        int groundCreatedOn, groundMovedTo;
        bool collides;
    };
    const Case cases[] = {
        {"ball on 8 from the start", 8, -1, 9, -1, false},
        {"ball moved to 8", 0, 8, 9, -1, false},
        {"ball moved from 8 to 0", 8, 0, 9, -1, true},
        {"ground and zone moved to 9", 8, -1, 0, 9, false},
        {"ground and zone moved from 9 to 0", 8, -1, 9, 0, true},
        {"both on 0", 0, -1, 0, -1, true},
    };
    const std::set<std::string> messages = {"OnTriggerEnter", "OnTriggerExit", "OnCollisionEnter"};
    m_Manager->IgnoreLayerCollision(8, 9, true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Velka::GameObject& zone = MakeObject("Zone", Vector3f(0, 0, 0), c.groundCreatedOn);
        AddBox(zone, Vector3f(2, 2, 2), true);
        AddScript(zone, 0, messages);
        Velka::GameObject& ground = MakeObject("Ground", Vector3f(0, -3, 0), c.groundCreatedOn);
        AddBox(ground, Vector3f(10, 1, 10));
        AddScript(ground, kHandlesCollisionEnterExit, messages);
        Velka::GameObject& ball = MakeObject("Ball", Vector3f(0, 2, 0), c.ballCreatedOn);
        Add<SphereCollider>(ball);
        Rigidbody& body = Add<Rigidbody>(ball);
        AddScript(ball, kHandlesCollisionEnterExit, messages);
        if (c.ballMovedTo >= 0)
            ball.SetLayer(c.ballMovedTo);
        if (c.groundMovedTo >= 0)
        {
            zone.SetLayer(c.groundMovedTo);
            ground.SetLayer(c.groundMovedTo);
        }
        g_PhysicsMessages.clear();
        for (int i = 0; i < 80; ++i)
            ASSERT_TRUE(Step());
        if (c.collides)
        {
            // Which side of the collision hears first follows the pair's
            // order in the scene: compared as a set.
            Lines journal = Journal();
            std::sort(journal.begin(), journal.end());
            EXPECT_EQ(journal, (Lines{"Ball OnCollisionEnter Ground", "Ball OnTriggerEnter Zone", "Ball OnTriggerExit Zone",
                                      "Ground OnCollisionEnter Ball", "Zone OnTriggerEnter Ball", "Zone OnTriggerExit Ball"}));
            EXPECT_NEAR(body.GetPosition().y, -2.0f, 0.05f);
        }
        else
        {
            EXPECT_EQ(Journal(), Lines{});
            EXPECT_LT(body.GetPosition().y, -3.0f);
        }
        DestroyObjectHighLevel(&zone);
        DestroyObjectHighLevel(&ground);
        DestroyObjectHighLevel(&ball);
    }
}

TEST_F(ColliderLayerTest, APairAlreadyTouchingPartsWhenOneSideMovesToAnIgnoredLayer)
{
    m_Manager->IgnoreLayerCollision(8, 9, true);
    Velka::GameObject& ground = MakeObject("Ground", Vector3f(0, -3, 0), 9);
    AddBox(ground, Vector3f(10, 1, 10));
    Velka::GameObject& ball = MakeObject("Ball", Vector3f(0, -2, 0));
    Add<SphereCollider>(ball);
    Rigidbody& body = Add<Rigidbody>(ball);
    AddScript(ball, kHandlesCollisionEnterExit, {"OnCollisionEnter", "OnCollisionExit"});
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(Step());
    ASSERT_EQ(Journal(), Lines{"Ball OnCollisionEnter Ground"});
    EXPECT_NEAR(body.GetPosition().y, -2.0f, 0.05f);
    g_PhysicsMessages.clear();
    ball.SetLayer(8);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(Step());
    EXPECT_EQ(Journal(), Lines{"Ball OnCollisionExit Ground"});
    EXPECT_LT(body.GetPosition().y, -3.0f);
}
} // namespace colliderlayer
