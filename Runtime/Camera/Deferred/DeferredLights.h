#pragma once
// The lighting shared by the deferred shading and light pre-pass loops:
// every lit light of a camera is drawn as a full-screen rectangle, a
// sphere (point) or a pyramid (spot) over the screen-space buffers the
// geometry pass wrote, masked by the stencil bits of that pass. Here: the
// per-camera light list, the layer stencil map (which folds a light's
// excluded layers into its stencil read mask), the per-light shader
// values, cookies and shadows, the two-pass stencil marking of light
// volumes and the light shapes.
// Threading: main thread, inside a camera's render loop.
// Ownership: the light list lives in temporary memory for one camera
// render; its shadow-caster data is reference counted and released by
// ReleaseLightList. The light-volume meshes and the default spot cookie
// are looked up once and kept by instance ID.
// Errors: none logged; a missing light-volume mesh draws nothing for that
// shape, a light whose shadow map cannot be made is drawn unshadowed, and
// non-finite or extreme light values are clamped before they reach the
// shaders.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class Light;
class RenderTexture;
class Texture;
struct ActiveLight;
struct ActiveLights;
struct CachedShadowMap;
struct ChannelAssigns;
struct CullResults;
struct RenderLoop;
struct ShadowMapJobData;
class CameraShadowCache;
namespace Corvex
{
class ShaderPassContext;
}
namespace Velka
{
class Material;
}

// What the lighting needs of a Light beyond its active-light record; the
// lighting library fills it (CameraHooks::deferredLights).
struct DeferredLightState
{
    int type = 0; // 0 spot, 1 directional, 2 point, 3 area
    float range = 1.0f;
    float cotanHalfSpotAngle = 1.0f;
    float cookieSize = 10.0f;
    Texture* cookie = nullptr;
    int lightmapping = 4;
    bool actuallyLightmapped = false;
    int shadowType = 0; // 0 none, 1 hard, 2 soft
    float shadowStrength = 1.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    ColorRGBAf finalColor = ColorRGBAf(0, 0, 0, 0);
    Matrix4x4f localToWorld = Matrix4x4f::identity; // without scale
    Matrix4x4f worldToLight = Matrix4x4f::identity;
};

// One light of the list: its active-light record, its caster-culling
// result (when no cached map was found) and its cached shadow map.
struct DeferredLightEntry
{
    const ActiveLight* light = nullptr;
    ShadowMapJobData* shadowCasterData = nullptr; // one reference held
    const CachedShadowMap* cachedShadow = nullptr;
};

// One block of temporary memory per camera render.
struct DeferredLightList
{
    int count = 0;
    DeferredLightEntry* entries = nullptr;
    bool hasMainLight = false;
    DeferredLightEntry mainLight;
};

// Each layer's stencil bit (3, 2, 1, 0 for the first four layers in the
// mask), -1 for the layers without one.
struct LayerStencilMap
{
    uint32_t layerMask = 0;
    int8_t bitOfLayer[32];
    int layerCount = 0;

    LayerStencilMap()
    {
        for (int8_t& bit : bitOfLayer)
            bit = -1;
    }
};

inline constexpr int kDeferredLightKindRealtime = 0;
inline constexpr int kDeferredLightKindMixed = 1;
inline constexpr int kDeferredLightKindBaked = 2;

// The light's kind: mixed when actually lightmapped in mixed mode, baked
// when actually lightmapped otherwise or an area light, else realtime.
int GetDeferredLightKind(const DeferredLightState& light);

// Fills the list from the results' active lights (lit in view, record
// order, the main light apart); cached shadow data first, caster culling
// within receiverBounds only without it, when the light casts shadows and
// the quality level allows shadows. The list must be released, and
// receiverBounds must outlive it: the lights' shadow set-up jobs read it.
void BuildLightList(DeferredLightList& list, const ActiveLights& activeLights, CullResults& results, CameraShadowCache* shadowCache,
                    const MinMaxAABB& receiverBounds);
// Drops every caster-data reference and frees the entries.
void ReleaseLightList(DeferredLightList& list);

// From the culling masks of the light manager's lights (the lighting
// library's answer through CameraHooks::deferredLights).
void BuildLayerStencilMap(LayerStencilMap& out);
// From the AND of the culling masks of every light whose mask is not 0
// (all ones when there is none).
void BuildLayerStencilMapFromMask(uint32_t combinedCullingMask, LayerStencilMap& out);
// 0 for a light that sees every layer; otherwise the bits of the layers it
// excludes that have one.
uint32_t CalculateExcludedLayerBits(uint32_t lightCullingMask, const LayerStencilMap& map);

// The device's world, view and projection matrices.
struct DeferredSavedMatrices
{
    Matrix4x4f world = Matrix4x4f::identity;
    Matrix4x4f view = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
};

// What every light of one lighting pass shares.
struct DeferredLightPass
{
    RenderLoop* loop = nullptr;
    Velka::Material* lightMaterial = nullptr;
    int qualityShadows = 0; // 0 none, 1 hard only, 2 all
    RenderTexture* cameraTarget = nullptr;
    RenderTexture* lightBuffer = nullptr; // deferred shading: G-buffer target 3 (HDR: the camera target)
    const DeviceStencilState* disabledStencil = nullptr;
    DeferredSavedMatrices savedMatrices;
    Vector4f fade;
    const LayerStencilMap* stencilMap = nullptr;
    bool forwardReceivers = false;
    bool hdr = false;
    Corvex::ShaderPassContext* context = nullptr;
    // "SPOT", "DIRECTIONAL" and "POINT", looked up by BeginDeferredLightPass.
    int lightKeywords[3] = {-1, -1, -1};
};

// The deferred shading lighting: every entry of the list, then the main
// light. gbuffer may hold fewer than 4 targets (count); target 2 becomes
// "_CameraNormalsTexture".
void RenderLighting(RenderLoop& loop, Velka::Material& lightMaterial, DeferredLightList& list, RenderTexture* cameraTarget,
                    TextureID depthTexture, RenderTexture* const* gbuffer, int gbufferCount, const Vector4f& fade,
                    const LayerStencilMap& stencilMap, const MinMaxAABB& receiverBounds, bool forwardReceivers,
                    Corvex::ShaderPassContext& context);

// One light of deferred shading (pass 0 of the light material, blend set
// on the material per draw).
void RenderLight(const DeferredLightPass& pass, const DeferredLightEntry& entry);
// One light of the light pre-pass (pass 1 for HDR, else 0); makes the
// "Light Buffer" on the first light into lightBuffer.
void RenderPrePassLight(const DeferredLightPass& pass, const DeferredLightEntry& entry, RenderTexture*& lightBuffer);

// The shared frame of both lighting passes: wireframe off, negative-scale
// culling off, the disabled stencil state, the device matrices saved and
// the world matrix reset, camera event 6; EndDeferredLightPass undoes it
// (shadow keywords off, disabled stencil with reference 0, event 7,
// matrices and wireframe back).
struct DeferredLightPassScope
{
    bool wireframe = false;
};
void BeginDeferredLightPass(DeferredLightPass& pass, DeferredLightPassScope& scope);
void EndDeferredLightPass(DeferredLightPass& pass, const DeferredLightPassScope& scope);

// The light pre-pass lighting of every entry, then the main light, inside
// Begin/EndDeferredLightPass; "velka_LightmapFade" = (fade x, fade y, 1, 1)
// after. Returns the light buffer made by the first light, or null.
RenderTexture* RenderPrePassLights(RenderLoop& loop, Velka::Material& lightMaterial, DeferredLightList& list, RenderTexture* cameraTarget,
                                   const Vector4f& fade, const LayerStencilMap& stencilMap, bool forwardReceivers,
                                   Corvex::ShaderPassContext& context);

// Pass 0 of the default material with a colour-masked, cull-off, depth
// less-or-equal pass writing bit 4 (inverted on depth fail); compare always
// without excluded bits, not-equal with them. Returns the pass's channels.
const ChannelAssigns* SetupLightStencilMarkPass(Corvex::ShaderPassContext& context, uint32_t excludedBits, int referenceBase);

// The light's shape: the icosphere (screen rectangle above 0.25 high) or
// icosahedron for a point light, the pyramid for a spot light, the screen
// rectangle as a viewport quad otherwise. A missing mesh draws nothing.
void DrawLightShape(RenderLoop& loop, const DeferredLightEntry& entry, const DeferredLightState& light, const Vector3f& position,
                    const Matrix4x4f& localToWorld, bool asQuad, const ChannelAssigns* channels);
// The rectangle x0..x1 by y0..y1 of the viewport at camera depth z, with
// the camera-space point of each corner as its normal.
void DrawViewportQuad(RenderLoop& loop, const ChannelAssigns* channels, float x0, float y0, float x1, float y1, float z);

// The light's cookie (the default spot cookie without one) as
// "_LightTexture0", its mip bias set to -8; returns the cookie and its
// previous bias for the restore (null: nothing to restore).
Texture* SetLightCookie(Velka::Material& lightMaterial, const DeferredLightState& light, float& previousBias);

// The three meshes from the built-in resources, looked up once.
void LoadLightVolumeMeshes();
// Forgets the meshes, the default cookie and the light property names
// (tests that swap resources or rebuild the name table).
void ResetLightVolumeMeshes();

// Clamped shader values of one light (also what the benchmark's plain loop
// computes): "_LightPos".w = 1 / range², the cookie matrix and the volume
// scale, all finite.
float ClampDeferredLightRange(float range);
float ClampDeferredSpotCotangent(float cotangent);
float ClampDeferredCookieSize(float size);
Matrix4x4f CalculateDeferredLightMatrix(const DeferredLightState& light);
