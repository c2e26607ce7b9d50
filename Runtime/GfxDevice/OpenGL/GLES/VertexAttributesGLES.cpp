/*
 * Walks the shader input targets set in the channel map, finds the mesh or default stream for
 * each, and points one GL attribute at it. SetVertexAttributeGLES records the index in a mask, and
 * the final loop disables the indices missing from it. A target skipped on the way leaves no bit
 * in that mask.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/VertexAttributesGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"

namespace
{
struct TargetAttributeGLES
{
    int index; // -1 none
    bool normalized;
};

// Two target ranges share indices: target 5 gives 4, and target 16 also gives 4, but normalized.
// With both in the map the later one wins, as targets run upwards.
TargetAttributeGLES AttributeOfTarget(int target)
{
    if (target == 0)
        return {0, false};
    if (target == 1)
        return {1, true};
    if (target == 2)
        return {2, false};
    if (target >= 4 && target <= 11)
        return {target - 1, false};
    if (target >= 12 && target <= 27)
        return {target - 12, true};
    return {-1, false};
}
} // namespace

void SetVertexAttributeGLES(ApiGLES& api, int maxVertexAttribs, int target, uint32_t& enabled, int format, GLuint buffer,
                            int componentCount, int stride, uintptr_t offset)
{
    if (target == 3)
    {
        printf_console("Warning: unspecified texcoord bound\n");
        return;
    }
    const TargetAttributeGLES attribute = AttributeOfTarget(target);
    if (attribute.index < 0)
        return;
    if (attribute.index >= maxVertexAttribs)
    {
        printf_console("Warning: Exceeds maximum vertex attributes.\n");
        return;
    }
    enabled |= 1u << attribute.index;
    // The integer format takes precedence over normalization.
    const int kind = format == kVertexFormatIntegerGLES ? 2 : attribute.normalized ? 1 : 0;
    api.SetVertexAttribPointer(attribute.index, buffer, kind, componentCount, format, stride, reinterpret_cast<const void*>(offset));
}

void SetupVertexAttributesGLES(ApiGLES& api, int maxVertexAttribs, const ChannelAssigns& channels, const ChannelInfo table[8],
                               const VertexStreamGLES* streams, int firstVertex, int streamCount, int vertexCount,
                               const DefaultVertexStreamsGLES& defaults)
{
    uint32_t enabled = 0;
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        if (!(channels.targetMap & (1u << target)))
            continue;
        const ShaderChannel source = channels.GetSourceForTarget(target);
        if (source < 0 || source >= kShaderChannelCount)
            continue;
        const ChannelInfo& entry = table[source];
        // A stream number equal to streamCount asks for the default stream: with 2 streams, 0 and
        // 1 are the mesh's, 2 is the default and 3 is skipped.
        if (entry.dimension == 0 || entry.stream > streamCount)
            continue;
        VertexStreamGLES stream;
        if (entry.stream == streamCount)
        {
            if (vertexCount == 0 || defaults.get == nullptr)
                continue;
            const int type = source == kShaderChannelNormal || source == kShaderChannelTangent ? 1 : 0;
            stream = defaults.get(defaults.user, type, vertexCount);
        }
        else
            stream = streams[entry.stream];
        if (stream.buffer == 0)
            continue;
        // A color-format channel is passed as 4 components whatever its dimension says.
        const int components = entry.format == kChannelFormatColor ? 4 : entry.dimension;
        // Offset 12, first vertex 10 and stride 32 give byte 332.
        const uintptr_t offset = entry.offset + static_cast<uintptr_t>(firstVertex) * stream.stride;
        SetVertexAttributeGLES(api, maxVertexAttribs, target, enabled, entry.format, stream.buffer, components,
                               static_cast<int>(stream.stride), offset);
    }
    // Starts at 1, so attribute 0 is left as it is, and stops at 32 because the mask has 32 bits
    // and a wider shift is undefined.
    for (int index = 1; index < maxVertexAttribs && index < 32; ++index)
        if (!(enabled & (1u << index)))
            api.DisableVertexAttribArray(index);
}
