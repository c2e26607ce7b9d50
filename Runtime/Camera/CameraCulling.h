#pragma once
// A camera's cull: the parameters and flags of Camera::CustomCull. What a
// cull asks of the culling machinery is the camera table's culling group
// (CameraHooks.h); it starts with the renderer scene's steps (its renderer
// arrays with both one-frame renderer lists, its occlusion data through the
// occlusion module, culling groups, LOD data, the scene culling jobs) and
// has no terrain; the lighting library fills the light steps.
// Threading: called from Camera::CustomCull on the main thread.
// Errors: none; a null entry does nothing.
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"

class Camera;
class Shader;

struct CameraCullingParameters
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int replacementTag = -1;
    int cullFlags = 0;
    int umbraDebugFlags = 0;
    int umbraQueryFlags = 0;
};

enum CameraCullFlags
{
    kCullFlagForceEvenIfCameraIsNotActive = 1,
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
};

// The renderer scene's steps, which the camera table's culling group starts with.
CameraCullingHooks DefaultCameraCullingHooks();
