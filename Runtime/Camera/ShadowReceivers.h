#pragma once
// What the render loops set for a shadow-receiving draw, and what they and
// the shadow library share of a light's shadows: the light-type numbers, the
// cascade count, the light's shadow state, the shadow keywords of lit
// passes, soft shadows, the stable-fit sphere and the fade values. Kept
// below the shadow library, since the loops set them per draw.
// Threading: plain functions reading the device capabilities and the
// quality level, so the main thread.
// Errors: none.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
struct ShaderKeywordSet;
namespace Corvex
{
class ShaderPassContext;
}

// Light types as the active-light records carry them.
inline constexpr int kShadowLightSpot = 0;
inline constexpr int kShadowLightDirectional = 1;
inline constexpr int kShadowLightPoint = 2;
inline constexpr int kShadowLightArea = 3;

inline constexpr int kMaxShadowCascades = 4;

// What the set-up needs of a light beyond its ActiveLight record; the
// lighting library fills it (CameraHooks::shadows).
struct LightShadowState
{
    int lightType = 0;
    Vector3f position;
    Quaternionf rotation = Quaternionf::identity();
    float range = 0.0f;
    float cotanHalfSpotAngle = 1.0f;
    int shadowType = 0; // 1 hard, 2 soft
    float shadowBias = 0.05f;
    float shadowNormalBias = 0.4f;
    float shadowStrength = 1.0f;
    int shadowResolution = 0; // the effective one: the light's, else the quality level's
};

// The shadow keywords' indices in the process's keyword table.
struct ShadowKeywordIndices
{
    int off, depth, screen, cube, soft, splitSpheres, native, singleCascade;
};
// Looked up on every use: the table is the process's, but tests rebuild it.
ShadowKeywordIndices GetShadowKeywordIndices();
void SetShadowKeyword(ShaderKeywordSet& set, int index, bool on);
// The quality level asks for stable fit.
bool QualityUsesStableFit();

// The keywords of a shadowed light's lit passes. shadowType is the light's
// (1 hard, 2 soft); screenSpace when the passes read the collected mask;
// softAllowed from the quality level (IsSoftShadowsEnabled).
void SetShadowKeywords(Corvex::ShaderPassContext& context, int lightType, int shadowType, bool screenSpace, bool softAllowed);

// "SHADOWS_OFF" on, the seven other shadow keywords off.
void SetNoShadowKeywords(Corvex::ShaderPassContext& context);

// The device allows soft shadows, quality shadows are hard and soft, and the
// shadow distance is above 0.
bool IsSoftShadowsEnabled();
// 0.4 for an orthographic camera, else 0.4 x clamp(1 - fov / 180, 0, 1).
float CalculateShadowSphereOffset(const Camera& camera);
// Stable fit only (false and nothing written for close fit).
bool CalculateStableShadowSphere(const Camera& camera, Vector3f& centre, float& radius);
// xyz the fade centre, w 1 for stable fit and 0 for close fit.
void GetShadowFadeCenterAndType(const Camera& camera, Vector4f& fadeCenterAndType, float& shadowDistance, float& fadeRadius);
void CalculateLightShadowFade(const Camera& camera, float strength, float shadowDistance, float fadeRadius, Vector4f& out);
