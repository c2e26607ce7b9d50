#pragma once
// A relay proxy for the legacy networking's tests: one server registers
// with it (136, answered with a version and a relay port, or port 0 when
// told to have none), and clients reach that server through it. A client's
// init (132) reaches the server as a relayed 131, whatever a client sends
// behind 133 reaches the server behind 135 and the client's address, what
// the server sends behind 134 and an address goes on to that client, and a
// client's disconnect reaches the server as a relayed 19.
// Threads: the test's thread (Update serves what arrived).
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"

#include <cstdint>
#include <vector>

class TestRelayProxy : public LegacyTestService
{
public:
    static constexpr int32_t kVersion = 3;

    TestRelayProxy();
    // 0 answers the server that no relay port is free.
    void SetRelayPort(uint16_t port) { m_RelayPort = port; }
    uint16_t RelayPort() const { return m_RelayPort; }
    void SetPassword(const char* password);
    const RakNet::SystemAddress& Server() const { return m_Server; }
    const std::vector<RakNet::SystemAddress>& Clients() const { return m_Clients; }
    // Messages passed on each way (inits and disconnects included).
    int RelayedToServer() const { return m_ToServer; }
    int RelayedToClients() const { return m_ToClients; }
    // Drops a connection as if the proxy had gone away for that peer.
    void Drop(const RakNet::SystemAddress& peer) { m_Peer->CloseConnection(peer, true, 0, RakNet::LOW_PRIORITY); }

protected:
    void Serve(RakNet::Packet& packet) override;

private:
    bool IsClient(const RakNet::SystemAddress& address) const;
    void ToServer(const RakNet::SystemAddress& client, const uint8_t* message, size_t length);

    RakNet::SystemAddress m_Server;
    std::vector<RakNet::SystemAddress> m_Clients;
    uint16_t m_RelayPort;
    int m_ToServer = 0;
    int m_ToClients = 0;
};
