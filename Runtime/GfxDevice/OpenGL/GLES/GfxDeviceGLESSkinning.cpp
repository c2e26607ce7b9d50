/*
 * Skins vertices on the GPU through transform feedback into a destination vertex buffer.
 * UpdateSkinSourceData fills the bone holder first; SkinOnGPU then turns the vertex buffers into
 * GL names and hands the job on, or drops it when something is missing. Jobs come in batches, and
 * the call flagged as last must close each one, since only that call flushes and invalidates the
 * device's state.
 */
#include <algorithm>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/SkinningGLES.h"

namespace
{
// The device's GPUSkinningInfo is the bone-buffer holder of the transform-feedback skinning.
BoneBufferHolderGLES* AsBoneHolderGLES(GPUSkinningInfo* info) { return reinterpret_cast<BoneBufferHolderGLES*>(info); }

// Returns 0 both for no buffer and for one without storage; SkinOnGPU treats either as an
// incomplete job.
GLuint BufferNameGLES(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return 0;
    const DataBufferGLES* storage = static_cast<VertexBufferGLES*>(buffer)->storage.buffer;
    return storage != nullptr ? storage->GetName() : 0;
}
} // namespace

GPUSkinningInfo* GfxDeviceGLES::CreateGPUSkinningInfo()
{
    // Callers get null without transform feedback, and the other skinning methods accept that
    // null.
    if (m_CapsGLES.transformFeedbackCount <= 0)
        return nullptr;
    return reinterpret_cast<GPUSkinningInfo*>(VELKA_NEW(BoneBufferHolderGLES, kMemGfxDevice)(m_Api));
}

void GfxDeviceGLES::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    if (info != nullptr)
        VELKA_DELETE(AsBoneHolderGLES(info), kMemGfxDevice);
}

void GfxDeviceGLES::UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount)
{
    if (info == nullptr || boneMatrices == nullptr || boneCount <= 0)
        return;
    SkinningCapsGLES caps;
    caps.maxVertexUniformComponents = m_CapsGLES.maxVertexUniformComponents;
    caps.useUniformBufferBones = m_CapsGLES.useUniformBufferBones;
    caps.maxUniformBlockSize = m_CapsGLES.maxUniformBlockSize;
    caps.maxTextureSize = gGraphicsCaps.maxTextureSize;
    caps.maxUniformBufferBindings = m_CapsGLES.uniformBufferCount;
    AsBoneHolderGLES(info)->UpdateBonePoses(caps, boneMatrices[0].GetPtr(), boneCount);
}

void GfxDeviceGLES::SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination,
                              int vertexCount, int bonesPerVertex, uint32_t channelMask, bool lastInBatch)
{
    const SkinJobBuffersGLES buffers{BufferNameGLES(source.buffer), int(source.stride), BufferNameGLES(boneWeights),
                                     BufferNameGLES(destination)};
    // A job without its buffers or bones would capture garbage: the destination keeps its contents.
    const bool complete = info != nullptr && AsBoneHolderGLES(info)->HasBuffer() && buffers.source != 0 && buffers.influences != 0 &&
                          buffers.destination != 0 && vertexCount > 0;
    // The device may report more attributes than kGLESAttributes, so the count is capped.
    const int attributes = std::min(m_CapsGLES.attributeCount, int(kGLESAttributes));
    if (complete)
        SkinOnGPUGLES(m_Api, buffers, *AsBoneHolderGLES(info), vertexCount, bonesPerVertex, channelMask, lastInBatch, attributes,
                      m_CapsGLES.uniformBufferCount);
    else if (lastInBatch)
        FlushSkinningJobs(m_Api, attributes, m_CapsGLES.uniformBufferCount);
    // Done even if the last job was dropped, because earlier jobs of the batch may have changed GL
    // state.
    if (lastInBatch)
        InvalidateState();
}
