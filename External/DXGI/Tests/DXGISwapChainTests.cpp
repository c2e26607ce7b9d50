// Swap chains of the DXGI layer on a Direct3D 12 queue: on a window of a
// private X server each present shows its buffer's colour (read back from
// the server), and the back-buffer index cycles; headless, presents cycle
// the same way with nothing shown. Fails, never skips, without Xvfb or
// lavapipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/D3D12/ComRef.h"
#include "External/D3D12/D3D12.h"
#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "External/DXGI/DXGI.h"
#include "External/Win32/Handles.h"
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
// Long enough for a loaded machine under the sanitizers; the per-test
// timeout ends a hang.
constexpr DWORD kGpuWaitMilliseconds = 60000;

LRESULT SwapChainTestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr UINT kWidth = 64;
constexpr UINT kHeight = 48;

// A device with a queue, and a way to clear a back buffer on it.
class DXGISwapChainTest : public ::testing::Test
{
protected:
    // Leaves the window and the swap chain to the tests, because the test that reads pixels has to
    // open its X display before it makes a window.
    void SetUp() override
    {
        ASSERT_EQ(CreateLavapipeTestDevice(D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, m_Device.Out()), S_OK)
            << "lavapipe must be installed (mesa-vulkan-drivers)";
        D3D12_COMMAND_QUEUE_DESC queueDesc = {};
        ASSERT_EQ(m_Device->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, m_Queue.Out()), S_OK);
        ASSERT_EQ(m_Device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator, m_Allocator.Out()), S_OK);
        ASSERT_EQ(m_Device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_Allocator.p, nullptr, IID_ID3D12GraphicsCommandList,
                                              m_List.Out()),
                  S_OK);
        // A new list starts out recording. Closing it here lets ClearCurrentBuffer begin every
        // use, the first included, with the same Reset, which a list still recording would refuse.
        m_List->Close();
        ASSERT_EQ(m_Device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, m_Fence.Out()), S_OK);
        D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        ASSERT_EQ(m_Device->CreateDescriptorHeap(&heapDesc, IID_ID3D12DescriptorHeap, m_RtvHeap.Out()), S_OK);
        ASSERT_EQ(DXGILayerCreateFactory(0, IID_IDXGIFactory2, m_Factory.Out()), S_OK);

        // Each test registers the same class name here, so TearDown has to unregister it or the
        // next test's registration would fail.
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &SwapChainTestProc;
        windowClass.lpszClassName = u"DXGISwapChainTestClass";
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
    }
    void TearDown() override
    {
        // The order matters: the swap chain presents to the window, so it goes first, and a class
        // can be unregistered only once no window of it is left.
        m_SwapChain.Reset();
        if (m_Window != nullptr)
            DestroyWindow(m_Window);
        UnregisterClassW(u"DXGISwapChainTestClass", nullptr);
    }

    void MakeWindow()
    {
        m_Window = CreateWindowExW(0, u"DXGISwapChainTestClass", u"swap chain", 0, 0, 0, int(kWidth), int(kHeight), nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
    }

    // Needs MakeWindow first. The factory hands out an IDXGISwapChain1, which is then asked for
    // IDXGISwapChain3, the interface with GetCurrentBackBufferIndex; the temporary reference is
    // dropped on return.
    void MakeSwapChain()
    {
        DXGI_SWAP_CHAIN_DESC1 desc = {};
        desc.Width = kWidth;
        desc.Height = kHeight;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_SHADER_INPUT;
        desc.BufferCount = 3;
        desc.Scaling = DXGI_SCALING_STRETCH;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
        desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
        ComRef<IDXGISwapChain1> swapChain1;
        ASSERT_EQ(m_Factory->CreateSwapChainForHwnd(m_Queue.p, m_Window, &desc, nullptr, nullptr, &swapChain1.p), S_OK);
        ASSERT_EQ(swapChain1->QueryInterface(IID_IDXGISwapChain3, m_SwapChain.Out()), S_OK);
        EXPECT_EQ(m_Factory->MakeWindowAssociation(m_Window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER), S_OK);
    }

    // Clears the current back buffer, leaving it in the present state.
    void ClearCurrentBuffer(const float colour[4])
    {
        // Local, so that no reference to the back buffer outlives the call; one kept would make a
        // later ResizeBuffers fail. The wait at the end is there so that the GPU has finished with
        // the buffer by then.
        ComRef<ID3D12Resource> buffer;
        ASSERT_EQ(m_SwapChain->GetBuffer(m_SwapChain->GetCurrentBackBufferIndex(), IID_ID3D12Resource, buffer.Out()), S_OK);
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = m_RtvHeap->GetCPUDescriptorHandleForHeapStart();
        m_Device->CreateRenderTargetView(buffer.p, nullptr, rtv);
        // An allocator may be reset only when the GPU has finished the commands recorded from it,
        // which is what the previous call's fence wait is for.
        ASSERT_EQ(m_Allocator->Reset(), S_OK);
        ASSERT_EQ(m_List->Reset(m_Allocator.p, nullptr), S_OK);
        D3D12_RESOURCE_BARRIER barrier = {};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = buffer.p;
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        // A back buffer is in the present state between frames. This holds for one never used too,
        // since PRESENT and COMMON are the same state, 0.
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_PRESENT;
        barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_RENDER_TARGET;
        m_List->ResourceBarrier(1, &barrier);
        m_List->ClearRenderTargetView(rtv, colour, 0, nullptr);
        std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
        m_List->ResourceBarrier(1, &barrier);
        ASSERT_EQ(m_List->Close(), S_OK);
        ID3D12CommandList* lists[] = {m_List.p};
        m_Queue->ExecuteCommandLists(1, lists);
        HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        // Each call waits for a value of its own, 1 for the first clear and 2 for the second. With
        // a value the fence had already reached, the event would be signalled at once and the wait
        // would prove nothing.
        ++m_FenceValue;
        ASSERT_EQ(m_Fence->SetEventOnCompletion(m_FenceValue, event), S_OK);
        ASSERT_EQ(m_Queue->Signal(m_Fence.p, m_FenceValue), S_OK);
        EXPECT_EQ(WaitForSingleObject(event, kGpuWaitMilliseconds), WAIT_OBJECT_0);
        CloseHandle(event);
    }

    ComRef<ID3D12Device> m_Device;
    ComRef<ID3D12CommandQueue> m_Queue;
    ComRef<ID3D12CommandAllocator> m_Allocator;
    ComRef<ID3D12GraphicsCommandList> m_List;
    ComRef<ID3D12Fence> m_Fence;
    ComRef<ID3D12DescriptorHeap> m_RtvHeap;
    ComRef<IDXGIFactory2> m_Factory;
    ComRef<IDXGISwapChain3> m_SwapChain;
    HWND m_Window = nullptr;
    UINT64 m_FenceValue = 0;
};

struct Frame
{
    float colour[4];
    unsigned long shown; // as the server holds it: 0xRRGGBB
};
// The three pure colours would expose swapped channels, and the last one wrong scaling: 51/255 is
// 0x33 and 102/255 is 0x66, hence 0x336600. Five frames on three buffers also give buffers 0 and 1
// a second colour, so stale contents would show.
const Frame kFrames[] = {{{1, 0, 0, 1}, 0xff0000},
                         {{0, 1, 0, 1}, 0x00ff00},
                         {{0, 0, 1, 1}, 0x0000ff},
                         {{1, 1, 1, 1}, 0xffffff},
                         {{51 / 255.f, 102 / 255.f, 0, 1}, 0x336600}};

// With the server's shared-memory images and, where it has none, with
// plain ones.
TEST_F(DXGISwapChainTest, PresentsShowTheirColourInTheWindowAndCycleTheBuffers)
{
    const std::vector<std::string> servers[] = {{}, {"-extension", "MIT-SHM"}};
    for (const std::vector<std::string>& arguments : servers)
    {
        SCOPED_TRACE(arguments.empty() ? "with MIT-SHM" : "without MIT-SHM");
        XvfbServer server(320, 240, arguments);
        ASSERT_TRUE(server.IsRunning()) << "Xvfb did not start: " << server.Reason();
        // The layer gets its own connection and peer is a second one, so the pixels are read as
        // another client sees them and not from the layer's state.
        ASSERT_TRUE(Win32OpenX11Display(server.Display().c_str()));
        Display* peer = XOpenDisplay(server.Display().c_str());
        ASSERT_NE(peer, nullptr);
        MakeWindow();
        // The window has to be on screen before its pixels are read, since XGetImage fails on a
        // window that is not viewable.
        const unsigned long xWindow = ShowDXGITestWindow(m_Window, peer);
        ASSERT_NE(xWindow, 0u);
        MakeSwapChain();

        const UINT expectedIndex[] = {0, 1, 2, 0, 1};
        for (size_t i = 0; i < std::size(kFrames); ++i)
        {
            EXPECT_EQ(m_SwapChain->GetCurrentBackBufferIndex(), expectedIndex[i]) << "frame " << i;
            ClearCurrentBuffer(kFrames[i].colour);
            DXGI_PRESENT_PARAMETERS parameters = {};
            ASSERT_EQ(m_SwapChain->Present1(0, DXGI_PRESENT_RESTART, &parameters), S_OK);
            // Read straight after the present with no retry, so the test also requires that the
            // picture has reached the server when Present1 returns.
            XImage* image = XGetImage(peer, xWindow, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
            ASSERT_NE(image, nullptr);
            // The first and last pixels and the centre: a picture that is shifted or only partly
            // copied is likely to miss one of them.
            const unsigned long corners[] = {XGetPixel(image, 0, 0), XGetPixel(image, int(kWidth) - 1, int(kHeight) - 1),
                                             XGetPixel(image, int(kWidth) / 2, int(kHeight) / 2)};
            XDestroyImage(image);
            for (unsigned long pixel : corners)
                EXPECT_EQ(pixel & 0xffffff, kFrames[i].shown) << "frame " << i;
        }
        UINT presents = 0;
        EXPECT_EQ(m_SwapChain->GetLastPresentCount(&presents), S_OK);
        EXPECT_EQ(presents, UINT(std::size(kFrames)));

        // What uses the display goes before the display is closed, so that the second pass can
        // open its own. Clearing m_Window keeps TearDown from destroying the window again.
        m_SwapChain.Reset();
        DestroyWindow(m_Window);
        m_Window = nullptr;
        XCloseDisplay(peer);
        EXPECT_TRUE(Win32CloseX11Display());
    }
}

TEST_F(DXGISwapChainTest, HeadlessPresentsCycleWithNothingShown)
{
    MakeWindow();
    MakeSwapChain();
    // One present more than there are buffers, which shows the wrap from 2 to 0. The sync interval
    // of 1 must also succeed with no display to wait for.
    for (UINT expected : {0u, 1u, 2u, 0u})
    {
        EXPECT_EQ(m_SwapChain->GetCurrentBackBufferIndex(), expected);
        ClearCurrentBuffer(kFrames[0].colour);
        ASSERT_EQ(m_SwapChain->Present(1, 0), S_OK);
    }
    // A test present presents nothing.
    EXPECT_EQ(m_SwapChain->Present(0, DXGI_PRESENT_TEST), S_OK);
    // The four real presents left the index at 1; the test present must not have moved it on to 2.
    EXPECT_EQ(m_SwapChain->GetCurrentBackBufferIndex(), 1u);
}

TEST_F(DXGISwapChainTest, ResizingNeedsTheBuffersBackAndStartsAtBufferZero)
{
    MakeWindow();
    MakeSwapChain();
    // One present moves the index to 1, so the later check for 0 shows that resizing resets it and
    // does not just find it unmoved.
    ClearCurrentBuffer(kFrames[0].colour);
    ASSERT_EQ(m_SwapChain->Present(0, 0), S_OK);
    {
        // The inner scope bounds this reference: even buffer 2, which is not the current one,
        // blocks the resize until held is released at the closing brace.
        ComRef<ID3D12Resource> held;
        ASSERT_EQ(m_SwapChain->GetBuffer(2, IID_ID3D12Resource, held.Out()), S_OK);
        EXPECT_EQ(m_SwapChain->ResizeBuffers(3, 32, 16, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    }
    // A count of 0 keeps the three buffers there are, while size and format are replaced; the
    // description read below has to show all of this.
    ASSERT_EQ(m_SwapChain->ResizeBuffers(0, 32, 16, DXGI_FORMAT_B8G8R8A8_UNORM, 0), S_OK);
    EXPECT_EQ(m_SwapChain->GetCurrentBackBufferIndex(), 0u);
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    ASSERT_EQ(m_SwapChain->GetDesc1(&desc), S_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(desc.BufferCount, 3u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    ComRef<ID3D12Resource> buffer;
    ASSERT_EQ(m_SwapChain->GetBuffer(0, IID_ID3D12Resource, buffer.Out()), S_OK);
    D3D12_RESOURCE_DESC resource = {};
    buffer->GetDesc(&resource);
    EXPECT_EQ(resource.Width, 32u);
    EXPECT_EQ(resource.Height, 16u);
    ComRef<ID3D12Resource> none;
    EXPECT_EQ(m_SwapChain->GetBuffer(3, IID_ID3D12Resource, none.Out()), DXGI_ERROR_INVALID_CALL);
    // Zero sizes take the window's client area.
    buffer.Reset();
    // The reference to buffer 0 has just been dropped, or this call would be refused as the first
    // one was. DXGI_FORMAT_UNKNOWN keeps the format of the last resize.
    ASSERT_EQ(m_SwapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    ASSERT_EQ(m_SwapChain->GetDesc1(&desc), S_OK);
    RECT client = {};
    ASSERT_TRUE(GetClientRect(m_Window, &client));
    EXPECT_EQ(desc.Width, UINT(client.right - client.left));
    EXPECT_EQ(desc.Height, UINT(client.bottom - client.top));
}

TEST_F(DXGISwapChainTest, ResizingTheTargetSizesTheClientArea)
{
    MakeWindow();
    MakeSwapChain();
    // ResizeTarget changes the window, and its size means the client area, so any borders come on
    // top of the 100 x 80.
    DXGI_MODE_DESC mode = {
        100, 80, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED};
    ASSERT_EQ(m_SwapChain->ResizeTarget(&mode), S_OK);
    RECT client = {};
    ASSERT_TRUE(GetClientRect(m_Window, &client));
    EXPECT_EQ(client.right - client.left, 100);
    EXPECT_EQ(client.bottom - client.top, 80);
    EXPECT_EQ(m_SwapChain->ResizeTarget(nullptr), DXGI_ERROR_INVALID_CALL);
}

TEST_F(DXGISwapChainTest, AFullScreenDescriptionStartsInFullScreenOnTheRestrictedOutput)
{
    MakeWindow();
    // Gives the adapter one primary output of 640 x 480, so that EnumOutputs has something to find
    // without a real desktop.
    class OneOutput : public IDXGIOutputSource
    {
    public:
        std::vector<DXGIOutputRecord> EnumerateOutputs() override { return {{"primary", 0, 0, 640, 480, true, {}}}; }
    } source;
    SetDXGIOutputSource(&source);
    ComRef<IDXGIAdapter> adapter;
    ASSERT_EQ(m_Factory->EnumAdapters(0, &adapter.p), S_OK);
    ComRef<IDXGIOutput> output;
    ASSERT_EQ(adapter->EnumOutputs(0, &output.p), S_OK);
    // The source lives on this function's stack, so it is taken out as soon as the output is held;
    // the creation and the checks below work with that output alone.
    SetDXGIOutputSource(nullptr);

    DXGI_SWAP_CHAIN_DESC1 desc = {kWidth,
                                  kHeight,
                                  DXGI_FORMAT_R8G8B8A8_UNORM,
                                  FALSE,
                                  {1, 0},
                                  DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                  3,
                                  DXGI_SCALING_STRETCH,
                                  DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL,
                                  DXGI_ALPHA_MODE_UNSPECIFIED,
                                  0};
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen = {{0, 0}, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED, FALSE};
    ComRef<IDXGISwapChain1> swapChain;
    ASSERT_EQ(m_Factory->CreateSwapChainForHwnd(m_Queue.p, m_Window, &desc, &fullscreen, output.p, &swapChain.p), S_OK);
    BOOL state = FALSE;
    ComRef<IDXGIOutput> target;
    ASSERT_EQ(swapChain->GetFullscreenState(&state, &target.p), S_OK);
    EXPECT_TRUE(state);
    // Compares pointers: the chain must hand back the very output it was given, not another object
    // for the same screen.
    EXPECT_EQ(target.p, output.p);
    ComRef<IDXGIOutput> restricted;
    ASSERT_EQ(swapChain->GetRestrictToOutput(&restricted.p), S_OK);
    EXPECT_EQ(restricted.p, output.p);
    HWND window = nullptr;
    EXPECT_EQ(swapChain->GetHwnd(&window), S_OK);
    EXPECT_EQ(window, m_Window);
}

TEST_F(DXGISwapChainTest, TheOlderCreationAndTheFullScreenStateAgree)
{
    MakeWindow();
    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc = {
        kWidth, kHeight, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED};
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = m_Window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    ComRef<IDXGISwapChain> swapChain;
    ASSERT_EQ(m_Factory->CreateSwapChain(m_Queue.p, &desc, &swapChain.p), S_OK);
    DXGI_SWAP_CHAIN_DESC read = {};
    ASSERT_EQ(swapChain->GetDesc(&read), S_OK);
    EXPECT_EQ(read.BufferDesc.Width, kWidth);
    EXPECT_EQ(read.BufferDesc.RefreshRate.Numerator, 60u);
    EXPECT_EQ(read.OutputWindow, m_Window);
    EXPECT_TRUE(read.Windowed);
    EXPECT_EQ(swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
    BOOL fullscreen = FALSE;
    EXPECT_EQ(swapChain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_TRUE(fullscreen);
    ASSERT_EQ(swapChain->GetDesc(&read), S_OK);
    EXPECT_FALSE(read.Windowed);
    EXPECT_EQ(swapChain->SetFullscreenState(FALSE, nullptr), S_OK);

    // Refused: one flip buffer, a format that cannot be shown, no window, no queue.
    struct Case
    {
        UINT count;
        DXGI_FORMAT format;
        bool window;
        bool queue;
    };
    // Each row differs from the accepted description in one respect, so a refusal has a single
    // cause. The second, for example, has two buffers, a window and a queue, and can fail on its
    // format alone.
    const Case refused[] = {{1, DXGI_FORMAT_R8G8B8A8_UNORM, true, true},
                            {2, DXGI_FORMAT_R32_FLOAT, true, true},
                            {2, DXGI_FORMAT_R8G8B8A8_UNORM, false, true},
                            {2, DXGI_FORMAT_R8G8B8A8_UNORM, true, false}};
    for (const Case& c : refused)
    {
        DXGI_SWAP_CHAIN_DESC bad = desc;
        bad.BufferCount = c.count;
        bad.BufferDesc.Format = c.format;
        bad.OutputWindow = c.window ? m_Window : nullptr;
        ComRef<IDXGISwapChain> none;
        // For the case without a queue the device is passed in its place, not null: a Direct3D 12
        // swap chain is created on a queue, so the device must be refused. The cast gives both
        // branches one pointer type.
        EXPECT_EQ(m_Factory->CreateSwapChain(c.queue ? static_cast<IUnknown*>(m_Queue.p) : m_Device.p, &bad, &none.p),
                  DXGI_ERROR_INVALID_CALL);
        EXPECT_EQ(none.p, nullptr);
    }
}
} // namespace
