/*
 * Assembles Direct3D shader assembly text into a DXBC container and records the profile and
 * binding counts with it. Run walks the source line by line: the first statement sets the profile,
 * then signature lines fill the input and output lists, and declarations and instructions append
 * tokens to one shared stream. Declarations must precede the code that depends on them, since
 * temps, indexable temps and the immediate constant buffer are checked against what has been
 * declared so far. At the end Run packs the signatures and the token stream into three chunks. The
 * first error stops the work.
 */
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/D3D/DXBCContainer.h"

// Named, so that the build that joins sources keeps these helpers apart from its neighbours'.
namespace DXBCAssembly
{
namespace
{
// Program types of the version token.
constexpr uint32_t kProgramPixel = 0, kProgramVertex = 1, kProgramGeometry = 2, kProgramHull = 3, kProgramDomain = 4, kProgramCompute = 5;

// Operand types.
enum OperandType : uint32_t
{
    // ParseOperand shifts the value to bit 12 of the operand token, so these numbers are part of
    // the binary format and cannot be renumbered.
    kOpTemp = 0,
    kOpInput = 1,
    kOpOutput = 2,
    kOpIndexableTemp = 3,
    kOpImmediate32 = 4,
    kOpSampler = 6,
    kOpResource = 7,
    kOpConstantBuffer = 8,
    kOpImmediateConstantBuffer = 9,
    kOpInputPrimitiveID = 11,
    kOpOutputDepth = 12,
    kOpNull = 13,
    kOpOutputCoverageMask = 15,
    kOpUnorderedAccessView = 30,
    kOpThreadGroupSharedMemory = 31,
    kOpInputThreadID = 32,
    kOpInputThreadGroupID = 33,
    kOpInputThreadIDInGroup = 34,
    kOpInputCoverageMask = 35,
    kOpInputThreadIDInGroupFlattened = 36,
};

// Index representations.
constexpr uint32_t kIndexImmediate = 0, kIndexRelative = 2, kIndexImmediatePlusRelative = 3;

// Slot limits of the runtime.
constexpr uint32_t kMaxResourceSlots = 128, kMaxSamplerSlots = 16, kMaxConstantBufferSlots = 14, kMaxUAVSlots = 64;
// kMaxTemps bounds the count given to dcl_temps, so 4096 itself passes. kMaxConstantBufferVectors
// is a count too when it checks a declared size or the rows of an immediate constant buffer, but
// for an operand it bounds an index, where 4095 is the last vector.
constexpr uint32_t kMaxIORegisters = 32, kMaxTemps = 4096, kMaxConstantBufferVectors = 4096;

enum class ValueKind : uint8_t
{
    Float,
    Int,
    Any,
};

// One row of the instruction table. The length of operands is the operand count that
// ParseInstruction demands, and each letter becomes the role passed to ParseOperand: "dfrm" for
// sample means a destination, a float source, a resource and a sampler. A wrong letter changes how
// an immediate is encoded, since l(1) is 0x3F800000 in an 'f' place and 1 in an 'i' place.
struct InstructionInfo
{
    const char* mnemonic;
    uint32_t opcode;
    // One letter per operand: 'd' destination, 'f' float source, 'i' integer
    // source, 'a' source of no type, 'r' resource, 'm' sampler.
    const char* operands;
    uint8_t flags;
};
// Bits, so that a row may combine them, as rcp does. kNeedsTest marks instructions that must be
// written with _nz or _z, kModel5 those refused under a 4_x profile, and kSyncFlags the one whose
// flags may not be left empty.
constexpr uint8_t kAllowSat = 1, kNeedsTest = 2, kModel5 = 4, kResinfoType = 8, kSyncFlags = 16;

// clang-format off
constexpr InstructionInfo kInstructions[] = {
    {"add", 0, "dff", kAllowSat},            {"and", 1, "dii", 0},                   {"break", 2, "", 0},
    {"breakc", 3, "i", kNeedsTest},          {"continue", 7, "", 0},                 {"continuec", 8, "i", kNeedsTest},
    {"case", 6, "i", 0},                     {"default", 10, "", 0},                 {"deriv_rtx", 11, "df", kAllowSat},
    {"deriv_rty", 12, "df", kAllowSat},      {"discard", 13, "i", kNeedsTest},       {"div", 14, "dff", kAllowSat},
    {"dp2", 15, "dff", kAllowSat},           {"dp3", 16, "dff", kAllowSat},          {"dp4", 17, "dff", kAllowSat},
    {"else", 18, "", 0},                     {"endif", 21, "", 0},                   {"endloop", 22, "", 0},
    {"endswitch", 23, "", 0},                {"eq", 24, "dff", 0},                   {"exp", 25, "df", kAllowSat},
    {"frc", 26, "df", kAllowSat},            {"ftoi", 27, "df", 0},                  {"ftou", 28, "df", 0},
    {"ge", 29, "dff", 0},                    {"iadd", 30, "dii", 0},                 {"if", 31, "i", kNeedsTest},
    {"ieq", 32, "dii", 0},                   {"ige", 33, "dii", 0},                  {"ilt", 34, "dii", 0},
    {"imad", 35, "diii", 0},                 {"imax", 36, "dii", 0},                 {"imin", 37, "dii", 0},
    {"imul", 38, "ddii", 0},                 {"ine", 39, "dii", 0},                  {"ineg", 40, "di", 0},
    {"ishl", 41, "dii", 0},                  {"ishr", 42, "dii", 0},                 {"itof", 43, "di", 0},
    {"ld", 45, "dir", 0},                    {"ld_ms", 46, "diri", 0},               {"log", 47, "df", kAllowSat},
    {"loop", 48, "", 0},                     {"lt", 49, "dff", 0},                   {"mad", 50, "dfff", kAllowSat},
    {"min", 51, "dff", kAllowSat},           {"max", 52, "dff", kAllowSat},          {"mov", 54, "da", kAllowSat},
    {"movc", 55, "diaa", kAllowSat},         {"mul", 56, "dff", kAllowSat},          {"ne", 57, "dff", 0},
    {"nop", 58, "", 0},                      {"not", 59, "di", 0},                   {"or", 60, "dii", 0},
    {"resinfo", 61, "dir", kResinfoType},    {"ret", 62, "", 0},                     {"retc", 63, "i", kNeedsTest},
    {"round_ne", 64, "df", kAllowSat},       {"round_ni", 65, "df", kAllowSat},      {"round_pi", 66, "df", kAllowSat},
    {"round_z", 67, "df", kAllowSat},        {"rsq", 68, "df", kAllowSat},           {"sample", 69, "dfrm", kAllowSat},
    {"sample_c", 70, "dfrmf", kAllowSat},    {"sample_c_lz", 71, "dfrmf", kAllowSat}, {"sample_l", 72, "dfrmf", kAllowSat},
    {"sample_d", 73, "dfrmff", kAllowSat},   {"sample_b", 74, "dfrmf", kAllowSat},   {"sqrt", 75, "df", kAllowSat},
    {"switch", 76, "i", 0},                  {"sincos", 77, "ddf", kAllowSat},       {"udiv", 78, "ddii", 0},
    {"ult", 79, "dii", 0},                   {"uge", 80, "dii", 0},                  {"umul", 81, "ddii", 0},
    {"umad", 82, "diii", 0},                 {"umax", 83, "dii", 0},                 {"umin", 84, "dii", 0},
    {"ushr", 85, "dii", 0},                  {"utof", 86, "di", 0},                  {"xor", 87, "dii", 0},
    {"bufinfo", 121, "dr", kModel5},         {"rcp", 129, "df", kAllowSat | kModel5}, {"f32tof16", 130, "df", kModel5},
    {"f16tof32", 131, "di", kModel5},        {"countbits", 134, "di", kModel5},      {"firstbit_hi", 135, "di", kModel5},
    {"firstbit_lo", 136, "di", kModel5},     {"firstbit_shi", 137, "di", kModel5},   {"ubfe", 138, "diii", kModel5},
    {"ibfe", 139, "diii", kModel5},          {"bfi", 140, "diiii", kModel5},         {"bfrev", 141, "di", kModel5},
    {"ld_uav_typed", 163, "dir", kModel5},   {"store_uav_typed", 164, "dia", kModel5}, {"ld_raw", 165, "dir", kModel5},
    {"store_raw", 166, "dia", kModel5},      {"ld_structured", 167, "diir", kModel5}, {"store_structured", 168, "diia", kModel5},
    {"sync", 190, "", kModel5 | kSyncFlags},
};
// clang-format on

struct NamedValue
{
    const char* name;
    uint32_t value;
};

// Names for signature lines. The words of the dcl_ statements have a separate table, in lower case
// and without NONE, TARGET, DEPTH and COVERAGE, so a new system value may need a row in both.
constexpr NamedValue kSignatureSystemValues[] = {
    {"NONE", 0},
    {"POSITION", 1},
    {"CLIP_DISTANCE", 2},
    {"CULL_DISTANCE", 3},
    {"RENDER_TARGET_ARRAY_INDEX", 4},
    {"VIEWPORT_ARRAY_INDEX", 5},
    {"VERTEX_ID", 6},
    {"PRIMITIVE_ID", 7},
    {"INSTANCE_ID", 8},
    {"IS_FRONT_FACE", 9},
    {"SAMPLE_INDEX", 10},
    {"TARGET", 64},
    {"DEPTH", 65},
    {"COVERAGE", 66},
};
constexpr NamedValue kComponentTypes[] = {{"uint", 1}, {"int", 2}, {"float", 3}};
// The system-value names of the _siv/_sgv declarations.
constexpr NamedValue kDeclarationSystemValues[] = {
    {"position", 1},
    {"clip_distance", 2},
    {"cull_distance", 3},
    {"rendertarget_array_index", 4},
    {"viewport_array_index", 5},
    {"vertex_id", 6},
    {"primitive_id", 7},
    {"instance_id", 8},
    {"is_front_face", 9},
    {"sample_index", 10},
};
// The number goes into the opcode token from bit 11. ParseDeclaration also tests it by value for
// typed UAVs, refusing 4, 6, 9 and 10, so the rows cannot be renumbered on their own.
constexpr NamedValue kResourceDimensions[] = {
    {"buffer", 1},      {"texture1d", 2},      {"texture2d", 3},      {"texture2dms", 4},      {"texture3d", 5},
    {"texturecube", 6}, {"texture1darray", 7}, {"texture2darray", 8}, {"texture2dmsarray", 9}, {"texturecubearray", 10},
};
// The values fit in four bits, which ParseReturnType relies on when it packs four of them into one
// token.
constexpr NamedValue kReturnTypes[] = {{"unorm", 1}, {"snorm", 2}, {"sint", 3}, {"uint", 4}, {"float", 5}, {"mixed", 6}};
constexpr NamedValue kGlobalFlags[] = {
    {"refactoringAllowed", 1},          {"enableDoublePrecisionFloatOps", 2},
    {"forceEarlyDepthStencil", 4},      {"enableRawAndStructuredBuffers", 8},
    {"skipOptimization", 16},           {"enableMinimumPrecision", 32},
    {"enable11_1DoubleExtensions", 64}, {"enable11_1ShaderExtensions", 128},
};
// Two spellings may share a value: mode_comparison and comparisonMode both give 1, mode_mono and
// monoMode both give 2.
constexpr NamedValue kSamplerModes[] = {
    {"mode_default", 0}, {"mode_comparison", 1}, {"mode_mono", 2}, {"comparisonMode", 1}, {"monoMode", 2}};
constexpr NamedValue kSyncFlagNames[] = {{"t", 1}, {"g", 2}, {"ugroup", 4}, {"uglobal", 8}};

// Exact, case-sensitive search. value is left alone on a miss, so a caller that starts it at 0
// still holds 0 afterwards.
template<size_t N>
bool FindNamed(const NamedValue (&table)[N], std::string_view name, uint32_t& value)
{
    for (const NamedValue& row : table)
    {
        if (name == row.name)
        {
            value = row.value;
            return true;
        }
    }
    return false;
}

// Also drops a carriage return, so sources with CRLF line ends parse like the others once Run has
// cut them at the line feed. The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

std::string Operands(size_t count) { return std::to_string(count) + (count == 1 ? " operand" : " operands"); }

// Splits at the commas outside brackets and parentheses.
std::vector<std::string_view> SplitOperands(std::string_view text)
{
    std::vector<std::string_view> parts;
    text = Trim(text);
    // Blank text yields no parts rather than one empty part, which lets instructions without
    // operands, such as ret, pass the count check.
    if (text.empty())
        return parts;
    // "r0.x, l(1, 2, 3, 4)" gives two parts, because the commas inside the parentheses are met at
    // depth 1.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (c == '(' || c == '[')
            ++depth;
        else if (c == ')' || c == ']')
            --depth;
        else if (c == ',' && depth == 0)
        {
            parts.push_back(Trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The tail after the last comma is added even when it is empty, so "r0," counts as two
    // operands and the caller can report the missing one.
    parts.push_back(Trim(text.substr(start)));
    return parts;
}

// The top-level "{...}" groups of an immediate constant buffer, commas between them.
std::vector<std::string_view> SplitBraces(std::string_view text)
{
    std::vector<std::string_view> groups;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // depth++ runs for every '{' and the comparison sees the old depth, so only an outer brace
        // sets start. In the same way --depth closes a group on the return to 0. Short-circuiting
        // leaves the depth unchanged for other characters.
        if (text[i] == '{' && depth++ == 0)
            start = i;
        else if (text[i] == '}' && --depth == 0)
            groups.push_back(text.substr(start, i - start + 1));
        else if (depth == 0 && text[i] != ',' && text[i] != ' ' && text[i] != '\t')
            return {};
    }
    // An unbalanced list gives no groups, which the caller rejects just as it rejects an empty
    // buffer.
    if (depth != 0)
        return {};
    return groups;
}

// Words separated by blanks.
std::vector<std::string_view> SplitWords(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Takes decimal digits, with blanks around them allowed. Ten characters hold the largest 32-bit
// value, 4294967295, and ten digits cannot overflow the 64-bit sum, so one range test after the
// loop is enough. value is written only on success.
bool ParseUnsigned(std::string_view text, uint32_t& value)
{
    text = Trim(text);
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : text)
    {
        if (!IsDigit(c))
            return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFu)
        return false;
    value = uint32_t(v);
    return true;
}

// Copies the bytes, since reading a float through an integer pointer would be undefined behaviour.
// 1.0f gives 0x3F800000.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Decides by spelling, without parsing the number. The hexadecimal test has to come before the
// search for 'e', because 0x3e8 contains one and is still an integer.
bool IsFloatLiteral(std::string_view text)
{
    if (text.size() > 1 && text[0] == '-')
        text.remove_prefix(1);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return false;
    if (text == "inf" || text == "nan")
        return true;
    return text.find_first_of(".eE") != std::string_view::npos;
}

// One value of an immediate: its bits, by the rules of the header. Parsed
// without the locale, which may spell the decimal point otherwise.
bool ParseImmediateValue(std::string_view text, bool asFloat, uint32_t& bits)
{
    text = Trim(text);
    if (text.empty())
        return false;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    bool negative = text[0] == '-';
    std::string_view body = negative ? text.substr(1) : text;
    // Hexadecimal gives the raw bits in a float place as well: 0x3F800000 means 1.0 there, not a
    // large number converted to float. A minus sign is refused, and a value of more than 32 bits
    // makes from_chars report an error.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X'))
    {
        uint32_t value = 0;
        auto [at, status] = std::from_chars(body.data() + 2, end, value, 16);
        if (negative || status != std::errc() || at != end)
            return false;
        bits = value;
        return true;
    }
    // A float literal keeps its float bits even when asFloat is false, so 1.0 in an integer place
    // is stored as 0x3F800000.
    if (IsFloatLiteral(text))
    {
        // inf and nan are dealt with before the suffix is removed, because inf itself ends in 'f'.
        if (body == "inf" || body == "nan")
        {
            float special = body == "inf" ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
            bits = FloatBits(negative ? -special : special);
            return true;
        }
        // Lets 1.5f through: from_chars would stop at the suffix, and the test for at == end would
        // then fail.
        if (text.back() == 'f')
            --end;
        float value = 0.0f;
        auto [at, status] = std::from_chars(begin, end, value, std::chars_format::general);
        if (status != std::errc() || at != end)
            return false;
        bits = FloatBits(value);
        return true;
    }
    // Parsed in 64 bits so that signed and unsigned spellings share one range, INT32_MIN to
    // UINT32_MAX: -1 and 4294967295 both give 0xFFFFFFFF as integers. With asFloat, -1 becomes
    // 0xBF800000.
    int64_t value = 0;
    auto [at, status] = std::from_chars(begin, end, value, 10);
    if (status != std::errc() || at != end || body.empty() || !IsDigit(body[0]) || value < INT32_MIN || value > int64_t(UINT32_MAX))
        return false;
    bits = asFloat ? FloatBits(float(value)) : uint32_t(value);
    return true;
}

// Component letters: the mask of a destination, or up to four selected
// components of a source.
int ComponentIndex(char c)
{
    switch (c)
    {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
    }
}

bool ParseMask(std::string_view letters, uint32_t& mask)
{
    if (letters.empty() || letters.size() > 4)
        return false;
    mask = 0;
    int last = -1;
    for (char c : letters)
    {
        // Letters must rise in the order x, y, z, w, which also rules out repeats. An unknown
        // letter has index -1 and fails the same test, as last starts at -1. "xz" gives the mask
        // 5.
        int index = ComponentIndex(c);
        if (index <= last)
            return false;
        last = index;
        mask |= 1u << index;
    }
    return true;
}

// The source of one 24-byte signature record. reg is 0xFFFFFFFF for oDepth and oMask, and the two
// masks share one word of the record.
struct SignatureElement
{
    std::string name;
    uint32_t semanticIndex = 0;
    uint32_t systemValue = 0;
    uint32_t componentType = 0;
    uint32_t reg = 0;
    uint8_t mask = 0;
    uint8_t readWriteMask = 0;
};

// Holds the state of a single program. Run resets just the line counter, so an instance serves one
// source. The parse methods return false once Fail has set m_Error, and their callers pass that up
// without replacing the message.
class Assembler
{
public:
    bool Run(std::string_view source, AssembledD3DShader& out, std::string& error);

private:
    // Returns false so that a parse method can report an error and leave in one statement.
    bool Fail(const std::string& what)
    {
        m_Error = "line " + std::to_string(m_Line) + ": " + what;
        return false;
    }

    bool ParseProfile(std::string_view text);
    bool ParseSignatureLine(const std::vector<std::string_view>& words, bool input);
    bool ParseStatement(std::string_view text);
    bool ParseDeclaration(std::string_view mnemonic, std::string_view rest);
    bool ParseInstruction(std::string_view mnemonic, std::string_view rest);

    // Appends the tokens of one operand. `role` is one of the operand letters.
    bool ParseOperand(std::string_view text, char role, std::vector<uint32_t>& out);
    bool ParseImmediate(std::string_view text, char role, std::vector<uint32_t>& out);
    // Calls ParseOperand for a relative index, and ParseOperand calls this one for a bracket, so
    // indices may nest, as in cb0[x0[r1.x].x].
    bool ParseIndex(std::string_view text, std::string_view whole, uint32_t& representation, std::vector<uint32_t>& indexTokens);
    bool CheckRegister(uint32_t type, uint32_t index, std::string_view whole);

    bool DeclaredSlot(std::string_view operand, char prefix, uint32_t limit, const char* what, uint32_t& slot);
    bool ParseReturnType(std::string_view text, uint32_t& token);
    bool ParseSystemValueName(std::string_view text, uint32_t& value);

    void Emit(uint32_t opcodeToken, const std::vector<uint32_t>& body);

    // Counts from 1 and includes blank and comment lines, so the number in a message matches the
    // source text.
    int m_Line = 0;
    std::string m_Error;
    char m_Stage = 'v';
    uint32_t m_ProgramType = kProgramVertex;
    uint32_t m_Major = 4, m_Minor = 0;
    // Set by the first declaration or instruction; signature lines after it are refused.
    bool m_SeenStatement = false;
    std::vector<SignatureElement> m_Inputs, m_Outputs;
    // The program without its version and length words, which Run puts in front at the end.
    std::vector<uint32_t> m_Tokens;
    // Starts at 0, so an r# operand ahead of dcl_temps fails in CheckRegister.
    uint32_t m_Temps = 0;
    std::vector<uint32_t> m_IndexableTemps; // declared x# registers
    uint32_t m_ImmediateConstantBufferVectors = 0;
    // Highest slot declared of a kind, or -1 for none, so that adding 1 gives the count: t0 and t3
    // give 4, not 2. The declarations set these; the operands of instructions do not.
    int m_MaxResource = -1, m_MaxConstantBuffer = -1, m_MaxSampler = -1, m_MaxUAV = -1;
};

bool Assembler::ParseProfile(std::string_view text)
{
    // "vs_4_0": stage, "s_", major, "_", minor.
    if (text.size() != 6 || text[1] != 's' || text[2] != '_' || text[4] != '_')
        return Fail("unknown profile '" + std::string(text) + "'");
    switch (text[0])
    {
    case 'v': m_ProgramType = kProgramVertex; break;
    case 'p': m_ProgramType = kProgramPixel; break;
    case 'g': m_ProgramType = kProgramGeometry; break;
    case 'h': m_ProgramType = kProgramHull; break;
    case 'd': m_ProgramType = kProgramDomain; break;
    case 'c': m_ProgramType = kProgramCompute; break;
    default: return Fail("unknown profile '" + std::string(text) + "'");
    }
    // Compared with three fixed strings, so 4_0, 4_1 and 5_0 are the versions accepted. m_Major
    // later decides which instructions are allowed and which chunk name Run writes.
    std::string_view version = text.substr(3);
    if (version == "4_0")
        m_Major = 4, m_Minor = 0;
    else if (version == "4_1")
        m_Major = 4, m_Minor = 1;
    else if (version == "5_0")
        m_Major = 5, m_Minor = 0;
    else
        return Fail("unknown profile '" + std::string(text) + "'");
    // Hull and domain programs begin with shader model 5, so hs_4_0 gets the same message as an
    // unknown profile.
    if ((m_ProgramType == kProgramHull || m_ProgramType == kProgramDomain) && m_Major < 5)
        return Fail("unknown profile '" + std::string(text) + "'");
    m_Stage = text[0];
    return true;
}

// words[0] is the keyword itself, hence 7 words without the optional used mask and 8 with it. The
// element is added to its list after the last check, so a bad line leaves the lists alone.
bool Assembler::ParseSignatureLine(const std::vector<std::string_view>& words, bool input)
{
    // input <SemanticName> <SemanticIndex> <SystemValue> <ComponentType> <register> <mask> [<usedMask>]
    if (words.size() != 7 && words.size() != 8)
        return Fail("a signature line needs a name, index, system value, component type, register and mask");
    SignatureElement element;
    element.name = std::string(words[1]);
    if (!ParseUnsigned(words[2], element.semanticIndex))
        return Fail("bad semantic index '" + std::string(words[2]) + "'");
    if (!FindNamed(kSignatureSystemValues, words[3], element.systemValue))
        return Fail("unknown system value '" + std::string(words[3]) + "'");
    if (!FindNamed(kComponentTypes, words[4], element.componentType))
        return Fail("unknown component type '" + std::string(words[4]) + "'");
    std::string_view reg = words[5];
    char prefix = input ? 'v' : 'o';
    if (!input && (reg == "oDepth" || reg == "oMask"))
        element.reg = 0xFFFFFFFFu; // outputs without a register
    else if (reg.size() < 2 || reg[0] != prefix || !ParseUnsigned(reg.substr(1), element.reg) || element.reg >= kMaxIORegisters)
        return Fail("bad signature register '" + std::string(reg) + "'");
    uint32_t mask = 0, used = 0;
    if (!ParseMask(words[6], mask))
        return Fail("bad signature mask '" + std::string(words[6]) + "'");
    // Without an eighth word the used mask equals the mask, so an input counts as fully read and
    // an output as fully written.
    used = mask;
    // A used component outside the mask is an error. With mask xyzw and used xy, an input stores
    // 0x3 and an output 0xC, the components left over.
    if (words.size() == 8 && (!ParseMask(words[7], used) || (used & ~mask) != 0))
        return Fail("bad signature used mask '" + std::string(words[7]) + "'");
    element.mask = uint8_t(mask);
    // Inputs record the components read; outputs the components never written.
    element.readWriteMask = uint8_t(input ? used : (mask & ~used));
    (input ? m_Inputs : m_Outputs).push_back(std::move(element));
    return true;
}

// Tests the number in the register's name: the register itself, or the slot for cb#, t#, s# and
// u#. Types without a case here, such as shared memory, pass. The vector inside a constant buffer
// is tested separately in ParseOperand.
bool Assembler::CheckRegister(uint32_t type, uint32_t index, std::string_view whole)
{
    switch (type)
    {
    case kOpTemp:
        // After dcl_temps 2, r0 and r1 pass and r2 fails. The name is cut at the first '.', '[' or
        // blank, so the message says r2 rather than r2.xyz.
        if (index >= m_Temps)
            return Fail(std::string(whole.substr(0, whole.find_first_of(".[ "))) + " is beyond the " + std::to_string(m_Temps) +
                        " declared temps");
        return true;
    case kOpInput:
    case kOpOutput:
        if (index >= kMaxIORegisters)
            return Fail("register '" + std::string(whole) + "' is beyond the " + std::to_string(kMaxIORegisters) + " registers");
        return true;
    case kOpResource:
        if (index >= kMaxResourceSlots)
            return Fail("slot '" + std::string(whole) + "' is beyond the " + std::to_string(kMaxResourceSlots) + " resource slots");
        return true;
    case kOpSampler:
        if (index >= kMaxSamplerSlots)
            return Fail("slot '" + std::string(whole) + "' is beyond the " + std::to_string(kMaxSamplerSlots) + " sampler slots");
        return true;
    case kOpConstantBuffer:
        if (index >= kMaxConstantBufferSlots)
            return Fail("slot '" + std::string(whole) + "' is beyond the " + std::to_string(kMaxConstantBufferSlots) +
                        " constant buffer slots");
        return true;
    case kOpUnorderedAccessView:
        if (index >= kMaxUAVSlots)
            return Fail("slot '" + std::string(whole) + "' is beyond the " + std::to_string(kMaxUAVSlots) + " UAV slots");
        return true;
    case kOpIndexableTemp:
        // Indexable temps may be declared out of order and with gaps, so the number is looked up
        // in a list instead of being compared with a count.
        for (uint32_t declared : m_IndexableTemps)
        {
            if (declared == index)
                return true;
        }
        return Fail("x" + std::to_string(index) + " is not declared");
    default: return true;
    }
}

// Appends the tokens for the text between brackets and sets representation to match. "4" appends
// 4, "r0.x" appends 0x0010000A and 0, and "r0.x + 4" appends 4 first and then those two, because
// the immediate part stands before the register operand.
bool Assembler::ParseIndex(std::string_view text, std::string_view whole, uint32_t& representation, std::vector<uint32_t>& indexTokens)
{
    text = Trim(text);
    uint32_t value = 0;
    if (ParseUnsigned(text, value))
    {
        representation = kIndexImmediate;
        indexTokens.push_back(value);
        return true;
    }
    // "r0.x + 4" or "r0.x".
    std::string_view relative = text;
    // The last plus outside nested brackets splits the text. One inside them, as in x0[r1.x +
    // 1].x, belongs to the nested operand.
    size_t plus = std::string_view::npos;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '[')
            ++depth;
        else if (text[i] == ']')
            --depth;
        else if (text[i] == '+' && depth == 0)
            plus = i;
    }
    if (plus != std::string_view::npos)
    {
        relative = Trim(text.substr(0, plus));
        if (!ParseUnsigned(text.substr(plus + 1), value))
            return Fail("malformed operand '" + std::string(whole) + "'");
        representation = kIndexImmediatePlusRelative;
        indexTokens.push_back(value);
    }
    else
        representation = kIndexRelative;
    // The first token tells whether one component was picked: ParseOperand writes 2 in bits 0-1
    // for a four-component register and 2 in bits 2-3 for a single letter. r0.x passes that test,
    // while r0 and r0.xy carry a swizzle and fail.
    std::vector<uint32_t> relativeTokens;
    // Refuses modifiers and immediates ahead of the nested call, because ParseOperand would accept
    // -r0.x or l(1) as an integer source, and neither can serve as an index register.
    if (relative.empty() || relative[0] == '-' || relative[0] == '|' || relative[0] == 'l')
        return Fail("malformed operand '" + std::string(whole) + "'");
    if (!ParseOperand(relative, 'i', relativeTokens))
        return false;
    // The register that indexes takes one component.
    if ((relativeTokens[0] & 3) != 2 || ((relativeTokens[0] >> 2) & 3) != 2)
        return Fail("malformed operand '" + std::string(whole) + "'");
    indexTokens.insert(indexTokens.end(), relativeTokens.begin(), relativeTokens.end());
    return true;
}

bool Assembler::ParseImmediate(std::string_view text, char role, std::vector<uint32_t>& out)
{
    // text is "l(...)"
    if (text.size() < 3 || text.back() != ')')
        return Fail("malformed operand '" + std::string(text) + "'");
    // Removes the "l(" and the closing parenthesis, three characters. l() leaves blank text, which
    // yields no values and fails the count test.
    std::vector<std::string_view> values = SplitOperands(text.substr(2, text.size() - 3));
    if (values.size() != 1 && values.size() != 4)
        return Fail("an immediate takes 1 or 4 values: '" + std::string(text) + "'");
    bool anyFloat = false;
    for (std::string_view v : values)
        anyFloat = anyFloat || IsFloatLiteral(Trim(v));
    // In a place of no type, one float literal makes the whole immediate float: mov with l(1.0, 2,
    // 0, 0) stores 2 as 0x40000000, while l(1, 2, 0, 0) stores the integers 1 and 2.
    bool asFloat = role == 'f' || (role == 'a' && anyFloat);
    // The component code is 1 for a single value and 2 for four, so the token is 0x4001 or 0x4002,
    // followed by one or four value words.
    out.push_back((values.size() == 1 ? 1u : 2u) | kOpImmediate32 << 12);
    for (std::string_view v : values)
    {
        uint32_t bits = 0;
        if (!ParseImmediateValue(v, asFloat, bits))
            return Fail("malformed immediate value '" + std::string(Trim(v)) + "'");
        out.push_back(bits);
    }
    return true;
}

bool Assembler::ParseOperand(std::string_view whole, char role, std::vector<uint32_t>& out)
{
    std::string_view text = Trim(whole);
    whole = text;
    if (text.empty())
        return Fail("missing operand");
    bool destination = role == 'd';
    uint32_t modifier = 0; // 1 neg, 2 abs, 3 both
    // The minus is taken before the bars, so -|r0.x| gives modifier 3, while |-r0.x| leaves text
    // without a register name and fails.
    if (text[0] == '-')
    {
        modifier |= 1;
        text = Trim(text.substr(1));
    }
    if (!text.empty() && text[0] == '|')
    {
        if (text.size() < 3 || text.back() != '|')
            return Fail("malformed operand '" + std::string(whole) + "'");
        modifier |= 2;
        text = Trim(text.substr(1, text.size() - 2));
    }
    if (modifier != 0 && (destination || role == 'r' || role == 'm'))
        return Fail("malformed operand '" + std::string(whole) + "': a modifier on a destination or resource");
    // An immediate holds its sign in the value, as in l(-1). -l(1) is refused, and so is an
    // immediate where a destination, resource or sampler belongs.
    if (text.size() >= 2 && text[0] == 'l' && text[1] == '(')
    {
        if (destination || modifier != 0 || role == 'r' || role == 'm')
            return Fail("malformed operand '" + std::string(whole) + "'");
        return ParseImmediate(text, role, out);
    }

    size_t pos = 0;
    // Splits cb2[3].x into the name cb, the digits 2 and the rest from the bracket on. Names such
    // as vThreadID leave no digits, which sends them to the table of special registers.
    while (pos < text.size() && IsLetter(text[pos]))
        ++pos;
    std::string_view name = text.substr(0, pos);
    size_t digitsStart = pos;
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos;
    std::string_view digits = text.substr(digitsStart, pos - digitsStart);

    uint32_t type = 0;
    uint32_t components = 2; // 0, 1 or 4 components (encoded 0, 1, 2)
    uint32_t dimension = 1;  // number of indices
    bool secondIndexInBrackets = false;
    bool onlyBracketIndex = false;
    struct Special
    {
        const char* name;
        uint32_t type;
        uint32_t components;
    };
    // Registers without a number. They take no index, so dimension becomes 0. Component code 1
    // permits just .x after the name, and code 2 permits the same letters as an r# register.
    static constexpr Special kSpecials[] = {
        {"vThreadID", kOpInputThreadID, 2},
        {"vThreadGroupID", kOpInputThreadGroupID, 2},
        {"vThreadIDInGroup", kOpInputThreadIDInGroup, 2},
        {"vThreadIDInGroupFlattened", kOpInputThreadIDInGroupFlattened, 1},
        {"vPrim", kOpInputPrimitiveID, 1},
        {"vCoverage", kOpInputCoverageMask, 1},
        {"oDepth", kOpOutputDepth, 1},
        {"oMask", kOpOutputCoverageMask, 1},
        {"null", kOpNull, 0},
    };
    bool special = false;
    if (digits.empty())
    {
        for (const Special& s : kSpecials)
        {
            if (name == s.name)
            {
                type = s.type;
                components = s.components;
                dimension = 0;
                special = true;
            }
        }
        if (!special && name == "icb")
        {
            // The immediate constant buffer has no number in its name: its one index is the
            // bracketed vector. For cb# and x# the number is the first index and the bracket the
            // second. It must be declared above its first use.
            if (m_ImmediateConstantBufferVectors == 0)
                return Fail("icb is not declared");
            type = kOpImmediateConstantBuffer;
            onlyBracketIndex = true;
        }
        else if (!special)
            return Fail("malformed operand '" + std::string(whole) + "'");
    }
    else if (name == "r")
        type = kOpTemp;
    else if (name == "v")
        type = kOpInput;
    else if (name == "o")
        type = kOpOutput;
    else if (name == "t")
        type = kOpResource;
    else if (name == "s")
        type = kOpSampler, components = 0;
    else if (name == "u")
        type = kOpUnorderedAccessView;
    else if (name == "g")
        type = kOpThreadGroupSharedMemory;
    else if (name == "cb")
        type = kOpConstantBuffer, dimension = 2, secondIndexInBrackets = true;
    else if (name == "x")
        type = kOpIndexableTemp, dimension = 2, secondIndexInBrackets = true;
    else
        return Fail("malformed operand '" + std::string(whole) + "'");
    // null throws a result away, as in sincos null, r0.x, r1.x, so it is accepted as a destination
    // alone.
    if (type == kOpNull && !destination)
        return Fail("malformed operand '" + std::string(whole) + "'");
    bool resourceKind = type == kOpResource || type == kOpUnorderedAccessView || type == kOpThreadGroupSharedMemory;
    // Comparing the two booleans works in both directions: a sampler place needs s#, and s# is
    // refused in other places. A resource place takes t#, u# or g#.
    if ((role == 'm') != (type == kOpSampler) || (role == 'r' && !resourceKind))
        return Fail("malformed operand '" + std::string(whole) + "': not a " +
                    (role == 'm'   ? "sampler"
                     : role == 'r' ? "resource"
                                   : "value"));

    uint32_t representations[2] = {kIndexImmediate, kIndexImmediate};
    std::vector<uint32_t> indexTokens;
    uint32_t registerIndex = 0;
    // Pushed before the bracketed index, so cb1[4] gives the index tokens 1 and 4. The size test
    // below reads indexTokens[1] on that basis.
    if (!digits.empty())
    {
        if (!ParseUnsigned(digits, registerIndex))
            return Fail("malformed operand '" + std::string(whole) + "'");
        indexTokens.push_back(registerIndex);
    }
    if (secondIndexInBrackets || onlyBracketIndex)
    {
        if (pos >= text.size() || text[pos] != '[')
            return Fail("malformed operand '" + std::string(whole) + "'");
        // Finds the bracket that matches the first one, so that the index of cb0[x0[r1.x].x] is
        // taken whole.
        int depth = 0;
        size_t close = std::string_view::npos;
        for (size_t i = pos; i < text.size(); ++i)
        {
            if (text[i] == '[')
                ++depth;
            else if (text[i] == ']' && --depth == 0)
            {
                close = i;
                break;
            }
        }
        if (close == std::string_view::npos)
            return Fail("malformed operand '" + std::string(whole) + "'");
        uint32_t& representation = representations[onlyBracketIndex ? 0 : 1];
        if (!ParseIndex(text.substr(pos + 1, close - pos - 1), whole, representation, indexTokens))
            return false;
        pos = close + 1;
    }
    if (!special && !CheckRegister(type, registerIndex, whole))
        return false;
    // A vector number written out must be below 4096. A relative index depends on a register's
    // value at run time, so there is no number to test here.
    if (type == kOpConstantBuffer && representations[1] == kIndexImmediate && indexTokens[1] >= kMaxConstantBufferVectors)
        return Fail("malformed operand '" + std::string(whole) + "': beyond the constant buffer's size");

    // Component selection.
    uint32_t selection = 0;
    if (pos < text.size())
    {
        // Samplers and null have component code 0, so a '.' after them is an error, and so is
        // other text left over behind the register.
        if (text[pos] != '.' || components == 0)
            return Fail("malformed operand '" + std::string(whole) + "'");
        std::string_view letters = text.substr(pos + 1);
        if (components == 1)
        {
            if (letters != "x")
                return Fail("malformed operand '" + std::string(whole) + "'");
        }
        else if (destination)
        {
            uint32_t mask = 0;
            if (!ParseMask(letters, mask))
                return Fail("malformed operand '" + std::string(whole) + "'");
            selection = 0u << 2 | mask << 4;
        }
        else
        {
            if (letters.empty() || letters.size() > 4)
                return Fail("malformed operand '" + std::string(whole) + "'");
            // Fewer than four letters repeat the last one: xy becomes x, y, y, y and packs as
            // 0x54, two bits for a component with the first one lowest.
            uint32_t swizzle = 0;
            for (size_t i = 0; i < 4; ++i)
            {
                int index = ComponentIndex(letters[i < letters.size() ? i : letters.size() - 1]);
                if (index < 0)
                    return Fail("malformed operand '" + std::string(whole) + "'");
                swizzle |= uint32_t(index) << (2 * i);
            }
            // A single letter is stored as one selected component, not as a repeated swizzle.
            // ParseIndex depends on this to recognise a register that can index.
            if (letters.size() == 1)
                selection = 2u << 2 | (swizzle & 3) << 4; // select one component
            else
                selection = 1u << 2 | swizzle << 4;
        }
    }
    else if (components == 2)
        selection = destination ? (0xFu << 4) : (1u << 2 | 0xE4u << 4);

    // Without letters, a destination has the mask xyzw (0xF) and a source the swizzle xyzw (0xE4).
    // Components are in bits 0-1, the selection starts at bit 2, the type at 12, the index count
    // at 20 and the two representations at 22 and 25. As a source, cb0[2] gives 0x00208E46,
    // followed by 0 and 2.
    uint32_t token = components | (components == 2 ? selection : 0) | type << 12 | dimension << 20;
    token |= representations[0] << 22 | representations[1] << 25;
    // Bit 31 announces the modifier token, which must follow directly, before the index tokens:
    // -r1.x becomes 0x8010000A, 0x00000041, 1.
    if (modifier != 0)
        token |= 1u << 31;
    out.push_back(token);
    if (modifier != 0)
        out.push_back(1u | modifier << 6);
    out.insert(out.end(), indexTokens.begin(), indexTokens.end());
    return true;
}

// The length from bit 24 on includes the opcode token, so a body of 6 tokens gives 7. The field
// has seven bits: a caller must keep the total at 127 or less. ParseInstruction checks this, while
// the bodies of declarations are a few tokens long.
void Assembler::Emit(uint32_t opcodeToken, const std::vector<uint32_t>& body)
{
    m_Tokens.push_back(opcodeToken | uint32_t(body.size() + 1) << 24);
    m_Tokens.insert(m_Tokens.end(), body.begin(), body.end());
}

bool Assembler::ParseInstruction(std::string_view mnemonic, std::string_view rest)
{
    const InstructionInfo* info = nullptr;
    bool saturate = false;
    int test = -1; // -1 none, 0 zero, 1 nonzero
    uint32_t controls = 0;
    auto find = [&](std::string_view name) -> const InstructionInfo* {
        for (const InstructionInfo& row : kInstructions)
        {
            if (name == row.mnemonic)
                return &row;
        }
        return nullptr;
    };
    info = find(mnemonic);
    std::string_view base = mnemonic;
    // The endings are tried after the whole word has missed the table, so a row whose own name
    // ended this way would be found first.
    if (info == nullptr && base.size() > 4 && base.substr(base.size() - 4) == "_sat")
    {
        base = base.substr(0, base.size() - 4);
        info = find(base);
        saturate = true;
        if (info != nullptr && (info->flags & kAllowSat) == 0)
            return Fail("'" + std::string(base) + "' takes no _sat");
    }
    if (info == nullptr)
    {
        std::string_view stem = base;
        int bit = -1;
        if (stem.size() > 3 && stem.substr(stem.size() - 3) == "_nz")
            stem = stem.substr(0, stem.size() - 3), bit = 1;
        else if (stem.size() > 2 && stem.substr(stem.size() - 2) == "_z")
            stem = stem.substr(0, stem.size() - 2), bit = 0;
        // A row counts here if it takes a test, so mov_z stays unknown. discard_nz gives test 1
        // and discard_z gives 0.
        const InstructionInfo* row = bit >= 0 ? find(stem) : nullptr;
        if (row != nullptr && (row->flags & kNeedsTest) != 0)
            info = row, test = bit;
    }
    if (info == nullptr && base.substr(0, 8) == "resinfo_")
    {
        // Plain resinfo is found in the table directly and leaves controls at 0; rcpFloat and uint
        // put 1 and 2 at bit 11.
        std::string_view kind = base.substr(8);
        if (kind == "uint")
            controls = 2u << 11;
        else if (kind == "rcpFloat")
            controls = 1u << 11;
        else
            return Fail("unknown instruction '" + std::string(mnemonic) + "'");
        info = find("resinfo");
    }
    if (info == nullptr && base.substr(0, 5) == "sync_")
    {
        // sync_ugroup_g_t is cut at the underscores and its flags 4, 2 and 1 are joined to 7 at
        // bit 11. The order of the parts does not matter.
        std::string_view parts = base.substr(5);
        uint32_t flags = 0;
        while (!parts.empty())
        {
            size_t cut = parts.find('_');
            std::string_view part = parts.substr(0, cut);
            uint32_t flag = 0;
            if (!FindNamed(kSyncFlagNames, part, flag))
                return Fail("unknown instruction '" + std::string(mnemonic) + "'");
            flags |= flag;
            parts = cut == std::string_view::npos ? std::string_view() : parts.substr(cut + 1);
        }
        controls = flags << 11;
        info = find("sync");
    }
    if (info == nullptr)
        return Fail("unknown instruction '" + std::string(mnemonic) + "'");
    // These checks wait until the row is known. test is still -1 for a word that stood in the
    // table as written, such as plain discard.
    if ((info->flags & kNeedsTest) != 0 && test < 0)
        return Fail("'" + std::string(mnemonic) + "' needs _nz or _z");
    if ((info->flags & kSyncFlags) != 0 && controls == 0)
        return Fail("'sync' needs its flags");
    if ((info->flags & kModel5) != 0 && m_Major < 5)
        return Fail("'" + std::string(mnemonic) + "' needs shader model 5");

    std::vector<std::string_view> operands = SplitOperands(rest);
    size_t expected = std::strlen(info->operands);
    if (operands.size() != expected)
        return Fail("'" + std::string(mnemonic) + "' takes " + Operands(expected) + ", found " + std::to_string(operands.size()));
    // Collects the operand tokens in source order before anything reaches the stream, because the
    // opcode token in front of them holds the total length.
    std::vector<uint32_t> body;
    for (size_t i = 0; i < expected; ++i)
    {
        if (operands[i].empty())
            return Fail("missing operand");
        if (!ParseOperand(operands[i], info->operands[i], body))
            return false;
    }
    // mov_sat r0, r1 gives 0x05002036: opcode 54, the saturate bit 13 and a length of 5.
    // discard_nz r0.x gives 0x0304000D: opcode 13, the test bit 18 and a length of 3.
    uint32_t token = info->opcode | controls;
    if (saturate)
        token |= 1u << 13;
    if (test == 1)
        token |= 1u << 18;
    // Nested relative indices can make an operand many tokens long, and a total above 127 would
    // spill out of the length field into bit 31.
    if (body.size() + 1 > 127)
        return Fail("instruction too long");
    Emit(token, body);
    return true;
}

// Reads a bare register such as t3 for the resource, sampler and UAV declarations. What follows
// the prefix must be digits to the end, so t3.xyzw is refused. On success slot is below limit,
// which keeps the binding counts within a byte.
bool Assembler::DeclaredSlot(std::string_view operand, char prefix, uint32_t limit, const char* what, uint32_t& slot)
{
    operand = Trim(operand);
    if (operand.size() < 2 || operand[0] != prefix || !ParseUnsigned(operand.substr(1), slot))
        return Fail("malformed operand '" + std::string(operand) + "'");
    if (slot >= limit)
        return Fail("slot '" + std::string(operand) + "' is beyond the " + std::to_string(limit) + " " + what + " slots");
    return true;
}

bool Assembler::ParseReturnType(std::string_view text, uint32_t& token)
{
    // "(float,float,float,float)"
    text = Trim(text);
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        return Fail("malformed return type '" + std::string(text) + "'");
    std::vector<std::string_view> parts = SplitOperands(text.substr(1, text.size() - 2));
    if (parts.size() != 4)
        return Fail("malformed return type '" + std::string(text) + "'");
    token = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        uint32_t value = 0;
        if (!FindNamed(kReturnTypes, parts[i], value))
            return Fail("malformed return type '" + std::string(text) + "'");
        // The first component takes the low four bits: (float,float,float,float) gives 0x5555 and
        // (unorm,snorm,sint,uint) gives 0x4321.
        token |= value << (4 * i);
    }
    return true;
}

bool Assembler::ParseSystemValueName(std::string_view text, uint32_t& value)
{
    if (!FindNamed(kDeclarationSystemValues, Trim(text), value))
        return Fail("unknown system value '" + std::string(Trim(text)) + "'");
    return true;
}

// A chain of branches, one for a statement or a family of them. A branch checks its operands,
// updates the declared state that later lines are tested against, and appends the tokens. A
// mnemonic that no branch takes ends in the error at the bottom.
bool Assembler::ParseDeclaration(std::string_view mnemonic, std::string_view rest)
{
    std::vector<std::string_view> operands = SplitOperands(rest);
    // Succeeds only with the exact count and no empty operand, so the branches may index operands
    // and read a first or last character without testing again.
    auto needs = [&](size_t count) {
        if (operands.size() == count)
        {
            for (std::string_view operand : operands)
            {
                if (operand.empty())
                    return Fail("missing operand");
            }
            return true;
        }
        return Fail("'" + std::string(mnemonic) + "' takes " + Operands(count) + ", found " + std::to_string(operands.size()));
    };
    std::vector<uint32_t> body;

    if (mnemonic == "dcl_globalFlags")
    {
        if (!needs(1))
            return false;
        uint32_t flags = 0;
        std::string_view list = operands[0];
        // Names are separated by '|' and their bits joined. refactoringAllowed alone gives
        // 0x0100086A: opcode 106, flag 1 at bit 11 and length 1.
        while (!list.empty())
        {
            size_t bar = list.find('|');
            uint32_t flag = 0;
            std::string_view name = Trim(list.substr(0, bar));
            if (!FindNamed(kGlobalFlags, name, flag))
                return Fail("unknown global flag '" + std::string(name) + "'");
            flags |= flag;
            list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
        }
        Emit(106 | flags << 11, body);
        return true;
    }
    if (mnemonic == "dcl_immediateConstantBuffer")
    {
        // dcl_immediateConstantBuffer { { 1.0, 0, 0, 0 }, { ... } }
        std::string_view text = Trim(rest);
        // The row count doubles as the sign that a buffer was declared. It cannot be 0 after a
        // successful declaration, because an empty list is rejected below.
        if (m_ImmediateConstantBufferVectors != 0)
            return Fail("a second immediate constant buffer");
        if (text.size() < 2 || text.front() != '{' || text.back() != '}')
            return Fail("malformed immediate constant buffer");
        std::vector<std::string_view> rows = SplitBraces(text.substr(1, text.size() - 2));
        // Two places for the header tokens, filled in once the length is known.
        std::vector<uint32_t> data = {0, 0};
        for (std::string_view row : rows)
        {
            if (row.size() < 2 || row.front() != '{' || row.back() != '}')
                return Fail("malformed immediate constant buffer");
            std::vector<std::string_view> values = SplitOperands(row.substr(1, row.size() - 2));
            if (values.size() != 4)
                return Fail("an immediate constant buffer row takes 4 values");
            // Float or integer is decided for a row as a whole, not for the buffer: { 1.0, 2, 0, 0
            // } stores 2 as 0x40000000, while { 1, 2, 0, 0 } holds integers.
            bool anyFloat = false;
            for (std::string_view v : values)
                anyFloat = anyFloat || IsFloatLiteral(Trim(v));
            for (std::string_view v : values)
            {
                uint32_t bits = 0;
                if (!ParseImmediateValue(v, anyFloat, bits))
                    return Fail("malformed immediate value '" + std::string(Trim(v)) + "'");
                data.push_back(bits);
            }
        }
        if (rows.empty() || rows.size() > kMaxConstantBufferVectors)
            return Fail("malformed immediate constant buffer");
        m_ImmediateConstantBufferVectors = uint32_t(rows.size());
        // Custom data: its own length in the second token, not in the opcode token.
        data[0] = 53 | 3u << 11;
        // The length includes the two header tokens: two rows give 2 + 8 = 10. The data bypasses
        // Emit, whose seven-bit length could not hold the 4096 rows allowed here.
        data[1] = uint32_t(data.size());
        m_Tokens.insert(m_Tokens.end(), data.begin(), data.end());
        return true;
    }
    if (mnemonic == "dcl_temps")
    {
        uint32_t count = 0;
        if (!needs(1))
            return false;
        if (!ParseUnsigned(operands[0], count) || count > kMaxTemps)
            return Fail("bad temp count '" + std::string(operands[0]) + "'");
        // Kept for CheckRegister, which tests the r# operands of the lines that follow. A further
        // dcl_temps replaces the count.
        m_Temps = count;
        Emit(104, {count});
        return true;
    }
    if (mnemonic == "dcl_indexableTemp")
    {
        // dcl_indexableTemp x0[4], 4
        if (!needs(2))
            return false;
        std::string_view reg = operands[0];
        uint32_t index = 0, size = 0, components = 0;
        // For x0[4], open is 2. The register number is the text between the 'x' and the bracket,
        // and the size is the reg.size() - open - 2 = 1 character between the brackets.
        size_t open = reg.find('[');
        if (reg.size() < 4 || reg[0] != 'x' || open == std::string_view::npos || reg.back() != ']' ||
            !ParseUnsigned(reg.substr(1, open - 1), index) || !ParseUnsigned(reg.substr(open + 1, reg.size() - open - 2), size) ||
            !ParseUnsigned(operands[1], components) || components < 1 || components > 4 || size == 0)
            return Fail("malformed operand '" + std::string(rest) + "'");
        m_IndexableTemps.push_back(index);
        Emit(105, {index, size, components});
        return true;
    }
    if (mnemonic == "dcl_thread_group")
    {
        if (!needs(3))
            return false;
        uint32_t size[3];
        for (int i = 0; i < 3; ++i)
        {
            if (!ParseUnsigned(operands[i], size[i]) || size[i] == 0 || size[i] > 1024)
                return Fail("bad thread group size '" + std::string(operands[i]) + "'");
        }
        if (m_ProgramType != kProgramCompute)
            return Fail("'dcl_thread_group' belongs to a compute program");
        Emit(155, {size[0], size[1], size[2]});
        return true;
    }
    if (mnemonic == "dcl_constantbuffer" || mnemonic == "dcl_constantBuffer")
    {
        // dcl_constantbuffer cb0[4], immediateIndexed
        if (!needs(2))
            return false;
        std::string_view reg = operands[0];
        size_t open = reg.find('[');
        uint32_t slot = 0, size = 0;
        if (reg.substr(0, 2) != "cb" || open == std::string_view::npos || reg.back() != ']' ||
            !ParseUnsigned(reg.substr(2, open - 2), slot) || !ParseUnsigned(reg.substr(open + 1, reg.size() - open - 2), size) ||
            size == 0 || size > kMaxConstantBufferVectors)
            return Fail("malformed operand '" + std::string(reg) + "'");
        if (slot >= kMaxConstantBufferSlots)
            return Fail("slot '" + std::string(reg.substr(0, open)) + "' is beyond the " + std::to_string(kMaxConstantBufferSlots) +
                        " constant buffer slots");
        // immediateIndexed leaves access at 0 and dynamicIndexed sets it to 1, stored at bit 11;
        // other words are errors.
        uint32_t access = 0;
        if (operands[1] == "dynamicIndexed")
            access = 1;
        else if (operands[1] != "immediateIndexed")
            return Fail("unknown access pattern '" + std::string(operands[1]) + "'");
        m_MaxConstantBuffer = std::max(m_MaxConstantBuffer, int(slot));
        // 0x00208E46 is the token ParseOperand builds for a cb# source with the swizzle xyzw. Its
        // two indices are the slot and, in place of a vector number, the size: cb0[4] gives
        // 0x04000059, 0x00208E46, 0, 4.
        Emit(89 | access << 11, {0x00208E46u, slot, size});
        return true;
    }
    if (mnemonic == "dcl_sampler")
    {
        // The mode may be left out for the default one.
        if (operands.size() != 1 && !needs(2))
            return false;
        // operands[0] exists at this point: a single operand skips needs, and an empty list fails
        // needs(2).
        uint32_t slot = 0, mode = 0;
        if (!DeclaredSlot(operands[0], 's', kMaxSamplerSlots, "sampler", slot))
            return false;
        if (operands.size() == 2 && !FindNamed(kSamplerModes, operands[1], mode))
            return Fail("unknown sampler mode '" + std::string(operands[1]) + "'");
        m_MaxSampler = std::max(m_MaxSampler, int(slot));
        // 0x00106000 is a sampler operand with no components and one index, the same token that
        // ParseOperand builds for s#.
        Emit(90 | mode << 11, {0x00106000u, slot});
        return true;
    }
    // Tested ahead of the dcl_resource_ prefix below, where raw and structured would be looked up
    // as dimensions and refused.
    if (mnemonic == "dcl_resource_raw" || mnemonic == "dcl_resource_structured")
    {
        bool structured = mnemonic == "dcl_resource_structured";
        if (!needs(structured ? 2 : 1))
            return false;
        uint32_t slot = 0, stride = 0;
        if (!DeclaredSlot(operands[0], 't', kMaxResourceSlots, "resource", slot))
            return false;
        // 0x00107000 is a resource operand with one index and component code 0, unlike a t#
        // operand of an instruction, which carries a swizzle.
        body = {0x00107000u, slot};
        if (structured)
        {
            // A stride is a multiple of 4, from 4 to 2048.
            if (!ParseUnsigned(operands[1], stride) || stride == 0 || stride % 4 != 0 || stride > 2048)
                return Fail("bad structure stride '" + std::string(operands[1]) + "'");
            body.push_back(stride);
        }
        m_MaxResource = std::max(m_MaxResource, int(slot));
        Emit(structured ? 162 : 161, body);
        return true;
    }
    if (mnemonic.substr(0, 7) == "dcl_uav")
    {
        std::string_view kind = mnemonic.substr(7);
        uint32_t flags = 0;
        // The suffix is removed first, so the tests below see the same words with and without it.
        // Its flag goes into the opcode token at bit 16.
        if (kind.size() > 4 && kind.substr(kind.size() - 4) == "_glc")
        {
            kind.remove_suffix(4);
            flags = 1u << 16;
        }
        if (kind == "_raw" || kind == "_structured")
        {
            bool structured = kind == "_structured";
            if (!needs(structured ? 2 : 1))
                return false;
            uint32_t slot = 0, stride = 0;
            if (!DeclaredSlot(operands[0], 'u', kMaxUAVSlots, "UAV", slot))
                return false;
            body = {0x0011E000u, slot};
            if (structured)
            {
                if (!ParseUnsigned(operands[1], stride) || stride == 0 || stride % 4 != 0 || stride > 2048)
                    return Fail("bad structure stride '" + std::string(operands[1]) + "'");
                body.push_back(stride);
            }
            m_MaxUAV = std::max(m_MaxUAV, int(slot));
            Emit((structured ? 158 : 157) | flags, body);
            return true;
        }
        // Typed UAVs take a subset of the dimensions. The multisampled textures and the cubes,
        // numbers 4, 6, 9 and 10, drop through to the unknown-instruction error.
        uint32_t dimension = 0;
        if (kind.substr(0, 7) == "_typed_" && FindNamed(kResourceDimensions, kind.substr(7), dimension) && dimension != 4 &&
            dimension != 6 && dimension < 9)
        {
            // dcl_uav_typed_texture2d (float,float,float,float) u0
            std::string_view text = Trim(rest);
            // No comma stands between the return type and the register, so the operand list split
            // above does not separate them. The text is cut at the first ')' instead.
            size_t close = text.find(')');
            if (close == std::string_view::npos)
                return Fail("malformed return type '" + std::string(text) + "'");
            uint32_t returnType = 0, slot = 0;
            if (!ParseReturnType(text.substr(0, close + 1), returnType))
                return false;
            std::string_view reg = Trim(text.substr(close + 1));
            if (reg.empty())
                return Fail("missing operand");
            if (!DeclaredSlot(reg, 'u', kMaxUAVSlots, "UAV", slot))
                return false;
            m_MaxUAV = std::max(m_MaxUAV, int(slot));
            // With four floats, texture2d on u0 gives 0x0400189C, 0x0011E000, 0, 0x5555. The
            // second word is a UAV operand with one index and no components.
            Emit(156 | dimension << 11 | flags, {0x0011E000u, slot, returnType});
            return true;
        }
        return Fail("unknown instruction '" + std::string(mnemonic) + "'");
    }
    if (mnemonic.substr(0, 13) == "dcl_resource_")
    {
        uint32_t dimension = 0;
        // Accepts the whole table, multisampled and cube dimensions included, unlike the typed UAV
        // form.
        if (!FindNamed(kResourceDimensions, mnemonic.substr(13), dimension))
            return Fail("unknown instruction '" + std::string(mnemonic) + "'");
        std::string_view text = Trim(rest);
        size_t close = text.find(')');
        if (close == std::string_view::npos)
            return Fail("malformed return type '" + std::string(text) + "'");
        uint32_t returnType = 0, slot = 0;
        if (!ParseReturnType(text.substr(0, close + 1), returnType))
            return false;
        std::string_view reg = Trim(text.substr(close + 1));
        if (reg.empty())
            return Fail("missing operand");
        if (!DeclaredSlot(reg, 't', kMaxResourceSlots, "resource", slot))
            return false;
        m_MaxResource = std::max(m_MaxResource, int(slot));
        // With four floats, texture2d on t0 gives 0x04001858, 0x00107000, 0, 0x5555.
        Emit(88 | dimension << 11, {0x00107000u, slot, returnType});
        return true;
    }
    if (mnemonic == "dcl_tgsm_raw" || mnemonic == "dcl_tgsm_structured")
    {
        bool structured = mnemonic == "dcl_tgsm_structured";
        if (!needs(structured ? 3 : 2))
            return false;
        // Raw memory is given by a size, structured memory by a stride and a count. a is the size
        // or the stride and must be a nonzero multiple of 4 in both forms. These registers do not
        // enter the binding counts.
        uint32_t slot = 0, a = 0, b = 0;
        if (operands[0].size() < 2 || operands[0][0] != 'g' || !ParseUnsigned(operands[0].substr(1), slot))
            return Fail("malformed operand '" + std::string(operands[0]) + "'");
        if (!ParseUnsigned(operands[1], a) || (structured && !ParseUnsigned(operands[2], b)) || a == 0 || a % 4 != 0)
            return Fail("bad shared memory size '" + std::string(rest) + "'");
        body = {0x0011F000u, slot, a};
        if (structured)
            body.push_back(b);
        Emit(structured ? 160 : 159, body);
        return true;
    }

    // Inputs and outputs.
    struct IODeclaration
    {
        const char* mnemonic;
        uint32_t opcode;
        bool interpolation;
        bool systemValue;
    };
    // Opcodes from 101 up are outputs, and the code below tells the two directions apart by that
    // number, so a new row must respect the split.
    static constexpr IODeclaration kIO[] = {
        {"dcl_input", 95, false, false},   {"dcl_input_sgv", 96, false, true},   {"dcl_input_siv", 97, false, true},
        {"dcl_input_ps", 98, true, false}, {"dcl_input_ps_sgv", 99, true, true}, {"dcl_input_ps_siv", 100, true, true},
        {"dcl_output", 101, false, false}, {"dcl_output_sgv", 102, false, true}, {"dcl_output_siv", 103, false, true},
    };
    for (const IODeclaration& io : kIO)
    {
        if (mnemonic != io.mnemonic)
            continue;
        if (!needs(io.systemValue ? 2 : 1))
            return false;
        std::string_view operand = operands[0];
        uint32_t interpolation = 0;
        if (io.interpolation)
        {
            // Leading words name the interpolation mode.
            std::vector<std::string_view> words = SplitWords(operand);
            if (words.empty())
                return Fail("missing operand");
            bool linear = false, centroid = false, noPerspective = false, sample = false, constant = false;
            // Stops before the last word, which is the register: "linear noperspective v1.xy" has
            // two mode words and leaves v1.xy as the operand.
            for (size_t i = 0; i + 1 < words.size(); ++i)
            {
                if (words[i] == "linear")
                    linear = true;
                else if (words[i] == "centroid")
                    centroid = true;
                else if (words[i] == "noperspective")
                    noPerspective = true;
                else if (words[i] == "sample")
                    sample = true;
                else if (words[i] == "constant")
                    constant = true;
                else
                    return Fail("unknown interpolation mode '" + std::string(words[i]) + "'");
            }
            // constant excludes the other modes, and centroid excludes sample. The message quotes
            // the words in front of the register.
            if (constant && (linear || centroid || noPerspective || sample))
                return Fail("unknown interpolation mode '" + std::string(operand.substr(0, operand.rfind(' '))) + "'");
            if (centroid && sample)
                return Fail("unknown interpolation mode '" + std::string(operand.substr(0, operand.rfind(' '))) + "'");
            // linear gives 2, with centroid 3, with noperspective 4, with both 5; sample gives 6,
            // or 7 with noperspective. The word linear changes nothing once another mode is named.
            // Without a mode word the field stays 0.
            if (constant)
                interpolation = 1;
            else if (linear || centroid || noPerspective || sample)
                interpolation = sample ? (noPerspective ? 7 : 6) : (noPerspective ? (centroid ? 5 : 4) : (centroid ? 3 : 2));
            operand = words.back();
        }
        bool output = io.opcode >= 101;
        std::string_view reg = Trim(operand);
        if (reg.empty() || reg[0] == '-' || reg[0] == '|' || reg[0] == 'l')
            return Fail("malformed operand '" + std::string(reg) + "'");
        // Accepts a numbered register, v# for inputs and o# for outputs, or a name: oDepth and
        // oMask for outputs, a word starting with 'v' for inputs. A misspelt input name gets past
        // this test and fails in ParseOperand.
        bool registerFile = reg.size() > 1 && (reg[0] == (output ? 'o' : 'v')) && IsDigit(reg[1]);
        bool named = !registerFile && ((output && (reg == "oDepth" || reg == "oMask")) || (!output && reg[0] == 'v'));
        if (!registerFile && !named)
            return Fail("malformed operand '" + std::string(reg) + "'");
        // Parsed as a destination for inputs too, because a declaration stores a component mask
        // and not a swizzle: v0.xy gives 0x00101032 and 0.
        if (!ParseOperand(reg, 'd', body))
            return false;
        if (io.systemValue)
        {
            uint32_t value = 0;
            if (!ParseSystemValueName(operands[1], value))
                return false;
            body.push_back(value);
        }
        Emit(io.opcode | interpolation << 11, body);
        return true;
    }
    return Fail("unknown instruction '" + std::string(mnemonic) + "'");
}

// Sorts a line by its first word: input and output go to the signature, dcl_ words to the
// declarations and the rest to the instructions. The word must end at a blank or at the end of the
// line, apart from the typed declarations.
bool Assembler::ParseStatement(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size() && (IsLetter(text[pos]) || IsDigit(text[pos])))
        ++pos;
    std::string_view mnemonic = text.substr(0, pos);
    if (mnemonic.empty())
        return Fail("unknown instruction '" + std::string(text.substr(0, text.find(' '))) + "'");
    // A resource declaration's return type may follow its name directly.
    bool typed = mnemonic.substr(0, 13) == "dcl_resource_" || mnemonic.substr(0, 14) == "dcl_uav_typed_";
    if (pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && !(typed && text[pos] == '('))
        return Fail("unknown instruction '" + std::string(text.substr(0, text.find(' '))) + "'");
    // Still has its leading blank, which the declaration and instruction parsers trim away.
    std::string_view rest = text.substr(pos);
    if (mnemonic == "input" || mnemonic == "output")
    {
        if (m_SeenStatement)
            return Fail("signature lines come before the declarations");
        return ParseSignatureLine(SplitWords(text), mnemonic == "input");
    }
    m_SeenStatement = true;
    if (mnemonic.substr(0, 4) == "dcl_")
        return ParseDeclaration(mnemonic, rest);
    return ParseInstruction(mnemonic, rest);
}

// The signature chunk's data: count, the offset of the records (8), the
// 24-byte records, then the names, each once, the whole padded to 4 bytes.
std::vector<uint32_t> BuildSignatureChunk(uint32_t fourCC, const std::vector<SignatureElement>& elements)
{
    std::string names;
    std::vector<uint32_t> nameOffsets;
    // Offsets count from the start of the chunk's data, behind the code and size words. Two
    // elements put the names at 8 + 48 = 56.
    uint32_t namesStart = uint32_t(8 + 24 * elements.size());
    for (const SignatureElement& e : elements)
    {
        size_t at = std::string::npos;
        // nameOffsets has grown as far as the elements already handled, so the search covers just
        // those. Two TEXCOORD elements both get offset 56 and the name is stored once. Names that
        // differ in case are kept apart.
        for (size_t i = 0; i < nameOffsets.size(); ++i)
        {
            if (elements[i].name == e.name)
                at = nameOffsets[i] - namesStart;
        }
        if (at == std::string::npos)
        {
            at = names.size();
            names += e.name;
            names.push_back('\0');
        }
        nameOffsets.push_back(uint32_t(namesStart + at));
    }
    // TEXCOORD with its terminator is 9 bytes and grows to 12, which makes the division by 4 below
    // exact.
    while (names.size() % 4 != 0)
        names.push_back('\0');
    std::vector<uint32_t> words = {fourCC, 0, uint32_t(elements.size()), 8};
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const SignatureElement& e = elements[i];
        words.push_back(nameOffsets[i]);
        words.push_back(e.semanticIndex);
        words.push_back(e.systemValue);
        words.push_back(e.componentType);
        words.push_back(e.reg);
        // An input with the mask xyzw of which xy is read packs as 0x030F.
        words.push_back(uint32_t(e.mask) | uint32_t(e.readWriteMask) << 8);
    }
    size_t base = words.size();
    words.resize(base + names.size() / 4);
    std::memcpy(words.data() + base, names.data(), names.size());
    // The size leaves out the code and size words themselves. Two TEXCOORD elements make 4 + 12 +
    // 3 = 19 words, so the size is 17 * 4 = 68 bytes.
    words[1] = uint32_t((words.size() - 2) * 4);
    return words;
}

// out is assigned at the very end, so on failure it keeps what it held before. error is written on
// failure alone.
bool Assembler::Run(std::string_view source, AssembledD3DShader& out, std::string& error)
{
    bool haveProfile = false;
    size_t start = 0;
    m_Line = 0;
    while (start <= source.size())
    {
        if (start == source.size() && start > 0 && source[start - 1] == '\n')
            break; // no line after the last line break
        size_t end = source.find('\n', start);
        if (end == std::string_view::npos)
            end = source.size();
        ++m_Line;
        std::string_view line = source.substr(start, end - start);
        // npos is the largest value, so min picks the one marker present, or the earlier of two.
        size_t comment = std::min(line.find("//"), line.find(';'));
        if (comment != std::string_view::npos)
            line = line.substr(0, comment);
        line = Trim(line);
        start = end + 1;
        if (line.empty())
            continue;
        // Comes after the comment is cut off, so a NUL inside a comment is let through.
        if (line.find('\0') != std::string_view::npos)
        {
            Fail("stray NUL character");
            error = m_Error;
            return false;
        }
        // The first line with content is taken as the profile, whatever it holds, so a source that
        // starts with an instruction fails as an unknown profile.
        bool ok = haveProfile ? ParseStatement(line) : ParseProfile(line);
        haveProfile = true;
        if (!ok)
        {
            error = m_Error;
            return false;
        }
    }
    // Reached when the source has nothing but blank and comment lines.
    if (!haveProfile)
    {
        m_Line = std::max(m_Line, 1);
        Fail("missing profile");
        error = m_Error;
        return false;
    }

    // Chunk name, chunk size, version token and program length; both sizes are filled in below.
    // Model 5 programs are named SHEX, the others SHDR. vs_4_0 gives the version token 0x00010040.
    std::vector<uint32_t> program = {MakeDXBCFourCC('S', 'H', m_Major >= 5 ? 'E' : 'D', m_Major >= 5 ? 'X' : 'R'), 0,
                                     m_ProgramType << 16 | m_Major << 4 | m_Minor, 0};
    program.insert(program.end(), m_Tokens.begin(), m_Tokens.end());
    // Counted in tokens, with the version and length words included. A program of ret alone is
    // five words here, so the length is 3 and the chunk size 12 bytes.
    program[3] = uint32_t(program.size() - 2);
    program[1] = uint32_t((program.size() - 2) * 4);
    std::vector<uint32_t> inputs = BuildSignatureChunk(MakeDXBCFourCC('I', 'S', 'G', 'N'), m_Inputs);
    std::vector<uint32_t> outputs = BuildSignatureChunk(MakeDXBCFourCC('O', 'S', 'G', 'N'), m_Outputs);
    // The vectors start with the chunk's code and size, so their data can be viewed as chunk
    // headers. The pointers lead into the vectors, which must stay alive and unchanged until the
    // container is built.
    const DXBCChunkHeader* chunks[3] = {reinterpret_cast<const DXBCChunkHeader*>(inputs.data()),
                                        reinterpret_cast<const DXBCChunkHeader*>(outputs.data()),
                                        reinterpret_cast<const DXBCChunkHeader*>(program.data())};
    dynamic_array<uint8_t> bytes;
    BuildDXBCContainerIntoArray(chunks, 3, bytes);
    // An empty array means the container could not be built. The parse succeeded, so m_Error is
    // empty and the message is made here, with the last line read as its number.
    if (bytes.empty())
    {
        error = "line " + std::to_string(m_Line) + ": the container does not fit";
        return false;
    }

    AssembledD3DShader result;
    result.stageLetter = m_Stage;
    // The profile text has two values: a 4_1 program gets s_4_0 as well, and its minor version
    // survives in the version token alone.
    result.profile = m_Major >= 5 ? "s_5_0" : "s_4_0";
    // Without a declaration this is -1 + 1 = 0. The largest count is 128, for resources, which
    // fits in a byte.
    result.counts.srvs = uint8_t(m_MaxResource + 1);
    result.counts.cbvs = uint8_t(m_MaxConstantBuffer + 1);
    result.counts.samplers = uint8_t(m_MaxSampler + 1);
    result.counts.uavs = uint8_t(m_MaxUAV + 1);
    result.container.assign(bytes.begin(), bytes.end());
    out = std::move(result);
    return true;
}
} // namespace
} // namespace DXBCAssembly

bool AssembleD3DShader(std::string_view source, AssembledD3DShader& out, std::string& error)
{
    // A fresh assembler for each call, so that no declared temps, slots or tokens carry over from
    // one program to the next.
    DXBCAssembly::Assembler assembler;
    return assembler.Run(source, out, error);
}
