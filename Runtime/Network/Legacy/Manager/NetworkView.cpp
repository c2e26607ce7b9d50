/*
 * Sends and applies the state of one observed component and starts RPCs for its object. When
 * sending, SendState sorts the session's players into those due a full initial state and those due
 * an update, PackState writes the header and PackObserved the values. When receiving, UnpackState
 * runs the same PackObserved in the reading direction. With reliable delta synchronization both
 * ends keep the last state as the base for the next one, so an initial state has to come first.
 * RPCs get their envelope here and leave through the network manager.
 */
#include "Runtime/Network/Legacy/Manager/NetworkView.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkRPCInternal.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

#include <memory>

IMPLEMENT_REGISTER_CLASS(NetworkView)
IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

namespace
{
NetworkViewHooks s_Hooks;

// Animation records up to this size stay on the stack.
constexpr size_t kStackRecordBytes = 2000;

// The returned text lives in the caller's storage and is valid only until that string changes or
// goes. Two IDs in one log line therefore need two strings, as in SetViewID.
const char* ViewText(const NetworkViewID& id, VelkaStr& storage)
{
    storage = id.ToString();
    return storage.c_str();
}
} // namespace

void SetNetworkViewHooks(const NetworkViewHooks& hooks) { s_Hooks = hooks; }
const NetworkViewHooks& GetNetworkViewHooks() { return s_Hooks; }

NetworkView::NetworkView(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

NetworkView::~NetworkView() { Unlink(); }

void NetworkView::Reset()
{
    Super::Reset();
    m_Group = 0;
    m_StateSynchronization = kNetworkSyncReliableDelta;
}

void NetworkView::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Scene IDs are stored without the level they belong to.
    if (m_ViewID.IsSceneID())
        if (NetworkManager* manager = GetNetworkManagerPtr())
            m_ViewID.m_LevelPrefix = static_cast<uint32_t>(manager->GetSession().GetLevelPrefix());
    // The level prefix is filled in before the base class wakes up, so whatever that sets off
    // already sees the complete ID.
    Super::AwakeFromLoad(mode);
}

void NetworkView::AddToManager()
{
    // Leaving the current manager first keeps a repeated call from entering the view twice.
    Unlink();
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->AddView(*this);
}

void NetworkView::RemoveFromManager() { Unlink(); }

void NetworkView::Unlink()
{
    if (m_Manager != nullptr)
        m_Manager->RemoveView(*this);
}

void NetworkView::SetGroup(int group)
{
    // Groups are used as bit positions in 32-bit masks, as in NetworkManager::RemoveRPCs, which
    // gives the range 0 to 31. A number outside it leaves the old group in place.
    if (group < 0 || group >= 32)
    {
        ErrorStringObject("Groups must be between 0 and 31.", GetInstanceID());
        return;
    }
    m_Group = group;
}

// Falls back to the object's own transform when nothing is assigned or the assigned component is
// gone. Callers still have to handle null, which comes back when there is no game object.
Velka::Component* NetworkView::GetObserved() const
{
    if (Velka::Component* observed = m_Observed)
        return observed;
    Velka::GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

void NetworkView::SetViewID(const NetworkViewID& id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
    {
        LegacyNetworkSession& session = manager->GetSession();
        VelkaStr before, after;
        session.NetworkLog("Assigning a view ID: old view ID '%s', new view ID '%s'\n", ViewText(m_ViewID, before), ViewText(id, after));
        // The owner follows from the ID. An ID of this peer gives its own address, and a server
        // looks up the others in its allocator. A client that doesn't own the ID can't tell whose
        // it is and stores the unassigned address.
        if (manager->IsOwnViewID(id))
            m_OwnerAddress = session.GetOwnAddress();
        else if (session.IsServer())
            m_OwnerAddress = session.GetPlayerAddress(session.GetAllocator().FindOwner(id.m_ID, id.m_Type));
        else
            m_OwnerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
        const size_t capacity = session.GetPlayerIndexBits().size();
        // Players start in scope. Growing adds true entries and leaves earlier SetScope choices as
        // they are.
        if (m_Scope.size() < capacity)
            m_Scope.resize(capacity, true);
    }
    m_ViewID = id;
}

// Translates the player ID into the session's player index, which is what the scope bits are
// stored by. Returns false, changing nothing, when the player is unknown or has no index.
bool NetworkView::SetScope(int32_t player, bool relevant)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    const LegacyPlayerRecord* record = manager != nullptr ? manager->GetSession().FindPlayer(player) : nullptr;
    VelkaStr view;
    if (record == nullptr || record->playerIndex < 0)
    {
        if (manager != nullptr)
            manager->GetSession().NetworkError("Player index %d not found when setting scope in network view %s", player,
                                               ViewText(m_ViewID, view));
        return false;
    }
    const size_t index = static_cast<size_t>(record->playerIndex);
    const bool grew = index >= m_Scope.size();
    // With 2 entries and index 4, the list grows to 5: entries 2 and 3 become true, and entry 4
    // then takes the requested value.
    if (grew)
        m_Scope.resize(index + 1, true);
    m_Scope[index] = relevant;
    manager->GetSession().NetworkLog(grew ? "New scope index %d is now %s scope for %s" : "Scope index %d is now %s scope for %s",
                                     record->playerIndex, relevant ? "in" : "out of", ViewText(m_ViewID, view));
    return true;
}

// An index without an entry counts as in scope, so a missing bit never holds back state.
// GetInitialStateSent has the opposite default: without an entry, the initial state counts as not
// sent.
bool NetworkView::IsInScope(int32_t index) const
{
    return index < 0 || static_cast<size_t>(index) >= m_Scope.size() || m_Scope[static_cast<size_t>(index)];
}

void NetworkView::SetInitialStateSent(int32_t index, bool sent)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= m_InitialStateSent.size())
        m_InitialStateSent.resize(static_cast<size_t>(index) + 1, false);
    m_InitialStateSent[static_cast<size_t>(index)] = sent;
}

bool NetworkView::GetInitialStateSent(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_InitialStateSent.size() && m_InitialStateSent[static_cast<size_t>(index)];
}

// A reused index may still carry the marks of the player who had it before, so the sent mark is
// cleared and the scope set back to true. Otherwise the new player could get updates without an
// initial state.
void NetworkView::PlayerIndexAllocated(int32_t index, bool grown)
{
    if (index < 0)
        return;
    if (!grown)
        SetInitialStateSent(index, false);
    if (static_cast<size_t>(index) >= m_Scope.size())
        m_Scope.resize(static_cast<size_t>(index) + 1, true);
    m_Scope[static_cast<size_t>(index)] = true;
}

// With the marks gone, the next SendState treats the players as new and sends them a full state
// again.
void NetworkView::ClearInitialState()
{
    m_InitialStateSent.clear();
    m_OwnerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
}

// With broadcast the address is the one left out; without it, the address is the only one served.
// Updates must be packed before initial states: both use the same stream and state buffers, and
// packing the initial state replaces the base that the update deltas are taken against.
void NetworkView::SendState(const RakNet::SystemAddress& address, bool broadcast)
{
    NetworkManager* manager = m_Manager;
    if (manager == nullptr)
        return;
    LegacyNetworkSession& session = manager->GetSession();
    // With whether the connection is reached through the proxy.
    std::vector<std::pair<RakNet::SystemAddress, bool>> updates, initials;
    for (const LegacyPlayerRecord& record : session.GetPlayers())
    {
        const bool target = broadcast ? record.address != address : record.address == address;
        // For a client the last condition is enough by itself: its records are served whatever the
        // address and group, leaving only the scope test.
        const bool served = (target && session.MaySendGroup(record.address, m_Group)) || session.IsClient();
        if (!served)
            continue;
        if (!IsInScope(record.playerIndex))
            continue;
        // A record with a negative index has nowhere to keep the mark. It passes the scope test,
        // reads as not sent, and so gets a full initial state on each call.
        if (GetInitialStateSent(record.playerIndex))
            updates.emplace_back(record.address, record.relayed);
        else
        {
            initials.emplace_back(record.address, record.relayed);
            // Marked before the send, so from the next call on this player is due updates.
            SetInitialStateSent(record.playerIndex, true);
            session.NetworkLog("Initial state being sent to index %d", record.playerIndex);
        }
    }

    const bool delta = m_StateSynchronization == kNetworkSyncReliableDelta;
    VelkaStr view;
    if (!updates.empty())
    {
        const bool changed =
            PackState(m_Stream, delta ? &m_NewState : nullptr, m_LastSentState.data(), m_LastSentState.size(), kMsgStateUpdate);
        // Nothing is sent when no value changed, and the base then stays as it was. Without delta
        // the packer counts values as changed, so those updates go out each time.
        if (changed)
        {
            // A delta makes sense only if the receiver has applied the message before it, so none
            // may be lost or overtaken. Full values replace each other, so a lost or late one can
            // be dropped.
            const RakNet::PacketReliability reliability = delta ? RakNet::RELIABLE_ORDERED : RakNet::UNRELIABLE_SEQUENCED;
            for (const auto& [target, relayed] : updates)
            {
                if (relayed)
                {
                    session.NetworkLog("Sending state update relay message through proxy, destination is %s",
                                       RPCAddressText(target).c_str());
                    if (!session.SendThroughProxy(m_Stream, target, RakNet::HIGH_PRIORITY, reliability))
                        session.NetworkError("Failed to send relayed state update");
                }
                else if (!session.GetPeer().Send(&m_Stream, RakNet::HIGH_PRIORITY, reliability, 0, target, false))
                    session.NetworkError("Failed to send state update");
            }
            // The state just sent becomes the base for the next delta. Swapping avoids a copy; the
            // old base left in m_NewState is cleared by the next PackState.
            if (delta)
                m_LastSentState.swap(m_NewState);
            session.NetworkLog("Sending generic state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                               ViewText(m_ViewID, view));
        }
    }
    if (!initials.empty())
    {
        // Packed without a previous state, since these receivers have no base yet. One packing
        // serves all of them, because nothing in it depends on the target.
        PackState(m_Stream, delta ? &m_NewState : nullptr, nullptr, 0, kMsgStateInitial);
        for (const auto& [target, relayed] : initials)
        {
            if (relayed)
            {
                session.NetworkLog("Sending initial state relay message through proxy, destination is %s", RPCAddressText(target).c_str());
                if (!session.SendThroughProxy(m_Stream, target, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED))
                    session.NetworkError("Failed to send relayed initial update");
            }
            else if (!session.GetPeer().Send(&m_Stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, target, false))
                session.NetworkError("Failed to send initial update");
        }
        if (delta)
            m_LastSentState.swap(m_NewState);
        session.NetworkLog("Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                           ViewText(m_ViewID, view));
    }
}

// Builds the message as envelope plus arguments and hands it to the manager whole, so relaying and
// buffering need no knowledge of its parts. A disabled group stops the call before the local run
// as well. True means the call was handed over, not that it arrived.
bool NetworkView::RPC(const char* name, int mode, const RakNet::BitStream& arguments)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || manager->GetSession().GetPeerType() == kDisconnected)
    {
        ErrorStringObject("Can't send RPC function since no connection was started.", GetInstanceID());
        return false;
    }
    LegacyNetworkSession& session = manager->GetSession();
    if (!session.GetSendingGlobal(m_Group))
    {
        session.NetworkLog("RPC %s is ignored since the group of its network view is disabled.", name);
        return false;
    }
    RakNet::BitStream stream;
    RPCEnvelope envelope;
    envelope.view = m_ViewID;
    // Only the low three bits are kept. A single-target mode is refused because this method has no
    // player to put in the envelope; RPCToPlayer is the way for that.
    envelope.mode = static_cast<uint8_t>(mode & 7);
    if ((envelope.mode & 3) == kRPCOneTarget || !WriteRPCEnvelope(stream, envelope))
        return false;
    const size_t argumentsStart = stream.GetNumberOfBitsUsed();
    stream.WriteStream(arguments);
    // The sender runs the call itself, before it is sent, because the server's relay leaves the
    // sender out.
    if ((envelope.mode & 3) == kRPCAll)
        if (const auto invoke = GetNetworkRPCHooks().invoke)
        {
            RakNet::BitStream local;
            local.WriteStream(stream);
            // The hook gets a copy positioned behind the envelope, as in ReceiveRPC, so it finds
            // the first argument in both cases and its reading doesn't disturb the stream still to
            // be sent.
            local.SetReadOffset(argumentsStart);
            invoke(GetGameObject(), name, local, session.GetPlayerID(), NetworkTimeToSeconds(session.GetTime()), m_ViewID);
        }
    manager->PerformRPC(name, envelope.mode, stream, m_ViewID, m_Group);
    return true;
}

// Sends directly to a player this peer has on record. A client that has no such record asks the
// server to pass the call on, while a server treats the missing player as an error.
bool NetworkView::RPCToPlayer(const char* name, int32_t player, const RakNet::BitStream& arguments)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || manager->GetSession().GetPeerType() == kDisconnected)
    {
        ErrorStringObject("Can't send RPC function since no connection was started.", GetInstanceID());
        return false;
    }
    LegacyNetworkSession& session = manager->GetSession();
    if (!session.GetSendingGlobal(m_Group))
    {
        session.NetworkLog("RPC %s is ignored since the group of its network view is disabled.", name);
        return false;
    }
    RPCEnvelope envelope;
    envelope.view = m_ViewID;
    envelope.mode = kRPCOneTarget;
    const LegacyPlayerRecord* record = session.FindPlayer(player);
    if (record == nullptr)
    {
        if (!session.IsClient())
        {
            session.NetworkError("Can't send RPC function because the target is not connected to the server.");
            return false;
        }
        // For player 3, unknown to this client, the envelope gets relay set and target 3 and goes
        // to the first record in its list. The server's ReceiveRPC clears the flag and sends the
        // call on to player 3.
        envelope.relay = true;
        envelope.target = player;
        record = session.FindPlayer(session.GetPlayers().empty() ? -1 : session.GetPlayers().front().playerID);
    }
    RakNet::BitStream stream;
    if (!WriteRPCEnvelope(stream, envelope))
        return false;
    stream.WriteStream(arguments);
    manager->SendRPCToPlayer(name, record, stream, m_Group);
    return true;
}

// Fills the stream with header and values and returns whether anything changed. newState selects
// delta packing and receives the state to keep; a null previous state makes it a full one. The
// header written here has to match what the receiver reads before UnpackState.
bool NetworkView::PackState(RakNet::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous, size_t previousSize,
                            uint8_t messageID)
{
    stream.Reset();
    if (newState != nullptr)
        newState->clear();
    NetworkManager* manager = m_Manager != nullptr ? m_Manager : GetNetworkManagerPtr();
    const RakNet::RakNetTime time = manager != nullptr ? manager->GetSession().GetTime() : RakNet::GetTime();
    // The proxy passes on what follows its 133 to the server.
    if (manager != nullptr && manager->GetSession().IsProxiedClient())
        stream.Write(static_cast<uint8_t>(RakNet::kMsgRelayToServer));
    WriteStateHeader(stream, messageID == kMsgStateInitial, time, m_ViewID);
    // Without a record to keep every value is written in full and counts as
    // changed; with one, values are deltas (against zero without a previous state).
    StatePacker packer = newState != nullptr ? StatePacker(stream, newState, previous, previous != nullptr ? previousSize : 0, false)
                                             : StatePacker(stream, false);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    PackObserved(packer, info, true);
    return packer.HasChanged();
}

// The stream must already stand behind the state header. The delta setting has to be the same on
// both ends, because it decides here how the values are read.
void NetworkView::UnpackState(RakNet::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID)
{
    NetworkManager* manager = m_Manager != nullptr ? m_Manager : GetNetworkManagerPtr();
    VelkaStr view;
    const bool delta = m_StateSynchronization == kNetworkSyncReliableDelta;
    if (messageID == kMsgStateInitial)
    {
        m_ReceivedInitialState = true;
        // The sender packed the initial state without a previous one, so the old base has to go
        // before reading.
        m_LastReceivedState.clear();
    }
    else if (delta && !m_ReceivedInitialState)
    {
        // Without an initial state there is no base to add a delta to, so the update is dropped.
        // Full values need no base and pass this test.
        if (manager != nullptr)
            manager->GetSession().NetworkError(
                "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                ViewText(m_ViewID, view));
        return;
    }
    m_NewState.clear();
    StatePacker packer =
        delta ? StatePacker(stream, &m_NewState, m_LastReceivedState.data(), m_LastReceivedState.size(), true) : StatePacker(stream, true);
    PackObserved(packer, info, false);
    if (manager != nullptr)
        manager->GetSession().NetworkLog("Received state update for view ID %s\n", ViewText(m_ViewID, view));
    // What was just read becomes the base for the next delta, mirroring the swap in SendState.
    m_LastReceivedState.swap(m_NewState);
}

// One routine serves both directions: the packer writes the values when sending and fills them in
// when receiving. The order of the Serialize calls is thus the message format, and changing it
// breaks peers that still use the old order. Received values are applied only if the packer is
// still ok, so a message cut short doesn't leave the object half updated.
void NetworkView::PackObserved(StatePacker& packer, const NetworkMessageInfo& info, bool sending)
{
    Velka::Component* observed = GetObserved();
    if (observed == nullptr)
    {
        if (!sending)
            ErrorStringObject("Receiving state for an object whose network view exists but the observed object no longer exists",
                              GetInstanceID());
        return;
    }
    if (observed->IsDerivedFrom(CLASS_ID(Rigidbody)))
    {
        // When receiving, the state begins with its defaults and is filled from the stream; the
        // current body isn't read first.
        NetworkRigidbodyState state;
        if (sending && s_Hooks.getRigidbodyState != nullptr)
            s_Hooks.getRigidbodyState(*observed, state);
        packer.SerializeVector3(state.position, 0.00001f);
        packer.SerializeQuaternion(state.rotation, 0.0001f);
        packer.SerializeVector3(state.velocity, 0.00001f);
        packer.SerializeVector3(state.angularVelocity, 0.00001f);
        if (!sending && packer.IsOk() && s_Hooks.setRigidbodyState != nullptr)
            s_Hooks.setRigidbodyState(*observed, state);
    }
    else if (observed->IsDerivedFrom(CLASS_ID(Transform)))
    {
        Transform& transform = static_cast<Transform&>(*observed);
        // Local values are sent, so the result in the world depends on the parent at each end.
        Vector3f position = transform.GetLocalPosition();
        Quaternionf rotation = transform.GetLocalRotation();
        Vector3f scale = transform.GetLocalScale();
        packer.SerializeVector3(position, 0.00001f);
        packer.SerializeQuaternion(rotation, 0.0001f);
        packer.SerializeVector3(scale, 0.00001f);
        if (!sending && packer.IsOk())
            transform.SetLocalTRS(position, rotation, scale);
    }
    else if (observed->IsDerivedFrom(CLASS_ID(Animation)))
    {
        if (s_Hooks.getAnimationStateCount == nullptr || s_Hooks.getAnimationStates == nullptr)
            return;
        // The count comes from the local component and isn't part of the message, so both ends
        // need the same number of animation states to read the records correctly.
        const int count = s_Hooks.getAnimationStateCount(*observed);
        if (count <= 0)
            return;
        NetworkAnimationStateRecord onStack[kStackRecordBytes / sizeof(NetworkAnimationStateRecord)];
        std::unique_ptr<NetworkAnimationStateRecord[]> onHeap;
        NetworkAnimationStateRecord* records = onStack;
        if (static_cast<size_t>(count) > std::size(onStack))
        {
            onHeap.reset(new NetworkAnimationStateRecord[static_cast<size_t>(count)]);
            records = onHeap.get();
        }
        // The records are filled from the component in both directions; when receiving, the stream
        // then overwrites enabled, weight and time.
        s_Hooks.getAnimationStates(*observed, records, count);
        for (int i = 0; i < count; ++i)
        {
            packer.SerializeBool(records[i].enabled);
            packer.SerializeFloat(records[i].weight, 0.01f);
            packer.SerializeFloat(records[i].time, 0.01f);
        }
        if (!sending && packer.IsOk() && s_Hooks.setAnimationStates != nullptr)
            s_Hooks.setAnimationStates(*observed, records, count);
    }
    else if (observed->IsDerivedFrom(CLASS_ID(MonoBehaviour)))
    {
        // An inactive script neither writes nor reads values.
        if (observed->IsActive() && s_Hooks.serializeScript != nullptr)
        {
            NetworkMessageInfo scriptInfo = info;
            if (sending)
            {
                // A message being sent has no sender or arrival time yet, so the script sees -1
                // for both. The view ID is kept.
                scriptInfo.timestamp = -1.0;
                scriptInfo.sender = -1;
            }
            s_Hooks.serializeScript(*observed, packer, scriptInfo);
        }
    }
    else if (sending)
        ErrorStringObject(
            Format("Network View synchronization of  %s is not supported. Pack the state manually from a script.", observed->GetClassName())
                .c_str(),
            GetInstanceID());
    else
        ErrorStringObject(
            "Network View synchronization error. Received packet but the observed class is not supported as a synchronization type",
            GetInstanceID());
}
