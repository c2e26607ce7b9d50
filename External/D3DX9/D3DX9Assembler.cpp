// The shader assembler: one pass over the lines, each instruction written
// as its tokens; errors collected with their line numbers and the stream
// thrown away when there is any.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "External/D3D9/D3D9ShaderTokens.h"
#include "External/D3DX9/D3DX9.h"

namespace d3d9shader
{
namespace
{
// 1 << 20 is 1,048,576 bytes; a source of exactly that length is still accepted.
constexpr size_t kMaxSourceLength = 1u << 20;
// Bounds m_Nesting: with 64 blocks open, TrackNesting refuses the next opener.
constexpr int kMaxNesting = 64;

// The COM object behind both the token stream and the error text. It owns its bytes and deletes
// itself when the last reference is released, so it has to be created with new.
class Buffer final : public ID3DXBuffer
{
public:
    // The vector value-initialises its elements, which is what makes a fresh buffer all zero.
    explicit Buffer(DWORD size) : m_Data(size) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // Only IID_IUnknown is answered. For another interface the caller's pointer has already
        // been set to null.
        if (!IsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<ID3DXBuffer*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The decrement yields the new count in one atomic step, so when several threads release
        // together exactly one of them sees 0 and deletes. Members must not be touched after the
        // delete, hence the local copy.
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }
    // An empty buffer answers null, so callers must check the size before they copy into it.
    void* STDMETHODCALLTYPE GetBufferPointer() override { return m_Data.empty() ? nullptr : m_Data.data(); }
    DWORD STDMETHODCALLTYPE GetBufferSize() override { return DWORD(m_Data.size()); }

private:
    std::vector<uint8_t> m_Data;
    std::atomic<ULONG> m_References{1};
};

// Register and instruction counts for one shader kind and major version. Each register value is a
// count, so the highest valid number is one less: 32 temps means r0 to r31.
struct Limits
{
    uint32_t temps, consts, inputs, samplers, textures, instructions;
};

// Per model: r, c, v, s, t and instruction slots.
Limits LimitsOf(bool pixel, int major)
{
    if (pixel)
        return major >= 3 ? Limits{32, 224, 10, 16, 0, 512} : Limits{32, 32, 2, 16, 8, 96};
    return major >= 3 ? Limits{32, 256, 16, 4, 0, 512} : Limits{32, 256, 16, 0, 0, 256};
}

// Parses the text line by line with a cursor (m_Text, m_Position) and appends tokens to m_Tokens.
// The Parse functions return false, or just return, after they have reported through Error, so
// callers pass the failure up without adding a message. An object is good for one Run, since
// nothing resets its state.
class Assembler
{
public:
    Assembler(std::string_view source, bool validate) : m_Source(source), m_Validate(validate) {}

    // Returns true when no error was recorded. The first line with content must be the version,
    // because the register tables, limits and instruction checks all depend on it.
    bool Run()
    {
        size_t start = 0;
        bool versionSeen = false;
        // The comparison is <= so that a last line without a newline is read too. For "a\nb" (size
        // 3) the starts are 0 and 2, then 4 ends the loop. Text that ends in a newline yields one
        // more, empty line.
        while (start <= m_Source.size())
        {
            size_t end = m_Source.find('\n', start);
            if (end == std::string_view::npos)
                end = m_Source.size();
            // Counted before blank and comment lines are skipped, so error messages give the line
            // number as seen in the source.
            ++m_Line;
            std::string_view line = m_Source.substr(start, end - start);
            start = end + 1;
            // Comments run to the end of the line.
            for (size_t i = 0; i < line.size(); ++i)
            {
                if (line[i] == ';' || (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/'))
                {
                    line = line.substr(0, i);
                    break;
                }
            }
            m_Text = line;
            m_Position = 0;
            // A carriage return counts as space here, so CRLF files need no handling of their own.
            SkipSpace();
            if (AtEnd())
                continue;
            if (!versionSeen)
            {
                versionSeen = true;
                if (!ParseVersion())
                    return false;
                continue;
            }
            // Remember both lengths so that an instruction which reported an error leaves no
            // partial tokens behind. Parsing then goes on with the next line, to collect more
            // errors in one run.
            const size_t errorsBefore = m_Errors.size();
            const size_t tokensBefore = m_Tokens.size();
            ParseInstruction();
            if (m_Errors.size() != errorsBefore)
                m_Tokens.resize(tokensBefore);
            if (m_Errors.size() > 32)
                break;
        }
        if (!versionSeen)
        {
            m_Line = 1;
            Error("missing shader version");
            return false;
        }
        // Checked only when there are no earlier errors: a rejected opener or closer does not
        // change m_Nesting, so the stack may be unbalanced merely because of an error already
        // reported. The message carries the number of the last line read.
        if (m_Nesting.size() > 0 && m_Errors.empty())
            Error("flow control block not closed");
        // The count covers instructions emitted by ParseInstruction except label and nop; dcl and
        // the def family return before the counter and are not in it.
        if (m_Validate && m_Errors.empty() && m_InstructionCount > LimitsOf(m_Pixel, m_Major).instructions)
            Error("too many instructions for the shader model (" + std::to_string(m_InstructionCount) + ")");
        // The runtime finds the end of a shader by this token, as the stream holds no total
        // length.
        m_Tokens.push_back(kEndToken);
        return m_Errors.empty();
    }

    // Meaningful only after Run has returned true; after a failure the stream lacks the rejected
    // instructions.
    const std::vector<uint32_t>& Tokens() const { return m_Tokens; }
    const std::string& Errors() const { return m_Errors; }

private:
    // Appends one line of text. An empty m_Errors is the success flag for the whole run, so each
    // failure has to pass through here.
    void Error(const std::string& text)
    {
        m_Errors += '(';
        m_Errors += std::to_string(m_Line);
        m_Errors += "): error: ";
        m_Errors += text;
        m_Errors += '\n';
    }
    bool AtEnd() const { return m_Position >= m_Text.size(); }
    void SkipSpace()
    {
        // The cast matters: the cctype functions are undefined for negative char values, which
        // bytes above 127 can be.
        while (!AtEnd() && std::isspace(static_cast<unsigned char>(m_Text[m_Position])))
            ++m_Position;
    }
    // Consumes c if it is the next character after spaces. The spaces stay consumed even when c is
    // not there, and the callers that look at m_Text[m_Position] afterwards make use of that.
    bool Accept(char c)
    {
        SkipSpace();
        if (!AtEnd() && m_Text[m_Position] == c)
        {
            ++m_Position;
            return true;
        }
        return false;
    }
    // Takes letters, digits and underscores, so "vs_2_0" and "mul_sat_pp" come back whole. The
    // result may be empty, and it is a view into the source rather than a copy.
    std::string_view Word()
    {
        SkipSpace();
        const size_t begin = m_Position;
        while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(m_Text[m_Position])) || m_Text[m_Position] == '_'))
            ++m_Position;
        return m_Text.substr(begin, m_Position - begin);
    }
    static bool Equals(std::string_view a, const char* b) { return a == std::string_view(b); }

    // Sets the shader kind and major version and writes the first token. "vs_3_0" gives
    // kVertexVersion | 0x300. The names are matched in lower case only.
    bool ParseVersion()
    {
        const std::string_view word = Word();
        struct Version
        {
            const char* name;
            bool pixel;
            int major, minor;
        };
        // ps_2_a and ps_2_b are assembled as 2.1, the same as ps_2_x, so the later checks treat
        // the three alike.
        static const Version kVersions[] = {{"vs_2_0", false, 2, 0}, {"vs_2_x", false, 2, 1}, {"vs_3_0", false, 3, 0},
                                            {"ps_2_0", true, 2, 0},  {"ps_2_x", true, 2, 1},  {"ps_2_a", true, 2, 1},
                                            {"ps_2_b", true, 2, 1},  {"ps_3_0", true, 3, 0}};
        for (const Version& version : kVersions)
        {
            if (word == version.name)
            {
                m_Pixel = version.pixel;
                m_Major = version.major;
                m_Tokens.push_back((m_Pixel ? kPixelVersion : kVertexVersion) | uint32_t(version.major << 8) | uint32_t(version.minor));
                SkipSpace();
                if (!AtEnd())
                    Error("unexpected text after the shader version");
                return m_Errors.empty();
            }
        }
        Error("unknown shader version '" + std::string(word) + "'");
        return false;
    }

    // A register name and number: its type and number, false when unknown.
    bool ParseRegister(uint32_t& type, uint32_t& number)
    {
        SkipSpace();
        // The name is the run of letters and the number the digits after it: "oC1" splits into
        // "oc" and 1 once lowered, while "aL" is all letters and matches its own entry.
        const size_t begin = m_Position;
        while (!AtEnd() && std::isalpha(static_cast<unsigned char>(m_Text[m_Position])))
            ++m_Position;
        std::string name(m_Text.substr(begin, m_Position - begin));
        const size_t digits = m_Position;
        // Five digits at most, so the value stays within 99999 and the conversion cannot overflow.
        // A sixth digit is left in the text and makes the rest of the line fail to parse.
        while (!AtEnd() && std::isdigit(static_cast<unsigned char>(m_Text[m_Position])) && m_Position - digits < 5)
            ++m_Position;
        const bool hasNumber = m_Position > digits;
        number = hasNumber ? uint32_t(std::strtoul(std::string(m_Text.substr(digits, m_Position - digits)).c_str(), nullptr, 10)) : 0;
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const bool vs = !m_Pixel, three = m_Major >= 3;
        struct Name
        {
            const char* name;
            uint32_t type;
            int fixedNumber; // -1: numbered
            bool vertex, pixel, model2, model3;
        };
        // The flags say where a name exists: in vertex or pixel shaders, and in model 2 or 3.
        // Names are compared in full and in lower case, so the order of entries does not matter.
        static const Name kNames[] = {
            {"r", kTemp, -1, true, true, true, true},           {"v", kInput, -1, true, true, true, true},
            {"c", kConst, -1, true, true, true, true},          {"i", kConstInt, -1, true, true, true, true},
            {"b", kConstBool, -1, true, true, true, true},      {"s", kSampler, -1, true, true, false, true},
            {"t", kTexture, -1, false, true, true, false},      {"a", kAddress, -1, true, false, true, true},
            {"al", kLoop, 0, true, true, true, true},           {"p", kPredicate, -1, true, true, true, true},
            {"opos", kRasterOut, 0, true, false, true, false},  {"ofog", kRasterOut, 1, true, false, true, false},
            {"opts", kRasterOut, 2, true, false, true, false},  {"od", kAttributeOut, -1, true, false, true, false},
            {"ot", kTexCoordOut, -1, true, false, true, false}, {"o", kOutput, -1, true, false, false, true},
            {"oc", kColorOut, -1, false, true, true, true},     {"odepth", kDepthOut, 0, false, true, true, true},
            {"vpos", kMisc, 0, false, true, false, true},       {"vface", kMisc, 1, false, true, false, true},
            {"l", kLabel, -1, true, true, true, true},
        };
        for (const Name& entry : kNames)
        {
            if (name != entry.name)
                continue;
            // Vertex samplers are 3.0 only; pixel samplers exist from 2.0.
            const bool modelOk = (three ? entry.model3 : entry.model2) || (entry.type == kSampler && m_Pixel);
            if (!(vs ? entry.vertex : entry.pixel) || !modelOk)
            {
                Error("register '" + name + "' does not exist in this shader model");
                return false;
            }
            // Registers with a fixed number are written bare: "oFog" becomes raster output 1, and
            // "oFog1" is refused. Of the numbered ones, c, v and o may omit the number, which then
            // counts as 0; this is what lets "c[a0.x]" parse.
            if (entry.fixedNumber >= 0)
            {
                if (hasNumber)
                {
                    Error("register '" + name + "' takes no number");
                    return false;
                }
                number = uint32_t(entry.fixedNumber);
            }
            else if (!hasNumber && entry.type != kConst && entry.type != kInput && entry.type != kOutput)
            {
                Error("register '" + name + "' needs a number");
                return false;
            }
            type = entry.type;
            return CheckRange(type, number, name);
        }
        Error("unknown register '" + name + "'");
        return false;
    }

    // Reports and returns false when number is at or above the limit. The temp, constant and input
    // limits follow the model only while validating; otherwise 2048 stays in force. The other
    // cases apply either way. With validation r32 is refused, as 32 >= 32; without it r32 passes.
    bool CheckRange(uint32_t type, uint32_t number, const std::string& name)
    {
        uint32_t limit = 2048;
        const Limits limits = LimitsOf(m_Pixel, m_Major);
        switch (type)
        {
        case kConstInt:
        case kConstBool: limit = 16; break;
        // The D3D9 token format gives the address register and the pixel shader texture register
        // the same type number, so the shader kind decides which limit is meant: t0 to t7 or just
        // a0.
        case kAddress: limit = m_Pixel ? 8 : 1; break;
        case kPredicate: limit = 1; break;
        case kColorOut: limit = 4; break;
        case kAttributeOut: limit = 2; break;
        // Texture coordinate outputs and the 3.0 o registers likewise share a type number, and the
        // major version tells them apart: oT0 to oT7, or o0 to o11.
        case kTexCoordOut: limit = m_Major >= 3 ? 12 : 8; break;
        case kSampler: limit = 16; break;
        case kTemp:
            if (m_Validate)
                limit = limits.temps;
            break;
        case kConst:
            if (m_Validate)
                limit = limits.consts;
            break;
        case kInput:
            if (m_Validate)
                limit = limits.inputs;
            break;
        default: break;
        }
        if (number >= limit)
        {
            Error("register " + name + std::to_string(number) + " out of range");
            return false;
        }
        return true;
    }

    // "[a0.x + 3]" or "[aL]" after a register: the relative token.
    bool ParseRelative(uint32_t& number, uint32_t& relativeToken, bool& relative)
    {
        // No bracket is a success and leaves relative as it was, so callers must start it at
        // false.
        if (!Accept('['))
            return true;
        uint32_t type = 0, index = 0;
        // "c[5 + a0.x]" as well as "c[a0.x + 5]".
        SkipSpace();
        uint32_t offset = 0;
        bool registerSeen = false;
        // At most two parts joined by '+', one a number and one the register, in either order. In
        // "c[a0 + aL]" the second register is not consumed, so the test for ']' fails; "c[3 + 2]"
        // ends without a register and is refused as well.
        for (int part = 0; part < 2; ++part)
        {
            SkipSpace();
            if (!AtEnd() && std::isdigit(static_cast<unsigned char>(m_Text[m_Position])))
            {
                const size_t begin = m_Position;
                while (!AtEnd() && std::isdigit(static_cast<unsigned char>(m_Text[m_Position])) && m_Position - begin < 5)
                    ++m_Position;
                offset += uint32_t(std::strtoul(std::string(m_Text.substr(begin, m_Position - begin)).c_str(), nullptr, 10));
            }
            else if (!registerSeen)
            {
                if (!ParseRegister(type, index))
                    return false;
                if (type != kAddress && type != kLoop)
                {
                    Error("relative addressing takes a0 or aL");
                    return false;
                }
                uint32_t component = 0;
                if (Accept('.'))
                {
                    const std::string_view c = Word();
                    static const char kComponents[] = "xyzw";
                    const char* found = c.size() == 1 ? std::strchr(kComponents, c[0]) : nullptr;
                    // strchr also matches the terminating NUL of its string, hence the extra test
                    // for a zero character. Only xyzw are taken here, not the rgba names that
                    // masks and swizzles allow.
                    if (found == nullptr || c[0] == 0)
                    {
                        Error("relative addressing takes one component");
                        return false;
                    }
                    component = uint32_t(found - kComponents);
                }
                // Multiplying by 0x55 copies the two-bit component into all four swizzle fields: z
                // is 2, and 2 * 0x55 = 0xAA, which reads as zzzz. Without a component x is used.
                relativeToken = EncodeRegister(type, index) | ((component * 0x55u) << kSwizzleShift);
                registerSeen = true;
            }
            if (!Accept('+'))
                break;
        }
        if (!Accept(']') || !registerSeen)
        {
            Error("malformed relative address");
            return false;
        }
        // The constant offset is folded into the register number, so c10[a0.x + 5] is encoded as
        // register 15 plus the address token.
        number += offset;
        relative = true;
        return true;
    }

    // Without a dot the mask is all four components. Letters set bits 0 to 3, so ".xw" gives 1 | 8
    // = 9.
    bool ParseWriteMask(uint32_t& mask)
    {
        mask = 0xF;
        if (!Accept('.'))
            return true;
        const std::string_view letters = Word();
        mask = 0;
        int last = -1;
        for (char c : letters)
        {
            const int component = ComponentOf(c);
            // Letters must come in rising order and without repeats: ".yx" fails because 0 <= 1.
            // As last starts at -1 and an unknown letter also gives -1, unknown letters fail the
            // same test.
            if (component <= last)
            {
                Error("invalid write mask '" + std::string(letters) + "'");
                return false;
            }
            mask |= 1u << component;
            last = component;
        }
        if (mask == 0)
        {
            Error("empty write mask");
            return false;
        }
        return true;
    }

    // Maps a component letter, in either naming, to 0 to 3, and anything else to -1. Upper case is
    // not recognised.
    static int ComponentOf(char c)
    {
        switch (c)
        {
        case 'x':
        case 'r': return 0;
        case 'y':
        case 'g': return 1;
        case 'z':
        case 'b': return 2;
        case 'w':
        case 'a': return 3;
        default: return -1;
        }
    }

    // Appends the destination token and, for a relative address, its address token straight after.
    // readOnly is set for texkill, whose operand sits in the destination slot but is only read, so
    // inputs and texture registers are allowed there.
    bool ParseDestination(uint32_t modifiers, uint32_t shift, std::vector<uint32_t>& out, bool readOnly = false)
    {
        uint32_t type = 0, number = 0, relativeToken = 0, mask = 0;
        bool relative = false;
        if (!ParseRegister(type, number) || !ParseRelative(number, relativeToken, relative) || !ParseWriteMask(mask))
            return false;
        // The texture test needs m_Pixel because a0 has the same type number in a vertex shader,
        // where it is a valid destination.
        if (type == kConst || type == kConstInt || type == kConstBool || type == kSampler || type == kMisc || type == kLabel ||
            (type == kInput && !readOnly) || (type == kTexture && m_Pixel && !readOnly))
        {
            Error("register cannot be written");
            return false;
        }
        // Tested again after ParseRelative, since the bracket offset may have pushed the number
        // past what the token's number field can hold.
        if (number > kRegisterNumberMask)
        {
            Error("register number out of range");
            return false;
        }
        out.push_back(EncodeRegister(type, number) | (relative ? kRelativeBit : 0) | (mask << kWriteMaskShift) |
                      (modifiers << kResultModifierShift) | (shift << kShiftShift));
        if (relative)
            out.push_back(relativeToken);
        return true;
    }

    // Reads an optional prefix ('-', '!' or "1 -"), the register, its relative address, then
    // suffix and swizzle. It appends one token, or two with a relative address. typeOut lets the
    // predicate parser check which kind of register it got.
    bool ParseSource(std::vector<uint32_t>& out, uint32_t* typeOut = nullptr)
    {
        uint32_t modifier = kModNone;
        bool negate = false, complement = false, logicalNot = false;
        SkipSpace();
        if (Accept('-'))
            negate = true;
        else if (Accept('!'))
            logicalNot = true;
        else if (!AtEnd() && m_Text[m_Position] == '1')
        {
            // "1 - r0"
            const size_t saved = m_Position;
            ++m_Position;
            // If no '-' follows the 1, the cursor goes back, and ParseRegister reports the text as
            // an unknown register.
            if (Accept('-'))
                complement = true;
            else
                m_Position = saved;
        }
        uint32_t type = 0, number = 0, relativeToken = 0;
        bool relative = false;
        if (!ParseRegister(type, number) || !ParseRelative(number, relativeToken, relative))
            return false;
        // Modifier suffixes before or after the swizzle.
        std::string suffix;
        uint32_t swizzle = kIdentitySwizzle;
        bool swizzleSeen = false;
        for (int pass = 0; pass < 2; ++pass)
        {
            if (!AtEnd() && m_Text[m_Position] == '_' && suffix.empty())
            {
                ++m_Position;
                suffix = std::string(Word());
                // A bare underscore must not look like "no suffix". Storing "_" keeps the string
                // non-empty, so the lookup below fails and the error is reported.
                if (suffix.empty())
                    suffix = '_';
            }
            else if (!AtEnd() && m_Text[m_Position] == '.' && !swizzleSeen)
            {
                ++m_Position;
                swizzleSeen = true;
                const std::string_view letters = Word();
                if (letters.empty() || letters.size() > 4)
                {
                    Error("invalid swizzle");
                    return false;
                }
                swizzle = 0;
                int component = 0;
                // Fewer than four letters repeat the last one: ".xy" becomes x, y, y, y, which is
                // 0 | 1 << 2 | 1 << 4 | 1 << 6 = 0x54. component keeps its value between rounds
                // for this purpose.
                for (size_t i = 0; i < 4; ++i)
                {
                    if (i < letters.size())
                        component = ComponentOf(letters[i]);
                    if (component < 0)
                    {
                        Error("invalid swizzle '" + std::string(letters) + "'");
                        return false;
                    }
                    swizzle |= uint32_t(component) << (2 * i);
                }
            }
        }
        if (!suffix.empty())
        {
            struct Suffix
            {
                const char* name;
                uint32_t plain, negated;
            };
            static const Suffix kSuffixes[] = {{"abs", kModAbs, kModAbsNegate},   {"bias", kModBias, kModBiasNegate},
                                               {"bx2", kModSign, kModSignNegate}, {"x2", kModX2, kModX2Negate},
                                               {"dz", kModDivideZ, kModDivideZ},  {"db", kModDivideZ, kModDivideZ},
                                               {"dw", kModDivideW, kModDivideW},  {"da", kModDivideW, kModDivideW}};
            bool found = false;
            for (const Suffix& entry : kSuffixes)
            {
                // The divide modifiers have no negated form, shown by equal plain and negated
                // values, so "-r0_dz" is refused instead of losing its sign.
                if (suffix == entry.name && !(negate && entry.plain == entry.negated))
                {
                    modifier = negate ? entry.negated : entry.plain;
                    found = true;
                }
            }
            // The token has one modifier field. Negation can be merged into a suffix, as "-r0_abs"
            // is, but "1 -" and '!' cannot.
            if (!found || complement || logicalNot)
            {
                Error("invalid source modifier '_" + suffix + "'");
                return false;
            }
        }
        else if (negate)
            modifier = kModNegate;
        else if (complement)
            modifier = kModComplement;
        else if (logicalNot)
            modifier = kModNot;
        if (logicalNot && type != kConstBool && type != kPredicate)
        {
            Error("'!' applies to boolean and predicate registers");
            return false;
        }
        if (type == kColorOut || type == kDepthOut || type == kAttributeOut || type == kRasterOut || (type == kOutput && !m_Pixel))
        {
            Error("output register cannot be read");
            return false;
        }
        if (number > kRegisterNumberMask)
        {
            Error("register number out of range");
            return false;
        }
        out.push_back(EncodeRegister(type, number) | (relative ? kRelativeBit : 0) | (swizzle << kSwizzleShift) |
                      (modifier << kSourceModifierShift));
        if (relative)
            out.push_back(relativeToken);
        if (typeOut != nullptr)
            *typeOut = type;
        return true;
    }

    bool ExpectComma()
    {
        if (Accept(','))
            return true;
        Error("expected ','");
        return false;
    }

    // Writes the instruction token and then its operands. The length is the number of operand
    // tokens, not of operands: "mov r0, c[a0.x]" has a length of 3, for the destination, the
    // source and its address token. The field holds four bits, hence the limit of 15.
    void Emit(uint32_t opcode, uint32_t control, bool predicated, const std::vector<uint32_t>& operands)
    {
        if (operands.size() > 15)
        {
            Error("instruction too long");
            return;
        }
        m_Tokens.push_back(opcode | (control << kControlShift) | (uint32_t(operands.size()) << kLengthShift) |
                           (predicated ? kPredicatedBit : 0));
        m_Tokens.insert(m_Tokens.end(), operands.begin(), operands.end());
    }

    // Turns a comparison suffix into the value for the control field, which is its index in the
    // table: "gt" is 1 and "le" is 6. Slot 0 is empty so that a control of 0 can mean that no
    // comparison was given.
    static bool Comparison(std::string_view name, uint32_t& comparison)
    {
        static const char* kNames[] = {nullptr, "gt", "eq", "ge", "lt", "ne", "le"};
        for (uint32_t i = 1; i < 7; ++i)
        {
            if (name == kNames[i])
            {
                comparison = i;
                return true;
            }
        }
        return false;
    }

    // strtod needs a terminated string, which a view is not, so the rest of the line is copied
    // first. The cursor then moves by what strtod consumed: in "1.5, 2" that is three characters,
    // up to the comma.
    bool ParseNumber(double& value)
    {
        SkipSpace();
        const std::string rest(m_Text.substr(m_Position));
        char* end = nullptr;
        value = std::strtod(rest.c_str(), &end);
        if (end == rest.c_str())
        {
            Error("expected a number");
            return false;
        }
        m_Position += size_t(end - rest.c_str());
        return true;
    }

    // Handles def, defi and defb. After the register token come the raw values, four for def and
    // defi and one for defb. Nothing is emitted until the entire line has parsed.
    void ParseDefinition(uint32_t opcode, uint32_t registerType)
    {
        std::vector<uint32_t> operands;
        uint32_t type = 0, number = 0;
        if (!ParseRegister(type, number))
            return;
        if (type != registerType)
        {
            Error("definition of the wrong register kind");
            return;
        }
        // The D3D9 format treats the defined constant as a destination, so it carries a full write
        // mask.
        operands.push_back(EncodeRegister(type, number) | (0xFu << kWriteMaskShift));
        const int count = opcode == kOp_defb ? 1 : 4;
        for (int i = 0; i < count; ++i)
        {
            if (!ExpectComma())
                return;
            if (opcode == kOp_defb)
            {
                const std::string_view word = Word();
                if (word != "true" && word != "false")
                {
                    Error("defb takes true or false");
                    return;
                }
                operands.push_back(word == "true" ? 1u : 0u);
                continue;
            }
            double value = 0;
            if (!ParseNumber(value))
                return;
            if (opcode == kOp_def)
            {
                const float f = float(value);
                // The stream holds the bit pattern of the float, so it is copied, not converted:
                // 1.0 becomes 0x3F800000.
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                operands.push_back(bits);
            }
            else
            {
                // Integer constants beyond 32 bits saturate (converting them
                // directly would be undefined).
                const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, double(INT32_MIN), double(INT32_MAX));
                // The conversion drops the fraction, so 3.7 gives 3, and negative values keep
                // their two's complement bits: -1 becomes 0xFFFFFFFF.
                operands.push_back(uint32_t(int32_t(clamped)));
            }
        }
        if (FinishLine())
            Emit(opcode, 0, false, operands);
    }

    // Reports anything left on the line. Callers run it before Emit, so an instruction with
    // trailing text writes no tokens.
    bool FinishLine()
    {
        SkipSpace();
        if (AtEnd())
            return true;
        Error("unexpected '" + std::string(m_Text.substr(m_Position)) + "'");
        return false;
    }

    // suffix is the lower-cased text after "dcl_" and may be empty. The result is a dcl
    // instruction with two operands: the usage token, then the register with its mask.
    // "dcl_texcoord3_centroid v1.xy" gives usage 5 with index 3 and the centroid modifier on v1.
    void ParseDeclaration(std::string_view suffix)
    {
        std::vector<uint32_t> operands;
        uint32_t usageToken = kParameterBit;
        bool sampler = false;
        struct Usage
        {
            const char* name;
            uint32_t usage;
        };
        static const Usage kUsages[] = {{"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3},     {"psize", 4},
                                        {"texcoord", 5}, {"tangent", 6},     {"binormal", 7},     {"tessfactor", 8}, {"positiont", 9},
                                        {"color", 10},   {"fog", 11},        {"depth", 12},       {"sample", 13}};
        std::string name(suffix);
        uint32_t resultModifiers = 0;
        // "_centroid", "_pp" after the usage, or alone where a register
        // needs no usage ("dcl_centroid t0").
        while (!name.empty())
        {
            // Modifiers are peeled off from the right, so "texcoord3_centroid" leaves "texcoord3".
            // The first tail that is not a modifier ends the loop, and a name without an
            // underscore that is one becomes empty.
            const size_t at = name.rfind('_');
            const std::string tail = at == std::string::npos ? name : name.substr(at + 1);
            if (tail == "centroid")
                resultModifiers |= kCentroid;
            else if (tail == "pp")
                resultModifiers |= kPartialPrecision;
            else
                break;
            name.resize(at == std::string::npos ? 0 : at);
        }
        // Texture kinds are tested before usages and recorded in sampler, so the check below can
        // demand that they go with an s register.
        if (name == "2d" || name == "cube" || name == "volume")
        {
            sampler = true;
            usageToken |= (name == "2d" ? kSampler2D : name == "cube" ? kSamplerCube : kSamplerVolume) << kSamplerTypeShift;
        }
        else if (!name.empty())
        {
            // Splits trailing digits off as the usage index: "texcoord12" is usage "texcoord" with
            // index 12, and plain "color" has index 0. An index of 16 or more matches no entry and
            // is reported as an unknown usage.
            size_t digits = name.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
                --digits;
            const uint32_t index = digits < name.size() ? uint32_t(std::strtoul(name.c_str() + digits, nullptr, 10)) : 0;
            const std::string usage = name.substr(0, digits);
            bool found = false;
            for (const Usage& entry : kUsages)
            {
                if (usage == entry.name && index < 16)
                {
                    usageToken |= entry.usage | (index << kUsageIndexShift);
                    found = true;
                }
            }
            if (!found)
            {
                Error("unknown declaration usage '" + name + "'");
                return;
            }
        }
        operands.push_back(usageToken);
        uint32_t type = 0, number = 0, mask = 0;
        if (!ParseRegister(type, number) || !ParseWriteMask(mask))
            return;
        // Vertex inputs, 3.0 pixel inputs and 3.0 vertex outputs are linked by usage, so they must
        // name one. Registers such as t0, or v0 in a 2.x pixel shader, can be declared bare.
        const bool needsUsage = (type == kInput && (!m_Pixel || m_Major >= 3)) || (type == kOutput && !m_Pixel && m_Major >= 3);
        // The first test works both ways: it refuses "dcl_2d v0" as well as an s register without
        // a texture kind.
        if (sampler != (type == kSampler) || (needsUsage && name.empty()) ||
            !(type == kSampler || type == kInput || type == kTexture || type == kMisc || (type == kOutput && !m_Pixel && m_Major >= 3)))
        {
            Error("invalid declaration");
            return;
        }
        operands.push_back(EncodeRegister(type, number) | (mask << kWriteMaskShift) | (resultModifiers << kResultModifierShift));
        if (FinishLine())
            Emit(kOp_dcl, 0, false, operands);
    }

    // Parses one line in order: an optional predicate, the mnemonic with its suffixes, then the
    // operands. Declarations and definitions go off to their own functions. The rest pass the
    // model check, operand parsing, the end-of-line check and nesting before Emit; a failure at
    // one of these steps returns with the error already recorded.
    void ParseInstruction()
    {
        bool predicated = false;
        std::vector<uint32_t> predicate;
        // A predicate such as "(p0.x)" or "(!p0)" is read as an ordinary source operand and kept
        // aside, because its token belongs after the destination, which is not known yet.
        if (Accept('('))
        {
            uint32_t type = 0;
            if (!ParseSource(predicate, &type))
                return;
            if (type != kPredicate || !Accept(')'))
            {
                Error("malformed predicate");
                return;
            }
            predicated = true;
        }
        const std::string_view full = Word();
        if (full.empty())
        {
            Error("expected an instruction");
            return;
        }
        // The opcode, then its modifiers after underscores.
        std::string lower(full);
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower.rfind("dcl", 0) == 0)
        {
            if (lower.size() > 3 && lower[3] != '_')
            {
                Error("unknown instruction '" + lower + "'");
                return;
            }
            // Both "dcl" and "dcl_" pass an empty suffix. The view points into lower, which lives
            // until the call returns.
            ParseDeclaration(lower.size() > 4 ? std::string_view(lower).substr(4) : std::string_view());
            return;
        }
        std::vector<std::string> parts;
        size_t begin = 0;
        // "mul_sat_pp" splits into mul, sat and pp. Because of the <=, a trailing underscore
        // yields an empty last part, which is then refused as an unknown modifier.
        while (begin <= lower.size())
        {
            size_t end = lower.find('_', begin);
            if (end == std::string::npos)
                end = lower.size();
            parts.push_back(lower.substr(begin, end - begin));
            begin = end + 1;
        }
        std::string name = parts[0];
        size_t next = 1;
        uint32_t control = 0;
        // if_gt, break_ne, setp_lt take their comparison as the first suffix.
        if ((name == "if" || name == "break" || name == "setp") && next < parts.size() && Comparison(parts[next], control))
        {
            ++next;
            // The comparing forms are separate opcodes: "if_gt" looks up "ifc" with control 1 and
            // "break_ne" looks up "breakc" with control 5. Plain "if" and "break" keep their
            // names, and setp has a single opcode.
            if (name != "setp")
                name += "c";
        }
        else if (name == "setp")
        {
            Error("setp needs a comparison");
            return;
        }
        else if (name == "texldp")
            name = "texld", control = kTexldProject;
        else if (name == "texldb")
            name = "texld", control = kTexldBias;
        else if (name == "tex")
            name = "texld";
        // modifiers collects flag bits, while shift is a signed four-bit power of two: x2, x4 and
        // x8 are 1, 2 and 3, and d2, d4 and d8 are -1, -2 and -3, stored as 15, 14 and 13. If
        // several shifts are given, the last one counts.
        uint32_t modifiers = 0, shift = 0;
        for (; next < parts.size(); ++next)
        {
            const std::string& part = parts[next];
            if (part == "sat")
                modifiers |= kSaturate;
            else if (part == "pp")
                modifiers |= kPartialPrecision;
            else if (part == "centroid")
                modifiers |= kCentroid;
            else if (part == "x2")
                shift = 1;
            else if (part == "x4")
                shift = 2;
            else if (part == "x8")
                shift = 3;
            else if (part == "d2")
                shift = 15;
            else if (part == "d4")
                shift = 14;
            else if (part == "d8")
                shift = 13;
            else
            {
                Error("unknown instruction modifier '_" + part + "' on '" + lower + "'");
                return;
            }
        }
        const InstructionInfo* info = FindInstruction(name.c_str(), int(name.size()));
        // "ifc" and "breakc" are names of the instruction table, not of the assembly language.
        // Written out directly they arrive here with control 0 and are refused.
        if (info == nullptr || info->opcode == kOp_dcl || (name == "ifc" && control == 0) || (name == "breakc" && control == 0))
        {
            Error("unknown instruction '" + lower + "'");
            return;
        }
        const uint32_t opcode = info->opcode;
        // Definitions leave here, before the model check and the instruction counter.
        if (opcode == kOp_def || opcode == kOp_defi || opcode == kOp_defb)
        {
            ParseDefinition(opcode, opcode == kOp_def ? kConst : opcode == kOp_defi ? kConstInt : kConstBool);
            return;
        }
        // Saturation, precision and shift are stored in the destination token, so an instruction
        // without a destination has no place for them.
        if ((modifiers != 0 || shift != 0) && info->destinations == 0)
        {
            Error("'" + lower + "' takes no modifiers");
            return;
        }
        if (!CheckModel(opcode))
            return;
        std::vector<uint32_t> operands;
        // Before model 3, sincos takes two more constant operands after its source, so the table's
        // count is replaced.
        int sources = info->sources;
        if (opcode == kOp_sincos && m_Major < 3)
            sources = 3;
        if (info->destinations > 0)
        {
            if (!ParseDestination(modifiers, shift, operands, opcode == kOp_texkill))
                return;
            // The format puts the predicate between the destination, including its address token,
            // and the first source. Emit counts these tokens in the length.
            if (predicated)
                operands.insert(operands.end(), predicate.begin(), predicate.end());
        }
        else if (predicated)
        {
            Error("'" + lower + "' cannot be predicated");
            return;
        }
        for (int i = 0; i < sources; ++i)
        {
            // No comma comes before the very first operand, so "if_gt r0.x, r1.x" expects one
            // comma and "add r0, r1, r2" two.
            if ((i > 0 || info->destinations > 0) && !ExpectComma())
                return;
            if (!ParseSource(operands))
                return;
        }
        if (!FinishLine())
            return;
        // Run after the other parsing checks because it changes m_Nesting: a line refused for its
        // operands or trailing text must not open or close a block.
        if (!TrackNesting(opcode))
            return;
        Emit(opcode, control, predicated, operands);
        if (opcode != kOp_label && opcode != kOp_nop)
            ++m_InstructionCount;
    }

    // Reports an instruction that the current shader kind or version does not have. Opcodes not
    // listed in the switch are accepted in every model.
    bool CheckModel(uint32_t opcode)
    {
        bool ok = true;
        switch (opcode)
        {
        case kOp_texkill:
        case kOp_dsx:
        case kOp_dsy:
        case kOp_cmp:
        case kOp_cnd:
        case kOp_dp2add:
        case kOp_texldd: ok = m_Pixel; break;
        case kOp_texld: ok = m_Pixel; break;
        case kOp_mova:
        case kOp_exp:
        case kOp_log:
        case kOp_lit:
        case kOp_dst:
        case kOp_expp:
        case kOp_logp:
        // exp and log are the two of this group that pixel shaders have too.
        case kOp_sgn: ok = !m_Pixel || opcode == kOp_exp || opcode == kOp_log; break;
        case kOp_texldl: ok = m_Major >= 3; break;
        case kOp_loop:
        case kOp_endloop:
        case kOp_rep:
        case kOp_endrep:
        case kOp_if:
        case kOp_ifc:
        case kOp_else:
        case kOp_endif:
        case kOp_break:
        case kOp_breakc:
        case kOp_breakp:
        case kOp_call:
        case kOp_callnz:
        case kOp_label:
        case kOp_ret:
        case kOp_setp:
            // Pixel shaders 2.0 have no flow control; 2.x and up do.
            ok = !m_Pixel || m_Major >= 3 || Minor() > 0 || opcode == kOp_ret;
            break;
        default: break;
        }
        if (!ok)
            Error(std::string("instruction '") + FindInstruction(opcode)->name + "' does not exist in this shader model");
        return ok;
    }
    // Reads the minor version back from the low byte of the version token. That token stays first
    // in m_Tokens, as Run's rollback cuts back only to the length it had after the version line.
    int Minor() const { return m_Tokens.empty() ? 0 : int(m_Tokens[0] & 0xFF); }

    // Keeps m_Nesting as a stack of open blocks, each stored as its opening opcode. Openers push,
    // closers must match the top and pop it, and other instructions leave it unchanged.
    bool TrackNesting(uint32_t opcode)
    {
        switch (opcode)
        {
        case kOp_if:
        case kOp_ifc:
        case kOp_loop:
        case kOp_rep:
            if (m_Nesting.size() >= kMaxNesting)
            {
                Error("flow control nested too deep");
                return false;
            }
            // Both forms of if are stored as kOp_if, so else and endif need to look for one value
            // only.
            m_Nesting.push_back(opcode == kOp_ifc ? kOp_if : opcode);
            return true;
        case kOp_else:
            if (m_Nesting.empty() || m_Nesting.back() != kOp_if)
            {
                Error("else without if");
                return false;
            }
            // The block stays open after else, as the same endif closes it.
            return true;
        case kOp_endif:
        case kOp_endloop:
        case kOp_endrep:
        {
            const uint32_t opener = opcode == kOp_endif ? kOp_if : opcode == kOp_endloop ? kOp_loop : kOp_rep;
            if (m_Nesting.empty() || m_Nesting.back() != opener)
            {
                Error(std::string("'") + FindInstruction(opcode)->name + "' without its opening instruction");
                return false;
            }
            m_Nesting.pop_back();
            return true;
        }
        case kOp_break:
        case kOp_breakc:
        case kOp_breakp:
            // The whole stack is searched, not just its top, because a break often stands inside
            // an if within the loop: with rep, if on the stack it is valid.
            for (uint32_t open : m_Nesting)
                if (open == kOp_loop || open == kOp_rep)
                    return true;
            Error("break outside a loop");
            return false;
        default: return true;
        }
    }

    // A view, not a copy: the caller's text must outlive the assembler.
    std::string_view m_Source;
    bool m_Validate;
    // The current line without its comment; m_Position is the read cursor within it and is reset
    // for each line.
    std::string_view m_Text;
    size_t m_Position = 0;
    int m_Line = 0;
    bool m_Pixel = false;
    int m_Major = 0;
    uint32_t m_InstructionCount = 0;
    // Openers of the blocks still open, the innermost last.
    std::vector<uint32_t> m_Nesting;
    // The stream built so far, with the version token at index 0.
    std::vector<uint32_t> m_Tokens;
    std::string m_Errors;
};

// Copies the data into a new buffer and hands the caller its one reference.
HRESULT MakeBuffer(const void* data, size_t size, ID3DXBuffer** out)
{
    Buffer* buffer = new Buffer(DWORD(size));
    // Skipped for size 0, where GetBufferPointer returns null.
    if (size > 0)
        std::memcpy(buffer->GetBufferPointer(), data, size);
    *out = buffer;
    return S_OK;
}
} // namespace
} // namespace d3d9shader

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) noexcept
{
    // The new object starts with a count of 1, which belongs to the caller, who must Release it.
    if (buffer == nullptr)
        return D3DERR_INVALIDCALL;
    *buffer = new d3d9shader::Buffer(size);
    return S_OK;
}

HRESULT D3DXAssembleShader(const char* source, UINT sourceLength, const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                           ID3DXBuffer** shader, ID3DXBuffer** errors) noexcept
{
    // Both outputs are cleared before any check, so a caller can test them after a failure without
    // having set them first.
    if (shader != nullptr)
        *shader = nullptr;
    if (errors != nullptr)
        *errors = nullptr;
    // The shader output is required, the error output optional. A define list whose first entry
    // has a null Name is empty, and so is accepted.
    if (source == nullptr || shader == nullptr || include != nullptr || (defines != nullptr && defines[0].Name != nullptr))
        return D3DERR_INVALIDCALL;
    // Every failure past the argument check ends here: it returns E_FAIL and, if asked for, the
    // message. The extra byte copies the terminating NUL, so the buffer can be read as a C string
    // and its size includes that byte.
    auto fail = [&](const std::string& text) {
        if (errors != nullptr)
            d3d9shader::MakeBuffer(text.c_str(), text.size() + 1, errors);
        return E_FAIL;
    };
    // Tested before the text is scanned, so the work below is bounded by the limit.
    if (sourceLength > d3d9shader::kMaxSourceLength)
        return fail("(1): error: shader text longer than 1 MiB\n");
    // The text ends at its length or its first NUL.
    const std::string_view text(source, strnlen(source, sourceLength));
    // The assembler keeps a view of text, which points into the caller's source; both last until
    // this call returns.
    d3d9shader::Assembler assembler(text, (flags & D3DXSHADER_SKIPVALIDATION) == 0);
    if (!assembler.Run())
        return fail(assembler.Errors());
    const std::vector<uint32_t>& tokens = assembler.Tokens();
    // The size is in bytes, four for each token. The tokens are copied, so the buffer does not
    // depend on the assembler, which is destroyed on return.
    return d3d9shader::MakeBuffer(tokens.data(), tokens.size() * sizeof(uint32_t), shader);
}
