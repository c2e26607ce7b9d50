// Meshes uploaded to the OpenGL core device through EGL: positions, normals,
// colours and two UV sets, in one interleaved stream and in the skinned
// two-stream layout, handed out by GetMeshBuffers and read back from the
// driver's buffers byte for byte against the mesh's own block.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Position, normal, colour, UV0 and UV1.
constexpr uint32_t kUploadChannels = 0x1F;

class MesaMeshUploadGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = CreateMesaDeviceGLES();
        ASSERT_NE(nullptr, m_Device) << "EGL with Mesa must start for these tests";
        SetGfxDevice(m_Device);
        GetVertexFormatCache().ClearDeclarations();
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh});
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // Meshes give their buffers back while the device lives.
            ResetScene();
            GetVertexFormatCache().ClearDeclarations();
            SetGfxDevice(nullptr);
        }
        DestroyMesaDeviceGLES(m_Device);
    }

    // The first bytes of a device buffer as the driver holds them.
    std::vector<uint8_t> DriverBytes(const DataBufferGLES* buffer, size_t size)
    {
        std::vector<uint8_t> bytes(size, 0xEE);
        if (buffer == nullptr)
        {
            ADD_FAILURE() << "no device buffer";
            return bytes;
        }
        m_Device->GetApi().gl.glGetNamedBufferSubData(buffer->GetName(), 0, GLsizeiptr(size), bytes.data());
        EXPECT_EQ(GLenum(GL_NO_ERROR), m_Device->GetApi().gl.glGetError());
        return bytes;
    }

    GfxDeviceGLES* m_Device = nullptr;
};

TEST_F(MesaMeshUploadGLES, DeviceBuffersHoldTheMeshBytes)
{
    struct Case
    {
        const char* name;
        bool skinned;
        int streams;
    };
    // Bone weights move position and normal into a stream of their own.
    const Case cases[] = {{"interleaved", false, 1}, {"skinned streams", true, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        constexpr uint32_t kVertices = 37;
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->SetName(c.name);
        if (c.skinned)
        {
            std::vector<BoneInfluence> skin(kVertices);
            mesh->ResizeVertices(kVertices, kUploadChannels);
            mesh->SetBoneWeights(skin.data(), skin.size());
        }
        mesh->ResizeVertices(kVertices, kUploadChannels);
        ASSERT_EQ(kUploadChannels, mesh->GetAvailableChannels());
        // Real values per channel, so every stride and offset of the layout matters.
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            const float position[3] = {float(v), 0.5f * float(v), -1.0f - float(v)};
            const float normal[3] = {0.0f, float(v % 3) - 1.0f, 1.0f / float(v + 1)};
            const uint8_t color[4] = {uint8_t(v), uint8_t(255 - v), uint8_t(v * 5), uint8_t(128 + v)};
            const float uv0[2] = {float(v) / kVertices, 1.0f - float(v) / kVertices};
            const float uv1[2] = {float(v) * 2.0f, float(v) * -3.0f};
            std::memcpy(mesh->GetChannelPointer(kShaderChannelVertex, v), position, sizeof(position));
            std::memcpy(mesh->GetChannelPointer(kShaderChannelNormal, v), normal, sizeof(normal));
            std::memcpy(mesh->GetChannelPointer(kShaderChannelColor, v), color, sizeof(color));
            std::memcpy(mesh->GetChannelPointer(kShaderChannelTexCoord0, v), uv0, sizeof(uv0));
            std::memcpy(mesh->GetChannelPointer(kShaderChannelTexCoord1, v), uv1, sizeof(uv1));
        }
        std::vector<uint16_t> triangles;
        for (uint16_t i = 0; uint32_t(i) + 2 < kVertices; ++i)
            triangles.insert(triangles.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
        mesh->SetSubMeshes({triangles}, {kPrimitiveTriangles});

        MeshBuffers buffers;
        ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kUploadChannels, nullptr, false));
        EXPECT_NE(nullptr, buffers.declaration);
        ASSERT_EQ(c.streams, buffers.streamCount);

        VertexBufferData cpu;
        mesh->GetVertexBufferData(cpu);
        for (int s = 0; s < buffers.streamCount; ++s)
        {
            SCOPED_TRACE(s);
            const StreamInfo& stream = cpu.streams[s];
            ASSERT_NE(0u, stream.channelMask);
            EXPECT_EQ(int(stream.stride), buffers.streams[s].stride);
            const size_t size = size_t(stream.stride) * kVertices;
            const auto* vertices = static_cast<const VertexBufferGLES*>(buffers.streams[s].buffer);
            EXPECT_EQ(std::vector<uint8_t>(cpu.buffer + stream.offset, cpu.buffer + stream.offset + size),
                      DriverBytes(vertices->storage.buffer, size));
        }
        const MeshIndexBuffer& indices = mesh->GetIndexBuffer();
        ASSERT_EQ(triangles.size() * 2, indices.size());
        const auto* indexBuffer = static_cast<const IndexBufferGLES*>(buffers.indexBuffer);
        ASSERT_NE(nullptr, indexBuffer);
        EXPECT_EQ(std::vector<uint8_t>(indices.begin(), indices.end()), DriverBytes(indexBuffer->storage.buffer, indices.size()));
        DestroySingleObject(mesh);
    }
}
} // namespace
