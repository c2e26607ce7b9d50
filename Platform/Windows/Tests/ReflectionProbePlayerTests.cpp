// A script that renders a realtime reflection probe, as a user gets it: the
// real player in batch mode on a copy of the build's reflection-probe data
// folder draws on the software GL driver off screen; the "ProbeReader"
// script queues the probe's render in the first frame, polls it until it is
// finished, then reads the probe's texture (its resolution) and the closest
// probes of the renderer on its game object: its own probe alone, weight 1.
// Then it renders the disabled camera beside the probe once, which runs the
// script's pre-render callback, and into a readable cubemap: each
// face's centre shows the wall of the room on that side.
//
// A script that reads light probes and replaces the lightmaps, as a user
// gets it: the real player in batch mode on a copy of the build's lightmap
// data folder draws on the software GL driver off screen. The
// "LightmapReader" script logs the interpolated probe at three points of
// the eight-probe cube, which must be the blend the test computes from the
// probes' stored values, and saves the screen, all of it the lightmapped
// plane in the scene lightmap's colour; it then assigns a list holding the
// second lightmap, and the next picture shows that lightmap's colour.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DynamicGIGame.h"
#include "Platform/Windows/Fixtures/LightmapGame.h"
#include "Platform/Windows/Fixtures/ReflectionProbeGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

TEST(ReflectionProbePlayer, AScriptsProbeRenderFinishesAndTheRendererFindsThatProbe)
{
    TemporaryFolder folder{"velka-probe-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaProbes", VELKA_PROBES_DATA_FOLDER, {"-batchmode"}, {{"LP_NUM_THREADS", "2"}});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_NE(log.find("ProbeReader: render 1 queued, finished: False"), std::string::npos) << log;
    EXPECT_EQ(log.find("ProbeReader: never finished"), std::string::npos) << log;
    EXPECT_NE(log.find(", texture 16x16"), std::string::npos) << log;
    EXPECT_NE(log.find("ProbeReader: closest own probe weight 1.000"), std::string::npos) << log;
    EXPECT_NE(log.find("ProbeReader: 1 closest"), std::string::npos) << log;

    EXPECT_NE(log.find("ProbeReader: Render ran the camera's pre-render 1 time(s), 0 before"), std::string::npos) << log;
    EXPECT_NE(log.find("ProbeReader: cube rendered: True"), std::string::npos) << log;
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const std::string tag = "ProbeReader: face " + std::to_string(face) + " centre ";
        const size_t at = log.find(tag);
        ASSERT_NE(at, std::string::npos) << log;
        int rgb[3] = {-1, -1, -1};
        ASSERT_EQ(std::sscanf(log.c_str() + at + tag.size(), "%d %d %d", &rgb[0], &rgb[1], &rgb[2]), 3) << log.substr(at, 80);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(rgb[ch], ProbeRoom::kWallColours[face][ch], 2) << "channel " << ch;
    }
    EXPECT_NE(log.find("ProbeReader: flat target rendered: False"), std::string::npos) << log;
    EXPECT_NE(log.find("Render texture must be a cubemap"), std::string::npos) << log;
}


namespace lightmapplayer
{
float Det3(const Vector3f& a, const Vector3f& b, const Vector3f& c) { return Dot(a, Cross(b, c)); }

// The blend of the cube probes' stored values ((i + 1) + j / 32 for probe i)
// with the barycentric weights of the inner cell holding p, then the
// gamma conversion the player's colour space asks for.
bool ExpectedProbe(const Vector3f& p, SphericalHarmonicsL2& out)
{
    const std::vector<std::array<int, 4>> cells = FixtureCubeCells();
    for (int c = 0; c < kFixtureCubeInnerCells; ++c)
    {
        const std::array<int, 4>& cell = cells[size_t(c)];
        const Vector3f v0 = FixtureCubeCorner(cell[0]), e1 = FixtureCubeCorner(cell[1]) - v0, e2 = FixtureCubeCorner(cell[2]) - v0,
                       e3 = FixtureCubeCorner(cell[3]) - v0, d = p - v0;
        const float det = Det3(e1, e2, e3);
        const float w1 = Det3(d, e2, e3) / det, w2 = Det3(e1, d, e3) / det, w3 = Det3(e1, e2, d) / det;
        const float w[4] = {1.0f - w1 - w2 - w3, w1, w2, w3};
        if (w[0] < -1e-5f || w1 < -1e-5f || w2 < -1e-5f || w3 < -1e-5f)
            continue;
        for (int j = 0; j < kSHFloatCount; ++j)
        {
            out.sh[j] = 0.0f;
            for (int k = 0; k < 4; ++k)
                out.sh[j] += w[k] * (float(cell[size_t(k)] + 1) + float(j) / 32.0f);
        }
        ConvertSHToGammaSpace(out);
        return true;
    }
    return false;
}

// The logged probes, in order.
std::vector<std::vector<float>> LoggedProbes(const std::string& log)
{
    std::vector<std::vector<float>> probes;
    const std::string marker = "LightmapReader: probe ";
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1))
    {
        std::istringstream line(log.substr(at + marker.size(), log.find('\n', at) - at - marker.size()));
        std::vector<float> values;
        for (std::string word; line >> word;)
            values.push_back(std::strtof(word.c_str(), nullptr));
        probes.push_back(values);
    }
    return probes;
}

// The pixels (every 16th) whose colour is not the texel's, within 2.
int PixelsOtherThan(const DecodedPng& picture, const uint8_t (&texel)[4])
{
    int other = 0;
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 16 * 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(picture.rgba[i + size_t(c)]) - int(texel[c])) > 2)
            {
                ++other;
                break;
            }
    return other;
}
} // namespace lightmapplayer

TEST(LightmapPlayer, AScriptReadsInterpolatedProbesAndItsNewLightmapIsDrawn)
{
    using namespace lightmapplayer;
    TemporaryFolder folder{"velka-lightmap-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaLightmaps", VELKA_LIGHTMAPS_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {LightmapGame::kBefore, LightmapGame::kAfter});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_NE(log.find("LightmapReader: 8 probes, 1 lightmaps"), std::string::npos) << log;
    EXPECT_NE(log.find("LightmapReader: lightmaps now 1, first the second lightmap"), std::string::npos) << log;

    const std::vector<std::vector<float>> logged = LoggedProbes(log);
    ASSERT_EQ(logged.size(), 3u) << log;
    for (size_t i = 0; i < 3; ++i)
    {
        SphericalHarmonicsL2 expected;
        ASSERT_TRUE(ExpectedProbe(LightmapGame::kProbePoints[i], expected)) << i;
        ASSERT_EQ(logged[i].size(), size_t(kSHFloatCount)) << log;
        for (int j = 0; j < kSHFloatCount; ++j)
            EXPECT_NEAR(logged[i][size_t(j)], expected.sh[j], 1e-4f * (1.0f + std::fabs(expected.sh[j])))
                << "point " << i << " float " << j;
    }

    const DecodedPng before = ReadPngFile(run.data + "/" + LightmapGame::kBefore);
    const DecodedPng after = ReadPngFile(run.data + "/" + LightmapGame::kAfter);
    ASSERT_TRUE(before.ok) << before.error << "\n" << log;
    ASSERT_TRUE(after.ok) << after.error << "\n" << log;
    ASSERT_FALSE(before.rgba.empty());
    ASSERT_FALSE(after.rgba.empty());
    EXPECT_EQ(PixelsOtherThan(before, LightmapGame::kSceneLightmap), 0)
        << "picture: " << WriteTestImagePng("lightmap-before", before.width, before.height, before.rgba.data());
    EXPECT_EQ(PixelsOtherThan(after, LightmapGame::kScriptLightmap), 0)
        << "picture: " << WriteTestImagePng("lightmap-after", after.width, after.height, after.rgba.data());
}

// Realtime GI as a user meets it, beside the probes: the player on a copy of
// the build's GI game, whose scene names realtime GI data of a format this
// player does not read. The data is ignored with one log line and the game
// runs on; its "GIReader" script sets DynamicGI.indirectScale and
// updateThreshold, asks for an environment update and reads both back.

namespace
{
size_t GIPlayerLogOccurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}
} // namespace

TEST(DynamicGIPlayer, ForeignGIDataIsIgnoredOnceAndAScriptSetsAndReadsDynamicGI)
{
    TemporaryFolder folder{"velka-gi-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaGI", VELKA_GI_DATA_FOLDER, {"-batchmode"}, {{"LP_NUM_THREADS", "2"}});
    const std::string& log = run.log;
    ASSERT_TRUE(run.exit.Exited(0)) << log << run.console;
    const std::string hash = DynamicGIGameSystemHashText();
    EXPECT_NE(log.find("Failed reading from: '" + hash.substr(0, 2) + "/" + hash + ".iws.sse'"), std::string::npos) << log;
    EXPECT_EQ(GIPlayerLogOccurrences(log, "Failed loading system data for hash: 0x" + hash), 1u) << log;
    EXPECT_EQ(log.find("the realtime GI mapping is dropped"), std::string::npos) << log;
    EXPECT_EQ(GIPlayerLogOccurrences(log, "Realtime GI: precomputed data is not supported by this player; realtime GI data is ignored."),
              1u)
        << log;
    EXPECT_NE(log.find("GIReader: indirectScale 1.75 updateThreshold 0.50"), std::string::npos) << log;
}
