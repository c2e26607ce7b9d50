#pragma once
// Puts agent positions on the detailed ground: the highest height-mesh
// surface under a point, within a small square footprint and below the
// point raised by a vertical offset, from the height data of every
// registered navigation surface. The data is read in place, never copied,
// so a surface is removed before its asset goes.
// Threading: surfaces are added and removed on the main thread outside the
// crowd update; SampleHeight only reads and may run on several threads.
// Errors: a height mesh whose indices, node ranges or skip counts leave its
// arrays is left out at AddSurface, with one error naming the asset.
// Heightmap records are kept, but sampled only once the terrain's height
// lookup is wired to the navigation (no terrain sample before that).
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Crowd/HeightMeshData.h"

class CrowdHeightSampler
{
public:
    CrowdHeightSampler() = default;
    virtual ~CrowdHeightSampler() = default;

    // The radius is raised to 0.001 when smaller.
    void Init(float verticalOffset, float sampleRadius);
    // Registers the surface only when it has a usable height mesh or a
    // heightmap record; assetName names it in the error for a damaged mesh.
    void AddSurface(int32_t id, const NavVector<HeightMeshData>& heightMeshes, const NavVector<HeightmapData>& heightmaps,
                    const char* assetName);
    void RemoveSurface(int32_t id);
    bool HasData() const { return !m_Surfaces.empty(); }
    // Replaces pos.y and answers true when a height was found.
    bool SampleHeight(Vector3f& pos) const;

    float GetVerticalOffset() const { return m_VerticalOffset; }
    float GetSampleRadius() const { return m_SampleRadius; }

    // Whether the mesh's indices, node ranges and skips stay in its arrays.
    static bool IsHeightMeshUsable(const HeightMeshData& mesh);

private:
    struct Surface
    {
        std::vector<const HeightMeshData*> heightMeshes;
        const NavVector<HeightmapData>* heightmaps;
    };
    bool SampleHeightMeshes(const Vector3f& query, float& height) const;

    std::map<int32_t, Surface> m_Surfaces;
    float m_VerticalOffset = 0.0f;
    float m_SampleRadius = 0.001f;
};
