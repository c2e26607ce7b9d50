/*
 * Skins vertices on the GPU by drawing them as points through a generated vertex shader and
 * capturing its output with transform feedback. UpdateBonePoses packs the bones and settles how
 * the shader reads them, SkinOnGPUGLES finds or builds the matching program and queues a job, and
 * FlushSkinningJobs draws the queue. Programs and queue are shared by all holders. A job points to
 * its holder instead of copying the bones, so the holder must stay alive and unchanged until the
 * flush.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/SkinningGLES.h"

#include <cstring>
#include <map>
#include <string>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/VertexAttributesGLES.h"

namespace
{
constexpr int kCapabilityRasterizerDiscard = 17; // row of GL_RASTERIZER_DISCARD
constexpr int kTextureFormatRGBAFloat = 20;
constexpr int kBoneTextureDimension = 2;

// For the array and texture kinds the binding is a uniform location, for the uniform buffer kind a
// block index. After the build only the array kind needs it, in Bind.
struct SkinningProgramGLES
{
    GLuint program = 0;
    GLuint vertexShader = 0;
    GLint binding = -1; // uniform location or block index
};

// program points into the map of programs, whose nodes do not move when others are added. It and
// holder must outlive the job, or the job be dropped first.
struct SkinJobGLES
{
    SkinJobBuffersGLES buffers;
    const SkinningProgramGLES* program;
    BoneBufferHolderGLES* holder;
    int vertexCount;
    int bonesPerVertex;
    uint32_t channelMask;
};

std::map<uint64_t, SkinningProgramGLES>& SkinningPrograms()
{
    static auto* programs = new std::map<uint64_t, SkinningProgramGLES>;
    return *programs;
}

// Keyed by GL program name, so a flush meets the jobs of one program in a row and need not rebind
// it between them. The map is never destroyed, so a holder that dies during program exit can still
// drop its jobs.
std::multimap<GLuint, SkinJobGLES>& PendingSkinJobs()
{
    static auto* jobs = new std::multimap<GLuint, SkinJobGLES>;
    return *jobs;
}

GLuint gSkinningFragmentShader = 0;

// GLES 3.0 does not link a program without a fragment stage, though with rasterizer discard on
// this one never runs.
const char kSkinningFragmentText[] =
    "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";

bool CompileChecked(ApiGLES& api, int stage, const char* text, GLuint& shader)
{
    shader = api.CreateShader(stage, text);
    if (api.CheckShader(shader))
        return true;
    shader = 0;
    return false;
}

// A failed build returns null and is not cached, so the next job with the same key tries again.
const SkinningProgramGLES* GetSkinningProgram(ApiGLES& api, uint32_t mask, int bonesPerVertex, int boneCount, int kind)
{
    const uint64_t key = SkinningProgramKey(mask, bonesPerVertex, kind, boneCount);
    auto found = SkinningPrograms().find(key);
    if (found != SkinningPrograms().end())
        return &found->second;
    if (gSkinningFragmentShader == 0 && !CompileChecked(api, 4, kSkinningFragmentText, gSkinningFragmentShader))
    {
        printf_console("ERROR: Unable to compile Transform Feedback fragment shader!\n");
        return nullptr;
    }
    SkinningProgramGLES entry;
    const VelkaStr text = GenerateSkinningShaderSource(mask, bonesPerVertex, boneCount, kind);
    if (!CompileChecked(api, 0, text.c_str(), entry.vertexShader))
    {
        printf_console("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    entry.program = api.gl.glCreateProgram();
    api.gl.glAttachShader(entry.program, entry.vertexShader);
    api.gl.glAttachShader(entry.program, gSkinningFragmentShader);
    // The order of these names is the layout of a captured vertex: with normal and tangent, 12 +
    // 12 + 16 = 40 bytes. They take effect at the next link, so they must be set before
    // LinkProgram.
    const char* varyings[3];
    GLsizei count = 0;
    varyings[count++] = "out_pos";
    if (mask & kSkinNormalBit)
        varyings[count++] = "out_normal";
    if (mask & kSkinTangentBit)
        varyings[count++] = "out_tangent";
    api.gl.glTransformFeedbackVaryings(entry.program, count, varyings, GL_INTERLEAVED_ATTRIBS);
    api.LinkProgram(entry.program);
    if (!api.CheckProgram(entry.program))
    {
        printf_console("ERROR: Unable to link Transform Feedback shader!\n");
        api.DeleteShader(entry.vertexShader);
        return nullptr;
    }
    if (kind == kBoneBufferUniformBuffer)
    {
        entry.binding = static_cast<GLint>(api.gl.glGetUniformBlockIndex(entry.program, "MtxBlock"));
        // Bind attaches the uniform buffer at the same binding point, 0.
        api.gl.glUniformBlockBinding(entry.program, static_cast<GLuint>(entry.binding), 0);
    }
    else
    {
        entry.binding = api.gl.glGetUniformLocation(entry.program, "bones");
        if (kind == kBoneBufferTexture)
        {
            // glUniform1i writes to the program in use, so it is bound first. The sampler value
            // stays with the program, and Bind puts the texture on that unit.
            api.BindProgram(entry.program, false);
            api.gl.glUniform1i(entry.binding, 0);
        }
    }
    return &SkinningPrograms().emplace(key, entry).first->second;
}

void DropJobsWhere(bool (*match)(const SkinJobGLES&, const void*), const void* what)
{
    auto& jobs = PendingSkinJobs();
    for (auto it = jobs.begin(); it != jobs.end();)
        it = match(it->second, what) ? jobs.erase(it) : std::next(it);
}
} // namespace

// Bits 0-15 hold the mask, 16-18 the bones per vertex, 19-24 the kind and the rest the bone count.
// The parts are added, so one that outgrew its bits would spill into the next and let two
// different shaders share a key.
uint64_t SkinningProgramKey(uint32_t channelMask, int bonesPerVertex, int kind, int boneCount)
{
    return uint64_t(channelMask) + (uint64_t(bonesPerVertex) << 16) + (uint64_t(kind) << 19) + (uint64_t(boneCount) << 25);
}

// A bone takes three vec4, and 10 vec4 are held back from the uniforms: 1024 components give (256
// - 10) / 3 = 82, so up to 81 bones use the array. In a uniform block a bone fills 48 bytes, so
// 16384 bytes hold 341.
int ChooseBoneBufferKind(const SkinningCapsGLES& caps, int boneCount)
{
    if (boneCount < (caps.maxVertexUniformComponents / 4 - 10) / 3)
        return kBoneBufferUniformArray;
    if (caps.useUniformBufferBones && caps.maxUniformBlockSize / 48 >= boneCount)
        return kBoneBufferUniformBuffer;
    return kBoneBufferTexture;
}

VelkaStr GenerateSkinningShaderSource(uint32_t channelMask, int bonesPerVertex, int boneCount, int kind)
{
    const bool normal = (channelMask & kSkinNormalBit) != 0;
    const bool tangent = (channelMask & kSkinTangentBit) != 0;
    VelkaStr s = "#version 300 es\n\nconst int max_bone_count = ";
    s += std::to_string(boneCount).c_str();
    s += ";\nconst highp float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst highp float half_texel = 0.5 * "
         "max_bone_count_inv; \nlayout(location=0) in vec3 in_vertex;\n";
    if (normal)
        s += "layout(location=2) in vec3 in_normal;\n";
    if (tangent)
        s += "layout(location=3) in vec4 in_tangent;\n";
    if (bonesPerVertex == 2)
        s += "layout(location=4) in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;\n";
    else if (bonesPerVertex == 4)
        s += "layout(location=4) in ivec4 in_boneIndices;\nlayout(location=5) in vec4  in_boneWeights;\n";
    else
        s += "layout(location=4) in int in_boneIndices;\n";
    s += "out vec3 out_pos;\n";
    if (normal)
        s += "out vec3 out_normal;\n";
    if (tangent)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    if (kind == kBoneBufferUniformArray)
        s += "uniform vec4 bones[max_bone_count*3];\n";
    else if (kind == kBoneBufferUniformBuffer)
        s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
    else
        s += "uniform sampler2D bones;\n";
    // mat4 takes columns, yet the stored vectors are matrix rows, so GET_MATRIX yields the
    // transpose. This is why the shader multiplies with the vector on the left.
    s += "#define GET_MATRIX(idx) ";
    // The texture kind keeps a bone in one row of three texels and samples their centres: x near
    // 1/6, 1/2 and 5/6, and with 8 rows, y for bone 2 at 2/8 + 0.5/8 = 0.3125.
    if (kind == kBoneBufferUniformArray)
        s += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    else if (kind == kBoneBufferUniformBuffer)
        s += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else
        s += "mat4(textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 1)
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    else
    {
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        // Later influences are skipped at weight 0; the first is always applied. The shader does
        // not normalize the weights, so they have to add up to 1 or the position is scaled.
        s += "\tif(in_boneWeights[1] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
        {
            s += "\tif(in_boneWeights[2] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ";
            s += "\tif(in_boneWeights[3] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
        }
    }
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 drops the bone's translation. The product's w is 0 as well, so normalizing all four
    // components equals normalizing xyz.
    if (normal)
        s += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    if (tangent)
        s += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

BoneBufferHolderGLES::~BoneBufferHolderGLES()
{
    // Jobs still naming this holder would read it after it is gone.
    DropJobsWhere([](const SkinJobGLES& job, const void* holder) { return job.holder == holder; }, this);
    DestroyBuffer();
}

// Asks whether the present kind can still serve the count, not whether it would be chosen now: a
// holder on a texture stays on it when the count falls to 24, even where the array would do.
bool BoneBufferHolderGLES::Fits(const SkinningCapsGLES& caps, int boneCount) const
{
    switch (m_Kind)
    {
    case kBoneBufferUniformArray: return boneCount < (caps.maxVertexUniformComponents / 4 - 10) / 3;
    case kBoneBufferUniformBuffer: return caps.useUniformBufferBones && boneCount <= caps.maxUniformBlockSize / 48;
    case kBoneBufferTexture: return boneCount <= caps.maxTextureSize;
    default: return false;
    }
}

void BoneBufferHolderGLES::DestroyBuffer()
{
    ReleaseUniformBuffer();
    for (GLuint& texture : m_Textures)
    {
        m_Api.DeleteTexture(texture);
        texture = 0;
    }
    // Upload compares these heights with the bone count, so a stale one could keep it from making
    // a new texture.
    for (int& height : m_TextureHeights)
        height = 0;
    m_Kind = -1;
}

// Has to run before SkinOnGPUGLES, which picks the program by the holder's bone count and kind,
// and not while a job of this holder is waiting, since that job reads the bones at the flush.
void BoneBufferHolderGLES::UpdateBonePoses(const SkinningCapsGLES& caps, const float* matrices, int count)
{
    // The count is part of the program key, so rounding up to a multiple of 8 lets nearby counts
    // share a program: 13 gives 16, and 16 stays 16. Slots past count are not written here, so
    // vertex indices must stay below count.
    const int rounded = (count + 7) / 8 * 8;
    if (rounded != m_BoneCount && HasBuffer() && !Fits(caps, rounded))
        DestroyBuffer();
    m_BoneCount = rounded;
    if (!HasBuffer())
        m_Kind = ChooseBoneBufferKind(caps, rounded);
    m_Floats.resize(static_cast<size_t>(rounded) * 12);
    const int written = count < rounded ? count : rounded;
    for (int bone = 0; bone < written; ++bone)
    {
        // 16 floats in, 12 out: the translation in m[12], m[13] and m[14] lands in out[3], out[7]
        // and out[11]. The shader puts the fourth row back as a constant.
        const float* m = matrices + bone * 16;
        float* out = m_Floats.data() + bone * 12;
        // Rows 0-2 of the column-major matrix.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                out[row * 4 + column] = m[column * 4 + row];
    }
    Upload();
}

// Does nothing for the array kind, whose floats Bind sends straight to the program.
void BoneBufferHolderGLES::Upload()
{
    if (m_Kind == kBoneBufferUniformBuffer)
    {
        // A fresh pool buffer instead of waiting for the GPU to finish with the last one.
        const size_t bytes = m_Floats.size() * sizeof(float);
        ReleaseUniformBuffer();
        m_UniformBuffer = GetBufferManagerGLES().Get(bytes, kDataBufferConstants);
        void* mapped = m_UniformBuffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        if (mapped != nullptr)
        {
            std::memcpy(mapped, m_Floats.data(), bytes);
            m_UniformBuffer->Unmap();
        }
        else
            m_UniformBuffer->Upload(0, bytes, m_Floats.data());
        m_UniformBuffer->MarkWritten();
    }
    else if (m_Kind == kBoneBufferTexture)
    {
        GLuint& texture = m_Textures[m_CurrentTexture];
        if (m_TextureHeights[m_CurrentTexture] < m_BoneCount)
        {
            m_Api.DeleteTexture(texture);
            texture = m_Api.CreateTexture(kBoneTextureDimension, 1, kTextureFormatRGBAFloat, false, 3, m_BoneCount, 1, false);
            m_TextureHeights[m_CurrentTexture] = m_BoneCount;
            m_Api.SetTextureParams(texture, kBoneTextureDimension, 0, 1, 1, 0.0f, false);
        }
        m_Api.UploadTextureSubImage(texture, kBoneTextureDimension, 0, kTextureFormatRGBAFloat, false, 0, 0, 0, 3, m_BoneCount, 1, 0,
                                    m_Floats.data());
    }
}

// For the array kind the program must already be in use, as glUniform4fv writes to the current
// one. 16 bones are 192 floats, sent as 48 vec4.
void BoneBufferHolderGLES::Bind(GLint location)
{
    if (m_Kind == kBoneBufferUniformArray)
        m_Api.gl.glUniform4fv(location, static_cast<GLsizei>(m_Floats.size() / 4), m_Floats.data());
    else if (m_Kind == kBoneBufferUniformBuffer)
        m_Api.BindUniformBuffer(0, m_UniformBuffer != nullptr ? m_UniformBuffer->GetName() : 0);
    else if (m_Kind == kBoneBufferTexture)
        m_Api.BindTextureOnUnit(0, m_Textures[m_CurrentTexture], kBoneTextureDimension);
}

void BoneBufferHolderGLES::ReleaseUniformBuffer()
{
    if (m_UniformBuffer == nullptr)
        return;
    // Without a pool (the device went first) nobody can hand it out again.
    if (HasBufferManagerGLES())
        GetBufferManagerGLES().Release(m_UniformBuffer);
    else
        VELKA_DELETE(m_UniformBuffer, kMemGfxDevice);
    m_UniformBuffer = nullptr;
}

// Moves the texture kind to the next of three slots, so the next upload does not write to the
// texture just drawn from. That slot does not hold this pose, so UpdateBonePoses has to run before
// the holder is drawn again.
void BoneBufferHolderGLES::AfterDraw()
{
    if (m_Kind == kBoneBufferUniformBuffer && m_UniformBuffer != nullptr)
        m_UniformBuffer->MarkUsed();
    if (m_Kind != kBoneBufferTexture)
        return;
    m_Api.BindTextureOnUnit(0, 0, kBoneTextureDimension);
    m_CurrentTexture = (m_CurrentTexture + 1) % 3;
}

// False means that no program could be built and nothing was queued. After true without a flush,
// the three buffers must last until FlushSkinningJobs, or their jobs be dropped with
// DropSkinningJobsUsingBuffer.
bool SkinOnGPUGLES(ApiGLES& api, const SkinJobBuffersGLES& buffers, BoneBufferHolderGLES& holder, int vertexCount, int bonesPerVertex,
                   uint32_t channelMask, bool flush, int maxVertexAttribs, int maxUniformBufferBindings)
{
    const SkinningProgramGLES* program = GetSkinningProgram(api, channelMask, bonesPerVertex, holder.GetBoneCount(), holder.GetKind());
    if (program == nullptr)
        return false;
    PendingSkinJobs().emplace(program->program, SkinJobGLES{buffers, program, &holder, vertexCount, bonesPerVertex, channelMask});
    if (flush)
        FlushSkinningJobs(api, maxVertexAttribs, maxUniformBufferBindings);
    return true;
}

void FlushSkinningJobs(ApiGLES& api, int maxVertexAttribs, int maxUniformBufferBindings)
{
    auto& jobs = PendingSkinJobs();
    if (jobs.empty())
        return;
    api.Enable(kCapabilityRasterizerDiscard);
    for (const auto& [name, job] : jobs)
    {
        api.BindTransformFeedbackBuffer(0, job.buffers.destination);
        if (api.GetBoundProgram() != job.program->program)
            api.BindProgram(job.program->program, false);
        // Comes after BindProgram because of the array uniforms, and runs for each job because
        // jobs that share a program may have different holders.
        job.holder->Bind(job.program->binding);

        const bool normal = (job.channelMask & kSkinNormalBit) != 0;
        const bool tangent = (job.channelMask & kSkinTangentBit) != 0;
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 0);
        if (normal)
            channels.Bind(kShaderChannelNormal, 2);
        if (tangent)
            channels.Bind(kShaderChannelTangent, 4);
        channels.Bind(static_cast<ShaderChannel>(4), 5);
        if (job.bonesPerVertex > 1)
            channels.Bind(static_cast<ShaderChannel>(5), 6);
        ChannelInfo table[8] = {};
        // The source stream holds position, normal and tangent in this order, so the tangent
        // starts at byte 24 after a normal and at 12 without one.
        table[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        if (normal)
            table[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
        if (tangent)
            table[kShaderChannelTangent] = {0, static_cast<uint8_t>(normal ? 24 : 12), kChannelFormatFloat, 4};
        VertexStreamGLES streams[2] = {{job.buffers.source, static_cast<uint32_t>(job.buffers.sourceStride)}, {job.buffers.influences, 4}};
        if (job.bonesPerVertex == 1)
            table[4] = {1, 0, kVertexFormatIntegerGLES, 1};
        else
        {
            // Weights come first, then indices: 2 bones put the indices at byte 8 with a stride of
            // 16, 4 bones at byte 16 with a stride of 32. A single bone has no weight, just a
            // 4-byte index.
            const int n = job.bonesPerVertex == 2 ? 2 : 4;
            table[4] = {1, static_cast<uint8_t>(n * 4), kVertexFormatIntegerGLES, static_cast<uint8_t>(n)};
            table[5] = {1, 0, kChannelFormatFloat, static_cast<uint8_t>(n)};
            streams[1].stride = static_cast<uint32_t>(n * 8);
        }
        SetupVertexAttributesGLES(api, maxVertexAttribs, channels, table, streams, 0, 2, job.vertexCount, DefaultVertexStreamsGLES());
        // Drawing points captures one output vertex for each input vertex, in the same order.
        api.DrawCapture(kPrimitivePoints, job.vertexCount);
        job.holder->AfterDraw();
    }
    jobs.clear();
    api.Disable(kCapabilityRasterizerDiscard);
    if (maxUniformBufferBindings > 0)
        api.BindUniformBuffer(0, 0);
    api.BindTransformFeedbackBuffer(0, 0);
}

size_t GetPendingSkinningJobCount() { return PendingSkinJobs().size(); }

void DropSkinningJobsUsingBuffer(GLuint buffer)
{
    DropJobsWhere(
        [](const SkinJobGLES& job, const void* what) {
            const GLuint b = *static_cast<const GLuint*>(what);
            return job.buffers.source == b || job.buffers.destination == b || job.buffers.influences == b;
        },
        &buffer);
}

void ReleaseSkinningPrograms(ApiGLES& api)
{
    // Cleared first because the jobs point at the entries released below.
    PendingSkinJobs().clear();
    for (auto& [key, entry] : SkinningPrograms())
    {
        api.DeleteProgram(entry.program);
        api.DeleteShader(entry.vertexShader);
    }
    SkinningPrograms().clear();
    api.DeleteShader(gSkinningFragmentShader);
    // Back to 0 so that the next program build compiles the shader again.
    gSkinningFragmentShader = 0;
}

size_t GetSkinningProgramCount() { return SkinningPrograms().size(); }
