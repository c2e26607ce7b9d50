/*
 * Keeps one swap chain and its per-eye surfaces in a single heap record reached through Swap().
 * Configuration drops the old views, settles the sample count and layout, creates or resizes the
 * chain, then builds the views. Rendering goes either straight into the chain's buffer or, when
 * the sizes differ or stereo is multisampled, into intermediate textures of the render size. Views
 * must be released before a resize, because DXGI refuses to resize buffers that are still
 * referenced. The Build, Choose and Step functions only compute values and touch no shared state.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"

#include <algorithm>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Everything the swap chain needs between calls. The surface arrays have room for two eyes
// whatever eyeCount says, so releasing code walks both.
struct SwapChainState
{
    // The interface the rest of the code uses; null means there is no chain yet, and
    // ConfigureD3D11SwapChain then creates one.
    IDXGISwapChain* swapChain = nullptr;
    // A second reference to the same chain, held only when it came from CreateSwapChainForHwnd;
    // null after the older creation path.
    IDXGISwapChain1* swapChain1 = nullptr;
    DXGI_FORMAT backBufferFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    int syncInterval = 0;
    // Samples of the chain's own buffers. With intermediate surfaces this is 1 while backBuffers
    // may still be multisampled.
    int swapChainSamples = 1;
    int eyeCount = 1;
    bool scaled = false;
    bool intermediate = false;
    // What the frame is rendered into: the chain's buffer itself, or separate textures of the
    // render size when intermediate is set.
    D3D11ColorSurface backBuffers[2];
    // Records over the chain's buffer at window size, used only when intermediate is set.
    D3D11ColorSurface swapChainSurfaces[2];
    D3D11ColorSurface resolveSurface;
    D3D11DepthSurface depthSurfaces[2];
};
SwapChainState* s_Swap = nullptr;

// The per-eye records live on the heap from start-up to shutdown, so that a
// device destroyed by another static's destructor at exit still finds them;
// a process that skips start-up (a test) gets them on first use.
SwapChainState& Swap()
{
    if (s_Swap == nullptr)
        s_Swap = VELKA_NEW(SwapChainState, kMemGfxDevice)();
    return *s_Swap;
}

void CreateArrays(void*) { Swap(); }

void DestroyArrays(void*)
{
    if (s_Swap != nullptr)
        VELKA_DELETE(s_Swap, kMemGfxDevice);
    // Cleared so that a later Swap() makes a new record instead of returning the deleted one.
    s_Swap = nullptr;
}

InitAndCleanupRegistration s_Registration(ProcessStatic::D3D11Arrays, CreateArrays, DestroyArrays);

void ReleaseSwapChain()
{
    // Both pointers hold a reference to one chain, so both have to go before DXGI destroys it.
    ReleaseD3D11Object(Swap().swapChain1);
    ReleaseD3D11Object(Swap().swapChain);
}

// Fallback for systems without the DXGI 1.2 factory, or where its creation failed. It leaves
// swapChain1 null and overwrites swapChain without releasing it, so the caller must hold no chain.
bool CreateSwapChainDXGI1(int width, int height, DXGI_FORMAT format, int refreshRate, HWND window, int samples)
{
    DXGI_SWAP_CHAIN_DESC desc = BuildD3D11SwapChainDesc(width, height, format, refreshRate, DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH, window,
                                                        samples, GetD3D11FeatureLevel());
    IDXGISwapChain* swapChain = nullptr;
    const HRESULT hr = GetDXGIFactory()->CreateSwapChain(GetD3D11Device(), &desc, &swapChain);
    Swap().swapChain = SUCCEEDED(hr) ? swapChain : nullptr;
    return SUCCEEDED(hr);
}

// Creates the chain through the newer factory, the only path here that can give stereo. On success
// both interface pointers are set; if the base interface cannot be had, the new chain is released
// again and the function fails.
bool CreateSwapChainForHwnd(int width, int height, DXGI_FORMAT format, int refreshRate, HWND window, int samples, bool stereo)
{
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen = {};
    BuildD3D11SwapChainDesc1(width, height, format, refreshRate, DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH, samples, stereo,
                             GetD3D11FeatureLevel(), desc, fullscreen);
    IDXGISwapChain1* swapChain1 = nullptr;
    HRESULT hr = GetDXGIFactory2()->CreateSwapChainForHwnd(GetD3D11Device(), window, &desc, &fullscreen, nullptr, &swapChain1);
    if (FAILED(hr))
        return false;
    Swap().swapChain1 = swapChain1;
    hr = swapChain1->QueryInterface(IID_IDXGISwapChain, reinterpret_cast<void**>(&Swap().swapChain));
    if (FAILED(hr))
    {
        Swap().swapChain = nullptr;
        ReleaseSwapChain();
        return false;
    }
    return true;
}

// The record that stands for the chain's real buffer: swapChainSurfaces with an intermediate
// layout, otherwise backBuffers themselves.
D3D11ColorSurface& TargetRecord(int eye) { return Swap().intermediate ? Swap().swapChainSurfaces[eye] : Swap().backBuffers[eye]; }

// Makes one render target view on record.resource and files it under 0, or under 8 for the
// secondary one. The record's size and sample count must be set beforehand; on failure the record
// simply gains no view.
void AddBackBufferRTV(D3D11ColorSurface& record, int eye, bool srgb, bool secondary, const char* name)
{
    const D3D11_RENDER_TARGET_VIEW_DESC desc = BuildD3D11BackBufferRTVDesc(eye, Swap().eyeCount, record.samples, srgb);
    ID3D11RenderTargetView* view = nullptr;
    if (FAILED(GetD3D11Device()->CreateRenderTargetView(record.resource, &desc, &view)))
        return;
    SetD3D11DebugNameF(view, "%s-%dx%d", name, record.width, record.height);
    record.AddRTV(secondary ? 8u : 0u, view);
}

// Turns a surface into a texture of its own that shaders can sample under a texture id, with
// bilinear filtering and clamping.
void GiveTextureSampling(GfxDeviceD3D11& device, D3D11ColorSurface& surface)
{
    // An id already given is kept, so rebuilding the views does not use up a new one each time.
    if (surface.textureID == 0)
    {
        TextureID id = 0;
        device.AllocTextureID(&id);
        surface.textureID = id;
    }
    CreateD3D11ColorSurfaceResources(GetD3D11Device(), surface);
    device.SetTextureParams(surface.textureID, kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 0, 0.0f, false,
                            static_cast<TextureColorSpace>(1));
    surface.backBuffer = true;
}
} // namespace

// Counts down to a supported sample count. With a request of 8 and mask 0x14 (bits 2 and 4), it
// passes 8, 7, 6 and 5 and returns 4. Zero, negative or unmatched requests give 1, which is not
// looked up in the mask.
int StepD3D11SwapChainSampleCount(int requested, uint32_t mask)
{
    int samples = std::min(requested, 32);
    // A count of 32 is stepped over before the shift is evaluated, since shifting a 32-bit value
    // by 32 is undefined; 31 is the first bit tested.
    while (samples > 1 && (samples >= 32 || (mask & (1u << samples)) == 0))
        --samples;
    return samples < 1 ? 1 : samples;
}

D3D11_RENDER_TARGET_VIEW_DESC BuildD3D11BackBufferRTVDesc(int eye, int eyeCount, int samples, bool srgb)
{
    D3D11_RENDER_TARGET_VIEW_DESC desc = {};
    desc.Format = srgb ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
    // The array view ignores samples. ChooseD3D11SwapChainLayout gives a stereo chain a single
    // sample in every case, so no multisampled array is needed.
    if (eyeCount == 2)
    {
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
        desc.Texture2DArray.FirstArraySlice = UINT(eye);
        desc.Texture2DArray.ArraySize = 1;
    }
    else
        desc.ViewDimension = samples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
    return desc;
}

D3D11_SHADER_RESOURCE_VIEW_DESC BuildD3D11BackBufferSRVDesc(int eye, int eyeCount, bool intermediate, int samples, DXGI_FORMAT format)
{
    D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
    desc.Format = format;
    // With intermediate surfaces each eye is a separate texture, so even in stereo the view is a
    // plain or multisampled 2D one.
    if (eyeCount == 2 && !intermediate)
    {
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
        desc.Texture2DArray.FirstArraySlice = UINT(eye);
        desc.Texture2DArray.ArraySize = 1;
        // The zeroed description would ask for no mip levels, which is not a valid view, so the
        // single level is named.
        desc.Texture2DArray.MipLevels = 1;
    }
    else if (samples > 1)
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
    else
    {
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        desc.Texture2D.MipLevels = 1;
    }
    return desc;
}

// Decides whether frames go through intermediate textures. At equal sizes, mono with 4 samples
// gives {false, false, 4}, while stereo with 4 gives {false, true, 1}. A 1920x1080 window rendered
// at 1280x720 gives {true, true, 1}.
D3D11SwapChainLayout ChooseD3D11SwapChainLayout(int windowWidth, int windowHeight, int renderWidth, int renderHeight, bool stereo,
                                                int samples)
{
    if (windowWidth == renderWidth && windowHeight == renderHeight)
    {
        // Stereo chains use the flip model, which does not allow multisampled buffers, so the
        // samples move to the intermediate textures.
        if (stereo && samples > 1)
            return {false, true, 1};
        return {false, false, samples};
    }
    return {true, true, 1};
}

DXGI_SWAP_CHAIN_DESC BuildD3D11SwapChainDesc(int width, int height, DXGI_FORMAT format, int refreshRate, UINT flags, HWND window,
                                             int samples, D3D_FEATURE_LEVEL level)
{
    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc.Width = UINT(width);
    desc.BufferDesc.Height = UINT(height);
    desc.BufferDesc.Format = format;
    desc.BufferDesc.RefreshRate = {UINT(refreshRate), 1};
    desc.SampleDesc.Count = UINT(samples);
    desc.SampleDesc.Quality = 0;
    // Shader input is asked for from level 10_0 up, the same limit at which
    // CreateD3D11BackBufferViews makes shader views of the buffer.
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT | (level >= D3D_FEATURE_LEVEL_10_0 ? DXGI_USAGE_SHADER_INPUT : 0u);
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    // The chain starts windowed even for full screen; ConfigureD3D11SwapChain switches it
    // afterwards.
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = flags;
    return desc;
}

void BuildD3D11SwapChainDesc1(int width, int height, DXGI_FORMAT format, int refreshRate, UINT flags, int samples, bool stereo,
                              D3D_FEATURE_LEVEL level, DXGI_SWAP_CHAIN_DESC1& desc, DXGI_SWAP_CHAIN_FULLSCREEN_DESC& fullscreen)
{
    desc = {};
    desc.Width = UINT(width);
    desc.Height = UINT(height);
    desc.Format = format;
    desc.Stereo = stereo ? TRUE : FALSE;
    desc.SampleDesc.Count = UINT(samples);
    desc.SampleDesc.Quality = 0;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT | (level >= D3D_FEATURE_LEVEL_10_0 ? DXGI_USAGE_SHADER_INPUT : 0u);
    // The flip model used for stereo needs at least two buffers; the discard model manages with
    // one.
    desc.BufferCount = stereo ? 2u : 1u;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = stereo ? DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL : DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = flags;
    fullscreen = {};
    fullscreen.RefreshRate = {UINT(refreshRate), 1};
    fullscreen.Windowed = TRUE;
}

// Applies a whole screen configuration. It returns false only when no chain could be created; by
// then the old views are gone and the records already hold the new sizes, so the caller has to
// configure again.
bool ConfigureD3D11SwapChain(GfxDeviceD3D11& device, HWND window, int windowWidth, int windowHeight, int renderWidth, int renderHeight,
                             int refreshRate, bool fullScreen, bool stereo, int vSyncCount, int antiAliasing, int qualityAntiAliasing,
                             D3D11SwapChainBytes& bytes)
{
    // Comes first because ResizeBuffers below fails while any view or reference to the old buffers
    // is alive.
    ReleaseD3D11BackBufferViews();
    bytes.colorBytes = bytes.singleSampleBytes = bytes.depthBytes = 4;
    bytes.fourth = 0;
    device.SetBackBufferPlaceholderSize(renderWidth, renderHeight);
    const bool linear = GetActiveColorSpace() == 1;
    int samples = antiAliasing;
    if (samples == -1)
        samples = ChooseAntiAliasingForVideoMemory(renderWidth, renderHeight, 4, 4, 4, qualityAntiAliasing);
    // The mask must match the colour space, since the sRGB and linear formats may support
    // different sample counts.
    samples = StepD3D11SwapChainSampleCount(samples, linear ? gGraphicsCaps.msaaMaskSRGB[0] : gGraphicsCaps.msaaMaskLinear[0]);
    const D3D11SwapChainLayout layout = ChooseD3D11SwapChainLayout(windowWidth, windowHeight, renderWidth, renderHeight, stereo, samples);
    Swap().scaled = layout.scaled;
    Swap().intermediate = layout.intermediate;

    // ResizeBuffers cannot change the sample count, so a chain with another count is dropped and
    // made anew. DXGI requires leaving full screen before the last release.
    if (Swap().swapChain != nullptr && Swap().swapChainSamples != layout.swapChainSamples)
    {
        Swap().swapChain->SetFullscreenState(FALSE, nullptr);
        ReleaseSwapChain();
    }
    Swap().swapChainSamples = layout.swapChainSamples;
    Swap().backBufferFormat = linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
    Swap().syncInterval = vSyncCount;
    Swap().eyeCount = stereo ? 2 : 1;

    for (int eye = 0; eye < Swap().eyeCount; ++eye)
    {
        D3D11ColorSurface& back = Swap().backBuffers[eye];
        // The flag is set or cleared on each configuration, because the records outlive a change
        // of colour space. CreateD3D11BackBufferViews reads it to choose the view format.
        back.createFlags = linear ? (back.createFlags | kSurfaceCreateSRGB) : (back.createFlags & ~uint32_t(kSurfaceCreateSRGB));
        if (Swap().intermediate)
        {
            D3D11ColorSurface& chain = Swap().swapChainSurfaces[eye];
            chain.width = windowWidth;
            chain.height = windowHeight;
            chain.samples = Swap().swapChainSamples;
            chain.backBuffer = false;
            chain.format = static_cast<RenderTextureFormat>(0);
        }
        // The back buffer takes the render size and full sample count, while the chain record
        // above takes the window size and the chain's own count.
        back.width = renderWidth;
        back.height = renderHeight;
        back.samples = samples;
        back.backBuffer = true;
        back.format = static_cast<RenderTextureFormat>(0);
    }

    if (Swap().swapChain == nullptr)
    {
        // The newer factory is tried first, and whatever it leaves behind on failure is released
        // before the older path runs.
        if (GetDXGIFactory2() != nullptr && !CreateSwapChainForHwnd(windowWidth, windowHeight, Swap().backBufferFormat, refreshRate, window,
                                                                    Swap().swapChainSamples, stereo))
            ReleaseSwapChain();
        if (Swap().swapChain == nullptr)
        {
            // The older description has no stereo field, so stereo cannot fall back to it.
            if (stereo)
                return false;
            if (!CreateSwapChainDXGI1(windowWidth, windowHeight, Swap().backBufferFormat, refreshRate, window, Swap().swapChainSamples))
                return false;
        }
        // Stops DXGI from watching the window and handling Alt+Enter itself, so mode changes come
        // only through this code.
        GetDXGIFactory()->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
        if (fullScreen)
            Swap().swapChain->SetFullscreenState(TRUE, GetD3D11FullscreenOutput());
    }
    else
    {
        DXGI_MODE_DESC mode = {};
        mode.Width = UINT(windowWidth);
        mode.Height = UINT(windowHeight);
        mode.RefreshRate = {UINT(refreshRate), 1};
        mode.Format = Swap().backBufferFormat;
        Swap().swapChain->ResizeTarget(&mode);
        Swap().swapChain->SetFullscreenState(fullScreen ? TRUE : FALSE, fullScreen ? GetD3D11FullscreenOutput() : nullptr);
        if (fullScreen)
        {
            // Once full screen, the target is resized again with a zero refresh rate, which lets
            // DXGI avoid a mismatch between the requested rate and the mode it picked.
            mode.RefreshRate = {0, 0};
            Swap().swapChain->ResizeTarget(&mode);
        }
        // Two buffers in stereo and one in mono, as at creation. The mode-switch flag has to be
        // repeated, because ResizeBuffers replaces the chain's flags.
        Swap().swapChain->ResizeBuffers(UINT(Swap().eyeCount), UINT(windowWidth), UINT(windowHeight), Swap().backBufferFormat,
                                        DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
    }

    if (Swap().backBuffers[0].resource == nullptr)
        CreateD3D11BackBufferViews(device);
    if (Swap().intermediate)
    {
        // Frames are drawn into the intermediate textures, so the chain's own buffers would hold
        // undefined content until the first copy; every view of them is cleared to zero.
        const FLOAT clear[4] = {0, 0, 0, 0};
        for (int eye = 0; eye < Swap().eyeCount; ++eye)
            for (const D3D11RenderTargetViewEntry& entry : Swap().swapChainSurfaces[eye].rtvs)
                GetD3D11Context()->ClearRenderTargetView(entry.view, clear);
    }
    return true;
}

// Rebuilds the surfaces in dependency order: the chain's buffer and its target views, intermediate
// textures, shader views, then depth. The chain must exist and the records must already carry
// sizes, samples and flags.
void CreateD3D11BackBufferViews(GfxDeviceD3D11& device)
{
    ID3D11Device* d3d = GetD3D11Device();
    const bool srgb = (Swap().backBuffers[0].createFlags & kSurfaceCreateSRGB) != 0;
    for (int eye = 0; eye < Swap().eyeCount; ++eye)
    {
        D3D11ColorSurface& record = TargetRecord(eye);
        // GetBuffer adds a reference and overwrites the pointer, so the old reference is dropped
        // first.
        ReleaseD3D11Object(record.resource);
        // Both eyes fetch buffer 0; in stereo they differ only in the array slice their views
        // select.
        if (FAILED(Swap().swapChain->GetBuffer(0, IID_ID3D11Resource, reinterpret_cast<void**>(&record.resource))))
            record.resource = nullptr;
        SetD3D11DebugNameF(record.resource, "SwapChain-BackBuffer-Texture-%dx%d", record.width, record.height);
        AddBackBufferRTV(record, eye, srgb, false, "SwapChain-BackBuffer-RTV");
        // The secondary view is always the non-sRGB one, so writes through it skip the conversion
        // even in linear colour space.
        AddBackBufferRTV(record, eye, false, true, "SwapChain-BackBuffer-RTVSec");
    }
    if (Swap().intermediate)
    {
        for (int eye = 0; eye < Swap().eyeCount; ++eye)
            GiveTextureSampling(device, Swap().backBuffers[eye]);
        // A multisampled image must be resolved at its own size before it can be stretched to the
        // window, hence one single-sampled surface of the render size.
        if (Swap().scaled && Swap().backBuffers[0].samples > 1)
        {
            D3D11ColorSurface& resolve = Swap().resolveSurface;
            resolve.width = Swap().backBuffers[0].width;
            resolve.height = Swap().backBuffers[0].height;
            resolve.format = Swap().backBuffers[0].format;
            resolve.createFlags = Swap().backBuffers[0].createFlags;
            resolve.samples = 1;
            GiveTextureSampling(device, resolve);
        }
    }
    if (GetD3D11FeatureLevel() >= D3D_FEATURE_LEVEL_10_0)
        for (int eye = 0; eye < Swap().eyeCount; ++eye)
        {
            D3D11ColorSurface& back = Swap().backBuffers[eye];
            // Surfaces that already have a shader view, such as those made by GiveTextureSampling,
            // keep it.
            if (back.resource == nullptr || back.srv != nullptr)
                continue;
            const D3D11_SHADER_RESOURCE_VIEW_DESC desc =
                BuildD3D11BackBufferSRVDesc(eye, Swap().eyeCount, Swap().intermediate, back.samples, Swap().backBufferFormat);
            if (FAILED(d3d->CreateShaderResourceView(back.resource, &desc, &back.srv)))
                back.srv = nullptr;
            SetD3D11DebugNameF(back.srv, "SwapChain-BackBuffer-SRV-%dx%d", back.width, back.height);
        }
    for (int eye = 0; eye < Swap().eyeCount; ++eye)
    {
        D3D11DepthSurface& depth = Swap().depthSurfaces[eye];
        // Direct3D requires depth and colour bound together to agree in size and sample count, so
        // these are copied from the eye's back buffer.
        depth.width = Swap().backBuffers[eye].width;
        depth.height = Swap().backBuffers[eye].height;
        depth.samples = Swap().backBuffers[eye].samples;
        depth.dimension = kTexDim2D;
        depth.backBuffer = true;
        depth.depthFormat = device.GetDefaultDepthFormat();
        CreateD3D11DepthSurfaceResources(d3d, depth);
    }
    // The first eye's surfaces are bound at once, replacing the targets that
    // ReleaseD3D11BackBufferViews unbound.
    RenderSurfaceBase* color = &Swap().backBuffers[0];
    device.D3D11SetRenderTargets(1, &color, &Swap().depthSurfaces[0], 0, -1, false);
}

// Resizes an existing chain without choosing the layout or sample count again; without a chain it
// does nothing.
void ResizeD3D11SwapChainBuffers(GfxDeviceD3D11& device, int width, int height)
{
    if (Swap().swapChain == nullptr)
        return;
    if (Swap().depthSurfaces[0].resource != nullptr)
        ReleaseD3D11BackBufferViews();
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    // Asks the chain itself whether it is stereo. One made by the older path has no swapChain1 and
    // counts as mono.
    const bool stereo = Swap().swapChain1 != nullptr && SUCCEEDED(Swap().swapChain1->GetDesc1(&desc)) && desc.Stereo != FALSE;
    const bool linear = GetActiveColorSpace() == 1;
    Swap().swapChain->ResizeBuffers(stereo ? 2u : 1u, UINT(width), UINT(height),
                                    linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM,
                                    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
    // Only the record over the chain's buffer gets the new size here; with an intermediate layout
    // the back buffer keeps its render size.
    D3D11ColorSurface& record = TargetRecord(0);
    record.width = width;
    record.height = height;
    record.samples = Swap().swapChainSamples;
    record.format = static_cast<RenderTextureFormat>(0);
    record.backBuffer = true;
    CreateD3D11BackBufferViews(device);
    device.SetBackBufferPlaceholderSize(width, height);
}

void ReleaseD3D11BackBufferViews()
{
    // Both eyes are released whatever the current count, since an earlier configuration may have
    // been stereo.
    for (int eye = 0; eye < 2; ++eye)
    {
        ReleaseD3D11DepthSurfaceResources(Swap().depthSurfaces[eye]);
        ReleaseD3D11ColorSurfaceViews(Swap().swapChainSurfaces[eye]);
        ReleaseD3D11ColorSurfaceViews(Swap().backBuffers[eye]);
    }
    ReleaseD3D11ColorSurfaceViews(Swap().resolveSurface);
    // The context keeps bound views alive, so the targets are unbound as well. A running device
    // does this itself, which keeps its own record of the targets in step; otherwise the context
    // is called directly.
    if (GfxDeviceD3D11* device = GfxDeviceD3D11::GetRunning())
        device->D3D11SetRenderTargets(0, nullptr, nullptr, 0, 0, true);
    else if (GetD3D11Context() != nullptr)
        GetD3D11Context()->OMSetRenderTargets(0, nullptr, nullptr);
}

// Full teardown: unlike ReleaseD3D11BackBufferViews it also resets the records and releases the
// chain, so the next configuration starts from the defaults.
void ReleaseD3D11SwapChainObjects()
{
    // DXGI does not allow a chain to be released while it is full screen.
    if (Swap().swapChain != nullptr)
        Swap().swapChain->SetFullscreenState(FALSE, nullptr);
    for (int eye = 0; eye < 2; ++eye)
    {
        ReleaseD3D11DepthSurfaceResources(Swap().depthSurfaces[eye]);
        Swap().depthSurfaces[eye] = D3D11DepthSurface();
        ClearD3D11ColorSurfaceRecord(Swap().swapChainSurfaces[eye]);
        ClearD3D11ColorSurfaceRecord(Swap().backBuffers[eye]);
    }
    ClearD3D11ColorSurfaceRecord(Swap().resolveSurface);
    ReleaseSwapChain();
    Swap().eyeCount = 1;
    Swap().swapChainSamples = 1;
    Swap().scaled = Swap().intermediate = false;
    Swap().syncInterval = 0;
}

// A borrowed pointer, null before configuration and after teardown; the caller must not release
// it.
IDXGISwapChain* GetD3D11SwapChain() { return Swap().swapChain; }
int GetD3D11SyncInterval() { return Swap().syncInterval; }
int GetD3D11EyeCount() { return Swap().eyeCount; }
int GetD3D11SwapChainSampleCount() { return Swap().swapChainSamples; }
bool IsD3D11SwapChainIntermediate() { return Swap().intermediate; }
bool IsD3D11SwapChainScaled() { return Swap().scaled; }
D3D11ColorSurface* GetD3D11BackBufferSurface(int eye) { return eye >= 0 && eye < 2 ? &Swap().backBuffers[eye] : nullptr; }
// The surface that ends up in the window, chosen as in TargetRecord but with the eye checked; an
// eye other than 0 or 1 gives null.
D3D11ColorSurface* GetD3D11SwapChainSurface(int eye)
{
    if (eye < 0 || eye >= 2)
        return nullptr;
    return Swap().intermediate ? &Swap().swapChainSurfaces[eye] : &Swap().backBuffers[eye];
}
// When scaled, both eyes share the one resolve surface and the eye is not looked at.
D3D11ColorSurface* GetD3D11ResolveSurface(int eye) { return Swap().scaled ? &Swap().resolveSurface : GetD3D11SwapChainSurface(eye); }
D3D11DepthSurface* GetD3D11BackBufferDepthSurface(int eye) { return eye >= 0 && eye < 2 ? &Swap().depthSurfaces[eye] : nullptr; }
