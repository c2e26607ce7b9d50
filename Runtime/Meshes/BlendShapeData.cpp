/*
 * Finds blend shape channels by scanning them in order, by index, name or hash, and empties the
 * data. Where names or hashes repeat, the lowest index wins.
 */
#include "Runtime/Meshes/BlendShapeData.h"

#include <cstring>

const std::string& BlendShapeData::GetChannelName(const BlendShapeData& data, int index)
{
    // Static, so the returned reference stays valid after the call.
    static const std::string kEmpty;
    if (index < 0 || size_t(index) >= data.channels.size())
        return kEmpty;
    return data.channels[size_t(index)].name;
}

int BlendShapeData::GetChannelIndex(const BlendShapeData& data, const char* name)
{
    for (size_t i = 0; i < data.channels.size(); ++i)
        if (data.channels[i].name == name)
            return int(i);
    return -1;
}

int BlendShapeData::GetChannelIndexByHash(const BlendShapeData& data, uint32_t hash)
{
    for (size_t i = 0; i < data.channels.size(); ++i)
        if (data.channels[i].nameHash == hash)
            return int(i);
    return -1;
}

void BlendShapeData::Clear(BlendShapeData& data)
{
    // Swapping with an empty temporary hands it the old storage to destroy; passing the label
    // keeps the array's memory label.
    dynamic_array<BlendShapeVertex>(data.vertices.get_memory_label()).swap(data.vertices);
    dynamic_array<MeshBlendShape>(data.shapes.get_memory_label()).swap(data.shapes);
    data.channels.clear();
    dynamic_array<float>(data.fullWeights.get_memory_label()).swap(data.fullWeights);
}
