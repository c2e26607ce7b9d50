#pragma once
// Skinning on the GPU with transform feedback: bone poses uploaded into a
// bone buffer per skinned mesh (uniform array, uniform buffer or three
// rotating float textures), one generated vertex program per channel mask,
// bone count, bones per vertex and bone-buffer kind, and jobs queued per
// program and run with rasterisation disabled.
//
// Threading: main thread, with the API object's context current.
// Ownership: the caller owns the holder and the GL buffers a job names. A
// job only holds buffer names and the holder; a holder that goes away drops
// its pending jobs, and a buffer's owner calls DropSkinningJobsUsingBuffer
// before deleting it, so a flush never reaches freed objects. Uniform-buffer
// bones live in buffers of the device's pool, handed back on every write.
// Errors: compile and link failures print their messages; the job is then
// not queued and the destination keeps its old contents.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLESEntryPoints.h"

class ApiGLES;
class DataBufferGLES;

struct SkinningCapsGLES
{
    int maxVertexUniformComponents = 1024;
    bool useUniformBufferBones = false;
    int maxUniformBlockSize = 16384;
    int maxTextureSize = 4096;
    int maxUniformBufferBindings = 0;
};

enum BoneBufferKindGLES
{
    kBoneBufferUniformArray = 0,
    kBoneBufferUniformBuffer = 1,
    kBoneBufferTexture = 2,
};

// Channel-mask bits of the optional skinned channels.
constexpr uint32_t kSkinNormalBit = 1u << 1;
constexpr uint32_t kSkinTangentBit = 1u << 7;

uint64_t SkinningProgramKey(uint32_t channelMask, int bonesPerVertex, int kind, int boneCount);
int ChooseBoneBufferKind(const SkinningCapsGLES& caps, int boneCount);
VelkaStr GenerateSkinningShaderSource(uint32_t channelMask, int bonesPerVertex, int boneCount, int kind);

class BoneBufferHolderGLES
{
public:
    explicit BoneBufferHolderGLES(ApiGLES& api) : m_Api(api) {}
    ~BoneBufferHolderGLES();
    BoneBufferHolderGLES(const BoneBufferHolderGLES&) = delete;
    BoneBufferHolderGLES& operator=(const BoneBufferHolderGLES&) = delete;

    int GetBoneCount() const { return m_BoneCount; }
    int GetKind() const { return m_Kind; }
    bool HasBuffer() const { return m_Kind >= 0; }
    // The floats last written.
    const std::vector<float>& GetFloats() const { return m_Floats; }
    // The uniform-buffer kind's current pool buffer, else null.
    const DataBufferGLES* GetUniformBuffer() const { return m_UniformBuffer; }

    // Bone matrices are 4 x 4 floats, column-major.
    void UpdateBonePoses(const SkinningCapsGLES& caps, const float* matrices, int count);
    void Bind(GLint location);
    void AfterDraw();

private:
    bool Fits(const SkinningCapsGLES& caps, int boneCount) const;
    void DestroyBuffer();
    void ReleaseUniformBuffer();
    void Upload();

    ApiGLES& m_Api;
    int m_BoneCount = 0;
    int m_Kind = -1;
    std::vector<float> m_Floats;
    // Taken from the device's buffer pool at every write; the previous one
    // goes back to the pool, which keeps it while the GPU may still read it.
    DataBufferGLES* m_UniformBuffer = nullptr;
    GLuint m_Textures[3] = {};
    int m_TextureHeights[3] = {};
    int m_CurrentTexture = 0;
};

struct SkinJobBuffersGLES
{
    GLuint source = 0;
    int sourceStride = 0;
    GLuint influences = 0;
    GLuint destination = 0;
};

// Queues one job; runs the queue when flush is set. False when the program
// could not be made (nothing queued).
bool SkinOnGPUGLES(ApiGLES& api, const SkinJobBuffersGLES& buffers, BoneBufferHolderGLES& holder, int vertexCount, int bonesPerVertex,
                   uint32_t channelMask, bool flush, int maxVertexAttribs, int maxUniformBufferBindings);
void FlushSkinningJobs(ApiGLES& api, int maxVertexAttribs, int maxUniformBufferBindings);
size_t GetPendingSkinningJobCount();
void DropSkinningJobsUsingBuffer(GLuint buffer);
void ReleaseSkinningPrograms(ApiGLES& api);
size_t GetSkinningProgramCount();
