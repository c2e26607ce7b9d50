// The device's swap chain on a window of a private X server: a back buffer
// cleared through the device's current list and presented shows its colour
// in the window (read back from the server), and presents cycle the
// back-buffer index. Fails, never skips, without Xvfb or lavapipe.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/XvfbServer.h"

// After the layers' headers: Xlib's macros would rename their names.
#include "External/DXGI/TestSupport/DXGITestWindow.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// A window class must name a procedure; this one leaves each message to the default handling.
LRESULT SwapChainX11TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr UINT kWidth = 40;
constexpr UINT kHeight = 24;

struct Frame
{
    float colour[4];
    unsigned long shown; // as the server holds it: 0xRRGGBB
};
// Four frames use each of the three back buffers and then the first again. The last colour has a
// different value in each channel, 51 = 0x33, 102 = 0x66 and 255 = 0xff, so swapped channels would
// show as something other than 0x3366ff.
const Frame kFrames[] = {
    {{1, 0, 0, 1}, 0xff0000}, {{0, 1, 0, 1}, 0x00ff00}, {{0, 0, 1, 1}, 0x0000ff}, {{51 / 255.f, 102 / 255.f, 1, 1}, 0x3366ff}};
} // namespace

TEST(D3D12SwapChainX11, PresentsOfTheDeviceShowTheClearedColourAndCycleTheIndex)
{
    // Declared first, so that it is destroyed last, after everything that talks to it.
    XvfbServer server(320, 240);
    ASSERT_TRUE(server.IsRunning()) << "Xvfb did not start: " << server.Reason();
    ASSERT_TRUE(Win32OpenX11Display(server.Display().c_str()));
    // A second connection of the test's own: the pixels are read from the server through it and
    // not through the layer that presented them.
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);

    InstallD3D12Modules();
    InstallDXGIModules();
    SetD3DTestArguments({});
    ConsoleCapture console;
    auto* device = static_cast<GfxDeviceD3D12*>(CreateD3D12GfxDevice());
    // The capture ends before the check so that what was logged while the device was made can go
    // into the failure message.
    std::string text = console.Finish();
    ASSERT_NE(device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)\n" << text;

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &SwapChainX11TestProc;
    windowClass.lpszClassName = u"D3D12SwapChainX11TestClass";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    HWND window = CreateWindowExW(0, u"D3D12SwapChainX11TestClass", u"swap chain", 0, 0, 0, int(kWidth), int(kHeight), nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const unsigned long xWindow = ShowDXGITestWindow(window, peer);
    ASSERT_NE(xWindow, 0u);

    D3D12SwapChainSettings settings;
    settings.modeWidth = settings.renderWidth = kWidth;
    settings.modeHeight = settings.renderHeight = kHeight;
    int outputs[4] = {};
    ASSERT_TRUE(SetupD3D12SwapChain(window, settings, outputs));
    D3D12SwapChain& swapChain = device->GetSwapChain();
    UINT start = swapChain.GetCurrentIndex();
    for (size_t i = 0; i < std::size(kFrames); ++i)
    {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_EQ(swapChain.GetCurrentIndex(), (start + i) % 3);
        ID3D12Resource* buffer = swapChain.GetColorSurface(0).resource;
        // Without anti-aliasing the eye's surface is the back buffer itself, so the clear lands in
        // what is presented with no resolve between.
        ASSERT_EQ(buffer, swapChain.GetBackBuffer(swapChain.GetCurrentIndex()));
        D3D12CommandList* list = device->GetCurrentCommandList();
        list->TransitionResource(buffer, D3D12_RESOURCE_STATE_RENDER_TARGET);
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = list->GetRtvHeap()->CPUAt(0);
        GetD3D12Device()->CreateRenderTargetView(buffer, nullptr, rtv);
        list->GetList()->ClearRenderTargetView(rtv, kFrames[i].colour, 0, nullptr);
        device->PresentFrame();

        // Read straight after the present with no wait, so PresentFrame must have put the frame
        // into the window by the time it returns.
        XImage* image = XGetImage(peer, xWindow, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        // Two opposite corners and the centre, copied out before the image is freed, so the checks
        // below no longer need it.
        const unsigned long pixels[] = {XGetPixel(image, 0, 0), XGetPixel(image, int(kWidth) - 1, int(kHeight) - 1),
                                        XGetPixel(image, int(kWidth) / 2, int(kHeight) / 2)};
        XDestroyImage(image);
        // The mask drops whatever the server holds above the 24 colour bits.
        for (unsigned long pixel : pixels)
            EXPECT_EQ(pixel & 0xffffff, kFrames[i].shown);
    }
    // After four presents the index is one past the start, since 4 % 3 is 1.
    EXPECT_EQ(swapChain.GetCurrentIndex(), (start + std::size(kFrames)) % 3);

    // The swap chain goes before its window, the window before the display.
    VELKA_DELETE(device, kMemGfxDevice);
    DestroyWindow(window);
    // A class can be unregistered only once its windows are destroyed.
    UnregisterClassW(u"D3D12SwapChainX11TestClass", nullptr);
    XCloseDisplay(peer);
    EXPECT_TRUE(Win32CloseX11Display());
}
