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
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/XvfbServer.h"

// After the layers' headers: Xlib's macros would rename their names.
#include "External/DXGI/TestSupport/DXGITestWindow.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
void ExpectWindowColour(Display* peer, unsigned long xWindow, int width, int height, unsigned long shown)
{
    XImage* image = XGetImage(peer, xWindow, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long pixels[] = {XGetPixel(image, 0, 0), XGetPixel(image, width - 1, height - 1),
                                    XGetPixel(image, width / 2, height / 2)};
    XDestroyImage(image);
    for (unsigned long pixel : pixels)
        EXPECT_EQ(pixel & 0xffffff, shown);
}
} // namespace

TEST(D3D11SwapChainX11, ThePresentedBackBufferShowsItsClearColourBeforeAndAfterAResize)
{
    XvfbServer server(320, 240);
    ASSERT_TRUE(server.IsRunning()) << "Xvfb did not start: " << server.Reason();
    ASSERT_TRUE(Win32OpenX11Display(server.Display().c_str()));
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);

    InstallD3D11DeviceModules();
    SetD3DTestArguments({});
    ConsoleCapture console;
    GfxDeviceD3D11* device = CreateGfxDeviceD3D11Object();
    const std::string text = console.Finish();
    ASSERT_NE(device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)\n" << text;

    HWND window = CreateD3DTestWindow(u"D3D11SwapChainX11TestClass", 40, 24);
    ASSERT_NE(window, nullptr);
    const unsigned long xWindow = ShowDXGITestWindow(window, peer);
    ASSERT_NE(xWindow, 0u);

    D3D11SwapChainBytes bytes;
    ASSERT_TRUE(ConfigureD3D11SwapChain(*device, window, 40, 24, 40, 24, 60, false, false, 0, 1, 1, bytes));
    struct Frame
    {
        int width, height;
        float colour[4];
        unsigned long shown; // as the server holds it: 0xRRGGBB
    };
    const Frame frames[] = {
        {40, 24, {1, 0, 0, 1}, 0xff0000}, {40, 24, {0, 1, 0, 1}, 0x00ff00}, {60, 30, {51 / 255.f, 102 / 255.f, 1, 1}, 0x3366ff}};
    for (const Frame& frame : frames)
    {
        SCOPED_TRACE(testing::Message() << frame.width << "x" << frame.height << " " << std::hex << frame.shown);
        if (frame.width != GetD3D11BackBufferSurface(0)->width)
        {
            SetWindowPos(window, nullptr, 0, 0, frame.width, frame.height, SWP_NOMOVE | SWP_NOZORDER);
            ResizeD3D11SwapChainBuffers(*device, frame.width, frame.height);
        }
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
    DestroyD3DTestWindow(window, u"D3D11SwapChainX11TestClass");
    XCloseDisplay(peer);
    EXPECT_TRUE(Win32CloseX11Display());
    SetD3DTestArguments({});
}
