#pragma once
// The services the kit's plug-ins talk to, as test peers on 127.0.0.1 built
// on the layer: a NAT facilitator, a NAT-type tester that answers a chosen
// class, and a lightweight database server. Each owns a started peer on an
// ephemeral port and serves whatever arrived when Update is called.
// Threads: the test's thread.
#include "External/RakNet/LightweightDatabaseClient.h"
#include "External/RakNet/RakPeerInterface.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class LegacyTestService
{
public:
    LegacyTestService();
    virtual ~LegacyTestService();
    LegacyTestService(const LegacyTestService&) = delete;
    LegacyTestService& operator=(const LegacyTestService&) = delete;

    RakNet::SystemAddress Address() const { return m_Peer->GetInternalID(); }
    RakNet::RakPeerInterface& Peer() { return *m_Peer; }
    // Serves every packet waiting; the number served.
    int Update();

protected:
    virtual void Serve(RakNet::Packet& packet) = 0;
    RakNet::RakPeerInterface* m_Peer;
};

// Introduces two of its clients to each other by identifier.
class TestFacilitator : public LegacyTestService
{
protected:
    void Serve(RakNet::Packet& packet) override;

private:
    std::map<uint64_t, RakNet::SystemAddress> m_Clients;
};

// Answers every detection request with the class it was given, and a
// public-address test request (253) by connecting back to the asker's port
// from its own peer and/or with 254. It can also refuse new connections or
// close the connection instead of answering.
class TestNatTypeTester : public LegacyTestService
{
public:
    enum PublicAddressAnswer
    {
        kConnectBack = 1,
        kSend254 = 2,
    };
    explicit TestNatTypeTester(uint8_t natClass) : m_Class(natClass) {}
    void SetClass(uint8_t natClass) { m_Class = natClass; }
    // A mask of PublicAddressAnswer; kConnectBack unless set.
    void SetPublicAddressAnswer(int answer) { m_PublicAnswer = answer; }
    void SetRefuseConnections(bool refuse) { m_Peer->SetMaximumIncomingConnections(refuse ? 0 : 16); }
    void SetDisconnectOnRequest(bool disconnect) { m_Disconnect = disconnect; }
    // The ports 253 asked for, in order.
    const std::vector<int32_t>& RequestedPorts() const { return m_RequestedPorts; }
    int DetectionRequests() const { return m_DetectionRequests; }

protected:
    void Serve(RakNet::Packet& packet) override;

private:
    uint8_t m_Class;
    int m_PublicAnswer = kConnectBack;
    bool m_Disconnect = false;
    std::vector<int32_t> m_RequestedPorts;
    int m_DetectionRequests = 0;
};

// Keeps tables of rows by name, each with an optional password.
class TestDatabaseServer : public LegacyTestService
{
public:
    void AddTable(const std::string& name, const std::string& password) { m_Tables[name].password = password; }
    const RakNet::DatabaseTable* Table(const std::string& name) const
    {
        auto found = m_Tables.find(name);
        return found != m_Tables.end() ? &found->second.table : nullptr;
    }

protected:
    void Serve(RakNet::Packet& packet) override;

private:
    struct Stored
    {
        std::string password;
        RakNet::DatabaseTable table;
        uint32_t nextRowId = 0;
    };
    std::map<std::string, Stored> m_Tables;
};

// A game peer of the legacy networking seen from the other side: it keeps
// every packet it receives (with the sender) for the test to inspect, and
// sends whatever bytes the test builds. Listens like the other services, so
// it can also stand in for a server.
class TestLegacyGamePeer : public LegacyTestService
{
public:
    struct Received
    {
        std::vector<uint8_t> bytes;
        RakNet::SystemAddress sender;
    };
    bool ConnectTo(uint16_t port);
    bool Send(const std::vector<uint8_t>& bytes, const RakNet::SystemAddress& target,
              RakNet::PacketReliability reliability = RakNet::RELIABLE_ORDERED);
    // Takes the first kept packet whose first byte is `id` (or whose tenth
    // is, after a timestamp); false when none has arrived yet.
    bool Take(uint8_t id, Received& out);
    size_t CountOf(uint8_t id) const;
    const std::vector<Received>& All() const { return m_Received; }

protected:
    void Serve(RakNet::Packet& packet) override;

private:
    std::vector<Received> m_Received;
};
