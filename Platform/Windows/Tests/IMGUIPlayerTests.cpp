// Scripts' OnGUI in the real player: the IMGUI module registers, behaviours
// with OnGUI join its manager, and every frame's repaint runs them after
// the cameras, a layout pass first, with the same control ID each time.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

TEST(IMGUIPlayer, OnGUIRunsEveryFrameWithALayoutPassAndStableControlIDs)
{
    TemporaryFolder folder{"velka-imgui-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunGameInBatchMode(folder, "imgui");
    ASSERT_EQ(run.error, "");
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_FALSE(playertest::Has(log, "Exception")) << log;

    std::vector<std::string> passes;
    std::set<std::string> ids;
    std::vector<std::string> layoutless;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("GUILogger: ", 0) == 0)
        {
            std::istringstream fields(line.substr(11));
            std::string frame, type, id;
            fields >> frame >> type >> id;
            passes.push_back(frame + " " + type);
            ids.insert(id);
        }
        else if (line.rfind("GUILayoutlessLogger: ", 0) == 0)
            layoutless.push_back(line.substr(21));
    }
    // Every frame up to the one that quits repaints: a layout pass, then the repaint.
    ASSERT_GE(passes.size(), 8u) << log;
    for (size_t i = 0; i + 1 < passes.size(); i += 2)
    {
        const std::string frame = passes[i].substr(0, passes[i].find(' '));
        EXPECT_EQ(passes[i], frame + " Layout") << log;
        EXPECT_EQ(passes[i + 1], frame + " Repaint") << log;
    }
    EXPECT_EQ(passes.size() % 2, 0u) << log;
    EXPECT_EQ(ids.size(), 1u) << log;
    // The behaviour without layout sees only the repaints themselves.
    EXPECT_EQ(layoutless.size(), passes.size() / 2) << log;
    for (const std::string& type : layoutless)
        EXPECT_EQ(type, "Repaint") << log;
}
