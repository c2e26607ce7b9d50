// A server and a client session through the relay-proxy test peer on
// loopback, and the proxy's relayed messages fed to a server one by one.
#include <gtest/gtest.h>

#include "External/RakNet/RakNetMessages.h"
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "TestSupport/LegacyNetworkPeers/TestRelayProxy.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <string>
#include <vector>

namespace
{
struct ProxyEvent
{
    std::string name;
    int argument;
    bool operator==(const ProxyEvent& o) const { return name == o.name && argument == o.argument; }
};
std::ostream& operator<<(std::ostream& os, const ProxyEvent& e) { return os << e.name << "(" << e.argument << ")"; }

class ProxyRecorder : public LegacyNetworkSession::Listener
{
public:
    void SendNetworkMessage(const MessageIdentifier& message, int argument) override { events.push_back({message.m_Text, argument}); }
    void HandleStateUpdate(RakNet::BitStream& stream, const RakNet::SystemAddress& sender) override
    {
        std::vector<uint8_t> bytes;
        uint8_t byte = 0;
        while (stream.Read(byte))
            bytes.push_back(byte);
        states.push_back(bytes);
        stateSenders.push_back(sender);
    }
    void HandleRemoveRPCs(const RemoveRPCsMessage&, const RakNet::SystemAddress&) override {}
    void PlayerAccepted(const LegacyPlayerRecord& record) override { accepted.push_back(record); }
    void PlayerIndexAllocated(int32_t, bool) override {}
    void Disconnected() override {}
    void StateTick() override {}

    bool Heard(const char* name, int argument) const
    {
        return std::find(events.begin(), events.end(), ProxyEvent{name, argument}) != events.end();
    }

    std::vector<ProxyEvent> events;
    std::vector<std::vector<uint8_t>> states;
    std::vector<RakNet::SystemAddress> stateSenders;
    std::vector<LegacyPlayerRecord> accepted;
};

RakNet::SystemAddress ProxyLoopback(uint16_t port)
{
    RakNet::SystemAddress a;
    a.binaryAddress = inet_addr("127.0.0.1");
    a.port = port;
    return a;
}

std::vector<uint8_t> StreamBytes(const RakNet::BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// 135 from the proxy: the client's address, then the client's bytes.
std::vector<uint8_t> Relayed(const RakNet::SystemAddress& client, const std::vector<uint8_t>& message)
{
    RakNet::BitStream out;
    out.Write(static_cast<uint8_t>(kMsgProxyMessage));
    out.Write(client);
    std::vector<uint8_t> bytes = StreamBytes(out);
    bytes.insert(bytes.end(), message.begin(), message.end());
    return bytes;
}

std::vector<uint8_t> Timestamped(const std::vector<uint8_t>& message)
{
    std::vector<uint8_t> out = {RakNet::kMsgTimestamp, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

class LegacyNetworkProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (LegacyNetworkSession* s : {&server, &client})
        {
            s->SetBindAddress("127.0.0.1");
            s->SetDebugLevel(2);
            s->SetUseProxy(true);
            s->SetProxyAddress(proxy.Address());
        }
        server.SetListener(&serverEvents);
        client.SetListener(&clientEvents);
    }
    template<class Condition>
    bool Pump(Condition condition)
    {
        return WaitUntil(
            [&] {
                server.NetworkUpdate();
                client.NetworkUpdate();
                proxy.Update();
                return condition();
            },
            30);
    }
    bool StartProxiedServer()
    {
        return server.InitializeServer(4, 0) == kNoError && Pump([&] { return !serverEvents.events.empty(); });
    }
    bool JoinThroughProxy()
    {
        return client.Connect("127.0.0.1", server.GetLocalPort(), 0, "") == kNoError &&
               Pump([&] { return client.IsClient() && serverEvents.Heard("OnPlayerConnected", 1); });
    }

    TestRelayProxy proxy;
    LegacyNetworkSession server;
    LegacyNetworkSession client;
    ProxyRecorder serverEvents;
    ProxyRecorder clientEvents;
};
} // namespace

TEST_F(LegacyNetworkProxyTest, TheServerIsInitializedWhenTheProxyAnswersAndThenStandsAsPlayerMinusTwo)
{
    LogCapture log;
    ASSERT_EQ(server.InitializeServer(4, 0), kNoError);
    EXPECT_TRUE(serverEvents.events.empty()) << "not before the proxy's answer";
    EXPECT_EQ(server.GetPort(LegacyNetworkSession::kProxiedServerPlayer), 0);
    EXPECT_EQ(server.GetGUID(LegacyNetworkSession::kProxiedServerPlayer), "0");

    ASSERT_TRUE(Pump([&] { return !serverEvents.events.empty(); }));
    EXPECT_EQ(serverEvents.events, (std::vector<ProxyEvent>{{"OnServerInitialized", -2}}));
    EXPECT_EQ(server.GetRelayPort(), proxy.RelayPort());
    EXPECT_EQ(proxy.Server().port, server.GetLocalPort());
    EXPECT_EQ(server.GetIPAddress(-2), "127.0.0.1");
    EXPECT_EQ(server.GetPort(-2), proxy.RelayPort());
    char proxyGuid[24];
    proxy.Peer().GetGuidFromSystemAddress(RakNet::UNASSIGNED_SYSTEM_ADDRESS).ToString(proxyGuid, sizeof(proxyGuid));
    EXPECT_EQ(server.GetGUID(-2), proxyGuid);
    std::vector<std::string> lines = log.Messages(LogType_Log);
    for (const char* expected : {"Proxy version 3", "Successfully initialized relay service from proxy server. Using port %u."})
    {
        std::string text = expected;
        if (text.find("%u") != std::string::npos)
            text.replace(text.find("%u"), 2, std::to_string(proxy.RelayPort()));
        EXPECT_NE(std::find(lines.begin(), lines.end(), text), lines.end()) << text;
    }
}

TEST_F(LegacyNetworkProxyTest, AProxyWithNoFreePortInitializesTheServerWithMinusOne)
{
    proxy.SetRelayPort(0);
    LogCapture log;
    ASSERT_TRUE(StartProxiedServer());
    EXPECT_EQ(serverEvents.events, (std::vector<ProxyEvent>{{"OnServerInitialized", -1}}));
    EXPECT_EQ(server.GetIPAddress(-2), "");
    EXPECT_EQ(server.GetPort(-2), 0);
    std::vector<std::string> lines = log.Messages(LogType_Log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Failed to initialize relay service from proxy server. No available ports reported."),
              lines.end());
}

TEST_F(LegacyNetworkProxyTest, AnUnsetProxyIsNeverContacted)
{
    LegacyNetworkSession session;
    session.SetBindAddress("127.0.0.1");
    session.SetUseProxy(true);
    ProxyRecorder events;
    session.SetListener(&events);
    {
        LogCapture log;
        EXPECT_EQ(session.InitializeServer(2, 0), kNoError);
        std::vector<std::string> errors = log.Messages(LogType_Error);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0], "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
        EXPECT_EQ(errors[1].rfind("Failed to connect to proxy server at ", 0), 0u) << errors[1];
        EXPECT_TRUE(events.events.empty());
    }
    {
        LogCapture log;
        EXPECT_EQ(session.Connect("127.0.0.1", 5000, 0, ""), kCreateSocketOrThreadFailure);
        std::vector<std::string> errors = log.Messages(LogType_Error);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[1].rfind("Failed to connect to proxy server at ", 0), 0u) << errors[1];
    }
    EXPECT_EQ(session.GetPeer().NumberOfConnections(), 0);
}

TEST_F(LegacyNetworkProxyTest, AClientJoinsThroughTheProxyAndItsDisconnectReachesTheServer)
{
    ASSERT_TRUE(StartProxiedServer());
    LogCapture log;
    ASSERT_TRUE(JoinThroughProxy());

    // The client's server is the proxy now; the server's record of it is relayed.
    EXPECT_EQ(client.GetServerAddress(), proxy.Address());
    EXPECT_TRUE(clientEvents.Heard("OnConnectedToServer", 0));
    EXPECT_EQ(client.GetPlayerID(), 1);
    ASSERT_EQ(server.GetPlayers().size(), 1u);
    const LegacyPlayerRecord& record = server.GetPlayers()[0];
    EXPECT_TRUE(record.relayed);
    EXPECT_EQ(record.address, client.GetOwnAddress());
    ASSERT_EQ(proxy.Clients().size(), 1u);
    EXPECT_EQ(record.address, proxy.Clients()[0]);
    std::vector<std::string> lines = log.Messages(LogType_Log);
    const std::string serverText = "Sending init req. to 127.0.0.1:" + std::to_string(server.GetLocalPort()) + ", relayed through proxy";
    EXPECT_NE(std::find(lines.begin(), lines.end(), serverText), lines.end());

    // A client's state update goes out behind 133 and arrives from the client's address.
    RakNet::BitStream state;
    state.Write(static_cast<uint8_t>(RakNet::kMsgRelayToServer));
    WriteStateHeader(state, false, 77, NetworkViewID());
    ASSERT_TRUE(client.GetPeer().Send(&state, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, client.GetServerAddress(), false));
    ASSERT_TRUE(Pump([&] { return !serverEvents.states.empty(); }));
    const std::vector<uint8_t> sent = StreamBytes(state);
    EXPECT_EQ(serverEvents.states[0], std::vector<uint8_t>(sent.begin() + 1, sent.end()));
    EXPECT_EQ(serverEvents.stateSenders[0], record.address);

    // And the server's reaches the client from the proxy.
    RakNet::BitStream back;
    WriteStateHeader(back, true, 78, NetworkViewID());
    ASSERT_TRUE(server.SendThroughProxy(back, record.address, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED));
    ASSERT_TRUE(Pump([&] { return !clientEvents.states.empty(); }));
    ASSERT_GE(clientEvents.states[0].size(), 10u);
    EXPECT_EQ(clientEvents.states[0][9], kMsgStateInitial);
    EXPECT_EQ(clientEvents.stateSenders[0], proxy.Address());

    log.Clear();
    client.Disconnect(200, true);
    ASSERT_TRUE(Pump([&] { return serverEvents.Heard("OnPlayerDisconnected", 1); }));
    EXPECT_TRUE(server.GetPlayers().empty());
    lines = log.Messages(LogType_Log);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.rfind("A proxied client has disconnected from this server. Player ID 1, IP ", 0) == 0;
                           }),
              lines.end());
}

TEST_F(LegacyNetworkProxyTest, AClientLosingTheProxyIsDisconnectedFromItsServer)
{
    ASSERT_TRUE(StartProxiedServer());
    ASSERT_TRUE(JoinThroughProxy());
    LogCapture log;
    proxy.Drop(proxy.Clients()[0]);
    ASSERT_TRUE(Pump([&] { return !client.IsClient(); }));
    EXPECT_TRUE(clientEvents.Heard("OnDisconnectedFromServer", RakNet::kMsgDisconnectionNotification));
    std::vector<std::string> lines = log.Messages(LogType_Log);
    const std::string text = "Lost connection to proxy server at 127.0.0.1:" + std::to_string(proxy.Address().port);
    EXPECT_NE(std::find(lines.begin(), lines.end(), text), lines.end());
}

TEST_F(LegacyNetworkProxyTest, AServerLosingTheProxyLetsItsRelayedPlayersGo)
{
    ASSERT_TRUE(StartProxiedServer());
    ASSERT_TRUE(JoinThroughProxy());
    proxy.Drop(proxy.Server());
    ASSERT_TRUE(Pump([&] { return serverEvents.Heard("OnPlayerDisconnected", 1); }));
    EXPECT_TRUE(server.GetPlayers().empty());
    EXPECT_EQ(server.GetRelayPort(), 0);
    EXPECT_EQ(server.GetPeerType(), kServer);
}

TEST_F(LegacyNetworkProxyTest, AWrongProxyPasswordGetsTheProxysText)
{
    proxy.SetPassword("relay");
    server.SetProxyPassword("relay");
    ASSERT_TRUE(StartProxiedServer());
    EXPECT_EQ(serverEvents.events, (std::vector<ProxyEvent>{{"OnServerInitialized", -2}}));

    LogCapture log;
    client.SetProxyPassword("wrong");
    ASSERT_EQ(client.Connect("127.0.0.1", server.GetLocalPort(), 0, ""), kNoError);
    ASSERT_TRUE(Pump([&] { return !clientEvents.events.empty(); }));
    EXPECT_EQ(clientEvents.events, (std::vector<ProxyEvent>{{"OnFailedToConnect", RakNet::kMsgInvalidPassword}}));
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{
                  "The proxy server is using a password and has refused our connection because we did not set it correctly."}));
}

// The proxy's 135 on a server, one message at a time, as the kit would hand it over.
TEST_F(LegacyNetworkProxyTest, RelayedMessagesAreDispatchedByTheirNumber)
{
    ASSERT_TRUE(StartProxiedServer());
    const RakNet::SystemAddress fakeClient = ProxyLoopback(5000);
    const std::string clientText = "127.0.0.1:5000";
    auto feed = [&](const std::vector<uint8_t>& bytes, const RakNet::SystemAddress& from) {
        std::vector<uint8_t> copy = bytes;
        RakNet::Packet packet;
        packet.data = copy.data();
        packet.length = static_cast<uint32_t>(copy.size());
        packet.bitSize = packet.length * 8;
        packet.systemAddress = from;
        packet.guid = proxy.Peer().GetGuidFromSystemAddress(RakNet::UNASSIGNED_SYSTEM_ADDRESS);
        server.ProcessPacket(packet);
    };
    RakNet::BitStream rpc;
    RakNet::WriteRPC("NotRegistered", nullptr, nullptr, 0, RakNet::UNASSIGNED_SYSTEM_ADDRESS, rpc);
    const std::vector<uint8_t> addressOnly = Relayed(fakeClient, {});
    const std::vector<uint8_t> cut(addressOnly.begin(), addressOnly.begin() + 4);
    std::vector<uint8_t> cutTimestamp = Relayed(fakeClient, {RakNet::kMsgTimestamp, 0, 0, 0, 0});

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool fromProxy;
        std::vector<std::string> errors;
        size_t states;
    };
    const std::string unhandled = "Unhandled message 135 from ";
    const std::string proxyText = "127.0.0.1:" + std::to_string(proxy.Address().port);
    const Case cases[] = {
        {"state update", Relayed(fakeClient, {kMsgStateUpdate, 1, 2}), true, {}, 1},
        {"initial state after a timestamp", Relayed(fakeClient, Timestamped({kMsgStateInitial, 9})), true, {}, 1},
        {"an RPC reaches the kit's handler",
         Relayed(fakeClient, StreamBytes(rpc)),
         true,
         {"Error receiving proxy RPC: Unknown RPC NotRegistered"},
         0},
        {"a damaged RPC", Relayed(fakeClient, {RakNet::kMsgRPC, 1}), true, {"Error receiving proxy RPC: Malformed RPC message"}, 0},
        {"another number", Relayed(fakeClient, {99, 1}), true, {"Unhandled relayed message 99 from " + clientText}, 0},
        {"another number after a timestamp",
         Relayed(fakeClient, Timestamped({98})),
         true,
         {"Unhandled relayed message 98 from " + clientText},
         0},
        {"cut inside the address", cut, true, {unhandled + proxyText}, 0},
        {"the address only", addressOnly, true, {unhandled + proxyText}, 0},
        {"cut inside the timestamp", cutTimestamp, true, {unhandled + proxyText}, 0},
        {"a peer that is not the proxy", Relayed(fakeClient, {kMsgStateUpdate}), false, {"Unhandled message 135 from 127.0.0.1:6000"}, 0},
        {"a cut proxy answer", {kMsgProxyRelay, 0, 0}, true, {"Unhandled message 136 from " + proxyText}, 0},
    };
    for (const Case& c : cases)
    {
        serverEvents.states.clear();
        serverEvents.stateSenders.clear();
        LogCapture log;
        feed(c.bytes, c.fromProxy ? proxy.Address() : ProxyLoopback(6000));
        EXPECT_EQ(log.Messages(LogType_Error), c.errors) << c.name;
        ASSERT_EQ(serverEvents.states.size(), c.states) << c.name;
        if (c.states != 0)
        {
            EXPECT_EQ(serverEvents.stateSenders[0], fakeClient) << c.name;
            // The listener reads from the client's own first byte.
            EXPECT_EQ(serverEvents.states[0], std::vector<uint8_t>(c.bytes.begin() + 7, c.bytes.end())) << c.name;
        }
    }

    // 131 registers the client as relayed; 19 lets it go.
    feed(Relayed(fakeClient, {kMsgClientInit, 0, 0, 0, 3, 0, 0, 0, 1}), proxy.Address());
    ASSERT_EQ(serverEvents.accepted.size(), 1u);
    EXPECT_TRUE(serverEvents.accepted[0].relayed);
    EXPECT_EQ(serverEvents.accepted[0].address, fakeClient);
    EXPECT_TRUE(serverEvents.Heard("OnPlayerConnected", 1));
    {
        LogCapture log;
        feed(Relayed(fakeClient, {kMsgClientInit, 0, 0, 0, 3, 0, 0, 0, 1}), proxy.Address());
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Unhandled message 131 from " + clientText}));
        EXPECT_EQ(server.GetPlayers().size(), 1u);
    }
    feed(Relayed(fakeClient, {RakNet::kMsgDisconnectionNotification}), proxy.Address());
    EXPECT_TRUE(serverEvents.Heard("OnPlayerDisconnected", 1));
    EXPECT_TRUE(server.GetPlayers().empty());
}

TEST_F(LegacyNetworkProxyTest, AQuitPutsTheProxySettingsBack)
{
    server.SetProxyPassword("relay");
    server.NetworkOnApplicationQuit(false);
    EXPECT_TRUE(server.GetUseProxy()) << "a cancelled quit changes nothing";
    server.NetworkOnApplicationQuit(true);
    EXPECT_FALSE(server.GetUseProxy());
    EXPECT_EQ(server.GetProxyPassword(), "");
    EXPECT_EQ(server.GetProxyAddress().binaryAddress, RakNet::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress);
    EXPECT_EQ(server.GetProxyAddress().port, LegacyNetworkSession::kDefaultProxyPort);
}
