/*
 * Answers questions about texture formats: which pixel format and type go with a GL internal
 * format, and which engine format replaces one the device cannot take. GL internal formats are
 * looked up in a constant table or a switch, while engine formats are checked against the
 * capability structures passed in. GetUploadTextureFormatGLES and
 * IsUnsupportedCompressedFormatGLES apply the same support test, so a compressed format reported
 * as unsupported is also one that is replaced by RGBA32. Nothing here calls GL or keeps state
 * between calls.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TextureFormatsGLES.h"

#include <GL/glext.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GraphicsCapsGLES.h"

namespace
{
// Stands in the type column for half floats, whose GL value differs between ES 2.0 and later
// levels. GetPixelFormatGLES swaps it for the caller's halfType, so it must not be handed to GL as
// it is.
constexpr GLenum kHalfTypeMarker = 0xFFFFFFFFu;

struct InternalFormatRowGLES
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

// Searched from the top by internalFormat, so a second row with the same key would have no effect.
constexpr InternalFormatRowGLES kInternalFormatRowsGLES[] = {
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_SRGB, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_SRGB_ALPHA, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_BGRA8_EXT, GL_BGRA, GL_UNSIGNED_BYTE},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT},
    {GL_R16F, GL_RED, kHalfTypeMarker},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG16F, GL_RG, kHalfTypeMarker},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA16F, GL_RGBA, kHalfTypeMarker},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
    {GL_R32I, GL_RED_INTEGER, GL_INT},
    {GL_RG32I, GL_RG_INTEGER, GL_INT},
    {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH_STENCIL, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
};

// The range tests rely on the enumerators of a family being consecutive. A null answer makes the
// caller print the format's number instead of a family name.
const char* UnsupportedFamilyGLES(int format)
{
    if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        return "PVRTC";
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        return "DXT";
    if (format == kTexFormatETC_RGB4 || format == kTexFormatETC_RGB4_Alt || format == kTexFormatETC_RGBA8_Alt)
        return "ETC";
    if (format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA8)
        return "ETC2";
    if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
        return "ATC";
    return nullptr;
}
} // namespace

PixelFormatGLES GetPixelFormatGLES(GLenum internalFormat, GLenum halfType)
{
    for (const InternalFormatRowGLES& row : kInternalFormatRowsGLES)
    {
        if (row.internalFormat == internalFormat)
            return {row.format, row.type == kHalfTypeMarker ? halfType : row.type};
    }
    return {};
}

GLenum GetImageInternalFormatGLES(GLenum internalFormat, const GraphicsCapsGLES& caps)
{
    if (caps.level != 1)
        return internalFormat;
    // Without texture storage BGRA8 is specified as GL_RGBA; with it, the table lookup below
    // answers GL_BGRA. Other formats lose their size on this level, for example GL_RGBA4 becomes
    // GL_RGBA.
    if (internalFormat == GL_BGRA8_EXT && !caps.hasTextureStorage)
        return GL_RGBA;
    return GetPixelFormatGLES(internalFormat, caps.halfFloatType).format;
}

bool IsFloatInternalFormatGLES(GLenum internalFormat)
{
    switch (internalFormat)
    {
    case GL_R16F:
    case GL_R32F:
    case GL_RG16F:
    case GL_RG32F:
    case GL_RGBA32F:
    case GL_RGB32F:
    case GL_RGBA16F:
    case GL_R11F_G11F_B10F: return true;
    default: return false;
    }
}

bool IsIntegerInternalFormatGLES(GLenum internalFormat)
{
    return internalFormat == GL_R32I || internalFormat == GL_RG32I || internalFormat == GL_RGBA32I;
}

// AllocateTextureStorageGLES turns this side into a number of levels to leave out: 4 for ETC2
// drops the levels of side 2 and 1, and the default of 1 drops none.
int GetMinimumMipSideGLES(GLenum internalFormat, int dimension)
{
    switch (internalFormat)
    {
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: return dimension == 2 ? 8 : 16;
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: return 16;
    case GL_ETC1_RGB8_OES:
    case GL_COMPRESSED_R11_EAC:
    case GL_COMPRESSED_SIGNED_R11_EAC:
    case GL_COMPRESSED_RG11_EAC:
    case GL_COMPRESSED_SIGNED_RG11_EAC:
    case GL_COMPRESSED_RGB8_ETC2:
    case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2:
    case GL_COMPRESSED_RGBA8_ETC2_EAC: return 4;
    default: return 1;
    }
}

TextureFormat GetUploadTextureFormatGLES(TextureFormat format, const GraphicsCaps& caps, const GraphicsCapsGLES& capsGLES)
{
    // The cast turns a negative format into a large number, so one comparison guards both ends of
    // the array index.
    const bool supported =
        static_cast<unsigned>(format) < static_cast<unsigned>(kTexFormatTotalCount) && caps.supportsTextureFormat[format];
    if (IsAnyCompressedTextureFormat(format) && !supported)
        return kTexFormatRGBA32;
    if (format == kTexFormatAlpha8 && capsGLES.swizzleMode != 2 && capsGLES.level >= 6)
        return kTexFormatRGBA32;
    switch (format)
    {
    case kTexFormatARGB4444: return kTexFormatRGBA4444;
    case kTexFormatARGB32: return kTexFormatRGBA32;
    case kTexFormatBGR24: return kTexFormatRGB24;
    // These two are replaced only when the device lacks them; the three above are converted
    // whatever the support flags say.
    case kTexFormatARGBFloat:
    case kTexFormatBGRA32: return supported ? format : kTexFormatRGBA32;
    default: return format;
    }
}

bool IsUnsupportedCompressedFormatGLES(TextureFormat format, const GraphicsCaps& caps)
{
    if (!IsAnyCompressedTextureFormat(format))
        return false;
    if (static_cast<unsigned>(format) < static_cast<unsigned>(kTexFormatTotalCount) && caps.supportsTextureFormat[format])
        return false;
    // Each call for an unsupported format prints a line, so an upload should ask once and keep the
    // answer.
    if (const char* family = UnsupportedFamilyGLES(format))
        printf_console("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        printf_console("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", static_cast<int>(format));
    return true;
}
