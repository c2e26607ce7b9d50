// Scene steps through the layer: integration, gravity, filtering, contact
// and trigger reports, materials, tasks and refused values.
#include "External/PhysX/Tests/PhysXLayerWorld.h"

#include "External/PhysX/PxBulletInternal.h"
#include "External/PhysX/PxSceneQuery.h"

#include <cmath>
#include <string>

namespace physxtest
{
namespace
{
using physx::PxBoxGeometry;
using physx::PxPairFlag;
using physx::PxReal;
using physx::PxSphereGeometry;
using physx::PxTransform;
using physx::PxVec3;

using PhysXScene = LayerWorld;

// Semi-implicit Euler: the velocity takes the step's gravity first, then the
// position takes the new velocity.
struct Euler
{
    // Height and vertical velocity. Doubles keep this reference from adding float rounding of its
    // own over many steps.
    double y, v;
    void Step(double g, double dt)
    {
        // With g = -9.81 and dt = 0.02, the first step gives v = -0.1962 and y = 10 - 0.003924.
        // Swapping the two lines would leave y at 10 for that step and drift from the scene.
        v += g * dt;
        y += v * dt;
    }
};

// Runs the scene and the Euler reference side by side and compares them after each step, so a
// failure names the first step that diverges instead of only the end result.
TEST_F(PhysXScene, DroppedBoxFollowsSemiImplicitEuler)
{
    physx::PxRigidDynamic* box = AddDynamic(PxVec3(0.0f, 10.0f, 0.0f), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    Euler expected{10.0, 0.0};
    for (int i = 0; i < 60; ++i)
    {
        Step(0.02f);
        expected.Step(-9.81, 0.02);
        ASSERT_NEAR(box->getGlobalPose().p.y, expected.y, 1e-4) << "step " << i;
        ASSERT_NEAR(box->getLinearVelocity().y, expected.v, 1e-4) << "step " << i;
    }
    // Compared exactly: the box starts at 0 on both axes and nothing pushes it sideways, so even a
    // rounding error here would mean a stray force.
    EXPECT_EQ(box->getGlobalPose().p.x, 0.0f);
    EXPECT_EQ(box->getGlobalPose().p.z, 0.0f);
    // 60 steps of 0.02 s make 1.2 s of fall: well below the start.
    EXPECT_LT(box->getGlobalPose().p.y, 3.0f);
}

// The reference switches gravity at the same step as the scene. A layer that applied the new value
// one step late, or only to bodies awake at the time of the change, would fail.
TEST_F(PhysXScene, GravityChangedMidFallTakesEffectAtTheNextStep)
{
    physx::PxRigidDynamic* box = AddDynamic(PxVec3(0.0f, 10.0f, 0.0f), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    // A second body asleep when gravity changes still falls with the new one
    // once woken.
    physx::PxRigidDynamic* sleeper = AddDynamic(PxVec3(5.0f, 10.0f, 0.0f), PxSphereGeometry(0.5f));
    Euler expected{10.0, 0.0};
    for (int i = 0; i < 20; ++i)
    {
        Step(0.02f);
        expected.Step(-9.81, 0.02);
    }
    // Must come before setGravity, since the case under test is a body that is asleep when the
    // change arrives.
    sleeper->putToSleep();
    scene->setGravity(PxVec3(0.0f, 4.0f, 0.0f));
    EXPECT_EQ(scene->getGravity(), PxVec3(0.0f, 4.0f, 0.0f));
    for (int i = 0; i < 20; ++i)
    {
        Step(0.02f);
        expected.Step(4.0, 0.02);
        ASSERT_NEAR(box->getGlobalPose().p.y, expected.y, 1e-4) << "step " << i;
    }
    // 20 steps at -9.81 and 20 at 4.0, each 0.4 s long, sum to -3.924 + 1.6 = -2.324. The box is
    // still falling but slowing down.
    EXPECT_GT(box->getLinearVelocity().y, -9.81f * 0.4f + 4.0f * 0.4f - 1e-3f);
    sleeper->wakeUp();
    // Only the change over one step is measured, so the speed the sleeper woke with does not
    // matter. The new gravity adds 0.08 where the old one would take 0.196.
    const PxReal before = sleeper->getLinearVelocity().y;
    Step(0.02f);
    EXPECT_NEAR(sleeper->getLinearVelocity().y - before, 4.0f * 0.02f, 1e-4f);
}

TEST_F(PhysXScene, FilterWordsBlockAPairUntilResetFilteringAfterTheMatrixChanges)
{
    // Layer 1 ground, layer 2 box resting on it; the matrix keeps them apart.
    matrix.rows[1] &= ~(1u << 2);
    // Both directions are cleared, bit 2 of row 1 and bit 1 of row 2, so the answer does not
    // depend on which shape of the pair comes first.
    matrix.rows[2] &= ~(1u << 1);
    // The word holds the layer in its low bits and the wanted reports from bit 8 up. The ground's
    // top is at -5 + 5 = 0, so the box below starts exactly on it.
    AddStaticBox(PxVec3(0.0f, -5.0f, 0.0f), PxVec3(10.0f, 5.0f, 10.0f), 1 | (0x14u << 8));
    physx::PxRigidDynamic* box = AddDynamic(PxVec3(0.0f, 0.5f, 0.0f), PxBoxGeometry(0.5f, 0.5f, 0.5f), 2);
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_LT(box->getGlobalPose().p.y, 0.4f) << "blocked: the box sinks into the ground";
    EXPECT_TRUE(events.contacts.empty());

    // The matrix allows the pair again, but the pair was filtered once: it
    // stays blocked until the box is refiltered.
    matrix.rows[1] = matrix.rows[2] = 0xffffffffu;
    // Taken after the matrix change, so the next step shows that editing the matrix alone does not
    // bring the contact back.
    const PxReal sinking = box->getGlobalPose().p.y;
    Step();
    EXPECT_LT(box->getGlobalPose().p.y, sinking);
    EXPECT_TRUE(events.contacts.empty());

    // Drops the stored filter result for the box's pairs, so the next step asks the shader again.
    // The pair then counts as new, which is why one found report is expected although the shapes
    // already overlapped.
    scene->resetFiltering(*box);
    Step();
    ASSERT_EQ(events.contacts.size(), 1u);
    EXPECT_EQ(events.contacts[0].events, static_cast<physx::PxU32>(PxPairFlag::eNOTIFY_TOUCH_FOUND));
    for (int i = 0; i < 30; ++i)
        Step();
    // Unsupported, the box would be falling at several metres per second after this many steps, so
    // -0.5 clearly separates held from falling.
    EXPECT_GT(box->getLinearVelocity().y, -0.5f) << "the ground holds the box again";
}

// Follows one pair through its whole life: found on landing, persisting while at rest, lost by a
// teleport, and lost again by removal from the scene. The event list is cleared between phases so
// that each count covers one phase only.
TEST_F(PhysXScene, ContactsAreFoundPersistAndAreLost)
{
    // Only the ground carries these bits and the box's word is a plain 2, so a request from one
    // side is enough to get reports for the pair.
    const physx::PxU32 reports = 0x21Cu << 8; // found, persists, lost, points
    physx::PxRigidStatic* ground = AddStaticBox(PxVec3(0.0f, -1.0f, 0.0f), PxVec3(10.0f, 1.0f, 10.0f), 1 | reports);
    physx::PxRigidDynamic* box = AddDynamic(PxVec3(0.0f, 1.0f, 0.0f), PxBoxGeometry(0.5f, 0.5f, 0.5f), 2);
    int step = 0;
    // The box's underside starts 0.5 above the ground, a fall of about 0.32 s or 32 steps. The
    // limit of 100 only keeps a missing contact from looping forever.
    while (events.contacts.empty() && step < 100)
    {
        Step(0.01f);
        ++step;
    }
    ASSERT_EQ(events.contacts.size(), 1u) << "no touch within 100 steps";
    // A reference into the event list, so it is valid only until the clear that follows the point
    // checks.
    const ContactEvent& found = events.contacts[0];
    EXPECT_EQ(found.events, static_cast<physx::PxU32>(PxPairFlag::eNOTIFY_TOUCH_FOUND));
    ASSERT_FALSE(found.points.empty());
    // The normal points from shape 1 towards shape 0.
    const physx::PxShape* boxShape = FirstShape(*box);
    // Which shape comes first in the pair is not fixed. The box is on top, so the expected normal
    // is up when the box is shape 0 and down when the ground is.
    const PxVec3 towards0 = found.shapes[0] == boxShape ? PxVec3(0.0f, 1.0f, 0.0f) : PxVec3(0.0f, -1.0f, 0.0f);
    for (const auto& p : found.points)
    {
        EXPECT_NEAR(p.normal.dot(towards0), 1.0f, 1e-3f);
        EXPECT_NEAR(p.position.y, 0.0f, 0.05f);
    }

    events.contacts.clear();
    for (int i = 0; i < 5; ++i)
        Step(0.01f);
    // One persist report for each of the five steps, and no second found report.
    ASSERT_EQ(events.contacts.size(), 5u);
    for (const auto& e : events.contacts)
        EXPECT_EQ(e.events, static_cast<physx::PxU32>(PxPairFlag::eNOTIFY_TOUCH_PERSISTS));

    events.contacts.clear();
    // The teleport breaks the touch between steps. The loss is reported by the next step, not by
    // setGlobalPose itself.
    box->setGlobalPose(PxTransform(PxVec3(0.0f, 5.0f, 0.0f)));
    Step(0.01f);
    ASSERT_EQ(events.contacts.size(), 1u);
    EXPECT_EQ(events.contacts[0].events, static_cast<physx::PxU32>(PxPairFlag::eNOTIFY_TOUCH_LOST));
    // The two low bits mark a removed shape 0 or shape 1. Both shapes are still in the scene, so
    // neither may be set.
    EXPECT_EQ(events.contacts[0].flags & 3u, 0u);

    // Back on the ground, then taken out of the scene while touching: lost,
    // with the removed shape marked.
    box->setGlobalPose(PxTransform(PxVec3(0.0f, 0.5f, 0.0f)));
    // Without this the box would keep the speed it had before the teleport and might not settle
    // into a touch.
    box->setLinearVelocity(PxVec3());
    Step(0.01f);
    Step(0.01f);
    events.contacts.clear();
    // The touch is live at this point. The loss comes with the next step, and the event must still
    // name the shape that has left the scene.
    scene->removeActor(*box);
    Step(0.01f);
    ASSERT_EQ(events.contacts.size(), 1u);
    EXPECT_EQ(events.contacts[0].events, static_cast<physx::PxU32>(PxPairFlag::eNOTIFY_TOUCH_LOST));
    // The removed bit follows the shape's place in the pair: 1 if the box was shape 0, 2 if it was
    // shape 1.
    const physx::PxU32 removedBit = events.contacts[0].shapes[0] == boxShape ? 1u : 2u;
    EXPECT_EQ(events.contacts[0].flags & 3u, removedBit);
    (void)ground;
    scene->addActor(*box);
}

TEST_F(PhysXScene, ReportsFollowTheFlagsTheShaderAsksFor)
{
    // Only found and lost: no persist reports and no points.
    AddStaticBox(PxVec3(0.0f, -1.0f, 0.0f), PxVec3(10.0f, 1.0f, 10.0f), 1 | (0x14u << 8));
    physx::PxRigidDynamic* box = AddDynamic(PxVec3(0.0f, 0.5f, 0.0f), PxBoxGeometry(0.5f, 0.5f, 0.5f), 2);
    // A second box with no reports asked on either side.
    AddStaticBox(PxVec3(20.0f, -1.0f, 0.0f), PxVec3(2.0f, 1.0f, 2.0f), 1);
    // This pair touches as well but must stay silent, so the single event counted below can only
    // come from the first pair.
    AddDynamic(PxVec3(20.0f, 0.5f, 0.0f), PxBoxGeometry(0.5f, 0.5f, 0.5f), 2);
    for (int i = 0; i < 10; ++i)
        Step(0.01f);
    // The box touches from the start and rests for ten steps, yet only one event arrives, so the
    // persist reports were really left out.
    ASSERT_EQ(events.contacts.size(), 1u);
    EXPECT_EQ(events.contacts[0].events, static_cast<physx::PxU32>(PxPairFlag::eNOTIFY_TOUCH_FOUND));
    EXPECT_TRUE(events.contacts[0].points.empty());
    box->setGlobalPose(PxTransform(PxVec3(0.0f, 5.0f, 0.0f)));
    Step(0.01f);
    ASSERT_EQ(events.contacts.size(), 2u);
    EXPECT_EQ(events.contacts[1].events, static_cast<physx::PxU32>(PxPairFlag::eNOTIFY_TOUCH_LOST));
}

// The zone spans y from 1.5 to 2.5. A ball of radius 0.25 enters when its centre reaches about
// 2.75 and leaves near 1.25, which takes about 50 and 75 steps of 0.01 s.
TEST_F(PhysXScene, TriggerPairsAreFoundAndLostAndDoNotStopBodies)
{
    physx::PxRigidStatic* zone = physics->createRigidStatic(PxTransform(PxVec3(0.0f, 2.0f, 0.0f)));
    physx::PxShape* trigger = zone->createShape(PxBoxGeometry(2.0f, 0.5f, 2.0f), *material,
                                                physx::PxShapeFlag::eTRIGGER_SHAPE | physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
    ASSERT_NE(trigger, nullptr);
    trigger->setSimulationFilterData(physx::PxFilterData(1, 0, 1, 0));
    scene->addActor(*zone);
    // This actor is made directly through physics, not by a fixture helper, so it is entered in
    // the fixture's actor list by hand.
    actors.push_back(zone);
    physx::PxRigidDynamic* ball = AddDynamic(PxVec3(0.0f, 4.0f, 0.0f), PxSphereGeometry(0.25f), 2);

    std::vector<int> foundAt, lostAt;
    for (int i = 0; i < 100 && lostAt.empty(); ++i)
    {
        // Cleared before each step, so every event seen in the loop belongs to step i and the
        // recorded indices give the order of found and lost.
        events.triggers.clear();
        Step(0.01f);
        for (const TriggerEvent& e : events.triggers)
        {
            EXPECT_EQ(e.trigger, trigger);
            EXPECT_EQ(e.other, FirstShape(*ball));
            EXPECT_EQ(e.flags, 0u);
            (e.status == PxPairFlag::eNOTIFY_TOUCH_FOUND ? foundAt : lostAt).push_back(i);
        }
    }
    // Exactly one found: a trigger does not repeat its report while the ball is passing through.
    ASSERT_EQ(foundAt.size(), 1u);
    ASSERT_EQ(lostAt.size(), 1u);
    EXPECT_LT(foundAt[0], lostAt[0]);
    EXPECT_TRUE(events.contacts.empty());
    EXPECT_LT(ball->getGlobalPose().p.y, 1.5f) << "the ball fell through the trigger";

    // Lost with the removed flag when the trigger's actor leaves mid-touch.
    ball->setGlobalPose(PxTransform(PxVec3(0.0f, 2.0f, 0.0f)));
    ball->setLinearVelocity(PxVec3());
    // With no gravity and no speed, the ball stays in the middle of the zone, so the loss below
    // can only come from removing the zone.
    ball->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, true);
    Step(0.01f);
    events.triggers.clear();
    scene->removeActor(*zone);
    Step(0.01f);
    ASSERT_EQ(events.triggers.size(), 1u);
    EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    // Only the trigger's flag is expected, since the ball's shape stays in the scene.
    EXPECT_EQ(events.triggers[0].flags, static_cast<physx::PxU32>(physx::PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER));
    scene->addActor(*zone);
}

// The cases bear out the order average, min, multiply, max, from lowest to highest. With 0.5 and
// 0.8 the four modes give 0.65, 0.5, 0.4 and 0.8, so each result shows which mode was used.
TEST(PhysXMaterialCombine, TheHigherModeOfThePairDecides)
{
    using physx::PxCombineMode;
    struct Case
    {
        PxCombineMode::Enum m0, m1;
        PxReal expected;
    } cases[] = {
        {PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE, 0.65f}, {PxCombineMode::eMIN, PxCombineMode::eAVERAGE, 0.5f},
        {PxCombineMode::eAVERAGE, PxCombineMode::eMULTIPLY, 0.4f}, {PxCombineMode::eMULTIPLY, PxCombineMode::eMIN, 0.4f},
        {PxCombineMode::eMAX, PxCombineMode::eMULTIPLY, 0.8f},     {PxCombineMode::eMIN, PxCombineMode::eMAX, 0.8f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(physx::PxCombineMaterialValues(c.m0, 0.5f, c.m1, 0.8f), c.expected) << c.m0 << " " << c.m1;
        // The same pair with its sides swapped: the result must not depend on the order of the
        // materials.
        EXPECT_FLOAT_EQ(physx::PxCombineMaterialValues(c.m1, 0.8f, c.m0, 0.5f), c.expected) << c.m1 << " " << c.m0;
    }
}

// Drops one ball repeatedly, changing only the combine modes, and compares rebound speed over
// impact speed with the combined restitution.
TEST_F(PhysXScene, BouncesUseThePairsCombinedRestitution)
{
    using physx::PxCombineMode;
    struct Case
    {
        PxCombineMode::Enum ballMode, groundMode;
        PxReal expected;
    } cases[] = {
        {PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE, 0.65f},
        {PxCombineMode::eMIN, PxCombineMode::eAVERAGE, 0.5f},
        {PxCombineMode::eAVERAGE, PxCombineMode::eMULTIPLY, 0.4f},
        {PxCombineMode::eMAX, PxCombineMode::eMIN, 0.8f},
    };
    // The ball falls 1.5 before touching and lands at about 5.4 m/s. A threshold far below that
    // keeps the impact from being treated as a resting contact without bounce.
    scene->setBounceThresholdVelocity(0.1f);
    physx::PxMaterial* ballMaterial = physics->createMaterial(0.0f, 0.0f, 0.5f);
    physx::PxMaterial* groundMaterial = physics->createMaterial(0.0f, 0.0f, 0.8f);
    physx::PxRigidStatic* ground = AddStaticBox(PxVec3(0.0f, -1.0f, 0.0f), PxVec3(10.0f, 1.0f, 10.0f), 1);
    FirstShape(*ground)->setMaterials(&groundMaterial, 1);
    physx::PxRigidDynamic* ball = AddDynamic(PxVec3(0.0f, 2.0f, 0.0f), PxSphereGeometry(0.5f), 2);
    FirstShape(*ball)->setMaterials(&ballMaterial, 1);
    std::vector<PxReal> ratios;
    for (const Case& c : cases)
    {
        ballMaterial->setRestitutionCombineMode(c.ballMode);
        groundMaterial->setRestitutionCombineMode(c.groundMode);
        // Pose and both velocities are reset, so each case starts the same drop and the ratios can
        // be compared with each other.
        ball->setGlobalPose(PxTransform(PxVec3(0.0f, 2.0f, 0.0f)));
        ball->setLinearVelocity(PxVec3());
        ball->setAngularVelocity(PxVec3());
        PxReal impact = 0.0f, rebound = 0.0f;
        for (int i = 0; i < 200; ++i)
        {
            const PxReal before = ball->getLinearVelocity().y;
            Step(0.005f);
            const PxReal after = ball->getLinearVelocity().y;
            // The bounce is the one step in which the vertical speed turns from down to up. The
            // speeds on either side of it are the impact and the rebound.
            if (before < 0.0f && after > 0.0f)
            {
                impact = -before;
                rebound = after;
                break;
            }
        }
        // If no bounce was seen, impact is still 0, so this stops the test before the division.
        ASSERT_GT(impact, 1.0f) << "no bounce for modes " << c.ballMode << " " << c.groundMode;
        ratios.push_back(rebound / impact);
        // The solver spends part of the rebound closing the gap it found the
        // contact at, the same part in every case.
        EXPECT_NEAR(rebound / impact, c.expected, 0.15f) << c.ballMode << " " << c.groundMode;
    }
    // Differences from the first case cancel the shared solver loss, so the tolerance can be 0.01
    // instead of 0.15. Min with average, for example, must come out 0.5 - 0.65 = -0.15 from the
    // first ratio.
    for (size_t i = 1; i < ratios.size(); ++i)
        EXPECT_NEAR(ratios[i] - ratios[0], cases[i].expected - cases[0].expected, 0.01f) << cases[i].ballMode << " " << cases[i].groundMode;
    // Both shapes go back to the fixture's material first, so neither is left on a material that
    // is about to be released.
    FirstShape(*ground)->setMaterials(&material, 1);
    FirstShape(*ball)->setMaterials(&material, 1);
    ballMaterial->release();
    groundMaterial->release();
}

// Runs the queue by hand, one task at a time, to pin down the order: step task, then completion
// task, then results ready to fetch.
TEST_F(PhysXScene, StepTasksGoThroughTheDispatcherBeforeTheCompletion)
{
    AddDynamic(PxVec3(0.0f, 10.0f, 0.0f), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    CompletionTask done;
    done.setContinuation(*scene->getTaskManager(), nullptr);
    ASSERT_TRUE(scene->simulate(0.02f, &done));
    // Gives up the test's own reference. The step still holds one, so the completion cannot be
    // queued until the step task is released.
    done.removeReference();
    // Nothing has run yet: the step waits in the dispatcher's queue.
    EXPECT_EQ(dispatcher.Pending(), 1u);
    // Passing false asks without waiting. Nothing has run the step task yet, so both calls must
    // say no.
    EXPECT_FALSE(scene->checkResults(false));
    EXPECT_FALSE(scene->fetchResults(false));
    EXPECT_FALSE(scene->simulate(0.02f)) << "a second step before the first is fetched";
    EXPECT_FALSE(done.done.load());

    ASSERT_TRUE(dispatcher.RunOne());
    // The step's release handed the completion to the dispatcher.
    EXPECT_EQ(dispatcher.Pending(), 1u);
    EXPECT_FALSE(done.done.load());
    ASSERT_TRUE(dispatcher.RunOne());
    EXPECT_TRUE(done.done.load());
    ASSERT_EQ(dispatcher.names.size(), 2u);
    EXPECT_EQ(dispatcher.names[1], "Completion Task");
    EXPECT_TRUE(scene->fetchResults(true));
    // A fetch with no step pending still answers true, and does so without waiting.
    EXPECT_TRUE(scene->fetchResults(true)) << "nothing left to fetch";
}

// Passes bad values to each kind of entry point, then checks the error count, the unchanged state
// and a few ordinary steps.
TEST_F(PhysXScene, ValuesThatAreNotFiniteAreRefusedAndNeverReachTheSolver)
{
    const PxReal nan = std::nanf("");
    const PxReal inf = INFINITY;
    physx::PxRigidDynamic* box = AddDynamic(PxVec3(0.0f, 10.0f, 0.0f), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    physx::PxShape* shape = FirstShape(*box);
    const size_t before = errors.count();

    EXPECT_EQ(physics->createRigidDynamic(PxTransform(PxVec3(nan, 0.0f, 0.0f))), nullptr);
    // All four components are finite here, but a quaternion of length zero is no rotation, so it
    // must be refused too.
    EXPECT_EQ(physics->createRigidStatic(PxTransform(physx::PxQuat(0.0f, 0.0f, 0.0f, 0.0f))), nullptr);
    EXPECT_EQ(box->createShape(PxBoxGeometry(nan, 1.0f, 1.0f), *material), nullptr);
    EXPECT_EQ(box->createShape(PxSphereGeometry(inf), *material), nullptr);
    box->setGlobalPose(PxTransform(PxVec3(0.0f, inf, 0.0f)));
    // The position is valid and only the rotation is bad. The pose must be refused as a whole, or
    // the box would jump to the origin.
    box->setGlobalPose(PxTransform(PxVec3(), physx::PxQuat(nan, 0.0f, 0.0f, 1.0f)));
    shape->setLocalPose(PxTransform(PxVec3(nan, 0.0f, 0.0f)));
    box->setLinearVelocity(PxVec3(0.0f, nan, 0.0f));
    box->setAngularVelocity(PxVec3(inf, 0.0f, 0.0f));
    box->addForce(PxVec3(nan, 0.0f, 0.0f));
    box->addTorque(PxVec3(0.0f, 0.0f, nan), physx::PxForceMode::eIMPULSE);
    box->setMass(nan);
    scene->setGravity(PxVec3(nan, 0.0f, 0.0f));
    EXPECT_FALSE(scene->simulate(nan));
    // The six pose, velocity, force and torque calls on the body are
    // counted on it and reported once.
    EXPECT_EQ(box->getRefusedCallCount(), 6u);
    // Nine reports: two actors, two shapes, the local pose, the mass, the gravity, the time step,
    // and one for the six calls counted on the body.
    EXPECT_EQ(errors.count() - before, 9u);
    for (physx::PxErrorCode::Enum code : errors.codes)
        EXPECT_EQ(code, physx::PxErrorCode::eINVALID_PARAMETER);

    EXPECT_EQ(box->getGlobalPose().p, PxVec3(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(shape->getLocalPose().p, PxVec3());
    EXPECT_EQ(box->getMass(), 1.0f);
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_TRUE(box->getGlobalPose().isValid());
    EXPECT_TRUE(box->getLinearVelocity().isFinite());
    // Five ordinary steps make 0.1 s of fall, or -0.981. This also shows that the refused force,
    // velocity and gravity left nothing behind to act later.
    EXPECT_NEAR(box->getLinearVelocity().y, -9.81f * 0.1f, 1e-4f);
}

TEST_F(PhysXScene, KinematicBodiesReachTheirTargetAndPushDynamics)
{
    physx::PxRigidDynamic* pusher = AddDynamic(PxVec3(0.0f, 0.0f, 0.0f), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    pusher->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, true);
    // The crate's near face is at 0.7 and the pusher's at 0.5. At 0.05 a step the gap closes after
    // four steps, and the other sixteen push.
    physx::PxRigidDynamic* crate = AddDynamic(PxVec3(1.2f, 0.0f, 0.0f), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    crate->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, true);
    for (int i = 1; i <= 20; ++i)
    {
        const PxTransform target(PxVec3(0.05f * static_cast<PxReal>(i), 0.0f, 0.0f));
        // A target is set before each step, and the body must arrive within that same step rather
        // than trail behind.
        pusher->setKinematicTarget(target);
        Step();
        ASSERT_NEAR(pusher->getGlobalPose().p.x, target.p.x, 1e-5f);
    }
    EXPECT_NEAR(pusher->getGlobalPose().p.y, 0.0f, 1e-6f) << "gravity does not move a kinematic";
    EXPECT_GT(crate->getGlobalPose().p.x, 1.3f) << "the crate was pushed along";
    EXPECT_GT(crate->getLinearVelocity().x, 0.0f);
}

TEST_F(PhysXScene, MassAndInertiaComeFromTheSolidShapes)
{
    physx::PxRigidDynamic* body = AddDynamic(PxVec3(), PxBoxGeometry(1.0f, 2.0f, 3.0f));
    // A trigger shape holds no mass.
    body->createShape(PxSphereGeometry(5.0f), *material, physx::PxShapeFlag::eTRIGGER_SHAPE);
    // Half extents 1, 2, 3 give a volume of 48, so density 2 makes a mass of 96. The trigger
    // sphere of radius 5 would add over 1000 if it were counted.
    ASSERT_TRUE(physx::PxRigidBodyExt::updateMassAndInertia(*body, 2.0f));
    const PxReal mass = 8.0f * 1.0f * 2.0f * 3.0f * 2.0f;
    EXPECT_NEAR(body->getMass(), mass, 1e-3f);
    const PxVec3 inertia = body->getMassSpaceInertiaTensor();
    // A solid box has m/3 times the sum of the squares of the other two half extents: 32 times 13,
    // 10 and 5, or 416, 320 and 160.
    const PxVec3 expected(mass / 3.0f * (4.0f + 9.0f), mass / 3.0f * (1.0f + 9.0f), mass / 3.0f * (1.0f + 4.0f));
    // The principal axes may come in any order.
    PxReal got[3] = {inertia.x, inertia.y, inertia.z}, want[3] = {expected.x, expected.y, expected.z};
    std::sort(got, got + 3);
    std::sort(want, want + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], want[i] * 1e-4f);
    ASSERT_TRUE(physx::PxRigidBodyExt::setMassAndUpdateInertia(*body, 5.0f));
    EXPECT_NEAR(body->getMass(), 5.0f, 1e-5f);
    // A density of zero gives no usable mass, so the call must report failure.
    EXPECT_FALSE(physx::PxRigidBodyExt::updateMassAndInertia(*body, 0.0f));
}
} // namespace
} // namespace physxtest

namespace physxtest
{
namespace
{
// Two boxes sunk 0.3 into the ground, without gravity: the limited one rises
// no faster than its limit, the other is pushed out at the solver's pace.
TEST_F(PhysXScene, TheDepenetrationLimitCapsHowFastAnOverlapIsPushedOut)
{
    scene->setGravity(physx::PxVec3(0, 0, 0));
    AddStaticBox(physx::PxVec3(0, -0.5f, 0), physx::PxVec3(20, 0.5f, 20));
    physx::PxRigidDynamic* limited = AddDynamic(physx::PxVec3(-3, 0.2f, 0), physx::PxBoxGeometry(0.5f, 0.5f, 0.5f));
    physx::PxRigidDynamic* free = AddDynamic(physx::PxVec3(3, 0.2f, 0), physx::PxBoxGeometry(0.5f, 0.5f, 0.5f));
    // The default is so large that it sets no limit in practice, which makes this box the
    // unlimited one to compare with.
    EXPECT_EQ(free->getMaxDepenetrationVelocity(), 1e32f);
    limited->setMaxDepenetrationVelocity(0.5f);
    const size_t before = errors.count();
    // Zero, negative and NaN are each refused with an error of their own, and the 0.5 set before
    // must survive all three.
    for (physx::PxReal refused : {0.0f, -1.0f, std::nanf("")})
        limited->setMaxDepenetrationVelocity(refused);
    EXPECT_EQ(errors.count(), before + 3);
    EXPECT_EQ(limited->getMaxDepenetrationVelocity(), 0.5f);

    // Step until the free box is out; the limited one has risen at most its
    // limit times the time passed.
    int steps = 0;
    while (free->getGlobalPose().p.y < 0.49f && steps < 100)
    {
        Step(0.02f);
        ++steps;
        // The limit allows 0.5 * 0.02 = 0.01 of rise per step, so the limited box needs at least
        // 30 steps to climb its 0.3.
        ASSERT_LE(limited->getGlobalPose().p.y - 0.2f, 0.5f * 0.02f * steps + 1e-4f) << "step " << steps;
    }
    ASSERT_LT(steps, 100);
    // The free box must be out while the limited one is still sunk. Otherwise the cap would not
    // have been put to the test.
    EXPECT_LT(limited->getGlobalPose().p.y, 0.45f);
}
} // namespace
} // namespace physxtest

namespace physxtest
{
namespace
{
// Twelve unit spheres in a row along x from the actor, one made and then
// detached; with the batch, the changes land when the actor enters the scene.
physx::PxRigidStatic* RowOfSpheres(physx::PxPhysics& physics, physx::PxMaterial& material, float z, bool batch)
{
    using namespace physx;
    // The actor is returned outside any scene, which a batch needs. The caller adds it to the
    // scene and so closes the batch.
    PxRigidStatic* actor = physics.createRigidStatic(PxTransform(PxVec3(0, 0, z)));
    if (batch)
        actor->beginShapeBatch();
    for (int i = 0; i < 12; ++i)
    {
        PxShape* shape = actor->createShape(PxSphereGeometry(0.5f), material);
        shape->setLocalPose(PxTransform(PxVec3(float(i) * 2.0f, 0, 0)));
        shape->setFlags(PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    }
    // A thirteenth sphere, beyond the row's last one at x = 22. A ray down at x = 30 shows whether
    // the detached shape is really gone.
    PxShape* gone = actor->createShape(PxSphereGeometry(0.5f), material);
    gone->setLocalPose(PxTransform(PxVec3(30.0f, 0, 0)));
    actor->detachShape(*gone);
    return actor;
}

// Casts a ray straight down from y = 5 and returns the distance to the first hit, or -1 for a
// miss, which no real distance can equal. A sphere of radius 0.5 at height 0 gives 4.5.
float DistanceDown(physx::PxScene& scene, float x, float z)
{
    physx::PxRaycastHit hit;
    if (!physx::PxSceneQueryExt::raycastSingle(scene, physx::PxVec3(x, 5, z), physx::PxVec3(0, -1, 0), 10.0f, physx::PxHitFlag::eDISTANCE,
                                               hit))
        return -1.0f;
    return hit.distance;
}
} // namespace

TEST_F(PhysXScene, ShapesMadeInABatchAnswerAsShapesMadeOneByOne)
{
    physx::PxRigidStatic* single = RowOfSpheres(*physics, *material, 0.0f, false);
    physx::PxRigidStatic* batched = RowOfSpheres(*physics, *material, 10.0f, true);
    scene->addActor(*single);
    scene->addActor(*batched);
    actors.push_back(single);
    actors.push_back(batched);
    ASSERT_EQ(batched->getNbShapes(), 12u);
    // 0, 6 and 22 are sphere centres, 7 lies in the gap between the spheres at 6 and 8, and 30 is
    // where the detached one was.
    for (float x : {0.0f, 6.0f, 22.0f, 7.0f, 30.0f})
    {
        SCOPED_TRACE(x);
        const float one = DistanceDown(*scene, x, 0.0f);
        EXPECT_FLOAT_EQ(DistanceDown(*scene, x, 10.0f), one);
        // On a sphere's centre the ray stops on its top; between two and at
        // the detached one it passes.
        EXPECT_FLOAT_EQ(one, int(x) % 2 == 0 && x < 24.0f ? 4.5f : -1.0f);
    }
    // A body dropped on the batched row rests on it.
    physx::PxRigidDynamic* ball = AddDynamic(physx::PxVec3(4, 2, 10), physx::PxSphereGeometry(0.5f));
    for (int i = 0; i < 200; ++i)
        Step();
    // The ball sits on top of the sphere at x = 4, so its centre rests at 0.5 + 0.5 = 1.
    EXPECT_NEAR(ball->getGlobalPose().p.y, 1.0f, 0.1f);
    EXPECT_EQ(errors.count(), 0u);
}

// Continuous collision's thresholds come from the shapes made so far in the
// batch, as without one.
TEST_F(PhysXScene, ContinuousCollisionTurnedOnInABatchMeasuresItsShapes)
{
    float thresholds[2] = {};
    // The first pass builds the body without a batch and the second with one. Everything else is
    // the same, so the thresholds must match.
    for (int batch = 0; batch < 2; ++batch)
    {
        physx::PxRigidDynamic* body = physics->createRigidDynamic(physx::PxTransform(physx::PxVec3(0, 5, 0)));
        actors.push_back(body);
        if (batch == 1)
            body->beginShapeBatch();
        body->createShape(physx::PxBoxGeometry(2.0f, 1.0f, 3.0f), *material);
        body->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, true);
        // Read from the Bullet object before addActor, while the second pass's batch is still
        // open. Reading it later would not show that the open batch's shapes were measured.
        thresholds[batch] = physx::PxLayerAccess::Bullet(*body)->object->getCcdMotionThreshold();
        scene->addActor(*body);
    }
    // The box's smallest half extent is 1, and the threshold follows it.
    EXPECT_NEAR(thresholds[0], 1.0f, 0.1f);
    EXPECT_FLOAT_EQ(thresholds[1], thresholds[0]);
}

TEST_F(PhysXScene, ABatchIsRefusedForAnActorInAScene)
{
    physx::PxRigidStatic* actor = physics->createRigidStatic(physx::PxTransform(physx::PxVec3(0, 0, 0)));
    scene->addActor(*actor);
    actors.push_back(actor);
    // Refused because the actor is already in a scene. The call leaves one error and opens no
    // batch.
    actor->beginShapeBatch();
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_NE(errors.last().find("beginShapeBatch"), std::string::npos);
    // The shape counts at once, as without the call.
    actor->createShape(physx::PxSphereGeometry(0.5f), *material)->setLocalPose(physx::PxTransform(physx::PxVec3(3, 0, 0)));
    // The new shape is found at its moved position, 5 - 0.5 = 4.5 below the ray's start, before
    // endShapeBatch is called.
    EXPECT_FLOAT_EQ(DistanceDown(*scene, 3.0f, 0.0f), 4.5f);
    // With no batch open, this call must leave the shape as it is, so the same ray gives the same
    // distance again.
    actor->endShapeBatch();
    EXPECT_FLOAT_EQ(DistanceDown(*scene, 3.0f, 0.0f), 4.5f);
}
} // namespace physxtest
