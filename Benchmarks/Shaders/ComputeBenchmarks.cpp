// Compute dispatch and shader warm-up, each against a reference in the same
// run on one counting device (its compute calls only count, its other calls
// are counted without log lines), so the device's own cost is the same:
// - Per dispatch: four SetValueParam, one SetBufferParam and Dispatch of a
//   kernel with 2 constant buffers, 4 buffers and 2 textures, against the
//   three device calls made directly with prepared arrays.
// - WarmupAllShaders over the linked shader fixtures, against applying the
//   same passes and drawing the same triangles directly.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

namespace
{
// Two lazily built set-ups, one for compute dispatch and one for shader warm-up, each own a device
// that replaces GPU work with cheap counting. A benchmark fetches its set-up, makes that device
// the global one through a scope object, and runs its loop either through the engine's shader code
// or with direct device calls. The difference between the two timings is the cost of the shader
// layer. Set-up work has to finish before the loop starts, and the compute benchmarks share one
// shader, whose bindings carry over from one to the next.
class ComputeBenchProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
};

class ComputeBenchDevice : public RecordingGfxDevice
{
public:
    // These are the values the warm-up set-up runs with; ComputeBenchSetUp replaces the renderer
    // with its own before it creates the shader.
    ComputeBenchDevice()
    {
        SetRenderer(GfxDeviceRenderer(17));
        SetOpenGLLevel(13);
        SetCountingOnly(true);
    }
    GpuProgram* CreateGpuProgram(const VelkaStr&, CreateGpuProgramOutput&) override
    {
        // The program text is ignored, so creating a program costs one allocation and no
        // compilation.
        return VELKA_NEW(ComputeBenchProgram, kMemGfxDevice)();
    }
    ComputeProgramHandle* CreateComputeProgram(ComputeProgramHandle* out, const uint8_t*, size_t) override
    {
        // The handle points into the device itself, so it stays valid only as long as the device
        // lives.
        out->object = &m_ProgramWord;
        return out;
    }
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle*, uint32_t dirtyMask, size_t, const uint8_t* data,
                                      const uint32_t*, const uint32_t*, const int*) override
    {
        // The sum depends on the arguments, which keeps them in use; it is not a number of calls.
        // Two buffers with mask 3 add 5, the resource update adds 2 + 2 + 2 = 6 and a dispatch
        // with x = 8 adds 8, so one direct iteration adds 19.
        m_Calls += count + dirtyMask;
        benchmark::DoNotOptimize(data);
    }
    void UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t*, const uint32_t*, int, const uint32_t*,
                                int inputCount, const ComputeBufferID* inputs, const int*, const uint64_t*, int outputCount,
                                const ComputeBufferID* outputs, const TextureID*, const uint32_t*, const int*, const uint64_t*) override
    {
        m_Calls += uint64_t(textureCount + inputCount + outputCount);
        benchmark::DoNotOptimize(textures);
        benchmark::DoNotOptimize(inputs);
        benchmark::DoNotOptimize(outputs);
    }
    void DispatchComputeProgram(ComputeProgramHandle program, int x, int, int) override
    {
        m_Calls += uint64_t(x);
        benchmark::DoNotOptimize(program.object);
    }
    int m_ProgramWord = 1;
    uint64_t m_Calls = 0;
};

// Makes the device the global one for a benchmark and puts the previous back.
class ComputeBenchDeviceScope
{
public:
    // With no device created yet the previous one is null, and the destructor then sets null
    // again. Scopes must end in reverse order of their creation, and the device must outlive its
    // scope.
    explicit ComputeBenchDeviceScope(GfxDevice& device) : m_Previous(IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr)
    {
        SetGfxDevice(&device);
    }
    ~ComputeBenchDeviceScope() { SetGfxDevice(m_Previous); }

private:
    GfxDevice* m_Previous;
};

// Shader names are compared as property indices, so the text is converted here once; the other
// resource fields keep their defaults.
ComputeShaderResource ComputeBenchResource(const char* name, int bindPoint)
{
    ComputeShaderResource r;
    r.name = Corvex::PropertyNameToIndex(name);
    r.bindPoint = bindPoint;
    return r;
}

// One compute shader with a single variant and a single kernel, bound completely except for the
// values and the one buffer that the benchmarks set in their loops.
struct ComputeBenchSetUp
{
    ComputeBenchDevice device;
    ComputeShader* shader = nullptr;
    int names[4] = {};
    int bufferName = 0;

    ComputeBenchSetUp()
    {
        // Has to come before the first PropertyNameToIndex below.
        Corvex::InitializePropertyNames();
        gGraphicsCaps.hasComputeShader = true;
        // Must equal the variant's targetRenderer, set to the same 2 below.
        device.SetRenderer(GfxDeviceRenderer(2));
        // Covers the creation of the shader's runtime data and ends with the constructor, so the
        // previous device is back before a benchmark opens its own scope.
        ComputeBenchDeviceScope scope(device);
        ComputeShaderVariant v;
        v.targetRenderer = 2;
        for (int b = 0; b < 2; ++b)
        {
            ComputeShaderCB cb;
            cb.name = Corvex::PropertyNameToIndex(b == 0 ? "CB0" : "CB1");
            cb.byteSize = 64;
            for (int p = 0; p < 4; ++p)
            {
                ComputeShaderParam param;
                param.name = Corvex::PropertyNameToIndex((std::string(b == 0 ? "a" : "b") + char('0' + p)).c_str());
                // Four 16-byte slots fill the 64-byte buffer exactly: p = 3 starts at 48 and ends
                // at 64. Each slot takes one of the four-float values the benchmark sets.
                param.offset = p * 16;
                cb.params.push_back(param);
            }
            v.constantBuffers.push_back(cb);
        }
        ComputeShaderKernel k;
        k.name = Corvex::PropertyNameToIndex("CSMain");
        // One byte of code is enough, because the device's CreateComputeProgram does not look at
        // it.
        k.code.push_back(1);
        k.cbs.push_back(ComputeBenchResource("CB0", 0));
        k.cbs.push_back(ComputeBenchResource("CB1", 1));
        k.textures.push_back(ComputeBenchResource("_T0", 0));
        k.textures.push_back(ComputeBenchResource("_T1", 1));
        k.inBuffers.push_back(ComputeBenchResource("_In0", 0));
        k.inBuffers.push_back(ComputeBenchResource("_In1", 1));
        // Output bind points continue after the inputs' 0 and 1, so the four buffers share one
        // range without overlapping.
        k.outBuffers.push_back(ComputeBenchResource("_Out0", 2));
        k.outBuffers.push_back(ComputeBenchResource("_Out1", 3));
        v.kernels.push_back(k);
        // Never registered: the object model of other benchmarks may restart.
        shader = static_cast<ComputeShader*>(ObjectProducer<ComputeShader>::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
        // The variant must be in place before CreateRuntimeData, which has nothing else to build
        // the kernel from.
        shader->GetVariants().push_back(v);
        shader->CreateRuntimeData();
        // One value in each buffer's first and last slot.
        const char* valueNames[4] = {"a0", "a3", "b0", "b3"};
        // Touching a slot in both CB0 and CB1 means every dispatch has two changed buffers to hand
        // over.
        for (int i = 0; i < 4; ++i)
            names[i] = Corvex::PropertyNameToIndex(valueNames[i]);
        // Left out of the bindings below, since the dispatch benchmark sets it on each iteration.
        bufferName = Corvex::PropertyNameToIndex("_In1");
        for (const char* t : {"_T0", "_T1"})
            shader->SetTextureParam(0, Corvex::PropertyNameToIndex(t), 12, 2);
        for (const char* b : {"_In0", "_Out0", "_Out1"})
            shader->SetBufferParam(0, Corvex::PropertyNameToIndex(b), 3);
    }
};

ComputeBenchSetUp& ComputeBench()
{
    // Never deleted, so no shader or device destructor runs at program exit, when the engine's
    // globals may already be gone.
    static ComputeBenchSetUp* s = new ComputeBenchSetUp();
    return *s;
}

void BM_ComputeDispatchThroughShader(benchmark::State& state)
{
    ComputeBenchSetUp& s = ComputeBench();
    ComputeBenchDeviceScope scope(s.device);
    const float value[4] = {1, 2, 3, 4};
    ComputeBufferID buffer = 1;
    for (auto _ : state)
    {
        for (int name : s.names)
            s.shader->SetValueParam(name, sizeof(value), value);
        s.shader->SetBufferParam(0, s.bufferName, buffer);
        s.shader->Dispatch(0, 8, 1, 1);
        // Switching between handles 1 and 2 gives each SetBufferParam a value that differs from
        // the one before it.
        buffer = buffer == 1 ? 2 : 1;
    }
    benchmark::DoNotOptimize(s.device.m_Calls);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ComputeDispatchThroughShader);

void BM_ComputeDispatchDirectDeviceCallsReference(benchmark::State& state)
{
    ComputeBenchSetUp& s = ComputeBench();
    ComputeBenchDeviceScope scope(s.device);
    // The arrays the shader hands the device, prepared once.
    const ComputeShaderKernelState& k = *s.shader->GetKernelState(0);
    // Kernel 0 is the one kernel the set-up added, and its state exists because CreateRuntimeData
    // has run. The copy supplies the program and the bind points that the calls below pass on.
    ComputeShaderKernelState prepared = k;
    ConstantBufferHandle handles[2];
    uint32_t sizes[2] = {64, 64};
    // The two 64-byte buffers lie back to back in the 128 bytes of data, so the second starts at
    // 64.
    uint32_t offsets[2] = {0, 64};
    std::vector<uint8_t> data(128);
    GfxDevice& device = GetGfxDevice();
    ComputeBufferID buffer = 1;
    for (auto _ : state)
    {
        // Index 1 stands for _In1, the second input in the kernel's list, matching what the shader
        // benchmark changes.
        prepared.inBufferHandles[1] = buffer;
        // Mask 3 has bits 0 and 1 set, marking both constant buffers as changed, as the four
        // values do in the shader benchmark.
        device.UpdateComputeConstantBuffers(2, handles, 3, data.size(), data.data(), sizes, offsets, prepared.cbBindPoints);
        device.UpdateComputeResources(2, prepared.textureIDs, prepared.textureDimensions, prepared.textureBindPoints, 0,
                                      prepared.builtinSamplerCodes, 2, prepared.inBufferHandles, prepared.inBufferBindPoints,
                                      prepared.inBufferCounters, 2, prepared.outBufferHandles, prepared.outTextureIDs,
                                      prepared.outTextureDimensions, prepared.outBindPoints, prepared.outCounters);
        device.DispatchComputeProgram(prepared.program, 8, 1, 1);
        buffer = buffer == 1 ? 2 : 1;
    }
    benchmark::DoNotOptimize(s.device.m_Calls);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ComputeDispatchDirectDeviceCallsReference);

// The reference above plus what the shader does besides the device calls,
// without any name search: the four values copied to known places and the
// buffer handle stored in a known slot.
void BM_ComputeDispatchDirectWithCopiesReference(benchmark::State& state)
{
    ComputeBenchSetUp& s = ComputeBench();
    ComputeBenchDeviceScope scope(s.device);
    ComputeShaderKernelState prepared = *s.shader->GetKernelState(0);
    ConstantBufferHandle handles[2];
    uint32_t sizes[2] = {64, 64};
    uint32_t offsets[2] = {0, 64};
    // Offsets of a0, a3, b0 and b3 in the joined data: b3 is at 48 in its own buffer, which starts
    // at 64, giving 112.
    const size_t places[4] = {0, 48, 64, 112};
    std::vector<uint8_t> data(128);
    const float value[4] = {1, 2, 3, 4};
    GfxDevice& device = GetGfxDevice();
    ComputeBufferID buffer = 1;
    for (auto _ : state)
    {
        for (size_t place : places)
            std::memcpy(data.data() + place, value, sizeof(value));
        // The values never change, so without this barrier the compiler could move the copies out
        // of the loop.
        benchmark::ClobberMemory();
        prepared.inBufferHandles[1] = buffer;
        device.UpdateComputeConstantBuffers(2, handles, 3, data.size(), data.data(), sizes, offsets, prepared.cbBindPoints);
        device.UpdateComputeResources(2, prepared.textureIDs, prepared.textureDimensions, prepared.textureBindPoints, 0,
                                      prepared.builtinSamplerCodes, 2, prepared.inBufferHandles, prepared.inBufferBindPoints,
                                      prepared.inBufferCounters, 2, prepared.outBufferHandles, prepared.outTextureIDs,
                                      prepared.outTextureDimensions, prepared.outBindPoints, prepared.outCounters);
        device.DispatchComputeProgram(prepared.program, 8, 1, 1);
        buffer = buffer == 1 ? 2 : 1;
    }
    benchmark::DoNotOptimize(s.device.m_Calls);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ComputeDispatchDirectWithCopiesReference);

struct WarmupBenchSetUp
{
    ComputeBenchDevice device;

    WarmupBenchSetUp()
    {
        // The capabilities are global and are filled in before any shader text is parsed; they
        // stay set after the constructor returns.
        gGraphicsCaps.hasSeparateAlphaBlend = true;
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        Corvex::InitializePropertyNames();
        Corvex::InitShaderTagMap();
        ComputeBenchDeviceScope scope(device);
        // Another benchmark in the same program may have started the object model already. Class
        // 48 without type information means it has not, and only then are the classes registered,
        // initialized and followed by the shader globals, in that order.
        if (Object::ClassIDToRTTI(48) == nullptr)
        {
            StartObjectModel({&RegisterClass_Shader, &RegisterClass_CGProgram, &Velka::RegisterClass_Material});
            Object::CallInitializeClass();
            InitializeShaderGlobals();
        }
        for (const ShaderAssetFixture& f : MakeLinkedShaderAssets(1))
        {
            // Produced as regular objects, unlike the compute shader, so that the search by type
            // in the reference benchmark can find them.
            auto* s = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
            s->SetScriptText(VelkaStr(f.text.c_str()));
        }
    }
};

WarmupBenchSetUp& WarmupBench()
{
    static WarmupBenchSetUp* s = new WarmupBenchSetUp();
    return *s;
}

void BM_WarmupAllShaders(benchmark::State& state)
{
    WarmupBenchSetUp& s = WarmupBench();
    ComputeBenchDeviceScope scope(s.device);
    // The device's counter runs on across benchmarks and repeated calls of this function, so only
    // the difference from this value belongs to the run.
    const uint64_t before = s.device.GetCountedCalls();
    for (auto _ : state)
    {
        // Quiet: the console line goes to the log sink; the measure is the work.
        WarmupAllShaders();
    }
    state.counters["deviceCalls/run"] =
        state.iterations() > 0 ? double(s.device.GetCountedCalls() - before) / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_WarmupAllShaders);

// The same passes applied and the same triangles drawn, without the sets of
// what was done, the program choice or the frame and matrix handling.
void BM_WarmupDirectPassesReference(benchmark::State& state)
{
    WarmupBenchSetUp& s = WarmupBench();
    ComputeBenchDeviceScope scope(s.device);
    GfxDevice& device = GetGfxDevice();
    // One draw to make: a pass, the keywords that select its variant, and the shader that supplies
    // the default properties.
    struct Job
    {
        Shader* shader;
        Corvex::Pass* pass;
        ShaderKeywordSet keywords;
    };
    std::vector<Job> jobs;
    {
        ObjectArray<Object*> shaders;
        Object::FindObjectsOfType(Shader::GetClassIDStatic(), shaders);
        // Two levels of duplicates are dropped: a pass met twice, and a program already chosen for
        // an earlier pass.
        std::set<const Corvex::Pass*> passes;
        std::set<const Corvex::ShaderProgram*> programs;
        for (Object* o : shaders)
        {
            Shader* shader = static_cast<Shader*>(o);
            // A shader without a parsed form has no passes to walk.
            if (shader->GetParsedShader() == nullptr)
                continue;
            for (Corvex::SubShader* sub : shader->GetParsedShader()->subShaders)
                for (Corvex::Pass* pass : sub->passes)
                {
                    // Only passes of type 0 take part. The insert returns false in second for a
                    // pass already seen, and the type is tested first, so other passes never enter
                    // the set.
                    if (pass->GetType() != 0 || !passes.insert(pass).second)
                        continue;
                    const Corvex::ShaderProgram* vp = pass->GetProgram(kShaderVertex);
                    const Corvex::ShaderProgram* fp = pass->GetProgram(kShaderFragment);
                    // The program with more subprograms supplies the variants, and a tie goes to
                    // the fragment program: 4 vertex against 2 fragment picks vertex, 3 against 3
                    // picks fragment. With just one of them present, that one is used; with
                    // neither, the pass is skipped below.
                    const Corvex::ShaderProgram* chosen =
                        vp && fp ? (vp->GetSubProgramCount() > fp->GetSubProgramCount() ? vp : fp) : (vp ? vp : fp);
                    if (chosen == nullptr || !programs.insert(chosen).second)
                        continue;
                    // One job per keyword variant, so a program with 8 variants is applied and
                    // drawn up to 8 times in each iteration.
                    for (const ShaderKeywordSet& k : chosen->GetVariantKeywords())
                        jobs.push_back({shader, pass, k});
                }
        }
    }
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    // Read after the job list is complete, so gathering the passes adds nothing to the reported
    // calls.
    const uint64_t before = s.device.GetCountedCalls();
    for (auto _ : state)
    {
        device.BeginFrame();
        DynamicVBO& vbo = device.GetDynamicVBO();
        DynamicVBOChunkHandle chunk;
        // One three-vertex chunk without indices is requested per iteration and serves all the
        // jobs, so filling it is paid once, not per draw.
        if (!vbo.GetChunk(kWarmupVertexStride, 3, 0, kPrimitiveTriangleStrip, chunk))
            abort();
        // All three vertices hold the same zeros, so the content of the triangle does not matter,
        // only that a draw is made.
        std::memset(chunk.vertices, 0, kWarmupVertexStride * 3);
        vbo.ReleaseChunk(chunk, 3, 0);
        for (const Job& j : jobs)
        {
            // Must be set before ApplyPass, which receives the wanted variant through the context.
            context.keywords = j.keywords;
            // A null result means there are no channels to draw with, so the job ends without a
            // draw.
            const ChannelAssigns* channels = j.pass->ApplyPass(0, j.shader->GetParsedShader()->defaultProperties, context, j.shader);
            if (channels != nullptr)
                vbo.DrawChunk(chunk, *channels, nullptr, 0, 0, 0, 0, 0);
        }
        device.EndFrame();
    }
    // Reports zero when no iteration ran, which avoids a division by zero.
    state.counters["deviceCalls/run"] =
        state.iterations() > 0 ? double(s.device.GetCountedCalls() - before) / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_WarmupDirectPassesReference);
} // namespace
