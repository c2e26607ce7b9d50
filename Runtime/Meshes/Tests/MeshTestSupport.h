#pragma once
// The mesh class on a started scene with the recording device: meshes made
// through the class factory, mesh-renderer stand-ins as users whose
// handlers record the messages they get.
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TestSupport/MeshTestDevice.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"

struct ReceivedMessage
{
    Object* receiver;
    std::string message;
    Mesh* mesh;
};

inline std::vector<ReceivedMessage> g_MeshMessages;
// Runs inside the handler, for users that react (unlink themselves).
inline std::function<void(Object*)> g_OnMeshMessage;

class MeshTest : public MeshDeviceTest
{
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        // Declarations of an earlier test's device are gone with it.
        GetVertexFormatCache().ClearDeclarations();
        g_MeshMessages.clear();
        g_OnMeshMessage = nullptr;
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh,
                    [] {
                        RegisterSceneTestClass(CLASS_ID(Renderer), nullptr);
                        RegisterSceneTestClass(CLASS_ID(MeshRenderer), &TestComponent<23>::Produce);
                    }},
                   {nullptr, [] {
                        GameObject::RegisterMessageHandler(CLASS_ID(MeshRenderer), kDidModifyMesh, &Record, 0);
                        GameObject::RegisterMessageHandler(CLASS_ID(MeshRenderer), kDidDeleteMesh, &Record, CLASS_ID(Mesh));
                        GameObject::RegisterMessageHandler(CLASS_ID(MeshRenderer), kDidModifyBounds, &Record, 0);
                    }});
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        // A hook may capture locals of the test body by reference, and those are gone by now, so
        // it is dropped before the scene is taken down.
        g_OnMeshMessage = nullptr;
        ResetScene();
        MeshDeviceTest::TearDown();
    }

    static void Record(Object* receiver, int messageID, MessageData& data)
    {
        // A message that is neither of the two compared gets the delete name, so registering a
        // fourth kind needs a branch here.
        const char* name = messageID == kDidModifyMesh.m_MessageNumber     ? "OnDidModifyMesh"
                           : messageID == kDidModifyBounds.m_MessageNumber ? "OnDidModifyMeshBounds"
                                                                           : "OnDidModifyMeshDelete";
        // The entry is stored before the hook runs, so a receiver that unlinks itself there is
        // still logged.
        g_MeshMessages.push_back({receiver, name, data.GetPointer<Mesh>()});
        if (g_OnMeshMessage)
            g_OnMeshMessage(receiver);
    }

    static Mesh* MakeMesh(const char* name = "Quad")
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->SetName(name);
        return mesh;
    }
    static Object* MakeUser() { return Object::Produce(CLASS_ID(MeshRenderer), 0, kMemBaseObject, kObjectCreationLocked); }

    // Positions x = vertex number, the other channels filled with a byte pattern.
    static void FillVertices(Mesh& mesh, uint32_t count, uint32_t channels, const VertexChannelsLayout& formats = kVertexChannelsDefault)
    {
        mesh.ResizeVertices(count, channels, formats);
        uint8_t* data = mesh.GetVertexDataPointer();
        // Byte b holds (b * 7 + 3) mod 256, that is 3, 10, 17 and so on. Float channels get
        // arbitrary bit patterns this way, so compare them as bytes.
        for (size_t b = 0; b < mesh.GetVertexDataSize(); ++b)
            data[b] = uint8_t(b * 7 + 3);
        if (mesh.HasChannel(kShaderChannelVertex))
            for (uint32_t v = 0; v < count; ++v)
            {
                // Vertex 3 becomes (3, 1, 2), which lets a test recognise a vertex after its data
                // has moved.
                const float p[3] = {float(v), 1.0f, 2.0f};
                std::memcpy(mesh.GetChannelPointer(kShaderChannelVertex, v), p, 12);
            }
    }
};
