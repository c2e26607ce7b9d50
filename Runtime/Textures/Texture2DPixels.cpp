// Texture2D's processor-side pixel operations: colour reads and writes,
// read-back of the current render target, resizing, software DXT
// compression, raw byte replacement and PNG/JPEG encoding.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureCompression.h"

namespace
{
// Failed reads come back as opaque white, which a caller cannot tell from a real white pixel; the
// failure shows only in the log.
const ColorRGBAf kUnreadableColor(1.0f, 1.0f, 1.0f, 1.0f);
const char* const kUnsupportedFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const char* const kNoImageReferenceMessage = "Unable to retrieve image reference";

// Side of level mip for a side of level 0.
int LevelSide(int side, int mip) { return std::max(side >> mip, 1); }

bool IsBlockFormat(TextureFormat format) { return IsAnyCompressedTextureFormat(format); }

// Looks at colour target 0 only. The handle is tested for validity before its object is followed,
// and a target that is the back buffer counts as no render texture. ReadPixels uses the answer
// when it is called outside a frame.
bool IsRenderTextureActive()
{
    RenderSurfaceHandle active;
    GetGfxDevice().GetActiveRenderColorSurface(&active, 0);
    return active.IsValid() && !active.object->backBuffer;
}
} // namespace

// A true result means that m_TexData and its bytes exist and that both sides are nonzero, so
// callers dereference the block without further tests. The null tests have to stay first because
// the size test reads through m_TexData.
bool Texture2D::CheckHasPixelData() const
{
    // Errors that also show where they come from; each text once per texture.
    constexpr int kPixelDataErrorMode = kErrorWithLocation;
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr)
    {
        // The readable flag only picks the wording: a texture that gave up its processor copy gets
        // the hint about import settings, any other gets the plain text.
        const VelkaStr message =
            m_IsReadable ? Format("Texture '%s' has no data", GetName())
                         : Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
                                  "texture readable in the Texture Import Settings.",
                                  GetName());
        // Logging once keeps a loop over GetPixel from repeating the same text for each pixel.
        DebugStringToFileOnce(message.c_str(), kPixelDataErrorMode, GetInstanceID());
        return false;
    }
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
    {
        const VelkaStr message =
            Format("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TexData->GetWidth(), m_TexData->GetHeight());
        DebugStringToFileOnce(message.c_str(), kPixelDataErrorMode, GetInstanceID());
        return false;
    }
    return true;
}

namespace
{
// Copies between two RGBA32 views of one size; the blitter for anything else.
void CopyLevel(ImageReference& destination, const ImageReference& source)
{
    const size_t rowBytes = size_t(source.GetWidth()) * 4;
    // The row copy needs equal sides, RGBA32 on both ends and rows without padding: 64 pixels must
    // take exactly 256 bytes. ARGB32 rows are also 256 bytes, but a plain copy would leave the
    // channels in the wrong order, so the format test sends them to the blitter.
    if (source.GetFormat() != kTexFormatRGBA32 || destination.GetFormat() != kTexFormatRGBA32 || size_t(source.GetRowBytes()) != rowBytes ||
        size_t(destination.GetRowBytes()) != rowBytes || source.GetWidth() != destination.GetWidth() ||
        source.GetHeight() != destination.GetHeight())
    {
        destination.BlitImage(source, kBlitModeCopy);
        return;
    }
    // Row by row: one large copy takes the C library's uncached path, slower
    // for a level the caller reads again straight away.
    for (int y = 0; y < source.GetHeight(); ++y)
        std::memcpy(destination.GetRowPtr(y), source.GetRowPtr(y), rowBytes);
}

// The texts end without a closing parenthesis, as scripts have always seen them.
bool CheckImageIndex(const char* operation, int image, int imageCount, int instanceID)
{
    // Image indices start at 0, so a texture with 3 images accepts 0 to 2, and the text prints
    // imageCount - 1 as the upper bound.
    if (image >= 0 && image < imageCount)
        return true;
    VELKA_ERROR_OBJECT_RETURN(Format("%s called on an undefined image (valid values are 0 - %d", operation, imageCount - 1).c_str(),
                              instanceID, false);
}

// Level mip of one image: its pixels and size. Block formats count whole blocks.
const uint8_t* LevelData(const SharedTextureData& data, int image, int mip, int& width, int& height)
{
    // The sides are reported in pixels and never fall below 1, even where the stored data is
    // larger. Mip 2 of an 8x8 DXT1 texture reports 2x2, although its bytes hold one whole 4x4
    // block.
    width = LevelSide(data.GetWidth(), mip);
    height = LevelSide(data.GetHeight(), mip);
    // The size of the first mip levels is the offset of the level wanted: nothing for mip 0, and 8
    // * 8 * 4 = 256 bytes for mip 1 of an 8x8 RGBA32 image. Neither image nor mip is checked here,
    // so callers must pass values in range.
    return data.GetImageData(image) + CalculateImageMipMapSize(data.GetWidth(), data.GetHeight(), data.GetFormat(), mip);
}
} // namespace

ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    if (!CheckHasPixelData() || !CheckImageIndex("GetPixel", image, GetImageCount(), GetInstanceID()))
        return kUnreadableColor;
    // Sides and format come from the block itself, not from the texture's own fields, so they
    // match the bytes being read. Coordinates are not checked here; they go on together with the
    // wrap mode. Reading needs no unsharing.
    return GetImagePixel(m_TexData->GetImageData(image), m_TexData->GetWidth(), m_TexData->GetHeight(), m_TexData->GetFormat(),
                         GetWrapMode(), x, y);
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckHasPixelData() || !CheckImageIndex("GetPixelBilinear", image, GetImageCount(), GetInstanceID()))
        return kUnreadableColor;
    return GetImagePixelBilinear(m_TexData->GetImageData(image), m_TexData->GetWidth(), m_TexData->GetHeight(), m_TexData->GetFormat(),
                                 GetWrapMode(), u, v);
}

namespace
{
// Holds the checks for both GetPixels overloads, which differ only in the colour type and the
// reader function they pass in.
template<class Color, class Reader>
bool GetPixelsOf(const Texture2D& texture, int x, int y, int width, int height, int mip, Color* colors, int image, Reader read)
{
    // An empty rectangle succeeds before any other test, so it returns true and logs nothing even
    // when the texture has no data or the mip is invalid.
    if (width == 0 || height == 0)
        return true;
    if (!texture.CheckHasPixelData())
        return false;
    if (mip < 0 || mip >= texture.CountDataMipmaps())
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid mip level", texture.GetInstanceID(), false);
    }
    if (!CheckImageIndex("GetPixels", image, texture.GetImageCount(), texture.GetInstanceID()))
        return false;
    const SharedTextureData& data = *texture.GetSharedTextureData();
    int levelWidth, levelHeight;
    const uint8_t* level = LevelData(data, image, mip, levelWidth, levelHeight);
    // The rectangle has not been compared with the level at this point. The reader receives both,
    // and its result becomes the result of GetPixels.
    return read(level, levelWidth, levelHeight, data.GetFormat(), x, y, width, height, colors);
}
} // namespace

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image) const
{
    return GetPixelsOf(*this, x, y, width, height, mip, colors, image, &GetImagePixels);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* colors, int image) const
{
    return GetPixelsOf(*this, x, y, width, height, mip, colors, image, &GetImagePixels32);
}

// Reads image 0 only. Formats that offer an image view are copied or converted through it; block
// formats have none to offer and are decoded instead.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* colors, int capacity) const
{
    if (m_TexData != nullptr && (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0))
    {
        VELKA_ERROR_OBJECT_RETURN(
            Format("GetPixels32 called on a degenerate image (dimensions %dx%d)", m_TexData->GetWidth(), m_TexData->GetHeight()).c_str(),
            GetInstanceID(), false);
    }
    // Unlike a zero side, missing data is refused without a message.
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr)
        return false;
    // Answers true, after logging, when the buffer is too small, so callers leave on true. The
    // product is taken in 64 bits to keep it from overflowing. A 64x64 level needs 4096 pixels, so
    // a capacity of 4000 is refused.
    const auto tooSmall = [&](int width, int height) {
        if (int64_t(capacity) >= int64_t(width) * height)
            return false;
        VELKA_ERROR_RETURN(
            Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", capacity, width, height).c_str(),
            true);
    };
    const TextureFormat format = m_TexData->GetFormat();
    ImageReference level;
    if (m_TexData->GetImageReference(level, 0, mip))
    {
        if (tooSmall(level.GetWidth(), level.GetHeight()))
            return false;
        // This view wraps the caller's buffer, so CopyLevel writes straight into colors. The
        // capacity test must come before it, because the view carries no knowledge of the buffer's
        // real length.
        ImageReference output(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32, colors);
        CopyLevel(output, level);
        return true;
    }
    if (!IsBlockFormat(format))
        return false;

    // Small levels are raised to the format's minimum side, and the caller's buffer must cover the
    // raised size. With a minimum of 4, mip 3 of a 16x16 texture is 2x2 but is delivered as 4x4,
    // which takes 16 pixels instead of 4.
    const int minimum = GetMinimumTextureMipSizeForFormat(format);
    const int width = std::max(m_TexData->GetWidth() >> mip, minimum);
    const int height = std::max(m_TexData->GetHeight() >> mip, minimum);
    if (tooSmall(width, height))
        return false;
    int dataWidth, dataHeight;
    const uint8_t* source = LevelData(*m_TexData, 0, mip, dataWidth, dataHeight);
    // When both sides are multiples of the minimum, the decoded rows are exactly as wide as the
    // output rows, so the decoder can write into the caller's buffer without a temporary image.
    if (width % minimum == 0 && height % minimum == 0)
    {
        DecompressDXTImage(format, width, height, source, width, height, reinterpret_cast<uint32_t*>(colors));
        return true;
    }
    // Whole blocks decode into a rounded-up image first, then its corner is kept.
    const int roundedWidth = (width + minimum - 1) / minimum * minimum;
    // Rounds up to the next multiple: with a minimum of 4, a height of 10 becomes (10 + 3) / 4 * 4
    // = 12.
    const int roundedHeight = (height + minimum - 1) / minimum * minimum;
    Image decoded(roundedWidth, roundedHeight, kTexFormatRGBA32);
    DecompressDXTImage(format, width, height, source, roundedWidth, roundedHeight, reinterpret_cast<uint32_t*>(decoded.GetImageData()));
    // The decoded rows can be longer than the caller's, for example 8 pixels against 6, so the
    // corner goes through a clipped blit that drops the surplus columns and rows.
    ImageReference output(width, height, width * 4, kTexFormatRGBA32, colors);
    output.BlitImage(decoded.ClipImage(0, 0, width, height), kBlitModeCopy);
    return true;
}

void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckHasPixelData() || !CheckImageIndex("SetPixel", image, GetImageCount(), GetInstanceID()))
        return;
    // Unsharing may put a different block behind m_TexData, so it has to happen before the view is
    // taken. A view taken earlier could write into pixels that a job or the render thread is still
    // reading.
    UnshareTextureData();
    ImageReference level;
    if (!m_TexData->GetImageReference(level, image, 0))
    {
        // Block formats cannot be written one pixel at a time, so they get the text that lists
        // usable formats.
        VELKA_ERROR_OBJECT_RETURN(IsBlockFormat(m_TexData->GetFormat()) ? kUnsupportedFormatMessage : kNoImageReferenceMessage,
                                  GetInstanceID(), );
    }
    SetImagePixel(level, x, y, GetWrapMode(), color);
}

// Writes one level of one image. The smaller levels keep their old content until something
// rebuilds them.
void Texture2D::SetPixels(int x, int y, int width, int height, int pixelCount, const ColorRGBAf* colors, int mip, int image)
{
    if (width == 0 || height == 0)
        return;
    if (!CheckHasPixelData())
        return;
    if (mip < 0 || mip >= CountDataMipmaps())
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid mip level", GetInstanceID(), );
    }
    if (!CheckImageIndex("SetPixels", image, GetImageCount(), GetInstanceID()))
        return;
    UnshareTextureData();
    int levelWidth, levelHeight;
    // LevelData returns a const pointer because the read paths share it. Casting that away is
    // allowed here only because the block was unshared just before, and the pointer must be
    // fetched after that step.
    uint8_t* level = const_cast<uint8_t*>(LevelData(*m_TexData, image, mip, levelWidth, levelHeight));
    SetImagePixels(level, levelWidth, levelHeight, m_TexData->GetFormat(), x, y, width, height, pixelCount, colors);
}

// Replaces a whole level of image 0. All refusals are silent, so a caller gets no sign that
// nothing was written.
void Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int count)
{
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr)
        return;
    UnshareTextureData();
    ImageReference level;
    // The count must match the level exactly: a 32x32 level takes 1024 colours, and both fewer and
    // more are refused.
    if (!m_TexData->GetImageReference(level, 0, mip) || int64_t(count) != int64_t(level.GetWidth()) * level.GetHeight())
        return;
    // The image view takes a non-const pointer, hence the cast; colors is only read from.
    const ImageReference source(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                                const_cast<ColorRGBA32*>(colors));
    CopyLevel(level, source);
}

void Texture2D::SetPixels32(int x, int y, int width, int height, int mip, const ColorRGBA32* colors)
{
    if (width <= 0 || height <= 0 || m_TexData == nullptr || m_TexData->GetData() == nullptr)
        return;
    UnshareTextureData();
    ImageReference level;
    if (!m_TexData->GetImageReference(level, 0, mip))
        return;
    // The rectangle must lie wholly inside the level and is not clipped. The sums are made in 64
    // bits because x = 1 with a width of INT32_MAX would overflow an int and could slip past the
    // test.
    if (x < 0 || y < 0 || int64_t(x) + width > level.GetWidth() || int64_t(y) + height > level.GetHeight())
        return;
    // Built after the bounds test, so width is no larger than the level and width * 4 cannot
    // overflow.
    const ImageReference source(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    level.BlitImageAt(x, y, source);
}

void Texture2D::ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destX, int destY, bool flip,
                           bool recalculateMips)
{
    const int dataWidth = GetDataWidth(), dataHeight = GetDataHeight();
    // Only the destination corner has to lie inside the texture; a rectangle that runs past the
    // right or top edge is shortened further down.
    if (destX < 0 || destY < 0 || destX >= dataWidth || destY >= dataHeight)
    {
        VELKA_ERROR_OBJECT_RETURN("Trying to read pixels out of bounds", GetInstanceID(), );
    }
    if (width < 0 || height < 0)
    {
        VELKA_ERROR_OBJECT_RETURN("Negative read pixels rectangle width|height", GetInstanceID(), );
    }
    GfxDevice& device = GetGfxDevice();
    const bool renderTextureActive = IsRenderTextureActive();
    if (!device.IsInsideFrame() && !renderTextureActive)
        ErrorStringObject("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.",
                          GetInstanceID());
    if (image < 0 || image >= GetImageCount())
    {
        VELKA_ERROR_OBJECT_RETURN(
            Format("ReadPixels called on undefined image %d (valid values are 0 - %d", image, GetImageCount() - 1).c_str(),
            GetInstanceID(), );
    }
    // The format is tested before unsharing, so a refused call does not cost a copy of the pixel
    // block.
    const TextureFormat format = GetTextureFormat();
    if (format != kTexFormatRGB24 && format != kTexFormatARGB32 && format != kTexFormatARGBFloat && format != kTexFormatRGBAHalf &&
        format != kTexFormatRGBAFloat)
    {
        VELKA_ERROR_OBJECT_RETURN("Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf",
                                  GetInstanceID(), );
    }
    UnshareTextureData();
    ImageReference level;
    if (m_TexData == nullptr || !m_TexData->GetImageReference(level, image, 0))
    {
        VELKA_ERROR_OBJECT_RETURN(kNoImageReferenceMessage, GetInstanceID(), );
    }
    // The player's screen rectangle starts at (0, 0): reading the back
    // buffer needs no origin offset.
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    // Shortens the rectangle to what fits from the destination corner: with destX 60 in a texture
    // 64 wide, a width of 10 becomes 4.
    width = std::min(width, dataWidth - destX);
    height = std::min(height, dataHeight - destY);
    // A source wholly left of or below the target leaves nothing to read.
    if (width <= 0 || height <= 0)
        return;
    device.ReadbackImage(level, sourceX, sourceY, width, height, destX, destY);
    // Flips only the rectangle just read; the rest of the level keeps its rows.
    if (flip)
        level.ClipImage(destX, destY, width, height).FlipImageY();
    // Must come last, since the smaller levels are derived from level 0 and would otherwise miss
    // the new pixels or the flip.
    if (recalculateMips && HasMipMap())
        RebuildMipMap();
}

// The result has a single image, whatever the count was before.
bool Texture2D::ResizeWithFormat(int width, int height, TextureFormat format, bool mipmap)
{
    if (!m_IsReadable)
    {
        VELKA_ERROR_OBJECT_RETURN("Texture is not readable.", GetInstanceID(), false);
    }
    // Tests the requested format, not the current one. A compressed texture can therefore be
    // resized into an uncompressed format, while Resize, which passes the current format on, is
    // refused for it.
    if (IsBlockFormat(format))
    {
        VELKA_ERROR_OBJECT_RETURN("Can't resize to a compressed texture format", GetInstanceID(), false);
    }
    return InitTexture(width, height, format, mipmap ? kTextureCreateMipChain : 0, 1, -1, 0);
}

void Texture2D::Compress(bool dither)
{
    if (!m_IsReadable)
    {
        VELKA_ERROR_OBJECT_RETURN(
            Format("Texture '%s' is not readable, Compress will not work. You can make the texture readable in the Texture "
                   "Import Settings.",
                   GetName())
                .c_str(),
            GetInstanceID(), );
    }
    // These cases return without a message and leave the texture as it was. A texture that is
    // already compressed is among them, so a second call changes nothing.
    if (!gGraphicsCaps.supportsDXTFormats || m_TexData == nullptr || m_TexData->GetData() == nullptr || IsBlockFormat(GetTextureFormat()))
        return;

    // Sides, level count and alpha are read now because InitTexture below sets up new storage in
    // the compressed format, after which the old block can no longer be asked.
    const int width = m_TexData->GetWidth(), height = m_TexData->GetHeight();
    const bool mips = HasMipMap();
    const int levels = mips ? m_TexData->GetMipCount() : 1;
    const bool alpha = HasAlphaTextureFormat(m_TexData->GetFormat());
    // Every level of image 0 as RGBA32, one after another.
    dynamic_array<ColorRGBA32> chain(kMemTempAlloc);
    // Room for the pixels of all levels together. A 4x2 texture with 3 levels needs 8 + 2 + 1 = 11
    // colours, and its levels start at offsets 0, 8 and 10.
    chain.resize_uninitialized(size_t(CalculateImageMipMapSize(width, height, kTexFormatRGBA32, levels) / 4));
    size_t offset = 0;
    for (int mip = 0; mip < levels; ++mip)
    {
        const int w = LevelSide(width, mip), h = LevelSide(height, mip);
        ImageReference level(w, h, w * 4, kTexFormatRGBA32, chain.data() + offset);
        m_TexData->ExtractImage(level, false, 0);
        offset += size_t(w) * h;
    }
    // DXT5 keeps an alpha channel and takes twice the space of DXT1, so it is chosen only when the
    // source format has alpha. The same flag goes to the compressor later, so that the blocks it
    // writes match this format.
    const TextureFormat target = alpha ? kTexFormatDXT5 : kTexFormatDXT1;
    // From here on the old pixels live only in chain, which is why it had to be filled first.
    if (!InitTexture(width, height, target, mips ? kTextureCreateMipChain : 0, 1, -1, 0) || m_TexData == nullptr ||
        m_TexData->GetData() == nullptr)
    {
        VELKA_ERROR_RETURN_VOID("Unable to create destination texture");
    }
    offset = 0;
    // The new block may hold fewer levels than the old one, and the smaller count keeps the writes
    // inside it.
    for (int mip = 0; mip < std::min(levels, m_TexData->GetMipCount()); ++mip)
    {
        UnshareTextureData();
        const int w = LevelSide(width, mip), h = LevelSide(height, mip);
        int levelWidth, levelHeight;
        uint8_t* destination = const_cast<uint8_t*>(LevelData(*m_TexData, 0, mip, levelWidth, levelHeight));
        CompressImageDXT(w, h, reinterpret_cast<const uint8_t*>(chain.data() + offset), destination, alpha, dither);
        offset += size_t(w) * h;
    }
    // Each level was compressed from its own source pixels, so the variant that leaves the mip
    // levels alone is called.
    UpdateImageDataDontTouchMipmap();
}

bool Texture2D::LoadRawTextureData(const void* bytes, size_t length)
{
    if (m_TexData == nullptr)
        return false;
    const TextureFormat format = m_TexData->GetFormat();
    if (IsCompressedCrunchTextureFormat(format))
    {
        // A crunched block's size is whatever the bytes say; it must still fit an image size.
        if (length > size_t(INT32_MAX))
            return false;
        // Sets up the block again with length as its image size, keeping sides, format and level
        // count. The size test below then measures the bytes against this new block, so m_TexData
        // has to be read afresh.
        InitTextureInternal(m_TexData->GetWidth(), m_TexData->GetHeight(), format, int(length), 0, 1, m_TexData->GetMipCount());
        if (m_TexData == nullptr || m_TexData->GetData() == nullptr)
            return false;
    }
    // Going through uint32_t keeps a size with its top bit set from being sign-extended into a
    // huge 64-bit value.
    const uint64_t imageSize = uint64_t(uint32_t(m_TexData->GetImageSize()));
    // Too few bytes are refused, surplus ones ignored: a 4x4 RGBA32 texture without mips takes 64
    // bytes, so from 100 given bytes the first 64 are copied.
    if (uint64_t(length) < imageSize || m_TexData->GetData() == nullptr)
        return false;
    UnshareTextureData();
    std::memcpy(m_TexData->GetData(), bytes, size_t(imageSize));
    return true;
}

namespace
{
// Shared by both encoders, and encodes mip 0 only. Block formats are turned away first because the
// encoders need a view of plain pixels.
bool EncodeTextureImage(Texture2D& texture, dynamic_array<uint8_t>& output, bool png, int quality)
{
    if (IsAnyCompressedTextureFormat(texture.GetTextureFormat()))
    {
        VELKA_ERROR_OBJECT_RETURN(kUnsupportedFormatMessage, texture.GetInstanceID(), false);
    }
    ImageReference level;
    // The view comes from the writable accessor, which is not const; for that reason the encoders
    // are not const either.
    if (texture.GetSharedTextureData() == nullptr || !texture.GetWriteImageReference(level, 0))
    {
        VELKA_ERROR_OBJECT_RETURN(kNoImageReferenceMessage, texture.GetInstanceID(), false);
    }
    if (png ? EncodeImageToPNG(level, output) : EncodeImageToJPG(level, output, quality))
        return true;
    VELKA_ERROR_RETURN(Format("Failed to encode to %s", png ? "PNG" : "JPG").c_str(), false);
}
} // namespace

// PNG encoding takes no quality, so the 0 is never used.
bool Texture2D::EncodeToPNG(dynamic_array<uint8_t>& output) { return EncodeTextureImage(*this, output, true, 0); }

bool Texture2D::EncodeToJPG(dynamic_array<uint8_t>& output, int quality) { return EncodeTextureImage(*this, output, false, quality); }
