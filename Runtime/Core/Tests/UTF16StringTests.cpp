/*
 * Checks the conversion of UTF-8 text to UTF-16 units and who owns the resulting buffer: a string
 * built from text holds its own, and empty text holds none. Comparisons go through text and
 * length, so they do not rely on a terminator.
 */
#include "Runtime/Core/Utilities/UTF16String.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::u16string Units(const UTF16String& s) { return std::u16string(s.text, s.text + s.length); }
}

TEST(UtilitiesUTF16String, ConvertsUTF8AndOwnsItsBuffer)
{
    struct Case
    {
        const char* utf8;
        std::u16string units;
    };
    // Malformed input gives one U+FFFD per rejected byte here: the cut sequence has two bytes and
    // yields two units, the encoded surrogate three.
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xc3\xa4\xe2\x82\xac", u"\u00e4\u20ac"},
        {"\xf0\x9f\x98\x80!", u"\U0001F600!"},   // a surrogate pair
        {"a\x80z", u"a\uFFFDz"},                 // stray continuation byte
        {"\xe2\x82", u"\uFFFD\uFFFD"},           // cut sequence
        {"\xc0\xaf", u"\uFFFD\uFFFD"},           // overlong "/"
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
    };
    for (const Case& c : cases)
    {
        UTF16String s(c.utf8);
        EXPECT_TRUE(s.owns) << c.utf8;
        EXPECT_EQ(Units(s), c.units) << c.utf8;
    }
}

TEST(UtilitiesUTF16String, EmptyTextOwnsNothingAndCopiesAreIndependent)
{
    UTF16String empty("");
    EXPECT_EQ(empty.text, nullptr);
    EXPECT_EQ(empty.length, 0);
    EXPECT_FALSE(empty.owns);

    UTF16String original("hello");
    UTF16String copy(original);
    EXPECT_TRUE(copy.owns);
    EXPECT_NE(copy.text, original.text);
    EXPECT_EQ(Units(copy), u"hello");

    UTF16String assigned("something longer");
    assigned = original;
    EXPECT_EQ(Units(assigned), u"hello");
    UTF16String& self = assigned;
    assigned = self; // self-assignment keeps the text
    EXPECT_EQ(Units(assigned), u"hello");
    // Assigning an empty string must drop the old buffer and leave a null pointer, not a
    // zero-length allocation.
    assigned = empty;
    EXPECT_EQ(assigned.text, nullptr);
    EXPECT_FALSE(assigned.owns);
    original.text[0] = u'j';
    EXPECT_EQ(Units(copy), u"hello");
}
