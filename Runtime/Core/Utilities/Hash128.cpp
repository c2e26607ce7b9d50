/*
 * Converts Hash128 values to and from hex text, leaving the digit work to the HashText functions.
 */
#include "Runtime/Core/Utilities/Hash128.h"

#include "Runtime/Core/Utilities/HashText.h"

VelkaStr Hash128ToString(const Hash128& hash) { return BytesToHexString(hash.hashData.bytes, sizeof(hash.hashData.bytes)); }

VelkaStr Hash128FromWords(int a, int b, int c, int d)
{
    return Hash128ToString(Hash128(static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c), static_cast<uint32_t>(d)));
}

Hash128 StringToHash128(std::string_view text)
{
    Hash128 hash;
    // 40 characters fill all 16 bytes; 7 characters fill 3, and the last digit is ignored.
    size_t n = text.size() > 32 ? 16 : text.size() / 2;
    HexToBytes(text.data(), n, hash.hashData.bytes);
    return hash;
}
