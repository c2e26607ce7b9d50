/*
 * Translates engine enumerations into GL values. Values that depend on the device are written by
 * Init into one flat array of 32-bit words, where each sub-table starts at a fixed offset, and the
 * member functions read them back by index. Init must therefore run before those lookups, and
 * again when the level or capabilities change. Values that are the same on every device stay in
 * constant arrays reached through free functions. Most lookups answer kGLNoValue for an index
 * outside their table, and the two Convert functions use them to build whole blend and stencil
 * states.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TranslationTablesGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/OpenGL/GLES/GLESConstants.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GraphicsCapsGLES.h"

namespace
{
// Short name for the table entries that have no GL counterpart. It is the same value that lookups
// give for an index out of range, so callers need one test for both cases.
constexpr uint32_t kNo = kGLNoValue;
// Placeholder of the half-float type, chosen per level.
constexpr uint32_t kHalfType = 1;

// Tells Init whether a row may carry the kTexFormatGLESImmutable flag. The flag is added only when
// the device has texture storage, and the third rule also withholds it on ES 2.0.
// UploadTextureGLES reads the flag to decide whether to allocate storage up front.
enum StorageRule
{
    kNoStorageFlag,
    kStorageFlag,
    kStorageFlagUnlessES2,
};

// X(format, sized, sized without S, upload, upload without S, sRGB, sRGB
// without S, pixel format, pixel type, flags, storage rule, swizzle row).
// S holds when the level is not ES 2.0 or texture storage exists. Rows 1, 14,
// the sRGB forms of S3TC and PVRTC and the upload form of 34 depend on
// capabilities and are finished in Init.
#define VELKA_GLES_TEXTURE_FORMATS(X)                                                                                                    \
    X(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kNoStorageFlag, 0)                                                                                   \
    X(1, GL_ALPHA8, GL_ALPHA8, GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0, kStorageFlagUnlessES2, 7)          \
    X(2, GL_RGBA4, GL_RGBA4, GL_RGBA4, GL_RGBA, GL_RGBA4, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0, kStorageFlag, 6)               \
    X(3, GL_RGB8, GL_RGB8, GL_RGB8, GL_RGB, GL_SRGB8, GL_SRGB_EXT, GL_RGB, GL_UNSIGNED_BYTE, 0, kStorageFlag, 4)                         \
    X(4, GL_RGBA8, GL_RGBA8, GL_RGBA8, GL_RGBA, GL_SRGB8_ALPHA8, GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE, 0, kStorageFlag, 4)       \
    X(5, GL_RGBA8, GL_RGBA8, GL_RGBA8, GL_RGBA, GL_SRGB8_ALPHA8, GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE, 0, kStorageFlag, 8)       \
    X(6, GL_RGBA32F, GL_RGBA32F, GL_RGBA32F, GL_RGBA, GL_RGBA32F, GL_RGBA, GL_RGBA, GL_FLOAT, 0, kStorageFlag, 4)                        \
    X(7, GL_RGB565, GL_RGB565, GL_RGB565, GL_RGB, GL_RGB565, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, kStorageFlag, 3)                \
    X(8, GL_RGB8, GL_RGB8, GL_RGB8, GL_RGB, GL_SRGB8, GL_SRGB_EXT, GL_RGB, GL_UNSIGNED_BYTE, 0, kStorageFlag, 5)                         \
    X(9, GL_R16, GL_R16, GL_R16, GL_R16, GL_R16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 0, kStorageFlag, 7)                                  \
    X(10, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,                             \
      GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, 1, kStorageFlag, 4)       \
    X(11, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,                          \
      GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 1, kStorageFlag, 4)    \
    X(12, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,                          \
      GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 1, kStorageFlag, 4)    \
    X(13, GL_RGBA4, GL_RGBA4, GL_RGBA4, GL_RGBA, GL_RGBA4, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0, kStorageFlag, 4)              \
    X(14, GL_BGRA8_EXT, GL_BGRA8_EXT, GL_RGBA8, GL_RGBA, GL_RGBA8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0, kStorageFlag, 6)               \
    X(15, GL_R16F, GL_R16F, GL_R16F, GL_RED, GL_R16F, GL_RED, GL_RED, kHalfType, 0, kStorageFlag, 1)                                     \
    X(16, GL_RG16F, GL_RG16F, GL_RG16F, GL_RG, GL_RG16F, GL_RG, GL_RG, kHalfType, 0, kStorageFlag, 2)                                    \
    X(17, GL_RGBA16F, GL_RGBA16F, GL_RGBA16F, GL_RGBA, GL_RGBA16F, GL_RGBA, GL_RGBA, kHalfType, 0, kStorageFlag, 4)                      \
    X(18, GL_R32F, GL_R32F, GL_R32F, GL_RED, GL_R32F, GL_RED, GL_RED, GL_FLOAT, 0, kStorageFlag, 1)                                      \
    X(19, GL_RG32F, GL_RG32F, GL_RG32F, GL_RG, GL_RG32F, GL_RG, GL_RG, GL_FLOAT, 0, kStorageFlag, 2)                                     \
    X(20, GL_RGBA32F, GL_RGBA32F, GL_RGBA32F, GL_RGBA, GL_RGBA32F, GL_RGBA, GL_RGBA, GL_FLOAT, 0, kStorageFlag, 4)                       \
    X(21, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(22, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(23, GL_RGB32F, GL_RGB32F, GL_RGB32F, GL_RGB, GL_RGB32F, GL_RGB, GL_RGB, GL_FLOAT, 0, kStorageFlag, 3)                              \
    X(24, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(25, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(26, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(27, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(28, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(29, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(30, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG,                    \
      GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, 1, kStorageFlag, \
      3)                                                                                                                                 \
    X(31, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,                 \
      GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 1,            \
      kStorageFlag, 4)                                                                                                                   \
    X(32, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG,                    \
      GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, 1, kStorageFlag, \
      3)                                                                                                                                 \
    X(33, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,                 \
      GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 1,            \
      kStorageFlag, 4)                                                                                                                   \
    X(34, GL_ETC1_RGB8_OES, GL_ETC1_RGB8_OES, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_ETC2,                 \
      GL_COMPRESSED_RGB8_ETC2, 0, 0, 3, kStorageFlag, 3)                                                                                 \
    X(35, GL_ATC_RGB_AMD, GL_ATC_RGB_AMD, GL_ATC_RGB_AMD, GL_ATC_RGB_AMD, GL_ATC_RGB_AMD, GL_ATC_RGB_AMD, 0, 0, 1, kStorageFlag, 3)      \
    X(36, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD,                    \
      GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, 1, kStorageFlag, \
      4)                                                                                                                                 \
    X(37, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(38, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(39, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(40, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(41, GL_COMPRESSED_R11_EAC, GL_COMPRESSED_R11_EAC, GL_COMPRESSED_R11_EAC, GL_COMPRESSED_R11_EAC, GL_COMPRESSED_R11_EAC,             \
      GL_COMPRESSED_R11_EAC, 0, 0, 3, kStorageFlag, 1)                                                                                   \
    X(42, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC,        \
      GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, 3, kStorageFlag, 1)                                              \
    X(43, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_RG11_EAC,        \
      GL_COMPRESSED_RG11_EAC, 0, 0, 3, kStorageFlag, 2)                                                                                  \
    X(44, GL_COMPRESSED_SIGNED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC,    \
      GL_COMPRESSED_SIGNED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, 3, kStorageFlag, 2)                                            \
    X(45, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_ETC2,   \
      GL_COMPRESSED_RGB8_ETC2, 0, 0, 3, kStorageFlag, 3)                                                                                 \
    X(46, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,                                      \
      GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,                                          \
      GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, 3, kStorageFlag, 4)                \
    X(47, GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC,        \
      GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, 3, kStorageFlag, 4)                                              \
    X(48, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR,                             \
      GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, 1, kStorageFlag, 3)       \
    X(49, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR,                             \
      GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, 1, kStorageFlag, 3)       \
    X(50, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR,                             \
      GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0, 1, kStorageFlag, 3)       \
    X(51, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR,                             \
      GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0, 1, kStorageFlag, 3)       \
    X(52, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR,                       \
      GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0, 1, kStorageFlag, 3) \
    X(53, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR,                       \
      GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, 1, kStorageFlag, 3) \
    X(54, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR,                             \
      GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, 1, kStorageFlag, 4)       \
    X(55, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR,                             \
      GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, 1, kStorageFlag, 4)       \
    X(56, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR,                             \
      GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0, 1, kStorageFlag, 4)       \
    X(57, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR,                             \
      GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0, 1, kStorageFlag, 4)       \
    X(58, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR,                       \
      GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0, 1, kStorageFlag, 4) \
    X(59, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR,                       \
      GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, 1, kStorageFlag, 4) \
    X(60, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)                                                                  \
    X(61, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0, kNoStorageFlag, 0)

// One row of the macro above before it is fitted to a device. The members must stay in the order
// of the macro's parameters, because the rows are filled by position. Each GL format comes in a
// pair, and Init picks the Plain member when the device is ES 2.0 without texture storage. For row
// 4 that means uploading as GL_RGBA instead of GL_RGBA8.
struct FormatSource
{
    int format;
    uint32_t sized, sizedPlain, upload, uploadPlain, sRGB, sRGBPlain, pixelFormat, pixelType, flags;
    StorageRule storage;
    uint32_t swizzle;
};
#define VELKA_GLES_FORMAT_ROW(f, s, sp, u, up, r, rp, pf, pt, fl, st, sw) {f, s, sp, u, up, r, rp, pf, pt, fl, st, sw},
// Each X(...) entry expands to one braced initializer with a trailing comma, so adding a format
// means adding one line to the macro.
constexpr FormatSource kFormatSources[] = {VELKA_GLES_TEXTURE_FORMATS(VELKA_GLES_FORMAT_ROW)};
#undef VELKA_GLES_FORMAT_ROW
// A missing or additional row would otherwise leave the last formats unset or write past their
// part of the word array.
static_assert(sizeof(kFormatSources) / sizeof(kFormatSources[0]) == kTextureFormatRows);
// The format number in a row is not used for lookup; rows are found by position. This compile-time
// check makes sure that row i really describes format i, so a row inserted in the wrong place
// stops the build instead of shifting every later format.
constexpr bool FormatRowsInOrder()
{
    for (int i = 0; i < kTextureFormatRows; ++i)
        if (kFormatSources[i].format != i)
            return false;
    return true;
}
static_assert(FormatRowsInOrder());

// Local names for the word offsets at which the sub-tables begin inside m_Words. They are offsets
// in 32-bit words, not in bytes.
constexpr int kFormatWords = TranslationTablesGLES::kFormatWords;
constexpr int kRenderTextureWords = TranslationTablesGLES::kRenderTextureWords;
constexpr int kDepthWords = TranslationTablesGLES::kDepthWords;
constexpr int kVertexTypeWords = TranslationTablesGLES::kVertexTypeWords;
constexpr int kBufferTargetWords = TranslationTablesGLES::kBufferTargetWords;
constexpr int kObjectLabelWords = TranslationTablesGLES::kObjectLabelWords;
constexpr int kTextureTargetWords = TranslationTablesGLES::kTextureTargetWords;
constexpr int kFramebufferWords = TranslationTablesGLES::kFramebufferWords;
// Pins the layout to fixed offsets. The differences match the table sizes: 439 + 22 render texture
// formats = 461, + 3 depth formats = 464, + 5 vertex types = 469, + 14 buffer targets = 483.
// Changing the length of one table moves all that follow, and this assertion forces the change to
// be made knowingly.
static_assert(kRenderTextureWords == 439 && kDepthWords == 461 && kVertexTypeWords == 464 && kBufferTargetWords == 469 &&
              kObjectLabelWords == 483 && static_cast<int>(TranslationTablesGLES::kEndWords) == static_cast<int>(kTranslationWords));

// Indexed by the engine's render texture format. A 0 marks a format without a GL internal format
// here, which differs from the kGLNoValue given for an index out of range, so a caller has to
// allow for both.
constexpr uint32_t kRenderTextureTable[] = {GL_RGBA8,    0,          GL_RGBA16F, 0,          GL_RGB565,    GL_RGBA4, GL_RGB5_A1, 0,
                                            GL_RGB10_A2, 0,          0,          GL_RGBA32F, GL_RG32F,     GL_RG16F, GL_R32F,    GL_R16F,
                                            GL_R8,       GL_RGBA32I, GL_RG32I,   GL_R32I,    GL_BGRA8_EXT, 0};
// Dividing by 4 turns bytes into entries, since each is a 32-bit word. Init copies the whole
// array, so its length has to match the space reserved for it.
static_assert(sizeof(kRenderTextureTable) / 4 == kRenderTextureFormats);

// The position is the engine's buffer target index: 0 is the element array, 1 the vertex array and
// 10 the uniform buffer. New targets belong at the end, together with a new count below and a new
// layout in the word array.
constexpr uint32_t kBufferTargetTable[] = {
    GL_ELEMENT_ARRAY_BUFFER,  GL_ARRAY_BUFFER,         GL_COPY_WRITE_BUFFER,        GL_COPY_READ_BUFFER,
    GL_PIXEL_PACK_BUFFER,     GL_PIXEL_UNPACK_BUFFER,  GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
    GL_PARAMETER_BUFFER_ARB,  GL_QUERY_BUFFER,         GL_UNIFORM_BUFFER,           GL_TRANSFORM_FEEDBACK_BUFFER,
    GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
// The count is the distance between the offsets 469 and 483 checked above.
static_assert(sizeof(kBufferTargetTable) / 4 == 14);

// Indexed by the kind passed to ObjectLabel, which repeats the count of 11 in its range check. The
// two must change together.
constexpr uint32_t kObjectLabelTable[] = {GL_BUFFER_OBJECT_EXT,
                                          GL_SHADER_OBJECT_EXT,
                                          GL_PROGRAM_OBJECT_EXT,
                                          GL_VERTEX_ARRAY_OBJECT_EXT,
                                          GL_QUERY_OBJECT_EXT,
                                          GL_PROGRAM_PIPELINE_OBJECT_EXT,
                                          GL_TRANSFORM_FEEDBACK,
                                          GL_SAMPLER,
                                          GL_TEXTURE,
                                          GL_RENDERBUFFER,
                                          GL_FRAMEBUFFER};
static_assert(sizeof(kObjectLabelTable) / 4 == 11);

// Keeps the GL type and the readable name of a stage in one row, so that a single stage index
// gives both and they cannot drift apart.
struct ShaderStageRow
{
    uint32_t type;
    const char* name;
};
#define VELKA_GLES_SHADER_STAGES(X)                                \
    X(GL_VERTEX_SHADER, "vertex shader")                           \
    X(GL_TESS_CONTROL_SHADER, "tessellation control shader")       \
    X(GL_TESS_EVALUATION_SHADER, "tessellation evaluation shader") \
    X(GL_GEOMETRY_SHADER, "geometry evaluation shader")            \
    X(GL_FRAGMENT_SHADER, "fragment evaluation shader")            \
    X(GL_COMPUTE_SHADER, "compute evaluation shader")
#define VELKA_GLES_STAGE_ROW(type, name) {type, name},
// The row position is the engine's stage index: 0 is vertex, 4 fragment and 5 compute.
// ShaderStageFromGLES searches the same rows in the other direction.
constexpr ShaderStageRow kShaderStages[] = {VELKA_GLES_SHADER_STAGES(VELKA_GLES_STAGE_ROW)};
#undef VELKA_GLES_STAGE_ROW
// The stage functions below use the literal 6 as their bound, so this has to fail when a stage is
// added or removed.
static_assert(sizeof(kShaderStages) / sizeof(kShaderStages[0]) == 6);

// GL_ALWAYS appears at both ends: index 0 and index 8 give the same function, so the mapping
// cannot be reversed without choosing one of them.
constexpr uint32_t kCompareTable[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// The plain increment and decrement at 3 and 4 stop at the limits of the stencil range, while the
// forms at 6 and 7 wrap around.
constexpr uint32_t kStencilOpTable[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// Indexed by the engine's factor, whose order differs from the numeric order of the GL values.
// Index 5 is GL_SRC_ALPHA and index 10 GL_ONE_MINUS_SRC_ALPHA, the usual pair for transparency.
constexpr uint32_t kBlendFactorTable[] = {GL_ZERO,
                                          GL_ONE,
                                          GL_DST_COLOR,
                                          GL_SRC_COLOR,
                                          GL_ONE_MINUS_DST_COLOR,
                                          GL_SRC_ALPHA,
                                          GL_ONE_MINUS_SRC_COLOR,
                                          GL_DST_ALPHA,
                                          GL_ONE_MINUS_DST_ALPHA,
                                          GL_SRC_ALPHA_SATURATE,
                                          GL_ONE_MINUS_SRC_ALPHA};
// Indices 0 to 4 are the core equations and 21 to 35 the advanced ones with the KHR suffix. The 16
// entries between them, 5 to 20, have no GL equation but must stay, since they keep the advanced
// ones at their index. BlendStateGLES::Convert tests for the same ranges with literal numbers.
constexpr uint32_t kBlendEquationTable[] = {GL_FUNC_ADD,
                                            GL_FUNC_SUBTRACT,
                                            GL_FUNC_REVERSE_SUBTRACT,
                                            GL_MIN,
                                            GL_MAX,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            kNo,
                                            GL_MULTIPLY_KHR,
                                            GL_SCREEN_KHR,
                                            GL_OVERLAY_KHR,
                                            GL_DARKEN_KHR,
                                            GL_LIGHTEN_KHR,
                                            GL_COLORDODGE_KHR,
                                            GL_COLORBURN_KHR,
                                            GL_HARDLIGHT_KHR,
                                            GL_SOFTLIGHT_KHR,
                                            GL_DIFFERENCE_KHR,
                                            GL_EXCLUSION_KHR,
                                            GL_HSL_HUE_KHR,
                                            GL_HSL_SATURATION_KHR,
                                            GL_HSL_COLOR_KHR,
                                            GL_HSL_LUMINOSITY_KHR};
// 5 core equations + 16 gaps + 15 advanced ones = 36.
static_assert(sizeof(kBlendEquationTable) / 4 == 36);
// Index 2 has no primitive here and answers kNo, so a caller must be ready for that even with an
// index in range.
constexpr uint32_t kTopologyTable[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kNo, GL_LINES, GL_LINE_STRIP, GL_POINTS};
// Colour attachment n is at index n + 3: attachment 0 is at 3 and attachment 7 at 10. The three
// entries before them are no buffer, a gap and the back buffer.
constexpr uint32_t kDrawBufferTable[] = {GL_NONE,
                                         kNo,
                                         GL_BACK,
                                         GL_COLOR_ATTACHMENT0,
                                         GL_COLOR_ATTACHMENT1,
                                         GL_COLOR_ATTACHMENT2,
                                         GL_COLOR_ATTACHMENT3,
                                         GL_COLOR_ATTACHMENT4,
                                         GL_COLOR_ATTACHMENT5,
                                         GL_COLOR_ATTACHMENT6,
                                         GL_COLOR_ATTACHMENT7};
// Used for textures without mipmaps. Filter 2 blends between mip levels, which such a texture
// lacks, so there is no value for it and the caller gets kNo.
constexpr uint32_t kMinFilterTable[] = {GL_NEAREST, GL_LINEAR, kNo};
// With mipmaps, filters 0 and 1 read the nearest level and filter 2 blends two levels.
constexpr uint32_t kMinFilterMipTable[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
// Magnification reads no smaller mip level, so filter 2 falls back to the same GL_LINEAR as filter
// 1.
constexpr uint32_t kMagFilterTable[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
constexpr uint32_t kWrapTable[] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
// The last entry joins two bits so that colour and depth are copied by one blit; index 3 gives
// both.
constexpr uint32_t kBlitMaskTable[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                       GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
// The last entry, index 13, is 0: a valid index that asks for no barrier bits, as opposed to the
// kGLNoValue of an index out of range.
constexpr uint32_t kBarrierTable[] = {GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT,
                                      GL_ELEMENT_ARRAY_BARRIER_BIT,
                                      GL_UNIFORM_BARRIER_BIT,
                                      GL_TEXTURE_FETCH_BARRIER_BIT,
                                      GL_SHADER_IMAGE_ACCESS_BARRIER_BIT,
                                      GL_COMMAND_BARRIER_BIT,
                                      GL_PIXEL_BUFFER_BARRIER_BIT,
                                      GL_TEXTURE_UPDATE_BARRIER_BIT,
                                      GL_BUFFER_UPDATE_BARRIER_BIT,
                                      GL_FRAMEBUFFER_BARRIER_BIT,
                                      GL_TRANSFORM_FEEDBACK_BARRIER_BIT,
                                      GL_ATOMIC_COUNTER_BARRIER_BIT,
                                      GL_SHADER_STORAGE_BARRIER_BIT,
                                      0};
// Left as written: clang-format settles on no layout for a macro with
// several expansions to a line and moves them on every run.
// clang-format off
#define VELKA_GLES_CAPABILITIES(X) \
    X(GL_BLEND) X(GL_COLOR_LOGIC_OP) X(GL_CULL_FACE) X(GL_DEBUG_OUTPUT) X(GL_DEBUG_OUTPUT_SYNCHRONOUS) X(GL_DEPTH_CLAMP) \
    X(GL_DEPTH_TEST) X(GL_DITHER) X(GL_FRAMEBUFFER_SRGB) X(GL_LINE_SMOOTH) X(GL_MULTISAMPLE) X(GL_POLYGON_OFFSET_FILL) \
    X(GL_POLYGON_OFFSET_LINE) X(GL_POLYGON_OFFSET_POINT) X(GL_POLYGON_SMOOTH) X(GL_PRIMITIVE_RESTART) \
    X(GL_PRIMITIVE_RESTART_FIXED_INDEX) X(GL_RASTERIZER_DISCARD) X(GL_SAMPLE_ALPHA_TO_COVERAGE) X(GL_SAMPLE_ALPHA_TO_ONE) \
    X(GL_SAMPLE_COVERAGE) X(GL_SAMPLE_SHADING) X(GL_SAMPLE_MASK) X(GL_SCISSOR_TEST) X(GL_STENCIL_TEST) \
    X(GL_TEXTURE_CUBE_MAP_SEAMLESS) X(GL_PROGRAM_POINT_SIZE)
// clang-format on
#define VELKA_GLES_CAPABILITY_ROW(value) value,
// The position is the engine's capability index, so the order of the macro's entries matters and a
// new one must go where its enumerator stands.
constexpr uint32_t kCapabilityTable[] = {VELKA_GLES_CAPABILITIES(VELKA_GLES_CAPABILITY_ROW)};
#undef VELKA_GLES_CAPABILITY_ROW
// Catches an entry added to the macro without the matching enumerator, or the reverse. It checks
// the count, not the order.
static_assert(sizeof(kCapabilityTable) / 4 == kCapabilityGLESCount);

// Each row lists which stored channel, or constant, supplies red, green, blue and alpha when a
// shader samples the texture. Row 4 changes nothing. Row 5 swaps red and blue and sets alpha to
// one. Row 7 reads the red channel as alpha with black colour, which suits alpha data stored in a
// red-only texture.
constexpr uint32_t kSwizzleTable[kSwizzleRows][4] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},   {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},    {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},   {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},   {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE}};

// Count is deduced from the array argument, so the bound follows the table when entries are added.
// The sign is tested before the cast, since a negative index would become a huge size_t. An entry
// that is itself kNo comes back unchanged.
template<size_t Count>
uint32_t Lookup(const uint32_t (&table)[Count], int index)
{
    return index >= 0 && static_cast<size_t>(index) < Count ? table[index] : kGLNoValue;
}
} // namespace

void TranslationTablesGLES::Init(const GraphicsCapsGLES& caps, int level)
{
    // Computed on every call: a device made again on another level or with
    // other capabilities must not keep the first one's values.
    const bool es2 = level == 1;
    // Formats with an explicit size can be used when the level is above ES 2.0, or when ES 2.0 has
    // texture storage, whose allocation calls require them. Otherwise the rows take their Plain
    // members.
    const bool sized = !es2 || caps.hasTextureStorage;
    // Zero when the device has no texture storage, so adding it to a row below then changes
    // nothing.
    const uint32_t storageFlag = caps.hasTextureStorage ? uint32_t(kTexFormatGLESImmutable) : 0u;
    // The OES extension gave half floats a different value from the one later adopted by core GL,
    // and using the wrong one is an invalid enum error.
    const uint32_t halfType = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;

    // The three slots are 2D, 3D and cube, in this order. Without 3D support the middle one holds
    // kGLNoValue, so code that takes the target from here gets a value GL does not accept as a
    // texture target.
    m_Words[kTextureTargetWords + 0] = GL_TEXTURE_2D;
    m_Words[kTextureTargetWords + 1] = caps.has3DTextures ? GL_TEXTURE_3D : kGLNoValue;
    m_Words[kTextureTargetWords + 2] = GL_TEXTURE_CUBE_MAP;

    // Fits each source row to the device in three steps: choose the sized or Plain members, fill
    // in the placeholders and flags, then patch the few rows whose values depend on particular
    // capabilities. The patches must come after the general step, which would otherwise overwrite
    // them.
    for (int i = 0; i < kTextureFormatRows; ++i)
    {
        const FormatSource& s = kFormatSources[i];
        // The braces zero the row, so no member is left undefined when it is copied as raw words
        // below.
        TextureFormatGLES row{};
        row.sizedFormat = sized ? s.sized : s.sizedPlain;
        row.uploadFormat = sized ? s.upload : s.uploadPlain;
        row.sRGBFormat = sized ? s.sRGB : s.sRGBPlain;
        row.format = s.pixelFormat;
        // Only the half-float rows 15 to 17 carry the marker. Compressed rows have a type of 0 and
        // pass through unchanged.
        row.type = s.pixelType == kHalfType ? halfType : s.pixelType;
        row.flags = s.flags;
        // Row 1, for example, gets the storage flag on later levels but not on ES 2.0, even if
        // texture storage exists there. Added with |= to keep the flags that came from the row.
        if (s.storage == kStorageFlag || (s.storage == kStorageFlagUnlessES2 && !es2))
            row.flags |= storageFlag;
        row.swizzle = s.swizzle;
        switch (i)
        {
        case 1:
            // With swizzleMode 2, alpha data is stored in the red channel of a GL_R8 texture. The
            // row keeps swizzle 7, which sends red back to alpha when sampling. The comma joins
            // both assignments into one statement, so the if governs the pixel format too.
            if (caps.swizzleMode == 2)
                row.sizedFormat = row.uploadFormat = row.sRGBFormat = GL_R8, row.format = GL_RED;
            break;
        case 10:
        case 11:
        case 12:
            // Without this capability the sRGB member keeps the linear format of the table, so an
            // sRGB request still gets a valid format but samples without the sRGB conversion.
            if (caps.hasS3TCSRGB)
                row.sRGBFormat = i == 10   ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT
                                 : i == 11 ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT
                                           : GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT;
            break;
        case 14:
            // Swizzle mode 1 uploads the data in its own BGRA order. The sized name goes with
            // texture storage and the unsized one without it.
            if (caps.swizzleMode == 1)
                row.uploadFormat = caps.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT, row.format = GL_BGRA_EXT;
            // Set after the upload format and independent of the swizzle mode. Without the
            // capability, the sRGB member keeps what the general step gave it, GL_RGBA8 or
            // GL_RGBA.
            if (caps.hasSRGB)
                row.sRGBFormat = sized ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT;
            break;
        case 30:
        case 31:
        case 32:
        case 33:
            // The same pattern as S3TC: the sRGB variants replace the linear ones only if the
            // device has them. Rows 30 and 31 are the 2-bit formats and rows 32 and 33 the 4-bit
            // ones, with the alpha form second in each pair.
            if (caps.hasPVRTCSRGB)
                row.sRGBFormat = i == 30   ? GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT
                                 : i == 31 ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT
                                 : i == 32 ? GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT
                                           : GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT;
            break;
        case 34:
            // The table uploads ETC1 data as ETC2 RGB8, which works because ETC2 decoders read
            // ETC1 blocks. ES 2.0 does not guarantee ETC2, so the data must be given its ETC1 name
            // there. No sRGB form of ETC1 is used, hence the same value for both.
            if (es2)
                row.uploadFormat = row.sRGBFormat = GL_ETC1_RGB8_OES;
            break;
        default: break;
        }
        // Row i starts i * kTextureFormatRowWords words after kFormatWords. The size of
        // TextureFormatGLES must equal that many words, or neighbouring rows would overlap or
        // leave gaps, and TextureFormat would read the wrong members.
        std::memcpy(&m_Words[kFormatWords + i * kTextureFormatRowWords], &row, sizeof(row));
    }

    // These values do not depend on the device, but they are copied into the word array so that
    // the member lookups read everything from one place.
    std::memcpy(&m_Words[kRenderTextureWords], kRenderTextureTable, sizeof(kRenderTextureTable));

    // The non-linear 16-bit format spreads its precision differently over the depth range; it
    // replaces the plain one wherever 16 bits are used below, including the fallback at index 2.
    const uint32_t depth16 = caps.hasNonLinearDepth ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    m_Words[kDepthWords + 0] = 0;
    m_Words[kDepthWords + 1] = depth16;
    // Takes the best the device offers, in order: 24-bit depth with stencil, 24-bit depth alone,
    // then the 16-bit format. On a device with neither capability, indices 1 and 2 therefore give
    // the same format, and index 2 does not promise a stencil buffer.
    m_Words[kDepthWords + 2] = caps.hasPackedDepthStencil ? GL_DEPTH24_STENCIL8 : caps.has24BitDepth ? GL_DEPTH_COMPONENT24 : depth16;

    // Built locally because the second entry varies by level. The order is the engine's vertex
    // type index: float, half, unsigned byte, signed byte, unsigned int.
    const uint32_t vertexTypes[5] = {GL_FLOAT, halfType, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};
    std::memcpy(&m_Words[kVertexTypeWords], vertexTypes, sizeof(vertexTypes));
    std::memcpy(&m_Words[kBufferTargetWords], kBufferTargetTable, sizeof(kBufferTargetTable));
    std::memcpy(&m_Words[kObjectLabelWords], kObjectLabelTable, sizeof(kObjectLabelTable));

    // When drawing and reading cannot be bound separately, both slots hold GL_FRAMEBUFFER. Binding
    // one of them then replaces the framebuffer used by the other as well, so code cannot count on
    // two different bindings.
    m_Words[kFramebufferWords + 0] = caps.hasSeparateDrawRead ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_Words[kFramebufferWords + 1] = caps.hasSeparateDrawRead ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
}

// Unlike the other lookups this one gives row 0, with all formats 0, for a number out of range,
// because it must return a reference to something. Formats in range that GL lacks, such as 21,
// hold kNo in their format members. The reference points into the word array, so it lives as long
// as the table and its contents change with the next Init.
const TextureFormatGLES& TranslationTablesGLES::TextureFormat(int format) const
{
    if (format < 0 || format >= kTextureFormatRows)
        format = 0;
    return *reinterpret_cast<const TextureFormatGLES*>(&m_Words[kFormatWords + format * kTextureFormatRowWords]);
}

// A result of 0 is possible for a valid index and means that the format has no internal format in
// the table.
uint32_t TranslationTablesGLES::RenderTextureFormat(int format) const
{
    return format >= 0 && format < kRenderTextureFormats ? m_Words[kRenderTextureWords + format] : kGLNoValue;
}

// A linear search that gives the first match. The non-zero formats occur once each, so for them it
// reverses RenderTextureFormat. Zero occurs several times and yields 1, the first empty slot, so
// callers should not pass 0 to test for a missing format.
int TranslationTablesGLES::RenderTextureFormatFromGL(uint32_t internalFormat) const
{
    for (int i = 0; i < kRenderTextureFormats; ++i)
        if (m_Words[kRenderTextureWords + i] == internalFormat)
            return i;
    // The same marker as elsewhere, cast to int; comparing the result needs the same cast.
    return static_cast<int>(kGLNoValue);
}

// Index 0 is no depth buffer and gives 0, index 1 is the 16-bit format, and index 2 the deepest
// one Init could choose.
uint32_t TranslationTablesGLES::DepthFormat(int index) const { return index >= 0 && index < 3 ? m_Words[kDepthWords + index] : kGLNoValue; }

uint32_t TranslationTablesGLES::ObjectLabel(int kind) const
{
    return kind >= 0 && kind < 11 ? m_Words[kObjectLabelWords + kind] : kGLNoValue;
}

// Needs no Init, as the stage values are the same on every device.
uint32_t ShaderStageGLES(int stage) { return stage >= 0 && stage < 6 ? kShaderStages[stage].type : kGLNoValue; }

// The reverse of ShaderStageGLES: GL_COMPUTE_SHADER gives 5. A type that is not in the table gives
// kGLNoValue cast to int.
int ShaderStageFromGLES(uint32_t type)
{
    for (int i = 0; i < 6; ++i)
        if (kShaderStages[i].type == type)
            return i;
    return static_cast<int>(kGLNoValue);
}

// The name is a string literal with static lifetime, so it must not be freed. A stage out of range
// gives null, which has to be checked before printing.
const char* ShaderStageNameGLES(int stage) { return stage >= 0 && stage < 6 ? kShaderStages[stage].name : nullptr; }

uint32_t CompareFunctionGLES(int function) { return Lookup(kCompareTable, function); }
uint32_t StencilOperationGLES(int operation) { return Lookup(kStencilOpTable, operation); }
uint32_t BlendFactorGLES(int factor) { return Lookup(kBlendFactorTable, factor); }
uint32_t BlendEquationGLES(int equation) { return Lookup(kBlendEquationTable, equation); }
uint32_t TopologyGLES(int topology) { return Lookup(kTopologyTable, topology); }
uint32_t DrawBufferGLES(int index) { return Lookup(kDrawBufferTable, index); }
// The caller must say whether the texture really has mipmaps: a mipmap filter on a texture without
// a full set of levels makes it incomplete. Filter 2 gives GL_LINEAR_MIPMAP_LINEAR with mipmaps
// and kGLNoValue without them.
uint32_t MinFilterGLES(int filter, bool hasMipMaps)
{
    return hasMipMaps ? Lookup(kMinFilterMipTable, filter) : Lookup(kMinFilterTable, filter);
}
uint32_t MagFilterGLES(int filter) { return Lookup(kMagFilterTable, filter); }
uint32_t WrapModeGLES(int wrap) { return Lookup(kWrapTable, wrap); }
uint32_t BlitMaskGLES(int index) { return Lookup(kBlitMaskTable, index); }
uint32_t MemoryBarrierGLES(int index) { return Lookup(kBarrierTable, index); }
uint32_t CapabilityGLES(int capability) { return Lookup(kCapabilityTable, capability); }

// Gives a pointer to four values in static storage. A row out of range falls back to row 0, which
// samples as opaque black, so the pointer is never null.
const uint32_t* SwizzleRowGLES(int row) { return kSwizzleTable[row >= 0 && row < kSwizzleRows ? row : 0]; }

// Reads bytes 4 to 9 of the packed engine state: colour source and destination factors, alpha
// source and destination factors, then the colour and alpha equations. The results are narrowed to
// 16 bits, which the GL values in these tables fit. A missing value is cut to the low half of
// kGLNoValue, so a test on these members has to compare with the narrowed marker.
void BlendStateGLES::Convert(const uint8_t engineState[12], BlendStateGLES& out)
{
    // Keeps the untranslated bytes next to the result. Both the input and out.source must be 12
    // bytes long; the array size in the parameter is not enforced by the language.
    std::memcpy(out.source, engineState, 12);
    out.srcColor = static_cast<uint16_t>(BlendFactorGLES(engineState[4]));
    out.dstColor = static_cast<uint16_t>(BlendFactorGLES(engineState[5]));
    out.srcAlpha = static_cast<uint16_t>(BlendFactorGLES(engineState[6]));
    out.dstAlpha = static_cast<uint16_t>(BlendFactorGLES(engineState[7]));
    out.colorEquation = static_cast<uint16_t>(BlendEquationGLES(engineState[8]));
    out.alphaEquation = static_cast<uint16_t>(BlendEquationGLES(engineState[9]));
    // Cleared first, because out may hold an earlier state and the loop below only adds bits.
    out.flags = 0;
    // Looks at both equations and collects what either one uses. Bit 1 stands for minimum or
    // maximum, indices 3 and 4, and bit 2 for the advanced equations, 21 to 35. A colour equation
    // of 3 with an alpha equation of 21 gives flags of 3. These numbers are positions in
    // kBlendEquationTable and must follow it if it is rearranged.
    for (int e : {engineState[8], engineState[9]})
    {
        if (e == 3 || e == 4)
            out.flags |= 1u;
        if (e >= 21 && e <= 35)
            out.flags |= 2u;
    }
}

// Bytes 4 to 7 describe front faces and 8 to 11 back faces, each as function, pass, fail and depth
// fail. Front bytes of 8, 2, 0, 0 become GL_ALWAYS, GL_REPLACE, GL_KEEP and GL_KEEP. GL's own
// stencil operation call takes fail, depth fail, pass, so the members must be passed by name and
// not in this order. Values are narrowed to 16 bits as in the blend state.
void StencilStateGLES::Convert(const uint8_t engineState[12], StencilStateGLES& out)
{
    // Bytes 0 to 3 are kept here but not translated, so whoever needs them has to read them from
    // source.
    std::memcpy(out.source, engineState, 12);
    out.frontFunction = static_cast<uint16_t>(CompareFunctionGLES(engineState[4]));
    out.frontPass = static_cast<uint16_t>(StencilOperationGLES(engineState[5]));
    out.frontFail = static_cast<uint16_t>(StencilOperationGLES(engineState[6]));
    out.frontDepthFail = static_cast<uint16_t>(StencilOperationGLES(engineState[7]));
    out.backFunction = static_cast<uint16_t>(CompareFunctionGLES(engineState[8]));
    out.backPass = static_cast<uint16_t>(StencilOperationGLES(engineState[9]));
    out.backFail = static_cast<uint16_t>(StencilOperationGLES(engineState[10]));
    out.backDepthFail = static_cast<uint16_t>(StencilOperationGLES(engineState[11]));
}

#undef VELKA_GLES_TEXTURE_FORMATS
#undef VELKA_GLES_SHADER_STAGES
#undef VELKA_GLES_CAPABILITIES
