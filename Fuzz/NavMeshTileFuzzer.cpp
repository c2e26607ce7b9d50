// Navigation tile blocks: optionally converted from the other byte order,
// validated, and on acceptance every index the mesh follows is walked, so the
// sanitizers see anything the validation let through. A refused block must
// be left as it was by the data swap. Accepted blocks are then added to a
// mesh beside the writer's tiles of the neighbouring cells (so that border
// links are made), queried, read polygon by polygon, given an off-mesh
// connection, asked every query of the mesh query and removed again.
// Input: one mode byte (0 native, 1 foreign: header swap then data swap,
// 2 native turned foreign and back), then the block. Built with
// VELKA_NAV_MESH_TILE_SEEDS it is instead the seed writer:
//   VelkaNavMeshTileSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/NavMeshTile.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"

#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

#ifdef VELKA_NAV_MESH_TILE_SEEDS

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {},
        [](SeedCorpus& corpus) {
            for (bool tree : {true, false})
                for (int quads : {0, 1, 3})
                    for (bool foreign : {false, true})
                    {
                        NavTileDesc desc;
                        desc.bvTree = tree;
                        desc.foreignByteOrder = foreign;
                        desc.height = [](float x, float z) { return 0.5f * x + 0.25f * z; };
                        // Border detail vertices on the larger tiles, so the
                        // profile walk starts from seeds that have them.
                        desc.borderDetailPoints = quads == 3 ? 2 : 0;
                        const auto soup = quads == 0 ? std::vector<NavSoupPolygon>() : MakeNavAreaStripsSoup(1, 1, 1.0f, quads, 3, 4);
                        corpus.WriteMode(corpus.Next("tile-"), uint8_t(foreign ? 1 : 0), WriteNavMeshTile(desc, soup));
                    }
        });
}
#else
namespace
{
volatile uint32_t g_Sink;

void* FuzzAlloc(size_t size) { return std::malloc(size); }
void FuzzFree(void* p) { std::free(p); }
void* FuzzRealloc(void* p, size_t size) { return std::realloc(p, size); }

// A mesh holding the writer's floor tiles around cell (0, 0), which stays empty
// for the fuzzed tile.
struct FuzzMesh
{
    TiledNavMesh mesh;
    std::vector<std::vector<uint32_t>> blocks;

    FuzzMesh()
    {
        const NavAllocators hooks = {&FuzzAlloc, &FuzzFree, &FuzzAlloc, &FuzzFree, &FuzzRealloc};
        SetNavAllocators(&hooks);
        const NavMeshParams params = {1.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        mesh.Init(params);
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
            {
                if (x == 0 && y == 0)
                    continue;
                NavTileDesc desc;
                desc.x = x;
                desc.y = y;
                std::vector<NavSoupPolygon> soup = MakeNavFloorSoup(3, 3, 1.0f, 2);
                for (NavSoupPolygon& poly : soup)
                    for (int k = 0; k < poly.vertCount; ++k)
                    {
                        poly.xz[k][0] -= 1.0f;
                        poly.xz[k][1] -= 1.0f;
                    }
                const std::vector<unsigned char> bytes = WriteNavMeshTile(desc, soup);
                blocks.emplace_back((bytes.size() + 3) / 4);
                std::memcpy(blocks.back().data(), bytes.data(), bytes.size());
                mesh.AddTile(reinterpret_cast<unsigned char*>(blocks.back().data()), int(bytes.size()), 0, 1, nullptr);
            }
    }
};

struct CountQuery : NavPolyQuery
{
    uint32_t sum = 0;
    void Process(const NavMeshTile*, const NavPoly* const* polys, const PolyRef* refs, int count) override
    {
        if (count < 1 || count > kNavQueryBatch)
            __builtin_trap();
        for (int i = 0; i < count; ++i)
            sum += polys[i]->area + uint32_t(refs[i]);
    }
};

// Every query from two points over the accepted tile (picked by the block's
// last bytes within its bounds) towards the neighbour on the +x side.
void RunQueries(NavMeshQuery& query, const NavMeshTileHeader& header, const unsigned char* block, int blockSize)
{
    const float fx = float(block[blockSize - 1]) / 255.0f;
    const float fz = float(block[blockSize - 2]) / 255.0f;
    const float start[3] = {header.bmin[0] + (header.bmax[0] - header.bmin[0]) * fx, header.bmin[1],
                            header.bmin[2] + (header.bmax[2] - header.bmin[2]) * fz};
    const float end[3] = {start[0] + 1.0f, start[1], start[2] + 0.25f};
    const float extents[3] = {0.5f, 2.0f, 0.5f};
    QueryFilter filter;
    PolyRef startRef = 0;
    PolyRef endRef = 0;
    float s[3];
    float e[3];
    query.FindNearestPoly(start, extents, &filter, &startRef, s);
    query.FindNearestPoly(end, extents, &filter, &endRef, e);
    if (startRef == 0)
        return;
    uint32_t sum = 0;
    if (endRef != 0 && !NavStatusFailed(query.InitPathSearch(startRef, endRef, s, e, &filter)))
    {
        for (int slices = 0; (query.UpdatePathSearch(16, nullptr) & kNavInProgress) && slices < 64; ++slices)
        {
        }
        int count = 0;
        PolyRef path[64];
        query.FinalizePathSearch(&count);
        query.CopyPathSearchResult(path, &count, 64);
        float points[3 * 32];
        uint8_t flags[32];
        PolyRef refs[32];
        int pointCount = 0;
        if (count > 0)
            query.FindStraightPath(s, e, path, count, points, flags, refs, &pointCount, 32);
        sum += uint32_t(count + pointCount);
    }
    NavRaycastHit hit;
    PolyRef visited[32];
    int count = 0;
    query.Raycast(startRef, s, e, &filter, &hit, visited, &count, 32);
    float result[3];
    query.MoveAlongSurface(startRef, s, e, &filter, result, visited, &count, 32);
    PolyRef parents[32];
    query.FindLocalNeighbourhood(startRef, s, 1.0f, &filter, visited, parents, &count, 32);
    float segments[6 * 32];
    query.GetPolyWallSegments(startRef, &filter, segments, visited, &count, 32);
    float distance;
    float normal[3];
    query.FindDistanceToWall(startRef, s, &filter, &distance, result, normal, nullptr);
    g_Sink = sum + uint32_t(count) + uint32_t(hit.t > 0.5f);
}

void UseInMesh(unsigned char* block, int blockSize)
{
    static FuzzMesh* state = new FuzzMesh;
    static NavMeshQuery* meshQuery = CreateNavMeshQuery(&state->mesh, 256);
    TiledNavMesh& mesh = state->mesh;
    PolyRef tileRef = 0;
    if (NavStatusFailed(mesh.AddTile(block, blockSize, 0, 1, &tileRef)))
        return;
    const NavMeshTileHeader& header = *reinterpret_cast<const NavMeshTileHeader*>(block);
    CountQuery query;
    // A small box over the tile's cell: a box's cost grows with the cells it
    // covers, which the bounds of a damaged header would make unbounded.
    const float centre[3] = {float(header.x) + 0.5f, 0.0f, float(header.y) + 0.5f};
    const float extents[3] = {2.0f, 4.0f, 2.0f};
    mesh.QueryPolygons(centre, extents, &query);
    float verts[3 * kNavMaxVertsPerPoly];
    PolyRef neighbours[kNavMaxVertsPerPoly * 2];
    for (int p = 0; p < header.polyCount; ++p)
        query.sum += uint32_t(mesh.GetPolyGeometry(tileRef | PolyRef(p), verts, neighbours, 2));
    // A connection from the tile's cell to a neighbour's, linked through the
    // accepted tile's polygons and unlinked again when the tile goes.
    OffMeshConnectionParams params = {};
    params.startPos[0] = centre[0];
    params.startPos[1] = header.bmin[1];
    params.startPos[2] = centre[2];
    params.endPos[0] = centre[0] + 1.0f;
    params.endPos[2] = centre[2];
    params.costModifier = -1.0f;
    params.direction = uint8_t(header.polyCount & 1);
    const PolyRef connection = mesh.AddOffMeshConnection(params);
    if (connection == 0)
        __builtin_trap();
    RunQueries(*meshQuery, header, block, blockSize);
    g_Sink = query.sum;
    if (NavStatusFailed(mesh.RemoveTile(tileRef, nullptr, nullptr)))
        __builtin_trap();
    if (NavStatusFailed(mesh.RemoveOffMeshConnection(connection)))
        __builtin_trap();
}

void Walk(const unsigned char* block)
{
    const NavMeshTileHeader& header = *reinterpret_cast<const NavMeshTileHeader*>(block);
    const NavMeshTileLayout layout = ComputeNavMeshTileLayout(header);
    const float* verts = reinterpret_cast<const float*>(block + layout.verts);
    const NavPoly* polys = reinterpret_cast<const NavPoly*>(block + layout.polys);
    const NavPolyDetail* details = reinterpret_cast<const NavPolyDetail*>(block + layout.detailMeshes);
    const float* detailVerts = reinterpret_cast<const float*>(block + layout.detailVerts);
    const NavDetailTri* tris = reinterpret_cast<const NavDetailTri*>(block + layout.detailTris);
    const NavBVNode* nodes = reinterpret_cast<const NavBVNode*>(block + layout.bvTree);
    uint32_t sum = 0;
    for (int p = 0; p < header.polyCount; ++p)
    {
        const NavPoly& poly = polys[p];
        for (int j = 0; j < poly.vertCount; ++j)
        {
            float x;
            std::memcpy(&x, verts + 3 * poly.verts[j], sizeof(x));
            sum += uint32_t(x != 0.0f);
            const uint16_t nei = poly.neis[j];
            if (nei != 0 && !(nei & kNavExtLink))
                sum += polys[nei - 1].vertCount;
        }
        const NavPolyDetail& detail = details[p];
        for (int t = 0; t < detail.triCount; ++t)
            for (uint16_t k : tris[detail.triBase + t].v)
                sum += k < poly.vertCount ? poly.verts[k] : uint32_t(detailVerts[3 * (detail.vertBase + k - poly.vertCount)] != 0.0f);
    }
    // The walk the polygon query makes: advance by one or by the escape index.
    for (int n = 0; n < header.bvNodeCount;)
    {
        const NavBVNode& node = nodes[n];
        if (node.i >= 0)
            sum += polys[node.i].area;
        n += (node.i >= 0 || (sum & 1)) ? 1 : -node.i;
    }
    const float lo[3] = {header.bmin[0], header.bmin[1], header.bmin[2]};
    const float hi[3] = {header.bmax[0], header.bmax[1], header.bmax[2]};
    uint16_t qmin[3];
    uint16_t qmax[3];
    QuantizeNavQueryBox(header, lo, hi, qmin, qmax);
    g_Sink = sum + qmin[0] + qmax[2];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 24))
        return 0;
    const int blockSize = int(size - 1);
    std::vector<uint32_t> words((size_t(blockSize) + 3) / 4 + 1);
    unsigned char* block = reinterpret_cast<unsigned char*>(words.data());
    std::memcpy(block, data + 1, size_t(blockSize));
    const bool headerFits = blockSize >= int(sizeof(NavMeshTileHeader));
    if (headerFits)
    {
        std::vector<unsigned char> before(block, block + blockSize);
        switch (data[0] % 3)
        {
        case 1:
            if (NavMeshHeaderSwapEndian(block) && !NavMeshDataSwapEndian(block, blockSize))
            {
                // Refused: the data swap left everything after the header alone.
                if (std::memcmp(block + sizeof(NavMeshTileHeader), before.data() + sizeof(NavMeshTileHeader),
                                size_t(blockSize) - sizeof(NavMeshTileHeader)) != 0)
                    __builtin_trap();
            }
            break;
        case 2:
            if (NavMeshDataSwapEndian(block, blockSize))
            {
                if (!NavMeshHeaderSwapEndian(block) || !NavMeshHeaderSwapEndian(block) || !NavMeshDataSwapEndian(block, blockSize) ||
                    std::memcmp(block, before.data(), size_t(blockSize)) != 0)
                    __builtin_trap();
            }
            break;
        default: break;
        }
    }
    if (ValidateNavMeshTileData(block, blockSize) == kNavSuccess)
    {
        Walk(block);
        UseInMesh(block, blockSize);
    }
    return 0;
}
#endif
