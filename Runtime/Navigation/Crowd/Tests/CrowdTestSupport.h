/*
 * Builds a small navigation world for a test and drives the crowd in it frame by frame. The usual
 * order is to construct the world, add floor or soup tiles, call InitCrowd, then add agents,
 * request targets and step with RunUntil. Tile bytes live in the world next to the mesh, and its
 * destructor takes down the crowd and the mesh before that storage goes away.
 */
#pragma once
// A tiled mesh from the tile writer with a crowd over it, for the crowd's
// tests. Tiles are written per cell from rectangles of the x-z plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Crowd/Crowd.h"
#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace crowdtest
{
inline NavSoupPolygon Rect(float x0, float z0, float x1, float z1)
{
    NavSoupPolygon quad;
    quad.vertCount = 4;
    const float corners[4][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    std::memcpy(quad.xz, corners, sizeof(corners));
    return quad;
}

// Braking and repathing are on by default; avoidance and automatic link crossing are not, so a
// test has to ask for them. Agents made this way share one priority, so none outranks another
// unless a test changes it.
inline CrowdAgentParams Params(float radius = 0.5f, float maxSpeed = 3.5f, uint8_t flags = kCrowdAutoBraking | kCrowdAutoRepath)
{
    CrowdAgentParams p = {};
    p.radius = radius;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = maxSpeed;
    p.stoppingDistance = 0.0f;
    p.areaMask = 0xffffffffu;
    p.priority = 49;
    p.updateFlags = flags;
    p.avoidanceType = 4;
    return p;
}

struct CrowdWorld
{
    // The mesh is given pointers into these buffers, so an entry must not be resized or dropped
    // while its tile is in use. Words rather than bytes give the data four-byte alignment, and
    // growth of the outer vector moves the inner ones without moving their buffers.
    std::vector<std::vector<uint32_t>> blocks;
    TiledNavMesh mesh;
    CrowdHeightSampler sampler;
    Crowd crowd;
    float tileSize;

    explicit CrowdWorld(float tileSize_ = 10.0f, float walkableRadius = 0.05f) : tileSize(tileSize_)
    {
        const NavMeshParams params = {tileSize, 2.0f, walkableRadius, 0.4f, 0.1f};
        EXPECT_EQ(mesh.Init(params), kNavSuccess);
    }
    ~CrowdWorld()
    {
        // The crowd goes first because its queries were set up on the mesh.
        crowd.Destroy();
        mesh.Release();
    }
    PolyRef AddBlock(const std::vector<unsigned char>& bytes)
    {
        // Rounds up to whole words: 10 bytes take 3.
        blocks.emplace_back((bytes.size() + 3) / 4);
        std::memcpy(blocks.back().data(), bytes.data(), bytes.size());
        PolyRef ref = 0;
        EXPECT_EQ(mesh.AddTile(reinterpret_cast<unsigned char*>(blocks.back().data()), int(bytes.size()), 0, 1, &ref), kNavSuccess);
        return ref;
    }
    // The soup clipped into every tile of tilesX x tilesZ from the origin.
    void AddSoup(const std::vector<NavSoupPolygon>& soup, int tilesX, int tilesZ)
    {
        for (int y = 0; y < tilesZ; ++y)
            for (int x = 0; x < tilesX; ++x)
            {
                NavTileDesc desc;
                desc.x = x;
                desc.y = y;
                desc.tileSize = tileSize;
                desc.bvTree = true;
                const std::vector<unsigned char> bytes = WriteNavMeshTile(desc, soup);
                if (!bytes.empty())
                    AddBlock(bytes);
            }
    }
    void AddFloor(int tilesX, int tilesZ, int quadsPerSide)
    {
        NavTileDesc desc;
        desc.tileSize = tileSize;
        for (const std::vector<unsigned char>& bytes : WriteNavFloorTiles(desc, tilesX, tilesZ, quadsPerSide))
            AddBlock(bytes);
    }
    bool InitCrowd(int maxNodes = 4096, int maxAgents = 4)
    {
        if (!crowd.Init(maxAgents))
            return false;
        static const uint8_t kLevels[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int level = 1; level <= 4; ++level)
        {
            // Sets 1 to 4 start as copies of set 0 and differ only in divisions, rings and depth;
            // set 0 keeps what Init gave it.
            ObstacleAvoidanceParams p = crowd.GetObstacleAvoidanceParams(0);
            p.divisions = kLevels[level - 1][0];
            p.rings = kLevels[level - 1][1];
            p.depth = kLevels[level - 1][2];
            crowd.SetObstacleAvoidanceParams(level, p);
        }
        return crowd.InitQueries(&mesh, &sampler, 10.0f * mesh.GetParams().walkableRadius, maxNodes);
    }
    CrowdHandle Add(float x, float z, const CrowdAgentParams& params = Params())
    {
        const float pos[3] = {x, 0.0f, z};
        CrowdHandle h = -1;
        EXPECT_TRUE(crowd.AddAgent(pos, params, h));
        return h;
    }
    bool Request(CrowdHandle h, float x, float z)
    {
        const float pos[3] = {x, 0.0f, z};
        return crowd.RequestMoveTarget(h, pos);
    }
    const CrowdAgent& Agent(CrowdHandle h) const { return *crowd.GetAgent(h); }
    // Updates at dt until done() holds; the number of updates, or -1.
    template<typename Done>
    int RunUntil(Done done, int maxFrames, float dt = 0.02f)
    {
        // The update comes before the check, so done() is never asked about the starting state and
        // the smallest answer is 1. A condition that never holds runs exactly maxFrames updates.
        for (int frame = 1; frame <= maxFrames; ++frame)
        {
            crowd.Update(dt);
            if (done())
                return frame;
        }
        return -1;
    }
};

inline float DistXZ(const float* a, const float* b) { return std::hypot(a[0] - b[0], a[2] - b[2]); }
} // namespace crowdtest
