#pragma once
// The UTF-8 / UTF-16 conversions the Win32 layer needs for its own texts
// (paths, message-box text, version strings), and the UTF-8 encoder the
// platform services' conversions share. Ill-formed input becomes U+FFFD. Any
// thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace win32
{
inline size_t WideLength(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

// Appends one code point to any string of char (the engine's strings too).
template<class String>
inline void AppendUTF8(String& out, char32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

inline std::string ToUTF8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        AppendUTF8(out, c);
    }
    return out;
}

inline std::u16string ToUTF16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        unsigned char b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        char32_t c = 0xFFFD;
        size_t used = 1;
        if (extra == 0)
            c = b;
        else if (extra > 0 && i + extra < text.size())
        {
            char32_t value = b & (0x3F >> extra);
            bool ok = true;
            for (int k = 1; k <= extra && ok; ++k)
            {
                unsigned char next = static_cast<unsigned char>(text[i + k]);
                ok = (next & 0xC0) == 0x80;
                value = value << 6 | (next & 0x3F);
            }
            static const char32_t kMinimum[] = { 0, 0x80, 0x800, 0x10000 };
            if (ok && value >= kMinimum[extra] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
            {
                c = value;
                used = extra + 1;
            }
        }
        i += used;
        if (c >= 0x10000)
        {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            out += static_cast<char16_t>(c);
    }
    return out;
}

// A path handed to the layer in Windows form: backslashes become "/".
inline std::string ToNativePath(const char16_t* path)
{
    std::string out = ToUTF8(std::u16string_view(path, WideLength(path)));
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}
} // namespace win32
