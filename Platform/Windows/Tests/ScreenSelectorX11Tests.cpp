// The screen selector drawn under a private Xvfb and driven like a person
// would, with synthetic keys and clicks (XTest) from a second connection:
// Tab to the resolution list and pick the next entry, toggle "Windowed",
// click the "Input" tab, double-click a cell and press a key, click "Play!".
// A PNG of the dialog is left next to the test log. The real player on a data
// folder that asks for the selector quits with code 0 when Escape ("Quit")
// is pressed in it; started for a second-screen host it stays hidden and
// fills the host's block.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "External/Win32/Dialog.h"
#include "External/Win32/X11Backend.h"
#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlayerShell/NScreenBridge.h"
#include "Platform/Windows/PlayerShell/ScreenSelector.h"
#include "Platform/Windows/PlayerShell/ScreenSelectorInput.h"
#include "Platform/Windows/PlayerShell/TabPages.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/PlayerX11TestSupport.h"
#include "Runtime/Input/KeyCodes.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryHome.h"
#include "TestSupport/TestImage.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace
{
// The X server sends XTest keys to the window that holds the focus, so the tests wait for this
// before they type. The match is exact: focus on a child or on the root window counts as false.
bool HasFocus(Display* display, ::Window window)
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == window;
}

// A person at the keyboard and mouse of the peer connection.
class XTestPerson
{
public:
    // Borrows the connection and does not close it, so the caller keeps it open for as long as the
    // person acts.
    explicit XTestPerson(Display* display) : m_Display(display) {}
    void Key(KeySym keysym)
    {
        // No modifier is held, so keysym must be one that its key gives unshifted, such as XK_k or
        // XK_Tab.
        const KeyCode code = XKeysymToKeycode(m_Display, keysym);
        XTestFakeKeyEvent(m_Display, code, True, 0);
        XTestFakeKeyEvent(m_Display, code, False, 0);
        // XTest requests wait in Xlib's output buffer and ask for no reply; without the flush the
        // key might not reach the server while the caller waits for its effect.
        XFlush(m_Display);
    }
    // Client coordinates of a window.
    void Click(::Window window, int x, int y, int times = 1)
    {
        int rootX = 0;
        int rootY = 0;
        ::Window child = 0;
        // Fake motion takes root coordinates, while callers count from the window's own corner, so
        // a click lands right wherever the dialog was placed. child is a required out parameter
        // and is not used.
        XTranslateCoordinates(m_Display, window, DefaultRootWindow(m_Display), x, y, &rootX, &rootY, &child);
        // Button events carry no position of their own and act where the pointer is, so the motion
        // has to come first.
        XTestFakeMotionEvent(m_Display, DefaultScreen(m_Display), rootX, rootY, 0);
        // Two rounds with no delay in between arrive quickly enough to be taken as a double-click.
        for (int i = 0; i < times; ++i)
        {
            XTestFakeButtonEvent(m_Display, 1, True, 0);
            XTestFakeButtonEvent(m_Display, 1, False, 0);
        }
        XFlush(m_Display);
    }

private:
    Display* m_Display;
};

// PlatformHooks::playerIdentity for the test process. The product equals the productName given to
// the player's data folders, so the preferences the player process writes are the ones this
// process reads back.
bool SelectorX11Identity(VelkaStr& company, VelkaStr& product)
{
    company = "Velka";
    product = "Selector X11 Test";
    return true;
}

// Axes of the test; letters from the capture dialog's key messages.
class LetterSelectorInput final : public SelectorInputSource
{
public:
    // Hands out the vector itself, so a captured key shows up in axes, where the test looks for it
    // after the selector has closed.
    std::vector<InputAxis>& Axes() override { return axes; }
    VelkaStr KeyName(int code) override { return KeyToString(code); }
    int KeyFromName(const VelkaStr& name) override { return StringToKey(name); }
    // The range is checked before the index, so a negative code or one from kKeyCodeCount up reads
    // as not down.
    bool IsKeyDown(int code) override { return code >= 0 && code < kKeyCodeCount && keys[size_t(code)]; }
    int JoystickRows() override { return 12; }
    int JoystickAxes() override { return 20; }
    float JoystickValue(int, int) override { return 0.0f; }
    void AttachWindow(HWND window) override { attached = window; }
    // Gaining and losing the focus both clear the keys, so a letter pressed in one window does not
    // count as pressed in the next.
    void FocusChanged(bool) override { keys.assign(kKeyCodeCount, false); }
    void HandleWindowMessage(const MSG& message) override
    {
        // Messages of other windows are dropped. A release passes this filter but clears nothing.
        // Letters arrive as virtual keys 'A' to 'Z' and are kept under the lowercase code: 'K' is
        // 75, so it sets keys['a' + 10], which is keys[107].
        if (message.hwnd != attached || (message.message != WM_KEYDOWN && message.message != WM_KEYUP))
            return;
        // Held or pressed since the last focus change: a press and its
        // release may come in one turn of the capture loop.
        if (message.message == WM_KEYDOWN && message.wParam >= 'A' && message.wParam <= 'Z')
            keys[size_t('a' + (message.wParam - 'A'))] = true;
    }
    void BeforeFrame() override {}

    std::vector<InputAxis> axes;
    // Sized up front because HandleWindowMessage indexes it without resizing; a focus change
    // refills it at the same size.
    std::vector<bool> keys = std::vector<bool>(kKeyCodeCount, false);
    // Stays null until AttachWindow, and moves to whichever window was attached last.
    HWND attached = nullptr;
};

// Reads a window back as tightly packed RGBA rows, top row first. An empty result means the server
// gave no image; width and height are filled in even then.
std::vector<uint8_t> CaptureWindowRgba(Display* display, ::Window window, int& width, int& height)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    width = attributes.width;
    height = attributes.height;
    std::vector<uint8_t> rgba;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    // With the tests' error handler installed, a failed request comes back as null instead of
    // ending the process.
    if (image == nullptr)
        return rgba;
    rgba.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Four bytes per pixel, row by row: in a window 400 wide, x = 3 and y = 2 start at
            // byte (2 * 400 + 3) * 4 = 3212.
            uint8_t* out = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Expects a true-colour visual with red in bits 16 to 23, green below it and blue
            // lowest: 0x336699 becomes 0x33, 0x66, 0x99. The casts drop the higher bits.
            out[0] = uint8_t(pixel >> 16);
            out[1] = uint8_t(pixel >> 8);
            out[2] = uint8_t(pixel);
            // The pixel's top byte is not used as alpha; a fixed 255 keeps the picture opaque.
            out[3] = 255;
        }
    // Frees the pixel data along with the XImage, so nothing may read image after this.
    XDestroyImage(image);
    return rgba;
}

// Gives each test a home folder of its own and the identity above, so stored preferences start out
// missing and the checks see what the selector wrote.
class PlatformScreenSelectorX11 : public TemporaryHomeTest
{
protected:
    PlatformScreenSelectorX11() : TemporaryHomeTest("velka-selector-x11") {}
    void SetUp() override
    {
        TemporaryHomeTest::SetUp();
        m_Hooks.Edit([](PlatformHooks& hooks) { hooks.playerIdentity = &SelectorX11Identity; });
        // KeyName and KeyFromName go through the key name tables, which must stand before a
        // selector runs; TearDown releases them.
        InitializeKeyNames();
    }
    // Undoes SetUp in reverse order, the base class last.
    void TearDown() override
    {
        CleanupKeyNames();
        m_Hooks.Restore();
        TemporaryHomeTest::TearDown();
    }
    HookOverride<&GetPlatformHooks, &SetPlatformHooks> m_Hooks;
};

TEST_F(PlatformScreenSelectorX11, TheDrawnDialogDrivenByKeysAndClicks)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    // The dialogs get their own connection to the private server; peer is a second one, so the
    // synthetic input comes from outside as a user's would.
    ASSERT_TRUE(Win32OpenX11Display(server.Display().c_str()));
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    // The handler is process-wide and covers both connections. Windows can vanish between being
    // found and being asked about, and Xlib's default handler would end the test process on such
    // an error.
    XSetErrorHandler(&IgnorePlayerX11Errors);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(peer, &eventBase, &errorBase, &major, &minor));

    LetterSelectorInput input;
    InputAxis fire{VelkaStr("Fire1")};
    // Differs from the 107 expected at the end, so that check proves the capture replaced it.
    fire.positiveKey = 323;
    input.axes = {fire};
    ScreenSelectorContext context;
    context.displayResolutionDialog = 1;
    // The window title is made from this, hence "Game Configuration" below.
    context.productName = "Game";
    context.qualityNames = {"Fastest", "Good"};
    // The Down key must end on 768 x 1024. Its sides mirror those of 1024 x 768, so a mix-up of
    // width and height would show in the stored values.
    context.resolutions = [] { return std::vector<Resolution>{{640, 480, 60}, {1024, 768, 60}, {768, 1024, 60}}; };
    context.input = &input;

    // Where things are, from the templates' dialog units.
    const int tabX = Win32DialogUnitsToPixelsX(7);
    const int tabY = Win32DialogUnitsToPixelsY(115);
    const TabDisplayArea area =
        ComputeTabDisplayArea(tabX, tabY, Win32DialogUnitsToPixelsX(295), Win32DialogUnitsToPixelsY(106), 60, 20, 0);
    const POINT page = CenterPageInArea(area, Win32DialogUnitsToPixelsX(280), Win32DialogUnitsToPixelsY(82));
    // The list has three equal columns. If 280 units came to 420 pixels, each would be (420 - 20)
    // / 3 = 133 wide, and the "Primary" cell would start 133 pixels from the page's left edge.
    const int listColumn = (Win32DialogUnitsToPixelsX(280) - 20) / 3;

    std::atomic<bool> driven{false};
    // failure and png are plain strings written by the person thread; the test thread reads them
    // after join, which orders the accesses.
    std::string failure;
    std::string png;
    // RunScreenSelector holds the test thread until the dialog closes, so the hands need a thread
    // of their own.
    std::thread person([&] {
        XTestPerson hands(peer);
        ::Window selector = 0;
        // Tabs sent before the window has the focus would be lost and every later step would act
        // on the wrong control.
        if (!WaitUntil([&] { return (selector = FindMappedWindow(peer, "Game Configuration")) != 0; }, 30) ||
            !WaitUntil([&] { return HasFocus(peer, selector); }, 30))
        {
            failure = "no focused selector window";
            driven = true;
            return;
        }
        // Play!, Quit, the tabs, then the resolution list: one down.
        hands.Key(XK_Tab);
        hands.Key(XK_Tab);
        hands.Key(XK_Tab);
        hands.Key(XK_Down);
        // "Windowed".
        hands.Key(XK_Tab);
        hands.Key(XK_space);
        // The "Input" tab, 42 pixels wide after the 60 of "Graphics".
        hands.Click(selector, tabX + 2 + 60 + 21, tabY + 12);
        // Double-click the "Primary" cell of the first row.
        hands.Click(selector, page.x + listColumn + 20, page.y + 18 + 8, 2);
        ::Window capture = 0;
        if (!WaitUntil([&] { return (capture = FindMappedWindow(peer, "Input Configuration")) != 0; }, 30) ||
            !WaitUntil([&] { return HasFocus(peer, capture); }, 30))
        {
            failure = "no focused capture window";
            // Asks the dialog to quit before giving up; otherwise RunScreenSelector would go on
            // waiting and join would not be reached.
            hands.Key(XK_Escape);
            driven = true;
            return;
        }
        // Reaches LetterSelectorInput as a WM_KEYDOWN for 'K' and is bound as key 107.
        hands.Key(XK_k);
        // No early return here: the steps below still click "Play!", which lets the selector end
        // and the test report the failure.
        if (!WaitUntil([&] { return FindMappedWindow(peer, "Input Configuration") == 0; }, 30))
            failure = "the capture window stayed";
        // The dialog as it now looks, for a person to see.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The pause gives the dialog time to repaint after the capture; XSync then waits until the
        // server has handled what peer sent.
        XSync(peer, False);
        int width = 0;
        int height = 0;
        // Must come before the click on "Play!", because the window is gone afterwards.
        const std::vector<uint8_t> rgba = CaptureWindowRgba(peer, selector, width, height);
        if (!rgba.empty())
            png = WriteTestImagePng("ScreenSelectorDialog", width, height, rgba.data());
        // "Play!" has its corner at 193, 228 in dialog units; the added pixels put the click
        // inside the button.
        hands.Click(selector, Win32DialogUnitsToPixelsX(193) + 20, Win32DialogUnitsToPixelsY(228) + 10);
        driven = true;
    });
    const bool played = RunScreenSelector(context);
    // The person thread uses peer to its last click, so it has to finish before the connection
    // closes.
    person.join();
    XCloseDisplay(peer);
    ASSERT_TRUE(Win32CloseX11Display());
    Win32PumpDialogEvents(); // lets go of the dialogs' connection while the server is up

    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_TRUE(driven);
    EXPECT_TRUE(played);
    EXPECT_FALSE(png.empty());
    std::printf("The dialog: %s\n", png.c_str());
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 768);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height"), 1024);
    // One toggle of "Windowed" must leave full screen stored as 1; the default of -1 tells a
    // missing key from a stored 0.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 1);
    // The key is the prefix followed by the axis name, and the value is the key's name, not its
    // code.
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key PosFire1"), "k");
    EXPECT_EQ(input.axes[0].positiveKey, 107);
}

TEST_F(PlatformScreenSelectorX11, ThePlayerQuitsWithCodeZeroWhenQuitIsChosen)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-selector-player");
    ASSERT_TRUE(folder.IsValid());
    DataFolderOptions options;
    options.productName = "Selector X11 Test";
    options.displayResolutionDialog = 1;
    options.bannerWidth = 300;
    options.bannerHeight = 90;
    const playertest::PlayerCopy copy = playertest::WriteGame(folder.Path().string(), options);
    ASSERT_EQ(copy.error, "");

    const std::string console = folder.PathOf("console.txt");
    const pid_t pid =
        StartProgram({copy.executable, {}, folder.Path().string(), console, {{"DISPLAY", server.Display()}}, {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    XSetErrorHandler(&IgnorePlayerX11Errors);
    ::Window selector = 0;
    const bool shown = WaitUntil([&] { return (selector = FindMappedWindow(peer, "Selector X11 Test Configuration")) != 0; }, 60) &&
                       WaitUntil([&] { return HasFocus(peer, selector); }, 30);
    // The main window is not up while the selector is.
    const bool mainWindowUp = FindMappedWindow(peer, "Selector X11 Test") != 0;
    // The main window was looked up before this, while the selector was still open. A player that
    // showed no selector is killed, so the wait below ends either way.
    if (shown)
        XTestPerson(peer).Key(XK_Escape);
    else
        kill(pid, SIGKILL);
    // Once the player has exited, its log and preferences are complete and can be read.
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(folder.PathOf("Game_Data/output_log.txt"));
    // Asserted after the player has ended and peer is closed, so a failure leaves no process
    // running.
    ASSERT_TRUE(shown) << "no selector window\n" << ReadFileOrMissing(console) << log;
    // The selector's title begins with the main window's title, so this relies on FindMappedWindow
    // comparing whole titles.
    EXPECT_FALSE(mainWindowUp);
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    // Quit must end the player before any scene starts, yet through its normal shutdown, which the
    // next check looks for.
    EXPECT_EQ(log.find("Player: first scene started"), std::string::npos) << log;
    EXPECT_NE(log.find("Player: shut down after"), std::string::npos) << log;
    // The missing preferences were seeded before the dialog.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1), 1024);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", -1), 768);
    EXPECT_TRUE(PlayerPrefs::HasKey("VelkaSelectMonitor"));
}
} // namespace

namespace
{
// The real player as a second-screen guest: the test is the host, makes the
// block with its lock word and asks for 320 x 200; the player's window
// stays unmapped, switches to the size asked for and writes opaque frames.
TEST(PlatformNScreenPlayer, TheHiddenPlayerFillsTheHostsBlock)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-nscreen-player");
    ASSERT_TRUE(folder.IsValid());
    DataFolderOptions options;
    options.productName = "NScreen Guest";
    const playertest::PlayerCopy copy = playertest::WriteGame(folder.Path().string(), options);
    ASSERT_EQ(copy.error, "");

    // The process id keeps parallel test runs apart and the last digit keeps the two tests of this
    // suite apart: process 1234567 gives 34567 * 10 + 9 = 345679.
    const int id = int(getpid() % 100000) * 10 + 9;
    NScreenSharedMem host(kNScreenPictureCapacity, true, "VelkaRemoteGameNScreen" + VelkaStr(std::to_string(id).c_str()));
    ASSERT_TRUE(host.Open());
    // The same block under the name shm_open takes, with its leading slash.
    const std::string shmName = "/VelkaRemoteGameNScreen" + std::to_string(id);
    NScreenSharedBlock* block = host.GetHeader();
    // Set before the player starts, so the first size it reads is already 320 x 200.
    block->width = 320;
    block->height = 200;
    block->mouseButtonEvent = 2;
    // Clears 256000 bytes, so an alpha of 255 found later must have come from the player.
    std::memset(host.GetPixels(), 0, 320 * 200 * 4);

    const std::string console = folder.PathOf("console.txt");
    const pid_t pid = StartProgram({copy.executable,
                                    {"-nscreenid", std::to_string(id)},
                                    folder.Path().string(),
                                    console,
                                    {{"DISPLAY", server.Display()}},
                                    {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    XSetErrorHandler(&IgnorePlayerX11Errors);
    // Every fourth byte of the picture turns opaque once frames come.
    auto opaque = [&] {
        // A lock not obtained in time counts as "not yet" and WaitUntil tries again. Holding it
        // keeps the player from changing the picture halfway through the check.
        if (!NScreenLock(&block->mutex, 100))
            return false;
        bool all = true;
        // Looks at bytes 3, 7, 11 and so on, the alpha of all 64000 pixels, and stops at the first
        // that is not 255. The result is kept in all so that the unlock below runs in both cases.
        for (int i = 3; i < 320 * 200 * 4 && all; i += 4)
            all = host.GetPixels()[i] == 255;
        NScreenUnlock(&block->mutex);
        return all;
    };
    const bool frames = WaitUntil(opaque, 60);
    bool mapped = false;
    // Keeps looking for about 200 ms after frames have come, since a single look could miss a
    // window that is mapped a little late.
    for (int i = 0; i < 20 && !mapped; ++i)
    {
        mapped = FindMappedWindow(peer, "NScreen Guest") != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The player has to turn SIGTERM into an orderly exit: with the default action it would end by
    // signal and Exited(0) would fail.
    kill(pid, SIGTERM);
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    // The block is the host's: the player leaves its name alone.
    const int left = shm_open(shmName.c_str(), O_RDONLY, 0);
    // left keeps its number after the close; at the end it still tells whether the name existed
    // once the player was gone.
    if (left >= 0)
        close(left);
    // Comes after the probe, so that a missing name can be blamed on the player and not on this
    // cleanup.
    host.Close();
    shm_unlink(shmName.c_str());
    const std::string log = ReadFileOrMissing(folder.PathOf("Game_Data/output_log.txt"));
    EXPECT_TRUE(frames) << ReadFileOrMissing(console) << log;
    EXPECT_FALSE(mapped);
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    EXPECT_GE(left, 0);
}

// Started before its host, the player makes the block itself (owner-only)
// and removes it when it ends, so runs leave nothing in /dev/shm.
TEST(PlatformNScreenPlayer, ABlockThePlayerMadeIsGoneWhenItEnds)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-nscreen-own-block");
    ASSERT_TRUE(folder.IsValid());
    DataFolderOptions options;
    options.productName = "NScreen Guest";
    const playertest::PlayerCopy copy = playertest::WriteGame(folder.Path().string(), options);
    ASSERT_EQ(copy.error, "");

    // Ends in 8 where the test above uses 9, so the two do not share a block.
    const int id = int(getpid() % 100000) * 10 + 8;
    const std::string shmName = "/VelkaRemoteGameNScreen" + std::to_string(id);
    // Clears a block left by an earlier run with the same id; otherwise the player would find one
    // and not make its own.
    shm_unlink(shmName.c_str());
    const std::string console = folder.PathOf("console.txt");
    const pid_t pid = StartProgram({copy.executable,
                                    {"-nscreenid", std::to_string(id)},
                                    folder.Path().string(),
                                    console,
                                    {{"DISPLAY", server.Display()}},
                                    {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    // The frames run once the block, still all zeros, asks for a size of 0 x 0.
    const std::string logPath = folder.PathOf("Game_Data/output_log.txt");
    const bool running =
        WaitUntil([&] { return ReadFileOrMissing(logPath).find("picture size 0 x 0 does not fit") != std::string::npos; }, 60);
    struct stat status
    {
    };
    const int fd = shm_open(shmName.c_str(), O_RDONLY, 0);
    // Taken while the player still runs, because the block should be gone afterwards. fstat is
    // reached with a valid descriptor only; otherwise status stays all zeros.
    const bool made = fd >= 0 && fstat(fd, &status) == 0;
    if (fd >= 0)
        close(fd);
    kill(pid, SIGTERM);
    const ProgramExit exit = WaitForProgram(pid, 60);
    // Opened without O_CREAT, so the probe cannot make the block it is looking for.
    const int left = shm_open(shmName.c_str(), O_RDONLY, 0);
    if (left >= 0)
        close(left);
    // Does nothing when the player cleaned up, and removes the leftover when it did not.
    shm_unlink(shmName.c_str());
    const std::string log = ReadFileOrMissing(logPath);
    ASSERT_TRUE(running) << ReadFileOrMissing(console) << log;
    ASSERT_TRUE(made);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600, read and write for
    // the owner alone.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_size, kNScreenHeaderSize + kNScreenPictureCapacity);
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    EXPECT_LT(left, 0) << "the player left " << shmName << " behind";
}
} // namespace

namespace
{
// The real player with the data folder's input axes: the "Input" page lists
// them, a capture of a key stores its binding, and "Quit" still ends with 0.
TEST_F(PlatformScreenSelectorX11, ThePlayersInputPageBindsTheDataFoldersAxes)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-selector-input");
    ASSERT_TRUE(folder.IsValid());
    DataFolderOptions options;
    options.productName = "Selector X11 Test";
    options.displayResolutionDialog = 2;
    StoredInputAxis fire;
    fire.name = "Fire1";
    fire.positiveButton = "left ctrl";
    StoredInputAxis stick;
    stick.name = "Horizontal";
    stick.type = 2;
    // "Fire1" comes first because the double-click below goes to the first row of the list.
    options.inputAxes = {fire, stick};
    const playertest::PlayerCopy copy = playertest::WriteGame(folder.Path().string(), options);
    ASSERT_EQ(copy.error, "");

    const std::string console = folder.PathOf("console.txt");
    const pid_t pid = StartProgram(
        {copy.executable, {"-show-screen-selector"}, folder.Path().string(), console, {{"DISPLAY", server.Display()}}, {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    XSetErrorHandler(&IgnorePlayerX11Errors);
    XTestPerson hands(peer);
    const int tabX = Win32DialogUnitsToPixelsX(7);
    const int tabY = Win32DialogUnitsToPixelsY(115);
    const TabDisplayArea area =
        ComputeTabDisplayArea(tabX, tabY, Win32DialogUnitsToPixelsX(295), Win32DialogUnitsToPixelsY(106), 60, 20, 0);
    const POINT page = CenterPageInArea(area, Win32DialogUnitsToPixelsX(280), Win32DialogUnitsToPixelsY(82));
    const int listColumn = (Win32DialogUnitsToPixelsX(280) - 20) / 3;
    ::Window selector = 0;
    ::Window capture = 0;
    // Stays empty while all goes well. The steps are nested so that none runs after an earlier one
    // failed.
    std::string failure;
    if (!WaitUntil([&] { return (selector = FindMappedWindow(peer, "Selector X11 Test Configuration")) != 0; }, 60) ||
        !WaitUntil([&] { return HasFocus(peer, selector); }, 30))
        failure = "no selector window";
    else
    {
        // 2 pixels of margin, the 60 of the first tab and half of the second tab's 42: with tabX
        // at 10 the click lands at x = 93.
        hands.Click(selector, tabX + 2 + 60 + 21, tabY + 12);
        // Past the first column and 20 pixels into the second; 18 pixels down skips the header and
        // 8 more reach into the first row.
        hands.Click(selector, page.x + listColumn + 20, page.y + 18 + 8, 2);
        if (!WaitUntil([&] { return (capture = FindMappedWindow(peer, "Input Configuration")) != 0; }, 30) ||
            !WaitUntil([&] { return HasFocus(peer, capture); }, 30))
            failure = "no capture window";
        else
        {
            hands.Key(XK_j);
            // Waits for the focus to return as well, because the Escape that follows goes to
            // whichever window holds it.
            if (!WaitUntil([&] { return FindMappedWindow(peer, "Input Configuration") == 0 && HasFocus(peer, selector); }, 30))
                failure = "the capture did not end";
        }
    }
    if (failure.empty())
        hands.Key(XK_Escape);
    else
        kill(pid, SIGKILL);
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(folder.PathOf("Game_Data/output_log.txt"));
    ASSERT_TRUE(failure.empty()) << failure << "\n" << ReadFileOrMissing(console) << log;
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    // The selector was left by "Quit", not "Play!", so the binding must have been stored by the
    // capture itself.
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key PosFire1"), "j");
    // The default "unset" tells a key stored as empty from one that was not stored: binding the
    // positive key also writes the axis's empty negative one.
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key NegFire1", "unset"), "");
    // "Horizontal" was listed but not captured, so nothing may be stored for it.
    EXPECT_FALSE(PlayerPrefs::HasKey("__Input Joystick Number Horizontal"));
}
} // namespace
