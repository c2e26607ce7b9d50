// VelkaEngine.Screen on the real runtime over a recording screen: size
// changes are requests for later, a full-screen state already asked for
// makes no request, the autorotation bits and the fixed sleep timeout.
// The test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Scene/SceneManagement/ScriptScreen.h"

namespace
{
// A 640 by 480 window; requests are kept, not applied.
class RecordingScreen final : public IScriptScreen
{
public:
    std::vector<ScriptResolution> GetResolutions() override { return {{640, 480, 60}, {1280, 720, 0}}; }
    ScriptResolution GetCurrentResolution() override { return {640, 480, 60}; }
    void RequestResolution(int width, int height, bool full, int rate) override
    {
        requests.push_back(std::to_string(width) + "x" + std::to_string(height) + (full ? " full" : " window") + " @" +
                           std::to_string(rate));
    }
    int GetWidth() override { return 640; }
    int GetHeight() override { return 480; }
    float GetDPI() override { return 96; }
    bool IsFullscreen() override { return fullscreen; }
    int GetRequestedFullscreen() override { return requestedFullscreen; }
    void RequestSetFullscreen(bool value) override
    {
        requestedFullscreen = value ? 1 : 0;
        requests.push_back(value ? "full" : "window");
    }
    int GetAllowedAutorotation() override { return autorotation; }
    void SetAllowedAutorotation(int bit, bool allowed) override
    {
        autorotation = allowed ? autorotation | (1 << bit) : autorotation & ~(1 << bit);
    }
    int GetScreenOrientation() override { return 1; }
    void RequestOrientation(int orientation) override { requests.push_back("orientation " + std::to_string(orientation)); }
    int GetScreenTimeout() override { return -1; }
    void SetScreenTimeout(int) override {}

    std::vector<std::string> requests;
    bool fullscreen = false;
    int requestedFullscreen = -1;
    int autorotation = 15;
};
} // namespace

TEST(ScreenBindingsTest, ScriptsAskTheScreenForChangesAndReadItsModes)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ScreenBindingsTest.ScriptsAskTheScreenForChangesAndReadItsModes");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // Without a screen: no modes, a zero size.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ScreenProbe", "Modes", nullptr), "|0x0@0|0x0|0");

    RecordingScreen screen;
    SceneManagementHooks hooks = GetSceneManagementHooks();
    const SceneManagementHooks saved = hooks;
    hooks.scriptScreen = &screen;
    SetSceneManagementHooks(hooks);

    EXPECT_EQ(MonoTestRuntime::CallStaticString("ScreenProbe", "Modes", nullptr), "640x480@60,1280x720@0|640x480@60|640x480|96");
    // The size stays until the screen manager applies the request.
    int width = 800, height = 600, rate = 75;
    bool full = true;
    void* resolution[] = {&width, &height, &full, &rate};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ScreenProbe", "SetResolution", resolution), "640x480");
    EXPECT_EQ(screen.requests, std::vector<std::string>{"800x600 full @75"});

    // Windowed already: no request; full screen once, then pending: no second.
    const struct
    {
        bool value;
        std::vector<std::string> requests;
    } fullScreens[] = {
        {false, {"800x600 full @75"}},
        {true, {"800x600 full @75", "full"}},
        {true, {"800x600 full @75", "full"}},
        {false, {"800x600 full @75", "full", "window"}},
    };
    for (const auto& row : fullScreens)
    {
        bool value = row.value;
        void* arguments[] = {&value};
        MonoTestRuntime::CallStaticString("ScreenProbe", "FullScreen", arguments);
        EXPECT_EQ(screen.requests, row.requests) << row.value;
    }

    EXPECT_EQ(MonoTestRuntime::CallStaticString("ScreenProbe", "Autorotation", nullptr), "False False True False");
    EXPECT_EQ(screen.autorotation, 4);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ScreenProbe", "Misc", nullptr), "-1 Portrait");
    EXPECT_EQ(screen.requests.back(), "orientation 4");

    SetSceneManagementHooks(saved);
    FinishNewTestProcess();
}
