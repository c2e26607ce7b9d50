/*
 * Decodes UTF-8 into UTF-16 code units and manages the buffer that holds them. The constructor and
 * CopyFrom allocate and set owns; Release frees only when owns is set and returns the object to
 * its empty state, from which CopyFrom must start.
 */
#include "Runtime/Core/Utilities/UTF16String.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"

int ConvertUTF8ToUTF16(const char* utf8, int length, char16_t* out)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8);
    const uint8_t* end = p + length;
    int n = 0;
    while (p < end)
    {
        uint32_t c = *p;
        // Number of continuation bytes the lead byte announces; -1 marks a byte that cannot start
        // a sequence.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        uint32_t cp = 0xFFFD;
        int used = 1;
        if (extra == 0)
            cp = c;
        else if (extra > 0 && end - p > extra)
        {
            // Keeps the payload bits of the lead byte: mask 0x1F, 0x0F or 0x07 for one, two or
            // three continuation bytes.
            uint32_t value = c & (0x3F >> extra);
            bool ok = true;
            for (int i = 1; i <= extra && ok; ++i)
            {
                ok = (p[i] & 0xC0) == 0x80;
                value = value << 6 | (p[i] & 0x3F);
            }
            static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
            // Overlong forms, surrogates and values past U+10FFFF are invalid.
            if (ok && value >= kMinimum[extra] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
            {
                cp = value;
                used = extra + 1;
            }
        }
        // A rejected sequence advances by one byte only, so a cut-off E2 82 gives two U+FFFD.
        p += used;
        if (cp >= 0x10000)
        {
            // Surrogate pair: U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        else
            out[n++] = static_cast<char16_t>(cp);
    }
    return n;
}

UTF16String::UTF16String(const char* utf8)
{
    int bytes = utf8 != nullptr ? static_cast<int>(strlen(utf8)) : 0;
    if (bytes == 0)
        return;
    // A UTF-8 byte never yields more than one code unit.
    text = static_cast<char16_t*>(VELKA_MALLOC_ALIGNED(kMemUTF16String, sizeof(char16_t) * bytes, 16));
    length = ConvertUTF8ToUTF16(utf8, bytes, text);
    owns = true;
}

UTF16String::UTF16String(const UTF16String& other) { CopyFrom(other); }

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
    {
        // Without the self check above, this would free the buffer about to be copied.
        Release();
        CopyFrom(other);
    }
    return *this;
}

UTF16String::~UTF16String() { Release(); }

void UTF16String::Release()
{
    if (owns)
        VELKA_FREE(kMemUTF16String, text);
    text = nullptr;
    length = 0;
    owns = false;
}

// The copy owns its buffer even when other only borrows.
void UTF16String::CopyFrom(const UTF16String& other)
{
    if (other.length <= 0)
        return;
    text = static_cast<char16_t*>(VELKA_MALLOC_ALIGNED(kMemUTF16String, sizeof(char16_t) * other.length, 16));
    memcpy(text, other.text, sizeof(char16_t) * other.length);
    length = other.length;
    owns = true;
}
