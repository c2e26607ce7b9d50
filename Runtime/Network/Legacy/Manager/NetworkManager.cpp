/*
 * Connects the network session with the enabled views. As the session's listener the manager
 * passes its events on: an accepted player is sent the buffered RPCs, arrived state goes to the
 * view named in its header, and a state tick makes views send theirs. Views enter and leave
 * m_Views through AddView and RemoveView, which also keep each view's pointer back to its manager.
 * Log level and send rate are stored here and copied to the session, so they should be changed
 * through their setters.
 */
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"

#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

#include <algorithm>
#include <chrono>

IMPLEMENT_REGISTER_CLASS(NetworkManager)
IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)

namespace
{
bool (*s_QuitUnderWay)() = nullptr;

// The game's realtime clock once there is a time manager.
double ManagerRealtime()
{
    if (TimeManager* time = GetTimeManagerPtr())
        return time->GetRealtime();
    using namespace std::chrono;
    // A steady clock does not run backwards, but its starting point is arbitrary, so only
    // differences between its values mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

NetworkManager::NetworkManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_Session.SetListener(this);
    m_Session.SetRealtimeSource(&ManagerRealtime);
    m_Session.SetDebugLevel(m_DebugLevel);
    m_Session.SetSendRate(m_Sendrate);
    RegisterInternalRPCs();
    RegisterDeclaredRPCNames();
}

NetworkManager::~NetworkManager()
{
    // The session is a member and is destroyed after this body. Without a listener it cannot call
    // into a manager that is already being torn down.
    m_Session.SetListener(nullptr);
    ForgetRPCPeer();
    // Views may outlive the manager; a stale pointer would make a later AddView call RemoveView on
    // a destroyed object.
    for (NetworkView* view : m_Views)
        view->m_Manager = nullptr;
}

void NetworkManager::Reset()
{
    Super::Reset();
    // The setters are used so that the session gets the defaults too.
    SetDebugLevel(0);
    SetSendRate(15.0f);
    m_AssetToPrefab.clear();
    m_PrefabToAsset.clear();
}

void NetworkManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Session.SetContextInstanceID(GetInstanceID());
    // Loading fills only the map from asset to prefab. Passing the member to its own setter
    // rebuilds the reverse map from it.
    SetAssetToPrefab(m_AssetToPrefab);
}

void NetworkManager::SetAssetToPrefab(const AssetToPrefab& map)
{
    if (&map != &m_AssetToPrefab)
        m_AssetToPrefab = map;
    // Rebuilt from scratch so that no dropped prefab stays findable. If two assets name the same
    // prefab, the one later in GUID order wins.
    m_PrefabToAsset.clear();
    for (const auto& [asset, prefab] : m_AssetToPrefab)
        m_PrefabToAsset[prefab.GetInstanceID()] = asset.guid;
}

void NetworkManager::MainThreadCleanup()
{
    // The session is cleaned up while the views are still listed, so an event it raises on the way
    // can still reach them.
    m_Session.MainThreadCleanup();
    for (NetworkView* view : m_Views)
        view->m_Manager = nullptr;
    m_Views.clear();
    Super::MainThreadCleanup();
}

void NetworkManager::SetDebugLevel(int level)
{
    m_DebugLevel = level;
    m_Session.SetDebugLevel(level);
}

void NetworkManager::SetSendRate(float rate)
{
    m_Sendrate = rate;
    m_Session.SetSendRate(rate);
}

// The pointer leads into the reverse map and is good only until SetAssetToPrefab or Reset clears
// it.
const GUID* NetworkManager::FindPrefabGUID(int prefabInstanceID) const
{
    auto found = m_PrefabToAsset.find(prefabInstanceID);
    return found != m_PrefabToAsset.end() ? &found->second : nullptr;
}

void NetworkManager::NetworkUpdate()
{
    RegisterDeclaredRPCNames();
    m_Session.NetworkUpdate();
}

void NetworkManager::SetQuitUnderWaySource(bool (*source)()) { s_QuitUnderWay = source; }

void NetworkManager::NetworkOnApplicationQuit()
{
    // Without a quit flag to read the call only comes on the way out.
    m_Session.NetworkOnApplicationQuit(s_QuitUnderWay == nullptr || s_QuitUnderWay());
}

void NetworkManager::SendNetworkMessage(const MessageIdentifier& message, int argument) { SendNetworkMessageToAll(message, argument); }

void NetworkManager::AddView(NetworkView& view)
{
    // Adding a view twice changes nothing, so a view is listed once at most.
    if (view.m_Manager == this)
        return;
    if (view.m_Manager != nullptr)
        view.m_Manager->RemoveView(view);
    m_Views.push_back(&view);
    view.m_Manager = this;
}

// Erasing keeps the remaining views in the order they were enabled. The back pointer is cleared
// even if the view was not listed.
void NetworkManager::RemoveView(NetworkView& view)
{
    auto found = std::find(m_Views.begin(), m_Views.end(), &view);
    if (found != m_Views.end())
        m_Views.erase(found);
    view.m_Manager = nullptr;
}

NetworkView* NetworkManager::FindView(const NetworkViewID& id) const
{
    for (NetworkView* view : m_Views)
        if (view->GetViewID() == id)
            return view;
    return nullptr;
}

NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& id) const
{
    NetworkView* view = FindView(id);
    if (view == nullptr)
        m_Session.NetworkError("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str());
    return view;
}

bool NetworkManager::IsOwnViewID(const NetworkViewID& id)
{
    // Until this peer has a player number, no ID counts as its own.
    if (m_Session.GetPeerType() == kDisconnected || m_Session.GetPlayerID() < 0)
        return false;
    return m_Session.GetAllocator().FindOwner(id.m_ID, id.m_Type) == m_Session.GetPlayerID();
}

// The header is read first and leaves the stream at the state that UnpackState reads. An unknown
// view or a disabled group drops the update; a client also drops updates for views with an
// assigned owner address and those not sent by its server.
void NetworkManager::HandleStateUpdate(RakNet::BitStream& stream, const RakNet::SystemAddress& sender)
{
    StateHeader header;
    if (!ReadStateHeader(stream, header))
        return;
    NetworkMessageInfo info;
    info.timestamp = header.timestamp;
    info.sender = m_Session.AddressToPlayerID(sender);
    info.viewID = header.view;
    NetworkView* view = FindView(header.view);
    if (view == nullptr)
    {
        m_Session.NetworkError("Received state update for view id' %s' but the NetworkView doesn't exist", header.view.ToString().c_str());
        return;
    }
    if (!m_Session.MayReceiveGroup(sender, view->GetGroup()))
    {
        m_Session.NetworkInfo("Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                              header.view.ToString().c_str(), view->GetGroup());
        return;
    }
    if (m_Session.IsClient())
    {
        if (view->GetOwnerAddress().IsAssigned())
        {
            m_Session.NetworkError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (sender != m_Session.GetServerAddress())
        {
            char text[32];
            sender.ToString(true, text, sizeof(text));
            m_Session.NetworkError("State update was received from someone else than the server. Packet was ignored. Sender was %s", text);
            return;
        }
    }
    view->UnpackState(stream, info, header.number);
}

void NetworkManager::HandleRemoveRPCs(const RemoveRPCsMessage& message, const RakNet::SystemAddress&)
{
    RemoveRPCs(message.player, message.view, message.groupMask);
}

void NetworkManager::PlayerAccepted(const LegacyPlayerRecord& record) { SendBufferedRPCs(record); }

void NetworkManager::PlayerIndexAllocated(int32_t index, bool grown)
{
    for (NetworkView* view : m_Views)
        view->PlayerIndexAllocated(index, grown);
}

void NetworkManager::Disconnected()
{
    // The byte total describes the buffer's contents, so both are reset together. Clearing the
    // reported senders lets a full buffer be reported again in the next session.
    m_RPCBuffer.clear();
    m_RPCBufferBytes = 0;
    m_BufferFullReported.clear();
    for (NetworkView* view : m_Views)
        view->ClearInitialState();
}

void NetworkManager::StateTick()
{
    const RakNet::SystemAddress own = m_Session.GetOwnAddress();
    // The size is read again on each turn and no iterator is held, so the loop stays within bounds
    // if sending changes the list.
    for (size_t i = 0; i < m_Views.size(); ++i)
    {
        NetworkView* view = m_Views[i];
        if (view->GetStateSynchronization() == kNetworkSyncOff || !m_Session.GetSendingGlobal(view->GetGroup()))
            continue;
        // A server sends the state of all views that pass the check above, a client only that of
        // its own views and only to the server. The IsAssigned test matters because two unassigned
        // addresses would otherwise compare as equal.
        if (m_Session.IsServer())
            view->SendStateToOthers();
        else if (m_Session.IsClient() && view->GetOwnerAddress() == own && own.IsAssigned())
            view->SendState(m_Session.GetServerAddress(), false);
    }
}

// The cast gives null both for an empty slot and for a manager of another type.
NetworkManager* GetNetworkManagerPtr() { return dynamic_cast<NetworkManager*>(GetManagerPtrFromContext(ManagerContext::kNetworkManager)); }
