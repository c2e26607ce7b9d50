#pragma once
// The Direct3D 11 device's internal blit programs, as complete DXBC
// containers: the vertex program takes POSITION (xyz) and TEXCOORD (xy) and
// writes TEXCOORD and SV_POSITION = (position.xyz, 1); the pixel program
// writes SV_Target from BlitTexture sampled with BlitSampler (slot 0 each).
// The project's assembler makes them from their text at build time (the
// writer beside this header); constant data, readable from any thread.
#include <cstddef>
#include <cstdint>

extern const uint8_t kD3DBlitVertexShader[];
extern const size_t kD3DBlitVertexShaderSize;
extern const uint8_t kD3DBlitPixelShader[];
extern const size_t kD3DBlitPixelShaderSize;
