#pragma once
// Serialized material assets for tests, fuzz seeds, benchmarks and data
// folders: Material objects (shader reference, keywords, queue, tags and
// saved values) beside shaders whose properties they set: a colour, a
// float, a texture and a float read by the pass state ("ZWrite [_ZWrite]").
// Threading: one writer per process at a time.
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"

struct MaterialTexEnvFixture
{
    std::string name;
    Vector2f scale{1.0f, 1.0f};
    Vector2f offset{0.0f, 0.0f};
    SInt64 textureLocalID = 0; // in the same file; 0 for none
};

struct MaterialAssetFixture
{
    SInt64 localID = 0;
    std::string name;
    SInt64 shaderLocalID = 0; // in the same file; 0 for none
    std::string keywords;
    int customRenderQueue = -1;
    unsigned lightmapFlags = 5;
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, ColorRGBAf>> colors;
    std::vector<MaterialTexEnvFixture> texEnvs;
};

// A glcore shader of one pass declaring _Color (Color), _Glossiness (Float),
// _MainTex (2D) and _ZWrite (Float), the last one read by "ZWrite [_ZWrite]".
std::string GlcorePropertyShaderText(const std::string& name);

// Two property shaders ("Fixtures/MaterialA", "Fixtures/MaterialB") from firstLocalID.
std::vector<ShaderAssetFixture> MakeMaterialShaderAssets(SInt64 firstLocalID);
// Materials from firstLocalID using the shaders at shaderLocalID and
// shaderLocalID + 1: one setting every kind of value, one with keywords and
// tags, one without a shader.
std::vector<MaterialAssetFixture> MakeMaterialAssets(SInt64 firstLocalID, SInt64 shaderLocalID);

void AddMaterialAssets(SerializedFileDescription& description, const std::vector<MaterialAssetFixture>& materials);

// Local IDs of WriteMaterialAssetFile: the mapper, the shaders, the materials.
inline constexpr SInt64 kMaterialFileMapper = 1;
inline constexpr SInt64 kMaterialFileFirstShader = 10;
inline constexpr SInt64 kMaterialFileFirstMaterial = 50;
// A file of MakeMaterialShaderAssets, with a script mapper naming them
// unless withMapper is false (a data folder's mapper is its manager's), and
// MakeMaterialAssets.
void WriteMaterialAssetFile(SerializeByteArray& out, bool bigEndian, bool typeTrees, bool withMapper = true);
