// VelkaEngine.MeshFilter, MeshRenderer, SkinnedMeshRenderer, Mesh's
// CombineMeshes and StaticBatchingUtility on the real runtime. Each test
// runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Fixture for tests that drive scene components from C# probe scripts. SetUp prepares only the
// native side: a recording graphics device, the main thread ID, property names and the classes the
// tests create. The scripting runtime is left to the test body, which calls Start once it is
// inside its own process.
class MeshComponentBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Renderer, &RegisterClass_MeshFilter, &RegisterClass_MeshRenderer,
                    &RegisterClass_SkinnedMeshRenderer, &RegisterClass_Mesh, &Velka::RegisterClass_Material, &RegisterClass_Shader});
    }
    void TearDown() override
    {
        // The scene goes first, while the device is still installed, so that destroying its
        // objects can still reach a device. The global pointer is then cleared because m_Device
        // dies with the fixture.
        ResetScene();
        SetGfxDevice(nullptr);
    }
    static MonoObject* Wrap(Object& object, const char* className) { return MonoTestRuntime::WrapInEngineClass(object, className); }
    // Produces an object from T's own class ID, which is what makes the downcast valid, and then
    // calls Reset on it before handing it out. T has to be one of the classes SetUp passes to
    // StartScene.
    template<class T>
    static T* Make()
    {
        auto* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationLocked));
        object->Reset();
        return object;
    }
    static void Start()
    {
        // The registration is added before the runtime starts, so the scene bindings are already
        // listed when start-up comes to them.
        AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
        ASSERT_TRUE(MonoTestRuntime::Start());
    }
    RecordingGfxDevice m_Device;
};

// The decimal instance ID, the form in which the probe scripts report objects, so expected strings
// can be built from native pointers.
std::string Id(const Object* object) { return std::to_string(object->GetInstanceID()); }
} // namespace

TEST_F(MeshComponentBindingsTest, FiltersRenderersAndSkinnedRenderersHoldWhatScriptsGive)
{
    // The string repeats the suite and test name. Renaming the test means changing it here too.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MeshComponentBindingsTest.FiltersRenderersAndSkinnedRenderersHoldWhatScriptsGive");
    Start();
    auto* filter = Make<MeshFilter>();
    auto* renderer = Make<MeshRenderer>();
    auto* mesh = Make<Mesh>();
    // Managed objects are passed as plain pointers, in the order of the probe method's parameters.
    void* filterArguments[] = {Wrap(*filter, "MeshFilter"), Wrap(*renderer, "MeshRenderer"), Wrap(*mesh, "Mesh")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("MeshComponentProbe", "Filters", filterArguments),
              Id(mesh) + "|null|" + Id(mesh) + "|" + Id(mesh) + "|null");
    // The native side is read as well, so a getter and setter that merely agree with each other in
    // C# are not enough to pass.
    EXPECT_EQ(filter->GetSharedMeshReference().GetInstanceID(), mesh->GetInstanceID());
    EXPECT_EQ(renderer->GetAdditionalVertexStreams(), nullptr);

    auto* skin = Make<SkinnedMeshRenderer>();
    auto* a = Make<Transform>();
    auto* b = Make<Transform>();
    void* skinArguments[] = {Wrap(*skin, "SkinnedMeshRenderer"), Wrap(*a, "Transform"), Wrap(*b, "Transform"), Wrap(*mesh, "Mesh")};
    // Reading the fields in turn: three bones with a null in the middle, then b, quality 2, the
    // off-screen flag, the mesh, and two last answers for an exception and a null.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("MeshComponentProbe", "Skinned", skinArguments),
              "3|" + Id(a) + ",null," + Id(b) + "|" + Id(b) + "|2|True|" + Id(mesh) + "|NullReferenceException|null");
    ASSERT_EQ(skin->GetBones().size(), 3u);
    // The null element keeps its slot with instance ID 0, so b stays at index 2 and bone indices
    // do not shift.
    EXPECT_EQ(skin->GetBones()[1].GetInstanceID(), 0) << "a null element stores no bone";
    EXPECT_EQ(skin->GetQuality(), 2);
    EXPECT_TRUE(skin->GetUpdateWhenOffscreen());
    EXPECT_EQ(skin->GetMesh(), mesh);

    // A destroyed bone reads as null; a null array stores no bones.
    DestroySingleObject(a);
    void* afterArguments[] = {Wrap(*skin, "SkinnedMeshRenderer")};
    // The count is still 3 after the destruction because the bone's slot remains. The closing 0 is
    // the count once the script has assigned null, which the native list confirms below.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("MeshComponentProbe", "BonesAfter", afterArguments), "3|null," + Id(b) + "|0");
    EXPECT_TRUE(skin->GetBones().empty());
    FinishNewTestProcess();
}

TEST_F(MeshComponentBindingsTest, ScriptsCombineMeshesAndBatchThem)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MeshComponentBindingsTest.ScriptsCombineMeshesAndBatchThem");
    Start();
    {
        // This capture has a scope of its own, so the combine step and the batching step are
        // checked for errors separately.
        LogCapture log;
        // Merged: one sub-mesh, the second triangle moved by 10; kept apart
        // without matrices: two sub-meshes over the stored vertices.
        EXPECT_EQ(MonoTestRuntime::CallStaticString("MeshComponentProbe", "Combine", nullptr), "null|same|6,1,15|6,2,5|3,4,5");
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
    LogCapture log;
    EXPECT_EQ(MonoTestRuntime::CallStaticString("MeshComponentProbe", "BatchVertices", nullptr), "combined");
    // The script answers with a word and not with the mesh, so the test looks the mesh up by its
    // name among the live Mesh objects.
    Mesh* combined = nullptr;
    ObjectArray<Object*> meshes;
    Object::FindObjectsOfType(CLASS_ID(Mesh), meshes);
    for (Object* object : meshes)
        if (std::string(object->GetName()) == "Batch")
            combined = static_cast<Mesh*>(object);
    // Fatal on purpose: the lines below dereference the pointer.
    ASSERT_NE(combined, nullptr);
    // Two instances of a three-vertex triangle give 6 vertices.
    EXPECT_EQ(combined->GetVertexCount(), 6u);
    void* arguments[] = {Wrap(*combined, "Mesh")};
    // A missing combined mesh raises before anything is combined.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("MeshComponentProbe", "BatchIndices", arguments), "NullReferenceException|6,True|False");
    EXPECT_TRUE(combined->GetKeepIndices());
    // One sub-mesh per instance, each at its stored vertex offset.
    ASSERT_EQ(combined->GetSubMeshCount(), 2u);
    std::vector<uint32_t> indices;
    // Sub-mesh 1 belongs to the second instance. Its vertices follow the first three, so its
    // triangle reads 3, 4, 5 and not 0, 1, 2.
    combined->GetIndices(indices, 1);
    EXPECT_EQ(indices, (std::vector<uint32_t>{3, 4, 5}));
    // The capture spans both batching calls, so this also shows that the raised
    // NullReferenceException left no error in the log.
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    FinishNewTestProcess();
}
