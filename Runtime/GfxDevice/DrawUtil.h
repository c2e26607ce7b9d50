#pragma once
// Drawing one mesh or a procedural primitive straight through the device,
// outside the renderer-and-material machinery; the caller has set the pass
// and passes the channel assignment its programs expect.
// Meshes belong to a later library: the device sees them through
// DrawUtilMesh, which that library implements.
// Runs of mesh objects that share a pass (RenderMultipleMeshes) see their
// renderers through DrawUtilRenderer, and sprites are drawn through
// DrawUtilSprite; the renderer and sprite libraries implement them.
// Threading: the thread that owns the device. Errors: refused procedural
// draws log an error and draw nothing; a mesh without an index buffer is
// skipped silently.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

struct ChannelAssigns;
struct ColorRGBAf;
struct SpriteTemplate;
struct BillboardAssetRenderData;
class ThreadSharedObject;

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

    // What batching reads. The channels the mesh has (ShaderChannel bits)
    // and how each is stored.
    virtual uint32_t GetChannelMask() const { return 0; }
    virtual ChannelInfo GetChannelInfo(int /*channel*/) const { return ChannelInfo{}; }
    // The vertex data the batch transformation reads; null when not kept.
    virtual const VertexBufferData* GetVertexBufferData() const { return nullptr; }
    // A sub-mesh's 16-bit indices (vertex numbers of the whole mesh); null when not kept.
    virtual const uint16_t* GetSubMeshBuffer16(unsigned /*subMesh*/) const { return nullptr; }
    // A new reference on the shared vertex and index data, handed to the
    // device so that it outlives the append; null when there is none.
    virtual ThreadSharedObject* AcquireSharedMeshData() { return nullptr; }
};

// What drawing a run asks of a renderer. Kind 1 is a mesh renderer; kinds
// 10 and above give a mesh only (their other answers are not read); other
// kinds have no mesh.
class DrawUtilRenderer
{
public:
    virtual ~DrawUtilRenderer() {}
    virtual int GetRendererType() const = 0;
    virtual DrawUtilMesh* GetMesh() = 0;
    virtual DrawUtilMesh* GetAdditionalVertexStreams() { return nullptr; }
    // The combined mesh of the renderer's static batch; null when not statically batched.
    virtual DrawUtilMesh* GetStaticBatchMesh() { return nullptr; }
    virtual int GetInstanceID() const { return 0; }
    virtual const MaterialPropertyBlock* GetPropertyBlock() const { return nullptr; }
    // Asks for what GetMesh and GetAdditionalVertexStreams read beyond this
    // object, a few draws before a run reads it; only the object itself
    // need be in cache.
    virtual void PrefetchMeshInputs() const {}
};

// TransformType bits batching tests.
enum : int
{
    kTransformNonUniformScale = 2,
    kTransformOddNegativeScale = 4,
};

struct RenderMultipleMeshItem
{
    Matrix4x4f matrix;
    DrawUtilRenderer* renderer = nullptr;
    int subMeshIndex = 0;
    TransformType transformType = 0;
};

struct RenderMultipleMeshData
{
    const RenderMultipleMeshItem* items = nullptr;
    int count = 0;
    bool dynamicBatching = false; // dynamic batching is allowed for this run
    // False when the caller knows no item is part of a static batch: the
    // renderers are then not asked for one, item by item.
    bool mayHaveStaticBatches = true;
};

// A sprite's render data: 20-byte vertices (position x, y, z; uv) and 16-bit indices.
struct SpriteRenderData
{
    const void* vertices = nullptr;
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
};

class DrawUtilSprite
{
public:
    virtual ~DrawUtilSprite() {}
    virtual SpriteRenderData GetRenderData() const = 0;
};

// The sprite library's geometry writer behind GfxDevice::DynamicBatchSprite:
// 40-byte vertices at vertexWrite and the templates' indices offset by
// baseVertex at indexWrite, for instanceDataWords / 8 instances; returns the
// objects written. None installed (the default): sprites are not appended.
using SpriteGeometryWriter = int (*)(uint8_t* vertexWrite, uint16_t* indexWrite, uint32_t baseVertex, const SpriteTemplate* templates,
                                     int templateCount, const float* instanceData, int instanceDataWords);
void SetSpriteGeometryWriter(SpriteGeometryWriter writer);
SpriteGeometryWriter GetSpriteGeometryWriter();
// The billboard library's writer behind GfxDevice::DynamicBatchBillboards:
// 40-byte vertices and the records' indices offset by baseVertex, for
// instanceFloatCount / 8 instances; returns the instances written. None
// installed: billboards are not appended.
using BillboardGeometryWriter = int (*)(uint8_t* vertexWrite, uint16_t* indexWrite, uint32_t baseVertex,
                                        const BillboardAssetRenderData* records, int recordCount, const float* instanceData,
                                        int instanceFloatCount);
void SetBillboardGeometryWriter(BillboardGeometryWriter writer);
BillboardGeometryWriter GetBillboardGeometryWriter();

// Draws a run of mesh objects that share the pass set up for channels in as
// few calls as it can: parts of one static batch in one DrawBuffers, small
// meshes through one dynamic batch, the rest one by one.
void RenderMultipleMeshes(const RenderMultipleMeshData& data, const ChannelAssigns& channels);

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
// The same with the matrix of the rotation and the position, transform type 0.
void DrawMesh(const ChannelAssigns& channels, DrawUtilMesh& mesh, const Vector3f& position, const Quaternionf& rotation, int subMeshIndex);
// The sprite's vertices with the colour, in the vertex format of the
// assignment's channels, through one dynamic VBO chunk.
void DrawSpriteRaw(const ChannelAssigns& channels, const DrawUtilSprite& sprite, const ColorRGBAf& color);
}
