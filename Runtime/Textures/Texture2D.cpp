/*
 * Keeps a 2D texture's pixels in a reference-counted SharedTextureData block and turns them into
 * device textures. InitTexture checks the request and sizes the block, callers write through the
 * unsharing accessors, and Apply or AwakeFromLoad leads to UploadTexture. That step fits the image
 * to sizes the device accepts, sends it under the main ID and, when the sizes differ, sends a
 * padded copy under a second, unscaled ID. Uploads hold their own references to the block, so
 * writers must unshare first. A texture that is not readable drops its pixels after the upload.
 */
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Texture2DTransfer.h"
#include "Runtime/Textures/TextureCompression.h"

namespace
{
const char* MipLevelWordEnding(int count) { return count == 1 ? "" : "s"; }
} // namespace

// Checks stored fields against each other before they are used and returns a message for the first
// mismatch, or an empty string when they agree. The order matters: later size calculations rely on
// the ranges checked earlier.
VelkaStr CheckStoredTexture2DData(int width, int height, int format, int mipCount, int imageSize, int imageCount, unsigned dataSize)
{
    if (width < 0 || height < 0 || width > kMaxTextureSide || height > kMaxTextureSide)
        return Format("expected a size of at most %dx%d, found %dx%d", kMaxTextureSide, kMaxTextureSide, width, height);
    if (imageSize < 0 || imageCount < 0)
        return Format("expected an image size and count of 0 or more, found image size %d, image count %d", imageSize, imageCount);
    if (mipCount < 1)
        return Format("expected 1 mip level or more, found %d", mipCount);
    // The product is taken in 64 bits because 65536 * 65536 would wrap to 0 in 32 bits and could
    // match an empty data block.
    const int64_t expected = int64_t(imageSize) * int64_t(imageCount);
    if (expected > int64_t(INT32_MAX) || expected != int64_t(dataSize))
        return Format("expected %lld bytes of data (image size %d, image count %d), found %u", static_cast<long long>(expected), imageSize,
                      imageCount, dataSize);
    if (width == 0 || height == 0)
    {
        // The writer's form of a texture without data.
        if (expected != 0 || mipCount != 1)
            return Format("expected no data in 1 mip level for a %dx%d texture, found %lld bytes in %d mip level%s", width, height,
                          static_cast<long long>(expected), mipCount, MipLevelWordEnding(mipCount));
        return VelkaStr();
    }
    // A picture needs a format and no more levels than its size has; the
    // upload walks every image and level.
    if (!IsValidTextureFormat(format))
        return Format("expected a known texture format, found %d", format);
    // The full chain ends at 1x1, so an 8x8 texture has at most 4 levels: 8, 4, 2 and 1.
    const int levels = CalculateMipMapCount3D(width, height, 1);
    if (mipCount > levels)
        return Format("expected at most %d mip levels for %dx%d, found %d", levels, width, height, mipCount);
    // Each image must hold every level the upload will read.
    if (imageCount > 0 && !IsCompressedCrunchTextureFormat(format))
    {
        // For 8x8 RGBA32 with 4 levels this is 256 + 64 + 16 + 4 = 340 bytes, so an image size of
        // 256 is refused. Crunched data is exempt because its stored size does not follow from the
        // dimensions.
        const int64_t needed = CalculateImageMipMapSize64(width, height, format, mipCount);
        if (needed > int64_t(imageSize))
            return Format("expected images of %lld bytes (%dx%d, format %d, %d mip level%s), found %d", static_cast<long long>(needed),
                          width, height, format, mipCount, MipLevelWordEnding(mipCount), imageSize);
    }
    return VelkaStr();
}

IMPLEMENT_REGISTER_CLASS(Texture2D)
IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

bool Texture2D::s_ScreenReadAllowed = true;

namespace
{
// A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4. Zero and
// negative sides do not count.
bool IsPowerOfTwoSide(int x) { return x > 0 && (x & (x - 1)) == 0; }

int NextPowerOfTwoSide(int x)
{
    int p = 1;
    // The second condition stops at 1 << 30, since one more shift would overflow int. A side of 0
    // gives 1.
    while (p < x && p < (1 << 30))
        p <<= 1;
    return p;
}

// Pixel data follows its object into the texture cache label; objects under other labels use the
// general texture label.
MemLabelId TextureDataLabel(const Object& object)
{
    return object.GetMemoryLabelIdentifier() == MemLabelIdentifier::kMemTextureCache ? MemLabelId(MemLabelIdentifier::kMemTextureCache)
                                                                                     : MemLabelId(MemLabelIdentifier::kMemTexture);
}

SharedTextureData* NewTextureData(MemLabelId label, int width, int height, TextureFormat format, int imageSize, int imageCount,
                                  int mipCount, bool initialize)
{
    return VELKA_NEW_ALIGNED(SharedTextureData, kMemTexture, 16)(label, width, height, format, imageSize, imageCount, mipCount, initialize);
}

// The image size of one image of the given levels, or -1 when it does not fit 32 bits.
int64_t ImageBytes64(int width, int height, TextureFormat format, int levels)
{
    // Crunched data has no size that can be worked out from its dimensions, so 0 is returned.
    if (IsCompressedCrunchTextureFormat(format))
        return 0;
    return levels > 1 ? CalculateImageMipMapSize64(width, height, format, levels) : CalculateImageSize64(width, height, format);
}
} // namespace

// Rounds one side up to what the device accepts, first to whole blocks and then, if needed, to a
// power of two. With 4-texel blocks a side of 10 becomes 12, and 16 when powers of two are
// required.
int Texture2D::GetNextAllowedTextureSize(int size, bool hasMipMap, TextureFormat format)
{
    const int block = GetTextureFormatBlockSize(format);
    if (block > 1)
        size = (size + block - 1) / block * block;
    const int npot = gGraphicsCaps.npotTextures;
    if (IsAnyCompressedTextureFormat(format) && block > 1 && npot <= 1 && gGraphicsCaps.compressedNeedsPowerOfTwo)
        size = NextPowerOfTwoSide(size);
    // A mip chain needs npotTextures at 2, while a texture without mips is already accepted at 1.
    const bool allowed = hasMipMap ? npot == 2 : npot >= 1;
    if (!allowed)
        size = NextPowerOfTwoSide(size);
    return size;
}

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The second ID is allocated at once but gets a device texture only if UploadTexture has to
    // send an unscaled copy.
    GfxDevice* device = GetRealGfxDevice();
    (device != nullptr ? device : &GetGfxDevice())->AllocTextureID(&m_UnscaledTexID);
}

MemLabelId Texture2D::GetTextureDataMemoryLabel() const { return TextureDataLabel(*this); }

Texture2D::~Texture2D() { DestroyTexture(); }

// Answers for the texture as a whole what GetNextAllowedTextureSize decides per side. The two must
// agree, because UploadTexture picks its path here and its sizes there.
bool Texture2D::IsNPOTAllowed() const
{
    const int npot = gGraphicsCaps.npotTextures;
    if (npot == 0)
        return false;
    if (npot == 1 && gGraphicsCaps.compressedNeedsPowerOfTwo && IsAnyCompressedTextureFormat(GetTextureFormat()) &&
        GetTextureFormatBlockSize(GetTextureFormat()) > 1)
        return false;
    return HasMipMap() ? npot == 2 : true;
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

// The format of the actual data wins over the stored field. The field is used when there is no
// data, with -1 standing for not set and read as ARGB32.
TextureFormat Texture2D::GetTextureFormat() const
{
    if (m_TexData != nullptr)
        return m_TexData->GetFormat();
    return m_TextureFormat == TextureFormat(-1) ? kTexFormatARGB32 : m_TextureFormat;
}

int Texture2D::GetImageCount() const { return m_TexData != nullptr ? m_TexData->GetImageCount() : 0; }

int Texture2D::GetRawImageDataSize() const { return m_TexData != nullptr ? m_TexData->GetImageSize() : 0; }

uint8_t* Texture2D::GetImageData(int image) const
{
    return m_TexData != nullptr && m_TexData->GetData() != nullptr ? m_TexData->GetImageData(image) : nullptr;
}

// Writers must come through here or GetWriteImageReference. The pointer from GetImageData may
// belong to a block that a queued upload still shares.
uint8_t* Texture2D::GetWritableImageData(int image)
{
    UnshareTextureData();
    return GetImageData(image);
}

bool Texture2D::GetWriteImageReference(ImageReference& image, int mip)
{
    UnshareTextureData();
    return m_TexData != nullptr && m_TexData->GetImageReference(image, 0, mip);
}

// Adds a reference that the caller must give back. Returns null, with nothing to give back, when
// the texture has no data.
SharedTextureData* Texture2D::AcquireSharedTextureData()
{
    if (m_TexData != nullptr)
        m_TexData->AddRef();
    return m_TexData;
}

// Copy on write: a sole owner keeps its block, otherwise the texture moves to a private copy.
// Pointers fetched earlier may then refer to the old block.
void Texture2D::UnshareTextureData()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    // The copy is made before the reference is dropped, because the old block may be gone
    // afterwards.
    SharedTextureData* copy = VELKA_NEW_ALIGNED(SharedTextureData, kMemTexture, 16)(*m_TexData);
    ReleaseSharedTextureData(m_TexData);
    m_TexData = copy;
}

int Texture2D::CountDataMipmaps() const { return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1; }

void Texture2D::ReleaseTextureData()
{
    ReleaseSharedTextureData(m_TexData);
    m_TexData = nullptr;
}

// Deletes the device textures but keeps both IDs for a later upload. Clearing the flags makes a
// second call do nothing and lets the next upload ask for creation.
void Texture2D::DeleteGfxTexture()
{
    if (m_TextureUploaded)
    {
        GetGfxDevice().DeleteTexture(m_TexID);
        m_TextureUploaded = false;
    }
    if (m_UnscaledTextureUploaded)
    {
        GetGfxDevice().DeleteTexture(m_UnscaledTexID);
        m_UnscaledTextureUploaded = false;
    }
}

void Texture2D::DestroyTexture()
{
    ReleaseTextureData();
    if (m_TextureUploaded || m_UnscaledTextureUploaded)
        DeleteGfxTexture();
}

// At npotTextures 1, a texture that is not a power of two and has no mips is forced to clamp,
// replacing the wrap mode that was set. Needs the current size and mip count, so it runs after
// both are assigned.
void Texture2D::UpdatePOTStatus()
{
    m_PowerOfTwo = IsPowerOfTwoSide(m_Width) && IsPowerOfTwoSide(m_Height);
    if (!m_PowerOfTwo && !HasMipMap() && gGraphicsCaps.npotTextures == 1)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

// Refuses bad input before anything is released, so a failed call leaves the existing texture as
// it was.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount, intptr_t nativeTexture)
{
    // Negative sides are refused like oversized ones rather than wrapping.
    if (width < 0 || height < 0 || width > kMaxTextureSide || height > kMaxTextureSide)
    {
        VELKA_ERROR_OBJECT_RETURN("Texture has out of range width / height", GetInstanceID(), false);
    }
    if (!IsValidTextureFormat(format))
    {
        VELKA_ERROR_OBJECT_RETURN("TextureFormat is invalid!", GetInstanceID(), false);
    }
    const bool mips = (flags & kTextureCreateMipChain) != 0;
    // A count of -1 asks for a full chain, measured on the rounded-up size, or for 1 level without
    // the mip flag.
    if (mipCount == -1)
        mipCount = mips ? CalculateMipMapCount3D(GetNextAllowedTextureSize(width, true, format),
                                                 GetNextAllowedTextureSize(height, true, format), 1)
                        : 1;
    // The data holds every level the texture keeps: a side rounded up for the
    // device can make the device's chain one level longer than the data's own,
    // and a mip count without the mip flag names levels too. Those extra
    // levels are 1 x 1 (or one block), and reading them must stay inside.
    const int deviceChain =
        CalculateMipMapCount3D(GetNextAllowedTextureSize(width, mips, format), GetNextAllowedTextureSize(height, mips, format), 1);
    // Where powers of two are required, a 5x5 texture becomes 8x8 on the device, with 4 levels
    // against 3 of its own. A count of 4 is then kept and the data gets max(3, 4) = 4 levels; a
    // count of 5 falls back to 1.
    const int keptMips = mipCount > 0 && mipCount <= deviceChain ? mipCount : 1;
    const int levels = std::max(mips ? CalculateMipMapCount3D(width, height, 1) : 1, keptMips);
    const int64_t imageSize = ImageBytes64(width, height, format, levels);
    const int64_t total = imageSize * int64_t(imageCount < 0 ? 0 : imageCount) + GetTextureDataAllocationPadding(format);
    // The total is checked in 64 bits, so the narrowing of imageSize to int below cannot lose
    // bits.
    if (imageCount < 0 || imageSize < 0 || total > int64_t(INT32_MAX))
    {
        VELKA_ERROR_OBJECT_RETURN("Texture is too large to be created", GetInstanceID(), false);
    }
    if (nativeTexture != 0)
    {
        GetGfxDevice().RegisterNativeTexture(m_TexID, nativeTexture, kTexDim2D);
        // A native texture already has its contents, so no pixel block is allocated for it.
        flags |= kTextureCreateNoData;
    }
    InitTextureInternal(width, height, format, int(imageSize), flags, imageCount, mipCount);
    return true;
}

void Texture2D::InitTextureInternal(int width, int height, TextureFormat format, int imageSize, int flags, int imageCount, int mipCount)
{
    // Either branch drops the old pixel block, so m_TexData is null when the new one is assigned.
    // The flag only spares the device textures, for a caller that will upload over them.
    if (flags & kTextureCreateKeepDeviceTextures)
        ReleaseTextureData();
    else
        DestroyTexture();
    m_TextureDimension = kTexDim2D;
    m_TextureCreationFlags = flags;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    const bool mips = (flags & kTextureCreateMipChain) != 0;
    m_GLWidth = GetNextAllowedTextureSize(width, mips, format);
    m_GLHeight = GetNextAllowedTextureSize(height, mips, format);
    m_MipCount = 1;
    // A count outside the device chain, such as 0 or 5 for 8x8, leaves the single level set above.
    if (mipCount > 0 && mipCount <= CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1))
        m_MipCount = mipCount;
    // With kTextureCreateNoData the data pointer stays null, and UploadTexture then reports an
    // error instead of uploading.
    if (!(flags & kTextureCreateNoData))
        m_TexData = NewTextureData(TextureDataLabel(*this), width, height, format, imageSize, imageCount, m_MipCount,
                                   (flags & kTextureCreateDontInitialize) == 0);
    // An empty texture can have a device side of 0; dividing by 1 instead avoids an infinite texel
    // size.
    SetTexelSize(1.0f / float(m_GLWidth > 0 ? m_GLWidth : 1), 1.0f / float(m_GLHeight > 0 ? m_GLHeight : 1));
    UpdatePOTStatus();
}

// Moves data, size and dimensions past the largest mip levels, which must lie one after another
// from the largest down. Returns false if even the last level exceeds the device's maximum size.
bool SkipTextureMipLevels(const uint8_t*& data, int& dataSize, int& width, int& height, int mipCount, TextureFormat format,
                          int masterTextureLimit, int& skipped)
{
    int skip = std::min(masterTextureLimit, mipCount - 1);
    // The quality limit never takes a side below 8. For 32x32 with 6 levels and a limit of 3, 32
    // >> 3 is 4, so only 2 levels go and 8x8 remains.
    while (skip > 0 && ((width >> skip) < 8 || (height >> skip) < 8))
        --skip;
    if (skip < 0)
        skip = 0;
    skipped = 0;
    auto skipOne = [&] {
        const int bytes = CalculateImageSize(width, height, format);
        data += bytes;
        dataSize -= bytes;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++skipped;
    };
    for (int i = 0; i < skip; ++i)
        skipOne();
    const int maxSize = gGraphicsCaps.maxTextureSize;
    // The device maximum is a hard limit, so the floor of 8 does not apply here. With a maximum of
    // 1024, 4096x16 drops two levels and arrives as 1024x4.
    while (skipped < mipCount - 1 && (width > maxSize || height > maxSize))
        skipOne();
    return width <= maxSize && height <= maxSize;
}

// Sends one pixel block to a device texture. Crunched data is unpacked first, because skipping
// levels needs byte sizes that only the unpacked format gives.
void UploadTexture2DData(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int mipCount, TextureFormat format,
                         uint32_t uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace, int masterTextureLimit)
{
    uint8_t* unpacked = nullptr;
    if (IsCompressedCrunchTextureFormat(format))
    {
        if (data == nullptr)
            return;
        unpacked = DecompressCrunchedTexture(data, dataSize, format, mipCount, width, height, 1);
        if (unpacked == nullptr)
        {
            VELKA_ERROR_RETURN_VOID("Decrunching failed.");
        }
        data = unpacked;
        uploadFlags &= ~uint32_t(kUploadTextureDefault);
    }
    int skipped = 0;
    // Being static, the texel outlives this call.
    static const uint8_t kFallbackTexel[4] = {0xFF, 0x80, 0x80, 0xFF};
    if (!SkipTextureMipLevels(data, dataSize, width, height, mipCount, format, masterTextureLimit, skipped))
    {
        // No level fits the device, so a single RGBA32 texel replaces the image and the texture
        // stays usable.
        data = kFallbackTexel;
        dataSize = 4;
        width = 1;
        height = 1;
        format = kTexFormatRGBA32;
        mipCount = 1;
        skipped = 0;
    }
    // The skipped levels are taken off the count, as data now starts at the first level that is
    // kept.
    GetGfxDevice().UploadTexture2D(texture, kTexDim2D, data, dataSize, width, height, format, mipCount - skipped, uploadFlags, usageMode,
                                   colorSpace);
    if (unpacked != nullptr)
        VELKA_FREE(kMemTempAlloc, unpacked);
}

// Picks or builds up to two blocks: scaled for the main ID and padded for the unscaled ID. Each
// local holds its own reference, and each must be given up exactly once on the way out.
void Texture2D::UploadTexture(bool force)
{
    if (m_TexData == nullptr)
    {
        VELKA_ERROR_OBJECT_RETURN("No texture data available to upload", GetInstanceID(), );
    }
    if (m_Width == 0 || m_Height == 0)
        return;
    if (m_TextureDimension == kTexDim1D)
        m_TextureDimension = kTexDim2D;

    const TextureFormat format = m_TexData->GetFormat();
    const int block = GetTextureFormatBlockSize(format);
    SharedTextureData* scaled = nullptr;
    SharedTextureData* padded = nullptr;
    const bool mips = HasMipMap();
    // The data can go up unchanged only if both sides are whole blocks and the device takes the
    // size. Both locals then take a reference to the same block.
    if (m_Width % block == 0 && m_Height % block == 0 && (m_PowerOfTwo || IsNPOTAllowed()))
    {
        scaled = AcquireSharedTextureData();
        padded = AcquireSharedTextureData();
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    }
    else
    {
        auto makeBlock = [&](TextureFormat blockFormat) {
            // Where powers of two are required, 100x60 becomes 128x64 here, with 8 levels when the
            // texture has mips.
            const int w = GetNextAllowedTextureSize(m_Width, mips, blockFormat);
            const int h = GetNextAllowedTextureSize(m_Height, mips, blockFormat);
            const int levels = mips ? CalculateMipMapCount3D(w, h, 1) : 1;
            const int size = mips ? CalculateImageMipMapSize(w, h, blockFormat, levels) : CalculateImageSize(w, h, blockFormat);
            return NewTextureData(kMemTexture, w, h, blockFormat, size, m_TexData->GetImageCount(), levels, true);
        };
        padded = makeBlock(format);
        // A compressed source is scaled into RGBA32, while the padded copy keeps the source
        // format. A never-rescale texture skips the scaled block altogether.
        if (m_UsageMode != kTexUsageNeverRescale)
            scaled = makeBlock(IsAnyCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
        for (int image = 0; image < m_TexData->GetImageCount(); ++image)
            for (int mip = 0; mip < m_MipCount; ++mip)
            {
                // The source can hold more levels than a target, so each target's level count is
                // checked before writing.
                if (scaled != nullptr && mip < scaled->GetMipCount())
                    m_TexData->ExtractMipLevel(*scaled, image, mip, false, true);
                if (mip < padded->GetMipCount())
                    m_TexData->ExtractMipLevel(*padded, image, mip, true, false);
            }
        if (m_UsageMode == kTexUsageNeverRescale)
        {
            // The padded block becomes the one sent under the main ID. A fresh reference to the
            // source fills the other local, so the release further down still balances.
            scaled = padded;
            padded = AcquireSharedTextureData();
        }
    }
    if (m_UsageMode == kTexUsageNeverRescale)
    {
        // The device size now follows the block really sent; the mip count below is computed from
        // it.
        m_GLWidth = scaled->GetWidth();
        m_GLHeight = scaled->GetHeight();
        SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
    }

    const int uploadMips = mips ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
    uint32_t flags = kUploadTextureDefault;
    // A forced upload or a first one creates the device texture; other uploads reuse it. This must
    // be read before m_TextureUploaded is set below.
    if (force || !m_TextureUploaded)
        flags |= kUploadTextureCreate;
    if (m_TextureCreationFlags & kTextureCreateUploadFlag4)
        flags |= kUploadTextureFromFlag8;
    if (m_IsReadable)
        flags |= kUploadTextureReadable;
    const TextureColorSpace space = GetActiveTextureColorSpace();
    UploadTexture2DData(m_TexID, scaled->GetData(), scaled->GetImageSize(), scaled->GetWidth(), scaled->GetHeight(), uploadMips,
                        scaled->GetFormat(), flags, m_UsageMode, space, GetMasterTextureLimit());
    InsertTextureID(m_TexID, this);
    m_TextureSettings.Apply(m_TexID, GetDimension(), scaled->GetMipCount() > 1, space);
    m_TextureUploaded = true;
    // Hands this reference to the device, which may still have the upload queued. The block must
    // not be used through this pointer afterwards.
    GetGfxDevice().ReleaseTextureData(scaled);

    // When the device size equals the texture size, or the texture is never rescaled, the main ID
    // already shows the unscaled image. The second reference is simply dropped.
    if ((m_Width == m_GLWidth && m_Height == m_GLHeight) || m_UsageMode == kTexUsageNeverRescale)
        ReleaseSharedTextureData(padded);
    else
    {
        uint32_t unscaledFlags = kUploadTextureDefault;
        if (force || !m_UnscaledTextureUploaded)
            unscaledFlags |= kUploadTextureCreate;
        if (m_TextureCreationFlags & kTextureCreateUploadFlag4)
            unscaledFlags |= kUploadTextureFromFlag8;
        m_UnscaledTextureUploaded = true;
        UploadTexture2DData(m_UnscaledTexID, padded->GetData(), padded->GetImageSize(), padded->GetWidth(), padded->GetHeight(), uploadMips,
                            padded->GetFormat(), unscaledFlags, m_UsageMode, space, GetMasterTextureLimit());
        InsertTextureID(m_UnscaledTexID, this);
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), padded->GetMipCount() > 1, space);
        GetGfxDevice().ReleaseTextureData(padded);
    }
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    // The pixels go once both uploads are issued. Later reads find no data, and another
    // UploadTexture call would report an error.
    if (!m_IsReadable)
        ReleaseTextureData();
}

// The chain is rebuilt from the top level first, so the upload sends mips that match the edited
// pixels.
void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageDataDontTouchMipmap() { UploadTexture(false); }

void Texture2D::RebuildMipMap()
{
    if (!HasMipMap() || m_TexData == nullptr)
        return;
    if (IsAnyCompressedTextureFormat(m_TexData->GetFormat()))
    {
        VELKA_ERROR_OBJECT_RETURN("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID(), );
    }
    // CreateMipMap writes into the block in place, so a block shared with a pending upload must be
    // copied first.
    UnshareTextureData();
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
        CreateMipMap(m_TexData->GetImageData(image), m_Width, m_Height, 1, m_TexData->GetFormat());
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        // Set before the upload, because UploadTexture frees the pixels when it sees the flag
        // cleared. Marking the texture unreloadable then keeps an ordinary unload from deleting
        // the only copy left.
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    // Compressed formats go straight to the upload, since RebuildMipMap would only report an error
    // for them.
    if (IsAnyCompressedTextureFormat(GetTextureFormat()) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

// Works from the pixel block, so it fails with an error once a texture has dropped its data.
bool Texture2D::ExtractImage(ImageReference& image, int imageIndex) const
{
    if (m_TexData == nullptr)
    {
        VELKA_ERROR_OBJECT_RETURN("Texture is not accessible.", GetInstanceID(), false);
    }
    const TextureFormat format = m_TexData->GetFormat();
    if (IsCompressedCrunchTextureFormat(format))
    {
        int bytes = m_TexData->GetImageSize() * m_TexData->GetImageCount();
        TextureFormat unpackedFormat = format;
        // All images are unpacked together; the byte count divided by the image count then gives
        // the size of one image. The max with 1 guards that division against a count of 0.
        uint8_t* unpacked = DecompressCrunchedTexture(m_TexData->GetData(), bytes, unpackedFormat, m_TexData->GetMipCount(), m_GLWidth,
                                                      m_GLHeight, m_TexData->GetImageCount());
        if (unpacked == nullptr)
        {
            VELKA_ERROR_OBJECT_RETURN("Decrunching failed.", GetInstanceID(), false);
        }
        const int imageBytes = bytes / std::max(m_TexData->GetImageCount(), 1);
        SharedTextureData wrapped(kMemTexture, m_GLWidth, m_GLHeight, unpackedFormat, imageBytes, m_TexData->GetImageCount(),
                                  m_TexData->GetMipCount(), false);
        if (wrapped.GetData() != nullptr)
            std::memcpy(wrapped.GetData(), unpacked, size_t(bytes));
        // The temporary buffer can go before extraction because wrapped has its own copy of the
        // bytes.
        VELKA_FREE(kMemTempAlloc, unpacked);
        return wrapped.ExtractImage(image, true, imageIndex);
    }
    return m_TexData->ExtractImage(image, true, imageIndex);
}

// Both device textures carry sampler settings of their own, so the unscaled one is updated as well
// once it exists.
void Texture2D::ApplySettings()
{
    Texture::ApplySettings();
    if (m_UnscaledTextureUploaded)
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace());
}

// An unreloadable texture has no pixels to come back from, so it stays on the device unless the
// caller forces the unload.
void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (!m_IsUnreloadable || forceUnloadAll)
        DeleteGfxTexture();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    if (m_TexData != nullptr || m_IsReadable)
    {
        // Forced, because a preceding unload has deleted the device texture and it must be created
        // again.
        UploadTexture(true);
        return;
    }
    // Nothing to upload from: the object-model interface offers no reload
    // from the file yet, so only the sampler settings are sent again.
    ApplySettings();
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Bit 0x20 in the mode suppresses the upload. Without it, loaded pixels are sent now, and
    // dropped again if the texture is not readable.
    if ((int(mode) & 0x20) == 0 && m_TexData != nullptr)
        UploadTexture(false);
}

void Texture2D::MainThreadCleanup()
{
    // Device textures are deleted while their IDs are still valid. The unscaled ID is released
    // here and the main one by the base class, which is called last for that reason.
    DeleteGfxTexture();
    EraseTextureID(m_UnscaledTexID);
    if (m_UnscaledTexID != 0)
        GetGfxDevice().FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = 0;
    Super::MainThreadCleanup();
}

// Reverses the bytes of each component in place: 4 bytes for float data, so 0 1 2 3 becomes 3 2 1
// 0, and 2 bytes for the packed 16-bit formats. Other formats are left as they are.
void SwapTextureDataEndianness(uint8_t* data, size_t size, TextureFormat format)
{
    if (format == kTexFormatARGBFloat)
    {
        // Only whole units are swapped; the i + 4 <= size test leaves a trailing remainder
        // untouched and avoids reading past the end.
        for (size_t i = 0; i + 4 <= size; i += 4)
        {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
    else if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
    {
        for (size_t i = 0; i + 2 <= size; i += 2)
            std::swap(data[i], data[i + 1]);
    }
}
