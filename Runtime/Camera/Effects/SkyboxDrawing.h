#pragma once
// The drawing of a sky material: the sky's matrices, the light values a sky
// shader sees, and the choice between the cube drawn one pass per face (a
// six-pass sky without lit passes) and the sphere drawn with every suitable
// pass (any other sky). The meshes are SkyboxMeshes.h's. The two draw
// operations also serve captures of the sky that set their own matrices.
// Threading: main thread, inside a camera's render or a capture.
// Ownership: the drawing keeps no state of its own.
// Errors: nothing is logged; a null material draws nothing, a pass whose
// set-up gives no channels is skipped.
class Camera;
class GfxDevice;
namespace Velka
{
class Material;
}

// Draws the sky with the material for the camera into the active target;
// the device's world, view and projection matrices are restored after.
void DrawSkybox(Velka::Material* material, Camera* camera);
// World := a uniform scale of 10 x far around the camera, projection := the
// camera's sky projection with its depth row pushed to the far plane. The
// view matrix stays the camera's.
void SetSkyboxMatrices(const Camera& camera, GfxDevice& device);
// "_LightColor0" and "_WorldSpaceLightPos0" from the scene's sun, no vertex
// lights, zero ambient harmonics. The camera may be null (a capture).
void SetupSkyboxLighting(const Camera* camera, GfxDevice& device);
// Cube face index (0-5: +Z, -Z, +X, -X, +Y, -Y) with pass index, under the
// device's current matrices.
void DrawSkyboxFacePass(Velka::Material* material, int index);
// The sphere with every ALWAYS, VERTEX and FORWARDBASE normal pass, under
// the device's current matrices.
void DrawSkyboxMesh(Velka::Material* material);

// Reflection-probe renders in progress: the sky shows no sun colour in them.
// The probe renderer raises it around each render with the scope.
int GetReflectionProbeRenderCount();
class ReflectionProbeRenderScope
{
public:
    ReflectionProbeRenderScope();
    ~ReflectionProbeRenderScope();
    ReflectionProbeRenderScope(const ReflectionProbeRenderScope&) = delete;
    ReflectionProbeRenderScope& operator=(const ReflectionProbeRenderScope&) = delete;
};
