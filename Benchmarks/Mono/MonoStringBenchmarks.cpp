/*
 * Times both directions of string conversion between the engine and the scripting runtime on one
 * 32-character ASCII text, next to the bare runtime calls that do the same work. Benchmarks that
 * touch the runtime first call Ascii32, whose static initialiser starts it on first use, so the
 * start-up falls outside the timed loops. The engine string copy needs no runtime and can run
 * before it is started.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "Benchmarks/Mono/MonoBenchmarkGame.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
constexpr const char* kAscii32 = "0123456789abcdefghijklmnopqrstuv";
// The engine copy passes 32 as a literal length, so a text of another length would no longer match
// what the other benchmarks convert.
static_assert(std::char_traits<char>::length(kAscii32) == 32);

// The runtime starts once; its string stays reachable through a handle.
MonoString* Ascii32()
{
    static MonoString* s_String = [] {
        // Static, so that the folder object outlives this initialiser while the runtime started
        // from it is in use.
        static TemporaryFolder folder("velka-mono-bench");
        const std::string data = folder.PathOf("Data");
        StartMonoBenchmarkRuntime(data, {"velka-mono-benchmarks"}, false);
        MonoString* string = scripting_string_new(kAscii32);
        scripting_gchandle_new(reinterpret_cast<MonoObject*>(string));
        return string;
    }();
    return s_String;
}

void BM_CppStringFor_Ascii32(benchmark::State& state)
{
    MonoString* string = Ascii32();
    for (auto _ : state)
    {
        VelkaStr text = scripting_cpp_string_for(string);
        benchmark::DoNotOptimize(text.data());
    }
}

// Reference: the runtime's conversion and release.
void BM_Runtime_StringToUTF8AndFree_Ascii32(benchmark::State& state)
{
    MonoString* string = Ascii32();
    for (auto _ : state)
    {
        char* text = monoapi::mono_string_to_utf8(string);
        benchmark::DoNotOptimize(text);
        monoapi::mono_free(text);
    }
}

// The floor under the conversion: making the 32-byte engine string alone.
void BM_EngineStringCopy_Ascii32(benchmark::State& state)
{
    for (auto _ : state)
    {
        VelkaStr text(kAscii32, 32);
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_StringNew_Ascii32(benchmark::State& state)
{
    // Called only to have the runtime running; the string is not used.
    Ascii32();
    for (auto _ : state)
        benchmark::DoNotOptimize(scripting_string_new(kAscii32));
}

// Reference: the runtime's call that scripting_string_new wraps.
void BM_Runtime_StringNewWrapper_Ascii32(benchmark::State& state)
{
    Ascii32();
    for (auto _ : state)
        benchmark::DoNotOptimize(monoapi::mono_string_new_wrapper(kAscii32));
}
}

// Nine repetitions, reported only as aggregates such as mean and median.
BENCHMARK(BM_EngineStringCopy_Ascii32)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_CppStringFor_Ascii32)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Runtime_StringToUTF8AndFree_Ascii32)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_StringNew_Ascii32)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Runtime_StringNewWrapper_Ascii32)->Repetitions(9)->ReportAggregatesOnly(true);
