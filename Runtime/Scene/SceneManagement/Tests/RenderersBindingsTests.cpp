// VelkaEngine.LineRenderer, TrailRenderer, BillboardAsset and
// BillboardRenderer on the real runtime. The test runs in a process of its
// own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Scene/SceneManagement/RenderersBindings.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Gives each test a recording graphics device, the calling thread as the engine's main thread, and
// a fresh object model holding just the classes this test needs.
class RenderersBindingsTest : public ::testing::Test
{
protected:
    // The device, the main-thread ID and the property names are all set before StartScene, so they
    // are in place by the time a test produces its first object.
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Renderer, &RegisterClass_LineRenderer, &RegisterClass_TrailRenderer,
                    &RegisterClass_BillboardAsset, &RegisterClass_BillboardRenderer, &RegisterClass_Mesh, &Velka::RegisterClass_Material,
                    &RegisterClass_Shader});
    }
    // The device pointer is cleared last, after the batch manager and the scene are gone. m_Device
    // is a member of the fixture and dies with it, so the global pointer must not outlast this
    // call.
    void TearDown() override
    {
        DestroyBillboardBatchManager();
        ResetScene();
        SetGfxDevice(nullptr);
    }
    static MonoObject* Wrap(Object& object, const char* className) { return MonoTestRuntime::WrapInEngineClass(object, className); }
    // Produces an object from T's class ID and resets it to its defaults. The cast is unchecked
    // and relies on the ID naming T itself, so T must be among the classes that SetUp registers.
    template<class T>
    static T* Make()
    {
        auto* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationLocked));
        object->Reset();
        return object;
    }
    RecordingGfxDevice m_Device;
};
} // namespace

TEST_F(RenderersBindingsTest, ScriptsDriveLinesTrailsAndBillboards)
{
    // The string repeats this test's suite and name, so renaming the test means changing it here
    // too. FinishNewTestProcess at the end is the other half of the pair.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("RenderersBindingsTest.ScriptsDriveLinesTrailsAndBillboards");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    auto* line = Make<LineRenderer>();
    // Mono takes reference-type arguments as the object pointers themselves, so the wrappers go
    // straight into the array.
    void* lineArguments[] = {Wrap(*line, "LineRenderer")};
    {
        LogCapture log;
        EXPECT_EQ(MonoTestRuntime::CallStaticString("RendererProbe", "Line", lineArguments), "False");
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"LineRenderer.SetPosition index out of bounds!",
                                                                         "LineRenderer.SetVertexCount: Vertex count can't be set to "
                                                                         "negative value!"}));
    }
    // After the two logged errors the line still holds two positions, so the refused negative
    // count did not empty it.
    EXPECT_EQ(line->GetPositions(), (std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(0, 0, 0)}));
    EXPECT_EQ(line->GetParameters().startWidth, 0.5f);
    EXPECT_EQ(line->GetParameters().endWidth, 2.0f);
    EXPECT_EQ(line->GetParameters().color1, ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(line->GetParameters().color2, ColorRGBA32(0, 0, 255, 0)) << "channels clamped to 0..1";
    EXPECT_FALSE(line->GetUseWorldSpace());

    auto* trail = Make<TrailRenderer>();
    void* trailArguments[] = {Wrap(*trail, "TrailRenderer")};
    // The probe packs its results into one string separated by bars. The flag is then read
    // natively as well, past the script-side getter.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("RendererProbe", "Trail", trailArguments), "2.5|3|0.25|True");
    EXPECT_TRUE(trail->GetAutodestruct());

    auto* asset = Make<BillboardAsset>();
    asset->SetImages({Vector4f(0, 0, 1, 1), Vector4f(0, 0, 0.5f, 1)}, {0, 1});
    // A unit square cut into two triangles along the diagonal from corner 0 to corner 2. The uv
    // and index expectations below follow from these lists.
    asset->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)}, {0, 1, 2, 0, 2, 3});
    auto* material = Make<Velka::Material>();
    material->SetName("Bark");
    auto* renderer = Make<BillboardRenderer>();
    auto* render = Make<Mesh>();
    auto* preview = Make<Mesh>();
    void* billboardArguments[] = {Wrap(*asset, "BillboardAsset"), Wrap(*renderer, "BillboardRenderer"), Wrap(*material, "Material"),
                                  Wrap(*render, "Mesh"), Wrap(*preview, "Mesh")};
    // The last field is an exception's name handed back as text, so the call itself still
    // completes.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("RendererProbe", "Billboard", billboardArguments),
              "2|4|-1|2|4|6|Bark|set|null|NullReferenceException");
    EXPECT_EQ(asset->GetMaterial().GetInstanceID(), material->GetInstanceID());

    // The render mesh: the outline as first uv set, the three values as the second.
    ASSERT_EQ(render->GetVertexCount(), 4u);
    // Four vertices with four floats each make 16, so the last vertex starts at float 12. Its
    // fourth component is expected to be 0.
    std::vector<float> second(16);
    render->ExtractUvArray(1, second.data(), 4);
    EXPECT_EQ(std::vector<float>(second.begin() + 12, second.end()), (std::vector<float>{1.5f, 2.5f, 3.5f, 0.0f}));
    std::vector<float> first(8);
    render->ExtractUvArray(0, first.data(), 2);
    EXPECT_EQ(first, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    // The preview: both faces, the second reversed on the same corners.
    ASSERT_EQ(preview->GetVertexCount(), 8u);
    std::vector<uint32_t> indices;
    preview->GetIndices(indices, 0);
    // Entries 6 to 11 are the same two triangles backwards: 0,1,2 becomes 2,1,0 and 0,2,3 becomes
    // 3,2,0.
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0}));
    std::vector<Vector3f> positions(8);
    preview->ExtractVertexArray(positions.data());
    // Corner 2 of the outline is (1, 1). By the same formula corner 0, at (0, 0), would land on
    // (-1, -1, 0).
    EXPECT_EQ(positions[2], Vector3f(1, 3, 0)) << "((1 - 0.5) x 2, 1 x 4 - 1)";
    // Vertices 4 to 7 repeat corners 0 to 3, so vertex 6 is the second copy of corner 2.
    EXPECT_EQ(positions[6], positions[2]);
    std::vector<Vector3f> normals(8);
    preview->ExtractNormalArray(normals.data());
    EXPECT_EQ(normals[0], Vector3f(0, 0, 1));
    // The two copies differ in their normals: vertex 0 from the first four faces +z, vertex 7 from
    // the second four faces -z.
    EXPECT_EQ(normals[7], Vector3f(0, 0, -1));
    FinishNewTestProcess();
}
