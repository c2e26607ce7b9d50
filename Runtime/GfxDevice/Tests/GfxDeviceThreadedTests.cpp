#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ThreadSharedObject.h"
#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommandStream.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace GfxDeviceThreadedTests
{
using Lines = std::vector<std::string>;

uint32_t Checksum(const void* data, size_t size)
{
    uint32_t h = 2166136261u;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// The recording device, adding what these tests compare: a checksum of the
// bytes uploads receive, the thread a call ran on, and the ownership calls.
class ThreadedTestDevice : public RecordingGfxDevice
{
public:
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usageMode,
                         TextureColorSpace colorSpace) override
    {
        RecordingGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, usageMode,
                                            colorSpace);
        Logf("  data %08x", Checksum(data, size_t(dataSize)));
    }
    void UpdateVertexBuffer(VertexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t flags) override
    {
        RecordingGfxDevice::UpdateVertexBuffer(buffer, mode, usage, size, data, flags);
        Logf("  data %08x", data != nullptr ? Checksum(data, size_t(size)) : 0u);
    }
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override
    {
        RecordingGfxDevice::DrawNullGeometry(topology, vertexCount, instanceCount);
        m_LastDrawThread = std::this_thread::get_id();
    }
    ComputeProgramHandle* CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize) override
    {
        Logf("CreateComputeProgram bytes=%zu data %08x", codeSize, Checksum(code, codeSize));
        *out = ComputeProgramHandle(&m_Program);
        return out;
    }
    void DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z) override
    {
        Logf("DispatchComputeProgram %s %d %d %d", program.object == &m_Program ? "program" : "unknown", x, y, z);
    }
    void ResolveComputeProgramResources(ComputeProgramHandle& program, ComputeShaderKernel& kernel,
                                        dynamic_array<ComputeShaderCB>& constantBuffers, dynamic_array<ComputeShaderParam>& looseUniforms,
                                        bool resourcesResolved) override
    {
        Logf("ResolveComputeProgramResources %s kernel=%d cbs=%zu resolved=%d", program.object == &m_Program ? "program" : "unknown",
             kernel.name, constantBuffers.size(), int(resourcesResolved));
        ComputeShaderParam uniform;
        uniform.name = kernel.name + 1;
        looseUniforms.push_back(uniform);
    }
    void UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t* textureValues, const uint32_t* textureSlots,
                                int samplerCount, const uint32_t* samplers, int inputBufferCount, const ComputeBufferID* inputBuffers,
                                const int* inputBufferSlots, const uint64_t* inputBufferValues, int outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures, const uint32_t* outputValues,
                                const int* outputSlots, const uint64_t* outputPairs) override
    {
        std::string line = "UpdateComputeResources";
        char b[96];
        for (int i = 0; i < textureCount; ++i)
            line += (std::snprintf(b, sizeof(b), " t(%u,%u,%x)", unsigned(textures[i]), textureValues[i], textureSlots[i]), b);
        for (int i = 0; i < samplerCount; ++i)
            line += (std::snprintf(b, sizeof(b), " s(%x)", samplers[i]), b);
        for (int i = 0; i < inputBufferCount; ++i)
            line += (std::snprintf(b, sizeof(b), " b(%u,%d,%llx)", unsigned(inputBuffers[i]), inputBufferSlots[i],
                                   static_cast<unsigned long long>(inputBufferValues[i])),
                     b);
        for (int i = 0; i < outputCount; ++i)
            line += (std::snprintf(b, sizeof(b), " u(%u,%u,%u,%x,%llx)", unsigned(outputBuffers[i]), unsigned(outputTextures[i]),
                                   outputValues[i], unsigned(outputSlots[i]), static_cast<unsigned long long>(outputPairs[i])),
                     b);
        Log(line);
    }
    void DestroyComputeProgram(ComputeProgramHandle& program) override
    {
        Logf("DestroyComputeProgram %s", program.object == &m_Program ? "program" : "unknown");
    }
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override
    {
        Logf("CreateComputeBuffer %u count=%zu stride=%zu flags=%u", buffer, count, stride, flags);
    }
    void DestroyComputeBuffer(ComputeBufferID buffer) override { Logf("DestroyComputeBuffer %u", buffer); }
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override
    {
        Logf("SetComputeBufferData %u bytes=%zu data %08x", buffer, size, Checksum(data, size));
    }
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override
    {
        std::memset(destination, 0x42, size);
        Logf("GetComputeBufferData %u bytes=%zu", buffer, size);
    }
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override { Logf("SetRandomWriteTargetBuffer %d %u", index, buffer); }
    void ClearRandomWriteTargets() override { Log("ClearRandomWriteTargets"); }
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override
    {
        RenderSurfaceHandle backDepth;
        GetBackBufferDepthSurface(&backDepth);
        Logf("ResolveDepthIntoTexture %s %s", color.IsValid() ? "color" : "null",
             depth == backDepth ? "backbuffer-depth" : (depth.IsValid() ? "depth" : "null"));
    }
    void ReleaseVertexData(ThreadSharedObject* data) override
    {
        Log("ReleaseVertexData");
        RecordingGfxDevice::ReleaseVertexData(data);
    }
    void SetTextureName(TextureID texture, const char* name) override { Logf("SetTextureName %u '%s'", texture, name); }
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override
    {
        Logf("SetVertexBufferName %s '%s'", NameOf(buffer).c_str(), name);
    }
    GpuProgram* CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput&) override
    {
        Logf("CreateGpuProgram '%s'", source.c_str());
        m_ProgramThread = std::this_thread::get_id();
        return reinterpret_cast<GpuProgram*>(&m_GpuProgram);
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        if (program == nullptr)
            return;
        Logf("DestroyGpuProgram %s", program == reinterpret_cast<GpuProgram*>(&m_GpuProgram) ? "program" : "unknown");
        m_ProgramDestroyThread = std::this_thread::get_id();
    }
    // What batching wrote into the chunk, after the batch's own calls.
    void EndDynamicBatching(TransformType transformType) override
    {
        RecordingGfxDevice::EndDynamicBatching(transformType);
        const RecordingDynamicVBO* vbo = GetRecordingDynamicVBO();
        Logf("  batch vertices %08x indices %08x", Checksum(vbo->GetVertexMemory().data(), vbo->GetVertexMemory().size()),
             Checksum(vbo->GetIndexMemory().data(), vbo->GetIndexMemory().size() * 2));
    }
    // Property blocks and packed values, by their bytes.
    void SetShaderProperties(const MaterialPropertyBlock& properties) override
    {
        ShaderPropertiesView view;
        PeekGfxDeviceHooks().viewShaderProperties(properties, view);
        Logf("SetShaderProperties %u entries %08x, %u values %08x", view.propertyCount,
             Checksum(view.properties, view.propertyCount * sizeof(ShaderPropertyEntry)), view.valueCount,
             Checksum(view.values, view.valueCount * sizeof(float)));
    }
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const buffers[kShaderTypeCount]) override
    {
        RecordingGfxDevice::SetShadersThreadable(programs, params, buffers);
        for (int s = 0; s < kShaderTypeCount; ++s)
            if (params[s] != nullptr)
                Logf("  stage %d values %d %08x", s, params[s]->GetValuesSize(),
                     buffers[s] != nullptr ? Checksum(buffers[s], size_t(params[s]->GetValuesSize())) : 0u);
    }
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override
    {
        RenderSurfaceBase* s = RecordingGfxDevice::AllocRenderSurface(colorSurface);
        s->width = ++m_Allocated * 100;
        Logf("AllocRenderSurface %s -> %d", colorSurface ? "color" : "depth", s->width);
        return s;
    }
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override
    {
        Logf("CopyRenderSurfaceDesc %d <- %d", destination->width, source->width);
        RecordingGfxDevice::CopyRenderSurfaceDesc(destination, source);
    }
    void DeallocRenderSurface(RenderSurfaceBase* surface) override
    {
        Logf("DeallocRenderSurface %d", surface->width);
        RecordingGfxDevice::DeallocRenderSurface(surface);
    }
    void RegisterConstantBuffer(int nameIndex, int size) override { Logf("RegisterConstantBuffer %d %d", nameIndex, size); }
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override
    {
        Logf("RegisterNativeTexture %u %lld %d", texture, static_cast<long long>(nativeTexture), int(dimension));
    }
    void UnregisterNativeTexture(TextureID texture) override { Logf("UnregisterNativeTexture %u", texture); }
    SparseTextureInfo* CreateSparseTexture(SparseTextureInfo* out, TextureID texture, TextureFormat format, int width, int height,
                                           int mipCount, TextureColorSpace colorSpace) override
    {
        Logf("CreateSparseTexture %u %d %dx%d mips=%d space=%d was %dx%d", texture, int(format), width, height, mipCount, int(colorSpace),
             out->tileWidth, out->tileHeight);
        *out = SparseTextureInfo{64, 32};
        return out;
    }
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize, int rowPitch) override
    {
        Logf("UploadSparseTextureTile %u %d %d %d bytes=%d pitch=%d data %08x", texture, tileX, tileY, mip, dataSize, rowPitch,
             data != nullptr ? Checksum(data, size_t(dataSize)) : 0u);
    }
    // Constant buffers are named by their index into m_ConstantBuffers.
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out) override
    {
        std::string line = "CreateComputeConstantBuffers";
        for (unsigned i = 0; i < count; ++i)
        {
            out[i] = ConstantBufferHandle(&m_ConstantBuffers[m_ConstantBufferCount % 16]);
            line += " cb" + std::to_string(m_ConstantBufferCount++ % 16) + "/" + std::to_string(sizes[i]);
        }
        Log(line);
    }
    std::string ConstantBufferName(ConstantBufferHandle handle) const
    {
        const auto* p = static_cast<const int*>(handle.object);
        return p == nullptr ? "null" : "cb" + std::to_string(p - m_ConstantBuffers);
    }
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override
    {
        std::string line = "DestroyComputeConstantBuffers";
        for (unsigned i = 0; i < count; ++i)
            line += " " + ConstantBufferName(buffers[i]);
        Log(line);
    }
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t dataSize,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override
    {
        std::string line = "UpdateComputeConstantBuffers mask=" + std::to_string(dirtyMask);
        for (unsigned i = 0; i < count; ++i)
            line += " " + ConstantBufferName(buffers[i]) + ":" + std::to_string(sizes[i]) + "@" + std::to_string(offsets[i]) + "->" +
                    std::to_string(bindPoints[i]);
        Logf("%s bytes=%zu data %08x", line.c_str(), dataSize, Checksum(data, dataSize));
    }
    GPUSkinningInfo* CreateGPUSkinningInfo() override
    {
        Log("CreateGPUSkinningInfo");
        return reinterpret_cast<GPUSkinningInfo*>(&m_Skinning);
    }
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override
    {
        Logf("DeleteGPUSkinningInfo %s", info == reinterpret_cast<GPUSkinningInfo*>(&m_Skinning) ? "skin" : "unknown");
    }
    void UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount) override
    {
        Logf("UpdateSkinSourceData %s bones=%d data %08x", info == reinterpret_cast<GPUSkinningInfo*>(&m_Skinning) ? "skin" : "unknown",
             boneCount, Checksum(boneMatrices, size_t(boneCount) * sizeof(Matrix4x4f)));
    }
    void SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination, int vertexCount,
                   int bonesPerVertex, uint32_t channelMask, bool lastInBatch) override
    {
        Logf("SkinOnGPU %s/%u weights=%s %s into %s vertices=%d bones=%d mask=%u last=%d", NameOf(source.buffer).c_str(), source.stride,
             NameOf(boneWeights).c_str(), info == reinterpret_cast<GPUSkinningInfo*>(&m_Skinning) ? "skin" : "unknown",
             NameOf(destination).c_str(), vertexCount, bonesPerVertex, channelMask, int(lastInBatch));
    }
    void OnContextActivated(GraphicsContextHandle* context) override
    {
        Logf("OnContextActivated %s", context != nullptr ? "context" : "null");
    }
    void AcquireThreadOwnership() override { Log("AcquireThreadOwnership"); }
    void ReleaseThreadOwnership() override { Log("ReleaseThreadOwnership"); }

    std::thread::id m_LastDrawThread;
    std::thread::id m_ProgramThread;
    std::thread::id m_ProgramDestroyThread;
    int m_Allocated = 0;
    int m_Skinning = 0;
    int m_ConstantBuffers[16] = {};
    int m_ConstantBufferCount = 0;
    int m_Program = 0;
    int m_GpuProgram = 0;
};

class SharedVertexData : public ThreadSharedObject
{
};

// A test device of the given class, made as selection makes a device.
template<class Device>
GfxDevice* MakeDeviceOf(int renderer, bool)
{
    auto* device = VELKA_NEW(Device, kMemGfxDevice)();
    device->SetRenderer(static_cast<GfxDeviceRenderer>(renderer));
    return device;
}

GfxDevice* MakeTestDevice(int renderer, bool threaded) { return MakeDeviceOf<ThreadedTestDevice>(renderer, threaded); }

// A client over a ThreadedTestDevice, made the way selection makes it.
class ClientFixture
{
public:
    explicit ClientFixture(bool threaded, int renderer = kGfxRendererD3D11)
    {
        SetRealGfxDeviceMakerForTests(&MakeTestDevice);
        m_Client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(renderer, threaded ? uint32_t(kGfxCreateThreaded) : 0u));
        SetRealGfxDeviceMakerForTests(nullptr);
        Real().ClearLog();
    }
    ~ClientFixture()
    {
        VELKA_DELETE(m_Client, kMemGfxDevice);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    GfxDeviceClient& Client() { return *m_Client; }
    ThreadedTestDevice& Real() { return *static_cast<ThreadedTestDevice*>(m_Client->GetWorker().GetRealDevice()); }
    // Everything the render thread was given has been performed.
    Lines Drain()
    {
        m_Client->FinishRendering();
        return Real().Lines();
    }

private:
    GfxDeviceClient* m_Client = nullptr;
};

Matrix4x4f Scaled(float s)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[0] = s;
    m[5] = s * 2.0f;
    m[14] = -s;
    return m;
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>(i * 131u + seed + (i >> 12));
    return v;
}

// The batching hooks the mesh and sprite libraries install: a vertex is
// its source bytes mixed with the matrix, a sprite template writes its
// fill byte.
struct BatchSource
{
    uint8_t bytes[64];
};
void TransformBatchVertices(uint8_t* destination, uint32_t stride, const Matrix4x4f& matrix, const VertexBufferData& source,
                            uint32_t firstVertex, uint32_t count, uint32_t, uint32_t batchFlags)
{
    const auto& bytes = reinterpret_cast<const BatchSource&>(source).bytes;
    for (uint32_t v = 0; v < count; ++v)
        for (uint32_t b = 0; b < stride; ++b)
            destination[v * stride + b] = uint8_t(bytes[(firstVertex + v + b) % 64] + uint8_t(matrix[0]) + batchFlags);
}
int WriteSprites(uint8_t* vertexWrite, uint16_t* indexWrite, uint32_t baseVertex, const SpriteTemplate* templates, int templateCount,
                 const float* instanceData, int instanceDataWords)
{
    const auto* fill = reinterpret_cast<const uint8_t*>(templates);
    for (int t = 0; t < templateCount; ++t)
    {
        std::memset(vertexWrite + t * 40, fill[t * kGfxSpriteTemplateSize + 43] + int(instanceData[instanceDataWords - 1]), 40);
        indexWrite[t] = uint16_t(baseVertex + t);
    }
    return templateCount;
}

// The billboard writer's stand-in: two vertices filled from the first bytes
// of slots 0 and 2 and the last instance float.
int WriteBillboards(uint8_t* vertexWrite, uint16_t* indexWrite, uint32_t baseVertex, const BillboardAssetRenderData* records,
                    int recordCount, const float* instanceData, int instanceFloatCount)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(records);
    if (recordCount < 3 || instanceFloatCount < 1)
        return 0;
    std::memset(vertexWrite, bytes[0] + bytes[2 * kGfxBillboardRecordSize] + int(instanceData[instanceFloatCount - 1]), 80);
    indexWrite[0] = uint16_t(baseVertex);
    indexWrite[1] = uint16_t(baseVertex + 1);
    return 1;
}

// The shader library's side, with stand-ins: a property block is a view
// of its arrays, a sub-program names its GPU program and parameters, and a
// value's floats come from its name.
struct TestSubProgram
{
    GpuProgram* program;
    GpuProgramParameters* params;
};
void ViewBlock(const MaterialPropertyBlock& block, ShaderPropertiesView& out)
{
    out = reinterpret_cast<const ShaderPropertiesView&>(block);
}
void ApplyView(GfxDevice& device, const ShaderPropertiesView& view)
{
    device.SetShaderProperties(reinterpret_cast<const MaterialPropertyBlock&>(view));
}
bool BindSubProgram(Corvex::SubProgram* sub, GpuProgram** program, GpuProgramParameters** params)
{
    const auto* test = reinterpret_cast<const TestSubProgram*>(sub);
    *program = test->program;
    *params = test->params;
    return true;
}
const float* ValueOfName(const Corvex::PropertySheet*, const Corvex::ShaderPassContext&, int32_t name, int, int* sheetIndex)
{
    static thread_local float t_Values[16];
    for (int i = 0; i < 16; ++i)
        t_Values[i] = float(name * 100 + i);
    *sheetIndex = -1;
    return t_Values;
}

class ScenarioHooks
{
public:
    ScenarioHooks()
    {
        SetSpriteGeometryWriter(&WriteSprites);
        SetBillboardGeometryWriter(&WriteBillboards);
    }
    ~ScenarioHooks()
    {
        SetSpriteGeometryWriter(nullptr);
        SetBillboardGeometryWriter(nullptr);
    }

private:
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> m_Hooks{[](GfxDeviceHooks& h) {
        h.transformBatchVertices = &TransformBatchVertices;
        h.viewShaderProperties = &ViewBlock;
        h.applyShaderProperties = &ApplyView;
        h.subProgramBinding = &BindSubProgram;
        h.resolveShaderValue = &ValueOfName;
    }};
};

// What the shader pass does with a device: threadable devices get packed
// values, others the sub-programs.
void BindShaders(GfxDevice& d, Corvex::SubProgram* const programs[kShaderTypeCount], Corvex::ShaderPassContext& context)
{
    if (!d.IsThreadable())
        return d.SetShadersMainThread(programs, nullptr, context);
    GpuProgram* gpu[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    std::vector<uint8_t> values[kShaderTypeCount];
    const uint8_t* buffers[kShaderTypeCount] = {};
    for (int s = 0; s < kShaderTypeCount; ++s)
    {
        if (programs[s] == nullptr)
            continue;
        const auto* test = reinterpret_cast<const TestSubProgram*>(programs[s]);
        test->params->EnsurePrepared();
        gpu[s] = test->program;
        params[s] = test->params;
        values[s].resize(size_t(test->params->GetValuesSize()));
        bool missing = false;
        test->params->WriteValues(nullptr, context, values[s].data(), values[s].data(), nullptr, &missing);
        buffers[s] = values[s].empty() ? nullptr : values[s].data();
    }
    static_cast<GfxThreadableDevice&>(d).SetShadersThreadable(gpu, params, buffers);
}

// Where a recording of the scenario ends: around calls that wait for the
// render thread or that a list cannot hold (frames, fences, ownership,
// read-backs), and before calls that are made at once ahead of a recording
// (programs, sparse textures). Each run of calls in between becomes one list.
struct ScenarioCuts
{
    virtual ~ScenarioCuts() = default;
    // recordNext false: the calls up to the next cut are not recorded.
    virtual void Cut(GfxDevice&, bool recordNext = true) { (void)recordNext; }
};

// Records every run of the scenario; each list's first play (at the end of
// its recording) performs it, so the device sees the calls once, in order.
class RecordingCuts : public ScenarioCuts
{
public:
    void Cut(GfxDevice& d, bool recordNext) override
    {
        if (m_Active)
        {
            GfxDisplayList* list = nullptr;
            if (d.EndRecording(&list, nullptr))
            {
                ++m_Kept;
                list->Release();
            }
            ++m_Lists;
        }
        m_Active = recordNext && d.BeginRecording();
        EXPECT_EQ(m_Active, recordNext);
    }
    bool m_Active = false;
    int m_Lists = 0;
    int m_Kept = 0;
};

// One frame of most of what a render loop does, the same for every device.
void RunScenario(GfxDevice& d, ScenarioCuts& cuts)
{
    d.BeginFrame();
    cuts.Cut(d);
    GfxBlendState blend{};
    blend.renderTargetWriteMask = 15;
    blend.srcBlend = kBlendOne;
    const DeviceBlendState* b1 = d.CreateBlendState(blend);
    GfxDepthState depthState{true, 4};
    GfxStencilState stencil{};
    GfxRasterState raster{kCullBack, 1, 0.5f};
    d.SetBlendState(b1);
    d.SetBlendState(b1);
    d.SetDepthState(d.CreateDepthState(depthState));
    d.SetStencilState(d.CreateStencilState(stencil), 3);
    d.SetRasterState(d.CreateRasterState(raster));
    d.SetWorldMatrix(Scaled(2.0f));
    d.SetViewMatrix(Scaled(3.0f));
    d.SetProjectionMatrix(Scaled(4.0f));
    d.SetViewport(RectT<int>(1, 2, 300, 200));
    d.SetScissorRect(RectT<int>(5, 6, 70, 80));
    d.DisableScissor();
    d.SetWireframe(true);
    d.SetSRGBWrite(true);
    d.SetUserBackfaceMode(true);
    d.SetForceCullMode(kCullFront);
    d.SetInvertProjectionMatrix(true);
    d.SetNegativeScaleCulling(true);
    d.SetGlobalDepthBias(1.5f, 2.5f);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    d.Clear(7, color, 1.0f, 0);

    const std::vector<uint8_t> vertices = Pattern(240, 1);
    const std::vector<uint8_t> indices = Pattern(36, 2);
    VertexBuffer* vb = d.CreateVertexBuffer();
    d.UpdateVertexBuffer(vb, 0, 1, int(vertices.size()), vertices.data(), 0);
    IndexBuffer* ib = d.CreateIndexBuffer();
    d.UpdateIndexBuffer(ib, 0, 1, int(indices.size()), indices.data(), 1);
    auto* w = static_cast<uint8_t*>(d.BeginVertexBufferWrite(vb, 16, 32));
    for (int i = 0; i < 32; ++i)
        w[i] = uint8_t(200 + i);
    d.EndVertexBufferWrite(vb, 32);
    VertexChannelsLayout layout{};
    VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
    const VertexStreamSource streams[1] = {{vb, 24}};
    const DrawBuffersRange ranges[2] = {{kPrimitiveTriangles, 0, 18, 0, 0, 10, 0}, {kPrimitiveTriangles, 36, 0, 0, 0, 10, 0}};
    ChannelAssigns channels{};
    d.DrawBuffers(ib, streams, 1, ranges, 2, declaration, channels);
    d.DrawBuffers(nullptr, streams, 1, ranges + 1, 1, declaration, channels);

    // Skinning: bone matrices copied, buffers and the record passed as the device's own.
    VertexBuffer* weights = d.CreateVertexBuffer();
    GPUSkinningInfo* skin = d.CreateGPUSkinningInfo();
    const Matrix4x4f bones[3] = {Scaled(1.0f), Scaled(2.0f), Scaled(5.0f)};
    d.UpdateSkinSourceData(skin, bones, 3);
    d.SkinOnGPU(VertexStreamSource{vb, 24}, weights, skin, vb, 10, 2, 7, true);
    d.DeleteGPUSkinningInfo(skin);
    d.DeleteVertexBuffer(weights);

    // Dynamic batching: the sources stay in this frame's memory.
    CreateGpuProgramOutput programOutput;
    cuts.Cut(d);
    d.CreateGpuProgram(VelkaStr("scenario program text"), programOutput);
    BatchSource meshSource;
    for (int i = 0; i < 64; ++i)
        meshSource.bytes[i] = uint8_t(i * 7 + 1);
    const uint16_t meshIndices[6] = {0, 1, 2, 2, 1, 3};
    const float spriteVertices[4 * 5] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1};
    d.BeginDynamicBatching(channels, 1, 20, declaration, 64, 64, kPrimitiveTriangles);
    d.AddBatchingStats(10, 20, 3);
    d.DynamicBatchMesh(Scaled(3.0f), reinterpret_cast<const VertexBufferData&>(meshSource), 2, 4, meshIndices, 6, 1);
    d.DynamicBatchMeshIndexed(Scaled(2.0f), spriteVertices, 4, meshIndices, 6, ColorRGBA32(10, 20, 30, 40));
    d.EndDynamicBatching(2);
    d.AddDynamicBatchingStats(4, 8, 2);
    uint8_t templates[2 * kGfxSpriteTemplateSize] = {};
    templates[43] = 0x30;
    templates[kGfxSpriteTemplateSize + 43] = 0x50;
    const float instances[3] = {1, 2, 5};
    d.BeginDynamicBatching(channels, 1, 40, declaration, 16, 16, kPrimitiveTriangles);
    d.DynamicBatchSprite(reinterpret_cast<const SpriteTemplate*>(templates), 2, instances, 3, 2, 2);
    d.EndDynamicBatching(0);
    uint8_t billboardRecords[4 * kGfxBillboardRecordSize] = {};
    billboardRecords[0] = 0x11;
    billboardRecords[2 * kGfxBillboardRecordSize] = 0x22;
    const float billboardInstances[8] = {1, 2, 3, 0, 1, 1, 0.5f, 4};
    d.BeginDynamicBatching(channels, 29, 40, declaration, 16, 16, kPrimitiveTriangles);
    d.DynamicBatchBillboards(reinterpret_cast<const BillboardAssetRenderData*>(billboardRecords), 4, billboardInstances, 8, 2, 2);
    d.EndDynamicBatching(0);

    // Shader bindings with packed values and a property block.
    GpuProgramParameters vertexParams, fragmentParams;
    vertexParams.AddVectorParam(7, 0, 0, 4, -1, nullptr);
    vertexParams.AddVectorParam(9, 0, 1, 3, -1, nullptr);
    fragmentParams.AddVectorParam(11, 0, 0, 4, -1, nullptr);
    int gpuVertex = 0, gpuFragment = 0;
    TestSubProgram vertexProgram{reinterpret_cast<GpuProgram*>(&gpuVertex), &vertexParams};
    TestSubProgram fragmentProgram{reinterpret_cast<GpuProgram*>(&gpuFragment), &fragmentParams};
    Corvex::SubProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = reinterpret_cast<Corvex::SubProgram*>(&vertexProgram);
    programs[kShaderFragment] = reinterpret_cast<Corvex::SubProgram*>(&fragmentProgram);
    alignas(16) uint8_t passContext[64] = {};
    BindShaders(d, programs, reinterpret_cast<Corvex::ShaderPassContext&>(passContext));
    const ShaderPropertyEntry entries[2] = {{5, 1, 4, 0, 0, 1, 0}, {6, 4, 4, 0, 0, 2, 4}};
    float blockValues[36];
    for (int i = 0; i < 36; ++i)
        blockValues[i] = float(i) * 0.5f;
    const ShaderPropertiesView block{entries, 2, blockValues, 36};
    d.SetShaderProperties(reinterpret_cast<const MaterialPropertyBlock&>(block));
    d.RegisterConstantBuffer(77, 256);
    d.DestroySubProgram(VELKA_NEW(Corvex::SubProgram, kMemShader)(VelkaStr(), VelkaStr(), nullptr));

    // Surface records made, copied and freed.
    RenderSurfaceBase* first = d.AllocRenderSurface(true);
    RenderSurfaceBase* second = d.AllocRenderSurface(false);
    d.CopyRenderSurfaceDesc(second, first);
    d.DeallocRenderSurface(first);
    d.DeallocRenderSurface(second);

    // Native and sparse textures, and a context hand-over.
    d.RegisterNativeTexture(31, 0x1234, kTexDim2D);
    d.UnregisterNativeTexture(31);
    SparseTextureInfo tiles{1, 1};
    cuts.Cut(d);
    d.CreateSparseTexture(&tiles, 32, static_cast<TextureFormat>(4), 512, 256, 3, static_cast<TextureColorSpace>(1));
    EXPECT_EQ(tiles.tileWidth, 64) << "the tile size comes back before the call returns";
    EXPECT_EQ(tiles.tileHeight, 32);
    const std::vector<uint8_t> tile = Pattern(256, 9);
    d.UploadSparseTextureTile(32, 1, 2, 0, tile.data(), 256, 64);
    d.UploadSparseTextureTile(32, 0, 0, 1, nullptr, 0, 0);
    int contextHandle = 0;
    cuts.Cut(d, false);
    d.OnContextActivated(reinterpret_cast<GraphicsContextHandle*>(&contextHandle));
    cuts.Cut(d);

    // Each bulk form: kept by the caller, inline, and streamed.
    const std::vector<uint8_t> small = Pattern(1000, 3);
    const std::vector<uint8_t> large = Pattern(kGfxInlineBulkLimit + 1, 4);
    d.UploadTexture2D(11, kTexDim2D, small.data(), int(small.size()), 16, 16, static_cast<TextureFormat>(4), 1, 1,
                      static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
    d.UploadTexture2D(12, kTexDim2D, small.data(), int(small.size()), 16, 16, static_cast<TextureFormat>(4), 1, 0,
                      static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
    d.UploadTexture2D(13, kTexDim2D, large.data(), int(large.size()), 1024, 1024, static_cast<TextureFormat>(4), 1, 0,
                      static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(1));
    d.SetTextureParams(13, kTexDim2D, static_cast<TextureFilterMode>(1), static_cast<TextureWrapMode>(1), 2, 0.5f, true,
                       static_cast<TextureColorSpace>(1));

    d.ImmediateBegin(kPrimitiveTriangles, nullptr);
    d.ImmediateColor(1, 0, 0, 1);
    d.ImmediateNormal(0, 0, 1);
    d.ImmediateTexCoordAll(0.5f, 0.5f, 0);
    d.ImmediateVertex(0, 0, 0);
    d.ImmediateVertex(1, 0, 0);
    d.ImmediateTexCoord(1, 1, 1, 0);
    d.ImmediateVertex(0, 1, 0);
    d.ImmediateEnd();

    RenderSurfaceHandle rtColor, rtDepth, backColor, backDepth;
    d.CreateRenderColorSurface(&rtColor, 21, 128, 64, 1, 0, kTexDim2D, static_cast<RenderTextureFormat>(0), 0);
    d.CreateRenderDepthSurface(&rtDepth, 22, 128, 64, 1, kTexDim2D, static_cast<DepthBufferFormat>(2), 0);
    d.GetBackBufferColorSurface(&backColor);
    d.GetBackBufferDepthSurface(&backDepth);
    GfxRenderTargetSetup setup{};
    setup.color[0] = rtColor;
    setup.depth = rtDepth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    d.SetRenderTargets(setup);
    d.Clear(1, color, 1.0f, 0);
    d.DrawNullGeometry(kPrimitiveTriangles, 3, 2);
    setup.color[0] = backColor;
    setup.depth = backDepth;
    d.SetRenderTargets(setup);
    d.ResolveColorSurface(rtColor, rtColor);
    d.DiscardContents(rtDepth);

    cuts.Cut(d, false);
    const uint32_t fence = d.InsertCPUFence();
    d.WaitOnCPUFence(fence);
    d.AcquireThreadOwnership();
    d.DrawNullGeometry(kPrimitiveLines, 2, 1);
    d.ReleaseThreadOwnership();
    cuts.Cut(d);

    d.UploadTextureSubData2D(13, small.data(), 64, 0, 2, 3, 4, 4, static_cast<TextureFormat>(4), static_cast<TextureColorSpace>(0));
    d.UploadTextureCube(14, small.data(), 600, 100, 8, static_cast<TextureFormat>(4), 1, 0, static_cast<TextureColorSpace>(0));
    d.UploadTexture3D(15, small.data(), 512, 8, 8, 8, static_cast<TextureFormat>(4), 1, 1);
    const GfxTextureParam textures[2] = {{0, 0, 13}, {1, -1, 14}};
    d.SetTextures(kShaderFragment, 2, textures);
    d.HintSurfaceUsage(backColor, 1, 2);
    d.ResolveDepthIntoTexture(RenderSurfaceHandle(), backDepth);
    d.GrabIntoRenderTexture(backColor, RenderSurfaceHandle(), 1, 2, 30, 40);
    std::vector<uint8_t> screenshot(16 * 4);
    cuts.Cut(d, false);
    d.CaptureScreenshot(0, 0, 4, 4, screenshot.data());
    cuts.Cut(d);

    const std::vector<uint8_t> code = Pattern(9000, 12);
    ComputeProgramHandle program;
    d.CreateComputeProgram(&program, code.data(), code.size());
    d.CreateComputeBuffer(5, 16, 4, 0);
    d.SetComputeBufferData(5, small.data(), 64);
    d.SetRandomWriteTargetBuffer(1, 5);
    {
        // Resource binding: the device's rewrite of the caller's lists is there when the call returns.
        const TextureID boundTextures[2] = {13, 14};
        const uint32_t textureValues[2] = {7, 8}, textureSlots[2] = {0x0001FFFF, 0x00020003}, samplers[1] = {0x00040001};
        const ComputeBufferID inputs[1] = {5};
        const int inputSlots[1] = {3};
        const uint64_t inputValues[1] = {0x123456789abcdefull};
        const ComputeBufferID outputBuffers[2] = {5, 0};
        const TextureID outputTextures[2] = {0, 21};
        const uint32_t outputValues[2] = {1, 2};
        const int outputSlots[2] = {1, int(0x80000002u)};
        const uint64_t outputPairs[2] = {0xfedcba9876543210ull, 4};
        d.UpdateComputeResources(2, boundTextures, textureValues, textureSlots, 1, samplers, 1, inputs, inputSlots, inputValues, 2,
                                 outputBuffers, outputTextures, outputValues, outputSlots, outputPairs);
        ComputeShaderKernel kernel;
        kernel.name = 40;
        dynamic_array<ComputeShaderCB> kernelBuffers(kMemTempAlloc);
        dynamic_array<ComputeShaderParam> looseUniforms(kMemTempAlloc);
        cuts.Cut(d);
        d.ResolveComputeProgramResources(program, kernel, kernelBuffers, looseUniforms, true);
        EXPECT_EQ(looseUniforms.size(), 1u) << "filled before the call returns";
    }
    d.DispatchComputeProgram(program, 4, 2, 1);
    d.ClearRandomWriteTargets();
    d.DrawNullGeometryIndirect(kPrimitiveTriangles, 5, 8);
    std::vector<uint8_t> readBack(64, 0);
    cuts.Cut(d, false);
    d.GetComputeBufferData(5, readBack.data(), readBack.size());
    cuts.Cut(d);
    EXPECT_EQ(readBack, std::vector<uint8_t>(64, 0x42)) << "the reply came after the data";
    ConstantBufferHandle constants[3];
    const uint32_t constantSizes[3] = {64, 128, 16};
    d.CreateComputeConstantBuffers(3, constantSizes, constants);
    const std::vector<uint8_t> constantData = Pattern(6000, 13);
    const uint32_t constantOffsets[3] = {0, 64, 192};
    const int bindPoints[3] = {0, 2, 5};
    ConstantBufferHandle updated[3] = {constants[0], ConstantBufferHandle(), constants[2]};
    d.UpdateComputeConstantBuffers(3, updated, 5, constantData.size(), constantData.data(), constantSizes, constantOffsets, bindPoints);
    d.DestroyComputeConstantBuffers(3, constants);
    if (dynamic_cast<GfxDeviceClient*>(&d) != nullptr)
    {
        EXPECT_FALSE(constants[0].IsValid() || constants[1].IsValid() || constants[2].IsValid())
            << "the client clears the caller's handles";
    }
    d.DestroyComputeBuffer(5);
    d.DestroyComputeProgram(program);
    auto* shared = VELKA_NEW(SharedVertexData, kMemVertexData)();
    d.ReleaseVertexData(shared);

    d.SetTextureName(13, "scenario texture");
    d.SetVertexBufferName(vb, "");
    d.DestroyRenderSurface(rtColor);
    d.DestroyRenderSurface(rtDepth);
    d.DeleteVertexBuffer(vb);
    d.DeleteIndexBuffer(ib);
    d.DeleteTexture(12);
    cuts.Cut(d, false);
    d.EndFrame();
    d.PresentFrame();
    d.BeginFrame();
    d.PresentFrame();
}

// The ownership calls reach only the device behind the client.
Lines WithoutOwnership(Lines lines)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l == "AcquireThreadOwnership" || l == "ReleaseThreadOwnership"; }),
                lines.end());
    return lines;
}

std::string FirstDifference(const Lines& a, const Lines& b)
{
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    {
        const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
        if (x != y)
            return "line " + std::to_string(i) + ": '" + x + "' instead of '" + y + "'";
    }
    return "";
}

TEST(GfxDeviceThreadedClient, ScenarioThroughTheClientReachesTheDeviceAsIfCalledDirectly)
{
    ScenarioHooks hooks;
    ThreadedTestDevice direct;
    // The client makes the real device's dynamic VBO when it binds it.
    direct.GetDynamicVBO();
    direct.ClearLog();
    ScenarioCuts noCuts;
    RunScenario(direct, noCuts);
    direct.FinishRendering();
    const Lines expected = WithoutOwnership(direct.Lines());
    ASSERT_GT(expected.size(), 40u);

    enum Mode
    {
        kNotThreaded,
        kThreaded,
        kThreadedRecording
    };
    for (Mode mode : {kNotThreaded, kThreaded, kThreadedRecording})
    {
        SCOPED_TRACE(mode == kNotThreaded ? "not threaded" : mode == kThreaded ? "threaded" : "threaded while recording");
        ClientFixture f(mode != kNotThreaded);
        RecordingCuts recording;
        RunScenario(f.Client(), mode == kThreadedRecording ? static_cast<ScenarioCuts&>(recording) : noCuts);
        const Lines actual = WithoutOwnership(f.Drain());
        EXPECT_EQ(actual, expected) << FirstDifference(actual, expected);
        if (mode == kThreadedRecording)
        {
            EXPECT_FALSE(recording.m_Active);
            // Runs without uploads or program destruction make lists.
            EXPECT_GT(recording.m_Kept, 0);
            EXPECT_LT(recording.m_Kept, recording.m_Lists);
        }
    }
}

TEST(GfxDeviceThreadedClient, ProgramsAreMadeOnTheRenderThreadAndReturnedToTheCaller)
{
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        ClientFixture f(threaded);
        CreateGpuProgramOutput output;
        // Made while a list records too: the caller needs the program now.
        ASSERT_TRUE(f.Client().BeginRecording());
        GpuProgram* program = f.Client().CreateGpuProgram(VelkaStr("text"), output);
        GfxDisplayList* list = nullptr;
        EXPECT_FALSE(f.Client().EndRecording(&list, nullptr));
        EXPECT_EQ(program, reinterpret_cast<GpuProgram*>(&f.Real().m_GpuProgram));
        EXPECT_EQ(f.Real().m_ProgramThread == std::this_thread::get_id(), !threaded);
        const Lines lines = f.Drain();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "CreateGpuProgram 'text'"), 1);
    }
}

// With the shader library's own hooks, a block's arrays cross the stream and
// the worker's wrapper reads as the caller's block.
TEST(GfxDeviceThreadedClient, APropertyBlockReachesTheDeviceWithItsValues)
{
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> saved;
    InstallHookRows(ShadersHookRows());
    MaterialPropertyBlock block(kMemTempAlloc);
    Corvex::FastPropertyName tint, scale;
    tint.index = 41;
    scale.index = 42;
    block.AddPropertyVector(tint, Vector4f(1, 2, 3, 4));
    block.AddPropertyFloat(scale, 2.5f);
    ThreadedTestDevice direct;
    direct.SetShaderProperties(block);
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        ClientFixture f(threaded);
        f.Client().SetShaderProperties(block);
        EXPECT_EQ(f.Drain(), (Lines{direct.Lines()[0], "FinishRendering"}));
    }
    EXPECT_EQ(direct.Lines()[0].rfind("SetShaderProperties 2 entries", 0), 0u) << direct.Lines()[0];
    UninstallHookRows(ShadersHookRows());
}

TEST(GfxDeviceThreadedClient, ActiveStagesAreTheBoundProgramsWhileThreaded)
{
    ScenarioHooks hooks;
    ClientFixture f(true);
    GpuProgramParameters params;
    int gpu = 0;
    TestSubProgram vertex{reinterpret_cast<GpuProgram*>(&gpu), &params};
    TestSubProgram noProgram{nullptr, &params};
    Corvex::SubProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = reinterpret_cast<Corvex::SubProgram*>(&vertex);
    programs[kShaderFragment] = reinterpret_cast<Corvex::SubProgram*>(&noProgram);
    alignas(16) uint8_t passContext[64] = {};
    f.Client().SetShadersMainThread(programs, nullptr, reinterpret_cast<Corvex::ShaderPassContext&>(passContext));
    EXPECT_TRUE(f.Client().IsShaderActive(kShaderVertex));
    EXPECT_FALSE(f.Client().IsShaderActive(kShaderFragment));
    EXPECT_FALSE(f.Client().IsShaderActive(kShaderGeometry));
    programs[kShaderVertex] = nullptr;
    f.Client().SetShadersMainThread(programs, nullptr, reinterpret_cast<Corvex::ShaderPassContext&>(passContext));
    EXPECT_FALSE(f.Client().IsShaderActive(kShaderVertex));
    EXPECT_EQ(f.Drain(), (Lines{"SetShadersThreadable - set - - - -", "  stage 1 values 0 00000000", "  stage 2 values 0 00000000",
                                "SetShadersThreadable - - - - - -", "  stage 2 values 0 00000000", "FinishRendering"}));
}

// A shader let go on the main thread: the render thread forgets the
// sub-program and only then frees it, its GPU program with it.
TEST(GfxDeviceThreadedClient, ASubProgramLetGoOnTheMainThreadIsFreedOnTheRenderThread)
{
    ClientFixture f(true);
    GfxDevice* previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&f.Client());
    auto* sub = VELKA_NEW(Corvex::SubProgram, kMemShader)(VelkaStr("text"), VelkaStr("name"), nullptr);
    sub->EnsureCompiled();
    ASSERT_EQ(sub->GetGpuProgram(), reinterpret_cast<GpuProgram*>(&f.Real().m_GpuProgram));
    f.Drain();
    f.Real().ClearLog();
    LogCapture log;
    f.Client().DestroySubProgram(sub);
    EXPECT_EQ(f.Drain(), (Lines{"DestroySubProgram", "DestroyGpuProgram program", "FinishRendering"}));
    EXPECT_NE(f.Real().m_ProgramDestroyThread, std::this_thread::get_id());
    EXPECT_NE(f.Real().m_ProgramDestroyThread, std::thread::id());
    EXPECT_TRUE(log.Messages(LogType_Assert).empty());
    SetGfxDevice(previous);
}

TEST(GfxDeviceThreadedClient, MirroredStateAnswersWithoutTheRenderThread)
{
    ClientFixture f(true);
    GfxDevice& d = f.Client();
    RectT<int> r;
    EXPECT_FALSE(d.IsScissorEnabled());
    d.SetViewport(RectT<int>(1, 2, 3, 4));
    d.SetScissorRect(RectT<int>(5, 6, 7, 8));
    EXPECT_EQ(d.GetViewport(&r)->width, 3);
    EXPECT_EQ(d.GetScissorRect(&r)->x, 5);
    EXPECT_TRUE(d.IsScissorEnabled());
    d.DisableScissor();
    EXPECT_FALSE(d.IsScissorEnabled());
    d.SetWorldMatrix(Scaled(2.0f));
    EXPECT_EQ(d.GetWorldMatrix()[0], 2.0f);
    d.SetViewMatrix(Scaled(3.0f));
    EXPECT_EQ(d.GetWorldMatrix()[0], 1.0f) << "a view matrix resets the world matrix";
    d.SetWorldMatrix(Scaled(2.0f));
    EXPECT_EQ(d.GetWorldViewMatrix()[0], 6.0f);
    EXPECT_EQ(d.GetFrameStatsResetPoint(), kFrameStatsResetAfterPresent);
    EXPECT_EQ(d.GetActiveRenderTargetCount(), 1);
    EXPECT_EQ(d.GetCurrentTargetWidth(), 64) << "the back buffer's record answers with its real surface";
}

TEST(GfxDeviceThreadedClient, OneBlendDescriptionMakesOneDeviceState)
{
    ClientFixture f(true);
    GfxBlendState blend{};
    blend.renderTargetWriteMask = 15;
    const DeviceBlendState* a = f.Client().CreateBlendState(blend);
    const DeviceBlendState* b = f.Client().CreateBlendState(blend);
    EXPECT_EQ(a, b);
    const Lines lines = f.Drain();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("CreateBlendState", 0) == 0; }), 1);
    EXPECT_EQ(f.Real().GetBlendStateCount(), 1u);
}

TEST(GfxDeviceThreadedClient, MismatchedColorAndDepthSizesAreReportedAndBothBound)
{
    ClientFixture f(true);
    LogCapture log;
    RenderSurfaceHandle color, depth;
    f.Client().CreateRenderColorSurface(&color, 31, 512, 512, 1, 0, kTexDim2D, static_cast<RenderTextureFormat>(0), 0);
    f.Client().CreateRenderDepthSurface(&depth, 32, 256, 256, 1, kTexDim2D, static_cast<DepthBufferFormat>(2), 0);
    GfxRenderTargetSetup setup{};
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    f.Client().SetRenderTargets(setup);
    const Lines lines = f.Drain();
    EXPECT_EQ(log.Messages(LogType_Error), Lines{"Dimensions of color surface does not match dimensions of depth surface"});
    ASSERT_FALSE(lines.empty());
    ASSERT_GE(lines.size(), 2u);
    const std::string& bound = lines[lines.size() - 2];
    EXPECT_EQ(bound.rfind("SetRenderTargets", 0), 0u) << bound;
    EXPECT_EQ(bound.find("backbuffer"), std::string::npos) << bound;
    RenderSurfaceHandle active;
    EXPECT_EQ(f.Client().GetActiveRenderDepthSurface(&active)->object, depth.object);
    f.Client().DestroyRenderSurface(color);
    f.Client().DestroyRenderSurface(depth);
}

// ---------------------------------------------------------------- the stream format

TEST(GfxDeviceThreadedStream, BulkDataFormFollowsSizeFlagAndRecording)
{
    struct Case
    {
        size_t size;
        bool byAddress, inList;
        GfxCmdStream::BulkForm form;
    } cases[] = {
        {0, false, false, GfxCmdStream::kBulkInline},
        {kGfxInlineBulkLimit, false, false, GfxCmdStream::kBulkInline},
        {kGfxInlineBulkLimit + 1, false, false, GfxCmdStream::kBulkStreamed},
        {kGfxInlineBulkLimit + 1, false, true, GfxCmdStream::kBulkInline},
        {kGfxInlineBulkLimit + 1, true, false, GfxCmdStream::kBulkByAddress},
        {16, true, true, GfxCmdStream::kBulkByAddress},
    };
    EXPECT_EQ(kGfxInlineBulkLimit, 4194304u);
    for (const Case& c : cases)
        EXPECT_EQ(GfxCmdStream::ChooseBulkForm(c.size, c.byAddress, c.inList), c.form) << c.size << " " << c.byAddress << " " << c.inList;
}

TEST(GfxDeviceThreadedStream, StreamedDataIsSizeThenChunksEachFollowedByTheMarker)
{
    const size_t size = kGfxInlineBulkLimit + 1;
    const std::vector<uint8_t> data = Pattern(size, 9);
    // Room for the whole stream: this is about its layout, and a stream
    // grown a step at a time copies itself hundreds of times on the way.
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, size + 16 * 1024);
    GfxCmdStream::WriteBulkData(stream, data.data(), size, false, false);

    const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetBuffer());
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    EXPECT_EQ(word, size);
    size_t at = 4, chunks = 0, copied = 0;
    bool markersRight = true, dataRight = true;
    while (copied < size)
    {
        const size_t n = std::min<size_t>(4096, size - copied);
        dataRight &= std::memcmp(bytes + at, data.data() + copied, n) == 0;
        at += GfxCmdPadded(n);
        std::memcpy(&word, bytes + at, 4);
        markersRight &= word == 1234;
        at += 4;
        copied += n;
        ++chunks;
    }
    EXPECT_EQ(chunks, 1025u);
    EXPECT_TRUE(markersRight);
    EXPECT_TRUE(dataRight);
    EXPECT_EQ(stream.GetDataSize(), at) << "the last chunk of 1 byte takes one unit";

    std::vector<uint8_t> temp;
    const void* read = GfxCmdStream::ReadBulkData(stream, size, false, false, temp);
    EXPECT_EQ(std::memcmp(read, data.data(), size), 0);
}

TEST(GfxDeviceThreadedStream, AMatrixThatWouldCrossTheRingEndStartsAtTheBeginning)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 1024);
    std::vector<uint8_t> filler(1024 - 16, 7);
    ring.WriteData(filler.data(), filler.size());
    ring.WriteSubmitData();
    ring.GetReadDataPointer(filler.size());
    ring.ReadReleaseData();
    const Matrix4x4f m = Scaled(5.0f);
    ring.WriteValueType(m);
    ring.WriteSubmitData();
    EXPECT_EQ(std::memcmp(ring.GetBuffer(), &m, sizeof(m)), 0);
    const Matrix4x4f back = ring.ReadValueType<Matrix4x4f>();
    EXPECT_EQ(std::memcmp(&back, &m, sizeof(m)), 0);
}

TEST(GfxDeviceThreadedStream, StringsTakeLengthWithZeroAndPadding)
{
    const struct
    {
        const char* text;
        size_t bytes;
    } cases[] = {{"", 8}, {"abc", 8}, {"abcd", 12}};
    for (const auto& c : cases)
    {
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 64);
        GfxCmdStream::WriteString(stream, c.text);
        EXPECT_EQ(stream.GetDataSize(), c.bytes) << c.text;
        EXPECT_STREQ(GfxCmdStream::ReadString(stream), c.text);
    }
}

TEST(GfxDeviceThreadedStream, IdentifiersWithoutACommandAreKnown)
{
    const uint32_t unused[] = {10002, 10093, 10111, 10116, 10122, 10130, 10152, 10153, 10000, 10165};
    for (uint32_t id : unused)
        EXPECT_FALSE(IsGfxCommand(id)) << id;
    int used = 0;
    for (uint32_t id = kGfxCmdFirst; id <= kGfxCmdLast; ++id)
        used += IsGfxCommand(id) ? 1 : 0;
    EXPECT_EQ(used, 164 - 1 - 1 - 6 - 9 - 2);
    EXPECT_EQ(GfxCmdPayload::kSetRenderTargets, 9 * 8 + 9 * 4u);
    EXPECT_EQ(GfxCmdPayload::kDrawBuffers, 2 * 8 + 2 * 4 + 36u);
}

// ---------------------------------------------------------------- the worker

TEST(GfxDeviceThreadedWorker, AnUnknownIdentifierIsReportedOnceAndEndsTheStream)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 64);
    stream.WriteValueType<uint32_t>(10002);
    stream.WriteValueType<uint32_t>(kGfxCmd_DisableScissor);
    GfxDeviceWorker worker(4, &stream);
    LogCapture log;
    EXPECT_FALSE(worker.RunCommand(stream));
    EXPECT_FALSE(worker.RunCommand(stream)) << "nothing after the bad identifier is read";
    EXPECT_TRUE(worker.IsStreamCorrupt());
    EXPECT_EQ(log.Messages(LogType_Error), Lines{"Gfx command not handled: 10002 (Last command: 0)"});
}

TEST(GfxDeviceThreadedWorker, ACorruptStreamStopsTheThreadAndNoWaitHangs)
{
    ClientFixture f(true);
    LogCapture log;
    ThreadedStreamBuffer& stream = *f.Client().GetCurrentStream();
    stream.WriteValueType<uint32_t>(10002);
    stream.WriteSubmitData();
    f.Client().FinishRendering();
    f.Client().WaitOnCPUFence(f.Client().InsertCPUFence());
    f.Client().PresentFrame();
    f.Client().BeginFrame();
    f.Client().AcquireThreadOwnership();
    f.Client().ReleaseThreadOwnership();
    EXPECT_TRUE(f.Client().GetWorker().IsStreamCorrupt());
    ASSERT_EQ(log.Messages(LogType_Error).size(), 1u);
    EXPECT_EQ(log.Messages(LogType_Error)[0], "Gfx command not handled: 10002 (Last command: 10120)");
}

TEST(GfxDeviceThreadedWorker, BufferWritesOutsideTheBufferAreRefusedAndTheStreamStaysInStep)
{
    const struct
    {
        bool index;
        int offset, size;
        bool accepted;
    } cases[] = {{false, 0, 64, true}, {false, 1, 64, false}, {true, 1, 64, false}, {true, 64, 0, true}, {false, 65, 0, false}};
    for (const auto& c : cases)
    {
        ClientFixture f(true);
        LogCapture log;
        GfxDevice& d = f.Client();
        const std::vector<uint8_t> zeros(64, 0);
        IndexBuffer* ib = c.index ? d.CreateIndexBuffer() : nullptr;
        VertexBuffer* vb = c.index ? nullptr : d.CreateVertexBuffer();
        if (c.index)
            d.UpdateIndexBuffer(ib, 0, 0, 64, zeros.data(), 0);
        else
            d.UpdateVertexBuffer(vb, 0, 0, 64, zeros.data(), 0);
        void* w = c.index ? d.BeginIndexBufferWrite(ib, c.offset, c.size) : d.BeginVertexBufferWrite(vb, c.offset, c.size);
        if (c.size > 0)
            std::memset(w, 0x5a, size_t(c.size));
        if (c.index)
            d.EndIndexBufferWrite(ib, c.size);
        else
            d.EndVertexBufferWrite(vb, c.size);
        const float color[4] = {};
        d.Clear(1, color, 1.0f, 0);
        const Lines lines = f.Drain();
        SCOPED_TRACE(testing::Message() << c.index << " " << c.offset << " " << c.size);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2].rfind("Clear", 0), 0u) << "the clear after the write is still performed";
        if (c.accepted)
            EXPECT_TRUE(log.Messages(LogType_Error).empty());
        else
            EXPECT_EQ(log.Messages(LogType_Error),
                      Lines{c.index ? "Illegal offset/size in BeginWriteIndices()" : "Illegal offset/size in BeginWriteVertices()"});
        if (c.index)
            d.DeleteIndexBuffer(ib);
        else
            d.DeleteVertexBuffer(vb);
        f.Drain();
    }
}

TEST(GfxDeviceThreadedWorker, TwentyMegabytesOfVerticesCrossTheRingUnchanged)
{
    ClientFixture f(true);
    const std::vector<uint8_t> data = Pattern(20u * 1024u * 1024u, 5);
    VertexBuffer* vb = f.Client().CreateVertexBuffer();
    f.Client().UpdateVertexBuffer(vb, 0, 0, int(data.size()), data.data(), 0);
    f.Drain();
    auto* real = static_cast<RecordingVertexBuffer*>(static_cast<ClientDeviceVertexBuffer*>(vb)->real);
    ASSERT_NE(real, nullptr);
    EXPECT_TRUE(real->m_Data == data);
    f.Client().DeleteVertexBuffer(vb);
}

TEST(GfxDeviceThreadedWorker, TheStreamingBufferIsFreedAfterATextureUpload)
{
    ClientFixture f(true);
    const std::vector<uint8_t> data = Pattern(kGfxInlineBulkLimit + 4096, 6);
    f.Client().UploadTexture2D(40, kTexDim2D, data.data(), int(data.size()), 1024, 1024, static_cast<TextureFormat>(4), 1, 0,
                               static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
    f.Drain();
    EXPECT_EQ(f.Client().GetWorker().GetTempBufferCapacity(), 0u);
}

// ---------------------------------------------------------------- pacing, fences, ownership

TEST(GfxDeviceThreadedPacing, OnlyTheFirstPresentAfterAWaitIsSignalled)
{
    ClientFixture f(true);
    f.Client().PresentFrame();
    f.Client().PresentFrame();
    f.Drain();
    EXPECT_EQ(f.Client().GetWorker().GetSemaphoreCountForTests(GfxDeviceWorker::kPresentSemaphore), 1);
    f.Client().BeginFrame();
    EXPECT_EQ(f.Client().GetWorker().GetSemaphoreCountForTests(GfxDeviceWorker::kPresentSemaphore), 0);
    f.Client().BeginFrame(); // nothing pending: no wait
    f.Client().PresentFrame();
    f.Drain();
    EXPECT_EQ(f.Client().GetWorker().GetSemaphoreCountForTests(GfxDeviceWorker::kPresentSemaphore), 1);
}

// An installed VR device keeps the wait for the last present unless it
// paces the frames itself.
TEST(GfxDeviceThreadedPacing, OnlyAVRDeviceThatPacesFramesSkipsTheWaitForThePresent)
{
    struct PacingVRDevice : IVRDevice
    {
        bool OwnsFramePacing() override { return paces; }
        bool paces = false;
    };
    for (const bool paces : {false, true})
    {
        PacingVRDevice vr;
        vr.paces = paces;
        SetIVRDevice(&vr);
        ClientFixture f(true);
        f.Client().PresentFrame();
        f.Drain();
        ASSERT_EQ(f.Client().GetWorker().GetSemaphoreCountForTests(GfxDeviceWorker::kPresentSemaphore), 1);
        f.Client().BeginFrame();
        EXPECT_EQ(f.Client().GetWorker().GetSemaphoreCountForTests(GfxDeviceWorker::kPresentSemaphore), paces ? 1 : 0) << paces;
        f.Drain();
        SetIVRDevice(nullptr);
    }
}

TEST(GfxDeviceThreadedPacing, Direct3D12MayStartOneMoreFrameAhead)
{
    const struct
    {
        int renderer;
        int initialSignals;
    } cases[] = {{kGfxRendererD3D12, 1}, {kGfxRendererD3D11, 0}};
    for (const auto& c : cases)
    {
        ClientFixture f(true, c.renderer);
        EXPECT_EQ(f.Client().GetWorker().GetSemaphoreCountForTests(GfxDeviceWorker::kPresentSemaphore), c.initialSignals) << c.renderer;
    }
}

TEST(GfxDeviceThreadedFences, FencesWaitOnlyForWhatWasInserted)
{
    ClientFixture f(true);
    GfxDevice& d = f.Client();
    LogCapture log;
    d.WaitOnCPUFence(d.GetNextCPUFence());
    EXPECT_EQ(log.Messages(LogType_Error), Lines{"CPU fence is invalid or very old!"});
    log.Clear();
    uint32_t fences[5];
    for (uint32_t& fence : fences)
        fence = d.InsertCPUFence();
    EXPECT_EQ(fences[0], 1u);
    EXPECT_EQ(fences[4], 5u);
    d.WaitOnCPUFence(5);
    EXPECT_EQ(f.Client().GetWorker().GetFencesPassed(), 5u);
    d.WaitOnCPUFence(2); // passed already
    EXPECT_TRUE(log.Messages(LogType_Error).empty());

    ClientFixture direct(false);
    EXPECT_EQ(direct.Client().InsertCPUFence(), 0u);
    EXPECT_EQ(direct.Client().GetNextCPUFence(), 0u);
    direct.Client().WaitOnCPUFence(7);
}

// Draws reach the render thread a block at a time. A few draws, far fewer
// than a block, must still be performed by the time each call that waits
// for the render thread returns, and after a flush without any wait.
TEST(GfxDeviceThreadedClient, DrawsShortOfABlockReachTheDeviceBeforeEveryWaitAndAfterAFlush)
{
    const struct
    {
        const char* name;
        std::function<void(GfxDevice&)> call;
        bool waits;
    } cases[] = {
        {"FinishRendering", [](GfxDevice& d) { d.FinishRendering(); }, true},
        {"WaitOnCPUFence", [](GfxDevice& d) { d.WaitOnCPUFence(d.InsertCPUFence()); }, true},
        {"PresentFrame then BeginFrame",
         [](GfxDevice& d) {
             d.PresentFrame();
             d.BeginFrame();
         },
         true},
        {"FlushCommands", [](GfxDevice& d) { d.FlushCommands(); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClientFixture f(true);
        GfxDevice& d = f.Client();
        d.BeginFrame();
        VertexBuffer* vb = d.CreateVertexBuffer();
        VertexChannelsLayout layout{};
        VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
        d.FinishRendering();
        f.Real().ClearLog();
        const VertexStreamSource streams[1] = {{vb, 24}};
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 10, 0};
        const ChannelAssigns channels{};
        for (int i = 0; i < 3; ++i)
            d.DrawBuffers(nullptr, streams, 1, &range, 1, declaration, channels);
        c.call(d);
        auto drawn = [&] {
            const Lines lines = f.Real().Lines();
            return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("DrawBuffers", 0) == 0; });
        };
        if (c.waits)
            EXPECT_EQ(drawn(), 3);
        else
        {
            EXPECT_TRUE(WaitUntil([&] { return drawn() >= 3; }, 20));
            EXPECT_EQ(drawn(), 3);
        }
        d.DeleteVertexBuffer(vb);
    }
}

// Logs what the plain recording leaves out of a draw: the channels and
// whether the declaration is the one it made.
class DrawDetailDevice : public ThreadedTestDevice
{
public:
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        return m_Declaration = ThreadedTestDevice::GetVertexDeclaration(layout);
    }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override
    {
        ThreadedTestDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        Logf("  channels %08x %s", Checksum(&channels, sizeof(channels)), declaration == m_Declaration ? "declaration" : "other");
    }
    VertexDeclaration* m_Declaration = nullptr;
};

// Random draws of every shape, with matrices and clears between them, over
// two laps of the ring: the render thread takes a draw whose bytes are all
// there in blocks and the others (across the ring's end, or just behind the
// writer) field by field. Both reach the device as direct calls do.
void RunRandomDraws(GfxDevice& d, uint32_t seed, int draws)
{
    std::mt19937 random(seed);
    auto next = [&](uint32_t below) { return uint32_t(random() % below); };
    VertexBuffer* vbs[3] = {d.CreateVertexBuffer(), d.CreateVertexBuffer(), d.CreateVertexBuffer()};
    IndexBuffer* ib = d.CreateIndexBuffer();
    VertexChannelsLayout layout{};
    VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
    VertexStreamSource streams[20];
    DrawBuffersRange ranges[6];
    for (int i = 0; i < draws; ++i)
    {
        // Mostly the usual shapes, now and then more streams than a device takes or many ranges.
        const int streamCount = next(64) == 0 ? 17 + int(next(3)) : int(next(4));
        const int rangeCount = next(64) == 0 ? 6 : int(next(4));
        for (int s = 0; s < streamCount; ++s)
            streams[s] = VertexStreamSource{vbs[next(3)], next(256)};
        for (int r = 0; r < rangeCount; ++r)
            ranges[r] = DrawBuffersRange{kPrimitiveTriangles, next(1000), next(1000), next(100), next(100), next(1000), 0};
        ChannelAssigns channels{};
        channels.targetMap = random();
        channels.sourceMap = random();
        for (int8_t& c : channels.channels)
            c = int8_t(next(256));
        switch (next(4))
        {
        case 0: d.SetWorldMatrix(Scaled(float(i))); break;
        case 1:
        {
            const float color[4] = {float(i), 0.0f, 0.0f, 1.0f};
            d.Clear(1, color, 1.0f, int(next(8)));
            break;
        }
        default: break;
        }
        d.DrawBuffers(next(2) == 0 ? ib : nullptr, streams, streamCount, rangeCount != 0 ? ranges : nullptr, rangeCount, declaration,
                      channels);
    }
    for (VertexBuffer* vb : vbs)
        d.DeleteVertexBuffer(vb);
    d.DeleteIndexBuffer(ib);
}

// The real device's log of run through a direct client and through a
// threaded one, made by maker.
template<class Run>
std::array<Lines, 2> LogsDirectAndThreaded(GfxDevice* (*maker)(int, bool), Run&& run)
{
    std::array<Lines, 2> lines;
    for (bool threaded : {false, true})
    {
        SetRealGfxDeviceMakerForTests(maker);
        auto* client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererD3D11, threaded ? kGfxCreateThreaded : 0u));
        SetRealGfxDeviceMakerForTests(nullptr);
        EXPECT_NE(client, nullptr);
        if (client == nullptr)
            break;
        auto& real = *static_cast<ThreadedTestDevice*>(client->GetWorker().GetRealDevice());
        real.ClearLog();
        run(*client);
        client->FinishRendering();
        lines[threaded] = real.TakeLines();
        VELKA_DELETE(client, kMemGfxDevice);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    return lines;
}

TEST(GfxDeviceThreadedClient, RandomDrawsOverTwoLapsOfTheRingReachTheDeviceAsIfCalledDirectly)
{
    constexpr uint32_t kSeed = 20261231;
    // About 150 bytes a draw: well over two laps of the ring.
    const int draws = int(2 * kGfxCommandRingSize / 100);
    const std::array<Lines, 2> lines =
        LogsDirectAndThreaded(&MakeDeviceOf<DrawDetailDevice>, [&](GfxDevice& d) { RunRandomDraws(d, kSeed, draws); });
    const Lines& expected = lines[0];
    const Lines& actual = lines[1];
    ASSERT_GT(expected.size(), size_t(2 * draws));
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
}

// Logs the matrices too, which the plain recording names without values.
class StateDetailDevice : public DrawDetailDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        DrawDetailDevice::SetWorldMatrix(matrix);
        Logf("  world %08x", Checksum(&matrix, sizeof(matrix)));
    }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        DrawDetailDevice::SetViewMatrix(matrix);
        Logf("  view %08x", Checksum(&matrix, sizeof(matrix)));
    }
};

// Random runs of what an ordinary draw is made of (blend, depth and raster
// states, world and view matrices, draws) with other commands between them
// and now and then a flush or a wait, over two laps of the ring: the render
// thread performs such runs where they lie in the ring and stops at the
// other commands, at counts out of bounds, at the ring's end and just
// behind the writer.
void RunRandomStateAndDraws(GfxDevice& d, uint32_t seed, int steps)
{
    std::mt19937 random(seed);
    auto next = [&](uint32_t below) { return uint32_t(random() % below); };
    VertexBuffer* vbs[2] = {d.CreateVertexBuffer(), d.CreateVertexBuffer()};
    IndexBuffer* ib = d.CreateIndexBuffer();
    VertexChannelsLayout layout{};
    VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
    const DeviceBlendState* blends[3];
    const DeviceDepthState* depths[3];
    const DeviceRasterState* rasters[3];
    for (int i = 0; i < 3; ++i)
    {
        GfxBlendState blend{};
        blend.renderTargetWriteMask = uint8_t(1 + i);
        blends[i] = d.CreateBlendState(blend);
        depths[i] = d.CreateDepthState(GfxDepthState{i != 1, uint8_t(2 + i)});
        GfxRasterState raster{};
        raster.cullMode = static_cast<CullMode>(i);
        rasters[i] = d.CreateRasterState(raster);
    }
    VertexStreamSource streams[18];
    DrawBuffersRange ranges[3];
    for (int i = 0; i < steps; ++i)
    {
        switch (next(16))
        {
        case 0:
        case 1: d.SetBlendState(blends[next(3)]); break;
        case 2:
        case 3: d.SetDepthState(depths[next(3)]); break;
        case 4: d.SetRasterState(rasters[next(3)]); break;
        case 5:
        case 6: d.SetWorldMatrix(Scaled(float(i))); break;
        case 7: d.SetViewMatrix(Scaled(float(next(5)))); break;
        case 8: d.SetStencilState(nullptr, int(next(4))); break;
        case 9:
        {
            const float color[4] = {float(i), 0.0f, 0.0f, 1.0f};
            d.Clear(1, color, 1.0f, 0);
            break;
        }
        case 10:
            if (next(64) == 0)
                next(2) == 0 ? d.FlushCommands() : d.FinishRendering();
            break;
        default:
        {
            const int streamCount = next(32) == 0 ? 17 : int(next(3));
            const int rangeCount = int(next(4));
            for (int k = 0; k < streamCount; ++k)
                streams[k] = VertexStreamSource{vbs[next(2)], next(64)};
            for (int r = 0; r < rangeCount; ++r)
                ranges[r] = DrawBuffersRange{kPrimitiveTriangles, next(100), next(100), next(10), next(10), next(100), 0};
            ChannelAssigns channels{};
            channels.targetMap = random();
            channels.sourceMap = random();
            d.DrawBuffers(next(2) == 0 ? ib : nullptr, streams, streamCount, rangeCount != 0 ? ranges : nullptr, rangeCount, declaration,
                          channels);
            break;
        }
        }
    }
    for (VertexBuffer* vb : vbs)
        d.DeleteVertexBuffer(vb);
    d.DeleteIndexBuffer(ib);
}

TEST(GfxDeviceThreadedClient, RandomStateMatrixAndDrawRunsReachTheDeviceAsIfCalledDirectly)
{
    // About 60 bytes a step: over two laps of the ring.
    const int steps = int(2 * kGfxCommandRingSize / 50);
    for (const uint32_t seed : {20270101u, 7u})
    {
        SCOPED_TRACE(seed);
        const std::array<Lines, 2> lines =
            LogsDirectAndThreaded(&MakeDeviceOf<StateDetailDevice>, [&](GfxDevice& d) { RunRandomStateAndDraws(d, seed, steps); });
        const Lines& expected = lines[0];
        const Lines& actual = lines[1];
        ASSERT_GT(expected.size(), size_t(steps));
        EXPECT_EQ(actual.size(), expected.size());
        EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
    }
}

TEST(GfxDeviceThreadedOwnership, NestedOwnershipExchangesOnceAndDrawsOnTheMainThread)
{
    ClientFixture f(true);
    GfxDevice& d = f.Client();
    d.AcquireThreadOwnership();
    d.AcquireThreadOwnership();
    EXPECT_FALSE(f.Client().IsSerializing());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    d.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(f.Real().m_LastDrawThread, std::this_thread::get_id());
    d.ReleaseThreadOwnership();
    EXPECT_FALSE(f.Client().IsSerializing());
    d.ReleaseThreadOwnership();
    EXPECT_TRUE(f.Client().IsSerializing());
    EXPECT_FALSE(IsRealGfxDeviceThread());
    d.DrawNullGeometry(kPrimitiveTriangles, 6, 1);
    EXPECT_EQ(f.Drain(), (Lines{"ReleaseThreadOwnership", "AcquireThreadOwnership", "DrawNullGeometry topology=0 vertices=3 instances=1",
                                "ReleaseThreadOwnership", "AcquireThreadOwnership", "DrawNullGeometry topology=0 vertices=6 instances=1",
                                "FinishRendering"}));
    EXPECT_NE(f.Real().m_LastDrawThread, std::this_thread::get_id());
}

#if VELKA_ASSERTS
TEST(GfxDeviceThreadedOwnership, DestroyingAProgramAwayFromTheDeviceThreadIsAContractFault)
{
    ClientFixture f(true);
    LogCapture log;
    f.Client().DestroyGpuProgram(nullptr);
    EXPECT_EQ(log.Messages(LogType_Assert).size(), 1u) << "the render thread owns the device";
    log.Clear();
    f.Client().AcquireThreadOwnership();
    f.Client().DestroyGpuProgram(nullptr);
    f.Client().ReleaseThreadOwnership();
    EXPECT_TRUE(log.Messages(LogType_Assert).empty());
}
#endif

// A null program resolves nothing; a resource group longer than the
// render thread's arrays reaches the device cut to their length.
TEST(GfxDeviceThreadedClient, ComputeResourceCallsKeepToTheirBounds)
{
    std::vector<TextureID> textures(17);
    std::vector<uint32_t> values(17), slots(17);
    for (uint32_t i = 0; i < 17; ++i)
    {
        textures[i] = i + 1;
        values[i] = 100 + i;
        slots[i] = i;
    }
    std::string sixteen = "UpdateComputeResources";
    for (uint32_t i = 0; i < 16; ++i)
    {
        char entry[32];
        std::snprintf(entry, sizeof(entry), " t(%u,%u,%x)", i + 1, 100 + i, i);
        sixteen += entry;
    }
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        ClientFixture f(threaded);
        GfxDevice& d = f.Client();
        ComputeShaderKernel kernel;
        dynamic_array<ComputeShaderCB> buffers(kMemTempAlloc);
        dynamic_array<ComputeShaderParam> uniforms(kMemTempAlloc);
        ComputeProgramHandle none;
        d.ResolveComputeProgramResources(none, kernel, buffers, uniforms, false);
        d.UpdateComputeResources(17, textures.data(), values.data(), slots.data(), 0, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
        Lines lines = f.Drain();
        lines.pop_back();
        EXPECT_EQ(lines, Lines{sixteen});
        EXPECT_TRUE(uniforms.empty());
    }
}

TEST(GfxDeviceThreadedClient, WithoutThreadsNothingIsStartedAndOwnershipDoesNothing)
{
    ConsoleCapture console;
    ClientFixture f(false);
    EXPECT_FALSE(f.Client().GetWorker().HasThread());
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeNonThreadedClient);
    f.Client().AcquireThreadOwnership();
    f.Client().ReleaseThreadOwnership();
    EXPECT_TRUE(f.Real().Lines().empty());
    EXPECT_NE(console.Finish().find("GfxDevice: creating device client; threaded=0\n"), std::string::npos);
}

TEST(GfxDeviceThreadedClient, TheDirectFlagGivesTheRealDeviceAlone)
{
    SetRealGfxDeviceMakerForTests(&MakeTestDevice);
    GfxDevice* device = CreateClientGfxDevice(kGfxRendererD3D11, kGfxCreateDirect | kGfxCreateThreaded);
    SetRealGfxDeviceMakerForTests(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_NE(dynamic_cast<ThreadedTestDevice*>(device), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect);
    VELKA_DELETE(device, kMemGfxDevice);
}

GfxDevice* FailToMake(int, bool) { return nullptr; }

TEST(GfxDeviceThreadedClient, ARealDeviceThatCannotBeMadeLeavesNothing)
{
    SetRealGfxDeviceMakerForTests(&FailToMake);
    EXPECT_EQ(CreateClientGfxDevice(kGfxRendererD3D11, kGfxCreateThreaded), nullptr);
    SetRealGfxDeviceMakerForTests(nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect);
    EXPECT_EQ(GetRealGfxDevice(), nullptr);
}


// ---------------------------------------------------------------- dynamic VBO

TEST(GfxDeviceThreadedDynamicVBO, AChunkFilledOnTheMainThreadIsDrawnFromTheRealBuffer)
{
    ClientFixture f(true);
    DynamicVBO& vbo = f.Client().GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 100, 60, kPrimitiveTriangles, chunk));
    const std::vector<uint8_t> vertices = Pattern(12 * 40, 21);
    std::memcpy(chunk.vertices, vertices.data(), vertices.size());
    for (int i = 0; i < 30; ++i)
        chunk.indices[i] = uint16_t(i * 3);
    vbo.ReleaseChunk(chunk, 40, 30);
    ChannelAssigns channels{};
    vbo.DrawChunk(chunk, channels, nullptr, 12, 0, 0, 0, 0);
    Lines lines = f.Drain();
    lines.pop_back();
    EXPECT_EQ(lines,
              (Lines{"CreateChunkState #0", "GetChunk stride=12 vertices=40 indices=30 mode=0", "ReleaseChunk vertices=40 indices=30",
                     "DrawChunk stride=12 firstVertex=0 vertices=40 firstIndexByte=0 indices=30"}));
    const RecordingDynamicVBO* real = f.Real().GetRecordingDynamicVBO();
    ASSERT_NE(real, nullptr);
    EXPECT_TRUE(real->GetVertexMemory() == vertices);
    EXPECT_EQ(real->GetIndexMemory()[29], 87);

    // Nothing written: nothing sent, and its draw is dropped.
    f.Real().ClearLog();
    ASSERT_TRUE(vbo.GetChunk(12, 10, 0, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(chunk, 0, 0);
    vbo.DrawChunk(chunk, channels, nullptr, 12, 0, 0, 0, 0);
    EXPECT_EQ(f.Drain(), (Lines{"CreateChunkState #1", "FinishRendering"}));
}

TEST(GfxDeviceThreadedDynamicVBO, WithoutThreadsTheRealBufferServesTheChunk)
{
    ClientFixture f(false);
    DynamicVBO& vbo = f.Client().GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(8, 4, 0, kPrimitiveLines, chunk));
    std::memset(chunk.vertices, 9, 32);
    vbo.ReleaseChunk(chunk, 4, 0);
    ChannelAssigns channels{};
    vbo.DrawChunk(chunk, channels, nullptr, 8, 0, 4, 0, 0);
    EXPECT_EQ(f.Real().Lines(), (Lines{"GetChunk stride=8 vertices=4 indices=0 mode=3", "ReleaseChunk vertices=4 indices=0",
                                       "DrawChunk stride=8 firstVertex=0 vertices=4 firstIndexByte=0 indices=0"}));
}

// ---------------------------------------------------------------- display lists

void RecordedPart(GfxDevice& d, const DeviceBlendState* blend, VertexBuffer* vb)
{
    d.SetWorldMatrix(Scaled(7.0f));
    d.SetBlendState(blend);
    const float color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    d.Clear(1, color, 1.0f, 0);
    const std::vector<uint8_t> vertices = Pattern(5000, 11);
    d.UpdateVertexBuffer(vb, 0, 0, int(vertices.size()), vertices.data(), 0);
    d.DrawNullGeometry(kPrimitiveTriangles, 9, 1);
}

GfxDisplayList* Record(GfxDevice& d, const std::function<void()>& calls)
{
    EXPECT_TRUE(d.BeginRecording());
    calls();
    GfxDisplayList* list = nullptr;
    EXPECT_TRUE(d.EndRecording(&list, nullptr));
    return list;
}

// Random runs in which matrices, states, declarations and channels mostly
// repeat the last ones, so that they travel in their shorter forms, with
// draws of counts too large for a packed draw and short lists recorded and
// played between them: a list's play leaves the render thread with the
// list's values, which the next repeat must not be taken for. With
// takeDevice the main thread now and then holds the device for a few steps
// and plays a list there, which the render thread's last values must not
// be taken for either.
void RunRandomRepeats(GfxDevice& d, uint32_t seed, int steps, bool takeDevice = false)
{
    std::mt19937 random(seed);
    auto next = [&](uint32_t below) { return uint32_t(random() % below); };
    VertexBuffer* vb = d.CreateVertexBuffer();
    IndexBuffer* ib = d.CreateIndexBuffer();
    VertexChannelsLayout layout{};
    VertexDeclaration* const declarations[2] = {d.GetVertexDeclaration(layout), nullptr};
    const DeviceBlendState* blends[2];
    const DeviceRasterState* rasters[2];
    for (int i = 0; i < 2; ++i)
    {
        GfxBlendState blend{};
        blend.renderTargetWriteMask = uint8_t(1 + i);
        blends[i] = d.CreateBlendState(blend);
        GfxRasterState raster{};
        raster.cullMode = static_cast<CullMode>(i);
        rasters[i] = d.CreateRasterState(raster);
    }
    ChannelAssigns channelSets[2];
    channelSets[1].targetMap = 3;
    channelSets[1].channels[1] = 2;
    std::vector<DrawBuffersRange> ranges(70, DrawBuffersRange{kPrimitiveTriangles, 0, 0, 3, 0, 3, 0});
    VertexStreamSource streams[17];
    for (VertexStreamSource& stream : streams)
        stream = VertexStreamSource{vb, 12};
    auto step = [&](int i) {
        switch (next(8))
        {
        case 0: d.SetWorldMatrix(Scaled(float(next(2)))); break;
        case 1: d.SetViewMatrix(Scaled(float(next(2)))); break;
        case 2: d.SetBlendState(blends[next(2)]); break;
        case 3: d.SetRasterState(rasters[next(2)]); break;
        default:
        {
            // Now and then more streams or ranges than the packed form takes.
            const int streamCount = next(16) == 0 ? 17 : int(next(3));
            const int rangeCount = next(16) == 0 ? 64 + int(next(6)) : int(next(3));
            ranges[0].firstVertex = uint32_t(i);
            d.DrawBuffers(next(2) == 0 ? ib : nullptr, streams, streamCount, rangeCount != 0 ? ranges.data() : nullptr, rangeCount,
                          declarations[next(2)], channelSets[next(2)]);
            break;
        }
        }
    };
    for (int i = 0; i < steps; ++i)
    {
        if (takeDevice && next(64) == 0)
        {
            // The recording's own play resets the last values; the steps
            // after it set them again before the device is taken.
            GfxDisplayList* list = Record(d, [&] {
                for (int k = 0; k < 4; ++k)
                    step(i);
            });
            for (int k = 0; k < 8; ++k)
                step(i);
            d.AcquireThreadOwnership();
            for (int k = 0; k < 4; ++k)
                step(i);
            if (list != nullptr)
                list->Play(nullptr);
            for (int k = 0; k < 4; ++k)
                step(i);
            d.ReleaseThreadOwnership();
            if (list != nullptr)
                list->Release();
            continue;
        }
        if (next(64) != 0)
        {
            step(i);
            continue;
        }
        GfxDisplayList* list = Record(d, [&] {
            for (int k = 0; k < 6; ++k)
                step(i);
        });
        if (list != nullptr && next(2) == 0)
            list->Play(nullptr);
        if (list != nullptr)
            list->Release();
    }
    d.DeleteVertexBuffer(vb);
    d.DeleteIndexBuffer(ib);
}

TEST(GfxDeviceThreadedClient, RandomRepeatedValuesAndListPlaysReachTheDeviceAsIfCalledDirectly)
{
    for (const uint32_t seed : {20270102u, 11u})
    {
        SCOPED_TRACE(seed);
        const std::array<Lines, 2> lines =
            LogsDirectAndThreaded(&MakeDeviceOf<StateDetailDevice>, [&](GfxDevice& d) { RunRandomRepeats(d, seed, 20000); });
        const Lines& expected = lines[0];
        const Lines& actual = lines[1];
        ASSERT_GT(expected.size(), size_t(20000));
        EXPECT_EQ(actual.size(), expected.size());
        EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
    }
}

TEST(GfxDeviceThreadedClient, RandomRepeatedValuesWithTheDeviceTakenNowAndThenReachTheDeviceAsIfCalledDirectly)
{
    for (const uint32_t seed : {20270103u, 5u})
    {
        SCOPED_TRACE(seed);
        const std::array<Lines, 2> lines =
            LogsDirectAndThreaded(&MakeDeviceOf<StateDetailDevice>, [&](GfxDevice& d) { RunRandomRepeats(d, seed, 20000, true); });
        const Lines& expected = lines[0];
        const Lines actual = WithoutOwnership(lines[1]);
        ASSERT_GT(expected.size(), size_t(20000));
        EXPECT_EQ(actual.size(), expected.size());
        EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
    }
}

TEST(GfxDeviceThreadedDisplayLists, AListPlayedTwiceReachesTheDeviceAsTheCallsWould)
{
    // The recording's own first play, then two more.
    Lines expectedOnce, expected;
    {
        ThreadedTestDevice direct;
        GfxBlendState desc{};
        const DeviceBlendState* blend = direct.CreateBlendState(desc);
        VertexBuffer* vb = direct.CreateVertexBuffer();
        direct.ClearLog();
        RecordedPart(direct, blend, vb);
        expectedOnce = direct.Lines();
        direct.ClearLog();
        RecordedPart(direct, blend, vb);
        RecordedPart(direct, blend, vb);
        expected = direct.Lines();
        direct.DeleteVertexBuffer(vb);
    }
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        ClientFixture f(threaded);
        GfxDevice& d = f.Client();
        GfxBlendState desc{};
        const DeviceBlendState* blend = d.CreateBlendState(desc);
        VertexBuffer* vb = d.CreateVertexBuffer();
        f.Drain();
        f.Real().ClearLog();
        GfxDisplayList* list = Record(d, [&] { RecordedPart(d, blend, vb); });
        ASSERT_NE(list, nullptr);
        Lines once = f.Drain();
        once.pop_back();
        EXPECT_EQ(once, expectedOnce) << "the recording's own first play";
        f.Real().ClearLog();
        list->Play(nullptr);
        list->Play(nullptr);
        list->Release();
        Lines actual = f.Drain();
        actual.pop_back(); // the drain's own FinishRendering
        EXPECT_EQ(actual, expected) << FirstDifference(actual, expected);
        d.DeleteVertexBuffer(vb);
    }
}

TEST(GfxDeviceThreadedDisplayLists, ARecordedTextureUploadFailsTheRecordingButHappensOnce)
{
    for (bool threaded : {false, true})
    {
        ClientFixture f(threaded);
        GfxDevice& d = f.Client();
        const std::vector<uint8_t> pixels = Pattern(64, 1);
        ASSERT_TRUE(d.BeginRecording());
        d.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        d.UploadTexture2D(50, kTexDim2D, pixels.data(), int(pixels.size()), 4, 4, static_cast<TextureFormat>(4), 1, 0,
                          static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
        EXPECT_FALSE(d.EndRecording(&list, nullptr));
        EXPECT_EQ(list, nullptr);
        Lines lines = f.Drain();
        lines.pop_back();
        EXPECT_EQ(lines, (Lines{"DrawNullGeometry topology=0 vertices=3 instances=1",
                                "UploadTexture2D 50 dim=2 bytes=64 4x4 format=4 mips=1 flags=0 usage=0 space=0",
                                "  data " +
                                    [&] {
                                        char b[16];
                                        std::snprintf(b, sizeof(b), "%08x", Checksum(pixels.data(), 64));
                                        return std::string(b);
                                    }()}))
            << threaded;
    }
}

// What the recording read for a value is not what a replay sends for a
// built-in: the replay takes the client's value at the time of the play.
const float* StaleValue(const Corvex::PropertySheet*, const Corvex::ShaderPassContext&, int32_t, int, int* sheetIndex)
{
    static const float kStale[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    *sheetIndex = -1;
    return kStale;
}

// The device's line for vertex-stage values packed from these floats.
std::string PackedValuesLine(std::initializer_list<const float*> values, std::initializer_list<int> floats)
{
    std::vector<uint8_t> packed;
    auto append = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        packed.insert(packed.end(), b, b + n);
    };
    auto count = floats.begin();
    for (const float* v : values)
    {
        const int n = *count++;
        if (n == 16)
        {
            const int32_t sixteen = 16;
            append(&sixteen, 4);
            append(v, 64);
        }
        else
        {
            const float vector[4] = {v[0], n > 1 ? v[1] : 0.0f, n > 1 ? v[2] : 0.0f, n > 1 ? v[3] : 0.0f};
            append(vector, 16);
        }
    }
    char line[64];
    std::snprintf(line, sizeof(line), "  stage 1 values %d %08x", int(packed.size()), Checksum(packed.data(), packed.size()));
    return line;
}

TEST(GfxDeviceThreadedDisplayLists, AReplayTakesTheBuiltinValuesOfItsPlay)
{
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> hooks{[](GfxDeviceHooks& h) {
        h.subProgramBinding = &BindSubProgram;
        h.resolveShaderValue = &StaleValue;
    }};
    const int32_t viewName = int32_t(kBuiltinParamMatrixBits | kShaderMatView);
    const int32_t lodFadeName = int32_t(kBuiltinParamVectorBits | 60);
    const float stale[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        ClientFixture f(threaded);
        GfxDeviceClient& d = f.Client();
        // A material value, the view matrix, and the first component of a built-in vector.
        GpuProgramParameters params;
        params.AddVectorParam(7, 0, 0, 4, -1, nullptr);
        params.AddMatrixParam("viewMatrix", viewName, 0, 1, 4, 4, -1, nullptr);
        params.AddVectorParam(lodFadeName, 0, 5, 1, -1, nullptr);
        int gpu = 0;
        TestSubProgram program{reinterpret_cast<GpuProgram*>(&gpu), &params};
        Corvex::SubProgram* programs[kShaderTypeCount] = {};
        programs[kShaderVertex] = reinterpret_cast<Corvex::SubProgram*>(&program);
        alignas(16) uint8_t passContext[64] = {};

        const Matrix4x4f first = Scaled(3.0f), second = Scaled(5.0f);
        d.SetViewMatrix(first);
        d.SetLODFade(0.25f);
        const float firstFade = d.GetBuiltinParamValues().GetVector(60).x;
        GfxDisplayList* list =
            Record(d, [&] { d.SetShadersMainThread(programs, nullptr, reinterpret_cast<Corvex::ShaderPassContext&>(passContext)); });
        ASSERT_NE(list, nullptr);
        d.SetViewMatrix(second);
        d.SetLODFade(0.75f);
        const float secondFade = d.GetBuiltinParamValues().GetVector(60).x;
        ASSERT_NE(firstFade, secondFade);
        list->Play(nullptr);
        list->Release();
        Lines values;
        for (const std::string& line : f.Drain())
            if (line.rfind("  stage", 0) == 0)
                values.push_back(line);
        // Packed in the order of the names: the matrix's is negative as a signed value.
        EXPECT_EQ(values, (Lines{PackedValuesLine({first.m_Data, stale, &firstFade}, {16, 4, 1}),
                                 PackedValuesLine({second.m_Data, stale, &secondFade}, {16, 4, 1})}));
    }
}

// A list that calls the list before it, n deep; each draws its own count.
std::vector<GfxDisplayList*> RecordChain(GfxDevice& d, int n)
{
    std::vector<GfxDisplayList*> lists;
    for (int i = 0; i < n; ++i)
        lists.push_back(Record(d, [&] {
            if (!lists.empty())
                lists.back()->Play(nullptr);
            d.DrawNullGeometry(kPrimitiveTriangles, 3 * (i + 1), 1);
        }));
    return lists;
}

TEST(GfxDeviceThreadedDisplayLists, NestedListsReturnToTheStreamThatCalledThem)
{
    for (bool threaded : {false, true})
    {
        ClientFixture f(threaded);
        GfxDevice& d = f.Client();
        std::vector<GfxDisplayList*> lists = RecordChain(d, 4);
        f.Drain(); // each recording's own first play
        f.Real().ClearLog();
        LogCapture log;
        lists.back()->Play(nullptr);
        d.DrawNullGeometry(kPrimitiveLines, 2, 1); // back on the main stream
        Lines lines = f.Drain();
        lines.pop_back();
        EXPECT_EQ(lines, (Lines{"DrawNullGeometry topology=0 vertices=3 instances=1", "DrawNullGeometry topology=0 vertices=6 instances=1",
                                "DrawNullGeometry topology=0 vertices=9 instances=1", "DrawNullGeometry topology=0 vertices=12 instances=1",
                                "DrawNullGeometry topology=3 vertices=2 instances=1"}))
            << threaded;
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        EXPECT_EQ(f.Client().GetWorker().GetPlaybackDepth(), 0);
        // Every play's reference was dropped; the lists that call a list keep one.
        for (size_t i = 0; i < lists.size(); ++i)
            EXPECT_EQ(lists[i]->GetRefCount(), i + 1 < lists.size() ? 2 : 1) << i;
        for (size_t i = lists.size(); i-- > 0;)
            lists[i]->Release();
    }
}

TEST(GfxDeviceThreadedDisplayLists, NestingDeeperThanTheSlotsSkipsTheInnermostList)
{
    for (bool threaded : {false, true})
    {
        ClientFixture f(threaded);
        GfxDevice& d = f.Client();
        LogCapture log;
        std::vector<GfxDisplayList*> lists = RecordChain(d, 5);
        f.Drain(); // each recording's own first play, the fifth one too deep already
        f.Real().ClearLog();
        lists.back()->Play(nullptr);
        d.DrawNullGeometry(kPrimitiveLines, 2, 1);
        Lines lines = f.Drain();
        lines.pop_back();
        EXPECT_EQ(lines,
                  (Lines{"DrawNullGeometry topology=0 vertices=6 instances=1", "DrawNullGeometry topology=0 vertices=9 instances=1",
                         "DrawNullGeometry topology=0 vertices=12 instances=1", "DrawNullGeometry topology=0 vertices=15 instances=1",
                         "DrawNullGeometry topology=3 vertices=2 instances=1"}))
            << threaded;
        EXPECT_EQ(log.Messages(LogType_Error), Lines(2, "Display list nesting is too deep; the list is skipped"));
        for (size_t i = 0; i < lists.size(); ++i)
            EXPECT_EQ(lists[i]->GetRefCount(), i + 1 < lists.size() ? 2 : 1) << i;
        for (size_t i = lists.size(); i-- > 0;)
            lists[i]->Release();
    }
}

TEST(GfxDeviceThreadedDisplayLists, AListReleasedWhileTheRenderThreadPlaysItLivesUntilItsEnd)
{
    ClientFixture f(true);
    GfxDevice& d = f.Client();
    for (int round = 0; round < 200; ++round)
    {
        GfxDisplayList* list = Record(d, [&] {
            for (int i = 0; i < 20; ++i)
                d.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        });
        list->Play(nullptr);
        list->Release(); // the render thread may not have started it yet
    }
    const Lines lines = f.Drain();
    EXPECT_EQ(lines.size(), 2u * 200u * 20u + 1u) << "each list's first play at its recording, then one more";
}

// ---------------------------------------------------------------- stress (thread sanitizer)

TEST(GfxDeviceThreadedStress, TenThousandFramesWithAFullRingFencesAndOwnership)
{
    ClientFixture f(true);
    f.Real().SetCountingOnly(true);
    GfxDevice& d = f.Client();
    const std::vector<uint8_t> block = Pattern(kGfxInlineBulkLimit, 8);
    VertexBuffer* vb = d.CreateVertexBuffer();
    const float color[4] = {};
    for (int frame = 0; frame < 10000; ++frame)
    {
        d.BeginFrame();
        d.SetWorldMatrix(Scaled(float(frame)));
        d.Clear(1, color, 1.0f, 0);
        d.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        if (frame % 500 == 0)
            d.UpdateVertexBuffer(vb, 0, 0, int(block.size()), block.data(), 0); // half the ring inline
        if (frame % 10 == 0)
            d.WaitOnCPUFence(d.InsertCPUFence());
        if (frame % 100 == 0)
        {
            d.AcquireThreadOwnership();
            d.DrawNullGeometry(kPrimitiveLines, 2, 1);
            d.ReleaseThreadOwnership();
        }
        d.PresentFrame();
    }
    d.DeleteVertexBuffer(vb);
    f.Drain();
    // Clear, two draws per hundred frames' ownership and one draw per frame.
    EXPECT_GE(f.Real().GetCountedCalls(), 10000u * 3u);
    EXPECT_EQ(f.Client().GetWorker().GetFencesPassed(), 1000u);
}
} // namespace GfxDeviceThreadedTests
