#pragma once
// The Direct3D 12 device's GPU-skinning vertex programs and the table that
// picks one by channel mask and bones per vertex.
// - The twelve programs are complete DXBC containers the project's
//   assembler makes at build time (Fixtures/WriteD3D12SkinShaders.cpp), one
//   per channel set and bone count in channel-set-major order. Input slot 0
//   holds the source vertices (POSITION, NORMAL, TANGENT), slot 1 the bone
//   weights and indices (BLENDWEIGHT and BLENDINDICES, or BONEINDEX); the
//   bones are 48-byte rows in the vertex-stage structured buffer t0; each
//   vertex is written to the structured UAV u0 of the table's stride:
//   position, then normal, then tangent as the mask has them.
// - Table entry 4 × b + m: channel set m (masks 1, 3, 131, 129) and bone
//   index b (1, 2, 4 bones); strides 12, 24, 40, 28.
//
// Constant data and pure functions, callable from any thread.
// FindD3D12SkinShader logs an unsupported mask as an error and skins with
// the position-only program.
#include <cstddef>
#include <cstdint>

constexpr int kD3D12SkinShaderCount = 12;

struct D3D12SkinShaderBlob
{
    const uint8_t* bytecode;
    size_t length;
};
// By channel set, then bone count: index 3 × set + bone index.
extern const D3D12SkinShaderBlob kD3D12SkinShaderBlobs[kD3D12SkinShaderCount];

struct D3D12SkinShaderEntry
{
    const uint8_t* bytecode;
    size_t length;
    uint32_t stride; // bytes of one output vertex
};

struct D3D12SkinShaderTable
{
    D3D12SkinShaderEntry entries[kD3D12SkinShaderCount];
};

// Entry i: channel set i mod 4, bone index i / 4.
void BuildD3D12SkinShaderTable(D3D12SkinShaderTable& table);
// The entry index for the mask and bones per vertex.
int FindD3D12SkinShader(uint32_t channelMask, int bonesPerVertex);
// The weight stream's stride: 4 for 1 bone, 16 for 2, 32 for 4, else 1.
uint32_t GetD3D12SkinWeightStride(int bonesPerVertex);
