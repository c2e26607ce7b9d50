/*
 * Owns the native Direct3D 9 device and its back buffer surfaces, and carries them through
 * creation, frames, loss and reset. CreateD3D9GfxDevice loads the runtime, fills the capabilities
 * and calls InitializeD3D9Device, which creates the native device or resets an existing one.
 * Frames run from BeginFrame through EndFrame to PresentFrame, which marks a lost device;
 * HandleInvalidState then releases what a reset discards and tries to recover. All of this shares
 * one file-wide state, so there is a single native device per process. Before a reset, surfaces
 * and dynamic resources must be released, and afterwards the surfaces are built again from their
 * recorded sizes.
 */
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "External/D3D9/D3D9.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Runtime.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Utils.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
constexpr int kRendererD3D9 = 1;

// ReleaseSurface clears only the pointer. Size and sample count survive, because
// CreateBackBufferSurfaces needs them to rebuild after a reset.
struct SurfaceRecord
{
    IDirect3DSurface9* surface = nullptr;
    int width = 0;
    int height = 0;
    int samples = 1;
};

struct ModuleState
{
    IDirect3DDevice9* device = nullptr;
    HWND deviceWindow = nullptr;
    D3DDISPLAYMODE desktopMode = {};
    D3DPRESENT_PARAMETERS presentParams = {};
    bool currentWindowed = true;
    // Set when the rendering size differs from the window's back buffer. Then colorSurface is a
    // separate target and windowSurface the swap chain's buffer; otherwise colorSurface is the
    // swap chain's buffer and windowSurface stays null.
    bool offscreenBackBuffer = false;
    // Describes, with boundDepthFormat, the depth surface now in use; Clear reads both to decide
    // which flags it may pass.
    bool depthBound = true;
    D3DFORMAT boundDepthFormat = D3DFMT_D16;
    SurfaceRecord windowSurface, colorSurface, resolveSurface, depthSurface;
    // Destination edges in the window's buffer, used by PresentFrame only once presentRectSet is
    // true.
    RECT presentRect = {0, 0, 0, 0};
    bool presentRectSet = false;
    // The anti-aliasing the device was last set up with, for the displays'
    // swap chains.
    int antiAliasing = 0;
};
ModuleState s_State;
GfxDeviceD3D9* s_Running = nullptr;
// Only the first s_ResetCallbackCount entries are valid, and they are called in the order of
// registration.
void (*s_ResetCallbacks[32])() = {};
int s_ResetCallbackCount = 0;

// The event codes follow the device's life: 0 after creation, 1 before destruction, 2 before a
// reset and 3 after it. The hook is optional.
void PluginEvent(int eventType)
{
    if (const auto event = GetGfxDeviceHooks().pluginDeviceEvent)
        event(s_State.device, kRendererD3D9, eventType);
}

void ReleaseSurface(SurfaceRecord& record)
{
    if (record.surface != nullptr)
        record.surface->Release();
    record.surface = nullptr;
}

// Resolve, colour, window, depth.
void ReleaseBackBufferSurfaces()
{
    ReleaseSurface(s_State.resolveSurface);
    ReleaseSurface(s_State.colorSurface);
    ReleaseSurface(s_State.windowSurface);
    ReleaseSurface(s_State.depthSurface);
}

// Needs the sizes and sample counts in the records and all surface pointers released beforehand,
// since it overwrites them. It runs after device creation and after each successful reset.
void CreateBackBufferSurfaces()
{
    IDirect3DDevice9* device = s_State.device;
    SurfaceRecord& first = s_State.offscreenBackBuffer ? s_State.windowSurface : s_State.colorSurface;
    // GetRenderTarget adds a reference, which ReleaseSurface later drops.
    device->GetRenderTarget(0, &first.surface);
    if (s_State.offscreenBackBuffer)
    {
        SurfaceRecord& color = s_State.colorSurface;
        const D3DMULTISAMPLE_TYPE type = GetD3DMultiSampleType(color.samples);
        if (FAILED(device->CreateRenderTarget(UINT(color.width), UINT(color.height), D3DFMT_A8R8G8B8, type, 0, FALSE, &color.surface,
                                              nullptr)))
            color.surface = nullptr;
        // A multisampled colour surface gets a single-sample twin of the same size, so
        // PresentFrame can resolve first and scale afterwards.
        if (color.surface != nullptr && color.samples > 1)
        {
            SurfaceRecord& resolve = s_State.resolveSurface;
            resolve.width = color.width;
            resolve.height = color.height;
            resolve.samples = 1;
            if (FAILED(device->CreateRenderTarget(UINT(resolve.width), UINT(resolve.height), D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                  &resolve.surface, nullptr)))
                resolve.surface = nullptr;
        }
    }
    if (s_State.colorSurface.surface == nullptr)
    {
        ErrorString("Failed to create D3D backbuffer");
        return;
    }
    // The depth surface takes its size and multisampling from the colour surface itself, because
    // Direct3D needs the two to match when they are bound together.
    D3DSURFACE_DESC desc{};
    s_State.colorSurface.surface->GetDesc(&desc);
    IDirect3DSurface9* depth = nullptr;
    if (SUCCEEDED(device->CreateDepthStencilSurface(desc.Width, desc.Height, s_State.boundDepthFormat, desc.MultiSampleType,
                                                    desc.MultiSampleQuality, TRUE, &depth, nullptr)))
    {
        s_State.depthSurface.surface = depth;
        s_State.depthSurface.width = int(desc.Width);
        s_State.depthSurface.height = int(desc.Height);
    }
    // A failed depth surface is not fatal: null is bound below, and Clear drops its depth and
    // stencil flags.
    s_State.depthBound = depth != nullptr;
    device->SetRenderTarget(0, s_State.colorSurface.surface);
    device->SetDepthStencilSurface(s_State.depthSurface.surface);
    // Depth testing starts switched off when the device has no automatic depth surface, as is the
    // case here, so it is turned on explicitly.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
}

// Dynamic resources of the real device, taken from the render thread's
// ownership when called elsewhere.
void ReleaseDynamicResourcesForReset(GfxDeviceD3D9& device)
{
    // Null unless this is the real device; only then is thread ownership taken around the release
    // and handed back.
    GfxDevice* global = GetRealGfxDevice() == &device ? &device : nullptr;
    if (global != nullptr)
        global->AcquireThreadOwnership();
    device.ResetDynamicResources();
    if (global != nullptr)
        global->ReleaseThreadOwnership();
}
} // namespace

GfxDeviceD3D9* GfxDeviceD3D9::GetRunning() { return s_Running; }

// Runs before any native device exists; InitializeD3D9Device makes one afterwards. The back buffer
// handles count as the active targets from the start.
GfxDeviceD3D9::GfxDeviceD3D9()
{
    InvalidateState();
    m_Renderer = static_cast<GfxDeviceRenderer>(kRendererD3D9);
    m_IsThreadable = true;
    // Lets one presented frame stay unfinished on the GPU before LimitBufferedFrames waits.
    m_MaxBufferedFrames = 1;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_ActiveColor[0] = m_BackBufferColor;
    m_ActiveDepth = m_BackBufferDepth;
    s_Running = this;
}

// The order matters: the plugin event needs a live device, everything holding native resources
// goes before DestroyD3D9Device, and the runtime is unloaded last.
GfxDeviceD3D9::~GfxDeviceD3D9()
{
    DestroyD3D9Displays();
    PluginEvent(1);
    CleanupSharedBuffers();
    ReleaseFrameQueries();
    DestroyDynamicVBO();
    m_Declarations.Clear();
    ForgetD3D9RenderSurfaces();
    DestroyD3D9Device();
    UnloadD3D9();
    s_Running = nullptr;
}

void* GfxDeviceD3D9::GetNativeGfxDevice() { return s_State.device; }

void GfxDeviceD3D9::AcquireThreadOwnership() { D3D9LayerAcquireThread(s_State.device); }

void GfxDeviceD3D9::ReleaseThreadOwnership() { D3D9LayerReleaseThread(s_State.device); }

// Opens no scene on a lost or missing device. EndFrame checks m_InScene, so it does not end a
// scene that never began.
void GfxDeviceD3D9::BeginFrame()
{
    if (m_DeviceLost || s_State.device == nullptr)
        return;
    s_State.device->BeginScene();
    m_InScene = true;
    m_InsideFrame = true;
}

void GfxDeviceD3D9::EndFrame()
{
    // Cleared even when no scene was opened, so the frame state cannot stay set after a skipped
    // BeginFrame.
    m_InsideFrame = false;
    if (!m_InScene)
        return;
    s_State.device->EndScene();
    m_InScene = false;
}

void GfxDeviceD3D9::PresentFrame()
{
    if (m_DeviceLost || s_State.device == nullptr)
        return;
    PresentD3D9Displays();
    // Checked again because presenting the other displays may have found the device lost.
    if (m_DeviceLost)
        return;
    IDirect3DDevice9* device = s_State.device;
    // Both surfaces exist only with a separate colour surface; otherwise rendering already went
    // into the swap chain's buffer and there is nothing to copy.
    if (s_State.colorSurface.surface != nullptr && s_State.windowSurface.surface != nullptr)
    {
        IDirect3DSurface9* source = s_State.colorSurface.surface;
        if (s_State.colorSurface.samples >= 2 && s_State.resolveSurface.surface != nullptr)
        {
            // Source and resolve surface are the same size, so point filtering loses nothing. The
            // scaling is left to the linear copy into the window.
            device->StretchRect(source, nullptr, s_State.resolveSurface.surface, nullptr, D3DTEXF_POINT);
            source = s_State.resolveSurface.surface;
        }
        RECT dest = s_State.presentRect;
        if (!s_State.presentRectSet)
            dest = {0, 0, LONG(s_State.presentParams.BackBufferWidth), LONG(s_State.presentParams.BackBufferHeight)};
        device->StretchRect(source, nullptr, s_State.windowSurface.surface, &dest, D3DTEXF_LINEAR);
    }
    const HRESULT hr = device->Present(nullptr, nullptr, nullptr, nullptr);
    LimitBufferedFrames();
    // Only marks the loss. Later frames are skipped until HandleInvalidState has brought the
    // device back.
    if (hr == D3DERR_DEVICELOST || hr == D3DERR_DRIVERINTERNALERROR)
        m_DeviceLost = true;
}

// Puts an event query after each present and waits until no more than the limit are outstanding.
// With a limit of 1, the second present waits for the first frame; 0 waits for the frame just
// presented, and a negative limit turns the wait off.
void GfxDeviceD3D9::LimitBufferedFrames()
{
    const int limit = m_MaxBufferedFrames;
    if (limit < 0)
        return;
    IDirect3DQuery9* query = nullptr;
    if (SUCCEEDED(s_State.device->CreateQuery(D3DQUERYTYPE_EVENT, &query)) && query != nullptr)
    {
        // Only issued queries join the list, as one that was never issued marks no frame to wait
        // for.
        if (SUCCEEDED(query->Issue(D3DISSUE_END)))
            m_FrameQueries.push_back(query);
        else
            query->Release();
    }
    while (int(m_FrameQueries.size()) > limit)
    {
        IDirect3DQuery9* oldest = m_FrameQueries.front();
        // S_FALSE means the GPU has not got there yet; any other result, errors included, ends the
        // wait. After 1000 sleeps of a millisecond the query is dropped anyway, so a stalled GPU
        // cannot block the thread for good.
        for (int wait = 0; wait < 1000 && oldest->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        oldest->Release();
        m_FrameQueries.erase(m_FrameQueries.begin());
    }
}

// Drops the queries without waiting for them, which suits a reset or shutdown, where their frames
// no longer matter.
void GfxDeviceD3D9::ReleaseFrameQueries()
{
    for (IDirect3DQuery9* query : m_FrameQueries)
        query->Release();
    m_FrameQueries.clear();
}

// Returns false once 32 callbacks are registered. Duplicates are not filtered: a callback added
// twice runs twice and must be removed twice.
bool GfxDeviceD3D9::RegisterDynamicResourceReset(void (*callback)())
{
    if (s_ResetCallbackCount >= 32)
        return false;
    s_ResetCallbacks[s_ResetCallbackCount++] = callback;
    return true;
}

void GfxDeviceD3D9::UnregisterDynamicResourceReset(void (*callback)())
{
    for (int i = 0; i < s_ResetCallbackCount; ++i)
        if (s_ResetCallbacks[i] == callback)
        {
            // Moves the later entries down one place, keeping their order. The copy runs forwards
            // to a lower address, so the overlap does no harm.
            std::copy(s_ResetCallbacks + i + 1, s_ResetCallbacks + s_ResetCallbackCount, s_ResetCallbacks + i);
            --s_ResetCallbackCount;
            return;
        }
}

// A recovery that needs a reset comes through here twice, once from HandleInvalidState and once
// from ReleaseDynamicResourcesForReset, so each callback must cope with having nothing left to
// release.
void GfxDeviceD3D9::ResetDynamicResources()
{
    for (int i = 0; i < s_ResetCallbackCount; ++i)
        s_ResetCallbacks[i]();
    DestroyDynamicVBO();
    ReleaseFrameQueries();
    // Dynamic and streaming buffers live in memory a reset discards.
    ReleaseBuffersForReset();
    CleanupSharedBuffers();
}

// The buffer is registered with the base device as well as allocated, so it has to be freed
// through DeleteIndexBuffer, which undoes both.
IndexBuffer* GfxDeviceD3D9::CreateIndexBuffer()
{
    IndexBuffer* buffer = VELKA_NEW(D3D9IndexBuffer, kMemGfxDevice)();
    RegisterIndexBuffer(buffer);
    return buffer;
}

// Without a buffer or a native device the update is dropped. The cast relies on the buffer having
// come from this device's CreateIndexBuffer.
void GfxDeviceD3D9::UpdateIndexBuffer(IndexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t)
{
    if (buffer != nullptr && s_State.device != nullptr)
        UpdateD3D9IndexBuffer(s_State.device, *static_cast<D3D9IndexBuffer*>(buffer), mode, usage, size, data, &GetFrameStats());
}

// A null buffer gives a null pointer, so the caller must check the result before writing through
// it.
void* GfxDeviceD3D9::BeginIndexBufferWrite(IndexBuffer* buffer, int offset, int size)
{
    return buffer != nullptr ? BeginD3D9IndexBufferWrite(*static_cast<D3D9IndexBuffer*>(buffer), offset, size, &GetFrameStats()) : nullptr;
}

void GfxDeviceD3D9::EndIndexBufferWrite(IndexBuffer* buffer, int)
{
    if (buffer != nullptr)
        EndD3D9IndexBufferWrite(*static_cast<D3D9IndexBuffer*>(buffer));
}

void GfxDeviceD3D9::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistered before it is freed, or the base device would keep a pointer to dead memory.
    UnregisterBuffer(buffer);
    VELKA_DELETE(static_cast<D3D9IndexBuffer*>(buffer), kMemGfxDevice);
}

// Registered like an index buffer, and to be freed through DeleteVertexBuffer for the same reason.
VertexBuffer* GfxDeviceD3D9::CreateVertexBuffer()
{
    VertexBuffer* buffer = VELKA_NEW(D3D9VertexBuffer, kMemGfxDevice)();
    RegisterVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceD3D9::UpdateVertexBuffer(VertexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t)
{
    if (buffer != nullptr && s_State.device != nullptr)
        UpdateD3D9VertexBuffer(s_State.device, *static_cast<D3D9VertexBuffer*>(buffer), mode, usage, size, data, &GetFrameStats());
}

void* GfxDeviceD3D9::BeginVertexBufferWrite(VertexBuffer* buffer, int offset, int size)
{
    return buffer != nullptr ? BeginD3D9VertexBufferWrite(*static_cast<D3D9VertexBuffer*>(buffer), offset, size, &GetFrameStats())
                             : nullptr;
}

void GfxDeviceD3D9::EndVertexBufferWrite(VertexBuffer* buffer, int)
{
    if (buffer != nullptr)
        EndD3D9VertexBufferWrite(*static_cast<D3D9VertexBuffer*>(buffer));
}

void GfxDeviceD3D9::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Must come before the delete, as the registration refers to the object.
    UnregisterBuffer(buffer);
    VELKA_DELETE(static_cast<D3D9VertexBuffer*>(buffer), kMemGfxDevice);
}

VertexDeclaration* GfxDeviceD3D9::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    // Handed over on each call, because the native device is created only after this object and
    // its declaration cache.
    m_Declarations.device = s_State.device;
    return m_Declarations.GetVertexDecl(layout);
}

// Releases everything that would block a reset, then tries to recover. The state cache is
// invalidated whatever the result, since a reset puts the native states back to their defaults.
// False means the device is not usable yet and the call has to be repeated later.
bool GfxDeviceD3D9::HandleInvalidState()
{
    // Only the main thread reloads the render textures; on other threads this step is skipped.
    if (Thread::CurrentThreadIsMainThread())
        ReloadGfxResources(kReleaseRenderTextures);
    ResetDynamicResources();
    const bool result = HandleD3DDeviceLost(*this);
    InvalidateState();
    return result;
}

void GfxDeviceD3D9::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    IDirect3DDevice9* device = s_State.device;
    if (device == nullptr || m_DeviceLost)
        return;
    // Direct3D rejects the whole clear when it names a surface that is not bound, so flags for
    // absent depth or colour are removed instead of passed on.
    if (!s_State.depthBound)
        clearFlags &= ~uint32_t(kGfxClearDepth | kGfxClearStencil);
    if (!ActiveTargetHasColor())
        clearFlags &= ~uint32_t(kGfxClearColor);
    DWORD flags = 0;
    if (clearFlags & kGfxClearColor)
        flags |= D3DCLEAR_TARGET;
    if (clearFlags & kGfxClearDepth)
        flags |= D3DCLEAR_ZBUFFER;
    // A format without stencil bits would make the call fail in the same way.
    if ((clearFlags & kGfxClearStencil) && GetStencilBits(s_State.boundDepthFormat) > 0)
        flags |= D3DCLEAR_STENCIL;
    // Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
    auto toByte = [](float v) { return DWORD(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    // The input is red, green, blue, alpha, while D3DCOLOR keeps alpha in the top byte: opaque red
    // becomes 0xFFFF0000.
    const D3DCOLOR packed = (toByte(color[3]) << 24) | (toByte(color[0]) << 16) | (toByte(color[1]) << 8) | toByte(color[2]);
    if (flags != 0)
        device->Clear(0, nullptr, flags, packed, depth, DWORD(stencil));
}

D3D9VideoMemory QueryD3D9VideoMemory(UINT adapter)
{
    uint64_t bytes = 0;
    // The integer division drops any part of a megabyte: 100000000 bytes are reported as 95.
    if (D3D9LayerAdapterVideoMemory(adapter, &bytes))
        return {float(bytes / (1024 * 1024)), "EGL"};
    // No source knows the size: the same figure the GL devices fall back to.
    return {64.0f, "fallback"};
}

// Returns null on failure, after undoing the steps already taken. The capabilities are filled
// before the device is initialised, because InitializeD3D9Device reads them to choose its creation
// flags.
GfxDevice* CreateD3D9GfxDevice(bool forceReference, const D3D9DeviceWindow& window)
{
    if (!LoadD3D9(forceReference ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL))
    {
        UnloadD3D9();
        return nullptr;
    }
    D3D9RuntimeState& runtime = GetD3D9RuntimeState();
    D3D9VideoMemory memory = QueryD3D9VideoMemory(runtime.adapterIndex);
    if (!FillD3D9GraphicsCaps(gGraphicsCaps, gD3D9Caps, runtime.direct3D, runtime.adapterIndex, runtime.deviceType, GetD3D9AdapterFormat(),
                              memory))
    {
        UnloadD3D9();
        return nullptr;
    }
    GfxDeviceD3D9* device = VELKA_NEW_ALIGNED(GfxDeviceD3D9, kMemGfxDevice, 16)();
    D3D9SurfaceBytes bytes;
    // Back buffer and rendering size are the same here, so the device starts windowed, without a
    // separate colour surface, anti-aliasing or vertical sync.
    if (!InitializeD3D9Device(*device, window.window, window.width, window.height, window.width, window.height, 0, false, 0, 0, bytes))
    {
        // The destructor also unloads the runtime, so this path has no UnloadD3D9 call of its own.
        VELKA_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }
    else
        device->InvalidateState(); // the native device's first states are the cache's
    PluginEvent(0);
    return device;
}

// Creates the native device on the first call and resets it on later ones. True can also mean that
// the reset found the device lost: the settings are then recorded but no surfaces exist until
// ResetD3DDevice succeeds. False means no display mode, no device or a failed reset.
bool InitializeD3D9Device(GfxDeviceD3D9& gfx, HWND window, int backBufferWidth, int backBufferHeight, int renderWidth, int renderHeight,
                          int refreshRate, bool fullscreen, int vsyncCount, int antiAliasing, D3D9SurfaceBytes& bytes)
{
    bytes = D3D9SurfaceBytes();
    renderWidth = std::max(renderWidth, 1);
    renderHeight = std::max(renderHeight, 1);
    D3D9RuntimeState& runtime = GetD3D9RuntimeState();
    IDirect3D9* direct3D = runtime.direct3D;
    if (direct3D == nullptr || runtime.enumeration == nullptr)
        return false;
    // Read only while windowed, because in fullscreen the adapter would report the fullscreen mode
    // instead of the desktop's.
    if (s_State.currentWindowed)
    {
        D3DDISPLAYMODE mode{};
        const HRESULT hr = direct3D->GetAdapterDisplayMode(runtime.adapterIndex, &mode);
        if (FAILED(hr))
        {
            printf_console("d3d initialize: failed to get adapter display mode [%s]\n", GetD3D9ErrorString(hr));
            return false;
        }
        s_State.desktopMode = mode;
    }
    D3DPRESENT_PARAMETERS& params = s_State.presentParams;
    params = {};
    params.BackBufferWidth = UINT(backBufferWidth);
    params.BackBufferHeight = UINT(backBufferHeight);
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = fullscreen ? FALSE : TRUE;
    // CreateBackBufferSurfaces makes the depth surface itself; AutoDepthStencilFormat below serves
    // only to carry the chosen format.
    params.EnableAutoDepthStencil = FALSE;
    // Direct3D accepts only 0 as the refresh rate of a windowed device.
    params.FullScreen_RefreshRateInHz = fullscreen ? UINT(refreshRate) : 0;
    s_State.depthBound = true;
    if (fullscreen && gGraphicsCaps.disableFullScreenAntiAliasing)
        antiAliasing = 1;
    // Rendering 1280 by 720 into a 1920 by 1080 back buffer needs a separate colour surface. The
    // multisampling then belongs to that surface, and the swap chain is asked for a single sample.
    s_State.offscreenBackBuffer = backBufferWidth != renderWidth || backBufferHeight != renderHeight;
    s_State.antiAliasing = antiAliasing;
    const int swapChainAntiAliasing = s_State.offscreenBackBuffer ? 1 : antiAliasing;
    runtime.enumeration->ChoosePresentParameters(renderWidth, renderHeight, s_State.desktopMode.Format, !fullscreen, vsyncCount,
                                                 swapChainAntiAliasing, params);
    bytes.color = GetD3DFormatBits(params.BackBufferFormat) / 8;
    bytes.desktop = GetD3DFormatBits(s_State.desktopMode.Format) / 8;
    bytes.depth = GetD3DFormatBits(params.AutoDepthStencilFormat) / 8;
    // The type equals the sample count except for the nonmaskable one, whose value is no count, so
    // the quality level is reported instead.
    bytes.samples = params.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE ? int(params.MultiSampleQuality) : int(params.MultiSampleType);
    s_State.boundDepthFormat = params.AutoDepthStencilFormat;
    const int depthBits = GetD3DFormatBits(params.AutoDepthStencilFormat);
    // D24S8 counts as 32 bits and gives kind 2, D16 gives 1, and any other depth gives 0.
    gfx.SetBackBufferDepthKind(depthBits == 16 ? 1 : depthBits == 32 ? 2 : 0);

    bool lostDuringReset = false;
    if (s_State.device == nullptr)
    {
        UINT adapter = runtime.adapterIndex;
        D3DDEVTYPE type = runtime.deviceType;
        D3DADAPTER_IDENTIFIER9 identifier{};
        const UINT last = direct3D->GetAdapterCount() - 1;
        // If the last adapter's description contains this text, the device is created there with
        // the reference type. The runtime state is left alone, so the fatal error below still
        // depends on whether the reference device was requested.
        if (SUCCEEDED(direct3D->GetAdapterIdentifier(last, 0, &identifier)) && strstr(identifier.Description, "PerfHUD") != nullptr)
        {
            adapter = last;
            type = D3DDEVTYPE_REF;
        }
        const D3DCAPS9& caps = gD3D9Caps.caps;
        // Hardware vertex processing needs both vertex shaders 1.1 and hardware transform and
        // lighting; if either is missing, vertices are processed in software.
        DWORD flags = caps.VertexShaderVersion >= D3DVS_VERSION(1, 1) && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                          ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                          : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        // When callers go through a device other than the real one, native calls can come from
        // different threads, so Direct3D has to do its own locking.
        if (GetRealGfxDevice() != nullptr && GetRealGfxDevice() != &GetGfxDevice())
            flags |= D3DCREATE_MULTITHREADED;
        // Without this flag Direct3D 9 switches the calling thread's FPU to single precision,
        // which would change the results of double arithmetic elsewhere.
        flags |= D3DCREATE_FPU_PRESERVE;
        const HRESULT hr = direct3D->CreateDevice(adapter, type, window, flags, &params, &s_State.device);
        if (FAILED(hr))
        {
            s_State.device = nullptr;
            printf_console("d3d: creation params: flags=%x swap=%i vsync=%x w=%i h=%i fmt=%i bbcount=%i dsformat=%i pflags=%x\n",
                           unsigned(flags), int(params.SwapEffect), unsigned(params.PresentationInterval), int(params.BackBufferWidth),
                           int(params.BackBufferHeight), int(params.BackBufferFormat), int(params.BackBufferCount),
                           int(params.AutoDepthStencilFormat), unsigned(params.Flags));
            printf_console("d3d: failed to create device [%s]\n", GetD3D9ErrorString(hr));
            if (runtime.deviceType == D3DDEVTYPE_REF)
            {
                // Asked for by name, so no other device may stand in for it.
                AddErrorMessage(
                    "Reference Rasterizer was requested but is not available.\nPlease make sure you have DirectX SDK installed.");
                VELKA_FATAL("REFRAST not available");
            }
            return false;
        }
        s_State.currentWindowed = params.Windowed != FALSE;
        // A null output pointer only asks whether the query type exists. Both are needed, as
        // timestamps mean nothing without their frequency.
        gGraphicsCaps.hasTimerQuery = s_State.device->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, nullptr) != D3DERR_NOTAVAILABLE &&
                                      s_State.device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, nullptr) != D3DERR_NOTAVAILABLE;
    }
    else
    {
        // A scene must not stay open across a reset. It is closed here and opened again below only
        // if the device survived.
        const bool wasInScene = gfx.IsInScene();
        if (wasInScene)
        {
            s_State.device->EndScene();
            gfx.SetInScene(false);
        }
        ReleaseBackBufferSurfaces();
        // The displays' swap chains would keep the reset from happening.
        gfx.ReleaseD3D9DisplaySwapChains();
        PluginEvent(2);
        // Reset may write into its argument, so it gets a copy and presentParams keeps the
        // requested values for a later ResetD3DDevice.
        D3DPRESENT_PARAMETERS copy = params;
        const HRESULT hr = s_State.device->Reset(&copy);
        if (FAILED(hr))
        {
            // A lost device is not a failure here: it is flagged, and setup continues so that the
            // sizes below are recorded for the recovery.
            if (hr != D3DERR_DEVICELOST)
            {
                ErrorString(Format("D3D device reset failed [%s]", GetD3D9ErrorString(hr)).c_str());
                return false;
            }
            gfx.SetDeviceLost(true);
            lostDuringReset = true;
        }
        PluginEvent(3);
        s_State.currentWindowed = copy.Windowed != FALSE;
        // Tests the device's own flag rather than this reset's result, so a loss noted earlier
        // also holds the swap chains back.
        if (!gfx.IsDeviceLost())
            gfx.RecreateD3D9DisplaySwapChains();
        if (wasInScene && !gfx.IsDeviceLost())
        {
            s_State.device->BeginScene();
            gfx.SetInScene(true);
        }
    }
    s_State.deviceWindow = window;
    // Without a separate colour surface this is the same record as colorSurface, and the two sizes
    // written below are then equal.
    SurfaceRecord& windowRecord = s_State.offscreenBackBuffer ? s_State.windowSurface : s_State.colorSurface;
    windowRecord.width = backBufferWidth;
    windowRecord.height = backBufferHeight;
    s_State.colorSurface.width = renderWidth;
    s_State.colorSurface.height = renderHeight;
    // Anti-aliasing may be passed as 0, but a surface has at least one sample.
    s_State.colorSurface.samples = std::max(antiAliasing, 1);
    if (!lostDuringReset)
        CreateBackBufferSurfaces();
    // Clears the separate colour surface and stretches it over the window's buffer, so neither
    // holds undefined contents before the first frame.
    if (s_State.offscreenBackBuffer && !lostDuringReset && s_State.colorSurface.surface != nullptr &&
        s_State.windowSurface.surface != nullptr)
    {
        s_State.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        s_State.device->StretchRect(s_State.colorSurface.surface, nullptr, s_State.windowSurface.surface, nullptr, D3DTEXF_LINEAR);
    }
    return true;
}

// Resets with the stored parameters. Surfaces in default memory must be released first or the
// reset fails; dynamic buffers are the caller's task, which HandleD3DDeviceLost does beforehand.
// On failure the surfaces stay released, and the next attempt repeats the whole sequence.
bool ResetD3DDevice(GfxDeviceD3D9& gfx)
{
    printf_console("ResetD3DDevice\n");
    // The back buffer is bound while the render surfaces go.
    if (s_State.colorSurface.surface != nullptr)
        s_State.device->SetRenderTarget(0, s_State.colorSurface.surface);
    s_State.device->SetDepthStencilSurface(s_State.depthSurface.surface);
    gfx.ForgetActiveRenderTargets();
    gfx.ReleaseD3D9DisplaySwapChains();
    ReleaseD3D9RenderSurfacesForReset();
    ReleaseBackBufferSurfaces();
    printf_console("dev->Reset\n");
    PluginEvent(2);
    D3DPRESENT_PARAMETERS copy = s_State.presentParams;
    const HRESULT hr = s_State.device->Reset(&copy);
    // Losing the device again only sets the flag, so a later attempt can follow; other failures
    // are logged as errors.
    if (hr == D3DERR_DEVICELOST)
    {
        printf_console("set device to lost\n");
        gfx.SetDeviceLost(true);
        return false;
    }
    if (FAILED(hr))
    {
        ErrorString(Format("D3D device reset failed [%s]", GetD3D9ErrorString(hr)).c_str());
        return false;
    }
    PluginEvent(3);
    // The back buffer comes first, so a valid colour and depth surface are bound before the render
    // surfaces are made again.
    CreateBackBufferSurfaces();
    RecreateD3D9RenderSurfacesAfterReset();
    gfx.RecreateD3D9DisplaySwapChains();
    // The remembered targets belong to the time before the reset, so they are dropped once more
    // now that new surfaces exist.
    gfx.ForgetActiveRenderTargets();
    s_State.currentWindowed = copy.Windowed != FALSE;
    // Lost here means lost by this reset: the flag the present set before it
    // stands until the caller clears it.
    return true;
}

// Acts on what the device reports: still lost returns false, ready for a reset does the full
// release and reset, and success goes straight to the end. False leaves the lost flag as it is, so
// the caller can try again.
bool HandleD3DDeviceLost(GfxDeviceD3D9& gfx)
{
    printf_console("HandleD3DDeviceLost\n");
    const HRESULT hr = s_State.device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST)
    {
        printf_console("  HandleD3DDeviceLost: still lost\n");
        return false;
    }
    if (hr == D3DERR_DEVICENOTRESET)
    {
        printf_console("  HandleD3DDeviceLost: needs reset, doing it\n");
        gfx.ReleaseD3D9DisplaySwapChains();
        printf_console("FullResetD3DDevice\n");
        ReleaseDynamicResourcesForReset(gfx);
        if (!ResetD3DDevice(gfx))
            return false;
        gfx.SetDeviceLost(false);
    }
    else if (FAILED(hr))
        return false;
    printf_console("D3Dwindow device not lost anymore\n");
    // Also reached when no reset was needed. After a reset it is the second such call, so
    // recreating swap chains that already exist must do no harm.
    gfx.RecreateD3D9DisplaySwapChains();
    gfx.SetDeviceLost(false);
    return true;
}

// Releases the surfaces before the device they belong to. A second call finds no device and only
// resets the flags, so calling it again is harmless.
void DestroyD3D9Device()
{
    if (s_State.deviceWindow != nullptr && s_State.device != nullptr)
    {
        ReleaseBackBufferSurfaces();
        s_State.device->Release();
        s_State.device = nullptr;
        s_State.deviceWindow = nullptr;
    }
    s_State.currentWindowed = true;
    s_State.presentRectSet = false;
}

IDirect3DDevice9* GetD3DDevice() { return s_State.device; }

bool D3D9DepthSurfaceBound() { return s_State.depthBound; }

// Has to be called whenever another depth surface is bound, or Clear would choose its flags for
// the previous one.
void SetD3D9BoundDepthSurface(bool bound, D3DFORMAT format)
{
    s_State.depthBound = bound;
    s_State.boundDepthFormat = format;
}

// The rendering height, not the window's: ToTargetRect flips rectangles within the colour surface,
// which can differ in size.
int GetD3D9BackBufferHeight() { return s_State.colorSurface.height; }

// Converts a size to edges: x 100 with width 800 gives a right edge of 900. The rectangle stays in
// force until DestroyD3D9Device.
void SetD3D9PresentRect(int x, int y, int width, int height)
{
    s_State.presentRect = {LONG(x), LONG(y), LONG(x + width), LONG(y + height)};
    s_State.presentRectSet = true;
}

// The pointers are borrowed, without an added reference, and go stale at the next reset or
// reinitialisation. The window surface is null unless a separate colour surface is in use.
D3D9BackBufferSurfaces GetD3D9BackBufferSurfaces()
{
    return {s_State.windowSurface.surface, s_State.colorSurface.surface, s_State.resolveSurface.surface, s_State.depthSurface.surface,
            s_State.offscreenBackBuffer};
}

// Refers to the live parameters, which InitializeD3D9Device overwrites; copy them to keep a set.
const D3DPRESENT_PARAMETERS& GetD3D9PresentParameters() { return s_State.presentParams; }

// The count the device was set up with, even where the main swap chain itself was reduced to one
// sample.
int GetD3D9QualityAntiAliasing() { return s_State.antiAliasing; }
