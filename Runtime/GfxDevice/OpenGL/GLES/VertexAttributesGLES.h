#pragma once
// Points the GL vertex attributes at a mesh's streams before a draw: shader
// input targets map to fixed attribute indices, channels the mesh lacks take
// the device's default stream, and every other index is disabled.
//
// Threading: main thread, with the API object's context current.
// Ownership: nothing is kept; buffers belong to the caller. Errors: targets
// outside the device's attributes print a console warning and bind nothing.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLESEntryPoints.h"

class ApiGLES;
struct ChannelAssigns;

struct VertexStreamGLES
{
    GLuint buffer = 0;
    uint32_t stride = 0;
};

// The stream for a channel the mesh lacks: type 1 for normals and tangents,
// 0 for the others (the device answers with its default-value stream).
struct DefaultVertexStreamsGLES
{
    VertexStreamGLES (*get)(void* user, int type, int vertexCount) = nullptr;
    void* user = nullptr;
};

// Vertex format 4 of a channel: 32-bit integers, set up as an integer attribute.
constexpr int kVertexFormatIntegerGLES = 4;

// Sets one target's attribute and adds its index to enabled.
void SetVertexAttributeGLES(ApiGLES& api, int maxVertexAttribs, int target, uint32_t& enabled, int format, GLuint buffer,
                            int componentCount, int stride, uintptr_t offset);
void SetupVertexAttributesGLES(ApiGLES& api, int maxVertexAttribs, const ChannelAssigns& channels, const ChannelInfo table[8],
                               const VertexStreamGLES* streams, int firstVertex, int streamCount, int vertexCount,
                               const DefaultVertexStreamsGLES& defaults);
