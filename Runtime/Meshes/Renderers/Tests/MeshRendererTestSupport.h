/*
 * Sets up the world that the mesh renderer tests run in and offers helpers to make meshes, objects
 * and components. SetUp works from the bottom up: base device, clean caches and tables, class
 * registration with the scene, hooks, renderer scene, and last an empty device log. TearDown puts
 * the hooks back first and the base fixture last. The emitter table and its counter are globals
 * because the hooks reach them without any capture, so every SetUp empties them. A test makes a
 * mesh, adds components through Add, and reads what was drawn through Draws.
 */
#pragma once
// The mesh renderers on a started scene with the recording device and the
// renderer scene: the real Mesh, MeshFilter and MeshRenderer classes, and a
// stand-in mesh particle emitter (class 87) whose mesh the emitter hooks
// keep in a table, counting every set; materials and shaders for the
// default material.
#include <gtest/gtest.h>

#include <map>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/TestSupport/MeshTestDevice.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"

// Keyed by the component's address. The getter hook looks up with operator[], so an emitter that
// was never given a mesh reads as an empty reference.
inline std::map<Velka::Component*, PPtr<Mesh>> g_EmitterMeshes;
// Goes up on each setMesh call, equal mesh or not. Tests set it to zero just before the step they
// measure.
inline int g_EmitterSets = 0;

class MeshRendererTest : public MeshDeviceTest
{
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Names made in a test are interned at once, as after the player's start-up.
        Corvex::InitializePropertyNames();
        // A declaration left from an earlier test would be found in the cache and the device not
        // asked, which would upset the tests that count requests.
        GetVertexFormatCache().ClearDeclarations();
        // The keys are addresses of the last test's components, which a new component may be given
        // again.
        g_EmitterMeshes.clear();
        g_EmitterSets = 0;
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshFilter,
                    &RegisterClass_MeshRenderer, &RegisterClass_SkinnedMeshRenderer, &RegisterClass_GameManager,
                    &RegisterClass_GlobalGameManager, &RegisterClass_QualitySettings, &RegisterClass_PlayerSettings,
                    &Velka::RegisterClass_Material, &RegisterClass_Shader, [] {
                        RegisterInitializeClassCallback(CLASS_ID(ParticleEmitter), &RegisterEmitterBase, nullptr, nullptr, nullptr);
                        RegisterInitializeClassCallback(CLASS_ID(MeshParticleEmitter), &RegisterEmitter, nullptr, nullptr, nullptr);
                        RegisterInitializeClassCallback(CLASS_ID(BoxCollider), &RegisterSceneTestClassThunk<6>, nullptr, nullptr, nullptr);
                    }});
        m_SavedHooks = GetMeshRenderersHooks();
        // Starts from a copy of the current hooks, so only the two emitter hooks change and the
        // others keep working.
        MeshRenderersHooks hooks = m_SavedHooks;
        hooks.meshEmitter.getMesh = [](Velka::Component& e) { return g_EmitterMeshes[&e]; };
        hooks.meshEmitter.setMesh = [](Velka::Component& e, PPtr<Mesh> m) {
            g_EmitterMeshes[&e] = m;
            ++g_EmitterSets;
        };
        SetMeshRenderersHooks(hooks);
        CreateRendererScene();
        // Comes last, so that whatever the set-up sent to the device isn't counted as a test's
        // own.
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        // Put back before the scene goes, so that components destroyed below already meet the
        // saved hooks.
        SetMeshRenderersHooks(m_SavedHooks);
        DestroyRendererScene();
        ResetScene();
        MeshDeviceTest::TearDown();
    }

    static void RegisterEmitterBase()
    {
        // Reached both as a class callback and from RegisterEmitter, so it registers the class
        // only if no one has yet.
        if (Object::ClassIDToRTTI(CLASS_ID(ParticleEmitter)) == nullptr)
            Object::RegisterClass(CLASS_ID(ParticleEmitter), CLASS_ID(Component), "ParticleEmitter", int(sizeof(Object)), nullptr, true,
                                  false);
    }
    static void RegisterEmitter()
    {
        // The base class must be known before the class derived from it, whichever callback runs
        // first.
        RegisterEmitterBase();
        RegisterSceneTestClass(CLASS_ID(MeshParticleEmitter), &TestComponent<87>::Produce);
    }

    static Mesh* MakeMesh(const char* name = "Mesh")
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->SetName(name);
        return mesh;
    }
    // Positions (v, v * 2, -v) and the channels asked, the other bytes a pattern;
    // sub-mesh s holds the triangle (s, s + 1, s + 2).
    static Mesh* MakeDrawnMesh(uint32_t vertexCount, uint32_t channels, int subMeshCount, const char* name = "Mesh")
    {
        Mesh* mesh = MakeMesh(name);
        // Channels is a bit mask, such as 0x01 for positions and 0x04 for colours. This call lays
        // out the buffer, so it must come before the data pointer is taken.
        mesh->ResizeVertices(vertexCount, channels);
        uint8_t* data = mesh->GetVertexDataPointer();
        // The bytes run 3, 10, 17 and so on, wrapping at 256: byte 37 gives 262 - 256 = 6.
        for (size_t b = 0; b < mesh->GetVertexDataSize(); ++b)
            data[b] = uint8_t(b * 7 + 3);
        // Overwrites the pattern with real positions, but only if the mesh has that channel; a
        // colours-only mesh keeps the pattern throughout.
        for (uint32_t v = 0; v < vertexCount && mesh->HasChannel(kShaderChannelVertex); ++v)
        {
            const float p[3] = {float(v), float(v) * 2.0f, -float(v)};
            std::memcpy(mesh->GetChannelPointer(kShaderChannelVertex, v), p, 12);
        }
        std::vector<std::vector<uint16_t>> indices;
        std::vector<GfxPrimitiveType> topologies;
        // The last sub-mesh uses vertex subMeshCount + 1, so vertexCount must be at least
        // subMeshCount + 2. With 0 the mesh has vertices and nothing to draw by itself.
        for (int s = 0; s < subMeshCount; ++s)
        {
            indices.push_back({uint16_t(s), uint16_t(s + 1), uint16_t(s + 2)});
            topologies.push_back(kPrimitiveTriangles);
        }
        mesh->SetSubMeshes(indices, topologies);
        // Needs the positions and sub-meshes written above.
        mesh->RecalculateBounds();
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        return mesh;
    }

    static Velka::GameObject* NewObject(const char* name) { return CreateGameObject(name, "Transform", nullptr); }
    template<class T>
    static T* Add(Velka::GameObject& go, int classID)
    {
        VelkaStr error;
        Velka::Component* c = AddComponentWithRequirements(go, classID, nullptr, &error);
        EXPECT_NE(c, nullptr) << error;
        // Nothing checks the cast: classID must be the class of T or one derived from it. On
        // failure the expectation is recorded and null is returned, so the test goes on.
        return static_cast<T*>(c);
    }

    // Take removes the lines it returns, so a second call gives only the draws made since the
    // first.
    std::vector<std::string> Draws() { return Take("DrawBuffers"); }

    MeshRenderersHooks m_SavedHooks;
};
