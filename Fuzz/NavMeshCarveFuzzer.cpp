// One carved tile rebuild on the tile writer's tiles or on fuzzed tiles, with
// fuzzed carve shapes (any kind, zero, huge and non-finite extents,
// degenerate axes, up to 64 of them). Every built result must be a block the
// tiled mesh accepts; the sanitizers watch the rest.
// Input: one mode byte (0: the writer's tile chosen by the next byte, 1: a
// 32-bit length and a tile block), one shape count byte, then the shapes'
// bytes as stored in memory. Built with VELKA_NAV_MESH_CARVE_SEEDS it is
// instead the seed writer:
//   VelkaNavMeshCarveSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Navigation/Carving/CarvedTile.h"
#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshTile.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
// The writer's tiles, the carve call and the mesh that takes the result all use this one edge
// length, so a change here moves them together.
const float kTileSize = 10.0f;

// Builds five tiles in a fixed order: one quad without and with a detail centre, four quads
// without and with it, then the two-floor tile. Inputs pick a tile by its position here, so
// reordering or inserting tiles changes what existing mode 0 inputs exercise.
std::vector<std::vector<unsigned char>> WriterTiles()
{
    std::vector<std::vector<unsigned char>> tiles;
    for (int quads : {1, 4})
        for (bool centre : {false, true})
        {
            NavTileDesc desc;
            desc.tileSize = kTileSize;
            desc.detailCentre = centre;
            desc.borderDetailPoints = centre ? 2 : 0;
            // A gentle slope, so heights vary across the tile: 0.5 at x = 10, z = 0 and -0.3 at x
            // = 0, z = 10.
            desc.height = [](float x, float z) { return 0.05f * x - 0.03f * z; };
            tiles.push_back(WriteNavMeshTile(desc, MakeNavFloorSoup(1, 1, kTileSize, quads)));
        }
    NavTileDesc desc;
    desc.tileSize = kTileSize;
    tiles.push_back(WriteNavMeshTile(desc, MakeNavTwoFloorsSoup(1, 1, kTileSize, 2, 3.0f).soup));
    return tiles;
}

} // namespace

#ifdef VELKA_NAV_MESH_CARVE_SEEDS

namespace
{
// Extents are half sizes along the world axes: centre 5 with extent 0.5 gives bounds from 4.5 to
// 5.5. The kind is stored unchecked, so callers can pass values outside the named ones.
CarveShape Box(float x, float y, float z, float ex, float ey, float ez, int kind)
{
    CarveShape s;
    s.kind = kind;
    s.centre = Vector3f(x, y, z);
    s.extents = Vector3f(ex, ey, ez);
    s.xAxis = Vector3f(1, 0, 0);
    s.yAxis = Vector3f(0, 1, 0);
    s.zAxis = Vector3f(0, 0, 1);
    s.bounds = MinMaxAABB(s.centre - s.extents, s.centre + s.extents);
    return s;
}
} // namespace

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {},
        [](SeedCorpus& corpus) {
            const std::vector<std::vector<unsigned char>> tiles = WriterTiles();
            const std::vector<std::vector<CarveShape>> shapeLists = {
                {Box(5, 0.5f, 5, 0.5f, 0.5f, 0.5f, kCarveShapeBox)},
                {Box(5, 1, 5, 0.5f, 1, 0.5f, kCarveShapeCapsule), Box(2, 0.5f, 8, 1, 0.5f, 0.3f, kCarveShapeBox)},
                {Box(5, 1.5f, 5, 0.4f, 3, 0.4f, kCarveShapeBox), Box(0, 0, 0, 20, 1, 20, 2)},
            };
            for (size_t t = 0; t < tiles.size(); ++t)
                for (const std::vector<CarveShape>& shapes : shapeLists)
                {
                    // Matches what the fuzz entry point reads after the mode byte: tile index,
                    // shape count, raw shapes. The shapes are memory images, so a change to
                    // CarveShape's layout makes old seeds decode differently.
                    std::vector<unsigned char> bytes = {uint8_t(t), uint8_t(shapes.size())};
                    const unsigned char* raw = reinterpret_cast<const unsigned char*>(shapes.data());
                    bytes.insert(bytes.end(), raw, raw + shapes.size() * sizeof(CarveShape));
                    corpus.WriteMode(corpus.Next("carve-"), 0, bytes);
                }
            // A fuzzed-tile seed: the block itself in the input.
            std::vector<unsigned char> bytes(4);
            // The length is stored in native byte order, because the reader copies it straight
            // back into a uint32_t.
            uint32_t size = uint32_t(tiles[1].size());
            std::memcpy(bytes.data(), &size, 4);
            bytes.insert(bytes.end(), tiles[1].begin(), tiles[1].end());
            bytes.push_back(1);
            const CarveShape box = Box(7, 0.5f, 3, 0.6f, 0.5f, 0.6f, kCarveShapeBox);
            const unsigned char* raw = reinterpret_cast<const unsigned char*>(&box);
            bytes.insert(bytes.end(), raw, raw + sizeof(box));
            corpus.WriteMode(corpus.Next("carve-"), 1, bytes);
        });
}
#else
namespace
{
volatile uint32_t g_Sink;

// Plain heap calls, so the sanitizers track each navigation block on its own.
void* FuzzAlloc(size_t size) { return std::malloc(size); }
void FuzzFree(void* p) { std::free(p); }
void* FuzzRealloc(void* p, size_t size) { return std::realloc(p, size); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once, on the first input. The hooks go in before the tiles are written, so no block is
    // allocated under one set of allocators and freed under another.
    static const std::vector<std::vector<unsigned char>> tiles = [] {
        const NavAllocators hooks = {&FuzzAlloc, &FuzzFree, &FuzzAlloc, &FuzzFree, &FuzzRealloc};
        SetNavAllocators(&hooks);
        return WriterTiles();
    }();
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    size_t at = 1;
    // Words rather than bytes, to give the tile block 4-byte alignment. Sizes round up: 101 bytes
    // take 26 words, while blockSize keeps the exact 101.
    std::vector<uint32_t> block;
    int blockSize = 0;
    if (mode == 0)
    {
        const std::vector<unsigned char>& tile = tiles[data[at++] % tiles.size()];
        block.resize((tile.size() + 3) / 4);
        std::memcpy(block.data(), tile.data(), tile.size());
        blockSize = int(tile.size());
    }
    else
    {
        uint32_t length = 0;
        if (size - at < 4)
            return 0;
        std::memcpy(&length, data + at, 4);
        at += 4;
        // The block must at least hold a header, and the length is compared with the bytes left
        // rather than added to the offset, so a huge value cannot wrap past the check.
        if (length < sizeof(NavMeshTileHeader) || length > size - at)
            return 0;
        block.resize((length + 3) / 4);
        std::memcpy(block.data(), data + at, length);
        blockSize = int(length);
        at += length;
        // Only tiles the mesh accepts are carving's input.
        if (ValidateNavMeshTileData(reinterpret_cast<unsigned char*>(block.data()), blockSize) != kNavSuccess)
            return 0;
    }
    if (at >= size)
        return 0;
    // Gives 0 to 64 shapes; a byte of 200 asks for 5. Fewer are used when the input runs out, and
    // a partial last shape is dropped.
    const int wanted = data[at++] % 65;
    std::vector<CarveShape> shapes;
    for (int i = 0; i < wanted && size - at >= sizeof(CarveShape); ++i, at += sizeof(CarveShape))
    {
        CarveShape shape;
        // Copied because the input has no alignment. The bounds come from the input too and need
        // not agree with the centre and extents.
        std::memcpy(&shape, data + at, sizeof(shape));
        shapes.push_back(shape);
    }

    unsigned char* out = nullptr;
    int outSize = 0;
    const CarveStatus status = BuildCarvedTile(out, outSize, reinterpret_cast<unsigned char*>(block.data()), blockSize, int(shapes.size()),
                                               shapes.data(), 2.0f, 0.5f, kTileSize);
    // Any status but built must leave both outputs as they were initialised, null and zero.
    if (status != kCarveStatusBuilt && (out != nullptr || outSize != 0))
        std::abort();
    if (out != nullptr)
    {
        if (ValidateNavMeshTileData(out, outSize) != kNavSuccess)
            std::abort();
        TiledNavMesh mesh;
        // Tile size, 2.0 and 0.5 repeat the values given to the carve.
        const NavMeshParams params = {kTileSize, 2.0f, 0.5f, 0.4f, 0.1f};
        mesh.Init(params);
        PolyRef ref = 0;
        if (mesh.AddTile(out, outSize, 0, 1, &ref) != kNavSuccess)
            std::abort();
        g_Sink = g_Sink + uint32_t(ref);
        // The mesh lets go of the tile before its memory is freed here.
        mesh.Release();
        NavFree(out);
    }
    return 0;
}
#endif
