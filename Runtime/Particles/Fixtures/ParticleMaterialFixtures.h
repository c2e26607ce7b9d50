#pragma once
// The particles' look for data folders and tests: the shader "Particles/
// Alpha Blended" (unlit, vertex colour times "_MainTex", alpha blended
// without depth writes or culling, queue 3000, with glcore programs), its
// material "Default-Particle", and the 2 x 2 sheet "Default-ParticleSheet"
// the material samples, tile k in kParticleSheetTiles (k = 0 at the top
// left, then along the row, as the sheet module counts frames).
// Threading: one writer per process at a time; the texture and shader
// classes must be registered and a graphics device set.
#include <cstdint>
#include <string>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// RGBA bytes of the four tiles.
inline constexpr uint8_t kParticleSheetTiles[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};

std::string ParticleShaderText();
// Without a texture (textureLocalID 0) the material samples white.
void AddParticleMaterialAssets(SerializedFileDescription& description, SInt64 shaderLocalID, SInt64 materialLocalID, SInt64 textureLocalID);
