// Reads fuzzed stored billboard assets through the native and the
// byte-swapping streamed readers and the read-by-name reader, wakes them,
// then builds their batch geometry: every index of the outline expanded for
// two instances into buffers sized from the asset's own counts, where the
// sanitizers see any index or count the load let through. Aborts when an
// index left after the load reaches past the vertices.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name), then the
// stored bytes. Built with VELKA_BILLBOARD_ASSET_SEEDS it is instead the
// seed writer:
//   VelkaBillboardAssetSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FixtureSeeds.h"
#include "Fuzz/FuzzedObjectRead.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/Fixtures/RenderersFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
void Start() { StartObjectModel({&RegisterClass_BillboardAsset}); }

BillboardAsset* NewAsset()
{
    auto* asset = static_cast<BillboardAsset*>(Object::Produce(CLASS_ID(BillboardAsset), 0, kMemBaseObject, kObjectCreationLocked));
    asset->Reset();
    return asset;
}
} // namespace

#ifdef VELKA_BILLBOARD_ASSET_SEEDS
int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        for (int seed : {0, 1, 3, 33})
        {
            BillboardAsset* asset = NewAsset();
            FillFixtureBillboardAsset(*asset, seed);
            WriteFixtureSeeds(corpus, "billboard-", *asset);
            DestroySingleObject(asset);
        }
    });
}
#else
namespace
{
struct FuzzState
{
    TypeTree tree;

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        BillboardAsset* asset = NewAsset();
        BuildTypeTree(*asset, tree, kDontRequireAllMetaFlags);
        DestroySingleObject(asset);
    }
};


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    BillboardAsset* asset = NewAsset();
    FuzzReadEveryWay(*asset, state->tree, data, size);
    asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    BillboardAssetRenderData copy = CopyBillboardRenderData(asset->GetRenderData(), kMemTempAlloc);
    for (uint32_t i = 0; i < copy.indexCount; ++i)
        if (copy.indices[i] >= copy.vertexCount)
            abort();
    // Two instances, in slots 0 and 2.
    BillboardAssetRenderData records[4];
    records[0] = records[2] = copy;
    float instances[2 * kBillboardInstanceFloats] = {};
    const uint32_t slot2 = 2u << 24;
    std::memcpy(&instances[kBillboardInstanceFloats + 3], &slot2, sizeof(slot2));
    std::vector<BillboardVertex> vertices(size_t(copy.vertexCount) * 2);
    std::vector<uint16_t> indices(size_t(copy.indexCount) * 2);
    WriteBillboardGeometry(vertices.data(), indices.data(), 0, records, instances, 2 * kBillboardInstanceFloats);
    volatile uint32_t sink = copy.imageCount + (indices.empty() ? 0u : indices.back()) + ComputeBillboardDataChecksum(copy);
    (void)sink;
    FreeBillboardRenderData(copy, kMemTempAlloc);
    DestroySingleObject(asset);
    return 0;
}
#endif
