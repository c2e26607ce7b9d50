#pragma once
// The generated default textures a texture slot without a texture falls
// back to, one per dimension: "VelkaDefault2D" (16 x 16), "VelkaDefault3D"
// (1 x 1 x 1, only where the device has volume textures) and
// "VelkaDefaultCube" (1 x 1), every texel (128, 128, 128, 128), hidden and
// never saved. They answer the shader library's default texture per
// dimension once InstallTextureHooks has run.
// Threading: main thread, once graphics are initialised.
// Ownership: the object model owns the textures; they are kept by instance
// ID, so a destroyed one answers 0.
// Errors: a texture class that is not registered leaves its entry 0.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace BuiltinTextures
{
// Makes the default textures; later calls do nothing while they live.
void CreateDefaultTextures();
// By TextureDimension: 2 and 5 the 2D texture, 3 the volume, 4 the cube,
// anything else 0.
TextureID GetDefaultTextureID(int dimension);
// Drops the table (the texture classes' clean-up): instance IDs may be
// handed out again by a restarted object model.
void ForgetDefaultTextures();
} // namespace BuiltinTextures
