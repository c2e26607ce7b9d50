#pragma once
// Drawing one mesh or a procedural primitive straight through the device,
// outside the renderer-and-material machinery; the caller has set the pass
// and passes the channel assignment its programs expect.
// Meshes belong to a later library: the device sees them through
// DrawUtilMesh, which that library implements.
// Threading: the thread that owns the device. Errors: refused procedural
// draws log an error and draw nothing; a mesh without an index buffer is
// skipped silently.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Matrix4x4f;
struct ChannelAssigns;

struct MeshBuffers
{
    IndexBuffer* indexBuffer = nullptr;
    int streamCount = 0;
    VertexStreamSource streams[4] = {};
    VertexDeclaration* declaration = nullptr;
};

// What drawing asks of a mesh.
class DrawUtilMesh
{
public:
    virtual ~DrawUtilMesh() {}
    virtual unsigned GetSubMeshCount() const = 0;
    virtual DrawBuffersRange GetSubMeshDrawBuffersRange(unsigned subMesh, bool tessellated) const = 0;
    // False when the buffers cannot be had (not uploaded).
    virtual bool GetMeshBuffers(MeshBuffers& out, uint32_t channelMask, DrawUtilMesh* additionalStreams) = 0;
    // The CPU copy, for drawing through the dynamic VBO: vertices of one
    // stream, 16-bit indices; null or 0 when the mesh keeps none.
    virtual const void* GetVertexData() const { return nullptr; }
    virtual uint32_t GetVertexCount() const { return 0; }
    virtual uint32_t GetVertexStride() const { return 0; }
    virtual const uint16_t* GetIndexData16() const { return nullptr; }
    virtual uint32_t GetIndexBytes() const { return 0; }
    // The shared vertex format's declaration for the channels of the mask.
    virtual VertexDeclaration* GetVertexDeclaration(uint32_t /*channelMask*/) { return nullptr; }
};

namespace DrawUtil
{
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID args, uint32_t argsOffset);
// A negative sub-mesh counts as a very large one: the last sub-mesh is drawn.
void DrawMeshBuffersRaw(const MeshBuffers& buffers, DrawUtilMesh& mesh, const ChannelAssigns& channels, int subMeshIndex, int reserved);
void DrawMeshRaw(const ChannelAssigns& channels, DrawUtilMesh& mesh, int subMeshIndex, int reserved, DrawUtilMesh* additionalStreams);
// Sub-mesh 0 from the mesh's buffers; on legacy OpenGL (0) and Direct3D 12
// (18) the CPU copy goes through a dynamic VBO chunk instead.
void DrawTextMeshRaw(const ChannelAssigns& channels, DrawUtilMesh& mesh, uint32_t channelMask);
// With the current camera's view (GfxDeviceHooks::currentCameraView) and the
// matrix as world (transform type 1); -1 draws every sub-mesh. The view and
// world matrices are put back afterwards.
void DrawMesh(const ChannelAssigns& channels, DrawUtilMesh& mesh, const Matrix4x4f& matrix, int subMeshIndex);
}
