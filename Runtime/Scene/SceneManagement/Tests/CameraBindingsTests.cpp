// VelkaEngine.Camera on the real runtime: what a script sets reaches the
// camera or is refused with the camera's message, the render manager's
// cameras come in their order, the matrices reset and bend as the script
// asks, and the mouse-event ray test keeps its checks in order. Each test
// runs in a process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Serialize/Interfaces/IRaycast.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Textures/RenderTexture.h"
#include "TestSupport/LogCapture.h"

using Velka::GameObject;

namespace
{
// A square screen gives the camera an implicit aspect of 1, which the refused aspect row reads
// back, and keeps pixel sums easy: a viewport starting at 0.5 starts at pixel 50, and the screen's
// middle is 50 50.
void CameraTestScreenSize(int* width, int* height)
{
    *width = 100;
    *height = 100;
}
// One display is reported, yet the targetDisplay row expects 4 to be stored, so that setter is not
// held to this count.
int CameraTestDisplayCount() { return 1; }

// SetUp hands this to StartLightingTestScene as a callback. Camera and RenderTexture are added to
// the lighting classes because the tests create both by class ID.
void RegisterCameraBindingClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_Camera();
    RegisterClass_RenderTexture();
}

// Every ray hits the one object given, and the last mask is kept.
class EventRaycast : public IRaycast
{
public:
    // Batches report no hits and RaycastAll adds none, so a target can come only from the single
    // Raycast below.
    size_t BatchIntersect(const BatchedRaycast*, size_t, BatchedRaycastResult*, uint32_t, bool, int) const override { return 0; }
    // The method is const, so what it records is mutable. It leaves the RaycastHit untouched;
    // GetHitGameObject answers from the same hit pointer instead of reading it.
    bool Raycast(const Ray& ray, float, uint32_t layerMask, int, RaycastHit&) const override
    {
        lastMask = layerMask;
        lastDirection = ray.m_Direction;
        return hit != nullptr;
    }
    void RaycastAll(const Ray&, float, uint32_t, int, std::vector<RaycastHit>&) const override {}
    GameObject* GetHitGameObject(const RaycastHit&) const override { return hit; }

    // Not owned. While it is null, Raycast reports a miss, though it still records the mask and
    // the direction.
    GameObject* hit = nullptr;
    mutable uint32_t lastMask = 0;
    mutable Vector3f lastDirection;
};
// The 2D hook is a plain function with no object behind it, so its mask and its answer live in
// globals.
int g_Last2DMask = 0;
GameObject* g_Hit2D = nullptr;
// Answers with the preset object whatever the ray is. The mask arrives as a signed int here,
// unlike the unsigned mask of the 3D interface.
GameObject* EventRaycast2D(const Ray&, float, int layerMask)
{
    g_Last2DMask = layerMask;
    return g_Hit2D;
}

// Sets up a renderer scene on the recording device with a fixed screen and display count, and
// gives the tests helpers that pair engine objects with managed wrappers and call the managed
// CameraProbe class.
class CameraBindingsTest : public LightingTest
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterCameraBindingClasses);
        GetDefaultPassContext().keywords.Reset();
        CreateRendererScene();
        // The whole hook set is copied and only two entries are replaced, so the other hooks keep
        // working and TearDown can put everything back in one call.
        m_SavedHooks = GetCameraHooks();
        CameraHooks hooks = m_SavedHooks;
        hooks.getScreenSize = &CameraTestScreenSize;
        hooks.getDisplayCount = &CameraTestDisplayCount;
        SetCameraHooks(hooks);
    }
    void TearDown() override
    {
        // The saved hooks return first and the render manager goes next, both before the base
        // class takes down the scene they were set up in.
        SetCameraHooks(m_SavedHooks);
        ReleaseRenderManager();
        LightingTest::TearDown();
    }

    // Returns the wrapper already bound to the object, or else creates a managed object of the
    // named class and binds it. The class name therefore counts only on the first call for an
    // object.
    static MonoObject* WrapperOf(Object& object, const char* className)
    {
        if (MonoObject* cached = object.GetCachedScriptingObject())
            return cached;
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
        EXPECT_NE(klass, nullptr) << className;
        // EXPECT_NE records a failure without leaving the function, so a class that was not found
        // still gets here and yields a null wrapper.
        return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
    }
    // A camera on a new active game object, its wrapper bound.
    static Camera* NewCamera(const char* name, float depth = 0)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        VelkaStr error;
        // The reason for a refused component is written to the error string, which the check below
        // prints.
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error.c_str();
        camera->SetDepth(depth);
        // Both wrappers are bound at once, so later WrapperOf calls for this camera or its game
        // object return the cached ones.
        WrapperOf(*camera, "Camera");
        WrapperOf(*go, "GameObject");
        return camera;
    }
    // Arguments follow Mono's invoke convention: objects are passed as they are, plain values as
    // pointers to them. Those values must stay alive during the call, which is why the tests keep
    // them in named locals.
    static std::string Call(const char* method, std::vector<void*> arguments)
    {
        return MonoTestRuntime::CallStaticString("CameraProbe", method, arguments.data());
    }

    CameraHooks m_SavedHooks;
};

// The messages are compared as whole strings, so this text has to match the camera's word for
// word. For "fieldOfView" it starts "Camera.fieldOfView given a value that is not a finite
// number".
std::string RefusedText(const char* what)
{
    return std::string("Camera.") + what + " given a value that is not a finite number; the camera keeps its value";
}
} // namespace

TEST_F(CameraBindingsTest, ScriptsSetCameraFieldsThroughTheCameraAndNonFiniteValuesAreRefused)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CameraBindingsTest.ScriptsSetCameraFieldsThroughTheCameraAndNonFiniteValuesAreRefused");
    // The registration is added before the runtime starts, as in the other tests here, so that the
    // engine methods the probe uses have their native side.
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    Camera* camera = NewCamera("camera");
    MonoObject* wrapper = WrapperOf(*camera, "Camera");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Each row after the one before; a refused value leaves the earlier one.
    const struct
    {
        const char* property;
        // One float carries every kind of value: a plain number, an enum's number, 0 for false, or
        // an array length for layerCullDistances, where -1 stands for no array.
        float value;
        const char* answer;
        // Reads the engine's side directly, so a managed getter that merely echoed the setter
        // would not pass. Flags and enums are cast to float so that one signature serves all rows.
        float (*read)(const Camera&);
        // Compared exactly, without a tolerance. That works because the stored values, such as
        // 0.125, 0.75 and 310, have exact float forms.
        float stored;
        // The property named in the expected refusal, or null when nothing may be logged. Rows
        // that raise an exception also have null here.
        const char* error;
    } rows[] = {
        {"fieldOfView", 30, "30", [](const Camera& c) { return c.GetFov(); }, 30, nullptr},
        {"fieldOfView", nan, "30", [](const Camera& c) { return c.GetFov(); }, 30, "fieldOfView"},
        {"nearClipPlane", 0.5f, "0.5", [](const Camera& c) { return c.GetNear(); }, 0.5f, nullptr},
        {"nearClipPlane", inf, "0.5", [](const Camera& c) { return c.GetNear(); }, 0.5f, "nearClipPlane"},
        {"farClipPlane", -inf, "1000", [](const Camera& c) { return c.GetFar(); }, 1000, "farClipPlane"},
        {"orthographicSize", nan, "5", [](const Camera& c) { return c.GetOrthographicSize(); }, 5, "orthographicSize"},
        {"orthographicSize", 2, "2", [](const Camera& c) { return c.GetOrthographicSize(); }, 2, nullptr},
        {"aspect", inf, "1", [](const Camera& c) { return c.GetAspect(); }, 1, "aspect"},
        {"aspect", 2, "2", [](const Camera& c) { return float(c.IsImplicitAspect()); }, 0, nullptr},
        {"depth", 3, "3", [](const Camera& c) { return c.GetDepth(); }, 3, nullptr},
        {"depthOfView", -7, "-7", [](const Camera& c) { return c.GetDepthOfView(); }, -7, nullptr},
        {"stereoSeparation", 0.125f, "0.125", [](const Camera& c) { return c.GetStereoSeparation(); }, 0.125f, nullptr},
        {"cullingMask", 5, "5", [](const Camera& c) { return float(c.GetCullingMask()); }, 5, nullptr},
        {"clearFlags", 3, "Depth", [](const Camera& c) { return float(c.GetClearFlags()); }, 3, nullptr},
        {"depthTextureMode", 3, "Depth, DepthNormals", [](const Camera& c) { return float(c.GetDepthTextureMode()); }, 3, nullptr},
        {"transparencySortMode", 2, "Orthographic", [](const Camera& c) { return float(c.GetTransparencySortMode()); }, 2, nullptr},
        {"targetDisplay", 4, "4", [](const Camera& c) { return float(c.GetTargetDisplay()); }, 4, nullptr},
        {"useOcclusionCulling", 0, "False", [](const Camera& c) { return float(c.GetUseOcclusionCulling()); }, 0, nullptr},
        // 32 distances are copied; any other length, or none, is refused.
        {"layerCullDistances", 32, "32:10:310", [](const Camera& c) { return c.GetLayerCullDistances()[31]; }, 310, nullptr},
        {"layerCullDistances", 31, "VelkaException:  Array needs to contain exactly 32 floats for layerCullDistances.",
         [](const Camera& c) { return c.GetLayerCullDistances()[31]; }, 310, nullptr},
        {"layerCullDistances", 33, "VelkaException:  Array needs to contain exactly 32 floats for layerCullDistances.",
         [](const Camera& c) { return c.GetLayerCullDistances()[1]; }, 10, nullptr},
        {"layerCullDistances", 1000000, "VelkaException:  Array needs to contain exactly 32 floats for layerCullDistances.",
         [](const Camera& c) { return c.GetLayerCullDistances()[1]; }, 10, nullptr},
        {"layerCullDistances", -1, "NullReferenceException: (null)", [](const Camera& c) { return c.GetLayerCullDistances()[1]; }, 10,
         nullptr},
        {"backgroundColor", 0.75f, "0.75 0.5 0.25 1", [](const Camera& c) { return c.GetBackgroundColor().r; }, 0.75f, nullptr},
        // The viewport's right half of the 100 by 100 screen; the explicit
        // aspect of the row above stays.
        {"rect", 0.5f, "50 0 50 100|50x100|2", [](const Camera& c) { return c.GetNormalizedViewportRect().x; }, 0.5f, nullptr},
    };
    // The rows share one camera, so their order matters. Setting fieldOfView to 30 and then to NaN
    // must still read 30, and the rect row's final 2 is the aspect set earlier. Likewise the 32
    // distances leave element 1 at 10 and element 31 at 310, and the 31, 33, 1000000 and -1 rows
    // must leave them so.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.property) + " " + std::to_string(row.value));
        // A new capture for each row keeps one row's refusal out of the next row's comparison.
        LogCapture log;
        std::string property = row.property;
        MonoString* name = scripting_string_new(row.property);
        // The row is const, while the call takes plain pointers, so the value is copied to a local
        // first.
        float value = row.value;
        EXPECT_EQ(Call("Set", {wrapper, name, &value}), row.answer);
        EXPECT_EQ(row.read(*camera), row.stored);
        // The whole list is compared: a refused value logs its message exactly once, and other
        // rows log no error at all.
        EXPECT_EQ(log.Messages(LogType_Error),
                  row.error != nullptr ? std::vector<std::string>{RefusedText(row.error)} : std::vector<std::string>{});
    }

    // A destroyed camera raises for each property.
    DestroyObjectHighLevel(camera->GetGameObjectPtr(), true);
    float value = 1;
    // The managed wrapper outlives the engine object and is still passed here. The exception has
    // no text after the colon, unlike the "(null)" of the missing array above.
    EXPECT_EQ(Call("Set", {wrapper, scripting_string_new("fieldOfView"), &value}), "NullReferenceException: ");
    FinishNewTestProcess();
}

TEST_F(CameraBindingsTest, ScriptsListTheMainCameraAndAllCamerasOnScreenFirst)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CameraBindingsTest.ScriptsListTheMainCameraAndAllCamerasOnScreenFirst");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The first tagged camera is disabled and the second is no Camera's
    // game object at all, so the third tagged one is main.
    Camera* disabled = NewCamera("disabled");
    disabled->GetGameObject().SetTag(kMainCameraTag);
    // It keeps its tag, so the search for the main camera has to pass over it because it is
    // disabled.
    disabled->SetEnabled(false);
    CreateGameObject("tagged", "Transform", nullptr)->SetTag(kMainCameraTag);
    Camera* main = NewCamera("main", 0);
    main->GetGameObject().SetTag(kMainCameraTag);
    NewCamera("behind", -1);
    // Its depth of -5 is the lowest, so by depth alone it would come first. The target texture set
    // below puts it after the cameras that draw to the screen: behind (-1), main (0), then
    // offscreen.
    Camera* offscreen = NewCamera("offscreen", -5);
    auto* texture = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    texture->Reset();
    offscreen->SetTargetTexture(texture);

    const struct
    {
        // Length of the array the probe passes in to be filled; -1 stands for no array.
        int length;
        // Four parts: the main camera, the camera count, the list of all cameras, and the result
        // of filling the array, as the returned count and the names or as the exception. The first
        // three do not depend on the length.
        const char* answer;
    } rows[] = {
        {3, "main|3|behind,main,offscreen|3:behind,main,offscreen"},
        // Elements after the cameras are nulled (the probe put main in the last).
        {5, "main|3|behind,main,offscreen|3:behind,main,offscreen,null,null"},
        {2, "main|3|behind,main,offscreen|ArgumentException: Passed in array to fill with cameras is to small to hold the number of "
            "cameras. Use Camera.allCamerasCount to get the needed size."},
        {-1, "main|3|behind,main,offscreen|NullReferenceException: (null)"},
    };
    for (const auto& row : rows)
    {
        int length = row.length;
        EXPECT_EQ(Call("Cameras", {&length}), row.answer) << row.length;
    }
    // The tagged camera that was disabled earlier is still disabled, so no main camera is left.
    // The count falls from 3 to 2, and the length of 2 that was too small above is now enough.
    main->SetEnabled(false);
    int length = 2;
    EXPECT_EQ(Call("Cameras", {&length}), "null|2|behind,offscreen|2:behind,offscreen");
    // The texture was produced by hand and belongs to no game object, so the test destroys it
    // itself.
    DestroySingleObject(texture);
    FinishNewTestProcess();
}

TEST_F(CameraBindingsTest, ScriptsResetAndBendTheProjectionAndConvertPoints)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CameraBindingsTest.ScriptsResetAndBendTheProjectionAndConvertPoints");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    Camera* camera = NewCamera("camera");
    // With 90 degrees and the screen's aspect of 1, both the x and y scales of the projection are
    // 1. Near 0.3 and far 100 give row 2 a z of -(100 + 0.3) / (100 - 0.3) = -1.00602, the last
    // number in each answer.
    camera->SetFov(90);
    camera->SetNear(0.3f);
    camera->SetFar(100);
    MonoObject* wrapper = WrapperOf(*camera, "Camera");

    // Planes in camera space, each checked by hand: row 2 of the
    // projection becomes the plane scaled to 2 / (plane . Q) minus row 3, Q
    // the clip corner (sign x, sign y, 1, 1) taken back to camera space. A
    // plane tilted in x takes its side's far corner; the camera keeps its
    // own projection.
    const struct
    {
        // The plane's normal in x, y, z and its offset in w, in camera space, where the view
        // direction is -z.
        float x, y, z, w;
        const char* answer;
    } planes[] = {
        {0, 0, -1, -2, "2|1|0 0 -1.04082 -4.08163|-1.00602"},
        {0.6f, 0, -0.8f, -1, "2|1|0.86331 0 -0.15108 -1.43885|-1.00602"},
        {-0.6f, 0, -0.8f, -1, "2|1|-0.86331 0 -0.15108 -1.43885|-1.00602"},
    };
    // For the first plane Q is (0, 0, -1, 0.01) and plane . Q is 1 - 0.02 = 0.98. The scale 2 /
    // 0.98 = 2.04082 gives (0, 0, -2.04082, -4.08163), and taking off row 3, (0, 0, -1, 0), leaves
    // z at -1.04082. For the second Q is (1, 0, -1, 0.01), so the scale is 2 / 1.39 = 1.43885. The
    // third mirrors it with x = -1.
    for (const auto& plane : planes)
    {
        float x = plane.x, y = plane.y, z = plane.z, w = plane.w;
        EXPECT_EQ(Call("Matrices", {wrapper, &x, &y, &z, &w}), plane.answer) << plane.x;
        // The bent matrix is only an answer to the script. If it stayed on the camera, the next
        // row would start from a projection that is already bent.
        EXPECT_TRUE(camera->IsImplicitProjectionMatrix());
    }

    // A point 10 ahead on the camera's axis falls in the middle of the 100 by 100 screen, 50 50,
    // and of the viewport, 0.5 0.5, with its distance kept as z.
    EXPECT_EQ(Call("Points", {wrapper}), "50 50 10|0.5 0.5 10|0 0 10|0 0 1");
    FinishNewTestProcess();
}

TEST_F(CameraBindingsTest, RefusedTargetsCopiesAndCubemapsAreLoggedBeforeTheCameraIsChecked)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CameraBindingsTest.RefusedTargetsCopiesAndCubemapsAreLoggedBeforeTheCameraIsChecked");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    Camera* camera = NewCamera("camera");
    MonoObject* wrapper = WrapperOf(*camera, "Camera");
    auto* texture = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    texture->Reset();
    MonoObject* textureWrapper = WrapperOf(*texture, "RenderTexture");

    // One count below the accepted range and one above it. Both are logged and not raised, so the
    // probe still says done, and the camera keeps its single color buffer.
    for (int count : {0, 9})
    {
        LogCapture log;
        EXPECT_EQ(Call("TargetBuffers", {wrapper, textureWrapper, &count}), "done");
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Invalid color buffer count for SetTargetBuffers"}) << count;
        EXPECT_EQ(camera->GetTargetColorBufferCount(), 1) << count;
    }
    // The same texture with a valid count goes through, which shows that the count alone caused
    // the refusals above.
    int two = 2;
    EXPECT_EQ(Call("TargetBuffers", {wrapper, textureWrapper, &two}), "done");
    EXPECT_EQ(camera->GetTargetColorBufferCount(), 2);

    // Null arguments are logged before the camera is looked at, also for a destroyed one.
    Camera* other = NewCamera("other");
    other->SetOrthographicSize(9);
    // The live pass has to come first, since the second one destroys the camera for good. Both
    // passes expect the same answers and the same log.
    for (bool destroyed : {false, true})
    {
        if (destroyed)
            DestroyObjectHighLevel(camera->GetGameObjectPtr(), true);
        LogCapture log;
        EXPECT_EQ(Call("CopyFrom", {wrapper, nullptr}), "done");
        // The probe asks twice, hence two False answers and two cubemap messages in the list
        // below.
        EXPECT_EQ(Call("RenderToCubemap", {wrapper}), "False False");
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Camera to copy from must not be null", "Cubemap must not be null",
                                                                         "Cubemap must not be null"}))
            << destroyed;
    }
    // With a real source the null check passes, so the call gets as far as the destroyed camera
    // and raises.
    EXPECT_EQ(Call("CopyFrom", {wrapper, WrapperOf(*other, "Camera")}), "NullReferenceException: ");
    DestroySingleObject(texture);
    FinishNewTestProcess();
}

TEST_F(CameraBindingsTest, TheMouseEventRayTestChecksTheRayBeforeTheCameraAndUsesTheCamerasMasks)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CameraBindingsTest.TheMouseEventRayTestChecksTheRayBeforeTheCameraAndUsesTheCamerasMasks");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    Camera* camera = NewCamera("camera");
    // The two masks differ so that the result shows both were applied; either one alone would give
    // another value.
    camera->SetCullingMask(0xFF);
    camera->SetEventMask(0x0F);
    MonoObject* wrapper = WrapperOf(*camera, "Camera");
    GameObject* target = CreateGameObject("target", "Transform", nullptr);
    WrapperOf(*target, "GameObject");

    // Without the interfaces nothing is hit, even with a null camera.
    float distance = 10, dx = 0, dy = 0, dz = 2;
    EXPECT_EQ(Call("Raycast", {nullptr, &distance, &dx, &dy, &dz}), "null null");

    EventRaycast raycast;
    raycast.hit = target;
    // The interface points at a local object, so it has to be cleared before this test's scope
    // ends.
    SetRaycastInterface(&raycast);
    SceneManagementHooks hooks = GetSceneManagementHooks();
    // Copied before the 2D hook is replaced, so that it holds the hooks to restore.
    const SceneManagementHooks saved = hooks;
    hooks.physics2DEventRaycast = &EventRaycast2D;
    SetSceneManagementHooks(hooks);
    g_Hit2D = target;

    const struct
    {
        // Whether the camera's wrapper is passed, or null in its place.
        bool live;
        float distance, dz;
        const char* answer;
    } rows[] = {
        {false, 0, 2, "null null"},      {false, 1e-8f, 2, "null null"},
        {false, 10, 1e-6f, "null null"}, {false, 10, 2, "NullReferenceException: "},
        {true, 10, 2, "target target"},
    };
    // A distance of 0 or 1e-8 and a direction of length 1e-6 count as no ray and answer null even
    // without a camera. With a usable ray the missing camera raises, which shows the order of the
    // checks. Only the last row reports hits, so the masks read after the loop are from it.
    for (const auto& row : rows)
    {
        float d = row.distance, z = row.dz;
        EXPECT_EQ(Call("Raycast", {row.live ? wrapper : nullptr, &d, &dx, &dy, &z}), row.answer) << row.distance << " " << row.dz;
    }
    // Culling and event masks without layer 2; the direction normalised.
    EXPECT_EQ(raycast.lastMask, 0x0Bu);
    EXPECT_EQ(g_Last2DMask, 0x0B);
    // The script passed (0, 0, 2), so dividing by its length of 2 gives exactly (0, 0, 1).
    EXPECT_EQ(raycast.lastDirection, Vector3f(0, 0, 1));

    SetSceneManagementHooks(saved);
    SetRaycastInterface(nullptr);
    FinishNewTestProcess();
}

namespace
{
// A script asking the camera being rendered to render again.
MonoObject* g_RenderAgainWrapper = nullptr;
std::vector<std::string> g_RenderAgainAnswers;
// Runs as a beforeCameraRender callback, so its script call reaches the camera while that camera
// is still rendering. It does nothing while the wrapper is null, and it ignores the camera it is
// given.
void RenderAgainFromScript(Camera*)
{
    if (g_RenderAgainWrapper == nullptr || g_RenderAgainAnswers.size() >= 4)
        return;
    void* arguments[] = {g_RenderAgainWrapper};
    g_RenderAgainAnswers.push_back(MonoTestRuntime::CallStaticString("CameraProbe", "RenderOnce", arguments));
}
} // namespace

TEST_F(CameraBindingsTest, ScriptsRenderCamerasOnceAndNeverFromTheCamerasOwnRendering)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CameraBindingsTest.ScriptsRenderCamerasOnceAndNeverFromTheCamerasOwnRendering");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    Camera* camera = NewCamera("camera");
    MonoObject* wrapper = WrapperOf(*camera, "Camera");

    // Both renders leave it current; no camera afterwards draws to the screen.
    EXPECT_EQ(Call("Render", {wrapper}), "null");
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), nullptr);

    // From inside its own rendering the camera is refused, once per ask.
    g_RenderAgainWrapper = wrapper;
    // Registered only after the plain Render call above, so that call runs without a nested
    // request.
    GlobalCallbacks::Get().beforeCameraRender.Register(&RenderAgainFromScript);
    {
        LogCapture log;
        EXPECT_EQ(Call("RenderOnce", {wrapper}), "rendered");
        // The refusal is logged, not raised, so the nested call also answers "rendered". There is
        // a single entry because the refused render does not fire the callback again.
        EXPECT_EQ(g_RenderAgainAnswers, std::vector<std::string>{"rendered"});
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"A camera that is rendering cannot be rendered again from its own rendering"});
    }
    GlobalCallbacks::Get().beforeCameraRender.Unregister(&RenderAgainFromScript);
    g_RenderAgainWrapper = nullptr;
    FinishNewTestProcess();
}
