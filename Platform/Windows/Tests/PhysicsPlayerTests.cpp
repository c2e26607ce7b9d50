// The physics scripting API as a user's script reaches it: the real player
// in batch mode on a copy of the build's physics data folder runs the
// "PhysicsProbe" script, which sets the gravity, ignores a layer pair,
// resizes its static box collider, casts a ray at it and sets the other
// settings; the log holds what it read back; a rigidbody cube dropped onto a
// box logs its landing and where it came to rest; two 2D rigidbodies, one
// interpolated, log their fall; and two 2D boxes over an edge collider, one
// of them ignoring its pair with the edge, log their collision messages and
// where they came to rest; a script sets a cloth's properties and logs
// their clamps; and a script sets the 2D settings and logs them read back
// while a 2D box lands on an edge, sleeps and wakes, and another destroys
// its rigidbody in its landing message; and a script drops a cube, casts
// rays at it, throws it with an explosion, walks a character controller
// and reads a hinge's angle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Windows/Fixtures/CarGame.h"
#include "Platform/Windows/Fixtures/Edge2DGame.h"
#include "Platform/Windows/Fixtures/Falling2DGame.h"
#include "Platform/Windows/Fixtures/FallingCubeGame.h"
#include "Platform/Windows/Fixtures/Hinge2DGame.h"
#include "Platform/Windows/Fixtures/PhysicsGame.h"
#include "Platform/Windows/Fixtures/PhysicsTourGame.h"
#include "Platform/Windows/Fixtures/Settings2DGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "TestSupport/TemporaryFolder.h"

TEST(PhysicsPlayer, AScriptSetsGravityLayersAndABoxAndCastsARayAtIt)
{
    TemporaryFolder folder{"velka-physics-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaPhysics", VELKA_PHYSICS_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    // The ray starts kRayStartZ in front of the box's centre and stops at its face.
    char hit[64];
    snprintf(hit, sizeof(hit), "PhysicsProbe: hit True at %.4f", double(-PhysicsGame::kRayStartZ - PhysicsGame::kBoxSize * 0.5f));
    EXPECT_NE(log.find("PhysicsProbe: gravity -4.5"), std::string::npos) << log;
    EXPECT_NE(log.find("PhysicsProbe: ignored 8 9 True, 8 10 False"), std::string::npos) << log;
    EXPECT_NE(log.find("PhysicsProbe: size 3"), std::string::npos) << log;
    EXPECT_NE(log.find(hit), std::string::npos) << log;
    EXPECT_NE(log.find("PhysicsProbe: settings 100 3.5 0.02 False static True"), std::string::npos) << log;
}

namespace
{
// The three numbers after "CubeDropper: <what> " in the log.
bool ReadVector(const std::string& log, const std::string& what, float out[3])
{
    const std::string key = "CubeDropper: " + what + " ";
    const size_t at = log.find(key);
    return at != std::string::npos && sscanf(log.c_str() + at + key.size(), "%f %f %f", &out[0], &out[1], &out[2]) == 3;
}
} // namespace

TEST(PhysicsPlayer, ADroppedCubeReportsItsLandingAndComesToRestOnTheGround)
{
    TemporaryFolder folder{"velka-falling-cube"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaFallingCube", VELKA_FALLINGCUBE_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_NE(log.find("CubeDropper: enter Ground contacts "), std::string::npos) << log;
    float normal[3], relative[3], velocity[3], rest[3];
    ASSERT_TRUE(ReadVector(log, "enter normal", normal)) << log;
    ASSERT_TRUE(ReadVector(log, "enter relative", relative)) << log;
    ASSERT_TRUE(ReadVector(log, "enter velocity", velocity)) << log;
    ASSERT_TRUE(ReadVector(log, "rest", rest)) << log;
    // The ground's face points up at the cube.
    EXPECT_NEAR(normal[0], 0.0f, 1e-3f);
    EXPECT_NEAR(normal[1], 1.0f, 1e-3f);
    EXPECT_NEAR(normal[2], 0.0f, 1e-3f);
    // The static ground does not move: the cube sees it moving at minus its
    // own velocity after the step that found the touch, no faster than the
    // fall from kDropHeight allows.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(relative[i], -velocity[i], 1e-4f) << i;
    const float fallSpeed = std::sqrt(2.0f * 9.81f * (FallingCubeGame::kDropHeight - 0.5f - FallingCubeGame::kGroundTop));
    EXPECT_LE(std::fabs(relative[1]), fallSpeed + 9.81f * 0.02f);
    EXPECT_NEAR(relative[0], 0.0f, 0.01f);
    EXPECT_NEAR(relative[2], 0.0f, 0.01f);
    // At rest on the top face: half the cube's side above it, within the
    // default contact offset and 0.01.
    EXPECT_NEAR(rest[1], FallingCubeGame::kGroundTop + 0.5f, 0.01f + 0.01f) << log;
    EXPECT_NEAR(rest[0], 0.0f, 0.01f);
    EXPECT_NEAR(rest[2], 0.0f, 0.01f);
}

namespace
{
// The number after "<prefix> " on the first line that has it.
bool ReadNumberAfter(const std::string& log, const std::string& prefix, double& value)
{
    const size_t at = log.find(prefix + " ");
    return at != std::string::npos && std::sscanf(log.c_str() + at + prefix.size() + 1, "%lf", &value) == 1;
}
} // namespace

TEST(PhysicsPlayer, TwoDimensionalRigidbodiesFallByTheSolversIntegrationAndInterpolate)
{
    TemporaryFolder folder{"velka-falling-2d"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaFalling2D", VELKA_FALLING2D_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_NE(log.find("Falling2DProbe: gravity 0.00 -9.81 ignored True False iterations 1 penetration 1.00 material 0.0 100000.0"),
              std::string::npos)
        << log;
    // The solver's integration: v += h g, then y += h v, in single precision,
    // under the stored settings' gravity; the mass does not matter.
    const float h = 0.02f, g = -9.81f;
    float v = 0.0f, y = Falling2DGame::kDropHeight;
    float heights[51] = {y};
    for (int step = 1; step <= 50; ++step)
    {
        v += h * g;
        y += h * v;
        heights[step] = y;
    }
    double faller = 0.0, smooth = 0.0;
    ASSERT_TRUE(ReadNumberAfter(log, "Falling2DProbe: Faller y", faller)) << log;
    ASSERT_TRUE(ReadNumberAfter(log, "Falling2DProbe: Smooth y", smooth)) << log;
    EXPECT_NEAR(faller, heights[50], 1e-4) << log;
    // The interpolated one is drawn half a step behind by then: the frame
    // before lay halfway between the last two steps.
    EXPECT_NEAR(smooth, 0.5 * (double(heights[49]) + double(heights[50])), 1e-4) << log;
    // The first frame runs the first step; the frames at 0.05 and 0.07 lie
    // halfway between the third and fourth, and the fourth and fifth fixed
    // steps: the interpolated body is drawn halfway between the two steps
    // before, the other one where its last step left it.
    double between = 0.0, stepped = 0.0;
    ASSERT_TRUE(ReadNumberAfter(log, "Falling2DProbe: Smooth frame 0.0500 y", between)) << log;
    ASSERT_TRUE(ReadNumberAfter(log, "Falling2DProbe: Faller frame 0.0500 y", stepped)) << log;
    EXPECT_NEAR(between, 0.5 * (double(heights[2]) + double(heights[3])), 1e-4) << log;
    EXPECT_NEAR(stepped, heights[3], 1e-4) << log;
    ASSERT_TRUE(ReadNumberAfter(log, "Falling2DProbe: Smooth frame 0.0700 y", between)) << log;
    EXPECT_NEAR(between, 0.5 * (double(heights[3]) + double(heights[4])), 1e-4) << log;
}

TEST(PhysicsPlayer, A2DBoxLandsOnAnEdgeColliderOnceAndAnIgnoredOneFallsThrough)
{
    TemporaryFolder folder{"velka-edge-2d"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaEdge2D", VELKA_EDGE2D_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;

    // One enter, naming the edge, its normal pointing up at the box; no exit.
    const std::string enter = "EdgeLander: Lander enter Edge EdgeCollider2D normal 0.0000 1.0000";
    const size_t first = log.find(enter);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(enter, first + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("EdgeLander: Lander exit"), std::string::npos) << log;
    EXPECT_EQ(log.find("EdgeLander: Ghost enter"), std::string::npos) << log;

    float x = 0, y = 0;
    int enters = 0, stays = 0, exits = 0;
    char touching[8] = {};
    size_t at = log.find("EdgeLander: Lander at ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "EdgeLander: Lander at %f %f enters %d stays %d exits %d touching %7s", &x, &y, &enters, &stays,
                          &exits, touching),
              6)
        << log;
    EXPECT_EQ(enters, 1);
    EXPECT_GT(stays, 0);
    EXPECT_EQ(exits, 0);
    EXPECT_STREQ(touching, "True");
    // At rest: half the box above the edge, plus both shapes' skins, less the
    // penetration the solver leaves.
    const float rest = 0.5f + 2.0f * b2_runtimeSettings.polygonRadius - b2_linearSlop;
    EXPECT_NEAR(y, rest, 0.005f) << log;
    EXPECT_NEAR(x, Edge2DGame::kLanderX, 0.005f) << log;

    at = log.find("EdgeLander: Ghost at ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "EdgeLander: Ghost at %f %f enters %d stays %d exits %d", &x, &y, &enters, &stays, &exits), 5)
        << log;
    EXPECT_EQ(enters + stays + exits, 0);
    // Three seconds of free fall from the drop height.
    EXPECT_LT(y, Edge2DGame::kDropHeight - 0.5f * 9.81f * 2.9f * 2.9f) << log;
}

TEST(PhysicsPlayer, AScriptTurnsA2DHingeAgainstItsLimitAndCastsARayOntoAnEdge)
{
    TemporaryFolder folder{"velka-hinge-2d"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaHinge2D", VELKA_HINGE2D_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;

    const size_t at = log.find("HingeProbe: hit ");
    ASSERT_NE(at, std::string::npos) << log;
    char hitName[16] = {};
    char limit[16] = {};
    float distance = 0, angle = 0, forceX = 0, forceY = 0, mass = 0, refused = 1;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "HingeProbe: hit %15s distance %f angle %f limit %15s reaction %f %f mass %f none %f", hitName,
                          &distance, &angle, limit, &forceX, &forceY, &mass, &refused),
              8)
        << log;
    // Straight down from the ray's start to the edge at y = 0, less the edge's skin.
    EXPECT_STREQ(hitName, "Edge");
    EXPECT_NEAR(distance, Hinge2DGame::kRayHeight, 0.02f) << log;
    EXPECT_LE(distance, Hinge2DGame::kRayHeight) << log;
    // The motor holds the bob at its upper limit, pressed into it by at most
    // the solver's angular slop.
    EXPECT_GE(angle, Hinge2DGame::kUpperLimit - 0.01f) << log;
    EXPECT_LE(angle, Hinge2DGame::kUpperLimit + b2_angularSlop * 57.29578f) << log;
    EXPECT_STREQ(limit, "UpperLimit");
    // At rest the pivot carries the bob's weight, straight up.
    EXPECT_NEAR(std::fabs(forceY), mass * 9.81f, mass * 9.81f * 0.02f) << log;
    EXPECT_NEAR(forceX, 0.0f, 0.05f) << log;
    EXPECT_EQ(refused, 0.0f);
}

TEST(PhysicsPlayer, AScriptDrivesACarOnWheelCollidersWithMotorTorque)
{
    TemporaryFolder folder{"velka-car"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaCar", VELKA_CAR_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_NE(log.find("CarDriver: wheels 4"), std::string::npos) << log;
    EXPECT_NE(log.find("grounded True"), std::string::npos) << log;
    double speed = 0.0, rpm = 0.0;
    const size_t line = log.find("CarDriver: speed ");
    ASSERT_NE(line, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + line, "CarDriver: speed %lf rpm %lf", &speed, &rpm), 2) << log;
    // Rolling without slip: the two driven wheels push with 2 T / r, which
    // accelerates the body and spins up all four wheels (I = m r^2 / 2 each).
    const double r = CarGame::kWheelRadius;
    const double inertia = 0.5 * CarGame::kWheelMass * r * r;
    const double effectiveMass = CarGame::kMass + 4.0 * inertia / (r * r);
    const double expected = 2.0 * CarGame::kMotorTorque / r / effectiveMass * CarGame::kDriveSeconds;
    EXPECT_NEAR(speed, expected, 0.15 * expected) << log;
    // The driven wheels' rims run a little ahead of the road: the slip that
    // makes the tire force, within the tire curve's first fifth.
    const double rollingRpm = speed / r / (2.0 * 3.14159265) * 60.0;
    EXPECT_GE(rpm, rollingRpm) << log;
    EXPECT_LE(rpm, 1.2 * rollingRpm) << log;
    // A front wheel stands on the ground box's top face and carries about a
    // quarter of the car's weight.
    const size_t hitLine = log.find("CarDriver: hit ");
    ASSERT_NE(hitLine, std::string::npos) << log;
    char touching[8] = {}, name[32] = {};
    double force = 0.0, normal = 0.0, point = 0.0, forward = 0.0;
    ASSERT_EQ(std::sscanf(log.c_str() + hitLine, "CarDriver: hit %7s on %31s force %lf normal %lf point %lf forward %lf", touching, name,
                          &force, &normal, &point, &forward),
              6)
        << log;
    EXPECT_STREQ(touching, "True");
    EXPECT_STREQ(name, "Ground");
    EXPECT_NEAR(normal, 1.0, 1e-3) << log;
    EXPECT_NEAR(point, 0.0, 1e-2) << log;
    EXPECT_NEAR(forward, 1.0, 1e-2) << log;
    const double quarterWeight = CarGame::kMass * 9.81 / 4.0;
    EXPECT_NEAR(force, quarterWeight, 0.5 * quarterWeight) << log;
}

TEST(PhysicsPlayer, AScriptSetsAClothsPropertiesWithTheirClamps)
{
    TemporaryFolder folder{"velka-cloth"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaCloth", VELKA_CLOTH_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    // 300 saturates at the byte's top instead of wrapping to 44; 0 becomes 1.
    EXPECT_NE(log.find("ClothProbe: frequency 255 200 1 stretch 0.00 damping 0.25 external 2.0 self False coefficients 0 vertices 0"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("value must be greater than or equal to 1"), std::string::npos) << log;
    EXPECT_NE(log.find("value must be greater than 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Number of coefficients must match number of vertices!"), std::string::npos) << log;
    EXPECT_NE(log.find("ClothProbe: spheres refused: sphereColliders array is null"), std::string::npos) << log;
    EXPECT_NE(log.find("ClothProbe: capsules refused: capsuleColliders array is null"), std::string::npos) << log;
    // The lists read back as object references: a null entry as null, a
    // pair naming one collider twice as it was set.
    EXPECT_NE(log.find("ClothProbe: empty lists 0 1 null capsule True"), std::string::npos) << log;
    EXPECT_NE(log.find("ClothProbe: pairs 2 True True True capsules 2 True True CapsuleCollider"), std::string::npos) << log;
    EXPECT_NE(log.find("ClothProbe: done"), std::string::npos) << log;
}

TEST(PhysicsPlayer, AScriptSetsThe2DSettingsAndABoxLandsSleepsAndWakes)
{
    TemporaryFolder folder{"velka-settings-2d"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaSettings2D", VELKA_SETTINGS2D_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    // Position iterations of 0 read back as 1; the ignored pair either way round.
    char settings[128];
    snprintf(settings, sizeof(settings), "Settings2DProbe: gravity %.2f iterations %d 1 ignored 8 9 True 8 10 False",
             double(Settings2DGame::kGravityY), Settings2DGame::kVelocityIterations);
    EXPECT_NE(log.find(settings), std::string::npos) << log;

    // A fall of kDropHeight less half the box under kGravityY, in fixed steps of 1/50 s.
    int step = 0;
    size_t at = log.find("Settings2DProbe: landed on Floor step ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Settings2DProbe: landed on Floor step %d", &step), 1) << log;
    const float fallSteps = std::sqrt(2.0f * (Settings2DGame::kDropHeight - 0.5f) / -Settings2DGame::kGravityY) * 50.0f;
    EXPECT_NEAR(float(step), fallSteps, 2.0f) << log;
    EXPECT_LT(step, Settings2DGame::kSleepStep) << log;

    EXPECT_NE(log.find("Settings2DProbe: asleep True velocity 0.0000 0.0000"), std::string::npos) << log;
    EXPECT_NE(log.find("Settings2DProbe: awake True"), std::string::npos) << log;
    float y = 0;
    char touching[8] = {};
    at = log.find("Settings2DProbe: at ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Settings2DProbe: at %f touching %7s", &y, touching), 2) << log;
    EXPECT_STREQ(touching, "True");
    const float rest = 0.5f + 2.0f * b2_runtimeSettings.polygonRadius - b2_linearSlop;
    EXPECT_NEAR(y, rest, 0.005f) << log;
    // A body destroyed inside its own collision message: at once is refused,
    // the deferred destruction goes ahead and the wrapper raises.
    EXPECT_NE(log.find("Destroying components immediately is not permitted during physics trigger/contact"), std::string::npos) << log;
    EXPECT_NE(log.find("Settings2DProbe: Breaker destroyed its body, raised NullReferenceException"), std::string::npos) << log;
}

// The 3D scripting API together in the real player: a cube dropped onto a
// box lands, a downward ray reaches its top face each frame, an explosion
// below it throws it up, a character controller walks with SimpleMove and
// a hinged door swings, over 60 fixed steps.
TEST(PhysicsPlayer, AScriptDropsACubeCastsRaysExplodesWalksAndSwingsADoor)
{
    TemporaryFolder folder{"velka-physics-tour"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaPhysicsTour", VELKA_PHYSICSTOUR_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_NE(log.find("PhysicsTour: ignored True False"), std::string::npos) << log;
    // The fall of the cube's bottom face from 2.5 to the ground takes about
    // 0.71 s: the 36th step of 0.02 s, give or take the contact offset.
    double landed = 0;
    ASSERT_TRUE(ReadNumberAfter(log, "PhysicsTour: landed on Ground at step", landed)) << log;
    EXPECT_NEAR(landed, 36, 2) << log;
    // Falling, the ray meets the cube's top below its start; settled on the
    // ground the top is at 1, nine below the ray's start.
    const size_t falling = log.find("PhysicsTour: step 10 ray True Cube ");
    ASSERT_NE(falling, std::string::npos) << log;
    const double before = std::atof(log.c_str() + falling + std::string("PhysicsTour: step 10 ray True Cube ").size());
    EXPECT_GT(before, PhysicsTourGame::kRayStartY - PhysicsTourGame::kDropHeight - 0.5 + 0.01);
    EXPECT_LT(before, 9.0);
    double resting = 0;
    ASSERT_TRUE(ReadNumberAfter(log, "PhysicsTour: step 50 ray True Cube", resting)) << log;
    EXPECT_NEAR(resting, 9.0, 0.03) << log;
    // 0.7 of the velocity change of 10 (1.5 of the radius 5 away), less one
    // step of gravity, give or take the ground's last push.
    double thrown = 0;
    ASSERT_TRUE(ReadNumberAfter(log, "PhysicsTour: exploded", thrown)) << log;
    EXPECT_NEAR(thrown, 7.0 - 9.81 * 0.02, 0.25) << log;
    double x = 0, angle = 0;
    const size_t walker = log.find("PhysicsTour: walker grounded True True x ");
    ASSERT_NE(walker, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + walker, "PhysicsTour: walker grounded True True x %lf hinge angle %lf", &x, &angle), 2) << log;
    // One unit a second once grounded, for most of the 1.2 s.
    EXPECT_GT(x, 5.8);
    EXPECT_LT(x, 6.25);
    // The door hangs from its top corner and swings off its start.
    EXPECT_GT(std::fabs(angle), 1.0) << log;
}
