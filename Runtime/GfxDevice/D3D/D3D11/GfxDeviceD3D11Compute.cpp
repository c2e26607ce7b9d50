// The Direct3D 11 device's compute side: compute programs (feature level
// 11.0), the caller-owned constant buffers of compute programs, compute
// buffers with their views (buffers only below 11.0), data moved to and
// from them, the resources bound for a dispatch, the dispatch, and draws
// whose arguments a compute buffer holds.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"

namespace
{
// The low three flag bits have the values of Direct3D's own buffer view flags (raw 1, append 2,
// counter 4), so CreateComputeBuffer can mask them out and pass them to the view unchanged.
constexpr uint32_t kComputeBufferFlagsUAV = 7; // raw, append, counter
constexpr uint32_t kComputeBufferRaw = 1;
constexpr uint32_t kComputeBufferIndirectArguments = 0x100;
constexpr int kComputeSlotCount = 32;
constexpr int kComputeUAVSlotCount = 8;
} // namespace

// The handle is emptied first and filled only once the shader exists, so any failure answers an
// empty handle, which DispatchComputeProgram ignores. A filled handle owns the one reference
// CreateComputeShader gave, until DestroyComputeProgram releases it.
ComputeProgramHandle* GfxDeviceD3D11::CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize)
{
    out->Reset();
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr || code == nullptr || codeSize == 0 || GetD3D11FeatureLevel() < D3D_FEATURE_LEVEL_11_0)
        return out;
    ID3D11ComputeShader* shader = nullptr;
    if (FAILED(device->CreateComputeShader(code, codeSize, nullptr, &shader)) || shader == nullptr)
        return out;
    SetD3D11DebugNameF(shader, "ComputeShader-%d", int(codeSize));
    *out = ComputeProgramHandle(shader);
    return out;
}

// An empty handle is accepted, and the reset after the release makes a second call on the same
// handle do nothing.
void GfxDeviceD3D11::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program.object != nullptr)
        static_cast<ID3D11ComputeShader*>(program.object)->Release();
    program.Reset();
}

// A buffer that cannot be created leaves its own entry empty and the loop goes on, so entry i
// still belongs to sizes[i] and UpdateComputeConstantBuffers skips the gap. Without a device every
// entry ends up empty.
void GfxDeviceD3D11::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out)
{
    ID3D11Device* device = GetD3D11Device();
    for (unsigned i = 0; i < count; ++i)
    {
        out[i].Reset();
        D3D11_BUFFER_DESC desc = {};
        desc.ByteWidth = sizes[i];
        // Dynamic usage with CPU write access is what lets UpdateComputeConstantBuffers map the
        // buffer with WRITE_DISCARD.
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        ID3D11Buffer* buffer = nullptr;
        if (device == nullptr || FAILED(device->CreateBuffer(&desc, nullptr, &buffer)) || buffer == nullptr)
            continue;
        SetD3D11DebugNameF(buffer, "CSConstantBuffer-%d-%d", int(i), int(sizes[i]));
        out[i] = ConstantBufferHandle(buffer);
    }
}

void GfxDeviceD3D11::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers)
{
    for (unsigned i = 0; i < count; ++i)
    {
        if (buffers[i].object != nullptr)
            static_cast<ID3D11Buffer*>(buffers[i].object)->Release();
        buffers[i].Reset();
    }
}

// Rewrites the buffers whose dirty bit is set and binds each existing buffer that has a bind
// point, dirty or not, because a clean one must be on its slot for the dispatch too. Bit i belongs
// to buffer i: a mask of 5 rewrites buffers 0 and 2 and leaves the contents of buffer 1.
void GfxDeviceD3D11::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t dataSize,
                                                  const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                  const int* bindPoints)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    for (unsigned i = 0; i < count; ++i)
    {
        ID3D11Buffer* buffer = static_cast<ID3D11Buffer*>(buffers[i].object);
        if (bindPoints[i] < 0 || buffer == nullptr)
            continue;
        // The index is tested before the shift because shifting a 32-bit value by 32 or more is
        // undefined.
        if (i < 32 && (dirtyMask & (1u << i)) != 0)
        {
            D3D11_BUFFER_DESC desc = {};
            buffer->GetDesc(&desc);
            // Never read past the caller's block nor write past the buffer.
            const size_t offset = offsets[i];
            const size_t size = std::min<size_t>(sizes[i], desc.ByteWidth);
            D3D11_MAPPED_SUBRESOURCE mapped = {};
            // Testing the offset first keeps dataSize - offset from wrapping below zero. With 256
            // bytes of data and offset 192, a size of 64 passes and 80 does not. The range tests
            // run before Map, so a refused buffer is not discarded and keeps its old contents.
            if (offset <= dataSize && size <= dataSize - offset && SUCCEEDED(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
            {
                std::memcpy(mapped.pData, data + offset, size);
                context->Unmap(buffer, 0);
            }
        }
        context->CSSetConstantBuffers(UINT(bindPoints[i]), 1, &buffer);
    }
}

// Binds textures with their samplers, then built-in samplers, input buffers and output views. A
// built-in sampler replaces a texture's sampler on the same slot, as it comes later. Skipped
// entries leave their slot as it was. DispatchComputeProgram clears the output slots, so outputs
// need binding again before each dispatch.
void GfxDeviceD3D11::UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t*, const uint32_t* textureSlots,
                                            int samplerCount, const uint32_t* samplers, int inputBufferCount,
                                            const ComputeBufferID* inputBuffers, const int* inputBufferSlots, const uint64_t*,
                                            int outputCount, const ComputeBufferID* outputBuffers, const TextureID* outputTextures,
                                            const uint32_t*, const int* outputSlots, const uint64_t*)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    for (int i = 0; i < textureCount; ++i)
    {
        D3D11TextureRecord* record = textures[i] != 0 ? FindD3D11TextureRecord(textures[i]) : nullptr;
        // The low half is the texture slot, the high half the sampler slot: 0x00020005 binds the
        // texture at 5 and its sampler at 2. A high half of 0xFFFF binds no sampler.
        const UINT slot = textureSlots[i] & 0xFFFF;
        const UINT samplerSlot = textureSlots[i] >> 16;
        if (record == nullptr || slot >= kComputeSlotCount)
            continue;
        // A texture cannot be an input while it is the target drawn to.
        const RenderSurfaceBase* color = GetActiveColorSurfaceResolved();
        // While the placeholder is the active depth, the resource to compare is the one of
        // m_RealBackBufferDepth.
        const RenderSurfaceBase* depth = m_ActiveDepth == &m_DepthPlaceholder ? m_RealBackBufferDepth : m_ActiveDepth;
        // The colorSurface flag must be tested before the cast, since static_cast checks nothing
        // at run time. The depth test does the same with the flag reversed.
        const bool isColor =
            color != nullptr && color->colorSurface && static_cast<const D3D11ColorSurface*>(color)->resource == record->resource;
        const bool isDepth =
            depth != nullptr && !depth->colorSurface && static_cast<const D3D11DepthSurface*>(depth)->resource == record->resource;
        if (record->resource != nullptr && (isColor || isDepth))
        {
            // Direct3D 11 binds null in place of an input view whose resource is still an output,
            // so the targets move to the back buffer before the view is set. They stay there when
            // this method returns.
            RenderSurfaceHandle backColor, backDepth;
            GetBackBufferColorSurface(&backColor);
            GetBackBufferDepthSurface(&backDepth);
            RenderSurfaceBase* colors[1] = {backColor.object};
            D3D11SetRenderTargets(1, colors, backDepth.object, 0, 0, false);
        }
        context->CSSetShaderResources(slot, 1, &record->srv);
        if (samplerSlot != 0xFFFF && samplerSlot < kComputeSlotCount)
        {
            ID3D11SamplerState* sampler = m_Textures.GetSampler(record->sampler);
            context->CSSetSamplers(samplerSlot, 1, &sampler);
        }
    }
    for (int i = 0; i < samplerCount; ++i)
    {
        // Here the high half picks one of the built-in samplers 0 to 3: 0x00010003 puts sampler 1
        // on slot 3.
        const UINT slot = samplers[i] & 0xFFFF;
        const int builtin = int(samplers[i] >> 16);
        if (slot >= kComputeSlotCount || builtin > 3)
            continue;
        ID3D11SamplerState* sampler = m_Textures.GetBuiltinSampler(builtin);
        context->CSSetSamplers(slot, 1, &sampler);
    }
    for (int i = 0; i < inputBufferCount; ++i)
    {
        const D3D11ComputeBuffer* record = m_Textures.FindComputeBuffer(inputBuffers[i]);
        // A record that was found but has a null view is still bound, which empties the slot.
        if (record != nullptr && inputBufferSlots[i] >= 0 && inputBufferSlots[i] < kComputeSlotCount)
            context->CSSetShaderResources(UINT(inputBufferSlots[i]), 1, &record->srv);
    }
    for (int i = 0; i < outputCount; ++i)
    {
        // The top bit chooses the kind of output: 0x80000002 is a texture on slot 2, 0x00000002 a
        // buffer on slot 2. A slot of -1 reads as a texture on slot 0x7FFFFFFF, which the range
        // test below drops.
        const uint32_t packed = uint32_t(outputSlots[i]);
        const UINT slot = packed & 0x7FFFFFFFu;
        ID3D11UnorderedAccessView* view = nullptr;
        if ((packed & 0x80000000u) != 0)
        {
            if (const D3D11TextureRecord* record = FindD3D11TextureRecord(outputTextures[i]))
                view = record->uav;
        }
        else if (const D3D11ComputeBuffer* record = m_Textures.FindComputeBuffer(outputBuffers[i]))
            view = record->uav;
        if (view == nullptr || slot >= kComputeUAVSlotCount)
            continue;
        // -1 keeps the hidden counter as it is.
        const UINT keep = ~0u;
        context->CSSetUnorderedAccessViews(slot, 1, &view, &keep);
    }
}

// Runs x * y * z thread groups with the constant buffers and resources bound beforehand by the two
// update methods.
void GfxDeviceD3D11::DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr || program.object == nullptr)
        return;
    context->CSSetShader(static_cast<ID3D11ComputeShader*>(program.object), nullptr, 0);
    context->Dispatch(UINT(x), UINT(y), UINT(z));
    // The written resources are read by the next draws.
    ID3D11UnorderedAccessView* none[kComputeUAVSlotCount] = {};
    // UpdateComputeResources accepts output slots 0 to 7 only, so clearing all eight covers
    // whatever it bound. A resource still bound for unordered access could not be read as a shader
    // resource.
    context->CSSetUnorderedAccessViews(0, kComputeUAVSlotCount, none, nullptr);
}

void GfxDeviceD3D11::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    ID3D11Device* device = GetD3D11Device();
    const D3D_FEATURE_LEVEL level = GetD3D11FeatureLevel();
    if (device == nullptr || level < D3D_FEATURE_LEVEL_10_0)
        return;
    // The product is formed in 64 bits: 65536 elements of 65536 bytes make 4294967296, which would
    // wrap to 0 in 32 bits and is refused here.
    const uint64_t bytes = uint64_t(count) * stride;
    if (bytes > 0xFFFFFFFFu)
        return;
    const bool level11 = level >= D3D_FEATURE_LEVEL_11_0;
    const bool indirect = (flags & kComputeBufferIndirectArguments) != 0;
    const bool raw = (flags & kComputeBufferRaw) != 0;
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = UINT(bytes);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (level11 ? UINT(D3D11_BIND_UNORDERED_ACCESS) : 0u);
    desc.StructureByteStride = UINT(stride);
    if (indirect)
    {
        desc.MiscFlags = level11 ? UINT(D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) : 0u;
        // One 4-byte element thus gets a 12-byte buffer. SetComputeBufferData and
        // GetComputeBufferData clamp to this width, as they ask the buffer for its size and not
        // for count and stride.
        desc.ByteWidth = std::max<UINT>(desc.ByteWidth, 12);
    }
    else
        desc.MiscFlags = raw ? D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS : D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;

    D3D11ComputeBuffer record;
    if (FAILED(device->CreateBuffer(&desc, nullptr, &record.buffer)))
        record.buffer = nullptr;
    SetD3D11DebugNameF(record.buffer, "ComputeBuffer-%dx%d", int(count), int(stride));
    // Indirect buffers, and all buffers below 11.0, get no views here.
    if (record.buffer != nullptr && level11 && !indirect)
    {
        // Raw views count 32-bit words, structured ones elements.
        const UINT elements = raw ? desc.ByteWidth / 4 : UINT(count);
        D3D11_UNORDERED_ACCESS_VIEW_DESC uav = {};
        // Direct3D wants a typeless 32-bit format for raw views and UNKNOWN for structured ones,
        // whose element size comes from StructureByteStride.
        uav.Format = raw ? DXGI_FORMAT_R32_TYPELESS : DXGI_FORMAT_UNKNOWN;
        uav.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        uav.Buffer.FirstElement = 0;
        // Ten elements of 16 bytes are 160 bytes: a raw view spans 40 words, a structured view 10
        // elements.
        uav.Buffer.NumElements = elements;
        uav.Buffer.Flags = flags & kComputeBufferFlagsUAV;
        if (FAILED(device->CreateUnorderedAccessView(record.buffer, &uav, &record.uav)))
            record.uav = nullptr;
        SetD3D11DebugNameF(record.uav, "ComputeBuffer-UAV-%dx%d", int(count), int(stride));
        D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
        srv.Format = uav.Format;
        if (raw)
        {
            // The plain buffer dimension has no flags field, so the raw flag needs the extended
            // one.
            srv.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
            srv.BufferEx.FirstElement = 0;
            srv.BufferEx.NumElements = elements;
            srv.BufferEx.Flags = D3D11_BUFFEREX_SRV_FLAG_RAW;
        }
        else
        {
            srv.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
            srv.Buffer.FirstElement = 0;
            srv.Buffer.NumElements = elements;
        }
        if (FAILED(device->CreateShaderResourceView(record.buffer, &srv, &record.srv)))
            record.srv = nullptr;
        SetD3D11DebugNameF(record.srv, "ComputeBuffer-SRV-%dx%d", int(count), int(stride));
    }
    // The buffer and its views are reached through m_Textures under this id from here on; this
    // method releases none of them.
    m_Textures.SetComputeBuffer(id, record);
}

void GfxDeviceD3D11::DestroyComputeBuffer(ComputeBufferID id)
{
    if (id != 0)
        m_Textures.DestroyComputeBuffer(id);
}

// Writes from the start of the buffer, at most its own width: 100 bytes given to a 64-byte buffer
// write the first 64. Null data, a zero size or an unknown id changes nothing.
void GfxDeviceD3D11::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    const D3D11ComputeBuffer* record = m_Textures.FindComputeBuffer(id);
    if (context == nullptr || data == nullptr || size == 0 || record == nullptr || record->buffer == nullptr)
        return;
    D3D11_BUFFER_DESC desc = {};
    record->buffer->GetDesc(&desc);
    // The box never reaches past the buffer.
    const D3D11_BOX box = {0, 0, 0, UINT(std::min<size_t>(size, desc.ByteWidth)), 1, 1};
    // For a buffer the box counts bytes along x, and the row and depth pitches have no meaning,
    // hence the zeros.
    context->UpdateSubresource(record->buffer, 0, &box, data, 0, 0);
}

// The CPU cannot map a default-usage buffer like these, so the contents travel through a temporary
// staging copy. Mapping it for reading waits until the GPU has finished the copy, so the call can
// stall. On failure the destination stays untouched and nothing is reported.
void GfxDeviceD3D11::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    const D3D11ComputeBuffer* record = m_Textures.FindComputeBuffer(id);
    if (device == nullptr || context == nullptr || destination == nullptr || size == 0 || record == nullptr || record->buffer == nullptr)
        return;
    D3D11_BUFFER_DESC desc = {};
    record->buffer->GetDesc(&desc);
    // The copy keeps the ByteWidth, as CopyResource needs equal sizes, but a staging buffer may
    // have no bind flags, and the structured, raw or indirect flags must go with them.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.BindFlags = 0;
    desc.MiscFlags = 0;
    ID3D11Buffer* staging = nullptr;
    if (FAILED(device->CreateBuffer(&desc, nullptr, &staging)) || staging == nullptr)
        return;
    SetD3D11DebugNameF(staging, "CSGetData-Staging-%d", int(desc.ByteWidth));
    context->CopyResource(staging, record->buffer);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)) && mapped.pData != nullptr)
    {
        // Never more than the buffer holds.
        std::memcpy(destination, mapped.pData, std::min<size_t>(size, desc.ByteWidth));
        context->Unmap(staging, 0);
    }
    // Reached whether or not the mapping worked, so the staging buffer never outlives the call.
    staging->Release();
}

// Draws without any vertex buffer or input layout, so the vertex shader has to make its vertices
// from the vertex index. The counts come from the arguments buffer, read argumentsOffset bytes
// from its start.
void GfxDeviceD3D11::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    const D3D11ComputeBuffer* record = m_Textures.FindComputeBuffer(arguments);
    if (context == nullptr || record == nullptr || record->buffer == nullptr)
        return;
    ID3D11Buffer* none = nullptr;
    const UINT zero = 0;
    context->IASetVertexBuffers(0, 1, &none, &zero, &zero);
    BeforeDrawCall();
    // The call is saved only when the cache is valid and already null; with m_InputLayoutKnown
    // false the cached pointer proves nothing. This follows BeforeDrawCall so that no layout set
    // there reaches the draw.
    if (!m_InputLayoutKnown || m_InputLayout != nullptr)
    {
        context->IASetInputLayout(nullptr);
        m_InputLayout = nullptr;
        m_InputLayoutKnown = true;
        ++m_InputLayoutSets;
    }
    // A refused topology ends the call without a draw, but the emptied vertex slot and input
    // layout remain.
    if (!SetTopology(topology))
        return;
    context->DrawInstancedIndirect(record->buffer, argumentsOffset);
}
