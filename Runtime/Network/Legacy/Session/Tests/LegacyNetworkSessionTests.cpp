/*
 * Drives a network session in two ways: over real loopback sockets against test peers, and by
 * handing hand-built packets straight to ProcessPacket. What the session reports is kept by a
 * recording listener, and the tests compare those records, the captured log and the session's
 * getters with exact values. The socket tests advance by calling NetworkUpdate and the peers'
 * Update in turn until a condition holds. A join has a fixed order: connection accepted, then the
 * client's init request, then the server's init reply. Pings go through a replaceable ICMP seam
 * that the whole process shares, so that test puts the system one back at its end.
 */
#include <gtest/gtest.h>

#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A callback's name with its argument, so that a whole run of callbacks can be compared in one
// expectation, order included.
struct Event
{
    std::string name;
    int argument;
    bool operator==(const Event& o) const { return name == o.name && argument == o.argument; }
};
// Lets gtest print a failed comparison as OnPlayerConnected(1) instead of raw bytes.
// Argument-dependent lookup finds it because it sits in Event's own namespace.
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << e.name << "(" << e.argument << ")"; }

// Records what the session reports. Two switches, disconnectOn and stopQueueOnState, also make it
// call back into the session from inside a handler, as a script could.
class RecordingListener : public LegacyNetworkSession::Listener
{
public:
    void SendNetworkMessage(const MessageIdentifier& message, int argument) override
    {
        // Recorded before the session is touched: Disconnect can send a further message through
        // this same function, and the outer event must stay ahead of the nested one in the list.
        events.push_back({message.m_Text, argument});
        if (session != nullptr && disconnectOn == message.m_Text)
            session->Disconnect(0, true);
    }
    void HandleStateUpdate(RakNet::BitStream& stream, const RakNet::SystemAddress&) override
    {
        // One byte is enough to show where the stream handed over begins; the queue test relies on
        // it being 27, the timestamp's id, and not the id behind it. The 0 keeps the recorded
        // value defined when nothing can be read.
        uint8_t first = 0;
        stream.Read(first);
        stateUpdates.push_back(first);
        // Stops the queue while a packet is still being handled, so the session has to notice it
        // before it takes the next one.
        if (stopQueueOnState && session != nullptr)
            session->SetMessageQueueRunning(false);
    }
    void HandleRemoveRPCs(const RemoveRPCsMessage& message, const RakNet::SystemAddress&) override { removes.push_back(message); }
    void PlayerAccepted(const LegacyPlayerRecord& record) override { accepted.push_back(record.playerID); }
    // Reuses Event with the index as text: {"1", 1} is index 1 in a newly grown slot, {"0", 0} is
    // index 0 taken again.
    void PlayerIndexAllocated(int32_t index, bool grown) override { indices.push_back({std::to_string(index), grown ? 1 : 0}); }
    void Disconnected() override { ++disconnects; }
    void StateTick() override { ++ticks; }

    // Not owned. It stays null in a listener that just records, hence the null checks in the
    // handlers.
    LegacyNetworkSession* session = nullptr;
    bool stopQueueOnState = false;
    std::string disconnectOn; // a script that disconnects inside this handler
    std::vector<Event> events;
    std::vector<uint8_t> stateUpdates;
    std::vector<int32_t> accepted;
    std::vector<RemoveRPCsMessage> removes;
    std::vector<Event> indices;
    int disconnects = 0;
    int ticks = 0;
};

// The address is in network byte order, as inet_addr returns it, while the port goes in as the
// plain number; the log tests expect 40000 to be printed as 40000.
RakNet::SystemAddress Loopback(uint16_t port)
{
    RakNet::SystemAddress a;
    a.binaryAddress = inet_addr("127.0.0.1");
    a.port = port;
    return a;
}

// A packet made up by the test, as the kit would hand it over.
struct FakePacket
{
    explicit FakePacket(std::vector<uint8_t> b, uint16_t port = 40000) : bytes(std::move(b))
    {
        // Points into this object's own vector, so bytes must not be resized afterwards, and a
        // copy of the object would still point at the first one's memory.
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        packet.systemAddress = Loopback(port);
        // The guid is the same for each fake packet, so just the port tells two fake senders
        // apart.
        packet.guid.g = 77;
    }
    std::vector<uint8_t> bytes;
    RakNet::Packet packet;
};

// High byte first: 50 becomes 0, 0, 0, 50.
std::vector<uint8_t> BigEndian(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Builds a server init: id 129, then a 1, the server's ID, the client's ID, the batch size and the
// batch count as 32-bit values, then the batch numbers. With two batches that is 1 + 5 * 4 + 2 * 4
// = 29 bytes, and the count starts at byte 17.
std::vector<uint8_t> ServerInit(int32_t server, int32_t client, uint32_t size, const std::vector<uint32_t>& batches)
{
    std::vector<uint8_t> out = {129};
    // The count is taken from the list itself, so the two agree; a test that wants them to differ
    // patches the bytes afterwards.
    for (uint32_t v : {1u, uint32_t(server), uint32_t(client), size, uint32_t(batches.size())})
    {
        auto b = BigEndian(v);
        out.insert(out.end(), b.begin(), b.end());
    }
    for (uint32_t v : batches)
    {
        auto b = BigEndian(v);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Id 131 followed by a 32-bit 1, the same value that ServerInit puts right behind its own id.
const std::vector<uint8_t> kClientInit = {131, 0, 0, 0, 1};

class LegacyNetworkSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The listener is attached before a test can start the session, so that the first event,
        // such as OnServerInitialized, is recorded too.
        listener.session = &session;
        session.SetListener(&listener);
        session.SetBindAddress("127.0.0.1");
    }
    // Pumps the session and the peers until the condition holds.
    template<class Condition>
    bool Pump(std::initializer_list<LegacyTestService*> peers, Condition condition)
    {
        // The session moves first, then the peers, and the condition is checked last, so it can
        // see a reply that was sent and taken in within the same round. The result is false when
        // the wait gives up.
        return WaitUntil([&] {
            session.NetworkUpdate();
            for (LegacyTestService* p : peers)
                p->Update();
            return condition();
        });
    }
    // A test peer that joined the session's server and was given its init.
    bool Join(TestLegacyGamePeer& peer, TestLegacyGamePeer::Received& init)
    {
        // Kept apart from init because the sender of the acceptance is the address the init
        // request has to go to.
        TestLegacyGamePeer::Received accepted;
        // The port is asked of the session because the servers here start with port 0 and get one
        // assigned.
        if (!peer.ConnectTo(static_cast<uint16_t>(session.GetLocalPort())) ||
            !Pump({&peer}, [&] { return peer.Take(RakNet::kMsgConnectionRequestAccepted, accepted); }))
            return false;
        peer.Send(kClientInit, accepted.sender);
        // init is handed to the caller whole: its bytes show the numbers given out and its sender
        // is the server's address.
        return Pump({&peer}, [&] { return peer.Take(129, init); });
    }

    LegacyNetworkSession session;
    RecordingListener listener;
};
} // namespace

TEST_F(LegacyNetworkSessionTest, ServerNumbersPlayersAndReusesFreedIndices)
{
    ASSERT_EQ(session.InitializeServer(4, 0), kNoError);
    EXPECT_TRUE(session.IsServer());
    EXPECT_EQ(session.GetPlayerID(), 0);
    EXPECT_NE(session.GetLocalPort(), 0);

    TestLegacyGamePeer first, second, third;
    TestLegacyGamePeer::Received init;
    ASSERT_TRUE(Join(first, init));
    // Server 0, client 1, batches of 50, two of them for the minimum of 100;
    // batch 0 is the server's own.
    EXPECT_EQ(init.bytes, ServerInit(0, 1, 50, {1, 2}));
    ASSERT_TRUE(Join(second, init));
    EXPECT_EQ(init.bytes, ServerInit(0, 2, 50, {3, 4}));
    // These are player IDs, which start at 1 for clients because the server itself is 0; the
    // player indices checked below start at 0.
    EXPECT_EQ(session.GetConnections(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(session.GetPort(1), first.Address().port);
    EXPECT_EQ(session.GetIPAddress(1), "127.0.0.1");

    // init was last filled by the second join, but its sender is the same server address that the
    // first peer is connected to.
    first.Peer().CloseConnection(init.sender, true);
    // The session learns of the departure in its own update, so the test has to pump until the
    // record is gone before the third peer joins.
    ASSERT_TRUE(Pump({&first, &second}, [&] { return session.GetPlayers().size() == 1; }));
    ASSERT_TRUE(Join(third, init));
    // A freed player ID or batch is not handed out again: with two batches for each player, player
    // n gets 2n - 1 and 2n, so the third gets 5 and 6 although the first has left.
    EXPECT_EQ(init.bytes, ServerInit(0, 3, 50, {5, 6}));

    EXPECT_EQ(listener.events, (std::vector<Event>{{"OnServerInitialized", 0},
                                                   {"OnPlayerConnected", 1},
                                                   {"OnPlayerConnected", 2},
                                                   {"OnPlayerDisconnected", 1},
                                                   {"OnPlayerConnected", 3}}));
    // The third player takes the index the first one freed.
    EXPECT_EQ(listener.indices, (std::vector<Event>{{"0", 1}, {"1", 1}, {"0", 0}}));
    ASSERT_NE(session.FindPlayer(3), nullptr);
    EXPECT_EQ(session.FindPlayer(3)->playerIndex, 0);
    EXPECT_EQ(listener.accepted, (std::vector<int32_t>{1, 2, 3}));

    // A second start disconnects the first: scripts hear 19 before the new start.
    listener.events.clear();
    // InitializeServer on a running server does its own disconnect first, so the caller need not
    // do it.
    ASSERT_EQ(session.InitializeServer(4, 0), kNoError);
    EXPECT_EQ(listener.events, (std::vector<Event>{{"OnDisconnectedFromServer", 19}, {"OnServerInitialized", 0}}));
    EXPECT_TRUE(session.GetPlayers().empty());
}

TEST_F(LegacyNetworkSessionTest, ClientConnectsToATestPeerServerAndHearsItLeave)
{
    TestLegacyGamePeer server;
    ASSERT_EQ(session.Connect("127.0.0.1", server.Address().port, 0, ""), kNoError);
    // kNoError means just that the attempt has begun. The session counts as disconnected until the
    // server's init has been handled.
    EXPECT_EQ(session.GetPeerType(), kDisconnected);

    TestLegacyGamePeer::Received request;
    // The session sends its init request by itself once the connection is accepted; the test peer
    // plays the server and answers by hand.
    ASSERT_TRUE(Pump({&server}, [&] { return server.Take(131, request); }));
    EXPECT_EQ(request.bytes, kClientInit);
    server.Send(ServerInit(0, 5, 50, {3, 4}), request.sender);
    ASSERT_TRUE(Pump({&server}, [&] { return session.IsClient(); }));
    EXPECT_EQ(session.GetPlayerID(), 5);
    // A client keeps one record, for the server, under player ID 0; its own ID 5 is not in the
    // list.
    ASSERT_EQ(session.GetPlayers().size(), 1u);
    EXPECT_EQ(session.GetPlayers()[0].playerID, 0);
    EXPECT_EQ(session.GetPlayers()[0].address, server.Address());
    // A batch starts at its number times the batch size, so the first of batches 3 and 4 begins at
    // 3 * 50 = 150.
    EXPECT_EQ(session.GetAllocator().AllocateViewID(), NetworkViewID::AllocatedID(150));
    EXPECT_EQ(session.GetSendingGroups(), ~0u);

    server.Peer().CloseConnection(request.sender, true);
    ASSERT_TRUE(Pump({&server}, [&] { return session.GetPeerType() == kDisconnected; }));
    // The argument is 19 here as well, although this time the other side closed the connection.
    EXPECT_EQ(listener.events, (std::vector<Event>{{"OnConnectedToServer", 0}, {"OnDisconnectedFromServer", 19}}));
    EXPECT_TRUE(session.GetPlayers().empty());
}

TEST_F(LegacyNetworkSessionTest, AStoppedMessageQueueLeavesTheRestForLaterFrames)
{
    ASSERT_EQ(session.InitializeServer(4, 0), kNoError);
    TestLegacyGamePeer peer;
    TestLegacyGamePeer::Received init;
    ASSERT_TRUE(Join(peer, init));
    // Id 27 is followed by an eight-byte time, here 1, and then by the id of the message proper:
    // 127 in the first packet, 128 in the second. Both end up in HandleStateUpdate.
    for (uint8_t n : {127, 128})
        peer.Send({27, 0, 0, 0, 0, 0, 0, 0, 1, n, 0, 1}, init.sender);
    // Set before pumping, so that the very first state update already stops the queue.
    listener.stopQueueOnState = true;
    ASSERT_TRUE(Pump({&peer}, [&] { return !listener.stateUpdates.empty(); }));
    // The second one has surely arrived by now; it waits for the queue.
    ASSERT_TRUE(WaitUntil([&] { return session.GetPeer().NumberOfConnections() == 1; }));
    // Twenty more updates give the session every chance to deliver the second packet wrongly; the
    // count of 1 below shows that it is held back.
    for (int i = 0; i < 20; ++i)
        session.NetworkUpdate();
    EXPECT_EQ(listener.stateUpdates.size(), 1u);
    // Cleared before the queue runs again, so that handling the second packet doesn't stop it once
    // more.
    listener.stopQueueOnState = false;
    session.SetMessageQueueRunning(true);
    ASSERT_TRUE(Pump({&peer}, [&] { return listener.stateUpdates.size() == 2; }));
    EXPECT_EQ(listener.stateUpdates, (std::vector<uint8_t>{27, 27}));
}

TEST_F(LegacyNetworkSessionTest, StateTickScheduleUnderInjectedFrameTimes)
{
    int frame = 0;
    // The clock is the frame counter itself, captured by reference: each step of the loops below
    // moves time by 1/60 s, without real waiting.
    session.SetRealtimeSource([&] { return frame / 60.0; });
    ASSERT_EQ(session.InitializeServer(4, 0), kNoError);
    for (frame = 0; frame < 60; ++frame)
        session.NetworkUpdate();
    EXPECT_EQ(listener.ticks, 0) << "no player, no tick";

    // A player record from an init request; its reply goes nowhere.
    FakePacket request(kClientInit);
    // On a server, ProcessPacket creates the player from the init request alone, so no peer has to
    // be connected to get the ticks going.
    session.ProcessPacket(request.packet);
    ASSERT_EQ(session.GetPlayers().size(), 1u);
    std::vector<int> tickFrames;
    for (frame = 60; frame < 120; ++frame)
    {
        // Comparing the counter around one update tells in which frame the tick came, which a
        // total at the end could not.
        int before = listener.ticks;
        session.NetworkUpdate();
        if (listener.ticks != before)
            tickFrames.push_back(frame);
    }
    // The first comes at once; then strictly more than 1/15 s must pass.
    EXPECT_EQ(tickFrames, (std::vector<int>{60, 65, 70, 75, 80, 85, 90, 95, 100, 105, 110, 115}));
}

TEST_F(LegacyNetworkSessionTest, ConnectToSeveralAddressesWaitsForThePongAndTimesOut)
{
    double now = 100.0;
    session.SetRealtimeSource([&] { return now; });
    // An empty list is refused at once with its own code, before any wait for a pong begins.
    EXPECT_EQ(session.ConnectToIPs({}, 25000, 0, ""), kEmptyConnectTarget);

    // Nothing answers on these ports: no pong ever comes.
    TestLegacyGamePeer silent;
    // Taken from a live peer that is then shut down, so the number is a real port that has just
    // been given up.
    uint16_t deadPort = silent.Address().port;
    silent.Peer().Shutdown(0);
    ASSERT_EQ(session.ConnectToIPs({"127.0.0.1", "127.0.0.2"}, deadPort, 0, ""), kNoError);
    // While the session waits for a pong it has no connection at all; it connects after an answer
    // and not before.
    EXPECT_EQ(session.GetPeer().NumberOfConnections(), 0);
    now = 105.0;
    session.NetworkUpdate();
    EXPECT_TRUE(listener.events.empty()) << "5 s exactly is not yet a time-out";
    LogCapture log;
    // 5.01 s after the start is past the limit. The failure is reported with -5, whereas the kit's
    // own refusals pass on their message id.
    now = 105.01;
    session.NetworkUpdate();
    EXPECT_EQ(listener.events, (std::vector<Event>{{"OnFailedToConnect", -5}}));
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Unable to connect internally to NAT target(s), no response."}));
}

TEST_F(LegacyNetworkSessionTest, TheFirstPongDecidesWhereToConnect)
{
    TestLegacyGamePeer server;
    ASSERT_EQ(session.ConnectToIPs({"127.0.0.1", "127.0.0.3"}, server.Address().port, 0, ""), kNoError);
    TestLegacyGamePeer::Received request;
    // The init request follows an accepted connection, so its arrival shows that the pong led all
    // the way to one.
    ASSERT_TRUE(Pump({&server}, [&] { return server.Take(131, request); }));
    EXPECT_EQ(request.bytes, kClientInit);
}

TEST_F(LegacyNetworkSessionTest, KitMessagesAreDispatchedWithTheirTexts)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        std::string error; // empty: none
        // Where it is sent, the argument equals the message's own id, such as 23 for a wrong
        // password.
        int failed;        // OnFailedToConnect's argument, 0: not sent
    };
    // Matches FakePacket's default port, since the session prints the sender as address and port.
    const std::string from = "127.0.0.1:40000";
    // The session is not started here, so it is neither server nor client. That is why 17, 131 and
    // 129, which have a meaning on a running session, end as errors.
    const Case cases[] = {
        {{1}, "", 0},
        {{15}, "The connection request to " + from + " failed. Are you sure the server can be connected to?", 15},
        {{16}, "Failed to connect to " + from + " because this system is already connected.", 16},
        {{18}, "The system we attempted to connect to is not accepting new connections.", 18},
        {{21}, "We preset an RSA public key which does not match what the system we connected to is using.", 21},
        {{22}, "We are banned from the system we attempted to connect to.", 22},
        {{23}, "The remote system is using a password and has refused our connection because we did not set the correct password.", 23},
        {{26}, "A packet has been tampered with in transit.", 0},
        {{17}, "New incoming connection but not a server.", 0},
        {{200, 1, 2}, "Unhandled message 200 from " + from, 0},
        // A timestamp with nothing after it is dispatched as itself.
        {{27, 0, 0, 0, 0, 0, 0, 0, 5}, "Unhandled message 27 from " + from, 0},
        {{27, 0, 0, 0, 0, 0, 0, 0, 5, 99}, "Unhandled message 99 from " + from, 0},
        // An init request on a peer that is not a server numbers nobody.
        {kClientInit, "Unhandled message 131 from " + from, 0},
        // A server init from someone this peer never connected to.
        {ServerInit(0, 9, 50, {1}), "Unhandled message 129 from " + from, 0},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // The cases share one session, so events are cleared and a new log capture begins for
        // each; otherwise one case would see what the last one left.
        listener.events.clear();
        FakePacket p(c.bytes);
        session.ProcessPacket(p.packet);
        std::vector<std::string> errors = log.Messages(LogType_Error);
        // The id is cast to int because a uint8_t put into a stream would print as a character.
        if (c.error.empty())
            EXPECT_TRUE(errors.empty()) << int(c.bytes[0]);
        else
        {
            ASSERT_EQ(errors.size(), 1u) << int(c.bytes[0]);
            // A prefix test: rfind from position 0 returns 0 just when the line begins with the
            // expected text, so the log may add something behind it.
            EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
        }
        std::vector<Event> expected;
        if (c.failed != 0)
            expected.push_back({"OnFailedToConnect", c.failed});
        EXPECT_EQ(listener.events, expected) << int(c.bytes[0]);
    }
    EXPECT_EQ(session.GetPeerType(), kDisconnected);
    EXPECT_TRUE(session.GetPlayers().empty());
}

TEST_F(LegacyNetworkSessionTest, ForgedServerInitIsRefused)
{
    // A real connection is made first. From an unknown sender the init would end as an unhandled
    // message, as in the dispatch test, and its batches would not be looked at.
    TestLegacyGamePeer server;
    ASSERT_EQ(session.Connect("127.0.0.1", server.Address().port, 0, ""), kNoError);
    TestLegacyGamePeer::Received request;
    ASSERT_TRUE(Pump({&server}, [&] { return server.Take(131, request); }));

    std::vector<uint8_t> hugeCount = ServerInit(0, 5, 50, {1});
    // Turns the count from 1 into 0x7F000001, with just four bytes of list behind it.
    hugeCount[17] = 0x7F; // the batch count's high byte
    // Batch b covers the IDs from b * 50 to b * 50 + 49, so this batch contains kMaxAllocatedID +
    // 1.
    const uint32_t pastTheRange = (NetworkViewID::kMaxAllocatedID + 1) / 50;
    // The three inits have a count larger than the data, a batch past the ID range and a batch
    // size of 0. Each is refused with the same error and leaves the session unconnected, so the
    // next one meets the same state.
    for (const std::vector<uint8_t>& forged : {hugeCount, ServerInit(0, 5, 50, {pastTheRange}), ServerInit(0, 5, 0, {1})})
    {
        LogCapture log;
        FakePacket p(forged, server.Address().port);
        session.ProcessPacket(p.packet);
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Failed receiving RPC batch index"}));
        EXPECT_EQ(session.GetPeerType(), kDisconnected);
    }
}

TEST_F(LegacyNetworkSessionTest, UnknownPlayersAndLogLevels)
{
    // For an unknown player each getter has its own answer: empty text, port 0, GUID "0", or -1
    // for ping and ID. No ping can be confused with -1.
    EXPECT_EQ(session.GetIPAddress(3), "");
    EXPECT_EQ(session.GetPort(3), 0);
    EXPECT_EQ(session.GetGUID(3), "0");
    EXPECT_EQ(session.GetLastPing(3), -1);
    EXPECT_EQ(session.AddressToPlayerID(Loopback(1)), -1);
    EXPECT_FALSE(session.GetPlayerAddress(3).IsAssigned());

    // Errors need level 0, infos level 1 and log lines level 2, so -1 silences even the errors.
    for (int level : {-1, 0, 1, 2})
    {
        session.SetDebugLevel(level);
        LogCapture log;
        session.NetworkError("e");
        session.NetworkInfo("i");
        session.NetworkLog("l");
        EXPECT_EQ(log.Messages(LogType_Error).size(), level >= 0 ? 1u : 0u) << level;
        std::vector<std::string> lines = log.Messages(LogType_Log);
        std::vector<std::string> expected;
        if (level >= 1)
            expected.push_back("i");
        if (level >= 2)
            expected.push_back("l");
        EXPECT_EQ(lines, expected) << level;
    }
    // The loop ended at level 2; 0 is the lowest level at which the error below is still logged.
    session.SetDebugLevel(0);
    LogCapture log;
    session.CloseConnection(3, true);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Couldn't close connection because the player is not connected."}));

    // Zero is raised to 1, so the minimum cannot be switched off.
    session.SetMinimumAllocatableViewIDs(0);
    EXPECT_EQ(session.GetMinimumAllocatableViewIDs(), 1);

    // A negative number of connections, one that is too large, and a port that doesn't fit in 16
    // bits give the same code and the same single log line.
    for (auto [connections, port] : {std::pair{-1, 0}, std::pair{65534, 0}, std::pair{4, 70000}})
    {
        LogCapture refused;
        EXPECT_EQ(session.InitializeServer(connections, port), kCreateSocketOrThreadFailure) << connections << " " << port;
        EXPECT_EQ(refused.Messages(LogType_Error),
                  (std::vector<std::string>{"Failed to initialize network interface. Is the listen port already in use?"}));
        EXPECT_EQ(session.GetPeerType(), kDisconnected);
    }
}

TEST_F(LegacyNetworkSessionTest, ASessionJoinsAnotherWithItsPassword)
{
    session.SetIncomingPassword("secret");
    EXPECT_TRUE(session.IsPasswordProtected());
    EXPECT_EQ(session.GetIncomingPassword(), "secret");
    ASSERT_EQ(session.InitializeServer(2, 0), kNoError);

    LegacyNetworkSession client;
    RecordingListener clientListener;
    client.SetListener(&clientListener);
    client.SetBindAddress("127.0.0.1");
    // Pump moves the fixture's session and test peers, but here both ends are sessions, so each
    // needs its NetworkUpdate in the same loop.
    auto pumpBoth = [&](auto condition) {
        return WaitUntil([&] {
            session.NetworkUpdate();
            client.NetworkUpdate();
            return condition();
        });
    };

    LogCapture log;
    // A wrong password doesn't fail the call itself; the refusal comes back later from the server
    // as OnFailedToConnect with 23.
    ASSERT_EQ(client.Connect("127.0.0.1", session.GetLocalPort(), 0, "wrong"), kNoError);
    ASSERT_TRUE(pumpBoth([&] { return !clientListener.events.empty(); }));
    EXPECT_EQ(clientListener.events, (std::vector<Event>{{"OnFailedToConnect", 23}}));
    EXPECT_TRUE(session.GetPlayers().empty());

    clientListener.events.clear();
    ASSERT_EQ(client.Connect("127.0.0.1", session.GetLocalPort(), 0, "secret"), kNoError);
    // Client and server finish the join in different updates, so both sides are waited for before
    // either is checked.
    ASSERT_TRUE(pumpBoth([&] { return client.IsClient() && session.GetPlayers().size() == 1; }));
    // The refused attempt used up no number: the first player to get in is still 1.
    EXPECT_EQ(client.GetPlayerID(), 1);
    EXPECT_EQ(client.GetPlayers()[0].playerID, 0);
    EXPECT_EQ(session.GetGUID(1), client.GetLocalGUID());
    EXPECT_EQ(session.GetPort(1), client.GetLocalPort());
    // The client was given batches 1 and 2 and allocates from them.
    EXPECT_EQ(client.GetAllocator().AllocateViewID(), NetworkViewID::AllocatedID(50));

    client.Disconnect(200, true);
    ASSERT_TRUE(pumpBoth([&] { return session.GetPlayers().empty(); }));
    EXPECT_EQ(clientListener.events, (std::vector<Event>{{"OnConnectedToServer", 0}, {"OnDisconnectedFromServer", 19}}));
    // This listener was not cleared after the wrong password, so the list also shows that scripts
    // on the server heard nothing of that attempt.
    EXPECT_EQ(listener.events, (std::vector<Event>{{"OnServerInitialized", 0}, {"OnPlayerConnected", 1}, {"OnPlayerDisconnected", 1}}));
    EXPECT_EQ(client.GetPeerType(), kDisconnected);
    EXPECT_EQ(client.GetPlayerID(), -1);

    // Security is refused while running.
    LogCapture running;
    // The client has gone, but this session is still serving, and that is enough for the refusal.
    session.InitializeSecurity();
    EXPECT_EQ(running.Messages(LogType_Error), (std::vector<std::string>{"You may not be connected when initializing security layer."}));
}

namespace
{
// Guards g_EchoOrder, which the echo fills on a ping's thread while the test reads it on its own.
std::mutex g_EchoLock;
std::vector<uint32_t> g_EchoOrder;
// The echoes wait until the test lets them answer.
std::atomic<bool> g_EchoMayAnswer{false};

// Opens no socket: the handle 3 is just a number that is not negative, closing does nothing, and
// the echo reports 7 ms, which must come back from GetTime.
const IcmpSeam kRecordingIcmp = {
    [] { return 3; },
    [](int, uint32_t address, const uint8_t*, size_t, int) {
        // Holding the first echo here keeps its ping running, so that the later ones pile up and
        // can be counted.
        while (!g_EchoMayAnswer.load())
            std::this_thread::yield();
        std::lock_guard<std::mutex> lock(g_EchoLock);
        g_EchoOrder.push_back(address);
        return 7;
    },
    [](int) {},
};

// Holds the echo without recording it.
const IcmpSeam kHeldIcmp = {
    [] { return 3; },
    [](int, uint32_t, const uint8_t*, size_t, int) {
        while (!g_EchoMayAnswer.load())
            std::this_thread::yield();
        return 7;
    },
    [](int) {},
};
} // namespace

TEST(LegacyNetworkSessionThreads, PingsRunOneAtATimeOldestFirst)
{
    // Set before the session exists, so that no ping of this test can reach the system's ICMP.
    SetIcmpSeamForTests(&kRecordingIcmp);
    g_EchoOrder.clear();
    g_EchoMayAnswer = false;
    {
        LegacyNetworkSession session;
        std::vector<PingRequest*> requests;
        for (const char* ip : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"})
        {
            // The test keeps a reference of its own to each request, besides the one the session
            // works with, so the pointers stay valid until the Release below.
            requests.push_back(new PingRequest(ip));
            session.StartPing(requests.back());
        }
        // Of the four pings started, one is held in its echo and three wait.
        EXPECT_EQ(session.GetWaitingPingCount(), 3u);
        g_EchoMayAnswer = true;
        ASSERT_TRUE(WaitUntil([&] {
            session.NetworkUpdate();
            for (PingRequest* r : requests)
                if (!r->GetIsDone())
                    return false;
            return true;
        }));
        EXPECT_EQ(session.GetWaitingPingCount(), 0u);
        for (PingRequest* r : requests)
        {
            EXPECT_EQ(r->GetTime(), 7);
            // Only the test's own reference is left once the ping has run.
            ASSERT_TRUE(WaitUntil([&] { return r->GetRefCount() == 1; }));
            // Run sets the done flag before it gives up its reference, hence the wait above for
            // the count to fall. This Release drops the last reference and deletes the request.
            r->Release();
        }
        std::lock_guard<std::mutex> lock(g_EchoLock);
        EXPECT_EQ(g_EchoOrder,
                  (std::vector<uint32_t>{inet_addr("127.0.0.1"), inet_addr("127.0.0.2"), inet_addr("127.0.0.3"), inet_addr("127.0.0.4")}));
    }
    // Pings still waiting when the session goes are released, not run.
    SetIcmpSeamForTests(&kHeldIcmp);
    // The gate is closed again before the second session starts a ping, so that its first one
    // blocks and the next has to wait.
    g_EchoMayAnswer = false;
    PingRequest* kept = new PingRequest("127.0.0.9");
    {
        LegacyNetworkSession session;
        PingRequest* first = new PingRequest("127.0.0.8");
        session.StartPing(first);
        // The test lets go at once; from here the running ping alone keeps this request alive.
        first->Release();
        session.StartPing(kept);
        EXPECT_EQ(session.GetWaitingPingCount(), 1u);
        // Opened before the session leaves its scope, so that nothing waiting for the running echo
        // can hang on a closed gate.
        g_EchoMayAnswer = true;
    }
    // The waiting request has lost the session's reference without being run: one reference is
    // left and it is not done.
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_FALSE(kept->GetIsDone());
    kept->Release();
    SetIcmpSeamForTests(nullptr);
}

TEST_F(LegacyNetworkSessionTest, OnlyARealQuitDisconnects)
{
    ASSERT_EQ(session.InitializeServer(3, 0), kNoError);
    // A value other than the default of 100, so that both the missing reset and the real one can
    // be seen.
    session.SetMinimumAllocatableViewIDs(400);
    session.NetworkOnApplicationQuit(false);
    EXPECT_TRUE(session.IsServer());
    EXPECT_EQ(session.GetMinimumAllocatableViewIDs(), 400);

    session.NetworkOnApplicationQuit(true);
    EXPECT_EQ(session.GetPeerType(), kDisconnected);
    EXPECT_FALSE(session.GetPeer().IsActive());
    EXPECT_EQ(session.GetMinimumAllocatableViewIDs(), 100);
    EXPECT_EQ(session.GetMaxConnections(), 0);
    EXPECT_EQ(listener.events, (std::vector<Event>{{"OnServerInitialized", 0}, {"OnDisconnectedFromServer", 19}}));
}

TEST_F(LegacyNetworkSessionTest, AScriptThatDisconnectsInsideAHandlerLeavesNoRecord)
{
    for (const char* handler : {"OnPlayerConnected", "OnPlayerDisconnected"})
    {
        listener.events.clear();
        // Cleared before the server starts, since the name from the last round is still set when
        // that round ends.
        listener.disconnectOn.clear();
        ASSERT_EQ(session.InitializeServer(4, 0), kNoError);
        TestLegacyGamePeer peer;
        TestLegacyGamePeer::Received accepted, init;
        // Join cannot be used: when the session disconnects inside OnPlayerConnected, the server
        // init that Join waits for may not arrive.
        ASSERT_TRUE(peer.ConnectTo(static_cast<uint16_t>(session.GetLocalPort())));
        ASSERT_TRUE(Pump({&peer}, [&] { return peer.Take(RakNet::kMsgConnectionRequestAccepted, accepted); }));
        listener.disconnectOn = handler;
        peer.Send(kClientInit, accepted.sender);
        // For this handler the player must first be fully in, shown by the 129, before it leaves
        // and sets off the event.
        if (std::string(handler) == "OnPlayerDisconnected")
        {
            ASSERT_TRUE(Pump({&peer}, [&] { return peer.Take(129, init); }));
            peer.Peer().CloseConnection(accepted.sender, true);
        }
        ASSERT_TRUE(Pump({&peer}, [&] { return session.GetPeerType() == kDisconnected; })) << handler;
        // The disconnect runs in the middle of handling a player, so neither the record nor its
        // index bit may be left behind once the outer code goes on.
        EXPECT_TRUE(session.GetPlayers().empty()) << handler;
        EXPECT_TRUE(session.GetPlayerIndexBits().empty()) << handler;
        EXPECT_EQ(listener.events.back(), (Event{"OnDisconnectedFromServer", 19})) << handler;
        // The session starts again cleanly.
        ASSERT_EQ(session.InitializeServer(4, 0), kNoError);
        // Stopped again, so that the next round begins from a disconnected session.
        session.Disconnect(0, true);
    }
}

TEST_F(LegacyNetworkSessionTest, AClientRefusesIncomingConnectionsEvenAfterServing)
{
    // Serving first is the point of the test: the places opened for incoming players must be gone
    // once the session becomes a client.
    ASSERT_EQ(session.InitializeServer(4, 0), kNoError);
    TestLegacyGamePeer server;
    ASSERT_EQ(session.Connect("127.0.0.1", server.Address().port, 0, ""), kNoError);
    TestLegacyGamePeer::Received request;
    ASSERT_TRUE(Pump({&server}, [&] { return server.Take(131, request); }));

    TestLegacyGamePeer stranger;
    // A client has a local port too, so a stranger can try it. ConnectTo succeeding means just
    // that the attempt was sent off.
    ASSERT_TRUE(stranger.ConnectTo(static_cast<uint16_t>(session.GetLocalPort())));
    TestLegacyGamePeer::Received refused;
    ASSERT_TRUE(Pump({&server, &stranger}, [&] { return stranger.Take(RakNet::kMsgNoFreeIncomingConnections, refused); }));
    // Checks the whole of what the stranger received, so that an acceptance ahead of the refusal
    // would be noticed.
    EXPECT_EQ(stranger.CountOf(RakNet::kMsgConnectionRequestAccepted), 0u);
}

TEST_F(LegacyNetworkSessionTest, RemoveRPCsReachesTheListenerOnlyFromAPlayer)
{
    ASSERT_EQ(session.InitializeServer(4, 0), kNoError);
    RakNet::BitStream command;
    // The packet is made with WriteRemoveRPCs, so the test follows the message's layout instead of
    // repeating it. The mask 0x5 has bits 0 and 2 set.
    WriteRemoveRPCs(command, RemoveRPCsMessage{-1, NetworkViewID::AllocatedID(12), 0x5u});
    std::vector<uint8_t> bytes(command.GetData(), command.GetData() + command.GetNumberOfBytesUsed());

    LogCapture log;
    FakePacket stranger(bytes, 40000);
    session.ProcessPacket(stranger.packet);
    EXPECT_TRUE(listener.removes.empty());
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Unhandled message 130 from 127.0.0.1:40000"}));

    // The same bytes from the same address are refused before this init request and accepted after
    // it, so the player record alone makes the difference.
    FakePacket join(kClientInit, 40000);
    session.ProcessPacket(join.packet);
    FakePacket fromPlayer(bytes, 40000);
    session.ProcessPacket(fromPlayer.packet);
    ASSERT_EQ(listener.removes.size(), 1u);
    EXPECT_EQ(listener.removes[0].player, -1);
    EXPECT_EQ(listener.removes[0].view, NetworkViewID::AllocatedID(12));
    EXPECT_EQ(listener.removes[0].groupMask, 0x5u);

    // Six bytes cut the message off in the middle; although it comes from a player, nothing
    // reaches the listener and the count stays at 1.
    FakePacket cut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6), 40000);
    session.ProcessPacket(cut.packet);
    EXPECT_EQ(listener.removes.size(), 1u);
}
