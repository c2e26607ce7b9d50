#pragma once
// Cascaded shadow projection for directional lights: the split distances of
// the camera's shadow range (main thread, while a light's shadow map is
// prepared), one fitted orthographic projection per cascade and the
// per-cascade caster masks (in the light's set-up job), and the cascade
// values the shaders read (main thread, after the map is rendered).
// Threading: the job-side functions touch only the one ShadowMapJobData they
// are given. Errors: none reported; a cascade that cannot be fitted is
// disabled and repeats the lowest enabled cascade's matrix.
#include "Runtime/Camera/ShadowReceivers.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct QualitySetting;
struct ShadowMapJobData;
namespace Corvex
{
class ShaderPassContext;
}

struct ShadowCascadeInfo
{
    bool enabled = false;
    Matrix4x4f lightMatrix;      // light to world: the light's axes and the shadow camera position
    Matrix4x4f viewMatrix;       // world to light, looking down -z
    Matrix4x4f projectionMatrix; // orthographic
    Matrix4x4f viewProjection;
    Matrix4x4f worldToShadow; // texture bias x viewProjection
    Vector3f sphereCenter;    // stable fit only
    float sphereRadius = 0.0f;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float nearDistance = 0.0f; // the slice of the camera's view range
    float farDistance = 0.0f;
    float orthoNear = 0.0f;
    float orthoFar = 0.0f;

    ShadowCascadeInfo();
};

// Maps clip space -1..1 to 0..1 in x, y and z: shadow-map texture space.
Matrix4x4f ShadowTextureBiasMatrix();

// The cascade count a quality level asks for: 2 and 4 as they are, any
// other value (a script or a file may hold anything) 1.
int GetValidShadowCascadeCount(int qualityCascades);

// Fractions 0 and 1 at both ends, the quality level's split fractions in
// between (two or four cascades), and the matching distances between near
// and far. count is 1, 2 or 4.
void CalculateCascadeSplitDistances(float nearDistance, float farDistance, float distances[5], float fractions[5], int count,
                                    const QualitySetting& quality);

// The main-thread half: resolution shift, cascade count and split tables,
// tail entries 1.01 x the one before, spheres (0, 0, 0, -inf) and the unused
// world-to-shadow matrices zeroed. Reads the light snapshot and the camera
// snapshot already in data.
void SetupShadowCascades(ShadowMapJobData& data, const QualitySetting& quality, bool screenSpaceShadows);

// One cascade's projection; false (disabled) when nothing can be fitted.
bool CalculateCascadeProjection(const ShadowMapJobData& data, int cascadeIndex, int tileWidth, int tileHeight, ShadowCascadeInfo& cascade);

// The directional branch of the set-up job: tile layout, every cascade's
// projection, the caster masks and the packed world-to-shadow matrices.
void SetupDirectionalShadowCascades(ShadowMapJobData& data);

// Rewrites each caster's cascade mask (one bit per cascade).
void CullShadowCastersPerCascade(ShadowMapJobData& data);

// The cascade values as built-in shader parameters of the device, and the
// single-cascade keyword in context.
void SetCascadedShadowParams(const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
                             const Vector4f splitSpheres[4], Corvex::ShaderPassContext& context);
