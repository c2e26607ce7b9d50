#pragma once
// What the devices' skinning programs write for one vertex, worked out on
// the CPU for the tests to compare against.
#include <cstdint>
#include <vector>

// The first three rows of each bone's matrix blended by the weights (one
// bone: weight 1), the position moved as a point, the normal and tangent
// (null when the vertex has none) turned as directions; the tangent keeps
// its w. Answers the components in the order the programs store them.
inline std::vector<float> SkinVertexOnCpu(const float (*rows)[12], const float* weights, const int32_t* indices, int boneCount,
                                          const float* position, const float* normal, const float* tangent)
{
    float m[12] = {};
    for (int b = 0; b < boneCount; ++b)
    {
        const float w = boneCount == 1 ? 1.0f : weights[b];
        for (int k = 0; k < 12; ++k)
            m[k] += w * rows[indices[b]][k];
    }
    std::vector<float> expected;
    for (int r = 0; r < 3; ++r)
        expected.push_back(m[4 * r] * position[0] + m[4 * r + 1] * position[1] + m[4 * r + 2] * position[2] + m[4 * r + 3]);
    const auto direction = [&](const float* d) {
        for (int r = 0; r < 3; ++r)
            expected.push_back(m[4 * r] * d[0] + m[4 * r + 1] * d[1] + m[4 * r + 2] * d[2]);
    };
    if (normal != nullptr)
        direction(normal);
    if (tangent != nullptr)
    {
        direction(tangent);
        expected.push_back(tangent[3]);
    }
    return expected;
}
