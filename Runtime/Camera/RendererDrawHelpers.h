#pragma once
// Small per-renderer and per-pass operations the render loops, shadows and
// light set-up call: the object matrix, the subshader under a replacement
// shader, the pass option masks, the lightmap decode vectors and the
// renderer's light-probe lighting. They hold no state.
// Lightmaps and probes come from the lightmap settings through CameraHooks
// (getLightmapDecodeValues, getInterpolatedLightProbe, getLightProbe); while
// those are null there are no lightmaps and no probes.
// Threading: main thread (the device's thread for SetupObjectMatrix).
// Errors: none; missing data answers the no-lightmap, no-probe values.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class BaseRenderer;
class Shader;
struct SphericalHarmonicsL2;
struct Vector3f;
struct VisibleRenderer;
namespace Corvex
{
class ShaderPassContext;
}
namespace Velka
{
class Material;
}

// The device's world matrix; bit 2 of the type sets inverted winding.
void SetupObjectMatrix(const Matrix4x4f& matrix, TransformType transformType);
// The subshader to draw shader's objects with; -1 when they are not drawn.
int GetSubShaderIndexForReplacement(const Shader& shader, const Shader* replacement, int tagNameID, int tagValueID);
bool IsSoftVegetationEnabled();
// Bit 0 of a pass's required options is soft vegetation.
bool IsPassRequireOptionsSatisfied(int passIndex, const Velka::Material& material);
// "velka_Lightmap_HDR" and "velka_DynamicLightmap_HDR" in the context's globals.
void SetLightmapDecodeValues(Corvex::ShaderPassContext& context);
bool GetRendererLightProbeSH(BaseRenderer& renderer, const Vector3f& position, SphericalHarmonicsL2& out);
// The renderer's probe lighting at its bounds centre, else the defaults.
void GetVisibleRendererLightProbeSH(const VisibleRenderer& visible, const SphericalHarmonicsL2& defaults, bool useProbes,
                                    SphericalHarmonicsL2& out);
