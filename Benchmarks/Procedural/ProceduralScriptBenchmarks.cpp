// What scripts ask of procedural materials beside the work it stands for.
// Visibility: IsProceduralPropertyVisible over 200 inputs with typical
// visibleIf expressions (tokenized, ordered and evaluated on every call),
// beside a hand-written evaluator that finds the same inputs by name and
// computes the same booleans directly. Cache: serving 8 outputs of
// 1024 x 1024 RGBA32 from the output cache, beside reading the same files
// with plain read calls into buffers of the same allocator.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Procedural/Fixtures/ProceduralFileFixtures.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Material.h"

namespace proceduralscriptbench
{
constexpr int kInputs = 200;

// Inputs i of four kinds: "b<i>" boolean, "f<i>" float, "v<i>" int2 and
// "e<i>" enumeration, each visible by an expression over its neighbours.
std::vector<SubstanceInput> ManyInputs()
{
    std::vector<SubstanceInput> inputs;
    for (int i = 0; i < kInputs; ++i)
    {
        SubstanceInput input;
        const std::string n = std::to_string(i / 4);
        switch (i % 4)
        {
        case 0:
            input.name = ("b" + n).c_str();
            input.type = 0;
            input.internalType = kSubstanceInputInteger;
            input.value.scalar[0] = float(i % 3 != 0);
            input.visibleIf = ("input.f" + n + " > 0.5 && input.e" + n + " == 2").c_str();
            break;
        case 1:
            input.name = ("f" + n).c_str();
            input.type = 1;
            input.internalType = kSubstanceInputFloat;
            input.value.scalar[0] = float(i % 7) / 7.0f;
            input.visibleIf = ("input.b" + n).c_str();
            break;
        case 2:
            input.name = ("v" + n).c_str();
            input.type = 2;
            input.internalType = kSubstanceInputInteger2;
            input.value.scalar[0] = 8.0f;
            input.value.scalar[1] = float(8 + i % 3);
            input.visibleIf = ("input[\"v" + n + "\"].y == 9 || !input.b" + n).c_str();
            break;
        default:
            input.name = ("e" + n).c_str();
            input.type = 7;
            input.internalType = kSubstanceInputInteger;
            input.value.scalar[0] = float(i % 3);
            input.visibleIf = ("input.f" + n + " * 2 - 1 >= 0").c_str();
            break;
        }
        inputs.push_back(input);
    }
    return inputs;
}

struct World
{
    ProceduralMaterial* material = nullptr;
    World()
    {
        StartObjectModel({&Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_SubstanceArchive,
                          &RegisterClass_ProceduralMaterial, &RegisterClass_ProceduralTexture});
        material =
            static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
        material->SetStoredData("Many", 0, kProceduralLoadNothing, ManyInputs(), Hash128());
    }
    ~World()
    {
        DestroySingleObject(material);
        ResetObjectModel();
    }
};

void BM_VisibilityOfTwoHundredInputs(benchmark::State& state)
{
    World world;
    std::vector<VelkaStr> names;
    for (const SubstanceInput& input : world.material->GetData().m_Inputs)
        names.push_back(input.name);
    int visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const VelkaStr& name : names)
            visible += world.material->IsPropertyVisible(name.c_str());
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
}
BENCHMARK(BM_VisibilityOfTwoHundredInputs)->Unit(benchmark::kMicrosecond);

// The same booleans, each expression written out in C++.
void BM_VisibilityHandWritten(benchmark::State& state)
{
    World world;
    const ProceduralMaterial& m = *world.material;
    std::vector<VelkaStr> names;
    for (const SubstanceInput& input : m.GetData().m_Inputs)
        names.push_back(input.name);
    int visible = 0;
    std::string b, f, v, e;
    for (auto _ : state)
    {
        visible = 0;
        for (const VelkaStr& name : names)
        {
            const SubstanceInput* self = m.FindInput(name.c_str());
            const std::string n = name.c_str() + 1;
            b = "b" + n, f = "f" + n, v = "v" + n, e = "e" + n;
            bool result = true;
            switch (self->name[0])
            {
            case 'b': result = m.FindInput(f.c_str())->value.scalar[0] > 0.5f && m.FindInput(e.c_str())->value.scalar[0] == 2.0f; break;
            case 'f': result = m.FindInput(b.c_str())->value.scalar[0] != 0.0f; break;
            case 'v': result = m.FindInput(v.c_str())->value.scalar[1] == 9.0f || !(m.FindInput(b.c_str())->value.scalar[0] != 0.0f); break;
            default: result = m.FindInput(f.c_str())->value.scalar[0] * 2.0f - 1.0f >= 0.0f; break;
            }
            visible += result;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
}
BENCHMARK(BM_VisibilityHandWritten)->Unit(benchmark::kMicrosecond);

constexpr int kCachedOutputs = 8;
constexpr uint16_t kCachedSide = 1024;

struct CacheWorld
{
    std::string root;
    ProceduralMaterialData data;
    VelkaStr folder;
    bool ownFileSystem = false;
    CacheWorld()
    {
        // The bundle cache's index goes through the file system.
        ownFileSystem = GetFileSystem() == nullptr;
        if (ownFileSystem)
            CreateFileSystem();
        char name[] = "/tmp/velka-procedural-bench-XXXXXX";
        root = mkdtemp(name) != nullptr ? name : "";
        SetCacheRootOverride(root.c_str());
        GetCachingManager().GetCurrentCache()->WaitUntilReady();
        data.m_LoadingBehavior = kProceduralLoadCache;
        data.m_Hash = Hash128(11, 12, 13, 14);
        folder = GetProceduralCacheFolder(data);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        std::vector<std::string> listed;
        ProceduralCacheFileFixture file;
        file.width = file.height = kCachedSide;
        for (int i = 0; i < kCachedOutputs; ++i)
        {
            ProceduralOutput output;
            output.texture = 100 + i;
            output.textureFormat = kTexFormatRGBA32;
            output.substanceTextureUID = uint64_t(0x500 + i) << 32;
            data.outputs.push_back(output);
            files.emplace_back(std::to_string(0x500 + i) + ".cache", ProceduralCacheFileBytes(file));
            listed.push_back(files.back().first);
        }
        if (!WriteProceduralCacheFolder(folder.c_str(), files, listed, CacheNow()))
            std::abort();
    }
    ~CacheWorld()
    {
        DestroyCachingManager();
        SetCacheRootOverride(VelkaStr());
        std::error_code error;
        std::filesystem::remove_all(root, error);
        if (ownFileSystem)
            DestroyFileSystem();
    }
};

void BM_ServeEightOutputsFromTheCache(benchmark::State& state)
{
    CacheWorld world;
    SubstanceJobOutputs outputs;
    for (auto _ : state)
    {
        std::set<uint32_t> cached;
        if (!ReadProceduralOutputCache(world.data, outputs, cached))
            state.SkipWithError("the cache served nothing");
        benchmark::DoNotOptimize(outputs.begin()->second.buffer);
        for (auto& [texture, data] : outputs)
            SubstanceSystem::OnFree(data.buffer);
        outputs.clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kCachedOutputs * kCachedSide * kCachedSide * 4);
}
BENCHMARK(BM_ServeEightOutputsFromTheCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same files: open, size, one read of the pixels after the header.
void BM_ReadEightFilesPlainly(benchmark::State& state)
{
    CacheWorld world;
    std::vector<std::string> paths;
    for (const ProceduralOutput& output : world.data.outputs)
        paths.push_back(std::string(world.folder.c_str()) + "/" + std::to_string(output.AuthoredUID()) + ".cache");
    std::vector<void*> pixels(paths.size());
    for (auto _ : state)
    {
        // All eight held at once, as the outputs are handed on together.
        for (size_t i = 0; i < paths.size(); ++i)
        {
            const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info;
            ::fstat(fd, &info);
            const size_t bytes = size_t(info.st_size) - kProceduralCacheHeaderSize;
            pixels[i] = SubstanceSystem::OnMalloc(bytes, 16);
            if (::pread(fd, pixels[i], bytes, off_t(kProceduralCacheHeaderSize)) != ssize_t(bytes))
                state.SkipWithError("short read");
            ::close(fd);
        }
        benchmark::DoNotOptimize(pixels.data());
        for (void* p : pixels)
            SubstanceSystem::OnFree(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kCachedOutputs * kCachedSide * kCachedSide * 4);
}
BENCHMARK(BM_ReadEightFilesPlainly)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace proceduralscriptbench
