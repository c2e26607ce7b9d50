// The scripts' mouse messages in the real player in batch mode: the test is
// the second-screen host, which hands the player its mouse through the
// shared block. The mouse moves onto a box collider, presses, holds and
// releases, does the same on a 2D box collider and on a GUI element, and
// moves off; each one's script hears the seven messages in that order, and
// its throw in OnMouseDown is reported without stopping them.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <map>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "Platform/Windows/Fixtures/MouseEventsGame.h"
#include "Platform/Windows/PlayerShell/NScreenBridge.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Batch mode's screen, so the bridge asks for no other size.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The host's share of the block: the mouse and its left button, under the
// block's lock.
void SetHostMouse(NScreenSharedBlock& block, int x, int y, int buttonEvent)
{
    ASSERT_TRUE(NScreenLock(&block.mutex, 1000));
    block.mouseX = x;
    block.mouseY = y;
    block.mouseButton = 0;
    block.mouseButtonEvent = buttonEvent;
    NScreenUnlock(&block.mutex);
}

// A probe's first arrivals in log order, and its counts line.
std::vector<std::string> FirstArrivals(const std::string& log, const std::string& probe)
{
    const std::string prefix = "MouseProbe: " + probe + " first ";
    std::vector<std::string> order;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0)
            order.push_back(line.substr(prefix.size()));
    return order;
}

std::map<std::string, int> Counts(const std::string& log, const std::string& probe)
{
    std::map<std::string, int> counts;
    const std::string prefix = "MouseProbe: " + probe + " counts ";
    const size_t at = log.find(prefix);
    if (at == std::string::npos)
        return counts;
    std::istringstream fields(log.substr(at + prefix.size(), log.find('\n', at) - at - prefix.size()));
    for (std::string field; fields >> field;)
        if (const size_t equals = field.find('='); equals != std::string::npos)
            counts[field.substr(0, equals)] = std::stoi(field.substr(equals + 1));
    return counts;
}
} // namespace

TEST(MouseEventsPlayer, ScriptsOnCollidersAndAGUIElementHearTheMouseMessagesInOrder)
{
    TemporaryFolder folder("velka-mouse-events");
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerCopy copy =
        playertest::CopyBuiltGame(folder.Path().string(), "VelkaMouseEvents", VELKA_MOUSEEVENTS_DATA_FOLDER);

    const int id = int(getpid() % 100000) * 10 + 7;
    const std::string shmName = "/VelkaRemoteGameNScreen" + std::to_string(id);
    NScreenSharedMem host(kNScreenPictureCapacity, true, "VelkaRemoteGameNScreen" + VelkaStr(std::to_string(id).c_str()));
    ASSERT_TRUE(host.Open());
    NScreenSharedBlock& block = *host.GetHeader();
    block.width = kScreenWidth;
    block.height = kScreenHeight;
    // The camera looks at the box's centre; the 2D box is where the
    // default 60 degree view puts its centre.
    const int centreY = kScreenHeight / 2;
    const int boxX = kScreenWidth / 2;
    const int box2DX = int(std::lround(kScreenWidth / 2.0 + MouseEventsGame::kTarget2DX / -MouseEventsGame::kCameraZ /
                                                                std::tan(30.0 * M_PI / 180.0) * (kScreenHeight / 2.0)));
    SetHostMouse(block, boxX, centreY, 2);

    const std::string console = folder.PathOf("console.txt");
    const pid_t pid = StartProgram({copy.executable,
                                    // With graphics: GUI layers see the elements of their last render.
                                    {"-batchmode", "-nscreenid", std::to_string(id)},
                                    folder.Path().string(),
                                    console,
                                    {{"XDG_CONFIG_HOME", folder.PathOf("config")}, {"LP_NUM_THREADS", "2"}},
                                    {"VELKA_LOG_FILE", "DISPLAY"}});
    ASSERT_GT(pid, 0);
    const std::string logPath = copy.data + "/output_log.txt";
    // Each step waits for a script to hear the one before it, so frames are
    // counted by what arrived, never by time.
    std::string stuck;
    auto await = [&](const std::string& probe, const char* message) {
        const std::string line = "MouseProbe: " + probe + " first " + message;
        if (stuck.empty() && !WaitUntil([&] { return ReadFileOrMissing(logPath).find(line) != std::string::npos; }, 60))
            stuck = line;
        return stuck.empty();
    };
    auto click = [&](const std::string& probe, int x) {
        if (await(probe, "OnMouseOver"))
            SetHostMouse(block, x, centreY, 0);
        if (await(probe, "OnMouseDrag"))
            SetHostMouse(block, x, centreY, 1);
        await(probe, "OnMouseUpAsButton");
    };
    click("Target", boxX);
    if (stuck.empty())
        SetHostMouse(block, box2DX, centreY, 2);
    click("Target2D", box2DX);
    const int panelX = int(MouseEventsGame::kPanelViewport[0] * kScreenWidth);
    if (stuck.empty())
        SetHostMouse(block, panelX, centreY, 2);
    click("Panel", panelX);
    if (stuck.empty())
        SetHostMouse(block, 5, 5, 2);
    const ProgramExit exit = WaitForProgram(pid, stuck.empty() ? 60 : 1);
    host.Close();
    shm_unlink(shmName.c_str());
    const std::string log = ReadFileOrMissing(logPath);
    ASSERT_EQ(stuck, "") << ReadFileOrMissing(console) << log;
    ASSERT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;

    for (const char* probe : {"Target", "Target2D", "Panel"})
    {
        SCOPED_TRACE(probe);
        EXPECT_EQ(FirstArrivals(log, probe), (std::vector<std::string>{"OnMouseEnter", "OnMouseOver", "OnMouseDown", "OnMouseDrag",
                                                                       "OnMouseUp", "OnMouseUpAsButton", "OnMouseExit"}))
            << log;
        // One enter, press, release, click and exit; the hover and the drag
        // every frame they last.
        std::map<std::string, int> counts = Counts(log, probe);
        ASSERT_FALSE(counts.empty()) << log;
        EXPECT_EQ(counts["OnMouseEnter"], 1) << log;
        EXPECT_EQ(counts["OnMouseDown"], 1) << log;
        EXPECT_EQ(counts["OnMouseUp"], 1) << log;
        EXPECT_EQ(counts["OnMouseUpAsButton"], 1) << log;
        EXPECT_EQ(counts["OnMouseExit"], 1) << log;
        EXPECT_GE(counts["OnMouseDrag"], 1) << log;
        // Over in the frames of the enter, the press, the drag and the release.
        EXPECT_GE(counts["OnMouseOver"], 4) << log;
    }
    // Each is left in the frame the mouse reaches the next, and a frame
    // sends the GUI element's messages, then the 3D collider's, then the
    // 2D collider's.
    EXPECT_LT(log.find("MouseProbe: Target first OnMouseExit"), log.find("MouseProbe: Target2D first OnMouseEnter")) << log;
    EXPECT_LT(log.find("MouseProbe: Panel first OnMouseOver"), log.find("MouseProbe: Target2D first OnMouseExit")) << log;

    // Each throw is reported once, and the frame went on to the hover.
    EXPECT_EQ(playertest::Count(log, "InvalidOperationException: MouseProbe refuses the press"), 3) << log;
}
