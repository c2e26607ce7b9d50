/*
 * Turns the engine's texture IDs into GL textures and moves pixel data into them. The ID map holds
 * the GL name of an ID, m_TextureDimensions the target it binds to, and m_TexturesWithStorage
 * whether a 2D upload may update levels in place. A full upload looks up the GL format, makes the
 * name if needed, binds it through SetTextures and then walks the mip chain. SetTextures skips
 * binds it believes are already in place, so code that binds or deletes textures must keep its
 * per-unit cache true. Sparse tiles are accepted only after CreateSparseTexture has recorded the
 * page layout.
 */
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGLTextureFormats.h"
#include "Runtime/GfxDevice/OpenGL/TextureUploadHelpers.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Indexed directly by the engine's format number, so the order of the rows is part of the
// contract. Row 0 has internal format 0, which GetGLTextureFormat reports as no equivalent.
// Formats without an sRGB variant repeat their linear one. The type column fixes byte order: in
// row 5, GL_BGRA with GL_UNSIGNED_INT_8_8_8_8 puts blue in the top byte, so a little-endian
// machine reads memory as A, R, G, B, while row 14 reads B, G, R, A.
const GLTextureFormatGL kGLTextureFormats[] = {
    {0, 0, 0, 0},
    {GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GL_RGBA4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
    {GL_RGB8, GL_SRGB8_EXT, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8_EXT, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8_EXT, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8},
    {GL_RGBA32F_ARB, GL_SRGB_ALPHA_EXT, GL_RGBA, GL_FLOAT},
    {GL_RGB5, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_RGB8, GL_SRGB8_EXT, GL_BGR, GL_UNSIGNED_BYTE},
    {GL_ALPHA16, GL_ALPHA16, GL_ALPHA, GL_UNSIGNED_SHORT},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {GL_RGBA4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_RGBA8, GL_SRGB8_EXT, GL_BGRA, GL_UNSIGNED_BYTE},
    {GL_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT_ARB},
    {GL_RG16F, GL_RG16F, GL_RG, GL_HALF_FLOAT_ARB},
    {GL_RGBA16F_ARB, GL_RGBA16F_ARB, GL_RGBA, GL_HALF_FLOAT_ARB},
    {GL_R32F, GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA32F_ARB, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT},
};

// Returns 0 for a dimension without a target here; SetTextureParams stops on that value before it
// sets any parameter.
GLenum TextureTargetGL(TextureDimension dimension)
{
    switch (dimension)
    {
    case kTexDim1D: return GL_TEXTURE_1D;
    case kTexDim2D: return GL_TEXTURE_2D;
    case kTexDim3D: return GL_TEXTURE_3D;
    case kTexDimCube: return GL_TEXTURE_CUBE_MAP;
    default: return 0;
    }
}

bool IsCompressedUploadFormat(int format) { return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5; }
} // namespace

// Picks the row by index and, for sRGB, moves the sRGB internal format into out.internal, so
// callers read just that field. Format 4 with sRGB gives GL_SRGB8_ALPHA8_EXT with GL_RGBA and
// GL_UNSIGNED_BYTE; format 21 is past the table and returns false with out untouched.
bool GetGLTextureFormat(int format, bool sRGB, GLTextureFormatGL& out)
{
    if (format < 0 || format >= static_cast<int>(sizeof(kGLTextureFormats) / sizeof(kGLTextureFormats[0])))
        return false;
    out = kGLTextureFormats[format];
    if (sRGB)
        out.internal = out.internalSRGB;
    return out.internal != 0;
}

// Makes a GL name on first use and leaves it unbound. glGenTextures only reserves the name; the
// first glBindTexture fixes its target, so the dimension is recorded here for SetTextures to find.
// For an ID that already has a name, the dimension argument is ignored.
GLuint GfxDeviceGL::GetOrCreateTextureGL(TextureID texture, TextureDimension dimension)
{
    TextureIdMap& map = GetTextureIdMap();
    GLuint name = static_cast<GLuint>(map.QueryNativeTexture(texture));
    if (name == 0)
    {
        gGL.glGenTextures(1, &name);
        map.UpdateTexture(texture, static_cast<intptr_t>(name));
        m_TextureDimensions[texture] = dimension;
    }
    return name;
}

// Binds each entry to its unit, calling GL only where the cached state differs. Entries without a
// GL name or with a unit out of range are skipped, which leaves the earlier binding of that unit
// in place. The upload methods also use it to bind the texture they are about to change.
void GfxDeviceGL::SetTextures(ShaderType, int count, const GfxTextureParam* textures)
{
    TextureIdMap& map = GetTextureIdMap();
    for (int i = 0; i < count; ++i)
    {
        const GLuint name = static_cast<GLuint>(map.QueryNativeTexture(textures[i].texture));
        const int unit = textures[i].textureUnit;
        if (name == 0 || unit < 0 || unit >= kGLTextureUnitCount)
            continue;
        auto found = m_TextureDimensions.find(textures[i].texture);
        // An ID with no recorded dimension is bound as a 2D texture.
        const GLenum target = TextureTargetGL(found != m_TextureDimensions.end() ? found->second : kTexDim2D);
        // The unit is switched even when the texture turns out to be bound there already. Callers
        // follow up with glTexParameteri and glTexImage2D, which act on the active unit, so
        // skipping the switch would change some other texture.
        if (unit != m_ActiveUnit)
        {
            if (gGL.glActiveTextureARB)
                gGL.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
            m_ActiveUnit = unit;
        }
        // m_UnitKnown marks whether the cached name can be relied on; DeleteTexture clears it to
        // force a new bind.
        if (!m_UnitKnown[unit] || m_UnitTextures[unit] != name)
        {
            gGL.glBindTexture(target, name);
            m_UnitTextures[unit] = name;
            m_UnitKnown[unit] = true;
        }
    }
}

// Sampling state lives in the texture object, so the texture is created if needed and bound before
// its parameters are set. This may run before any pixels have been uploaded.
void GfxDeviceGL::SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap,
                                   int anisoLevel, float mipBias, bool hasMipMap, TextureColorSpace)
{
    GetOrCreateTextureGL(texture, dimension);
    const GfxTextureParam param = {0, -1, texture};
    SetTextures(kShaderFragment, 1, &param);
    const GLenum target = TextureTargetGL(dimension);
    if (target == 0)
        return;
    if (gGraphicsCaps.hasAnisoFilter && target != GL_TEXTURE_3D)
        gGL.glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(gGraphicsCaps.maxAnisoLevel, anisoLevel));
    const GLint wrapGL = static_cast<int>(wrap) == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gGL.glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapGL);
    gGL.glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapGL);
    // Only volume and cube textures are given a wrap mode for the third coordinate.
    if (target == GL_TEXTURE_3D || target == GL_TEXTURE_CUBE_MAP)
        gGL.glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapGL);
    int mode = static_cast<int>(filter);
    if (!hasMipMap && mode == 2)
        mode = 1;
    const GLint mag = mode == 0 ? GL_NEAREST : GL_LINEAR;
    GLint min = mag;
    // Magnification has no mipmapped variants, so only the minifying filter changes. With mips,
    // mode 2 gives GL_LINEAR for mag and GL_LINEAR_MIPMAP_LINEAR for min; without mips both are
    // GL_LINEAR. A mipmapped min filter on a texture lacking its chain would make it incomplete,
    // and it would not sample properly.
    if (hasMipMap)
        min = mode == 0 ? GL_NEAREST_MIPMAP_NEAREST : mode == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    gGL.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    gGL.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
    if (gGraphicsCaps.hasMipLevelBias)
        gGL.glTexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
    // Exactly these two values mark shadow-map sampling.
    if (mipBias == -1337.0f)
        gGL.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_NONE);
    else if (mipBias == 1337.0f)
        gGL.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
}

// Uploads a whole mip chain, stored from the largest level down without gaps. Each level is passed
// through as it is, decompressed to RGBA32 or converted for its usage, and then either specifies
// the GL level anew or updates it in place.
void GfxDeviceGL::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width, int height,
                                  TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usageMode,
                                  TextureColorSpace colorSpace)
{
    if (dimension != kTexDim2D)
    {
        VELKA_ERROR_RETURN_VOID("Incorrect texture dimension!");
    }
    if (data == nullptr || width <= 0 || height <= 0 || mipCount <= 0)
        return;
    int usage = static_cast<int>(usageMode);
    bool uploadCompressed = false, decompress = false;
    ChooseTextureUploadPath(format, usage, static_cast<int>(colorSpace), uploadCompressed, decompress);
    const TextureFormat uploadFormat = decompress ? kTexFormatRGBA32 : format;
    // Data that stays in its own format takes the compressed entry points exactly when that format
    // is DXT, because the table has no pixel format and type for glTexImage2D to use with it.
    if (!decompress)
        uploadCompressed = IsCompressedUploadFormat(format);
    GLTextureFormatGL gl;
    // Colour spaces 1 and 2 both select the sRGB internal format. The lookup comes before the
    // texture is created, so an unsupported format leaves no new GL name behind.
    if (!GetGLTextureFormat(uploadFormat, static_cast<int>(colorSpace) == 1 || static_cast<int>(colorSpace) == 2, gl))
    {
        VELKA_ERROR_RETURN_VOID("Texture upload: format without an OpenGL equivalent");
    }
    const bool hadStorage = m_TexturesWithStorage.count(texture) != 0;
    // Sub-image calls need levels that already exist, so a texture without storage is specified in
    // full whatever the flags say. Flag bit 2 forces the same for one that has storage.
    bool full = (uploadFlags & 2) != 0 || !hadStorage;
    GetOrCreateTextureGL(texture, kTexDim2D);
    const GfxTextureParam param = {0, -1, texture};
    SetTextures(kShaderFragment, 1, &param);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL otherwise expects mips all the way down to 1x1. A 256x256 texture with 3 mips has levels
    // 0 to 2 only, and a mipmapped filter would treat it as incomplete without this limit.
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    gGL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Rows are packed without padding. Under GL's default alignment of 4, a row of three GL_RGB
    // byte pixels would be read as 12 bytes instead of 9, shearing the image.
    gGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    dynamic_array<uint8_t> work(kMemTempAlloc);
    dynamic_array<uint8_t> temporary(kMemTempAlloc);
    const uint8_t* source = data;
    const uint8_t* end = data + (dataSize > 0 ? dataSize : 0);
    int w = width, h = height;
    for (int level = 0; level < mipCount; ++level)
    {
        const size_t levelBytes = static_cast<size_t>(CalculateImageSize(w, h, format));
        // Short data ends the upload: nothing is read past the caller's bytes.
        if (dataSize > 0 && (source > end || levelBytes > static_cast<size_t>(end - source)))
        {
            ErrorString("Texture upload: data shorter than its mip chain");
            break;
        }
        const uint8_t* pixels = source;
        if (decompress)
        {
            // work is refilled for each level. That is fine because GL has copied the client
            // pixels by the time the upload call returns.
            int rowBytes = 0;
            if (!DecompressDXTForUpload(w, h, format, source, levelBytes, work, rowBytes, usage, static_cast<int>(colorSpace), level))
                break;
            pixels = work.data();
        }
        else if (usage != 0 || uploadFormat != format)
        {
            work.resize_uninitialized(static_cast<size_t>(CalculateImageSize(w, h, uploadFormat)));
            ImageReference src(w, h, CalculateImageSize(w, 1, format), format, const_cast<uint8_t*>(source));
            int rowBytes = 0;
            // When the converter declines, a plain blit fills work instead, so pixels points at a
            // filled buffer either way. Both write to work and leave the caller's data unchanged.
            if (!ConvertImageForUpload(src, 0, uploadFormat, usage, static_cast<int>(colorSpace), w, h, work.data(),
                                       CalculateImageSize(w, 1, uploadFormat), temporary, rowBytes))
            {
                ImageReference dst(w, h, CalculateImageSize(w, 1, uploadFormat), uploadFormat, work.data());
                dst.BlitImage(src);
            }
            pixels = work.data();
        }
        // Levels under 4 texels on a side are smaller than a DXT block and are specified anew
        // rather than updated. Sides only shrink, so full rightly stays set: a 16x8 chain switches
        // at level 2, which is 4x2.
        if (uploadCompressed && (w < 4 || h < 4))
            full = true;
        const GLsizei size = static_cast<GLsizei>(CalculateImageSize(w, h, uploadFormat));
        if (uploadCompressed)
        {
            if (full && gGL.glCompressedTexImage2D)
                gGL.glCompressedTexImage2D(GL_TEXTURE_2D, level, gl.internal, w, h, 0, size, pixels);
            else if (gGL.glCompressedTexSubImage2D)
                gGL.glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, gl.internal, size, pixels);
        }
        else if (full)
            gGL.glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(gl.internal), w, h, 0, gl.format, gl.type, pixels);
        else
            gGL.glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, gl.format, gl.type, pixels);
        // Advances by the size in the caller's format, not in the uploaded one. An 8x8 DXT1 level
        // takes 32 bytes of source even though its RGBA32 copy is 256 bytes.
        source += levelBytes;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    m_TexturesWithStorage.insert(texture);
}

// Updates a rectangle of one mip level of a texture that already has a GL name; it doesn't create
// one. Compressed formats are ignored, having no pixel format for glTexSubImage2D.
void GfxDeviceGL::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                         int height, TextureFormat format, TextureColorSpace)
{
    if (GetTextureIdMap().QueryNativeTexture(texture) == 0 || width <= 0 || height <= 0)
        return;
    GLTextureFormatGL gl;
    // The linear row will do for sRGB textures too: only format and type are used here, and the
    // storage keeps its own internal format.
    if (!GetGLTextureFormat(format, false, gl) || gl.format == 0xFFFFFFFFu)
        return;
    // The size is computed in 64 bits because a big rectangle overflows an int: 32768x32768 at 4
    // bytes a pixel is 4294967296 bytes.
    if (dataSize > 0 && CalculateImageSize64(width, height, static_cast<int>(format)) > dataSize)
    {
        VELKA_ERROR_RETURN_VOID("Texture upload: data shorter than the updated rectangle");
    }
    const GfxTextureParam param = {0, -1, texture};
    SetTextures(kShaderFragment, 1, &param);
    gGL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gGL.glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, gl.format, gl.type, data);
}

// Deletes the GL texture and drops what the device recorded about the ID. An ID without a GL name
// is left alone.
void GfxDeviceGL::DeleteTexture(TextureID texture)
{
    TextureIdMap& map = GetTextureIdMap();
    GLuint name = static_cast<GLuint>(map.QueryNativeTexture(texture));
    if (name == 0)
        return;
    gGL.glDeleteTextures(1, &name);
    // GL may hand out a deleted name again. If name 7 stayed cached on unit 3, a new texture that
    // received 7 would look bound there, and SetTextures would skip the bind it needs.
    for (int unit = 0; unit < kGLTextureUnitCount; ++unit)
        if (m_UnitTextures[unit] == name)
            m_UnitKnown[unit] = false;
    map.Remove(texture);
    m_TextureDimensions.erase(texture);
    m_TexturesWithStorage.erase(texture);
    m_SparseTextures.erase(texture);
}

// Reserves address space for the whole chain and commits memory only for the mip tail; other pages
// wait for UploadSparseTextureTile. A tile size still at 1x1 in out is how failure shows to the
// caller.
SparseTextureInfo* GfxDeviceGL::CreateSparseTexture(SparseTextureInfo* out, TextureID texture, TextureFormat format, int width, int height,
                                                    int mipCount, TextureColorSpace colorSpace)
{
    out->tileWidth = 1;
    out->tileHeight = 1;
    // The old record goes first, so if creation fails, later tile uploads for this ID find nothing
    // and return.
    m_SparseTextures.erase(texture);
    if (!gGraphicsCaps.hasSparseTextures || gGL.glTexStorage2D == nullptr || gGL.glGetInternalformativ == nullptr ||
        gGL.glTexPageCommitmentARB == nullptr)
        return out;
    GetOrCreateTextureGL(texture, kTexDim2D);
    const GfxTextureParam param = {0, -1, texture};
    SetTextures(kShaderFragment, 1, &param);
    if (static_cast<int>(format) == kTexFormatAlpha8)
    {
        VELKA_ERROR_RETURN("Sparse textures on OpenGL can't use Alpha8 format", out);
    }
    GLTextureFormatGL gl;
    if (!GetGLTextureFormat(format, static_cast<int>(colorSpace) == 1 || static_cast<int>(colorSpace) == 2, gl) || width <= 0 ||
        height <= 0 || mipCount <= 0)
        return out;
    GLint tileWidth = 1, tileHeight = 1;
    gGL.glGetInternalformativ(GL_TEXTURE_2D, gl.internal, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &tileWidth);
    gGL.glGetInternalformativ(GL_TEXTURE_2D, gl.internal, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &tileHeight);
    // A page size of 0 means the driver cannot make this format sparse; the
    // same message reports it instead of dividing by it.
    if (tileWidth <= 0 || tileHeight <= 0 || width % tileWidth != 0 || height % tileHeight != 0)
    {
        VELKA_ERROR_RETURN(
            Format("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create "
                   "texture of size %ix%i",
                   tileWidth, tileHeight, width, height)
                .c_str(),
            out);
    }
    gGL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Must come before glTexStorage2D: once storage is immutable, the sparse flag can no longer be
    // changed.
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
    gGL.glTexStorage2D(GL_TEXTURE_2D, mipCount, gl.internal, width, height);
    GLint sparseLevels = 1;
    gGL.glGetTexParameteriv(GL_TEXTURE_2D, GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    // Levels from sparseLevels on are too small for pages of their own and form the mip tail,
    // which GL commits as one unit. With 3 sparse levels in a 1024x1024 texture, the call names
    // level 3 at 128x128 and backs the smaller levels as well.
    if (sparseLevels < mipCount)
    {
        const int level = std::max(sparseLevels, 0);
        gGL.glTexPageCommitmentARB(GL_TEXTURE_2D, level, 0, 0, 0, std::max(width >> level, 1), std::max(height >> level, 1), 1, GL_TRUE);
    }
    SparseTextureGL& record = m_SparseTextures[texture];
    record.width = width;
    record.height = height;
    record.tileWidth = tileWidth;
    record.tileHeight = tileHeight;
    record.sparseLevels = sparseLevels;
    record.format = static_cast<int>(format);
    record.pixelFormat = gl.format;
    record.pixelType = gl.type;
    // Immutable storage can't be specified again with glTexImage2D, so marking it here sends a
    // later UploadTexture2D down the in-place path unless flag bit 2 is set.
    m_TexturesWithStorage.insert(texture);
    out->tileWidth = tileWidth;
    out->tileHeight = tileHeight;
    return out;
}

// Commits and fills one tile, or gives its memory back when data is null. Tile coordinates count
// pages, not texels, within the given mip level.
void GfxDeviceGL::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize, int)
{
    const auto found = m_SparseTextures.find(texture);
    // The limit on mip keeps the shifts of the 32-bit sizes below well defined.
    if (found == m_SparseTextures.end() || mip < 0 || mip > 30 || tileX < 0 || tileY < 0)
        return;
    const SparseTextureGL& record = found->second;
    // A tile outside its level has no pages; its offset could also overflow.
    const int64_t tileLeft = static_cast<int64_t>(tileX) * record.tileWidth, tileBottom = static_cast<int64_t>(tileY) * record.tileHeight;
    // With 128-texel tiles on a 1024-wide texture, mip 2 is 256 wide: tile 1 starts at 128 and is
    // accepted, tile 2 starts at 256 and is refused.
    if (tileLeft >= std::max(record.width >> mip, 1) || tileBottom >= std::max(record.height >> mip, 1))
        return;
    const GfxTextureParam param = {0, -1, texture};
    SetTextures(kShaderFragment, 1, &param);
    const int x = static_cast<int>(tileLeft), y = static_cast<int>(tileBottom);
    // Levels in the mip tail were committed at creation and stay so; tiles there are neither
    // committed nor released one by one.
    const bool sparseLevel = mip < record.sparseLevels;
    if (data == nullptr)
    {
        if (sparseLevel)
            gGL.glTexPageCommitmentARB(GL_TEXTURE_2D, mip, x, y, 0, record.tileWidth, record.tileHeight, 1, GL_FALSE);
        return;
    }
    // A level smaller than a page has fewer texels than a tile. At mip 4 a 1024-wide texture is 64
    // wide, so a 128-texel tile uploads 64 columns.
    const int width = std::min(record.tileWidth, std::max(record.width >> mip, 1));
    const int height = std::min(record.tileHeight, std::max(record.height >> mip, 1));
    const int64_t needed = static_cast<int64_t>(CalculateImageSize(width, height, record.format));
    if (dataSize > 0 && needed > dataSize)
    {
        VELKA_ERROR_RETURN_VOID("Texture upload: sparse tile data shorter than its tile");
    }
    // Pages are committed before the upload, as texels written to uncommitted pages are lost.
    if (sparseLevel)
        gGL.glTexPageCommitmentARB(GL_TEXTURE_2D, mip, x, y, 0, record.tileWidth, record.tileHeight, 1, GL_TRUE);
    gGL.glTexSubImage2D(GL_TEXTURE_2D, mip, x, y, width, height, record.pixelFormat, record.pixelType, data);
}

// The value is the GL name itself, not an address, and 0 when the ID has no texture.
intptr_t GfxDeviceGL::GetNativeTexturePointer(TextureID texture) { return GetTextureIdMap().QueryNativeTexture(texture); }

// Adopts a GL texture made elsewhere under an engine ID. An ID that already has a name keeps it,
// so registering twice doesn't replace the first texture.
void GfxDeviceGL::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    TextureIdMap& map = GetTextureIdMap();
    if (map.QueryNativeTexture(texture) != 0)
        return;
    map.UpdateTexture(texture, nativeTexture);
    m_TextureDimensions[texture] = dimension;
}

// The GL texture stays: it belongs to whoever made it.
void GfxDeviceGL::UnregisterNativeTexture(TextureID texture)
{
    GetTextureIdMap().Remove(texture);
    m_TextureDimensions.erase(texture);
    m_TexturesWithStorage.erase(texture);
}

// Uploads six faces, each stored with its full mip chain before the next face begins, faceDataSize
// bytes apart. Levels are specified anew on each call, never updated in place.
void GfxDeviceGL::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, TextureFormat format,
                                    int mipCount, uint32_t, TextureColorSpace colorSpace)
{
    if (data == nullptr || size <= 0 || mipCount <= 0 || faceDataSize <= 0)
        return;
    // Six faces of faceDataSize bytes: a shorter buffer is refused before any face is read.
    if (dataSize > 0 && static_cast<int64_t>(faceDataSize) * 6 > dataSize)
    {
        VELKA_ERROR_RETURN_VOID("Texture upload: cube map data shorter than its six faces");
    }
    int usage = 0;
    bool uploadCompressed = false, decompress = false;
    ChooseTextureUploadPath(format, usage, static_cast<int>(colorSpace), uploadCompressed, decompress);
    const TextureFormat uploadFormat = decompress ? kTexFormatRGBA32 : format;
    GLTextureFormatGL gl;
    if (!GetGLTextureFormat(uploadFormat, static_cast<int>(colorSpace) == 1 || static_cast<int>(colorSpace) == 2, gl))
        return;
    GetOrCreateTextureGL(texture, kTexDimCube);
    const GfxTextureParam param = {0, -1, texture};
    SetTextures(kShaderFragment, 1, &param);
    gGL.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, 0);
    gGL.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    gGL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    dynamic_array<uint8_t> work(kMemTempAlloc);
    dynamic_array<uint8_t> temporary(kMemTempAlloc);
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* source = data + static_cast<size_t>(face) * faceDataSize;
        const uint8_t* faceEnd = source + faceDataSize;
        int side = size;
        for (int level = 0; level < mipCount; ++level)
        {
            const size_t levelBytes = static_cast<size_t>(CalculateImageSize(side, side, format));
            // The limit is the end of this face, so a long chain can't run into the next face's
            // pixels. Stopping here ends this face only; the next one starts from its own offset.
            if (levelBytes > static_cast<size_t>(faceEnd - source))
            {
                ErrorString("Texture upload: cube face shorter than its mip chain");
                break;
            }
            const uint8_t* pixels = source;
            if (decompress)
            {
                int rowBytes = 0;
                if (!DecompressDXTForUpload(side, side, format, source, levelBytes, work, rowBytes, 0, static_cast<int>(colorSpace), level))
                    break;
                pixels = work.data();
            }
            // The six face targets are consecutive GL values in the order +X, -X, +Y, -Y, +Z, -Z,
            // so face 3 is GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
            const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face);
            const GLsizei bytes = static_cast<GLsizei>(CalculateImageSize(side, side, uploadFormat));
            if (uploadCompressed && gGL.glCompressedTexImage2D)
                gGL.glCompressedTexImage2D(target, level, gl.internal, side, side, 0, bytes, pixels);
            else
                gGL.glTexImage2D(target, level, static_cast<GLint>(gl.internal), side, side, 0, gl.format, gl.type, pixels);
            source += levelBytes;
            side = std::max(side / 2, 1);
        }
    }
    m_TexturesWithStorage.insert(texture);
}

// Uploads a volume with its mips, specifying each level anew. Storage is linear whatever the
// content, and compressed formats are ignored.
void GfxDeviceGL::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                  TextureFormat format, int mipCount, uint32_t)
{
    if (!gGraphicsCaps.has3DTexture || gGL.glTexImage3D == nullptr || data == nullptr || width <= 0 || height <= 0 || depth <= 0 ||
        mipCount <= 0)
        return;
    GLTextureFormatGL gl;
    if (!GetGLTextureFormat(format, false, gl) || gl.format == 0xFFFFFFFFu)
        return;
    GetOrCreateTextureGL(texture, kTexDim3D);
    const GfxTextureParam param = {0, -1, texture};
    SetTextures(kShaderFragment, 1, &param);
    gGL.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    gGL.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    gGL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* source = data;
    const uint8_t* end = data + (dataSize > 0 ? dataSize : 0);
    int w = width, h = height, d = depth;
    for (int level = 0; level < mipCount; ++level)
    {
        // A level is d slices of w by h, and depth halves along with the other sides. At 4 bytes a
        // texel, a 32x32x32 level takes 131072 bytes and the 16x16x16 one after it 16384.
        const size_t levelBytes = static_cast<size_t>(CalculateImageSize(w, h, format)) * static_cast<size_t>(d);
        if (dataSize > 0 && levelBytes > static_cast<size_t>(end - source))
        {
            ErrorString("Texture upload: volume data shorter than its mip chain");
            break;
        }
        gGL.glTexImage3D(GL_TEXTURE_3D, level, static_cast<GLint>(gl.internal), w, h, d, 0, gl.format, gl.type, source);
        source += levelBytes;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        d = std::max(d / 2, 1);
    }
    m_TexturesWithStorage.insert(texture);
}
