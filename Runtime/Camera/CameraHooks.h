#pragma once
// What the camera library asks of subsystems above it, and its installer,
// which fills the loading library's per-frame renderer update with the
// renderers' own (the player's wiring calls it with every other installer).
// Threading: the table is set on the main thread at start-up and shutdown.
// Errors: none; a null entry does nothing.
#include "Runtime/Core/Utilities/HookTable.h"

class BaseRenderer;
class Camera;
class Object;
struct CullResults;
struct RendererScenePVSSource;
struct SphericalHarmonicsL2;
struct Vector3f;
struct Vector4f;
namespace Corvex
{
class ShaderPassContext;
}

struct CameraHooks
{
    // Before the per-frame renderer update: the particle module's.
    void (*preUpdateAllRenderers)() = nullptr;
    // The screen manager's current size; null answers 0 x 0.
    void (*getScreenSize)(int* width, int* height) = nullptr;
    // The number of displays; null answers 1 (the main display).
    int (*getDisplayCount)() = nullptr;
    // A display's rendering size; false when it does not exist (null: none).
    bool (*getDisplaySize)(int index, int* width, int* height) = nullptr;

    // The camera's render of culled results (null: culling only).
    void (*renderCamera)(Camera& camera, CullResults& results, Corvex::ShaderPassContext& context, int renderFlags) = nullptr;
    // Stereo for this camera (null: off), and its render of both eyes.
    bool (*getStereoEnabled)(const Camera& camera) = nullptr;
    void (*renderStereo)(Camera& camera, int renderFlags) = nullptr;
    // Between the two camera loops: the realtime reflection probes.
    void (*updateRealtimeReflectionProbes)() = nullptr;
    // A behaviour's render-object entry (its start first, then "OnRenderObject").
    void (*invokeRenderObject)(Object& behaviour) = nullptr;
    // The lightmap settings' decode vectors (null: the no-lightmap values).
    void (*getLightmapDecodeValues)(Vector4f& staticDecode, Vector4f& dynamicDecode) = nullptr;
    // Interpolated and stored probes (null: none; the helper answers false).
    bool (*getInterpolatedLightProbe)(const Vector3f& position, int& lastTetIndex, SphericalHarmonicsL2& out) = nullptr;
    bool (*getLightProbe)(int index, SphericalHarmonicsL2& out) = nullptr;
    // A shader variant collection's warm-up (null: nothing to warm).
    void (*warmUpShaderVariantCollection)(Object& collection) = nullptr;
    // Shadows are supported and on in the quality level, with a shadow
    // distance above 0 when asked (null: no shadows).
    bool (*areShadowsEnabled)(bool requireDistance) = nullptr;
    // The loaded scene's precomputed visibility: the scene settings' tome
    // and object list; false when there is none (null: none).
    bool (*getScenePVS)(RendererScenePVSSource& out) = nullptr;
};

inline constexpr HookEntry kCameraHookEntries[] = {
    VELKA_RESERVED_HOOK(CameraHooks, preUpdateAllRenderers, ParticleSystems),
    VELKA_HOOK(CameraHooks, getScreenSize),
    VELKA_HOOK(CameraHooks, getDisplayCount),
    VELKA_HOOK(CameraHooks, getDisplaySize),
    VELKA_HOOK(CameraHooks, renderCamera),
    VELKA_RESERVED_HOOK(CameraHooks, getStereoEnabled, VR),
    VELKA_RESERVED_HOOK(CameraHooks, renderStereo, VR),
    VELKA_RESERVED_HOOK(CameraHooks, updateRealtimeReflectionProbes, ReflectionProbes),
    VELKA_RESERVED_HOOK(CameraHooks, invokeRenderObject, Scripting),
    VELKA_RESERVED_HOOK(CameraHooks, getLightmapDecodeValues, LightmapSettings),
    VELKA_RESERVED_HOOK(CameraHooks, getInterpolatedLightProbe, LightmapSettings),
    VELKA_RESERVED_HOOK(CameraHooks, getLightProbe, LightmapSettings),
    VELKA_HOOK(CameraHooks, warmUpShaderVariantCollection),
    VELKA_RESERVED_HOOK(CameraHooks, areShadowsEnabled, Shadows),
    VELKA_HOOK(CameraHooks, getScenePVS),
};
static_assert(HookEntriesCoverTable(kCameraHookEntries, sizeof(CameraHooks)));

const CameraHooks& GetCameraHooks();
void SetCameraHooks(const CameraHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(CameraHooks, GetCameraHooks, SetCameraHooks);

// The per-frame renderer update: the pre-update entry, then every queued
// renderer with the deferred ones merged in.
void UpdateAllRenderers();
// The first step of the frame: the renderer scene's became-invisible
// notifications of the last frame (nothing without a scene).
void SendRendererVisibilityNotifications();

void InstallCameraHooks();
void UninstallCameraHooks();
