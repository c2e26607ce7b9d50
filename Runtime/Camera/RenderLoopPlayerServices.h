#pragma once
// The render loop's services that the camera and texture libraries answer
// in the player, as rows of the camera table's renderLoop group: render
// textures (targets, the temporary pool, depth textures, global bindings,
// copies and grabs), the camera's image filters and command buffers at its
// events, its one-frame renderers and the render manager's queue
// renderers. Part of the camera's installer's rows (CameraHookRows, in
// Runtime/Camera/Wiring/); tests that want these services alone install this
// list.
// Threading: main thread, at start-up and shutdown.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

std::span<const HookRow> RenderLoopPlayerServiceRows();
