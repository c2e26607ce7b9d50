// The device wait source: a blocked GetMessageW wakes when its descriptor
// becomes readable, runs its handler on the waiting thread, and the
// messages the handler sends and posts arrive, in both back ends.
#include <atomic>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "External/Win32/Tests/LoopWaitSupport.h"
#include "External/Win32/WaitSource.h"
#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"
#include "TestSupport/XvfbServer.h"

namespace
{
// Runs one wake-up round against the headless loop and again against the X11 loop. A writer thread
// signals an eventfd, the blocked GetMessageW wakes and calls the handler, and the handler sends
// one message and posts another that ends the wait. These globals carry the state, because the
// handler is a plain function without arguments.
int g_WaitDescriptor = -1;
HWND g_WaitWindow = nullptr;
std::atomic<int> g_WaitHandlerRuns{ 0 };
std::thread::id g_WaitHandlerThread;
int g_SentSeen = 0;

LRESULT WaitSourceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP + 1)
        ++g_SentSeen;
    return DefWindowProcW(window, message, wParam, lParam);
}

void WaitSourceReady()
{
    // Reading resets the eventfd counter to zero; left unread, the descriptor would stay readable
    // and wake the loop again.
    uint64_t count = 0;
    if (read(g_WaitDescriptor, &count, sizeof(count)) < 0)
        return;
    ++g_WaitHandlerRuns;
    g_WaitHandlerThread = std::this_thread::get_id();
    // A send to a window of the same thread runs its procedure before returning, so the count is
    // raised before the post that ends the round.
    SendMessageW(g_WaitWindow, WM_APP + 1, 0, 0);
    PostMessageW(g_WaitWindow, WM_APP + 2, 0, 0);
}

// A write from another thread once the loop waits; the handler's post ends it.
void RunWaitSourceRound()
{
    g_WaitDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(g_WaitDescriptor, 0);
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = &WaitSourceProc;
    cls.lpszClassName = u"VelkaWaitSourceTest";
    RegisterClassExW(&cls);
    g_WaitWindow = CreateWindowExW(0, u"VelkaWaitSourceTest", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(g_WaitWindow, nullptr);
    g_WaitHandlerRuns = 0;
    g_SentSeen = 0;
    Win32SetDeviceWaitSource(g_WaitDescriptor, &WaitSourceReady);
    std::thread writer([] {
        // Writing waits until the loop is blocked, so the round proves a real wake-up and not a
        // descriptor found ready beforehand.
        EXPECT_TRUE(WaitUntilWin32LoopWaits());
        const uint64_t one = 1;
        EXPECT_EQ(write(g_WaitDescriptor, &one, sizeof(one)), ssize_t(sizeof(one)));
    });
    MSG message = {};
    // The filter admits just the posted message, so nothing else can end the wait.
    const BOOL got = GetMessageW(&message, nullptr, WM_APP + 2, WM_APP + 2);
    writer.join();
    // Detached before the descriptor is closed, so the loop does not keep waiting on a dead
    // number.
    Win32SetDeviceWaitSource(-1, nullptr);
    EXPECT_EQ(got, TRUE);
    EXPECT_EQ(g_WaitHandlerRuns.load(), 1);
    EXPECT_EQ(g_WaitHandlerThread, std::this_thread::get_id());
    EXPECT_EQ(g_SentSeen, 1);
    DestroyWindow(g_WaitWindow);
    UnregisterClassW(u"VelkaWaitSourceTest", nullptr);
    close(g_WaitDescriptor);
    g_WaitDescriptor = -1;
}
} // namespace

TEST(Win32WaitSource, WakesTheHeadlessLoop) { RunWaitSourceRound(); }

TEST(Win32WaitSource, WakesTheX11Loop)
{
    XvfbServer server(640, 480);
    VELKA_REQUIRE_XVFB(server);
    ASSERT_TRUE(Win32OpenX11Display(server.Display().c_str()));
    RunWaitSourceRound();
    EXPECT_TRUE(Win32CloseX11Display());
}
