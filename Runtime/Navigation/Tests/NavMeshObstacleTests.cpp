// NavMeshObstacle on game objects: construction and reset defaults, stored
// versions and their upgrades, consistency, the derived shape, the change
// bits and the moving / stationary tracking with its version, and the
// world putting non-carving or moving obstacles into the crowd's set.
#include <cmath>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/Fixtures/NavComponentFixtures.h"
#include "Runtime/Navigation/Tests/NavComponentTestSupport.h"
#include "Runtime/Navigation/Tests/NavigationTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The tests share one pattern: make an obstacle, change its transform or settings, call Frame,
// then read the result. The change bits, carve version and moving state are brought up to date by
// Frame, so a read made before it still shows the previous frame.
class NavMeshObstacleTest : public NavComponentTest
{
protected:
    // All obstacles made here share one name, so tests tell them apart by reference or by their
    // place in the world's list, which follows the order of creation.
    NavMeshObstacle& MakeObstacle(const Vector3f& position)
    {
        NavMeshObstacle& obstacle = Add<NavMeshObstacle>(MakeObject("obstacle", position));
        return obstacle;
    }
    // One slot-1 step.
    static void Frame() { NavMeshObstacleHook(); }
};

// A turn about y stored as sine and cosine of half the angle, which keeps the quaternion at unit
// length. A quarter turn gives y = w = 0.7071.
Quaternionf Yaw(float radians) { return Quaternionf(0, std::sin(radians / 2), 0, std::cos(radians / 2)); }

// Compares each component on its own, not the distance between the points. A difference equal to
// the tolerance passes, and a NaN in either vector fails.
bool Near(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}
} // namespace

TEST_F(NavMeshObstacleTest, DefaultsResetAndConsistency)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    EXPECT_EQ(obstacle.GetShape(), NavMeshObstacle::kBox);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(obstacle.GetCarveOnlyStationary());
    EXPECT_FALSE(obstacle.GetCarving());
    EXPECT_EQ(obstacle.GetChangeFlags() & NavMeshObstacle::kShapeChanged, NavMeshObstacle::kShapeChanged);
    // 32 is 0x20, the same bit the velocity message test looks for on the game object.
    EXPECT_EQ(obstacle.CalculateSupportedMessages(), 32u);
    // Reset leaves a half height of 1.0 where the newly added component had 0.5, so the earlier
    // extents have to be checked before this call.
    obstacle.Reset();
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f));

    // SetExtents takes full sizes and GetExtents answers half sizes, so 3 reads back as 1.5. Zero
    // and negative sizes end up at 1e-5, not at zero, and the two negative settings below end up
    // at 0.
    obstacle.SetExtents(Vector3f(0, -2, 3));
    obstacle.SetMoveThreshold(-1.0f);
    obstacle.SetTimeToStationary(-1.0f);
    obstacle.CheckConsistency();
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(1e-5f, 1e-5f, 1.5f));
    EXPECT_EQ(obstacle.GetMoveThreshold(), 0.0f);
    EXPECT_EQ(obstacle.GetTimeToStationary(), 0.0f);
    // The radius writes x and z together, replacing the 1.5 that z held, and is raised to 1e-5
    // without another CheckConsistency. The height is a full size, so 3 is kept as 1.5.
    obstacle.SetRadius(-1.0f);
    obstacle.SetHeight(3.0f);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(1e-5f, 1.5f, 1e-5f));

    // Without renderer bounds the fit takes the shape's defaults.
    obstacle.SetShape(NavMeshObstacle::kCapsule);
    // The sizes set above are gone: changing the shape overwrites the extents, so callers have to
    // set the shape first and the sizes after it.
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f));
    obstacle.SetShape(NavMeshObstacle::kBox);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(obstacle.GetCenter(), Vector3f(0, 0, 0));
}

TEST_F(NavMeshObstacleTest, AnUnknownShapeIsRefusedByTheFitAndBecomesACapsule)
{
    StoredNavComponent stored = MakeStoredNavMeshObstacle(3);
    // The value goes in through the stored data, so it is the loading path that has to replace it
    // with a usable shape, and the load itself must still succeed.
    SetStoredNavField(stored, "m_Shape", 7);
    auto* obstacle = LoadStored<NavMeshObstacle>(MakeNavComponentFile(stored, false, true));
    ASSERT_NE(obstacle, nullptr);
    EXPECT_EQ(obstacle->GetShape(), NavMeshObstacle::kCapsule);
}

TEST_F(NavMeshObstacleTest, StoredVersionsLoadAndUpgradeInEveryFileForm)
{
    for (const NavFileForm& form : kNavFileForms)
    {
        // Shape, carving and carve-only-stationary are all stored with values opposite to those of
        // a newly added obstacle, so a field that was skipped on reading would show.
        StoredNavComponent v3 = MakeStoredNavMeshObstacle(3);
        SetStoredNavField(v3, "m_Shape", 0);
        // Version 3 stores half sizes, so these come back unchanged, unlike values passed to
        // SetExtents.
        SetStoredNavField(v3, "m_Extents", 0.3, 0.9, 0.3);
        SetStoredNavField(v3, "m_MoveThreshold", 0.25);
        SetStoredNavField(v3, "m_Carve", 1);
        SetStoredNavField(v3, "m_CarveOnlyStationary", 0);
        SetStoredNavField(v3, "m_Center", 0, 0.9, 0.1);
        SetStoredNavField(v3, "m_TimeToStationary", 2.0);
        auto* obstacle = LoadStored<NavMeshObstacle>(MakeNavComponentFile(v3, form.bigEndian, form.typeTrees));
        ASSERT_NE(obstacle, nullptr);
        EXPECT_EQ(obstacle->GetShape(), NavMeshObstacle::kCapsule);
        EXPECT_TRUE(Near(obstacle->GetExtents(), Vector3f(0.3f, 0.9f, 0.3f)));
        // 0.25 and 2.0 have exact binary forms and are compared for equality, while 0.3, 0.9 and
        // 0.1 go through Near.
        EXPECT_EQ(obstacle->GetMoveThreshold(), 0.25f);
        EXPECT_TRUE(obstacle->GetCarving());
        EXPECT_FALSE(obstacle->GetCarveOnlyStationary());
        EXPECT_TRUE(Near(obstacle->GetCenter(), Vector3f(0, 0.9f, 0.1f)));
        EXPECT_EQ(obstacle->GetTimeToStationary(), 2.0f);
    }
    // The upgrades read old names, so they need the type tree.
    for (bool bigEndian : {false, true})
    {
        // Version 1 holds a radius and a full height. Height 3 becomes a half height of 1.5, and
        // the centre is lifted by the same 1.5. Carve-only-stationary comes out false, although
        // new obstacles start with it true.
        StoredNavComponent v1 = MakeStoredNavMeshObstacle(1);
        SetStoredNavField(v1, "m_Radius", 0.4);
        SetStoredNavField(v1, "m_Height", 3.0);
        auto* old = LoadStored<NavMeshObstacle>(MakeNavComponentFile(v1, bigEndian, true));
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(old->GetShape(), NavMeshObstacle::kCapsule);
        EXPECT_TRUE(Near(old->GetExtents(), Vector3f(0.4f, 1.5f, 0.4f)));
        EXPECT_NEAR(old->GetCenter().y, 1.5f, 1e-6f);
        EXPECT_FALSE(old->GetCarveOnlyStationary());

        StoredNavComponent box = MakeStoredNavMeshObstacle(2);
        // A version 2 box stores full sizes, so all three axes are halved: 2, 4, 6 become 1, 2, 3.
        SetStoredNavField(box, "m_Size", 2, 4, 6);
        auto* v2box = LoadStored<NavMeshObstacle>(MakeNavComponentFile(box, bigEndian, true));
        ASSERT_NE(v2box, nullptr);
        EXPECT_TRUE(Near(v2box->GetExtents(), Vector3f(1, 2, 3)));
        EXPECT_FALSE(v2box->GetCarveOnlyStationary());
        StoredNavComponent capsule = MakeStoredNavMeshObstacle(2);
        SetStoredNavField(capsule, "m_Shape", 0);
        // For a version 2 capsule only the height is halved, 4 to 2. The 0.5 in x and z is already
        // a radius and must stay as it is. The centre rises by the half height.
        SetStoredNavField(capsule, "m_Size", 0.5, 4, 0.5);
        auto* v2capsule = LoadStored<NavMeshObstacle>(MakeNavComponentFile(capsule, bigEndian, true));
        ASSERT_NE(v2capsule, nullptr);
        EXPECT_TRUE(Near(v2capsule->GetExtents(), Vector3f(0.5f, 2, 0.5f)));
        EXPECT_NEAR(v2capsule->GetCenter().y, 2.0f, 1e-6f);
    }
}

TEST_F(NavMeshObstacleTest, ScaledExtentsCentreAndCarveShape)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(1, 2, 3));
    Transform& transform = *obstacle.GetGameObject().QueryComponentTransform();
    transform.SetLocalScale(Vector3f(2, -3, 4));
    // The half size of 0.5 is multiplied by the magnitude of each scale: 0.5 * 2, 0.5 * 3 and 0.5
    // * 4 give 1, 1.5 and 2. The negative y scale must not produce a negative extent.
    obstacle.SetExtents(Vector3f(1, 1, 1));
    obstacle.SetCenter(Vector3f(0, 1, 0));
    EXPECT_TRUE(Near(obstacle.GetScaledExtents(), Vector3f(1, 1.5f, 2)));
    // A new shape is fitted afresh.
    obstacle.SetShape(NavMeshObstacle::kCapsule);
    EXPECT_EQ(obstacle.GetCenter(), Vector3f(0, 0, 0));
    // The fit has cleared the centre, so the offset is set again for the world centre check
    // further down.
    obstacle.SetCenter(Vector3f(0, 1, 0));
    // Radius 0.5 and height 2 give local half sizes of 0.5, 1, 0.5. Under the scale 2, -3, 4 the
    // radius becomes 0.5 * 4 = 2 and the half height 1 * 3 = 3.
    obstacle.SetRadius(0.5f);
    obstacle.SetHeight(2.0f);
    // The radius scales by the larger horizontal scale.
    EXPECT_TRUE(Near(obstacle.GetScaledExtents(), Vector3f(2, 3, 2)));
    // Back at unit scale the centre is the position 1, 2, 3 plus the offset 0, 1, 0. The turn
    // about y leaves that offset alone, so the result is 1, 3, 3.
    transform.SetLocalScale(Vector3f(1, 1, 1));
    transform.SetRotation(Yaw(3.14159265f / 2));
    Vector3f centre, axes[3];
    obstacle.GetWorldCenterAndAxes(centre, axes);
    EXPECT_TRUE(Near(centre, Vector3f(1, 3, 3), 1e-4f));
    // Turned a quarter about y: local x points along world -z.
    EXPECT_TRUE(Near(axes[0], Vector3f(0, 0, -1), 1e-4f));
    EXPECT_TRUE(Near(axes[1], Vector3f(0, 1, 0), 1e-4f));
    const CarveShape shape = obstacle.GetCarveShape();
    EXPECT_EQ(shape.kind, kCarveShapeCapsule);
    EXPECT_TRUE(Near(shape.centre, Vector3f(1, 3, 3), 1e-4f));
    EXPECT_TRUE(Near(shape.xAxis, Vector3f(0, 0, -1), 1e-4f));
    // The bounds are in world space: centre 1, 3, 3 minus and plus the radius 0.5 across and the
    // half height 1 upwards.
    EXPECT_TRUE(Near(shape.bounds.m_Min, Vector3f(0.5f, 2, 2.5f), 1e-4f));
    EXPECT_TRUE(Near(shape.bounds.m_Max, Vector3f(1.5f, 4, 3.5f), 1e-4f));
}

TEST_F(NavMeshObstacleTest, MovingAndStationaryTracking)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    Transform& transform = *obstacle.GetGameObject().QueryComponentTransform();
    // An eighth of a second is exact in binary, so four frames add up to exactly 0.5 and the
    // comparison with the stationary time carries no rounding.
    TimeManagerTestAccess::SetDeltaTime(*m_Time, 0.125f);
    // A new obstacle starts with its shape bit set. The first frame uses that up, which raises the
    // version to 1 and clears the bits without counting as a move.
    Frame();
    const int first = obstacle.GetCarveVersion();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(obstacle.GetChangeFlags(), 0u);
    EXPECT_FALSE(obstacle.IsMoving());
    // Below the threshold: nothing.
    transform.SetPosition(Vector3f(0.05f, 0, 0));
    Frame();
    EXPECT_FALSE(obstacle.IsMoving());
    EXPECT_EQ(obstacle.GetCarveVersion(), first);
    transform.SetPosition(Vector3f(0.2f, 0, 0));
    Frame();
    EXPECT_TRUE(obstacle.IsMoving());
    EXPECT_EQ(obstacle.GetCarveVersion(), first + 1);
    // Still: stationary once more than 0.5 s went by without a move above
    // 0.01 from the snapshot.
    int frames = 0;
    while (obstacle.IsMoving() && frames < 100)
    {
        // Five steps of 0.001 add up to 0.005, under the 0.01 that would restart the timer. The
        // limit of 100 frames ends the loop if the obstacle never settles.
        transform.SetPosition(transform.GetPosition() + Vector3f(0.001f, 0, 0));
        Frame();
        ++frames;
    }
    // Four frames reach exactly 0.5, which is not more than 0.5, so the fifth one, at 0.625, ends
    // the movement.
    EXPECT_EQ(frames, 5);
    // The version rises once when movement starts and once more when it ends, but not for the
    // frames in between.
    EXPECT_EQ(obstacle.GetCarveVersion(), first + 2);
    // A move above the small threshold while moving restarts the timer.
    transform.SetPosition(Vector3f(1, 0, 0));
    Frame();
    ASSERT_TRUE(obstacle.IsMoving());
    // Two still frames let the timer run, so the zero checked at the end comes from a restart.
    Frame();
    Frame();
    // The same 0.05 was ignored while the obstacle stood still; once it is moving, the smaller
    // limit of 0.01 applies.
    transform.SetPosition(Vector3f(1.05f, 0, 0));
    Frame();
    EXPECT_EQ(obstacle.GetStationaryTimer(), 0.0f);
}

TEST_F(NavMeshObstacleTest, ThresholdsRotationAndScaleCountAsMoves)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    Transform& transform = *obstacle.GetGameObject().QueryComponentTransform();
    // A full size of 2 is a half size of 1 on each axis, which gives the squared length of 3 used
    // below.
    obstacle.SetExtents(Vector3f(2, 2, 2));
    obstacle.SetCarveOnlyStationary(false);
    obstacle.SetMoveThreshold(0.3f);
    Frame();
    const int version = obstacle.GetCarveVersion();
    // |s|^2 3 * |e|^2 3 * 0.2^2 = 0.36 > 0.09.
    transform.SetRotation(Yaw(0.2f));
    EXPECT_TRUE(obstacle.HasMoved(0.3f));
    // 0.7 squared is 0.49, above 0.36. HasMoved only asks: the frame that follows still finds the
    // turn and raises the version.
    EXPECT_FALSE(obstacle.HasMoved(0.7f));
    Frame();
    EXPECT_EQ(obstacle.GetCarveVersion(), version + 1);
    // Without carve-only-stationary it never counts as moving.
    EXPECT_FALSE(obstacle.IsMoving());
    // A change of scale counts as a move with the position unchanged, and the two thresholds place
    // its size between 0.1 and 0.2.
    transform.SetLocalScale(Vector3f(1.1f, 1, 1));
    EXPECT_TRUE(obstacle.HasMoved(0.1f));
    EXPECT_FALSE(obstacle.HasMoved(0.2f));
    // A threshold of zero behaves as 1e-5.
    obstacle.SetMoveThreshold(0.0f);
    // This frame takes in the pending scale change, so the count read next starts from a settled
    // state.
    Frame();
    const int at = obstacle.GetCarveVersion();
    transform.SetPosition(Vector3f(2e-5f, 0, 0));
    Frame();
    EXPECT_EQ(obstacle.GetCarveVersion(), at + 1);
    // The distance is measured from the last accepted position, 2e-5, so this step is only 0.5e-5
    // and stays below the limit. Measured from the origin it would have counted.
    transform.SetPosition(Vector3f(2.5e-5f, 0, 0));
    Frame();
    EXPECT_EQ(obstacle.GetCarveVersion(), at + 1);
}

TEST_F(NavMeshObstacleTest, TheWorldPutsNonCarvingAndMovingObstaclesIntoTheCrowdsSet)
{
    LoadFloor();
    NavMeshObstacle& box = MakeObstacle(Vector3f(4, 0, 4));
    box.SetVelocity(Vector3f(1, 0, 0));
    NavMeshObstacle& carving = MakeObstacle(Vector3f(8, 0, 8));
    carving.SetShape(NavMeshObstacle::kCapsule);
    carving.SetCarving(true);
    Frame();
    // Entries follow the order of registration: 0 is the box, 1 the carving capsule. The reference
    // is kept across frames, so later reads see the updated handles.
    const auto& entries = World().GetObstacles();
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_NE(entries[0].crowdHandle, -1);
    const CrowdObstacle* inCrowd = TheCrowd()->GetObstacle(entries[0].crowdHandle);
    ASSERT_NE(inCrowd, nullptr);
    EXPECT_EQ(inCrowd->pos[0], 4.0f);
    EXPECT_EQ(inCrowd->vel[0], 1.0f);
    EXPECT_EQ(inCrowd->extents[1], 0.5f);
    // An obstacle that carves and stands still gets no crowd slot, and -1 marks that.
    EXPECT_EQ(entries[1].crowdHandle, -1);
    // Starting to move, the carving obstacle joins the set in the same frame.
    carving.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(9, 0, 8));
    Frame();
    ASSERT_TRUE(carving.IsMoving());
    ASSERT_NE(entries[1].crowdHandle, -1);
    EXPECT_EQ(TheCrowd()->GetObstacle(entries[1].crowdHandle)->pos[0], 9.0f);
    // Switching carving on takes the other out.
    const CrowdHandle boxSlot = entries[0].crowdHandle;
    box.SetCarving(true);
    Frame();
    EXPECT_EQ(entries[0].crowdHandle, -1);
    EXPECT_FALSE(TheCrowd()->IsObstacleHandle(boxSlot));
}

TEST_F(NavMeshObstacleTest, AnAgentSteersAroundAnObstacleInItsWay)
{
    LoadFloor();
    // The obstacle lies on the straight line from the agent to its goal and does not carve, so the
    // detour has to come from steering.
    NavMeshObstacle& wall = MakeObstacle(Vector3f(8, 0, 2));
    wall.SetExtents(Vector3f(1.5f, 2, 1.5f));
    NavMeshAgent& agent = MakeAgent("walker", Vector3f(2, 0, 2));
    ASSERT_TRUE(agent.SetDestination(Vector3f(14, 0, 2)));
    float closest = 1e9f;
    const int frames = RunFramesUntil(
        [&] {
            const Vector3f p = agent.GetTransform().GetPosition();
            // The larger of the two axis distances measures against a square: it is 0.75 on the
            // border of the box and less inside. The predicate records the minimum each time it is
            // called.
            closest = std::min(closest, std::max(std::fabs(p.x - 8.0f), std::fabs(p.z - 2.0f)));
            return std::hypot(p.x - 14.0f, p.z - 2.0f) < 0.2f;
        },
        3000);
    EXPECT_GT(frames, 0);
    // Never inside the box's half size of 0.75.
    EXPECT_GT(closest, 0.75f);
}

TEST_F(NavMeshObstacleTest, DestroyingObstaclesInTheCrowdsSetLeavesNothingBehind)
{
    LoadFloor();
    // The first round destroys the whole game object of a, the second only its component. Both
    // ways have to unregister it.
    for (int order = 0; order < 2; ++order)
    {
        NavMeshObstacle& a = MakeObstacle(Vector3f(3, 0, 3));
        NavMeshObstacle& b = MakeObstacle(Vector3f(5, 0, 3));
        Frame();
        // The handles are copied while both entries exist, since the entries are gone by the time
        // they are checked.
        const CrowdHandle slots[2] = {World().GetObstacles()[0].crowdHandle, World().GetObstacles()[1].crowdHandle};
        if (order == 0)
            DestroyObjectHighLevel(&a.GetGameObject());
        else
            DestroyObjectHighLevel(&a);
        // With the entry at index 0 removed, b takes its place and its own stored index has to
        // follow.
        EXPECT_EQ(b.GetRegistrationIndex(), 0);
        DestroyObjectHighLevel(&b.GetGameObject());
        EXPECT_TRUE(World().GetObstacles().empty());
        EXPECT_FALSE(TheCrowd()->IsObstacleHandle(slots[0]));
        EXPECT_FALSE(TheCrowd()->IsObstacleHandle(slots[1]));
    }
}

TEST_F(NavMeshObstacleTest, TheObstacleAsksForAndTakesItsBodysVelocity)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    Velka::GameObject& go = obstacle.GetGameObject();
    EXPECT_EQ(go.GetSupportedMessages() & 0x20u, 0x20u);
    const Vector3f velocity(1.5f, 0, -2);
    MessageData data;
    // The message carries the address of the local vector, so that vector has to stay alive until
    // the send returns.
    data.SetPointer(&velocity, kDidVelocityChange.m_DataType);
    go.SendMessageAny(kDidVelocityChange, data);
    EXPECT_EQ(obstacle.GetVelocity(), velocity);
}

TEST_F(NavMeshObstacleTest, ComponentsOutlivingTheWorldHoldNoRegistration)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    NavMeshAgent& agent = MakeAgent("agent", Vector3f(1, 0, 1));
    ASSERT_EQ(obstacle.GetRegistrationIndex(), 0);
    // The world goes first while both components live on, so it has to clear their indices itself.
    DestroyNavMeshWorld();
    EXPECT_EQ(obstacle.GetRegistrationIndex(), -1);
    EXPECT_EQ(agent.GetRegistrationIndex(), -1);
    CreateNavMeshWorld();
    // The new obstacle takes index 0, the one the old obstacle had. A stale index would make the
    // old one's destruction remove this entry.
    NavMeshObstacle& other = MakeObstacle(Vector3f(2, 0, 0));
    // Going, the old ones take nothing of the new world with them.
    DestroyObjectHighLevel(&obstacle.GetGameObject());
    DestroyObjectHighLevel(&agent.GetGameObject());
    ASSERT_EQ(World().GetObstacles().size(), 1u);
    EXPECT_EQ(World().GetObstacles()[0].obstacle, &other);
}
