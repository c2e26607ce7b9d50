/*
 * Turns text into an 8-bit colour: a leading '#' selects the hex digits, and other text is looked
 * up in the name table. The result is preset to opaque white and replaced only on success, so a
 * failing return can leave at any step. Short and long hex forms are first brought to pairs of
 * digits, which one loop then joins into bytes.
 */
#include "Runtime/Math/Color/HtmlColor.h"

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/HashText.h"

#include <cctype>

namespace
{
struct NamedColor
{
    const char* name;
    ColorRGBA32 color;
};

// Searched in this order; the first match wins.
const NamedColor kNamedColors[] = {
    {"red", ColorRGBA32(255, 0, 0, 255)},       {"cyan", ColorRGBA32(0, 255, 255, 255)},        {"blue", ColorRGBA32(0, 0, 255, 255)},
    {"darkblue", ColorRGBA32(0, 0, 160, 255)},  {"lightblue", ColorRGBA32(173, 216, 230, 255)}, {"purple", ColorRGBA32(128, 0, 128, 255)},
    {"yellow", ColorRGBA32(255, 255, 0, 255)},  {"lime", ColorRGBA32(0, 255, 0, 255)},          {"fuchsia", ColorRGBA32(255, 0, 255, 255)},
    {"white", ColorRGBA32(255, 255, 255, 255)}, {"silver", ColorRGBA32(192, 192, 192, 255)},    {"grey", ColorRGBA32(128, 128, 128, 255)},
    {"black", ColorRGBA32(0, 0, 0, 255)},       {"orange", ColorRGBA32(255, 165, 0, 255)},      {"brown", ColorRGBA32(165, 42, 42, 255)},
    {"maroon", ColorRGBA32(128, 0, 0, 255)},    {"green", ColorRGBA32(0, 128, 0, 255)},         {"olive", ColorRGBA32(128, 128, 0, 255)},
    {"navy", ColorRGBA32(0, 0, 128, 255)},      {"teal", ColorRGBA32(0, 128, 128, 255)},        {"aqua", ColorRGBA32(0, 255, 255, 255)},
    {"magenta", ColorRGBA32(255, 0, 255, 255)},
};

// Only text is lowered, so the table names must be lower case. The final test rejects a mere
// prefix: "re" stops where "red" still has a 'd'.
bool EqualsIgnoringCase(const VelkaStr& text, const char* name)
{
    size_t i = 0;
    for (; i < text.size(); ++i)
        if (name[i] == '\0' || ToLowerASCII(text[i]) != name[i])
            return false;
    return name[i] == '\0';
}
}

bool ParseHtmlColor(const VelkaStr& text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);

    if (text.empty() || text[0] != '#')
    {
        for (const NamedColor& entry : kNamedColors)
        {
            if (EqualsIgnoringCase(text, entry.name))
            {
                out = entry.color;
                return true;
            }
        }
        return false;
    }

    const size_t length = text.size();
    // Must precede the digit loop: at most eight digits then fit the array.
    if (length > 9)
        return false;

    int digits[8];
    for (size_t i = 1; i < length; ++i)
    {
        // The cast matters because isxdigit is undefined for negative char values.
        if (!isxdigit(static_cast<unsigned char>(text[i])))
            return false;
        digits[i - 1] = HexDigitValue(text[i]);
    }

    int pairs[8];
    int pairCount;
    if (length == 4 || length == 5)
    {
        pairCount = int(length) - 1;
        // Each digit is doubled, so "f" becomes 15 * 16 + 15 = 255 and "8" becomes 136.
        for (int i = 0; i < pairCount; ++i)
            pairs[2 * i] = pairs[2 * i + 1] = digits[i];
    }
    else if (length == 7 || length == 9)
    {
        pairCount = (int(length) - 1) / 2;
        for (int i = 0; i < 2 * pairCount; ++i)
            pairs[i] = digits[i];
    }
    else
    {
        return false;
    }

    // With three pairs the loop leaves a at 255, so forms without alpha are opaque.
    ColorRGBA32 parsed(255, 255, 255, 255);
    for (int i = 0; i < pairCount; ++i)
        parsed[i] = uint8_t(pairs[2 * i] * 16 + pairs[2 * i + 1]);
    out = parsed;
    return true;
}
