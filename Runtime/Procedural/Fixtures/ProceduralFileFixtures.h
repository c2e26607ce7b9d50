#pragma once
// Test data for procedural materials: Substance archives (the layer's own
// package format, or random bytes standing for an authoring-tool package),
// procedural materials at every loading behaviour and stored version, and
// procedural textures with or without baked pixels, written through the
// serialized-file writer in either byte order, with or without type trees.
// References between them are local IDs of the same file. The current
// layouts are written from live objects: the three classes and the
// material and texture classes must be registered and a graphics device
// set. Main thread; never linked into the engine.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Procedural/ProceduralTypes.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Textures/TextureFormat.h"

// Byte i of a fixture texture's baked pixels.
inline uint8_t ProceduralBakedByte(size_t i) { return uint8_t(i * 13 + 5); }

struct ProceduralTextureFixture
{
    const char* name = "Output";
    SInt64 materialLocalID = 0;
    int type = 1;
    int alphaSource = 0;
    uint64_t textureUID = 0;
    uint64_t alphaSourceUID = 0;
    bool alphaSourceIsGrayscale = true;
    bool alphaSourceIsInverted = false;
    int mipmaps = 1;
    // Stored as it stands: values outside 0-3 test the reader.
    int format = 1;
    int usageMode = 0;
    int colorSpace = 1;
    // Baked pixels when bakedWidth is not 0; bakedBytes -1 stores exactly
    // what the size, mips and format need, any other count that many.
    int bakedWidth = 0;
    int bakedHeight = 0;
    int bakedMips = 1;
    TextureFormat bakedFormat = kTexFormatRGBA32;
    int64_t bakedBytes = -1;
    // The baked bytes themselves instead of ProceduralBakedByte's; bakedBytes is then ignored.
    std::vector<uint8_t> bakedPixels;
};

struct ProceduralMaterialFixture
{
    const char* name = "Material";
    SInt64 archiveLocalID = 0;
    std::vector<SInt64> textureLocalIDs;
    int width = 9;
    int height = 9;
    bool generateMipmaps = true;
    uint32_t flags = 0;
    int loadingBehavior = 1;
    const char* prototypeName = "";
    std::vector<SubstanceInput> inputs;
    Hash128 hash;
    int animationUpdateRate = 42;
    // Version 2 writer only: without it the layout has no m_LoadingBehavior.
    bool storeLoadingBehavior = true;
    // The Material side, for a material that draws: its shader and the
    // saved texture properties naming textures (local IDs, 0 for none).
    SInt64 shaderLocalID = 0;
    std::vector<std::pair<std::string, SInt64>> textureProperties;
};

void AddSubstanceArchiveFixture(SerializedFileDescription& description, SInt64 localID, const char* name,
                                const std::vector<uint8_t>& bytes);
void AddProceduralTextureFixture(SerializedFileDescription& description, SInt64 localID, const ProceduralTextureFixture& fixture);
void AddProceduralMaterialFixture(SerializedFileDescription& description, SInt64 localID, const ProceduralMaterialFixture& fixture);
// The layout of stored version 2, with "m_MaximumSize" for both sides and
// no m_GenerateMipmaps; told apart only by its type tree, so the
// description must store type trees.
void AddProceduralMaterialVersion2Fixture(SerializedFileDescription& description, SInt64 localID, const ProceduralMaterialFixture& fixture,
                                          int maximumSize);

// The inputs of the sample package's "Bricks" graph as a material stores
// them: "$outputsize" (int2), "$randomseed" (int), "Tint" (float4, range
// [0, 1]), "Pattern" (image), plus "Mode", an enumeration of 1, 2 and 4.
std::vector<SubstanceInput> SampleBricksInputs();

// Inputs of every kind a script reaches, with visibleIf expressions over
// each other: "$outputsize" (int2 9, 9), "$randomseed" (int 5), "Roughness"
// (float 0.7 in [0, 1], group "Surface"), "Glossy" (boolean 1), "Count"
// (integer stored as 3.7), "Tint" (colour 1, 0.5, 0.25, 1), "Mode"
// (enumeration 1, 2, 4 holding 2) and "Pattern" (image).
std::vector<SubstanceInput> SampleScriptInputs();

// One output-cache file: the 12-byte header and pixels ProceduralBakedByte
// gives. dataSize -1 stores what the size, mips and textureFormat need;
// extraBytes appends (or, negative, cuts) bytes after the pixels.
struct ProceduralCacheFileFixture
{
    uint16_t width = 4;
    uint16_t height = 4;
    uint8_t pixelFormat = 0;
    uint8_t channelsOrder = 0;
    uint8_t mipmapCount = 1;
    TextureFormat textureFormat = kTexFormatRGBA32;
    int64_t dataSize = -1;
    int64_t extraBytes = 0;
};
std::vector<uint8_t> ProceduralCacheFileBytes(const ProceduralCacheFileFixture& fixture);
// A material's cache folder (made when missing): the named files, and the
// bundle cache's entry index listing `listed` (which may name missing
// files) with the time given.
bool WriteProceduralCacheFolder(const std::string& folder, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                                const std::vector<std::string>& listed, int64_t time);
