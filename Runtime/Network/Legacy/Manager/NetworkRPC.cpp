// The network manager's RPC routing: sending from this peer, the server's
// relaying and buffering of arrived RPCs, the RPC buffer and the arrival of
// script RPCs by name.
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkRPCInternal.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace
{
NetworkRPCHooks s_RPCHooks;

std::mutex s_DeclaredLock;
std::vector<std::string> s_Declared; // in declaration order, each once

// The kit calls RPC functions without a context: each manager's peer leads back to it.
std::map<RakNet::RakPeerInterface*, NetworkManager*>& ManagersByPeer()
{
    // Built on first use, so it exists however early a manager registers a name. It has no lock
    // and relies on RPC work staying on the main thread.
    static std::map<RakNet::RakPeerInterface*, NetworkManager*> managers;
    return managers;
}

// The bits of a stream from its read position to its end, appended.
void CopyRemainingBits(RakNet::BitStream& from, RakNet::BitStream& to)
{
    uint8_t byte = 0;
    // Whole bytes go first, then single bits: with 19 bits left, two bytes and then three bits are
    // copied, so the target grows by exactly 19 bits without padding.
    while (from.GetNumberOfUnreadBits() >= 8 && from.Read(byte))
        to.Write(byte);
    bool bit = false;
    while (from.ReadBit(bit))
        to.WriteBit(bit);
}
} // namespace

void SetNetworkRPCHooks(const NetworkRPCHooks& hooks) { s_RPCHooks = hooks; }

void RegisterNetworkRPCName(const char* name)
{
    if (name == nullptr || *name == '\0')
        return;
    std::lock_guard<std::mutex> lock(s_DeclaredLock);
    // A name declared twice is kept once. RegisterDeclaredRPCNames remembers a position in this
    // list, so entries may only be appended: removing or reordering them would make it skip names
    // or repeat them.
    if (std::find(s_Declared.begin(), s_Declared.end(), name) == s_Declared.end())
        s_Declared.emplace_back(name);
}

// Catches this manager up with names declared since its last call. With 3 seen and 5 declared,
// entries 3 and 4 are copied and the count becomes 5. The copies are registered after the lock is
// released, so no call into the kit runs under it.
void NetworkManager::RegisterDeclaredRPCNames()
{
    std::vector<std::string> fresh;
    {
        std::lock_guard<std::mutex> lock(s_DeclaredLock);
        if (m_DeclaredRPCNamesSeen == s_Declared.size())
            return;
        fresh.assign(s_Declared.begin() + static_cast<std::ptrdiff_t>(m_DeclaredRPCNamesSeen), s_Declared.end());
        m_DeclaredRPCNamesSeen = s_Declared.size();
    }
    for (const std::string& name : fresh)
        RegisterRPCName(name.c_str());
}
const NetworkRPCHooks& GetNetworkRPCHooks() { return s_RPCHooks; }

bool IsRPCFromPeerOfSession(const NetworkManager& manager, const RakNet::SystemAddress& sender)
{
    const LegacyNetworkSession& session = manager.GetSession();
    if (session.IsClient())
        return sender == session.GetServerAddress();
    return session.IsServer() && session.AddressToPlayerID(sender) >= 0;
}

// The peer enters the map before the name is registered, because the static receiver finds its
// manager only there. Doing so again for a further name just rewrites the same pair.
void NetworkManager::RegisterRPCName(const char* name)
{
    if (name == nullptr || *name == '\0')
        return;
    m_RPCNames.insert(name);
    ManagersByPeer()[&m_Session.GetPeer()] = this;
    m_Session.GetPeer().RegisterAsRemoteProcedureCall(name, &NetworkManager::ReceiveRPC);
}

void NetworkManager::RegisterInternalRPCs()
{
    RakNet::RakPeerInterface& peer = m_Session.GetPeer();
    ManagersByPeer()[&peer] = this;
    peer.RegisterAsRemoteProcedureCall(kRPCRequestViewIDBatch, &NetworkManager::RequestViewIDBatchRPC);
    peer.RegisterAsRemoteProcedureCall(kRPCReceiveViewIDBatch, &NetworkManager::ReceiveViewIDBatchRPC);
    peer.RegisterAsRemoteProcedureCall(kRPCNetworkInstantiate, &NetworkManager::NetworkInstantiateRPC);
    peer.RegisterAsRemoteProcedureCall(kRPCNetworkDestroy, &NetworkManager::NetworkDestroyRPC);
}

NetworkManager* ManagerOfRPC(const RakNet::RPCParameters& parameters)
{
    auto found = ManagersByPeer().find(parameters.recipient);
    return found != ManagersByPeer().end() ? found->second : nullptr;
}

// The input is whole bytes, but the RPC may end inside one. For 13 bits, (13 + 7) / 8 = 2 bytes
// are wrapped and 13 bits copied; the 3 padding bits would otherwise look like unread arguments.
void RPCPayload(const RakNet::RPCParameters& parameters, RakNet::BitStream& payload)
{
    RakNet::BitStream bytes(parameters.input, (parameters.numberOfBitsOfData + 7) / 8, false);
    bool bit = false;
    for (uint32_t i = 0; i < parameters.numberOfBitsOfData && bytes.ReadBit(bit); ++i)
        payload.WriteBit(bit);
}

// RPCs still arriving on the peer afterwards find no manager and are dropped. This has to run
// before the manager goes away, or the map would keep a dangling pointer.
void NetworkManager::ForgetRPCPeer() { ManagersByPeer().erase(&m_Session.GetPeer()); }

void NetworkManager::ReceiveRPC(RakNet::RPCParameters* parameters)
{
    if (NetworkManager* manager = ManagerOfRPC(*parameters))
        manager->ReceiveRPC(*parameters);
}

// Works in a fixed order: read the envelope, forward a message meant for another player, find the
// view, check its group, relay or buffer, and last run the script. An early return skips all later
// steps, so an RPC for an unknown view or a disabled group is neither relayed nor buffered.
void NetworkManager::ReceiveRPC(const RakNet::RPCParameters& parameters)
{
    const std::string name = parameters.functionName != nullptr ? parameters.functionName : "";
    RakNet::BitStream payload;
    RPCPayload(parameters, payload);
    const std::string sender = RPCAddressText(parameters.sender);
    RPCEnvelope envelope;
    if (!ReadRPCEnvelope(payload, envelope))
    {
        m_Session.NetworkError("Received RPC '%s' with a damaged envelope from %s", name.c_str(), sender.c_str());
        return;
    }
    m_Session.NetworkLog("Received RPC '%s'- mode %d - sender %s", name.c_str(), envelope.mode, sender.c_str());

    // The low two bits of the mode say whom the RPC is for. This comes before the view lookup, so
    // the server can forward a call without having the view itself.
    if ((envelope.mode & 3) == kRPCOneTarget && envelope.relay)
    {
        // Only a server relays, and only for one of its players.
        if (!m_Session.IsServer() || m_Session.AddressToPlayerID(parameters.sender) < 0)
            return;
        m_Session.NetworkLog("Relay RPC to specifc target - player ID %s", std::to_string(envelope.target).c_str());
        RakNet::BitStream relayed;
        RPCEnvelope forward = envelope;
        // With the flag cleared, the target goes on to its own view lookup instead of entering
        // this branch.
        forward.relay = false;
        WriteRPCEnvelope(relayed, forward);
        CopyRemainingBits(payload, relayed);
        RelayRPCToPlayer(name, relayed, envelope.target);
        return;
    }

    NetworkView* view = FindView(envelope.view);
    if (view == nullptr)
    {
        m_Session.NetworkError("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name.c_str(),
                               envelope.view.ToString().c_str());
        return;
    }
    if (!m_Session.MayReceiveGroup(parameters.sender, view->GetGroup()))
    {
        m_Session.NetworkInfo("RPC %s is ignored since the group of the network view is disabled.", name.c_str());
        return;
    }
    // The read position now stands behind the envelope. Other receivers parse the envelope again,
    // so RelayRPC gets the message from its start; the script hook wants only the arguments, so
    // the position is restored for it.
    const size_t arguments = payload.GetReadOffset();
    payload.ResetReadPointer();
    RelayRPC(name, envelope.mode, envelope.view, view->GetGroup(), parameters.remoteTimestamp, parameters.sender, payload);
    payload.SetReadOffset(arguments);
    if (s_RPCHooks.invoke != nullptr)
        s_RPCHooks.invoke(view->GetGameObject(), name.c_str(), payload, m_Session.AddressToPlayerID(parameters.sender),
                          NetworkTimeToSeconds(parameters.remoteTimestamp), envelope.view);
}

// The parameters already hold the envelope followed by the arguments, as NetworkView::RPC writes
// them. A client sends to the server alone and leaves the mode to the server's RelayRPC; a peer
// that is neither client nor server sends nothing.
void NetworkManager::PerformRPC(const std::string& name, int mode, const RakNet::BitStream& parameters, const NetworkViewID& view,
                                int group)
{
    const RakNet::RakNetTime now = m_Session.GetTime();
    if (m_Session.IsClient())
    {
        const RakNet::SystemAddress& server = m_Session.GetServerAddress();
        if (m_Session.GetUseProxy() && m_Session.MaySendGroup(server, group))
        {
            m_Session.NetworkLog("Performing proxied RPC '%s' to server %s", name.c_str(), RPCAddressText(server).c_str());
            if (!m_Session.GetPeer().RPC(name.c_str(), &parameters, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false, &now,
                                         RakNet::kMsgRelayToServer, server))
                m_Session.NetworkError("Couldn't send proxied RPC function '%s' to proxy server\n", name.c_str());
            return;
        }
        if (!m_Session.GetPeer().RPC(name.c_str(), &parameters, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false, &now))
            m_Session.NetworkError("Couldn't send RPC function '%s' to server\n", name.c_str());
        return;
    }
    if (!m_Session.IsServer())
        return;
    BroadcastRPC(name, parameters, RakNet::HIGH_PRIORITY, RakNet::UNASSIGNED_SYSTEM_ADDRESS, &now, group);
    m_Session.NetworkInfo("Sent RPC call '%s' to all connected clients\n", name.c_str());
    // The entry carries the server's own player ID, so a later RemoveRPCs for that ID finds it.
    if (mode & kRPCBuffered)
        BufferRPC(name, m_Session.GetPlayerID(), view, group, parameters);
}

void NetworkManager::BroadcastRPC(const std::string& name, const RakNet::BitStream& parameters, RakNet::PacketPriority priority,
                                  const RakNet::SystemAddress& excluded, const RakNet::RakNetTime* timestamp, int group)
{
    // A failed send can end a connection, so the records are walked by index.
    const std::vector<LegacyPlayerRecord>& players = m_Session.GetPlayers();
    for (size_t i = 0; i < players.size(); ++i)
    {
        // A copy, so the address handed to the send stays valid even if the list changes during
        // it.
        const LegacyPlayerRecord record = players[i];
        if (record.address == excluded || record.disconnecting || !m_Session.MaySendGroup(record.address, group))
            continue;
        if (record.relayed)
        {
            if (!SendRPCThroughProxy(name, parameters, priority, record.address, timestamp))
                m_Session.NetworkError("Couldn't send RPC function '%s' through proxy\n", name.c_str());
            continue;
        }
        if (!m_Session.GetPeer().RPC(name.c_str(), &parameters, priority, RakNet::RELIABLE_ORDERED, 0, record.address, false, timestamp))
            m_Session.NetworkError("Couldn't send RPC function '%s'\n", name.c_str());
    }
}

// A client using the proxy marks the RPC for relay to the server, a server reaches a relayed
// player through the proxy, and other sends go direct. RPCToPlayer can pass a null record when a
// client has no player listed; the call then ends silently.
void NetworkManager::SendRPCToPlayer(const std::string& name, const LegacyPlayerRecord* record, const RakNet::BitStream& parameters,
                                     int group)
{
    if (record == nullptr || !m_Session.MaySendGroup(record->address, group))
        return;
    const RakNet::RakNetTime now = m_Session.GetTime();
    bool sent = false;
    if (m_Session.IsClient() && m_Session.GetUseProxy())
    {
        m_Session.NetworkLog("Client sending specific target RPC '%s' to %s", name.c_str(), RPCAddressText(record->address).c_str());
        sent = m_Session.GetPeer().RPC(name.c_str(), &parameters, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, record->address,
                                       false, &now, RakNet::kMsgRelayToServer, record->address);
    }
    else if (m_Session.IsServer() && record->relayed)
    {
        m_Session.NetworkLog("Server sending specific target RPC '%s' to %s", name.c_str(), RPCAddressText(record->address).c_str());
        sent = SendRPCThroughProxy(name, parameters, RakNet::HIGH_PRIORITY, record->address, &now);
    }
    else
        sent = m_Session.GetPeer().RPC(name.c_str(), &parameters, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, record->address,
                                       false, &now);
    if (!sent)
        m_Session.NetworkError("Couldn't send RPC function '%s'\n", name.c_str());
}

// Finishes what RPCToPlayer began on a client. The timestamp is the server's time now, whereas
// RelayRPC passes on the sender's.
void NetworkManager::RelayRPCToPlayer(const std::string& name, const RakNet::BitStream& parameters, int32_t player)
{
    const LegacyPlayerRecord* record = m_Session.FindPlayer(player);
    if (record == nullptr)
    {
        m_Session.NetworkError("Couldn't relay RPC call '%s' because the player %d is not connected", name.c_str(), player);
        return;
    }
    const RakNet::RakNetTime now = m_Session.GetTime();
    bool sent = false;
    if (record->relayed)
    {
        m_Session.NetworkLog("Server sending proxied relay specific target RPC '%s' to %s", name.c_str(),
                             RPCAddressText(record->address).c_str());
        sent = SendRPCThroughProxy(name, parameters, RakNet::HIGH_PRIORITY, record->address, &now);
    }
    else
        sent = m_Session.GetPeer().RPC(name.c_str(), &parameters, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, record->address,
                                       false, &now);
    if (!sent)
        m_Session.NetworkError("Couldn't relay RPC call '%s'", name.c_str());
}

// Only a server gets past the log line. Forwarding depends on the low two bits of the mode and
// buffering on the kRPCBuffered bit alone, so a call that isn't broadcast can still be buffered.
void NetworkManager::RelayRPC(const std::string& name, int mode, const NetworkViewID& view, int group, RakNet::RakNetTime timestamp,
                              const RakNet::SystemAddress& sender, const RakNet::BitStream& parameters)
{
    m_Session.NetworkLog("Relay RPC - name: %s - mode %d - sender %s", name.c_str(), mode & 3, RPCAddressText(sender).c_str());
    if (!m_Session.IsServer())
        return;
    // Both modes leave out the sender: with kRPCAll it has already run the call locally in
    // NetworkView::RPC. A timestamp of 0 counts as none and becomes null.
    if ((mode & 3) == kRPCOthers || (mode & 3) == kRPCAll)
        BroadcastRPC(name, parameters, RakNet::HIGH_PRIORITY, sender, timestamp != 0 ? &timestamp : nullptr, group);
    if (mode & kRPCBuffered)
        BufferRPC(name, m_Session.AddressToPlayerID(sender), view, group, parameters);
}

// Stores the whole message, envelope included, so it can be sent again unchanged. The length is
// rounded up to bytes: 37 bits are kept as 5 bytes and replayed as 40 bits, with the padding
// behind the arguments.
void NetworkManager::BufferRPC(const std::string& name, int32_t sender, const NetworkViewID& view, int group,
                               const RakNet::BitStream& parameters)
{
    const size_t bytes = parameters.GetNumberOfBytesUsed();
    // An entry costs its parameter bytes plus its name: 40 bytes under a name of 10 characters
    // count as 50. RemoveRPCs subtracts the same sum, so the two must change together.
    if (m_RPCBuffer.size() >= kMaxBufferedRPCs || m_RPCBufferBytes + bytes + name.size() > kMaxBufferedRPCBytes)
    {
        // The insertion succeeds only for a sender not yet in the set, so repeated calls into a
        // full buffer don't repeat the error.
        if (m_BufferFullReported.insert(sender).second)
            m_Session.NetworkError("The RPC buffer is full: RPC '%s' of player %d and later ones are not kept for players joining later",
                                   name.c_str(), sender);
        return;
    }
    BufferedRPC entry;
    entry.name = name;
    entry.view = view;
    entry.sender = sender;
    entry.group = group;
    entry.parameters.assign(parameters.GetData(), parameters.GetData() + bytes);
    m_RPCBufferBytes += bytes + name.size();
    m_RPCBuffer.push_back(std::move(entry));
    m_Session.NetworkInfo("Added RPC '%s' to buffer.", name.c_str());
}

// Replays the calls in the order they were added, and reliable ordered sending on one channel
// keeps that order. They are stamped with the present time, since the buffer stores none.
void NetworkManager::SendBufferedRPCs(const LegacyPlayerRecord& record)
{
    const RakNet::RakNetTime now = m_Session.GetTime();
    for (size_t i = 0; i < m_RPCBuffer.size(); ++i)
    {
        const BufferedRPC& entry = m_RPCBuffer[i];
        RakNet::BitStream parameters(entry.parameters.data(), entry.parameters.size(), false);
        if (record.relayed)
        {
            if (!SendRPCThroughProxy(entry.name, parameters, RakNet::HIGH_PRIORITY, record.address, &now))
                m_Session.NetworkError("Couldn't send buffered RPCs to proxied client");
            continue;
        }
        if (!m_Session.GetPeer().RPC(entry.name.c_str(), &parameters, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, record.address,
                                     false, &now))
            m_Session.NetworkError("Couldn't send buffered RPCs to client");
    }
}

bool NetworkManager::SendRPCThroughProxy(const std::string& name, const RakNet::BitStream& parameters, RakNet::PacketPriority priority,
                                         const RakNet::SystemAddress& destination, const RakNet::RakNetTime* timestamp)
{
    return m_Session.GetPeer().RPC(name.c_str(), &parameters, priority, RakNet::RELIABLE_ORDERED, 0, m_Session.GetProxyAddress(), false,
                                   timestamp, RakNet::kMsgRelayToClient, destination);
}

// A call must match all three filters. A player of -1 and an unassigned view match anything; the
// mask has one bit per group, so 5 (binary 101) picks groups 0 and 2, and 0 picks none. A client
// only sends the request to its server.
void NetworkManager::RemoveRPCs(int32_t player, const NetworkViewID& view, uint32_t groupMask)
{
    if (m_Session.IsClient())
    {
        RakNet::BitStream stream;
        WriteRemoveRPCs(stream, RemoveRPCsMessage{player, view, groupMask});
        if (!m_Session.GetPeer().Send(&stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_Session.GetServerAddress(), false))
            m_Session.NetworkError("Failed to send remove RPCs command to server");
        return;
    }
    int removed = 0;
    // Kept entries move down in one pass, in buffer order.
    size_t kept = 0;
    for (size_t i = 0; i < m_RPCBuffer.size(); ++i)
    {
        BufferedRPC& entry = m_RPCBuffer[i];
        // Masking with 31 keeps the shift below the mask's 32 bits; a longer shift would be
        // undefined.
        const bool matches = ((groupMask >> (entry.group & 31)) & 1u) != 0 && (view.IsUnassigned() || entry.view == view) &&
                             (player == -1 || entry.sender == player);
        if (!matches)
        {
            // With A, B, C and B removed, C moves from slot 2 to slot 1 and the resize leaves 2
            // entries. The test avoids moving an entry onto itself, which could empty it.
            if (kept != i)
                m_RPCBuffer[kept] = std::move(entry);
            ++kept;
            continue;
        }
        m_Session.NetworkInfo("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", entry.name.c_str(),
                              entry.view.ToString().c_str(), entry.sender, entry.group);
        m_RPCBufferBytes -= entry.parameters.size() + entry.name.size();
        ++removed;
    }
    m_RPCBuffer.resize(kept);
    m_Session.NetworkInfo("%d RPC function were removed with RemoveRPC", removed);
}
