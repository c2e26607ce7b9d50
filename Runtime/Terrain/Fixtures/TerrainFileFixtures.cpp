/*
 * Builds the objects of a terrain test file and appends them to a SerializedFileDescription.
 * AddTerrainFileObjects drives it: MakeTerrainFileData turns the options into a StoredTerrainData,
 * AddTerrainDataObject writes that to bytes, and the textures are then made as live objects,
 * filled, written and destroyed one by one. The references fit only because both steps compute a
 * local ID the same way, as base plus constant plus index. Texels and weights are hashed from
 * layer and coordinates with no state between calls, so a test can call the same functions for the
 * expected values.
 */
#include "Runtime/Terrain/Fixtures/TerrainFileFixtures.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Terrain/Fixtures/TerrainComponentFixtures.h"
#include "Runtime/Terrain/Fixtures/TerrainFixtures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Both multipliers are odd and a xor with the value's own right shift can be undone, so different
// inputs give different outputs. Zero stays zero: texel (0, 0) of layer 0 is black.
uint32_t Mix(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// The caller owns the texture until AddTexture destroys it, and has to call InitTexture before it
// writes image data.
Texture2D* NewTexture(const char* name)
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    texture->SetName(name);
    return texture;
}

// Takes the texture over: it is destroyed at the end, so it must be complete when passed in and
// not used afterwards. The damage is done to the written bytes, not to the live object.
void AddTexture(SerializedFileDescription& description, Texture2D& texture, SInt64 localID, bool corrupt)
{
    AddObjectToDescription(description, texture, localID);
    if (corrupt)
    {
        // The stored width is the first field that holds it after the name:
        // doubled, the pixel data no longer matches the declared size.
        SerializeByteArray& bytes = description.objects.back().data;
        const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
        // Width and height are matched as a pair, so a lone field equal to the width is passed
        // over: a 16 x 16 layer is found as 16, 16 and becomes 32, 16. The bound is a sum because
        // bytes.size() - 8 would wrap around for an entry under 8 bytes.
        for (size_t at = 0; at + 8 <= bytes.size(); at += 4)
        {
            int w, h;
            std::memcpy(&w, &bytes[at], 4);
            std::memcpy(&h, &bytes[at + 4], 4);
            // Big-endian 16 is stored as 00 00 00 10, reads as 0x10000000 on a little-endian host
            // and swaps back to 16.
            if (description.bigEndian)
            {
                w = int(__builtin_bswap32(uint32_t(w)));
                h = int(__builtin_bswap32(uint32_t(h)));
            }
            if (w == width && h == height)
            {
                uint32_t doubled = uint32_t(width * 2);
                if (description.bigEndian)
                    doubled = __builtin_bswap32(doubled);
                std::memcpy(&bytes[at], &doubled, 4);
                break;
            }
        }
    }
    DeleteObjectUnlocked(&texture);
}
} // namespace

// hasAlpha changes the alpha byte alone, so a layer has the same colours in both formats.
ColorRGBA32 TerrainFileLayerTexel(int layer, int x, int y, bool hasAlpha)
{
    const uint32_t v = Mix(uint32_t(layer) * 7919u + uint32_t(x) * 131u + uint32_t(y) * 65599u);
    return ColorRGBA32(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), hasAlpha ? uint8_t(v >> 24) : uint8_t(255));
}

// Raw values of 100 and 200 total 300: the first layer gets 100 * 255 / 300 = 85 and the last 255
// - 85 = 170. The loop has to run through the layers before the one asked for, as the last share
// depends on their sum. A layer outside the first 64, or outside the count, weighs 0.
uint8_t TerrainFileWeight(int layer, int layers, int x, int y)
{
    // Shares from hashed values, the rounding remainder on the last layer.
    uint32_t raw[64];
    uint32_t total = 0;
    const int n = std::min(layers, 64);
    for (int l = 0; l < n; ++l)
    {
        // The added 1 keeps the total above zero for the division below.
        raw[l] = 1u + (Mix(uint32_t(l) * 40503u + uint32_t(x) * 977u + uint32_t(y) * 31337u) & 0xFFu);
        total += raw[l];
    }
    int given = 0;
    for (int l = 0; l < n; ++l)
    {
        const int share = l == n - 1 ? 255 - given : int(raw[l] * 255u / total);
        if (l == layer)
            return uint8_t(share);
        given += share;
    }
    return 0;
}

uint8_t TerrainFileWeight(const TerrainFileOptions& options, int layer, int x, int y)
{
    const int layers = int(options.layers.size());
    if (!options.halves)
        return TerrainFileWeight(layer, layers, x, y);
    // At a resolution of 16, columns 0 to 7 belong to layer 0 and 8 to 15 to layer 1. A single
    // layer owns both halves, and layers from the third on get 0.
    const int owner = x < options.alphamapResolution / 2 ? 0 : std::min(1, layers - 1);
    return layer == owner ? 255 : 0;
}

StoredTerrainData MakeTerrainFileData(const TerrainFileOptions& options)
{
    StoredTerrainData data;
    data.name = "Hills";
    FillHillsHeightmap(data, options.heightmapLevels, options.scale);
    data.alphamapResolution = options.alphamapResolution;
    data.baseMapResolution = options.baseMapResolution;
    const int layers = int(options.layers.size());
    for (int p = 0; p < layers; ++p)
    {
        SplatPrototype prototype;
        // Must equal the ID that AddTerrainFileObjects gives the texture. Layer IDs start at 10
        // and alpha IDs at 100, which leaves room for 90 layers.
        prototype.texture = PPtr<Texture2D>(FixtureReference(0, options.localIDBase + kTerrainFileLayerLocalID + p));
        prototype.tileSize = {options.tileSize, options.tileSize};
        prototype.smoothness = options.layers[size_t(p)].smoothness;
        data.splats.push_back(prototype);
    }
    // Four layers share one alpha texture, so the count rounds up: 4 layers need 1, 5 need 2.
    if (options.storeAlphaTextures)
        for (int k = 0; k < (layers + 3) / 4; ++k)
            data.alphaTextures.push_back(FixtureReference(0, options.localIDBase + kTerrainFileAlphaLocalID + k));
    for (SInt64 prefab : options.treePrefabs)
    {
        TreePrototype prototype;
        prototype.prefab = PPtr<Velka::GameObject>(FixtureReference(0, prefab));
        data.treePrototypes.push_back(prototype);
    }
    for (const TerrainFileTree& tree : options.trees)
    {
        TreeInstance instance;
        instance.position = tree.position;
        instance.index = tree.prototype;
        data.treeInstances.push_back(instance);
    }
    if (options.grass)
    {
        DetailPrototype grass;
        grass.prototypeTexture = PPtr<Texture2D>(FixtureReference(0, options.localIDBase + kTerrainFileDetailLocalID));
        grass.healthyColor = grass.dryColor = options.grassColour;
        grass.renderMode = kDetailMeshGrass;
        data.detailPrototypes = {grass};
        const int S = options.detailPerPatch;
        // Patches per side: 64 samples in patches of 8 give 8, so 64 patches are stored. A
        // remainder is dropped, and detailPerPatch must not be 0.
        data.patchCount = options.detailResolution / S;
        data.patchSamples = S;
        DetailPatch patch;
        patch.layerIndices = {0};
        patch.numberOfObjects.assign(size_t(S) * S, UInt8(options.grassCount));
        data.patches.assign(size_t(data.patchCount) * data.patchCount, patch);
    }
    return data;
}

// The type is added once per description, with a tree generated from the first data. Later
// TerrainData objects reuse it, so they need the same stored versions for the tree to fit their
// bytes.
void AddTerrainDataObject(SerializedFileDescription& description, StoredTerrainData& data, SInt64 localID)
{
    bool known = false;
    for (const FixtureType& type : description.types)
        known = known || type.typeID == CLASS_ID(TerrainData);
    if (!known)
    {
        description.types.emplace_back();
        description.types.back().typeID = CLASS_ID(TerrainData);
        GenerateTypeTree(data, description.types.back().tree);
    }
    FixtureObject entry;
    entry.localID = localID;
    entry.typeID = CLASS_ID(TerrainData);
    entry.classID = SInt16(CLASS_ID(TerrainData));
    {
        FixtureReferenceScope references;
        WriteToBytes(data, entry.data, description.bigEndian, kTransferFromFile);
    }
    description.objects.push_back(std::move(entry));
}

void AddTerrainFileObjects(SerializedFileDescription& description, const TerrainFileOptions& options)
{
    StoredTerrainData data = MakeTerrainFileData(options);
    AddTerrainDataObject(description, data, options.localIDBase + kTerrainFileDataLocalID);
    const int layers = int(options.layers.size());
    for (int p = 0; p < layers; ++p)
    {
        const TerrainFileLayer& layer = options.layers[size_t(p)];
        Texture2D* texture = NewTexture(("Layer " + std::to_string(p)).c_str());
        texture->InitTexture(layer.side, layer.side, layer.format, 0);
        // Formats other than RGB24 are filled as four bytes in the order R, G, B, A.
        const bool hasAlpha = layer.format != kTexFormatRGB24;
        const int bytesPerTexel = hasAlpha ? 4 : 3;
        uint8_t* bytes = texture->GetWritableImageData();
        for (int y = 0; y < layer.side; ++y)
            for (int x = 0; x < layer.side; ++x)
            {
                const ColorRGBA32 c = layer.solid ? layer.solidColour : TerrainFileLayerTexel(p, x, y, hasAlpha);
                uint8_t* at = bytes + (size_t(y) * layer.side + x) * bytesPerTexel;
                at[0] = c.r;
                at[1] = c.g;
                at[2] = c.b;
                if (hasAlpha)
                    at[3] = c.a;
            }
        texture->SetStoredColorSpaceNoDirtyNoApply(layer.sRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
        AddTexture(description, *texture, options.localIDBase + kTerrainFileLayerLocalID + p, layer.corrupt);
    }
    if (options.grass)
    {
        Texture2D* texture = NewTexture("Grass");
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        std::memset(texture->GetWritableImageData(), 0xFF, size_t(texture->GetRawImageDataSize()));
        AddTexture(description, *texture, options.localIDBase + kTerrainFileDetailLocalID, false);
    }
    if (!options.storeAlphaTextures)
        return;
    const int side = options.alphamapResolution;
    for (int k = 0; k < (layers + 3) / 4; ++k)
    {
        Texture2D* texture = NewTexture(("SplatAlpha " + std::to_string(k)).c_str());
        texture->InitTexture(side, side, kTexFormatARGB32, kTextureCreateMipChain);
        // Format 5 keeps its bytes as A, R, G, B: layers 4k … 4k + 3 in R, G, B, A.
        uint8_t* bytes = texture->GetWritableImageData();
        std::memset(bytes, 0, size_t(texture->GetRawImageDataSize()));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                uint8_t* at = bytes + (size_t(y) * side + x) * 4;
                for (int c = 0; c < 4; ++c)
                {
                    const int l = 4 * k + c;
                    // R, G, B, A go to bytes 1, 2, 3, 0. Layer 6 is channel 2 of texture 1 and
                    // lands in byte 3; channels past the last layer hold 0.
                    at[c == 3 ? 0 : c + 1] = l < layers ? TerrainFileWeight(options, l, x, y) : 0;
                }
            }
        // As the engine makes them: clamped, with the mips of the weights.
        texture->SetWrapMode(kTexWrapClamp);
        // The mips are built from the weights just written, and before AddTexture, which writes
        // and destroys the texture.
        texture->RebuildMipMap();
        AddTexture(description, *texture, options.localIDBase + kTerrainFileAlphaLocalID + k, false);
    }
}

// Works as AddTerrainDataObject does, with the type tree taken from the first Terrain. The local
// ID is used as given, without the options' base.
void AddTerrainComponentObject(SerializedFileDescription& description, StoredTerrain& terrain, SInt64 localID)
{
    bool known = false;
    for (const FixtureType& type : description.types)
        known = known || type.typeID == CLASS_ID(Terrain);
    if (!known)
    {
        description.types.emplace_back();
        description.types.back().typeID = CLASS_ID(Terrain);
        GenerateTypeTree(terrain, description.types.back().tree);
    }
    FixtureObject entry;
    entry.localID = localID;
    entry.typeID = CLASS_ID(Terrain);
    entry.classID = SInt16(CLASS_ID(Terrain));
    {
        FixtureReferenceScope references;
        WriteToBytes(terrain, entry.data, description.bigEndian, kTransferFromFile);
    }
    description.objects.push_back(std::move(entry));
}
