// VelkaEngine.Skybox and VelkaEngine.GL::ClearWithSkybox on the real
// runtime: the material a script sets and reads back, null falling back to
// the scene's sky for the camera, and the clear that draws the camera's sky
// on the recording device, depth and stencil cleared only when asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/Effects/SkyboxMeshes.h"
#include "Runtime/Camera/Skybox.h"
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
#include "TestSupport/LogCapture.h"

namespace skyboxbindingstest
{
// The hook reads this on each call, so the test changes the scene's sky by assigning here, without
// installing the hooks again.
Velka::Material* g_SceneSky = nullptr;
Velka::Material* SceneSky(Camera&) { return g_SceneSky; }

// No scripting manager maps class IDs here, so wrappers are bound by hand.
MonoObject* WrapperOf(Object& object, const char* className)
{
    // An object keeps the wrapper it was first given. Asking twice for the same object therefore
    // returns the same managed object instead of connecting a second one.
    if (MonoObject* cached = object.GetCachedScriptingObject())
        return cached;
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
    EXPECT_NE(klass, nullptr) << className;
    // EXPECT_NE doesn't end the function, so a class that wasn't found has to be handled here too;
    // the caller then gets null.
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
}

Velka::Material* Sky(const char* name)
{
    Velka::Material* material = Velka::Material::CreateMaterialFromString("Shader \"Test/Sky\" { SubShader { Pass { } } }", 0);
    EXPECT_NE(material, nullptr);
    if (material != nullptr)
        material->SetName(name);
    return material;
}

// Keeps the device's lines that start with one of the prefixes, in the order they were recorded.
// The break adds a line once even if several prefixes fit it.
std::vector<std::string> Lines(const RecordingGfxDevice& device, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> out;
    for (const std::string& line : device.Lines())
        for (const std::string& p : prefixes)
            if (line.rfind(p, 0) == 0)
            {
                // Drops the color values from a clear, so "Clear flags=6 color..." becomes "Clear
                // flags=6". A line without " color" stays whole, because find then gives npos and
                // substr runs to the end.
                out.push_back(line.substr(0, line.find(" color")));
                break;
            }
    return out;
}
} // namespace skyboxbindingstest

TEST(SkyboxBindings, ScriptsSetTheSkyAndClearWithIt)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("SkyboxBindings.ScriptsSetTheSkyAndClearWithIt");
    using namespace skyboxbindingstest;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    StartScene(
        {&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &Velka::RegisterClass_Material, &RegisterClass_Skybox});
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The present hooks are copied, one entry is changed and the whole set is installed again, so
    // the other hooks stay as they were.
    CameraHooks hooks = GetCameraHooks();
    hooks.renderLoop.getSkyboxMaterial = &SceneSky;
    SetCameraHooks(hooks);

    Velka::GameObject* go = CreateGameObject("camera", "Transform", nullptr);
    VelkaStr error;
    auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
    auto* skybox = static_cast<Skybox*>(AddComponentWithRequirements(*go, CLASS_ID(Skybox), nullptr, &error));
    ASSERT_TRUE(camera != nullptr && skybox != nullptr) << error;
    Velka::Material* scene = Sky("Scene");
    Velka::Material* own = Sky("Own");
    g_SceneSky = scene;
    // Called for its effect: the wrapper stays cached on the scene's material, and the result
    // isn't needed.
    WrapperOf(*scene, "Material");
    void* arguments[] = {WrapperOf(*skybox, "Skybox"), WrapperOf(*own, "Material")};
    LogCapture log;
    // The probe ends with the sky set back to null, which is why the component holds instance ID 0
    // afterwards and the camera answers the scene's material.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("SkyboxProbe", "Materials", arguments), "null|Own|null");
    EXPECT_EQ(skybox->GetMaterialInstanceID(), 0);
    EXPECT_EQ(camera->GetSkyboxMaterial(), scene) << "null falls back to the scene's sky";
    // This time the material stays set, and the component's own sky wins over the scene's.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("SkyboxProbe", "SetMaterial", arguments), "Own");
    EXPECT_EQ(camera->GetSkyboxMaterial(), own);

    void* cameraArgument[] = {WrapperOf(*camera, "Camera")};
    const std::vector<std::string> prefixes = {"Clear", "SetProjectionMatrix", "SetViewMatrix"};
    device.ClearLog();
    EXPECT_EQ(MonoTestRuntime::CallStaticString("SkyboxProbe", "ClearWithDepth", cameraArgument), "done");
    std::vector<std::string> seen = Lines(device, prefixes);
    // An assertion, since the lines below index the first three entries. More may follow them,
    // because drawing the sky sets matrices of its own.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "SetProjectionMatrix");
    EXPECT_EQ(seen[1], "SetViewMatrix");
    // Flags 6 is 2 + 4, depth and stencil; the color bit isn't among them, as the sky covers the
    // color.
    EXPECT_EQ(seen[2], "Clear flags=6");
    device.ClearLog();
    EXPECT_EQ(MonoTestRuntime::CallStaticString("SkyboxProbe", "ClearKeepingDepth", cameraArgument), "done");
    seen = Lines(device, {"Clear"});
    // The message is built only when the check fails, and then there is a first element, so
    // front() isn't called on an empty vector.
    EXPECT_TRUE(seen.empty()) << seen.front();
    // The clear's sky projection, then the sky's own and its restore: the sky is still drawn.
    EXPECT_EQ(Lines(device, {"SetProjectionMatrix"}).size(), 3u);

    // Without any sky the clear does nothing at all.
    g_SceneSky = nullptr;
    // Both sources have to go: with only the component's material removed, the camera would fall
    // back to the scene's sky and still draw.
    skybox->SetMaterial(nullptr);
    device.ClearLog();
    EXPECT_EQ(MonoTestRuntime::CallStaticString("SkyboxProbe", "ClearWithDepth", cameraArgument), "done");
    // Looks at the whole log, not at chosen prefixes, so a single recorded matrix call would fail
    // it too.
    EXPECT_TRUE(device.Lines().empty());
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    // Runs while the recording device, a local of this test, is still alive.
    CleanupSkyboxMeshes();
    FinishNewTestProcess();
}
