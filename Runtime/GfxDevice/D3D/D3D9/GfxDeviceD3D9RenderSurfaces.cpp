// Render surfaces of the Direct3D 9 device: colour and depth records over
// the layer's render targets and textures, target binding, resolves and
// copies of the current target into textures.
#include <algorithm>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Textures.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Utils.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// The cast is unchecked and relies on the records being made by AllocRenderSurface, which creates
// this type.
D3D9RenderSurface* AsD3D9(RenderSurfaceBase* surface) { return static_cast<D3D9RenderSurface*>(surface); }

// Every record with native objects, released and made again around resets.
std::vector<D3D9RenderSurface*> s_LiveSurfaces;

// The ID's record takes the texture; one left empty by a reset keeps its
// sampler settings.
void AttachTexture(TextureID id, IDirect3DBaseTexture9* texture)
{
    // The ID's record holds a reference of its own beside the one the surface record got from the
    // creation, so each side can release its own.
    texture->AddRef();
    D3D9TextureRecord* record = FindD3D9TextureRecord(id);
    if (record != nullptr && record->texture == nullptr)
    {
        // This is the way back after a reset: ReleaseD3D9RenderSurfacesForReset empties the
        // texture pointer but leaves the record standing.
        record->texture = texture;
        return;
    }
    DeleteD3D9TextureRecord(id);
    RegisterD3D9Texture(id, texture);
}

// The first count from the requested one down that the device takes for
// the format.
D3DMULTISAMPLE_TYPE ChooseSampleType(IDirect3DDevice9* device, D3DFORMAT format, int& samples)
{
    // GetDirect3D adds a reference, which is dropped after the search. If it gives nothing, the
    // loop does not run and the surface gets one sample.
    IDirect3D9* direct3D = nullptr;
    device->GetDirect3D(&direct3D);
    const BOOL windowed = GetD3D9PresentParameters().Windowed;
    D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_NONE;
    int chosen = 1;
    // With 8 requested on a device that takes 4 and 2, the counts 8 to 5 fail and 4 is chosen. One
    // sample needs no question and is what remains when every count fails.
    for (int count = samples; count > 1 && direct3D != nullptr; --count)
    {
        const D3DMULTISAMPLE_TYPE candidate = GetD3DMultiSampleType(count);
        if (SUCCEEDED(direct3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format, windowed, candidate, nullptr)))
        {
            type = candidate;
            chosen = count;
            break;
        }
    }
    if (direct3D != nullptr)
        direct3D->Release();
    samples = chosen;
    return type;
}

// Counts the halvings of the larger side down to 1, plus the top level: 256 x 64 gives 9 levels,
// and 100 x 100 gives 7 (100, 50, 25, 12, 6, 3, 1).
int FullMipCount(int width, int height)
{
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}

// Makes the native objects from what the record says, so the same code serves the first creation
// and the one after a reset. On failure the caller has to release whatever was made. The sample
// count is written back, so a later call starts from the count the device took before.
bool CreateD3D9ColorSurface(D3D9RenderSurface& record)
{
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return false;
    const int format = record.format;
    // A surface without a texture ID is not sampled, so a plain render target is enough. This is
    // also the only branch that multisamples, as Direct3D 9 textures have no sample count.
    if (record.textureID == 0 || record.texture != nullptr)
    {
        D3DFORMAT d3dFormat;
        D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_NONE;
        if (record.createFlags & kSurfaceCreateNeverUsed)
        {
            // Drawing depth alone still needs a colour target bound. The NULL format provides one
            // without colour memory where the driver knows it; otherwise an ordinary target stands
            // in.
            d3dFormat = gD3D9Caps.hasNULL ? kD3DFmtNULL : D3DFMT_A8R8G8B8;
            record.samples = 1;
        }
        else
        {
            d3dFormat = kD3D9RenderTextureFormats[format];
            int samples = std::max(record.samples, 1);
            type = ChooseSampleType(device, d3dFormat, samples);
            record.samples = samples;
        }
        const HRESULT hr =
            device->CreateRenderTarget(UINT(record.width), UINT(record.height), d3dFormat, type, 0, FALSE, &record.surface, nullptr);
        if (FAILED(hr))
        {
            record.surface = nullptr;
            ErrorString(Format("RenderTexture creation error: CreateRenderTarget failed [%s]", GetD3D9ErrorString(hr)).c_str());
            return false;
        }
        return true;
    }
    const D3DFORMAT d3dFormat = kD3D9RenderTextureFormats[format];
    DWORD usage = D3DUSAGE_RENDERTARGET;
    UINT levels = 1;
    // Formats 1 and 3 keep a single level whatever the flags ask for. With automatic generation
    // the level count must stay at 1, because the driver makes the lower levels itself; otherwise
    // the full chain is allocated, for example 9 levels for 256 x 256.
    if ((record.createFlags & kSurfaceCreateMipmap) && format != 1 && format != 3)
    {
        if (record.createFlags & kSurfaceCreateAutoGenMips)
            usage |= D3DUSAGE_AUTOGENMIPMAP;
        else
            levels = UINT(FullMipCount(record.width, record.height));
    }
    if (record.dimension == kTexDim2D)
    {
        IDirect3DTexture9* texture = nullptr;
        const HRESULT hr =
            device->CreateTexture(UINT(record.width), UINT(record.height), levels, usage, d3dFormat, D3DPOOL_DEFAULT, &texture, nullptr);
        if (FAILED(hr))
        {
            ErrorString(Format("RenderTexture creation error: CreateTexture failed [%s]", GetD3D9ErrorString(hr)).c_str());
            return false;
        }
        // GetSurfaceLevel adds a reference, so the surface and the texture are each released once
        // in ReleaseNative.
        texture->GetSurfaceLevel(0, &record.surface);
        record.texture = texture;
    }
    else if (record.dimension == kTexDimCube)
    {
        IDirect3DCubeTexture9* texture = nullptr;
        const HRESULT hr = device->CreateCubeTexture(UINT(record.width), levels, usage, d3dFormat, D3DPOOL_DEFAULT, &texture, nullptr);
        if (FAILED(hr))
        {
            ErrorString(Format("RenderTexture creation error: CreateCubeTexture failed [%s]", GetD3D9ErrorString(hr)).c_str());
            return false;
        }
        // The surface stays null for a cube: which face and level is meant is known only at
        // binding, where SetD3D9RenderTargets fetches it.
        record.texture = texture;
    }
    else
    {
        ErrorString("RenderTexture creation error: D3D9 only supports 2D or CUBE textures");
        return false;
    }
    // Reached only when the texture exists, so a failed creation leaves the ID's earlier record as
    // it was.
    AttachTexture(record.textureID, record.texture);
    return true;
}

// Has three outcomes: a readable depth texture when there is a texture ID, success without any
// native object for format 0, and a plain depth-stencil surface otherwise.
bool CreateD3D9DepthSurface(D3D9RenderSurface& record)
{
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return false;
    if (record.textureID != 0)
    {
        // Ordinary depth formats cannot be read as plain depth values in a shader, so INTZ is
        // preferred and DF16 comes second. Both are driver extensions that have to be asked for;
        // shadow maps use D16 regardless.
        D3DFORMAT format = D3DFMT_UNKNOWN;
        if (record.createFlags & kSurfaceCreateShadowmap)
            format = D3DFMT_D16;
        else if (gD3D9Caps.hasINTZ)
            format = kD3DFmtINTZ;
        else if (gD3D9Caps.hasDF16)
            format = kD3DFmtDF16;
        IDirect3DTexture9* texture = nullptr;
        const HRESULT hr = device->CreateTexture(UINT(record.width), UINT(record.height), 1, D3DUSAGE_DEPTHSTENCIL, format, D3DPOOL_DEFAULT,
                                                 &texture, nullptr);
        if (FAILED(hr))
        {
            ErrorString(Format("RenderTexture creation error: CreateTexture failed [%s]", GetD3D9ErrorString(hr)).c_str());
            return false;
        }
        texture->GetSurfaceLevel(0, &record.surface);
        record.texture = texture;
        AttachTexture(record.textureID, texture);
        return true;
    }
    // No depth buffer was asked for. The record is still valid, with a null surface, and binding
    // it unbinds the device's depth buffer.
    if (record.format == 0)
        return true;
    // Format 1 means 16 bits and every other value 24 bits with stencil; the further displays pass
    // 2 and so get D24S8.
    const D3DFORMAT format = record.format == 1 ? D3DFMT_D16 : D3DFMT_D24S8;
    int samples = std::max(record.samples, 1);
    const D3DMULTISAMPLE_TYPE type = ChooseSampleType(device, format, samples);
    record.samples = samples;
    // TRUE is the discard flag: the contents may be lost once another depth surface is bound, so
    // nobody may count on them after that.
    const HRESULT hr =
        device->CreateDepthStencilSurface(UINT(record.width), UINT(record.height), format, type, 0, TRUE, &record.surface, nullptr);
    if (FAILED(hr))
    {
        record.surface = nullptr;
        ErrorString(Format("RenderTexture creation error: CreateDepthStencilSurface failed [%s]", GetD3D9ErrorString(hr)).c_str());
        return false;
    }
    return true;
}

// Copes with half-made records and with a second call, as null pointers are skipped. The null
// pointers it leaves are also the mark by which RecreateD3D9RenderSurfacesAfterReset finds what to
// make again.
void ReleaseNative(D3D9RenderSurface& record)
{
    if (record.surface != nullptr)
        record.surface->Release();
    if (record.texture != nullptr)
        record.texture->Release();
    record.surface = nullptr;
    record.texture = nullptr;
}
} // namespace

// The record is not yet in s_LiveSurfaces; the creating functions add it once its native objects
// exist. The display swap chains use a bare record with a surface of their own, which the reset
// code here therefore leaves alone.
RenderSurfaceBase* GfxDeviceD3D9::AllocRenderSurface(bool colorSurface)
{
    D3D9RenderSurface* record = VELKA_NEW(D3D9RenderSurface, kMemGfxDevice)();
    record->samples = 1;
    record->colorSurface = colorSurface;
    if (colorSurface)
        record->dimension = kTexDim2D;
    return record;
}

void GfxDeviceD3D9::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Read before the assignment, which overwrites the destination's own flag with the source's.
    const bool toColor = destination->colorSurface;
    *destination = *source;
    if (destination->backBuffer || source->backBuffer)
        return;
    // The assignment went through base references and so copied the base part only; format and
    // dimension have to be carried over separately.
    D3D9RenderSurface* to = AsD3D9(destination);
    const D3D9RenderSurface* from = static_cast<const D3D9RenderSurface*>(source);
    to->format = from->format;
    if (toColor)
        to->dimension = from->dimension;
}

// Frees the record only, so its native objects must be released, or belong to someone else, before
// the call. Null and the main back buffer's records are ignored.
void GfxDeviceD3D9::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface->backBuffer)
        return;
    // The pointer has to leave the list before the record is deleted, or the next reset would walk
    // into freed memory. A record that was never listed is simply not found.
    s_LiveSurfaces.erase(std::remove(s_LiveSurfaces.begin(), s_LiveSurfaces.end(), surface), s_LiveSurfaces.end());
    VELKA_DELETE(AsD3D9(surface), kMemGfxDevice);
}

// The handle is empty from the start and filled only on full success, so the caller tells failure
// by an invalid handle. DestroyRenderSurface is the counterpart.
RenderSurfaceHandle* GfxDeviceD3D9::CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                             int samples, int, TextureDimension dimension, RenderTextureFormat format,
                                                             uint32_t createFlags)
{
    *out = RenderSurfaceHandle();
    // The range test must come first, because the format is the index into both tables after it.
    if (int(format) < 0 || int(format) >= kRTFormatCount || !gGraphicsCaps.supportsRenderTextureFormat[format] ||
        kD3D9RenderTextureFormats[format] == D3DFMT_UNKNOWN)
        return out;
    D3D9RenderSurface* record = AsD3D9(AllocRenderSurface(true));
    record->textureID = texture;
    record->width = width;
    record->height = height;
    record->samples = samples;
    record->createFlags = createFlags;
    record->format = int(format);
    record->dimension = dimension;
    if (!CreateD3D9ColorSurface(*record))
    {
        // The creation may have made one object before it failed, so both are released before the
        // record goes.
        ReleaseNative(*record);
        DeallocRenderSurface(record);
        return out;
    }
    s_LiveSurfaces.push_back(record);
    *out = RenderSurfaceHandle(record);
    return out;
}

// Works like the colour version, but a depth record is always two-dimensional and the dimension
// passed in is ignored. Depth format 0 also yields a valid handle.
RenderSurfaceHandle* GfxDeviceD3D9::CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                             int samples, TextureDimension, DepthBufferFormat depthFormat,
                                                             uint32_t createFlags)
{
    *out = RenderSurfaceHandle();
    D3D9RenderSurface* record = AsD3D9(AllocRenderSurface(false));
    record->textureID = texture;
    record->width = width;
    record->height = height;
    record->samples = samples;
    record->createFlags = createFlags;
    record->format = int(depthFormat);
    if (!CreateD3D9DepthSurface(*record))
    {
        ReleaseNative(*record);
        DeallocRenderSurface(record);
        return out;
    }
    s_LiveSurfaces.push_back(record);
    *out = RenderSurfaceHandle(record);
    return out;
}

// Binds the colours and the depth, then remembers them as the active set. True means the binding
// was carried out; false means it was already active or there is no device. SetRenderTargets uses
// the answer to decide whether the blend state has to be applied again. With force, the comparison
// is skipped.
bool GfxDeviceD3D9::SetD3D9RenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel, int face,
                                         bool force)
{
    count = std::clamp(count, 0, 8);
    if (!force && count == m_ActiveColorCount && depth == m_ActiveDepth && mipLevel == m_ActiveMip && face == m_ActiveFace)
    {
        bool same = true;
        for (int i = 0; i < count; ++i)
            same = same && colors[i] == m_ActiveColor[i];
        if (count <= 0 || same)
            return false;
    }
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return false;
    // Records flagged as back buffer are looked up here instead of through a surface of their own.
    const D3D9BackBufferSurfaces backBuffer = GetD3D9BackBufferSurfaces();
    // Going from three targets to one unsets slots 1 and 2, which would otherwise keep receiving
    // output. Slot 0 is left out because Direct3D 9 does not allow it to be empty.
    for (int i = count; i < m_ActiveColorCount; ++i)
        if (i > 0)
            device->SetRenderTarget(DWORD(i), nullptr);
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* color = colors[i];
        if (color == nullptr)
        {
            // Target 0 cannot be unset.
            if (i > 0)
                device->SetRenderTarget(DWORD(i), nullptr);
            continue;
        }
        IDirect3DSurface9* surface = nullptr;
        bool owned = false;
        if (color->backBuffer)
            surface = backBuffer.color;
        else
        {
            D3D9RenderSurface* record = AsD3D9(color);
            // A texture must not be sampled while it is being drawn into, so it leaves the
            // samplers before it becomes a target.
            UnbindD3D9Texture(record->textureID);
            if (record->texture != nullptr && record->dimension == kTexDimCube)
            {
                // A face of -1, which callers pass for targets that are no cube, is clamped to
                // face 0. The call adds a reference, which is dropped once the device holds its
                // own.
                static_cast<IDirect3DCubeTexture9*>(record->texture)
                    ->GetCubeMapSurface(D3DCUBEMAP_FACES(std::clamp(face, 0, 5)), UINT(std::max(mipLevel, 0)), &surface);
                owned = true;
            }
            else if (record->texture != nullptr)
            {
                // The level is fetched afresh because the surface in the record is level 0, while
                // any level may be asked for.
                static_cast<IDirect3DTexture9*>(record->texture)->GetSurfaceLevel(UINT(std::max(mipLevel, 0)), &surface);
                owned = true;
            }
            else
                surface = record->surface;
        }
        if (surface == nullptr)
        {
            // Only this slot is skipped; the other colours and the depth are still bound.
            ErrorString(
                Format("RenderTexture error: failed to retrieve color surface [%s]", GetD3D9ErrorString(D3DERR_INVALIDCALL)).c_str());
            continue;
        }
        const HRESULT hr = device->SetRenderTarget(DWORD(i), surface);
        if (FAILED(hr))
            ErrorString(Format("RenderTexture error: failed to set render target [%s]", GetD3D9ErrorString(hr)).c_str());
        if (owned)
            surface->Release();
    }
    IDirect3DSurface9* depthSurface = nullptr;
    if (depth != nullptr)
    {
        if (depth->backBuffer)
            depthSurface = backBuffer.depth;
        else
        {
            // As with colours, a depth texture may not stay on a sampler while it is the depth
            // buffer.
            UnbindD3D9Texture(depth->textureID);
            depthSurface = AsD3D9(depth)->surface;
        }
    }
    if (depthSurface != nullptr)
    {
        const HRESULT hr = device->SetDepthStencilSurface(depthSurface);
        if (FAILED(hr))
            ErrorString(Format("RenderTexture error: failed to set depth stencil [%s]", GetD3D9ErrorString(hr)).c_str());
        // The format is passed along with the binding; if the surface will not describe itself,
        // D16 is assumed.
        D3DSURFACE_DESC desc{};
        SetD3D9BoundDepthSurface(true, SUCCEEDED(depthSurface->GetDesc(&desc)) ? desc.Format : D3DFMT_D16);
    }
    else
    {
        // This is reached without a depth record and also with one of format 0, whose surface is
        // null.
        device->SetDepthStencilSurface(nullptr);
        SetD3D9BoundDepthSurface(false, D3DFORMAT(0));
    }
    // Slots past the count are cleared, so a record that is no longer bound does not look active
    // later.
    for (int i = 0; i < 8; ++i)
        m_ActiveColor[i] = i < count ? colors[i] : nullptr;
    m_ActiveColorCount = count;
    m_ActiveDepth = depth;
    m_ActiveMip = mipLevel;
    m_ActiveFace = face;
    return true;
}

void GfxDeviceD3D9::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    RenderSurfaceBase* colors[8] = {};
    const int count = std::clamp(int(setup.colorCount), 0, 8);
    for (int i = 0; i < count; ++i)
        colors[i] = setup.color[i].object;
    // Flag bit 0x10 forces the binding even when the same set is active.
    if (SetD3D9RenderTargets(count, colors, setup.depth.object, setup.mipLevel, setup.cubemapFace, (setup.flags & 0x10) != 0))
    {
        // The write mask follows whether the target keeps colour.
        m_CurrentBlend = nullptr;
        m_ColorWriteMask = -1;
    }
    // Worked out on every call, also when the binding did not change. One target with the sRGB
    // flag is enough to allow sRGB for the whole set; a back buffer or an empty slot 0 is not
    // reported as refusing it.
    bool anySRGB = false;
    for (int i = 0; i < count; ++i)
        anySRGB = anySRGB || (colors[i] != nullptr && (colors[i]->createFlags & kSurfaceCreateSRGB));
    SetRenderTargetRefusesSRGB(!anySRGB && count > 0 && colors[0] != nullptr && !colors[0]->backBuffer);
}

// Slot 0 alone decides. An empty slot counts as having colour, and so does the back buffer.
bool GfxDeviceD3D9::ActiveTargetHasColor() const
{
    const RenderSurfaceBase* first = m_ActiveColor[0];
    return first == nullptr || first->backBuffer || !(first->createFlags & kSurfaceCreateNeverUsed);
}

// Reset fails while objects in the default pool are alive, so both references to each texture have
// to go: the one of the ID's record and the one of the surface record. The surface records stay
// listed and keep the sizes, formats and flags needed to make everything again.
void ReleaseD3D9RenderSurfacesForReset()
{
    for (D3D9RenderSurface* record : s_LiveSurfaces)
    {
        // The ID may meanwhile stand for another texture, which is not ours to release, so the
        // pointers are compared first.
        if (record->texture != nullptr)
            if (D3D9TextureRecord* texture = FindD3D9TextureRecord(record->textureID);
                texture != nullptr && texture->texture == record->texture)
            {
                texture->texture->Release();
                // Only the pointer is emptied; AttachTexture later refills the same record.
                texture->texture = nullptr;
            }
        ReleaseNative(*record);
    }
}

// The records themselves are not freed, as their handles still own them. DestroyRenderSurface
// copes with them afterwards because their pointers are null.
void ForgetD3D9RenderSurfaces()
{
    ReleaseD3D9RenderSurfacesForReset();
    s_LiveSurfaces.clear();
}

void RecreateD3D9RenderSurfacesAfterReset()
{
    // Records that still have an object are passed over. One whose creation fails stays empty and
    // is tried again at the next call. A depth record of format 0 also passes the test, but
    // nothing is made for it.
    for (D3D9RenderSurface* record : s_LiveSurfaces)
        if (record->surface == nullptr && record->texture == nullptr)
        {
            if (record->colorSurface)
                CreateD3D9ColorSurface(*record);
            else
                CreateD3D9DepthSurface(*record);
        }
}

// Changes the bookkeeping only and makes no device call. It sets the state the device has after a
// reset, with the main back buffer in slot 0, and drops the remembered blend state and write mask
// as SetRenderTargets does after a change.
void GfxDeviceD3D9::ForgetActiveRenderTargets()
{
    for (RenderSurfaceBase*& color : m_ActiveColor)
        color = nullptr;
    m_ActiveColor[0] = m_BackBufferColor;
    m_ActiveColorCount = 1;
    m_ActiveDepth = m_BackBufferDepth;
    m_ActiveMip = 0;
    m_ActiveFace = -1;
    m_CurrentBlend = nullptr;
    m_ColorWriteMask = -1;
}

RenderSurfaceHandle* GfxDeviceD3D9::GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index)
{
    // An index out of range and an empty slot both give the main colour surface, so the handle is
    // not left empty for them.
    RenderSurfaceBase* surface = index >= 0 && index < 8 ? m_ActiveColor[index] : nullptr;
    *out = RenderSurfaceHandle(surface != nullptr ? surface : m_BackBufferColor);
    return out;
}

RenderSurfaceHandle* GfxDeviceD3D9::GetActiveRenderDepthSurface(RenderSurfaceHandle* out)
{
    *out = RenderSurfaceHandle(m_ActiveDepth != nullptr ? m_ActiveDepth : m_BackBufferDepth);
    return out;
}

// The order matters: the surface first leaves the device, then its native objects go, then the
// texture ID's record, and the surface record last. Empty handles and the main back buffer are
// ignored.
void GfxDeviceD3D9::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* surface = handle.object;
    if (surface == nullptr || surface->backBuffer)
        return;
    bool active = surface == m_ActiveDepth;
    for (int i = 0; i < m_ActiveColorCount; ++i)
        active = active || m_ActiveColor[i] == surface;
    if (active)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        RenderSurfaceBase* colors[1] = {m_BackBufferColor};
        SetD3D9RenderTargets(1, colors, m_BackBufferDepth, 0, -1, false);
        // Whatever the device did, the destroyed record is no longer active.
        for (RenderSurfaceBase*& color : m_ActiveColor)
            color = color == surface ? nullptr : color;
        // From here on GetActiveRenderDepthSurface answers with the main depth surface.
        if (m_ActiveDepth == surface)
            m_ActiveDepth = nullptr;
    }
    D3D9RenderSurface* record = AsD3D9(surface);
    // Noted before ReleaseNative clears the pointer. After a reset the texture can already be gone
    // while its ID still has a record, which is why the ID is tested as well.
    const bool hadTexture = record->texture != nullptr;
    ReleaseNative(*record);
    if (hadTexture || record->textureID != 0)
    {
        UnbindD3D9Texture(record->textureID);
        DeleteD3D9TextureRecord(record->textureID);
    }
    DeallocRenderSurface(record);
    handle.Reset();
}

// StretchRect from a multisampled surface to a plain one of equal size averages the samples. The
// checks before it turn each unsuitable pair into a warning and leave the destination as it was.
void GfxDeviceD3D9::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceBase* source = sourceHandle.object;
    RenderSurfaceBase* destination = destinationHandle.object;
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const D3D9BackBufferSurfaces backBuffer = GetD3D9BackBufferSurfaces();
    IDirect3DSurface9* from = source->backBuffer ? backBuffer.color : AsD3D9(source)->surface;
    IDirect3DSurface9* to = destination->backBuffer ? backBuffer.color : AsD3D9(destination)->surface;
    // Cube records end here too, as they keep no surface of their own.
    if (from == nullptr || to == nullptr)
    {
        WarningString("RenderTexture: Resolving NULL surfaces.");
        return;
    }
    // Dimension and format are compared only between two ordinary records. When either side is the
    // back buffer just the sizes have to agree.
    if (!source->backBuffer && !destination->backBuffer)
    {
        const D3D9RenderSurface* a = AsD3D9(source);
        const D3D9RenderSurface* b = AsD3D9(destination);
        if (a->dimension != b->dimension)
        {
            WarningString("RenderTexture: Resolving surfaces of different types.");
            return;
        }
        if (a->format != b->format)
        {
            WarningString("RenderTexture: Resolving surfaces of different formats.");
            return;
        }
    }
    if (source->width != destination->width || source->height != destination->height)
    {
        WarningString("RenderTexture: Resolving surfaces of different sizes.");
        return;
    }
    if (IDirect3DDevice9* device = GetD3DDevice())
        device->StretchRect(from, nullptr, to, nullptr, D3DTEXF_NONE);
}

void GfxDeviceD3D9::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depthHandle)
{
    // A lost device is treated like a missing one, so no draw or copy is issued until it is back.
    IDirect3DDevice9* device = m_DeviceLost ? nullptr : GetD3DDevice();
    const D3D9RenderSurface* depth = depthHandle.object != nullptr ? AsD3D9(depthHandle.object) : nullptr;
    if (device == nullptr || depth == nullptr || depth->surface == nullptr)
        return;
    if (gD3D9Caps.hasRESZ)
    {
        // The driver resolves the bound depth buffer, multisampled or not,
        // into the texture on sampler 0 when the point size takes the request
        // value; the point drawn first makes that binding reach it.
        device->SetRenderState(D3DRS_POINTSIZE, 0);
        const GfxTextureParam texture = {0, -1, depth->textureID};
        SetTextures(kShaderFragment, 1, &texture);
        const float position[3] = {0, 0, 0};
        // The single vertex is three floats, which makes the stride 12 bytes.
        device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, position, sizeof(position));
        device->SetRenderState(D3DRS_POINTSIZE, kD3DResolveDepthRESZ);
        return;
    }
    // Without the driver's resolve the currently bound depth buffer is the source.
    // GetDepthStencilSurface adds a reference, which the release at the end gives back.
    IDirect3DSurface9* bound = nullptr;
    if (FAILED(device->GetDepthStencilSurface(&bound)) || bound == nullptr)
        return;
    // The bound depth-stencil copied whole into the depth texture's level.
    if (bound != depth->surface)
        device->StretchRect(bound, nullptr, depth->surface, nullptr, D3DTEXF_NONE);
    bound->Release();
}

// Copies a rectangle of whatever is bound as target 0 into level 0 of the texture. The destination
// is found by texture ID and must be two-dimensional, as the cast to IDirect3DTexture9 is not
// checked.
void GfxDeviceD3D9::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width, int height)
{
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr || color.object == nullptr)
        return;
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)) || target == nullptr)
        return;
    D3DSURFACE_DESC desc{};
    const D3D9TextureRecord* texture = FindD3D9TextureRecord(color.object->textureID);
    IDirect3DSurface9* level = nullptr;
    // The tests run in this order because the level can only be fetched from an existing texture.
    // When one fails, level was never obtained and only the target has to be released.
    if (SUCCEEDED(target->GetDesc(&desc)) && texture != nullptr && texture->texture != nullptr &&
        SUCCEEDED(static_cast<IDirect3DTexture9*>(texture->texture)->GetSurfaceLevel(0, &level)))
    {
        const LONG targetHeight = LONG(desc.Height);
        // y counts from the bottom and Direct3D from the top: in a target 720 high, y 20 with
        // height 200 covers rows 500 to 700.
        const RECT rect = {LONG(x), targetHeight - LONG(y) - LONG(height), LONG(x + width), targetHeight - LONG(y)};
        // Without a destination rectangle the whole level is filled, so the picture is scaled when
        // the sizes differ.
        device->StretchRect(target, &rect, level, nullptr, D3DTEXF_NONE);
        level->Release();
    }
    target->Release();
}
