// The Direct3D 9 device on a window of a private X server: a render size
// other than the window's is drawn offscreen and stretched into the
// screen manager's rectangle of the window, as the server shows it. Fails,
// never skips, without Xvfb.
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
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ConsoleCapture.h"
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
