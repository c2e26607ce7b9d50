#pragma once
// An owned or borrowed run of UTF-16 code units (not terminated). Text made
// from UTF-8 or copied from another UTF16String owns its buffer (kMemUTF16String,
// alignment 16); an empty text holds null and owns nothing.
//
// Threading: a value type; one thread at a time per object. Errors: invalid
// UTF-8 becomes U+FFFD, one per offending byte.
#include <cstdint>

class UTF16String
{
public:
    UTF16String() = default;
    explicit UTF16String(const char* utf8);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    char16_t* text = nullptr;
    int length = 0;
    bool owns = false;

private:
    void Release();
    void CopyFrom(const UTF16String& other);
};

// Converts length bytes of UTF-8 into out (room for at least length units)
// and returns the number of code units written.
int ConvertUTF8ToUTF16(const char* utf8, int length, char16_t* out);
