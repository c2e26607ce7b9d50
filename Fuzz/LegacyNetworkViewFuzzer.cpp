// Feeds fuzzed states and instantiations to the legacy networking's views:
// mode 0 unpacks the bytes as a delta update into a Transform view that has
// had its initial state, mode 1 as a full state into an unreliable view,
// mode 2 hands them to the manager as a network instantiation of a fixed
// prefab with three views, whose clone is destroyed again. Checks that a
// destroyed clone leaves no view behind in the manager's list. Built with
// VELKA_LEGACY_NETWORK_VIEW_SEEDS it is instead the seed writer, which
// writes states and instantiations made by the writers:
// VelkaLegacyNetworkViewSeeds <dir>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/Legacy/Identifiers/StatePacker.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"

namespace
{
constexpr uint32_t kPrefabGUID[4] = {11, 22, 33, 44};

// A Transform's state as a view packs it, after the header; a delta
// against previous when given.
void PackTransform(RakNet::BitStream& stream, std::vector<uint8_t>& state, const std::vector<uint8_t>* previous, const Vector3f& position)
{
    StatePacker packer(stream, &state, previous ? previous->data() : nullptr, previous ? previous->size() : 0, false);
    Vector3f p = position;
    Quaternionf r(0, 0, 0, 1);
    Vector3f s(1, 1, 1);
    packer.SerializeVector3(p);
    packer.SerializeQuaternion(r);
    packer.SerializeVector3(s);
}
} // namespace

#ifdef VELKA_LEGACY_NETWORK_VIEW_SEEDS
namespace
{
std::vector<uint8_t> Bytes(const RakNet::BitStream& s) { return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()); }
} // namespace

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {},
        [](SeedCorpus& corpus) {
            std::vector<uint8_t> initial, delta;
            RakNet::BitStream s;
            PackTransform(s, initial, nullptr, Vector3f(1, 2, 3));
            corpus.WriteMode(corpus.Next("full"), 1, Bytes(s));
            s.Reset();
            PackTransform(s, delta, &initial, Vector3f(1, 5, 3));
            corpus.WriteMode(corpus.Next("delta"), 0, Bytes(s));
            for (size_t views : {size_t(3), size_t(2), size_t(4)})
            {
                InstantiateParameters p;
                std::copy(kPrefabGUID, kPrefabGUID + 4, p.prefab);
                p.position = Vector3f(4, 5, 6);
                for (size_t i = 0; i < views; ++i)
                    p.views.push_back(NetworkViewID::AllocatedID(static_cast<uint32_t>(60 + i)));
                s.Reset();
                WriteInstantiate(s, p);
                corpus.WriteMode(corpus.Next("instantiate"), 2, Bytes(s));
            }
        });
}
#else
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"

namespace
{
struct World
{
    NetworkManager* manager = nullptr;
    NetworkView* delta = nullptr;
    NetworkView* unreliable = nullptr;
    size_t baselineViews = 0;
};

NetworkView* NewView(const char* name, const NetworkViewID& id, int synchronization)
{
    Velka::GameObject* go = CreateGameObject(name, "Transform", "NetworkView", nullptr);
    auto* view = static_cast<NetworkView*>(go->QueryComponentExactTypeImplementation(CLASS_ID(NetworkView)));
    view->SetStateSynchronization(synchronization);
    view->SetViewID(id);
    return view;
}

World& GetWorld()
{
    static World world = [] {
        World w;
        StartScene({&RegisterSceneClasses, &RegisterClass_NetworkManager, &RegisterClass_NetworkView});
        w.manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
        w.manager->Reset();
        w.manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerPtrInContext(ManagerContext::kNetworkManager, w.manager);
        w.delta = NewView("delta", NetworkViewID::SceneID(1), kNetworkSyncReliableDelta);
        w.unreliable = NewView("unreliable", NetworkViewID::SceneID(2), kNetworkSyncUnreliable);
        // The prefab: a root view, a child view and a grandchild view.
        NetworkView* root = NewView("prefab", NetworkViewID(), kNetworkSyncOff);
        NetworkView* child = NewView("child", NetworkViewID(), kNetworkSyncOff);
        NetworkView* grandchild = NewView("grandchild", NetworkViewID(), kNetworkSyncOff);
        for (auto [below, above] : {std::pair{child, root}, std::pair{grandchild, child}})
        {
            below->GetGameObject().QueryComponentTransform()->SetParentInternal(above->GetGameObject().QueryComponentTransform());
            below->GetGameObject().TransformParentHasChanged();
        }
        NetworkManager::AssetToPrefab map;
        NetworkAssetGUID key;
        key.guid = GUID(kPrefabGUID[0], kPrefabGUID[1], kPrefabGUID[2], kPrefabGUID[3]);
        map[key] = PPtr<Velka::GameObject>(root->GetGameObjectPtr());
        w.manager->SetAssetToPrefab(map);
        w.baselineViews = w.manager->GetViews().size();
        return w;
    }();
    return world;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    World& world = GetWorld();
    const uint8_t mode = data[0] % 3;
    RakNet::BitStream stream(data + 1, size - 1, false);
    NetworkMessageInfo info;
    info.sender = 1;
    if (mode == 0)
    {
        // A fixed initial state first, so the delta is read against a record.
        std::vector<uint8_t> initialState;
        RakNet::BitStream initial;
        PackTransform(initial, initialState, nullptr, Vector3f(1, 2, 3));
        world.delta->UnpackState(initial, info, kMsgStateInitial);
        world.delta->UnpackState(stream, info, kMsgStateUpdate);
        return 0;
    }
    if (mode == 1)
    {
        world.unreliable->UnpackState(stream, info, kMsgStateInitial);
        return 0;
    }
    Object* clone = world.manager->InstantiateFromStream(stream, RakNet::UNASSIGNED_SYSTEM_ADDRESS, 0);
    if (clone != nullptr)
    {
        // A component's clone came with its game object: that goes too.
        Object* whole = clone->IsDerivedFrom(CLASS_ID(Component)) ? static_cast<Velka::Component*>(clone)->GetGameObjectPtr() : clone;
        DestroyObjectHighLevel(whole);
        if (world.manager->GetViews().size() != world.baselineViews)
            abort();
    }
    return 0;
}
#endif
