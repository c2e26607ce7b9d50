/*
 * Two fixtures stacked on each other: the lower one installs the device and material around each
 * test, and the upper one builds quads that draw with that material unless given another. The
 * device is installed before the material is made and cleared last, so it outlasts the material
 * and the job queue. A test reads back what batching wrote by passing its batch data to
 * IndexBufferContents.
 */
#pragma once
// Canvas batching tests' start: a recording device, a live material, the
// job queue made by the test and destroyed after it, and quads of one mesh
// under canvases.
#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasBatchJobs.h"
#include "Runtime/UI/Tests/UITestSupport.h"

class CanvasBatchJobsTest : public CanvasTest
{
protected:
    void AddTestClasses() override { AddObjectModelClasses({&RegisterClass_Mesh, &Velka::RegisterClass_Material}); }
    static Velka::Material* MakeMaterial()
    {
        return static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
    }
    void SetUp() override
    {
        CanvasTest::SetUp();
        SetGfxDevice(&m_Device);
        m_Material = MakeMaterial();
    }
    void TearDown() override
    {
        DestroySingleObject(m_Material);
        CanvasTest::TearDown();
        // A test that made no queue leaves this null.
        if (GetJobQueue() != nullptr)
            DestroyJobQueue();
        // m_Device dies with the fixture, so the global pointer must not outlive it.
        SetGfxDevice(nullptr);
    }

    // Takes count as 16-bit indices: 6 needs a size of at least 12. A shorter buffer yields all
    // zeros, not a partial copy. The cast is unchecked, so the buffer must be a recording one.
    std::vector<uint16_t> IndexBufferContents(const CanvasBatchData& data, int count)
    {
        const auto* buffer = static_cast<const RecordingIndexBuffer*>(data.indexBuffer);
        std::vector<uint16_t> out(static_cast<size_t>(count));
        if (buffer->m_Data.size() >= size_t(count) * 2)
            std::memcpy(out.data(), buffer->m_Data.data(), size_t(count) * 2);
        return out;
    }

    RecordingGfxDevice m_Device;
    Velka::Material* m_Material = nullptr;
};

class CanvasBatchUpdateTest : public CanvasBatchJobsTest
{
protected:
    // A quad renderer of size 10 at x under the canvas.
    CanvasRenderer* MakeQuad(Canvas* canvas, Mesh* mesh, float x, Velka::Material* material = nullptr)
    {
        Velka::GameObject* go = CreateGameObject("quad", "RectTransform", "CanvasRenderer", nullptr);
        go->QueryComponentTransform()->SetParent(canvas->GetGameObject().QueryComponentTransform());
        // Local to the canvas: x = 20 makes the quad span 20 to 30.
        go->QueryComponentTransform()->SetLocalPosition(Vector3f(x, 0, 0));
        CanvasRenderer* renderer = go->QueryComponent<CanvasRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material != nullptr ? material : m_Material, 0);
        renderer->SetMesh(mesh);
        return renderer;
    }
    static Mesh* MakeQuadMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->ResizeVertices(4, 0x01);
        const Vector3f corners[4] = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
        // One block copy, which relies on each vertex holding just a Vector3f.
        std::memcpy(mesh->GetVertexDataPointer(), corners, sizeof(corners));
        // Both triangles share the diagonal between corners 0 and 2, so four vertices give six
        // indices.
        mesh->SetSubMeshes({{0, 1, 2, 2, 3, 0}}, {kPrimitiveTriangles});
        mesh->RecalculateBounds();
        return mesh;
    }
};
