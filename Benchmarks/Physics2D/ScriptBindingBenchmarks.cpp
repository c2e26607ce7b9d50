// The 2D bindings from a C# loop against the same calls made in C++:
// rigidbody2D.velocity read and written (one read and one write an item),
// and Physics2D.gravity written, each beside its native loop in the same
// run, with two reads of a setting an item as the floor of a C# loop's
// internal calls. The real scripting runtime starts once, with the test scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Benchmarks/Physics2D/Physics2DBenchmarkWorld.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/GameObjectDestruction.h"

namespace
{
constexpr int kCallsPerLoop = 10000;

// The runtime starts once a process; the scripted body is made for each
// benchmark, without gravity, and destroyed when it ends.
struct ScriptedBody
{
    Rigidbody2D* body = nullptr;
    MonoObject* wrapper = nullptr;
    Velka::GameObject* go = nullptr;

    ScriptedBody()
    {
        AddInternalCallRegistration(&RegisterPhysics2DInternalCalls);
        StartPhysics2DBenchmarkWorld();
        if (!MonoTestRuntime::Start())
        {
            fprintf(stderr, "the scripting runtime did not start\n");
            abort();
        }
        GetPhysics2DSettings().SetGravity(Vector2f(0, 0));
        go = CreateGameObject("Scripted", "Transform", nullptr);
        body = AddBenchmarkComponent<Rigidbody2D>(*go);
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Rigidbody2D");
        if (body == nullptr || body->GetBody() == nullptr || klass == nullptr)
        {
            fprintf(stderr, "no scripted 2D rigidbody\n");
            abort();
        }
        wrapper = Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), body);
    }
    ~ScriptedBody() { DestroyObjectHighLevel(go); }
    ScriptedBody(const ScriptedBody&) = delete;
    ScriptedBody& operator=(const ScriptedBody&) = delete;
};

void CallLoop(benchmark::State& state, const char* method, void** arguments)
{
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoTestRuntime::CallStatic("Physics2DProbe", method, arguments, &exception);
        if (exception != nullptr)
            state.SkipWithError("the loop threw");
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_Rigidbody2DVelocity_CSharpLoop(benchmark::State& state)
{
    const ScriptedBody scripted;
    int count = kCallsPerLoop;
    void* arguments[] = {scripted.wrapper, &count};
    CallLoop(state, "VelocityLoop", arguments);
}
BENCHMARK(BM_Rigidbody2DVelocity_CSharpLoop);

void BM_Rigidbody2DVelocity_NativeLoop(benchmark::State& state)
{
    const ScriptedBody scripted;
    Rigidbody2D& body = *scripted.body;
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
        {
            Vector2f v = body.GetVelocity();
            v.x = float(i & 1);
            body.SetVelocity(v);
            benchmark::DoNotOptimize(v);
        }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_Rigidbody2DVelocity_NativeLoop);

// Two reads of a stored setting an item: what the runtime's transitions
// into native code cost a C# loop, whatever the call does.
void BM_Physics2DIterations_CSharpLoop(benchmark::State& state)
{
    const ScriptedBody scripted;
    int count = kCallsPerLoop;
    void* arguments[] = {&count};
    CallLoop(state, "IterationsLoop", arguments);
}
BENCHMARK(BM_Physics2DIterations_CSharpLoop);

void BM_Physics2DGravity_CSharpLoop(benchmark::State& state)
{
    const ScriptedBody scripted;
    int count = kCallsPerLoop;
    void* arguments[] = {&count};
    CallLoop(state, "GravityLoop", arguments);
}
BENCHMARK(BM_Physics2DGravity_CSharpLoop);

void BM_Physics2DGravity_NativeLoop(benchmark::State& state)
{
    const ScriptedBody scripted;
    Physics2DSettings& settings = GetPhysics2DSettings();
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
            settings.SetGravity(Vector2f(0, -float(i & 1)));
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_Physics2DGravity_NativeLoop);
} // namespace
