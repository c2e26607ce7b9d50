#pragma once
// The camera tests' world: the scene's classes, the real Renderer (25), a
// concrete test renderer under the mesh renderer's class ID (23) with fixed
// local bounds that counts its updates and visibility messages, a listener
// component (33) that records the messages, and the renderer scene.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "TestSupport/LogCapture.h"

class TestRenderer : public Renderer
{
public:
    TestRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(23); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(TestRenderer), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) TestRenderer(label, mode) : nullptr;
    }

    void Render(int, const ChannelAssigns&) override {}
    void UpdateLocalAABB() override
    {
        ++localAABBUpdates;
        m_TransformInfo.localAABB = localBounds;
        if (onLocalAABB)
            onLocalAABB(*this);
    }
    void UpdateRenderer() override
    {
        ++updates;
        Renderer::UpdateRenderer();
        if (onUpdate)
            onUpdate(*this);
    }
    void RendererBecameVisible() override
    {
        ++becameVisible;
        Renderer::RendererBecameVisible();
        if (onBecameVisible)
            onBecameVisible(*this);
    }
    void RendererBecameInvisible() override
    {
        ++becameInvisible;
        Renderer::RendererBecameInvisible();
    }

    void SetLightProbeMode(int mode) { m_LightProbeUsage = mode; }
    void KeepLocalAABBOnMove(bool kept) { SetLocalAABBKeptOnMove(kept); }

    AABB localBounds{Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
    int updates = 0;
    int localAABBUpdates = 0;
    int becameVisible = 0;
    int becameInvisible = 0;
    std::function<void(TestRenderer&)> onUpdate;
    std::function<void(TestRenderer&)> onBecameVisible;
    std::function<void(TestRenderer&)> onLocalAABB;
};

// The renderer scene's source of precomputed visibility, as a test sets it.
inline void SetScenePVSForTest(bool (*source)(RendererScenePVSSource& out))
{
    CameraHooks hooks = GetCameraHooks();
    hooks.getScenePVS = source;
    SetCameraHooks(hooks);
}

inline void RegisterTestRendererClass()
{
    if (Object::ClassIDToRTTI(CLASS_ID(Renderer)) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClass(CLASS_ID(MeshRenderer), CLASS_ID(Renderer), "MeshRenderer", int(sizeof(TestRenderer)), &TestRenderer::Produce,
                          false, true);
}

inline void RegisterCameraTestClasses()
{
    RegisterClass_Renderer();
    RegisterInitializeClassCallback(CLASS_ID(MeshRenderer), &RegisterTestRendererClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(CLASS_ID(MeshFilter), &RegisterSceneTestClassThunk<2>, nullptr, nullptr, nullptr);
}

// A mesh filter stands in for the scripts that take the visibility messages.
inline void RecordVisibilityMessage(Object* receiver, int messageID, MessageData&)
{
    g_Journal.push_back("script " + LabelOf(*receiver) + " " + GameObject::GetMessageHandler().MessageIDToName(messageID));
}
inline void RegisterVisibilityListeners()
{
    GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kBecameVisible, &RecordVisibilityMessage, 0);
    GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kBecameInvisible, &RecordVisibilityMessage, 0);
}

// The event codes an object's listeners saw, in order.
inline std::vector<int> g_RendererEvents;
inline void RecordRendererEvent(void*, Object*, int code) { g_RendererEvents.push_back(code); }

class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Names made in a test are interned at once, as after the player's start-up.
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        g_Journal.clear();
        g_Labels.clear();
        g_RendererEvents.clear();
        StartScene({&RegisterSceneClasses, &RegisterCameraTestClasses}, {nullptr, &RegisterVisibilityListeners});
        CreateRendererScene();
        Renderer::UpdateAllRenderersInternal(true); // drains what an earlier test queued
    }
    void TearDown() override
    {
        SetIUmbra(nullptr);
        SetScenePVSForTest(nullptr);
        DestroyRendererScene();
        ResetScene();
        g_Labels.clear();
    }

public:
    static TestRenderer* NewRendererForTests(const char* name) { return NewRenderer(name); }

protected:
    static RendererScene& Scene() { return GetRendererScene(); }
    // The scene's static and dynamic parts as a camera's culling is handed them.
    static std::array<RendererCullData, kVisibleListCount> SceneLists()
    {
        std::array<RendererCullData, kVisibleListCount> data;
        data[kStaticRenderers] = RendererCullData(Scene().GetBoundingBoxes(), Scene().GetRendererNodes(), Scene().GetStaticObjectCount());
        data[kDynamicRenderers] =
            RendererCullData(Scene().GetDynamicBoundingBoxes(), Scene().GetDynamicRendererNodes(), Scene().GetDynamicObjectCount());
        return data;
    }

    // A renderer on a new game object at position, with a listener for the
    // visibility messages and a listener recording events.
    static TestRenderer* NewRenderer(const char* name, const Vector3f& position = Vector3f(0, 0, 0), bool active = true)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        g_Labels[go] = name;
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        Component* listener = AddComponentWithRequirements(*go, CLASS_ID(MeshFilter), nullptr, &error);
        EXPECT_NE(listener, nullptr) << error;
        if (listener != nullptr)
            g_Labels[listener] = name;
        if (!active)
            go->Deactivate(kNormalDeactivate);
        auto* renderer = static_cast<TestRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        EXPECT_NE(renderer, nullptr) << error;
        renderer->AddEvent(&RecordRendererEvent, nullptr);
        return renderer;
    }

    // Every renderer in the scene sits at the node its handle names.
    static void ExpectHandlesConsistent(const std::vector<TestRenderer*>& renderers)
    {
        for (TestRenderer* r : renderers)
        {
            if (!r->IsInScene())
                continue;
            ASSERT_LT(r->GetSceneHandle(), Scene().GetRendererNodeCount());
            EXPECT_EQ(Scene().GetRendererNode(r->GetSceneHandle()).renderer, static_cast<BaseRenderer*>(r)) << LabelOf(*r);
        }
    }

    static std::vector<std::string> ScriptMessages()
    {
        std::vector<std::string> out;
        for (const std::string& line : g_Journal)
            if (line.rfind("script ", 0) == 0)
                out.push_back(line);
        return out;
    }
};
