// The device's swap chain on a window of a private X server: the back
// buffer cleared through the placeholders and presented shows its colour
// in the window (read back from the server), also after a resize. Fails,
// never skips, without Xvfb or lavapipe.
#include <gtest/gtest.h>

#include <string>

#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/XvfbServer.h"

// After the layers' headers: Xlib's macros would rename their names.
#include "External/DXGI/TestSupport/DXGITestWindow.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// Samples the first pixel, the last and the middle, so an image that does not fill the whole
// window is caught as well. A failed assertion returns from this helper only, and the calling test
// goes on.
void ExpectWindowColour(Display* peer, unsigned long xWindow, int width, int height, unsigned long shown)
{
    XImage* image = XGetImage(peer, xWindow, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The values are copied out before the image is destroyed. They are masked to 24 bits below
    // because the bits above red, green and blue are not part of the colour.
    const unsigned long pixels[] = {XGetPixel(image, 0, 0), XGetPixel(image, width - 1, height - 1),
                                    XGetPixel(image, width / 2, height / 2)};
    XDestroyImage(image);
    for (unsigned long pixel : pixels)
        EXPECT_EQ(pixel & 0xffffff, shown);
}
} // namespace

// Runs a real present from end to end: the device clears its back buffer, and a second X
// connection reads the window's pixels from the server.
TEST(D3D11SwapChainX11, ThePresentedBackBufferShowsItsClearColourBeforeAndAfterAResize)
{
    XvfbServer server(320, 240);
    ASSERT_TRUE(server.IsRunning()) << "Xvfb did not start: " << server.Reason();
    ASSERT_TRUE(Win32OpenX11Display(server.Display().c_str()));
    // The window layer has its own connection. Reading through a separate one shows what the
    // server really holds, not what the layer believes it sent.
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);

    InstallD3D11DeviceModules();
    SetD3DTestArguments({});
    ConsoleCapture console;
    GfxDeviceD3D11* device = CreateGfxDeviceD3D11Object();
    // The capture ends before the assertion, so that a failed device creation can print what the
    // device logged.
    const std::string text = console.Finish();
    ASSERT_NE(device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)\n" << text;

    HWND window = CreateD3DTestWindow(u"D3D11SwapChainX11TestClass", 40, 24);
    ASSERT_NE(window, nullptr);
    const unsigned long xWindow = ShowDXGITestWindow(window, peer);
    ASSERT_NE(xWindow, 0u);

    D3D11SwapChainBytes bytes;
    // Window size and render size are both 40 by 24 with one sample, so the frames go straight to
    // the back buffer.
    ASSERT_TRUE(ConfigureD3D11SwapChain(*device, window, 40, 24, 40, 24, 60, false, false, 0, 1, 1, bytes));
    struct Frame
    {
        int width, height;
        float colour[4];
        unsigned long shown; // as the server holds it: 0xRRGGBB
    };
    // The first two frames differ only in colour, so the second cannot pass on the first frame's
    // image. The third also changes the size. Its channels are whole bytes: 51 is 0x33, 102 is
    // 0x66 and 1.0 is 0xff, together 0x3366ff.
    const Frame frames[] = {
        {40, 24, {1, 0, 0, 1}, 0xff0000}, {40, 24, {0, 1, 0, 1}, 0x00ff00}, {60, 30, {51 / 255.f, 102 / 255.f, 1, 1}, 0x3366ff}};
    for (const Frame& frame : frames)
    {
        SCOPED_TRACE(testing::Message() << frame.width << "x" << frame.height << " " << std::hex << frame.shown);
        // Only the width is compared, so a new frame size must differ in width to cause a resize.
        if (frame.width != GetD3D11BackBufferSurface(0)->width)
        {
            // The window is resized before the buffers, so the next present goes to a window that
            // already has the new size.
            SetWindowPos(window, nullptr, 0, 0, frame.width, frame.height, SWP_NOMOVE | SWP_NOZORDER);
            ResizeD3D11SwapChainBuffers(*device, frame.width, frame.height);
        }
        // The surfaces are fetched again for every frame, because handles from before a resize
        // need not describe the new buffers.
        RenderSurfaceHandle color, depth;
        device->GetBackBufferColorSurface(&color);
        device->GetBackBufferDepthSurface(&depth);
        GfxRenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        setup.cubemapFace = -1;
        device->SetRenderTargets(setup);
        device->Clear(kGfxClearAll, frame.colour, 1.0f, 0);
        device->PresentFrame();
        ExpectWindowColour(peer, xWindow, frame.width, frame.height, frame.shown);
    }

    // The swap chain goes before its window, the window before the display.
    VELKA_DELETE(device, kMemGfxDevice);
    // The class name must match the one that the window was created with.
    DestroyD3DTestWindow(window, u"D3D11SwapChainX11TestClass");
    XCloseDisplay(peer);
    EXPECT_TRUE(Win32CloseX11Display());
    SetD3DTestArguments({});
}

namespace
{
// Two scripted outputs on one adapter: the primary at the origin, the second
// beside it.
class TwoOutputs : public IDXGIOutputSource
{
public:
    std::vector<DXGIOutputRecord> EnumerateOutputs() override
    {
        // The outputs meet at x = 160 and together span 256 by 120, which fits on the 320 by 240
        // server screen.
        DXGIOutputRecord left, right;
        left.name = "LEFT";
        left.width = 160;
        left.height = 120;
        left.primary = true;
        right.name = "RIGHT";
        right.left = 160;
        right.width = 96;
        right.height = 64;
        return {left, right};
    }
};

// The rectangle must agree with the right output of TwoOutputs. When there is no such monitor, the
// result is false and the output is left untouched.
bool ScriptedMonitor(int index, GfxDisplayMonitor* out)
{
    // Display 0 is the main one; 1 is the right output; 2 is not there.
    if (index != 1)
        return false;
    *out = {160, 0, 96, 64};
    return true;
}
// The hook is a plain function pointer and cannot hold state, so the window it is given is kept in
// a global for the test to compare.
void* g_KeptWindow = nullptr;
void KeepWindow(int, void* window) { g_KeptWindow = window; }
// Asking after a window that is gone is an error the test expects.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }
} // namespace

// Follows a secondary display through its life: refused and accepted activations, the window's
// place and style, one presented frame, and the window's end along with the device.
TEST(D3D11SwapChainX11, ASecondaryDisplayGetsABorderlessWindowOverItsMonitorThatPresentsItsTarget)
{
    XvfbServer server(320, 240);
    ASSERT_TRUE(server.IsRunning()) << "Xvfb did not start: " << server.Reason();
    ASSERT_TRUE(Win32OpenX11Display(server.Display().c_str()));
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    TwoOutputs outputs;
    // The source is a local object, so it has to be unset again before the test returns.
    SetDXGIOutputSource(&outputs);
    // The hooks go in before the device is created, so the activations below see the scripted
    // monitors.
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> hooks{[](GfxDeviceHooks& h) {
        h.displayMonitor = &ScriptedMonitor;
        h.setDisplayWindow = &KeepWindow;
    }};
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &D3DTestWindowProc;
    windowClass.lpszClassName = u"VelkaWndClass";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);

    InstallD3D11DeviceModules();
    SetD3DTestArguments({});
    ConsoleCapture console;
    GfxDeviceD3D11* device = CreateGfxDeviceD3D11Object();
    const std::string text = console.Finish();
    ASSERT_NE(device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)\n" << text;

    // The refusals come first, while no display is active: the main display, a monitor that the
    // hook does not report, and a target whose display has not been activated.
    EXPECT_FALSE(device->ActivateDisplay(0)) << "the main display";
    EXPECT_FALSE(device->ActivateDisplay(2)) << "no such monitor";
    EXPECT_FALSE(device->SetDisplayTarget(1)) << "not active yet";
    ASSERT_TRUE(device->ActivateDisplay(1));
    const D3D11DisplayRecord& record = device->GetDisplayRecord(1);
    HWND window = static_cast<HWND>(record.window);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(g_KeptWindow, record.window);
    EXPECT_FALSE(device->ActivateDisplay(1)) << "a second activation";
    EXPECT_EQ(device->GetDisplayRecord(1).window, record.window) << "and no second window";
    char16_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::u16string(title), u"Velka Secondary Display");
    // A popup style has no border or caption, so the window can cover the monitor exactly; the
    // position and size read from the server below depend on that.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & LONG_PTR(WS_POPUP), LONG_PTR(WS_POPUP));
    const unsigned long xWindow = ShowDXGITestWindow(window, peer);
    ASSERT_NE(xWindow, 0u);
    XWindowAttributes attributes{};
    // The geometry is asked from the server, where a return of 0 means that the query failed.
    ASSERT_NE(XGetWindowAttributes(peer, xWindow, &attributes), 0);
    EXPECT_EQ(attributes.x, 160);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(attributes.width, 96);
    EXPECT_EQ(attributes.height, 64);

    // A colour drawn to the display's target shows in its window after the
    // frame's present.
    ASSERT_TRUE(device->SetDisplayTarget(1));
    RectT<int> viewport;
    // Choosing the display's target also has to set the viewport to that target's size, 96 by 64,
    // or the drawing would use the main window's.
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.width, 96);
    EXPECT_EQ(viewport.height, 64);
    const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device->Clear(kGfxClearAll, colour, 1.0f, 0);
    // One PresentFrame also has to present the secondary display; there is no separate present for
    // it.
    device->PresentFrame();
    ExpectWindowColour(peer, xWindow, 96, 64, 0x00ff00);

    // The device's end closes the window.
    VELKA_DELETE(device, kMemGfxDevice);
    // The window is destroyed over the layer's connection but queried over the peer's, and the
    // server keeps order only within one connection. Waiting here ensures that the destruction has
    // been handled before the query.
    XSync(static_cast<Display*>(Win32X11Display()), False);
    // Xlib's default handler ends the process on an error such as a bad window, so it is replaced
    // for this one query and put back straight afterwards.
    auto* previous = XSetErrorHandler(&IgnoreXErrors);
    EXPECT_EQ(XGetWindowAttributes(peer, xWindow, &attributes), 0);
    XSetErrorHandler(previous);
    // A window class can only be unregistered once its windows are gone, so this comes after the
    // device is deleted.
    UnregisterClassW(u"VelkaWndClass", nullptr);
    SetDXGIOutputSource(nullptr);
    XCloseDisplay(peer);
    EXPECT_TRUE(Win32CloseX11Display());
    SetD3DTestArguments({});
}
