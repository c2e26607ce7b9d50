// The physics scripting API as a user's script reaches it: the real player
// in batch mode on a copy of the build's physics data folder runs the
// "PhysicsProbe" script, which sets the gravity, ignores a layer pair,
// resizes its static box collider, casts a ray at it and sets the other
// settings; the log holds what it read back; and a rigidbody cube dropped
// onto a box logs its landing and where it came to rest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/FallingCubeGame.h"
#include "Platform/Windows/Fixtures/PhysicsGame.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace fs = std::filesystem;

TEST(PhysicsPlayer, AScriptSetsGravityLayersAndABoxAndCastsARayAtIt)
{
    TemporaryFolder folder{"velka-physics-player"};
    ASSERT_TRUE(folder.IsValid());
    const fs::path executable = folder.Path() / "VelkaPhysics";
    const fs::path data = folder.Path() / "VelkaPhysics_Data";
    fs::copy_file(VELKA_PLAYER_EXECUTABLE, executable);
    fs::copy(VELKA_PHYSICS_DATA_FOLDER, data, fs::copy_options::recursive);
    fs::remove(data / "output_log.txt");
    const std::string console = folder.PathOf("console.txt");
    const ProgramExit exit = RunProgram({executable.string(), {"-batchmode", "-nographics"}, "", console, {}, {"VELKA_LOG_FILE"}}, 120);
    const std::string log = ReadFileOrMissing((data / "output_log.txt").string()) + ReadFileOrMissing(console);
    ASSERT_TRUE(exit.Exited(0)) << log;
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
    const fs::path executable = folder.Path() / "VelkaFallingCube";
    const fs::path data = folder.Path() / "VelkaFallingCube_Data";
    fs::copy_file(VELKA_PLAYER_EXECUTABLE, executable);
    fs::copy(VELKA_FALLINGCUBE_DATA_FOLDER, data, fs::copy_options::recursive);
    fs::remove(data / "output_log.txt");
    const std::string console = folder.PathOf("console.txt");
    const ProgramExit exit = RunProgram({executable.string(), {"-batchmode", "-nographics"}, "", console, {}, {"VELKA_LOG_FILE"}}, 120);
    const std::string log = ReadFileOrMissing((data / "output_log.txt").string()) + ReadFileOrMissing(console);
    ASSERT_TRUE(exit.Exited(0)) << log;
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
