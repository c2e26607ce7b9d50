#pragma once
// Texture2D (class 28): a two-dimensional texture whose pixels are kept on
// the processor side in a shared, copy-on-write block and uploaded to one
// device texture, or two when the device needs a rescaled copy (the second,
// unscaled texture then holds the padded pixels). A texture that is not
// readable gives up its processor copy once uploaded.
// Threading: main thread; the pixel block may be read meanwhile by the
// render thread and by jobs that acquired it, so every writer unshares first.
// Errors: logged with the texture's instance ID; the operation is skipped
// and the texture left as it was.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

// Creation flags of InitTexture.
enum TextureCreationFlags : int
{
    kTextureCreateMipChain = 0x01,
    kTextureCreateUploadFlag4 = 0x08,
    kTextureCreateDontInitialize = 0x10,
    kTextureCreateKeepDeviceTextures = 0x20,
    kTextureCreateNoData = 0x40,
};

// Upload flags handed to GfxDevice::UploadTexture2D.
enum TextureUploadFlags : uint32_t
{
    kUploadTextureDefault = 0x01,
    kUploadTextureCreate = 0x02,
    kUploadTextureFromFlag8 = 0x04,
    kUploadTextureReadable = 0x10,
};

inline constexpr int kMaxTextureSide = 16384;

class Texture2D : public Texture
{
    REGISTER_DERIVED_CLASS(Texture2D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    TextureDimension GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageReference& image, int imageIndex = 0) const override;
    TextureID GetUnscaledTextureID() const override { return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool IsNPOTAllowed() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    virtual void UploadTexture(bool force);
    virtual TextureFormat GetDataFormat() const { return m_TextureFormat; }
    // Sides above 16384 or below 0 are refused with the range message, an
    // invalid format with its own, sizes that overflow with an error.
    virtual bool InitTexture(int width, int height, TextureFormat format, int flags = kTextureCreateMipChain, int imageCount = 1,
                             int mipCount = -1, intptr_t nativeTexture = 0);
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();

    void InitTextureInternal(int width, int height, TextureFormat format, int imageSize, int flags, int imageCount, int mipCount);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);

    TextureFormat GetTextureFormat() const;
    int GetImageCount() const;
    int GetRawImageDataSize() const;
    uint8_t* GetImageData(int image = 0) const;
    uint8_t* GetWritableImageData(int image = 0);
    bool GetWriteImageReference(ImageReference& image, int mip);
    // The data with one more reference (null without data); release with ReleaseSharedTextureData.
    SharedTextureData* AcquireSharedTextureData();
    void UnshareTextureData();
    int CountDataMipmaps() const;
    bool IsNonPowerOfTwo() const { return !m_PowerOfTwo; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsUnreloadable() const { return m_IsUnreloadable; }
    void SetIsUnreloadable(bool value) { m_IsUnreloadable = value; }
    bool IsUploaded() const { return m_TextureUploaded; }
    bool HasUnscaledTexture() const { return m_UnscaledTextureUploaded; }
    int GetCreationFlags() const { return m_TextureCreationFlags; }
    SharedTextureData* GetSharedTextureData() const { return m_TexData; }
    // kMemTextureCache when the object lives under it, else kMemTexture.
    MemLabelId GetTextureDataMemoryLabel() const;

    // Pixel access for scripts and other subsystems (Texture2DPixels.cpp).
    // Nothing here uploads; Apply does. Writers unshare first. Refusals log
    // with the instance ID (the has-pixel-data texts once per texture) and
    // leave the pixels as they were; failed colour reads answer (1, 1, 1, 1).
    bool CheckHasPixelData() const;
    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image = 0) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* colors, int image = 0) const;
    // The whole level; capacity in pixels. The mip is the caller's to check.
    bool GetPixels32(int mip, ColorRGBA32* colors, int capacity) const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    void SetPixels(int x, int y, int width, int height, int pixelCount, const ColorRGBAf* colors, int mip, int image = 0);
    void SetPixels32(int mip, const ColorRGBA32* colors, int count);
    void SetPixels32(int x, int y, int width, int height, int mip, const ColorRGBA32* colors);
    // Copies a rectangle of the device's current target into mip 0.
    void ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destX, int destY, bool flip, bool recalculateMips);
    bool ResizeWithFormat(int width, int height, TextureFormat format, bool mipmap);
    bool Resize(int width, int height) { return ResizeWithFormat(width, height, GetTextureFormat(), HasMipMap()); }
    void Compress(bool dither);
    bool LoadRawTextureData(const void* bytes, size_t length);
    bool EncodeToPNG(dynamic_array<uint8_t>& output);
    bool EncodeToJPG(dynamic_array<uint8_t>& output, int quality);

    // The size the device texture gets for a side: block-rounded, then raised
    // to a power of two where the device's caps need it.
    static int GetNextAllowedTextureSize(int size, bool hasMipMap, TextureFormat format);

    static bool s_ScreenReadAllowed;

protected:
    void DestroyTexture();
    void DeleteGfxTexture();
    void ReleaseTextureData();
    void UpdatePOTStatus();

    TextureDimension m_TextureDimension = kTexDimNone;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_TextureFormat = TextureFormat(-1);
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    int m_TextureCreationFlags = 0;
    bool m_PowerOfTwo = true;
    bool m_TextureUploaded = false;
    bool m_UnscaledTextureUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_IsUnreloadable = false;
    TextureID m_UnscaledTexID = 0;
};

// Reverses the byte order of the stored words: 32-bit words for
// ARGBFloat, 16-bit words for ARGB4444, RGB565 and RGBA4444.
void SwapTextureDataEndianness(uint8_t* data, size_t size, TextureFormat format);

// Uploads one block, skipping mip levels for the master limit and the
// device's maximum size, unpacking crunched data, and falling back to one
// texel when nothing fits.
void UploadTexture2DData(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int mipCount, TextureFormat format,
                         uint32_t uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace, int masterTextureLimit);

// Levels to skip for an upload; advances data, shrinks size and sides.
// False when the top level still exceeds the device's maximum size.
bool SkipTextureMipLevels(const uint8_t*& data, int& dataSize, int& width, int& height, int mipCount, TextureFormat format,
                          int masterTextureLimit, int& skipped);

// Layout of version 2 of the serialized form.
inline constexpr UInt32 kTexture2DSizeMetaFlags = 0x10;
inline constexpr UInt32 kTexture2DFormatMetaFlags = 0x01;

void RegisterClass_Texture2D();
