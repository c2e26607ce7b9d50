#pragma once
// The Direct3D 11 device's GPU-skinning vertex programs: complete DXBC
// containers the project's assembler makes at build time
// (Fixtures/WriteD3D11SkinShaders.cpp), one per channel set (masks 1, 3,
// 131, 129) and bone count (1, 2, 4), index 3 × set + bone index. Input
// slot 0 holds the source vertices, slot 1 the weights and indices; the
// bones are three R32G32B32A32 elements each of the vertex-stage buffer t0;
// the outputs are "POSITION", then "TEXCOORD" 0 and 1 as the mask has
// normals and tangents, for stream output.
#include <cstddef>
#include <cstdint>

constexpr int kD3D11SkinShaderCount = 12;

struct D3D11SkinShaderBlob
{
    const uint8_t* bytecode;
    size_t length;
};
extern const D3D11SkinShaderBlob kD3D11SkinShaderBlobs[kD3D11SkinShaderCount];
