#pragma once
// The connection life cycle of the legacy networking, which the network
// manager owns: one peer of the kit started as a server or a client, the
// connected players with their numbers and indices, the view-ID allocator's
// setup, the per-frame packet loop with the dispatch of the kit's messages
// and of the handshake, and the state tick's schedule. What concerns views
// and RPCs (state updates, the RPC buffer, the tick's sending) is the
// listener's; so are the messages to scripts.
// Threads: the main thread; the kit's network thread stays inside the peer.
// Ownership: the session owns its peer; the listener stays the caller's.
// Errors: logged through the debug level (errors at 0, info at 1, the full
// log at 2) and answered with the connection-error numbers.
#include "External/RakNet/RakPeerInterface.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Network/Legacy/Identifiers/ViewIDAllocator.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct MessageIdentifier;
class PingRequest;
class ConnectionTester;
namespace RakNet
{
class NatPunchthroughClient;
}

enum LegacyPeerType
{
    kDisconnected = 0,
    kServer = 1,
    kClient = 2,
};

inline double NetworkTimeToSeconds(RakNet::RakNetTime milliseconds) { return static_cast<double>(milliseconds) / 1000.0; }

struct LegacyPlayerRecord
{
    int32_t playerID = -1;
    int32_t playerIndex = 0; // the bit of views' scopes and initial-state flags
    RakNet::SystemAddress address;
    uint32_t receivingGroups = ~0u;
    uint32_t sendingGroups = ~0u;
    bool disconnecting = false;
    bool relayed = false;
    std::string guid; // the kit's identifier in decimal, or empty
};

class LegacyNetworkSession
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A message to every script: the network events with their argument.
        virtual void SendNetworkMessage(const MessageIdentifier& message, int argument) = 0;
        // 127/128 from a connected peer, the stream at the message's first byte.
        virtual void HandleStateUpdate(RakNet::BitStream& stream, const RakNet::SystemAddress& sender) = 0;
        // 130 from a connected player of this server.
        virtual void HandleRemoveRPCs(const RemoveRPCsMessage& message, const RakNet::SystemAddress& sender) = 0;
        // A new player's record was added on the server; buffered RPCs go to it.
        virtual void PlayerAccepted(const LegacyPlayerRecord& record) = 0;
        // A player index was taken: views clear its initial-state bit (unless
        // grown) and set its scope bit.
        virtual void PlayerIndexAllocated(int32_t index, bool grown) = 0;
        // The session was reset by a disconnect: views forget their initial state.
        virtual void Disconnected() = 0;
        // The state tick is due: views send their state.
        virtual void StateTick() = 0;
    };

    LegacyNetworkSession();
    ~LegacyNetworkSession();
    LegacyNetworkSession(const LegacyNetworkSession&) = delete;
    LegacyNetworkSession& operator=(const LegacyNetworkSession&) = delete;

    void SetListener(Listener* listener) { m_Listener = listener; }
    // The instance ID logs name.
    void SetContextInstanceID(int instanceID) { m_InstanceID = instanceID; }
    // Seconds of the realtime clock; tests inject their own.
    void SetRealtimeSource(std::function<double()> source) { m_Realtime = std::move(source); }
    // Where the peers bind; every interface unless set (tests use 127.0.0.1).
    void SetBindAddress(const char* host) { m_BindAddress = host != nullptr ? host : ""; }

    int InitializeServer(int connections, int listenPort);
    int Connect(const char* ip, int port, int localPort, const char* password);
    int ConnectToIPs(const std::vector<std::string>& ips, int port, int localPort, const char* password);
    void Disconnect(unsigned blockMilliseconds, bool resetSecurity);
    void CloseConnection(int32_t player, bool notify);

    // One frame: the time-out of an internal connect, the packets while the
    // message queue runs, then the state tick when it is due.
    void NetworkUpdate();
    // One packet by its identifier.
    void ProcessPacket(RakNet::Packet& packet);

    // Runs the ping on the ping thread, or queues it behind the one running;
    // the session keeps a reference until the ping has run.
    void StartPing(PingRequest* request);
    size_t GetWaitingPingCount() const { return m_WaitingPings.size(); }
    // Only on a real quit: disconnects and puts the settings a run changes
    // back, waiting for the ping thread.
    void NetworkOnApplicationQuit(bool quitting);
    // Stops the peer and the ping thread and drops the waiting pings.
    void MainThreadCleanup();

    int GetPeerType() const { return m_PeerType; }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int32_t GetPlayerID() const { return m_PlayerID; }
    const std::vector<LegacyPlayerRecord>& GetPlayers() const { return m_Players; }
    std::vector<int32_t> GetConnections() const;
    const LegacyPlayerRecord* FindPlayer(int32_t player) const;
    RakNet::SystemAddress GetPlayerAddress(int32_t player) const;
    int32_t AddressToPlayerID(const RakNet::SystemAddress& address) const;
    const RakNet::SystemAddress& GetServerAddress() const { return m_ServerAddress; }

    // Facts for scripts: empty, 0, "0" and -1 for unknown players.
    std::string GetIPAddress(int32_t player) const;
    int GetPort(int32_t player) const;
    std::string GetGUID(int32_t player) const;
    int GetLastPing(int32_t player) const;
    int GetLocalPort() const;
    RakNet::SystemAddress GetOwnAddress() const { return m_Peer->GetInternalID(); }
    RakNet::SystemAddress GetExternalAddress() const { return m_Peer->GetExternalID(RakNet::UNASSIGNED_SYSTEM_ADDRESS); }
    std::string GetLocalGUID() const;
    RakNet::RakNetTime GetTime() const { return RakNet::GetTime(); }

    // Refused while the peer is active.
    void InitializeSecurity();
    void SetIncomingPassword(const std::string& password);
    std::string GetIncomingPassword() const;
    bool IsPasswordProtected() const;

    void SetMaxConnections(int connections);
    int GetMaxConnections() const { return m_MaxConnections; }
    void SetSendRate(float rate) { m_SendRate = rate; }
    float GetSendRate() const { return m_SendRate; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    int GetDebugLevel() const { return m_DebugLevel; }
    // Below 1 is stored as 1: a new client always gets at least one batch.
    void SetMinimumAllocatableViewIDs(int minimum);
    int GetMinimumAllocatableViewIDs() const { return m_MinimumViewIDs; }
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    uint32_t GetSendingGroups() const { return m_SendingGroups; }
    // Network groups: this peer's sending mask, and each player's masks for
    // what it may send to and receive from this peer. A group selects bit
    // (group & 31).
    void SetSendingGlobal(int group, bool enabled);
    bool GetSendingGlobal(int group) const { return (m_SendingGroups >> (group & 31)) & 1u; }
    void SetReceivingEnabled(int32_t player, int group, bool enabled);
    void SetSendingEnabled(int32_t player, int group, bool enabled);
    // False for an address that is no player's.
    bool MayReceiveGroup(const RakNet::SystemAddress& address, int group) const;
    bool MaySendGroup(const RakNet::SystemAddress& address, int group) const;
    const std::vector<bool>& GetPlayerIndexBits() const { return m_PlayerIndexBits; }
    ViewIDAllocator& GetAllocator() { return m_Allocator; }
    RakNet::RakPeerInterface& GetPeer() { return *m_Peer; }

    // The outside services. Their endpoints start unset with the default
    // ports; using one resolves an unset address (its default host name
    // lies under ".invalid", so a game must set its own), a set one stays.
    static constexpr uint16_t kDefaultFacilitatorPort = 50005;
    static constexpr uint16_t kDefaultConnectionTesterPort = 10737;
    static constexpr uint16_t kDefaultProxyPort = 10746;

    // NAT punch-through (the facilitator).
    // Attaches or detaches the punch-through plug-in when the value changes.
    void SetUseNat(bool on);
    bool GetUseNat() const { return m_UseNat; }
    // Resolved first when asked (an unset address stays unset on failure).
    RakNet::SystemAddress GetFacilitatorAddress(bool resolve);
    void SetFacilitatorAddress(const RakNet::SystemAddress& address) { m_FacilitatorAddress = address; }
    int ConnectToGuid(const RakNet::RakNetGUID& guid, int localPort, const char* password);
    // The master server's redirect: its new facilitator, and its old address.
    void ChangeFacilitatorAddress(const RakNet::SystemAddress& address);
    void SetOldMasterServerAddress(const RakNet::SystemAddress& address) { m_OldMasterServerAddress = address; }

    // The connection tester.
    // Stores the address and restarts the tester (made when missing).
    void SetConnectionTesterAddress(const RakNet::SystemAddress& address);
    const RakNet::SystemAddress& GetConnectionTesterAddress() const { return m_ConnectionTesterAddress; }
    // The cached result unless forced or none; -1 while a test runs.
    int TestConnection(bool forceNATTest, bool force);
    int GetLastTesterResult() const { return m_LastTesterResult; }
    // Null until a test or an address made it.
    ConnectionTester* GetConnectionTester() { return m_ConnectionTester.get(); }
    double GetRealtime() const { return m_Realtime(); }
    const std::string& GetBindAddress() const { return m_BindAddress; }

    // The relay proxy.
    void SetProxyAddress(const RakNet::SystemAddress& address) { m_ProxyAddress = address; }
    const RakNet::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    void SetUseProxy(bool on) { m_UseProxy = on; }
    bool GetUseProxy() const { return m_UseProxy; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    const std::string& GetProxyPassword() const { return m_ProxyPassword; }
    uint16_t GetRelayPort() const { return m_RelayPort; }
    // This server as reached through the proxy, once the proxy gave a relay port.
    static constexpr int32_t kProxiedServerPlayer = -2;
    bool HasRelay() const { return m_PeerType == kServer && m_UseProxy && m_RelayPort != 0; }
    // What the server sends a relayed player goes to the proxy behind 134
    // and the player's address.
    bool SendThroughProxy(const RakNet::BitStream& message, const RakNet::SystemAddress& destination, RakNet::PacketPriority priority,
                          RakNet::PacketReliability reliability);
    // A client whose server is reached through the proxy (its messages lead with 133).
    bool IsProxiedClient() const { return m_PeerType == kClient && m_UseProxy; }

    // The master-server interface, which sits above the session: packets
    // from its address go to it, and every disconnect first drops its
    // registration.
    struct MasterServerHooks
    {
        // True when the packet was the master server's (then handled).
        bool (*handlePacket)(void* owner, RakNet::Packet& packet) = nullptr;
        void (*disconnect)(void* owner) = nullptr;
        void* owner = nullptr;
    };
    void SetMasterServerHooks(const MasterServerHooks& hooks) { m_MasterServer = hooks; }
    const MasterServerHooks& GetMasterServerHooks() const { return m_MasterServer; }

    void NetworkError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkInfo(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkLog(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    bool StartPeer(unsigned maxPeers, int port);
    int ClientConnect(const char* ip, int port, const char* password);
    // A proxied client's init arrives from the proxy with the client's address.
    void AcceptClientInit(RakNet::Packet& packet, RakNet::BitStream& stream, const RakNet::SystemAddress* proxiedClient = nullptr);
    void HandleServerInit(RakNet::Packet& packet, RakNet::BitStream& stream);
    void HandleDisconnection(RakNet::Packet& packet, uint8_t message);
    void ClientDisconnected(const RakNet::SystemAddress& address);
    void ServerDisconnected(int reason);
    int32_t AllocatePlayerIndex();
    LegacyPlayerRecord* FindPlayerRecord(int32_t player);
    const LegacyPlayerRecord* FindPlayerByAddress(const RakNet::SystemAddress& address) const;
    void RemovePlayer(size_t record);
    void Send(const MessageIdentifier& message, int argument);
    void RunPing(PingRequest* request);

    RakNet::RakPeerInterface* m_Peer = nullptr;
    Listener* m_Listener = nullptr;
    std::function<double()> m_Realtime;
    std::string m_BindAddress;
    int m_InstanceID = 0;

    bool m_MessageQueueRunning = true;
    double m_LastStateTick = -1.0;
    int m_PeerType = kDisconnected;
    int32_t m_PlayerID = -1;
    int32_t m_LastPlayerID = 0;
    int m_MinimumViewIDs = 100;
    int m_LevelPrefix = 0;
    RakNet::SystemAddress m_ServerAddress;
    std::string m_ServerPassword;
    std::vector<LegacyPlayerRecord> m_Players;
    int m_DebugLevel = 0;
    ViewIDAllocator m_Allocator;
    uint32_t m_SendingGroups = 0;
    bool m_ConnectPending = false;
    double m_ConnectPendingStart = 0.0;
    std::vector<RakNet::SystemAddress> m_PingedTargets; // only their pongs are taken
    std::vector<bool> m_PlayerIndexBits;
    int m_MaxConnections = 0;
    float m_SendRate = 15.0f;
    RakNet::BitStream m_Scratch;
    Thread m_PingThread;
    std::vector<PingRequest*> m_WaitingPings; // oldest first, each retained

    // The outside services.
    bool m_UseNat = false;
    RakNet::SystemAddress m_FacilitatorAddress{0xFFFFFFFFu, kDefaultFacilitatorPort};
    RakNet::SystemAddress m_OldFacilitatorAddress;
    RakNet::SystemAddress m_OldMasterServerAddress;
    RakNet::SystemAddress m_ConnectionTesterAddress{0xFFFFFFFFu, kDefaultConnectionTesterPort};
    int m_LastTesterResult = -1;
    RakNet::SystemAddress m_ProxyAddress{0xFFFFFFFFu, kDefaultProxyPort};
    bool m_UseProxy = false;
    std::string m_ProxyPassword;
    uint16_t m_RelayPort = 0;
    MasterServerHooks m_MasterServer;

    // NAT punch-through and the connection tester.
    bool HandleNatPacket(RakNet::Packet& packet, uint8_t id);
    // True for a disconnection of a service the session ignores or handles.
    bool HandleServiceDisconnection(const RakNet::Packet& packet);
    void ConnectServerToFacilitator();
    void UpdateConnectionTester();
    void ResetNatAndTesterOnQuit();
    std::unique_ptr<RakNet::NatPunchthroughClient> m_NatPunchthrough;
    RakNet::RakNetGUID m_NatTarget;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;

    // The relay proxy's side of the session.
    bool ResolveProxyAddress();
    void ConnectServerToProxy();
    int ClientConnectThroughProxy(const char* ip, int port, const char* password);
    // True when the packet was the proxy's (then handled).
    bool HandleProxyPacket(RakNet::Packet& packet, uint8_t id);
    bool HandleProxyDisconnection(RakNet::Packet& packet, uint8_t message);
    void HandleRelayedMessage(RakNet::Packet& packet);
};
