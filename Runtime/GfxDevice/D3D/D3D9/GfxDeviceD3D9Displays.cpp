// Further monitors on the Direct3D 9 device: each activated display gets a
// borderless window over its monitor (from the platform's display list) and
// an additional swap chain of the same device, whose back buffer and a depth
// surface beside it are what SetDisplayTarget binds. They present before the
// main swap chain, lose their swap chains (not their windows) around a
// reset, and go with the device.
#include <algorithm>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/Win32/Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Runtime.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"

namespace
{
// The platform's list has a handful of monitors; an index past this is no
// display, whatever the hook says, so the array cannot be grown without end.
constexpr int kMaxD3D9Displays = 64;

struct DisplayArrays
{
    std::vector<D3D9DisplayEntry> entries;
};
DisplayArrays* s_Arrays = nullptr;

// On the heap from start-up to shutdown, so that a device destroyed by
// another static's destructor at exit still finds it; a process that skips
// start-up (a test) gets it on first use.
DisplayArrays& Arrays()
{
    if (s_Arrays == nullptr)
        s_Arrays = VELKA_NEW(DisplayArrays, kMemGfxDevice)();
    return *s_Arrays;
}

void CreateArrays(void*) { Arrays(); }

void DestroyArrays(void*)
{
    if (s_Arrays != nullptr)
        VELKA_DELETE(s_Arrays, kMemGfxDevice);
    s_Arrays = nullptr;
}

InitAndCleanupRegistration s_Registration(ProcessStatic::D3D9Arrays, CreateArrays, DestroyArrays);

// Native calls off the render thread take the device's context for their
// duration.
class ThreadOwnership
{
public:
    explicit ThreadOwnership(GfxDevice& device) : m_Device(GetRealGfxDevice() == &device && !IsRealGfxDeviceThread() ? &device : nullptr)
    {
        if (m_Device != nullptr)
            m_Device->AcquireThreadOwnership();
    }
    ~ThreadOwnership()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    ThreadOwnership(const ThreadOwnership&) = delete;
    ThreadOwnership& operator=(const ThreadOwnership&) = delete;

private:
    GfxDevice* m_Device;
};
} // namespace

const D3D9DisplayEntry* GetD3D9DisplayEntry(int displayIndex)
{
    const std::vector<D3D9DisplayEntry>& entries = Arrays().entries;
    return displayIndex >= 0 && displayIndex < int(entries.size()) ? &entries[size_t(displayIndex)] : nullptr;
}

bool GfxDeviceD3D9::CreateD3D9DisplaySwapChain(D3D9DisplayEntry& entry)
{
    IDirect3DDevice9* device = GetD3DDevice();
    const D3D9RuntimeState& runtime = GetD3D9RuntimeState();
    if (device == nullptr || runtime.direct3D == nullptr || runtime.enumeration == nullptr)
        return false;
    // The adapter of that ordinal may not exist: the mode only picks the
    // formats, the desktop's when it does not.
    D3DDISPLAYMODE mode{};
    if (FAILED(runtime.direct3D->GetAdapterDisplayMode(UINT(entry.displayIndex), &mode)))
        mode.Format = GetD3D9AdapterFormat();

    D3DPRESENT_PARAMETERS& params = entry.presentParams;
    params = {};
    params.BackBufferWidth = UINT(entry.width);
    params.BackBufferHeight = UINT(entry.height);
    params.BackBufferCount = 1;
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    params.hDeviceWindow = entry.window;
    params.EnableAutoDepthStencil = FALSE;
    params.FullScreen_RefreshRateInHz = 0;
    runtime.enumeration->ChoosePresentParameters(entry.width, entry.height, mode.Format, true, 0, GetD3D9QualityAntiAliasing(), params);
    params.EnableAutoDepthStencil = FALSE;

    ThreadOwnership ownership(*this);
    if (FAILED(device->CreateAdditionalSwapChain(&params, &entry.swapChain)) || entry.swapChain == nullptr)
    {
        entry.swapChain = nullptr;
        return false;
    }
    IDirect3DSurface9* backBuffer = nullptr;
    if (FAILED(entry.swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || backBuffer == nullptr)
        return false;
    // Not flagged as a back buffer: on this device that flag stands for the
    // main swap chain's surfaces.
    entry.color = static_cast<D3D9RenderSurface*>(AllocRenderSurface(true));
    entry.color->width = entry.width;
    entry.color->height = entry.height;
    entry.color->samples = 1;
    entry.color->format = 0;
    entry.color->textureID = TextureID();
    entry.color->dimension = kTexDim2D;
    entry.color->createFlags = 0;
    entry.color->texture = nullptr;
    entry.color->surface = backBuffer;
    const int samples = params.MultiSampleType >= D3DMULTISAMPLE_2_SAMPLES ? int(params.MultiSampleType) : 1;
    CreateRenderDepthSurface(&entry.depth, TextureID(), entry.width, entry.height, samples, kTexDim2D, static_cast<DepthBufferFormat>(2),
                             0);
    // The swap chain holds the surface for as long as the record needs it.
    backBuffer->Release();
    return entry.depth.IsValid();
}

void GfxDeviceD3D9::ReleaseD3D9DisplaySwapChain(D3D9DisplayEntry& entry)
{
    ThreadOwnership ownership(*this);
    // Targets that are going leave the device on the main ones, quietly.
    bool active = entry.depth.IsValid() && m_ActiveDepth == entry.depth.object;
    for (int i = 0; i < m_ActiveColorCount; ++i)
        active = active || (entry.color != nullptr && m_ActiveColor[i] == entry.color);
    if (active)
    {
        RenderSurfaceBase* colors[1] = {m_BackBufferColor};
        SetD3D9RenderTargets(1, colors, m_BackBufferDepth, 0, -1, true);
    }
    if (entry.depth.IsValid())
        DestroyRenderSurface(entry.depth);
    entry.depth = RenderSurfaceHandle();
    if (entry.color != nullptr)
    {
        // The surface is the swap chain's; the record only pointed at it.
        entry.color->surface = nullptr;
        DeallocRenderSurface(entry.color);
        entry.color = nullptr;
    }
    if (entry.swapChain != nullptr)
    {
        entry.swapChain->Release();
        entry.swapChain = nullptr;
    }
}

bool GfxDeviceD3D9::ActivateDisplay(int displayIndex)
{
    const auto monitorOf = GetGfxDeviceHooks().displayMonitor;
    GfxDisplayMonitor monitor = {};
    if (displayIndex < 0 || displayIndex >= kMaxD3D9Displays || monitorOf == nullptr || !monitorOf(displayIndex, &monitor) ||
        monitor.width <= 0 || monitor.height <= 0 || GetD3DDevice() == nullptr)
        return false;
    std::vector<D3D9DisplayEntry>& entries = Arrays().entries;
    if (int(entries.size()) <= displayIndex)
        entries.resize(size_t(displayIndex) + 1);
    D3D9DisplayEntry& entry = entries[size_t(displayIndex)];
    if (entry.window != nullptr)
        return false;
    entry.width = monitor.width;
    entry.height = monitor.height;
    HWND window = CreateWindowExW(0, u"VelkaWndClass", u"Velka Secondary Display", WS_POPUP | WS_VISIBLE, monitor.left, monitor.top,
                                  monitor.width, monitor.height, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
    {
        entry = D3D9DisplayEntry();
        return false;
    }
    entry.window = window;
    entry.displayIndex = displayIndex;
    const auto keep = GetGfxDeviceHooks().setDisplayWindow;
    if (keep != nullptr)
        keep(displayIndex, window);
    if (!CreateD3D9DisplaySwapChain(entry))
    {
        ReleaseD3D9DisplaySwapChain(entry);
        if (keep != nullptr)
            keep(displayIndex, nullptr);
        DestroyWindow(window);
        entry = D3D9DisplayEntry();
        return false;
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

bool GfxDeviceD3D9::SetDisplayTarget(int displayIndex)
{
    const D3D9DisplayEntry* entry = GetD3D9DisplayEntry(displayIndex);
    if (entry == nullptr || entry->swapChain == nullptr)
        return false;
    GfxRenderTargetSetup setup = {};
    setup.color[0] = RenderSurfaceHandle(entry->color);
    setup.colorCount = 1;
    setup.depth = entry->depth;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    SetRenderTargets(setup);
    SetViewport(RectT<int>(0, 0, entry->width, entry->height));
    SetInvertProjectionMatrix(false);
    return true;
}

void GfxDeviceD3D9::PresentD3D9Displays()
{
    bool any = false;
    for (D3D9DisplayEntry& entry : Arrays().entries)
    {
        if (entry.swapChain == nullptr || m_DeviceLost)
            continue;
        any = true;
        const HRESULT hr = entry.swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
        LimitBufferedFrames();
        if (hr == D3DERR_DEVICELOST || hr == D3DERR_DRIVERINTERNALERROR)
            m_DeviceLost = true;
    }
    if (!any)
        return;
    RenderSurfaceBase* colors[1] = {m_BackBufferColor};
    SetD3D9RenderTargets(1, colors, m_BackBufferDepth, 0, -1, false);
}

void GfxDeviceD3D9::ReleaseD3D9DisplaySwapChains()
{
    for (D3D9DisplayEntry& entry : Arrays().entries)
        if (entry.swapChain != nullptr || entry.color != nullptr || entry.depth.IsValid())
            ReleaseD3D9DisplaySwapChain(entry);
}

void GfxDeviceD3D9::RecreateD3D9DisplaySwapChains()
{
    for (D3D9DisplayEntry& entry : Arrays().entries)
        if (entry.window != nullptr && entry.swapChain == nullptr && !CreateD3D9DisplaySwapChain(entry))
            // The window stays: the next reset tries again.
            ReleaseD3D9DisplaySwapChain(entry);
}

void GfxDeviceD3D9::DestroyD3D9Displays()
{
    if (s_Arrays == nullptr)
        return;
    const auto keep = GetGfxDeviceHooks().setDisplayWindow;
    for (D3D9DisplayEntry& entry : s_Arrays->entries)
    {
        ReleaseD3D9DisplaySwapChain(entry);
        if (entry.window != nullptr)
        {
            if (keep != nullptr)
                keep(entry.displayIndex, nullptr);
            DestroyWindow(entry.window);
        }
    }
    s_Arrays->entries.clear();
}
