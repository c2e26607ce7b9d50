// The particle renderer's calls on the real scripting runtime: the size
// and stretch setters repair what would make quads of no sensible size, the
// mesh setter rebuilds the cache, and a script object without its native
// renderer raises. The test runs in a process of its own.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

namespace
{
// No scripting manager maps class IDs here, so wrappers are bound by hand.
MonoObject* Wrap(Object& object, const char* className)
{
    // An object keeps one wrapper, so an existing one is reused. If the class is not found, the
    // failure is recorded and null is returned, which callers have to check where they depend on
    // the wrapper.
    if (MonoObject* cached = object.GetCachedScriptingObject())
        return cached;
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
    EXPECT_NE(klass, nullptr) << className;
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
}

std::string SetScales(MonoObject* renderer, float value)
{
    // Arguments follow Mono's invoke convention: objects are passed as they are, value types by
    // their address. The address of the local is enough because the call finishes before this
    // function returns.
    void* arguments[] = {renderer, &value};
    return MonoTestRuntime::CallStaticString("ParticleRendererProbe", "SetScales", arguments);
}
} // namespace

TEST(ParticleRendererScripts, SettersRepairBadSizesAndTheMeshSetterRebuildsTheCache)
{
    // The string repeats the full name of this test, so the two must be renamed together.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ParticleRendererScripts.SettersRepairBadSizesAndTheMeshSetterRebuildsTheCache");
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    ResetObjectModel();
    StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterParticleSystemModuleClasses});
    InitializeManagerContext();
    SetupParticleSystemModule();
    // The native calls are put on the registration list before the runtime starts, so they are in
    // place by the time the probe's managed code uses them.
    AddInternalCallRegistration(&RegisterParticleSystemInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    Velka::GameObject* go = CreateGameObject("System", "Transform", nullptr);
    VelkaStr error;
    ASSERT_NE(AddComponentWithRequirements(*go, CLASS_ID(ParticleSystem), nullptr, &error), nullptr) << error;
    // The renderer is not added explicitly. It comes with the particle system as one of its
    // required components.
    auto& renderer = *go->QueryComponent<ParticleSystemRenderer>();
    MonoObject* wrapper = Wrap(renderer, "ParticleSystemRenderer");
    ASSERT_NE(wrapper, nullptr);

    // Read back as maxParticleSize, lengthScale, velocityScale, cameraVelocityScale.
    const struct
    {
        float value;
        // One value is written to all four properties, yet their fallbacks differ: NaN and
        // positive infinity give 0.5, 2, 0 and 0. Negative infinity gives zeros like -3 does, so
        // being negative decides before being non-finite.
        const char* seen;
    } cases[] = {
        {0.25f, "0.25|0.25|0.25|0.25"},
        {std::numeric_limits<float>::quiet_NaN(), "0.5|2|0|0"},
        {std::numeric_limits<float>::infinity(), "0.5|2|0|0"},
        {-std::numeric_limits<float>::infinity(), "0|0|0|0"},
        {-3.0f, "0|0|0|0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetScales(wrapper, c.value), c.seen) << c.value;

    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->SetName("Spark");
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t indices[] = {0, 1, 2};
    mesh->SetVertices(vertices, 3);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    void* meshArguments[] = {wrapper, Wrap(*mesh, "Mesh")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ParticleRendererProbe", "SetModeAndMesh", meshArguments), "Mesh|Spark");
    // Nothing but the setter ran between the script call and these native reads, so the setter
    // itself has refreshed the cache. In mesh mode the renderer also has to refuse batching.
    EXPECT_EQ(renderer.GetMeshCount(), 1);
    EXPECT_EQ(renderer.GetCachedMesh(0), mesh);
    EXPECT_FALSE(renderer.AllowsBatching());
    // A null mesh is valid input: the mode stays Mesh and the cache becomes empty, with no stale
    // pointer to the old mesh.
    void* noMesh[] = {wrapper, nullptr};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ParticleRendererProbe", "SetModeAndMesh", noMesh), "Mesh|null");
    EXPECT_EQ(renderer.GetMeshCount(), 0);

    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "ParticleSystemRenderer");
    // The object is created without being connected to a native renderer, unlike those from Wrap.
    // A call on it must surface as a managed exception instead of using a null pointer.
    void* orphan[] = {scripting_object_new(klass)};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ParticleRendererProbe", "CallWithoutNative", orphan), "NullReferenceException");
    FinishNewTestProcess();
}
