// Quantised input hashes and the material content hash; see GIInputHashes.h.
#include "Runtime/GI/Enlighten/GIInputHashes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"

namespace
{
Hash128 SpookyChain(const void* data, size_t length, Hash128 seed)
{
    static const char kEmpty = 0;
    SpookyHash::Hash128(length != 0 ? data : &kEmpty, length, &seed.hashData.u64[0], &seed.hashData.u64[1]);
    return seed;
}

Hash128 HashQuantized(const float* values, int count)
{
    int32_t quantized[16];
    for (int i = 0; i < count; ++i)
        quantized[i] = QuantizeGIHashValue(values[i]);
    return SpookyChain(quantized, size_t(count) * sizeof(int32_t), Hash128());
}
} // namespace

int32_t QuantizeGIHashValue(float value)
{
    const double scaled = double(value) * 1000.0 + 0.5;
    if (!(scaled == scaled))
        return 0;
    return int32_t(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

Hash128 HashQuantizedMatrix(const float* matrix16) { return HashQuantized(matrix16, 16); }

Hash128 HashQuantizedVector3(const float* vector3) { return HashQuantized(vector3, 3); }

namespace
{
// A hash being chained, in two words of its own rather than a Hash128 passed
// by value from call to call.
struct ChainedHash
{
    uint64_t words[2];

    void Add(const void* data, size_t length)
    {
        static const char kEmpty = 0;
        SpookyHash::Hash128(length != 0 ? data : &kEmpty, length, &words[0], &words[1]);
    }
    // Hash128's order and byte layout, so the sorted run hashes as Hash128s.
    friend bool operator<(const ChainedHash& a, const ChainedHash& b)
    {
        return a.words[0] != b.words[0] ? a.words[0] < b.words[0] : a.words[1] < b.words[1];
    }
};
static_assert(sizeof(ChainedHash) == sizeof(Hash128));
} // namespace

Hash128 HashMaterialContent(const Velka::Material* material)
{
    if (material == nullptr)
        return Hash128();
    const VelkaPropertySheet& sheet = material->GetSavedProperties();
    const size_t count = sheet.m_TexEnvs.size() + sheet.m_Floats.size() + sheet.m_Colors.size();
    // A material's handful of properties fits on the stack (left
    // uninitialised: every slot used is written first); the name texts are
    // fetched together, under one lock of the name registry, each time
    // (nothing is kept across calls, so a new registry cannot be misread).
    constexpr size_t kLocal = 32;
    int32_t localNames[kLocal];
    const char* localTexts[kLocal];
    ChainedHash localEntries[kLocal];
    dynamic_array<int32_t> heapNames(kMemTempAlloc);
    dynamic_array<const char*> heapTexts(kMemTempAlloc);
    dynamic_array<ChainedHash> heapEntries(kMemTempAlloc);
    int32_t* names = localNames;
    const char** texts = localTexts;
    ChainedHash* entries = localEntries;
    if (count > kLocal)
    {
        heapNames.resize_uninitialized(count);
        heapTexts.resize_uninitialized(count);
        heapEntries.resize_uninitialized(count);
        names = heapNames.data();
        texts = heapTexts.data();
        entries = heapEntries.data();
    }
    size_t n = 0;
    for (const auto& entry : sheet.m_TexEnvs)
        names[n++] = entry.first.index;
    for (const auto& entry : sheet.m_Floats)
        names[n++] = entry.first.index;
    for (const auto& entry : sheet.m_Colors)
        names[n++] = entry.first.index;
    static_assert(sizeof(Corvex::FastPropertyName) == sizeof(int32_t));
    Corvex::PropertyNamesToTexts(reinterpret_cast<const Corvex::FastPropertyName*>(names), count, texts);
    auto startEntry = [&](size_t i) -> ChainedHash& {
        ChainedHash& entry = entries[i];
        entry.words[0] = entry.words[1] = 0;
        entry.Add(texts[i], std::strlen(texts[i]));
        return entry;
    };
    n = 0;
    // The texture reference is left out: only the tiling of a slot counts.
    for (const auto& [name, env] : sheet.m_TexEnvs)
    {
        const float scale[2] = {env.m_Scale.x, env.m_Scale.y};
        const float offset[2] = {env.m_Offset.x, env.m_Offset.y};
        ChainedHash& entry = startEntry(n++);
        entry.Add(scale, sizeof(scale));
        entry.Add(offset, sizeof(offset));
    }
    for (const auto& [name, value] : sheet.m_Floats)
        startEntry(n++).Add(&value, sizeof(float));
    for (const auto& [name, colour] : sheet.m_Colors)
    {
        const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
        startEntry(n++).Add(rgba, sizeof(rgba));
    }
    std::sort(entries, entries + count);
    ChainedHash result = {{0, 0}};
    result.Add(entries, count * sizeof(ChainedHash));
    const uint32_t flags = material->GetGlobalIlluminationFlags();
    result.Add(&flags, sizeof(flags));
    const VelkaStr& keywords = material->GetShaderKeywords();
    result.Add(keywords.data(), keywords.size());
    Hash128 hash;
    std::memcpy(&hash.hashData, result.words, sizeof(result.words));
    return hash;
}
