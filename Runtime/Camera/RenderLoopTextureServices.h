#pragma once
// Fills the render loop's render-texture services (targets, the temporary
// pool, depth textures, global texture bindings, grabs) from the texture
// library. Installing twice is harmless; uninstalling clears what
// installing set. Main thread, at start-up and shutdown.
void InstallRenderLoopTextureServices();
void UninstallRenderLoopTextureServices();
