// Capsule controllers through the layer: walls slid along, steps climbed up
// to the step offset, slopes refused or climbed by the slope limit, ground
// and ceiling flags, hits reported, and refused moves.
#include "External/PhysX/PxCharacter.h"
#include "External/PhysX/Tests/PhysXLayerWorld.h"

#include <cmath>

// Inside the layer's namespace so its names need no qualification.
namespace physx
{
namespace charactertests
{
namespace
{
// Keeps a copy of each shape and controller report, so a test can look at them after the moves
// have returned. Make hands its address to each controller, so it must outlive them: it is a
// fixture member, and TearDown releases the manager before the fixture is destroyed.
class Hits : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override { shapes.push_back(hit); }
    void onControllerHit(const PxControllersHit& hit) override { controllers.push_back(hit); }
    void onObstacleHit(const PxControllerObstacleHit&) override {}
    std::vector<PxControllerShapeHit> shapes;
    std::vector<PxControllersHit> controllers;
};

constexpr PxReal kRadius = 0.5f, kHeight = 1.0f, kSkin = 0.05f;

class PhysXCharacter : public physxtest::LayerWorld
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, as the manager is created on its scene.
        LayerWorld::SetUp();
        manager = PxCreateControllerManager(*scene);
        // The ground: its top at y = 0.
        AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(50, 0.5f, 50));
    }
    void TearDown() override
    {
        // The manager was created on the scene, so it goes before the base class tears that down.
        manager->release();
        LayerWorld::TearDown();
    }
    // Standing on the ground at x, z.
    PxController* Make(PxReal x, PxReal z, PxReal stepOffset = 0.3f, PxReal slopeDegrees = 45.0f)
    {
        PxCapsuleControllerDesc desc;
        desc.radius = kRadius;
        desc.height = kHeight;
        desc.stepOffset = stepOffset;
        // The limit is the cosine of the angle, so a steeper limit is a smaller number: 45 degrees
        // gives about 0.707 and 60 degrees gives 0.5.
        desc.slopeLimit = std::cos(slopeDegrees / 180.0f * 3.1415927f);
        desc.contactOffset = kSkin;
        desc.material = material;
        desc.reportCallback = &hits;
        // The centre starts at 0.5 + 0.5 + 0.05 = 1.05, which leaves the foot one skin above the
        // ground instead of touching it.
        desc.position = PxExtendedVec3(x, kRadius + kHeight * 0.5f + kSkin, z);
        PxController* c = manager->createController(desc);
        EXPECT_NE(c, nullptr);
        return c;
    }
    // Moves in frames of 0.02 s with a small constant downward speed of 0.1962 that does not build
    // up, about 0.004 per frame. The flags are those of the last frame only, and 0 when frames is
    // 0.
    PxControllerCollisionFlags Walk(PxController& c, const PxVec3& velocity, int frames)
    {
        PxControllerCollisionFlags flags = 0;
        for (int i = 0; i < frames; ++i)
            flags = c.move((velocity + PxVec3(0, -9.81f * 0.02f, 0)) * 0.02f, 0.001f, 0.02f, PxControllerFilters());
        return flags;
    }
    // A controller resting on the ground gives kSkin here, not 0.
    PxReal FootY(const PxController& c) const { return PxReal(c.getPosition().y) - kRadius - kHeight * 0.5f; }

    PxControllerManager* manager = nullptr;
    Hits hits;
};

TEST_F(PhysXCharacter, AControllerOnTheGroundIsGroundedAndStays)
{
    PxController* c = Make(0, 0);
    const PxControllerCollisionFlags flags = Walk(*c, PxVec3(0, 0, 0), 20);
    // Compared for equality, so a stray side or up bit fails the test as well.
    EXPECT_EQ(flags, PxU32(PxControllerCollisionFlag::eCOLLISION_DOWN));
    EXPECT_NEAR(FootY(*c), kSkin, 2e-3f);
    EXPECT_EQ(manager->getNbControllers(), 1u);
    EXPECT_EQ(manager->findController(c->getActor()), c);
}

TEST_F(PhysXCharacter, WalkingIntoAWallSlidesAlongIt)
{
    // A wall whose face is at x = 2.
    PxRigidStatic* wall = AddStaticBox(PxVec3(2.5f, 2, 0), PxVec3(0.5f, 2, 10));
    PxController* c = Make(0, 0);
    PxControllerCollisionFlags flags = 0;
    // One frame per call, because Walk returns only its last frame's flags and a side contact in
    // any frame should count. Unhindered, 50 frames at 3 per second would reach x = 3; the wall
    // holds the centre at 2 - 0.5 - 0.05 = 1.45.
    for (int i = 0; i < 50; ++i)
        flags |= Walk(*c, PxVec3(3, 0, 1), 1);
    EXPECT_NE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES, 0u);
    EXPECT_NEAR(PxReal(c->getPosition().x), 2.0f - kRadius - kSkin, 5e-3f);
    EXPECT_NEAR(PxReal(c->getPosition().z), 1.0f, 5e-3f) << "the along-wall part is kept whole";
    bool wallHit = false;
    // The ground may be reported too, so the hits are picked out by actor. The normal points from
    // the wall back to the controller, along -x.
    for (const PxControllerShapeHit& h : hits.shapes)
        if (h.actor == wall)
        {
            wallHit = true;
            EXPECT_NEAR(h.worldNormal.x, -1.0f, 1e-3f);
        }
    EXPECT_TRUE(wallHit);
}

TEST_F(PhysXCharacter, StepsUpToTheStepOffsetAreClimbed)
{
    struct Case
    {
        PxReal step;
        bool climbed;
    };
    // One step on each side of the 0.4 offset given to Make below.
    const Case cases[] = {{0.3f, true}, {0.5f, false}};
    PxReal z = 0;
    for (const Case& k : cases)
    {
        // The box spans x = 2 to 4 with its top at k.step. Walking 100 frames at 2 per second
        // covers 4, enough to end on top if the step is climbed.
        AddStaticBox(PxVec3(3, k.step * 0.5f, z), PxVec3(1, k.step * 0.5f, 1));
        PxController* c = Make(0, z, 0.4f);
        Walk(*c, PxVec3(2, 0, 0), 100);
        if (k.climbed)
        {
            EXPECT_NEAR(FootY(*c), k.step + kSkin, 5e-3f) << k.step;
            EXPECT_GT(PxReal(c->getPosition().x), 2.5f) << k.step;
        }
        else
        {
            EXPECT_NEAR(FootY(*c), kSkin, 5e-3f) << k.step;
            EXPECT_LT(PxReal(c->getPosition().x), 2.0f - 0.2f) << k.step << ": held at the step's face";
        }
        // Moves the next case 10 along z, clear of the box and controller left by this one.
        z += 10;
    }
}

TEST_F(PhysXCharacter, ASlopeSteeperThanTheLimitIsRefusedAndAGentlerOneClimbed)
{
    struct Case
    {
        PxReal limit;
        bool climbed;
    };
    // The ramp's 50 degrees lie between the two limits: its cosine, about 0.643, is below 0.707
    // and above 0.5.
    const Case cases[] = {{45.0f, false}, {60.0f, true}};
    PxReal z = 0;
    const PxReal angle = 50.0f / 180.0f * 3.1415927f;
    for (const Case& k : cases)
    {
        // A 50° ramp rising along +x from x = 2.
        const PxReal half = 3.0f;
        // Turning the box about z by a positive angle lifts its +x end. The height, 3 sin 50 - 0.5
        // cos 50, or about 1.98, puts the lower edge of its top face at y = 0.
        PxRigidStatic* ramp = physics->createRigidStatic(PxTransform(
            PxVec3(2 + half * std::cos(angle), half * std::sin(angle) - 0.5f * std::cos(angle), z), PxQuat(angle, PxVec3(0, 0, 1))));
        ramp->createShape(PxBoxGeometry(half, 0.5f, 1.5f), *material);
        scene->addActor(*ramp);
        actors.push_back(ramp);
        PxController* c = Make(0, z, 0.3f, k.limit);
        Walk(*c, PxVec3(2, 0, 0), 150);
        // The lower bound of 0.4 leaves room for a rise by the 0.3 step offset plus the 0.05 skin,
        // which is not a climb.
        if (k.climbed)
            EXPECT_GT(FootY(*c), 1.0f) << k.limit;
        else
            EXPECT_LT(FootY(*c), 0.4f) << k.limit;
        z += 10;
    }
}

TEST_F(PhysXCharacter, ACeilingStopsAJumpAndFlagsIt)
{
    AddStaticBox(PxVec3(0, 3, 0), PxVec3(5, 0.5f, 5));
    PxController* c = Make(0, 0);
    // Calls move directly, since Walk would add its downward part. The top starts at 2.05 and the
    // ceiling's underside is at 2.5, so only 0.4 of the 2 asked for is travelled.
    const PxControllerCollisionFlags flags = c->move(PxVec3(0, 2, 0), 0.001f, 0.02f, PxControllerFilters());
    EXPECT_EQ(flags, PxU32(PxControllerCollisionFlag::eCOLLISION_UP));
    EXPECT_NEAR(PxReal(c->getPosition().y) + kRadius + kHeight * 0.5f, 2.5f - kSkin, 2e-3f);
}

TEST_F(PhysXCharacter, ControllersHitEachOtherAndTheFilterCanLetThemPass)
{
    PxController* a = Make(0, 0);
    PxController* b = Make(3, 0);
    Walk(*a, PxVec3(5, 0, 0), 30);
    // The walk would cover 3.0, but a stops at 3 - 1 - 0.05 = 1.95: two radii and a single skin
    // apart, not two.
    EXPECT_NEAR(PxReal(a->getPosition().x), 3.0f - 2 * kRadius - kSkin, 5e-3f);
    ASSERT_FALSE(hits.controllers.empty());
    EXPECT_EQ(hits.controllers[0].other, b);
    struct Pass : PxControllerFilterCallback
    {
        // Returning false lets the pair pass through each other.
        bool filter(const PxController&, const PxController&) override { return false; }
    } pass;
    PxControllerFilters filters;
    filters.mCCTFilterCallback = &pass;
    // Thirty moves of 0.1 carry a from 1.95 to about 4.95, beyond b at x = 3.
    for (int i = 0; i < 30; ++i)
        a->move(PxVec3(0.1f, -0.004f, 0), 0.001f, 0.02f, filters);
    EXPECT_GT(PxReal(a->getPosition().x), 4.0f);
}

TEST_F(PhysXCharacter, MovesThatAreNotFiniteOrHugeMoveNothingAndAreReportedOnce)
{
    PxController* c = Make(0, 0);
    const PxExtendedVec3 before = c->getPosition();
    const size_t errorsBefore = errors.count();
    // Both refused moves return no flags and each adds to the refused count, but the error count
    // rises by one for the two together.
    EXPECT_EQ(c->move(PxVec3(std::nanf(""), 0, 0), 0.001f, 0.02f, PxControllerFilters()), 0u);
    EXPECT_EQ(c->move(PxVec3(1e7f, 0, 0), 0.001f, 0.02f, PxControllerFilters()), 0u);
    EXPECT_EQ(c->getPosition().x, before.x);
    EXPECT_EQ(c->getRefusedCallCount(), 2u);
    EXPECT_EQ(errors.count(), errorsBefore + 1);
    // The step offset is what breaks this description: 2 * 0.5 + 1.0 = 2.0 is less than 5.
    PxCapsuleControllerDesc bad;
    bad.radius = 0.5f;
    bad.height = 1.0f;
    bad.material = material;
    bad.stepOffset = 5.0f; // above 2 r + h
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(manager->createController(bad), nullptr);
}
} // namespace
} // namespace charactertests
} // namespace physx
