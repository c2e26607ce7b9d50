#pragma once
// MasterServerInterface (class 155, manager slot 14): the client of the
// legacy networking's master server. A game server registers itself under a
// game type through the network manager's peer (so the master server sees
// its public address) and keeps its row up to date; a client queries the
// host list of a game type through a peer of the interface's own. Results
// reach scripts as engine messages to every object.
// Threading: main thread; the kit's threads stay inside the peers.
// Errors: logged; scripts hear the master-server events.
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

#include <cstdint>
#include <string>
#include <vector>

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

    MasterServerInterface(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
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

protected:
    ~MasterServerInterface() override;

private:
    RakNet::SystemAddress m_Address{0xFFFFFFFFu, kDefaultPort};
    int m_UpdateRate = 10;
    bool m_DedicatedServer = false;
};

void RegisterClass_MasterServerInterface();
// Slot 14's manager; null when the project has none.
MasterServerInterface* GetMasterServerInterfacePtr();

template<class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
