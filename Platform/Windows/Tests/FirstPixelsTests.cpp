// The first pixels drawn through the graphics device: the player's engine
// starts in batch mode on a data folder listing OpenGL core first, the
// player loop's camera step clears the back buffer and draws a quad with a
// GLSL program of its own, and the read-back and screenshot of one frame
// are compared with the picture computed here. The engine runs in a fresh
// run of the test executable (its start-up is once per process). EGL must start: the test fails,
// it never skips, when it does not.
#include <gtest/gtest.h>


#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Platform/Windows/Tests/PlayerStartTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/ColorProgramGLES.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace
{
// Both sizes divide by four, so the quad's edges at a quarter and three quarters fall on whole
// pixels: columns 16 to 47 and rows 12 to 35.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The two colours differ in red and blue, which is what tells quad from background; green and
// alpha are the same in both.
constexpr float kClear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr float kQuad[4] = {1.0f, 0.5f, 0.25f, 1.0f};

// What the camera step draws with, made before the frame.
struct QuadScene
{
    GpuProgram* program = nullptr;
    // Filled when the program is created and needed again at each draw, for the parameters and the
    // channel assignments.
    CreateGpuProgramOutput output;
    // The bytes of the program's one parameter, the quad's colour. They have to outlive the draw
    // call that reads them.
    std::vector<uint8_t> values;
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    int draws = 0;
};
// The camera hook takes no arguments, so the scene reaches the draw function through this pointer.
// It has to be set before the player loop runs.
QuadScene* s_Scene = nullptr;

// Installed as the camera step and called from inside PlayerLoop, where it sets every piece of
// state the draw relies on rather than counting on what the loop left behind.
void DrawQuadThroughTheDevice()
{
    GfxDevice& device = GetGfxDevice();
    QuadScene& scene = *s_Scene;
    RenderSurfaceHandle color, depth;
    device.GetBackBufferColorSurface(&color);
    device.GetBackBufferDepthSurface(&depth);
    GfxRenderTargetSetup setup{};
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    // The targets are bound before the clear, because a clear acts on whatever is bound at that
    // moment.
    device.SetRenderTargets(setup);
    device.Clear(kGfxClearAll, kClear, 1.0f, 0);

    // Zeroed arrays leave all stages but the vertex slot without a program, parameters or values.
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    programs[kShaderVertex] = scene.program;
    params[kShaderVertex] = scene.output.GetParams();
    buffers[kShaderVertex] = scene.values.data();
    // static_cast makes no check, so the current device has to be a GfxThreadableDevice.
    static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, params, buffers);
    // A source factor of one and a destination factor of zero replace the target's colour, so the
    // pixels can be compared with kQuad directly. The depth test passes for every pixel and
    // culling is off, so neither the cleared depth nor the winding of the triangles can hide the
    // quad.
    device.SetBlendState(device.CreateBlendState(GfxBlendState{0xF, kBlendOne, kBlendZero, kBlendOne, kBlendZero, 0, 0, false, 0}));
    device.SetDepthState(device.CreateDepthState(GfxDepthState{false, kFuncAlways}));
    device.SetRasterState(device.CreateRasterState(GfxRasterState{kCullOff, 0, 0.0f}));

    // The stride of 12 bytes is three floats and has to agree with the vertex layout in
    // MakeQuadScene.
    const VertexStreamSource stream{scene.vertices, 12};
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
    device.DrawBuffers(scene.indices, &stream, 1, &range, 1, scene.declaration, *scene.output.GetChannelAssigns());
    ++scene.draws;
}

// Needs a started graphics device. On failure it returns false and puts the reason in why, which
// ends up in the report.
bool MakeQuadScene(QuadScene& scene, std::string& why)
{
    GfxDevice& device = GetGfxDevice();
    scene.program = device.CreateGpuProgram(kColorProgramGL3x, scene.output);
    if (scene.program == nullptr || !scene.program->IsSupported() || scene.output.GetParams() == nullptr ||
        scene.output.GetChannelAssigns() == nullptr)
    {
        why = "no program";
        return false;
    }
    const GpuProgramParameters& params = *scene.output.GetParams();
    // The values are filled by copying one colour, so a program with any other parameter layout is
    // refused before the copy.
    if (params.GetValues().size() != 1 || params.GetValuesSize() != GpuProgramParameters::kVectorBytes)
    {
        why = "the program should read one vector, it reads " + std::to_string(params.GetValues().size()) + " values";
        return false;
    }
    scene.values.resize(static_cast<size_t>(params.GetValuesSize()));
    std::memcpy(scene.values.data(), kQuad, sizeof(kQuad));

    // The middle half of the target, in clip space.
    const float positions[12] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
    // Two triangles share the diagonal from corner 0 to corner 2, so four vertices serve six
    // indices.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    scene.vertices = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(scene.vertices, 0, 0, sizeof(positions), positions, 0);
    scene.indices = device.CreateIndexBuffer();
    device.UpdateIndexBuffer(scene.indices, 0, 0, sizeof(indices), indices, 0);
    VertexChannelsLayout layout{};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    scene.declaration = device.GetVertexDeclaration(layout);
    if (scene.vertices == nullptr || scene.indices == nullptr || scene.declaration == nullptr)
    {
        why = "no buffers or declaration";
        return false;
    }
    return true;
}

// Has to run while the device still exists, which is why RunFirstFrame calls it before
// ShutdownPlayer.
void ReleaseQuadScene(QuadScene& scene)
{
    GfxDevice& device = GetGfxDevice();
    device.DeleteVertexBuffer(scene.vertices);
    device.DeleteIndexBuffer(scene.indices);
    device.DestroyGpuProgram(scene.program);
}

// Rounds to the nearest step: 0.25 gives 63.75 and becomes 64, and 0.75 gives 191.25 and becomes
// 191.
int Channel(const float value) { return static_cast<int>(value * 255.0f + 0.5f); }

// Rows bottom to top, as read back. Inside the quad its colour, the clear
// colour outside; on the quad's border rows and columns either is right.
std::string ComparePixels(const uint8_t* rgba, const std::string& what)
{
    // The upper bounds are exclusive: x runs from 16 to below 48 and y from 12 to below 36.
    const int x0 = kWidth / 4, x1 = kWidth * 3 / 4, y0 = kHeight / 4, y1 = kHeight * 3 / 4;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            // Columns 15, 16, 47 and 48 and rows 11, 12, 35 and 36 count as border, one pixel on
            // each side of every edge.
            const bool edge = (x == x0 || x == x1 - 1 || x == x0 - 1 || x == x1) || (y == y0 || y == y1 - 1 || y == y0 - 1 || y == y1);
            const uint8_t* pixel = rgba + (y * kWidth + x) * 4;
            auto matches = [pixel](const float* color) {
                // One step of difference is allowed per channel, because 0.5 lies between 127 and
                // 128 and a driver may round either way.
                for (int c = 0; c < 4; ++c)
                    if (std::abs(pixel[c] - Channel(color[c])) > 1)
                        return false;
                return true;
            };
            const bool right = matches(inside ? kQuad : kClear) || (edge && matches(inside ? kClear : kQuad));
            // The count goes up for each wrong pixel, but only the first one is described, which
            // keeps the report short when the whole picture is off.
            if (!right && wrong++ == 0)
                first = what + ": pixel " + std::to_string(x) + ", " + std::to_string(y) + " is " + std::to_string(pixel[0]) + " " +
                        std::to_string(pixel[1]) + " " + std::to_string(pixel[2]) + " " + std::to_string(pixel[3]);
        }
    // An empty result adds nothing to the report, so a matching picture leaves the text the parent
    // expects unchanged.
    if (wrong == 0)
        return "";
    // The picture as seen, top row first, beside the log.
    std::vector<uint8_t> flipped(static_cast<size_t>(kWidth) * kHeight * 4);
    // Row 0 of the PNG comes from row 47 of the read-back data.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&flipped[static_cast<size_t>(y) * kWidth * 4], rgba + static_cast<size_t>(kHeight - 1 - y) * kWidth * 4, kWidth * 4);
    const std::string png = WriteTestImagePng(what, kWidth, kHeight, flipped.data());
    return first + " (" + std::to_string(wrong) + " wrong, picture " + png + ")\n";
}

// The start-up callbacks in the order they ran.
std::string g_StartUpCallbacks;
// Each note ends with a space, including the last, and the parent's expected text contains that
// trailing space.
void NoteAfterPreloadGlobalManagers() { g_StartUpCallbacks += "preloaded "; }
void NoteInitializedEngineNoGraphics() { g_StartUpCallbacks += "no-graphics "; }
void NoteInitializedGfxDevice() { g_StartUpCallbacks += "device "; }

// The child's report: one line per finding, "ok" lines for what held.
std::string RunFirstFrame(const std::string& parent)
{
    std::string report;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Registered before the engine starts, because the callbacks fire during start-up and a later
    // registration would miss them.
    callbacks.afterPreloadGlobalManagers.Register(&NoteAfterPreloadGlobalManagers);
    callbacks.initializedEngineNoGraphics.Register(&NoteInitializedEngineNoGraphics);
    callbacks.initializedGfxDevice.Register(&NoteInitializedGfxDevice);
    // The size is set before graphics start, so it is in place when the device comes up.
    SetHeadlessScreenSize(kWidth, kHeight);
    // The result is an error text, and an empty one means success.
    const std::string failed = playertest::StartPlayerEngineNoGraphics(parent);
    if (!failed.empty())
        return failed;
    // Captures only the graphics start, whose output has to contain the device line. Finish comes
    // before the check so that a failed start can report the console text too.
    ConsoleCapture capture;
    const bool graphics = GetPlayerShellHooks().engine.initializeEngineGraphics();
    const std::string console = capture.Finish();
    if (!graphics)
        return "InitializeEngineGraphics failed\n" + console;
    report += "callbacks " + g_StartUpCallbacks + "\n";
    // 17 is the first entry of the API list the parent checks. Any other number would mean the
    // engine passed over it, for example to the null device, 4.
    report += "renderer " + std::to_string(static_cast<int>(GetGfxDevice().GetRenderer())) + "\n";
    if (console.find("OPENGL LOG: Creating OpenGL 4.5 graphics device\n") == std::string::npos)
        report += "no device line in:\n" + console;

    QuadScene scene;
    s_Scene = &scene;
    std::string why;
    if (!MakeQuadScene(scene, why))
        return report + why + "\n";
    // The hooks are copied, changed in one place and set again, so the player's other steps stay
    // as they were.
    PlayerShellHooks hooks = GetPlayerShellHooks();
    hooks.subsystems.renderCameras = &DrawQuadThroughTheDevice;
    SetPlayerShellHooks(hooks);
    // One frame that renders: the player's own batch runs skip drawing.
    PlayerLoop(false, true);
    report += "draws " + std::to_string(scene.draws) + "\n";

    GfxDevice& device = GetGfxDevice();
    Image image(kWidth, kHeight, kTexFormatRGBA32);
    // Two separate paths read the same frame, and each has to match the computed picture. Only
    // failures add a line here.
    if (!device.ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0))
        report += "ReadbackImage failed\n";
    report += ComparePixels(image.GetImageData(), "readback");
    std::vector<uint8_t> screenshot(static_cast<size_t>(kWidth) * kHeight * 4);
    if (!device.CaptureScreenshot(0, 0, kWidth, kHeight, screenshot.data()))
        report += "CaptureScreenshot failed\n";
    report += ComparePixels(screenshot.data(), "screenshot");

    ReleaseQuadScene(scene);
    // The scene is a local variable, so the pointer is cleared before it can dangle.
    s_Scene = nullptr;
    ShutdownPlayer();
    return report;
}
} // namespace

// Plays two roles: without the environment variable it prepares the data folder and starts itself
// again, and with it the test runs the engine and writes the report.
TEST(PlayerFirstPixels, AQuadDrawnThroughTheDeviceReadsBackAsComputed)
{
    // The engine starts in a fresh run of this executable: the data-folder
    // writer and other tests leave classes in this process's registry.
    if (const char* report = std::getenv("VELKA_FIRST_PIXELS_REPORT"))
    {
        // The parent sets both variables together; the second is read without a check for null.
        const std::string text = RunFirstFrame(std::getenv("VELKA_FIRST_PIXELS_PARENT"));
        std::ofstream(report) << text;
        // The child makes no checks of its own on the report; the parent judges the text.
        return;
    }
    TemporaryFolder folder{"velka-first-pixels"};
    ASSERT_TRUE(folder.IsValid());
    const std::string parent = folder.Path().string();
    DataFolderOptions options;
    options.scriptingRuntime = false;
    ASSERT_EQ(options.graphicsAPIs, (std::vector<int32_t>{17, 4})) << "OpenGL core first, the null device after it";
    std::string error;
    ASSERT_TRUE(WriteDataFolder(parent, "Game_Data", options, &error)) << error;

    const std::string report = folder.PathOf("report.txt");
    ProgramStart start;
    start.executable = "/proc/self/exe";
    // The filter has to repeat this test's full name. After a rename the child would run no test
    // and write no report.
    start.arguments = {"--gtest_filter=PlayerFirstPixels.AQuadDrawnThroughTheDeviceReadsBackAsComputed"};
    start.folder = std::filesystem::current_path().string();
    start.console = folder.PathOf("console.txt");
    start.environment = {{"VELKA_FIRST_PIXELS_REPORT", report}, {"VELKA_FIRST_PIXELS_PARENT", parent}};
    // Inherited settings such as GTEST_REPEAT could run the child's test more than once, and the
    // engine can start only once per process.
    start.unset = {"GTEST_SHUFFLE", "GTEST_REPEAT", "GTEST_RANDOM_SEED"};
    const ProgramExit exit = RunProgram(start, 120);
    EXPECT_TRUE(exit.Exited(0)) << ReadFileOrMissing(start.console);
    // The comparison is exact, so any extra line, such as a wrong pixel or a missing device line,
    // fails the test and appears in the message.
    EXPECT_EQ(ReadFileOrMissing(report), "callbacks preloaded no-graphics device \nrenderer 17\ndraws 1\n")
        << ReadFileOrMissing(start.console);
}
