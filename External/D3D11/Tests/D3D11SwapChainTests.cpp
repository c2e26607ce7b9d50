// Swap chains of the DXGI layer made for a Direct3D 11 device: on a window
// of a private X server, a back buffer the device's context clears shows its
// colour after the present (read back from the server); resizing needs the
// device's textures of the old buffers released. Fails, never skips,
// without Xvfb or lavapipe.
#include <gtest/gtest.h>

#include <iterator>

#include "External/D3D11/D3D11.h"
#include "External/D3D11/Tests/D3D11TestDevice.h"
#include "External/D3D12/ComRef.h"
#include "External/DXGI/DXGI.h"
#include "External/DXGI/TestSupport/DXGITestLavapipe.h"
#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/XvfbServer.h"

// After the layers' headers: Xlib's macros would rename their names.
#include "External/DXGI/TestSupport/DXGITestWindow.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
LRESULT D3D11SwapChainTestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr UINT kWidth = 48;
constexpr UINT kHeight = 32;

struct Frame
{
    float colour[4];
    unsigned long shown; // as the server holds it: 0xRRGGBB
};
const Frame kFrames[] = {{{1, 0, 0, 1}, 0xff0000}, {{0, 1, 0, 1}, 0x00ff00}, {{51 / 255.f, 102 / 255.f, 1, 1}, 0x3366ff}};
} // namespace

// A private X server, a device of the layer on lavapipe and a window of the
// server that is shown: what every swap chain here is made on.
class D3D11SwapChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Server.IsRunning()) << "Xvfb did not start: " << m_Server.Reason();
        ASSERT_TRUE(Win32OpenX11Display(m_Server.Display().c_str()));
        m_DisplayOpen = true;
        m_Peer = XOpenDisplay(m_Server.Display().c_str());
        ASSERT_NE(m_Peer, nullptr);

        ASSERT_NO_FATAL_FAILURE(CreateLavapipeTestDevice(m_Device, m_Context, &m_Lookup));

        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &D3D11SwapChainTestProc;
        windowClass.lpszClassName = u"D3D11SwapChainTestClass";
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        m_ClassRegistered = true;
        m_Window = CreateWindowExW(0, u"D3D11SwapChainTestClass", u"swap chain", 0, 0, 0, int(kWidth), int(kHeight), nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        m_XWindow = ShowDXGITestWindow(m_Window, m_Peer);
        ASSERT_NE(m_XWindow, 0u);
    }
    void TearDown() override
    {
        if (m_Window != nullptr)
            DestroyWindow(m_Window);
        if (m_ClassRegistered)
            UnregisterClassW(u"D3D11SwapChainTestClass", nullptr);
        if (m_Peer != nullptr)
            XCloseDisplay(m_Peer);
        if (m_DisplayOpen)
        {
            EXPECT_TRUE(Win32CloseX11Display());
        }
    }

    XvfbServer m_Server{320, 240};
    bool m_DisplayOpen = false;
    Display* m_Peer = nullptr;
    ComRef<IDXGIFactory1> m_Lookup;
    ComRef<ID3D11Device> m_Device;
    ComRef<ID3D11DeviceContext> m_Context;
    bool m_ClassRegistered = false;
    HWND m_Window = nullptr;
    unsigned long m_XWindow = 0;
};

TEST_F(D3D11SwapChain, ClearedBackBuffersOfTheDeviceShowInTheWindow)
{
    ID3D11Device* device = m_Device.p;
    ID3D11DeviceContext* context = m_Context.p;
    // The factory as the engine finds it: device, adapter, parent.
    ComRef<IDXGIDevice> dxgiDevice;
    ASSERT_EQ(device->QueryInterface(IID_IDXGIDevice, dxgiDevice.Out()), S_OK);
    ComRef<IDXGIAdapter> deviceAdapter;
    ASSERT_EQ(dxgiDevice->GetAdapter(&deviceAdapter.p), S_OK);
    ComRef<IDXGIFactory> factory;
    ASSERT_EQ(deviceAdapter->GetParent(IID_IDXGIFactory, factory.Out()), S_OK);

    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc.Width = kWidth;
    desc.BufferDesc.Height = kHeight;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = m_Window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    ComRef<IDXGISwapChain> swapChain;
    ASSERT_EQ(factory->CreateSwapChain(device, &desc, &swapChain.p), S_OK);
    ComRef<IDXGISwapChain3> swapChain3;
    ASSERT_EQ(swapChain->QueryInterface(IID_IDXGISwapChain3, swapChain3.Out()), S_OK);
    ComRef<ID3D11Device> owner;
    ASSERT_EQ(swapChain->GetDevice(IID_ID3D11Device, owner.Out()), S_OK);
    EXPECT_EQ(owner.p, device);

    for (size_t i = 0; i < std::size(kFrames); ++i)
    {
        SCOPED_TRACE(::testing::Message() << "frame " << i);
        {
            ComRef<ID3D11Texture2D> buffer;
            ASSERT_EQ(swapChain->GetBuffer(swapChain3->GetCurrentBackBufferIndex(), IID_ID3D11Texture2D, buffer.Out()), S_OK);
            ComRef<ID3D11RenderTargetView> rtv;
            ASSERT_EQ(device->CreateRenderTargetView(buffer.p, nullptr, &rtv.p), S_OK);
            context->ClearRenderTargetView(rtv.p, kFrames[i].colour);
        }
        ASSERT_EQ(swapChain->Present(0, 0), S_OK);
        XImage* image = XGetImage(m_Peer, m_XWindow, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        const unsigned long pixels[] = {XGetPixel(image, 0, 0), XGetPixel(image, int(kWidth) - 1, int(kHeight) - 1),
                                        XGetPixel(image, int(kWidth) / 2, int(kHeight) / 2)};
        XDestroyImage(image);
        for (unsigned long pixel : pixels)
            EXPECT_EQ(pixel & 0xffffff, kFrames[i].shown);
    }

    // The device's texture of a buffer holds it: no resize while it is kept.
    {
        ComRef<ID3D11Texture2D> held;
        ASSERT_EQ(swapChain->GetBuffer(0, IID_ID3D11Texture2D, held.Out()), S_OK);
        EXPECT_EQ(swapChain->ResizeBuffers(2, 24, 16, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    }
    ASSERT_EQ(swapChain->ResizeBuffers(2, 24, 16, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    ComRef<ID3D11Texture2D> resized;
    ASSERT_EQ(swapChain->GetBuffer(0, IID_ID3D11Texture2D, resized.Out()), S_OK);
    D3D11_TEXTURE2D_DESC resizedDesc = {};
    resized->GetDesc(&resizedDesc);
    EXPECT_EQ(resizedDesc.Width, 24u);
    EXPECT_EQ(resizedDesc.Height, 16u);
    resized.Reset();

    swapChain3.Reset();
    swapChain.Reset();
}

// A multisampled back buffer of the blit model is resolved at present: the
// window shows the colour its samples were cleared to. Flip models refuse
// multisampling, as DXGI does.
TEST_F(D3D11SwapChain, AMultisampledBackBufferIsResolvedAtPresent)
{
    IDXGIFactory1* factory = m_Lookup.p;
    ID3D11Device* device = m_Device.p;
    ID3D11DeviceContext* context = m_Context.p;

    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc.Width = kWidth;
    desc.BufferDesc.Height = kHeight;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 4;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = m_Window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    ComRef<IDXGISwapChain> refused;
    EXPECT_EQ(factory->CreateSwapChain(device, &desc, &refused.p), DXGI_ERROR_INVALID_CALL);
    desc.BufferCount = 1;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    ComRef<IDXGISwapChain> swapChain;
    ASSERT_EQ(factory->CreateSwapChain(device, &desc, &swapChain.p), S_OK);
    {
        ComRef<ID3D11Texture2D> buffer;
        ASSERT_EQ(swapChain->GetBuffer(0, IID_ID3D11Texture2D, buffer.Out()), S_OK);
        D3D11_TEXTURE2D_DESC bufferDesc = {};
        buffer->GetDesc(&bufferDesc);
        EXPECT_EQ(bufferDesc.SampleDesc.Count, 4u);
        ComRef<ID3D11RenderTargetView> rtv;
        ASSERT_EQ(device->CreateRenderTargetView(buffer.p, nullptr, &rtv.p), S_OK);
        context->ClearRenderTargetView(rtv.p, kFrames[2].colour);
    }
    ASSERT_EQ(swapChain->Present(0, 0), S_OK);
    XImage* image = XGetImage(m_Peer, m_XWindow, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long pixels[] = {XGetPixel(image, 0, 0), XGetPixel(image, int(kWidth) - 1, int(kHeight) - 1)};
    XDestroyImage(image);
    for (unsigned long pixel : pixels)
        EXPECT_EQ(pixel & 0xffffff, kFrames[2].shown);

    swapChain.Reset();
}
