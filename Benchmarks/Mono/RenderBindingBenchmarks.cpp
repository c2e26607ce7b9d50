// Rendering bindings from a C# loop against the same work in C++ on the same
// objects: Camera.main in a scene of 100 tagged game objects (one of them the
// enabled main camera) against FindMainCamera, renderer.sharedMaterial read
// against the renderer's first material resolved, light.intensity written
// against Light::SetIntensity; mesh.vertices set and read back for 10,000
// vertices against memcpy into and out of the mesh's vertex channel,
// MaterialPropertyBlock.SetFloat by ID against ReplacePropertyFloat, and
// CommandBuffer.DrawMesh recorded against AddDrawMesh. The real scripting
// runtime starts once, with the test scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// One managed call loops this many times, so the cost of entering the runtime is spread over
// 10,000 binding calls.
constexpr int kCallsPerLoop = 10000;
constexpr int kTaggedObjects = 100;
constexpr int kOtherTag = 7;

void RegisterBindingBenchmarkClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_Camera();
    RegisterClass_Mesh();
    RegisterClass_Shader();
    Velka::RegisterClass_Material();
}

// Does not return, so callers may use a pointer straight after their null check.
[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

// Makes a managed object of the named VelkaEngine class and ties it to the native object. A name
// the engine image does not have ends the run.
MonoObject* WrapperOf(Object& object, const char* className)
{
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
    if (klass == nullptr)
        Fail(className);
    return Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object);
}

// The cast is unchecked: T has to be the class of classID or a base of it, as with Renderer for
// CLASS_ID(MeshRenderer). A refused component ends the run with the engine's own error text.
template<class T>
T* AddComponentOfClass(Velka::GameObject& go, int classID)
{
    VelkaStr error;
    T* component = static_cast<T*>(AddComponentWithRequirements(go, classID, nullptr, &error));
    if (component == nullptr)
        Fail(error.c_str());
    return component;
}

// Built once and shared by the benchmarks. The pointers are const only through the struct, so what
// one benchmark writes to the light or the mesh is still there when the next one runs.
struct World
{
    Camera* main = nullptr;
    Renderer* renderer = nullptr;
    Light* light = nullptr;
    MonoObject* rendererWrapper = nullptr;
    MonoObject* lightWrapper = nullptr;
    Mesh* mesh = nullptr;
    MonoObject* meshWrapper = nullptr;
    MonoArray* vertices = nullptr;
    Velka::Material* material = nullptr;
    MonoObject* materialWrapper = nullptr;
};

// At three floats a vertex, one copy of the positions moves 120,000 bytes.
constexpr int kVertexCount = 10000;
// Vertex benchmarks loop less often than the others because one pass already handles 10,000
// vertices; 100 passes make a million vertices per iteration.
constexpr int kVertexLoops = 100;

// Builds everything on the first call and returns the same world afterwards. Benchmarks call it
// before their loop, which keeps the start-up out of the measured time.
const World& Started()
{
    // Declared before the world because the world's initialiser hands its address to SetGfxDevice;
    // as a static it also outlives that initialiser.
    static RecordingGfxDevice s_Device;
    static const World s_World = [] {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        SetGfxDevice(&s_Device);
        StartScene({&RegisterSceneClasses, &RegisterBindingBenchmarkClasses});
        CreateRendererScene();
        AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
        if (!MonoTestRuntime::Start())
            Fail("the scripting runtime did not start");
        World world;
        // 99 tagged objects the search passes over, and the main camera.
        for (int i = 0; i < kTaggedObjects - 1; ++i)
            CreateGameObject("tagged", "Transform", nullptr)->SetTag(kOtherTag);
        Velka::GameObject* cameraObject = CreateGameObject("Main Camera", "Transform", nullptr);
        world.main = AddComponentOfClass<Camera>(*cameraObject, CLASS_ID(Camera));
        cameraObject->SetTag(kMainCameraTag);
        // Gives the camera its managed object before timing starts. The pointer is not kept, as
        // the script loop takes only a count and finds the camera itself.
        WrapperOf(*world.main, "Camera");
        // Checked once here, so that both camera loops are known to time a successful search.
        if (FindMainCamera() != world.main)
            Fail("the main camera is not found");

        Velka::GameObject* rendererObject = CreateGameObject("renderer", "Transform", nullptr);
        world.renderer = AddComponentOfClass<Renderer>(*rendererObject, CLASS_ID(MeshRenderer));
        auto* material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        material->Reset();
        world.material = material;
        world.materialWrapper = WrapperOf(*material, "Material");
        world.renderer->SetMaterialCount(1);
        // The slot is given a reference by instance ID, not a pointer. The count is set to 1 first
        // so that slot 0 exists.
        world.renderer->SetMaterial(PPtr<Velka::Material>(material->GetInstanceID()), 0);
        // The component is a MeshRenderer, but its managed object is made of the class Renderer.
        world.rendererWrapper = WrapperOf(*world.renderer, "Renderer");

        Velka::GameObject* lightObject = CreateGameObject("light", "Transform", nullptr);
        world.light = AddComponentOfClass<Light>(*lightObject, CLASS_ID(Light));
        world.lightWrapper = WrapperOf(*world.light, "Light");

        std::vector<Vector3f> positions(kVertexCount);
        // x is the index and y cycles through 0 to 7, so vertex 10 is (10, 2, 1).
        for (int i = 0; i < kVertexCount; ++i)
            positions[i] = Vector3f(float(i), float(i & 7), 1.0f);
        world.mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        world.mesh->Reset();
        world.mesh->SetVertices(positions.data(), positions.size());
        // A stride of exactly one Vector3f means the positions lie back to back. The native
        // benchmarks depend on it: they copy all positions as one block, which with a wider stride
        // would run over the data between them.
        if (world.mesh->GetStride(kShaderChannelVertex) != sizeof(Vector3f))
            Fail("the mesh's positions are not packed");
        world.meshWrapper = WrapperOf(*world.mesh, "Mesh");
        MonoClass* vector3 = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Vector3");
        world.vertices = scripting_array_new(vector3, int(sizeof(Vector3f)), kVertexCount);
        // Fills the managed array as one block from its first element, which works because the
        // array was made with elements of sizeof(Vector3f) bytes.
        std::memcpy(scripting_array_element_ptr(world.vertices, 0, int(sizeof(Vector3f))), positions.data(),
                    positions.size() * sizeof(Vector3f));
        // World keeps only a bare pointer in native memory, so the handle is what holds the array
        // for the whole run. It is not freed.
        scripting_gchandle_new(reinterpret_cast<MonoObject*>(world.vertices));
        return world;
    }();
    return s_World;
}

// Runs a static method of RendererSlotProbe once per iteration and returns the int it gave back
// last. A method that returns nothing leaves the result at 0, so only callers that expect a count
// should check it.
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
    // Counts binding calls, not iterations, so the rate compares directly with the native loops:
    // 50 iterations report 500,000 items.
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
    return found;
}

void BM_CameraMain_CSharpLoop(benchmark::State& state)
{
    Started();
    int count = kCallsPerLoop;
    void* arguments[] = {&count};
    // The script has to report a hit for each of its calls; 9,999 of 10,000 would already mark the
    // run as failed.
    if (CallLoop(state, "MainCameraLoop", arguments) != kCallsPerLoop)
        state.SkipWithError("the script did not find the main camera");
}
BENCHMARK(BM_CameraMain_CSharpLoop);

void BM_CameraMain_NativeLoop(benchmark::State& state)
{
    Started();
    // DoNotOptimize keeps each result in use; without it the compiler could drop searches whose
    // result nobody reads.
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
    // The wrapper is an object reference and goes in as it is, while the int is a value type and
    // goes in by address, which is how the runtime's invoke call takes its arguments.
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
            // The count is tested on each pass as part of the measured work, and guards slot 0 on
            // a renderer without materials. This renderer has one, so the material is read each
            // time.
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
    // The returned value is ignored here; only an exception marks the run as failed.
    CallLoop(state, "IntensityLoop", arguments);
}
BENCHMARK(BM_LightIntensity_CSharpLoop);

void BM_LightIntensity_NativeLoop(benchmark::State& state)
{
    Light& light = *Started().light;
    // The value alternates between 0 and 1. As 10,000 is even, an iteration ends on 1 and the next
    // begins with 0, so after the first call each one changes the intensity.
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
            light.SetIntensity(float(i & 1));
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_LightIntensity_NativeLoop);

// An item: the 10,000 vertices set and read back.
void BM_MeshVertices_CSharpLoop(benchmark::State& state)
{
    const World& world = Started();
    // Passed to the script as its loop count and used again for the item count below; the two have
    // to agree for the rate to be right.
    int count = kVertexLoops;
    void* arguments[] = {world.meshWrapper, world.vertices, &count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoTestRuntime::CallStatic("RendererSlotProbe", "MeshVerticesLoop", arguments, &exception);
        if (exception != nullptr)
            state.SkipWithError("the loop threw");
    }
    state.SetItemsProcessed(state.iterations() * kVertexLoops);
}
BENCHMARK(BM_MeshVertices_CSharpLoop)->Unit(benchmark::kMicrosecond);

void BM_MeshVertices_NativeMemcpy(benchmark::State& state)
{
    const World& world = Started();
    // Both buffers are allocated before the loop, so the timing holds only the copies. The mesh is
    // left with (1, 2, 3) in each vertex.
    std::vector<Vector3f> in(kVertexCount, Vector3f(1, 2, 3)), out(kVertexCount);
    const size_t bytes = kVertexCount * sizeof(Vector3f);
    for (auto _ : state)
        for (int i = 0; i < kVertexLoops; ++i)
        {
            std::memcpy(world.mesh->GetChannelPointer(kShaderChannelVertex), in.data(), bytes);
            std::memcpy(out.data(), world.mesh->GetChannelPointer(kShaderChannelVertex), bytes);
            // Makes the compiler assume that memory is read here, so it cannot drop or merge
            // copies that repeat the same bytes.
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kVertexLoops);
}
BENCHMARK(BM_MeshVertices_NativeMemcpy)->Unit(benchmark::kMicrosecond);

// The two halves apart: a read makes a new managed array each time.
void RunVertexLoop(benchmark::State& state, const char* method, void** arguments)
{
    // Like CallLoop, but items are counted in vertex passes and the script's return value is not
    // looked at.
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoTestRuntime::CallStatic("RendererSlotProbe", method, arguments, &exception);
        if (exception != nullptr)
            state.SkipWithError("the loop threw");
    }
    state.SetItemsProcessed(state.iterations() * kVertexLoops);
}

void BM_MeshVerticesSet_CSharpLoop(benchmark::State& state)
{
    const World& world = Started();
    int count = kVertexLoops;
    void* arguments[] = {world.meshWrapper, world.vertices, &count};
    RunVertexLoop(state, "MeshVerticesSetLoop", arguments);
}
BENCHMARK(BM_MeshVerticesSet_CSharpLoop)->Unit(benchmark::kMicrosecond);

void BM_MeshVerticesGet_CSharpLoop(benchmark::State& state)
{
    const World& world = Started();
    int count = kVertexLoops;
    // The read needs no input array, so this method takes one argument fewer than the set loop.
    void* arguments[] = {world.meshWrapper, &count};
    RunVertexLoop(state, "MeshVerticesGetLoop", arguments);
}
BENCHMARK(BM_MeshVerticesGet_CSharpLoop)->Unit(benchmark::kMicrosecond);

// Reference of each half: one memcpy of the bytes, in or out.
void BM_MeshVerticesOneWay_NativeMemcpy(benchmark::State& state)
{
    const World& world = Started();
    std::vector<Vector3f> in(kVertexCount, Vector3f(1, 2, 3));
    const size_t bytes = kVertexCount * sizeof(Vector3f);
    for (auto _ : state)
        for (int i = 0; i < kVertexLoops; ++i)
        {
            std::memcpy(world.mesh->GetChannelPointer(kShaderChannelVertex), in.data(), bytes);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kVertexLoops);
}
BENCHMARK(BM_MeshVerticesOneWay_NativeMemcpy)->Unit(benchmark::kMicrosecond);

void BM_PropertyBlockSetFloat_CSharpLoop(benchmark::State& state)
{
    Started();
    // The name is turned into its ID before the timing, so the script loop passes an int and no
    // name lookup is measured.
    int nameID = Corvex::FastPropertyName("_Glow").index;
    int count = kCallsPerLoop;
    void* arguments[] = {&nameID, &count};
    CallLoop(state, "PropertyBlockSetFloatLoop", arguments);
}
BENCHMARK(BM_PropertyBlockSetFloat_CSharpLoop);

void BM_PropertyBlockSetFloat_NativeLoop(benchmark::State& state)
{
    Started();
    const Corvex::FastPropertyName name("_Glow");
    for (auto _ : state)
    {
        // Each iteration starts from an empty block, so the property has to be added once and is
        // then overwritten by the remaining 9,999 calls. Making and destroying the block is timed
        // too, spread over those calls.
        MaterialPropertyBlock block(kMemRenderer);
        for (int i = 0; i < kCallsPerLoop; ++i)
            block.ReplacePropertyFloat(name, float(i & 1));
        // Reads the last value back, which gives the writes a visible use.
        benchmark::DoNotOptimize(block.FindFloat(name));
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_PropertyBlockSetFloat_NativeLoop);

void BM_CommandBufferDrawMesh_CSharpLoop(benchmark::State& state)
{
    const World& world = Started();
    int count = kCallsPerLoop;
    void* arguments[] = {world.meshWrapper, world.materialWrapper, &count};
    CallLoop(state, "CommandBufferDrawMeshLoop", arguments);
}
BENCHMARK(BM_CommandBufferDrawMesh_CSharpLoop);

void BM_CommandBufferDrawMesh_NativeLoop(benchmark::State& state)
{
    const World& world = Started();
    for (auto _ : state)
    {
        // A new buffer for each iteration keeps recorded commands from piling up across
        // iterations. It is released inside the loop, so its creation and clean-up are part of the
        // time; the commands are recorded but not executed here.
        RenderingCommandBuffer* buffer = VELKA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        for (int i = 0; i < kCallsPerLoop; ++i)
            buffer->AddDrawMesh(Matrix4x4f::identity, world.mesh, world.material, 0, -1, nullptr);
        buffer->Release();
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_CommandBufferDrawMesh_NativeLoop);
} // namespace
