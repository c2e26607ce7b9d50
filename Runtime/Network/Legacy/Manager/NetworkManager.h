#pragma once
// NetworkManager (class 149, manager slot 13): the legacy networking's
// manager. It keeps the stored settings (log level, send rate, the prefabs
// that may be instantiated over the network by asset GUID), owns the
// connection life cycle and is its listener, so the connection events reach
// every object as engine messages. The player loop's network calls drive it.
// Threading: main thread only; the session keeps the kit's thread inside.
// Errors: through the session's log levels and connection-error numbers.
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class NetworkView;

// How an arrived script RPC reaches the scripts of its view's game object;
// the scripting side installs it. The stream stands at the arguments.
struct NetworkRPCHooks
{
    bool (*invoke)(Velka::GameObject& target, const char* name, RakNet::BitStream& arguments, int32_t sender, double timestamp,
                   const NetworkViewID& view) = nullptr;
    // A network instantiation woke its clone: its scripts hear "OnNetworkInstantiate".
    void (*networkInstantiated)(Velka::GameObject& clone, int32_t sender, double timestamp) = nullptr;
};
void SetNetworkRPCHooks(const NetworkRPCHooks& hooks);

// A name scripts declare as an RPC, from any thread (script classes are
// also built on loading threads): every network manager registers it with
// its kit on its next frame, and from its start.
void RegisterNetworkRPCName(const char* name);

// A script RPC kept by the server for players who join later.
struct BufferedRPC
{
    std::string name;
    NetworkViewID view;
    int32_t sender = -1;
    int32_t group = 0;
    std::vector<uint8_t> parameters; // whole bytes of the envelope and arguments
};

// The stored form of a GUID: its four words by name.
struct NetworkAssetGUID
{
    GUID guid;
    static const char* GetTypeString() { return "GUID"; }
    friend bool operator<(const NetworkAssetGUID& a, const NetworkAssetGUID& b) { return a.guid < b.guid; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(guid.data[0], "data[0]");
        transfer.Transfer(guid.data[1], "data[1]");
        transfer.Transfer(guid.data[2], "data[2]");
        transfer.Transfer(guid.data[3], "data[3]");
    }
};

class NetworkManager : public GlobalGameManager, public LegacyNetworkSession::Listener
{
    REGISTER_DERIVED_CLASS(NetworkManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    using AssetToPrefab = std::map<NetworkAssetGUID, PPtr<Velka::GameObject>>;

    NetworkManager(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void NetworkUpdate() override;
    // Acts only while a quit is really under way.
    void NetworkOnApplicationQuit() override;

    LegacyNetworkSession& GetSession() { return m_Session; }
    const LegacyNetworkSession& GetSession() const { return m_Session; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level);
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate);
    const AssetToPrefab& GetAssetToPrefab() const { return m_AssetToPrefab; }
    // Replaces the prefab map as loading would, with its reverse map.
    void SetAssetToPrefab(const AssetToPrefab& map);
    // The asset GUID of a registered prefab by its instance ID; null when it is not one.
    const GUID* FindPrefabGUID(int prefabInstanceID) const;

    // Views enabled on active game objects, in the order they were enabled.
    void AddView(NetworkView& view);
    void RemoveView(NetworkView& view);
    const std::vector<NetworkView*>& GetViews() const { return m_Views; }
    // The enabled view with the ID, or null; the logging form says so.
    NetworkView* FindView(const NetworkViewID& id) const;
    NetworkView* ViewIDToNetworkView(const NetworkViewID& id) const;
    // Whether the ID is one this peer handed out to itself.
    bool IsOwnViewID(const NetworkViewID& id);

    // RPCs. Names scripts declare as RPCs are registered with the kit; an
    // arriving RPC under any other name reaches nothing.
    void RegisterRPCName(const char* name);
    // An RPC made on this peer: a client sends it to the server, a server
    // to every player (and keeps it when the mode buffers).
    void PerformRPC(const std::string& name, int mode, const RakNet::BitStream& parameters, const NetworkViewID& view, int group);
    void BroadcastRPC(const std::string& name, const RakNet::BitStream& parameters, RakNet::PacketPriority priority,
                      const RakNet::SystemAddress& excluded, const RakNet::RakNetTime* timestamp, int group);
    void SendRPCToPlayer(const std::string& name, const LegacyPlayerRecord* record, const RakNet::BitStream& parameters, int group);
    void RelayRPCToPlayer(const std::string& name, const RakNet::BitStream& parameters, int32_t player);
    // The server's forwarding and buffering of an arrived RPC.
    void RelayRPC(const std::string& name, int mode, const NetworkViewID& view, int group, RakNet::RakNetTime timestamp,
                  const RakNet::SystemAddress& sender, const RakNet::BitStream& parameters);
    void BufferRPC(const std::string& name, int32_t sender, const NetworkViewID& view, int group, const RakNet::BitStream& parameters);
    void SendBufferedRPCs(const LegacyPlayerRecord& record);
    // Entries matching the mask, the view (unassigned: any) and the sender
    // (-1: any); a client asks its server instead.
    void RemoveRPCs(int32_t player, const NetworkViewID& view, uint32_t groupMask);
    const std::vector<BufferedRPC>& GetBufferedRPCs() const { return m_RPCBuffer; }
    // The buffer's bounds: beyond them an RPC is still relayed but not kept.
    static constexpr size_t kMaxBufferedRPCs = 8192;
    static constexpr size_t kMaxBufferedRPCBytes = 8u << 20;

    // View-ID batches, network instantiation and destruction.
    // An ID from this peer's batches, asking for more ahead of need; the
    // unassigned ID when none is left.
    NetworkViewID AllocateViewID();
    // A registered prefab (a game object, or a component of one) created
    // on every peer with the same view IDs; the local clone or null.
    Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group);
    Object* InstantiateFromStream(RakNet::BitStream& parameters, const RakNet::SystemAddress& sender, RakNet::RakNetTime timestamp);
    void Destroy(const NetworkViewID& view);
    void DestroyPlayerObjects(int32_t player);
    // Counts (assign false) or hands out (assign true) IDs to the views
    // under transform, depth first; count ends at -1 when IDs ran short.
    static void VisitNetworkViews(Transform& transform, const NetworkViewID* ids, int& count, bool assign);
    NetworkViewID NextSceneViewID() const;
    NetworkViewID ValidateSceneViewID(const NetworkView& view, const NetworkViewID& id) const;

    // The session's events.
    void SendNetworkMessage(const MessageIdentifier& message, int argument) override;
    void HandleStateUpdate(RakNet::BitStream& stream, const RakNet::SystemAddress& sender) override;
    void HandleRemoveRPCs(const RemoveRPCsMessage& message, const RakNet::SystemAddress& sender) override;
    void PlayerAccepted(const LegacyPlayerRecord& record) override;
    void PlayerIndexAllocated(int32_t index, bool grown) override;
    void Disconnected() override;
    void StateTick() override;

    // Whether a quit is under way; the player installs its quit flag.
    static void SetQuitUnderWaySource(bool (*source)());

protected:
    ~NetworkManager() override;

private:
    // An RPC for a relayed player: to the proxy behind 134 and the player's address.
    bool SendRPCThroughProxy(const std::string& name, const RakNet::BitStream& parameters, RakNet::PacketPriority priority,
                             const RakNet::SystemAddress& destination, const RakNet::RakNetTime* timestamp);
    int m_DebugLevel = 0;
    float m_Sendrate = 15.0f;
    AssetToPrefab m_AssetToPrefab;
    std::map<int, GUID> m_PrefabToAsset;
    static void ReceiveRPC(RakNet::RPCParameters* parameters);
    static void RequestViewIDBatchRPC(RakNet::RPCParameters* parameters);
    static void ReceiveViewIDBatchRPC(RakNet::RPCParameters* parameters);
    static void NetworkInstantiateRPC(RakNet::RPCParameters* parameters);
    static void NetworkDestroyRPC(RakNet::RPCParameters* parameters);
    void RegisterInternalRPCs();
    // The names declared since the last call (main thread).
    void RegisterDeclaredRPCNames();
    void ForgetRPCPeer();
    void ReceiveRPC(const RakNet::RPCParameters& parameters);

    std::vector<NetworkView*> m_Views;
    std::vector<BufferedRPC> m_RPCBuffer;
    size_t m_RPCBufferBytes = 0;
    std::set<int32_t> m_BufferFullReported; // senders told once that the buffer is full
    std::set<std::string> m_RPCNames;
    size_t m_DeclaredRPCNamesSeen = 0;
    LegacyNetworkSession m_Session;
};

void RegisterClass_NetworkManager();
// Slot 13's manager; null when the project has none.
NetworkManager* GetNetworkManagerPtr();

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
    if (transfer.IsReading())
    {
        m_Session.SetDebugLevel(m_DebugLevel);
        m_Session.SetSendRate(m_Sendrate);
    }
}
