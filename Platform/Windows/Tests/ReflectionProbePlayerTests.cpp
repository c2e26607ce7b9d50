// A script that renders a realtime reflection probe, as a user gets it: the
// real player in batch mode on a copy of the build's reflection-probe data
// folder draws on the software GL driver off screen; the "ProbeReader"
// script queues the probe's render in the first frame, polls it until it is
// finished, then reads the probe's texture (its resolution) and the closest
// probes of the renderer on its game object: its own probe alone, weight 1.
// Then it renders the disabled camera beside the probe once, which runs the
// script's pre-render callback, and into a readable cubemap: each
// face's centre shows the wall of the room on that side.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/ReflectionProbeGame.h"

#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace fs = std::filesystem;

TEST(ReflectionProbePlayer, AScriptsProbeRenderFinishesAndTheRendererFindsThatProbe)
{
    TemporaryFolder folder{"velka-probe-player"};
    ASSERT_TRUE(folder.IsValid());
    const fs::path executable = folder.Path() / "VelkaProbes";
    const fs::path data = folder.Path() / "VelkaProbes_Data";
    fs::copy_file(VELKA_PLAYER_EXECUTABLE, executable);
    fs::copy(VELKA_PROBES_DATA_FOLDER, data, fs::copy_options::recursive);
    fs::remove(data / "output_log.txt");
    const std::string console = folder.PathOf("console.txt");
    const ProgramExit exit =
        RunProgram({executable.string(), {"-batchmode"}, "", console, {{"LP_NUM_THREADS", "2"}}, {"VELKA_LOG_FILE"}}, 120);
    const std::string log = ReadFileOrMissing((data / "output_log.txt").string()) + ReadFileOrMissing(console);
    ASSERT_TRUE(exit.Exited(0)) << log;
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
