// VelkaEngine.Display on the real runtime over injected monitors: the list
// the shell hands to scripts, sizes, activation, window parameters and the
// display under a point, with out-of-range indices and points off every
// display leaving the outputs alone. The test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/Win32/Window.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/DisplayBindings.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"

namespace
{
class ThreeMonitors : public IMonitorSource
{
public:
    std::vector<MonitorInfo> EnumerateMonitors() override
    {
        return {{"main", 0, 0, 1920, 1080, true}, {"right", 1920, 0, 1280, 1024, false}, {"far", 3200, 0, 800, 600, false}};
    }
};

class OutputDevice : public GfxDeviceNull
{
public:
    bool ActivateDisplay(int displayIndex) override
    {
        opened.push_back(displayIndex);
        return true;
    }
    std::vector<int> opened;
};

std::string Call(const char* method, std::vector<int> values)
{
    std::vector<void*> arguments;
    for (int& value : values)
        arguments.push_back(&value);
    return MonoTestRuntime::CallStaticString("DisplayProbe", method, arguments.data());
}

void CallVoid(const char* method, std::vector<int> values)
{
    std::vector<void*> arguments;
    for (int& value : values)
        arguments.push_back(&value);
    MonoObject* exception = nullptr;
    MonoTestRuntime::CallStatic("DisplayProbe", method, arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
}

int CallInt(const char* method)
{
    MonoObject* result = MonoTestRuntime::CallStatic("DisplayProbe", method, nullptr);
    return result != nullptr ? *static_cast<int*>(monoapi::mono_object_unbox(result)) : -1;
}
} // namespace

TEST(DisplayBindingsTest, ScriptsReadActivateAndPlaceTheShellsDisplays)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("DisplayBindingsTest.ScriptsReadActivateAndPlaceTheShellsDisplays");
    // The shell wiring's step puts the table into its slot before the runtime loads.
    AddDisplayInternalCalls();
    int count = 0;
    const InternalCallTable* const* tables = GetCoreInternalCallTables(kDisplayCoreSlot, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(tables[0], &kDisplayBindings);
    // The test game: the scripting manager with the engine's common classes.
    ASSERT_TRUE(ScriptComponentTest::SetUp());
    ASSERT_NE(GetCommonScriptingClassesPtr(), nullptr);

    ASSERT_NE(winutils::RegisterWindowClass(u"DisplayBindingsClass", &DefWindowProcW, 0), 0);
    HWND window = CreateWindowExW(0, u"DisplayBindingsClass", u"", WS_OVERLAPPED, 100, 100, 320, 240, nullptr, nullptr, nullptr, nullptr);
    InitScreenManager();
    GetHeadlessScreenManager()->SetWindow(window);
    OutputDevice device;
    SetGfxDevice(&device);
    ThreeMonitors monitors;
    EnumerateDisplays(monitors);

    // Before the shell hands the list over, scripts know display 0 only.
    EXPECT_EQ(Call("List", {}), "1: 1920x1080/1920x1080 main=0");
    SendDisplayListToScripts();
    EXPECT_EQ(Call("List", {}), "3: 1920x1080/1920x1080 1280x1024/1280x1024 800x600/800x600 main=0");

    // Indices at or past the count, and negative ones, leave both outputs.
    for (int index : {3, 8, -1})
        EXPECT_EQ(Call("RawSize", {index}), "111x222 111x222") << index;
    EXPECT_EQ(Call("RawSize", {1}), "1280x1024 1280x1024");

    // Activation: the parameterless form at 60 Hz keeps the system size; the
    // sized form is limited to it.
    CallVoid("Activate", {1, 0, 0, 0});
    CallVoid("Activate", {2, 4000, 500, 75});
    EXPECT_EQ(device.opened, (std::vector<int>{1, 2}));
    EXPECT_EQ(GetDisplayInfo(1)->refreshRate, 60);
    EXPECT_EQ(GetDisplayInfo(2)->renderingWidth, 800);
    EXPECT_EQ(GetDisplayInfo(2)->renderingHeight, 500);
    EXPECT_EQ(GetDisplayInfo(2)->refreshRate, 75);
    EXPECT_TRUE(IsDisplayActive(1) && IsDisplayActive(2));
    // The sizes scripts read stay the system ones.
    EXPECT_EQ(Call("RawSize", {2}), "800x600 800x600");

    // Display 0 takes the main window, which SetParams then moves and sizes;
    // setting the rendering resolution changes nothing.
    CallVoid("Activate", {0, 0, 0, 0});
    EXPECT_EQ(GetDisplayInfo(0)->window, window);
    CallVoid("SetParams", {0, 800, 0, 10, 20});
    EXPECT_EQ(GetDisplayInfo(0)->renderingWidth, 800);
    EXPECT_EQ(GetDisplayInfo(0)->renderingHeight, 1080);
    EXPECT_EQ(GetDisplayInfo(0)->windowLeft, 10);
    EXPECT_EQ(GetDisplayInfo(0)->windowTop, 20);

    // The display under a point, relative to it (y upward from display 0's
    // bottom); off every display: 0, the outputs as they were.
    const struct
    {
        int x;
        int y;
        const char* raw;
        const char* managed;
    } points[] = {
        {1920, 1079, "1:0,1023", "0,1023 on 1"},
        {3300, 1000, "2:100,420", "100,420 on 2"},
        {1920, 40, "0:111,222", "1920,40 on 0"},
        {-5, 10, "0:111,222", "-5,10 on 0"},
    };
    for (const auto& point : points)
    {
        SCOPED_TRACE(testing::Message() << point.x << "," << point.y);
        EXPECT_EQ(Call("RawMouseAt", {point.x, point.y}), point.raw);
        EXPECT_EQ(Call("MouseAt", {point.x, point.y}), point.managed);
    }

    // The engine's "displays updated" call reaches the script's event.
    CallVoid("Listen", {});
    ScriptingInvocation updated(GetCommonScriptingClassesPtr()->FireDisplaysUpdated);
    updated.Invoke();
    EXPECT_EQ(CallInt("Updates"), 1);

    SetGfxDevice(nullptr);
    ReleaseScreenManager();
    DestroyWindow(window);
    winutils::UnregisterWindowClass(u"DisplayBindingsClass");
    RemoveDisplayInternalCalls();
    FinishNewTestProcess();
}
