// The physics scripting API as a user's script reaches it: the real player
// in batch mode on a copy of the build's physics data folder runs the
// "PhysicsProbe" script, which sets the gravity, ignores a layer pair,
// resizes its static box collider and casts a ray at it; the log holds what
// it read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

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
}
