// Legacy particles in the real player: an ellipsoid emitter with an
// animator and a renderer, read by a script after 12 frames (the test
// works out the emission counts from the emitter's generator, seed 5 after
// the scene load, the ageing and the five-colour blend itself); and a frame
// of particles a script wrote, drawn on the software GL driver.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/LegacyParticleFrameGame.h"
#include "Platform/Windows/Fixtures/LegacyParticleGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace legacyparticleplayertest
{
struct Seen
{
    float energy = 0, start = 0;
    int color[4] = {};
};

// The particles after `steps` emitter steps of dt, in array order: the
// energy each has left.
std::vector<float> ExpectedEnergies(int steps, float dt)
{
    using namespace LegacyParticleGame;
    Rand rand(5);
    // Continuous emission reserves ceil(energy x emission).
    const int capacity = int(kEnergy * kMaxEmission + 0.99999994f);
    float fraction = 0.0f;
    std::vector<float> energies;
    for (int s = 0; s < steps; ++s)
    {
        const float u = rand.GetFloat();
        const float rate = std::min((1.0f - u) * kMaxEmission + u * kMinEmission, float(capacity));
        const float accumulated = rate * dt + fraction;
        int count = int(accumulated);
        fraction = accumulated - float(count);
        count = std::min(count, capacity - int(energies.size()));
        for (int k = 0; k < count; ++k)
            energies.push_back(kEnergy + dt + 0.001f);
        // The animator ages every particle in the same step.
        for (float& e : energies)
            e -= dt;
    }
    return energies;
}

// The red channel at `energy` of `start`: keys from death to birth, the
// weight in 256ths toward the next younger key.
int ExpectedRed(float energy, float start)
{
    using namespace LegacyParticleGame;
    const int keys[5] = {kRed[4], kRed[3], kRed[2], kRed[1], kRed[0]};
    const float t = std::min(energy * 4.0f / start, 3.99999f);
    const int k = int(t);
    const int w = int((t - float(k)) * 255.0f + 0.5f);
    return keys[k] + (keys[k + 1] - keys[k]) * w / 256;
}
} // namespace legacyparticleplayertest

TEST(LegacyParticlePlayer, AnEllipsoidEmitterEmitsAgesAndColoursItsParticlesAsItsSeedsSay)
{
    using namespace legacyparticleplayertest;
    using namespace LegacyParticleGame;
    namespace fs = std::filesystem;
    TemporaryFolder folder{"velka-legacy-particle-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaLegacyParticles", VELKA_LEGACYPARTICLES_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;

    int count = -1;
    std::vector<Seen> seen;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t at = line.find("LegacyParticleProbe: ");
        if (at == std::string::npos)
            continue;
        std::istringstream in(line.substr(at + 21));
        std::string word;
        in >> word;
        if (word == "count")
        {
            std::string frames;
            int frame = 0;
            in >> count >> frames >> frame;
            EXPECT_EQ(frame, kFrames) << line;
            continue;
        }
        if (word != "particle")
            continue;
        int index = 0;
        Seen s;
        std::string w[3];
        in >> index >> w[0] >> s.energy >> w[1] >> s.start >> w[2] >> s.color[0] >> s.color[1] >> s.color[2] >> s.color[3];
        ASSERT_FALSE(in.fail()) << line;
        EXPECT_EQ(index, int(seen.size())) << line;
        seen.push_back(s);
    }
    ASSERT_EQ(int(seen.size()), count) << log;

    // The emitters step after the scripts' update in each frame: 11 steps
    // by the 12th update.
    const float dt = 1.0f / float(kFrameRate);
    const std::vector<float> expected = ExpectedEnergies(kFrames - 1, dt);
    ASSERT_EQ(seen.size(), expected.size()) << log;
    ASSERT_GT(seen.size(), 8u) << "the emission rate gives one or two particles a frame";
    for (size_t i = 0; i < seen.size(); ++i)
    {
        // Start energies are drawn between two equal ends: equal up to rounding.
        EXPECT_NEAR(seen[i].start, kEnergy, 1e-6f) << i;
        EXPECT_NEAR(seen[i].energy, expected[i], 1e-5f) << i;
        EXPECT_NEAR(seen[i].color[0], ExpectedRed(expected[i], kEnergy), 1) << i;
        EXPECT_EQ(seen[i].color[1], kGreen) << i;
        EXPECT_EQ(seen[i].color[2], kBlue) << i;
        EXPECT_EQ(seen[i].color[3], 255) << i;
    }
}

TEST(LegacyParticlePlayer, ParticlesAScriptWroteAreDrawnAsBillboardsOfTheirColour)
{
    namespace fs = std::filesystem;
    using namespace LegacyParticleFrameGame;
    TemporaryFolder folder{"velka-legacy-particle-frame"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaLegacyParticleFrame", VELKA_LEGACYPARTICLEFRAME_DATA_FOLDER,
                                                               {"-batchmode"}, {{"LP_NUM_THREADS", "2"}}, {kPicture});
    const std::string log = run.Output();
    const fs::path data = run.data;
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_TRUE(playertest::Has(log, "LegacyParticleShow: wrote 3")) << log;

    const DecodedPng picture = ReadPngFile((data / kPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const auto saved = [&] {
        return "picture: " + WriteTestImagePng("legacy-particles", picture.width, picture.height, picture.rgba.data());
    };
    const auto at = [&](double wx, double wy) {
        const double pixelsPerUnit = picture.height / (2.0 * kOrthoSize);
        const int x = int(picture.width / 2.0 + wx * pixelsPerUnit);
        const int y = int(picture.height / 2.0 - wy * pixelsPerUnit);
        return &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
    };
    ASSERT_GT(picture.width / (picture.height / (2.0 * kOrthoSize)), 2 * kX[2] + kSize) << "the particles must fit the screen " << saved();
    for (int i = 0; i < kCount; ++i)
    {
        // The centre and points a third of the way to the quad's edges.
        for (const auto& offset : {std::pair{0.0, 0.0}, std::pair{kSize / 3.0, 0.0}, std::pair{0.0, -kSize / 3.0}})
        {
            const uint8_t* p = at(kX[i] + offset.first, offset.second);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(int(p[c]), int(kColors[i][c]), 4) << "particle " << i << " channel " << c << " " << saved();
        }
        // Beyond the quad the background shows.
        const uint8_t* beyond = at(kX[i], kSize);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(int(beyond[c]), 4) << "above particle " << i << " " << saved();
    }
}
