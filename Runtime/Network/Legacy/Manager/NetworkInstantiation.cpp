// The network manager's view-ID batches, network instantiation and
// destruction, with the internal RPCs that carry them between peers.
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkRPCInternal.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Scene/CloneObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>

namespace
{
// The instantiation RPC's group, read ahead of the rest.
bool PeekGroup(RakNet::BitStream& parameters, int32_t& group)
{
    // Reading moves the offset, so it is put back afterwards: the caller still has to read the
    // whole parameter set from its start.
    const size_t start = parameters.GetReadOffset();
    StatePacker packer(parameters, true);
    packer.SerializeInt(group);
    parameters.SetReadOffset(start);
    return packer.IsOk();
}
} // namespace

// Tops up the batches before taking an ID. A server grants itself batches on the spot, so the ID
// can already come from them. A client's request is answered later through ReceiveViewIDBatchRPC,
// so its ID has to come from a batch it already holds. With none left the result is the unassigned
// ID, which callers must expect.
NetworkViewID NetworkManager::AllocateViewID()
{
    ViewIDAllocator& allocator = m_Session.GetAllocator();
    const uint32_t wanted = allocator.BatchesToRequest();
    if (wanted > 0)
    {
        if (m_Session.IsServer())
            for (uint32_t i = 0; i < wanted; ++i)
                allocator.AddOwnBatch(allocator.AllocateBatch(m_Session.GetPlayerID()));
        else if (m_Session.IsClient())
        {
            // Requests under way stay counted until their batches arrive. With 1 pending and 2
            // more wanted the count becomes 3, and each batch received takes one off again.
            allocator.SetPendingRequests(allocator.GetPendingRequests() + wanted);
            RakNet::BitStream none;
            // Through the proxy the request needs its 133 like every RPC.
            const uint8_t relay = m_Session.GetUseProxy() ? RakNet::kMsgRelayToServer : 0;
            // One RPC asks for one batch and carries no parameters; the server works out the
            // player from the sender's address.
            for (uint32_t i = 0; i < wanted; ++i)
                if (!m_Session.GetPeer().RPC(kRPCRequestViewIDBatch, &none, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                             m_Session.GetServerAddress(), false, nullptr, relay, m_Session.GetServerAddress()))
                    m_Session.NetworkError("Failed to request view id batch");
        }
    }
    const NetworkViewID id = allocator.AllocateViewID();
    if (id.IsUnassigned())
        m_Session.NetworkError("Failed to allocate view id because no NetworkView's were available to allocate from. You should "
                               "increase the minimum client NetworkViewID count.");
    m_Session.NetworkInfo("Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

// Runs on the server when a client asks for a batch. The function is static, so the manager is
// looked up from the RPC's parameters. The batch is allocated under the asking player's number, so
// a sender that maps to no player gets none.
void NetworkManager::RequestViewIDBatchRPC(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOfRPC(*parameters);
    if (manager == nullptr || !manager->m_Session.IsServer())
        return;
    LegacyNetworkSession& session = manager->m_Session;
    const int32_t player = session.AddressToPlayerID(parameters->sender);
    if (player < 0)
    {
        session.NetworkError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    ViewIDAllocator& allocator = session.GetAllocator();
    const uint32_t batch = allocator.AllocateBatch(player);
    RakNet::BitStream stream;
    WriteViewIDBatch(stream, batch);
    const LegacyPlayerRecord* record = session.FindPlayer(player);
    // A player recorded as relayed is answered through the proxy, any other directly at the
    // address the request came from.
    const bool sent = record != nullptr && record->relayed
                          ? manager->SendRPCThroughProxy(kRPCReceiveViewIDBatch, stream, RakNet::HIGH_PRIORITY, parameters->sender, nullptr)
                          : session.GetPeer().RPC(kRPCReceiveViewIDBatch, &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                                  parameters->sender, false, nullptr);
    if (sent)
        session.NetworkLog("Sent batch %u of size %u to %d\n", batch, allocator.GetBatchSize(), player);
    else
        session.NetworkError("Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatchRPC(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOfRPC(*parameters);
    if (manager == nullptr)
        return;
    LegacyNetworkSession& session = manager->m_Session;
    RakNet::BitStream payload;
    RPCPayload(*parameters, payload);
    // The condition below is evaluated left to right, so IsBatchEncodable tests the number
    // ReadViewIDBatch has just stored here.
    uint32_t batch = 0;
    ViewIDAllocator& allocator = session.GetAllocator();
    // A batch past what the view-ID encoding carries would hand out IDs that cannot be sent.
    if (!session.IsClient() || parameters->sender != session.GetServerAddress() || !ReadViewIDBatch(payload, batch) ||
        !IsBatchEncodable(batch, allocator.GetBatchSize()))
    {
        session.NetworkError("Failed receiving RPC batch index");
        return;
    }
    allocator.AddReceivedBatch(batch);
    // A batch that arrives with no request counted must not take the count below zero.
    if (allocator.GetPendingRequests() > 0)
        allocator.SetPendingRequests(allocator.GetPendingRequests() - 1);
}

// Both passes walk the same order, a game object's own views before its children's, so the n-th
// view counted gets the n-th ID. Start count at 0 for counting and at the number of IDs for
// assigning. After assigning, 0 means an exact match, a positive count means IDs were left over
// and -1 means there were too few. The ids pointer is not read while counting.
void NetworkManager::VisitNetworkViews(Transform& transform, const NetworkViewID* ids, int& count, bool assign)
{
    Velka::GameObject& go = transform.GetGameObject();
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(go.GetComponentClassIDAtIndex(i), CLASS_ID(NetworkView)))
            continue;
        if (!assign)
        {
            ++count;
            continue;
        }
        // A view is still waiting but the IDs are used up. The -1 makes each level above stop as
        // well.
        if (count <= 0)
        {
            count = -1;
            return;
        }
        static_cast<NetworkView&>(go.GetComponentAtIndex(i)).SetViewID(*ids++);
        --count;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        // Each level continues with the IDs the levels before it left.
        int before = count;
        VisitNetworkViews(transform.GetChild(i), ids, count, assign);
        if (count < 0)
            return;
        // The child advanced only its own copy of the pointer, so the drop in count tells how far
        // to move this one. With IDs A, B and C, the root takes A and count falls to 2; a first
        // child with one view takes B and count falls to 1, so ids moves by one and the next child
        // starts at C.
        if (assign)
            ids += before - count;
    }
}

// Checks the prefab, reserves one ID per view, sends the parameters to the other peers and then
// builds the local clone from the same stream, so the local and remote clones go through the same
// code. Nothing is sent if a check or the writing of the stream fails.
Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group)
{
    if (m_Session.GetPeerType() == kDisconnected)
    {
        m_Session.NetworkError("Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    Velka::GameObject* go = nullptr;
    // 255 stands for the game object itself. The search below stops before index 255, so a real
    // component index cannot be mistaken for the marker; the third component, for example, is sent
    // as 2.
    uint8_t componentIndex = 255;
    if (prefab.IsDerivedFrom(CLASS_ID(GameObject)))
        go = static_cast<Velka::GameObject*>(&prefab);
    else if (prefab.IsDerivedFrom(CLASS_ID(Component)))
    {
        Velka::Component& component = static_cast<Velka::Component&>(prefab);
        go = component.GetGameObjectPtr();
        if (go != nullptr)
            for (int i = 0; i < go->GetComponentCount() && i < 255; ++i)
                if (&go->GetComponentAtIndex(i) == &component)
                    componentIndex = static_cast<uint8_t>(i);
    }
    if (go == nullptr)
    {
        m_Session.NetworkError("The prefab '%s' reference must be a component or game object.", prefab.GetName());
        return nullptr;
    }
    // The prefab map is keyed by game object, so a component is looked up through the object it
    // sits on.
    const GUID* guid = FindPrefabGUID(go->GetInstanceID());
    Transform* root = go->QueryComponentTransform();
    if (guid == nullptr || root == nullptr)
    {
        m_Session.NetworkError("The object %s must be a prefab in the project view.", go->GetName());
        return nullptr;
    }
    // The counting pass tells how many IDs to allocate before anything is cloned.
    int count = 0;
    VisitNetworkViews(*root, nullptr, count, false);

    InstantiateParameters parameters;
    parameters.group = group;
    std::copy(guid->data, guid->data + 4, parameters.prefab);
    parameters.componentIndex = componentIndex;
    parameters.position = position;
    parameters.rotation = rotation;
    parameters.views.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        parameters.views.push_back(AllocateViewID());
    RakNet::BitStream stream;
    if (!WriteInstantiate(stream, parameters))
    {
        m_Session.NetworkError("Failed Network.Instantiate because a view ID could not be allocated.");
        return nullptr;
    }
    // The RPC goes out before the local clone wakes, so an RPC sent by the clone's scripts as they
    // wake is issued after the instantiation it depends on. A prefab without views has no first
    // ID, hence the unassigned one.
    PerformRPC(kRPCNetworkInstantiate, kRPCAllBuffered, stream, count > 0 ? parameters.views[0] : NetworkViewID(), group);
    // The stream was just written; the local clone reads it from the beginning.
    stream.ResetReadPointer();
    return InstantiateFromStream(stream, m_Session.GetOwnAddress(), m_Session.GetTime());
}

// Shared by the local call and the arriving RPC. It finds the prefab by asset GUID, clones it,
// hands out the view IDs and only then wakes the clone. Null means that no clone was made.
Object* NetworkManager::InstantiateFromStream(RakNet::BitStream& stream, const RakNet::SystemAddress& sender, RakNet::RakNetTime timestamp)
{
    InstantiateParameters parameters;
    if (!ReadInstantiate(stream, parameters))
    {
        m_Session.NetworkError("Network.Instantiate received damaged parameters from %s", RPCAddressText(sender).c_str());
        return nullptr;
    }
    NetworkAssetGUID key;
    key.guid = GUID(parameters.prefab[0], parameters.prefab[1], parameters.prefab[2], parameters.prefab[3]);
    auto found = m_AssetToPrefab.find(key);
    if (found == m_AssetToPrefab.end())
    {
        m_Session.NetworkError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    // A map entry may exist while its prefab does not resolve, so the pointer is checked as well
    // as the lookup.
    Velka::GameObject* prefab = found->second;
    if (prefab == nullptr || prefab->QueryComponentTransform() == nullptr)
    {
        m_Session.NetworkError("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    // The index came over the network and has to fit the component list of this peer's prefab.
    if (parameters.componentIndex != 255)
    {
        if (parameters.componentIndex >= prefab->GetComponentCount())
        {
            m_Session.NetworkError("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = &prefab->GetComponentAtIndex(parameters.componentIndex);
    }
    DuplicateRemapTable table;
    Object* clone = DuplicateAndPlace(*source, parameters.position, parameters.rotation, table);
    if (clone == nullptr)
        return nullptr;
    // The clone is of the same kind as the source, so a cloned component leads to its game object,
    // whose transform is the root for the views.
    Velka::GameObject* cloneGO = clone->IsDerivedFrom(CLASS_ID(GameObject)) ? static_cast<Velka::GameObject*>(clone)
                                                                            : static_cast<Velka::Component*>(clone)->GetGameObjectPtr();
    int count = static_cast<int>(parameters.views.size());
    if (Transform* transform = cloneGO != nullptr ? cloneGO->QueryComponentTransform() : nullptr)
        VisitNetworkViews(*transform, parameters.views.data(), count, true);
    // Nonzero means this peer's prefab has more or fewer views than the sender's. The mismatch is
    // only logged; the clone is kept and still woken.
    if (count != 0)
        m_Session.NetworkError("Network.Instantiate received non-matching number of view id's as contained in prefab");
    // Waking comes after the IDs are assigned, so scripts that run on waking find their views
    // already numbered. The hook is called last, on a clone that is awake.
    WakeDuplicatedObjects(table);
    if (cloneGO != nullptr && GetNetworkRPCHooks().networkInstantiated != nullptr)
        GetNetworkRPCHooks().networkInstantiated(*cloneGO, m_Session.AddressToPlayerID(sender), NetworkTimeToSeconds(timestamp));
    return clone;
}

// Handles an instantiation made by another peer. A group the sender may not use, or one that
// cannot be read, ends the call before cloning, and then nothing is relayed either.
void NetworkManager::NetworkInstantiateRPC(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOfRPC(*parameters);
    if (manager == nullptr || !IsRPCFromPeerOfSession(*manager, parameters->sender))
        return;
    RakNet::BitStream payload;
    RPCPayload(*parameters, payload);
    int32_t group = 0;
    if (!PeekGroup(payload, group) || !manager->m_Session.MayReceiveGroup(parameters->sender, group))
    {
        manager->m_Session.NetworkInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    manager->InstantiateFromStream(payload, parameters->sender, parameters->remoteTimestamp);
    // Reading the parameters used up the payload; the relay has to pass it on whole.
    payload.ResetReadPointer();
    manager->RelayRPC(kRPCNetworkInstantiate, kRPCAllBuffered, NetworkViewID(), group, parameters->remoteTimestamp, parameters->sender,
                      payload);
}

// Destroys the local object first and then tells the others. A client sends the RPC to player 0,
// and the server's NetworkDestroyRPC passes it on to the remaining players.
void NetworkManager::Destroy(const NetworkViewID& id)
{
    if (m_DebugLevel > 0)
        m_Session.NetworkInfo("Destroying object with view ID '%s'", id.ToString().c_str());
    NetworkView* view = FindView(id);
    if (view == nullptr)
    {
        m_Session.NetworkError("Couldn't destroy object because the associate network view was not found");
        return;
    }
    // The view goes with its game object, so its group has to be read before the destruction.
    const int group = view->GetGroup();
    DestroyObjectHighLevel(view->GetGameObjectPtr());
    RakNet::BitStream stream;
    if (!WriteDestroy(stream, id))
        return;
    if (m_Session.IsClient())
        SendRPCToPlayer(kRPCNetworkDestroy, m_Session.FindPlayer(0), stream, group);
    else
        BroadcastRPC(kRPCNetworkDestroy, stream, RakNet::HIGH_PRIORITY, RakNet::UNASSIGNED_SYSTEM_ADDRESS, nullptr, group);
}

// Destroys the local object and, on the server, forwards the message. The original sender is
// excluded because Destroy already removed the object there.
void NetworkManager::NetworkDestroyRPC(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOfRPC(*parameters);
    if (manager == nullptr)
        return;
    LegacyNetworkSession& session = manager->m_Session;
    if (!IsRPCFromPeerOfSession(*manager, parameters->sender))
        return;
    RakNet::BitStream payload;
    RPCPayload(*parameters, payload);
    NetworkViewID id;
    if (!ReadDestroy(payload, id))
        return;
    session.NetworkLog("Network destroying view ID '%s'", id.ToString().c_str());
    // Stays 0 when the view is not found; the server then forwards the message under group 0.
    int group = 0;
    if (NetworkView* view = manager->FindView(id))
    {
        group = view->GetGroup();
        DestroyObjectHighLevel(view->GetGameObjectPtr());
    }
    else
        session.NetworkError("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                             id.ToString().c_str());
    payload.ResetReadPointer();
    if (session.IsServer())
        manager->BroadcastRPC(kRPCNetworkDestroy, payload, RakNet::HIGH_PRIORITY, parameters->sender, nullptr, group);
}

// Finds the player's objects by the owner of their view IDs, as the allocator records it, and
// destroys them one at a time through Destroy. A client is refused any player number but its own.
void NetworkManager::DestroyPlayerObjects(int32_t player)
{
    if (m_Session.IsClient() && player != m_Session.GetPlayerID())
    {
        m_Session.NetworkError("A client can only destroy his own player objects, %d is a remote player", player);
        return;
    }
    m_Session.NetworkInfo("Destroying objects belonging to player %d", player);
    // Destroying changes the list: collect the IDs first and look each up again.
    std::vector<NetworkViewID> owned;
    for (NetworkView* view : m_Views)
        if (m_Session.GetAllocator().FindOwner(view->GetViewID().m_ID, view->GetViewID().m_Type) == player)
            owned.push_back(view->GetViewID());
    int destroyed = 0;
    // One game object can carry several of the collected views. Once the first has taken the
    // object away, the lookup skips the others instead of letting Destroy report an error.
    for (const NetworkViewID& id : owned)
        if (FindView(id) != nullptr)
        {
            Destroy(id);
            ++destroyed;
        }
    if (destroyed == 0)
        m_Session.NetworkLog("No objects for the given player ID were deleted %d", player);
}

// One above the highest scene ID among the listed views; IDs of other kinds are ignored. Scene IDs
// 3 and 7 give 8, and with no scene views the result is 1, so 0 is not handed out.
NetworkViewID NetworkManager::NextSceneViewID() const
{
    uint32_t highest = 0;
    for (const NetworkView* view : m_Views)
        if (view->GetViewID().IsSceneID())
            highest = std::max(highest, view->GetViewID().m_ID);
    return NetworkViewID::SceneID(highest + 1);
}

// Keeps the ID if it is a nonzero scene ID that no other listed view has, and otherwise returns a
// new one. If another view already has 4 and the highest scene ID is 6, asking for 4 gives 7. The
// caller has to store the result, as the view itself is not changed.
NetworkViewID NetworkManager::ValidateSceneViewID(const NetworkView& view, const NetworkViewID& id) const
{
    bool taken = false;
    // The view being checked may already be listed with this ID, which must not count as a
    // duplicate.
    for (const NetworkView* other : m_Views)
        taken = taken || (other != &view && other->GetViewID() == id);
    if (id.IsSceneID() && id.m_ID != 0 && !taken)
        return id;
    m_Session.NetworkLog("Fixing invalid scene view ID %s", id.ToString().c_str());
    return NextSceneViewID();
}
