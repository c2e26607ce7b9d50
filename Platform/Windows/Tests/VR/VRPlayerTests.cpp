// The VR scripting API as a user's script reaches it: the real player in
// batch mode on a copy of the build's VR data folder runs the "VRProbe"
// script, which reads the settings, the device and every tracked node and
// sets the render scale. The game supports VR, so the player asks for the
// head-mounted device: with the run-time layer beside it, the layer loads,
// reports no headset, and the player says so once and goes on without VR;
// without the layer the device fails once and the none device takes over.
// Either way the device is off and every node sits at the origin.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace
{
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(VRPlayer, AScriptReadsTheVRSettingsAndTrackedNodesWithoutAHeadset)
{
    const struct
    {
        std::vector<std::string> arguments;
        bool headsetLayer;
        const char* device;
        const char* once;
    } cases[] = {
        {{"-batchmode", "-nographics"}, true, "family oculus, loaded 3", "[VRDevice] No headset present; rendering without VR."},
        {{"-batchmode", "-nographics"}, false, "family none, loaded 0", "[VRDevice] Initialization of device oculus failed."},
        {{"-batchmode", "-nographics", "-vrmode", "None"}, true, "family none, loaded 0", nullptr},
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder{"velka-vr-player"};
        ASSERT_TRUE(folder.IsValid());
        const playertest::PlayerCopy copy = playertest::CopyBuiltGame(folder.Path().string(), "VelkaVR", VELKA_VR_DATA_FOLDER);
        if (c.headsetLayer)
            fs::copy_file(VELKA_OVR_PLUGIN_PATH, folder.Path() / "libOVRPlugin.so");
        const playertest::PlayerRun run = playertest::RunPlayer(copy, folder.PathOf("console.txt"), c.arguments);
        const std::string log = run.Output();
        ASSERT_TRUE(run.exit.Exited(0)) << log;
        EXPECT_NE(log.find(std::string("VRProbe: enabled False, present False, ") + c.device), std::string::npos) << log;
        for (int node = 0; node <= 3; ++node)
            EXPECT_NE(log.find("VRProbe: node " + std::to_string(node) + " at 0 0 0 turned 0 0 0 1"), std::string::npos) << log;
        EXPECT_NE(log.find("VRProbe: render scale 1.5"), std::string::npos) << log;
        if (c.once != nullptr)
        {
            EXPECT_EQ(Count(log, c.once), 1u) << log;
        }
        else
        {
            EXPECT_EQ(log.find("[VRDevice]"), std::string::npos) << log;
        }
    }
}
