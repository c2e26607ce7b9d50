// The scripts' mouse messages in the real player in batch mode: the test is
// the second-screen host, which hands the player its mouse through the
// shared block. The mouse moves onto a box collider, presses, holds,
// releases and moves off; the box's script hears the seven messages in that
// order, and its throw in OnMouseDown is reported without stopping them.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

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
} // namespace

TEST(MouseEventsPlayer, AScriptOnAColliderHearsTheMouseMessagesInOrder)
{
    TemporaryFolder folder("velka-mouse-events");
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerCopy copy = playertest::CopyBuiltGame(folder.Path().string(), "VelkaMouseEvents", VELKA_MOUSEEVENTS_DATA_FOLDER);

    const int id = int(getpid() % 100000) * 10 + 7;
    const std::string shmName = "/VelkaRemoteGameNScreen" + std::to_string(id);
    NScreenSharedMem host(kNScreenPictureCapacity, true, "VelkaRemoteGameNScreen" + VelkaStr(std::to_string(id).c_str()));
    ASSERT_TRUE(host.Open());
    NScreenSharedBlock& block = *host.GetHeader();
    block.width = kScreenWidth;
    block.height = kScreenHeight;
    // The mouse starts over the box: the camera looks at its centre.
    SetHostMouse(block, kScreenWidth / 2, kScreenHeight / 2, 2);

    const std::string console = folder.PathOf("console.txt");
    const pid_t pid = StartProgram({copy.executable,
                                    {"-batchmode", "-nographics", "-nscreenid", std::to_string(id)},
                                    folder.Path().string(),
                                    console,
                                    {{"XDG_CONFIG_HOME", folder.PathOf("config")}},
                                    {"VELKA_LOG_FILE", "DISPLAY"}});
    ASSERT_GT(pid, 0);
    const std::string logPath = copy.data + "/output_log.txt";
    auto heard = [&](const char* what) {
        return WaitUntil([&] { return ReadFileOrMissing(logPath).find(what) != std::string::npos; }, 60);
    };
    // Each step waits for the script to hear the one before it, so frames
    // are counted by what arrived, never by time.
    std::string stuck;
    if (!heard("MouseProbe: first OnMouseOver"))
        stuck = "hovering";
    if (stuck.empty())
    {
        SetHostMouse(block, kScreenWidth / 2, kScreenHeight / 2, 0);
        if (!heard("MouseProbe: first OnMouseDrag"))
            stuck = "dragging";
    }
    if (stuck.empty())
    {
        SetHostMouse(block, kScreenWidth / 2, kScreenHeight / 2, 1);
        if (!heard("MouseProbe: first OnMouseUpAsButton"))
            stuck = "releasing";
    }
    if (stuck.empty())
        SetHostMouse(block, 5, 5, 2);
    const ProgramExit exit = WaitForProgram(pid, stuck.empty() ? 60 : 1);
    host.Close();
    shm_unlink(shmName.c_str());
    const std::string log = ReadFileOrMissing(logPath);
    ASSERT_EQ(stuck, "") << ReadFileOrMissing(console) << log;
    ASSERT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;

    std::vector<std::string> order;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("MouseProbe: first ", 0) == 0)
            order.push_back(line.substr(18));
    EXPECT_EQ(order, (std::vector<std::string>{"OnMouseEnter", "OnMouseOver", "OnMouseDown", "OnMouseDrag", "OnMouseUp",
                                               "OnMouseUpAsButton", "OnMouseExit"}))
        << log;

    // One enter, press, release, click and exit; the hover and the drag
    // every frame they last.
    const size_t at = log.find("MouseProbe: counts ");
    ASSERT_NE(at, std::string::npos) << log;
    std::istringstream fields(log.substr(at + 19, log.find('\n', at) - at - 19));
    std::map<std::string, int> counts;
    for (std::string field; fields >> field;)
        if (const size_t equals = field.find('='); equals != std::string::npos)
            counts[field.substr(0, equals)] = std::stoi(field.substr(equals + 1));
    EXPECT_EQ(counts["OnMouseEnter"], 1) << log;
    EXPECT_EQ(counts["OnMouseDown"], 1) << log;
    EXPECT_EQ(counts["OnMouseUp"], 1) << log;
    EXPECT_EQ(counts["OnMouseUpAsButton"], 1) << log;
    EXPECT_EQ(counts["OnMouseExit"], 1) << log;
    EXPECT_GE(counts["OnMouseDrag"], 1) << log;
    // Over in the frames of the enter, the press, the drag and the release.
    EXPECT_GE(counts["OnMouseOver"], 4) << log;

    // The throw is reported once, and the frame went on to the hover.
    EXPECT_EQ(playertest::Count(log, "InvalidOperationException: MouseProbe refuses the press"), 1) << log;
}
