#pragma once
// The lighting library's installer: fills the camera culling services'
// light steps (the camera's active lights, then the per-renderer forward
// light lists), the light answers the forward light lists ask for, and the
// render loops' per-object light set-up and ambient light.
// The other entries of those tables are kept as they are.
// Threading: main thread, at start-up and shutdown.
class Camera;
struct CullResults;

void InstallLightingHooks();
void UninstallLightingHooks();
// The render loops' light services alone.
void InstallRenderLoopLights();
void UninstallRenderLoopLights();

// The two culling steps as installed (callable directly by tests).
void CullCameraLights(Camera& camera, CullResults& results);
void ScheduleCameraForwardLightLists(Camera& camera, CullResults& results);
