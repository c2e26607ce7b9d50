// Reads fuzzed stored TerrainData through the native and the byte-swapping
// streamed readers and the read-by-name reader (random counts, sizes,
// levels and heights), then checks its trees and reads every stored store
// back: the tree check, a weight block of the splat database, the detail
// grid's layers and a patch mesh, a tree removal and a walk over every
// stored array, where the sanitizers see any count the load let through.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name), then the
// stored bytes. Built with VELKA_TERRAIN_DATA_SEEDS it is instead the seed
// writer:
//   VelkaTerrainDataSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Fuzz/FixtureSeeds.h"
#include "Fuzz/FuzzedObjectRead.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Terrain/Fixtures/TerrainFixtures.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
void Start() { StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Mesh, &RegisterClass_TerrainData}); }
} // namespace

#ifdef VELKA_TERRAIN_DATA_SEEDS
int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        for (int levels : {1, 3})
            for (bool trees : {false, true})
                for (int layers : {1, 5})
                {
                    StoredTerrainData stored;
                    stored.splats.resize(layers);
                    stored.alphamapResolution = 16;
                    DetailPatch patch;
                    patch.layerIndices = {0, 1, 1};
                    patch.numberOfObjects = {1, 2, 3};
                    // A full block for the first layer and a layer beyond the prototypes.
                    DetailPatch full;
                    full.layerIndices = {1, 7};
                    full.numberOfObjects.assign(128, 9);
                    stored.patches = {patch, full, DetailPatch(), DetailPatch()};
                    stored.patchCount = 2;
                    stored.detailPrototypes.resize(2);
                    if (trees)
                    {
                        stored.treePrototypes.resize(1);
                        stored.treeInstances.resize(3);
                        stored.treeInstances[2].index = 4;
                    }
                    FillHillsHeightmap(stored, levels, Vector3f(1.0f, 100.0f, 1.0f));
                    WriteFixtureSeeds(corpus, "terrain-", stored);
                }
    });
}
#else
namespace
{
TerrainData* NewTerrainData()
{
    auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
    data->Reset();
    return data;
}

struct FuzzState
{
    TypeTree tree;

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        TerrainData* data = NewTerrainData();
        BuildTypeTree(*data, tree, kDontRequireAllMetaFlags);
        DestroySingleObject(data);
    }
};

template<class Array>
uint64_t Sum(const Array& values)
{
    uint64_t sum = 0;
    for (const auto& v : values)
        sum += uint64_t(v);
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    TerrainData* terrain = NewTerrainData();
    FuzzReadEveryWay(*terrain, state->tree, data, size);
    terrain->CheckConsistency();
    const TreeDatabase& trees = terrain->GetTreeDatabase();
    for (const TreeInstance& tree : trees.GetInstances())
        if (tree.index < 0 || tree.index >= int(trees.GetTreePrototypes().size()) || !(tree.position.x >= 0 && tree.position.x <= 1))
            abort();
    // The patch grid the consistency check left must be safe to walk.
    DetailDatabase& details = terrain->GetDetailDatabase();
    const int patches = details.GetPatchCount(), samples = details.GetPatchSamples();
    if (details.GetPatches().size() != size_t(patches) * size_t(patches))
        abort();
    if (patches > 0)
    {
        std::vector<int> layers(256);
        details.GetSupportedLayers(0, 0, patches * samples, patches * samples, layers.data());
        std::vector<int> counts(size_t(samples) * 2 * size_t(samples) * 2);
        for (int layer = 0; layer < int(details.GetDetailPrototypes().size()) && layer < 4; ++layer)
            details.GetLayer(0, 0, samples * 2, samples * 2, layer, counts.data());
        // Quad lists as a refresh makes them (without its atlas, which needs a device).
        for (DetailPrototype& p : details.GetDetailPrototypes())
        {
            p.vertices = {Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 1, 0), Vector3f(0.5f, 1, 0), Vector3f(0.5f, 0, 0)};
            p.colors.assign(4, ColorRGBA32(255, 255, 255, 255));
            p.uvs = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
            p.triangles = {0, 1, 2, 2, 3, 0};
        }
        for (int mode = 0; mode < 3; ++mode)
            if (Mesh* mesh = details.BuildPatchMesh(0, 0, terrain->GetHeightmap().GetSize(), mode, 1.0f))
            {
                if (mesh->GetVertexCount() > uint32_t(kDetailPatchMaxVertices))
                    abort();
                DestroySingleObject(mesh);
            }
    }
    terrain->GetTreeDatabase().RemoveTrees(Vector2f(0.5f, 0.5f), 0.25f, -1);
    // A block at the far corner and one past it: the second is refused.
    SplatDatabase& splat = terrain->GetSplatDatabase();
    const int r = splat.GetAlphamapResolution();
    const int layers = splat.GetDepth();
    if (r >= 2 && r <= 4096 && layers <= 64)
    {
        std::vector<float> weights(size_t(4) * size_t(layers));
        splat.GetAlphamaps(r - 2, r - 2, 2, 2, weights.data(), weights.size());
        if (splat.GetAlphamaps(r - 1, r - 1, 2, 2, weights.data(), weights.size()))
            abort();
    }
    uint64_t sink = 0;
    for (const DetailPatch& patch : terrain->GetDetailDatabase().GetPatches())
        sink += Sum(patch.layerIndices) + Sum(patch.numberOfObjects);
    const Heightmap& heightmap = terrain->GetHeightmap();
    sink += Sum(heightmap.GetRawHeights()) + heightmap.GetPrecomputedErrors().size() + heightmap.GetMinMaxPatchHeights().size();
    volatile uint64_t keep = sink;
    (void)keep;
    DestroySingleObject(terrain);
    return 0;
}
#endif
