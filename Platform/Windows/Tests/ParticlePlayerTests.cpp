#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/Fixtures/ParticleGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

TEST(ParticlePlayer, AScriptPlaysReadsSetsEmitsAndSimulatesASystem)
{
    TemporaryFolder folder{"velka-particle-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::GameRun run = playertest::RunGameInBatchMode(folder, VELKA_PLAYER_EXECUTABLE, "particles");
    ASSERT_EQ(run.error, "");
    const std::string& log = run.log;
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    // The burst of 10 long-lived particles, 4 of them read back; the emission
    // stops at the maximum of 12.
    const std::string seen = "ParticleProbe: count " + std::to_string(ParticleGame::kBurst) + " read 4 lifetime 100 playing True";
    EXPECT_TRUE(playertest::Has(log, seen)) << log;
    const std::string emitted = "ParticleProbe: after emit " + std::to_string(ParticleGame::kMaxParticles);
    EXPECT_TRUE(playertest::Has(log, emitted)) << log;
    EXPECT_TRUE(playertest::Has(log, "ParticleProbe: after nothing " + std::to_string(ParticleGame::kMaxParticles))) << log;
    EXPECT_TRUE(playertest::Has(log, "ParticleProbe: set 3")) << log;
    // Ten cycles of bursts fill the system to its maximum; it ends paused.
    const std::string simulated = "ParticleProbe: simulated " + std::to_string(ParticleGame::kMaxParticles) + " paused True playing False";
    EXPECT_TRUE(playertest::Has(log, simulated)) << log;
}
