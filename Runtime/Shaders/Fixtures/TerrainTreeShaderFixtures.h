#pragma once
// The terrain's billboard shader, "Hidden/TerrainEngine/BillboardTree", as
// the built-in resources store it: glcore programs that spread each quad
// of a tree billboard mesh from the tree's base along the imposter camera's
// right and up axes ("_TreeBillboardCameraRight", "_TreeBillboardCameraUp")
// by its second uv, cut the tree's picture out of the imposter texture
// (`_MainTex`) by its first uv (the imposter column's u; the sign of v picks
// the picture's bottom or top), tint it by the vertex colour, and drop the
// trees whose horizontal distance to "_TreeBillboardCameraPos" is past the
// tree distance (x of "_TreeBillboardDistances", squared). The texels the
// imposter left clear (alpha below a half) are discarded.
#include <string>
#include <vector>

#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"

// Past the terrain's shader families and detail shaders.
inline constexpr SInt64 kTreeBillboardShaderLocalID = 10830;
std::string TreeBillboardShaderText();
std::vector<ShaderAssetFixture> MakeTerrainTreeShaderAssets();
