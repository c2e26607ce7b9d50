// Loads whole serialized files through the persistent manager (open, read
// every object, register and wake them): 100,000 small objects and 1,000
// objects holding 64 KB arrays, once with the current layout (streamed read)
// and once with a stored type tree that differs from it (tolerant read).
// The reference reads the same file's bytes with plain read(2) in the same
// run. Files are written once and read from the page cache. The engine's
// memory manager and start-up registry are set up first, as the player does,
// so allocations go through the engine's allocators.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Benchmarks/FileBenchmarkStartUp.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
class BenchMesh : public FixtureClass<BenchMesh>
{
public:
    BenchMesh(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(43); }
    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Value);
        TRANSFER(m_Scale);
        TRANSFER(m_Data);
        TRANSFER(m_Reference);
    }

    SInt32 m_Value = 0;
    float m_Scale = 1;
    std::vector<UInt8> m_Data;
    PPtr<Object> m_Reference;
};

struct Environment
{
    Environment()
    {
        StartFileBenchmarkObjectModel<BenchMesh, 43>();
        manager = CreatePersistentManager();
        folder = scratch.Path().string();
    }
    ~Environment()
    {
        // Shutdown in the player's order: the manager, then the registry's
        // cleanups in reverse.
        DestroyPersistentManager();
        RunCleanupCallbacks();
    }
    // Written once per shape: count objects of arrayBytes each.
    const std::string& File(int count, int arrayBytes, bool differentTree)
    {
        std::string name = folder + "/" + std::to_string(count) + "-" + std::to_string(arrayBytes) + (differentTree ? "-tree" : "-plain");
        for (const std::string& path : files)
            if (path == name)
                return path;
        SerializedFileDescription d;
        d.typeTrees = differentTree;
        BenchMesh* object = static_cast<BenchMesh*>(BenchMesh::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
        Object::CalculateCachedClassID(object);
        object->m_Data.assign(size_t(arrayBytes), 7);
        for (int i = 1; i <= count; ++i)
        {
            object->m_Value = i;
            object->m_Reference = PPtr<Object>(i > 1 ? FixtureReference(0, i - 1) : 0);
            AddObjectToDescription(d, *object, i);
        }
        DeleteObjectUnlocked(object);
        // A stored layout of another version sends every read through the
        // tolerant reader.
        if (differentTree)
            d.types[0].tree.GetNode(0).m_Version = 2;
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        WriteBytesToFile(name.c_str(), bytes);
        files.push_back(name);
        return files.back();
    }
    PersistentManager* manager;
    TemporaryFolder scratch{"velka-serfile-bench"};
    std::string folder;
    std::vector<std::string> files;
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

size_t FileSize(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    fseek(f, 0, SEEK_END);
    size_t size = size_t(ftell(f));
    fclose(f);
    return size;
}

void LoadWholeFile(benchmark::State& state, bool differentTree)
{
    const int count = int(state.range(0));
    const int arrayBytes = int(state.range(1));
    Environment& env = Env();
    const std::string& path = env.File(count, arrayBytes, differentTree);
    PersistentManager& manager = *env.manager;
    for (auto _ : state)
    {
        manager.LoadFileCompletelyThreaded(path.c_str(), nullptr, nullptr, -1, false, nullptr);
        manager.IntegrateAllThreadedObjects();
        state.PauseTiming();
        std::set<int> loaded;
        manager.GetLoadedInstanceIDsAtPath(path.c_str(), loaded);
        if (int(loaded.size()) != count)
            state.SkipWithError("not every object loaded");
        for (int instanceID : loaded)
            DeleteObjectLocked(Object::IDToPointer(instanceID));
        manager.UnloadStream(path.c_str(), true);
        manager.RemoveInstanceIDsOfPath(path.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(path)));
    state.counters["objects"] = benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate);
}

void BM_LoadStreamed(benchmark::State& state) { LoadWholeFile(state, false); }

void BM_LoadWithTypeTrees(benchmark::State& state) { LoadWholeFile(state, true); }

// The reference: the file's bytes with read(2) in 1 MB calls.
void BM_ReadBytesOnly(benchmark::State& state)
{
    const std::string& path = Env().File(int(state.range(0)), int(state.range(1)), false);
    std::vector<char> buffer(size_t(1) << 20);
    size_t total = 0;
    for (auto _ : state)
    {
        int fd = open(path.c_str(), O_RDONLY);
        ssize_t n;
        total = 0;
        while ((n = read(fd, buffer.data(), buffer.size())) > 0)
            total += size_t(n);
        close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
    state.counters["objects"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_ReadBytesOnly)->Args({100000, 4})->Args({1000, 65536})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStreamed)->Args({100000, 4})->Args({1000, 65536})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithTypeTrees)->Args({100000, 4})->Args({1000, 65536})->Unit(benchmark::kMillisecond);
