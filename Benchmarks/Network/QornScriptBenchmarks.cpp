// 100,000 reliable 100-byte messages between two loopback hosts sent with
// NetworkTransport.SendWrapper and taken with NetworkTransport.Receive from
// a C# loop, against the same loop calling the native host operations, in
// the same run. Both step the hosts on the benchmark thread with a driven
// clock, so the difference is the script API's.
#include <benchmark/benchmark.h>

#include "Benchmarks/Network/QornLoopbackPair.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Network/Qorn/Module/QornModule.h"

#include <cstdio>
#include <cstdlib>

namespace qorn
{
namespace
{
constexpr uint32_t kMessages = 100000;
LoopbackPair* g_Pair = nullptr;

void StepFromScript() { g_Pair->Step(); }

bool StartScripts()
{
    static const bool started = [] {
        if (!MonoTestRuntime::Start())
            return false;
        RegisterQornInternalCalls();
        RegisterInternalCall("VelkaTests.QornBenchProbe::Step", &StepFromScript);
        return true;
    }();
    return started;
}

void BM_QornScriptSendReceive(benchmark::State& state)
{
    if (!StartScripts())
    {
        state.SkipWithError("no scripting runtime");
        return;
    }
    LoopbackPair pair(QosReliable);
    g_Pair = &pair;
    int host = pair.a, connection = pair.connection, count = static_cast<int>(kMessages);
    void* arguments[] = {&host, &connection, &count};
    int64_t delivered = 0;
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* received = MonoTestRuntime::CallStatic("QornBenchProbe", "Transfer", arguments, &exception);
        if (received == nullptr || exception != nullptr)
        {
            state.SkipWithError("QornBenchProbe.Transfer failed");
            break;
        }
        delivered += *static_cast<int32_t*>(monoapi::mono_object_unbox(received));
    }
    g_Pair = nullptr;
    state.counters["delivered"] = static_cast<double>(delivered) / static_cast<double>(state.iterations());
}

void BM_QornNativeSendReceive(benchmark::State& state)
{
    LoopbackPair pair(QosReliable);
    uint64_t bytes = 0;
    for (auto _ : state)
        bytes += pair.Transfer(kMessages);
    state.counters["delivered"] = static_cast<double>(bytes) / kPayload / static_cast<double>(state.iterations());
}

BENCHMARK(BM_QornScriptSendReceive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QornNativeSendReceive)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
} // namespace qorn
