// Token stream → GLSL: the stream is parsed whole into instructions and
// checked before any text is written, then each instruction becomes one
// statement block over vec4 temporaries.
#include "External/D3D9/D3D9ShaderTranslator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "External/D3D9/D3D9ShaderTokens.h"

namespace d3d9shader
{
namespace
{
// One operand, with its type and number already decoded. The raw token is kept because swizzle,
// write mask and modifiers are read from it later, while the text is written. relativeToken has
// meaning only when relative is set.
struct Parameter
{
    uint32_t token = 0;
    uint32_t type = 0;
    uint32_t number = 0;
    bool relative = false;
    uint32_t relativeToken = 0;
};

// One parsed instruction. Which members are filled depends on the opcode: a destination exists
// only if the table gives one or the opcode is dcl or a definition, and predicate only if
// predicated is set. An unfilled destination has type 0, which equals kTemp, so its type must not
// be taken as proof that it exists.
struct Instruction
{
    uint32_t opcode = 0;
    uint32_t control = 0;
    bool predicated = false;
    Parameter destination;
    Parameter predicate;
    std::vector<Parameter> sources;
    uint32_t values[4] = {}; // def, defi, defb; the usage token of dcl
};

// Attribute locations by usage, as the layer's vertex declarations feed them.
const char* kComponents = "xyzw";

// Writes a float as a GLSL literal that reads back to the same value; nine significant digits are
// enough for that. An integral value prints without a point, so 1 becomes "1.0" to stay a float in
// GLSL, while "1e+10" is left as it is.
std::string Float(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // An exponent field of all ones marks infinities and NaNs. Positive infinity, 0x7F800000,
    // comes out as uintBitsToFloat(2139095040u), which keeps the exact bits.
    if ((bits & 0x7F800000u) == 0x7F800000u)
    {
        // GLSL has no literal for infinities and NaNs.
        char text[48];
        std::snprintf(text, sizeof(text), "uintBitsToFloat(%uu)", bits);
        return text;
    }
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    std::string out = text;
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0";
    return out;
}

// Holds the state of one translation. Parse fills m_Instructions, Check validates them and records
// declarations and labels, and Emit turns them into text using those records. The state builds up
// and is not reset, so an object serves one Run. The token array is borrowed and must outlive it.
class Translator
{
public:
    Translator(const uint32_t* tokens, size_t maxTokens) : m_Tokens(tokens), m_Max(maxTokens) {}

    // The order is fixed: Check relies on every operand having been decoded, and Emit indexes
    // tables with values that Check has limited, such as comparison codes and sampler numbers.
    bool Run(TranslatedShader& out, std::string& error)
    {
        if (!Parse() || !Check())
        {
            error = m_Error;
            return false;
        }
        out.pixel = m_Pixel;
        out.major = m_Major;
        out.minor = m_Minor;
        out.tokenCount = m_Count;
        Emit(out);
        // Some faults show only while text is being written. A sampler register as the source of
        // mov passes ValidRegister but has no readable form in Register, which then sets m_Error.
        // In that case out is already filled although the result is false.
        if (!m_Error.empty())
        {
            error = m_Error;
            return false;
        }
        return true;
    }

private:
    // Keeps the first message, so the innermost cause survives when a caller adds its own. The
    // constant false lets callers fail and return in one statement.
    bool Fail(const std::string& text)
    {
        if (m_Error.empty())
            m_Error = text;
        return false;
    }

    // Bounds every single-token read. It advances the position only on success, so the position
    // never passes m_Max.
    bool Read(size_t& at, uint32_t& token)
    {
        if (at >= m_Max)
            return Fail("token stream without an end");
        token = m_Tokens[at++];
        return true;
    }

    // Reads one operand and, if it is relative, the address token behind it. The limit is the end
    // of the instruction, not of the stream, so an operand cannot be taken from the tokens of the
    // next instruction. relativeAllowed is false for declarations, definitions and predicates.
    bool ReadParameter(size_t& at, size_t end, Parameter& parameter, bool relativeAllowed)
    {
        if (at >= end)
            return Fail("instruction shorter than its operands");
        uint32_t token;
        if (!Read(at, token))
            return false;
        if (!(token & kParameterBit))
            return Fail("operand without its parameter bit");
        parameter.token = token;
        parameter.type = RegisterTypeOf(token);
        parameter.number = token & kRegisterNumberMask;
        parameter.relative = (token & kRelativeBit) != 0;
        if (parameter.relative)
        {
            // An address token counts towards the instruction's length as well, so the end is
            // tested again before it is read.
            if (!relativeAllowed || at >= end || !Read(at, parameter.relativeToken))
                return Fail("relative addressing without its address token");
            const uint32_t type = RegisterTypeOf(parameter.relativeToken);
            // Type 3 is an address register in vertex shaders only; in pixel shaders the same
            // value names the t registers, which leaves aL as the one index there.
            if (!(parameter.relativeToken & kParameterBit) || !(type == kLoop || (!m_Pixel && type == kAddress)))
                return Fail("relative addressing through a register that is no address register");
        }
        return true;
    }

    // Splits the stream into instructions without judging registers. Each instruction states its
    // own length, and the operands found must use exactly that many tokens. It stops at the end
    // token; a stream that runs out before one is refused.
    bool Parse()
    {
        size_t at = 0;
        uint32_t version;
        if (!Read(at, version))
            return false;
        const uint32_t kind = version & 0xFFFF0000u;
        if (kind != kVertexVersion && kind != kPixelVersion)
            return Fail("not a shader version token");
        m_Pixel = kind == kPixelVersion;
        m_Major = int((version >> 8) & 0xFF);
        m_Minor = int(version & 0xFF);
        if (m_Major != 2 && m_Major != 3)
            return Fail("shader model " + std::to_string(m_Major) + " is not supported");
        for (;;)
        {
            uint32_t token;
            if (!Read(at, token))
                return false;
            if (token == kEndToken)
                break;
            const uint32_t opcode = token & kOpcodeMask;
            if (opcode == kCommentOpcode)
            {
                // A comment keeps its length in 15 bits from bit 16, not in the four-bit field of
                // other instructions, so it is handled before the general length is read. Since at
                // never exceeds m_Max, the subtraction below cannot wrap.
                const size_t length = (token >> 16) & 0x7FFFu;
                if (length > m_Max - at)
                    return Fail("comment longer than the stream");
                at += length;
                continue;
            }
            if (token & 0x80000000u)
                return Fail("parameter token where an instruction was expected");
            const InstructionInfo* info = FindInstruction(opcode);
            if (info == nullptr)
                return Fail("unknown opcode " + std::to_string(opcode));
            // Counts the tokens after the instruction token, 0 to 15. Once it is checked against
            // the rest of the stream, end is a valid position.
            const size_t length = (token >> kLengthShift) & 0xFu;
            if (length > m_Max - at)
                return Fail("instruction longer than the stream");
            const size_t end = at + length;
            Instruction instruction;
            instruction.opcode = opcode;
            instruction.control = (token >> kControlShift) & 0xFFu;
            instruction.predicated = (token & kPredicatedBit) != 0;
            if (opcode == kOp_dcl)
            {
                // The first token is the usage or sampler type and is plain data without the
                // parameter bit; the declared register follows.
                if (length != 2 || !Read(at, instruction.values[0]) || !ReadParameter(at, end, instruction.destination, false))
                    return Fail("malformed declaration");
            }
            else if (opcode == kOp_def || opcode == kOp_defi || opcode == kOp_defb)
            {
                // defb carries one value and the other two carry four. The destination takes one
                // more token, hence lengths of 2 and 5.
                const size_t count = opcode == kOp_defb ? 1 : 4;
                if (length != count + 1 || !ReadParameter(at, end, instruction.destination, false))
                    return Fail("malformed definition");
                // The results can be ignored because the length was already checked against both
                // the stream and the count.
                for (size_t i = 0; i < count; ++i)
                    Read(at, instruction.values[i]);
            }
            else
            {
                // The order of operands is destination, predicate, sources. Only vertex shaders
                // 3.0 may address a destination relatively.
                if (info->destinations > 0 && !ReadParameter(at, end, instruction.destination, !m_Pixel && m_Major >= 3))
                    return false;
                if (instruction.predicated && !ReadParameter(at, end, instruction.predicate, false))
                    return false;
                int sources = info->sources;
                // The table lists the single source of model 3. The two extra operands of model 2
                // must still be consumed, or the length test below would fail; the translation
                // does not use them.
                if (opcode == kOp_sincos && m_Major < 3)
                    sources = 3;
                for (int i = 0; i < sources; ++i)
                {
                    Parameter source;
                    if (!ReadParameter(at, end, source, true))
                        return false;
                    instruction.sources.push_back(source);
                }
            }
            // Catches surplus tokens; missing ones were refused by ReadParameter. The next
            // instruction therefore starts exactly where this one said it would.
            if (at != end)
                return Fail(std::string("instruction '") + info->name + "' of the wrong length");
            m_Instructions.push_back(instruction);
            if (m_Instructions.size() > 65536)
                return Fail("too many instructions");
        }
        // Includes the version and end tokens, so it is the full length of the shader in tokens.
        m_Count = at;
        return true;
    }

    // Says whether a register exists for this shader kind and model and may be used in the given
    // direction. It covers the operand's base register; the extra rows that a matrix instruction
    // reads are not seen here. Pixel inputs, for example, number 10 in model 3 but 2 in model 2,
    // where the t registers hold the rest.
    bool ValidRegister(const Parameter& p, bool write)
    {
        const uint32_t n = p.number;
        switch (p.type)
        {
        case kTemp: return n < 32;
        case kInput: return !write && n < (m_Pixel ? (m_Major >= 3 ? 10u : 2u) : 16u);
        // With relative addressing the final index is known only at run time, so the base is not
        // limited here. The generated c function handles indices out of range.
        case kConst: return !write && (p.relative || n < uint32_t(m_Pixel ? kPixelFloatConstants : kVertexFloatConstants));
        case kAddress: return m_Pixel ? (!write && n < 8 && m_Major < 3) : n == 0;
        case kRasterOut: return !m_Pixel && m_Major < 3 && write && n < 3;
        case kAttributeOut: return !m_Pixel && m_Major < 3 && write && n < 2;
        case kOutput: return !m_Pixel && write && n < (m_Major >= 3 ? 12u : 8u);
        case kConstInt:
        case kConstBool: return !write && n < 16;
        case kColorOut: return m_Pixel && write && n < 4;
        case kDepthOut: return m_Pixel && write && n == 0;
        case kSampler: return !write && n < uint32_t(m_Pixel ? kPixelSamplers : kVertexSamplers);
        case kLoop: return !write && n == 0;
        case kMisc: return m_Pixel && !write && n < 2;
        case kLabel: return !write && n < 2048;
        case kPredicate: return n == 0;
        default: return false;
        }
    }

    // Walks the instructions in stream order, so a declaration has to come before the reads that
    // depend on it. Besides validating, it fills the sampler types, usages, centroid bits and
    // label sets that the later steps need. depth and blocks move together: every opener adds to
    // both and every end takes from both.
    bool Check()
    {
        int depth = 0;
        std::vector<uint32_t> blocks;
        for (const Instruction& in : m_Instructions)
        {
            if (in.opcode == kOp_dcl)
            {
                const Parameter& d = in.destination;
                if (d.type == kSampler)
                {
                    // The type sits in bits 27 to 30. Refusing other values also keeps the later
                    // look-up in kTypes, which has five entries, within bounds.
                    const uint32_t type = (in.values[0] >> kSamplerTypeShift) & 0xFu;
                    if ((type != kSampler2D && type != kSamplerCube && type != kSamplerVolume) || !ValidRegister(d, false))
                        return Fail("invalid sampler declaration");
                    m_SamplerTypes[d.number] = type;
                }
                else if (d.type == kInput || d.type == kOutput || (m_Pixel && d.type == kTexture) || d.type == kMisc)
                {
                    if (d.number >= 16)
                        return Fail("declaration of a register out of range");
                    const uint32_t usage = in.values[0] & kUsageMask, index = (in.values[0] >> kUsageIndexShift) & 0xFu;
                    if (usage > 13)
                        return Fail("unknown declaration usage");
                    // Pixel inputs declared _centroid are read at the
                    // covered samples' centroid.
                    if (m_Pixel && (d.type == kInput || d.type == kTexture) && ((d.token >> kResultModifierShift) & kCentroid) != 0)
                        (d.type == kInput ? m_CentroidInputs : m_CentroidTextures) |= 1u << d.number;
                    // Stores usage and index per register, from which the names and attribute
                    // locations are made later. A second declaration of the same input or output
                    // replaces the first.
                    if (d.type == kInput)
                        m_InputUsage[d.number] = {usage, index};
                    else if (d.type == kOutput)
                        m_OutputUsage[d.number] = {usage, index};
                    else if (d.type == kTexture)
                        m_TextureDeclared |= 1u << d.number;
                }
                else
                    return Fail("declaration of a register that takes none");
                continue;
            }
            if (in.opcode == kOp_def || in.opcode == kOp_defi || in.opcode == kOp_defb)
            {
                const uint32_t expected = in.opcode == kOp_def ? kConst : in.opcode == kOp_defi ? kConstInt : kConstBool;
                if (in.destination.type != expected || in.destination.number >= 256 ||
                    (expected == kConst && in.destination.number >= uint32_t(m_Pixel ? kPixelFloatConstants : kVertexFloatConstants)) ||
                    (expected != kConst && in.destination.number >= 16))
                    return Fail("invalid definition");
                continue;
            }
            const InstructionInfo* info = FindInstruction(in.opcode);
            // texkill has its register in the destination slot but reads it, so it is validated as
            // a read; a pixel input would otherwise be refused as not writable.
            if (info->destinations > 0 && !ValidRegister(in.destination, in.opcode != kOp_texkill))
                return Fail(std::string("invalid destination register of '") + info->name + "'");
            if (in.opcode == kOp_texkill &&
                !(in.destination.type == kTemp || in.destination.type == kTexture || in.destination.type == kInput))
                return Fail("texkill of an invalid register");
            if (in.predicated && in.predicate.type != kPredicate)
                return Fail("predicate that is no predicate register");
            for (const Parameter& s : in.sources)
            {
                if (!ValidRegister(s, false))
                    return Fail(std::string("invalid source register of '") + info->name + "'");
                if (s.type == kInput || s.type == kOutput)
                {
                    // Pixel shaders 3.0 read only declared inputs.
                    if (m_Pixel && m_Major >= 3 && !s.relative && m_InputUsage.count(s.number) == 0)
                        return Fail("read of an undeclared input");
                }
            }
            switch (in.opcode)
            {
            case kOp_texld:
            case kOp_texldl:
            case kOp_texldd:
                // A type of 0 means that no dcl for this sampler has been met so far. The text
                // needs the type to choose coordinates and the sampler's GLSL type.
                if (in.sources.size() < 2 || in.sources[1].type != kSampler || m_SamplerTypes[in.sources[1].number] == 0)
                    return Fail("texture read from an undeclared sampler");
                if (!m_Pixel && in.opcode != kOp_texldl)
                    return Fail("vertex shaders read textures through texldl only");
                break;
            case kOp_if:
                if (in.sources[0].type != kConstBool && in.sources[0].type != kPredicate)
                    return Fail("if on a register that is no boolean");
                [[fallthrough]];
            case kOp_ifc:
            case kOp_rep:
            case kOp_loop:
                if (in.opcode == kOp_rep && in.sources[0].type != kConstInt)
                    return Fail("rep on a register that is no integer");
                if (in.opcode == kOp_loop && (in.sources[0].type != kLoop || in.sources[1].type != kConstInt))
                    return Fail("loop takes aL and an integer register");
                if (++depth > kMaxTranslatedNesting)
                    return Fail("flow control nested too deep");
                // ifc is recorded as a plain if, so else and endif have a single opener to look
                // for.
                blocks.push_back(in.opcode == kOp_ifc ? kOp_if : in.opcode);
                break;
            case kOp_else:
                if (blocks.empty() || blocks.back() != kOp_if)
                    return Fail("else without if");
                break;
            case kOp_endif:
            case kOp_endrep:
            case kOp_endloop:
            {
                const uint32_t opener = in.opcode == kOp_endif ? kOp_if : in.opcode == kOp_endrep ? kOp_rep : kOp_loop;
                if (blocks.empty() || blocks.back() != opener)
                    return Fail("end of a block that is not open");
                blocks.pop_back();
                --depth;
                break;
            }
            case kOp_break:
            case kOp_breakc:
            case kOp_breakp:
                // The whole stack is searched, not just the innermost block, because a break
                // usually stands inside an if within the loop.
                if (std::find_if(blocks.begin(), blocks.end(), [](uint32_t b) { return b == kOp_rep || b == kOp_loop; }) == blocks.end())
                    return Fail("break outside a loop");
                break;
            case kOp_label:
                // A label starts a new GLSL function, and functions cannot be nested in a block.
                if (depth != 0 || in.sources[0].type != kLabel)
                    return Fail("label inside a block");
                if (!m_Labels.insert(in.sources[0].number).second)
                    return Fail("label defined twice");
                break;
            case kOp_call:
            case kOp_callnz:
                if (in.sources[0].type != kLabel)
                    return Fail("call of a register that is no label");
                if (in.opcode == kOp_callnz && in.sources[1].type != kConstBool && in.sources[1].type != kPredicate)
                    return Fail("callnz on a register that is no boolean");
                m_Called.insert(in.sources[0].number);
                break;
            case kOp_mova:
                if (in.destination.type != kAddress || m_Pixel)
                    return Fail("mova writes a0");
                break;
            case kOp_setp:
                if (in.destination.type != kPredicate || in.control < 1 || in.control > 6)
                    return Fail("setp writes p0 with a comparison");
                break;
            default: break;
            }
            // Compare and CompareVector index their tables with this value without a test of their
            // own; setp is limited in its own case above.
            if ((in.opcode == kOp_ifc || in.opcode == kOp_breakc) && (in.control < 1 || in.control > 6))
                return Fail("comparison out of range");
            if (in.destination.type == kPredicate && in.opcode != kOp_setp && info->destinations > 0)
                return Fail("only setp writes the predicate");
            if (in.destination.type == kAddress && !m_Pixel && in.opcode != kOp_mova && info->destinations > 0)
                return Fail("only mova writes a0");
        }
        if (depth != 0)
            return Fail("flow control block not closed");
        // Calls may come before the label they name, so they can be matched only after the whole
        // stream has been seen.
        for (uint32_t label : m_Called)
            if (m_Labels.count(label) == 0)
                return Fail("call of a label that is not defined");
        return true;
    }

    // Expressions.
    std::string Prefix() const { return m_Pixel ? "ps_" : "vs_"; }

    // Builds an index such as "5 + aL" or "5 + a0.y". The address component comes from the lowest
    // two swizzle bits, so a replicated .yyyy, 0x55, gives y. The base is passed in because the
    // caller may already have added a row offset.
    std::string RelativeIndex(const Parameter& p, uint32_t base) const
    {
        std::string index = std::to_string(base);
        if (!p.relative)
            return index;
        if (RegisterTypeOf(p.relativeToken) == kLoop)
            return index + " + aL";
        const uint32_t component = (p.relativeToken >> kSwizzleShift) & 3u;
        return index + " + a0." + kComponents[component];
    }

    // Gives the text that reads a register as a vec4, whatever its real type, so that swizzles and
    // modifiers can be appended uniformly. offset selects a following register for the rows of a
    // matrix. Naming a temporary also raises m_TempsUsed, which decides how many are declared.
    std::string Register(const Parameter& p, uint32_t offset = 0)
    {
        const uint32_t n = p.number + offset;
        switch (p.type)
        {
        case kTemp: m_TempsUsed = std::max(m_TempsUsed, n + 1); return "r" + std::to_string(n);
        case kInput:
            if (p.relative)
                return "v[clamp(" + RelativeIndex(p, n) + ", 0, 15)]";
            return "v[" + std::to_string(n) + "]";
        case kConst:
            if (p.relative)
                return Prefix() + "c(" + RelativeIndex(p, n) + ")";
            // A defined constant is replaced by its literal. The test uses the number after the
            // offset, so each row of a matrix finds its own definition.
            if (m_FloatDefs.count(n))
                return m_FloatDefs[n];
            // Check has limited the base register, but the offset of a matrix row can still pass
            // the last constant; such a row reads as zero.
            if (n >= uint32_t(m_Pixel ? kPixelFloatConstants : kVertexFloatConstants))
                return "vec4(0.0)";
            return Prefix() + "C[" + std::to_string(n) + "]";
        case kAddress: return m_Pixel ? "t[" + std::to_string(n) + "]" : "vec4(a0)";
        case kOutput: return "o[" + std::to_string(n) + "]";
        // gl_FragCoord lies at pixel centres while this register counts whole pixels: the pixel in
        // column 3 has 3.5, and subtracting 0.5 gives 3.
        case kMisc: return n == kMiscPosition ? "vec4(gl_FragCoord.xy - 0.5, 0.0, 0.0)" : "vec4(gl_FrontFacing ? 1.0 : -1.0)";
        case kLoop: return "vec4(float(aL))";
        case kConstInt: return "vec4(" + IntRegister(n) + ")";
        case kConstBool: return "vec4(" + BoolRegister(n) + " ? 1.0 : 0.0)";
        case kPredicate: return "vec4(p0)";
        // Samplers and labels reach this point when used as ordinary operands. The returned text
        // only completes the expression, since Run fails once m_Error is set.
        default: m_Error = "register of a kind that cannot be read"; return "vec4(0.0)";
        }
    }

    std::string IntRegister(uint32_t n)
    {
        auto found = m_IntDefs.find(n);
        return found != m_IntDefs.end() ? found->second : Prefix() + "I[" + std::to_string(n) + "]";
    }
    // The uniform form carries its own parentheses, so a caller can put ! before it or ? after it
    // without changing its meaning.
    std::string BoolRegister(uint32_t n)
    {
        auto found = m_BoolDefs.find(n);
        return found != m_BoolDefs.end() ? found->second : "(" + Prefix() + "B[" + std::to_string(n) + "] != 0)";
    }

    // Each component takes two bits from the lowest up: 0x1B gives 3, 2, 1, 0 and so ".wzyx". The
    // identity gives an empty string, which keeps the generated text short.
    static std::string Swizzle(uint32_t token)
    {
        const uint32_t swizzle = (token >> kSwizzleShift) & 0xFFu;
        if (swizzle == kIdentitySwizzle)
            return std::string();
        std::string out = ".";
        for (int i = 0; i < 4; ++i)
            out += kComponents[(swizzle >> (2 * i)) & 3u];
        return out;
    }

    // Applies the swizzle first and the modifier second. Each result is a parenthesised expression
    // or a function call, so callers can append a component or join it with an operator. kModNot
    // is not accepted here, since it belongs to booleans and is handled by Condition.
    std::string Source(const Parameter& p, uint32_t offset = 0)
    {
        const std::string value = "(" + Register(p, offset) + ")" + Swizzle(p.token);
        switch ((p.token >> kSourceModifierShift) & 0xFu)
        {
        case kModNone: return value;
        case kModNegate: return "(-" + value + ")";
        case kModBias: return "(" + value + " - 0.5)";
        case kModBiasNegate: return "(0.5 - " + value + ")";
        case kModSign: return "(2.0 * " + value + " - 1.0)";
        case kModSignNegate: return "(1.0 - 2.0 * " + value + ")";
        case kModComplement: return "(1.0 - " + value + ")";
        case kModX2: return "(2.0 * " + value + ")";
        case kModX2Negate: return "(-2.0 * " + value + ")";
        case kModDivideZ: return "(" + value + " / " + value + ".z)";
        case kModDivideW: return "(" + value + " / " + value + ".w)";
        case kModAbs: return "abs(" + value + ")";
        case kModAbsNegate: return "(-abs(" + value + "))";
        default: m_Error = "source modifier out of range"; return value;
        }
    }

    // Booleans: b registers and the predicate's component, either negated.
    std::string Condition(const Parameter& p)
    {
        // Negation is the only modifier looked at. A predicate supplies one component, chosen by
        // the lowest two swizzle bits.
        const bool negate = ((p.token >> kSourceModifierShift) & 0xFu) == kModNot;
        std::string value;
        if (p.type == kPredicate)
            value = std::string("p0.") + kComponents[(p.token >> kSwizzleShift) & 3u];
        else
            value = BoolRegister(p.number);
        return negate ? "!(" + value + ")" : value;
    }

    // The control value is the index, with an empty string at 0 to line up with codes 1 to 6.
    // Callers must pass a value that Check has accepted.
    static const char* Compare(uint32_t control)
    {
        static const char* kOps[] = {"", ">", "==", ">=", "<", "!=", "<="};
        return kOps[control];
    }
    static const char* CompareVector(uint32_t control)
    {
        static const char* kOps[] = {"", "greaterThan", "equal", "greaterThanEqual", "lessThan", "notEqual", "lessThanEqual"};
        return kOps[control];
    }

    std::string Sampler(uint32_t number) const { return Prefix() + "s" + std::to_string(number); }
    std::string Coordinates(uint32_t type, const std::string& value) const { return value + (type == kSampler2D ? ".xy" : ".xyz"); }

    // A pixel 2D sampler and its read helpers; with ps_compareN defined the
    // unit holds a depth texture that Direct3D 9 reads as a comparison of
    // the coordinate's z with the stored depth (filtered, as shadow maps are).
    std::string ComparingSampler(uint32_t number) const
    {
        // Both branches define the same five helpers, so the shader body is identical whether or
        // not the unit compares. A shadow look-up returns a single float, which vec4() spreads
        // over all components.
        const std::string n = std::to_string(number), s = Sampler(number);
        return "#ifdef ps_compare" + n + "\nuniform sampler2DShadow " + s + ";\n" + "vec4 ps_tex" + n + "(vec4 c) { return vec4(texture(" +
               s + ", c.xyz)); }\n" + "vec4 ps_proj" + n + "(vec4 c) { return vec4(textureProj(" + s + ", c)); }\n" + "vec4 ps_bias" + n +
               "(vec4 c) { return vec4(texture(" + s + ", c.xyz, c.w)); }\n" + "vec4 ps_lod" + n + "(vec4 c) { return vec4(textureLod(" +
               s + ", c.xyz, c.w)); }\n" + "vec4 ps_grad" + n + "(vec4 c, vec4 dx, vec4 dy) { return vec4(textureGrad(" + s +
               ", c.xyz, dx.xy, dy.xy)); }\n" + "#else\nuniform sampler2D " + s + ";\n" + "vec4 ps_tex" + n + "(vec4 c) { return texture(" +
               s + ", c.xy); }\n" + "vec4 ps_proj" + n + "(vec4 c) { return textureProj(" + s + ", c); }\n" + "vec4 ps_bias" + n +
               "(vec4 c) { return texture(" + s + ", c.xy, c.w); }\n" + "vec4 ps_lod" + n + "(vec4 c) { return textureLod(" + s +
               ", c.xy, c.w); }\n" + "vec4 ps_grad" + n + "(vec4 c, vec4 dx, vec4 dy) { return textureGrad(" + s +
               ", c.xy, dx.xy, dy.xy); }\n#endif\n";
    }

    // Names the register to assign to and notes that it is written. These notes decide which
    // outputs Emit declares, so Emit must not lay out the text before the statements have been
    // produced.
    std::string DestinationName(const Parameter& d)
    {
        const uint32_t n = d.number;
        switch (d.type)
        {
        case kTemp: m_TempsUsed = std::max(m_TempsUsed, n + 1); return "r" + std::to_string(n);
        case kRasterOut: return n == kRasterPosition ? "oPos" : n == kRasterFog ? "oFog" : "oPts";
        case kAttributeOut: m_ColorWritten |= 1u << n; return "oD[" + std::to_string(n) + "]";
        case kOutput:
            // The register hit is known only at run time, so the index is clamped to the twelve
            // elements of o and no written bit is set. Relative destinations exist in model 3
            // only, where outputs come from the declarations and not from these bits.
            if (d.relative)
                return "o[clamp(" + RelativeIndex(d, n) + ", 0, 11)]";
            m_OutputWritten |= 1u << n;
            return "o[" + std::to_string(n) + "]";
        case kColorOut: m_ColorWritten |= 1u << n; return "oC[" + std::to_string(n) + "]";
        case kDepthOut: m_DepthWritten = true; return "oDepth";
        case kPredicate: return "p0";
        case kAddress: return "a0";
        default: return "r0";
        }
    }

    // Lists the written components from bits 16 to 19: a field of 5, binary 0101, gives "xz" and 0
    // gives an empty string.
    static std::string Mask(uint32_t token)
    {
        const uint32_t mask = (token >> kWriteMaskShift) & 0xFu;
        std::string out;
        for (int i = 0; i < 4; ++i)
            if (mask & (1u << i))
                out += kComponents[i];
        return out;
    }

    // Emits one block that first computes the value into t and then copies the masked components.
    // The detour matters when the destination is also a source: in mov r0.xy, r0.yx a direct copy
    // would overwrite x before y reads it.
    void Write(const Instruction& in, const std::string& value)
    {
        const Parameter& d = in.destination;
        std::string result = value;
        const uint32_t modifiers = (d.token >> kResultModifierShift) & 0xFu;
        const uint32_t shift = (d.token >> kShiftShift) & 0xFu;
        if (shift != 0)
        {
            static const char* kScales[] = {"1.0", "2.0",       "4.0",      "8.0",     "16.0",   "32.0",  "64.0", "128.0",
                                            "1.0", "0.0078125", "0.015625", "0.03125", "0.0625", "0.125", "0.25", "0.5"};
            result = "(" + result + " * " + kScales[shift] + ")";
        }
        if (modifiers & kSaturate)
            result = "clamp(" + result + ", 0.0, 1.0)";
        const std::string mask = Mask(d.token);
        const std::string name = DestinationName(d);
        // A pixel shader also has a global array t. GLSL opens the scope of a new variable after
        // its initialiser, so t[0] inside the expression still means the global one.
        m_Body += "    { vec4 t = " + result + ";";
        for (char c : mask)
        {
            const int i = int(std::strchr(kComponents, c) - kComponents);
            std::string target = name + "." + c;
            std::string assign;
            // Address registers are integers; adding 0.5 before floor rounds to the nearest, so
            // 2.6 becomes 3 and -1.2 becomes -1.
            if (d.type == kAddress)
                assign = target + " = int(floor(t." + c + " + 0.5));";
            else
                assign = target + " = t." + c + ";";
            if (in.predicated)
            {
                const bool negate = ((in.predicate.token >> kSourceModifierShift) & 0xFu) == kModNot;
                // Each written component has its own condition, picked by the predicate's swizzle
                // at that position. For z, i is 2 and the identity 0xE4 gives (0xE4 >> 4) & 3 = 2,
                // so p0.z; a replicated .xxxx gives p0.x for every component.
                const char component = kComponents[(in.predicate.token >> (kSwizzleShift + 2 * i)) & 3u];
                m_Body += std::string(" if (") + (negate ? "!" : "") + "p0." + component + ") " + assign;
            }
            else
                m_Body += " " + assign;
        }
        m_Body += " }\n";
    }

    // Scalar instructions take a replicated swizzle. After .xxxx every component holds x, so .w
    // yields x, and with no swizzle it yields w itself.
    std::string Scalar(const Parameter& p) { return Source(p) + ".w"; }

    // Builds the look-up from the opcode, the control bits and the declared sampler type. Level
    // and bias both travel in w of the coordinate, so c appears twice in some expressions; that is
    // harmless because it has no side effects.
    std::string Texture(const Instruction& in)
    {
        const Parameter& sampler = in.sources[1];
        const uint32_t type = m_SamplerTypes[sampler.number];
        const std::string s = Sampler(sampler.number);
        const std::string c = Source(in.sources[0]);
        std::string value;
        // Pixel 2D samplers go through their helpers, which a depth-compare
        // variant of the program redefines.
        if (m_Pixel && type == kSampler2D)
        {
            const std::string n = std::to_string(sampler.number);
            if (in.opcode == kOp_texldl)
                value = "ps_lod" + n + "(" + c + ")";
            else if (in.opcode == kOp_texldd)
                value = "ps_grad" + n + "(" + c + ", " + Source(in.sources[2]) + ", " + Source(in.sources[3]) + ")";
            else if (in.control == kTexldProject)
                value = "ps_proj" + n + "(" + c + ")";
            else if (in.control == kTexldBias)
                value = "ps_bias" + n + "(" + c + ")";
            else
                value = "ps_tex" + n + "(" + c + ")";
        }
        else if (in.opcode == kOp_texldl)
            value = "textureLod(" + s + ", " + Coordinates(type, c) + ", " + c + ".w)";
        else if (in.opcode == kOp_texldd)
        {
            const std::string dx = Source(in.sources[2]), dy = Source(in.sources[3]);
            value = "textureGrad(" + s + ", " + Coordinates(type, c) + ", " + Coordinates(type, dx) + ", " + Coordinates(type, dy) + ")";
        }
        else if (in.control == kTexldProject)
            value = type == kSamplerCube ? "texture(" + s + ", " + c + ".xyz / " + c + ".w)" : "textureProj(" + s + ", " + c + ")";
        else if (in.control == kTexldBias)
            value = "texture(" + s + ", " + Coordinates(type, c) + ", " + c + ".w)";
        else
            value = "texture(" + s + ", " + Coordinates(type, c) + ")";
        // The sampler operand's swizzle reorders the fetched colour, not the coordinates.
        return value + Swizzle(sampler.token);
    }

    void Statement(const Instruction& in)
    {
        const std::vector<Parameter>& s = in.sources;
        auto src = [&](size_t i) { return Source(s[i]); };
        // Each row is a dot product of the first source with consecutive registers starting at the
        // second. For m4x3 with c4, rows 0 to 2 read c4, c5 and c6 and the fourth component is
        // 0.0. width chooses between four and three components.
        auto matrix = [&](int rows, int width) {
            std::string value = "vec4(";
            for (int row = 0; row < 4; ++row)
            {
                if (row > 0)
                    value += ", ";
                if (row >= rows)
                {
                    value += "0.0";
                    continue;
                }
                const std::string a = src(0), b = Source(s[1], uint32_t(row));
                value += width == 4 ? "dot(" + a + ", " + b + ")" : "dot(" + a + ".xyz, " + b + ".xyz)";
            }
            return value + ")";
        };
        switch (in.opcode)
        {
        case kOp_nop: return;
        case kOp_mov: Write(in, src(0)); return;
        case kOp_add: Write(in, src(0) + " + " + src(1)); return;
        case kOp_sub: Write(in, src(0) + " - " + src(1)); return;
        case kOp_mul: Write(in, src(0) + " * " + src(1)); return;
        case kOp_mad: Write(in, src(0) + " * " + src(1) + " + " + src(2)); return;
        case kOp_rcp: Write(in, "vec4(1.0 / " + Scalar(s[0]) + ")"); return;
        case kOp_rsq: Write(in, "vec4(inversesqrt(abs(" + Scalar(s[0]) + ")))"); return;
        case kOp_dp3: Write(in, "vec4(dot(" + src(0) + ".xyz, " + src(1) + ".xyz))"); return;
        case kOp_dp4: Write(in, "vec4(dot(" + src(0) + ", " + src(1) + "))"); return;
        case kOp_min: Write(in, "min(" + src(0) + ", " + src(1) + ")"); return;
        case kOp_max: Write(in, "max(" + src(0) + ", " + src(1) + ")"); return;
        // Converting the bvec4 gives 1.0 where the comparison holds and 0.0 elsewhere, which is
        // the numeric result slt and sge deliver.
        case kOp_slt: Write(in, "vec4(lessThan(" + src(0) + ", " + src(1) + "))"); return;
        case kOp_sge: Write(in, "vec4(greaterThanEqual(" + src(0) + ", " + src(1) + "))"); return;
        case kOp_exp:
        case kOp_expp: Write(in, "vec4(exp2(" + Scalar(s[0]) + "))"); return;
        case kOp_log:
        case kOp_logp: Write(in, "vec4(log2(abs(" + Scalar(s[0]) + ")))"); return;
        case kOp_lit: Write(in, "d3d_lit(" + src(0) + ")"); return;
        case kOp_dst: Write(in, "vec4(1.0, " + src(0) + ".y * " + src(1) + ".y, " + src(0) + ".z, " + src(1) + ".w)"); return;
        // mix takes the start value first, so the operands are reversed: factor 0 gives the third
        // source and factor 1 the second.
        case kOp_lrp: Write(in, "mix(" + src(2) + ", " + src(1) + ", " + src(0) + ")"); return;
        case kOp_frc: Write(in, "fract(" + src(0) + ")"); return;
        case kOp_m4x4: Write(in, matrix(4, 4)); return;
        case kOp_m4x3: Write(in, matrix(3, 4)); return;
        case kOp_m3x4: Write(in, matrix(4, 3)); return;
        case kOp_m3x3: Write(in, matrix(3, 3)); return;
        case kOp_m3x2: Write(in, matrix(2, 3)); return;
        case kOp_pow: Write(in, "vec4(pow(abs(" + Scalar(s[0]) + "), " + Scalar(s[1]) + "))"); return;
        case kOp_crs: Write(in, "vec4(cross(" + src(0) + ".xyz, " + src(1) + ".xyz), 0.0)"); return;
        case kOp_sgn: Write(in, "sign(" + src(0) + ")"); return;
        case kOp_abs: Write(in, "abs(" + src(0) + ")"); return;
        case kOp_nrm: Write(in, "d3d_nrm(" + src(0) + ")"); return;
        case kOp_sincos: Write(in, "vec4(cos(" + Scalar(s[0]) + "), sin(" + Scalar(s[0]) + "), 0.0, 0.0)"); return;
        // With a bvec4 as third argument mix selects per component instead of blending: true takes
        // the second source, false the third. An infinity in the value not chosen therefore does
        // not leak into the result.
        case kOp_cmp: Write(in, "mix(" + src(2) + ", " + src(1) + ", greaterThanEqual(" + src(0) + ", vec4(0.0)))"); return;
        case kOp_cnd: Write(in, "mix(" + src(2) + ", " + src(1) + ", greaterThan(" + src(0) + ", vec4(0.5)))"); return;
        case kOp_dp2add: Write(in, "vec4(dot(" + src(0) + ".xy, " + src(1) + ".xy) + " + src(2) + ".x)"); return;
        case kOp_dsx: Write(in, "dFdx(" + src(0) + ")"); return;
        case kOp_dsy: Write(in, "dFdy(" + src(0) + ")"); return;
        case kOp_texld:
        case kOp_texldl:
        case kOp_texldd: Write(in, Texture(in)); return;
        case kOp_mova: Write(in, src(0)); return;
        case kOp_texkill:
        {
            std::string mask = Mask(in.destination.token);
            mask.erase(std::remove(mask.begin(), mask.end(), 'w'), mask.end());
            // Without this an empty mask would produce an if with no condition, which is not valid
            // GLSL.
            if (mask.empty())
                mask = "xyz";
            const std::string value = "(" + Register(in.destination) + ")";
            m_Body += "    if (";
            for (size_t i = 0; i < mask.size(); ++i)
                m_Body += (i > 0 ? " || " : "") + value + "." + mask[i] + " < 0.0";
            m_Body += ") discard;\n";
            return;
        }
        case kOp_setp:
        {
            const std::string mask = Mask(in.destination.token);
            // Both operands are compared before p0 changes, so a source that reads p0 sees the old
            // values in every component.
            m_Body += std::string("    { bvec4 t = ") + CompareVector(in.control) + "(" + src(0) + ", " + src(1) + ");";
            for (char c : mask)
                m_Body += std::string(" p0.") + c + " = t." + c + ";";
            m_Body += " }\n";
            return;
        }
        case kOp_if: Open("    if (" + Condition(s[0]) + ")\n    {\n"); return;
        case kOp_ifc: Open("    if (" + src(0) + ".x " + Compare(in.control) + " " + src(1) + ".x)\n    {\n"); return;
        case kOp_else: m_Body += "    }\n    else\n    {\n"; return;
        case kOp_endif:
        case kOp_endrep: Close("    }\n"); return;
        case kOp_rep:
        {
            // The running number keeps the counters of nested loops apart; rep and loop draw from
            // the same sequence.
            const std::string k = "k" + std::to_string(m_Loops++);
            const std::string count = "clamp(" + IntRegister(s[0].number) + ".x, 0, 255)";
            Open("    for (int " + k + " = 0; " + k + " < " + count + "; ++" + k + ")\n    {\n");
            return;
        }
        case kOp_loop:
        {
            const std::string k = std::to_string(m_Loops++);
            const std::string i = IntRegister(s[1].number);
            // The integer register holds count, start and step. With (4, 2, 3) aL takes 2, 5, 8
            // and 11. The old aL is saved in an extra outer scope because aL is a global, visible
            // also to called labels, and an enclosing loop needs its own value back.
            Open("    {\n    int aL_" + k + " = aL;\n    aL = " + i + ".y;\n    for (int k" + k + " = 0; k" + k + " < clamp(" + i +
                 ".x, 0, 255); ++k" + k + ", aL += " + i + ".z)\n    {\n");
            m_LoopSaves.push_back("aL_" + k);
            return;
        }
        case kOp_endloop:
            // Closes the for, restores aL and closes the outer scope. The restore stands after the
            // for, so a break passes through it too. The last saved name belongs to the innermost
            // open loop.
            Close("    }\n    aL = " + m_LoopSaves.back() + ";\n    }\n");
            m_LoopSaves.pop_back();
            return;
        case kOp_break: m_Body += "    break;\n"; return;
        case kOp_breakc: m_Body += "    if (" + src(0) + ".x " + Compare(in.control) + " " + src(1) + ".x) break;\n"; return;
        case kOp_breakp: m_Body += "    if (" + Condition(s[0]) + ") break;\n"; return;
        case kOp_call: m_Body += "    d3d_label" + std::to_string(s[0].number) + "();\n"; return;
        case kOp_callnz: m_Body += "    if (" + Condition(s[1]) + ") d3d_label" + std::to_string(s[0].number) + "();\n"; return;
        case kOp_ret: m_Body += "    return;\n"; return;
        // Ends the function being written and begins the label's own. The last function, be it
        // d3d_main or a label, is closed by the brace that Emit adds after m_Body.
        case kOp_label: m_Body += "}\n\nvoid d3d_label" + std::to_string(s[0].number) + "()\n{\n"; return;
        default: m_Error = "instruction without a translation"; return;
        }
    }
    void Open(const std::string& text) { m_Body += text; }
    void Close(const std::string& text) { m_Body += text; }

    // Vertex outputs and pixel inputs are linked by this name: usage 5 with index 2 is io_5_2 in
    // either stage, whichever model each was written for.
    static std::string Interpolant(uint32_t usage, uint32_t index) { return "io_" + std::to_string(usage) + "_" + std::to_string(index); }

    // Assembles the program in four steps: definitions, statements into m_Body, global
    // declarations, then the functions. prologue and epilogue collect the code that main runs
    // before and after the shader body, to move attributes and interpolants into the register
    // arrays and results out of them.
    void Emit(TranslatedShader& out)
    {
        // Definitions first: they stand in for the uniforms wherever read.
        for (const Instruction& in : m_Instructions)
        {
            const uint32_t n = in.destination.number;
            if (in.opcode == kOp_def)
            {
                std::string value = "vec4(";
                for (int i = 0; i < 4; ++i)
                {
                    float f;
                    // The token holds the float's bits; memcpy takes them over without a numeric
                    // conversion.
                    std::memcpy(&f, &in.values[i], 4);
                    value += (i > 0 ? ", " : "") + Float(f);
                }
                m_FloatDefs[n] = value + ")";
            }
            else if (in.opcode == kOp_defi)
                m_IntDefs[n] = "ivec4(" + std::to_string(int32_t(in.values[0])) + ", " + std::to_string(int32_t(in.values[1])) + ", " +
                               std::to_string(int32_t(in.values[2])) + ", " + std::to_string(int32_t(in.values[3])) + ")";
            else if (in.opcode == kOp_defb)
                m_BoolDefs[n] = in.values[0] != 0 ? "true" : "false";
        }
        // Runs before any declaration is written, because naming registers fills m_TempsUsed and
        // the written bits that the declarations below are based on. The skipped opcodes have
        // already had their effect.
        for (const Instruction& in : m_Instructions)
            if (in.opcode != kOp_dcl && in.opcode != kOp_def && in.opcode != kOp_defi && in.opcode != kOp_defb)
                Statement(in);

        const std::string p = Prefix();
        std::string text = "#version 330 core\n";
        const int floats = m_Pixel ? kPixelFloatConstants : kVertexFloatConstants;
        text += "uniform vec4 " + p + "C[" + std::to_string(floats) + "];\n";
        text += "uniform ivec4 " + p + "I[16];\nuniform int " + p + "B[16];\n";
        for (uint32_t i = 0; i < 16; ++i)
        {
            static const char* kTypes[] = {"", "", "sampler2D", "samplerCube", "sampler3D"};
            // Tells the caller the declared type of each unit; 0 marks one that was not declared.
            out.samplerTypes[i] = m_SamplerTypes[i];
            if (m_Pixel && m_SamplerTypes[i] == kSampler2D)
                text += ComparingSampler(i);
            else if (m_SamplerTypes[i] != 0)
                text += std::string("uniform ") + kTypes[m_SamplerTypes[i]] + " " + Sampler(i) + ";\n";
        }
        // Serves relative reads, whose index is unknown here. Definitions are tested first so that
        // they hide the uniform as they do for direct reads, and an index outside the array gives
        // zero instead of an undefined access.
        text += "vec4 " + p + "c(int n)\n{\n";
        for (const auto& def : m_FloatDefs)
            text += "    if (n == " + std::to_string(def.first) + ") return " + def.second + ";\n";
        text += "    return n >= 0 && n < " + std::to_string(floats) + " ? " + p + "C[n] : vec4(0.0);\n}\n";
        text += "vec4 d3d_lit(vec4 s)\n{\n    vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n    if (s.x > 0.0)\n    {\n        d.y = s.x;\n"
                "        if (s.y > 0.0) d.z = pow(s.y, clamp(s.w, -128.0, 128.0));\n    }\n    return d;\n}\n";
        text += "vec4 d3d_nrm(vec4 s) { return s * inversesqrt(dot(s.xyz, s.xyz)); }\n";
        // Declares r0 up to the highest register named, gaps included. They are globals because
        // labels become separate functions that must share them.
        for (uint32_t i = 0; i < m_TempsUsed; ++i)
            text += "vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
        text += "ivec4 a0 = ivec4(0);\nint aL = 0;\nbvec4 p0 = bvec4(false);\n";
        std::string prologue, epilogue;
        if (!m_Pixel)
        {
            text += "uniform vec2 vs_PixelOffset;\nvec4 v[16];\nvec4 o[12];\nvec4 oD[2] = vec4[2](vec4(0.0), vec4(0.0));\n"
                    "vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\nvec4 oFog = vec4(0.0);\nvec4 oPts = vec4(1.0);\n";
            for (const auto& input : m_InputUsage)
            {
                // A usage without an attribute location cannot be fed, so its register gets the
                // constant (0, 0, 0, 1) and no input is declared.
                const int location = AttributeLocationOf(input.second.first, input.second.second);
                if (location >= 0)
                {
                    text += "layout(location = " + std::to_string(location) + ") in vec4 vs_in" + std::to_string(input.first) + ";\n";
                    prologue += "    v[" + std::to_string(input.first) + "] = vs_in" + std::to_string(input.first) + ";\n";
                }
                else
                    prologue += "    v[" + std::to_string(input.first) + "] = vec4(0.0, 0.0, 0.0, 1.0);\n";
            }
            std::string position = "oPos";
            std::set<std::string> written;
            // Declares an interpolant, schedules its copy and reports its name. When two registers
            // carry the same usage and index, the first is used and the other dropped, since a
            // second declaration of the name would not compile.
            auto output = [&](const std::string& name, const std::string& value) {
                if (written.insert(name).second)
                {
                    text += "out vec4 " + name + ";\n";
                    epilogue += "    " + name + " = " + value + ";\n";
                    out.interpolants.push_back(name);
                }
            };
            if (m_Major >= 3)
            {
                // In model 3 the declared usage gives an output its role, not its number: usage 0
                // with index 0 is the position, usage 4 feeds gl_PointSize, and anything else
                // becomes an interpolant.
                for (const auto& o : m_OutputUsage)
                {
                    const std::string reg = "o[" + std::to_string(o.first) + "]";
                    if (o.second.first == 0 && o.second.second == 0)
                        position = reg;
                    else if (o.second.first == 4)
                        epilogue += "    gl_PointSize = " + reg + ".x;\n";
                    else
                        output(Interpolant(o.second.first, o.second.second), reg);
                }
            }
            else
            {
                // Model 2 outputs have fixed roles, so the registers the statements wrote decide
                // what is declared. Colours are limited to 0 to 1 here, before interpolation.
                for (uint32_t i = 0; i < 2; ++i)
                    if (m_ColorWritten & (1u << i))
                        output(Interpolant(10, i), "clamp(oD[" + std::to_string(i) + "], 0.0, 1.0)");
                for (uint32_t i = 0; i < 8; ++i)
                    if (m_OutputWritten & (1u << i))
                        output(Interpolant(5, i), "o[" + std::to_string(i) + "]");
                // Passed on in model 2 even if the shader never writes it; it then holds its
                // initial zero.
                output(Interpolant(11, 0), "oFog");
            }
            prologue += "    for (int i = 0; i < 12; ++i) o[i] = vec4(0.0);\n";
            // Converts clip space. Depth from 0 to w becomes -w to w: with w = 2, z = 1 gives 0,
            // the middle in both systems. y is negated. The pixel offset is multiplied by w so
            // that the perspective division leaves it unchanged.
            epilogue += "    vec4 p = " + position +
                        ";\n"
                        "    gl_Position = vec4(p.x + p.w * vs_PixelOffset.x, -p.y + p.w * vs_PixelOffset.y, 2.0 * p.z - p.w, p.w);\n";
            // Markers that CompleteVertexSource finds by their exact text and replaces. Being GLSL
            // comments, they do no harm if left in place.
            text += "// @extra-outputs\n";
            prologue += "// @extra-writes\n";
        }
        else
        {
            text += "vec4 v[10];\nvec4 t[8];\nvec4 oC[4];\nvec4 oDepth = vec4(0.0);\n";
            // Declares an input, copies it to its register and reports the name, so that the
            // vertex stage can be completed to provide it.
            auto input = [&](const std::string& name, const std::string& target, bool centroid) {
                text += (centroid ? "centroid in vec4 " : "in vec4 ") + name + ";\n";
                prologue += "    " + target + " = " + name + ";\n";
                out.interpolants.push_back(name);
                if (centroid)
                    out.centroid.push_back(name);
            };
            if (m_Major >= 3)
            {
                for (const auto& in : m_InputUsage)
                    input(Interpolant(in.second.first, in.second.second), "v[" + std::to_string(in.first) + "]",
                          (m_CentroidInputs & (1u << in.first)) != 0);
            }
            else
            {
                // Model 2 names inputs by register number and ignores the declared usage: v0 and
                // v1 read the two colours, t0 to t7 the matching coordinate sets. This mirrors the
                // names given to model 2 vertex outputs.
                for (const auto& in : m_InputUsage)
                    if (in.first < 2)
                        input(Interpolant(10, in.first), "v[" + std::to_string(in.first) + "]", (m_CentroidInputs & (1u << in.first)) != 0);
                for (uint32_t i = 0; i < 8; ++i)
                    if (m_TextureDeclared & (1u << i))
                        input(Interpolant(5, i), "t[" + std::to_string(i) + "]", (m_CentroidTextures & (1u << i)) != 0);
            }
            for (uint32_t i = 0; i < 4; ++i)
            {
                if (m_ColorWritten & (1u << i))
                {
                    text += "layout(location = " + std::to_string(i) + ") out vec4 ps_oC" + std::to_string(i) + ";\n";
                    epilogue += "    ps_oC" + std::to_string(i) + " = oC[" + std::to_string(i) + "];\n";
                }
            }
            // Assigned only when the shader writes depth, because a program that writes
            // gl_FragDepth no longer gets the rasterised depth by default.
            if (m_DepthWritten)
                epilogue += "    gl_FragDepth = clamp(oDepth.x, 0.0, 1.0);\n";
        }
        // Label functions stand after d3d_main in the text and may call each other, and GLSL
        // requires a declaration before a call.
        for (uint32_t label : m_Labels)
            text += "void d3d_label" + std::to_string(label) + "();\n";
        text += "void d3d_main()\n{\n" + m_Body + "}\n\n";
        // The shader body is a function of its own so that ret, which becomes a return, leaves
        // only d3d_main and the epilogue still copies the outputs.
        text += "void main()\n{\n" + prologue + "    d3d_main();\n" + epilogue + "}\n";
        out.source = std::move(text);
    }

    static int AttributeLocationOf(uint32_t usage, uint32_t index);

    const uint32_t* m_Tokens;
    size_t m_Max;
    size_t m_Count = 0;
    bool m_Pixel = false;
    int m_Major = 0, m_Minor = 0;
    std::vector<Instruction> m_Instructions;
    std::string m_Error;
    uint32_t m_SamplerTypes[16] = {};
    // Register number to usage and index. The maps are ordered, so the generated declarations
    // follow register numbers and equal input gives equal text.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_InputUsage, m_OutputUsage;
    uint32_t m_TextureDeclared = 0;
    uint32_t m_CentroidInputs = 0, m_CentroidTextures = 0;
    std::set<uint32_t> m_Labels, m_Called;
    std::map<uint32_t, std::string> m_FloatDefs, m_IntDefs, m_BoolDefs;
    std::string m_Body;
    // One more than the highest temporary named; 0 means none.
    uint32_t m_TempsUsed = 0;
    // Bit n stands for register n. m_ColorWritten serves oD in vertex shaders and oC in pixel
    // shaders.
    uint32_t m_ColorWritten = 0, m_OutputWritten = 0;
    bool m_DepthWritten = false;
    int m_Loops = 0;
    // Names of the saved aL variables of the loops still open, innermost last.
    std::vector<std::string> m_LoopSaves;
};
} // namespace

int Translator::AttributeLocationOf(uint32_t usage, uint32_t index) { return AttributeLocation(usage, index); }

// Maps a usage and index to a fixed attribute location, -1 if there is none. The results fill 0 to
// 8 without overlap: usage 5 takes 3 to 6 for indices 0 to 3, which is why the second colour is
// placed at 8. Vertex buffers have to be bound by the same mapping.
int AttributeLocation(uint32_t usage, uint32_t index)
{
    switch (usage)
    {
    case 0: return index == 0 ? 0 : -1;                   // position
    case 3: return index == 0 ? 1 : -1;                   // normal
    case 10: return index == 0 ? 2 : index == 1 ? 8 : -1; // colour, specular colour
    case 5: return index < 4 ? 3 + int(index) : -1;
    case 6: return index == 0 ? 7 : -1; // tangent
    default: return -1;
    }
}

// Reads at most maxTokens tokens and keeps no pointer to them. With no tokens out is left as it
// was; otherwise it is reset first. After a false result its contents must not be used, as they
// may be partly filled.
bool TranslateShader(const uint32_t* tokens, size_t maxTokens, TranslatedShader& out, std::string& error)
{
    if (tokens == nullptr || maxTokens == 0)
    {
        error = "no tokens";
        return false;
    }
    out = TranslatedShader();
    Translator translator(tokens, maxTokens);
    return translator.Run(out, error);
}

// Fits a translated vertex shader to the pixel shader it will be linked with, working on a copy so
// that one translation can serve several partners. Inputs the vertex shader does not write are
// added with a default value, and centroid qualifiers are carried over. With no pixel shader the
// markers are just removed.
std::string CompleteVertexSource(const TranslatedShader& vertex, const TranslatedShader* pixel)
{
    std::string declarations, writes;
    std::string source = vertex.source;
    if (pixel != nullptr)
    {
        for (const std::string& name : pixel->interpolants)
        {
            const bool centroid = std::find(pixel->centroid.begin(), pixel->centroid.end(), name) != pixel->centroid.end();
            if (std::find(vertex.interpolants.begin(), vertex.interpolants.end(), name) != vertex.interpolants.end())
            {
                // The stages agree on the qualifier.
                const std::string plain = "\nout vec4 " + name + ";\n";
                // The leading newline ties the match to the start of a line, so the text cannot be
                // found in the middle of another declaration; the replacement puts it back.
                const size_t at = source.find(plain);
                if (centroid && at != std::string::npos)
                    source.replace(at, plain.size(), "\ncentroid out vec4 " + name + ";\n");
                continue;
            }
            declarations += (centroid ? "centroid out vec4 " : "out vec4 ") + name + ";\n";
            // Without an output of this name the pixel input would have no source. The value is
            // assigned before the shader body runs.
            writes += "    " + name + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
        }
    }
    const size_t outputs = source.find("// @extra-outputs\n");
    // The count is the marker's length including its newline, 18 here and 17 below; a changed
    // marker text needs a changed count.
    if (outputs != std::string::npos)
        source.replace(outputs, 18, declarations);
    const size_t assignments = source.find("// @extra-writes\n");
    if (assignments != std::string::npos)
        source.replace(assignments, 17, writes);
    return source;
}

// A small pixel shader that passes on the first interpolated colour. Its input follows the naming
// of Interpolant and is listed in interpolants, so CompleteVertexSource treats it like a
// translated one. It is built on the first call and shared afterwards, so the reference stays
// valid.
const TranslatedShader& DiffusePixelShader()
{
    static const TranslatedShader shader = [] {
        TranslatedShader s;
        s.pixel = true;
        s.major = 2;
        s.source = "#version 330 core\nin vec4 io_10_0;\nlayout(location = 0) out vec4 ps_oC0;\nvoid main() { ps_oC0 = io_10_0; }\n";
        s.interpolants.push_back("io_10_0");
        return s;
    }();
    return shader;
}
} // namespace d3d9shader
