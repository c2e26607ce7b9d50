/*
 * Creates a tiled device texture and feeds it one tile at a time, keeping no pixels itself.
 * InitTexture must succeed first: it checks the request, creates the texture and learns the tile
 * size, on which the later bounds checks and data sizes rest. Both upload paths pass
 * TileUploadErrorCheck and end in UploadTile, the Color32 one converting its input first when the
 * formats differ. m_IsCreated guards uploads and deletion alike.
 */
#include "Runtime/Textures/SparseTexture.h"

#include <algorithm>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Textures/ImageReference.h"

IMPLEMENT_REGISTER_CLASS(SparseTexture)
IMPLEMENT_OBJECT_SERIALIZE(SparseTexture)

SparseTexture::~SparseTexture() { DeleteGfxTexture(); }

// Reached from the destructor, the main thread cleanup and the unload, so the flag makes a second
// call do nothing. Once it is cleared, uploads are refused until InitTexture runs again.
void SparseTexture::DeleteGfxTexture()
{
    if (!m_IsCreated)
        return;
    GetGfxDevice().DeleteTexture(m_TexID);
    m_IsCreated = false;
}

void SparseTexture::MainThreadCleanup()
{
    DeleteGfxTexture();
    Super::MainThreadCleanup();
}

void SparseTexture::UnloadFromGfxDevice(bool) { DeleteGfxTexture(); }

bool SparseTexture::InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear)
{
    if (!IsValidTextureFormat(format))
    {
        VELKA_ERROR_RETURN("Invalid texture format for SparseTexture", false);
    }
    if (gGraphicsCaps.hasSparseTextures == 0)
    {
        VELKA_ERROR_RETURN("Sparse textures are not supported", false);
    }
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
    {
        VELKA_ERROR_RETURN("SparseTexture has out of range width / height", false);
    }
    // The range test must stay first, since the format then indexes the support table.
    if (format >= kTexFormatTotalCount || !gGraphicsCaps.supportsTextureFormat[format])
    {
        VELKA_ERROR_RETURN("SparseTexture format is not supported on this platform", false);
    }
    const int fullChain = CalculateMipMapCount3D(width, height, 1);
    // -1 asks for the full chain; other values are clamped to 1 ... fullChain, so 0 still gives
    // one level.
    if (mipCount == -1)
        mipCount = fullChain;
    mipCount = std::clamp(mipCount, 1, fullChain);
    m_Width = width;
    m_Height = height;
    m_MipCount = mipCount;
    m_Format = format;
    m_IsCreated = true;
    m_ColorSpace = linear ? kTexColorSpaceLinear : kTexColorSpaceSRGB;
    SparseTextureInfo info = {1, 1};
    GetGfxDevice().CreateSparseTexture(&info, m_TexID, format, width, height, mipCount, GetActiveTextureColorSpace());
    InsertTextureID(m_TexID, this);
    ApplySettings();
    // A device answering a tile of 0 would make every tile index invalid by division.
    m_TileWidth = std::max(info.tileWidth, 1);
    m_TileHeight = std::max(info.tileHeight, 1);
    return true;
}

bool SparseTexture::TileUploadErrorCheck(int tileX, int tileY, int mip) const
{
    if (gGraphicsCaps.hasSparseTextures == 0)
        return false;
    if (!m_IsCreated)
    {
        VELKA_ERROR_OBJECT_RETURN("Uploading sparse texture tile before the texture is initialized!", GetInstanceID(), false);
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid mip level for sparse texture tile upload", GetInstanceID(), false);
    }
    // Rounds up so that a partly covered last tile counts: 1000 pixels in tiles of 128 give (1000
    // + 127) / 128 = 8.
    const int tilesX = (m_Width + m_TileWidth - 1) / m_TileWidth;
    const int tilesY = (m_Height + m_TileHeight - 1) / m_TileHeight;
    if (tileX < 0 || tileX >= tilesX)
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid tile X index for sparse texture tile upload", GetInstanceID(), false);
    }
    if (tileY < 0 || tileY >= tilesY)
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid tile Y index for sparse texture tile upload", GetInstanceID(), false);
    }
    return true;
}

// Takes the level's size, at least 1, and caps it at the tile size. With a 1024 wide texture and
// 128 wide tiles, mip 2 gives min(256, 128) = 128 and mip 4 gives 64. The tile index plays no
// part, so an edge tile takes as much data as an inner one.
void SparseTexture::GetUploadTileSize(int mip, int& width, int& height) const
{
    width = std::min(std::max(m_Width >> mip, 1), m_TileWidth);
    height = std::min(std::max(m_Height >> mip, 1), m_TileHeight);
}

void SparseTexture::UploadTile(int tileX, int tileY, int mip, const uint8_t* data, int dataSize)
{
    if (!TileUploadErrorCheck(tileX, tileY, mip))
        return;
    int w, h;
    GetUploadTileSize(mip, w, h);
    const int needed = CalculateImageSize(w, h, m_Format);
    // Null data goes on to the device without a size check.
    if (data != nullptr && dataSize < needed)
    {
        VELKA_ERROR_OBJECT_RETURN("Not enough data passed for sparse texture tile upload", GetInstanceID(), );
    }
    GetGfxDevice().UploadSparseTextureTile(m_TexID, tileX, tileY, mip, data, dataSize, needed / h);
}

void SparseTexture::UploadTileColor32(int tileX, int tileY, int mip, const ColorRGBA32* colors, int colorCount)
{
    // Checked here as well as in UploadTile, because the mip is used as a shift count before
    // UploadTile is reached.
    if (!TileUploadErrorCheck(tileX, tileY, mip))
        return;
    if (IsAnyCompressedTextureFormat(m_Format))
    {
        VELKA_ERROR_OBJECT_RETURN("Can't upload color data into a compressed sparse texture", GetInstanceID(), );
    }
    if (colors == nullptr)
    {
        UploadTile(tileX, tileY, mip, nullptr, 0);
        return;
    }
    int w, h;
    GetUploadTileSize(mip, w, h);
    if (int64_t(colorCount) < int64_t(w) * h)
    {
        VELKA_ERROR_OBJECT_RETURN("Not enough data passed for sparse texture tile upload", GetInstanceID(), );
    }
    if (m_Format == kTexFormatRGBA32)
    {
        UploadTile(tileX, tileY, mip, reinterpret_cast<const uint8_t*>(colors), colorCount * 4);
        return;
    }
    const int rowBytes = GetRowBytesFromWidthAndFormat(w, m_Format);
    const size_t size = size_t(rowBytes) * size_t(h);
    // Holds the converted tile only until UploadTile returns.
    uint8_t* buffer = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemTempAlloc, size, 16));
    ImageReference destination(w, h, rowBytes, m_Format, buffer);
    destination.BlitImage(ImageReference(w, h, w * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors)), 0);
    UploadTile(tileX, tileY, mip, buffer, int(size));
    VELKA_FREE(kMemTempAlloc, buffer);
}
