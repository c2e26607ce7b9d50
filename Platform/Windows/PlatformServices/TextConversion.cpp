#include "Platform/Windows/PlatformServices/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "External/Win32/TextUnits.h"
#include "Runtime/Core/Utilities/UTF16String.h"

void ConvertWideToCodePage(const char16_t* wide, int length, VelkaStr& out, unsigned codePage)
{
    out.clear();
    if (wide == nullptr || length <= 0 || (codePage != kCodePageUTF8 && codePage != kCodePageANSI))
        return;
    out.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        win32::AppendUTF8(out, c);
    }
}

void ConvertWideToUTF8(const char16_t* wide, VelkaStr& out)
{
    if (wide == nullptr)
    {
        out.clear();
        return;
    }
    ConvertWideToCodePage(wide, static_cast<int>(win32::WideLength(wide)), out, kCodePageUTF8);
}

void ConvertWidePathToUTF8(const char16_t* wide, VelkaStr& out)
{
    ConvertWideToUTF8(wide, out);
    std::replace(out.begin(), out.end(), '\\', '/');
}

void ConvertUTF8ToWide(const char* text, int byteLength, WideString& out)
{
    out.clear();
    if (text == nullptr || byteLength <= 0)
        return;
    // One UTF-16 unit per byte is always enough.
    out.resize(static_cast<size_t>(byteLength));
    out.resize(static_cast<size_t>(ConvertUTF8ToUTF16(text, byteLength, out.data())));
}

void ConvertUTF8ToWidePath(const char* text, WideString& out)
{
    if (text == nullptr)
    {
        out.clear();
        return;
    }
    ConvertUTF8ToWide(text, static_cast<int>(strlen(text)), out);
    std::replace(out.begin(), out.end(), u'/', u'\\');
}

void ConvertUTF8ToWidePath(const VelkaStr& text, WideString& out)
{
    ConvertUTF8ToWide(text.data(), static_cast<int>(text.size()), out);
    std::replace(out.begin(), out.end(), u'/', u'\\');
}

int ConvertUTF8ToWideBuffer(const char* text, char16_t* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    buffer[0] = 0;
    if (text == nullptr)
        return 0;
    int bytes = static_cast<int>(strlen(text));
    std::vector<char16_t> units(static_cast<size_t>(bytes) + 1);
    int written = ConvertUTF8ToUTF16(text, bytes, units.data());
    if (written + 1 > capacity)
        return 0;
    std::copy_n(units.data(), written, buffer);
    buffer[written] = 0;
    return written + 1;
}
