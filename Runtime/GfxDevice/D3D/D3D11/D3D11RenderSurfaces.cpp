/*
 * Turns the description fields of a colour or depth surface into a texture and the views that suit
 * its format, sample count and the device's feature level. The texture comes first because each
 * view is made on it, and a view that fails takes the texture and the earlier views with it.
 * Creation also writes to the description: a colour surface's sample count can drop to what the
 * device supports, and a depth surface's dimension can become 2D. A colour texture may come from
 * the VR device instead, which then takes it back on release.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"
#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Formats 1 and 3 are treated as depth: no render-target bind, no render-target views and a single
// mip level.
bool IsDepthFormat(int format) { return format == 1 || format == 3; }

// The texture of a surface; named as a render texture.
ID3D11Resource* CreateSurfaceTexture(ID3D11Device* device, int& samples, int dimension, int width, int height, int depth, int mips,
                                     DXGI_FORMAT format, UINT bindFlags, int engineFormat)
{
    // Volume textures have no sample description, so this branch returns before the sample-count
    // query and leaves `samples` as it came in.
    if (dimension == kTexDim3D)
    {
        D3D11_TEXTURE3D_DESC desc = {};
        desc.Width = UINT(width);
        desc.Height = UINT(height);
        desc.Depth = UINT(depth);
        desc.MipLevels = gGraphicsCaps.volumeTexturesCannotHaveMips ? 1u : UINT(mips);
        desc.Format = format;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = bindFlags;
        desc.MiscFlags = desc.MipLevels > 1 ? UINT(D3D11_RESOURCE_MISC_GENERATE_MIPS) : 0u;
        ID3D11Texture3D* texture = nullptr;
        const HRESULT hr = device->CreateTexture3D(&desc, nullptr, &texture);
        if (FAILED(hr))
        {
            ErrorString(Format("D3D11: Failed to create RenderTexture (%d x %d fmt %d aa %i), error 0x%x", width, height, engineFormat,
                               samples, unsigned(hr))
                            .c_str());
            return nullptr;
        }
        SetD3D11DebugNameF(texture, "RenderTexture-3D-%dx%dx%d", width, height, depth);
        return texture;
    }
    // Asked before creation, because a count the device does not support for the format would make
    // it fail. The lowered count goes back to the caller through the reference.
    const int supported = GetD3D11SupportedSampleCount(device, format, samples);
    if (supported != samples)
    {
        WarningString(Format("RenderTexture's (%d x %d) anti-aliasing changed from %d to %d due hardware limitations.", width, height,
                             samples, supported)
                          .c_str());
        samples = supported;
    }
    const bool cube = dimension == kTexDimCube;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = UINT(width);
    desc.Height = UINT(height);
    desc.MipLevels = cube && gGraphicsCaps.cubemapsCannotHaveMips ? 1u : UINT(mips);
    // A cube is a 2D texture with six array slices, one for each face, plus the cube flag below.
    desc.ArraySize = cube ? 6u : 1u;
    desc.Format = format;
    desc.SampleDesc.Count = UINT(samples);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    desc.MiscFlags =
        (cube ? UINT(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0u) | (desc.MipLevels > 1 ? UINT(D3D11_RESOURCE_MISC_GENERATE_MIPS) : 0u);
    ID3D11Texture2D* texture = nullptr;
    const HRESULT hr = device->CreateTexture2D(&desc, nullptr, &texture);
    if (FAILED(hr))
    {
        ErrorString(Format("D3D11: Failed to create RenderTexture (%d x %d fmt %d aa %i), error 0x%x", width, height, engineFormat, samples,
                           unsigned(hr))
                        .c_str());
        return nullptr;
    }
    SetD3D11DebugNameF(texture, "RenderTexture-2D-%dx%d", width, height);
    return texture;
}

// Undoes a partly built colour surface. The release comes before the reset because the VR device
// is handed the record and would otherwise see a zeroed description.
bool Fail(D3D11ColorSurface& surface)
{
    ReleaseD3D11ColorSurfaceViews(surface);
    ResetD3D11ColorSurfaceRecord(surface);
    return false;
}
} // namespace

D3D11ColorSurface::D3D11ColorSurface() : RenderSurfaceBase()
{
    samples = 1;
    colorSurface = true;
}

D3D11DepthSurface::D3D11DepthSurface() : RenderSurfaceBase() { samples = 1; }

ID3D11RenderTargetView* D3D11ColorSurface::FindRTV(uint32_t key) const
{
    // A key without a view gives null, for instance mip 1 of a surface that generates its own
    // mips.
    for (const D3D11RenderTargetViewEntry& entry : rtvs)
        if (entry.key == key)
            return entry.view;
    return nullptr;
}

void D3D11ColorSurface::AddRTV(uint32_t key, ID3D11RenderTargetView* view)
{
    // Asks for capacities of 1, 2, 4, 8 and so on. The key is not checked for duplicates: FindRTV
    // would return the first of two. The record takes over the caller's reference to the view.
    if (rtvs.size() == rtvs.capacity())
        rtvs.reserve(std::max<size_t>(1, rtvs.capacity() * 2));
    rtvs.push_back({key, view});
}

// From 10_0 on the texture is typeless, so that the depth view and the shader view can read the
// same bits as different types. With depthFormat 2 at 11_0 that is R24G8 typeless, viewed as D24S8
// and as R24X8. Below 10_0 depthFormat 1 and 2 give one typed depth format three times. A shadow
// map is 16-bit whatever depthFormat says, and other values give unknown formats.
D3D11DepthFormats GetD3D11DepthSurfaceFormats(int depthFormat, bool shadowMap, D3D_FEATURE_LEVEL level)
{
    const bool level10 = level >= D3D_FEATURE_LEVEL_10_0;
    if (shadowMap)
        return {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM};
    if (depthFormat == 1)
        return {level10 ? DXGI_FORMAT_R16_TYPELESS : DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM,
                level10 ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_D16_UNORM};
    if (depthFormat == 2)
        return {level10 ? DXGI_FORMAT_R24G8_TYPELESS : DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT,
                level10 ? DXGI_FORMAT_R24_UNORM_X8_TYPELESS : DXGI_FORMAT_D24_UNORM_S8_UINT};
    return {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN};
}

int GetD3D11SupportedSampleCount(ID3D11Device* device, DXGI_FORMAT format, int samples)
{
    // From 8 the counts tried are 8, 4 and 2; from 6 they are 6 and 3. Reaching 1 ends the search
    // without asking the device, as does a request of 0.
    while (samples > 1)
    {
        UINT levels = 0;
        // The query can succeed and still report zero quality levels, which means that the count
        // is not supported.
        if (SUCCEEDED(device->CheckMultisampleQualityLevels(format, UINT(samples), &levels)) && levels > 0)
            return samples;
        samples /= 2;
    }
    return 1;
}

// A resource already in the record is kept and only gets views, but a failure releases it along
// with them.
bool CreateD3D11ColorSurfaceResources(ID3D11Device* device, D3D11ColorSurface& surface)
{
    const D3D_FEATURE_LEVEL level = device->GetFeatureLevel();
    const int format = surface.format;
    const bool depthFormat = IsDepthFormat(format);
    const uint32_t flags = surface.createFlags;
    // Bind flags are fixed at creation, and each kind of view needs its own, so they are all
    // collected before the texture is made.
    UINT bind = depthFormat ? 0u : UINT(D3D11_BIND_RENDER_TARGET);
    if (surface.textureID != 0)
        bind |= D3D11_BIND_SHADER_RESOURCE;
    // Below 11_0 the random-write request is dropped without an error. The unordered-access view
    // at the end repeats this test, and the two must agree.
    if ((flags & kSurfaceCreateRandomWrite) != 0 && level >= D3D_FEATURE_LEVEL_11_0)
        bind |= D3D11_BIND_UNORDERED_ACCESS;
    const int depth = surface.dimension == kTexDim3D ? std::max(surface.depth, 1) : 1;
    int mips = (flags & kSurfaceCreateMipmap) != 0 && !depthFormat ? CalculateMipMapCount3D(surface.width, surface.height, depth) : 1;
    // With automatic mip generation only level 0 gets render-target views: a chain of 9 levels has
    // views for one level instead of nine.
    const int viewMips = (flags & kSurfaceCreateAutoGenMips) != 0 ? 1 : mips;
    const D3DRenderTextureFormat& row = GetD3DRenderTextureFormatRow(format);
    const DXGI_FORMAT textureFormat = level >= D3D_FEATURE_LEVEL_10_0 ? row.texture : row.linear;

    // The bind flags are 0 for a depth format that is neither sampled nor random-write. No texture
    // is made then, and the function succeeds with a null resource.
    if (surface.resource == nullptr && bind != 0)
    {
        IVRDevice* vr = GetIVRDevice();
        void* eyeTexture = nullptr;
        // The VR device is asked first; when it declines or hands back null, an ordinary texture
        // is made.
        if ((flags & kSurfaceCreateVR) != 0 && vr != nullptr && vr->CreateNativeEyeTexture(device, &surface, nullptr, &eyeTexture) &&
            eyeTexture != nullptr)
        {
            surface.resource = static_cast<ID3D11Resource*>(eyeTexture);
            // Has to be set together with the resource, or the release path would call Release on
            // a texture that belongs to the VR device.
            surface.vrOwned = true;
        }
        else
        {
            int samples = std::max(surface.samples, 1);
            surface.resource = CreateSurfaceTexture(device, samples, surface.dimension, surface.width, surface.height, depth, mips,
                                                    textureFormat, bind, format);
            // The views below choose between multisampled and plain dimensions by surface.samples,
            // so the supported count must replace the requested one first.
            surface.samples = samples;
        }
        if (surface.resource == nullptr)
            return Fail(surface);
    }
    if (surface.resource == nullptr)
        return true;
    // The texture was made with one level in these two cases, and a view naming more levels than
    // it has would fail. viewMips was computed earlier, hence the min in the loop below.
    if (surface.dimension == kTexDim3D && gGraphicsCaps.volumeTexturesCannotHaveMips)
        mips = 1;
    if (surface.dimension == kTexDimCube && gGraphicsCaps.cubemapsCannotHaveMips)
        mips = 1;

    const bool srgb = (flags & kSurfaceCreateSRGB) != 0 && level >= D3D_FEATURE_LEVEL_10_0;
    const bool multisampled = surface.samples > 1;
    if (!depthFormat)
    {
        // One view per mip, face and colour variant: a cube with 3 viewed mips gets 3 x 6 x 2 =
        // 36.
        for (int mip = 0; mip < std::min(viewMips, mips); ++mip)
        {
            const int faces = surface.dimension == kTexDimCube ? 6 : 1;
            for (int face = 0; face < faces; ++face)
                for (int linear = 0; linear < 2; ++linear)
                {
                    D3D11_RENDER_TARGET_VIEW_DESC desc = {};
                    // Without sRGB both passes use the same format, but both views are still made,
                    // so a lookup by either key works for any surface built here.
                    desc.Format = GetD3D11RenderTextureFormat(format, linear == 0 && srgb);
                    if (surface.dimension == kTexDim3D)
                    {
                        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
                        desc.Texture3D.MipSlice = UINT(mip);
                        desc.Texture3D.FirstWSlice = 0;
                        // -1 takes in all slices from the first one on, so one view covers the
                        // volume's whole depth at this mip.
                        desc.Texture3D.WSize = UINT(-1);
                    }
                    else if (surface.dimension == kTexDimCube)
                    {
                        desc.ViewDimension = multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
                        desc.Texture2DArray.MipSlice = multisampled ? 0u : UINT(mip);
                        desc.Texture2DArray.FirstArraySlice = UINT(face);
                        desc.Texture2DArray.ArraySize = 1;
                    }
                    else
                    {
                        desc.ViewDimension = multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
                        // A multisampled texture has a single level, and its view description has
                        // no mip field.
                        if (!multisampled)
                            desc.Texture2D.MipSlice = UINT(mip);
                    }
                    ID3D11RenderTargetView* view = nullptr;
                    if (FAILED(device->CreateRenderTargetView(surface.resource, &desc, &view)))
                        return Fail(surface);
                    // Mip 2, face 3, linear gives 2 << 4 | 3 | 8 = 43. Faces end at 5, so they
                    // stay clear of the linear bit. From here the record owns the view, and Fail
                    // releases it if a later step goes wrong.
                    surface.AddRTV(D3D11ViewKey(mip, face, linear == 1), view);
                }
        }
    }
    if (surface.textureID != 0)
    {
        D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
        desc.Format = GetD3D11RenderTextureSRVFormat(format, srgb);
        if (surface.dimension == kTexDim3D)
        {
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
            desc.Texture3D.MipLevels = UINT(mips);
        }
        else if (surface.dimension == kTexDimCube)
        {
            desc.ViewDimension = multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURECUBE;
            if (multisampled)
                desc.Texture2DArray.ArraySize = 6;
            else
                desc.TextureCube.MipLevels = UINT(mips);
        }
        else
        {
            desc.ViewDimension = multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
            if (!multisampled)
                desc.Texture2D.MipLevels = UINT(mips);
        }
        if (FAILED(device->CreateShaderResourceView(surface.resource, &desc, &surface.srv)))
        {
            // Cleared so that Fail does not release whatever the failed call left in the pointer.
            surface.srv = nullptr;
            return Fail(surface);
        }
        SetD3D11DebugNameF(surface.srv, "RenderTexture-SRV-%d-color-%dx%d", int(surface.textureID), surface.width, surface.height);
        // A surface with one level has no mips to make, so mipSRV stays null and its users must
        // allow for that.
        if (mips > 1)
        {
            // The description is reused, so this view covers the same levels as the first and
            // differs only in never converting from sRGB.
            desc.Format = GetD3D11RenderTextureSRVFormat(format, false);
            if (FAILED(device->CreateShaderResourceView(surface.resource, &desc, &surface.mipSRV)))
            {
                surface.mipSRV = nullptr;
                return Fail(surface);
            }
            SetD3D11DebugNameF(surface.mipSRV, "RenderTexture-SRV-%d-color-%dx%d-mips", int(surface.textureID), surface.width,
                               surface.height);
        }
    }
    if ((flags & kSurfaceCreateRandomWrite) != 0 && level >= D3D_FEATURE_LEVEL_11_0)
    {
        D3D11_UNORDERED_ACCESS_VIEW_DESC desc = {};
        // The linear format, because sRGB formats cannot be written through unordered access. The
        // zeroed description leaves the mip slice at 0, so only the top level is writable.
        desc.Format = GetD3D11RenderTextureFormat(format, false);
        if (surface.dimension == kTexDim3D)
        {
            desc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
            desc.Texture3D.WSize = UINT(-1);
        }
        else
            desc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
        if (FAILED(device->CreateUnorderedAccessView(surface.resource, &desc, &surface.uav)))
        {
            surface.uav = nullptr;
            return Fail(surface);
        }
        SetD3D11DebugNameF(surface.uav, "RenderTexture-UAV-%d-color-%dx%d", int(surface.textureID), surface.width, surface.height);
    }
    return true;
}

bool CreateD3D11DepthSurfaceResources(ID3D11Device* device, D3D11DepthSurface& surface)
{
    const D3D_FEATURE_LEVEL level = device->GetFeatureLevel();
    const bool level9 = level < D3D_FEATURE_LEVEL_10_0;
    const bool level10 = !level9;
    // Nothing to make counts as success, so a true result does not prove that there is a depth
    // view; callers have to look at dsv.
    if (surface.depthFormat == 0 || (surface.dimension == kTexDimCube && level9))
        return true;
    const D3D11DepthFormats formats =
        GetD3D11DepthSurfaceFormats(surface.depthFormat, (surface.createFlags & kSurfaceCreateShadowmap) != 0, level);
    // A cube stays a cube only at exactly 10_0: lower levels have returned above, and from 10_1 on
    // the record itself becomes 2D. The slice count and cube flag below follow the changed value.
    if (!(surface.dimension == kTexDim2D || (surface.dimension == kTexDimCube && level < D3D_FEATURE_LEVEL_10_1)))
        surface.dimension = kTexDim2D;
    // The sample-only flag takes away the depth-stencil bind and view only below 11_0; from there
    // on it has no effect.
    const bool depthBinding = !((surface.createFlags & kSurfaceCreateSampleOnly) != 0 && level < D3D_FEATURE_LEVEL_11_0);
    UINT bind = depthBinding ? UINT(D3D11_BIND_DEPTH_STENCIL) : 0u;
    // Below 10_0 the texture has a typed depth format, so it gets no shader bind. The same test
    // guards the shader view below.
    if (surface.textureID != 0 && level10)
        bind |= D3D11_BIND_SHADER_RESOURCE;
    const bool cube = surface.dimension == kTexDimCube;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = UINT(surface.width);
    desc.Height = UINT(surface.height);
    desc.MipLevels = 1;
    desc.ArraySize = cube ? 6u : 1u;
    desc.Format = formats.texture;
    // Unlike the colour path, the count is not probed, only raised to at least 1, so it must
    // already be one the device supports for this format.
    desc.SampleDesc.Count = UINT(std::max(surface.samples, 1));
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bind;
    desc.MiscFlags = cube ? UINT(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0u;
    ID3D11Texture2D* texture = nullptr;
    const HRESULT hr = device->CreateTexture2D(&desc, nullptr, &texture);
    if (FAILED(hr))
    {
        ErrorString(Format("D3D11: Failed to create RenderTexture (%d x %d fmt %d aa %i), error 0x%x", surface.width, surface.height,
                           int(surface.depthFormat), surface.samples, unsigned(hr))
                        .c_str());
        return false;
    }
    // Stored before the views are made, so the failure paths below can release it through the
    // record. They keep the describing fields, where the colour path resets them.
    surface.resource = texture;
    SetD3D11DebugNameF(texture, "RenderTexture-2D-%dx%d", surface.width, surface.height);
    const bool multisampled = surface.samples > 1;
    if (depthBinding)
    {
        D3D11_DEPTH_STENCIL_VIEW_DESC view = {};
        view.Format = formats.dsv;
        view.ViewDimension = multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
        if (FAILED(device->CreateDepthStencilView(texture, &view, &surface.dsv)))
        {
            surface.dsv = nullptr;
            ReleaseD3D11DepthSurfaceResources(surface);
            return false;
        }
    }
    if (surface.textureID != 0 && level10)
    {
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = formats.srv;
        view.ViewDimension = multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
        if (!multisampled)
            view.Texture2D.MipLevels = 1;
        if (FAILED(device->CreateShaderResourceView(texture, &view, &surface.srv)))
        {
            surface.srv = nullptr;
            ReleaseD3D11DepthSurfaceResources(surface);
            return false;
        }
        SetD3D11DebugNameF(surface.srv, "RenderTexture-SRV-%d-depth-%dx%d", int(surface.textureID), surface.width, surface.height);
    }
    return true;
}

void ReleaseD3D11ColorSurfaceViews(D3D11ColorSurface& surface)
{
    ReleaseD3D11Object(surface.srv);
    ReleaseD3D11Object(surface.mipSRV);
    ReleaseD3D11Object(surface.uav);
    for (D3D11RenderTargetViewEntry& entry : surface.rtvs)
        ReleaseD3D11Object(entry.view);
    // The swap frees the list's storage too, which clear would keep.
    std::vector<D3D11RenderTargetViewEntry>().swap(surface.rtvs);
    // The VR device takes its own texture back, and the pointer is cleared so that the release
    // below finds null. With no VR device left, the pointer is just dropped.
    if (surface.vrOwned)
    {
        if (IVRDevice* vr = GetIVRDevice())
            vr->ReleaseNativeEyeTexture(GetD3D11Device(), &surface);
        surface.resource = nullptr;
        surface.vrOwned = false;
    }
    ReleaseD3D11Object(surface.resource);
}

// Each pointer is null afterwards, so this also works on a half-built surface and can be called
// twice.
void ReleaseD3D11DepthSurfaceResources(D3D11DepthSurface& surface)
{
    ReleaseD3D11Object(surface.dsv);
    ReleaseD3D11Object(surface.srv);
    ReleaseD3D11Object(surface.resource);
}

// Leaves the format, the view pointers and the VR ownership flag alone, so whatever the record
// holds must be released first.
void ResetD3D11ColorSurfaceRecord(D3D11ColorSurface& surface)
{
    surface.textureID = 0;
    surface.width = surface.height = 0;
    surface.samples = 1;
    surface.createFlags = 0;
    surface.backBuffer = false;
    surface.dimension = kTexDim2D;
    surface.depth = 1;
}

void ClearD3D11ColorSurfaceRecord(D3D11ColorSurface& surface)
{
    ReleaseD3D11ColorSurfaceViews(surface);
    ResetD3D11ColorSurfaceRecord(surface);
    surface.colorSurface = true;
}
