#pragma once
// Blend shapes of a mesh: sparse vertex deltas grouped into frames, frames
// grouped into named channels. The mesh holds one as m_Shapes (outside its
// shared data); only reads, Mesh::SwapBlendShapeData and Mesh::Clear change it.
// Threading: main thread. Errors: lookups answer -1 or the empty string.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index;
};
static_assert(sizeof(BlendShapeVertex) == 40);

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

struct MeshBlendShapeChannel
{
    std::string name;
    uint32_t nameHash = 0; // as the mesh was made with; never recomputed
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices{kMemDynamicArray};
    dynamic_array<MeshBlendShape> shapes{kMemDynamicArray};
    std::vector<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights{kMemDynamicArray};

    // The empty string for an index outside the channels.
    static const std::string& GetChannelName(const BlendShapeData& data, int index);
    // The first channel whose name matches byte for byte; -1 when none.
    static int GetChannelIndex(const BlendShapeData& data, const char* name);
    static int GetChannelIndexByHash(const BlendShapeData& data, uint32_t hash);
    static void Clear(BlendShapeData& data);
};
