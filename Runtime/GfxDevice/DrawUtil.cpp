/*
 * Sends single meshes and procedural primitives to the current GfxDevice. The mesh calls narrow
 * down step by step: DrawMesh sets the view and world matrices, DrawMeshRaw fetches the mesh's
 * buffers, and DrawMeshBuffersRaw picks the sub-mesh range and issues the draw. Text meshes take
 * that last step too, except on two renderers where their CPU copy is streamed through the
 * device's DynamicVBO. Nothing is kept between calls; the state touched is the device's own.
 */
#include "Runtime/GfxDevice/DrawUtil.h"

#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

void DrawUtil::DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // Counts of 0 and 1 pass without instancing support; only a real instanced draw is refused.
    if (instanceCount >= 2 && !gGraphicsCaps.hasInstancing)
    {
        VELKA_ERROR_RETURN_VOID("Can't do instanced Graphics.DrawProcedural");
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    device.GetFrameStats().AddProceduralDraw(vertexCount, instanceCount);
}

void DrawUtil::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID args, uint32_t argsOffset)
{
    // The instance count lies in the argument buffer, where it cannot be checked here, so
    // instancing is required for every indirect draw.
    if (!gGraphicsCaps.hasInstancing || !gGraphicsCaps.hasComputeShader)
    {
        VELKA_ERROR_RETURN_VOID("Can't do indirect Graphics.DrawProcedural");
    }
    if (args == 0)
    {
        VELKA_ERROR_RETURN_VOID("Graphics.DrawProcedural with invalid buffer");
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, args, argsOffset);
    device.GetFrameStats().AddProceduralIndirectDraw();
}

void DrawUtil::DrawMeshBuffersRaw(const MeshBuffers& buffers, DrawUtilMesh& mesh, const ChannelAssigns& channels, int subMeshIndex, int)
{
    const unsigned count = mesh.GetSubMeshCount();
    // As unsigned, -1 becomes 0xFFFFFFFF and is clamped like any index that is too large: with 3
    // sub-meshes, -1 and 7 both give 2. The count is tested for 0 first because count - 1 would
    // wrap.
    unsigned subMesh = static_cast<unsigned>(subMeshIndex);
    subMesh = count == 0 ? 0 : (subMesh < count - 1 ? subMesh : count - 1);
    GfxDevice& device = GetGfxDevice();
    const bool tessellated = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    const DrawBuffersRange range = mesh.GetSubMeshDrawBuffersRange(subMesh, tessellated);
    if (range.vertexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration, channels);
}

void DrawUtil::DrawMeshRaw(const ChannelAssigns& channels, DrawUtilMesh& mesh, int subMeshIndex, int reserved,
                           DrawUtilMesh* additionalStreams)
{
    MeshBuffers buffers;
    if (!mesh.GetMeshBuffers(buffers, channels.sourceMap, additionalStreams) || buffers.indexBuffer == nullptr)
        return;
    DrawMeshBuffersRaw(buffers, mesh, channels, subMeshIndex, reserved);
}

void DrawUtil::DrawTextMeshRaw(const ChannelAssigns& channels, DrawUtilMesh& mesh, uint32_t channelMask)
{
    GfxDevice& device = GetGfxDevice();
    const int renderer = device.GetRenderer();
    if (renderer != 0 && renderer != 18)
    {
        MeshBuffers buffers;
        // No additional streams here, and a text mesh is drawn as sub-mesh 0 only.
        if (mesh.GetMeshBuffers(buffers, channels.sourceMap, nullptr) && buffers.indexBuffer != nullptr)
            DrawMeshBuffersRaw(buffers, mesh, channels, 0, 0);
        return;
    }
    const uint32_t stride = mesh.GetVertexStride();
    const uint32_t vertexCount = mesh.GetVertexCount();
    // Indices are 16-bit, so two bytes each. A count of 0 is allowed and leads to an unindexed
    // draw.
    const uint32_t indexCount = mesh.GetIndexBytes() / 2;
    const void* vertices = mesh.GetVertexData();
    const uint16_t* indices = mesh.GetIndexData16();
    // Without the CPU copy there is nothing to stream.
    if (stride == 0 || vertexCount == 0 || vertices == nullptr || (indexCount != 0 && indices == nullptr))
        return;
    VertexDeclaration* declaration = mesh.GetVertexDeclaration(channelMask);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // The handle starts empty, so the VBO gives it a new state. On failure nothing was reserved
    // that would need a release.
    if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    // Widened before the multiplication, so the byte count is not cut to 32 bits.
    std::memcpy(chunk.vertices, vertices, size_t(vertexCount) * stride);
    if (indexCount != 0)
        std::memcpy(chunk.indices, indices, size_t(indexCount) * 2);
    // The release must come before the draw: it ends the buffer writes and fixes the offsets and
    // counts that DrawChunk reads from the state.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    // Zeros mean the chunk's own stride and counts, starting at its first vertex and index.
    vbo.DrawChunk(chunk, channels, declaration, 0, 0, 0, 0, 0);
}

namespace
{
void DrawMeshWithMatrix(const ChannelAssigns& channels, DrawUtilMesh& mesh, const Matrix4x4f& matrix, TransformType type, int subMeshIndex)
{
    GfxDevice& device = GetGfxDevice();
    // Both matrices are copied, since the calls below overwrite the device's values.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f view;
    const auto cameraView = GetGfxDeviceHooks().currentCameraView;
    // Without a hook, or when it returns false, the device's present view stays in use.
    if (cameraView != nullptr && cameraView(view))
        device.SetViewMatrix(view);
    device.SetWorldMatrixAndType(matrix, type);
    // -1 spans all sub-meshes, and for a mesh with none `last` is -1 and the loop does not run.
    // Any other value runs once and is clamped in DrawMeshBuffersRaw, so -2 draws the last
    // sub-mesh.
    const int first = subMeshIndex == -1 ? 0 : subMeshIndex;
    const int last = subMeshIndex == -1 ? int(mesh.GetSubMeshCount()) - 1 : subMeshIndex;
    for (int s = first; s <= last; ++s)
        DrawUtil::DrawMeshRaw(channels, mesh, s, 0, nullptr);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
} // namespace

void DrawUtil::DrawMesh(const ChannelAssigns& channels, DrawUtilMesh& mesh, const Matrix4x4f& matrix, int subMeshIndex)
{
    DrawMeshWithMatrix(channels, mesh, matrix, 1, subMeshIndex);
}

void DrawUtil::DrawMesh(const ChannelAssigns& channels, DrawUtilMesh& mesh, const Vector3f& position, const Quaternionf& rotation,
                        int subMeshIndex)
{
    Matrix4x4f matrix;
    // Rotation and position only; the matrix carries no scale.
    matrix.SetTR(position, rotation);
    DrawMeshWithMatrix(channels, mesh, matrix, 0, subMeshIndex);
}
