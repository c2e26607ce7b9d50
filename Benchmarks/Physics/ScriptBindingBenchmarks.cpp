// The 3D bindings from a C# loop against the same calls made in C++:
// Physics.Raycast straight down onto a field of 1,000 static boxes beside
// the engine query the binding makes, and rigidbody.velocity read and
// written (one read and one write an item) beside the component's own
// getter and setter. The real scripting runtime starts once, with the test
// scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/Physics/PhysicsBenchmarkWorld.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQueries.h"

namespace
{
constexpr int kCallsPerLoop = 10000;
constexpr int kBoxGrid = 10; // 10 x 10 x 10 boxes, 3 apart
constexpr float kBoxSpacing = 3.0f;

// The runtime starts once a process; the boxes and the scripted rigidbody
// are made for each benchmark in the engine's world and taken down with it.
struct ScriptedWorld
{
    Rigidbody* body = nullptr;
    MonoObject* wrapper = nullptr;
    Velka::GameObject* go = nullptr;
    std::vector<physx::PxRigidStatic*> boxes;

    ScriptedWorld()
    {
        AddInternalCallRegistration(&RegisterPhysicsInternalCalls);
        GetPhysicsBenchmarkWorld();
        if (!MonoTestRuntime::Start())
        {
            fprintf(stderr, "the scripting runtime did not start\n");
            abort();
        }
        physx::PxPhysics& physics = *GetPhysicsSDK();
        physx::PxScene& scene = *GetMainPhysicsScene();
        for (int i = 0; i < kBoxGrid; ++i)
            for (int j = 0; j < kBoxGrid; ++j)
                for (int k = 0; k < kBoxGrid; ++k)
                {
                    const physx::PxVec3 c(float(i) * kBoxSpacing, float(j) * kBoxSpacing, float(k) * kBoxSpacing);
                    physx::PxRigidStatic* actor = physics.createRigidStatic(physx::PxTransform(c));
                    actor->createShape(physx::PxBoxGeometry(physx::PxVec3(0.5f, 0.5f, 0.5f)), *GetDefaultSDKMaterial());
                    scene.addActor(*actor);
                    boxes.push_back(actor);
                }
        go = CreateGameObject("Scripted", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(Vector3f(-100, 0, 0));
        VelkaStr error;
        body = static_cast<Rigidbody*>(AddComponentWithRequirements(*go, CLASS_ID(Rigidbody), nullptr, &error));
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Rigidbody");
        if (body == nullptr || body->GetActor() == nullptr || klass == nullptr)
        {
            fprintf(stderr, "no scripted rigidbody\n");
            abort();
        }
        body->SetUseGravity(false);
        wrapper = Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), body);
    }
    ~ScriptedWorld()
    {
        DestroyObjectHighLevel(go);
        for (physx::PxRigidStatic* actor : boxes)
            actor->release();
    }
    ScriptedWorld(const ScriptedWorld&) = delete;
    ScriptedWorld& operator=(const ScriptedWorld&) = delete;
};

void CallLoop(benchmark::State& state, const char* method, void** arguments)
{
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoTestRuntime::CallStatic("PhysicsBenchmarkProbe", method, arguments, &exception);
        if (exception != nullptr)
            state.SkipWithError("the loop threw");
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_PhysicsRaycast_CSharpLoop(benchmark::State& state)
{
    const ScriptedWorld scripted;
    int count = kCallsPerLoop;
    void* arguments[] = {&count};
    CallLoop(state, "RaycastLoop", arguments);
}
BENCHMARK(BM_PhysicsRaycast_CSharpLoop);

// The rays of the C# loop, through the query the binding makes.
void BM_PhysicsRaycast_NativeLoop(benchmark::State& state)
{
    const ScriptedWorld scripted;
    PhysicsQueries& queries = GetPhysicsQueries();
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
        {
            const Vector3f origin(float(i % 10) * kBoxSpacing, 40.0f, float((i / 10) % 10) * kBoxSpacing);
            RaycastHit hit;
            hits += queries.Raycast(Ray(origin, Vector3f(0, -1, 0)), 100.0f, hit, 0xFFFFFFFFu, 0) ? 1 : 0;
        }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_PhysicsRaycast_NativeLoop);

void BM_RigidbodyVelocity_CSharpLoop(benchmark::State& state)
{
    const ScriptedWorld scripted;
    int count = kCallsPerLoop;
    void* arguments[] = {scripted.wrapper, &count};
    CallLoop(state, "VelocityLoop", arguments);
}
BENCHMARK(BM_RigidbodyVelocity_CSharpLoop);

void BM_RigidbodyVelocity_NativeLoop(benchmark::State& state)
{
    const ScriptedWorld scripted;
    Rigidbody& body = *scripted.body;
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
        {
            Vector3f v = body.GetVelocity();
            v.x = float(i & 1);
            body.SetVelocity(v);
            benchmark::DoNotOptimize(v);
        }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_RigidbodyVelocity_NativeLoop);
} // namespace
