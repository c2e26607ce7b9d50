// GPU skinning on the Direct3D 11 device: bone matrices in a dynamic buffer
// read as a typed buffer, and a built-in vertex program drawn as points
// whose outputs stream into the destination vertex buffer. Shader sets are
// shared per channel mask and bone count; a batch of skinnings keeps them
// bound and puts the draw state back after its last one.
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InputSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SkinShaders.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12SkinShaders.h"

namespace
{
constexpr uint32_t kBoneBytes = 48; // three rows of four floats
constexpr uint32_t kMaskNormal = 2;
constexpr uint32_t kMaskTangent = 128;

// Callers only hold GPUSkinningInfo as an opaque handle. The record behind it is the
// D3D11GPUSkinningInfo made by CreateGPUSkinningInfo, so no other pointer may be passed in; null
// stays null.
D3D11GPUSkinningInfo* AsD3D11(GPUSkinningInfo* info) { return reinterpret_cast<D3D11GPUSkinningInfo*>(info); }

// A marker with all bits set, not an object. It must not reach the context or be dereferenced, so
// SetShaderOf turns it into null first.
ID3D11DeviceChild* const kUnknownShader = reinterpret_cast<ID3D11DeviceChild*>(~uintptr_t(0));

// Binds a saved shader back to its stage. The casts are unchecked, so the shader must have been
// made for that stage; null clears the stage, and stages without a case are ignored.
void SetShaderOf(ID3D11DeviceContext* context, ShaderType stage, ID3D11DeviceChild* shader)
{
    if (shader == kUnknownShader)
        shader = nullptr;
    switch (stage)
    {
    case kShaderVertex: context->VSSetShader(static_cast<ID3D11VertexShader*>(shader), nullptr, 0); break;
    case kShaderGeometry: context->GSSetShader(static_cast<ID3D11GeometryShader*>(shader), nullptr, 0); break;
    case kShaderFragment: context->PSSetShader(static_cast<ID3D11PixelShader*>(shader), nullptr, 0); break;
    default: break;
    }
}
} // namespace

// Describes the source vertex as tightly packed floats in stream 0: position always, then normal
// and tangent if their mask bits are set. With mask 131 the offsets are 0, 12 and 24; with mask
// 129 the tangent moves up to 12.
VertexChannelsLayout GetD3D11SkinSourceLayout(uint32_t channelMask)
{
    VertexChannelsLayout layout = {};
    uint8_t offset = 0;
    layout.channels[kShaderChannelVertex] = {0, offset, kChannelFormatFloat, 3};
    offset = uint8_t(offset + 12);
    if ((channelMask & kMaskNormal) != 0)
    {
        layout.channels[kShaderChannelNormal] = {0, offset, kChannelFormatFloat, 3};
        offset = uint8_t(offset + 12);
    }
    // Channel 7 matches bit 7 of the mask, which is 128. It comes last, so the offset needs no
    // further step.
    if ((channelMask & kMaskTangent) != 0)
        layout.channels[7] = {0, offset, kChannelFormatFloat, 4};
    return layout;
}

// Finds the program's place in kD3D11SkinShaderBlobs, which holds three bone variants for each
// channel set. Mask 131 with 4 bones is set 2, variant 2, so 2 * 3 + 2 = 8, the highest index.
// Masks without position, and bone counts other than 1, 2 and 4, give -1.
int GetD3D11SkinShaderIndex(uint32_t channelMask, int bonesPerVertex)
{
    int set = -1;
    switch (channelMask)
    {
    case 1: set = 0; break;
    case 1 | kMaskNormal: set = 1; break;
    case 1 | kMaskNormal | kMaskTangent: set = 2; break;
    case 1 | kMaskTangent: set = 3; break;
    default: return -1;
    }
    const int bone = bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
    return bone < 0 ? -1 : set * 3 + bone;
}

// The declaration covers only the source channels in stream 0. The bone count is passed on
// separately, since SkinOnGPU binds the weights as a second stream.
ID3D11InputLayout* GfxDeviceD3D11::GetD3D11SkinningInputLayout(uint32_t channelMask, const void* bytecode, size_t length, bool skinning,
                                                               int bones)
{
    D3D11VertexDeclaration* declaration = AsD3D11(m_VertexDecls.GetVertexDecl(GetD3D11SkinSourceLayout(channelMask)));
    return GetD3D11InputLayout(declaration, InternD3D11InputSignature(bytecode, length), skinning, bones);
}

// Returns the shared shaders for a mask and bone count, creating them on first use. Null means an
// unsupported combination or no device and is not remembered. A failed creation is remembered, so
// SkinOnGPU tests the vertex shader as well as the pointer.
const D3D11SkinningShaderSet* GfxDeviceD3D11::GetD3D11SkinningShaderSet(uint32_t channelMask, int bones)
{
    // The bone count sits above bit 16, so keys are unique as long as the mask stays below 65536.
    // Mask 3 with 2 bones gives 0x20003.
    const uint32_t key = channelMask | uint32_t(bones) << 16;
    auto found = m_Skinning.sets.find(key);
    if (found != m_Skinning.sets.end())
        return &found->second;
    const int index = GetD3D11SkinShaderIndex(channelMask, bones);
    ID3D11Device* device = GetD3D11Device();
    if (index < 0 || device == nullptr)
        return nullptr;
    const D3D11SkinShaderBlob& blob = kD3D11SkinShaderBlobs[index];

    // These entries fix the layout of the skinned vertex in the destination buffer: packed in
    // order in one slot, 12 bytes for position, 12 for a normal and 16 for a tangent, so at most
    // 40.
    D3D11_SO_DECLARATION_ENTRY entries[3] = {};
    UINT count = 0;
    UINT stride = 12;
    entries[count++] = {0, "POSITION", 0, 0, 3, 0};
    const bool normals = (channelMask & kMaskNormal) != 0;
    if (normals)
    {
        entries[count++] = {0, "TEXCOORD", 0, 0, 3, 0};
        stride += 12;
    }
    if ((channelMask & kMaskTangent) != 0)
    {
        // The tangent is TEXCOORD1 when a normal comes before it and TEXCOORD0 when there is none.
        // The names must match the outputs of the vertex program.
        entries[count++] = {0, "TEXCOORD", normals ? 1u : 0u, 0, 4, 0};
        stride += 16;
    }
    D3D11SkinningShaderSet set;
    if (FAILED(device->CreateVertexShader(blob.bytecode, blob.length, nullptr, &set.vertex)))
        set.vertex = nullptr;
    // The flag for no rasterized stream needs feature level 11_0. Below that, the null pixel
    // shader and the disabled depth and stencil tests in SkinOnGPU keep the points from being
    // drawn.
    const UINT rasterized = GetD3D11FeatureLevel() >= D3D_FEATURE_LEVEL_11_0 ? D3D11_SO_NO_RASTERIZED_STREAM : 0u;
    // Direct3D accepts vertex shader bytecode here and builds a pass-through stage that streams
    // out its results, so one blob serves both creations.
    if (FAILED(device->CreateGeometryShaderWithStreamOutput(blob.bytecode, blob.length, entries, count, &stride, 1, rasterized, nullptr,
                                                            &set.streamOut)))
        set.streamOut = nullptr;
    set.layout = GetD3D11SkinningInputLayout(channelMask, blob.bytecode, blob.length, true, bones);
    set.stride = stride;
    if (set.vertex == nullptr || set.streamOut == nullptr || set.layout == nullptr)
    {
        // Remembered as a set that skins nothing.
        ReleaseD3D11Object(set.vertex);
        ReleaseD3D11Object(set.streamOut);
        // The layout is only forgotten, not released, and ReleaseAll leaves it alone too.
        set.layout = nullptr;
    }
    SetD3D11DebugNameF(set.vertex, "SkinningVS-%u-%d", unsigned(channelMask), bones);
    SetD3D11DebugNameF(set.streamOut, "SkinningGS-%u-%d", unsigned(channelMask), bones);
    // SkinOnGPU keeps this address in m_Skinning.current and compares it with later ones, so
    // stored entries must not move when others are added.
    return &m_Skinning.sets.emplace(key, set).first->second;
}

// Returns null below feature level 10_0, where stream output is not available. The bone buffer is
// left to UpdateSkinSourceData, which knows the bone count.
GPUSkinningInfo* GfxDeviceD3D11::CreateGPUSkinningInfo()
{
    if (GetD3D11FeatureLevel() < D3D_FEATURE_LEVEL_10_0)
        return nullptr;
    return reinterpret_cast<GPUSkinningInfo*>(VELKA_NEW(D3D11GPUSkinningInfo, kMemGfxDevice)());
}

void GfxDeviceD3D11::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    D3D11GPUSkinningInfo* record = AsD3D11(info);
    if (record == nullptr)
        return;
    ReleaseD3D11Object(record->boneView);
    ReleaseD3D11Object(record->boneBuffer);
    VELKA_DELETE(record, kMemGfxDevice);
}

// Writes the bones of one skinning into its dynamic buffer. It has to run before SkinOnGPU, which
// skips a record that has no view; bad input leaves the earlier contents in place.
void GfxDeviceD3D11::UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount)
{
    D3D11GPUSkinningInfo* record = AsD3D11(info);
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (record == nullptr || boneMatrices == nullptr || boneCount <= 0 || device == nullptr || context == nullptr)
        return;
    // The buffer fits the bone count exactly, so a change in either direction makes a new one. For
    // 50 bones it takes 2400 bytes, which the view shows as 150 elements of four floats.
    if (record->boneBuffer == nullptr || record->boneCount != boneCount)
    {
        ReleaseD3D11Object(record->boneView);
        ReleaseD3D11Object(record->boneBuffer);
        // Cleared before the creation, so a failure does not leave the old count behind and the
        // next call tries again.
        record->boneCount = 0;
        D3D11_BUFFER_DESC desc = {};
        desc.ByteWidth = UINT(boneCount) * kBoneBytes;
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        if (FAILED(device->CreateBuffer(&desc, nullptr, &record->boneBuffer)) || record->boneBuffer == nullptr)
        {
            record->boneBuffer = nullptr;
            return;
        }
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        view.Buffer.FirstElement = 0;
        view.Buffer.NumElements = UINT(boneCount) * 3;
        if (FAILED(device->CreateShaderResourceView(record->boneBuffer, &view, &record->boneView)))
            record->boneView = nullptr;
        record->boneCount = boneCount;
    }
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Discarding hands out new memory while earlier draws may still read the old bones. The old
    // contents are lost, so every bone is written on each call.
    if (FAILED(context->Map(record->boneBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)) || mapped.pData == nullptr)
        return;
    // The first three rows of each transpose: the rows of the matrix as the
    // programs multiply by them.
    float* out = static_cast<float*>(mapped.pData);
    for (int b = 0; b < boneCount; ++b)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                *out++ = boneMatrices[b].Get(row, column);
    context->Unmap(record->boneBuffer, 0);
}

// Draws one skinning of a batch. The first draw saves the draw state, later ones reuse the bound
// programs, and the call with lastInBatch puts the state back. Ordinary draws must wait for that
// call, because the device's shader and topology records are not updated here.
void GfxDeviceD3D11::SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination,
                               int vertexCount, int bonesPerVertex, uint32_t channelMask, bool lastInBatch)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    const D3D11SkinningShaderSet* set = GetD3D11SkinningShaderSet(channelMask, bonesPerVertex);
    D3D11GPUSkinningInfo* record = AsD3D11(info);
    const VertexBufferD3D11* sourceBuffer = static_cast<const VertexBufferD3D11*>(source.buffer);
    const VertexBufferD3D11* weightBuffer = static_cast<const VertexBufferD3D11*>(boneWeights);
    const VertexBufferD3D11* destinationBuffer = static_cast<const VertexBufferD3D11*>(destination);
    const bool usable = set != nullptr && set->vertex != nullptr && record != nullptr && record->boneView != nullptr &&
                        sourceBuffer != nullptr && sourceBuffer->d3d.buffer != nullptr && weightBuffer != nullptr &&
                        weightBuffer->d3d.buffer != nullptr && destinationBuffer != nullptr && destinationBuffer->d3d.buffer != nullptr &&
                        vertexCount > 0;
    // An unusable skinning is skipped, but the restore below still runs, so a batch whose last
    // call draws nothing is closed all the same.
    if (usable)
    {
        ID3D11Buffer* target = destinationBuffer->d3d.buffer;
        const UINT zero = 0;
        context->SOSetTargets(1, &target, &zero);
        if (m_Skinning.current == nullptr)
        {
            // The draw state the batch puts back.
            m_Skinning.savedVertex = m_AppliedShaders[kShaderVertex];
            m_Skinning.savedGeometry = m_AppliedShaders[kShaderGeometry];
            m_Skinning.savedPixel = m_AppliedShaders[kShaderFragment];
            m_Skinning.savedTopology = m_Topology;
            m_Skinning.active = true;
        }
        if (set != m_Skinning.current)
        {
            context->VSSetShader(set->vertex, nullptr, 0);
            context->GSSetShader(set->streamOut, nullptr, 0);
            context->PSSetShader(nullptr, nullptr, 0);
            m_Skinning.current = set;
        }
        context->VSSetShaderResources(0, 1, &record->boneView);
        ID3D11Buffer* buffers[2] = {sourceBuffer->d3d.buffer, weightBuffer->d3d.buffer};
        const UINT strides[2] = {source.stride, GetD3D12SkinWeightStride(bonesPerVertex)};
        const UINT offsets[2] = {0, 0};
        context->IASetVertexBuffers(0, 2, buffers, strides, offsets);
        // The layout goes through the device's own record, so later draws compare against what is
        // really bound and the end of the batch need not restore it.
        if (!m_InputLayoutKnown || m_InputLayout != set->layout)
        {
            context->IASetInputLayout(set->layout);
            m_InputLayout = set->layout;
            m_InputLayoutKnown = true;
            ++m_InputLayoutSets;
        }
        if (m_Skinning.depthState == nullptr)
        {
            D3D11_DEPTH_STENCIL_DESC desc = {};
            desc.DepthEnable = FALSE;
            desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
            desc.DepthFunc = D3D11_COMPARISON_LESS;
            desc.StencilEnable = FALSE;
            desc.StencilReadMask = desc.StencilWriteMask = 0xFF;
            desc.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
            desc.BackFace = desc.FrontFace;
            if (ID3D11Device* device = GetD3D11Device();
                device == nullptr || FAILED(device->CreateDepthStencilState(&desc, &m_Skinning.depthState)))
                m_Skinning.depthState = nullptr;
        }
        context->OMSetDepthStencilState(m_Skinning.depthState, 0);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
        context->Draw(UINT(vertexCount), 0);
        // Put back after each draw and not at the end of the batch, so the context agrees again
        // with the values ApplyDepthStencilState compares against.
        context->OMSetDepthStencilState(m_AppliedDepthStencil, UINT(m_AppliedStencilRef));
        // A buffer cannot be a stream-output target and a vertex input at once, so it is unbound
        // before a later draw reads the skinned vertices.
        context->SOSetTargets(0, nullptr, nullptr);
    }
    if (lastInBatch && m_Skinning.active)
    {
        SetShaderOf(context, kShaderVertex, m_Skinning.savedVertex);
        SetShaderOf(context, kShaderGeometry, m_Skinning.savedGeometry);
        SetShaderOf(context, kShaderFragment, m_Skinning.savedPixel);
        if (m_Skinning.savedTopology != D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED)
            context->IASetPrimitiveTopology(m_Skinning.savedTopology);
        // Vertex slot 0 held the bones: whatever was there is bound again.
        ID3D11ShaderResourceView* none = nullptr;
        context->VSSetShaderResources(0, 1, &none);
        // With the record at zero, SetTextures no longer finds a match for this slot and binds the
        // texture again instead of skipping it.
        m_BoundTextures[kShaderVertex][0] = 0;
        m_Skinning.current = nullptr;
        m_Skinning.active = false;
    }
}

void D3D11SkinningCache::ReleaseAll()
{
    for (auto& entry : sets)
    {
        ReleaseD3D11Object(entry.second.vertex);
        ReleaseD3D11Object(entry.second.streamOut);
    }
    sets.clear();
    ReleaseD3D11Object(depthState);
    // This pointed into the sets just cleared. With active cleared too, a batch still open gets no
    // restore.
    current = nullptr;
    active = false;
}
