/*
 * Creates the window's DXGI swap chain, wraps its current back buffer in per-eye surfaces and
 * moves those to the next buffer after each successful present. Without anti-aliasing the engine
 * draws straight into the back buffer; with it, into a multisampled texture that is resolved into
 * the back buffer before presenting. Later setups and window resizes share one order: wait for the
 * GPU, drop the back buffers, resize, fetch them again, then rebuild the eye surfaces. The free
 * functions at the end act on the running device and have it follow and clear the surfaces
 * afterwards.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12SwapChain.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorSpace.h"

// On failure m_SwapChain is null, so HasSwapChain stays false and the next setup tries again. The
// back buffers are not fetched here; Setup does that when firstTime is set.
bool D3D12SwapChain::Create(HWND window, UINT width, UINT height, bool fullScreen, IDXGIOutput* output)
{
    m_Created = true;
    m_Output = output;
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = width;
    desc.Height = height;
    // Flip-model buffers can be neither sRGB nor multisampled, so sRGB is left to the format of
    // the views and anti-aliasing to a separate texture.
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.Stereo = FALSE;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_SHADER_INPUT;
    desc.BufferCount = kBufferCount;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullScreenDesc = {};
    fullScreenDesc.Windowed = FALSE;
    IDXGIFactory4* factory = GetD3D12DXGIFactory();
    IDXGISwapChain1* swapChain1 = nullptr;
    // A Direct3D 12 swap chain is created on the command queue, not on the device.
    HRESULT hr =
        factory->CreateSwapChainForHwnd(GetD3D12CommandQueue(), window, &desc, fullScreen ? &fullScreenDesc : nullptr, output, &swapChain1);
    if (FAILED(hr))
        return false;
    hr = swapChain1->QueryInterface(IID_IDXGISwapChain3, reinterpret_cast<void**>(&m_SwapChain));
    // The first interface is not needed any more, whatever the query gave; on success m_SwapChain
    // holds a reference of its own.
    swapChain1->Release();
    if (FAILED(hr))
    {
        m_SwapChain = nullptr;
        return false;
    }
    factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
    if (fullScreen)
        m_SwapChain->SetFullscreenState(TRUE, output);
    return true;
}

bool D3D12SwapChain::Setup(const D3D12SwapChainSettings& settings, bool firstTime)
{
    // Read before m_SampleCount changes: it tells ReleaseEyeSurfaces whether the old colour
    // surfaces were textures of our own or back buffers.
    bool antiAliasedBefore = m_SampleCount > 1;
    m_Linear = settings.linear;
    m_SyncInterval = static_cast<UINT>(settings.vSyncCount);
    m_EyeCount = settings.stereo ? 2 : 1;

    int samples = settings.antiAliasing;
    const uint32_t mask = settings.linear ? gGraphicsCaps.msaaMaskSRGB[0] : gGraphicsCaps.msaaMaskLinear[0];
    // Steps down to the nearest count whose bit is set in the mask: a request for 8 with bits 2
    // and 4 set tries 8, 7, 6 and 5 and stops at 4. Requests below 1 end as 1.
    while (samples > 1 && (mask & (1u << samples)) == 0)
        --samples;
    m_SampleCount = samples < 1 ? 1u : static_cast<UINT>(samples);

    // Create has just made the buffers at the render size, so only their pointers and the eye
    // surfaces are still to be set up.
    if (firstTime)
    {
        GetBackBuffers();
        CreateEyeSurfaces(settings.renderWidth, settings.renderHeight, settings.linear, antiAliasedBefore);
        return true;
    }
    DXGI_SWAP_CHAIN_DESC desc = {};
    m_SwapChain->GetDesc(&desc);
    // The display mode is touched only when bit 0 of the creation flags is set; otherwise just the
    // buffers are resized.
    if (m_Created && (m_CreationFlags & 1u) != 0)
    {
        DXGI_MODE_DESC mode = {};
        mode.Width = settings.modeWidth;
        mode.Height = settings.modeHeight;
        mode.RefreshRate = {settings.refreshRate, 1};
        mode.Format = desc.BufferDesc.Format;
        m_SwapChain->ResizeTarget(&mode);
        m_SwapChain->SetFullscreenState(settings.fullScreen ? TRUE : FALSE, settings.fullScreen ? m_Output : nullptr);
        if (settings.fullScreen)
        {
            // Once full screen, the size is asked for again with a refresh rate of 0/0, so that
            // DXGI does not hold on to a rate that forces another mode change.
            mode.RefreshRate = {0, 0};
            m_SwapChain->ResizeTarget(&mode);
        }
    }
    // Has to follow the mode switch: a flip-model swap chain needs its buffers resized after a
    // full-screen change before it can present again. Format and flags are passed on as the swap
    // chain reports them.
    ResizeBuffers(settings.renderWidth, settings.renderHeight, desc.BufferDesc.Format, desc.Flags);
    CreateEyeSurfaces(settings.renderWidth, settings.renderHeight, settings.linear, antiAliasedBefore);
    SetColorSpaceFormats(settings.linear);
    return true;
}

// Returns when the GPU has finished with the back buffers. A list that has recorded commands or
// tracks resource states is submitted first, because it may refer to them; otherwise waiting for
// the last signalled fence value is enough.
void D3D12SwapChain::WaitForIdle()
{
    D3D12CommandList* current = m_Device.GetCurrentCommandList();
    if (current != nullptr && (current->GetState() != kD3D12ListEmpty || !current->GetResourceStates().empty()))
        m_Device.ExecuteCommandListAndWait(current);
    else
        m_Device.GetSubmissionFence().Wait(m_Device.GetSubmissionFence().GetLastSignalled());
}

void D3D12SwapChain::GetBackBuffers()
{
    for (UINT i = 0; i < kBufferCount; ++i)
    {
        // A buffer that cannot be fetched stays null, and PrepareForPresent then records nothing
        // for it.
        if (FAILED(m_SwapChain->GetBuffer(i, IID_ID3D12Resource, reinterpret_cast<void**>(&m_BackBuffers[i]))))
            m_BackBuffers[i] = nullptr;
        else
            m_Device.SetResourceState(m_BackBuffers[i], D3D12_RESOURCE_STATE_COMMON);
    }
    // Asked of DXGI rather than kept, since the index after a resize need not be the one from
    // before.
    m_CurrentIndex = m_SwapChain->GetCurrentBackBufferIndex();
}

void D3D12SwapChain::ReleaseBackBuffers()
{
    for (ID3D12Resource*& buffer : m_BackBuffers)
    {
        if (buffer == nullptr)
            continue;
        // The tracked state goes before the reference does, so that a later resource at the same
        // address cannot inherit it.
        m_Device.ForgetResourceState(buffer);
        buffer->Release();
        buffer = nullptr;
    }
}

// DXGI refuses to resize while references to the back buffers are held, and the GPU must be done
// with them before they are released, hence the wait and the release first. The eye surfaces still
// point at the old buffers on return, so the callers run CreateEyeSurfaces next.
void D3D12SwapChain::ResizeBuffers(UINT width, UINT height, DXGI_FORMAT format, UINT flags)
{
    WaitForIdle();
    ReleaseBackBuffers();
    m_SwapChain->ResizeBuffers(kBufferCount, width, height, format, flags);
    GetBackBuffers();
}

// Returns null on failure. The device is told the initial state so that its later transitions
// start from the right one.
ID3D12Resource* D3D12SwapChain::CreateTexture(UINT width, UINT height, DXGI_FORMAT format, UINT samples, D3D12_RESOURCE_FLAGS flags,
                                              const D3D12_CLEAR_VALUE& clear)
{
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = format;
    desc.SampleDesc.Count = samples;
    desc.SampleDesc.Quality = 0;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = flags;
    ID3D12Resource* resource = nullptr;
    if (FAILED(GetD3D12Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, &clear,
                                                         IID_ID3D12Resource, reinterpret_cast<void**>(&resource))))
        return nullptr;
    m_Device.SetResourceState(resource, D3D12_RESOURCE_STATE_COMMON);
    return resource;
}

// Clears both eyes whatever m_EyeCount says, so that going from stereo to mono leaves no second
// eye behind. Owned textures go through the deferred queue, as the GPU may still be using them;
// back buffers are merely forgotten here, because m_BackBuffers holds their references.
void D3D12SwapChain::ReleaseEyeSurfaces(bool antiAliasedBefore)
{
    for (int eye = 0; eye < 2; ++eye)
    {
        if (antiAliasedBefore && m_Color[eye].ownsResource)
            D3D12DeferRelease(m_Color[eye].resource);
        if (m_Depth[eye].ownsResource)
            D3D12DeferRelease(m_Depth[eye].resource);
        m_Color[eye] = {};
        m_Depth[eye] = {};
        m_Resolve[eye] = {};
    }
}

// Needs m_SampleCount, m_EyeCount and m_CurrentIndex to be up to date, while antiAliasedBefore
// describes the surfaces being replaced.
void D3D12SwapChain::CreateEyeSurfaces(UINT width, UINT height, bool linear, bool antiAliasedBefore)
{
    ReleaseEyeSurfaces(antiAliasedBefore);
    ++m_SurfaceGeneration;
    for (int eye = 0; eye < m_EyeCount; ++eye)
    {
        D3D12EyeSurface& color = m_Color[eye];
        D3D12EyeSurface& resolve = m_Resolve[eye];
        for (D3D12EyeSurface* surface : {&color, &resolve})
        {
            surface->srgbFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
            surface->linearFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
            surface->srgb = linear;
            surface->width = width;
            surface->height = height;
            surface->samples = m_SampleCount;
            surface->backBuffer = true;
        }
        resolve.dimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        color.dimension = m_SampleCount >= 2 ? D3D12_RTV_DIMENSION_TEXTURE2DMS : D3D12_RTV_DIMENSION_TEXTURE2D;
        // One sample: the colour surface is the back buffer itself and the resolve surface has no
        // resource. More: the resolve surface takes the back buffer and colour gets a texture of
        // its own.
        if (m_SampleCount == 1)
            color.resource = m_BackBuffers[m_CurrentIndex];
        else
        {
            resolve.resource = m_BackBuffers[m_CurrentIndex];
            D3D12_CLEAR_VALUE clear = {};
            // The texture is typeless so that both sRGB and linear views fit it, but a clear value
            // has to name a concrete format.
            clear.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
            color.resource =
                CreateTexture(width, height, DXGI_FORMAT_R8G8B8A8_TYPELESS, m_SampleCount, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, clear);
            color.ownsResource = color.resource != nullptr;
        }

        D3D12EyeSurface& depth = m_Depth[eye];
        depth.dimension = m_SampleCount >= 2 ? D3D12_DSV_DIMENSION_TEXTURE2DMS : D3D12_DSV_DIMENSION_TEXTURE2D;
        depth.srgbFormat = depth.linearFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
        depth.width = width;
        depth.height = height;
        depth.samples = m_SampleCount;
        depth.backBuffer = true;
        D3D12_CLEAR_VALUE clear = {};
        clear.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        clear.DepthStencil.Depth = 1.0f;
        clear.DepthStencil.Stencil = 0;
        depth.resource =
            CreateTexture(width, height, DXGI_FORMAT_D24_UNORM_S8_UINT, m_SampleCount, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, clear);
        // A failed texture leaves a null resource that is not owned, so the next release skips it.
        depth.ownsResource = depth.resource != nullptr;
    }
}

// Switches the views between sRGB and linear without touching any resource.
void D3D12SwapChain::SetColorSpaceFormats(bool linear)
{
    for (int eye = 0; eye < 2; ++eye)
    {
        for (D3D12EyeSurface* surface : {&m_Color[eye], &m_Resolve[eye]})
        {
            surface->srgbFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
            surface->linearFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
            surface->srgb = linear;
        }
    }
}

void D3D12SwapChain::OnWindowResize(UINT width, UINT height)
{
    if (m_SwapChain == nullptr)
        return;
    DXGI_SWAP_CHAIN_DESC desc = {};
    m_SwapChain->GetDesc(&desc);
    // With the size unchanged the surfaces are kept and the generation does not advance; only the
    // colour-space fields are written again.
    if (desc.BufferDesc.Width == width && desc.BufferDesc.Height == height)
    {
        SetColorSpaceFormats(m_Linear);
        return;
    }
    bool antiAliased = m_SampleCount > 1;
    ResizeBuffers(width, height, desc.BufferDesc.Format, desc.Flags);
    CreateEyeSurfaces(width, height, m_Linear, antiAliased);
}

// Records into the given list, which has to be submitted before Present is called.
void D3D12SwapChain::PrepareForPresent(D3D12CommandList& list)
{
    ID3D12Resource* backBuffer = m_BackBuffers[m_CurrentIndex];
    if (backBuffer == nullptr)
        return;
    if (m_SampleCount > 1 && m_Color[0].resource != nullptr)
    {
        list.TransitionResource(m_Color[0].resource, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
        list.TransitionResource(backBuffer, D3D12_RESOURCE_STATE_RESOLVE_DEST);
        // The colour texture is typeless, so the resolve has to name a format itself.
        list.GetList()->ResolveSubresource(backBuffer, 0, m_Color[0].resource, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    }
    // COMMON is the same state as PRESENT, which a back buffer must be in when it is presented.
    list.TransitionResource(backBuffer, D3D12_RESOURCE_STATE_COMMON);
}

void D3D12SwapChain::Present()
{
    if (m_SwapChain == nullptr)
        return;
    DXGI_PRESENT_PARAMETERS parameters = {};
    // Without vertical sync, frames still waiting in the queue are dropped in favour of this one.
    HRESULT hr = m_SwapChain->Present1(m_SyncInterval, m_SyncInterval == 0 ? DXGI_PRESENT_RESTART : 0u, &parameters);
    if (FAILED(hr))
    {
        printf_console("d3d12: swapchain present failed (%x).\n", static_cast<unsigned>(hr));
        return;
    }
    // Follows the flip order without asking DXGI: 0, 1, 2, then 0 again. A failed present returns
    // above, so the surfaces stay on the same buffer.
    m_CurrentIndex = (m_CurrentIndex + 1) % kBufferCount;
    for (int eye = 0; eye < m_EyeCount; ++eye)
    {
        // Only the surface that stands for the back buffer moves on; the multisampled colour
        // texture is used again for the next frame.
        D3D12EyeSurface& holder = m_SampleCount > 1 ? m_Resolve[eye] : m_Color[eye];
        holder.resource = m_BackBuffers[m_CurrentIndex];
    }
}

// Can run twice, as the destructor calls it too: the second call finds no swap chain and returns.
void D3D12SwapChain::Shutdown()
{
    if (m_SwapChain == nullptr)
        return;
    WaitForIdle();
    ReleaseBackBuffers();
    ReleaseEyeSurfaces(m_SampleCount > 1);
    m_SwapChain->Release();
    m_SwapChain = nullptr;
}

bool SetupD3D12SwapChain(HWND window, const D3D12SwapChainSettings& settings, int outputs[4])
{
    // Filled in before anything can fail, so the caller gets these values with a false result too.
    outputs[0] = 4;
    outputs[1] = 4;
    outputs[2] = 4;
    outputs[3] = 0;
    GfxDeviceD3D12* device = GfxDeviceD3D12::GetRunning();
    if (device == nullptr)
        return false;
    D3D12SwapChain& swapChain = device->GetSwapChain();
    bool firstTime = false;
    if (!swapChain.HasSwapChain())
    {
        if (!swapChain.Create(window, settings.renderWidth, settings.renderHeight, settings.fullScreen, GetD3D12Output()))
            return false;
        firstTime = true;
    }
    if (!swapChain.Setup(settings, firstTime))
        return false;
    // Setup may have replaced the surfaces, so the device takes up the new ones before they are
    // cleared.
    device->FollowSwapChainSurfaces();
    device->ClearNewSwapChainSurfaces();
    return true;
}

void ResizeD3D12SwapChain(UINT width, UINT height)
{
    if (GfxDeviceD3D12* device = GfxDeviceD3D12::GetRunning())
    {
        device->GetSwapChain().OnWindowResize(width, height);
        device->FollowSwapChainSurfaces();
        device->ClearNewSwapChainSurfaces();
    }
}

bool SetupD3D12SwapChainForScreen(HWND window, const D3D12ScreenSetup& setup)
{
    D3D12SwapChainSettings settings;
    settings.modeWidth = static_cast<UINT>(setup.modeWidth);
    settings.modeHeight = static_cast<UINT>(setup.modeHeight);
    settings.renderWidth = static_cast<UINT>(setup.renderWidth);
    settings.renderHeight = static_cast<UINT>(setup.renderHeight);
    settings.refreshRate = static_cast<UINT>(setup.refreshRate);
    settings.fullScreen = setup.fullScreen;
    settings.stereo = setup.stereo;
    settings.vSyncCount = setup.vSyncCount;
    settings.antiAliasing = setup.antiAliasing;
    // The colour space is read at each call, so a change of it takes effect with the next screen
    // setup.
    settings.linear = GetActiveColorSpace() == kLinearColorSpace;
    int outputs[4];
    return SetupD3D12SwapChain(window, settings, outputs);
}

void ResizeD3D12SwapChainForScreen(int width, int height) { ResizeD3D12SwapChain(static_cast<UINT>(width), static_cast<UINT>(height)); }
