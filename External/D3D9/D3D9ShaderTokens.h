/*
 * Defines the bit layout of Direct3D 9 shader tokens and one instruction list from which both the
 * opcode enumeration and the look-up table are built. Shifts and masks pick fields out of a raw
 * 32-bit token, while EncodeRegister and RegisterTypeOf pack and unpack the register type, whose
 * bits are not contiguous. A reader of a stream takes the opcode from an instruction token, passes
 * it to FindInstruction and learns from the returned entry how many operands to expect.
 */
#pragma once
// The shader-model 2 and 3 token stream: version, instruction, parameter
// and end tokens in their published encoding, and the instruction table the
// assembler and the layer's translation share.
#include <cstdint>

namespace d3d9shader
{
// The upper half of a version token tells the shader kind and the two low bytes hold major and
// minor, so 0xFFFE0300 is vertex shader 3.0.
constexpr uint32_t kVertexVersion = 0xFFFE0000u;
constexpr uint32_t kPixelVersion = 0xFFFF0000u;
constexpr uint32_t kEndToken = 0x0000FFFFu;
constexpr uint32_t kCommentOpcode = 0xFFFEu;

// Instruction token fields.
constexpr uint32_t kOpcodeMask = 0xFFFFu;
constexpr int kControlShift = 16; // comparison, texld variant
constexpr int kLengthShift = 24;
constexpr uint32_t kPredicatedBit = 1u << 28;

// Parameter token fields.
constexpr uint32_t kParameterBit = 1u << 31;
constexpr uint32_t kRegisterNumberMask = 0x7FFu;
constexpr uint32_t kRelativeBit = 1u << 13;
constexpr int kWriteMaskShift = 16;
constexpr int kResultModifierShift = 20;
constexpr int kShiftShift = 24;
constexpr int kSwizzleShift = 16;
constexpr int kSourceModifierShift = 24;
// Two bits per component, lowest first: 0xE4 is 11 10 01 00 in binary, which selects x, y, z, w in
// order.
constexpr uint32_t kIdentitySwizzle = 0xE4u;

constexpr uint32_t kSaturate = 1, kPartialPrecision = 2, kCentroid = 4;

// Values 3 and 6 each carry two names, so a type taken from a token can be understood only
// together with the shader kind and, for 6, the model.
enum RegisterType : uint32_t
{
    kTemp = 0,
    kInput = 1,
    kConst = 2,
    kAddress = 3, // vertex shaders: a0; pixel shaders 2.x: t registers
    kTexture = 3,
    kRasterOut = 4,
    kAttributeOut = 5,
    kTexCoordOut = 6, // vertex shaders 3.0: the o registers
    kOutput = 6,
    kConstInt = 7,
    kColorOut = 8,
    kDepthOut = 9,
    kSampler = 10,
    kConstBool = 14,
    kLoop = 15,
    kMisc = 17,
    kLabel = 18,
    kPredicate = 19,
};
constexpr uint32_t kRasterPosition = 0, kRasterFog = 1, kRasterPointSize = 2;
constexpr uint32_t kMiscPosition = 0, kMiscFace = 1;

// The type is split: its low three bits go to bits 28 to 30 and its high two to bits 11 and 12.
// For kPredicate (19, binary 10011) and number 0 the result is 0xB0001000, from which
// RegisterTypeOf puts 3 and 16 back together.
inline uint32_t EncodeRegister(uint32_t type, uint32_t number)
{
    return kParameterBit | ((type & 7u) << 28) | ((type & 0x18u) << 8) | (number & kRegisterNumberMask);
}
inline uint32_t RegisterTypeOf(uint32_t token) { return ((token >> 28) & 7u) | ((token >> 8) & 0x18u); }

enum SourceModifier : uint32_t
{
    kModNone = 0,
    kModNegate = 1,
    kModBias = 2,
    kModBiasNegate = 3,
    kModSign = 4,
    kModSignNegate = 5,
    kModComplement = 6,
    kModX2 = 7,
    kModX2Negate = 8,
    kModDivideZ = 9,
    kModDivideW = 10,
    kModAbs = 11,
    kModAbsNegate = 12,
    kModNot = 13,
};

// The values combine as bits, 1 for greater, 2 for equal and 4 for less: GE is 1 + 2 = 3 and NE is
// 1 + 4 = 5.
enum Comparison : uint32_t
{
    kCompareGT = 1,
    kCompareEQ = 2,
    kCompareGE = 3,
    kCompareLT = 4,
    kCompareNE = 5,
    kCompareLE = 6,
};

// Declarations: the usage token's fields and the sampler types.
constexpr uint32_t kUsageMask = 0x1Fu;
constexpr int kUsageIndexShift = 16;
constexpr int kSamplerTypeShift = 27;
constexpr uint32_t kSampler2D = 2, kSamplerCube = 3, kSamplerVolume = 4;

// Texld variants in the control bits.
constexpr uint32_t kTexldProject = 1, kTexldBias = 2;

// name, opcode, destination (0/1), sources. dcl, def, defi, defb and the
// comparison forms are encoded apart; sincos takes three sources in model 2.
#define D3D9_SHADER_INSTRUCTIONS(X) \
    X(nop, 0, 0, 0)                 \
    X(mov, 1, 1, 1)                 \
    X(add, 2, 1, 2)                 \
    X(sub, 3, 1, 2)                 \
    X(mad, 4, 1, 3)                 \
    X(mul, 5, 1, 2)                 \
    X(rcp, 6, 1, 1)                 \
    X(rsq, 7, 1, 1)                 \
    X(dp3, 8, 1, 2)                 \
    X(dp4, 9, 1, 2)                 \
    X(min, 10, 1, 2)                \
    X(max, 11, 1, 2)                \
    X(slt, 12, 1, 2)                \
    X(sge, 13, 1, 2)                \
    X(exp, 14, 1, 1)                \
    X(log, 15, 1, 1)                \
    X(lit, 16, 1, 1)                \
    X(dst, 17, 1, 2)                \
    X(lrp, 18, 1, 3)                \
    X(frc, 19, 1, 1)                \
    X(m4x4, 20, 1, 2)               \
    X(m4x3, 21, 1, 2)               \
    X(m3x4, 22, 1, 2)               \
    X(m3x3, 23, 1, 2)               \
    X(m3x2, 24, 1, 2)               \
    X(call, 25, 0, 1)               \
    X(callnz, 26, 0, 2)             \
    X(loop, 27, 0, 2)               \
    X(ret, 28, 0, 0)                \
    X(endloop, 29, 0, 0)            \
    X(label, 30, 0, 1)              \
    X(dcl, 31, 0, 0)                \
    X(pow, 32, 1, 2)                \
    X(crs, 33, 1, 2)                \
    X(sgn, 34, 1, 3)                \
    X(abs, 35, 1, 1)                \
    X(nrm, 36, 1, 1)                \
    X(sincos, 37, 1, 1)             \
    X(rep, 38, 0, 1)                \
    X(endrep, 39, 0, 0)             \
    X(if, 40, 0, 1)                 \
    X(ifc, 41, 0, 2)                \
    X(else, 42, 0, 0)               \
    X(endif, 43, 0, 0)              \
    X(break, 44, 0, 0)              \
    X(breakc, 45, 0, 2)             \
    X(mova, 46, 1, 1)               \
    X(defb, 47, 0, 0)               \
    X(defi, 48, 0, 0)               \
    X(texkill, 65, 1, 0)            \
    X(texld, 66, 1, 2)              \
    X(expp, 78, 1, 1)               \
    X(logp, 79, 1, 1)               \
    X(cnd, 80, 1, 3)                \
    X(def, 81, 0, 0)                \
    X(cmp, 88, 1, 3)                \
    X(dp2add, 90, 1, 3)             \
    X(dsx, 91, 1, 1)                \
    X(dsy, 92, 1, 1)                \
    X(texldd, 93, 1, 4)             \
    X(setp, 94, 1, 2)               \
    X(texldl, 95, 1, 2)             \
    X(breakp, 96, 0, 1)

// The kOp_ prefix is needed because names such as if, else and break are C++ keywords and could
// not be enumerators themselves.
enum Opcode : uint32_t
{
#define D3D9_SHADER_OPCODE(name, value, destination, sources) kOp_##name = value,
    D3D9_SHADER_INSTRUCTIONS(D3D9_SHADER_OPCODE)
#undef D3D9_SHADER_OPCODE
};

// The counts drive operand parsing. Zeros do not prove that an instruction has no operands: dcl
// and the def family are listed with zeros and must be parsed by their own rules.
struct InstructionInfo
{
    const char* name;
    uint32_t opcode;
    int destinations;
    int sources;
};
// The table entry of an opcode; null for one the models do not have.
const InstructionInfo* FindInstruction(uint32_t opcode);
// The name need not end in a zero byte; length gives its extent, so a piece of a longer text can
// be looked up in place. Null when nothing matches.
const InstructionInfo* FindInstruction(const char* name, int length);
} // namespace d3d9shader
