// VelkaEngine.GeometryUtility and the occlusion components on the real
// runtime: six planes are written only into an array that holds them, the
// bounds test reads every plane given, and the components' fields reach
// the engine. The test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"

namespace
{
// The occlusion components are created by class ID, so their classes are registered along with the
// lighting ones.
void RegisterGeometryBindingClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_OcclusionArea();
    RegisterClass_OcclusionPortal();
}

class GeometryBindingsTest : public LightingTest
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterGeometryBindingClasses);
        CreateRendererScene();
    }
    // The class name serves as the game object's name and as the managed class to wrap, so it has
    // to name the same component as T. Tests fetch the wrapper later from the component itself.
    template<class T>
    static T* NewComponent(const char* className)
    {
        Velka::GameObject* go = CreateGameObject(className, "Transform", nullptr);
        VelkaStr error;
        auto* component = static_cast<T*>(AddComponentWithRequirements(*go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(component, nullptr) << error.c_str();
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
        EXPECT_NE(klass, nullptr);
        Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), component);
        return component;
    }
};
} // namespace

TEST_F(GeometryBindingsTest, PlanesAreWrittenOnlyIntoArraysThatHoldThemAndBoundsTestEveryPlaneGiven)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GeometryBindingsTest.PlanesAreWrittenOnlyIntoArraysThatHoldThemAndBoundsTestEveryPlaneGiven");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    // Each plane is a normal and a distance, made from the matrix's last row plus or minus one of
    // the others. For the identity the first is (0 0 0 1) + (1 0 0 0) = 1 0 0 1, which keeps
    // points with x >= -1.
    const char* const kIdentityPlanes = "1 0 0 1|-1 0 0 1|0 1 0 1|0 -1 0 1|0 0 1 1|0 0 -1 1";
    const struct
    {
        int length;
        std::string answer;
    } extracts[] = {
        {6, kIdentityPlanes},
        // The seventh plane is the caller's and stays as it was.
        {7, std::string(kIdentityPlanes) + "|0 0 0 42"},
        {5, "ArgumentException: The planes array must hold at least 6 planes."},
        {0, "ArgumentException: The planes array must hold at least 6 planes."},
        {-1, "ArgumentException: The planes array must hold at least 6 planes."},
    };
    // Arrays that are too short raise an exception instead of being partly filled, while a longer
    // one has only its first six planes written.
    for (const auto& row : extracts)
    {
        int length = row.length;
        void* arguments[] = {&length};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("GeometryProbe", "Extract", arguments), row.answer) << row.length;
    }

    // Left of the frustum only the left plane rejects the box.
    const struct
    {
        float x;
        int planes;
        const char* answer;
    } tests[] = {{0, 6, "True"}, {1.4f, 6, "True"}, {-5, 6, "False"}, {5, 6, "False"}, {-5, 1, "False"}, {5, 1, "True"}, {5, 0, "True"}};
    // At 1.4 the box's centre is past the right plane at x = 1, but the box still reaches inside.
    // With one plane only the left side is tested, so -5 fails and 5 passes. With no planes
    // nothing can reject the box, so the answer is True.
    for (const auto& row : tests)
    {
        float x = row.x;
        int planes = row.planes;
        void* arguments[] = {&x, &planes};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("GeometryProbe", "Test", arguments), row.answer) << row.x << " " << row.planes;
    }
    FinishNewTestProcess();
}

TEST_F(GeometryBindingsTest, ScriptsSetOcclusionAreasAndOpenPortals)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GeometryBindingsTest.ScriptsSetOcclusionAreasAndOpenPortals");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    auto* area = NewComponent<OcclusionArea>("OcclusionArea");
    auto* portal = NewComponent<OcclusionPortal>("OcclusionPortal");

    float x = 1.5f;
    void* areaArguments[] = {area->GetCachedScriptingObject(), &x};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("GeometryProbe", "Area", areaArguments), "1.5 3");
    // The three components differ, so a swapped or dropped one would show up in either field.
    EXPECT_EQ(area->GetCenter(), Vector3f(1.5f, 2, 3));
    EXPECT_EQ(area->GetSize(), Vector3f(1.5f, 2, 3));

    // Both values are set, so at least one of them differs from the state the portal started in.
    for (bool open : {false, true})
    {
        void* arguments[] = {portal->GetCachedScriptingObject(), &open};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("GeometryProbe", "Portal", arguments), open ? "True" : "False");
        EXPECT_EQ(portal->GetOpen(), open);
    }

    // The wrapper is fetched while the area still exists, because the component cannot be asked
    // for it after its game object is destroyed.
    MonoObject* areaWrapper = area->GetCachedScriptingObject();
    DestroyObjectHighLevel(area->GetGameObjectPtr(), true);
    void* destroyed[] = {areaWrapper, &x};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("GeometryProbe", "Area", destroyed), "NullReferenceException");
    FinishNewTestProcess();
}
