/*
 * Pins down the string helpers: formatting, comparison, number parsing, splitting, version
 * packing, URL escaping and name clean-up. Most tests walk a table of inputs with exact expected
 * results, so each row records one rule or edge case that callers may depend on. Engine strings
 * are turned into std::string before comparison, with their full length, so embedded zeros count
 * and failures print readable text. The tests share no state and can run in any order.
 */
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Tests/StringTestsSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A text of exactly 10239 characters comes through whole, and one of 20000 is cut to its first
// 10239 without an error.
TEST(StringUtility, FormatCutsAt10239Characters)
{
    EXPECT_EQ(stringtest::AsStdString(Format("%d-%s", 42, "x")), "42-x");
    std::string big(20000, 'q');
    VelkaStr cut = Format("%s", big.c_str());
    EXPECT_EQ(cut.size(), 10239u);
    EXPECT_EQ(stringtest::AsStdString(cut), big.substr(0, 10239));
    std::string exact(10239, 'e');
    EXPECT_EQ(stringtest::AsStdString(Format("%s", exact.c_str())), exact);
}

TEST(StringUtility, NumberText)
{
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int
    // before the minus is applied.
    EXPECT_EQ(stringtest::AsStdString(IntToString(-2147483647 - 1)), "-2147483648");
    EXPECT_EQ(stringtest::AsStdString(IntToString(0)), "0");
    struct Case
    {
        float value;
        const char* format;
        const char* expected;
    };
    // Infinities and NaN give fixed words whatever the format says; only finite values go through
    // it.
    const Case cases[] = {
        {std::numeric_limits<float>::infinity(), "%f", "Infinity"},
        {std::numeric_limits<float>::infinity(), "%.3g", "Infinity"},
        {-std::numeric_limits<float>::infinity(), "%f", "-Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "%f", "NaN"},
        {1.5f, "%.2f", "1.50"},
        {0.1f, "%.9f", "0.100000001"}, // widened from float, not rounded as a double literal
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringtest::AsStdString(FloatToString(c.value, c.format)), c.expected) << c.format;
}

TEST(StringUtility, AppendConcatJoin)
{
    EXPECT_EQ(stringtest::AsStdString(Append("ab", "cd")), "abcd");
    EXPECT_EQ(stringtest::AsStdString(Append("", "")), "");
    EXPECT_EQ(stringtest::AsStdString(Concat(VelkaStr("ab"), "c")), "abc");
    struct Case
    {
        const char* a;
        const char* sep;
        const char* b;
        const char* expected;
    };
    // The separator appears only when both sides have text, so an empty side leaves no stray
    // separator behind.
    const Case cases[] = {
        {"a", ", ", "b", "a, b"},
        {"", ", ", "b", "b"},
        {"a", ", ", "", "a"},
        {"", ", ", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringtest::AsStdString(Join(c.a, c.sep, c.b)), c.expected);
}

TEST(StringUtility, Comparisons)
{
    struct Case
    {
        const char* a;
        const char* b;
        int cmp;
        int icmp;
    };
    // The expected values are exact byte differences, not just signs. A string that ends first
    // compares as if a zero followed, so "ab" against "abc" gives 0 - 'c'. Case folding goes to
    // lower case, which can reverse an order: "Z" against "[" is 90 - 91 = -1, but folded it is
    // 122 - 91 = 31.
    const Case cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "abd", 'c' - 'd', 'c' - 'd'},
        {"ABC", "abc", 'A' - 'a', 0},
        {"ab", "abc", -'c', -'c'},
        {"\xE9", "e", 0xE9 - 'e', 0xE9 - 'e'},      // bytes compare unsigned
        {"\xC9", "\xE9", 0xC9 - 0xE9, 0xC9 - 0xE9}, // only A-Z fold
        {"[", "{", '[' - '{', '[' - '{'},
        {"Z", "[", 'Z' - '[', 'z' - '['},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StrCmp(c.a, c.b), c.cmp) << c.a << " " << c.b;
        EXPECT_EQ(StrICmp(c.a, c.b), c.icmp) << c.a << " " << c.b;
    }
    EXPECT_TRUE(BeginsWith("Assets/x", "Assets"));
    EXPECT_FALSE(BeginsWith("Assets/x", "assets"));
    EXPECT_TRUE(BeginsWith("x", ""));
    EXPECT_FALSE(BeginsWith("As", "Assets"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("Assets/x", "aSSETS"));
    EXPECT_FALSE(BeginsWithCaseInsensitive("As", "assets"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("", ""));
    EXPECT_TRUE(EndsWith("file.txt", 8, ".txt", 4));
    EXPECT_FALSE(EndsWith("file.txt", 8, ".TXT", 4));
    // A suffix longer than the text is refused. The lengths are passed in by the caller.
    EXPECT_FALSE(EndsWith("txt", 3, ".txt", 4));
    EXPECT_TRUE(EndsWith("", 0, "", 0));
}

TEST(StringUtility, IsNumber)
{
    struct Case
    {
        const char* text;
        bool number;
    };
    // A number here is an optional single sign, digits, and at most one separator, which may be a
    // point or a comma. At least one digit is required, on either side of the separator; blanks
    // and exponents are refused.
    const Case cases[] = {
        {"-1,5", true},   {"1.2.3", false}, {"+", false},   {"", false},   {"12", true},   {"+12.", true}, {".5", true},
        {"1,2.3", false}, {"1-", false},    {"--1", false}, {" 1", false}, {"1e5", false}, {".", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(StringUtility, ParsingNumbers)
{
    // Leading blanks are skipped and reading stops at the first character that is not a digit; a
    // text without a number gives 0.
    EXPECT_EQ(StringToInt("  -42xyz"), -42);
    EXPECT_EQ(StringToInt("abc"), 0);
    EXPECT_EQ(StringToInt("+7"), 7);

    struct Case
    {
        const char* text;
        float value;
        int consumed;
    };
    const Case cases[] = {
        {"1.25", 1.25f, 4}, {"-0.5)", -0.5f, 4}, {"3", 3.0f, 1}, {"2.", 2.0f, 2}, {"1e5", 1.0f, 1}, // no exponent
        {"+.75", 0.75f, 4}, {"x", 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        // Starting at -1 shows that the count is written even when nothing was read, as for "x",
        // where it must be 0.
        int consumed = -1;
        EXPECT_FLOAT_EQ(SimpleStringToFloat(c.text, &consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(SimpleStringToFloat("0.1"), 0.1f);
}

TEST(StringUtility, TrimAndSplit)
{
    EXPECT_EQ(stringtest::AsStdString(Trim("  a b \t", " \t")), "a b");
    EXPECT_EQ(stringtest::AsStdString(Trim(" \t ", " \t")), "");
    EXPECT_EQ(stringtest::AsStdString(Trim("xx", "")), "xx");

    struct Case
    {
        const char* text;
        int maxParts;
        std::vector<std::string> parts;
    };
    // Empty pieces are dropped. A limit of 2 or more makes the last part the unsplit rest, while
    // the limits 1, 0 and -1 split everything. For "a,,b,c" with limit 2, "a" is taken at the
    // first comma and the rest is ",b,c", with its leading comma kept.
    const Case cases[] = {
        {"a,b,,c,", 0, {"a", "b", "c"}},
        {",,", 0, {}},
        {"a,b,c,d", 2, {"a", "b,c,d"}},
        {"a,b,c,d", 3, {"a", "b", "c,d"}},
        {"a,,b,c", 2, {"a", ",b,c"}}, // the rest starts right after the separator used
        {"a,b", -1, {"a", "b"}},
        {"a,b", 1, {"a", "b"}},
        {"a,", 2, {"a"}},
    };
    for (const Case& c : cases)
    {
        // An element already in the vector shows that Split adds to it and does not clear it, so
        // the comparison starts at index 1.
        std::vector<VelkaStr> parts{VelkaStr("kept")};
        Split(c.text, ',', c.maxParts, parts);
        std::vector<std::string> got;
        for (size_t i = 1; i < parts.size(); ++i)
            got.push_back(stringtest::AsStdString(parts[i]));
        EXPECT_EQ(stringtest::AsStdString(parts[0]), "kept"); // appends
        EXPECT_EQ(got, c.parts) << c.text << " " << c.maxParts;
    }
    // The length of 7 covers only "/a//b/c", and the empty pieces from the leading and doubled
    // slashes vanish.
    std::vector<VelkaStr> path = SplitPath("/a//b/c/ignored", 7, '/');
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(stringtest::AsStdString(path[0]), "a");
    EXPECT_EQ(stringtest::AsStdString(path[2]), "c");
}

TEST(StringUtility, NumericVersion)
{
    struct Case
    {
        const char* text;
        unsigned expected;
    };
    // Decimal digits are packed as hex digits: two for the major number, one each for minor and
    // patch, then the release kind from bit 13 and up to three digits of release number. "5.2.4f1"
    // gives 05, 2 and 4, then kind 4 shifted to 0x8000, plus 1, which makes 0x05248001.
    const Case cases[] = {
        {"5.2.4f1", 0x05248001u},
        {"", 0u},
        {"5", 0x05008000u}, // ends early: release "r", number 0
        {"5.", 0x05008000u},
        {"5.3", 0x05308000u},
        {"12.1.0p123", 0x12100000u | (5u << 13) | 0x123u},
        {"4.6.9d7", 0x04690000u | (1u << 13) | 7u},
        {"5.3.0x1", 0x05300001u},                          // unknown release letter: kind 0
        {"5.3.0b1234", 0x05300000u | (3u << 13) | 0x123u}, // at most three number digits
        {"10.2.1f3", 0x10218003u},
        {"2017.1.0", 0x20000007u}, // two major digits at most: "1" is read as the release letter
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<unsigned>(GetNumericVersion(c.text)), c.expected) << c.text;
    // The kind sits above the release number, so b2 ranks over a9 although 2 is less than 9.
    EXPECT_GT(GetNumericVersion("5.3.0b2"), GetNumericVersion("5.3.0a9"));
    EXPECT_LT(GetNumericVersion("5.3.0b2"), GetNumericVersion("5.3.0f1"));
    // The case of the release letter does not matter, and f and r share one kind.
    EXPECT_EQ(GetNumericVersion("5.3.0F1"), GetNumericVersion("5.3.0r1"));
}

TEST(StringUtility, EscapeURL)
{
    struct Case
    {
        // A std::string carries its length, so the row with a zero byte in the middle is passed
        // whole.
        std::string text;
        const char* expected;
    };
    // A space becomes a plus, so a real plus has to be escaped as %2b to stay distinct. Other
    // escaped bytes become a percent sign and two lower-case hex digits, and the third row lists
    // punctuation that passes unchanged.
    const Case cases[] = {
        {"a b/c", "a+b%2fc"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {"AZaz09-_.~*()$,[]{}|^`", "AZaz09-_.~*()$,[]{}|^`"},
        {std::string("\x01\x1F\x7F\x80\xFF", 5), "%01%1f%7f%80%ff"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringtest::AsStdString(EscapeURL(c.text)), c.expected);
}

TEST(StringUtility, SanitizeNames)
{
    struct Case
    {
        std::string name;
        const char* sanitized;
        const char* legacy;
    };
    // The newer function replaces each refused byte itself, so a two-byte UTF-8 letter yields two
    // underscores; spaces and tabs stay. In the legacy results the underscore lands one place
    // after the refused byte: in "Acme, Inc." the comma stays and the space behind it is
    // overwritten, while the final point has nothing after it and remains.
    const Case cases[] = {
        {"Acme, Inc.", "Acme_ Inc_", "Acme,_Inc."},
        {"Plain Name 2", "Plain Name 2", "Plain Name 2"},
        {"caf\xC3\xA9!", "caf___", "caf\xC3__"},
        {"a\tb", "a\tb", "a\tb"},
        {"", "", ""},
        {"..", "__", "._"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(stringtest::AsStdString(SanitizeName(c.name)), c.sanitized) << c.name;
        EXPECT_EQ(stringtest::AsStdString(SanitizeNameLegacy(c.name)), c.legacy) << c.name;
    }
}
}
