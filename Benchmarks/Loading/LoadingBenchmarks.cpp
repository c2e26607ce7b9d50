// Background loading: 100,000 small objects of one file loaded through a
// LoadObjectsOperation (queued, performed on the preload thread, integrated
// on the main thread by a full wait), against the persistent manager's bulk
// load of the same instance IDs on the calling thread in the same run. And
// 7,168-byte reads through the asynchronous read thread against pread(2) of
// the same ranges. And the bulk load's cost per object for files of 10,000,
// 100,000 and 1,000,000 objects, which stays flat when nothing in the read
// path grows with the count. Files are written once and read from the page
// cache.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Benchmarks/FileBenchmarkStartUp.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/Files/Loading/PreloadManager.h"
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
constexpr int kObjectCount = 100000;
constexpr size_t kBlockSize = 7168;
constexpr size_t kReadFileSize = size_t(64) << 20;

// A small object: not a heavy asset, so it is integrated after the load.
class BenchObject : public FixtureClass<BenchObject>
{
public:
    BenchObject(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(49); }
    static const char* GetTypeString() { return "TextAsset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Value);
        TRANSFER(m_Reference);
    }
    SInt32 m_Value = 0;
    PPtr<Object> m_Reference;
};

struct Environment
{
    Environment()
    {
        StartFileBenchmarkObjectModel<BenchObject, 49>();
        manager = CreatePersistentManager();
        CreateAsyncReadManager();

        objectsPath = scratch.PathOf("objects.assets");
        WriteObjectsFile(objectsPath, kObjectCount, instanceIDs);

        readPath = scratch.PathOf("blocks.bin");
        std::vector<char> data(kReadFileSize);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 31);
        FILE* f = fopen(readPath.c_str(), "wb");
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    ~Environment()
    {
        ReleasePreloadManager();
        DestroyPersistentManager();
        DestroyAsyncReadManager();
        RunCleanupCallbacks();
    }

    // A file of count objects, each referring to the one before, and the
    // instance IDs of its objects in file order.
    void WriteObjectsFile(const std::string& path, int count, ObjectArray<int>& ids)
    {
        SerializedFileDescription d;
        d.typeTrees = false;
        BenchObject* object = static_cast<BenchObject*>(BenchObject::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
        Object::CalculateCachedClassID(object);
        for (int i = 1; i <= count; ++i)
        {
            object->m_Value = i;
            object->m_Reference = PPtr<Object>(i > 1 ? FixtureReference(0, i - 1) : 0);
            AddObjectToDescription(d, *object, i);
        }
        DeleteObjectUnlocked(object);
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        WriteBytesToFile(path.c_str(), bytes);
        for (int i = 1; i <= count; ++i)
            ids.push_back(manager->GetInstanceIDFromPathAndFileID(path.c_str(), i));
    }

    // Deletes the loaded objects and closes the file, outside the timing.
    bool Reset(const std::string& path, const ObjectArray<int>& ids)
    {
        size_t live = 0;
        for (int instanceID : ids)
            if (Object* object = Object::IDToPointer(instanceID))
            {
                DeleteObjectLocked(object);
                ++live;
            }
        manager->UnloadStream(path.c_str(), true);
        return live == ids.size();
    }
    bool Reset() { return Reset(objectsPath, instanceIDs); }

    // The file of the given size for the per-object benchmark, written on
    // first use.
    const ObjectArray<int>& SizedFile(int count, std::string& path)
    {
        path = scratch.PathOf("objects-" + std::to_string(count) + ".assets");
        ObjectArray<int>& ids = sizedFiles[count];
        if (ids.empty())
            WriteObjectsFile(path, count, ids);
        return ids;
    }

    PersistentManager* manager;
    TemporaryFolder scratch{"velka-loading-bench"};
    std::string objectsPath, readPath;
    ObjectArray<int> instanceIDs;
    std::map<int, ObjectArray<int>> sizedFiles;
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

void BM_LoadObjectsOperation(benchmark::State& state)
{
    Environment& env = Env();
    PreloadManager& preload = GetPreloadManager();
    for (auto _ : state)
    {
        LoadObjectsOperation* operation = new LoadObjectsOperation(env.instanceIDs);
        preload.AddToQueue(operation);
        preload.WaitForAllAsyncOperationsToComplete();
        operation->Release();
        state.PauseTiming();
        if (!env.Reset())
            state.SkipWithError("not every object loaded");
        state.ResumeTiming();
    }
    state.counters["objects"] = benchmark::Counter(double(state.iterations()) * kObjectCount, benchmark::Counter::kIsRate);
}

// The reference: the same instance IDs through the bulk load and the
// integration of everything loaded, on this thread.
void BM_DirectBulkLoad(benchmark::State& state)
{
    Environment& env = Env();
    PersistentManager& manager = *env.manager;
    for (auto _ : state)
    {
        manager.LoadObjectsThreaded(env.instanceIDs.data(), int(env.instanceIDs.size()), nullptr);
        manager.IntegrateAllThreadedObjects();
        state.PauseTiming();
        if (!env.Reset())
            state.SkipWithError("not every object loaded");
        state.ResumeTiming();
    }
    state.counters["objects"] = benchmark::Counter(double(state.iterations()) * kObjectCount, benchmark::Counter::kIsRate);
}

// The bulk load of a whole file of range(0) objects, as BM_DirectBulkLoad;
// the counter is the cost per object.
void BM_BulkLoadPerObject(benchmark::State& state)
{
    Environment& env = Env();
    PersistentManager& manager = *env.manager;
    std::string path;
    const ObjectArray<int>& ids = env.SizedFile(int(state.range(0)), path);
    for (auto _ : state)
    {
        manager.LoadObjectsThreaded(ids.data(), int(ids.size()), nullptr);
        manager.IntegrateAllThreadedObjects();
        state.PauseTiming();
        if (!env.Reset(path, ids))
            state.SkipWithError("not every object loaded");
        state.ResumeTiming();
    }
    state.counters["us_per_object"] = benchmark::Counter(double(state.iterations()) * double(ids.size()) * 1e-6,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every 7,168-byte block of the file in turn, one request at a time.
void BM_AsyncRead7168(benchmark::State& state)
{
    Environment& env = Env();
    std::vector<char> buffer(kBlockSize);
    AsyncReadCommand command;
    command.path = env.readPath.c_str();
    command.buffer = buffer.data();
    size_t bytes = 0;
    for (auto _ : state)
    {
        for (size_t offset = 0; offset + kBlockSize <= kReadFileSize; offset += kBlockSize)
        {
            command.SetRange(offset, kBlockSize);
            AsyncReadRequest(command);
            AsyncReadWaitDone(command);
            if (command.GetStatus() != AsyncReadCommand::kDone)
                state.SkipWithError("read failed");
            bytes += kBlockSize;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}

// The reference: pread(2) of the same ranges.
void BM_Pread7168(benchmark::State& state)
{
    Environment& env = Env();
    std::vector<char> buffer(kBlockSize);
    const int fd = open(env.readPath.c_str(), O_RDONLY);
    size_t bytes = 0;
    for (auto _ : state)
    {
        for (size_t offset = 0; offset + kBlockSize <= kReadFileSize; offset += kBlockSize)
        {
            if (pread(fd, buffer.data(), kBlockSize, off_t(offset)) != ssize_t(kBlockSize))
                state.SkipWithError("read failed");
            bytes += kBlockSize;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    close(fd);
    state.SetBytesProcessed(int64_t(bytes));
}
} // namespace

BENCHMARK(BM_DirectBulkLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjectsOperation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkLoadPerObject)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pread7168)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsyncRead7168)->Unit(benchmark::kMillisecond);
