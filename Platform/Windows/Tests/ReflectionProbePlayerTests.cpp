// A script that renders a realtime reflection probe, as a user gets it: the
// real player in batch mode on a copy of the build's reflection-probe data
// folder draws on the software GL driver off screen; the "ProbeReader"
// script queues the probe's render in the first frame, polls it until it is
// finished, then reads the probe's texture (its resolution) and the closest
// probes of the renderer on its game object: its own probe alone, weight 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/DynamicGIGame.h"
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
    const fs::path executable = folder.Path() / "VelkaGI";
    const fs::path data = folder.Path() / "VelkaGI_Data";
    fs::copy_file(VELKA_PLAYER_EXECUTABLE, executable);
    fs::copy(VELKA_GI_DATA_FOLDER, data, fs::copy_options::recursive);
    fs::remove(data / "output_log.txt");
    const std::string console = folder.PathOf("console.txt");
    const ProgramExit exit =
        RunProgram({executable.string(), {"-batchmode"}, "", console, {{"LP_NUM_THREADS", "2"}}, {"VELKA_LOG_FILE"}}, 120);
    const std::string log = ReadFileOrMissing((data / "output_log.txt").string());
    ASSERT_TRUE(exit.Exited(0)) << log << ReadFileOrMissing(console);
    const std::string hash = DynamicGIGameSystemHashText();
    EXPECT_NE(log.find("Failed reading from: '" + hash.substr(0, 2) + "/" + hash + ".iws.sse'"), std::string::npos) << log;
    EXPECT_EQ(GIPlayerLogOccurrences(log, "Failed loading system data for hash: 0x" + hash), 1u) << log;
    EXPECT_EQ(log.find("the realtime GI mapping is dropped"), std::string::npos) << log;
    EXPECT_EQ(GIPlayerLogOccurrences(log, "Realtime GI: precomputed data is not supported by this player; realtime GI data is ignored."),
              1u)
        << log;
    EXPECT_NE(log.find("GIReader: indirectScale 1.75 updateThreshold 0.50"), std::string::npos) << log;
}
