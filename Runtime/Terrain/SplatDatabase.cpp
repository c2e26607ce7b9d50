/*
 * Keeps a terrain's layer weights in ARGB32 alpha textures, four layers to a texture, and bakes
 * the layers into two further textures: a base map of blended layer colours and a metallic map of
 * one blended constant colour per layer. Setters for layers, weights, sizes and material needs
 * only mark the bake dirty; GenerateBasemap does the work when UpdateBasemapIfDirty, GetBasemap or
 * a load call asks for it. A bake gathers all weights into one interleaved byte array that both
 * blends share. On load, AwakeFromLoadThreaded may bake ahead, and AwakeFromLoad then either
 * finishes those maps or bakes them itself.
 */
#include "Runtime/Terrain/SplatDatabase.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Terrain/BasemapBlend.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cmath>

namespace
{
constexpr int kMinSplatResolution = 16;
constexpr int kMaxSplatResolution = 2048;

// Rounds up, so 4 layers need 1 texture, 5 need 2 and 0 need none.
int AlphaTextureCount(int layers) { return (layers + 3) / 4; }
// Fresh weights give layer 0 everything and the other layers nothing, so they sum to 1 at each
// texel.
ColorRGBAf FirstLayerFill(int index) { return index == 0 ? ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f); }
} // namespace

SplatDatabase::~SplatDatabase() = default;

// Object that log messages are attached to; 0 when no terrain data is set.
int SplatDatabase::OwnerID() const { return m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0; }

// Null means either an index out of range or a slot whose reference no longer resolves; callers
// handle both the same way.
Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    if (index < 0 || index >= int(m_AlphaTextures.size()))
        return nullptr;
    return m_AlphaTextures[index];
}

// Writes one colour over the whole top level and uploads it. If the image can't be had, the
// texture keeps its contents.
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
    // Copying the bytes into a word keeps their memory order on any platform while the rows are
    // filled a texel at a time. The first layer's fill gives the bytes 0, 255, 0, 0.
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(image.GetRowPtr(y));
        std::fill(row, row + image.GetWidth(), word);
    }
    texture.UpdateImageData();
}

// Makes a texture at the current m_AlphamapResolution, which must therefore already be in range.
// Returns null if the object can't be produced.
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

// Matches the number of alpha textures to the layer count and keeps the weights of those that
// remain: going from 4 layers to 5 adds a second, all-zero texture, and going back destroys it. A
// negative count acts as 0. The prototypes must not point into m_Splats, as vector::assign can't
// take a range from itself.
void SplatDatabase::SetSplatPrototypes(const SplatPrototype* prototypes, int count)
{
    count = std::max(count, 0);
    const int wanted = AlphaTextureCount(count);
    while (int(m_AlphaTextures.size()) < wanted)
    {
        // The list's size before the push is the slot the new texture will take. A null result is
        // pushed too, so the loop still ends.
        Texture2D* texture = CreateAlphaTexture(FirstLayerFill(int(m_AlphaTextures.size())));
        m_AlphaTextures.push_back(PPtr<Texture2D>(texture));
    }
    // Surplus goes from the back, so the remaining textures keep their index and with it their
    // layers. The object is destroyed before its slot is dropped, since the slot is what leads to
    // it.
    while (int(m_AlphaTextures.size()) > wanted)
    {
        if (Texture2D* surplus = m_AlphaTextures.back())
            DestroySingleObject(surplus);
        m_AlphaTextures.pop_back();
    }
    m_Splats.assign(prototypes, prototypes + count);
    m_BasemapDirty = true;
}

// Resets all weights to the initial fill, even when the resolution is unchanged; a caller who
// wants to keep them must read them first and write them back.
void SplatDatabase::SetAlphamapResolution(int resolution)
{
    // Clamps without rounding: 5 becomes 16, 3000 becomes 2048 and 100 stays 100.
    m_AlphamapResolution = std::clamp(resolution, kMinSplatResolution, kMaxSplatResolution);
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
        if (Texture2D* texture = m_AlphaTextures[i])
        {
            texture->ResizeWithFormat(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
            FillAlphaTexture(*texture, FirstLayerFill(int(i)));
        }
    m_BasemapDirty = true;
}

// The map itself is resized by PrepareMap in the next bake.
void SplatDatabase::SetBaseMapResolution(int resolution)
{
    m_BaseMapResolution = std::clamp(resolution, kMinSplatResolution, kMaxSplatResolution);
    m_BasemapDirty = true;
}

void SplatDatabase::SetMaterialRequiresMetallic(bool value)
{
    // Compared before the store, so setting the same value again costs no bake.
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

// Shared gate of GetAlphamaps and SetAlphamaps, run before either touches a texture or the buffer.
// Blocks of zero width or height pass.
bool SplatDatabase::CheckAlphamapBlock(int x, int y, int width, int height, size_t count) const
{
    // 64-bit sums keep x + width from overflowing int and slipping past the bound.
    const int64_t r = m_AlphamapResolution;
    if (x < 0 || y < 0 || width < 0 || height < 0 || int64_t(x) + width > r || int64_t(y) + height > r)
    {
        ErrorStringObject(Format("splatdatabase alphamap block (%d, %d, %d x %d) lies outside the alphamap resolution %d", x, y, width,
                                 height, m_AlphamapResolution)
                              .c_str(),
                          OwnerID());
        return false;
    }
    // One weight per pixel and layer: a 2 x 3 block with 5 layers needs 30. A larger buffer is
    // accepted.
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

// Fills weights pixel by pixel with a pixel's layers side by side. With 6 layers, layer 5 of pixel
// 2 is channel 1 of texture 1 and lands at 2 * 6 + 4 + 1 = 17. A missing or unreadable texture
// yields zeros for its layers, and the call still returns true.
bool SplatDatabase::GetAlphamaps(int x, int y, int width, int height, float* weights, size_t count) const
{
    if (!CheckAlphamapBlock(x, y, width, height, count))
        return false;
    const int layers = GetDepth();
    const size_t pixels = size_t(width) * size_t(height);
    std::vector<ColorRGBAf> block(pixels);
    for (int k = 0; k < AlphaTextureCount(layers); ++k)
    {
        // The last texture may be partly used: with 6 layers, texture 1 holds only 2. Reading all
        // 4 would write into the next pixel's weights.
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

// Inverse of GetAlphamaps, with the same layout. Weights are stored as given, without normalising,
// so the caller sees to it that a pixel's layers sum to 1.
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
            // The layers of a missing texture are dropped, while those of the other textures are
            // still written.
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
    // The base map is not rebaked here, so many small edits can share one bake.
    m_BasemapDirty = true;
    return true;
}

// Repairs the alpha textures first, because the bake below reads them.
void SplatDatabase::AwakeFromLoad()
{
    // Stored data may hold any size; the textures made here stay within the setter's range.
    m_AlphamapResolution = std::clamp(m_AlphamapResolution, kMinSplatResolution, kMaxSplatResolution);
    m_BaseMapResolution = std::clamp(m_BaseMapResolution, kMinSplatResolution, kMaxSplatResolution);
    // Slots beyond a short stored list are not examined.
    const int wanted = std::min(AlphaTextureCount(GetDepth()), int(m_AlphaTextures.size()));
    for (int k = 0; k < wanted; ++k)
    {
        // A slot is replaced when it was never assigned or when its reference doesn't resolve. The
        // replacement starts with the initial fill.
        const int id = m_AlphaTextures[k].GetInstanceID();
        if (id != 0 && static_cast<Texture2D*>(m_AlphaTextures[k]) != nullptr)
            continue;
        m_AlphaTextures[k] = PPtr<Texture2D>(CreateAlphaTexture(FirstLayerFill(k)));
        m_BasemapDirty = true;
    }
    // Maps baked on the loading thread are used only if both still exist. If a slot was replaced
    // above, the dirty flag stays set on this path, so the next UpdateBasemapIfDirty bakes again.
    if (m_BasemapAwaitsWakeUp && MapOf(m_BaseMapID) != nullptr && MapOf(m_MetallicMapID) != nullptr)
    {
        m_BasemapAwaitsWakeUp = false;
        FinishMaps();
    }
    else
        GenerateBasemap(kBasemapNormal);
}

// Last step for both maps, run on the main thread: directly after a bake there, or from
// AwakeFromLoad for maps baked earlier. PrepareMap creates the maps without waking them, so this
// is where a new map is first woken.
void SplatDatabase::FinishMaps()
{
    for (Texture2D* map : {MapOf(m_BaseMapID), MapOf(m_MetallicMapID)})
    {
        if (map == nullptr)
            continue;
        map->SetHideFlags(61);
        map->SetWrapMode(kTexWrapClamp);
        map->AwakeFromLoad(AwakeFromLoadMode(0));
    }
}

// Bakes nothing if a texture isn't available yet; AwakeFromLoad then does the whole bake.
void SplatDatabase::AwakeFromLoadThreaded() { GenerateBasemap(kBasemapLoadingThread); }

// Destroys the two baked maps but leaves the alpha textures. Clearing the IDs makes the next bake
// create new maps.
void SplatDatabase::Cleanup()
{
    for (int id : {m_BaseMapID, m_MetallicMapID})
        if (Texture2D* map = MapOf(id))
            DestroySingleObject(map);
    m_BaseMapID = 0;
    m_MetallicMapID = 0;
}

// Going through the ID on each use, rather than keeping a pointer, means a map destroyed elsewhere
// shows up as null.
Texture2D* SplatDatabase::MapOf(int id)
{
    return id != 0 ? static_cast<Texture2D*>(CheckedObjectOfClass(Object::IDToPointer(id), CLASS_ID(Texture2D))) : nullptr;
}

Texture2D* SplatDatabase::GetMetallicMap() const { return MapOf(m_MetallicMapID); }

Texture2D* SplatDatabase::GetBasemap()
{
    // Rebakes only when the colour space has changed since the last bake; pending edits wait for
    // UpdateBasemapIfDirty.
    if (GetActiveColorSpace() != m_ColorSpace)
        GenerateBasemap(kBasemapNormal);
    return MapOf(m_BaseMapID);
}

void SplatDatabase::UpdateBasemapIfDirty()
{
    if (m_BasemapDirty)
        GenerateBasemap(kBasemapNormal);
}

Texture2D* SplatDatabase::AlphaTextureOf(int index, bool threaded) const
{
    if (!threaded)
        return GetAlphaTexture(index);
    if (index < 0 || index >= int(m_AlphaTextures.size()))
        return nullptr;
    // Off the main thread the texture is only read: the reference's own
    // lookup would wake it up there and upload it without the device's context.
    return static_cast<Texture2D*>(
        CheckedObjectOfClass(InstanceIDToObject(m_AlphaTextures[index].GetInstanceID(), true), CLASS_ID(Texture2D)));
}

// Builds texels * layers bytes, with layer p of texel t at t * layers + p. The first pass settles
// the resolution, which sizes the array; the second fills it. Textures that can't be used leave
// their layers at 0, and the result is true even then. May change m_AlphamapResolution.
bool SplatDatabase::ReadWeightBytes(std::vector<uint8_t>& weights, int& resolution, bool threaded)
{
    const int layers = GetDepth();
    const int textures = AlphaTextureCount(layers);
    for (int k = 0; k < textures; ++k)
    {
        Texture2D* texture = AlphaTextureOf(k, threaded);
        if (texture == nullptr)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is null", k).c_str(), OwnerID());
            continue;
        }
        if (texture->GetDataWidth() != m_AlphamapResolution)
        {
            // Texture 0 decides the resolution and the others are measured against it. With a
            // setting of 512 and a texture 0 of 256, the setting becomes 256, and a texture 1 of
            // 512 is reported here and skipped below.
            if (k == 0)
            {
                WarningStringObject(Format("splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: please "
                                           "resave the terrain asset.",
                                           0)
                                        .c_str(),
                                    OwnerID());
                m_AlphamapResolution = std::clamp(texture->GetDataWidth(), kMinSplatResolution, kMaxSplatResolution);
            }
            else
                ErrorStringObject(Format("splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", k).c_str(),
                                  OwnerID());
        }
    }
    resolution = m_AlphamapResolution;
    const size_t texels = size_t(resolution) * size_t(resolution);
    weights.assign(texels * size_t(layers), 0);
    std::vector<ColorRGBA32> pixels;
    for (int k = 0; k < textures; ++k)
    {
        Texture2D* texture = AlphaTextureOf(k, threaded);
        if (texture == nullptr || texture->GetDataWidth() != resolution || texture->GetDataHeight() != resolution)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is invalid", k).c_str(), OwnerID());
            continue;
        }
        const int channels = std::min(layers - 4 * k, 4);
        // Starts at this texture's first layer and advances by the full layer count, so the
        // textures interleave without overlapping.
        uint8_t* out = weights.data() + 4 * k;
        // The alpha textures' own format is read in place: its bytes are A, R, G, B.
        const SharedTextureData* data = texture->GetSharedTextureData();
        if (data != nullptr && data->GetData() != nullptr && data->GetFormat() == kTexFormatARGB32)
        {
            // Byte offsets of R, G, B and A within an A, R, G, B texel.
            static constexpr int kByteOfChannel[4] = {1, 2, 3, 0};
            const uint8_t* in = data->GetImageData(0);
            if (channels == 4)
                // A whole texel at once: A, R, G, B turned to R, G, B, A.
                for (size_t t = 0; t < texels; ++t, in += 4, out += layers)
                {
                    uint32_t word;
                    std::memcpy(&word, in, 4);
                    // On a little-endian machine the bytes 10 20 30 40 (hex) load as 0x40302010,
                    // rotate to 0x10403020 and are stored as 20 30 40 10.
                    word = std::rotr(word, 8);
                    std::memcpy(out, &word, 4);
                }
            else
                for (size_t t = 0; t < texels; ++t, in += 4, out += layers)
                    for (int c = 0; c < channels; ++c)
                        out[c] = in[kByteOfChannel[c]];
            continue;
        }
        // Other formats, and textures without readable data, go through the texture's own
        // conversion to R, G, B, A.
        pixels.resize(texels);
        if (!texture->GetPixels32(0, pixels.data(), int(texels)))
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is invalid", k).c_str(), OwnerID());
            continue;
        }
        for (size_t t = 0; t < texels; ++t, out += layers)
            for (int c = 0; c < channels; ++c)
                out[c] = pixels[t][c];
    }
    return true;
}

// Makes sure the map exists as a square RGBA32 texture with mips, reusing one that already fits.
// False means the bake can't go on.
bool SplatDatabase::PrepareMap(int& mapID, int side)
{
    Texture2D* map = MapOf(mapID);
    if (map == nullptr)
    {
        map = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        if (map == nullptr)
            return false;
        // Stored before the texture is initialised, so a map whose setup fails is still found by
        // the next bake and by Cleanup.
        mapID = map->GetInstanceID();
        map->Reset();
        return map->InitTexture(side, side, kTexFormatRGBA32, kTextureCreateMipChain, 1, -1);
    }
    if (map->GetDataWidth() != side || map->GetDataHeight() != side || map->GetTextureFormat() != kTexFormatRGBA32 || !map->HasMipMap())
        return map->ResizeWithFormat(side, side, kTexFormatRGBA32, true);
    return true;
}

namespace
{
// How one layer is sampled. Steps, starts and masks are in texels times 65536. The defaults
// describe a single texel that is never stepped away from, which is what a layer with a missing
// texture uses.
struct BaseLayer
{
    std::vector<ColorRGBA32> pixels;
    // The texture's own texels where they are RGBA32 already: no copy.
    const ColorRGBA32* view = nullptr;
    int width = 1, height = 1;
    uint32_t stepU = 0, stepV = 0, startU = 0, startV = 0, maskU = 0xFFFF, maskV = 0xFFFF;
};
} // namespace

// Rebuilds both maps from layers and weights. An early return leaves m_BasemapDirty as it was, so
// a pending bake is tried again later.
void SplatDatabase::GenerateBasemap(BasemapMode mode)
{
    const bool threaded = mode == kBasemapLoadingThread;
    if (threaded)
    {
        // On the loading thread every layer and alpha texture must be available before any map is
        // touched; otherwise the bake is left to the main thread.
        for (const SplatPrototype& p : m_Splats)
            if (CheckedObjectOfClass(InstanceIDToObject(p.texture.GetInstanceID(), true), CLASS_ID(Texture2D)) == nullptr)
                return;
        for (const PPtr<Texture2D>& alpha : m_AlphaTextures)
            if (CheckedObjectOfClass(InstanceIDToObject(alpha.GetInstanceID(), true), CLASS_ID(Texture2D)) == nullptr)
                return;
    }
    const int base = m_BaseMapResolution;
    // A quarter of the base map's side, but no more than the weights can resolve: base 1024 with
    // alphamap 512 gives 256.
    const int metallicSide = std::max(1, std::min(base / 4, m_AlphamapResolution));
    if (!PrepareMap(m_BaseMapID, base) || !PrepareMap(m_MetallicMapID, metallicSide))
    {
        ErrorStringObject("Unable to create base map", OwnerID());
        return;
    }
    Texture2D* baseMap = MapOf(m_BaseMapID);
    Texture2D* metallicMap = MapOf(m_MetallicMapID);
    ImageReference baseImage, metallicImage;
    if (!baseMap->GetWriteImageReference(baseImage, 0) || !metallicMap->GetWriteImageReference(metallicImage, 0))
    {
        ErrorStringObject("Unable to create base map", OwnerID());
        return;
    }
    const int layers = GetDepth();
    const int activeSpace = GetActiveColorSpace();
    if (layers == 0)
    {
        // Without layers there is nothing to blend, so both maps become opaque white.
        for (ImageReference* image : {&baseImage, &metallicImage})
            for (int y = 0; y < image->GetHeight(); ++y)
                std::memset(image->GetRowPtr(y), 0xFF, size_t(image->GetWidth()) * 4);
    }
    else
    {
        const Heightmap& heightmap = m_TerrainData->GetHeightmap();
        // Terrain extent: 513 samples at a scale of 2 span 1024 units. Divided by the tile size
        // below, it gives the number of repeats.
        const float sx = float(std::max(heightmap.GetWidth() - 1, 0)) * heightmap.GetScale().x;
        const float sz = float(std::max(heightmap.GetHeight() - 1, 0)) * heightmap.GetScale().z;
        std::vector<BaseLayer> sampled(layers);
        bool anySRGB = false;
        for (int p = 0; p < layers; ++p)
        {
            const SplatPrototype& prototype = m_Splats[p];
            BaseLayer& layer = sampled[p];
            Object* object = threaded ? InstanceIDToObject(prototype.texture.GetInstanceID(), true)
                                      : InstanceIDToObjectUnchecked(prototype.texture.GetInstanceID());
            auto* texture = static_cast<Texture2D*>(CheckedObjectOfClass(object, CLASS_ID(Texture2D)));
            if (texture == nullptr)
            {
                ErrorStringObject(Format("TerrainData is missing splat texture %d.", p).c_str(), OwnerID());
                // One white texel with the default steps stands in, so the layer still takes its
                // share of the blend.
                layer.pixels.assign(1, ColorRGBA32(0xFFFFFFFFu));
                continue;
            }
            const float tx = prototype.tileSize.x != 0.0f ? sx / prototype.tileSize.x : 0.0f;
            const float tz = prototype.tileSize.y != 0.0f ? sz / prototype.tileSize.y : 0.0f;
            // Base map pixels per tile, at least 1. A base of 1024 with 64 repeats gives 16.
            const int stepX = std::max(1, tx > 0.0f ? int(base / tx) : 1);
            const int stepZ = std::max(1, tz > 0.0f ? int(base / tz) : 1);
            const int w = std::max(texture->GetDataWidth(), 1), h = std::max(texture->GetDataHeight(), 1);
            // Picks the mip whose texels roughly match base map pixels, to avoid aliasing. A 512 x
            // 512 texture over 16 x 16 pixels gives 1024; half its log2 is 5, and mip 5 is 16
            // texels wide. A texture smaller than its tile gives 0 and stays at mip 0.
            const int ratio = (w * h) / (stepX * stepZ);
            int mip = ratio > 0 ? int(0.5 * std::log2(double(ratio))) : 0;
            mip = std::clamp(mip, 0, std::max(texture->CountMipmaps() - 1, 0));
            const int minimum = GetMinimumTextureMipSizeForFormat(texture->GetTextureFormat());
            layer.width = std::max(w >> mip, minimum);
            layer.height = std::max(h >> mip, minimum);
            const SharedTextureData* data = texture->GetSharedTextureData();
            ImageReference level;
            // Read in place only when the rows are tightly packed, as the sampler gets a pointer
            // and a size but no row pitch.
            if (data != nullptr && data->GetData() != nullptr && data->GetFormat() == kTexFormatRGBA32 &&
                data->GetImageReference(level, 0, mip) && level.GetWidth() == layer.width && level.GetHeight() == layer.height &&
                level.GetRowBytes() == layer.width * 4)
                layer.view = reinterpret_cast<const ColorRGBA32*>(level.GetRowPtr(0));
            else
                layer.pixels.assign(size_t(layer.width) * layer.height, ColorRGBA32());
            if (layer.view == nullptr && !texture->GetPixels32(mip, layer.pixels.data(), int(layer.pixels.size())))
            {
                std::fill(layer.pixels.begin(), layer.pixels.end(), ColorRGBA32());
                ErrorStringObject("Failed to get pixels of splat texture", OwnerID());
            }
            // Without an alpha channel of its own, the texture takes the layer's smoothness as
            // alpha. Layers read in place are RGBA32 and so never need this. 0.5 is stored as 127.
            if (m_MaterialRequiresSmoothness && !HasAlphaTextureFormat(texture->GetTextureFormat()))
                for (ColorRGBA32& c : layer.pixels)
                    c.a = uint8_t(int(prototype.smoothness * 255.0f));
            // Texels to advance per base map pixel. In the example above, 16 * 64 / 1024 is 1
            // texel, or 65536. Going through int64_t lets a negative tile size wrap, where a
            // direct conversion to unsigned would be undefined.
            layer.stepU = uint32_t(int64_t(double(layer.width) * tx / base * 65536.0));
            layer.stepV = uint32_t(int64_t(double(layer.height) * tz / base * 65536.0));
            // For a power-of-two width the mask wraps the position back to the tile's start: 16
            // texels give 0xFFFFF.
            layer.maskU = uint32_t(layer.width) * 65536u - 1u;
            layer.maskV = uint32_t(layer.height) * 65536u - 1u;
            const float offsetU = prototype.tileSize.x != 0.0f ? prototype.tileOffset.x / prototype.tileSize.x : 0.0f;
            const float offsetV = prototype.tileSize.y != 0.0f ? prototype.tileOffset.y / prototype.tileSize.y : 0.0f;
            // Half a step puts the first sample at the centre of its pixel, and the tile offset is
            // added as a fraction of the tile.
            layer.startU = (layer.stepU / 2 + uint32_t(int64_t(offsetU * layer.width * 65536.0f))) & layer.maskU;
            layer.startV = (layer.stepV / 2 + uint32_t(int64_t(offsetV * layer.height * 65536.0f))) & layer.maskV;
            anySRGB |= texture->GetStoredColorSpace() == kTexColorSpaceSRGB;
        }

        std::vector<uint8_t> weights;
        int r = 0;
        // Hands back the resolution the weights were really read at, which may differ from the
        // setting when the bake began.
        ReadWeightBytes(weights, r, threaded);
        // These entries hold raw pointers into sampled, so that vector must stay unchanged until
        // the blend is done.
        std::vector<BasemapLayerSampling> sampling(static_cast<size_t>(layers));
        for (int p = 0; p < layers; ++p)
        {
            const BaseLayer& layer = sampled[size_t(p)];
            sampling[size_t(p)] = {layer.view != nullptr ? layer.view : layer.pixels.data(),
                                   layer.width,
                                   layer.height,
                                   layer.stepU,
                                   layer.stepV,
                                   layer.startU,
                                   layer.startV,
                                   layer.maskU,
                                   layer.maskV};
        }
        BasemapBlendJob job;
        job.layers = sampling.data();
        job.layerCount = layers;
        job.weights = weights.data();
        job.alphaResolution = r;
        job.side = base;
        job.output = baseImage.GetRowPtr(0);
        job.rowPitch = size_t(baseImage.GetRowBytes());
        // One sRGB layer is enough to have the colours blended in linear space, provided that
        // space is active.
        job.linear = anySRGB && activeSpace == kLinearColorSpace;
        if (job.Validate())
            BlendBasemap(job);
        baseMap->SetStoredColorSpaceNoDirtyNoApply(anySRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear);

        // The metallic map: one colour per layer, blended the gamma way.
        std::vector<ColorRGBA32> layerColors(layers);
        for (int p = 0; p < layers; ++p)
        {
            const Vector4f& sm = m_Splats[p].specularMetallic;
            // With metallic needed, w goes into all three colour channels; otherwise x, y and z
            // are used. Rounding to nearest turns 0.5 into 128.
            const float in[4] = {m_MaterialRequiresMetallic ? sm.w : sm.x, m_MaterialRequiresMetallic ? sm.w : sm.y,
                                 m_MaterialRequiresMetallic ? sm.w : sm.z, 1.0f};
            for (int ch = 0; ch < 4; ++ch)
                layerColors[p][ch] = uint8_t(int(std::clamp(in[ch], 0.0f, 1.0f) * 255.0f + 0.5f));
            layerColors[p].a = 255;
        }
        // The same blend, each layer one texel of its colour.
        std::vector<BasemapLayerSampling> colors(static_cast<size_t>(layers));
        for (int p = 0; p < layers; ++p)
            colors[size_t(p)].pixels = &layerColors[size_t(p)];
        // Copied from the first job to share its weights, their resolution and the layer count;
        // only the colours, the target and the blend space change.
        BasemapBlendJob metallicJob = job;
        metallicJob.layers = colors.data();
        metallicJob.side = metallicSide;
        metallicJob.output = metallicImage.GetRowPtr(0);
        metallicJob.rowPitch = size_t(metallicImage.GetRowBytes());
        metallicJob.linear = false;
        if (metallicJob.Validate())
            BlendBasemap(metallicJob);
    }
    // Maps made on the loading thread get their mips there and are uploaded
    // by the wake-up, on the thread that holds the device.
    m_BasemapAwaitsWakeUp = threaded;
    if (threaded)
    {
        baseMap->RebuildMipMap();
        metallicMap->RebuildMipMap();
    }
    else
    {
        baseMap->UpdateImageData();
        metallicMap->UpdateImageData();
        FinishMaps();
    }
    // Recorded only after a completed bake, for GetBasemap to compare with. It is the space read
    // at the start, the one the blend used.
    m_ColorSpace = activeSpace;
    m_BasemapDirty = false;
}
