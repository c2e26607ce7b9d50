#include <gtest/gtest.h>

#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "TestSupport/LegacyNetworkPeers/DnsResponder.h"
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <string>
#include <vector>

namespace LegacyNatTesting
{
struct NatEvent
{
    std::string name;
    int argument;
    bool operator==(const NatEvent& o) const { return name == o.name && argument == o.argument; }
};
std::ostream& operator<<(std::ostream& os, const NatEvent& e) { return os << e.name << "(" << e.argument << ")"; }

class EventListener : public LegacyNetworkSession::Listener
{
public:
    void SendNetworkMessage(const MessageIdentifier& message, int argument) override { events.push_back({message.m_Text, argument}); }
    void HandleStateUpdate(RakNet::BitStream&, const RakNet::SystemAddress&) override {}
    void HandleRemoveRPCs(const RemoveRPCsMessage&, const RakNet::SystemAddress&) override {}
    void PlayerAccepted(const LegacyPlayerRecord&) override {}
    void PlayerIndexAllocated(int32_t, bool) override {}
    void Disconnected() override {}
    void StateTick() override {}
    bool Saw(const NatEvent& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    std::vector<NatEvent> events;
};

RakNet::SystemAddress Local(uint16_t port)
{
    RakNet::SystemAddress a;
    a.binaryAddress = inet_addr("127.0.0.1");
    a.port = port;
    return a;
}

std::string Text(const RakNet::SystemAddress& address)
{
    char text[32];
    address.ToString(true, text, sizeof(text));
    return text;
}

bool Logged(const LogCapture& log, const std::string& message)
{
    std::vector<std::string> all = log.Messages();
    return std::find(all.begin(), all.end(), message) != all.end();
}

size_t CountLogged(const LogCapture& log, const std::string& message)
{
    std::vector<std::string> all = log.Messages();
    return static_cast<size_t>(std::count(all.begin(), all.end(), message));
}

// A packet as the kit hands it over, from a chosen sender.
struct MadePacket
{
    MadePacket(const RakNet::BitStream& stream, const RakNet::SystemAddress& from)
        : bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed())
    {
        Fill(from);
    }
    MadePacket(std::vector<uint8_t> b, const RakNet::SystemAddress& from) : bytes(std::move(b)) { Fill(from); }
    void Fill(const RakNet::SystemAddress& from)
    {
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        packet.systemAddress = from;
        packet.guid.g = 77;
    }
    std::vector<uint8_t> bytes;
    RakNet::Packet packet;
};

struct Side
{
    Side()
    {
        session.SetListener(&listener);
        session.SetBindAddress("127.0.0.1");
        session.SetDebugLevel(2);
    }
    EventListener listener;
    LegacyNetworkSession session;
};

class LegacyNetworkNatTest : public ::testing::Test
{
protected:
    template<class Condition>
    bool Pump(std::initializer_list<LegacyNetworkSession*> sessions, std::initializer_list<LegacyTestService*> peers, Condition condition)
    {
        return WaitUntil([&] {
            for (LegacyNetworkSession* s : sessions)
                s->NetworkUpdate();
            for (LegacyTestService* p : peers)
                p->Update();
            return condition();
        });
    }
    // A server with NAT on that the facilitator knows.
    bool StartNatServer(Side& side, LegacyTestService& facilitator, const LogCapture& log)
    {
        side.session.SetFacilitatorAddress(facilitator.Address());
        side.session.SetUseNat(true);
        if (side.session.InitializeServer(4, 0) != 0)
            return false;
        const std::string connected = "Connected to facilitator at " + Text(facilitator.Address());
        return Pump({&side.session}, {&facilitator}, [&] { return CountLogged(log, connected) == 1; });
    }
};

TEST_F(LegacyNetworkNatTest, ClientReachesServerByItsIdentifierThroughTheFacilitator)
{
    TestFacilitator facilitator;
    Side server, client;
    LogCapture log;
    server.session.SetIncomingPassword("secret");
    ASSERT_TRUE(StartNatServer(server, facilitator, log));
    EXPECT_TRUE(server.session.GetServerAddress() == RakNet::UNASSIGNED_SYSTEM_ADDRESS) << "a facilitator is no server to join";

    RakNet::RakNetGUID target;
    ASSERT_TRUE(target.FromString(server.session.GetLocalGUID().c_str()));
    client.session.SetFacilitatorAddress(facilitator.Address());
    ASSERT_EQ(client.session.ConnectToGuid(target, 0, "secret"), 0);
    EXPECT_TRUE(Logged(log, "Sent connect request to facilitator at " + Text(facilitator.Address())));
    EXPECT_TRUE(client.session.GetUseNat());

    ASSERT_TRUE(Pump({&server.session, &client.session}, {&facilitator}, [&] { return client.session.IsClient(); }));
    EXPECT_TRUE(client.listener.Saw({"OnConnectedToServer", 0}));
    EXPECT_TRUE(Pump({&server.session, &client.session}, {&facilitator}, [&] { return server.listener.Saw({"OnPlayerConnected", 1}); }));
    EXPECT_EQ(client.session.GetServerAddress().port, server.session.GetLocalPort());

    const std::string serverAddress = Text(Local(static_cast<uint16_t>(server.session.GetLocalPort())));
    const std::string clientAddress = Text(Local(static_cast<uint16_t>(client.session.GetLocalPort())));
    EXPECT_TRUE(Logged(log, "Doing NAT punch through to " + server.session.GetLocalGUID() + " using " + Text(facilitator.Address())));
    EXPECT_TRUE(Logged(log, "Successfully performed NAT punchthrough to " + serverAddress));
    EXPECT_TRUE(Logged(log, "Successfully accepted NAT punchthrough connection from " + clientAddress));
}

TEST_F(LegacyNetworkNatTest, UnknownIdentifierFailsWithTheFacilitatorsAnswer)
{
    TestFacilitator facilitator;
    Side client;
    LogCapture log;
    client.session.SetFacilitatorAddress(facilitator.Address());
    RakNet::RakNetGUID unknown;
    unknown.g = 9876543210ull;
    ASSERT_EQ(client.session.ConnectToGuid(unknown, 0, ""), 0);
    ASSERT_TRUE(Pump({&client.session}, {&facilitator}, [&] { return !client.listener.events.empty(); }));
    EXPECT_EQ(client.listener.events, (std::vector<NatEvent>{{"OnFailedToConnect", 69}}));
    EXPECT_TRUE(Logged(log, "NAT target 9876543210 not connected to NAT facilitator " + Text(facilitator.Address())));
}

TEST_F(LegacyNetworkNatTest, PunchThroughResultsAndShortOnesDropped)
{
    const RakNet::SystemAddress from = Local(40000);
    const uint64_t identifier = 0x1234567890ABCDF0ull; // read from the packet; the sender's is 77
    auto result = [&](uint8_t id, size_t keep) {
        RakNet::BitStream s;
        s.Write<uint8_t>(id);
        s.Write<uint64_t>(identifier);
        std::vector<uint8_t> bytes(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
        bytes.resize(keep);
        return bytes;
    };
    auto flagged = [](uint8_t id, bool started) {
        RakNet::BitStream s;
        s.Write<uint8_t>(id);
        s.Write(started);
        return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
    };
    struct Row
    {
        std::vector<uint8_t> bytes;
        std::string message;
        std::vector<NatEvent> events;
    };
    const std::string id = "1311768467294899696";
    const std::vector<Row> rows = {
        {result(69, 9), "NAT target " + id + " not connected to NAT facilitator 127.0.0.1:40000", {{"OnFailedToConnect", 69}}},
        {result(69, 8), "Unhandled message 69 from 127.0.0.1:40000", {}},
        {result(71, 9), "Connection to target " + id + " lost", {{"OnFailedToConnect", 71}}},
        {result(71, 5), "Unhandled message 71 from 127.0.0.1:40000", {}},
        {flagged(73, true), "Initiating NAT punchthrough attempt to target 77 failed", {{"OnFailedToConnect", 73}}},
        {flagged(73, false), "Receiving NAT punchthrough attempt from target 77 failed", {}},
        {{73}, "Unhandled message 73 from 127.0.0.1:40000", {}},
        {{74, 0}, "Successfully accepted NAT punchthrough connection from 127.0.0.1:40000", {}},
        {{74}, "Unhandled message 74 from 127.0.0.1:40000", {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        Side side;
        LogCapture log;
        MadePacket made(row.bytes, from);
        side.session.ProcessPacket(made.packet);
        EXPECT_TRUE(Logged(log, row.message));
        EXPECT_EQ(side.listener.events, row.events);
    }
}

TEST_F(LegacyNetworkNatTest, DisconnectionsFromTheServicesInTheirOrder)
{
    const RakNet::SystemAddress oldMaster = Local(41001), oldFacilitator = Local(41002), facilitator = Local(41003), tester = Local(41004),
                                player = Local(41005);
    const std::string clientLost = "A client which was not in the connected player list disconnected. ???";
    const std::string serverGone = "The server has disconnected from the client. Most likely the server has shut down.";
    struct Row
    {
        bool server;
        RakNet::SystemAddress from;
        std::string message; // "" when the disconnection is ignored
    };
    const std::vector<Row> rows = {
        {true, oldMaster, ""},
        {true, oldFacilitator, ""},
        {true, tester, ""},
        {true, facilitator, "Connection lost to NAT facilitator, reconnecting."},
        {true, player, clientLost},
        {false, oldMaster, serverGone},
        {false, oldFacilitator, serverGone},
        {false, tester, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(Text(row.from) + (row.server ? " on a server" : " on a client"));
        Side side;
        side.session.SetFacilitatorAddress(oldFacilitator);
        side.session.ChangeFacilitatorAddress(facilitator);
        side.session.SetOldMasterServerAddress(oldMaster);
        side.session.SetConnectionTesterAddress(tester);
        if (row.server)
        {
            ASSERT_EQ(side.session.InitializeServer(4, 0), 0);
        }
        side.listener.events.clear();
        LogCapture log;
        MadePacket made(std::vector<uint8_t>{RakNet::kMsgDisconnectionNotification}, row.from);
        side.session.ProcessPacket(made.packet);
        if (row.message.empty())
        {
            EXPECT_TRUE(log.Messages().empty());
            EXPECT_TRUE(side.listener.events.empty());
        }
        else
            EXPECT_TRUE(Logged(log, row.message));
        if (row.message == serverGone)
        {
            EXPECT_EQ(side.listener.events, (std::vector<NatEvent>{{"OnDisconnectedFromServer", 19}}));
        }
    }

    // A facilitator that cannot be contacted again.
    Side side;
    const RakNet::SystemAddress portless = Local(0);
    side.session.SetFacilitatorAddress(portless);
    ASSERT_EQ(side.session.InitializeServer(4, 0), 0);
    LogCapture log;
    MadePacket made(std::vector<uint8_t>{RakNet::kMsgConnectionLost}, portless);
    side.session.ProcessPacket(made.packet);
    EXPECT_TRUE(Logged(log, "Failed to reconnect to NAT facilitator at 127.0.0.1:0"));
}

TEST_F(LegacyNetworkNatTest, NewFacilitatorIsConnectedOnlyWhenTheOldOneWas)
{
    TestFacilitator facilitator;
    TestLegacyGamePeer replacement;
    Side server;
    LogCapture log;
    ASSERT_TRUE(StartNatServer(server, facilitator, log));

    server.session.ChangeFacilitatorAddress(replacement.Address());
    EXPECT_TRUE(server.session.GetFacilitatorAddress(false) == replacement.Address());
    ASSERT_TRUE(Pump({&server.session}, {&facilitator, &replacement}, [&] {
        return replacement.CountOf(RakNet::kMsgNewIncomingConnection) == 1 &&
               Logged(log, "Connected to facilitator at " + Text(replacement.Address()));
    }));

    // A peer that never reached its facilitator does not reach the new one.
    Side client;
    TestLegacyGamePeer game, third;
    client.session.SetFacilitatorAddress(facilitator.Address());
    ASSERT_EQ(client.session.Connect("127.0.0.1", game.Address().port, 0, ""), 0);
    client.session.ChangeFacilitatorAddress(third.Address());
    EXPECT_FALSE(client.session.GetPeer().IsConnected(third.Address(), true));

    // Connected, and the new address cannot be contacted.
    LogCapture errors;
    server.session.ChangeFacilitatorAddress(RakNet::SystemAddress{0xFFFFFFFFu, 50005});
    EXPECT_TRUE(Logged(errors, "Internal problem connecting to new facilitator address"));
}

TEST_F(LegacyNetworkNatTest, UnsetFacilitatorIsResolvedByNameAndNeverContacted)
{
    DnsResponder dns; // knows no names
    SetDNSServerForTests(&dns.Address());
    const std::string cannotResolve =
        "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to "
        "a server with NAT punchthrough enabled";
    {
        Side side;
        LogCapture log;
        EXPECT_EQ(side.session.GetFacilitatorAddress(true).binaryAddress, 0xFFFFFFFFu);
        EXPECT_TRUE(Logged(log, cannotResolve));
        EXPECT_EQ(side.session.GetFacilitatorAddress(true).port, LegacyNetworkSession::kDefaultFacilitatorPort);
    }
    {
        Side side;
        LogCapture log;
        EXPECT_EQ(side.session.ConnectToGuid(RakNet::RakNetGUID(), 0, ""), -2);
        EXPECT_TRUE(Logged(log, cannotResolve));
        EXPECT_TRUE(Logged(log, "Failed to connect to NAT facilitator at " + Text(side.session.GetFacilitatorAddress(false))));
    }
    {
        Side side;
        LogCapture log;
        side.session.SetUseNat(true);
        EXPECT_EQ(side.session.InitializeServer(2, 0), 0);
        EXPECT_TRUE(Logged(log, "Failed to connect to NAT facilitator"));
        EXPECT_TRUE(side.listener.Saw({"OnServerInitialized", 0}));
    }
    {
        Side side;
        LogCapture log;
        side.session.SetFacilitatorAddress(Local(42000));
        EXPECT_TRUE(side.session.GetFacilitatorAddress(true) == Local(42000));
        EXPECT_TRUE(log.Messages().empty()) << "a set address is used as it is";
    }
    SetDNSServerForTests(nullptr);
}

TEST_F(LegacyNetworkNatTest, DirectConnectTurnsNatOffAndQuitResetsTheServices)
{
    TestLegacyGamePeer server;
    Side side;
    side.session.SetUseNat(true);
    ASSERT_EQ(side.session.Connect("127.0.0.1", server.Address().port, 0, ""), 0);
    EXPECT_FALSE(side.session.GetUseNat());

    side.session.SetUseNat(true);
    side.session.SetFacilitatorAddress(Local(42001));
    side.session.SetConnectionTesterAddress(Local(42002));
    side.session.NetworkOnApplicationQuit(false);
    EXPECT_TRUE(side.session.GetUseNat()) << "only a real quit resets";
    ASSERT_NE(side.session.GetConnectionTester(), nullptr);

    side.session.NetworkOnApplicationQuit(true);
    EXPECT_FALSE(side.session.GetUseNat());
    EXPECT_TRUE((side.session.GetFacilitatorAddress(false) == RakNet::SystemAddress{0xFFFFFFFFu, 50005}));
    EXPECT_TRUE((side.session.GetConnectionTesterAddress() == RakNet::SystemAddress{0xFFFFFFFFu, 10737}));
    EXPECT_EQ(side.session.GetConnectionTester(), nullptr);
    EXPECT_EQ(side.session.GetLastTesterResult(), -1);
}
} // namespace LegacyNatTesting
