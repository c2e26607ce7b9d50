// VelkaEngine.Projector on the real runtime: every property a script sets
// is stored as given (no consistency check, the registration's queue kept)
// and reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Effects/Projector.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace projectorbindingstest
{
// An object that already has a wrapper gets that same one back, so repeated calls do not bind a
// second. If the class is not found, the failure is recorded and null is returned instead of
// creating an object of a null class.
MonoObject* WrapperOf(Object& object, const char* className)
{
    if (MonoObject* cached = object.GetCachedScriptingObject())
        return cached;
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
    EXPECT_NE(klass, nullptr) << className;
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
}
} // namespace projectorbindingstest

TEST(ProjectorBindings, ScriptSettersStoreValuesAsGiven)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ProjectorBindings.ScriptSettersStoreValuesAsGiven");
    using namespace projectorbindingstest;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    StartScene(
        {&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &Velka::RegisterClass_Material, &RegisterClass_Projector});
    ASSERT_TRUE(MonoTestRuntime::Start());

    Velka::GameObject* go = CreateGameObject("slide", "Transform", nullptr);
    VelkaStr error;
    auto* projector = static_cast<Projector*>(AddComponentWithRequirements(*go, CLASS_ID(Projector), nullptr, &error));
    ASSERT_NE(projector, nullptr) << error;
    // Fixes the starting value, so that the same check after the script has run shows that the
    // setters left the queue alone.
    ASSERT_EQ(projector->GetRegisteredQueue(), 2501);
    Velka::Material* material = Velka::Material::CreateMaterialFromString("Shader \"Test/Slide\" { SubShader { Pass { } } }", 0);
    ASSERT_NE(material, nullptr);
    material->SetName("Slide");
    WrapperOf(*material, "Material");
    void* arguments[] = {WrapperOf(*projector, "Projector"), WrapperOf(*material, "Material")};
    // The mask 48 is 16 + 32, so bits 4 and 5 are set. The last field is the name given to the
    // material above, read back through the projector.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ProjectorProbe", "SetAll", arguments), "5|5|True|2|True|0|48|Slide");
    EXPECT_EQ(projector->GetFarClipPlane(), 5.0f) << "no consistency check";
    // NaN is unequal even to itself, so an equality check could not confirm that it was stored.
    EXPECT_TRUE(std::isnan(projector->GetFieldOfView()));
    EXPECT_EQ(projector->GetIgnoreLayers(), 48u);
    // Compares instance IDs, so another material that merely has the same name would not pass.
    EXPECT_EQ(projector->GetMaterial().GetInstanceID(), material->GetInstanceID());
    EXPECT_EQ(projector->GetRegisteredQueue(), 2501) << "the queue stays until re-enabled";
    Projector::Data data;
    // The setter accepts the NaN and keeps it; it is BuildData that turns it down, by returning
    // false.
    EXPECT_FALSE(projector->BuildData(data)) << "a NaN field of view builds no frustum";
    FinishNewTestProcess();
}
