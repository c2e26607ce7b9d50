#pragma once
// The immediate-mode state of a device: begin / attributes / vertex / end,
// written in one fixed 88-byte vertex format straight into device memory
// (a dynamic VBO chunk, or a vertex buffer of its own) and drawn in batches
// of at most 768 vertices. Triangle strips continue across batches; other
// types restart at the batch boundary.
// Threading: the thread that runs the device. Created by the device base
// class with the device and deleted with it (kMemGfxDevice); a device that
// deletes its buffers itself calls ReleaseBuffers first.
// Errors: when no vertex memory can be had, the primitive stays closed and
// its vertices and end do nothing.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;

struct ImmediateVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector4f color;
    Vector3f texCoords[4];
};
static_assert(sizeof(ImmediateVertex) == 88);
static_assert(offsetof(ImmediateVertex, normal) == 12 && offsetof(ImmediateVertex, color) == 24 &&
              offsetof(ImmediateVertex, texCoords) == 40);

class ImmediateModeData
{
public:
    static constexpr int kMaxTexCoords = 4;
    static constexpr uint32_t kVertexSize = sizeof(ImmediateVertex);
    static constexpr uint32_t kMaxBatchVertices = 768;
    static constexpr uint32_t kBatchBytes = kMaxBatchVertices * kVertexSize; // 67584
    static constexpr uint32_t kQuadIndexCount = kMaxBatchVertices / 4 * 6;   // 1152

    explicit ImmediateModeData(GfxDevice& device);
    ~ImmediateModeData();
    ImmediateModeData(const ImmediateModeData&) = delete;
    ImmediateModeData& operator=(const ImmediateModeData&) = delete;

    // Ignored while a primitive is open.
    void Begin(GfxPrimitiveType type, const ChannelAssigns* channels);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z) { m_Current.normal = Vector3f(x, y, z); }
    void Color(float r, float g, float b, float a) { m_Current.color = Vector4f(r, g, b, a); }
    void TexCoordAll(float x, float y, float z);
    // Units outside 0 to 3 are ignored.
    void TexCoord(int unit, float x, float y, float z);
    void End() { Draw(); }
    // Closes an open primitive without drawing it; true when one was open.
    bool Abandon();
    // The current vertex back to zeros with a white colour (InvalidateState).
    void Reset();
    // Deletes the own buffers through the device while it is still whole.
    void ReleaseBuffers();

    bool IsOpen() const { return m_Write != nullptr; }
    GfxPrimitiveType GetPrimitiveType() const { return m_Type; }
    const ChannelAssigns& GetChannels() const { return m_Channels; }
    const ChannelAssigns& GetDefaultChannels() const { return m_DefaultChannels; }
    const ImmediateVertex& GetCurrent() const { return m_Current; }
    // Vertices given since the last Begin that opened a primitive, over all batches.
    uint32_t GetPrimitiveVertexCount() const { return m_PrimitiveVertices; }
    VertexBuffer* GetVertexBuffer() const { return m_VertexBuffer; }
    IndexBuffer* GetQuadIndexBuffer() const { return m_QuadIndexBuffer; }
    // The layout of the immediate vertex limited to the channels of a source mask.
    static VertexChannelsLayout LayoutForChannels(uint32_t sourceMap);

private:
    bool OpenVertexMemory();
    void Draw();
    void Append(const ImmediateVertex& v);

    GfxDevice& m_Device;
    ChannelAssigns m_Channels;
    ChannelAssigns m_DefaultChannels;
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_QuadIndexBuffer = nullptr;
    uint8_t* m_Write = nullptr;
    DynamicVBOChunkHandle m_Chunk;
    uint32_t m_Count = 0;
    uint32_t m_PrimitiveVertices = 0;
    ImmediateVertex m_Current;
    ImmediateVertex m_Carried;
    GfxPrimitiveType m_Type = kPrimitiveTriangles;
    bool m_UseDynamicVBO;
};
