#include "Runtime/Terrain/SplatDatabase.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
constexpr int kMinSplatResolution = 16;
constexpr int kMaxSplatResolution = 2048;

int AlphaTextureCount(int layers) { return (layers + 3) / 4; }
ColorRGBAf FirstLayerFill(int index) { return index == 0 ? ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f); }
} // namespace

SplatDatabase::~SplatDatabase() = default;

int SplatDatabase::OwnerID() const { return m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0; }

Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    if (index < 0 || index >= int(m_AlphaTextures.size()))
        return nullptr;
    return m_AlphaTextures[index];
}

void SplatDatabase::FillAlphaTexture(Texture2D& texture, const ColorRGBAf& fill)
{
    ImageReference image;
    if (!texture.GetWriteImageReference(image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", OwnerID());
        return;
    }
    // Format 5 keeps its bytes as A, R, G, B.
    const uint8_t bytes[4] = {uint8_t(NormalizedToByte(fill.a)), uint8_t(NormalizedToByte(fill.r)), uint8_t(NormalizedToByte(fill.g)),
                              uint8_t(NormalizedToByte(fill.b))};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(image.GetRowPtr(y));
        std::fill(row, row + image.GetWidth(), word);
    }
    texture.UpdateImageData();
}

Texture2D* SplatDatabase::CreateAlphaTexture(const ColorRGBAf& fill)
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(AwakeFromLoadMode(0));
    texture->ResizeWithFormat(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
    texture->SetWrapMode(kTexWrapClamp);
    FillAlphaTexture(*texture, fill);
    texture->SetName(Format("SplatAlpha %u", unsigned(m_AlphaTextures.size())).c_str());
    return texture;
}

void SplatDatabase::SetSplatPrototypes(const SplatPrototype* prototypes, int count)
{
    count = std::max(count, 0);
    const int wanted = AlphaTextureCount(count);
    while (int(m_AlphaTextures.size()) < wanted)
    {
        Texture2D* texture = CreateAlphaTexture(FirstLayerFill(int(m_AlphaTextures.size())));
        m_AlphaTextures.push_back(PPtr<Texture2D>(texture));
    }
    while (int(m_AlphaTextures.size()) > wanted)
    {
        if (Texture2D* surplus = m_AlphaTextures.back())
            DestroySingleObject(surplus);
        m_AlphaTextures.pop_back();
    }
    m_Splats.assign(prototypes, prototypes + count);
    m_BasemapDirty = true;
}

void SplatDatabase::SetAlphamapResolution(int resolution)
{
    m_AlphamapResolution = std::clamp(resolution, kMinSplatResolution, kMaxSplatResolution);
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
        if (Texture2D* texture = m_AlphaTextures[i])
        {
            texture->ResizeWithFormat(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
            FillAlphaTexture(*texture, FirstLayerFill(int(i)));
        }
    m_BasemapDirty = true;
}

void SplatDatabase::SetBaseMapResolution(int resolution)
{
    m_BaseMapResolution = std::clamp(resolution, kMinSplatResolution, kMaxSplatResolution);
    m_BasemapDirty = true;
}

void SplatDatabase::SetMaterialRequiresMetallic(bool value)
{
    if (m_MaterialRequiresMetallic != value)
        m_BasemapDirty = true;
    m_MaterialRequiresMetallic = value;
}

void SplatDatabase::SetMaterialRequiresSmoothness(bool value)
{
    if (m_MaterialRequiresSmoothness != value)
        m_BasemapDirty = true;
    m_MaterialRequiresSmoothness = value;
}

bool SplatDatabase::CheckAlphamapBlock(int x, int y, int width, int height, size_t count) const
{
    const int64_t r = m_AlphamapResolution;
    if (x < 0 || y < 0 || width < 0 || height < 0 || int64_t(x) + width > r || int64_t(y) + height > r)
    {
        ErrorStringObject(Format("splatdatabase alphamap block (%d, %d, %d x %d) lies outside the alphamap resolution %d", x, y, width,
                                 height, m_AlphamapResolution)
                              .c_str(),
                          OwnerID());
        return false;
    }
    const uint64_t needed = uint64_t(width) * uint64_t(height) * uint64_t(GetDepth());
    if (count < needed)
    {
        ErrorStringObject(
            Format("splatdatabase alphamap block needs %llu weights, %llu given", (unsigned long long)needed, (unsigned long long)count)
                .c_str(),
            OwnerID());
        return false;
    }
    return true;
}

bool SplatDatabase::GetAlphamaps(int x, int y, int width, int height, float* weights, size_t count) const
{
    if (!CheckAlphamapBlock(x, y, width, height, count))
        return false;
    const int layers = GetDepth();
    const size_t pixels = size_t(width) * size_t(height);
    std::vector<ColorRGBAf> block(pixels);
    for (int k = 0; k < AlphaTextureCount(layers); ++k)
    {
        const int channels = std::min(layers - 4 * k, 4);
        Texture2D* texture = GetAlphaTexture(k);
        if (texture == nullptr)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is null", k).c_str(), OwnerID());
            std::fill(block.begin(), block.end(), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        }
        else if (pixels != 0 && !texture->GetPixels(x, y, width, height, 0, block.data()))
            std::fill(block.begin(), block.end(), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        for (size_t p = 0; p < pixels; ++p)
            for (int c = 0; c < channels; ++c)
                weights[p * layers + 4 * k + c] = block[p][c];
    }
    return true;
}

bool SplatDatabase::SetAlphamaps(int x, int y, int width, int height, const float* weights, size_t count)
{
    if (!CheckAlphamapBlock(x, y, width, height, count))
        return false;
    const int layers = GetDepth();
    const size_t pixels = size_t(width) * size_t(height);
    std::vector<ColorRGBAf> block(pixels);
    for (int k = 0; k < AlphaTextureCount(layers); ++k)
    {
        Texture2D* texture = GetAlphaTexture(k);
        if (texture == nullptr)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is null", k).c_str(), OwnerID());
            continue;
        }
        // Channels past the layer count are written as 0.
        std::fill(block.begin(), block.end(), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        const int channels = std::min(layers - 4 * k, 4);
        for (size_t p = 0; p < pixels; ++p)
            for (int c = 0; c < channels; ++c)
                block[p][c] = weights[p * layers + 4 * k + c];
        if (pixels != 0)
            texture->SetPixels(x, y, width, height, int(pixels), block.data(), 0);
        texture->UpdateImageData();
    }
    m_BasemapDirty = true;
    return true;
}

void SplatDatabase::AwakeFromLoad()
{
    // Stored data may hold any size; the textures made here stay within the setter's range.
    m_AlphamapResolution = std::clamp(m_AlphamapResolution, kMinSplatResolution, kMaxSplatResolution);
    m_BaseMapResolution = std::clamp(m_BaseMapResolution, kMinSplatResolution, kMaxSplatResolution);
    // Slots beyond a short stored list are not examined.
    const int wanted = std::min(AlphaTextureCount(GetDepth()), int(m_AlphaTextures.size()));
    for (int k = 0; k < wanted; ++k)
    {
        const int id = m_AlphaTextures[k].GetInstanceID();
        if (id != 0 && static_cast<Texture2D*>(m_AlphaTextures[k]) != nullptr)
            continue;
        m_AlphaTextures[k] = PPtr<Texture2D>(CreateAlphaTexture(FirstLayerFill(k)));
        m_BasemapDirty = true;
    }
}

void SplatDatabase::Cleanup()
{
    if (m_BaseMap != nullptr)
        DestroySingleObject(m_BaseMap);
    if (m_MetallicMap != nullptr)
        DestroySingleObject(m_MetallicMap);
    m_BaseMap = nullptr;
    m_MetallicMap = nullptr;
}
