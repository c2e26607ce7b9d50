// The translation tables: the fill rules that depend on level and
// capabilities, the constant tables' marker for "no GL value", the reverse
// lookups and the two state converters.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/OpenGL/GLES/GLESConstants.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TranslationTablesGLES.h"

namespace
{
// Fills a fresh set of tables for one invented context. The four arguments set the caps fields
// that the cases vary, and other fields keep the defaults of GraphicsCapsGLES, so results also
// rest on those. The level goes in twice, in the caps and as an argument of Init, and is the same
// in both.
TranslationTablesGLES Tables(int level, bool storage, int swizzleMode, bool packedDepth = false)
{
    GraphicsCapsGLES caps;
    caps.level = level;
    caps.hasTextureStorage = storage;
    caps.swizzleMode = swizzleMode;
    caps.hasPackedDepthStencil = packedDepth;
    TranslationTablesGLES tables;
    tables.Init(caps, level);
    return tables;
}
} // namespace

TEST(TranslationTablesGLES, TextureFormatRowsFollowLevelStorageAndSwizzle)
{
    struct Case
    {
        int level;
        bool storage;
        int swizzleMode;
        int format;
        // The GL words and the flags are held as uint32_t, so the comparisons below need no casts
        // on the GL constants.
        uint32_t sized, upload, sRGB, pixelFormat, type, flags, swizzle;
    };
    // Rows of one format differ in context, which shows what moves. Format 4 at level 1 uploads as
    // GL_RGBA with flags 0, but with storage as GL_RGBA8 with flags 4, since glTexStorage takes
    // sized formats only. Formats 21 and 61 expect the marker in the five GL words and 0 in flags
    // and swizzle. Format 0 expects plain zeros, so a check for kGLNoValue does not catch it.
    const Case cases[] = {
        {1, false, 0, 4, GL_RGBA8, GL_RGBA, GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE, 0, 4},
        {1, true, 0, 4, GL_RGBA8, GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4},
        {2, false, 2, 1, GL_R8, GL_R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, 7},
        {2, true, 2, 1, GL_R8, GL_R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 4, 7},
        {1, true, 0, 1, GL_ALPHA8, GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0, 7},
        {1, false, 1, 14, GL_BGRA8_EXT, GL_BGRA_EXT, GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, 6},
        {1, true, 1, 14, GL_BGRA8_EXT, GL_BGRA8_EXT, GL_RGBA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 4, 6},
        {13, false, 2, 14, GL_BGRA8_EXT, GL_RGBA8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 6},
        {1, false, 0, 15, GL_R16F, GL_RED, GL_RED, GL_RED, GL_HALF_FLOAT_OES, 0, 1},
        {2, false, 0, 15, GL_R16F, GL_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 0, 1},
        {1, false, 0, 34, GL_ETC1_RGB8_OES, GL_ETC1_RGB8_OES, GL_ETC1_RGB8_OES, 0, 0, 3, 3},
        {2, true, 0, 34, GL_ETC1_RGB8_OES, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, 0, 0, 7, 3},
        {13, true, 0, 10, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, 5, 4},
        {13, false, 0, 21, kGLNoValue, kGLNoValue, kGLNoValue, kGLNoValue, kGLNoValue, 0, 0},
        {13, true, 0, 61, kGLNoValue, kGLNoValue, kGLNoValue, kGLNoValue, kGLNoValue, 0, 0},
        {13, true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The tables stay in a named local because the row is held by reference while its seven
        // words are read.
        const TranslationTablesGLES tables = Tables(c.level, c.storage, c.swizzleMode);
        const TextureFormatGLES& row = tables.TextureFormat(c.format);
        // Format, level and storage together single out each case here. The swizzle mode is not in
        // the message, so cases that differ only in that would read alike.
        SCOPED_TRACE(testing::Message() << "format " << c.format << " level " << c.level << " storage " << c.storage);
        EXPECT_EQ(row.sizedFormat, c.sized);
        EXPECT_EQ(row.uploadFormat, c.upload);
        EXPECT_EQ(row.sRGBFormat, c.sRGB);
        EXPECT_EQ(row.format, c.pixelFormat);
        EXPECT_EQ(row.type, c.type);
        EXPECT_EQ(row.flags, c.flags);
        EXPECT_EQ(row.swizzle, c.swizzle);
    }
}

TEST(TranslationTablesGLES, BlockLayoutAndCapabilityDependentWords)
{
    // The two contexts lie far apart: level 1 without storage or packed depth, and level 13 with
    // both. A word that depends on capabilities should differ between them.
    const TranslationTablesGLES es2 = Tables(1, false, 0);
    const TranslationTablesGLES core = Tables(13, true, 2, true);
    // Words 5 + 7 * format hold the rows; 439 on the render-texture formats.
    EXPECT_EQ(core.Words()[5 + 7 * 4 + 1], static_cast<uint32_t>(GL_RGBA8));
    // The blocks follow each other without a gap: 5 + 7 * 62 = 439, so there is room for formats 0
    // to 61 before this one. Adding a format moves each later offset in this test.
    EXPECT_EQ(core.Words()[439 + 4], static_cast<uint32_t>(GL_RGB565));
    EXPECT_EQ(core.Words()[469 + 10], static_cast<uint32_t>(GL_UNIFORM_BUFFER));
    EXPECT_EQ(core.Words()[493], static_cast<uint32_t>(GL_FRAMEBUFFER));

    EXPECT_EQ(es2.DepthFormat(2), static_cast<uint32_t>(GL_DEPTH_COMPONENT16));
    EXPECT_EQ(core.DepthFormat(2), 0x88F0u);
    // GL_HALF_FLOAT_OES and GL_HALF_FLOAT are different numbers, so the level 1 value cannot stand
    // in for the other.
    EXPECT_EQ(es2.VertexType(1), static_cast<uint32_t>(GL_HALF_FLOAT_OES));
    EXPECT_EQ(core.VertexType(1), static_cast<uint32_t>(GL_HALF_FLOAT));
    // This value and the next are the starting point for the second Init below, which has to
    // replace both.
    EXPECT_EQ(es2.TextureTarget(3), kGLNoValue);
    EXPECT_EQ(es2.FramebufferTarget(1), static_cast<uint32_t>(GL_FRAMEBUFFER));

    // A second Init with other capabilities does not keep the first one's values.
    GraphicsCapsGLES caps;
    caps.level = 13;
    caps.hasSeparateDrawRead = true;
    caps.has3DTextures = true;
    // The copy starts out with the level 1 contents, so a word that Init left untouched would
    // still show its old value. The upload format of format 4, for one, has to go from GL_RGBA to
    // GL_RGBA8.
    TranslationTablesGLES again = es2;
    again.Init(caps, 13);
    EXPECT_EQ(again.FramebufferTarget(1), static_cast<uint32_t>(GL_READ_FRAMEBUFFER));
    EXPECT_EQ(again.TextureTarget(3), static_cast<uint32_t>(GL_TEXTURE_3D));
    EXPECT_EQ(again.TextureFormat(4).uploadFormat, static_cast<uint32_t>(GL_RGBA8));
}

TEST(TranslationTablesGLES, ConstantTablesAndReverseLookups)
{
    struct Case
    {
        const char* table;
        uint32_t actual;
        uint32_t expected;
    };
    const TranslationTablesGLES tables = Tables(13, true, 2);
    // The casts bring signed and unsigned results into one column, so a failed reverse lookup has
    // to equal kGLNoValue after the cast. Barrier 13 differs: it gives 0, an empty bit mask, and
    // not the marker. In the three attribute keys the low two bits equal the first argument (61 &
    // 3 = 1, 12 & 3 = 0, 66 & 3 = 2), and the key for all zeros is 12, not 0.
    const Case cases[] = {
        {"blend equation 7", BlendEquationGLES(7), kGLNoValue},
        {"blend equation 21", BlendEquationGLES(21), 0x9294u},
        {"blend equation 36", BlendEquationGLES(36), kGLNoValue},
        {"topology 2", TopologyGLES(2), kGLNoValue},
        {"topology 5", TopologyGLES(5), static_cast<uint32_t>(GL_POINTS)},
        {"capability 24", CapabilityGLES(24), static_cast<uint32_t>(GL_STENCIL_TEST)},
        {"capability 27", CapabilityGLES(27), kGLNoValue},
        {"compare 0", CompareFunctionGLES(0), static_cast<uint32_t>(GL_ALWAYS)},
        {"min filter 2 without mips", MinFilterGLES(2, false), kGLNoValue},
        {"min filter 2 with mips", MinFilterGLES(2, true), static_cast<uint32_t>(GL_LINEAR_MIPMAP_LINEAR)},
        {"draw buffer 1", DrawBufferGLES(1), kGLNoValue},
        {"draw buffer 10", DrawBufferGLES(10), static_cast<uint32_t>(GL_COLOR_ATTACHMENT7)},
        {"blit mask 3", BlitMaskGLES(3), static_cast<uint32_t>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)},
        {"barrier 13", MemoryBarrierGLES(13), 0u},
        {"stage 3", ShaderStageGLES(3), static_cast<uint32_t>(GL_GEOMETRY_SHADER)},
        {"reverse stage fragment", static_cast<uint32_t>(ShaderStageFromGLES(GL_FRAGMENT_SHADER)), 4u},
        {"reverse stage unknown", static_cast<uint32_t>(ShaderStageFromGLES(GL_TEXTURE_2D)), kGLNoValue},
        {"reverse GL_RGB565", static_cast<uint32_t>(tables.RenderTextureFormatFromGL(GL_RGB565)), 4u},
        {"reverse GL_RGB8", static_cast<uint32_t>(tables.RenderTextureFormatFromGL(GL_RGB8)), kGLNoValue},
        {"object label 0", tables.ObjectLabel(0), static_cast<uint32_t>(GL_BUFFER_OBJECT_EXT)},
        {"attribute key (1, 4, 2)", AttributeFormatKeyGLES(1, 4, 2), 0x3Du},
        {"attribute key (0, 0, 0)", AttributeFormatKeyGLES(0, 0, 0), 12u},
        {"attribute key (2, 1, 4)", AttributeFormatKeyGLES(2, 1, 4), 66u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.table;
    EXPECT_STREQ(ShaderStageNameGLES(4), "fragment evaluation shader");
    // An index past the names gives null and not an empty string, so a caller has to check before
    // printing.
    EXPECT_EQ(ShaderStageNameGLES(6), nullptr);
    const uint32_t* row = SwizzleRowGLES(8);
    EXPECT_EQ(row[0], static_cast<uint32_t>(GL_ALPHA));
    EXPECT_EQ(row[3], static_cast<uint32_t>(GL_BLUE));
    // Row 7 has red in the last place. Format 1 names swizzle 7 above, also where its data sit in
    // GL_R8 and red is the only channel stored.
    EXPECT_EQ(SwizzleRowGLES(7)[3], static_cast<uint32_t>(GL_RED));
}

TEST(TranslationTablesGLES, StateConvertersMapFactorsEquationsAndFlags)
{
    // Bytes 4 to 7 are source and destination factor for colour, then for alpha, and bytes 8 and 9
    // are the two equations. So 5, 10 become GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA, and equation
    // 21 gives the same 0x9294 as BlendEquationGLES(21).
    const uint8_t blend[12] = {15, 0, 0, 0, 5, 10, 1, 0, 4, 21, 0, 0};
    BlendStateGLES b{};
    BlendStateGLES::Convert(blend, b);
    EXPECT_EQ(b.srcColor, GL_SRC_ALPHA);
    EXPECT_EQ(b.dstColor, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(b.srcAlpha, GL_ONE);
    EXPECT_EQ(b.dstAlpha, GL_ZERO);
    EXPECT_EQ(b.colorEquation, GL_MAX);
    EXPECT_EQ(b.alphaEquation, 0x9294);
    EXPECT_EQ(b.flags, 3u);
    EXPECT_EQ(b.source[0], 15);

    const uint8_t plain[12] = {15, 0, 0, 0, 1, 0, 1, 0, 0, 2, 0, 0};
    // Converting into the same object shows that flags are written afresh: the 3 from the first
    // state must not survive. Factors one and zero leave both bits clear, even though the two
    // equations differ (0 and 2).
    BlendStateGLES::Convert(plain, b);
    EXPECT_EQ(b.flags, 0u);

    // Each face takes four bytes in the order function, pass, fail, depth fail, the front from
    // byte 4 and the back from byte 8. This is not the argument order of glStencilOpSeparate,
    // which starts with the fail operation. All four operations of a face differ here, so a
    // swapped pair shows.
    const uint8_t stencil[12] = {1, 0xFF, 0x0F, 0, 3, 2, 1, 6, 8, 7, 5, 0};
    StencilStateGLES s{};
    StencilStateGLES::Convert(stencil, s);
    EXPECT_EQ(s.frontFunction, GL_EQUAL);
    EXPECT_EQ(s.frontPass, GL_REPLACE);
    EXPECT_EQ(s.frontFail, GL_ZERO);
    EXPECT_EQ(s.frontDepthFail, GL_INCR_WRAP);
    EXPECT_EQ(s.backFunction, GL_ALWAYS);
    EXPECT_EQ(s.backPass, GL_DECR_WRAP);
    EXPECT_EQ(s.backFail, GL_INVERT);
    EXPECT_EQ(s.backDepthFail, GL_KEEP);
    EXPECT_EQ(s.source[2], 0x0F);
}
