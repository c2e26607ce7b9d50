#include "Runtime/Network/Legacy/Manager/NetworkManager.h"

#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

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
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

NetworkManager::NetworkManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_Session.SetListener(this);
    m_Session.SetRealtimeSource(&ManagerRealtime);
    m_Session.SetDebugLevel(m_DebugLevel);
    m_Session.SetSendRate(m_Sendrate);
}

NetworkManager::~NetworkManager() { m_Session.SetListener(nullptr); }

void NetworkManager::Reset()
{
    Super::Reset();
    SetDebugLevel(0);
    SetSendRate(15.0f);
    m_AssetToPrefab.clear();
    m_PrefabToAsset.clear();
}

void NetworkManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Session.SetContextInstanceID(GetInstanceID());
    m_PrefabToAsset.clear();
    for (const auto& [asset, prefab] : m_AssetToPrefab)
        m_PrefabToAsset[prefab.GetInstanceID()] = asset.guid;
}

void NetworkManager::MainThreadCleanup()
{
    m_Session.MainThreadCleanup();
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

const GUID* NetworkManager::FindPrefabGUID(int prefabInstanceID) const
{
    auto found = m_PrefabToAsset.find(prefabInstanceID);
    return found != m_PrefabToAsset.end() ? &found->second : nullptr;
}

void NetworkManager::NetworkUpdate() { m_Session.NetworkUpdate(); }

void NetworkManager::SetQuitUnderWaySource(bool (*source)()) { s_QuitUnderWay = source; }

void NetworkManager::NetworkOnApplicationQuit()
{
    // Without a quit flag to read the call only comes on the way out.
    m_Session.NetworkOnApplicationQuit(s_QuitUnderWay == nullptr || s_QuitUnderWay());
}

void NetworkManager::SendNetworkMessage(const MessageIdentifier& message, int argument) { SendNetworkMessageToAll(message, argument); }

// Views and RPCs are not part of this manager yet: what the session hands
// over for them has nothing to reach.
void NetworkManager::HandleStateUpdate(RakNet::BitStream&, const RakNet::SystemAddress&) {}
void NetworkManager::HandleRemoveRPCs(const RemoveRPCsMessage&, const RakNet::SystemAddress&) {}
void NetworkManager::PlayerAccepted(const LegacyPlayerRecord&) {}
void NetworkManager::PlayerIndexAllocated(int32_t, bool) {}
void NetworkManager::Disconnected() {}
void NetworkManager::StateTick() {}

NetworkManager* GetNetworkManagerPtr() { return dynamic_cast<NetworkManager*>(GetManagerPtrFromContext(ManagerContext::kNetworkManager)); }
