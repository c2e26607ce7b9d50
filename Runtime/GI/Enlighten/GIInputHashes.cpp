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

Hash128 HashMaterialContent(const Velka::Material* material)
{
    if (material == nullptr)
        return Hash128();
    const VelkaPropertySheet& sheet = material->GetSavedProperties();
    const size_t count = sheet.m_TexEnvs.size() + sheet.m_Floats.size() + sheet.m_Colors.size();
    // A material's handful of properties fits on the stack; the name texts
    // are fetched together, under one lock of the name registry, each time
    // (nothing is kept across calls, so a new registry cannot be misread).
    constexpr size_t kLocal = 32;
    Corvex::FastPropertyName localNames[kLocal];
    const char* localTexts[kLocal];
    Hash128 localEntries[kLocal];
    dynamic_array<Corvex::FastPropertyName> heapNames(kMemTempAlloc);
    dynamic_array<const char*> heapTexts(kMemTempAlloc);
    dynamic_array<Hash128> heapEntries(kMemTempAlloc);
    Corvex::FastPropertyName* names = localNames;
    const char** texts = localTexts;
    Hash128* entries = localEntries;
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
        names[n++] = entry.first;
    for (const auto& entry : sheet.m_Floats)
        names[n++] = entry.first;
    for (const auto& entry : sheet.m_Colors)
        names[n++] = entry.first;
    Corvex::PropertyNamesToTexts(names, count, texts);
    auto nameHash = [&](size_t i) { return SpookyChain(texts[i], std::strlen(texts[i]), Hash128()); };
    n = 0;
    // The texture reference is left out: only the tiling of a slot counts.
    for (const auto& [name, env] : sheet.m_TexEnvs)
    {
        const float scale[2] = {env.m_Scale.x, env.m_Scale.y};
        const float offset[2] = {env.m_Offset.x, env.m_Offset.y};
        const Hash128 entry = SpookyChain(scale, sizeof(scale), nameHash(n));
        entries[n] = SpookyChain(offset, sizeof(offset), entry);
        ++n;
    }
    for (const auto& [name, value] : sheet.m_Floats)
    {
        entries[n] = SpookyChain(&value, sizeof(float), nameHash(n));
        ++n;
    }
    for (const auto& [name, colour] : sheet.m_Colors)
    {
        const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
        entries[n] = SpookyChain(rgba, sizeof(rgba), nameHash(n));
        ++n;
    }
    std::sort(entries, entries + count);
    Hash128 result = SpookyChain(entries, count * sizeof(Hash128), Hash128());
    const uint32_t flags = material->GetGlobalIlluminationFlags();
    result = SpookyChain(&flags, sizeof(flags), result);
    const VelkaStr& keywords = material->GetShaderKeywords();
    return SpookyChain(keywords.data(), keywords.size(), result);
}
