// VelkaEngine.ReflectionProbe and Renderer.GetClosestReflectionProbes on the
// real runtime: a script's render id is finished once the probe's last
// finished render reaches it, the probe hands out its baked texture, and a
// renderer's closest probes come with the weights of the selection. The
// test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/SceneManagement/ReflectionProbeBindings.h"
#include "Runtime/Textures/BuiltinTextures.h"

namespace
{
// The lighting tests' classes with the real mesh renderer, whose bounds are its mesh's.
void RegisterReflectionProbeBindingClasses()
{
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
}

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
        if (MonoObject* cached = object.GetCachedScriptingObject())
            return cached;
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
        EXPECT_NE(klass, nullptr) << className;
        return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
    }
    static ReflectionProbe* NewProbe(const Vector3f& position, const Vector3f& size, int importance)
    {
        Velka::GameObject* go = CreateGameObject("probe", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* probe = static_cast<ReflectionProbe*>(AddComponentWithRequirements(*go, CLASS_ID(ReflectionProbe), nullptr, &error));
        EXPECT_NE(probe, nullptr) << error.c_str();
        if (probe == nullptr)
            return nullptr;
        probe->SetSize(size);
        probe->SetImportance(importance);
        return probe;
    }

    RecordingGfxDevice m_Device;
};
} // namespace

TEST_F(ReflectionProbeBindingsTest, ScriptsRenderProbesReadTheirTexturesAndTheProbesOfARenderer)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ReflectionProbeBindingsTest.ScriptsRenderProbesReadTheirTexturesAndTheProbesOfARenderer");
    AddInternalCallRegistration(&RegisterReflectionProbeInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    ReflectionProbe* big = NewProbe(Vector3f(0, 0, 0), Vector3f(20, 20, 20), 1);
    ReflectionProbe* important = NewProbe(Vector3f(0.9f, 0, 0), Vector3f(0.2f, 10, 10), 3);
    ASSERT_TRUE(big != nullptr && important != nullptr);
    auto* baked = static_cast<Cubemap*>(Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked));
    baked->Reset();
    ASSERT_TRUE(baked->InitTexture(4, 4, kTexFormatRGBA32, 0));
    big->SetBakedTexture(baked);
    GetReflectionProbes().RebuildArrays();
    MonoObject* probeWrapper = WrapperOf(*big, "ReflectionProbe");
    ASSERT_NE(WrapperOf(*baked, "Cubemap"), nullptr);

    // A probe's texture: its baked cube.
    void* self[] = {probeWrapper};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "TextureOf", self), std::to_string(baked->GetInstanceID()));

    // A render id the script polls: not finished until the probe's last finished render reaches it.
    const std::string answer = MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "RenderProbe", self);
    const size_t space = answer.find(' ');
    ASSERT_NE(space, std::string::npos) << answer;
    int id = std::stoi(answer.substr(0, space));
    EXPECT_EQ(answer.substr(space + 1), "False");
    big->SetLastFinishedFrame(id);
    void* poll[] = {probeWrapper, &id};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ReflectionProbeCalls", "IsFinished", poll), "True");

    // A renderer in the box -1..1: the important probe covers a tenth of it.
    Velka::GameObject* go = CreateGameObject("renderer", "Transform", nullptr);
    VelkaStr error;
    auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    const Vector3f corners[2] = {Vector3f(-1, -1, -1), Vector3f(1, 1, 1)};
    mesh->SetVertices(corners, 2);
    mesh->RecalculateBounds();
    renderer->OnMeshChanged(PPtr<Mesh>(mesh));
    ASSERT_EQ(static_cast<BaseRenderer*>(renderer)->GetTransformInfo().worldAABB.GetExtent(), Vector3f(1, 1, 1));
    void* rendererSelf[] = {WrapperOf(*renderer, "Renderer")};
    const std::string both = std::to_string(important->GetInstanceID()) + ":0.100 " + std::to_string(big->GetInstanceID()) + ":0.900";
    struct Case
    {
        int usage;
        std::string expected;
    };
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
