#pragma once
// Test data for terrain files: a TerrainData with generated hills and
// textured splat layers written through the serialized-file writer, beside
// its layer textures and alpha-map textures (Texture2D objects of the same
// file, referenced by local ID). Layer texels and weights are functions of
// their coordinates, so a test can compute what the base map must hold.
// The texture classes must be registered and a graphics device set (the
// textures are written from live objects). Main thread; never linked into
// the engine.
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Textures/TextureFormat.h"

struct StoredTerrain;
struct StoredTerrainData;

struct TerrainFileLayer
{
    int side = 16;
    // RGBA32, or a format without alpha (RGB24).
    TextureFormat format = kTexFormatRGBA32;
    // Stored as sRGB rather than as gamma (linear) data.
    bool sRGB = false;
    // Stored with a width twice its data: the texture loads without pixels.
    bool corrupt = false;
    float smoothness = 0.0f;
    // Every texel this colour instead of the hashed ones.
    bool solid = false;
    ColorRGBA32 solidColour{0, 0, 0, 255};
};

struct TerrainFileTree
{
    Vector3f position;
    int prototype = 0;
};

struct TerrainFileOptions
{
    bool bigEndian = false;
    bool typeTrees = true;
    // Sides of 2^levels * 16 + 1: 1 gives 33, 3 gives 129, 5 gives 513.
    int heightmapLevels = 1;
    // The heightmap's scale: with x and z at 1 a 33 heightmap is 32 units wide.
    Vector3f scale{1.0f, 100.0f, 1.0f};
    std::vector<TerrainFileLayer> layers;
    // Each layer's tile: the terrain's width by default, one tile over it.
    float tileSize = 32.0f;
    int alphamapResolution = 16;
    int baseMapResolution = 16;
    // The alpha textures are written; without them the wake-up makes new ones.
    bool storeAlphaTextures = true;
    // The weights split in halves instead of hashed: the first layer alone
    // on the alpha columns below half the resolution (the terrain's lower
    // x), the second alone on the rest.
    bool halves = false;
    // Added to every local ID below, so the objects fit into a scene file.
    SInt64 localIDBase = 0;
    // Grass: one quad-texture detail prototype (render mode 2, a white
    // texture, healthy and dry colours both grassColour, widths and heights
    // 1 ... 2) with grassCount in every sample of a detail grid of
    // detailResolution samples in patches of detailPerPatch.
    bool grass = false;
    ColorRGBAf grassColour{0.0f, 0.0f, 1.0f, 1.0f};
    int detailResolution = 64;
    int detailPerPatch = 8;
    int grassCount = 4;
    // Trees: one prototype (bend factor 1) per prefab, by local ID in the
    // same file (not moved by the base), and instances of them in the
    // terrain's unit cube at scale 1, white.
    std::vector<SInt64> treePrefabs;
    std::vector<TerrainFileTree> trees;
};

inline constexpr SInt64 kTerrainFileDataLocalID = 1;
// Layer p's texture at 10 + p, alpha texture k at 100 + k.
inline constexpr SInt64 kTerrainFileLayerLocalID = 10;
inline constexpr SInt64 kTerrainFileAlphaLocalID = 100;
// The grass texture.
inline constexpr SInt64 kTerrainFileDetailLocalID = 200;

// Texel (x, y) of layer p as stored (alpha 255 where the format has none).
ColorRGBA32 TerrainFileLayerTexel(int layer, int x, int y, bool hasAlpha);
// The stored weight byte of layer p at alpha texel (x, y); a texel's
// weights over all layers add up to 255.
uint8_t TerrainFileWeight(int layer, int layers, int x, int y);
// The same for the options' weights (hashed or in halves).
uint8_t TerrainFileWeight(const TerrainFileOptions& options, int layer, int x, int y);

// The TerrainData the options describe (for tests that change it before
// writing it with AddTerrainDataObject).
StoredTerrainData MakeTerrainFileData(const TerrainFileOptions& options);
void AddTerrainDataObject(SerializedFileDescription& description, StoredTerrainData& data, SInt64 localID);
// The TerrainData at kTerrainFileDataLocalID and the textures it names
// (each local ID moved by the options' base).
void AddTerrainFileObjects(SerializedFileDescription& description, const TerrainFileOptions& options);
// A Terrain component (StoredTerrain, whose references are FixtureReference
// values) at localID.
void AddTerrainComponentObject(SerializedFileDescription& description, StoredTerrain& terrain, SInt64 localID);
