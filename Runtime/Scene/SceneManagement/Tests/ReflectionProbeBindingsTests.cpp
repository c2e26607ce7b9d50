// VelkaEngine.ReflectionProbe and Renderer.GetClosestReflectionProbes on the
// real runtime: a script's render id is finished once the probe's last
// finished render reaches it, the probe hands out its baked texture, and a
// renderer's closest probes come with the weights of the selection; each
// setter stores, marks the probe dirty or refreshes its entry in the
// manager's arrays as its property does; the world box and the clamped
// cube blend. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RenderTextureTestCaps.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/SceneManagement/ReflectionProbeBindings.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The lighting tests' classes with the real mesh renderer, whose bounds are its mesh's.
void RegisterReflectionProbeBindingClasses()
{
    RegisterClass_Camera();
    RegisterClass_Texture();
    RegisterClass_Texture2D();
    RegisterClass_Cubemap();
    RegisterClass_GameManager();
    RegisterClass_LevelGameManager();
    RegisterClass_Light();
    RegisterClass_RenderSettings();
    RegisterClass_QualitySettings();
    RegisterClass_Mesh();
    RegisterClass_Renderer();
    RegisterClass_MeshRenderer();
    RegisterClass_ReflectionProbe();
    RegisterClass_RenderTexture();
    // The blend test produces a Shader and a ScriptMapper by class ID and then searches for the
    // Material the blend leaves behind, so all three are registered here.
    RegisterClass_Shader();
    RegisterClass_ScriptMapper();
    Velka::RegisterClass_Material();
}

// Requests for this probe among the manager's immediate ones.
int ImmediateRequestsOf(const ReflectionProbe& probe)
{
    int count = 0;
    // Requests are matched by the probe's address, so a probe queued twice counts twice.
    for (const ProbeRenderRequest& request : GetReflectionProbes().GetImmediateRequests())
        count += request.probe == &probe ? 1 : 0;
    return count;
}

// Fixture with a lighting scene on a recording device, the built-in textures, a renderer scene and
// the probe manager. It leaves the script runtime to each test, which starts it inside its own
// process.
class ReflectionProbeBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterReflectionProbeBindingClasses);
        BuiltinTextures::Create();
        CreateRendererScene();
        CreateReflectionProbes();
    }
    // Not the mirror of SetUp: the renderer scene goes first although the probe manager was
    // created last, and the manager stays until ResetScene has run.
    void TearDown() override
    {
        DestroyRendererScene();
        ResetScene();
        DestroyReflectionProbes();
        Texture::CleanupClass();
        StopLightingTestScene();
    }
    // No scripting manager maps class IDs here, so wrappers are bound by hand.
    static MonoObject* WrapperOf(Object& object, const char* className)
    {
        // One object keeps one wrapper: a second call returns the first wrapper, so tests may ask
        // again at any point and still pass the script the same object.
        if (MonoObject* cached = object.GetCachedScriptingObject())
            return cached;
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
        EXPECT_NE(klass, nullptr) << className;
        // EXPECT does not stop the test, so a class that is not found gives null here and callers
        // that depend on the wrapper must check it.
        return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
    }
    // Adds a probe to a game object of its own. Size and importance are set after the component is
    // added, so tests that read the manager's arrays call RebuildArrays once their probes are set
    // up.
    static ReflectionProbe* NewProbe(const Vector3f& position, const Vector3f& size, int importance)
    {
        Velka::GameObject* go = CreateGameObject("probe", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* probe = static_cast<ReflectionProbe*>(AddComponentWithRequirements(*go, CLASS_ID(ReflectionProbe), nullptr, &error));
        // A fatal ASSERT returns without a value and cannot be used in a function that returns a
        // pointer; the null check below does the early exit instead.
        EXPECT_NE(probe, nullptr) << error.c_str();
        if (probe == nullptr)
            return nullptr;
        probe->SetSize(size);
        probe->SetImportance(importance);
        return probe;
    }

    // Makes a 4x4 cube without a wrapper. The caller binds one with WrapperOf before a script has
    // to see the cube.
    static Cubemap* NewCube()
    {
        auto* cube = static_cast<Cubemap*>(Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked));
        cube->Reset();
        EXPECT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0));
        return cube;
    }

    RecordingGfxDevice m_Device;
};
} // namespace

TEST_F(ReflectionProbeBindingsTest, ScriptsRenderProbesReadTheirTexturesAndTheProbesOfARenderer)
{
    // The string is this test's full gtest name, suite and test, so renaming the test means
    // changing both. FinishNewTestProcess closes the body that starts here.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ReflectionProbeBindingsTest.ScriptsRenderProbesReadTheirTexturesAndTheProbesOfARenderer");
    // The internal calls are registered before the runtime starts; each test in this fixture keeps
    // that order.
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    ReflectionProbe* big = NewProbe(Vector3f(0, 0, 0), Vector3f(20, 20, 20), 1);
    // Centred on x = 0.9 and 0.2 wide, this box spans x from 0.8 to 1.0, inside the big probe's
    // -10 to 10. The overlap is what the weights further down rest on.
    ReflectionProbe* important = NewProbe(Vector3f(0.9f, 0, 0), Vector3f(0.2f, 10, 10), 3);
    ASSERT_TRUE(big != nullptr && important != nullptr);
    auto* baked = static_cast<Cubemap*>(Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked));
    baked->Reset();
    ASSERT_TRUE(baked->InitTexture(4, 4, kTexFormatRGBA32, 0));
    big->SetBakedTexture(baked);
    // The positions, sizes, importances and the baked cube are all in place by now, so the arrays
    // used to choose the closest probes are built from final values.
    GetReflectionProbes().RebuildArrays();
    MonoObject* probeWrapper = WrapperOf(*big, "ReflectionProbe");
    // Bound before the script asks for the texture, because nothing here could make a wrapper for
    // the cube on demand.
    ASSERT_NE(WrapperOf(*baked, "Cubemap"), nullptr);

    // A probe's texture: its baked cube.
    void* self[] = {probeWrapper};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "TextureOf", self), std::to_string(baked->GetInstanceID()));

    // A render id the script polls: not finished until the probe's last finished render reaches it.
    const std::string answer = MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "RenderProbe", self);
    // The script answers with the render id, a space and whether that render is finished, as in "1
    // False"; the id is cut out so that it can be polled again.
    const size_t space = answer.find(' ');
    ASSERT_NE(space, std::string::npos) << answer;
    int id = std::stoi(answer.substr(0, space));
    EXPECT_EQ(answer.substr(space + 1), "False");
    // No frame is rendered in this test; setting the last finished frame to the id stands for the
    // render being done.
    big->SetLastFinishedFrame(id);
    // Mono takes value types by address and objects as the pointer itself, hence &id beside the
    // bare wrapper.
    void* poll[] = {probeWrapper, &id};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "IsFinished", poll), "True");

    // A renderer in the box -1..1: the important probe covers a tenth of it.
    Velka::GameObject* go = CreateGameObject("renderer", "Transform", nullptr);
    VelkaStr error;
    auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    // Two opposite corners are enough for RecalculateBounds to give a box centred on the origin
    // with extents of 1; no triangles are needed.
    const Vector3f corners[2] = {Vector3f(-1, -1, -1), Vector3f(1, 1, 1)};
    mesh->SetVertices(corners, 2);
    mesh->RecalculateBounds();
    renderer->OnMeshChanged(PPtr<Mesh>(mesh));
    // Checked first because the expected weights hold only for this box: a wrong extent would
    // otherwise show up as a puzzling weight.
    ASSERT_EQ(static_cast<BaseRenderer*>(renderer)->GetTransformInfo().worldAABB.GetExtent(), Vector3f(1, 1, 1));
    // The object is a MeshRenderer, but its wrapper is of the class Renderer, the one whose
    // closest probes are under test.
    void* rendererSelf[] = {WrapperOf(*renderer, "Renderer")};
    // Each entry is the instance ID, a colon and the weight, the more important probe first. Along
    // x the overlap is 0.2 of the renderer's 2 units, and y and z are fully covered, so that probe
    // gets 0.1 and the big one the remaining 0.9.
    const std::string both = std::to_string(important->GetInstanceID()) + ":0.100 " + std::to_string(big->GetInstanceID()) + ":0.900";
    struct Case
    {
        int usage;
        std::string expected;
    };
    // Usage 1 shares the weight by overlap. Usage 3 gives all of it to the more important probe
    // but still lists the other at 0. Usage 0 finds no probe, which the script reports as -1 with
    // weight 0.
    const Case cases[] = {
        {1, both},
        {3, std::to_string(important->GetInstanceID()) + ":1.000 " + std::to_string(big->GetInstanceID()) + ":0.000"},
        {0, "-1:0.000"},
    };
    for (const Case& c : cases)
    {
        renderer->SetReflectionProbeUsage(c.usage);
        EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "Closest", rendererSelf), c.expected) << "usage " << c.usage;
    }
    FinishNewTestProcess();
}

TEST_F(ReflectionProbeBindingsTest, ScriptSettersStoreMarkDirtyOrRefreshTheArraysAsEachPropertyDoes)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ReflectionProbeBindingsTest.ScriptSettersStoreMarkDirtyOrRefreshTheArraysAsEachPropertyDoes");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    ReflectionProbe* probe = NewProbe(Vector3f(0, 0, 0), Vector3f(10, 10, 10), 1);
    ASSERT_NE(probe, nullptr);
    GetReflectionProbes().RebuildArrays();
    const int index = probe->GetArrayIndex();
    // Fatal, because the index is cast to size_t below and a negative one would read far outside
    // the array.
    ASSERT_GE(index, 0);
    MonoObject* wrapper = WrapperOf(*probe, "ReflectionProbe");
    void* self[] = {wrapper};

    // Values that only store: nothing is dirty, the arrays keep what they had.
    probe->SetDirtyFlag(false);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "StoreSettings", self),
              "Card False (-4, 2, 6) (1, 0.5, -1) 0.5 50 20 SolidColor (0.25, 0.5, 0.75, 0.125) 5 1.5 2 True 7 64 IndividualFaces");
    EXPECT_EQ(probe->GetType(), kReflectionProbeTypeCard);
    EXPECT_FALSE(probe->GetHDR());
    // The negative x is stored as given; only the world box, read in a later test, turns it into a
    // positive extent.
    EXPECT_EQ(probe->GetSize(), Vector3f(-4, 2, 6));
    EXPECT_EQ(probe->GetCenter(), Vector3f(1, 0.5f, -1));
    EXPECT_FLOAT_EQ(probe->GetNearClip(), 0.5f);
    EXPECT_FLOAT_EQ(probe->GetFarClip(), 50.0f);
    EXPECT_FLOAT_EQ(probe->GetShadowDistance(), 20.0f);
    EXPECT_EQ(probe->GetClearFlags(), 2u);
    EXPECT_EQ(probe->GetBackgroundColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 0.125f));
    EXPECT_EQ(probe->GetCullingMask(), 5u);
    EXPECT_FLOAT_EQ(probe->GetIntensityMultiplier(), 1.5f);
    EXPECT_FLOAT_EQ(probe->GetBlendDistance(), 2.0f);
    EXPECT_TRUE(probe->GetBoxProjection());
    EXPECT_EQ(probe->GetImportance(), 7);
    EXPECT_EQ(probe->GetResolution(), 64);
    EXPECT_EQ(probe->GetTimeSlicingMode(), kTimeSlicingIndividualFaces);
    EXPECT_FALSE(probe->IsDirty());
    // The probe itself now holds importance 7, while the array entry keeps the 1 it had at
    // RebuildArrays.
    EXPECT_EQ(GetReflectionProbes().GetCubeData()[size_t(index)].importance, 1);

    // The modes mark the probe dirty only when they change; a probe that
    // turns realtime while registered is queued for a full update.
    struct Case
    {
        const char* property;
        int value;
        const char* answer;
        bool dirty;
        int requests;
    };
    // The rows run in order on one probe, each from the state the last one left. Going from Card
    // to Cube sets no dirty mark. Realtime given twice is dirty only the first time, and its
    // single request is still counted after the return to Baked, since nothing here takes requests
    // out.
    const Case cases[] = {
        {"type", 0, "Cube", false, 0},           {"mode", 0, "Baked", false, 0},
        {"refreshMode", 0, "OnAwake", false, 0}, {"refreshMode", 2, "ViaScripting", true, 0},
        {"mode", 2, "Custom", true, 0},          {"mode", 1, "Realtime", true, 1},
        {"mode", 1, "Realtime", false, 1},       {"mode", 0, "Baked", true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.value));
        probe->SetDirtyFlag(false);
        MonoString* property = scripting_string_new(c.property);
        // Copied because the argument array holds plain void pointers and the row is const.
        int value = c.value;
        void* args[] = {wrapper, property, &value};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "SetEnum", args), c.answer);
        EXPECT_EQ(probe->IsDirty(), c.dirty);
        EXPECT_EQ(ImmediateRequestsOf(*probe), c.requests);
    }

    // The textures mark it dirty and refresh its entry, which then also
    // takes the importance stored above (the modes left it at 1); the same
    // texture again does nothing.
    ASSERT_EQ(GetReflectionProbes().GetCubeData()[size_t(index)].importance, 1);
    Cubemap* baked = NewCube();
    Cubemap* custom = NewCube();
    // The loop below passes the cached wrappers. A cube without one would reach the script as null
    // and look like a request to clear the texture.
    ASSERT_TRUE(WrapperOf(*baked, "Cubemap") != nullptr && WrapperOf(*custom, "Cubemap") != nullptr);
    const std::string bakedID = std::to_string(baked->GetInstanceID());
    const std::string customID = std::to_string(custom->GetInstanceID());
    struct TextureCase
    {
        bool custom;
        Texture* texture;
        std::string answer;
        bool dirty;
        TextureID entry;
    };
    // The probe is back in Baked mode, so its entry follows the baked cube. A custom cube marks
    // the probe dirty but leaves the entry on the baked one; clearing the baked cube puts the
    // built-in black cube there, even though a custom one is still set.
    const TextureCase textureCases[] = {
        {false, baked, bakedID + " null", true, baked->GetTextureID()},
        {false, baked, bakedID + " null", false, baked->GetTextureID()},
        {true, custom, bakedID + " " + customID, true, baked->GetTextureID()},
        {false, nullptr, "null " + customID, true, BuiltinTextures::GetBlackCubeTextureID()},
    };
    for (const TextureCase& c : textureCases)
    {
        SCOPED_TRACE(c.answer);
        probe->SetDirtyFlag(false);
        bool useCustom = c.custom;
        void* args[] = {wrapper, &useCustom, c.texture != nullptr ? c.texture->GetCachedScriptingObject() : nullptr};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "SetTexture", args), c.answer);
        EXPECT_EQ(probe->IsDirty(), c.dirty);
        // Fetched after the call, so it shows the entry as the setter left it.
        const CubeProbeData& entry = GetReflectionProbes().GetCubeData()[size_t(index)];
        EXPECT_EQ(entry.texture, c.entry);
        EXPECT_EQ(entry.importance, 7);
    }
    FinishNewTestProcess();
}

TEST_F(ReflectionProbeBindingsTest, ScriptsReadTheWorldBoxAndBlendCubesByAClampedWeight)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ReflectionProbeBindingsTest.ScriptsReadTheWorldBoxAndBlendCubesByAClampedWeight");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    // The box follows the position only: turning and scaling the probe leave it alone.
    ReflectionProbe* probe = NewProbe(Vector3f(1, 2, 3), Vector3f(-4, 2, 6), 1);
    ASSERT_NE(probe, nullptr);
    probe->SetCenter(Vector3f(1, 0, -1));
    Transform* transform = probe->GetGameObject().QueryComponentTransform();
    transform->SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 0.7f, 0)));
    transform->SetLocalScale(Vector3f(2, 3, 4));
    void* self[] = {WrapperOf(*probe, "ReflectionProbe")};
    // Centre: position (1, 2, 3) plus offset (1, 0, -1) gives (2, 2, 2). Extents: half of the size
    // (-4, 2, 6) without its sign gives (2, 1, 3). Had the scale counted, the x extent would be 4.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "BoundsOf", self), "(2, 2, 2) (2, 1, 3)");

    // The blend the cube pass gets is the script's, clamped to [0, 1].
    auto* mapper = static_cast<ScriptMapper*>(Object::Produce(CLASS_ID(ScriptMapper), 0, kMemBaseObject, kObjectCreationLocked));
    // The mapper must be in the manager context before the blend runs, since the blend has to find
    // its shader there.
    SetManagerPtrInContext(4, mapper);
    auto* shader = static_cast<Shader*>(Object::Produce(CLASS_ID(Shader), 0, kMemBaseObject, kObjectCreationLocked));
    // A minimal shader with one empty pass. Its property _value is where the test reads back the
    // blend weight.
    shader->SetScriptText(VelkaStr("Shader \"Hidden/CubeBlend\" { Properties { _value (\"Value\", Float) = 0 } SubShader { Pass { } } }"));
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Added after AwakeFromLoad, when the shader has taken in the text that carries its name.
    mapper->AddShader(*shader);
    // The caps are global, so they are copied here and put back after the last blend.
    const GraphicsCaps savedCaps = gGraphicsCaps;
    SetRenderTextureTestCaps();
    // Set after SetRenderTextureTestCaps, which could otherwise overwrite it; the target created
    // below is a cube.
    gGraphicsCaps.hasRenderToCubemap = true;
    auto* target = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    target->Reset();
    target->SetWidth(4);
    target->SetHeight(4);
    target->SetDimension(kTexDimCube);
    target->SetDepthFormat(kDepthFormatNone);
    ASSERT_TRUE(target->Create());
    Cubemap* a = NewCube();
    Cubemap* b = NewCube();
    void* wrappers[] = {WrapperOf(*a, "Cubemap"), WrapperOf(*b, "Cubemap"), WrapperOf(*target, "RenderTexture")};
    // Each pair is the weight passed and the weight expected: 3 becomes 1, -2 becomes 0. NaN
    // compares false with both limits, so a clamp has to treat it on purpose; it must come out as
    // 0. The last row shows that a normal weight still works afterwards.
    const std::pair<float, float> blends[] = {
        {0.25f, 0.25f}, {3.0f, 1.0f}, {-2.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {1.0f, 1.0f}};
    for (const auto& [blend, used] : blends)
    {
        SCOPED_TRACE(blend);
        float value = blend;
        void* args[] = {wrappers[0], wrappers[1], &value, wrappers[2]};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "Blend", args), "True");
        ObjectArray<Object*> materials;
        Object::FindObjectsOfType(21, materials);
        // Still exactly one after each of the five blends, so materials do not pile up from call
        // to call.
        ASSERT_EQ(materials.size(), 1u);
        auto* material = static_cast<Velka::Material*>(materials[0]);
        EXPECT_EQ(material->GetShader(), shader);
        // The value stays on the material after the draw, which lets the test read the weight the
        // pass was given.
        EXPECT_FLOAT_EQ(material->GetFloat(Corvex::FastPropertyName("_value")), used);
    }
    // Without a target nothing is drawn.
    float half = 0.5f;
    void* noTarget[] = {wrappers[0], wrappers[1], &half, nullptr};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "Blend", noTarget), "False");
    gGraphicsCaps = savedCaps;
    FinishNewTestProcess();
}

TEST_F(ReflectionProbeBindingsTest, ScriptsSetTheCameraRenderingPathAndReadTheOneItDrawsWith)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ReflectionProbeBindingsTest.ScriptsSetTheCameraRenderingPathAndReadTheOneItDrawsWith");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // This camera sits on no game object, so it is destroyed by hand at the end of the test.
    auto* camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
    camera->Reset();
    MonoObject* wrapper = WrapperOf(*camera, "Camera");
    void* self[] = {wrapper};
    // No deferred loop is installed here, so both deferred paths draw
    // forward, as does the player's path when no player settings exist.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "RenderingPaths", self),
              "DeferredShading:1 DeferredLighting:1 UsePlayerSettings:1 VertexLit:0");
    // VertexLit is the last path in the answer, so the camera is left storing 0, which is also the
    // path it draws with.
    EXPECT_EQ(camera->GetRenderingPath(), 0);
    DestroySingleObject(camera);
    FinishNewTestProcess();
}
