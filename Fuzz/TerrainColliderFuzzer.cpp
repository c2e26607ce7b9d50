// Reads fuzzed stored terrain colliders through the native and the
// byte-swapping streamed readers and the read-by-name reader (with the old
// tree flag name allowed), then asks the collider for its data and builds
// it: a reference to nothing, or to an object of another class, must give
// no shape and no crash.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name), then the
// stored bytes. Built with VELKA_TERRAIN_COLLIDER_SEEDS it is instead the
// seed writer:
//   VelkaTerrainColliderSeeds <dir>
#include <cstdarg>
#include <cstdint>

#include "Fuzz/FixtureSeeds.h"
#include "Fuzz/FuzzedObjectRead.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Terrain/Physics/Fixtures/TerrainColliderFixtures.h"
#include "Runtime/Terrain/Physics/TerrainCollider.h"

namespace
{
void Start() { StartScene({&RegisterSceneClasses, &RegisterClass_Collider, &RegisterClass_TerrainData, &RegisterClass_TerrainCollider}); }
} // namespace

#ifdef VELKA_TERRAIN_COLLIDER_SEEDS
int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        for (const bool oldName : {false, true})
            for (const bool trees : {false, true})
            {
                StoredTerrainCollider stored;
                stored.oldTreeFlagName = oldName;
                stored.enableTreeColliders = trees;
                stored.isTrigger = !trees;
                stored.terrainData = trees ? 2 : 0;
                WriteFixtureSeeds(corpus, oldName ? "terrain-collider-old-" : "terrain-collider-", stored);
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
        auto* collider =
            static_cast<TerrainCollider*>(Object::Produce(CLASS_ID(TerrainCollider), 0, kMemBaseObject, kObjectCreationLocked));
        BuildTypeTree(*collider, tree, kDontRequireAllMetaFlags);
        DestroySingleObject(collider);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    auto* collider = static_cast<TerrainCollider*>(Object::Produce(CLASS_ID(TerrainCollider), 0, kMemBaseObject, kObjectCreationLocked));
    FuzzReadEveryWay(*collider, state->tree, data, size);
    volatile bool sink = collider->GetTerrainData() != nullptr || collider->GetEnableTreeColliders() || collider->GetEnabled();
    (void)sink;
    // Without a game object nothing is built.
    collider->Create();
    if (collider->GetShape() != nullptr || !collider->GetTreeActors().empty())
        abort();
    DestroySingleObject(collider);
    return 0;
}
#endif
