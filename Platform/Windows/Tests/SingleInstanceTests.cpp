// Single-instance support inside one test process: flock conflicts between
// two open files even within a process, so a second SingleInstance object
// stands for a second copy of the game, and a window on a pump thread answers
// (or, hung, does not answer) the first one's identity message.
#include "External/Win32/Window.h"
#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlayerShell/SingleInstance.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
SingleInstance* s_Answering = nullptr;

LRESULT AnsweringWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (s_Answering != nullptr)
        if (UINT answer = s_Answering->AnswerIdentityMessage(window, message, wParam, lParam))
            return answer;
    return DefWindowProcW(window, message, wParam, lParam);
}

// A top-level window of this process whose procedure answers for
// s_Answering, pumped on its own thread (as the main thread pumps in the
// player) until WM_QUIT.
class AnsweringWindow
{
public:
    AnsweringWindow()
    {
        m_Thread = std::thread([this] {
            WNDCLASSEXW windowClass = {};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = &AnsweringWndProc;
            windowClass.lpszClassName = u"VelkaSingleInstanceTest";
            RegisterClassExW(&windowClass);
            HWND window = CreateWindowExW(0, u"VelkaSingleInstanceTest", u"first", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                          nullptr, nullptr);
            ShowWindow(window, SW_MINIMIZE);
            m_Window.store(window);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
            DestroyWindow(window);
            UnregisterClassW(u"VelkaSingleInstanceTest", nullptr);
            m_Window.store(nullptr);
        });
        WaitUntil([this] { return m_Window.load() != nullptr; });
    }
    ~AnsweringWindow()
    {
        PostQuitMessage(0);
        m_Thread.join();
    }
    HWND Get() const { return m_Window.load(); }

private:
    std::atomic<HWND> m_Window{nullptr};
    std::thread m_Thread;
};

class PlatformSingleInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY"})
            if (const char* value = getenv(name))
                m_Saved.emplace_back(name, value);
        setenv("XDG_RUNTIME_DIR", m_Folder.Path().c_str(), 1);
        unsetenv("DISPLAY");
    }
    void TearDown() override
    {
        s_Answering = nullptr;
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("DISPLAY");
        for (const auto& [name, value] : m_Saved)
            setenv(name.c_str(), value.c_str(), 1);
    }

    TemporaryFolder m_Folder{"velka-single-instance"};
    std::vector<std::pair<std::string, std::string>> m_Saved;
};
} // namespace

TEST_F(PlatformSingleInstance, NamesKeepAReadableTailAndHashTheWholePath)
{
    const VelkaStr a = MakeSingleInstanceName("/home/ada/games/one/Build/Game.x86_64");
    EXPECT_EQ(a.substr(0, 30), "da-games-one-Build-Game-x86-64");
    EXPECT_EQ(a[30], '-');
    // The same last 30 bytes: the tails agree, the names do not.
    const VelkaStr c = MakeSingleInstanceName("/opt/x/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/Game");
    const VelkaStr d = MakeSingleInstanceName("/opt/y/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/Game");
    EXPECT_EQ(c.substr(0, 30), d.substr(0, 30));
    EXPECT_NE(c, d);
    EXPECT_EQ(a, MakeSingleInstanceName("/home/ada/games/one/Build/Game.x86_64"));
    // Every byte of a multi-byte character becomes "-".
    EXPECT_EQ(MakeSingleInstanceName("/j\xC3\xA9u").substr(0, 5), "-j--u");
    EXPECT_EQ(MakeSingleInstanceName("/j\xC3\xA9u").size(), 5u + 17u);

    EXPECT_EQ(GetSingleInstanceDesktopName(), "headless" + VelkaStr(std::to_string(getuid()).c_str()));
    setenv("DISPLAY", ":1", 1);
    EXPECT_EQ(GetSingleInstanceDesktopName(), ":1");
    setenv("DISPLAY", "/tmp/launch/org:0", 1);
    EXPECT_EQ(GetSingleInstanceDesktopName(), "-tmp-launch-org:0");
}

TEST_F(PlatformSingleInstance, SecondCopyFindsTheFirstOnlyThroughItsAnswer)
{
    const char* path = "/games/Rocket/Rocket.x86_64";
    SingleInstance first(path);
    ASSERT_NE(first.GetIdentityMessage(), 0u);
    EXPECT_FALSE(first.IsAnotherInstanceRunning());
    EXPECT_EQ(first.GetLockPath(), VelkaStr(m_Folder.Path().c_str()) + "/" + first.GetInstanceName() + "-SingleInstanceMutex-headless" +
                                       std::to_string(getuid()).c_str());
    EXPECT_FALSE(first.IsAnotherInstanceRunning()); // its own lock is no other instance

    {
        // Locked, but no window answers yet (the first one is starting up).
        SingleInstance second(path);
        EXPECT_FALSE(second.IsAnotherInstanceRunning());
        EXPECT_FALSE(second.ActivateOtherInstance());
    }
    {
        // A hung first instance: its window exists, its procedure never answers.
        AnsweringWindow hung;
        SingleInstance second(path);
        EXPECT_FALSE(second.IsAnotherInstanceRunning());
    }

    s_Answering = &first;
    AnsweringWindow window;
    ASSERT_NE(window.Get(), nullptr);
    EXPECT_TRUE(IsIconic(window.Get()));
    // The pump thread answers within the answer timeout unless the machine
    // is very busy: a copy started then asks again, as this one does.
    std::optional<SingleInstance> second;
    EXPECT_TRUE(WaitUntil([&] {
        second.emplace(path);
        return second->IsAnotherInstanceRunning();
    }));
    EXPECT_TRUE(WaitUntil([&] { return second->ActivateOtherInstance(); }));
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(window.Get()) && GetForegroundWindow() == window.Get(); }));

    // Another game, or the same game on another desktop, holds its own lock.
    SingleInstance other("/games/Lander/Rocket.x86_64");
    EXPECT_FALSE(other.IsAnotherInstanceRunning());
    setenv("DISPLAY", ":7", 1);
    SingleInstance elsewhere(path);
    EXPECT_FALSE(elsewhere.IsAnotherInstanceRunning());
    unsetenv("DISPLAY");

    // The answer is only for the identity message.
    EXPECT_EQ(first.AnswerIdentityMessage(window.Get(), WM_USER, 0, 0), 0u);
    EXPECT_EQ(first.AnswerIdentityMessage(window.Get(), first.GetIdentityMessage(), 0, 0), first.GetIdentityMessage());
}

namespace
{
// The player copied into folder as "Game.x86_64", started there with the
// runtime folder and arguments given, its console going to console.
ProgramStart PlayerIn(const std::string& folder, const std::string& console, std::vector<std::string> arguments)
{
    return {folder + "/Game.x86_64",
            std::move(arguments),
            folder,
            console,
            {{"XDG_RUNTIME_DIR", folder + "/run"}, {"XDG_CONFIG_HOME", folder + "/config"}},
            {"VELKA_LOG_FILE", "DISPLAY"}};
}
} // namespace

TEST(PlatformSingleInstancePlayers, SecondCopyBesideABatchModeOneSaysSoAndEnds)
{
    TemporaryFolder folder{"velka-single-batch"};
    const std::string base = folder.Path().string();
    std::filesystem::create_directories(folder.PathOf("run"));
    ASSERT_EQ(playertest::WriteGame(base, {}).error, "");

    // The first copy runs in batch mode, with only its hidden window to answer.
    const std::string firstLog = folder.PathOf("first.txt");
    const pid_t first =
        StartProgram(PlayerIn(base, folder.PathOf("first-console.txt"), {"-batchmode", "-single-instance", "-logfile", firstLog}));
    const bool framed = WaitUntil([&] { return ReadFileOrMissing(firstLog).find("Player: first frame done") != std::string::npos; }, 30);
    EXPECT_TRUE(framed) << ReadFileOrMissing(firstLog);

    // A second one asks it, is answered by that window, says so and ends.
    const std::string console = folder.PathOf("second-console.txt");
    const ProgramExit second =
        RunProgram(PlayerIn(base, console, {"-batchmode", "-single-instance", "-logfile", folder.PathOf("second.txt")}), 30);
    const std::string text = ReadFileOrMissing(console);
    EXPECT_TRUE(second.Exited(0)) << text;
    // One line, and nothing of a start-up (a sanitizer's closing lines aside).
    const std::string line = "Another instance of this game is already running; this one quits (-single-instance).\n";
    EXPECT_EQ(text.substr(0, line.size()), line) << text;
    EXPECT_EQ(text.find("Player:"), std::string::npos) << text;
    EXPECT_EQ(text.find(line, 1), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf("second.txt"))) << "the second copy started a game";

    kill(first, SIGTERM);
    EXPECT_TRUE(WaitForProgram(first, 30).Exited(0));
    EXPECT_NE(ReadFileOrMissing(firstLog).find("Player: shut down after"), std::string::npos);
}
