/*
 * Implements a texture that can be drawn into, from its settings through its device surfaces to
 * its place as the active target. Settings may change only while no surfaces exist; Create checks
 * them against the device's abilities, makes the surfaces and registers their memory and texture
 * IDs, and Release undoes this while keeping the object ready for another Create. SetActive
 * creates a texture on demand, resolves anti-aliased textures that are being left, and records
 * what is bound in a static table. Awakened textures also form a static linked list, which lets
 * ReleaseAll reach them when rendering to textures is switched off. This static state has no lock.
 */
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Textures/TexturesHooks.h"

IMPLEMENT_REGISTER_CLASS(RenderTexture)
IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

namespace
{
// Bytes per pixel, indexed by format value. A new format needs its entry at the matching index: a
// list that is too short still compiles, and the rest is filled with 0, which counts as no memory.
constexpr int kRTFormatBytes[kRTFmtFirstInvalid] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
constexpr int kDepthFormatBytes[kDepthFormatFirstInvalid] = {0, 2, 4};

// The renderer types of the OpenGL ES 2, ES 3 and core devices.
bool IsGLRenderer(int renderer) { return renderer == 8 || renderer == 11 || renderer == 17; }

// A power of two has one bit set, so 256 & 255 is 0, while 96 & 95 is 64. The first test excludes
// 0, which the bit test alone would accept.
bool IsPowerOfTwoRTSide(int x) { return x > 0 && (x & (x - 1)) == 0; }

// Slot i holds the texture bound as colour target i; null means the back buffer or nothing.
RenderTexture* s_Active[kMaxSupportedRenderTargets] = {};
// Head of a doubly linked list threaded through the textures themselves, so linking and unlinking
// allocate nothing. It does not own them.
RenderTexture* s_LiveHead = nullptr;
int s_LiveCount = 0;
// Sum of m_RegisteredMemory over the textures that have surfaces now.
int64_t s_RegisteredTotal = 0;
bool s_Enabled = true;


// For these formats the picture lives in the depth surface, and the colour surface is only a
// companion to it. Create and the memory estimate both depend on this.
bool IsNativeDepthTexture(RenderTextureFormat format)
{
    return (format == kRTFmtDepth && gGraphicsCaps.hasNativeDepthTexture) ||
           (format == kRTFmtShadowMap && gGraphicsCaps.hasNativeShadowMap);
}

// Tries three sources in turn: the current camera's rectangle, the screen size, then the size of
// the back-buffer surface. If none answers, the rectangle is empty.
RectT<int> BackBufferViewport()
{
    RectT<int> rect(0, 0, 0, 0);
    const TexturesHooks hooks = GetTexturesHooks();
    if (hooks.currentCameraPixelRect != nullptr && hooks.currentCameraPixelRect(rect))
        return rect;
    // Reset because a hook that answered false may still have written into the rectangle.
    rect = RectT<int>(0, 0, 0, 0);
    int width = 0, height = 0;
    const GfxDeviceHooks device = GetGfxDeviceHooks();
    if (device.screenSize != nullptr && device.screenSize(width, height))
    {
        rect.width = width;
        rect.height = height;
        return rect;
    }
    RenderSurfaceHandle back;
    GetGfxDevice().GetBackBufferColorSurface(&back);
    if (back.IsValid())
    {
        rect.width = back.object->width;
        rect.height = back.object->height;
    }
    return rect;
}
} // namespace

// Moves a surface's pending actions to the caller, so they take effect once. A null handle leaves
// both outputs untouched, so callers must initialise them.
void TakeRenderSurfaceActions(RenderSurfaceHandle surface, uint8_t& load, uint8_t& store)
{
    if (!surface.IsValid())
        return;
    load = surface.object->loadAction;
    store = surface.object->storeAction;
    surface.object->loadAction = 0;
    surface.object->storeAction = 0;
}

int GetRenderTextureFormatBytes(RenderTextureFormat format)
{
    return format >= 0 && format < kRTFmtFirstInvalid ? kRTFormatBytes[format] : 0;
}

int GetDepthBufferFormatBytes(DepthBufferFormat format)
{
    return format >= 0 && format < kDepthFormatFirstInvalid ? kDepthFormatBytes[format] : 0;
}

RenderTextureFormat ResolveDefaultRTFormat(RenderTextureFormat format)
{
    if (format == kRTFmtDefault)
        return GetGfxDevice().GetDefaultRTFormat();
    if (format == kRTFmtDefaultHDR)
        return GetGfxDevice().GetDefaultHDRRTFormat();
    // Other values pass unchanged, even ones out of range, so Create still checks the range of the
    // result.
    return format;
}

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    // A second ID is reserved up front so that Create can make the depth buffer readable as a
    // texture of its own. MainThreadCleanup gives it back.
    GfxDevice* device = GetRealGfxDevice();
    (device != nullptr ? device : &GetGfxDevice())->AllocTextureID(&m_SecondaryTexID);
}

// Only the list entry is dropped here; surfaces and the secondary ID are freed by
// MainThreadCleanup. Unlinking again after that does nothing.
RenderTexture::~RenderTexture() { UnlinkLive(); }

void RenderTexture::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
    // Repeats the constructor's choice, since resetting the settings puts their own default back.
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

// Guards the setters below: the surfaces were built from these values, so changing one while they
// exist would make the texture describe something the device does not have. To change a setting,
// release the texture first and create it again.
bool RenderTexture::RefusedWhenCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    VELKA_ERROR_OBJECT_RETURN(message, GetInstanceID(), true);
}

void RenderTexture::UpdateTexelSizeAndMipCount()
{
    // An unusable size keeps the previous texel size and mip count, which also avoids dividing by
    // zero.
    if (m_Width <= 0 || m_Height <= 0)
        return;
    SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    m_MipCount = m_MipMap ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

void RenderTexture::SetWidth(int width)
{
    if (RefusedWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetHeight(int height)
{
    if (RefusedWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    UpdateTexelSizeAndMipCount();
}

// The answer depends on the current dimension, so SetDimension belongs before SetMipMap. Create
// asks again, which catches a dimension changed in between.
bool RenderTexture::GetSupportedMipMapFlag(bool mipMap) const
{
    if (!mipMap || !gGraphicsCaps.hasRenderTargetMips)
        return false;
    if (m_Dimension == kTexDimCube && gGraphicsCaps.cubemapsCannotHaveMips)
        return false;
    if (m_Dimension == kTexDim3D && gGraphicsCaps.volumeTexturesCannotHaveMips)
        return false;
    return true;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefusedWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    m_MipMap = GetSupportedMipMapFlag(mipMap);
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetDepthFormat(DepthBufferFormat format)
{
    if (RefusedWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    if (format < 0 || format >= kDepthFormatFirstInvalid)
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid DepthBufferFormat!", GetInstanceID(), );
    }
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(RenderTextureFormat format)
{
    if (RefusedWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    // The default is replaced at once, so the texture stores the concrete format and the range
    // check below sees that one.
    if (format == kRTFmtDefault)
        format = GetGfxDevice().GetDefaultRTFormat();
    if (format < 0 || format >= kRTFmtFirstInvalid)
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid RenderTextureFormat!", GetInstanceID(), );
    }
    m_ColorFormat = format;
    // Uses the VR flag as it is now; ApplySettings repeats the test at creation and so covers a
    // flag set later.
    if (IsDepthRTFormat(format) || m_VRUsage)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDimension(TextureDimension dimension)
{
    if (RefusedWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (RefusedWhenCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_VolumeDepth = depth;
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (RefusedWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid antiAliasing value (must be 1, 2, 4 or 8)", GetInstanceID(), );
    }
    m_AntiAliasing = samples;
}

void RenderTexture::SetGenerateMips(bool generate)
{
    if (RefusedWhenCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    // Looks at the mip map flag and depth format set so far, so this setter should come after
    // those two. In the refused combination, generation is forced on rather than the call being
    // rejected.
    if (!generate && m_MipMap && m_DepthFormat != kDepthFormatNone)
    {
        WarningStringObject("Mipmapped RenderTextures with manual mip generation can't have depth buffer", GetInstanceID());
        generate = true;
    }
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (RefusedWhenCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    // A request for sRGB is silently dropped unless the active colour space is 1 and the format
    // differs from the device's default HDR one. The colour format must therefore be set first.
    m_SRGB = sRGB && GetActiveColorSpace() == 1 && m_ColorFormat != GetGfxDevice().GetDefaultHDRRTFormat();
}

void RenderTexture::SetVR(bool vr)
{
    if (RefusedWhenCreated("Setting VR mode of already created render texture is not supported!"))
        return;
    m_VRUsage = vr;
}

void RenderTexture::SetEnableRandomWrite(bool randomWrite)
{
    if (RefusedWhenCreated("Setting random write mode of already created render texture is not supported!"))
        return;
    m_EnableRandomWrite = randomWrite;
}

bool RenderTexture::SupportsStencil() const { return gGraphicsCaps.hasStencil && m_DepthFormat == kDepthFormatWithStencil; }

// An estimate from the settings, not a figure from the device. With 1024 x 1024 pixels, 4 bytes of
// colour, 4 bytes of depth and 4 samples it gives (4 MiB + 4 MiB) * 4 = 32 MiB.
int RenderTexture::GetRuntimeMemorySize() const
{
    const int64_t pixels = int64_t(std::max(m_Width, 0)) * int64_t(std::max(m_Height, 0));
    int64_t color = IsNativeDepthTexture(m_ColorFormat) ? 0 : pixels * GetRenderTextureFormatBytes(m_ColorFormat);
    if (m_Dimension == kTexDim3D)
        color *= std::max(m_VolumeDepth, 1);
    else if (m_Dimension == kTexDimCube)
        color *= 6;
    // Each level has a quarter of the pixels of the one above, and 1/4 + 1/16 + ... approaches
    // 1/3.
    if (m_MipMap && gGraphicsCaps.hasRenderTargetMips)
        color += color / 3;
    const int64_t total = (color + pixels * GetDepthBufferFormatBytes(m_DepthFormat)) * std::max(m_AntiAliasing, 1);
    // The sum is made in 64 bits and capped: 8192 x 8192 at 16 bytes and 8 samples is already 8
    // GiB, more than an int holds.
    return int(std::min<int64_t>(total, INT_MAX));
}

bool RenderTexture::IsEnabled() { return gGraphicsCaps.hasRenderToTexture && s_Enabled; }

// Works in stages: check the settings, shrink an oversized texture, settle mips and samples,
// decide which surface carries the sampled texture ID, make the surfaces, then register them. A
// texture that already has surfaces answers true at once, so callers can simply call this before
// each use.
bool RenderTexture::Create()
{
    if (!IsEnabled())
        return false;
    if (IsCreated())
        return true;
    GfxDevice& device = GetGfxDevice();
    const int id = GetInstanceID();

    if (m_Width < 1 || m_Height < 1)
    {
        VELKA_ERROR_OBJECT_RETURN("RenderTexture.Create failed: width & height must be larger than 0", id, false);
    }
    if (m_Dimension == kTexDimCube && (!IsPowerOfTwoRTSide(m_Width) || m_Width != m_Height))
    {
        VELKA_ERROR_OBJECT_RETURN("RenderTexture.Create failed: cube maps must be power of two and width must match height", id, false);
    }

    if (!device.IsTextureSizeSupported(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
    {
        // Only power-of-two sizes are reduced, because halving keeps them powers of two. Other
        // sizes are refused.
        if (!IsPowerOfTwoRTSide(m_Width) || !IsPowerOfTwoRTSide(m_Height))
        {
            VELKA_ERROR_OBJECT_RETURN("RenderTexture.Create failed: requested size is too large.", id, false);
        }
        if (gGraphicsCaps.maxRenderTextureSize < 4)
        {
            VELKA_ERROR_OBJECT_RETURN("RenderTexture.Create failed: maxRenderTextureSize is too small", id, false);
        }
        int width = m_Width, height = m_Height;
        while (!device.IsTextureSizeSupported(width, height, m_ColorFormat, m_DepthFormat))
        {
            // A device that refuses even 4 x 4 would otherwise never stop.
            if (width <= 4 && height <= 4)
            {
                VELKA_ERROR_OBJECT_RETURN("RenderTexture.Create failed: requested size is too large.", id, false);
            }
            // If the device accepts sides up to 2048, 8192 x 1024 becomes 4096 x 512 and then 2048
            // x 256. No side goes below 4.
            width = std::max(width / 2, 4);
            height = std::max(height / 2, 4);
        }
        // The reduced size replaces the requested one for good; releasing the texture does not
        // bring the old size back.
        m_Width = width;
        m_Height = height;
    }

    const RenderTextureFormat surfaceFormat = ResolveDefaultRTFormat(m_ColorFormat);
    const bool powerOfTwo = IsPowerOfTwoRTSide(m_Width) && IsPowerOfTwoRTSide(m_Height);
    // The range is tested before the value is used as an index into the support table.
    if (surfaceFormat < 0 || surfaceFormat >= kRTFmtFirstInvalid || !gGraphicsCaps.supportsRenderTextureFormat[surfaceFormat])
    {
        VELKA_ERROR_OBJECT_RETURN("RenderTexture.Create failed: format unsupported.", id, false);
    }
    if (!powerOfTwo && gGraphicsCaps.npotRenderTextures == 0)
    {
        VELKA_ERROR_OBJECT_RETURN("RenderTexture.Create failed: non-power-of-two sizes not supported.", id, false);
    }
    if (m_Dimension == kTexDimCube && (!gGraphicsCaps.hasRenderToCubemap || IsDepthRTFormat(m_ColorFormat)))
    {
        VELKA_ERROR_OBJECT_RETURN("RenderTexture.Create failed: cubemap not supported.", id, false);
    }
    if (m_Dimension == kTexDim3D && (!gGraphicsCaps.has3DTexture || !gGraphicsCaps.hasVolumeRenderTargets))
    {
        VELKA_ERROR_OBJECT_RETURN("RenderTexture.Create failed: volume texture not supported.", id, false);
    }

    const bool depthTexture = IsNativeDepthTexture(m_ColorFormat);
    if (depthTexture && m_DepthFormat == kDepthFormatNone)
    {
        WarningStringObject(
            "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.", id);
        // The depth surface holds the contents of these formats, so it cannot be left out. The
        // change stays in the texture's settings.
        m_DepthFormat = kDepthFormat16;
    }

    // Mips are dropped without a message for sizes that are not powers of two; m_MipMap itself
    // keeps the request.
    bool mips = GetSupportedMipMapFlag(m_MipMap) && powerOfTwo;
    int samples = std::clamp(m_AntiAliasing, 1, 8);
    if (!gGraphicsCaps.hasMultiSampleRenderTargets)
        samples = 1;
    else
        samples = gGraphicsCaps.GetMultisampleCount(samples, surfaceFormat, m_DepthFormat, m_SRGB);
    // Multisampling is used for 2D textures only, and the test below gives up mips when more than
    // one sample remains.
    if (m_Dimension != kTexDim2D)
        samples = 1;
    if (samples > 1)
        mips = false;

    TextureID colorID = 0, resolveID = 0, depthID = 0;
    // m_TexID is the ID shaders sample, so it goes to the surface that can be read. With 4 samples
    // on a device that cannot sample multisampled surfaces, the resolve surface gets it and the
    // multisampled colour surface gets 0.
    const bool needsResolve = samples > 1 && !gGraphicsCaps.canSampleMultisampledSurfaces;
    m_DepthIsTexture = false;
    if (depthTexture)
        depthID = samples == 1 ? m_TexID : 0;
    else
    {
        if (needsResolve)
            resolveID = m_TexID;
        else
            colorID = m_TexID;
        // Where the device allows it, the depth buffer of a plain 2D colour texture is made
        // readable too, under the secondary ID. m_DepthIsTexture records this for ApplySettings
        // and the ID registration below.
        if (m_Dimension == kTexDim2D && samples == 1 && m_DepthFormat != kDepthFormatNone && gGraphicsCaps.canSampleDepthRenderTexture &&
            !gGraphicsCaps.forbidsDepthOfColorRenderTexture)
        {
            depthID = m_SecondaryTexID;
            m_DepthIsTexture = true;
        }
    }

    uint32_t colorFlags = 0;
    if (mips)
        colorFlags |= kSurfaceCreateMipmap;
    if (mips && m_GenerateMips)
        colorFlags |= kSurfaceCreateAutoGenMips;
    if (m_SRGB)
        colorFlags |= kSurfaceCreateSRGB;
    if (m_EnableRandomWrite)
        colorFlags |= kSurfaceCreateRandomWrite;
    // A native depth texture still gets a colour surface, because a target needs the pair, but the
    // flag tells the device that its contents do not matter.
    if ((colorID == 0 && samples == 1) || depthTexture)
        colorFlags |= kSurfaceCreateNeverUsed;
    if (m_VRUsage)
        colorFlags |= kSurfaceCreateVR;
    device.CreateRenderColorSurface(&m_ColorHandle, colorID, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension, surfaceFormat,
                                    colorFlags);
    // Same size and flags as the colour surface but one sample; ResolveAntiAliasedSurface and
    // SetActive fill it from the multisampled one.
    if (needsResolve)
        device.CreateRenderColorSurface(&m_ResolvedColorHandle, resolveID, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension, surfaceFormat,
                                        colorFlags);

    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFmtShadowMap)
        depthFlags |= kSurfaceCreateShadowmap;
    if (m_SampleOnlyDepth)
        depthFlags |= kSurfaceCreateSampleOnly;
    // A depth surface is made even when no depth format was asked for, since the check below
    // requires a valid handle.
    if (depthID == 0 && m_DepthFormat == kDepthFormatNone)
        depthFlags |= kSurfaceCreateNeverUsed;
    device.CreateRenderDepthSurface(&m_DepthHandle, depthID, m_Width, m_Height, samples, m_Dimension, m_DepthFormat, depthFlags);

    // One missing surface fails the whole creation, and the others are destroyed. Memory and
    // texture IDs are registered only after this point, so nothing else has to be undone.
    if (!m_ColorHandle.IsValid() || !m_DepthHandle.IsValid() || (needsResolve && !m_ResolvedColorHandle.IsValid()))
    {
        ErrorStringObject("RenderTexture.Create failed", id);
        for (RenderSurfaceHandle* h : {&m_ColorHandle, &m_ResolvedColorHandle, &m_DepthHandle})
            if (h->IsValid())
                device.DestroyRenderSurface(*h);
        m_DepthIsTexture = false;
        return false;
    }

    // The amount is remembered so that DestroySurfaces subtracts exactly what was added, even if
    // loading has changed the size fields by then.
    m_RegisteredMemory = GetRuntimeMemorySize();
    s_RegisteredTotal += m_RegisteredMemory;
    InsertTextureID(m_TexID, this);
    if (m_DepthIsTexture)
        InsertTextureID(m_SecondaryTexID, this);
    if (m_CreatedFromScript)
    {
        device.MarkScriptSurface(m_ColorHandle, 2, -4);
        device.MarkScriptSurface(m_DepthHandle, 2, -4);
    }
    device.SetRenderSurfaceName(m_ColorHandle.object, GetName());
    device.SetRenderSurfaceName(m_DepthHandle.object, GetName());
    SetStoredColorSpaceNoDirtyNoApply(m_SRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
    SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    // Counts from the mips actually created, not from m_MipMap, which may still ask for levels
    // that were dropped above.
    m_MipCount = mips ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
    ApplySettings();
    return true;
}

// Surfaces must not be destroyed while bound, so the whole target set is unbound if this texture
// is in any slot. The error is logged only for slot 0.
void RenderTexture::Release()
{
    bool bound = false;
    for (RenderTexture* t : s_Active)
        bound |= t == this;
    if (bound)
    {
        if (s_Active[0] == this)
            ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
        // The device must not keep surfaces that are about to go.
        std::fill(std::begin(s_Active), std::end(s_Active), nullptr);
        // The table is already empty, so SetActive finds no outgoing texture and does not resolve
        // into surfaces that are about to be destroyed. The viewport stays as it was.
        SetActive(nullptr, 0, -1, kRTSetActiveKeepViewport);
    }
    DestroySurfaces();
}

// Frees only the device surfaces; settings and texture IDs remain, so Create can build the texture
// again.
void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    s_RegisteredTotal -= m_RegisteredMemory;
    m_RegisteredMemory = 0;
    GfxDevice& device = GetGfxDevice();
    const TexturesHooks hooks = GetTexturesHooks();
    for (RenderSurfaceHandle* h : {&m_ColorHandle, &m_ResolvedColorHandle, &m_DepthHandle})
    {
        if (!h->IsValid())
            continue;
        // Told before the surface goes, while the handle still names something a listener can look
        // up and drop.
        if (hooks.renderSurfaceReleased != nullptr)
            hooks.renderSurfaceReleased(*h);
        device.DestroyRenderSurface(*h);
        h->Reset();
    }
}

void RenderTexture::DiscardContents(bool discardColor, bool discardDepth)
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (discardColor)
    {
        // Both colour surfaces are discarded, since either one may hold the contents that the
        // caller no longer needs.
        if (m_ColorHandle.IsValid())
            device.DiscardContents(m_ColorHandle);
        if (m_ResolvedColorHandle.IsValid())
            device.DiscardContents(m_ResolvedColorHandle);
    }
    if (discardDepth && m_DepthHandle.IsValid())
        device.DiscardContents(m_DepthHandle);
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice& device = GetGfxDevice();
    for (RenderSurfaceHandle h : {m_ColorHandle, m_DepthHandle, m_ResolvedColorHandle})
        if (h.IsValid())
            device.MarkSurfaceRestoreExpected(h);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    if (m_ResolvedColorHandle.IsValid())
        GetGfxDevice().ResolveColorSurface(m_ColorHandle, m_ResolvedColorHandle);
}

// Copies a rectangle of the current target into this texture, creating it first if needed. A
// rectangle that is empty after cutting copies nothing.
void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!Create())
        return;
    if (x < 0)
    {
        // The part left of the origin is cut off: x = -10 with width 100 becomes x = 0 with width
        // 90.
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    if (width <= 0 || height <= 0)
        return;
    // The resolved surface carries the sampled ID when it exists, so writing there makes the
    // pixels readable without a resolve.
    const RenderSurfaceHandle color = m_AntiAliasing >= 2 && m_ResolvedColorHandle.IsValid() ? m_ResolvedColorHandle : m_ColorHandle;
    GetGfxDevice().GrabIntoRenderTexture(color, m_DepthHandle, x, y, width, height);
}

void RenderTexture::CorrectVerticalTexelSize(bool upright)
{
    if (gGraphicsCaps.renderTexturesUpright)
        return;
    // The sign carries the orientation. Taking the absolute value first makes repeated calls
    // harmless: a height of 256 gives 0.00390625 or its negative, whatever the sign was before.
    const float y = std::fabs(m_TexelSizeY);
    m_TexelSizeY = upright ? y : -y;
}

// Sets the texture in the default pass context with scale 1 and offset 0, and returns the index of
// the name so the caller can refer to the property later.
int RenderTexture::SetGlobalProperty(const char* name)
{
    Corvex::FastPropertyName property;
    property.Init(name);
    GetDefaultPassContext().properties.SetTextureWithScaleAndOffset(property, &GetShaderTexture(), 1.0f, 1.0f, 0.0f, 0.0f);
    return property.index;
}

void RenderTexture::ApplySettings()
{
    if (IsGLRenderer(int(GetGfxDevice().GetRenderer())))
    {
        const RenderTextureFormat f = m_ColorFormat;
        const bool half = f == 1 || f == 2 || f == 3 || f == 13 || f == 15;
        const bool full = f == 11 || f == 12 || f == 14;
        // Nearest filtering replaces the stored filter mode itself, so the earlier choice does not
        // return by itself if the format later changes.
        if ((half && !gGraphicsCaps.hasHalfFloatFiltering) || (full && !gGraphicsCaps.hasFloatFiltering))
            m_TextureSettings.m_FilterMode = kTexFilterNearest;
    }
    if (IsDepthRTFormat(m_ColorFormat) || m_DepthIsTexture || m_VRUsage)
        m_TextureSettings.m_Aniso = 0;
    m_TextureSettings.Apply(m_TexID, m_Dimension, HasMipMap(), GetActiveTextureColorSpace());
    // The secondary ID has a texture behind it only when Create made the depth buffer readable.
    if (m_DepthIsTexture)
        m_TextureSettings.Apply(m_SecondaryTexID, m_Dimension, HasMipMap(), GetActiveTextureColorSpace());
}

void RenderTexture::LinkLive()
{
    // Loading can awaken the same texture more than once; unlinking first prevents a second entry
    // and a second count.
    UnlinkLive();
    m_LiveNext = s_LiveHead;
    if (s_LiveHead != nullptr)
        s_LiveHead->m_LivePrev = this;
    s_LiveHead = this;
    m_InLiveList = true;
    ++s_LiveCount;
}

// The m_InLiveList test lets several callers unlink without asking first: linking, cleanup and the
// destructor all do. A texture without a predecessor is the head, so the head moves on to its
// successor.
void RenderTexture::UnlinkLive()
{
    if (!m_InLiveList)
        return;
    if (m_LivePrev != nullptr)
        m_LivePrev->m_LiveNext = m_LiveNext;
    else
        s_LiveHead = m_LiveNext;
    if (m_LiveNext != nullptr)
        m_LiveNext->m_LivePrev = m_LivePrev;
    m_LivePrev = m_LiveNext = nullptr;
    m_InLiveList = false;
    --s_LiveCount;
}

// Repairs stored values before anything uses them: sizes become at least 1, samples fall within 1
// to 8, and combinations that Create or the device could refuse are changed.
void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    if (IsDepthRTFormat(m_ColorFormat))
        m_MipMap = false;
    // Create refuses a cube whose sides differ, so the height follows the width.
    if (m_Dimension == kTexDimCube)
        m_Height = m_Width;
    if ((!IsPowerOfTwoRTSide(m_Width) || !IsPowerOfTwoRTSide(m_Height)) && m_TextureSettings.m_WrapMode == kTexWrapRepeat)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    if (IsDepthRTFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    LinkLive();
    // Comes last because it works from the size and mip flag repaired above.
    UpdateTexelSizeAndMipCount();
}

// Order matters: the surfaces go while the IDs attached to them still exist, and the secondary ID
// leaves the lookup before it is freed, so a reused ID cannot lead back to this texture. The base
// class cleans up last.
void RenderTexture::MainThreadCleanup()
{
    Release();
    UnlinkLive();
    EraseTextureID(m_SecondaryTexID);
    if (m_SecondaryTexID != 0)
        GetGfxDevice().FreeTextureID(m_SecondaryTexID);
    m_SecondaryTexID = 0;
    Super::MainThreadCleanup();
}

// A texture that cannot be created falls back to the back buffer, and the call can still answer
// true; callers who must know should call Create or EnsureRenderTextureCreated first.
bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int face, uint32_t flags)
{
    if (!IsEnabled() || (texture != nullptr && !texture->Create()))
        texture = nullptr;
    GfxDevice& device = GetGfxDevice();
    GfxRenderTargetSetup setup{};
    if (texture != nullptr)
    {
        setup.color[0] = texture->m_ColorHandle;
        setup.depth = texture->m_DepthHandle;
    }
    else
    {
        device.GetBackBufferColorSurface(&setup.color[0]);
        device.GetBackBufferDepthSurface(&setup.depth);
    }
    setup.colorCount = 1;
    TakeRenderSurfaceActions(setup.color[0], setup.colorLoadAction[0], setup.colorStoreAction[0]);
    TakeRenderSurfaceActions(setup.depth, setup.depthLoadAction, setup.depthStoreAction);
    // The flags are applied after the pending actions have been taken, so they win over a load
    // action set on the surface.
    if (flags & kRTSetActiveDontLoadColor)
        setup.colorLoadAction[0] = kRTLoadActionDontCare;
    if (flags & kRTSetActiveDontLoadDepth)
        setup.depthLoadAction = kRTLoadActionDontCare;
    const int levels = texture != nullptr ? texture->CountMipmaps() : 1;
    if (texture == nullptr || !texture->HasMipMap())
        mipLevel = 0;
    setup.mipLevel = std::clamp(mipLevel, 0, std::max(levels - 1, 0));
    setup.cubemapFace = face;
    // Moves the caller's bits to the places the device setup uses: 4 becomes 1, 8 becomes 2, 2
    // becomes 8, and 16 stays 16.
    setup.flags = ((flags >> 2) & 3u) | (((flags >> 1) & 1u) << 3) | (flags & 16u);
    RenderTexture* textures[1] = {texture};
    return SetActive(setup, textures, flags);
}

// Both overloads end here, so this is where the table, viewport and projection flip are kept in
// step with the device. textures must hold an entry for each colour target, and at least one,
// because slot 0 also decides the viewport and flip.
bool RenderTexture::SetActive(const GfxRenderTargetSetup& setup, RenderTexture* const* textures, uint32_t flags)
{
    const int count = std::clamp(int(setup.colorCount), 1, kMaxSupportedRenderTargets);
    // Tested before anything is changed, so a refused call leaves the previous targets bound.
    for (int i = 0; i < count; ++i)
        if (textures[i] != nullptr && textures[i]->GetDimension() == kTexDim3D)
        {
            VELKA_ERROR_OBJECT_RETURN("3D RenderTexture cannot be set as active render target", textures[i]->GetInstanceID(), false);
        }
    GfxDevice& device = GetGfxDevice();
    // Outgoing anti-aliased textures are resolved before the switch, so that sampling them
    // afterwards shows what was drawn. One that stays bound is skipped unless bit 2 of the setup
    // flags forces the resolve.
    for (RenderTexture* previous : s_Active)
    {
        if (previous == nullptr || previous->m_AntiAliasing <= 1 || !previous->m_ResolvedColorHandle.IsValid())
            continue;
        bool stays = false;
        for (int i = 0; i < count; ++i)
            stays |= setup.color[i] == previous->m_ColorHandle;
        if (!stays || (setup.flags & 2u) != 0)
            device.ResolveColorSurface(previous->m_ColorHandle, previous->m_ResolvedColorHandle);
    }
    device.SetRenderTargets(setup);
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        s_Active[i] = i < count ? textures[i] : nullptr;
    RenderTexture* first = textures[0];
    if ((flags & kRTSetActiveKeepViewport) == 0)
    {
        if (first != nullptr)
            device.SetViewport(
                RectT<int>(0, 0, std::max(first->m_Width >> setup.mipLevel, 1), std::max(first->m_Height >> setup.mipLevel, 1)));
        else
            device.SetViewport(BackBufferViewport());
    }
    // Render textures are drawn upside down on devices that do not store them upright; the back
    // buffer never needs this.
    device.SetInvertProjectionMatrix(first != nullptr && !gGraphicsCaps.renderTexturesUpright);
    return true;
}

RenderTexture* RenderTexture::GetActive(int index) { return index >= 0 && index < kMaxSupportedRenderTargets ? s_Active[index] : nullptr; }

// Forgets the table without touching the device, and so without resolving or unbinding anything.
void RenderTexture::ClearActiveTable() { std::fill(std::begin(s_Active), std::end(s_Active), nullptr); }

void RenderTexture::ReleaseAll()
{
    // Binding the back buffer first resolves outgoing textures and keeps Release from reporting
    // each bound one as an error.
    SetActive(nullptr);
    // Release keeps a texture in the list, so following m_LiveNext after it works; only unlinking
    // would break the walk.
    for (RenderTexture* t = s_LiveHead; t != nullptr; t = t->m_LiveNext)
        t->Release();
}

// Switching off destroys the surfaces of the listed textures. Switching on creates nothing: each
// texture is built again at its next Create.
void RenderTexture::SetEnabled(bool enabled)
{
    if (!enabled)
        ReleaseAll();
    s_Enabled = enabled;
}

int RenderTexture::GetLiveRenderTextureCount() { return s_LiveCount; }

int64_t RenderTexture::GetRegisteredMemoryTotal() { return s_RegisteredTotal; }

// Folds three failures into null: no texture, rendering to textures disabled, or creation refused.
RenderTexture* EnsureRenderTextureCreated(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    if (RenderTexture::IsEnabled() && texture->Create())
        return texture;
    return nullptr;
}

// Serves both reading and writing, so the order and names of the fields below are the stored
// layout. Dimension, volume depth, random write and VR use are not transferred here.
template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The formats travel as plain ints, so a stored value can be checked before it becomes an
    // enumeration value.
    int depthFormat = int(m_DepthFormat);
    int colorFormat = int(m_ColorFormat);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(depthFormat, "m_DepthFormat");
    transfer.Transfer(colorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    // Pads after the three one-byte flags, so the settings that follow start on an aligned
    // position; reading and writing must both do it.
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    if (!transfer.IsReading())
        return;
    m_MipMap = StoredBoolValue(m_MipMap);
    m_GenerateMips = StoredBoolValue(m_GenerateMips);
    m_SRGB = StoredBoolValue(m_SRGB);
    // Stored values outside the enumerations keep what the texture had.
    if (depthFormat >= 0 && depthFormat < kDepthFormatFirstInvalid)
        m_DepthFormat = DepthBufferFormat(depthFormat);
    else
        ErrorStringObject("Invalid DepthBufferFormat!", GetInstanceID());
    if (colorFormat >= 0 && colorFormat < kRTFmtFirstInvalid)
        m_ColorFormat = RenderTextureFormat(colorFormat);
    else
        ErrorStringObject("Invalid RenderTextureFormat!", GetInstanceID());
}
