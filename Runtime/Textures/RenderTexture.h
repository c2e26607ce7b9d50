#pragma once
// RenderTexture (class 84): the texture cameras, effects, command buffers and
// scripts draw into. The object holds a description (size, formats,
// anti-aliasing, dimension, mip options); Create turns it into device
// surfaces (colour, depth and, for multisampled textures on devices that
// cannot sample them, a resolve surface) and Release destroys them again
// while the object lives on. The class also owns the active render target
// (SetActive, GetActive), the table of the 8 bound render textures and the
// global enable switch.
// Threading: main thread only; surfaces are made and destroyed through the
// device, which may forward the work to the render thread.
// Errors: every refusal logs with the instance ID and leaves the texture as
// it was; Create answers false.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/Texture.h"

enum RenderTextureFormat : int32_t
{
    kRTFmtARGB32 = 0,
    kRTFmtDepth = 1,
    kRTFmtARGBHalf = 2,
    kRTFmtShadowMap = 3,
    kRTFmtRGB565 = 4,
    kRTFmtARGB4444 = 5,
    kRTFmtARGB1555 = 6,
    kRTFmtDefault = 7, // the device's default low-dynamic-range format
    kRTFmtARGB2101010 = 8,
    kRTFmtDefaultHDR = 9, // the device's default high-dynamic-range format
    kRTFmtARGB64 = 10,
    kRTFmtARGBFloat = 11,
    kRTFmtRGFloat = 12,
    kRTFmtRGHalf = 13,
    kRTFmtRFloat = 14,
    kRTFmtRHalf = 15,
    kRTFmtR8 = 16,
    kRTFmtARGBInt = 17,
    kRTFmtRGInt = 18,
    kRTFmtRInt = 19,
    kRTFmtBGRA32 = 20,
    kRTFmtRGB111110Float = 21,
    kRTFmtFirstInvalid = 22,
};

enum DepthBufferFormat : int32_t
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormatWithStencil = 2,
    kDepthFormatFirstInvalid = 3,
};

// Bytes per pixel, for memory accounting.
int GetRenderTextureFormatBytes(RenderTextureFormat format);
int GetDepthBufferFormatBytes(DepthBufferFormat format);
inline bool IsDepthRTFormat(RenderTextureFormat format) { return format == kRTFmtDepth || format == kRTFmtShadowMap; }
// 7 and 9 become the device's default formats.
RenderTextureFormat ResolveDefaultRTFormat(RenderTextureFormat format);

// Bits of the flags of SetActive.
enum RenderTextureSetActiveFlags : uint32_t
{
    kRTSetActiveKeepViewport = 1,
    kRTSetActiveResolveBound = 2,  // becomes setup flag bit 3
    kRTSetActiveDontLoadColor = 4, // colour load action 2; becomes setup bit 0
    kRTSetActiveDontLoadDepth = 8, // depth load action 2; becomes setup bit 1
    kRTSetActivePassThrough = 16,  // kept as setup bit 4
};

// A surface's pending load and store actions, reset on the surface once
// taken (they apply to one binding).
void TakeRenderSurfaceActions(RenderSurfaceHandle surface, uint8_t& load, uint8_t& store);

// The load action of contents that need not be kept.
inline constexpr uint8_t kRTLoadActionDontCare = 2;

class RenderTexture : public Texture
{
    REGISTER_DERIVED_CLASS(RenderTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    int GetRuntimeMemorySize() const override;

    TextureDimension GetDimension() const override { return m_Dimension; }
    bool ExtractImage(ImageReference&, int = 0) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool IsNPOTAllowed() const override { return true; }
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool) override { Release(); }
    void UploadToGfxDevice() override {}

    // Description setters: refused with an error once created.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetMipMap(bool mipMap);
    void SetDepthFormat(DepthBufferFormat format);
    void SetColorFormat(RenderTextureFormat format);
    void SetDimension(TextureDimension dimension);
    void SetVolumeDepth(int depth);
    void SetAntiAliasing(int samples);
    void SetGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetVR(bool vr);
    void SetEnableRandomWrite(bool randomWrite);
    void SetCreatedFromScript(bool fromScript) { m_CreatedFromScript = fromScript; }
    void SetSampleOnlyDepth(bool sampleOnly) { m_SampleOnlyDepth = sampleOnly; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    RenderTextureFormat GetColorFormat() const { return m_ColorFormat; }
    DepthBufferFormat GetDepthFormat() const { return m_DepthFormat; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool GetVR() const { return m_VRUsage; }
    bool GetEnableRandomWrite() const { return m_EnableRandomWrite; }
    bool GetCreatedFromScript() const { return m_CreatedFromScript; }
    bool GetSampleOnlyDepth() const { return m_SampleOnlyDepth; }
    bool GetDepthIsTexture() const { return m_DepthIsTexture; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    int GetRegisteredMemory() const { return m_RegisteredMemory; }
    bool SupportsStencil() const;
    // The mip flag as the device allows it for this dimension.
    bool GetSupportedMipMapFlag(bool mipMap) const;

    // Surfaces.
    bool Create();
    void Release();
    void DestroySurfaces();
    bool IsCreated() const { return m_ColorHandle.IsValid() || m_DepthHandle.IsValid(); }
    void DiscardContents() { DiscardContents(true, true); }
    void DiscardContents(bool discardColor, bool discardDepth);
    void MarkRestoreExpected();
    void ResolveAntiAliasedSurface();
    void GrabPixels(int x, int y, int width, int height);
    void CorrectVerticalTexelSize(bool upright);
    // Binds the texture to a global texture property with scale (1, 1) and
    // offset (0, 0); returns the property's name index.
    int SetGlobalProperty(const char* name);
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetResolvedColorSurfaceHandle() const { return m_ResolvedColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }

    // The active target. With no texture (or one that cannot be created) the
    // back buffer is bound. False only for a volume texture.
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int face = -1, uint32_t flags = 0);
    // Binds a prepared setup; textures holds setup.colorCount entries.
    static bool SetActive(const GfxRenderTargetSetup& setup, RenderTexture* const* textures, uint32_t flags = 0);
    static RenderTexture* GetActive(int index = 0);
    static bool IsEnabled();
    static void SetEnabled(bool enabled);
    static void ReleaseAll();
    static int GetLiveRenderTextureCount();
    // Bytes the created render textures registered with the statistics.
    static int64_t GetRegisteredMemoryTotal();
    // Forgets the bound table without touching the device (device resets, tests).
    static void ClearActiveTable();

private:
    bool RefusedWhenCreated(const char* message) const;
    void UpdateTexelSizeAndMipCount();
    void LinkLive();
    void UnlinkLive();

    int m_Width = 256;
    int m_Height = 256;
    int m_AntiAliasing = 1;
    int m_VolumeDepth = 1;
    RenderTextureFormat m_ColorFormat = kRTFmtARGB32;
    DepthBufferFormat m_DepthFormat = kDepthFormatWithStencil;
    TextureDimension m_Dimension = kTexDim2D;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_VRUsage = false;
    bool m_EnableRandomWrite = false;
    bool m_CreatedFromScript = false;
    bool m_SampleOnlyDepth = false;
    TextureID m_SecondaryTexID = 0;
    RenderSurfaceHandle m_ColorHandle;
    RenderSurfaceHandle m_ResolvedColorHandle;
    RenderSurfaceHandle m_DepthHandle;
    int m_RegisteredMemory = 0;
    RenderTexture* m_LivePrev = nullptr;
    RenderTexture* m_LiveNext = nullptr;
    bool m_InLiveList = false;
    bool m_DepthIsTexture = false;
};

// Null for null; otherwise the texture once it is created, else null.
RenderTexture* EnsureRenderTextureCreated(RenderTexture* texture);

void RegisterClass_RenderTexture();
