#pragma once
// What the tree renderer hands the shaders: the light-probe choice of an
// instance renderer, the light globals of the first four directional
// lights, the billboard camera block and a near mesh tree's own block.
// Threading: main thread (the globals are the default pass context's).
#include <cstddef>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Light;
class MaterialPropertyBlock;
namespace Corvex
{
class PropertySheet;
}

// Mode 2 with probe first + instance when the range holds the instance,
// else mode 1 with -1; a renderer without probes (mode 0) keeps its own.
struct TreeLightProbeChoice
{
    int mode = 0;
    int index = -1;
};
TreeLightProbeChoice ChooseTreeLightProbe(int currentMode, int currentIndex, int firstProbe, int probeCount, int instance);

// Slots 0 ... 3 of "_TerrainTreeLightDirections" (the light's negated
// forward, w 0) and "_TerrainTreeLightColors" (its final colour) for the
// first four lights; the unused slots' colours are zero and their
// directions keep what they held.
void SetTreeLightGlobals(Corvex::PropertySheet& globals, const Light* const* lights, size_t count);

// The five billboard vectors: the imposter camera's axes (up's w the
// squash factor), the rendering camera's position (w the height factor),
// and the squared tree distance.
void SetTreeBillboardCameraBlock(MaterialPropertyBlock& block, const Matrix4x4f& imposterCameraToWorld, const Vector3f& cameraPosition,
                                 float squashFactor, float heightFactor, float treeDistanceSqr);

struct TreeInstanceProperties
{
    Matrix4x4f bend = Matrix4x4f::CreateIdentity();
    ColorRGBAf color{1, 1, 1, 1};
    Vector4f scale{1, 1, 1, 1};
    Vector4f squashPlane{0, 0, 1, 0};
    float squashAmount = 1;
    Vector4f wind{0, 0, 0, 0};
};
// Empties the block and adds the six properties in the shaders' order, then
// its hash.
void SetTreeInstanceBlock(MaterialPropertyBlock& block, const TreeInstanceProperties& properties);
