// Script fields holding lists of structs: 1,000 behaviours of the test game's
// Fields.ItemBench, each with a List<BenchItem> of 100 [Serializable] structs
// (Vector3, float, int) and a Vector3[100], read with the native-order
// streamed reader and with the tolerant reader through each side's own type
// tree, against a native object class with std::vectors of the same records
// in the same run. Each behaviour is one stored object, as in a file; the
// script data is made by writing the native objects and reading them into
// the behaviours, and both sides' streams are compared once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Mono/Fixtures/ScriptFieldGame.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Both sides are built from these two numbers: 1,000 objects of 100 items and 100 points each. The
// field values alone come to 100 * 20 + 100 * 12 = 3,200 bytes per object.
constexpr int kBehaviours = 1000;
constexpr int kElements = 100;
constexpr TransferMetaFlags kFieldFlags = TransferMetaFlags(0x800);

struct NativePoint
{
    Vector3f v;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Calls the wrapper's own Transfer instead of passing the wrapper to transfer as a named
        // field, so this struct adds no nested level of its own between Vector3f and its
        // components.
        Vector3fField field{v};
        field.Transfer(transfer);
    }
};

struct NativeItem
{
    NativePoint position;
    float weight = 0;
    SInt32 id = 0;
    static const char* GetTypeString() { return "BenchItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The streamed reader is given no type tree, so this order alone decides which bytes land
        // in which field. It has to stay the order of the script struct, or the stream comparison
        // in GetWorld reports a difference.
        transfer.Transfer(position, "position", kFieldFlags);
        transfer.Transfer(weight, "weight", kFieldFlags);
        transfer.Transfer(id, "id", kFieldFlags);
    }
};

class NativeItemBench : public FixtureClass<NativeItemBench>
{
public:
    NativeItemBench(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(114); }
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Items come before points for the same reason: the native stream is read straight into
        // the behaviours, which visit their fields in their own order.
        transfer.Transfer(items, "items", kFieldFlags);
        transfer.Transfer(points, "points", kFieldFlags);
    }
    std::vector<NativeItem> items;
    std::vector<NativePoint> points;
};

// One behaviour's fields, visited as a stored object's root.
struct ScriptRoot
{
    // A raw managed pointer kept in native memory. GetWorld takes a GC handle for the same object,
    // which keeps it alive while this pointer is used.
    MonoObject* object;
    MonoClass* klass;
    MonoScriptCache* cache;
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptingFields(transfer, object, klass, cache);
    }
};

// The bytes of every object of one side, one after another.
struct Stored
{
    SerializeByteArray bytes;
    // ends[i] is the offset just past object i in bytes, so object i starts at ends[i - 1], or at
    // 0 for the first.
    std::vector<size_t> ends;
    // Generated from the first object only and used to read every object of the side.
    TypeTree tree;
};

// The scripts, handles and natives share one index: scripts[i] is loaded from the stored form of
// natives[i]. The world is built once and then shared by all four benchmarks.
struct World
{
    MonoClass* klass = nullptr;
    MonoScriptCache* cache = nullptr;
    std::vector<ScriptRoot> scripts;
    std::vector<uint32_t> handles;
    std::vector<NativeItemBench*> natives;
    Stored scriptData;
    Stored nativeData;
};

// Clears bytes and ends together, since the offsets only mean something for the bytes they were
// recorded with. The value WriteToBytes returns is kept as a running end offset, not as the size
// of one object.
template<class T>
void WriteEach(std::vector<T>& values, Stored& stored)
{
    stored.bytes.clear();
    stored.ends.clear();
    for (T& value : values)
        stored.ends.push_back(WriteToBytes(value, stored.bytes));
}

// The same for objects held by pointer.
template<class T>
void WriteEachObject(std::vector<T*>& values, Stored& stored)
{
    stored.bytes.clear();
    stored.ends.clear();
    for (T* value : values)
        stored.ends.push_back(WriteToBytes(*value, stored.bytes));
}

// Turns the end offsets back into ranges. With ends of 3200 and 6400, read gets (0, 0, 3200) and
// then (1, 3200, 3200). With no ends it is not called.
template<class Read>
void ForEachStored(const Stored& stored, Read read)
{
    size_t begin = 0;
    for (size_t i = 0; i < stored.ends.size(); ++i)
    {
        read(i, begin, stored.ends[i] - begin);
        begin = stored.ends[i];
    }
}

// The source covers the whole buffer and the range is chosen when the cache is opened. The bytes
// must have been written in exactly the layout that value visits, as nothing here describes them.
template<class T>
void StreamRead(T& value, const Stored& stored, size_t begin, size_t size)
{
    ByteArrayCacheReader source(stored.bytes);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.Open(source, begin, size);
    TransferRoot(reader, value);
    cache.Close();
}

template<class T>
void SafeRead(T& value, const Stored& stored, size_t begin, size_t size)
{
    // Unlike StreamRead, the source starts at the object itself, so the reader and the cache both
    // count from offset 0 whichever object is read.
    ByteArrayCacheReader source(stored.bytes.data() + begin, size);
    SafeBinaryRead reader;
    // The tree must be the one generated for the side that wrote the bytes, because the reader
    // finds the fields through it.
    CachedReader& cache = reader.Init(stored.tree.Root(), 0, size, 0, MemLabelId(MemLabelIdentifier::kMemDefault));
    cache.Open(source, 0, size);
    TransferRoot(reader, value);
    cache.Close();
}

// The bytes one object writes.
template<class T>
SerializeByteArray Written(T& value)
{
    SerializeByteArray bytes;
    WriteToBytes(value, bytes);
    return bytes;
}

// Nulls the two reference fields, so that a reader which fills nothing cannot pass the check on
// values left from before. The cast holds only for fields that store a reference, as a List and an
// array do.
void ClearFields(MonoObject* object, MonoClass* klass)
{
    for (const char* name : {"items", "points"})
    {
        MonoClassField* field = scripting_class_get_field_from_name(klass, name);
        *reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(object) + scripting_field_get_offset(field)) = nullptr;
    }
}

// Builds the world on the first call and returns the same one afterwards. The benchmarks call it
// ahead of their timed loops, so the setup is not measured.
World& GetWorld()
{
    static World* s_World = nullptr;
    if (s_World != nullptr)
        return *s_World;
    static TemporaryFolder s_Folder("velka-script-list-bench");
    std::string error;
    if (!StartScriptFieldGame(s_Folder.Path().string(), &error))
    {
        fprintf(stderr, "%s\n", error.c_str());
        abort();
    }
    // The tolerant reader needs the converters, and they are registered only if no table exists
    // yet.
    if (!SafeBinaryRead::HasConverterTable())
        RegisterBuiltinConverters();
    s_World = new World();
    World& world = *s_World;
    world.klass = GetMonoManager().GetMonoClass("ItemBench", "Fields");
    if (world.klass == nullptr)
        abort();
    world.cache = new MonoScriptCache();
    world.cache->klass = world.klass;
    for (int b = 0; b < kBehaviours; ++b)
    {
        NativeItemBench* native = new NativeItemBench(kMemBaseObject, kObjectCreationDeferredRegistration);
        for (int i = 0; i < kElements; ++i)
        {
            // Unique per element: behaviour 2, element 3 gives f = 203, so position (203, 203.25,
            // 203.5), weight 406, id 203 and point (-203, 101.5, 1). Even the largest, 99,999.5,
            // is exact in a float.
            const float f = float(b * kElements + i);
            native->items.push_back({{Vector3f(f, f + 0.25f, f + 0.5f)}, f * 2.0f, b * kElements + i});
            native->points.push_back({Vector3f(-f, f * 0.5f, 1.0f)});
        }
        world.natives.push_back(native);
        MonoObject* object = scripting_object_new(world.klass);
        world.handles.push_back(scripting_gchandle_new(object));
        world.scripts.push_back({object, world.klass, world.cache});
    }
    // The natives go first, as they alone hold data at this point. Their stream fills the
    // behaviours, which are then written out as the script side's own stream.
    WriteEachObject(world.natives, world.nativeData);
    GenerateTypeTree(*world.natives[0], world.nativeData.tree);
    ForEachStored(world.nativeData,
                  [&](size_t i, size_t begin, size_t size) { StreamRead(world.scripts[i], world.nativeData, begin, size); });
    WriteEach(world.scripts, world.scriptData);
    GenerateTypeTree(world.scripts[0], world.scriptData.tree);
    // A mismatch is only printed and the benchmarks still run, so stderr has to be read along with
    // the timings.
    if (world.scriptData.bytes != world.nativeData.bytes)
        fprintf(stderr, "the script and native streams differ\n");
    // Both readers fill emptied fields with what the native object holds.
    ScriptRoot& first = world.scripts[0];
    const SerializeByteArray expected = Written(*world.natives[0]);
    ClearFields(first.object, first.klass);
    SafeRead(first, world.scriptData, 0, world.scriptData.ends[0]);
    if (Written(first) != expected)
        fprintf(stderr, "the tolerant reader did not restore the fields\n");
    // Emptied again, or the streamed reader would be checked against what the tolerant one has
    // just filled in.
    ClearFields(first.object, first.klass);
    StreamRead(first, world.scriptData, 0, world.scriptData.ends[0]);
    if (Written(first) != expected)
        fprintf(stderr, "the streamed reader did not restore the fields\n");
    return world;
}

void BM_ScriptListsStreamedRead(benchmark::State& state)
{
    World& world = GetWorld();
    // Each pass reads into the same behaviours, so their fields already hold lists and arrays of
    // the full length.
    for (auto _ : state)
        ForEachStored(world.scriptData,
                      [&](size_t i, size_t begin, size_t size) { StreamRead(world.scripts[i], world.scriptData, begin, size); });
    // An item is one behaviour, not one list element: 10 iterations count as 10,000 items.
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_ScriptListsStreamedRead)->Unit(benchmark::kMillisecond);

void BM_NativeListsStreamedRead(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
        ForEachStored(world.nativeData,
                      [&](size_t i, size_t begin, size_t size) { StreamRead(*world.natives[i], world.nativeData, begin, size); });
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_NativeListsStreamedRead)->Unit(benchmark::kMillisecond);

void BM_ScriptListsSafeRead(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
        ForEachStored(world.scriptData,
                      [&](size_t i, size_t begin, size_t size) { SafeRead(world.scripts[i], world.scriptData, begin, size); });
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_ScriptListsSafeRead)->Unit(benchmark::kMillisecond);

void BM_NativeListsSafeRead(benchmark::State& state)
{
    World& world = GetWorld();
    // Uses the native side's own bytes and tree, as the script benchmark uses the script side's.
    for (auto _ : state)
        ForEachStored(world.nativeData,
                      [&](size_t i, size_t begin, size_t size) { SafeRead(*world.natives[i], world.nativeData, begin, size); });
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_NativeListsSafeRead)->Unit(benchmark::kMillisecond);
} // namespace
