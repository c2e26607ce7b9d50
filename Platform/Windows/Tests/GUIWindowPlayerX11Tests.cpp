// A script's OnGUI window on screen and under the real mouse: the player
// runs windowed on a private X server with the build's GUI window game;
// once the script has focused its text field, XTest clicks the window's
// button. The script logs the click with GUI.changed, flips its toggle and
// saves the screen a few frames later; the picture shows each control's
// own style where the test computes it from the window's and the
// controls' rects: the button's ring as wide as its border, the label's
// letters after its padding on the bare window, the toggle on and the
// focused field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/GUIWindowGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/PlayerX11TestSupport.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace guiwindowx11
{
// Counts matches that may overlap, since each search resumes one character after the last hit:
// "aa" occurs twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Compares red, green and blue and leaves alpha out. The tolerance is inclusive: with 8, a channel
// of 108 matches 100 and 109 does not.
bool Near(const uint8_t* pixel, const uint8_t (&colour)[3], int tolerance = 8)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - int(colour[c])) > tolerance)
            return false;
    return true;
}
} // namespace guiwindowx11

// The order matters: the click waits until the log shows the focused field, and the picture is
// read after the player has exited by itself, when nothing is writing it any more.
TEST(GUIWindowPlayerX11, AClickOnAStyledWindowsButtonIsLoggedFlipsTheToggleAndShowsInTheSavedFrame)
{
    using namespace GUIWindowGame;
    using guiwindowx11::Near;
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-gui-window");
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerCopy copy =
        playertest::CopyBuiltGame(folder.Path().string(), "VelkaGUIWindow", VELKA_GUIWINDOW_DATA_FOLDER, {kPicture});
    const std::string console = folder.PathOf("console.txt");
    const pid_t pid = StartProgram({copy.executable,
                                    {"-screen-width", "640", "-screen-height", "480", "-screen-fullscreen", "0"},
                                    folder.Path().string(),
                                    console,
                                    {{"DISPLAY", server.Display()}, {"XDG_CONFIG_HOME", folder.PathOf("config")}, {"LP_NUM_THREADS", "2"}},
                                    {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    // Xlib's default handler ends the whole process on a protocol error, which would take the test
    // down with it. The handler is process-wide, not tied to this connection.
    XSetErrorHandler(&IgnorePlayerX11Errors);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool xtest = XTestQueryExtension(peer, &eventBase, &errorBase, &major, &minor) != 0;
    const std::string logPath = copy.data + "/output_log.txt";
    // Rereads the whole log on each poll, for up to 60 seconds, so a line counts whether it was
    // written before or after the wait began.
    auto logged = [&](const char* text) { return WaitUntil([&] { return playertest::Has(ReadFileOrMissing(logPath), text); }, 60); };
    ::Window window = 0;
    // Holds the first step that failed; empty means that all went well. The steps record here
    // instead of asserting, because an assertion returns at once and would leave the player
    // running.
    std::string failedAt;
    if (!xtest)
        failedAt = "no XTest";
    else if (!WaitUntil([&] { return (window = FindMappedWindow(peer, "Velka Demo")) != 0; }, 30))
        failedAt = "no mapped window";
    else if (!logged("GUIWindowShow: first frame") || !logged("GUIWindowShow: focus name"))
        failedAt = "no focused field";
    else
    {
        // Inside the button, clear of its ring and its centred text.
        const int x = int(kWindowRect[0] + kButtonRect[0]) + 30, y = int(kWindowRect[1] + kButtonRect[1]) + 30;
        // With a destination window given, the coordinates are relative to that window, so its
        // place on the screen doesn't matter. The sync makes the server handle the move before the
        // button events follow.
        XWarpPointer(peer, 0, window, 0, 0, 0, 0, x, y);
        XSync(peer, False);
        // XTest takes a delay as its last argument; CurrentTime is 0, so press and release follow
        // each other at once.
        XTestFakeButtonEvent(peer, 1, True, CurrentTime);
        XTestFakeButtonEvent(peer, 1, False, CurrentTime);
        // Xlib buffers requests, and the wait below reads a file rather than the connection, so
        // without the flush the click could stay unsent.
        XFlush(peer);
        if (!logged("GUIWindowShow: clicked"))
            failedAt = "click on the button";
    }
    // After a failed step the player may never reach its own end, so it is killed rather than
    // waited for until the timeout.
    if (!failedAt.empty())
        kill(pid, SIGKILL);
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(logPath);
    // Asserted here, once the player has been waited for and the display closed.
    ASSERT_TRUE(failedAt.empty()) << failedAt << "\n" << ReadFileOrMissing(console) << log;
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    // Exact counts catch a click that is handled twice as well as one that is missed.
    EXPECT_EQ(guiwindowx11::CountOf(log, "GUIWindowShow: clicked, GUI.changed True"), 1u) << log;
    EXPECT_EQ(guiwindowx11::CountOf(log, "GUIWindowShow: toggle on"), 1u) << log;
    // The text stops before the control's name, so a move of the focus to any other control would
    // add a second match and fail.
    EXPECT_EQ(guiwindowx11::CountOf(log, "GUIWindowShow: focus "), 1u) << log;
    EXPECT_FALSE(playertest::Has(log, "Exception")) << log;
    EXPECT_FALSE(playertest::Has(log, "Couldn't load default font")) << log;

    const DecodedPng picture = ReadPngFile((std::filesystem::path(copy.data) / kPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    // The streamed message is evaluated when an expectation fails, so a passing run writes no
    // extra picture.
    const auto saved = [&] { return "picture: " + WriteTestImagePng("gui-window", picture.width, picture.height, picture.rgba.data()); };
    // GUI points are the picture's pixels, rows from the top.
    const auto at = [&](double x, double y) { return &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4]; };
    const double wx = kWindowRect[0], wy = kWindowRect[1];
    const double bx = wx + kButtonRect[0], by = wy + kButtonRect[1], bw = kButtonRect[2], bh = kButtonRect[3];
    const uint8_t black[3] = {0, 0, 0};
    const struct
    {
        const char* what;
        double x, y;
        const uint8_t (&colour)[3];
    } probes[] = {
        {"the camera's clear above the window", wx + 20, wy - 10, black},
        {"the camera's clear right of the window", wx + kWindowRect[2] + 10, wy + 100, black},
        // The window's edges, a pixel either side.
        {"left of the window", wx - 0.5, wy + 120, black},
        {"the window's left column", wx + 0.5, wy + 120, kWindowColour},
        {"above the window", wx + 200, wy - 0.5, black},
        {"the window's top row", wx + 200, wy + 0.5, kWindowColour},
        {"the window's bottom row", wx + 200, wy + kWindowRect[3] - 0.5, kWindowColour},
        {"below the window", wx + 200, wy + kWindowRect[3] + 0.5, black},
        {"the window's right column", wx + kWindowRect[2] - 0.5, wy + 120, kWindowColour},
        {"right of the window", wx + kWindowRect[2] + 0.5, wy + 120, black},
        {"the window's background", wx + kWindowRect[2] - 40, wy + 120, kWindowColour},
        {"the window's background near its bottom", wx + kWindowRect[2] - 20, wy + kWindowRect[3] - 20, kWindowColour},
        {"the button's left ring", bx + 0.5, by + bh / 2, kButtonEdge},
        {"the button's left ring, inner pixel", bx + kButtonBorder - 0.5, by + bh / 2, kButtonEdge},
        {"the button inside its left ring", bx + kButtonBorder + 0.5, by + bh / 2, kButtonFrame},
        {"the button's right ring", bx + bw - 0.5, by + bh / 2, kButtonEdge},
        {"the button inside its right ring", bx + bw - kButtonBorder - 1.5, by + bh / 2, kButtonFrame},
        {"the button's top ring", bx + 20, by + kButtonBorder - 0.5, kButtonEdge},
        {"the button below its top ring", bx + 20, by + kButtonBorder + 0.5, kButtonFrame},
        {"the button's bottom ring", bx + 20, by + bh - 0.5, kButtonEdge},
        {"the button beside its text", bx + 30, by + bh / 2, kButtonFrame},
        {"the toggle, on", wx + kToggleRect[0] + kToggleRect[2] / 2, wy + kToggleRect[1] + kToggleRect[3] / 2, kToggleOn},
        {"the focused field", wx + kFieldRect[0] + kFieldRect[2] / 2, wy + kFieldRect[1] + kFieldRect[3] / 2, kFieldFocused},
    };
    // Expectations, not assertions, so one run reports every probe that is off.
    for (const auto& probe : probes)
    {
        const uint8_t* p = at(probe.x, probe.y);
        EXPECT_TRUE(Near(p, probe.colour)) << probe.what << " at (" << int(probe.x) << ", " << int(probe.y) << ") is " << int(p[0]) << " "
                                           << int(p[1]) << " " << int(p[2]) << " " << saved();
    }

    // The label: letters in its text colour after its padding, on the bare
    // window (it has no background), one run of lit pixels a letter.
    const int lx = int(wx + kLabelRect[0]), ly = int(wy + kLabelRect[1]);
    const int lr = lx + int(kLabelRect[2]), lb = ly + int(kLabelRect[3]);
    // The minimums start at the rect's far edges, so the first lit pixel replaces them.
    int lit = 0, other = 0, textLeft = lr, textTop = lb, bestRow = -1, bestCount = 0;
    for (int row = ly; row < lb; ++row)
    {
        int count = 0;
        for (int x = lx; x < lr; ++x)
        {
            const uint8_t* p = at(x, row);
            // The wider tolerance also accepts letter pixels blended slightly with the window's
            // colour.
            if (Near(p, kLabelColour, 24))
            {
                ++lit;
                ++count;
                textLeft = std::min(textLeft, x);
                textTop = std::min(textTop, row);
            }
            else if (!Near(p, kWindowColour))
                ++other; // the letters' anti-aliased edges
        }
        // Strictly greater keeps the topmost of equally full rows, and leaves bestRow at -1 when
        // no row has a lit pixel.
        if (count > bestCount)
        {
            bestCount = count;
            bestRow = row;
        }
    }
    // Must stop the test here, since bestRow is used as a picture row below and -1 would index
    // outside the pixels.
    ASSERT_GE(bestRow, 0) << "no label text " << saved();
    EXPECT_GT(lit, 100) << saved();
    EXPECT_LT(other, lit) << saved();
    // One pixel of slack for the rasterised edge; text that ignored a padding of more than a pixel
    // would start too far left.
    EXPECT_GE(textLeft, lx + kLabelPadding[0] - 1) << saved();
    EXPECT_GE(textTop, ly + kLabelPadding[1] - 1) << saved();
    int runs = 0;
    // A run is counted where a lit pixel follows an unlit one: unlit, lit, lit, unlit, lit gives
    // 2. Starting at lx + 1 keeps x - 1 within the label's rect.
    for (int x = lx + 1; x < lr; ++x)
        runs += Near(at(x, bestRow), kLabelColour, 24) && !Near(at(x - 1, bestRow), kLabelColour, 24) ? 1 : 0;
    EXPECT_EQ(runs, int(std::string(kLabelText).size())) << "row " << bestRow << " " << saved();
}
