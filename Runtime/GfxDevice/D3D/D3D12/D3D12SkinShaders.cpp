/*
 * Reorders the blob array into the lookup table and turns a channel mask and bone count into an
 * index of that table; both sides rely on set + 4 × bone index, so they must change together.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12SkinShaders.h"

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const uint32_t kSkinStrides[4] = {12, 24, 40, 28};
}

void BuildD3D12SkinShaderTable(D3D12SkinShaderTable& table)
{
    for (int i = 0; i < kD3D12SkinShaderCount; ++i)
    {
        // Entry 6 is set 2 with bone index 1, so it takes blob 1 + 3 × 2 = 7 and stride 40.
        const int set = i % 4, bones = i / 4;
        const D3D12SkinShaderBlob& blob = kD3D12SkinShaderBlobs[bones + 3 * set];
        table.entries[i] = {blob.bytecode, blob.length, kSkinStrides[set]};
    }
}

int FindD3D12SkinShader(uint32_t channelMask, int bonesPerVertex)
{
    int set = 0;
    switch (channelMask)
    {
    case 1: set = 0; break;
    case 3: set = 1; break;
    case 131: set = 2; break;
    case 129: set = 3; break;
    default: ErrorString("Unsupported vertex format for GPU skinning."); break;
    }
    // Bone counts other than 4 and 2 use the one-bone programs.
    const int bones = bonesPerVertex == 4 ? 2 : bonesPerVertex == 2 ? 1 : 0;
    return set + 4 * bones;
}

uint32_t GetD3D12SkinWeightStride(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
    case 1: return 4;
    case 2: return 16;
    case 4: return 32;
    default: return 1;
    }
}
