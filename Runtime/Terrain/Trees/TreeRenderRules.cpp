/*
 * Calculates what tree drawing needs: distance limits, mesh fade, instance colour, wind bend and
 * the grouping of billboards into batches. The functions keep no state between calls; the fade
 * takes the distances computed by the first one.
 */
#include "Runtime/Terrain/Trees/TreeRenderRules.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
constexpr float kDegToRad = 0.017453292f;
}

TreeDistances ComputeTreeDistances(float treeDistance, float billboardDistance, float crossFadeLength, bool imposterActive)
{
    TreeDistances d;
    if (!imposterActive)
    {
        // Start, full and tree distance then coincide, leaving no range for billboards.
        treeDistance = billboardDistance;
        crossFadeLength = 0;
    }
    d.treeDistance = treeDistance;
    d.billboardStart = std::min(billboardDistance, treeDistance);
    // For tree distance 200, billboard distance 50 and fade 20, billboards start at 50 and are
    // full at 70; a fade of 500 is cut to 150 and ends at 200.
    d.crossFade = std::clamp(crossFadeLength, 0.0f, std::max(treeDistance - d.billboardStart, 0.0f));
    d.fullBillboardDistance = d.billboardStart + d.crossFade;
    return d;
}

float TreeMeshFade(const TreeDistances& distances, float distanceSqr)
{
    if (std::fabs(distances.crossFade) <= 1e-6f)
        return 1.0f;
    // Falls smoothly from 1 at billboardStart to 0 at fullBillboardDistance: with 50 and 70,
    // distance 65 gives x 0.25 and a fade of about 0.156.
    const float x = std::clamp((distances.fullBillboardDistance - std::sqrt(distanceSqr)) / distances.crossFade, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

ColorRGBAf TreeInstanceColor(const ColorRGBA32& color, const ColorRGBA32& lightmapColor)
{
    // Adding one lets light 255 leave the colour unchanged; colour 200 with light 127 gives 100,
    // or about 0.39.
    const auto channel = [](uint8_t c, uint8_t l) { return float((int(l) + 1) * int(c) / 256) / 255.0f; };
    return ColorRGBAf(channel(color.r, lightmapColor.r), channel(color.g, lightmapColor.g), channel(color.b, lightmapColor.b),
                      channel(color.a, lightmapColor.a));
}

Matrix4x4f CalculateTreeBend(const AABB& bounds, float bendAmount, float time, const Vector4f& wind)
{
    // Horizontal and at right angles to the wind, so the tree leans along it. Near-zero wind sets
    // the length to 0, which makes q2 the identity and avoids a division by zero.
    Vector3f axis(wind.z, 0, -wind.x);
    float length = Magnitude(axis);
    if (length <= 1e-5f)
        length = 0;
    else
        axis /= length;
    const Vector3f& c = bounds.GetCenter();
    const float nz = (PerlinNoise2D(c.z * 0.22f - time * 4.3f, c.z * 9.005f) + 0.69f) / 1.483f;
    const float nx = (PerlinNoise2D(c.x * 0.22f - time * 4.7f, c.x * 9.005f) + 0.69f) / 1.483f;
    const float k = bendAmount * kDegToRad * wind.w;
    const Quaternionf q1 = EulerToQuaternion(Vector3f(k * nx * 0.7f, 0, k * nz * 0.5f));
    const float half = bendAmount * 7.0f * kDegToRad * length * 0.5f;
    const float s = std::sin(half);
    const Quaternionf q2(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    Matrix4x4f bend;
    // The sway of q1 applies first, then the lean of q2.
    bend.SetTRS(Vector3f(0, 0, 0), q2 * q1, Vector3f(1, 1, 1));
    return bend;
}

std::vector<TreeBillboardBatch> PlanTreeBillboardBatches(const int* vertexCounts, const int* indexCounts, size_t count, bool allowBatching)
{
    std::vector<TreeBillboardBatch> batches;
    if (!allowBatching)
    {
        for (size_t i = 0; i < count; ++i)
            batches.push_back({i, 1});
        return batches;
    }
    // A batch is closed before the renderer that would take it past a limit:
    // its indices are 16-bit and the device's batch buffers hold no more.
    TreeBillboardBatch open;
    long vertices = 0, indices = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const long v = std::max(vertexCounts[i], 0), n = std::max(indexCounts[i], 0);
        // Only a batch that holds something is closed, so a renderer over a limit by itself still
        // gets its own batch and no empty batch is listed.
        if (open.count > 0 && (vertices + v > kTreeBillboardBatchMaxVertices || indices + n > kTreeBillboardBatchMaxIndices))
        {
            batches.push_back(open);
            open = TreeBillboardBatch{i, 0};
            vertices = indices = 0;
        }
        if (open.count == 0)
            open.first = i;
        ++open.count;
        vertices += v;
        indices += n;
    }
    if (open.count > 0)
        batches.push_back(open);
    return batches;
}
