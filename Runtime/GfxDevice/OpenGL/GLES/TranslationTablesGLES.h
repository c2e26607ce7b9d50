#pragma once
// Engine enumerations to GL values: one block of 494 words, filled once per
// ApiGLES by TranslationTablesGLES::Init from the capability record and the
// level, and constant tables beside it. 0xBEEFBEEF marks a value without a GL
// equivalent; reverse lookups answer it when nothing matches.
//
// Threading: main thread only (Init writes process-wide tables on first use).
// Ownership: the block belongs to the ApiGLES that allocated it. Errors: an
// index outside a table answers 0xBEEFBEEF.
#include <cstdint>

struct GraphicsCapsGLES;

constexpr uint32_t kGLNoValue = 0xBEEFBEEFu;

enum
{
    kTranslationWords = 494,
    kTextureFormatRows = 62,
    kTextureFormatRowWords = 7,
    kRenderTextureFormats = 22,
    kSwizzleRows = 9,
};

enum TextureFormatFlagsGLES : uint32_t
{
    kTexFormatGLESCompressed = 1u << 0,
    kTexFormatGLESEtcFamily = 1u << 1,
    kTexFormatGLESImmutable = 1u << 2,
};

struct TextureFormatGLES
{
    uint32_t sizedFormat;
    uint32_t uploadFormat;
    uint32_t sRGBFormat;
    uint32_t format;
    uint32_t type;
    uint32_t flags;
    uint32_t swizzle;
};
static_assert(sizeof(TextureFormatGLES) == kTextureFormatRowWords * 4);

class TranslationTablesGLES
{
public:
    void Init(const GraphicsCapsGLES& caps, int level);

    // Word offsets of the block.
    enum
    {
        kFramebufferWords = 0,
        kTextureTargetWords = 2,
        kFormatWords = 5,
        kRenderTextureWords = kFormatWords + kTextureFormatRows * kTextureFormatRowWords,
        kDepthWords = kRenderTextureWords + kRenderTextureFormats,
        kVertexTypeWords = kDepthWords + 3,
        kBufferTargetWords = kVertexTypeWords + 5,
        kObjectLabelWords = kBufferTargetWords + 14,
        kEndWords = kObjectLabelWords + 11,
    };

    // The per-call lookups are inline: the state cache runs them per set.
    uint32_t FramebufferTarget(int index) const
    {
        return static_cast<unsigned>(index) < 2u ? m_Words[kFramebufferWords + index] : kGLNoValue;
    }
    uint32_t TextureTarget(int dimension) const // 2, 3 or 4
    {
        return static_cast<unsigned>(dimension - 2) < 3u ? m_Words[kTextureTargetWords + dimension - 2] : kGLNoValue;
    }
    const TextureFormatGLES& TextureFormat(int format) const; // row 0 for a bad index
    uint32_t RenderTextureFormat(int format) const;
    int RenderTextureFormatFromGL(uint32_t internalFormat) const; // or kGLNoValue
    uint32_t DepthFormat(int index) const;
    uint32_t VertexType(int index) const { return static_cast<unsigned>(index) < 5u ? m_Words[kVertexTypeWords + index] : kGLNoValue; }
    uint32_t BufferTarget(int index) const { return static_cast<unsigned>(index) < 14u ? m_Words[kBufferTargetWords + index] : kGLNoValue; }
    uint32_t ObjectLabel(int kind) const;

    // The whole block, for tests of its layout.
    const uint32_t* Words() const { return m_Words; }

private:
    uint32_t m_Words[kTranslationWords] = {};
};
static_assert(sizeof(TranslationTablesGLES) == kTranslationWords * 4);

// Constant tables.
uint32_t ShaderStageGLES(int stage);
int ShaderStageFromGLES(uint32_t type);     // or kGLNoValue
const char* ShaderStageNameGLES(int stage); // null outside 0..5
uint32_t CompareFunctionGLES(int function);
uint32_t StencilOperationGLES(int operation);
uint32_t BlendFactorGLES(int factor);
uint32_t BlendEquationGLES(int equation);
uint32_t TopologyGLES(int topology);
uint32_t DrawBufferGLES(int index);
uint32_t MinFilterGLES(int filter, bool hasMipMaps);
uint32_t MagFilterGLES(int filter);
uint32_t WrapModeGLES(int wrap);
uint32_t BlitMaskGLES(int index);
uint32_t MemoryBarrierGLES(int index);
uint32_t CapabilityGLES(int capability);
enum
{
    kCapabilityGLESCount = 27
};
// One swizzle row: four sources each GL_ZERO, GL_ONE, GL_RED, GL_GREEN,
// GL_BLUE or GL_ALPHA. Row 0 for a bad index.
const uint32_t* SwizzleRowGLES(int row);
// Attribute format key: kind (0 float, 1 normalized, 2 integer), component
// count 1-4 (0 reads as 4) and vertex-type index 0-4, or-ed into one byte.
inline uint8_t AttributeFormatKeyGLES(int kind, int componentCount, int typeIndex)
{
    constexpr uint8_t kSizeKey[5] = {12, 0, 4, 8, 12};
    constexpr uint8_t kTypeKey[5] = {0, 16, 48, 32, 64};
    const unsigned kindKey = static_cast<unsigned>(kind) <= 2u ? static_cast<unsigned>(kind) : 0u;
    const unsigned sizeKey = static_cast<unsigned>(componentCount) <= 4u ? kSizeKey[componentCount] : 0u;
    const unsigned typeKey = static_cast<unsigned>(typeIndex) <= 4u ? kTypeKey[typeIndex] : 0u;
    return static_cast<uint8_t>(kindKey | sizeKey | typeKey);
}

// The device's cached blend state. Engine layout: byte 0 colour write mask,
// 4-7 source colour, destination colour, source alpha, destination alpha
// factors, 8 colour equation, 9 alpha equation.
struct BlendStateGLES
{
    uint8_t source[12];
    uint16_t srcColor, dstColor, srcAlpha, dstAlpha;
    uint16_t colorEquation, alphaEquation;
    uint32_t flags; // bit 0 min or max, bit 1 advanced

    static void Convert(const uint8_t engineState[12], BlendStateGLES& out);
};

// The device's cached stencil state; engine layout as the state cache reads
// it (0 enabled, 1 read mask, 2 write mask, 4-7 front function, pass, fail,
// depth-fail, 8-11 the same for the back face).
struct StencilStateGLES
{
    uint8_t source[12];
    uint16_t frontFunction, frontPass, frontFail, frontDepthFail;
    uint16_t backFunction, backPass, backFail, backDepthFail;

    static void Convert(const uint8_t engineState[12], StencilStateGLES& out);
};
