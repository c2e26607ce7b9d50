// The Direct3D 9 device on windows of a private X server: a render size
// other than the window's is drawn offscreen and stretched into the
// screen manager's rectangle of the window, and a further monitor gets a
// borderless window of its own that shows what is drawn into its target,
// as the server shows them. Fails, never skips, without Xvfb.
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "External/D3D9/D3D9.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/XvfbServer.h"

// After the layers' headers: Xlib's macros would rename their names.
#include "External/DXGI/TestSupport/DXGITestWindow.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

TEST(GfxDeviceD3D9X11, AnotherRenderSizeIsStretchedIntoTheWindowsRectangle)
{
    const GraphicsCaps caps = gGraphicsCaps;
    ASSERT_TRUE(WGLShutdown()) << "no GL context may be alive when the display changes";
    XvfbServer server(320, 240);
    ASSERT_TRUE(server.IsRunning()) << "Xvfb did not start: " << server.Reason();
    ASSERT_TRUE(Win32OpenX11Display(server.Display().c_str()));
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    constexpr int kWidth = 40, kHeight = 24;
    HWND window = CreateD3DTestWindow(u"GfxDeviceD3D9X11TestClass", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    const unsigned long xWindow = ShowDXGITestWindow(window, peer);
    ASSERT_NE(xWindow, 0u);

    InstallD3D9Modules();
    ConsoleCapture console;
    auto* device = static_cast<GfxDeviceD3D9*>(CreateD3D9GfxDevice(false, {window, kWidth, kHeight}));
    const std::string text = console.Finish();
    ASSERT_NE(device, nullptr) << text;
    EXPECT_STREQ(WGLPlatformName(), "x11");
    D3D9SurfaceBytes bytes;
    ASSERT_TRUE(InitializeD3D9Device(*device, window, kWidth, kHeight, kWidth / 4, kHeight / 4, 0, false, 0, 0, bytes));
    ASSERT_TRUE(GetD3D9BackBufferSurfaces().offscreen);
    SetD3D9PresentRect(0, 0, kWidth / 2, kHeight);
    const float red[4] = {1, 0, 0, 1};
    device->BeginFrame();
    device->Clear(kGfxClearColor, red, 1.0f, 0);
    device->EndFrame();
    device->PresentFrame();

    // The driver's own connection puts the picture; this one may ask before
    // the server has taken it, so it asks again until the picture is there.
    XImage* image = nullptr;
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        if (image != nullptr)
            XDestroyImage(image);
        image = XGetImage(peer, xWindow, 0, 0, unsigned(kWidth), unsigned(kHeight), AllPlanes, ZPixmap);
        if (image == nullptr || (XGetPixel(image, 1, 1) & 0xffffff) == 0xff0000)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(image, nullptr);
    struct Probe
    {
        int x, y;
        unsigned long shown;
    };
    for (const Probe& p : {Probe{1, 1, 0xff0000}, Probe{kWidth / 2 - 2, kHeight - 2, 0xff0000}, Probe{kWidth / 2 + 2, 1, 0x000000},
                           Probe{kWidth - 2, kHeight - 2, 0x000000}})
        EXPECT_EQ(XGetPixel(image, p.x, p.y) & 0xffffff, p.shown) << p.x << "," << p.y;
    XDestroyImage(image);

    VELKA_DELETE(device, kMemGfxDevice);
    DestroyD3DTestWindow(window, u"GfxDeviceD3D9X11TestClass");
    XCloseDisplay(peer);
    EXPECT_TRUE(WGLShutdown());
    EXPECT_TRUE(Win32CloseX11Display());
    gGraphicsCaps = caps;
}

namespace
{
bool ScriptedMonitor(int index, GfxDisplayMonitor* out)
{
    // Display 0 is the main one; 1 is beside it; 2 is not there.
    if (index != 1)
        return false;
    *out = {160, 8, 48, 32};
    return true;
}
void* g_KeptWindow = nullptr;
void KeepWindow(int, void* window) { g_KeptWindow = window; }
// Asking after a window that is gone is an error the test expects.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The driver's own connection puts the picture; this one asks again until
// the whole window shows the colour or the wait gives up.
bool WindowShows(Display* peer, unsigned long xWindow, int width, int height, unsigned long shown)
{
    return WaitUntil([&] {
        XImage* image = XGetImage(peer, xWindow, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        bool all = true;
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{width - 1, height - 1}, std::pair{width / 2, height / 2}})
            all = all && (XGetPixel(image, x, y) & 0xffffff) == shown;
        XDestroyImage(image);
        return all;
    });
}

void DrawDisplayFrame(GfxDeviceD3D9& device, const float colour[4])
{
    device.BeginFrame();
    ASSERT_TRUE(device.SetDisplayTarget(1));
    device.Clear(kGfxClearAll, colour, 1.0f, 0);
    device.EndFrame();
    device.PresentFrame();
}
} // namespace

TEST(GfxDeviceD3D9X11, ASecondaryDisplayGetsABorderlessWindowThatPresentsItsTargetAndOutlivesAReset)
{
    const GraphicsCaps caps = gGraphicsCaps;
    ASSERT_TRUE(WGLShutdown()) << "no GL context may be alive when the display changes";
    XvfbServer server(320, 240);
    ASSERT_TRUE(server.IsRunning()) << "Xvfb did not start: " << server.Reason();
    ASSERT_TRUE(Win32OpenX11Display(server.Display().c_str()));
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    g_KeptWindow = nullptr;
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> hooks{[](GfxDeviceHooks& h) {
        h.displayMonitor = &ScriptedMonitor;
        h.setDisplayWindow = &KeepWindow;
    }};
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &D3DTestWindowProc;
    windowClass.lpszClassName = u"VelkaWndClass";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    constexpr int kWidth = 40, kHeight = 24;
    HWND mainWindow = CreateD3DTestWindow(u"GfxDeviceD3D9X11TestClass", kWidth, kHeight);
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_NE(ShowDXGITestWindow(mainWindow, peer), 0u);

    InstallD3D9Modules();
    ConsoleCapture console;
    auto* device = static_cast<GfxDeviceD3D9*>(CreateD3D9GfxDevice(false, {mainWindow, kWidth, kHeight}));
    const std::string text = console.Finish();
    ASSERT_NE(device, nullptr) << text;
    D3D9SurfaceBytes bytes;
    ASSERT_TRUE(InitializeD3D9Device(*device, mainWindow, kWidth, kHeight, kWidth, kHeight, 0, false, 0, 0, bytes));

    EXPECT_FALSE(device->ActivateDisplay(0)) << "the main display";
    EXPECT_FALSE(device->ActivateDisplay(2)) << "no such monitor";
    // An inactive display's target changes nothing.
    const RectT<int> mainViewport(0, 0, 20, 10);
    device->SetViewport(mainViewport);
    RenderSurfaceHandle before;
    device->GetActiveRenderColorSurface(&before, 0);
    EXPECT_FALSE(device->SetDisplayTarget(1)) << "not active yet";
    RenderSurfaceHandle after;
    device->GetActiveRenderColorSurface(&after, 0);
    EXPECT_EQ(after.object, before.object);
    RectT<int> viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport, mainViewport);

    ASSERT_TRUE(device->ActivateDisplay(1));
    const D3D9DisplayEntry* entry = GetD3D9DisplayEntry(1);
    ASSERT_NE(entry, nullptr);
    HWND window = entry->window;
    ASSERT_NE(window, nullptr);
    EXPECT_NE(entry->swapChain, nullptr);
    EXPECT_EQ(g_KeptWindow, window);
    EXPECT_FALSE(device->ActivateDisplay(1)) << "a second activation";
    EXPECT_EQ(GetD3D9DisplayEntry(1)->window, window) << "and no second window";
    char16_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::u16string(title), u"Velka Secondary Display");
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & LONG_PTR(WS_POPUP), LONG_PTR(WS_POPUP));
    const unsigned long xWindow = ShowDXGITestWindow(window, peer);
    ASSERT_NE(xWindow, 0u);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(peer, xWindow, &attributes), 0);
    EXPECT_EQ(attributes.x, 160);
    EXPECT_EQ(attributes.y, 8);
    EXPECT_EQ(attributes.width, 48);
    EXPECT_EQ(attributes.height, 32);

    const float green[4] = {0, 1, 0, 1};
    DrawDisplayFrame(*device, green);
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport, RectT<int>(0, 0, 48, 32));
    EXPECT_TRUE(WindowShows(peer, xWindow, 48, 32, 0x00ff00));
    // The present leaves the main targets bound.
    device->GetActiveRenderColorSurface(&after, 0);
    EXPECT_EQ(after.object, before.object);

    // Lost and reset: the window stays and presents through a new swap chain.
    D3D9TestLoseDevice(GetD3DDevice(), 0);
    device->PresentFrame();
    ASSERT_FALSE(device->IsValidState());
    ASSERT_TRUE(device->HandleInvalidState());
    ASSERT_TRUE(device->IsValidState());
    entry = GetD3D9DisplayEntry(1);
    EXPECT_EQ(entry->window, window);
    ASSERT_NE(entry->swapChain, nullptr);
    const float blue[4] = {0, 0, 1, 1};
    DrawDisplayFrame(*device, blue);
    EXPECT_TRUE(WindowShows(peer, xWindow, 48, 32, 0x0000ff));

    // A mode change of the main window keeps it as well.
    ASSERT_TRUE(InitializeD3D9Device(*device, mainWindow, kWidth, kHeight, kWidth, kHeight, 0, false, 0, 0, bytes));
    ASSERT_NE(GetD3D9DisplayEntry(1)->swapChain, nullptr);
    const float red[4] = {1, 0, 0, 1};
    DrawDisplayFrame(*device, red);
    EXPECT_TRUE(WindowShows(peer, xWindow, 48, 32, 0xff0000));

    // The device's end closes the window and takes it from the list.
    VELKA_DELETE(device, kMemGfxDevice);
    EXPECT_EQ(g_KeptWindow, nullptr);
    EXPECT_EQ(GetD3D9DisplayEntry(1), nullptr);
    XSync(static_cast<Display*>(Win32X11Display()), False);
    auto* previous = XSetErrorHandler(&IgnoreXErrors);
    EXPECT_EQ(XGetWindowAttributes(peer, xWindow, &attributes), 0);
    XSetErrorHandler(previous);
    DestroyD3DTestWindow(mainWindow, u"GfxDeviceD3D9X11TestClass");
    UnregisterClassW(u"VelkaWndClass", nullptr);
    XCloseDisplay(peer);
    EXPECT_TRUE(WGLShutdown());
    EXPECT_TRUE(Win32CloseX11Display());
    gGraphicsCaps = caps;
}
