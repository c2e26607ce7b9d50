#include "Runtime/GfxDevice/DrawUtil.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

void DrawUtil::DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (instanceCount >= 2 && !gGraphicsCaps.hasInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    device.GetFrameStats().AddProceduralDraw(vertexCount, instanceCount);
}

void DrawUtil::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID args, uint32_t argsOffset)
{
    if (!gGraphicsCaps.hasInstancing || !gGraphicsCaps.hasComputeShader)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (args == 0)
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, args, argsOffset);
    device.GetFrameStats().AddProceduralIndirectDraw();
}

void DrawUtil::DrawMeshBuffersRaw(const MeshBuffers& buffers, DrawUtilMesh& mesh, const ChannelAssigns& channels, int subMeshIndex, int)
{
    const unsigned count = mesh.GetSubMeshCount();
    unsigned subMesh = static_cast<unsigned>(subMeshIndex);
    subMesh = count == 0 ? 0 : (subMesh < count - 1 ? subMesh : count - 1);
    GfxDevice& device = GetGfxDevice();
    const bool tessellated = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    const DrawBuffersRange range = mesh.GetSubMeshDrawBuffersRange(subMesh, tessellated);
    if (range.vertexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration, channels);
}

void DrawUtil::DrawMeshRaw(const ChannelAssigns& channels, DrawUtilMesh& mesh, int subMeshIndex, int reserved, DrawUtilMesh* additionalStreams)
{
    MeshBuffers buffers;
    if (!mesh.GetMeshBuffers(buffers, channels.sourceMap, additionalStreams) || buffers.indexBuffer == nullptr)
        return;
    DrawMeshBuffersRaw(buffers, mesh, channels, subMeshIndex, reserved);
}

void DrawUtil::DrawMesh(const ChannelAssigns& channels, DrawUtilMesh& mesh, const Matrix4x4f& matrix, int subMeshIndex)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f view;
    const auto cameraView = GetGfxDeviceHooks().currentCameraView;
    if (cameraView != nullptr && cameraView(view))
        device.SetViewMatrix(view);
    device.SetWorldMatrixAndType(matrix, 1);
    const int first = subMeshIndex == -1 ? 0 : subMeshIndex;
    const int last = subMeshIndex == -1 ? int(mesh.GetSubMeshCount()) - 1 : subMeshIndex;
    for (int s = first; s <= last; ++s)
        DrawMeshRaw(channels, mesh, s, 0, nullptr);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
