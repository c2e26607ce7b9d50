// Camera, renderer and light bindings from a C# loop against the same work
// in C++ on the same objects: Camera.main in a scene of 100 tagged game
// objects (one of them the enabled main camera) against FindMainCamera,
// renderer.sharedMaterial read against the renderer's first material
// resolved, and light.intensity written against Light::SetIntensity. The
// real scripting runtime starts once, with the test scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Benchmarks/Camera/CameraBenchmarkStartUp.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Compares work done through script bindings with the same work done natively. Started builds the
// runtime, the scene and the wrappers once, and each benchmark calls it before its timed loop. A
// C# benchmark enters managed code once per iteration through CallLoop and asks for kCallsPerLoop
// repeats there, which spreads the cost of entering; the native ones repeat as often in C++.
constexpr int kCallsPerLoop = 10000;
constexpr int kTaggedObjects = 100;
constexpr int kOtherTag = 7;

void RegisterBindingBenchmarkClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_Camera();
    RegisterClass_Shader();
    Velka::RegisterClass_Material();
}
// Handed over during static initialisation, ahead of the scene start in Started.
const bool kListed = AddCameraBenchmarkClasses(&RegisterBindingBenchmarkClasses);

// Ends the process, since timings over a half-built scene would mean nothing. Being noreturn, it
// lets callers use a pointer straight after the null check.
[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

MonoObject* WrapperOf(Object& object, const char* className)
{
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
    if (klass == nullptr)
        Fail(className);
    return Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object);
}

// The cast is unchecked, so classID must name T or a class derived from it, as with Renderer and
// CLASS_ID(MeshRenderer).
template<class T>
T* AddComponentOfClass(Velka::GameObject& go, int classID)
{
    VelkaStr error;
    T* component = static_cast<T*>(AddComponentWithRequirements(go, classID, nullptr, &error));
    if (component == nullptr)
        Fail(error.c_str());
    return component;
}

struct World
{
    Camera* main = nullptr;
    Renderer* renderer = nullptr;
    Light* light = nullptr;
    MonoObject* rendererWrapper = nullptr;
    MonoObject* lightWrapper = nullptr;
};

const World& Started()
{
    // Declared before s_World so that it exists when the initialiser below passes its address on,
    // and static so that the address stays valid after Started returns.
    static RecordingGfxDevice s_Device;
    static const World s_World = [] {
        (void)kListed;
        SetGfxDevice(&s_Device);
        StartCameraBenchmarkScene();
        // Added before the runtime starts, so the registration is in place when Start runs.
        AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
        if (!MonoTestRuntime::Start())
            Fail("the scripting runtime did not start");
        World world;
        // 99 tagged objects the search passes over, and the main camera.
        for (int i = 0; i < kTaggedObjects - 1; ++i)
            CreateGameObject("tagged", "Transform", nullptr)->SetTag(kOtherTag);
        // Created after the 99 others, which makes it the last tagged object in the scene.
        Velka::GameObject* cameraObject = CreateGameObject("Main Camera", "Transform", nullptr);
        world.main = AddComponentOfClass<Camera>(*cameraObject, CLASS_ID(Camera));
        cameraObject->SetTag(kMainCameraTag);
        // Connected during set-up so that the wrapper exists before a timed loop reads
        // Camera.main.
        WrapperOf(*world.main, "Camera");
        if (FindMainCamera() != world.main)
            Fail("the main camera is not found");

        Velka::GameObject* rendererObject = CreateGameObject("renderer", "Transform", nullptr);
        world.renderer = AddComponentOfClass<Renderer>(*rendererObject, CLASS_ID(MeshRenderer));
        auto* material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        material->Reset();
        WrapperOf(*material, "Material");
        // The slot must exist before it is set. It is given the material's instance ID, not a
        // pointer, so a read has to resolve it.
        world.renderer->SetMaterialCount(1);
        world.renderer->SetMaterial(PPtr<Velka::Material>(material->GetInstanceID()), 0);
        world.rendererWrapper = WrapperOf(*world.renderer, "Renderer");

        Velka::GameObject* lightObject = CreateGameObject("light", "Transform", nullptr);
        world.light = AddComponentOfClass<Light>(*lightObject, CLASS_ID(Light));
        world.lightWrapper = WrapperOf(*world.light, "Light");
        return world;
    }();
    return s_World;
}

// Returns the last int a call gave back, or 0 if none did. The managed method returns it boxed, so
// it is unboxed before it is read.
int CallLoop(benchmark::State& state, const char* method, void** arguments)
{
    int found = 0;
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* result = MonoTestRuntime::CallStatic("RendererSlotProbe", method, arguments, &exception);
        if (exception != nullptr)
            state.SkipWithError("the loop threw");
        else if (result != nullptr)
            found = *static_cast<int*>(monoapi::mono_object_unbox(result));
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
    return found;
}

void BM_CameraMain_CSharpLoop(benchmark::State& state)
{
    Started();
    int count = kCallsPerLoop;
    // The runtime takes value types by address and object references as they are, so count goes in
    // as &count and must outlive the calls.
    void* arguments[] = {&count};
    // The script's own count must match the number of calls asked for; otherwise the benchmark is
    // reported as an error instead of a time.
    if (CallLoop(state, "MainCameraLoop", arguments) != kCallsPerLoop)
        state.SkipWithError("the script did not find the main camera");
}
BENCHMARK(BM_CameraMain_CSharpLoop);

void BM_CameraMain_NativeLoop(benchmark::State& state)
{
    Started();
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
            benchmark::DoNotOptimize(FindMainCamera());
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_CameraMain_NativeLoop);

void BM_RendererSharedMaterial_CSharpLoop(benchmark::State& state)
{
    const World& world = Started();
    int count = kCallsPerLoop;
    void* arguments[] = {world.rendererWrapper, &count};
    if (CallLoop(state, "SharedMaterialLoop", arguments) != kCallsPerLoop)
        state.SkipWithError("the script did not read the material");
}
BENCHMARK(BM_RendererSharedMaterial_CSharpLoop);

void BM_RendererSharedMaterial_NativeLoop(benchmark::State& state)
{
    Renderer& renderer = *Started().renderer;
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
        {
            // The count check keeps slot 0 from being read on a renderer without materials; the
            // cast resolves the stored reference to a pointer.
            Velka::Material* material = renderer.GetMaterialCount() > 0 ? static_cast<Velka::Material*>(renderer.GetMaterial(0)) : nullptr;
            benchmark::DoNotOptimize(material);
        }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_RendererSharedMaterial_NativeLoop);

void BM_LightIntensity_CSharpLoop(benchmark::State& state)
{
    const World& world = Started();
    int count = kCallsPerLoop;
    void* arguments[] = {world.lightWrapper, &count};
    CallLoop(state, "IntensityLoop", arguments);
}
BENCHMARK(BM_LightIntensity_CSharpLoop);

void BM_LightIntensity_NativeLoop(benchmark::State& state)
{
    Light& light = *Started().light;
    // i & 1 alternates between 0 and 1, and 10,000 is even, so the value differs on each call
    // after the first, even from one iteration to the next. A setter that skipped equal values
    // would still do its work.
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
            light.SetIntensity(float(i & 1));
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_LightIntensity_NativeLoop);
} // namespace
