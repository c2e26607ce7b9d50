#pragma once
// Fills the render loop's services that the camera and texture libraries
// answer in the player: render textures (targets, the temporary pool, depth
// textures, global bindings, copies and grabs), the camera's image
// filters and command buffers at its events, its one-frame renderers and the render manager's
// queue renderers. Installing twice is harmless; uninstalling clears what
// installing set. Main thread, at start-up and shutdown.
void InstallRenderLoopPlayerServices();
void UninstallRenderLoopPlayerServices();
