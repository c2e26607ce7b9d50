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
// Terrains are sampled through the terrain height function the navigation
// module installs (none without the terrain module); only terrain data
// already loaded is asked, never loaded for it.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Crowd/HeightMeshData.h"

class Object;

// A terrain's height at point: false when the object is no terrain data or
// the point lies outside the terrain placed at terrainPosition.
using NavTerrainHeightFunction = bool (*)(const Object& terrainData, const Vector3f& terrainPosition, const Vector3f& point, float& height);
// Main thread, while no sampling runs; null: no terrain samples.
void SetNavTerrainHeightFunction(NavTerrainHeightFunction function);
NavTerrainHeightFunction GetNavTerrainHeightFunction();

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
    // Replaces pos.y and answers true when a height was found: of the
    // height-mesh and the terrain sample the one nearer to the raised point,
    // the terrain's on a tie.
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
    bool SampleTerrains(const Vector3f& query, float& height) const;

    std::map<int32_t, Surface> m_Surfaces;
    float m_VerticalOffset = 0.0f;
    float m_SampleRadius = 0.001f;
};
