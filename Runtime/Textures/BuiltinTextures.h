#pragma once
// The textures the engine generates at start-up instead of loading: plain
// colours ("VelkaWhite", "VelkaBlack", "VelkaRed", "VelkaGrey"), a flat
// normal map, a grey ramp, a halo, the light-attenuation falloff, random
// rotations, the specular lookup, the cross-fade dither masks, a black cube
// and the neutral default per texture dimension ("VelkaDefault2D",
// "VelkaDefault3D" only where the device has volume textures,
// "VelkaDefaultCube"). All are hidden and never saved; the device's built-in
// texture properties ("white", "bump", "_DitherMaskLOD2D", ...) are bound to
// them, and the shader library's default texture per dimension answers from
// them once InstallTextureHooks has run.
// Threading: main thread, once graphics are initialised.
// Ownership: the object model owns the textures; they are kept by instance
// ID, so a destroyed one answers null (or texture ID 0).
// Errors: none reported; a texture class that is not registered leaves its
// entry empty.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture2D;
class Cubemap;

namespace BuiltinTextures
{
// Makes every texture once; later calls do nothing while they live.
void Create();
Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
// By TextureDimension: 2 and 5 the 2D default, 3 the volume (0 without
// volume textures), 4 the cube, anything else 0.
TextureID GetDefaultTextureID(int dimension);
// Drops the tables (the texture classes' clean-up): instance IDs may be
// handed out again by a restarted object model.
void ForgetDefaultTextures();

// The falloff the attenuation texture holds for a normalised squared
// distance t: 1 / (1 + 25t), faded linearly to 0 between t = 0.64 and 1.
float LightAttenuateNormalized(float t);
// The 16 threshold bytes of one 4 x 4 dither block, row by row.
const uint8_t (&GetDitherThresholds())[16];
} // namespace BuiltinTextures
