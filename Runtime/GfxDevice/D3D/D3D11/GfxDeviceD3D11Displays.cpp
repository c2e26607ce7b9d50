// Further monitors on the Direct3D 11 device: each activated display gets a
// borderless window over its monitor (from the platform's display list),
// its own swap chain on the DXGI output counted across adapters, and a
// colour and depth surface that cameras draw into through SetDisplayTarget.
// They present before the main swap chain and go with the device.
#include "External/Win32/Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Math/Color/ColorSpace.h"

namespace
{
// The output `index` counts to across every adapter's outputs, in order.
bool FindDXGIOutputForDisplay(int index, DXGI_OUTPUT_DESC& desc)
{
    IDXGIFactory* factory = GetDXGIFactory();
    if (factory == nullptr || index < 0)
        return false;
    // The count runs on from one adapter to the next: with two outputs on the first adapter and
    // one on the second, index 2 is the second adapter's only output.
    int counted = 0;
    IDXGIAdapter* adapter = nullptr;
    for (UINT a = 0; factory->EnumAdapters(a, &adapter) == S_OK; ++a)
    {
        IDXGIOutput* output = nullptr;
        for (UINT o = 0; adapter->EnumOutputs(o, &output) == S_OK; ++o)
        {
            // The count moves on for each output, matching or not. If GetDesc fails on the
            // matching one, no later output can match and the answer is false.
            const bool found = counted++ == index && SUCCEEDED(output->GetDesc(&desc));
            output->Release();
            if (found)
            {
                adapter->Release();
                return true;
            }
        }
        adapter->Release();
    }
    return false;
}
} // namespace

// Takes the parts down in the reverse of the order ActivateDisplay made them, testing each because
// that method also calls this on a half-built record.
void GfxDeviceD3D11::DestroyDisplay(D3D11DisplayRecord& record)
{
    if (record.depth.IsValid())
        DestroyRenderSurface(record.depth);
    if (record.color != nullptr)
    {
        // The surface holds a reference to the swap chain's buffer, so it goes before the chain.
        ReleaseD3D11ColorSurfaceViews(*record.color);
        VELKA_DELETE(record.color, kMemRenderer);
    }
    if (record.swapChain != nullptr)
    {
        // DXGI does not allow a swap chain to be released while it is full screen.
        record.swapChain->SetFullscreenState(FALSE, nullptr);
        record.swapChain->Release();
    }
    if (record.window != nullptr)
        DestroyWindow(static_cast<HWND>(record.window));
    // The empty record has no window, which is what lets ActivateDisplay use this display again.
    record = D3D11DisplayRecord();
}

// Builds the window first, as the swap chain needs it, then the chain, the colour surface on its
// buffer and the depth surface. A failure on the way empties the record and answers false. A
// display that is already active also answers false, but keeps its record.
bool GfxDeviceD3D11::ActivateDisplay(int displayIndex)
{
    const auto monitorOf = GetGfxDeviceHooks().displayMonitor;
    GfxDisplayMonitor monitor = {};
    // The range test has to come first, since the same condition later indexes m_Displays, and the
    // monitor's size is read only after the hook has filled it.
    if (displayIndex < 0 || displayIndex >= kMaxD3D11Displays || monitorOf == nullptr || !monitorOf(displayIndex, &monitor) ||
        m_Displays[displayIndex].window != nullptr || monitor.width <= 0 || monitor.height <= 0)
        return false;
    D3D11DisplayRecord& record = m_Displays[displayIndex];
    record.width = monitor.width;
    record.height = monitor.height;
    DXGI_OUTPUT_DESC output = {};
    ID3D11Device* device = GetD3D11Device();
    IDXGIDevice* dxgiDevice = nullptr;
    if (!FindDXGIOutputForDisplay(displayIndex, output) || device == nullptr ||
        FAILED(device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgiDevice))))
    {
        // Only the sizes have been stored so far, so a plain reset is enough and DestroyDisplay is
        // not needed.
        record = D3D11DisplayRecord();
        return false;
    }
    dxgiDevice->Release();

    HWND window = CreateWindowExW(0, u"VelkaWndClass", u"Velka Secondary Display", WS_POPUP | WS_VISIBLE, monitor.left, monitor.top,
                                  monitor.width, monitor.height, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
    {
        record = D3D11DisplayRecord();
        return false;
    }
    record.window = window;
    if (const auto keep = GetGfxDeviceHooks().setDisplayWindow)
        keep(displayIndex, window);

    const bool linear = GetActiveColorSpace() == 1;
    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc.Width = UINT(monitor.width);
    desc.BufferDesc.Height = UINT(monitor.height);
    // In linear colour space the sRGB format makes the hardware encode colours as they are
    // written. The surface's createFlags below follow the same choice.
    desc.BufferDesc.Format = linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    IDXGIFactory* factory = GetDXGIFactory();
    if (factory != nullptr && SUCCEEDED(factory->CreateSwapChain(device, &desc, &record.swapChain)) && record.swapChain != nullptr)
    {
        ID3D11Texture2D* buffer = nullptr;
        if (SUCCEEDED(record.swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer))) && buffer != nullptr)
        {
            D3D11_TEXTURE2D_DESC bufferDesc = {};
            buffer->GetDesc(&bufferDesc);
            factory->MakeWindowAssociation(window, 0);
            record.color = VELKA_NEW(D3D11ColorSurface, kMemRenderer)();
            D3D11ColorSurface& color = *record.color;
            color.width = int(bufferDesc.Width);
            color.height = int(bufferDesc.Height);
            color.samples = int(bufferDesc.SampleDesc.Count);
            color.dimension = kTexDim2D;
            color.createFlags = linear ? uint32_t(kSurfaceCreateSRGB) : 0u;
            color.backBuffer = true;
            // The surface holds its own reference to the buffer, released
            // with its views.
            color.resource = buffer;
            if (!CreateD3D11ColorSurfaceResources(device, color) || color.rtvs.empty())
            {
                ReleaseD3D11ColorSurfaceViews(color);
                VELKA_DELETE(record.color, kMemRenderer);
                // The null pointer marks the failure for the tests below and keeps DestroyDisplay
                // from freeing the surface again.
                record.color = nullptr;
            }
        }
        if (record.color != nullptr)
        {
            // Colour and depth are bound together and must have equal sample counts, so the count
            // is taken from the colour surface.
            CreateRenderDepthSurface(&record.depth, 0, record.width, record.height, record.color->samples, kTexDim2D,
                                     static_cast<DepthBufferFormat>(2), 0);
            if (record.depth.IsValid())
                record.depth.object->backBuffer = true;
        }
    }
    // A failure of the swap chain, its buffer or either surface ends up here, so one branch undoes
    // them all.
    if (record.color == nullptr || !record.depth.IsValid())
    {
        // The platform is told to drop the window before DestroyDisplay destroys it, so it is not
        // left with a dead handle.
        if (const auto keep = GetGfxDeviceHooks().setDisplayWindow)
            keep(displayIndex, nullptr);
        DestroyDisplay(record);
        return false;
    }
    record.displayIndex = displayIndex;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

// Testing the swap chain is enough: ActivateDisplay leaves a chain in a record only when both
// surfaces exist. The viewport is set to the whole monitor.
bool GfxDeviceD3D11::SetDisplayTarget(int displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kMaxD3D11Displays || m_Displays[displayIndex].swapChain == nullptr)
        return false;
    D3D11DisplayRecord& record = m_Displays[displayIndex];
    GfxRenderTargetSetup setup = {};
    setup.color[0] = RenderSurfaceHandle(record.color);
    setup.colorCount = 1;
    setup.depth = record.depth;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    SetRenderTargets(setup);
    SetViewport(RectT<int>(0, 0, record.width, record.height));
    SetInvertProjectionMatrix(false);
    return true;
}

// A sync interval of 0 presents each display without waiting for its vertical blank. A camera may
// have left a display's surfaces bound, so the main back buffer is made the target again
// afterwards. With no active display the current targets are left alone.
void GfxDeviceD3D11::PresentD3D11Displays()
{
    bool any = false;
    for (D3D11DisplayRecord& record : m_Displays)
        if (record.swapChain != nullptr)
        {
            record.swapChain->Present(0, 0);
            any = true;
        }
    if (!any)
        return;
    RenderSurfaceBase* color = GetD3D11BackBufferSurface(0);
    if (color != nullptr)
        D3D11SetRenderTargets(1, &color, GetD3D11BackBufferDepthSurface(0), 0, -1, false);
}

// Testing the window as well catches a record that has no swap chain. DestroyDisplay empties each
// record, so a second call finds nothing to do.
void GfxDeviceD3D11::DestroyDisplays()
{
    for (D3D11DisplayRecord& record : m_Displays)
        if (record.swapChain != nullptr || record.window != nullptr)
            DestroyDisplay(record);
}
