// The player forced onto Direct3D 12 on a machine without a Vulkan driver:
// the loader says why, and the data folder's next graphics API starts and
// runs the game.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

TEST(D3D12PlayerFallback, WithoutAVulkanDriverTheNextGraphicsAPIOfTheDataFolderStarts)
{
    TemporaryFolder folder{"velka-d3d12-fallback"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerCopy copy = playertest::CopyBuiltGame(folder.Path().string(), "VelkaPlayer", VELKA_DEMO_DATA_FOLDER);
    const playertest::PlayerRun player = playertest::RunPlayer(copy, folder.PathOf("console.txt"), {"-batchmode", "-force-d3d12"},
                                                               {{"VK_ICD_FILENAMES", "/nonexistent/no-driver.json"},
                                                                {"VK_DRIVER_FILES", "/nonexistent/no-driver.json"},
                                                                {"VK_ADD_DRIVER_FILES", ""},
                                                                {"LP_NUM_THREADS", "2"}},
                                                               "", 60);
    const std::string output = player.Output();
    EXPECT_TRUE(player.exit.Exited(0)) << output;
    const size_t forced = output.find("Forcing GfxDevice: Direct3D 12\n");
    const size_t loaded = output.find("d3d12: loaded!\n");
    const size_t reason = output.find("d3d12: could not find an adapter (0x8000ffff).\n");
    ASSERT_NE(forced, std::string::npos) << output;
    ASSERT_NE(loaded, std::string::npos) << output;
    ASSERT_NE(reason, std::string::npos) << output;
    EXPECT_LT(forced, loaded);
    EXPECT_LT(loaded, reason);
    EXPECT_EQ(output.find("Direct3D:\n"), std::string::npos) << "no half-made device";
    // OpenGL core, first in the data folder's list, starts after it.
    EXPECT_NE(output.find("Creating OpenGL 4.5 graphics device", reason), std::string::npos) << output;
    EXPECT_TRUE(playertest::Has(player.log, "Player: shut down after")) << player.log;
}
