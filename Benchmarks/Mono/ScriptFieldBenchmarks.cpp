// Script fields: reading and writing 10,000 behaviours of the test game's
// Fields.Bench (8 int/float fields, a string and a float[64]) with the
// native-order streamed reader and writer, against a native class with the
// same fields (std::vector<float> for the array) through the same transfer
// in the same run, and against the generic per-field handlers; the same
// without the string (Fields.NumberBench against its native class); the runtime's
// string constructors, each making as many strings as a read; and, apart,
// the one-off cost of building a class's command cache. The test game is
// loaded once, as the player loads it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Mono/Fixtures/ScriptFieldGame.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
constexpr int kBehaviours = 10000;
// Makes 256 bytes of array data per behaviour, far more than its eight four-byte numbers.
constexpr int kSamples = 64;

// An empty type that takes the label's place in the variant without a string.
struct NoLabel
{
};

// Fields.Bench natively, or without its string Fields.NumberBench.
template<bool kLabelled>
struct NativeFields
{
    // These defaults repeat the values MakeBehaviours writes into the script objects. Change both
    // together, or the two sides no longer serialize the same data.
    SInt32 a = 1, b = 2, c = 3, d = 4;
    float e = 5, f = 6, g = 7, h = 8;
    // The attribute lets the empty type take up no room of its own, so the variant without a
    // string does not carry an unused member.
    [[no_unique_address]] std::conditional_t<kLabelled, VelkaStr, NoLabel> label{};
    std::vector<float> samples = std::vector<float>(kSamples, 0.5f);

    NativeFields()
    {
        // Compiled only for the labelled variant, as the empty type cannot be assigned a text.
        if constexpr (kLabelled)
            label = "a behaviour";
    }

    // One function serves both reading and writing; the transfer object decides the direction. The
    // order of the calls fixes the order in the stream, and ReadNatives compares that stream byte
    // for byte with the one the scripts wrote.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a", TransferMetaFlags(0x800));
        transfer.Transfer(b, "b", TransferMetaFlags(0x800));
        transfer.Transfer(c, "c", TransferMetaFlags(0x800));
        transfer.Transfer(d, "d", TransferMetaFlags(0x800));
        transfer.Transfer(e, "e", TransferMetaFlags(0x800));
        transfer.Transfer(f, "f", TransferMetaFlags(0x800));
        transfer.Transfer(g, "g", TransferMetaFlags(0x800));
        transfer.Transfer(h, "h", TransferMetaFlags(0x800));
        if constexpr (kLabelled)
            transfer.Transfer(label, "label", TransferMetaFlags(0x800));
        transfer.Transfer(samples, "samples", TransferMetaFlags(0x800));
    }
};
using NativeBench = NativeFields<true>;
using NativeNumbers = NativeFields<false>;

// Writes straight into the object at the field's offset from its start, without a type check. T
// has to be the field's exact type, since a wider one would overwrite the neighbouring field, and
// the name has to exist in the object's class.
template<class T>
void Set(MonoObject* object, const char* name, T value)
{
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), name);
    *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + scripting_field_get_offset(field)) = value;
}

// The behaviours of one class and native objects of the same fields, with
// streams of their own.
template<class Native>
struct World
{
    MonoClass* klass = nullptr;
    MonoScriptCache* cache = nullptr;
    std::vector<MonoObject*> scripts;
    // One handle per entry of scripts, in the same order. They are not freed, so the behaviours
    // stay alive for the whole run.
    std::vector<uint32_t> handles;
    std::vector<Native> natives = std::vector<Native>(kBehaviours);
    // Script and native streams have separate buffers, so that one can be compared with the other
    // after both were written.
    SerializeByteArray scriptBytes;
    SerializeByteArray nativeBytes;
};

// Makes the behaviours with the native objects' values; the label only where
// the class has one.
template<class Native>
void MakeBehaviours(World<Native>& world, const char* className, bool withLabel)
{
    world.klass = GetMonoManager().GetMonoClass(className, "Fields");
    if (world.klass == nullptr)
        abort();
    // Only the class is filled in here. The cache is not deleted and serves all behaviours of the
    // class.
    world.cache = new MonoScriptCache();
    world.cache->klass = world.klass;
    MonoClassField* samplesField = scripting_class_get_field_from_name(world.klass, "samples");
    MonoClass* floatClass = scripting_type_get_class(scripting_field_get_type(samplesField));
    for (int i = 0; i < kBehaviours; ++i)
    {
        MonoObject* object = scripting_object_new(world.klass);
        // Taken before the string and array below are allocated, as either allocation may start a
        // collection and the vector of bare pointers lies in native memory.
        world.handles.push_back(scripting_gchandle_new(object));
        world.scripts.push_back(object);
        Set<SInt32>(object, "a", 1);
        Set<SInt32>(object, "b", 2);
        Set<SInt32>(object, "c", 3);
        Set<SInt32>(object, "d", 4);
        Set<float>(object, "e", 5);
        Set<float>(object, "f", 6);
        Set<float>(object, "g", 7);
        Set<float>(object, "h", 8);
        if (withLabel)
            Set<MonoString*>(object, "label", scripting_string_new("a behaviour"));
        // Each behaviour gets an array of its own with four-byte elements, as the native objects
        // each own a vector.
        MonoArray* samples = scripting_array_new(floatClass, 4, kSamples);
        for (int s = 0; s < kSamples; ++s)
            *reinterpret_cast<float*>(scripting_array_element_ptr(samples, s, 4)) = 0.5f;
        Set<MonoArray*>(object, "samples", samples);
    }
}

// Starts the test game and builds the labelled behaviours on the first call. A failed start prints
// its reason and aborts, so callers can use the reference without a check.
World<NativeBench>& GetWorld()
{
    static World<NativeBench>* s_World = nullptr;
    if (s_World != nullptr)
        return *s_World;
    static TemporaryFolder s_Folder("velka-script-field-bench");
    std::string error;
    if (!StartScriptFieldGame(s_Folder.Path().string(), &error))
    {
        fprintf(stderr, "%s\n", error.c_str());
        abort();
    }
    s_World = new World<NativeBench>();
    MakeBehaviours(*s_World, "Bench", true);
    return *s_World;
}

// The behaviours without strings.
World<NativeNumbers>& GetNumberWorld()
{
    static World<NativeNumbers>* s_World = nullptr;
    if (s_World != nullptr)
        return *s_World;
    // Called for its effect: it starts the game, which the classes looked up next need. This keeps
    // the number benchmarks working when they are run alone.
    GetWorld();
    s_World = new World<NativeNumbers>();
    MakeBehaviours(*s_World, "NumberBench", false);
    return *s_World;
}

// Runs the given function on a writer that is open over the byte array. The array is cleared
// first, so repeated iterations produce the same stream instead of appending to it; the writing
// has to happen between Open and Close.
template<class Write>
void WriteAll(SerializeByteArray& out, Write write)
{
    out.clear();
    ByteArrayCacheWriter sink(out);
    StreamedBinaryWrite<false> writer;
    CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
    cache.Open(sink);
    write(writer);
    cache.Close();
}

// The mirror of WriteAll: opens the whole array, from 0 to its size, and runs the given function
// on the reader before closing it.
template<class Read>
void ReadAll(const SerializeByteArray& in, Read read)
{
    ByteArrayCacheReader source(in);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.Open(source, 0, in.size());
    read(reader);
    cache.Close();
}

// The generic per-field handlers, with a cache of their own: what the
// direct handlers are measured against in the same run.
struct GenericHandlers
{
    // Flips a switch for the whole process while the object lives. The destructor sets it to on
    // and does not restore an earlier state, so two of these must not overlap: the end of the
    // inner one would switch direct access back on under the outer one.
    GenericHandlers() { SetScriptFieldDirectAccess(false); }
    ~GenericHandlers() { SetScriptFieldDirectAccess(true); }
    // Copying is ruled out because the copy's destructor would turn direct access on too early.
    GenericHandlers(const GenericHandlers&) = delete;
    GenericHandlers& operator=(const GenericHandlers&) = delete;
};

MonoScriptCache* GenericCache()
{
    static MonoScriptCache* s_Cache = [] {
        MonoScriptCache* cache = new MonoScriptCache();
        // The world is fetched before direct access is switched off, so its set-up runs in the
        // normal mode.
        cache->klass = GetWorld().klass;
        // Covers the building of the commands below, so that this cache gets the generic handlers;
        // direct access is on again once the initialiser returns.
        GenericHandlers generic;
        uint8_t reported = 0;
        FindSerializationCommands(cache, {1, 0}, reported);
        return cache;
    }();
    return s_Cache;
}

// Each iteration writes all 10,000 behaviours into one stream through the cache it is given; that
// cache is what separates the direct run from the generic one. Opening and closing the writer is
// timed too, once per iteration.
template<class Native>
void WriteScripts(benchmark::State& state, World<Native>& world, MonoScriptCache* cache)
{
    for (auto _ : state)
    {
        WriteAll(world.scriptBytes, [&](StreamedBinaryWrite<false>& writer) {
            for (MonoObject* object : world.scripts)
                TransferScriptingFields(writer, object, world.klass, cache);
        });
        benchmark::DoNotOptimize(world.scriptBytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

template<class Native>
void WriteNatives(benchmark::State& state, World<Native>& world)
{
    for (auto _ : state)
    {
        WriteAll(world.nativeBytes, [&](StreamedBinaryWrite<false>& writer) {
            for (Native& native : world.natives)
                native.Transfer(writer);
        });
        benchmark::DoNotOptimize(world.nativeBytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

template<class Native>
void ReadScripts(benchmark::State& state, World<Native>& world, MonoScriptCache* cache)
{
    // Writes the stream to be read, outside the timing and with the same cache, so the benchmark
    // does not depend on a write benchmark having run before.
    WriteAll(world.scriptBytes, [&](StreamedBinaryWrite<false>& writer) {
        for (MonoObject* object : world.scripts)
            TransferScriptingFields(writer, object, world.klass, cache);
    });
    for (auto _ : state)
        ReadAll(world.scriptBytes, [&](StreamedBinaryRead<false>& reader) {
            // Objects are read in the order they were written, so each gets its own values back
            // and the next iteration starts from the same state.
            for (MonoObject* object : world.scripts)
                TransferScriptingFields(reader, object, world.klass, cache);
        });
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

// With compareWithScripts, says so where the native stream is not the one
// the behaviours wrote last.
template<class Native>
void ReadNatives(benchmark::State& state, World<Native>& world, bool compareWithScripts)
{
    WriteAll(world.nativeBytes, [&](StreamedBinaryWrite<false>& writer) {
        for (Native& native : world.natives)
            native.Transfer(writer);
    });
    // An empty script stream means no script benchmark ran before, as under a filter, and there is
    // nothing to compare. A difference is only printed; the timing goes on.
    if (compareWithScripts && world.nativeBytes != world.scriptBytes && !world.scriptBytes.empty())
        fprintf(stderr, "the script and native streams differ\n");
    for (auto _ : state)
        ReadAll(world.nativeBytes, [&](StreamedBinaryRead<false>& reader) {
            for (Native& native : world.natives)
                native.Transfer(reader);
        });
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

void BM_ScriptFieldsWrite(benchmark::State& state) { WriteScripts(state, GetWorld(), GetWorld().cache); }
BENCHMARK(BM_ScriptFieldsWrite)->Unit(benchmark::kMillisecond);

void BM_ScriptFieldsWriteGeneric(benchmark::State& state)
{
    // The cache has to come before the guard. On its first call GenericCache uses a guard of its
    // own, whose end switches direct access on; in the other order the timed loop would run with
    // it on.
    MonoScriptCache* cache = GenericCache();
    GenericHandlers generic;
    WriteScripts(state, GetWorld(), cache);
}
BENCHMARK(BM_ScriptFieldsWriteGeneric)->Unit(benchmark::kMillisecond);

void BM_NativeFieldsWrite(benchmark::State& state) { WriteNatives(state, GetWorld()); }
BENCHMARK(BM_NativeFieldsWrite)->Unit(benchmark::kMillisecond);

void BM_ScriptFieldsRead(benchmark::State& state) { ReadScripts(state, GetWorld(), GetWorld().cache); }
BENCHMARK(BM_ScriptFieldsRead)->Unit(benchmark::kMillisecond);

void BM_ScriptFieldsReadGeneric(benchmark::State& state)
{
    MonoScriptCache* cache = GenericCache();
    GenericHandlers generic;
    ReadScripts(state, GetWorld(), cache);
}
BENCHMARK(BM_ScriptFieldsReadGeneric)->Unit(benchmark::kMillisecond);

// Compares with the stream the last labelled script benchmark left behind, which in the order of
// registration is the generic read.
void BM_NativeFieldsRead(benchmark::State& state) { ReadNatives(state, GetWorld(), true); }
BENCHMARK(BM_NativeFieldsRead)->Unit(benchmark::kMillisecond);

// The behaviours without strings: what the other fields cost apart.
void BM_ScriptNumberFieldsWrite(benchmark::State& state) { WriteScripts(state, GetNumberWorld(), GetNumberWorld().cache); }
BENCHMARK(BM_ScriptNumberFieldsWrite)->Unit(benchmark::kMillisecond);

void BM_NativeNumberFieldsWrite(benchmark::State& state) { WriteNatives(state, GetNumberWorld()); }
BENCHMARK(BM_NativeNumberFieldsWrite)->Unit(benchmark::kMillisecond);

void BM_ScriptNumberFieldsRead(benchmark::State& state) { ReadScripts(state, GetNumberWorld(), GetNumberWorld().cache); }
BENCHMARK(BM_ScriptNumberFieldsRead)->Unit(benchmark::kMillisecond);

// Passes false, so the two number streams are not compared.
void BM_NativeNumberFieldsRead(benchmark::State& state) { ReadNatives(state, GetNumberWorld(), false); }
BENCHMARK(BM_NativeNumberFieldsRead)->Unit(benchmark::kMillisecond);

// The runtime's string constructors, each making the label of every
// behaviour and storing it as a field read does: what a read of a string
// field can use.
template<class Make>
void NewLabels(benchmark::State& state, Make make)
{
    World<NativeBench>& world = GetWorld();
    MonoClassField* label = scripting_class_get_field_from_name(world.klass, "label");
    const int offset = scripting_field_get_offset(label);
    const char text[] = "a behaviour";
    // Leaves out the terminating zero: the array has 12 bytes, the text 11 characters.
    const int length = int(sizeof(text) - 1);
    // Looked up by name at run time, so a runtime without the function still runs the benchmark
    // and merely reports no collections.
    const auto collections = reinterpret_cast<int (*)(int)>(FindMonoRuntimeSymbol("mono_gc_collection_count"));
    const int before = collections != nullptr ? collections(0) : 0;
    // Each store replaces the label made in the previous pass, so an iteration turns up to 10,000
    // strings into garbage. The write barrier call tells the collector about the new reference,
    // which a plain pointer write would not do.
    for (auto _ : state)
        for (MonoObject* object : world.scripts)
            monoapi::mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(object) + offset,
                                                    reinterpret_cast<MonoObject*>(make(text, length)));
    state.SetItemsProcessed(state.iterations() * kBehaviours);
    // Averaged over the iterations: 20 collections in 100 iterations show as 0.2.
    if (collections != nullptr)
        state.counters["collections"] = benchmark::Counter(double(collections(0) - before), benchmark::Counter::kAvgIterations);
}

void BM_StringNewLen(benchmark::State& state)
{
    // This constructor takes UTF-8 bytes and a length, so the runtime's decoding is part of the
    // time.
    NewLabels(state, [](const char* text, int length) {
        return monoapi::mono_string_new_len(monoapi::mono_domain_get(), text, uint32_t(length));
    });
}
BENCHMARK(BM_StringNewLen)->Unit(benchmark::kMillisecond);

void BM_StringNewUtf16(benchmark::State& state)
{
    NewLabels(state, [](const char* text, int length) {
        // Holds at most 64 units, which the 11 characters of the label fit. Widening byte by byte
        // is right for ASCII only: 'a' is 0x61 in both encodings, but a multi-byte character would
        // come out as several wrong units.
        char16_t units[64];
        for (int i = 0; i < length; ++i)
            units[i] = char16_t(static_cast<unsigned char>(text[i]));
        return monoapi::mono_string_new_utf16(monoapi::mono_domain_get(), units, length);
    });
}
BENCHMARK(BM_StringNewUtf16)->Unit(benchmark::kMillisecond);

using NewStringOfSize = MonoString* (*)(MonoDomain*, int32_t);

void BM_StringNewSize(benchmark::State& state)
{
    // Makes sure the runtime is loaded before the symbol is looked up, since the static below
    // keeps whatever the first lookup returns.
    GetWorld();
    static const auto newSize = reinterpret_cast<NewStringOfSize>(FindMonoRuntimeSymbol("mono_string_new_size"));
    if (newSize == nullptr)
    {
        state.SkipWithError("the runtime has no mono_string_new_size");
        return;
    }
    NewLabels(state, [](const char* text, int length) {
        // The string is created at its final length and its characters are then written in place,
        // which saves the temporary buffer and the copy that the UTF-16 variant needs.
        MonoString* string = newSize(monoapi::mono_domain_get(), length);
        char16_t* units = reinterpret_cast<char16_t*>(reinterpret_cast<char*>(string) + kMonoStringCharsOffset);
        for (int i = 0; i < length; ++i)
            units[i] = char16_t(static_cast<unsigned char>(text[i]));
        return string;
    });
}
BENCHMARK(BM_StringNewSize)->Unit(benchmark::kMillisecond);

// The five cached lists of one class, built and freed.
void BM_BuildCommandCache(benchmark::State& state)
{
    World<NativeBench>& world = GetWorld();
    for (auto _ : state)
    {
        // A new cache for each iteration, so that no lists from the previous pass can be reused;
        // its destruction at the end of the pass is timed as well.
        MonoScriptCache cache;
        cache.klass = world.klass;
        uint8_t reported = 0;
        benchmark::DoNotOptimize(FindSerializationCommands(&cache, {1, 0}, reported));
    }
}
BENCHMARK(BM_BuildCommandCache)->Unit(benchmark::kMicrosecond);
} // namespace
