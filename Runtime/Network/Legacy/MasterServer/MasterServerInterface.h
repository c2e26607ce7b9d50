#pragma once
// MasterServerInterface (class 155, manager slot 14): the client of the
// legacy networking's master server. A game server registers itself under a
// game type through the network manager's peer (so the master server sees
// its public address) and keeps its row up to date; a client queries the
// host list of a game type through a peer of the interface's own. Results
// reach scripts as engine messages to every object.
// Threading: main thread; the kit's threads stay inside the peers.
// Ownership: the interface owns its peer and both database clients; while
// it lives, the network manager's session hands it the master server's
// packets and tells it of every disconnect.
// Errors: logged through the network manager's debug level; scripts hear
// the master-server events. Whatever the master server sends is bounded
// against its packet before anything is kept.
#include "External/RakNet/LightweightDatabaseClient.h"
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class LegacyNetworkSession;
struct MessageIdentifier;

// One registered game server as the host list gives it.
struct HostRecord
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> ip;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

class MasterServerInterface : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(MasterServerInterface, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr uint16_t kDefaultPort = 23466;
    // Unset addresses resolve this name, which never exists: a game sets its own.
    static constexpr const char* kDefaultHostName = "master.velka.invalid";
    // The row's cells as a server registers them.
    static constexpr int kCellCount = 8;

    MasterServerInterface(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void NetworkUpdate() override;

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    void ClearHostList();
    std::vector<HostRecord> PollHostList() const;
    // Shuts the own peer down and detaches the database client.
    void Disconnect();

    // The master server's address; unset until a script sets it or it is resolved.
    const RakNet::SystemAddress& GetAddress() const { return m_Address; }
    void SetAddress(const RakNet::SystemAddress& address) { m_Address = address; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }

    int32_t GetIdentifier() const { return m_Identifier; }
    bool IsRegistered() const { return m_Registered; }
    bool IsRegistrationWaiting() const { return m_RegistrationWaiting; }
    bool IsQueryWaiting() const { return m_QueryWaiting; }
    const std::string& GetGameType() const { return m_GameType; }
    // The cells of the last registration or update sent.
    const std::vector<RakNet::DatabaseCellUpdate>& GetSentCells() const { return m_Cells; }
    // The eight cells as the running server would register them now;
    // false when the machine has no address to list.
    bool BuildCells(std::vector<RakNet::DatabaseCellUpdate>& cells) const;
    // The own peer, for queries.
    RakNet::RakPeerInterface& GetPeer() { return *m_Peer; }
    // One packet of the master server, from the own peer or the network
    // manager's; always handled.
    void HandlePacket(RakNet::Packet& packet, bool onManagerPeer);

    // Seconds since 1970; tests inject their own.
    void SetTimeSource(std::function<int64_t()> source) { m_Time = std::move(source); }
    // Where the own peer binds; every interface unless set (tests use 127.0.0.1).
    void SetBindAddress(const char* host) { m_BindAddress = host != nullptr ? host : ""; }

protected:
    ~MasterServerInterface() override;

private:
    // The network manager's session with the hooks installed; null without one.
    LegacyNetworkSession* HookedSession();
    void RemoveHooks();
    bool ResolveAddress();
    bool ConnectOwnPeer();
    // False when the registration cannot go on now (failed or waiting).
    bool ConnectManagerPeer(LegacyNetworkSession& session);
    void SendRegistration(LegacyNetworkSession& session);
    void ReadHostList(RakNet::Packet& packet);
    void HandleRedirect(RakNet::Packet& packet, bool onManagerPeer);
    void SendEvent(const MessageIdentifier& message, int value);
    const LegacyNetworkSession* LogSession() const;

    RakNet::RakPeerInterface* m_Peer;
    RakNet::LightweightDatabaseClient m_Database;     // on the own peer
    RakNet::LightweightDatabaseClient m_HostDatabase; // on the network manager's peer
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    bool m_RegistrationWaiting = false;
    bool m_QueryWaiting = false;
    std::vector<HostRecord> m_HostList;
    int32_t m_Identifier = -1;
    bool m_Registered = false;
    int64_t m_LastUpdateTime = 0;
    int64_t m_LastQueryTime = 0;
    int64_t m_LastRefreshCheck = 0; // the periodic update's last look at the cells
    RakNet::SystemAddress m_Address{0xFFFFFFFFu, kDefaultPort};
    int m_UpdateRate = 10;
    std::vector<RakNet::DatabaseCellUpdate> m_Cells;
    bool m_DedicatedServer = false;

    std::function<int64_t()> m_Time;
    std::string m_BindAddress;
    int m_HookedManagerID = 0; // the network manager whose session holds the hooks
};

void RegisterClass_MasterServerInterface();
// Slot 14's manager; null when the project has none.
MasterServerInterface* GetMasterServerInterfacePtr();

template<class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
