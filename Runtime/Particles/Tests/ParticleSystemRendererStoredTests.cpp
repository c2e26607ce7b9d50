// The stored ParticleSystemRenderer in every file form: settings as
// written, repaired by the check, and the mesh cache built on load from
// the references that resolve to one-sub-mesh meshes.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/Fixtures/ParticleFixtures.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Writes a renderer to a temporary file, loads it back and compares the settings, once for each
// mix of byte order and type trees. Load does the round trip: it builds a description, adds two
// meshes on request, turns it into bytes on disk and reads the object with local identifier 1.
// Stored values are compared before CheckConsistency and the repaired ones after it, and the
// recording device has to be set before anything is loaded.
class ParticleSystemRendererStoredTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        // Set ahead of the base SetUp, so that whatever it creates already sees this thread as the
        // main one.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ManagerTest::SetUp();
        AddObjectModelClasses({&RegisterClass_ParticleSystem, &RegisterClass_ParticleSystemRenderer, &RegisterClass_Mesh});
        ASSERT_TRUE(m_Files.IsValid());
        // Loaded meshes upload their buffers.
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The device is taken away after the base teardown, so that anything released there still
        // finds it.
        ManagerTest::TearDown();
        SetGfxDevice(nullptr);
    }

    ParticleSystemRenderer* Load(const StoredParticleSystemRenderer& stored, bool bigEndian, bool typeTrees, bool withMeshes)
    {
        SerializedFileDescription description = MakeParticleSystemRendererFile(stored, bigEndian, typeTrees);
        if (withMeshes)
        {
            // Local 2: one sub-mesh; local 3: two sub-meshes.
            const uint16_t one[] = {0, 1, 2};
            for (SInt64 local : {SInt64(2), SInt64(3)})
            {
                auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
                const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
                mesh->SetVertices(vertices, 3);
                // The local identifier less one gives the number: 2 makes one sub-mesh, 3 makes
                // two.
                mesh->SetSubMeshCount(uint32_t(local - 1), false);
                for (uint32_t s = 0; s < uint32_t(local - 1); ++s)
                    mesh->SetIndices(one, 3, s, kPrimitiveTriangles);
                AddObjectToDescription(description, *mesh, local);
                DeleteObjectUnlocked(mesh);
            }
        }
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        // The counter gives each load a file of its own, so a later form never reads an earlier
        // one's bytes.
        const std::string path = m_Files.PathOf("renderer" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return LoadObject<ParticleSystemRenderer>(path, 1);
    }

    RecordingGfxDevice m_Device;
    TemporaryFolder m_Files{"velka-particle-renderers"};
    int m_Count = 0;
};

TEST_F(ParticleSystemRendererStoredTest, EveryFileFormKeepsTheSettingsAndBuildsTheMeshCache)
{
    StoredParticleSystemRenderer stored;
    stored.data.renderMode = 3;
    stored.data.maxParticleSize = -1.0f;
    stored.data.cameraVelocityScale = 0.75f;
    stored.data.velocityScale = 0.25f;
    stored.data.lengthScale = 7.0f;
    stored.data.sortingFudge = 12.0f;
    stored.data.normalDirection = 1.5f;
    stored.data.sortMode = 2;
    // Empty, two sub-meshes, a missing object, one sub-mesh.
    stored.meshes[0] = 0;
    stored.meshes[1] = 3;
    stored.meshes[2] = 9;
    stored.meshes[3] = 2;
    const struct
    {
        bool bigEndian, typeTrees;
    } forms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const auto& form : forms)
    {
        SCOPED_TRACE(testing::Message() << "big endian " << form.bigEndian << " type trees " << form.typeTrees);
        ParticleSystemRenderer* r = Load(stored, form.bigEndian, form.typeTrees, true);
        ASSERT_NE(r, nullptr);
        const ParticleSystemRendererData& d = r->GetData();
        EXPECT_EQ(d.renderMode, 3);
        EXPECT_EQ(d.sortMode, 2);
        EXPECT_EQ(d.cameraVelocityScale, 0.75f);
        EXPECT_EQ(d.velocityScale, 0.25f);
        EXPECT_EQ(d.lengthScale, 7.0f);
        EXPECT_EQ(r->GetSortingFudge(), 12.0f);
        // Slot 0 was stored as 0 and stays empty; slot 3 was stored as local 2 and must come back
        // as a real instance.
        EXPECT_EQ(r->GetMeshReference(0).GetInstanceID(), 0);
        EXPECT_NE(r->GetMeshReference(3).GetInstanceID(), 0);
        // The two values out of range, -1 for the largest size and 1.5 for the bend, are looked at
        // after this call and become 0 and 1.
        r->CheckConsistency();
        EXPECT_EQ(r->GetData().maxParticleSize, 0.0f);
        EXPECT_EQ(r->GetData().normalDirection, 1.0f);
        // Only the one-sub-mesh mesh is cached, in the first slot.
        EXPECT_EQ(r->GetMeshCount(), 1);
        // The accepted mesh sat in reference slot 3 but is found at cache index 0, so the two
        // numberings differ.
        ASSERT_NE(r->GetCachedMesh(0), nullptr);
        EXPECT_EQ(r->GetCachedMesh(0)->GetSubMeshCount(), 1u);
        EXPECT_EQ(r->GetCachedMeshIndices(0).size(), 3u);
        DestroySingleObject(r);
    }
}
}
