#pragma once
// The lighting library's rows: the camera table's light steps of a cull
// (the camera's active lights, then the per-renderer forward light lists),
// the light answers the forward light lists ask for, and the render loops'
// per-object light set-up and ambient light. The other entries of that
// table are kept as they are.
// Threading: main thread, at start-up and shutdown.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

class Camera;
struct CullResults;

std::span<const HookRow> LightingHookRows();
// The render loops' light rows alone (part of LightingHookRows).
std::span<const HookRow> RenderLoopLightHookRows();

// The two culling steps as installed (callable directly by tests).
void CullCameraLights(Camera& camera, CullResults& results);
void ScheduleCameraForwardLightLists(Camera& camera, CullResults& results);
