#include "Runtime/GfxDevice/D3D/D3DShaderText.h"

#include <cstring>
#include <emmintrin.h>
#include <span>

#include "Runtime/Core/Utilities/ByteLoads.h"
#include "Runtime/GfxDevice/D3D/DXBCContainer.h"

namespace
{
struct ProfilePrefix
{
    const char* text;
    size_t length;
    int kind;
};

constexpr char kRootSignatureTag[] = "root12:";
constexpr size_t kRootSignatureTagLength = sizeof(kRootSignatureTag) - 1;
// "root12:", the eight letters of the four counts and one separator.
constexpr size_t kRootSignatureHeaderLength = kRootSignatureTagLength + 8 + 1;

// strncmp stops at the text's NUL, so a short text never reads past it.
bool StartsWith(const char* text, const char* prefix, size_t length) { return strncmp(text, prefix, length) == 0; }

// Letters 'a' and above, up to 127; below 'a' (and every byte above 127) is
// filler between the pairs.
inline bool IsPairStart(uint8_t c) { return uint8_t(c - 'a') <= uint8_t(0x7F - 'a'); }

inline uint8_t PairValue(uint8_t high, uint8_t low) { return uint8_t(((high - 'a') << 4) + (low - 'a')); }

// 16 bit lanes of an even character (low byte) and an odd one: the pair's
// byte in the low byte of each lane, ((even - 'a') << 4) + (odd - 'a') taken
// as (even << 4) + odd - 17 * 'a' modulo 256.
inline __m128i PairLanes(__m128i chars)
{
    const __m128i sum = _mm_add_epi16(_mm_slli_epi16(chars, 4), _mm_srli_epi16(chars, 8));
    return _mm_and_si128(_mm_sub_epi16(sum, _mm_set1_epi16(17 * 'a')), _mm_set1_epi16(0xFF));
}

// 64 characters from `p` to 32 bytes when every one of them starts a pair.
inline bool DecodeRunOf64(const uint8_t* p, uint8_t* out)
{
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    // Signed: the bytes above 127 are negative, below 'a' too.
    const __m128i below = _mm_set1_epi8('a' - 1);
    const __m128i all = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi8(c0, below), _mm_cmpgt_epi8(c1, below)),
                                      _mm_and_si128(_mm_cmpgt_epi8(c2, below), _mm_cmpgt_epi8(c3, below)));
    if (_mm_movemask_epi8(all) != 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(PairLanes(c0), PairLanes(c1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(PairLanes(c2), PairLanes(c3)));
    return true;
}

// Decodes text[start, length) into `bytes`.
void DecodeLetterPairs(const char* text, size_t start, size_t length, dynamic_array<uint8_t>& bytes)
{
    bytes.clear();
    if (start >= length)
        return;
    bytes.resize_uninitialized((length - start) / 2);
    if (bytes.size() != (length - start) / 2)
    {
        bytes.clear();
        return;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text) + start;
    const uint8_t* const end = reinterpret_cast<const uint8_t*>(text) + length;
    uint8_t* out = bytes.data();
    // Each pair takes two characters, so the output never outgrows half the
    // scanned length; a letter in the last place has no partner and is dropped.
    while (p < end)
    {
        // The common case, 64 characters that all start pairs (every one
        // from 'a' to 127): 32 bytes at once.
        if (end - p >= 64 && DecodeRunOf64(p, out))
        {
            out += 32;
            p += 64;
            continue;
        }
        const uint8_t c = *p;
        if (!IsPairStart(c))
        {
            ++p;
            continue;
        }
        if (end - p < 2)
            break;
        *out++ = PairValue(c, p[1]);
        p += 2;
    }
    bytes.resize_uninitialized(size_t(out - bytes.data()));
}

constexpr uint32_t kPartialPrecisionBit = 1u << 21;
constexpr uint32_t kDeclarationOpcode = 31;

bool IsSkippedOpcode(uint32_t opcode)
{
    switch (opcode)
    {
    case 26:
    case 27:
    case 41:
    case 45:
    case 47:
    case 48:
    case 81:
    case 96: return true;
    default: return false;
    }
}

// Clears the bit in the token at `offset` of the chunk data, when the whole
// token lies inside it; true when the bit was set.
bool ClearPartialPrecision(uint8_t* data, size_t size, size_t offset)
{
    if (offset > size || size - offset < 4)
        return false;
    const uint32_t token = byte_loads::Load32(data + offset);
    if ((token & kPartialPrecisionBit) == 0)
        return false;
    const uint32_t cleared = token & ~kPartialPrecisionBit;
    memcpy(data + offset, &cleared, sizeof(cleared));
    return true;
}
} // namespace

int DecodeD3DShaderText(const char* text, bool featureLevel10OrAbove, bool stripPartialPrecision, dynamic_array<uint8_t>& bytes)
{
    bytes.clear();
    if (text == nullptr || text[0] == '\0')
        return kD3DProfileLevel9;
    static const ProfilePrefix kLevel10[] = {
        {"s_dx11", 6, kD3DProfileModel4},
        {"s_4_0", 5, kD3DProfileModel4},
        {"s_5_0", 5, kD3DProfileModel5},
    };
    static const ProfilePrefix kLevel9[] = {
        {"s_4_0_level_9_1", 15, kD3DProfileLevel9},
        {"s_4_0_level_9_3", 15, kD3DProfileLevel9_3},
    };
    int kind = kD3DProfileLevel9;
    size_t header = 0; // the stage letter and the profile
    for (const ProfilePrefix& prefix :
         featureLevel10OrAbove ? std::span<const ProfilePrefix>(kLevel10) : std::span<const ProfilePrefix>(kLevel9))
        if (StartsWith(text + 1, prefix.text, prefix.length))
        {
            kind = prefix.kind;
            header = prefix.length + 1;
            break;
        }

    const size_t length = strlen(text);
    size_t start = header + 1;
    if (start < length && StartsWith(text + start, kRootSignatureTag, kRootSignatureTagLength))
        start += kRootSignatureHeaderLength;
    DecodeLetterPairs(text, start, length, bytes);

    if (kind < kD3DProfileModel4 && stripPartialPrecision)
        RemovePartialPrecision(bytes);
    return kind;
}

bool DecodeD3D12ShaderText(const char* text, int& profileKind, dynamic_array<uint8_t>& bytes, D3DBindingCounts& counts)
{
    profileKind = kD3DProfileLevel9;
    bytes.clear();
    counts = D3DBindingCounts();
    if (text == nullptr || text[0] == '\0')
        return false;
    static const ProfilePrefix kProfiles[] = {
        {"s_4_0_level_9_1", 15, kD3DProfileLevel9},
        {"s_4_0_level_9_3", 15, kD3DProfileLevel9_3},
        {"s_dx11", 6, kD3DProfileModel4},
        {"s_4_0", 5, kD3DProfileModel4},
        {"s_5_0", 5, kD3DProfileModel5},
    };
    size_t profileEnd = 0;
    for (const ProfilePrefix& prefix : kProfiles)
        if (StartsWith(text + 1, prefix.text, prefix.length))
        {
            profileKind = prefix.kind;
            profileEnd = 1 + prefix.length;
            break;
        }
    if (profileEnd == 0)
        return false;

    // One separator, then the header; a text that ends before the eight
    // count letters are complete has no header.
    const size_t length = strlen(text);
    const size_t tag = profileEnd + 1;
    if (tag > length || !StartsWith(text + tag, kRootSignatureTag, kRootSignatureTagLength) || length - tag < kRootSignatureTagLength + 8)
        return false;
    const uint8_t* letters = reinterpret_cast<const uint8_t*>(text) + tag + kRootSignatureTagLength;
    counts.srvs = PairValue(letters[0], letters[1]);
    counts.cbvs = PairValue(letters[2], letters[3]);
    counts.samplers = PairValue(letters[4], letters[5]);
    counts.uavs = PairValue(letters[6], letters[7]);

    DecodeLetterPairs(text, tag + kRootSignatureHeaderLength, length, bytes);
    return true;
}

bool RemovePartialPrecision(dynamic_array<uint8_t>& container)
{
    const DXBCChunkHeader* chunk = FindDXBCChunk(container.data(), container.size(), MakeDXBCFourCC('A', 'o', 'n', '9'));
    // A chunk of 12 bytes or fewer holds no program; the walk's start is
    // stored at data + 12, so one of 13 to 15 bytes has none either.
    if (chunk == nullptr || chunk->size < 16)
        return false;
    // The finder returned a chunk inside the array; its data is ours to patch.
    uint8_t* data = container.data() + (reinterpret_cast<const uint8_t*>(chunk) - container.data()) + sizeof(DXBCChunkHeader);
    const size_t size = chunk->size;
    bool cleared = false;
    // Every token read is bounded by the chunk's end, whatever the tokens and
    // the stored start offset say.
    for (size_t at = 4 + size_t(byte_loads::Load32(data + 12)); at < size && size - at >= 4;)
    {
        const uint32_t token = byte_loads::Load32(data + at);
        const uint32_t opcode = token & 0xFFFF;
        const uint32_t length = (token >> 24) & 0xF;
        if (opcode == kDeclarationOpcode && length == 2)
            cleared |= ClearPartialPrecision(data, size, at + 8);
        else if (!IsSkippedOpcode(opcode) && length > 1)
            cleared |= ClearPartialPrecision(data, size, at + 4);
        at += (size_t(length) + 1) * 4;
    }
    if (cleared && container.size() > kDXBCChecksummedOffset)
        ComputeDXBCChecksum(container.data() + kDXBCChecksummedOffset, container.size() - kDXBCChecksummedOffset,
                            container.data() + kDXBCChecksumOffset);
    return cleared;
}
