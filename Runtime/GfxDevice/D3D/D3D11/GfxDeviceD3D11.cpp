/*
 * Runs the device's frame: it builds and tears down the device, creates and destroys render
 * surfaces, binds and clears targets, and presents. Target changes go through
 * D3D11SetRenderTargets, which skips a bind that matches the active state, turns the back-buffer
 * placeholders into real surfaces and then records the result. The m_Active members keep the
 * pointers the caller passed, placeholders included, while m_RealBackBufferColor and
 * m_RealBackBufferDepth hold what those stood for at the last back-buffer bind; Clear reads both.
 * Random-write targets are only noted by their setters and reach the context with the next bind
 * that is carried out. Presenting optionally copies the back buffers to the swap chain, presents,
 * and then holds the CPU back by event queries.
 */
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InputSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceInit.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
// Serves both as the device's renderer id and as the id handed to plug-ins with device events, so
// the two agree.
constexpr int kRendererD3D11 = 2;
// Set at the end of the constructor and cleared in the destructor; it does not own the device.
GfxDeviceD3D11* g_RunningDevice = nullptr;

// When true, PresentFrame presents with sync interval 0 and skips the buffered-frame limit, since
// the VR device does the pacing.
bool VRPresents()
{
    IVRDevice* vr = GetIVRDevice();
    return vr != nullptr && vr->OwnsFramePacing();
}
} // namespace

// The order matters: the constructor passes the device and context to its members and reads
// feature level and logic-op support from gGraphicsCaps, so both must be ready before it runs.
// Returns null, with no device object allocated, when the Direct3D device cannot be made.
GfxDeviceD3D11* CreateGfxDeviceD3D11Object()
{
    if (!CreateD3D11DeviceAndContext())
        return nullptr;
    FillD3D11GraphicsCaps(gGraphicsCaps);
    return VELKA_NEW_ALIGNED(GfxDeviceD3D11, kMemGfxDevice, 16)();
}

GfxDeviceD3D11* GfxDeviceD3D11::GetRunning() { return g_RunningDevice; }

// Expects the global Direct3D device, context and caps to be in place; use
// CreateGfxDeviceD3D11Object, which sets them up first.
GfxDeviceD3D11::GfxDeviceD3D11()
{
    m_ConstantBuffers.SetDevice(GetD3D11Device(), GetD3D11Context());
    m_States.SetDevice(GetD3D11Device(), GetD3D11Device1(), gGraphicsCaps.d3d11.featureLevel >= 3, gGraphicsCaps.hasBlendLogicOps);
    InvalidateState();
    m_Renderer = static_cast<GfxDeviceRenderer>(kRendererD3D11);
    m_IsThreadable = true;
    m_MaxBufferedFrames = 1;
    m_DefaultDepthFormat = static_cast<DepthBufferFormat>(2);
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_UserBackfaceMode = false;
    m_GPUCount = GetD3D11GPUCountFromCommandLine();
    m_CurrentGPUIndex = 0;

    // The backBuffer flag is what D3D11SetRenderTargets tests to start resolving placeholders. The
    // depth one must have colorSurface off, because that flag decides which concrete type a
    // surface is cast to.
    m_ColorPlaceholder.backBuffer = true;
    m_DepthPlaceholder.backBuffer = true;
    m_DepthPlaceholder.colorSurface = false;
    m_BackBufferColor = &m_ColorPlaceholder;
    m_BackBufferDepth = &m_DepthPlaceholder;

    // Published before the plug-in event, so a callback that asks for the running device already
    // gets this one.
    g_RunningDevice = this;
    if (const auto event = GetGfxDeviceHooks().pluginDeviceEvent)
        event(GetD3D11Device(), kRendererD3D11, 0);
}

// Tears down in dependency order: plug-ins hear of it while the device still exists, and the
// device's own objects, caches and texture records go before ReleaseD3D11Objects.
GfxDeviceD3D11::~GfxDeviceD3D11()
{
    if (const auto event = GetGfxDeviceHooks().pluginDeviceEvent)
        event(GetD3D11Device(), kRendererD3D11, 1);
    for (ID3D11Query* query : m_FrameQueries)
        query->Release();
    m_FrameQueries.clear();
    WaitOnGeometryJobs();
    CleanupSharedBuffers();
    DestroyDisplays();
    // The active surfaces are plain pointers without ownership, so they are dropped here rather
    // than released.
    m_ActiveColorCount = 0;
    m_ActiveDepth = nullptr;
    g_RunningDevice = nullptr;
    m_ConstantBuffers.ReleaseAll();
    ReleaseD3D11Object(m_BlitVertexShader);
    ReleaseD3D11Object(m_BlitPixelShader);
    m_ResolveTextures.ReleaseAll();
    m_TilePools.ReleaseAll();
    m_Skinning.ReleaseAll();
    m_States.ReleaseAll();
    m_VertexDecls.Clear();
    DeleteAllD3D11TextureRecords();
    m_Textures.ReleaseAll();
    ReleaseD3D11InputSignatures();
    ReleaseD3D11Objects();
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
}

// Clears the targets of the last bind, not the ones a caller may be about to set. Colour and
// depth-stencil are independent: with no depth or stencil flag the depth view is left alone, and a
// surface without a matching view is skipped.
void GfxDeviceD3D11::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    if ((clearFlags & kGfxClearColor) != 0)
        for (int i = 0; i < m_ActiveColorCount; ++i)
        {
            RenderSurfaceBase* surface = m_ActiveColors[i];
            // The placeholder has no views of its own; the real surface is null until a back
            // buffer has been bound, and is then skipped below.
            if (surface == &m_ColorPlaceholder)
                surface = m_RealBackBufferColor;
            if (surface == nullptr || !surface->colorSurface)
                continue;
            const D3D11ColorSurface& target = *static_cast<D3D11ColorSurface*>(surface);
            // Only cube maps have a view per face; a face of -1, as PresentFrame passes, becomes
            // 0.
            const int face = target.dimension == kTexDimCube ? std::clamp(m_ActiveFace, 0, 5) : 0;
            // Uses the sRGB mode recorded at the bind rather than the current m_SRGBWrite, so the
            // view cleared is the one that was bound even if the mode has been switched since.
            if (ID3D11RenderTargetView* view = target.FindRTV(D3D11ViewKey(m_ActiveMip, face, !m_ActiveSRGB)))
                context->ClearRenderTargetView(view, color);
        }
    RenderSurfaceBase* depthSurface = m_ActiveDepth == &m_DepthPlaceholder ? m_RealBackBufferDepth : m_ActiveDepth;
    const UINT depthFlags = ((clearFlags & kGfxClearDepth) != 0 ? UINT(D3D11_CLEAR_DEPTH) : 0u) |
                            ((clearFlags & kGfxClearStencil) != 0 ? UINT(D3D11_CLEAR_STENCIL) : 0u);
    // Depth and stencil go in one call. The stencil value keeps its low 8 bits, so 256 would clear
    // to 0.
    if (depthFlags != 0 && depthSurface != nullptr)
        if (ID3D11DepthStencilView* view = static_cast<D3D11DepthSurface*>(depthSurface)->dsv)
            context->ClearDepthStencilView(view, depthFlags, depth, UINT8(stencil));
}

// Both placeholders get the same size, so comparing the colour one is enough to tell whether
// anything changed.
bool GfxDeviceD3D11::SetBackBufferPlaceholderSize(int width, int height)
{
    const bool changed = m_ColorPlaceholder.width != width || m_ColorPlaceholder.height != height;
    m_ColorPlaceholder.width = m_DepthPlaceholder.width = width;
    m_ColorPlaceholder.height = m_DepthPlaceholder.height = height;
    return changed;
}

// Binds colours, depth and any random-write views, and returns true only if a bind was carried
// out. It returns false without a context, or when the request equals the active state and force
// is off. The colors array must hold at least the clamped count of entries, and null entries leave
// their slot empty.
bool GfxDeviceD3D11::D3D11SetRenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mip, int face,
                                           bool force)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return false;
    count = std::clamp(count, 0, kMaxSupportedRenderTargets);
    const bool srgb = m_SRGBWrite;
    // Compares the pointers as passed, so a placeholder equals itself even if the surface behind
    // it has changed. Random-write slots are not compared either; a change in them alone needs
    // force, as in ReapplyRenderTargets.
    if (!force && count == m_ActiveColorCount && srgb == m_ActiveSRGB && depth == m_ActiveDepth && face == m_ActiveFace &&
        mip == m_ActiveMip && std::equal(colors, colors + count, m_ActiveColors))
        return false;

    // Placeholders are replaced in this copy only; the caller's pointers are what gets recorded as
    // active further down.
    RenderSurfaceBase* bound[kMaxSupportedRenderTargets] = {};
    std::copy(colors, colors + count, bound);
    RenderSurfaceBase* boundDepth = depth;
    // Slot 0 alone decides whether this is a back-buffer bind, and a real surface flagged
    // backBuffer counts as well as the placeholder.
    const bool placeholders = count > 0 && bound[0] != nullptr && bound[0]->backBuffer;
    if (placeholders)
    {
        // The placeholders stand for the swap chain's first eye.
        if (bound[0] == &m_ColorPlaceholder)
            bound[0] = GetD3D11BackBufferSurface(0);
        if (boundDepth == &m_DepthPlaceholder)
            boundDepth = GetD3D11BackBufferDepthSurface(0);
    }

    // A texture cannot be read while it is drawn to.
    for (int i = 0; i < count; ++i)
        if (bound[i] != nullptr && bound[i]->textureID != 0)
            UnbindTexture(bound[i]->textureID);
    if (boundDepth != nullptr && boundDepth->textureID != 0)
        UnbindTexture(boundDepth->textureID);

    // A surface without a view for this mip, face and sRGB mode leaves a null in its slot, which
    // binds nothing there.
    ID3D11RenderTargetView* views[kMaxSupportedRenderTargets] = {};
    const int clampedFace = std::clamp(face, 0, 5);
    for (int i = 0; i < count; ++i)
        if (bound[i] != nullptr && bound[i]->colorSurface)
        {
            const D3D11ColorSurface& surface = *static_cast<D3D11ColorSurface*>(bound[i]);
            const int viewFace = surface.dimension == kTexDimCube ? clampedFace : 0;
            views[i] = surface.FindRTV(D3D11ViewKey(mip, viewFace, !srgb));
        }
    ID3D11DepthStencilView* dsv =
        boundDepth != nullptr && !boundDepth->colorSurface ? static_cast<D3D11DepthSurface*>(boundDepth)->dsv : nullptr;
    // Emptied on each bind, so views from an earlier bind do not linger in the record when this
    // one uses fewer or none.
    std::fill(std::begin(m_AppliedRandomWriteViews), std::end(m_AppliedRandomWriteViews), nullptr);
    // m_HighestRandomWrite is -1 when none are set, which takes this branch even for zero colours.
    // A random-write target at a slot below count is hidden by the colours: with 2 colours, one
    // set at slot 1 has no effect.
    if (m_HighestRandomWrite < count)
        context->OMSetRenderTargets(UINT(count), views, dsv);
    else
    {
        // The slots after the colours take the random-write targets' views.
        ID3D11UnorderedAccessView* uavs[kMaxSupportedRenderTargets] = {};
        // Initial counts of zero put the hidden counter of append, consume and counter views back
        // to 0 on every bind that takes this path.
        const UINT counts[kMaxSupportedRenderTargets] = {};
        // Direct3D 11 shares one slot range between colour targets and these views, so the array
        // starts at slot count. With 2 colours and a highest slot of 3, uavs[0] is slot 2, uavs[1]
        // is slot 3 and uavCount is 3 - 2 + 1 = 2. A slot in between with nothing found stays
        // null.
        for (int slot = count; slot <= m_HighestRandomWrite; ++slot)
            if (const D3D11ColorSurface* surface = FindColorSurfaceOfTexture(m_RandomWriteTextures[slot]))
                uavs[slot - count] = surface->uav;
            else if (const D3D11ComputeBuffer* buffer = m_Textures.FindComputeBuffer(m_RandomWriteBuffers[slot]))
                uavs[slot - count] = buffer->uav;
        const int uavCount = m_HighestRandomWrite - count + 1;
        context->OMSetRenderTargetsAndUnorderedAccessViews(UINT(count), views, dsv, UINT(count), UINT(uavCount), uavs, counts);
        std::copy(uavs, uavs + uavCount, m_AppliedRandomWriteViews + count);
    }
    std::copy(std::begin(views), std::end(views), m_AppliedViews);
    m_AppliedDepthView = dsv;
    // Counts binds that reached the context; skipped requests returned earlier.
    ++m_BindCount;

    // The target left behind gets its mips before anything samples it.
    RenderSurfaceBase* leaving = m_ActiveColorCount > 0 ? m_ActiveColors[0] : nullptr;
    // Must come after the new bind, when slot 0 no longer writes to the surface, and before
    // m_ActiveColors is overwritten. Only the first colour is considered, both flags are required,
    // and rebinding the same surface with another mip or face generates nothing.
    if (leaving != nullptr && leaving != (count > 0 ? colors[0] : nullptr) && leaving->colorSurface &&
        (leaving->createFlags & (kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips)) == (kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips))
        if (ID3D11ShaderResourceView* mipView = static_cast<D3D11ColorSurface*>(leaving)->mipSRV)
            context->GenerateMips(mipView);

    // The old entries are wiped before the new ones are copied, so colors must not point into
    // m_ActiveColors; callers that rebind the active set pass a local copy.
    std::fill(std::begin(m_ActiveColors), std::end(m_ActiveColors), nullptr);
    std::copy(colors, colors + count, m_ActiveColors);
    m_ActiveColorCount = count;
    m_ActiveDepth = depth;
    m_ActiveMip = mip;
    m_ActiveFace = face;
    m_ActiveSRGB = srgb;
    // Binding an off-screen target leaves these as they were, so they keep naming the last back
    // buffer used.
    if (placeholders)
    {
        m_RealBackBufferColor = static_cast<D3D11ColorSurface*>(bound[0]);
        m_RealBackBufferDepth = boundDepth != nullptr && !boundDepth->colorSurface ? static_cast<D3D11DepthSurface*>(boundDepth) : nullptr;
    }
    return true;
}

// Repeats the active bind with force, since a change in random-write slots alone would be taken
// for no change.
void GfxDeviceD3D11::ReapplyRenderTargets()
{
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets];
    std::copy(std::begin(m_ActiveColors), std::end(m_ActiveColors), colors);
    D3D11SetRenderTargets(m_ActiveColorCount, colors, m_ActiveDepth, m_ActiveMip, m_ActiveFace, true);
}

// Knows only colour surfaces created with a texture id; id 0 means no texture and gives null.
D3D11ColorSurface* GfxDeviceD3D11::FindColorSurfaceOfTexture(TextureID texture) const
{
    if (texture == 0)
        return nullptr;
    auto found = m_ColorSurfacesByTexture.find(texture);
    return found != m_ColorSurfacesByTexture.end() ? found->second : nullptr;
}

// Takes effect at the next bind that is carried out. The highest index only grows until
// ClearRandomWriteTargets, so passing texture 0 empties the slot without lowering it. Indices out
// of range are ignored.
void GfxDeviceD3D11::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return;
    m_HighestRandomWrite = std::max(m_HighestRandomWrite, index);
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = 0;
}

void GfxDeviceD3D11::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return;
    m_HighestRandomWrite = std::max(m_HighestRandomWrite, index);
    m_RandomWriteBuffers[index] = buffer;
    // The bind looks for a texture first, so a texture id left here would hide the buffer.
    m_RandomWriteTextures[index] = 0;
}

void GfxDeviceD3D11::ClearRandomWriteTargets()
{
    // Read before the reset, so targets are rebound only when a slot had been set.
    const bool any = m_HighestRandomWrite >= 0;
    m_HighestRandomWrite = -1;
    std::fill(std::begin(m_RandomWriteTextures), std::end(m_RandomWriteTextures), 0);
    std::fill(std::begin(m_RandomWriteBuffers), std::end(m_RandomWriteBuffers), ComputeBufferID());
    if (any)
        ReapplyRenderTargets();
}

// Unpacks the setup for D3D11SetRenderTargets without force, so repeating the same setup costs no
// bind.
void GfxDeviceD3D11::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets] = {};
    const int count = std::clamp(int(setup.colorCount), 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
        colors[i] = setup.color[i].object;
    D3D11SetRenderTargets(count, colors, setup.depth.object, setup.mipLevel, setup.cubemapFace, false);
}

// Gives the surface really drawn to in slot 0: null with no colours, or when the placeholder has
// not been resolved yet.
RenderSurfaceBase* GfxDeviceD3D11::GetActiveColorSurfaceResolved() const
{
    RenderSurfaceBase* first = m_ActiveColorCount > 0 ? m_ActiveColors[0] : nullptr;
    return first == &m_ColorPlaceholder ? m_RealBackBufferColor : first;
}

// Every failure returns through an empty handle in out, so callers test the handle and not the
// returned pointer, which is always out.
RenderSurfaceHandle* GfxDeviceD3D11::CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                              int samples, int depth, TextureDimension dimension,
                                                              RenderTextureFormat format, uint32_t createFlags)
{
    *out = RenderSurfaceHandle();
    if (!CanCreateRenderColorSurface(gGraphicsCaps, format))
        return out;
    D3D11ColorSurface* surface = VELKA_NEW(D3D11ColorSurface, kMemGfxDevice)();
    InitRenderSurfaceBase(*surface, texture, width, height, samples, createFlags);
    surface->format = format;
    surface->dimension = dimension;
    // Only 3D textures keep a depth, at least 1: a 3D request of 0 becomes 1, and a 2D request of
    // 8 also becomes 1.
    surface->depth = dimension == kTexDim3D ? std::max(depth, 1) : 1;
    if (!CreateD3D11ColorSurfaceResources(GetD3D11Device(), *surface))
    {
        VELKA_DELETE(surface, kMemGfxDevice);
        return out;
    }
    if (texture != 0)
    {
        // A second surface with the same id takes over the entry; DestroyRenderSurface therefore
        // checks whose entry it is before erasing.
        m_ColorSurfacesByTexture[texture] = surface;
        // Sampled as a texture; the surface keeps owning its objects.
        RegisterD3D11TextureRecord(texture, surface->resource, surface->srv, surface->uav, false, false);
    }
    *out = RenderSurfaceHandle(surface);
    return out;
}

// Follows the colour path, but with no random-write view and no entry in the colour map.
RenderSurfaceHandle* GfxDeviceD3D11::CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                              int samples, TextureDimension dimension, DepthBufferFormat format,
                                                              uint32_t createFlags)
{
    *out = RenderSurfaceHandle();
    if (!gGraphicsCaps.hasRenderToTexture)
        return out;
    D3D11DepthSurface* surface = VELKA_NEW(D3D11DepthSurface, kMemGfxDevice)();
    InitRenderSurfaceBase(*surface, texture, width, height, samples, createFlags);
    surface->dimension = dimension;
    surface->depthFormat = format;
    if (!CreateD3D11DepthSurfaceResources(GetD3D11Device(), *surface))
    {
        VELKA_DELETE(surface, kMemGfxDevice);
        return out;
    }
    // A depth surface can be sampled only if it has a shader view, so otherwise no record is made.
    // Shadow maps ask for a comparison sampler. The record does not own the objects; the surface
    // does.
    if (texture != 0 && surface->srv != nullptr)
        RegisterD3D11TextureRecord(texture, surface->resource, surface->srv, nullptr, (createFlags & kSurfaceCreateShadowmap) != 0, false);
    *out = RenderSurfaceHandle(surface);
    return out;
}

// Removes all references to the surface before freeing it: placeholder targets, active targets,
// shader bindings, texture record and colour map, in that order. The handle is emptied in every
// case, while the placeholders, being members of the device, are never deleted.
void GfxDeviceD3D11::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* surface = handle.object;
    handle.Reset();
    if (surface == nullptr || surface == &m_ColorPlaceholder || surface == &m_DepthPlaceholder)
        return;
    if (surface == m_RealBackBufferColor)
        m_RealBackBufferColor = nullptr;
    if (surface == m_RealBackBufferDepth)
        m_RealBackBufferDepth = nullptr;
    const bool active = surface == m_ActiveDepth ||
                        std::find(m_ActiveColors, m_ActiveColors + m_ActiveColorCount, surface) != m_ActiveColors + m_ActiveColorCount;
    if (active)
    {
        WarningString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        RenderSurfaceBase* color = &m_ColorPlaceholder;
        // Done while the surface is still alive, because the bind reads the surface it leaves to
        // see whether mips are due.
        D3D11SetRenderTargets(1, &color, &m_DepthPlaceholder, 0, -1, false);
    }
    if (surface->textureID != 0)
    {
        UnbindTexture(surface->textureID);
        const D3D11TextureRecord* record = FindD3D11TextureRecord(surface->textureID);
        ID3D11Resource* resource =
            surface->colorSurface ? static_cast<D3D11ColorSurface*>(surface)->resource : static_cast<D3D11DepthSurface*>(surface)->resource;
        // The id may since have been registered for another resource or with owned objects; only
        // the record that still refers to this surface's resource is removed.
        if (record != nullptr && !record->owned && record->resource == resource)
            DeleteD3D11TextureRecord(surface->textureID);
    }
    if (surface->colorSurface)
    {
        D3D11ColorSurface* color = static_cast<D3D11ColorSurface*>(surface);
        // The same check for the map: a newer surface under this id keeps its entry. An id of 0
        // finds nothing and so erases nothing.
        if (FindColorSurfaceOfTexture(color->textureID) == color)
            m_ColorSurfacesByTexture.erase(color->textureID);
        ReleaseD3D11ColorSurfaceViews(*color);
        ResetD3D11ColorSurfaceRecord(*color);
        VELKA_DELETE(color, kMemGfxDevice);
    }
    else
    {
        D3D11DepthSurface* depth = static_cast<D3D11DepthSurface*>(surface);
        ReleaseD3D11DepthSurfaceResources(*depth);
        VELKA_DELETE(depth, kMemGfxDevice);
    }
}

// Returns the pointer as it was bound, so this may be a placeholder; GetActiveColorSurfaceResolved
// gives the real surface. An index outside the active count yields an empty handle.
RenderSurfaceHandle* GfxDeviceD3D11::GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index)
{
    RenderSurfaceBase* surface = index >= 0 && index < m_ActiveColorCount ? m_ActiveColors[index] : nullptr;
    *out = RenderSurfaceHandle(surface);
    return out;
}

RenderSurfaceHandle* GfxDeviceD3D11::GetActiveRenderDepthSurface(RenderSurfaceHandle* out)
{
    *out = RenderSurfaceHandle(m_ActiveDepth);
    return out;
}

// Allocates only the record of the matching concrete type, with no Direct3D resource created and
// no texture registered.
RenderSurfaceBase* GfxDeviceD3D11::AllocRenderSurface(bool colorSurface)
{
    if (colorSurface)
        return VELKA_NEW(D3D11ColorSurface, kMemGfxDevice)();
    return VELKA_NEW(D3D11DepthSurface, kMemGfxDevice)();
}

// Picks the type to delete by colorSurface, so the flag must still match what AllocRenderSurface
// made. Unlike DestroyRenderSurface it does not unbind the surface or remove its registrations.
void GfxDeviceD3D11::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface == &m_ColorPlaceholder || surface == &m_DepthPlaceholder)
        return;
    if (surface->colorSurface)
        VELKA_DELETE(static_cast<D3D11ColorSurface*>(surface), kMemGfxDevice);
    else
        VELKA_DELETE(static_cast<D3D11DepthSurface*>(surface), kMemGfxDevice);
}

// Binds the eye's real surfaces instead of the placeholders; any value other than 1 selects eye 0.
void GfxDeviceD3D11::SetStereoTarget(StereoscopicEye eye)
{
    const int index = int(eye) == 1 ? 1 : 0;
    RenderSurfaceBase* color = GetD3D11BackBufferSurface(index);
    D3D11SetRenderTargets(1, &color, GetD3D11BackBufferDepthSurface(index), 0, -1, false);
}

RenderTextureFormat GfxDeviceD3D11::GetDefaultRTFormat() const { return GetD3D11BackBufferSurface(0)->format; }

// Presents the other displays first, then puts the first eye's back buffer back as target before
// the main swap chain is presented.
void GfxDeviceD3D11::PresentFrame()
{
    PresentD3D11Displays();
    RenderSurfaceBase* color = GetD3D11BackBufferSurface(0);
    if (color != nullptr && static_cast<D3D11ColorSurface*>(color)->resource != nullptr)
        D3D11SetRenderTargets(1, &color, GetD3D11BackBufferDepthSurface(0), 0, -1, false);
    const bool vrPresents = VRPresents();
    if (IDXGISwapChain* swapChain = GetD3D11SwapChain())
    {
        swapChain->Present(vrPresents ? 0u : UINT(GetD3D11SyncInterval()), 0);
        // Steps round the GPUs once per main present: with 2 of them the index runs 0, 1, 0.
        // Without a swap chain it stays put.
        m_CurrentGPUIndex = (m_CurrentGPUIndex + 1) % m_GPUCount;
    }
    if (!vrPresents)
        LimitBufferedFrames();
}

// Keeps the CPU from running too far ahead of the GPU. Each frame ends with an event query, which
// completes once the GPU has finished the work before it. With a limit of 1, the second frame
// makes two queries, so the first is waited for; a limit of 0 waits for the frame just presented,
// and a negative one turns the limit off.
void GfxDeviceD3D11::LimitBufferedFrames()
{
    if (m_MaxBufferedFrames < 0)
        return;
    D3D11_QUERY_DESC desc = {};
    desc.Query = D3D11_QUERY_EVENT;
    ID3D11Query* query = nullptr;
    // If the query cannot be made, the frame simply goes uncounted.
    if (SUCCEEDED(GetD3D11Device()->CreateQuery(&desc, &query)) && query != nullptr)
    {
        GetD3D11Context()->End(query);
        m_FrameQueries.push_back(query);
    }
    while (int(m_FrameQueries.size()) > m_MaxBufferedFrames)
        WaitForOldestFrameQuery();
}

// Needs a non-empty queue. Polls up to 1000 times with a sleep of at least 1 ms between tries,
// then gives up, so a stalled GPU cannot hang the caller here. Only S_FALSE means not ready;
// success or an error ends the wait, and the query is dropped either way.
void GfxDeviceD3D11::WaitForOldestFrameQuery()
{
    ID3D11Query* query = m_FrameQueries.front();
    for (int poll = 0; poll < 1000 && GetD3D11Context()->GetData(query, nullptr, 0, 0) == S_FALSE; ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    query->Release();
    m_FrameQueries.erase(m_FrameQueries.begin());
}

// The channels serve only as a switch: non-null asks for the back buffers to be copied to the swap
// chain before presenting.
void GfxDeviceD3D11::BlitAndPresentFrame(const ChannelAssigns* channels)
{
    if (channels != nullptr)
        BlitBackBuffersToSwapChain();
    PresentFrame();
}

// Moves each eye's back buffer into the swap chain by the cheapest means that fits: nothing if
// they are the same surface, a resolve or copy at equal size, otherwise a stretching draw. The eye
// number is the destination subresource, so eye 1 writes subresource 1, while sources are read
// from 0.
void GfxDeviceD3D11::BlitBackBuffersToSwapChain()
{
    ID3D11DeviceContext* context = GetD3D11Context();
    for (int eye = 0; context != nullptr && eye < GetD3D11EyeCount(); ++eye)
    {
        D3D11ColorSurface* back = GetD3D11BackBufferSurface(eye);
        D3D11ColorSurface* chain = GetD3D11SwapChainSurface(eye);
        if (back == nullptr || back->resource == nullptr || back == chain)
            continue;
        D3D11ColorSurface* source = back;
        // A multisampled image must be resolved before it can be copied or sampled as a plain one.
        // If the resolve surface is the swap chain's own, that single step finishes the eye;
        // otherwise its result becomes the source for the steps below.
        if (back->samples > 1)
        {
            D3D11ColorSurface* resolve = GetD3D11ResolveSurface(eye);
            const DXGI_FORMAT format = GetD3D11RenderTextureFormat(back->format, false);
            if (resolve == chain)
            {
                context->ResolveSubresource(chain->resource, UINT(eye), back->resource, 0, format);
                continue;
            }
            context->ResolveSubresource(resolve->resource, 0, back->resource, 0, format);
            source = resolve;
        }
        if (source->resource == nullptr || chain->resource == nullptr)
            continue;
        if (source->width == chain->width && source->height == chain->height)
        {
            context->CopySubresourceRegion(chain->resource, UINT(eye), 0, 0, 0, source->resource, 0, nullptr);
            continue;
        }
        // Another size is stretched with a draw; the targets, viewport and
        // scissor of the frame are put back after.
        RenderSurfaceBase* colors[kMaxSupportedRenderTargets];
        // A copy is needed because the bind below overwrites m_ActiveColors.
        std::copy(std::begin(m_ActiveColors), std::end(m_ActiveColors), colors);
        const int colorCount = m_ActiveColorCount;
        RenderSurfaceBase* depth = m_ActiveDepth;
        const int mip = m_ActiveMip, face = m_ActiveFace;
        RectT<int> viewport, scissor;
        GetViewport(&viewport);
        GetScissorRect(&scissor);
        const bool scissorOn = IsScissorEnabled();
        RenderSurfaceBase* target = chain;
        D3D11SetRenderTargets(1, &target, nullptr, 0, 0, false);
        SetViewport(RectT<int>(0, 0, chain->width, chain->height));
        DisableScissor();
        BlitTexture(0.0f, 1.0f, 1.0f, 0.0f, source->srv);
        D3D11SetRenderTargets(colorCount, colors, depth, mip, face, false);
        SetViewport(viewport);
        // Scissoring was turned off for the draw, so a frame that had it off needs nothing
        // restored.
        if (scissorOn)
            SetScissorRect(scissor);
    }
}
