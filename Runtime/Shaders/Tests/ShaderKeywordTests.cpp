// The keyword map (built-in indices, first-come numbering, the limit of 128)
// and the conversions between sets, names and keyword texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Keyword texts are turned into indices by a map shared by the whole process, indices into bits of
// a 128-bit set, and sets back into sorted text; the tests follow that path in both directions.
// The map grows whenever an unknown text is asked for, so every number above 30 depends on the
// order of the calls before it. That is why the fixture resets the map on both sides of a test:
// expected indices start from the 31 built-ins, and nothing made here shifts the numbers
// elsewhere.
class ShaderKeywordTest : public ::testing::Test
{
protected:
    void SetUp() override { ShaderTest::ResetShaderKeywords(); }
    void TearDown() override { ShaderTest::ResetShaderKeywords(); }
};

// Gives the indices in ascending order, so expected lists have to be written that way too.
std::vector<int> EnabledBits(const ShaderKeywordSet& set)
{
    std::vector<int> bits;
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (set.IsEnabled(i))
            bits.push_back(i);
    return bits;
}

std::string ToString(const ShaderKeywordSet& set)
{
    VelkaStr text;
    ShaderKeywordSetToString(set, text);
    return std::string(text.c_str());
}
} // namespace

TEST_F(ShaderKeywordTest, BuiltinsHoldTheirIndicesAndNewTextsCountOnFrom31)
{
    EXPECT_EQ(ShaderKeywordMap::Count(), 31);
    const struct
    {
        const char* keyword;
        int index;
    } cases[] = {
        {"SPOT", 0},        {"SHADOWS_DEPTH", 6}, {"SHADOWS_SCREEN", 7},      {"SHADOWS_CUBE", 8},
        {"FOG_EXP2", 22},   {"_EMISSION", 23},    {"LOD_FADE_CROSSFADE", 30}, {"fog_exp2", 31}, // case matters: a new keyword
        {"MY_KEYWORD", 32}, {"FOG_EXP2", 22},     {"fog_exp2", 31},
    };
    // The rows must run in order: fog_exp2 is the first new text and takes 31, MY_KEYWORD takes
    // 32, and the last two rows ask again and get the numbers already given.
    for (const auto& c : cases)
        EXPECT_EQ(ShaderKeywordMap::GetOrCreateIndex(c.keyword), c.index) << c.keyword;
    EXPECT_STREQ(ShaderKeywordMap::GetName(22), "FOG_EXP2");
    EXPECT_STREQ(ShaderKeywordMap::GetName(32), "MY_KEYWORD");
    // Indices 0 to 32 are taken by now, so 33 is the first free one. The answer is an empty string
    // and not null, as it is for a negative index.
    EXPECT_STREQ(ShaderKeywordMap::GetName(33), "") << "no keyword has it yet";
    EXPECT_STREQ(ShaderKeywordMap::GetName(-1), "");
}

TEST_F(ShaderKeywordTest, SetBitsLiveInWordsOfThirtyTwoAndCount)
{
    ShaderKeywordSet set;
    EXPECT_TRUE(set.IsEmpty());
    for (int i : {0, 31, 32, 95, 127})
        set.Enable(i);
    // An index splits into word index / 32 and bit index % 32: 0 and 31 give 0x1 + 0x80000000 in
    // word 0, 32 is bit 0 of word 1, 95 = 2 * 32 + 31 and 127 = 3 * 32 + 31.
    EXPECT_EQ(set.words[0], 0x80000001u);
    EXPECT_EQ(set.words[1], 0x00000001u);
    EXPECT_EQ(set.words[2], 0x80000000u);
    EXPECT_EQ(set.words[3], 0x80000000u);
    EXPECT_EQ(set.Count(), 5);
    set.Disable(31);
    set.Disable(30); // not set: no change
    EXPECT_EQ(set.words[0], 0x00000001u);
    EXPECT_EQ(set.Count(), 4);
    ShaderKeywordSet other = set;
    EXPECT_EQ(other, set);
    // Bit 64 lies in word 2, so a comparison that stopped at the first words would still call the
    // sets equal.
    other.Enable(64);
    EXPECT_NE(other, set);
}

TEST_F(ShaderKeywordTest, KeywordTextsParseAtSpacesAndPrintInByteOrder)
{
    // After the reset these become 31 and 32, and the expected bits below are built from them.
    const int a = ShaderKeywordMap::GetOrCreateIndex("A");
    const int b = ShaderKeywordMap::GetOrCreateIndex("B");
    const struct
    {
        const char* text;
        std::vector<int> bits;
        const char* printed;
    } cases[] = {
        {"  B  A ", {a, b}, "A B"},
        {"", {}, ""},
        {"   ", {}, ""},
        {"DIRECTIONAL FOG_EXP2 _EMISSION", {1, 22, 23}, "DIRECTIONAL FOG_EXP2 _EMISSION"},
        {"_EMISSION FOG_EXP2 DIRECTIONAL", {1, 22, 23}, "DIRECTIONAL FOG_EXP2 _EMISSION"}, // upper case sorts before '_'
        {"A A", {a}, "A"},
    };
    for (const auto& c : cases)
    {
        ShaderKeywordSet set;
        set.Enable(100); // parsing clears first
        ParseShaderKeywordString(c.text, set);
        EXPECT_EQ(EnabledBits(set), c.bits) << "'" << c.text << "'";
        EXPECT_EQ(ToString(set), c.printed) << "'" << c.text << "'";
    }

    // A text longer than the stack buffer goes through the temporary allocator.
    std::string longText(3000, ' ');
    // The keyword stands at the very end, so a text cut to the buffer's size would leave the set
    // empty.
    longText += "SPOT";
    ShaderKeywordSet set;
    ParseShaderKeywordString(longText.c_str(), set);
    EXPECT_EQ(EnabledBits(set), std::vector<int>{0});

    std::vector<VelkaStr> names;
    // By index the order would be SPOT 0, _EMISSION 23, B 32. The names come back as B, SPOT,
    // _EMISSION, which shows that they are sorted by their bytes.
    ParseShaderKeywordString("_EMISSION SPOT B", set);
    GetShaderKeywordNames(set, names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "B");
    EXPECT_EQ(names[1], "SPOT");
    EXPECT_EQ(names[2], "_EMISSION");

    VelkaStr joined;
    // Joining sorts but keeps repeats, unlike a set, where the same keyword twice is one bit.
    JoinShaderKeywordNames({"_Z", "Z", "A", "Z"}, joined);
    EXPECT_EQ(joined, "A Z Z _Z");
    // The string still holds the previous result, so an empty list has to clear it.
    JoinShaderKeywordNames({}, joined);
    EXPECT_EQ(joined, "");
}

TEST_F(ShaderKeywordTest, TheKeywordPastTheLimitActsAs127AndIsReportedOnce)
{
    // Adds 97 keywords, K31 to K127, which fills the map exactly.
    for (int i = 31; i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(ShaderKeywordMap::GetOrCreateIndex(("K" + std::to_string(i)).c_str()), i);
    ASSERT_EQ(ShaderKeywordMap::Count(), 128);

    LogCapture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ShaderKeywordMap::GetOrCreateIndex("ONE_TOO_MANY"), 127);
    EXPECT_EQ(ShaderKeywordMap::Count(), 128) << "not added";
    // Index 127 still belongs to K127, so the keyword that found no room shares its bit without
    // taking its name.
    EXPECT_STREQ(ShaderKeywordMap::GetName(127), "K127");

    std::string expected = "Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                           "You will have to delete some shaders or make them use less keywords.\n"
                           "Keywords used in project now:";
    // Every known keyword in map (byte) order, each after one space.
    std::vector<std::string> known;
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        known.push_back(ShaderKeywordMap::GetName(i));
    // Sorting puts K100 before K31, the byte order of the map and not the order of the indices.
    std::sort(known.begin(), known.end());
    for (const std::string& k : known)
        expected += " " + k;
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], expected);

    ShaderKeywordSet set;
    ParseShaderKeywordString("ONE_TOO_MANY SPOT", set);
    EXPECT_EQ(EnabledBits(set), (std::vector<int>{0, 127}));
    // Parsing meets the refused keyword a fourth time and adds no second message.
    EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
}
