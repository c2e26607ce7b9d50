#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "Platform/Windows/Fixtures/ParticleCollisionGame.h"
#include "Platform/Windows/Fixtures/ParticleGame.h"
#include "Platform/Windows/Fixtures/ParticleModuleGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Particles/Modules/ParticleModule.h"
#include "TestSupport/TemporaryFolder.h"

TEST(ParticlePlayer, AScriptPlaysReadsSetsEmitsAndSimulatesASystem)
{
    TemporaryFolder folder{"velka-particle-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunGameInBatchMode(folder, "particles");
    ASSERT_EQ(run.error, "");
    const std::string log = run.Output();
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


TEST(ParticlePlayer, AConeSystemMovesItsParticlesByTheVelocityAndForceModules)
{
    using namespace ParticleModuleGame;
    TemporaryFolder folder{"velka-particle-modules"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaParticleModules", VELKA_PARTICLEMODULES_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    ASSERT_TRUE(playertest::Has(log, "ModuleProbe: done " + std::to_string(kBurst))) << log;

    std::set<float> startXs;
    std::istringstream lines(log);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line))
    {
        const size_t at = line.find("ModuleProbe: particle ");
        if (at == std::string::npos)
            continue;
        std::istringstream in(line.substr(at + 22));
        int index = 0;
        uint32_t seed = 0;
        float age = 0, px = 0, py = 0, pz = 0, vx = 0, vy = 0, vz = 0;
        int r = 0, g = 0, b = 0, a = 0;
        std::string w[5];
        in >> index >> w[0] >> seed >> w[1] >> age >> w[2] >> px >> py >> pz >> w[3] >> vx >> vy >> vz >> w[4] >> r >> g >> b >> a;
        ASSERT_FALSE(in.fail()) << line;
        ++seen;
        ASSERT_GT(age, 0.0f) << line;
        // The start speed from the particle's seed, between the two constants.
        const float random = GenerateRandom(seed + kStartSpeedRandomOffset);
        const float speed = (1.0f - random) * kMinSpeed + random * kMaxSpeed;
        // A cone of angle 0 sends every particle along +z at its start
        // speed; the force adds kForceY per second along y, the velocity
        // module kVelocityX along x without entering the velocity.
        EXPECT_NEAR(vx, 0.0f, 1e-5f) << line;
        EXPECT_NEAR(vy, kForceY * age, 1e-3f) << line;
        EXPECT_NEAR(vz, speed, 1e-4f) << line;
        EXPECT_NEAR(pz, speed * age, 1e-3f) << line;
        // The start point lies on the cone's disc; stepping the force puts
        // y at most one step (30 ms) ahead of the closed form.
        const float dx = px - kVelocityX * age;
        const float dy = py - 0.5f * kForceY * age * age;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), kRadius + 2.0f * std::fabs(kForceY) * age * 0.03f) << line;
        startXs.insert(dx);
        // Colour over life is drawn, never stored: the record keeps the start colour.
        EXPECT_EQ(r, kColor[0]) << line;
        EXPECT_EQ(g, kColor[1]) << line;
        EXPECT_EQ(b, kColor[2]) << line;
        EXPECT_EQ(a, kColor[3]) << line;
    }
    EXPECT_EQ(seen, kBurst) << log;
    EXPECT_GT(startXs.size(), 1u) << "the particles start at different points of the disc";
}

TEST(ParticlePlayer, SparksBounceOnAPlaneAndOnAColliderThatHearsThem)
{
    namespace game = ParticleCollisionGame;
    using game::kBurst;
    using game::kOffset;
    using game::kRadius;
    using game::kSpeed;
    const float kSparkHeight = game::kHeight;
    TemporaryFolder folder{"velka-particle-collision"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaParticleCollision", VELKA_PARTICLECOLLISION_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    // Planes record no events, so the plane system hears nothing; the four
    // sparks hitting the floor's collider in one update are one message to
    // each side, with all four events readable.
    EXPECT_TRUE(playertest::Has(log, "SparkProbe: PlaneSparks done " + std::to_string(kBurst) + " messages 0")) << log;
    EXPECT_TRUE(playertest::Has(log, "SparkProbe: WorldSparks done " + std::to_string(kBurst) + " messages 1")) << log;
    const std::string hit = "SparkProbe: WorldSparks hit Floor events " + std::to_string(kBurst) + " safe " + std::to_string(kBurst) +
                            " collider Floor normal 1";
    EXPECT_TRUE(playertest::Has(log, hit)) << log;
    EXPECT_TRUE(playertest::Has(log, "SparkProbe: Floor heard WorldSparks")) << log;

    std::istringstream lines(log);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line))
    {
        const size_t at = line.find("SparkProbe: ");
        if (at == std::string::npos || line.find(" particle ") == std::string::npos)
            continue;
        std::istringstream in(line.substr(at + 12));
        std::string name, w[4];
        int index = 0;
        float age = 0, px = 0, py = 0, pz = 0, vx = 0, vy = 0, vz = 0;
        in >> name >> w[0] >> index >> w[1] >> age >> w[2] >> px >> py >> pz >> w[3] >> vx >> vy >> vz;
        ASSERT_FALSE(in.fail()) << line;
        ++seen;
        const bool world = name == "WorldSparks";
        // Mirrored at the contact: the plane's one sits the particle radius
        // above it, the world's 0.00001 off the collider's surface.
        const float offset = world ? 0.00001f : kRadius;
        ASSERT_GT(kSpeed * age, kSparkHeight) << "the spark has had time to hit: " << line;
        EXPECT_NEAR(px, world ? kOffset : -kOffset, 1e-5f) << line;
        EXPECT_NEAR(py, 2.0f * offset - (kSparkHeight - kSpeed * age), 1e-4f) << line;
        EXPECT_NEAR(pz, 0.0f, 1e-5f) << line;
        EXPECT_NEAR(vx, 0.0f, 1e-5f) << line;
        EXPECT_NEAR(vy, kSpeed, 1e-4f) << line;
        EXPECT_NEAR(vz, 0.0f, 1e-5f) << line;
    }
    EXPECT_EQ(seen, 2 * kBurst) << log;
}
