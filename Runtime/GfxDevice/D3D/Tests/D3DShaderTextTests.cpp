// The sub-program texts of both Direct3D devices: the profiles and where
// their data starts, the root-signature header, the characters between
// letter pairs, damaged texts (each held in memory of exactly its length
// and NUL, so a read past it is caught under the address sanitizer), and
// the partial-precision stripping of feature-level-9 bytecode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3DShaderText.h"
#include "Runtime/GfxDevice/D3D/DXBCContainer.h"
#include "Runtime/GfxDevice/D3D/Tests/DXBCReference.h"

namespace
{
// A text in memory of exactly its characters and the NUL.
class ExactText
{
public:
    explicit ExactText(const std::string& text) : m_Chars(text.begin(), text.end()) { m_Chars.push_back('\0'); }
    const char* c_str() const { return m_Chars.data(); }

private:
    std::vector<char> m_Chars;
};

// Writes bytes as the texts hold them, high nibble first: 0xAB becomes "kl", since 10 is 'k' and
// 11 is 'l'.
std::string Letters(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (uint8_t b : bytes)
    {
        text += char('a' + (b >> 4));
        text += char('a' + (b & 15));
    }
    return text;
}

// The letter pairs of text[start...], one pair after the other.
std::vector<uint8_t> PairsFrom(const std::string& text, size_t start)
{
    std::vector<uint8_t> bytes;
    // Stops when no second character is left, so a lone letter at the end gives no byte.
    for (size_t i = start; i + 1 < text.size(); ++i)
        if (uint8_t(text[i]) >= 'a' && uint8_t(text[i]) < 128)
        {
            // The second character is taken as it is, even below 'a': 'b' and a space give 16 - 65
            // = -49, which is stored as 0xCF.
            bytes.push_back(uint8_t(((text[i] - 'a') << 4) + (text[i + 1] - 'a')));
            ++i;
        }
    return bytes;
}

std::vector<uint8_t> Vector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Runs the Direct3D 11 decoder on an exactly sized copy of the text. The kind is handed back only
// where a test asks for it, and stripping is off unless requested.
std::vector<uint8_t> Decode11(const std::string& text, bool level10, int* kind = nullptr, bool strip = false)
{
    dynamic_array<uint8_t> bytes;
    const ExactText exact(text);
    const int k = DecodeD3DShaderText(exact.c_str(), level10, strip, bytes);
    if (kind != nullptr)
        *kind = k;
    return Vector(bytes);
}

// The bytes cover zero, the high bit and nibbles 0 and 15 in both places; a zero byte is "aa" in
// the text, so it cannot end it.
const std::vector<uint8_t> kPayload = {0x00, 0x12, 0xAB, 0xFF, 0x7F, 0x80, 0x0F, 0xF0};
} // namespace

TEST(D3DShaderText, EachProfileGivesItsKindAndTheDataStartAtBothFeatureLevels)
{
    struct Case
    {
        const char* profile; // with the stage letter
        bool level10;
        int kind;
        size_t start; // where decoding starts
    };
    // A recognised profile starts the data one past its separator: "vs_4_0" has 6 characters, so
    // 7, and "vs_4_0_level_9_1" has 16, so 17. An unrecognised one gives kind 0 and starts at 1,
    // which turns the profile's own letters into data. Kind 0 is also the result for level 9_1, so
    // the start tells the two apart.
    const Case cases[] = {
        {"vs_dx11", true, 4, 8},
        {"vs_4_0", true, 4, 7},
        {"ps_5_0", true, 6, 7},
        {"gs_4_0_level_9_1", true, 4, 7}, // the fixed-length "s_4_0" matches first
        {"vs_3_0", true, 0, 1},
        {"vs_4_0_level_9_1", false, 0, 17},
        {"ps_4_0_level_9_3", false, 2, 17},
        {"vs_4_0", false, 0, 1},
        {"vs_dx11", false, 0, 1},
        {"vs_5_0", false, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.profile) + (c.level10 ? " on 10.0" : " on 9.x"));
        // The separator is a letter: read as data, it would shift every pair.
        const std::string text = std::string(c.profile) + "k" + Letters(kPayload);
        int kind = -1;
        const std::vector<uint8_t> bytes = Decode11(text, c.level10, &kind);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(bytes, PairsFrom(text, c.start));
        // True only where the whole profile was matched; then nothing but the payload is decoded.
        // "gs_4_0_level_9_1" on 10.0 fails it, as 7 is not 17.
        if (c.start == strlen(c.profile) + 1)
        {
            EXPECT_EQ(bytes, kPayload);
        }
    }
    // Unrecognised, from the second character: "ab" + "cd" are 0x01 and 0x23.
    EXPECT_EQ(Decode11("vabcd", true), (std::vector<uint8_t>{0x01, 0x23}));
    // The underscores, digits and space lie below 'a' and are skipped, so the first pair is "ab".
    EXPECT_EQ(Decode11("v_6_0 abcd", false), (std::vector<uint8_t>{0x01, 0x23}));
}

TEST(D3DShaderText, TheRootSignatureHeaderIsSkippedByTheDirect3D11Decoder)
{
    for (const char* profile : {"vs_4_0", "ps_5_0", "cs_dx11"})
    {
        SCOPED_TRACE(profile);
        EXPECT_EQ(Decode11(std::string(profile) + " root12:dcbapoaa " + Letters(kPayload), true), kPayload);
        // Without it the same letters are data.
        EXPECT_EQ(Decode11(std::string(profile) + " dcbapoaa " + Letters(kPayload), true).size(), kPayload.size() + 4);
    }
}

TEST(D3DShaderText, CharactersBelowLowerCaseAAreSkippedBetweenPairs)
{
    const std::string pairs = Letters(kPayload);
    std::string filled = "vs_4_0 ";
    // All of these are below 'a' or above 127; the backquote is the last character before 'a'.
    const std::string filler[] = {" ", "\n", "0123456789", "ABCZ", "\t\r", "\x80\xC3\xFF", "_`!@"};
    // Filler goes before a pair, never inside one, where it would be taken as the second half.
    // Eight pairs over seven fillers use each at least once.
    for (size_t i = 0; i < pairs.size(); i += 2)
        filled += filler[i / 2 % std::size(filler)] + pairs.substr(i, 2);
    filled += "\xFE\n";
    EXPECT_EQ(Decode11(filled, true), kPayload);
    // One filler character anywhere in a long run of pairs, between two
    // pairs or inside one.
    std::vector<uint8_t> longPayload;
    for (int i = 0; i < 150; ++i)
        longPayload.push_back(uint8_t(i * 37 + 11));
    const std::string run = Letters(longPayload);
    // 'q' is not filler: between two pairs it starts a pair of its own and shifts the letters
    // after it.
    for (const char* one : {" ", "\xC3", "Z", "q"})
        for (size_t at = 0; at <= run.size(); ++at)
        {
            // Position 0 is before the run and 300 after it; even positions lie between pairs and
            // odd ones inside.
            const std::string text = "vs_4_0 " + run.substr(0, at) + one + run.substr(at);
            ASSERT_EQ(Decode11(text, true), PairsFrom(text, 7)) << "'" << one << "' at " << at;
            // Only a skipped character between two pairs leaves the payload whole. Inside a pair
            // it becomes the second half, and the letter it displaced begins the next pair.
            if (one[0] != 'q' && at % 2 == 0)
            {
                ASSERT_EQ(Decode11(text, true), longPayload) << "'" << one << "' at " << at;
            }
        }
    // A pair is a letter and the character after it, whatever that is.
    EXPECT_EQ(Decode11("vs_4_0 b cd", true), (std::vector<uint8_t>{uint8_t((1 << 4) + (' ' - 'a')), 0x23}));
}

TEST(D3DShaderText, DamagedTextsDecodeWhatTheyHoldAndNoMore)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool level10;
        std::vector<uint8_t> bytes;
    };
    // Several rows put the usual start beyond the NUL: "vs_4_0" has its NUL at 6 while data would
    // start at 7, and the empty text has it at 0 while an unrecognised text starts at 1. A cut
    // root header gives no bytes at all, so neither "root" nor "ab" is read as data.
    const Case cases[] = {
        {"empty", "", true, {}},
        {"empty on 9.x", "", false, {}},
        {"stage letter only", "v", true, {}},
        {"profile only", "vs_4_0", true, {}},
        {"profile and separator", "vs_4_0 ", true, {}},
        {"level-9 profile only", "vs_4_0_level_9_3", false, {}},
        {"root header cut", "vs_5_0 root12:ab", true, {}},
        {"root header without data", "vs_5_0 root12:abcdabcd ", true, {}},
        {"odd letter at the end", "vs_4_0 abcdp", true, {0x01, 0x23}},
        {"pair cut by the end", "vs_4_0 abc", true, {0x01}},
        {"one letter", "vs_4_0 a", true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode11(c.text, c.level10), c.bytes);
    }
    dynamic_array<uint8_t> bytes;
    // A stale byte, so that the check for empty shows the null text clearing the output.
    bytes.push_back(1);
    EXPECT_EQ(DecodeD3DShaderText(nullptr, true, true, bytes), 0);
    EXPECT_TRUE(bytes.empty());
}

namespace
{
struct Decoded12
{
    bool ok = false;
    int kind = -1;
    std::vector<uint8_t> bytes;
    D3DBindingCounts counts;
};

Decoded12 Decode12(const std::string& text)
{
    Decoded12 out;
    dynamic_array<uint8_t> bytes;
    bytes.push_back(9); // replaced whatever the result
    // A stale count in the output: the failing rows expect 0, so the decoder must reset the counts
    // even when it returns false.
    out.counts.srvs = 99;
    const ExactText exact(text);
    out.ok = DecodeD3D12ShaderText(exact.c_str(), out.kind, bytes, out.counts);
    out.bytes = Vector(bytes);
    return out;
}

std::vector<int> Counts(const D3DBindingCounts& c) { return {c.srvs, c.cbvs, c.samplers, c.uavs}; }
} // namespace

TEST(D3D12ShaderText, EveryProfileIsRecognisedWithItsHeaderAtAnyFeatureLevel)
{
    struct Case
    {
        const char* profile;
        int kind;
    };
    // The level-9 profiles come first: "s_4_0" alone would match them too.
    const Case cases[] = {
        {"vs_4_0_level_9_1", 0}, {"ps_4_0_level_9_3", 2}, {"vs_dx11", 4}, {"gs_4_0", 4}, {"cs_5_0", 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.profile);
        // Letter separators: read as data or counts, they would shift them.
        const Decoded12 d = Decode12(std::string(c.profile) + "kroot12:adacabaeo" + Letters(kPayload));
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.kind, c.kind);
        // The 'k' before the header and the 'o' after the counts are stepped over by position,
        // though both are letters; "adacabae" between them is 3, 2, 1, 4.
        EXPECT_EQ(Counts(d.counts), (std::vector<int>{3, 2, 1, 4}));
        EXPECT_EQ(d.bytes, kPayload);
    }
}

TEST(D3D12ShaderText, CountsAreLetterPairsHighNibbleFirst)
{
    EXPECT_EQ(Counts(Decode12("vs_5_0 root12:adacaaaa ").counts), (std::vector<int>{3, 2, 0, 0}));
    // "da" is 3 * 16 = 48, where "ad" would be 3.
    EXPECT_EQ(Counts(Decode12("vs_5_0 root12:daaaaaaa ").counts), (std::vector<int>{48, 0, 0, 0}));
    EXPECT_EQ(Counts(Decode12("vs_5_0 root12:ppappaap ").counts), (std::vector<int>{255, 15, 240, 15}));
}

TEST(D3D12ShaderText, UnknownProfilesAndMissingOrCutHeadersDecodeNothing)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool ok;
        int kind;
        std::vector<int> counts;
    };
    const std::string data = Letters(kPayload);
    // The kind comes from the profile alone, so it is set even when the header fails: 6 for model
    // 5 without a header, 0 for an unknown profile. Counts are all or nothing: "adacaba" holds
    // three whole pairs and still gives four zeros. Eight count letters are enough for success,
    // with or without a separator and data after them.
    const Case cases[] = {
        {"unknown profile", "vs_3_0 root12:adacabae " + data, false, 0, {0, 0, 0, 0}},
        {"no stage letter", "s_5_0 root12:adacabae " + data, false, 0, {0, 0, 0, 0}},
        {"no root header", "vs_5_0 " + data, false, 6, {0, 0, 0, 0}},
        {"no separator before the header", "vs_5_0root12:adacabae " + data, false, 6, {0, 0, 0, 0}},
        {"empty", "", false, 0, {0, 0, 0, 0}},
        {"profile only", "vs_4_0", false, 4, {0, 0, 0, 0}},
        {"separator only", "vs_4_0 ", false, 4, {0, 0, 0, 0}},
        {"tag cut", "vs_4_0 root1", false, 4, {0, 0, 0, 0}},
        {"counts cut", "ps_5_0 root12:adacaba", false, 6, {0, 0, 0, 0}},
        {"counts without data", "ps_5_0 root12:adacabae", true, 6, {3, 2, 1, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Decoded12 d = Decode12(c.text);
        EXPECT_EQ(d.ok, c.ok);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(Counts(d.counts), c.counts);
        EXPECT_EQ(d.bytes, std::vector<uint8_t>{});
    }
    // The data follows the same rules as the Direct3D 11 decoder's.
    EXPECT_EQ(Decode12("vs_5_0 root12:aaaaaaaa ab\n\x90 cdp").bytes, (std::vector<uint8_t>{0x01, 0x23}));
}

namespace
{
// The partial-precision flag of a destination operand, 0x00200000.
constexpr uint32_t kBit = 1u << 21;
constexpr uint32_t kAon9 = MakeDXBCFourCC('A', 'o', 'n', '9');
// A neighbour whose tag has the partial-precision bit set, so that a write
// past the "Aon9" chunk shows in its tag.
constexpr uint32_t kNext = MakeDXBCFourCC('N', 'e', 'x', 't');
// The third letter fills bits 16 to 23, and 'x' is 0x78, which has the 0x20 that lands on bit 21.
static_assert((kNext & kBit) != 0);

// Puts the number of operand words in the top byte: opcode 31 with 2 operands is 0x0200001F. The
// token itself is not counted.
uint32_t Instruction(uint32_t opcode, uint32_t length) { return opcode | length << 24; }

// A container whose "Aon9" chunk holds `header` words (the walk's start in
// word 3) then the program; a chunk follows it whose words all have the bit.
std::vector<uint8_t> Aon9Container(const std::vector<uint32_t>& words, size_t trailingBytes = 0)
{
    std::vector<uint32_t> aon9(2 + words.size());
    aon9[0] = kAon9;
    // A chunk may end inside a word: 4 words less 3 trailing bytes give a size of 13. The vector
    // keeps the whole words.
    aon9[1] = uint32_t(words.size() * 4 - trailingBytes);
    std::copy(words.begin(), words.end(), aon9.begin() + 2);
    const std::vector<uint32_t> next = {kNext, 8, kBit | 5, kBit | 6};
    // The order matters: the program's chunk comes first, so its data offset is fixed and an
    // overrun lands on the neighbour.
    const DXBCChunkHeader* chunks[] = {reinterpret_cast<const DXBCChunkHeader*>(aon9.data()),
                                       reinterpret_cast<const DXBCChunkHeader*>(next.data())};
    dynamic_array<uint8_t> out;
    BuildDXBCContainerIntoArray(chunks, 2, out);
    return Vector(out);
}

struct Stripped
{
    bool cleared;
    std::vector<uint8_t> bytes;
};

Stripped Strip(const std::vector<uint8_t>& container)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(container.begin(), container.end());
    const bool cleared = RemovePartialPrecision(bytes);
    return {cleared, Vector(bytes)};
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

bool ChecksumValid(const std::vector<uint8_t>& c)
{
    // The sum sits in bytes 4 to 19 and covers what follows from byte 20, so the container must
    // have at least 20 bytes. It is compared with the reference implementation.
    return std::vector<uint8_t>(c.begin() + 4, c.begin() + 20) == dxbc_reference::Checksum(c.data() + 20, c.size() - 20);
}

// Where the "Aon9" chunk's data starts in the container.
constexpr size_t kAon9Data = 32 + 2 * 4 + 8;
} // namespace

TEST(RemovePartialPrecision, ClearsTheFlagOfTheOperandEachOpcodeWrites)
{
    // Header words: anything, anything, anything, the start (4 + 12 = word 4).
    const std::vector<uint32_t> words = {
        0,
        0,
        0,
        12,
        Instruction(31, 2),
        kBit | 1,
        kBit | 2, // declaration: the second operand (words 5, 6)
        Instruction(1, 3),
        kBit | 3,
        kBit | 4,
        kBit, // others: the first operand (words 8, 9, 10)
        Instruction(26, 2),
        kBit,
        kBit, // skipped (words 12, 13)
        Instruction(27, 2),
        kBit,
        kBit, // skipped
        Instruction(41, 2),
        kBit,
        kBit, // and the rest of the list
        Instruction(45, 2),
        kBit,
        kBit,
        Instruction(47, 2),
        kBit,
        kBit,
        Instruction(48, 2),
        kBit,
        kBit,
        Instruction(81, 2),
        kBit,
        kBit,
        Instruction(96, 2),
        kBit,
        kBit,
        Instruction(31, 3),
        kBit,
        kBit,
        kBit, // a declaration of another length: the first operand
        Instruction(2, 1),
        kBit, // a single operand is left alone
        Instruction(0x10002, 2),
        kBit,
        kBit, // the opcode is the low 16 bits
    };
    const std::vector<uint8_t> container = Aon9Container(words);
    const Stripped s = Strip(container);
    EXPECT_TRUE(s.cleared);
    std::vector<uint32_t> expected = words;
    // Word 6 is the declaration's second operand, 8 and 36 are first operands, and 42 follows a
    // token whose low 16 bits are opcode 2. Word 40 keeps its flag as the only operand of its
    // instruction.
    for (size_t w : {6, 8, 36, 42})
        expected[w] &= ~kBit;
    std::vector<uint32_t> actual(words.size());
    for (size_t w = 0; w < words.size(); ++w)
        actual[w] = Word(s.bytes, kAon9Data + 4 * w);
    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(ChecksumValid(s.bytes));
    // A cleared flag changes the hashed bytes, so the old sum cannot be kept.
    EXPECT_NE(std::vector<uint8_t>(s.bytes.begin() + 4, s.bytes.begin() + 20),
              std::vector<uint8_t>(container.begin() + 4, container.begin() + 20));

    // Nothing left to clear: no change, and false.
    const Stripped again = Strip(s.bytes);
    EXPECT_FALSE(again.cleared);
    EXPECT_EQ(again.bytes, s.bytes);
}

TEST(RemovePartialPrecision, LeavesContainersWithoutAProgramAlone)
{
    // The flagged words sit in an "SHDR" chunk, which the stripping must not touch.
    const std::vector<uint32_t> code = {MakeDXBCFourCC('S', 'H', 'D', 'R'), 12, Instruction(1, 2), kBit, kBit};
    const DXBCChunkHeader* chunks[] = {reinterpret_cast<const DXBCChunkHeader*>(code.data())};
    dynamic_array<uint8_t> built;
    BuildDXBCContainerIntoArray(chunks, 1, built);
    std::vector<uint8_t> notAContainer = Vector(built);
    notAContainer[0] = 'X';
    struct Case
    {
        const char* name;
        std::vector<uint8_t> container;
    };
    // The walk's start is the word at bytes 12 to 15 of the chunk, so 16 bytes are needed to read
    // it. Sizes 12, 13 and 15 fall short by 4, 3 and 1.
    const Case cases[] = {
        {"no Aon9 chunk", Vector(built)},
        {"not a container", notAContainer},
        {"12 data bytes", Aon9Container({Instruction(1, 2), kBit, kBit})},
        {"13 data bytes", Aon9Container({Instruction(1, 2), kBit, kBit, 0}, 3)},
        {"15 data bytes", Aon9Container({Instruction(1, 2), kBit, kBit, 0}, 1)},
        {"empty", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Stripped s = Strip(c.container);
        EXPECT_FALSE(s.cleared);
        EXPECT_EQ(s.bytes, c.container);
    }
}

TEST(RemovePartialPrecision, TheWalkStaysInsideTheChunk)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        size_t trailingBytes;
    };
    // The start is relative to byte 4. 12 leads to byte 16, the fifth word; with 5 words the
    // operand would be at 20, the neighbour's tag. 16 leads to 20, the end itself, and 24 to 28,
    // past the neighbour's header. 0xFFFFFFFC + 4 wraps to 0 in 32 bits and would seem to lie
    // inside. A length of 15 would put the next token at 16 + 4 + 60 = 80.
    const Case cases[] = {
        {"operand past the end", {0, 0, 0, 12, Instruction(1, 2)}, 0},
        {"declaration's second operand past the end", {0, 0, 0, 12, Instruction(31, 2), kBit}, 0},
        {"token cut by the end", {0, 0, 0, 12, Instruction(0, 0), Instruction(1, 2)}, 2},
        {"start at the end", {0, 0, 0, 16, Instruction(1, 2)}, 0},
        {"start in the next chunk", {0, 0, 0, 24, Instruction(1, 2)}, 0},
        {"start near 4 GB", {0, 0, 0, 0xFFFFFFFCu, Instruction(1, 2)}, 0},
        {"length past the end", {0, 0, 0, 12, Instruction(0, 15), Instruction(1, 2)}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> container = Aon9Container(c.words, c.trailingBytes);
        const Stripped s = Strip(container);
        EXPECT_FALSE(s.cleared);
        // The whole container is compared, so a write into the neighbour fails here as well.
        EXPECT_EQ(s.bytes, container);
    }
}

TEST(RemovePartialPrecision, RunsForLevel9KindsWhenTheDeviceAsks)
{
    const std::vector<uint8_t> container = Aon9Container({0, 0, 0, 12, Instruction(1, 2), kBit, kBit});
    const Stripped once = Strip(container);
    // If nothing were cleared, both expectations below would be the same bytes and the rows would
    // prove nothing.
    ASSERT_TRUE(once.cleared);
    const std::vector<uint8_t>& stripped = once.bytes;
    struct Case
    {
        const char* profile;
        bool level10;
        bool strip;
        bool stripped;
    };
    // Both the request and a level-9 kind are needed: kinds 0 and 2 are stripped when asked, while
    // 4 and 6 keep the flag even when asked.
    const Case cases[] = {
        {"vs_4_0_level_9_1", false, true, true}, {"ps_4_0_level_9_3", false, true, true}, {"vs_4_0_level_9_1", false, false, false},
        {"vs_4_0", true, true, false},           {"ps_5_0", true, true, false},           {"vs_dx11", true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.profile) + (c.strip ? " with" : " without") + " the flag");
        const std::vector<uint8_t> bytes = Decode11(std::string(c.profile) + " " + Letters(container), c.level10, nullptr, c.strip);
        EXPECT_EQ(bytes, c.stripped ? stripped : container);
    }
}
