#pragma once
// A master server for tests, on 127.0.0.1: a lightweight database whose
// tables are game types. A row update from a game server lands in its
// type's table (made on first use) between a leading cell with the sender's
// address and a trailing one with its identifier, and a new row is answered
// with 200 and the row's number; queries get 78 with the table, or 79 for a
// type nobody registered, or 80 for a wrong password. The test can make it
// send a redirect (201), a text (202) or any single byte to a peer.
// Threads: the test's thread.
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TestMasterServer : public LegacyTestService
{
public:
    static constexpr uint8_t kMsgIdentifier = 200;
    static constexpr uint8_t kMsgRedirect = 201;
    static constexpr uint8_t kMsgText = 202;

    // Queries must carry it (empty: none asked).
    void SetQueryPassword(const std::string& password) { m_QueryPassword = password; }
    const RakNet::DatabaseTable* Table(const std::string& gameType) const;
    // Requests served by kind (75 query, 76 update, 77 remove).
    int Requests(uint8_t kind) const;
    // The peers connected now, in the order they came.
    const std::vector<RakNet::SystemAddress>& Clients() const { return m_Clients; }

    bool SendRedirect(const RakNet::SystemAddress& to, const RakNet::SystemAddress& master, const RakNet::SystemAddress& facilitator);
    bool SendText(const RakNet::SystemAddress& to, const std::string& text);
    bool SendByte(const RakNet::SystemAddress& to, uint8_t id);

protected:
    void Serve(RakNet::Packet& packet) override;

private:
    void Reply(const RakNet::SystemAddress& to, const RakNet::BitStream& bytes);

    struct Stored
    {
        RakNet::DatabaseTable table;
        uint32_t nextRowId = 1;
    };
    std::map<std::string, Stored> m_Tables;
    std::map<uint8_t, int> m_Requests;
    std::vector<RakNet::SystemAddress> m_Clients;
    std::string m_QueryPassword;
};
