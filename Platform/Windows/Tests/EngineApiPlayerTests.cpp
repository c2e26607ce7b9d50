// The culling-group, LOD-group, resources, system-information and playable
// scripting API in the real player: the "engine-api" game's script runs
// twelve frames in batch mode on the software GL driver off screen, and its
// log lines carry every answer.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/Fixtures/EngineApiGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

TEST(EngineApiPlayer, AScriptsCullingLODResourceSystemAndGraphAnswersReachTheLog)
{
    TemporaryFolder folder{"velka-engine-api-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaEngineApi", VELKA_ENGINEAPI_DATA_FOLDER, {"-batchmode"}, {{"LP_NUM_THREADS", "2"}});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Exception")) << log;
    EXPECT_TRUE(playertest::Has(log, "Player: shut down after 12 frames")) << log;
    // Looked up by path in any case; a path nobody listed gives null.
    EXPECT_TRUE(playertest::Has(log, std::string("EngineApi: resource ") + EngineApiGame::kGreeting + " | missing True")) << log;
    EXPECT_TRUE(playertest::Has(log, " memory True device True os True")) << log;
    EXPECT_TRUE(playertest::Has(log, "EngineApi: graph True inputs 2 weights 0.25 0.75 second True output True")) << log;
    // The spheres in front of the camera, each reported once as it became
    // visible; the forced level shows alone, then the other.
    EXPECT_TRUE(playertest::Has(log, "EngineApi: culling visible " + std::to_string(EngineApiGame::kVisibleSpheres) + " became " +
                                         std::to_string(EngineApiGame::kVisibleSpheres) +
                                         " first True behind False | lod near False far True"))
        << log;
    EXPECT_TRUE(playertest::Has(log, "EngineApi: lod near True far False playing True")) << log;
    // The processor count the script read is the machine's own.
    const size_t at = log.find("EngineApi: system cores ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GT(std::stoi(log.substr(at + std::string("EngineApi: system cores ").size())), 0) << log;
}
