/*
 * Checks ParseHtmlColor on hex forms, colour names and malformed text, comparing both the returned
 * flag and the colour left in the output. Colours are compared as packed 32-bit values, and a
 * separate test pins the byte order of that packing.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/Color/HtmlColor.h"

TEST(HtmlColor, ParsesHexFormsAndNames)
{
    // In the short forms a digit is doubled, so 1 becomes 0x11, and a fourth digit is alpha:
    // "#ff0" is opaque yellow but "#ff00" has alpha 0. Without alpha digits the result is opaque.
    const struct
    {
        const char* text;
        bool ok;
        ColorRGBA32 expected;
    } cases[] = {
        {"#fff", true, {255, 255, 255, 255}},
        {"#ff0", true, {255, 255, 0, 255}},
        {"#ff00", true, {255, 255, 0, 0}},
        {"#1234", true, {0x11, 0x22, 0x33, 0x44}},
        {"#AbCdEf", true, {0xAB, 0xCD, 0xEF, 255}},
        {"#ff000080", true, {255, 0, 0, 128}},
        {"#12345678", true, {0x12, 0x34, 0x56, 0x78}},
        {"red", true, {255, 0, 0, 255}},
        {"RED", true, {255, 0, 0, 255}},
        {"Red", true, {255, 0, 0, 255}},
        {"darkblue", true, {0, 0, 160, 255}},
        {"LightBlue", true, {173, 216, 230, 255}},
        {"grey", true, {128, 128, 128, 255}},
        {"brown", true, {165, 42, 42, 255}},
        {"aqua", true, {0, 255, 255, 255}},
        {"magenta", true, {255, 0, 255, 255}},
        {"black", true, {0, 0, 0, 255}},
        {"gray", false, {}},
        {"re", false, {}},
        {"redd", false, {}},
        {"", false, {}},
        {"#", false, {}},
        {"#f", false, {}},
        {"#ff", false, {}},
        {"#12345", false, {}},
        {"#1234567", false, {}},
        {"#ggg", false, {}},
        {"#12345g", false, {}},
        {"#1234567890", false, {}},
        {"#123456789", false, {}},
        {" red", false, {}},
    };
    for (const auto& c : cases)
    {
        // Starts from a value that no row expects, so an output left unwritten is noticed.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColor(VelkaStr(c.text), out), c.ok) << c.text;
        // Failure must still write the output: opaque white replaces 1, 2, 3, 4.
        const ColorRGBA32 expected = c.ok ? c.expected : ColorRGBA32(255, 255, 255, 255);
        EXPECT_EQ(out.GetUInt32(), expected.GetUInt32()) << c.text;
    }
}

TEST(HtmlColor, StoresBytesInRgbaWordOrder)
{
    ColorRGBA32 out;
    ASSERT_TRUE(ParseHtmlColor(VelkaStr("#11223344"), out));
    // Red sits in the lowest byte and alpha in the highest, so 11 22 33 44 reads as 0x44332211.
    EXPECT_EQ(out.GetUInt32(), 0x44332211u);
}
