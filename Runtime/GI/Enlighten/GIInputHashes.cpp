// Quantised input hashes and the material content hash; see GIInputHashes.h.
#include "Runtime/GI/Enlighten/GIInputHashes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Shaders/Material.h"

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
    dynamic_array<Hash128> entries(kMemTempAlloc);
    entries.reserve(sheet.m_TexEnvs.size() + sheet.m_Floats.size() + sheet.m_Colors.size());
    auto nameHash = [](Corvex::FastPropertyName name) {
        const char* text = name.GetName();
        return SpookyChain(text, text != nullptr ? std::strlen(text) : 0, Hash128());
    };
    // The texture reference is left out: only the tiling of a slot counts.
    for (const auto& [name, env] : sheet.m_TexEnvs)
    {
        const float scale[2] = {env.m_Scale.x, env.m_Scale.y};
        const float offset[2] = {env.m_Offset.x, env.m_Offset.y};
        Hash128 entry = SpookyChain(scale, sizeof(scale), nameHash(name));
        entries.push_back(SpookyChain(offset, sizeof(offset), entry));
    }
    for (const auto& [name, value] : sheet.m_Floats)
        entries.push_back(SpookyChain(&value, sizeof(float), nameHash(name)));
    for (const auto& [name, colour] : sheet.m_Colors)
    {
        const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
        entries.push_back(SpookyChain(rgba, sizeof(rgba), nameHash(name)));
    }
    std::sort(entries.begin(), entries.end());
    Hash128 result = SpookyChain(entries.data(), entries.size() * sizeof(Hash128), Hash128());
    const uint32_t flags = material->GetGlobalIlluminationFlags();
    result = SpookyChain(&flags, sizeof(flags), result);
    const VelkaStr& keywords = material->GetShaderKeywords();
    return SpookyChain(keywords.data(), keywords.size(), result);
}
