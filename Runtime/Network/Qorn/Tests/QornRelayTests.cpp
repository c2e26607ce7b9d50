// Hosts registering at a relay server and connections through it, against
// the test relay on loopback; ReactorModel 2 with the manual clock.
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornManager.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/QornPeers/QornPeers.h"

#include <functional>
#include <string>
#include <vector>

namespace qorn
{
namespace relay_tests
{
using qorn_test::Bytes;
using qorn_test::ManualClock;
using qorn_test::RelayServer;

// The bytes of both ids differ from each other, so their order in a datagram can be read directly:
// kNetwork goes out as 88 77 … 11, least significant byte first.
constexpr uint64_t kNetwork = 0x1122334455667788ull;
constexpr uint64_t kSource = 0x0102030405060708ull;

// One result of Receive, kept so that tests can look at it later. The data is filled for EventData
// and stays empty for other types.
struct Event
{
    TransportEventType type;
    int host;
    uint16_t connection;
    uint8_t channel;
    uint8_t error;
    Bytes data;
};

// Two separate event streams meet here. Connection events and data are drained into events by
// Step, while relay events stay with the host until a test takes them through RelayEvent.
class QornRelay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalConfig global;
        global.ReactorModel = 2;
        TransportManager::Init(global);
        manager = TransportManager::Get();
        ASSERT_NE(manager, nullptr);
        // The order fixes the channel numbers used by the tests: 0 is reliable, 1 is unreliable.
        config.AddChannel(QosReliable);
        config.AddChannel(QosUnreliable);
    }
    void TearDown() override { TransportManager::Shutdown(); }

    int AddHost()
    {
        HostTopology topology(config, 4);
        const int id = manager->AddHost(&topology, 0, "127.0.0.1");
        // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns the id.
        EXPECT_GE(id, 0);
        Step();
        return id;
    }
    // The first iteration sends, Pump lets the relay read and answer, and the second iteration
    // reads the answers. A request and its reply can thus complete in one step, without the clock
    // moving in between.
    void Step(uint32_t ms = 10)
    {
        ManualClock::Advance(ms);
        manager->RunIteration();
        relay.Pump();
        manager->RunIteration();
        Collect();
    }
    // The condition is tested before each step, so one that already holds costs no clock time. The
    // defaults allow 3000 steps of 10 ms, 30 seconds on the manual clock.
    bool RunUntil(const std::function<bool()>& done, int steps = 3000, uint32_t ms = 10)
    {
        for (int i = 0; i < steps && !done(); ++i)
            Step(ms);
        return done();
    }
    // Drains the manager until it reports EventNothing. The list is not cleared between steps, so
    // Of sees what arrived since the test began.
    void Collect()
    {
        for (;;)
        {
            Event event{};
            uint8_t buffer[4096];
            uint32_t received = 0;
            event.type = manager->Receive(event.host, event.connection, event.channel, buffer, sizeof(buffer), received, event.error);
            if (event.type == EventNothing)
                return;
            event.data.assign(buffer, buffer + (event.type == EventData ? received : 0));
            events.push_back(std::move(event));
        }
    }
    // Returns copies in order of arrival, so element 0 is the first such event on the host.
    std::vector<Event> Of(int host, TransportEventType type) const
    {
        std::vector<Event> found;
        for (const Event& event : events)
            if (event.host == host && event.type == type)
                found.push_back(event);
        return found;
    }
    TransportEventType RelayEvent(int host)
    {
        // Starts at a value other than ErrOk, so the check below passes only if the call wrote the
        // code itself. Each call takes one event off the host, which is why tests call again and
        // expect EventNothing.
        uint8_t error = 0xFF;
        const TransportEventType type = manager->ReceiveRelayEventFromHost(host, error);
        EXPECT_EQ(error, ErrOk);
        return type;
    }
    // Registers host at the relay and takes the connect event.
    void Register(int host)
    {
        uint8_t error = 0;
        manager->ConnectAsNetworkHost(host, "127.0.0.1", relay.Port(), kNetwork, kSource, 0x0A0B, error);
        // A failed assertion leaves this helper but not the calling test, which goes on with a
        // host that is not registered.
        ASSERT_EQ(error, ErrOk);
        ASSERT_TRUE(RunUntil([&] { return manager->HostForTesting(host)->RelayState() == RelayHostRegistered; }));
        EXPECT_EQ(RelayEvent(host), EventConnect);
        EXPECT_EQ(RelayEvent(host), EventNothing);
    }

    ManualClock clock;
    TransportManager* manager = nullptr;
    ConnectionConfig config;
    RelayServer relay;
    std::vector<Event> events;
};

TEST_F(QornRelay, RegistrationBytesKeepAliveAndLeaving)
{
    const int host = AddHost();
    Register(host);
    ASSERT_EQ(relay.registrations.size(), 1u);
    // The network id fills bytes 7 to 14 and the source id bytes 15 to 22, both least significant
    // byte first. The argument 0x0A0B follows with its high byte first. The last two bytes are
    // zero here; in a peer's path request they carry the connection id.
    const Bytes expected{0,    0,    5,    0x00, 0x01, 0x01, 0x00, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22,
                         0x11, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x0A, 0x0B, 0x00, 0x00};
    EXPECT_EQ(relay.registrations[0], expected);

    // One keep-alive per interval, naming the node the relay assigned.
    ASSERT_TRUE(RunUntil([&] { return relay.keepAlives.size() == 2; }, 200, 100));
    EXPECT_EQ(relay.keepAlives[0], (Bytes{0, 0, 7, 0, static_cast<uint8_t>(relay.hostSlot)}));
    // Still one: once the relay has answered, the registration is not sent again.
    EXPECT_EQ(relay.registrations.size(), 1u);

    uint8_t error = 0;
    // Only starts the departure. The leave datagram goes out in a later step, and the disconnect
    // event is taken after that.
    manager->DisconnectNetworkHost(host, error);
    EXPECT_EQ(error, ErrOk);
    ASSERT_TRUE(RunUntil([&] { return !relay.leaves.empty(); }));
    EXPECT_EQ(relay.leaves[0], (Bytes{0, 0, 6, 0, static_cast<uint8_t>(relay.hostSlot)}));
    EXPECT_EQ(RelayEvent(host), EventDisconnect);
    EXPECT_EQ(RelayEvent(host), EventNothing);
    EXPECT_EQ(manager->HostForTesting(host)->RelayState(), RelayHostIdle);
    // Idle again: a new registration is taken.
    Register(host);
}

TEST_F(QornRelay, ScriptCallErrors)
{
    const int host = AddHost();
    uint8_t error = 0;
    {
        LogCapture log;
        // An unknown host id gives ErrBadChannel from this call, whereas ReceiveRelayEventFromHost
        // below answers ErrBadHost for the same id.
        manager->ConnectAsNetworkHost(9, "127.0.0.1", relay.Port(), kNetwork, kSource, 1, error);
        EXPECT_EQ(error, ErrBadChannel);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Host doesn't exist"});
    }
    error = 0;
    // Names under .invalid are reserved and do not resolve. The failed call leaves the host idle,
    // so the same host can still register further down.
    manager->ConnectAsNetworkHost(host, "no.such.host.invalid", relay.Port(), kNetwork, kSource, 1, error);
    EXPECT_EQ(error, ErrBadOperation);
    EXPECT_EQ(manager->HostForTesting(host)->RelayState(), RelayHostIdle);
    error = 0;
    EXPECT_EQ(manager->ReceiveRelayEventFromHost(9, error), EventNothing);
    EXPECT_EQ(error, ErrBadHost);
    error = 0;
    EXPECT_EQ(manager->ReceiveRelayEventFromHost(kWebSocketHostId, error), EventNothing);
    EXPECT_EQ(error, ErrBadOperation);

    Register(host);
    {
        LogCapture log;
        error = 0;
        // The host is already registered, so the second call is refused with a warning, not an
        // error.
        manager->ConnectAsNetworkHost(host, "127.0.0.1", relay.Port(), kNetwork, kSource, 1, error);
        EXPECT_EQ(error, ErrNoResources);
        EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{"Network host has been already existed state={12}"});
    }
}

TEST_F(QornRelay, LeavingFromAnIdleHostStillEndsInOneDisconnectEvent)
{
    const int host = AddHost();
    uint8_t error = 0;
    {
        LogCapture log;
        manager->DisconnectNetworkHost(host, error);
        EXPECT_EQ(error, ErrBadOperation);
        EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{"Host in the wrong state {1}"});
    }
    // Although the call was refused, one step later the host still delivers a disconnect event, so
    // a caller waiting for that event is not left hanging.
    Step();
    EXPECT_EQ(RelayEvent(host), EventDisconnect);
    EXPECT_EQ(RelayEvent(host), EventNothing);
    EXPECT_TRUE(relay.leaves.empty()); // no node was assigned
}

TEST_F(QornRelay, RelayRepliesThatEndOrKeepTheRegistration)
{
    // script changes how the relay answers the registration and is applied beforehand. after sends
    // something to a host that is already registered. ends tells whether the registration is over
    // afterwards.
    struct Row
    {
        const char* name;
        std::function<void(RelayServer&)> script;
        std::function<void(RelayServer&)> after; // sent once registered
        const char* text;
        bool ends;
    };
    const std::vector<Row> rows = {
        {"error code", [](RelayServer& r) { r.script.hostError = 3; }, nullptr,
         "Error: host connection request failed with error code {3}\n", true},
        {"differing slots", [](RelayServer& r) { r.script.differingSlots = true; }, nullptr,
         "Error: host connection request failed host nodeid assignment\n", true},
        {"foreign network", nullptr, [](RelayServer& r) { r.SendDisconnect(0x99); },
         "Log: disconnection packet for network {99} doesn't match host network {1122334455667788}\n", false},
        {"own network", nullptr, [](RelayServer& r) { r.SendDisconnect(kNetwork); }, "", true},
        {"long reply", nullptr,
         [](RelayServer& r) {
             // Twelve bytes, two more than the well-formed replies of the same kind in the rows
             // below.
             r.SendToHost(Bytes{0, 0, 5, 0, 0, 0, 0, 7, 0, 7, 0, 0});
         },
         "Log: malformed connection packet from relay come in\n", false},
        {"long disconnect", nullptr,
         [](RelayServer& r) {
             r.SendToHost(Bytes{0, 0, 6, 1, 2, 3, 4, 5, 6, 7, 8, 9});
         },
         "Log: malformed disconnection packet from relay come in\n", false},
        {"connection out of range", nullptr,
         [](RelayServer& r) {
             // Bytes 4 and 5 hold the connection id. 9 is beyond the 4 connections that AddHost
             // configures.
             r.SendToHost(Bytes{0, 0, 5, 0, 0, 9, 0, 7, 0, 7});
         },
         "Log: malformed connection packet from relay come in, connection id is not in the allowed range\n", false},
        {"path reply for an idle slot", nullptr,
         [](RelayServer& r) {
             // Connection 2 is within the range of 4 but was never opened, so the reply gets past
             // the range check and fails on the state instead.
             r.SendToHost(Bytes{0, 0, 5, 0, 0, 2, 0, 7, 0, 7});
         },
         "Error: receive relay packet for connection {2} which in the wrong state {1}\n", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Every row gets a new manager, since a row may end the registration. The relay object
        // lives on, so its script is reset below, and the old manager pointer must be replaced
        // before use.
        TransportManager::Shutdown();
        TransportManager::Init([] {
            GlobalConfig global;
            global.ReactorModel = 2;
            return global;
        }());
        manager = TransportManager::Get();
        relay.script = {};
        if (row.script)
            row.script(relay);
        const int host = AddHost();
        // Begins before the registration, because the rows with a script print their error while
        // the relay's answer is being handled.
        ConsoleCapture console;
        uint8_t error = 0;
        manager->ConnectAsNetworkHost(host, "127.0.0.1", relay.Port(), kNetwork, kSource, 1, error);
        // Waits for any outcome, since some rows end the registration and others complete it.
        ASSERT_TRUE(RunUntil([&] { return manager->HostForTesting(host)->RelayState() != RelayHostRegistering; }));
        if (row.after)
        {
            // Taken first, so that the events read at the end of the row are caused by the relay's
            // extra datagram.
            ASSERT_EQ(RelayEvent(host), EventConnect);
            row.after(relay);
            for (int i = 0; i < 20; ++i)
                Step();
        }
        const std::string text = console.Finish();
        EXPECT_NE(text.find(row.text), std::string::npos) << text;
        if (row.ends)
        {
            EXPECT_EQ(RelayEvent(host), EventDisconnect);
            EXPECT_EQ(RelayEvent(host), EventNothing);
        }
        else
        {
            // The connect event has been taken by now, and the state reads RelayHostActive where
            // Register waits for RelayHostRegistered.
            EXPECT_EQ(manager->HostForTesting(host)->RelayState(), RelayHostActive);
            EXPECT_EQ(RelayEvent(host), EventNothing);
        }
    }
}

TEST_F(QornRelay, ASilentRelayEndsTheRegistrationAfterTheAttempts)
{
    relay.script.silent = true;
    const int host = AddHost();
    uint8_t error = 0;
    manager->ConnectAsNetworkHost(host, "127.0.0.1", relay.Port(), kNetwork, kSource, 1, error);
    ASSERT_TRUE(RunUntil([&] { return manager->HostForTesting(host)->RelayState() == RelayHostEnded; }, 1000, 100));
    // The relay sees one datagram fewer than the configured limit of attempts.
    EXPECT_EQ(relay.registrations.size(), config.MaxConnectionAttempt - 1u);
    // The host gets a disconnect event even though no connect event came before it.
    EXPECT_EQ(RelayEvent(host), EventDisconnect);
    EXPECT_EQ(RelayEvent(host), EventNothing);
}

TEST_F(QornRelay, APeerConnectsThroughTheRelayWithItsSlotsInEveryDatagram)
{
    const int server = AddHost();
    const int client = AddHost();
    Register(server);
    uint8_t error = 0;
    // Only the server is registered. The client reaches it by naming the same network id at the
    // relay's address.
    const uint16_t id = manager->ConnectToNetworkPeer(client, "127.0.0.1", relay.Port(), 0, 0, kNetwork, kSource, 3, 0, 1.0f, error);
    ASSERT_NE(id, 0);
    ASSERT_EQ(error, ErrOk);
    ASSERT_TRUE(RunUntil([&] { return !Of(server, EventConnect).empty() && !Of(client, EventConnect).empty(); }));
    ASSERT_EQ(relay.pathRequests.size(), 1u);
    const Bytes& path = relay.pathRequests[0];
    // The tail of the path request is the argument 3 and then the client's connection id, each as
    // two bytes with the high byte first.
    EXPECT_EQ(Bytes(path.begin() + 23, path.end()), (Bytes{0, 3, 0, static_cast<uint8_t>(id)}));

    // The client's peer slot came from the reply; the server mirrors the pair.
    const uint16_t clientSlot = 40;
    bool sawRequest = false;
    for (const RelayServer::Forwarded& f : relay.forwarded)
    {
        const bool fromClient = f.from == clientSlot;
        // Whichever way a datagram travels, one end must be the server's slot and the other the
        // client's, so the pair is swapped with the direction.
        EXPECT_EQ(fromClient ? f.to : f.from, relay.hostSlot);
        EXPECT_EQ(fromClient ? f.from : f.to, clientSlot);
        if (fromClient && f.bytes.size() == kRelayedConnectRequestSize && f.bytes[2] == kSystemRelayedConnectRequest)
        {
            sawRequest = true;
            // Bytes 19 to 22 hold the sender's slot and then the destination's. The network id
            // takes the remaining eight bytes from offset 23, which makes the request 31 bytes
            // long.
            EXPECT_EQ(Bytes(f.bytes.begin() + 19, f.bytes.begin() + 23), (Bytes{0, clientSlot, 0, static_cast<uint8_t>(relay.hostSlot)}));
            EXPECT_EQ(Bytes(f.bytes.begin() + 23, f.bytes.end()), (Bytes{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
        }
    }
    EXPECT_TRUE(sawRequest);

    // The server numbers its connections itself, so its id is read from its own connect event and
    // not taken from the client.
    const uint16_t serverId = Of(server, EventConnect)[0].connection;
    const Bytes hello{1, 2, 3, 4, 5};
    const Bytes reply{9, 8, 7};
    EXPECT_TRUE(manager->Send(client, id, 0, hello.data(), static_cast<uint32_t>(hello.size()), error));
    EXPECT_TRUE(manager->Send(server, serverId, 1, reply.data(), static_cast<uint32_t>(reply.size()), error));
    ASSERT_TRUE(RunUntil([&] { return !Of(server, EventData).empty() && !Of(client, EventData).empty(); }));
    EXPECT_EQ(Of(server, EventData)[0].data, hello);
    EXPECT_EQ(Of(server, EventData)[0].channel, 0);
    EXPECT_EQ(Of(client, EventData)[0].data, reply);

    int port = 0;
    uint64_t network = 0;
    uint16_t peerSlot = 0;
    // For a relayed connection the address and port are the relay's. The peer itself is identified
    // by the network id and its slot.
    EXPECT_EQ(manager->GetConnectionInfo(client, id, port, network, peerSlot, error), VelkaStr("127.0.0.1"));
    EXPECT_EQ(port, relay.Port());
    EXPECT_EQ(network, kNetwork);
    EXPECT_EQ(peerSlot, relay.hostSlot);
    EXPECT_EQ(manager->GetConnectionInfo(server, serverId, port, network, peerSlot, error), VelkaStr("127.0.0.1"));
    EXPECT_EQ(peerSlot, clientSlot);
}

TEST_F(QornRelay, TheBucketLimitsARelayedConnectionsRate)
{
    const int server = AddHost();
    const int client = AddHost();
    Register(server);
    uint8_t error = 0;
    // 2000 bytes per second, a bucket of one second.
    const uint16_t id = manager->ConnectToNetworkPeer(client, "127.0.0.1", relay.Port(), 0, 0, kNetwork, kSource, 3, 2000, 0.5f, error);
    ASSERT_TRUE(RunUntil([&] { return !Of(server, EventConnect).empty() && !Of(client, EventConnect).empty(); }));
    // Read after both sides have connected, so the time spent on the handshake does not count.
    const QornTime start = ManualClock::Now();
    const Bytes message(200, 0x5A);
    // The 40 messages of 200 bytes are queued without a step in between, so the send queue has to
    // accept the whole 8000 bytes at once.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(manager->Send(client, id, 0, message.data(), static_cast<uint32_t>(message.size()), error));
    ASSERT_TRUE(RunUntil([&] { return Of(server, EventData).size() == 40; }, 2000));
    // 8000 bytes with a full bucket of 2000 to begin: at least three seconds.
    EXPECT_GE(ManualClock::Now() - start, 3000u);
    // Twice the minimum, which leaves room for overhead but still catches a limiter that lets the
    // connection stall.
    EXPECT_LE(ManualClock::Now() - start, 6000u);
}

TEST_F(QornRelay, APathThatNeverOpensEndsWithTheTimeoutError)
{
    relay.script.silent = true;
    const int client = AddHost();
    ConsoleCapture console;
    uint8_t error = 0;
    const uint16_t id = manager->ConnectToNetworkPeer(client, "127.0.0.1", relay.Port(), 0, 5, kNetwork, kSource, 3, 0, 1.0f, error);
    // The call itself succeeds and returns an id. The failure is reported later, as a disconnect
    // event carrying ErrTimeout.
    ASSERT_NE(id, 0);
    ASSERT_TRUE(RunUntil([&] { return !Of(client, EventDisconnect).empty(); }, 1000, 100));
    EXPECT_EQ(Of(client, EventDisconnect)[0].error, ErrTimeout);
    EXPECT_EQ(relay.pathRequests.size(), config.MaxConnectionAttempt - 1u);
    // Without an open path the client sends no connect request, so the relay has nothing to
    // forward.
    EXPECT_TRUE(relay.forwarded.empty());
    // The relay's port is chosen at run time and has to be inserted. The search ends with it, so
    // the rest of the line is not compared.
    EXPECT_NE(
        console.Finish().find("Log: cannot connect to relay server after 10 attempt to address {127.0.0.1:" + std::to_string(relay.Port())),
        std::string::npos);
}
} // namespace relay_tests
} // namespace qorn
