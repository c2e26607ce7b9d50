// The Substance system's two halves beside the work they wrap. Integration:
// 40 materials of four 512 x 512 RGBA32 outputs each, generated on the
// worker, uploaded by one Update, beside uploading the same 160 buffers
// with the device directly; the device copies each upload into staging
// memory as a driver does. Generation: 100 generations of one 512 x 512
// output each through the worker with the scripted engine (linking done
// beforehand) and WaitForAll, beside driving the scripted engine on one
// thread with the same inputs, selection and starts; there the device does
// no work. The device counts nothing else, so a figure is the engine's own
// work.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Benchmarks/CountingGfxDevice.h"
#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "External/Substance/SubstanceEngine.h"
#include "External/Substance/SubstanceLinker.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Procedural/LinkedSubstance.h"
#include "Runtime/Procedural/ProceduralGeneration.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kMaterials = 40;
constexpr int kOutputs = 4;
constexpr int kSide = 512;
constexpr size_t kOutputBytes = size_t(kSide) * kSide * 4;

// Copies every texture upload into its staging memory (unless told not
// to: the generation figures leave the device no work).
class StagingDevice : public CountingGfxDevice
{
public:
    StagingDevice() : m_Staging(kOutputBytes) {}
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t* data, int dataSize, int, int, TextureFormat, int, uint32_t,
                         TextureUsageMode, TextureColorSpace) override
    {
        if (copyUploads)
        {
            const size_t bytes = std::min(size_t(dataSize), m_Staging.size());
            std::memcpy(m_Staging.data(), data, bytes);
            benchmark::DoNotOptimize(m_Staging.data());
        }
        ++uploads;
    }
    int uploads = 0;
    bool copyUploads = true;

private:
    std::vector<uint8_t> m_Staging;
};

struct World
{
    StagingDevice device;
    World()
    {
        SetGfxDevice(&device);
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        StartObjectModel({&Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_SubstanceArchive,
                          &RegisterClass_ProceduralMaterial, &RegisterClass_ProceduralTexture});
        Object::CallInitializeClass();
        // The class's own system, replaced by each benchmark's.
        DestroySubstanceSystem();
    }
    ~World()
    {
        for (Object* object : objects)
            DestroySingleObject(object);
        DestroySubstanceSystem();
        SetScriptedSubstanceEngine(nullptr);
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
    }
    // A material of one prototype with `outputs` RGBA32 outputs, UIDs from firstUID.
    ProceduralMaterial& Material(const CountedRef<SubstancePackageData>& package, int outputs, uint32_t firstUID, uint32_t flags,
                                 std::vector<SubstanceInput> inputs)
    {
        auto* material =
            static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
        objects.push_back(material);
        material->SetStoredData("Tiles", flags, kProceduralLoadGenerate, std::move(inputs), Hash128());
        ProceduralMaterialData& data = material->GetData();
        data.materialID = material->GetInstanceID();
        data.packageData = package;
        for (int i = 0; i < outputs; ++i)
        {
            auto* texture =
                static_cast<ProceduralTexture*>(Object::Produce(CLASS_ID(ProceduralTexture), 0, kMemBaseObject, kObjectCreationLocked));
            objects.push_back(texture);
            ProceduralOutput output;
            output.format = 1;
            output.mipmaps = 1;
            output.substanceTextureUID = uint64_t(firstUID + uint32_t(i)) << 32;
            texture->SetStoredOutput(output);
            texture->SetSubstanceMaterial(material);
            texture->ComputeFormat();
            output = texture->GetOutput();
            output.texture = texture->GetInstanceID();
            data.outputs.push_back(output);
        }
        return *material;
    }
    std::vector<Object*> objects;
};

// ---------------------------------------------------------------- integration

std::vector<uint8_t> gEmptyLinked;
std::atomic<int> gComputed{0};

// Every snapshot gets a handle of its own over an empty linked block.
void HandleOnlyLink(std::vector<ProceduralMaterialData*>& snapshots)
{
    for (ProceduralMaterialData* snapshot : snapshots)
    {
        LinkedSubstance* linked = LinkedSubstance::Create();
        linked->linkedSize = gEmptyLinked.size();
        linked->linkedData = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemSubstance, linked->linkedSize, 32));
        std::memcpy(linked->linkedData, gEmptyLinked.data(), linked->linkedSize);
        substanceHandleInit(&linked->handle, GetSubstanceSystem()->GetContext(), linked->linkedData, linked->linkedSize, 0);
        snapshot->linkedSubstance = CountedRef<LinkedSubstance>::Adopt(linked);
    }
}

// Four written 512 x 512 buffers, as the engine's callback would leave them.
bool FourOutputs(ProceduralMaterialData& job, SubstanceJobOutputs& outputs)
{
    for (const ProceduralOutput& output : job.outputs)
    {
        SubstanceTexture texture;
        texture.buffer = SubstanceSystem::OnMalloc(kOutputBytes, 16);
        std::memset(texture.buffer, job.materialID & 0xFF, kOutputBytes);
        texture.level0Width = texture.level0Height = kSide;
        texture.mipmapCount = 1;
        outputs[output.texture] = texture;
    }
    gComputed.fetch_add(1);
    return true;
}

void BM_IntegrateFortyMaterialsThroughUpdate(benchmark::State& state)
{
    World world;
    gEmptyLinked = WriteSubstanceLinkedData(SubstanceLinkedData{});
    CreateSubstanceSystem({&HandleOnlyLink, &FourOutputs});
    SubstanceSystem& system = *GetSubstanceSystem();
    CountedRef<SubstancePackageData> package = CountedRef<SubstancePackageData>::Adopt(SubstancePackageData::Create());
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < kMaterials; ++i)
        materials.push_back(&world.Material(package, kOutputs, 0x100 + uint32_t(i) * kOutputs, 0, {}));
    // Linked, generated and uploaded once: later uploads replace in place.
    for (ProceduralMaterial* material : materials)
        material->RebuildTextures();
    system.WaitForAll();
    for (auto _ : state)
    {
        state.PauseTiming();
        gComputed.store(0);
        for (ProceduralMaterial* material : materials)
            material->RebuildTextures();
        system.Update(true); // hands the jobs to the worker
        while (gComputed.load() < kMaterials)
            std::this_thread::yield();
        // The worker's last pushes follow its last job at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        world.device.uploads = 0;
        state.ResumeTiming();
        while (world.device.uploads < kMaterials * kOutputs)
            system.Update(true);
    }
    system.WaitForAll();
    state.SetItemsProcessed(state.iterations() * kMaterials * kOutputs);
}
BENCHMARK(BM_IntegrateFortyMaterialsThroughUpdate)->Unit(benchmark::kMillisecond);

// Reference: the same 160 buffers uploaded with the device, replacing the
// existing textures' pixels.
void BM_UploadSameBuffersDirectly(benchmark::State& state)
{
    StagingDevice device;
    std::vector<void*> buffers;
    for (int i = 0; i < kMaterials * kOutputs; ++i)
    {
        buffers.push_back(SubstanceSystem::OnMalloc(kOutputBytes, 16));
        std::memset(buffers.back(), i & 0xFF, kOutputBytes);
    }
    for (auto _ : state)
        for (int i = 0; i < kMaterials * kOutputs; ++i)
            device.UploadTexture2D(TextureID(i + 1), kTexDim2D, static_cast<const uint8_t*>(buffers[size_t(i)]), int(kOutputBytes), kSide,
                                   kSide, kTexFormatRGBA32, 1, 0, kTexUsageNone, kTexColorSpaceLinear);
    for (void* buffer : buffers)
        SubstanceSystem::OnFree(buffer);
    state.SetItemsProcessed(state.iterations() * kMaterials * kOutputs);
}
BENCHMARK(BM_UploadSameBuffersDirectly)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- generation

constexpr int kGenerations = 100;
constexpr uint16_t kGeneratedSide = kSide;
constexpr uint32_t kLevelUID = 0x11;
constexpr uint32_t kNoiseUID = 0x21;

// A few operations a pixel on the input: the scripted engine's graph.
bool Noise(uint32_t, int width, int height, const std::vector<SubstanceScriptInput>& inputs, std::vector<uint8_t>& rgba)
{
    const float level = inputs.empty() || inputs[0].floats == nullptr ? 0.0f : inputs[0].floats[0];
    const uint32_t seed = uint32_t(level * 255.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ seed;
            p[0] = uint8_t(h);
            p[1] = uint8_t(h >> 8);
            p[2] = uint8_t(h >> 16);
            p[3] = 255;
        }
    return true;
}

std::vector<uint8_t> NoisePackage()
{
    const uint8_t grey[4] = {128, 128, 128, 255};
    SubstancePackageGraph graph;
    graph.prototypeName = "Tiles";
    graph.inputs = {{kLevelUID, kSubstanceInputFloat, "Level"}};
    graph.outputs = {SolidSubstanceOutput(kNoiseUID, kGeneratedSide, kGeneratedSide, grey)};
    SubstancePackage package;
    package.graphs = {graph};
    return WriteSubstancePackage(package);
}

SubstanceInput LevelInput()
{
    SubstanceInput level;
    level.name = level.label = "Level";
    level.internalType = kSubstanceInputFloat;
    level.internalIdentifier = kLevelUID;
    level.alteredTexturesUID = {kNoiseUID};
    return level;
}

void BM_HundredGenerationsThroughTheWorker(benchmark::State& state)
{
    World world;
    world.device.copyUploads = false;
    ScriptedSubstanceEngine engine;
    engine.computeOutput = &Noise;
    SetScriptedSubstanceEngine(&engine);
    CreateSubstanceSystem(ProceduralJobSteps());
    SubstanceSystem& system = *GetSubstanceSystem();
    const std::vector<uint8_t> bytes = NoisePackage();
    CountedRef<SubstancePackageData> package = CountedRef<SubstancePackageData>::Adopt(SubstancePackageData::Create());
    package->m_PackageData.assign(bytes.begin(), bytes.end());
    // A hundred materials of the prototype, linked together once.
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < kGenerations; ++i)
        materials.push_back(&world.Material(package, 1, kNoiseUID, 0, {LevelInput()}));
    for (ProceduralMaterial* material : materials)
        material->RebuildTextures();
    system.WaitForAll();
    float level = 0.0f;
    for (auto _ : state)
    {
        level += 0.001f;
        for (ProceduralMaterial* material : materials)
        {
            SubstanceValue value{};
            value.scalar[0] = level;
            system.SetInputValue(*material, material->GetData().m_Inputs[0], value);
            material->RebuildTextures();
        }
        system.WaitForAll();
    }
    state.SetItemsProcessed(state.iterations() * kGenerations);
}
BENCHMARK(BM_HundredGenerationsThroughTheWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same handle work on this thread: the changed value, the
// selection of the one output, a start and the output read and freed.
SubstanceHandle* gDirectHandle = nullptr;
void* DirectMalloc(size_t bytes, size_t alignment) { return SubstanceSystem::OnMalloc(bytes, alignment); }
void DirectFree(void* pointer) { SubstanceSystem::OnFree(pointer); }
void DirectOutput(SubstanceHandle* handle, uint32_t index, size_t)
{
    SubstanceTexture texture;
    if (substanceHandleGetOutputs(handle, 0, index, 1, &texture) == 0)
    {
        benchmark::DoNotOptimize(texture.buffer);
        SubstanceSystem::OnFree(texture.buffer);
    }
}

void BM_HundredGenerationsOnOneThread(benchmark::State& state)
{
    ScriptedSubstanceEngine engine;
    engine.computeOutput = &Noise;
    SetScriptedSubstanceEngine(&engine);
    SubstanceContext* context = nullptr;
    substanceContextInit(&context, nullptr, 0x10004);
    substanceContextSetCallback(context, 5, reinterpret_cast<void*>(&DirectMalloc));
    substanceContextSetCallback(context, 6, reinterpret_cast<void*>(&DirectFree));
    substanceContextSetCallback(context, 2, reinterpret_cast<void*>(&DirectOutput));
    // The package linked as the system's link step links it: the output
    // re-arranged (red, green, blue, alpha from a grey source) and selected alone.
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&linkerContext, 0x10001, 19);
    substanceLinkerHandleInit(&linker, linkerContext);
    const std::vector<uint8_t> bytes = NoisePackage();
    substanceLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size());
    SubstanceLinkerArrangement arrangement{};
    for (int c = 0; c < 4; ++c)
        arrangement.channels[c] = {kNoiseUID, c == 3 ? 0 : c, 0.0f, 1.0f};
    uint32_t arranged = 0;
    substanceLinkerHandleCreateOutputEx(linker, &arranged, kSubstanceLinkerFormatRGBA8, 1, kSubstanceLinkerCreateOutput, &arrangement);
    substanceLinkerHandleSelectOutputs(linker, kSubstanceLinkerSelectClear, 0);
    substanceLinkerHandleSelectOutputs(linker, kSubstanceLinkerSelectOne, arranged);
    const uint8_t* linkedData = nullptr;
    size_t linkedSize = 0;
    substanceLinkerHandleLink(linker, &linkedData, &linkedSize);
    // The system keeps its own copy of the linked block.
    const std::vector<uint8_t> linked(linkedData, linkedData + linkedSize);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
    substanceHandleInit(&gDirectHandle, context, linked.data(), linked.size(), 0);
    const uint32_t outputUID = arranged;
    float level[4] = {};
    for (auto _ : state)
    {
        for (int i = 0; i < kGenerations; ++i)
        {
            level[0] += 0.001f;
            substanceHandleSetInput(gDirectHandle, 0, 0, kSubstanceInputFloat, level, 0);
            substanceHandleSelectOutputs(gDirectHandle, 2, &outputUID, 1, 0);
            substanceHandleStart(gDirectHandle, 0);
            substanceHandleFlush(gDirectHandle);
        }
    }
    substanceHandleRelease(gDirectHandle);
    substanceContextRelease(context);
    SetScriptedSubstanceEngine(nullptr);
    state.SetItemsProcessed(state.iterations() * kGenerations);
}
BENCHMARK(BM_HundredGenerationsOnOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
