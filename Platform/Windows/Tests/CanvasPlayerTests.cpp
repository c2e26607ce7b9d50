// Canvases in the real player: a window on a private X server at 640 x 480,
// then resized to 800 x 600 by the test. After the first frame at each size
// the overlay canvases are drawn by sorting order with the camera canvas
// among the drawn ones and the nested canvas not, every renderer has its
// depths (a nested canvas's renderer numbered at its place in its parent's
// hierarchy, an override canvas's from 0), the overlay canvases fill the
// screen and the camera canvas stands 50 units in front of its camera,
// scaled to its view. Scripts hear "willRenderCanvases" once a frame, and
// a handler that throws stops nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/PlayerX11TestSupport.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/XvfbServer.h"

namespace fs = std::filesystem;

namespace canvasplayer
{
struct CanvasLine
{
    int order = -1;
    bool root = false;
    float x = 0, y = 0, z = 0, scale = 0, width = 0, height = 0;
};

struct Report
{
    std::map<std::string, CanvasLine> canvases;
    std::map<std::string, std::pair<int, int>> renderers;
    int willRenderCalls = -1;
    int frame = -1;
};

// The probe's lines for one screen size, by name.
Report ParseLog(const std::string& log, const std::string& size)
{
    Report report;
    const std::string head = "CanvasProbe: " + size + " ";
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t at = line.find(head);
        if (at == std::string::npos)
            continue;
        std::istringstream words(line.substr(at + head.size()));
        std::string kind, name, word;
        words >> kind >> name;
        if (kind == "canvas")
        {
            CanvasLine c;
            std::string root;
            words >> word >> c.order >> word >> root >> word >> c.x >> c.y >> c.z >> word >> c.scale >> word >> c.width >> c.height;
            c.root = root == "True";
            report.canvases[name] = c;
        }
        else if (kind == "renderer")
        {
            int relative = 0, absolute = 0;
            words >> word >> relative >> absolute;
            report.renderers[name] = {relative, absolute};
        }
        else if (kind == "willRender")
        {
            report.willRenderCalls = std::stoi(name);
            words >> word >> report.frame;
        }
    }
    return report;
}

void CheckReport(const Report& report, int width, int height, const std::string& log)
{
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    ASSERT_EQ(report.canvases.size(), 6u) << log;
    auto canvas = [&](const char* name) { return report.canvases.at(name); };
    // Overlays by sorting order: B 1, O 2, C 3, A 5; the camera canvas is
    // drawn on its own too; the nested canvas is not (the list's length).
    EXPECT_LT(canvas("B").order, canvas("O").order) << log;
    EXPECT_LT(canvas("O").order, canvas("C").order) << log;
    EXPECT_LT(canvas("C").order, canvas("A").order) << log;
    EXPECT_LT(canvas("D").order, 5) << log;
    EXPECT_EQ(canvas("N").order, 5) << log;
    EXPECT_FALSE(canvas("N").root);
    EXPECT_FALSE(canvas("O").root);
    EXPECT_TRUE(canvas("A").root);

    const std::map<std::string, std::pair<int, int>> depths = {
        {"A1", {0, 0}}, {"N1", {0, 1}}, {"A2", {2, 2}}, {"O1", {0, 0}}, {"B1", {0, 0}}, {"C1", {0, 0}}, {"D1", {0, 0}},
    };
    EXPECT_EQ(report.renderers, depths) << log;
    // Once a frame, after the scripts' updates: frames before this one.
    EXPECT_EQ(report.willRenderCalls, report.frame - 1) << log;

    // Overlays fill the screen: centred, unscaled, the screen's pixels.
    for (const char* name : {"A", "B", "C"})
    {
        SCOPED_TRACE(name);
        const CanvasLine c = canvas(name);
        EXPECT_FLOAT_EQ(c.x, width / 2.0f) << log;
        EXPECT_FLOAT_EQ(c.y, height / 2.0f) << log;
        EXPECT_FLOAT_EQ(c.scale, 1.0f) << log;
        EXPECT_FLOAT_EQ(c.width, float(width)) << log;
        EXPECT_FLOAT_EQ(c.height, float(height)) << log;
    }
    // The camera canvas: 50 units down the camera's axis, its height the
    // view's at that distance (60 degrees) over the view's pixels.
    const CanvasLine d = canvas("D");
    EXPECT_NEAR(d.x, 0.0f, 1e-4f);
    EXPECT_NEAR(d.y, 0.0f, 1e-4f);
    EXPECT_NEAR(d.z, 50.0f, 1e-3f);
    EXPECT_NEAR(d.scale, 2.0 * 50.0 * 0.57735026918962576 / height, 1e-4) << log;
    EXPECT_FLOAT_EQ(d.height, float(height)) << log;
}
} // namespace canvasplayer

TEST(CanvasPlayer, CanvasesAreOrderedNumberedAndFittedBeforeAndAfterAResize)
{
    using namespace canvasplayer;
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder{"velka-canvas-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerCopy copy = playertest::CopyBuiltGame(folder.Path().string(), "VelkaCanvas", VELKA_CANVAS_DATA_FOLDER);
    const std::string home = folder.PathOf("home");
    fs::create_directories(home);
    const std::string console = folder.PathOf("console.txt");
    const pid_t pid =
        StartProgram({copy.executable,
                      {"-screen-width", "640", "-screen-height", "480", "-screen-fullscreen", "0"},
                      folder.Path().string(),
                      console,
                      {{"DISPLAY", server.Display()}, {"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"LP_NUM_THREADS", "2"}},
                      {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    XSetErrorHandler(&IgnorePlayerX11Errors);
    const std::string logPath = copy.data + "/output_log.txt";
    auto logged = [&](const char* marker) { return ReadFileOrMissing(logPath).find(marker) != std::string::npos; };

    ::Window window = 0;
    const bool first = WaitUntil(
        [&] {
            window = FindMappedWindow(peer, "Velka Demo");
            return window != 0 && logged("CanvasProbe: 640x480 done");
        },
        60);
    bool second = false;
    if (first)
    {
        XResizeWindow(peer, window, 800, 600);
        XFlush(peer);
        second = WaitUntil([&] { return logged("CanvasProbe: 800x600 done"); }, 60);
    }
    if (window != 0)
    {
        AskToClose(peer, window);
    }
    else
        kill(pid, SIGKILL);
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(logPath) + ReadFileOrMissing(console);
    ASSERT_TRUE(first) << log;
    ASSERT_TRUE(second) << log;
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_FALSE(playertest::Has(log, "broken GameObject reference")) << log;
    // The throw was reported and the canvases went on updating.
    EXPECT_TRUE(playertest::Has(log, "CanvasProbe: thrown on purpose")) << log;
    CheckReport(ParseLog(log, "640x480"), 640, 480, log);
    CheckReport(ParseLog(log, "800x600"), 800, 600, log);
}
