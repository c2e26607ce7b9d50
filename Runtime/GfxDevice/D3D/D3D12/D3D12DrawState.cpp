#include "Runtime/GfxDevice/D3D/D3D12/D3D12DrawState.h"

void D3D12GraphicsState::Reset(bool keepRenderTargets)
{
    memset(&rootSignatureKey, 0, sizeof(rootSignatureKey));
    pipeline.rootSignature = nullptr;
    for (const D3D12_SHADER_BYTECODE*& shader : pipeline.shaders)
        shader = nullptr;
    pipeline.vertexDeclaration = nullptr;
    pipeline.blendState = nullptr;
    pipeline.rasterState = nullptr;
    pipeline.depthState = nullptr;
    pipeline.stencilState = nullptr;
    pipeline.primitiveType = 0;
    pipeline.extraDepthBias = 0.0f;
    pipeline.extraSlopeDepthBias = 0.0f;
    pipeline.flags &= ~kD3D12KeyVariantMask;
    pipeline.cullOverride = -1;
    viewport = {};
    scissor = {};
    flags = 0;
    stencilRef = -1;
    rootSignatureRecord = nullptr;
    rootSignature = nullptr;
    pipelineState = nullptr;
    if (!keepRenderTargets)
        memset(&targets, 0, sizeof(targets));
}
