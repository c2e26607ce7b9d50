/*
 * Drives real peers over loopback through connecting, refusal, loss, shutdown, ordered and
 * sequenced delivery, RPCs and unconnected pings. StartPeer makes a peer on a free port, Connect
 * starts an attempt, and the outcome arrives as a packet that the test pulls out with WaitFor or
 * with a WaitUntil loop around Receive(). Network traffic runs in the background, so a state that
 * depends on it is awaited before it is checked. WaitFor uses ReceiveIgnoreRPC() and gets RPC
 * messages as raw bytes, while Receive() runs the registered function, which leaves its result in
 * g_RPC.
 */
#include <gtest/gtest.h>

#include "External/RakNet/RakNetMessages.h"
#include "External/RakNet/RakPeerInterface.h"
#include "TestSupport/WaitUntil.h"

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace RakNet
{
namespace
{
// Peers come from the factory and have to go back to it, so unique_ptr may not use plain delete.
// It also frees the peer when a failed ASSERT leaves a test early.
struct PeerDeleter
{
    void operator()(RakPeerInterface* p) const { RakNetworkFactory::DestroyRakPeerInterface(p); }
};
using PeerPtr = std::unique_ptr<RakPeerInterface, PeerDeleter>;

// Port 0 asks the system for a free port, which PortText and AddressOf read back later. A
// maxIncoming of 0 makes a peer that can connect out but refuses those who try to reach it. The
// start is checked with EXPECT because ASSERT can't be used in a function that returns a value.
PeerPtr StartPeer(unsigned short maxConnections, unsigned short maxIncoming)
{
    PeerPtr peer(RakNetworkFactory::GetRakPeerInterface());
    SocketDescriptor socket(0, "127.0.0.1");
    EXPECT_TRUE(peer->Startup(maxConnections, 1, &socket, 1));
    peer->SetMaximumIncomingConnections(maxIncoming);
    return peer;
}

std::string PortText(RakPeerInterface& peer) { return "127.0.0.1:" + std::to_string(peer.GetInternalID().port); }

// The port is part of the address text, hence the 0 after it. True means that the attempt was
// started, not that it will succeed: a wrong password still gives true here and fails later by
// message.
bool Connect(RakPeerInterface& from, RakPeerInterface& to, const char* password = "", unsigned attempts = 12, unsigned interval = 500)
{
    return from.Connect(PortText(to).c_str(), 0, password, static_cast<int>(strlen(password)), 0, attempts, interval);
}

// Pumps every peer until `peer` hands over a packet whose first byte is
// `id`; earlier packets of `peer` go into `skipped` when given.
std::vector<uint8_t> WaitFor(RakPeerInterface& peer, uint8_t id, SystemAddress* sender = nullptr, RakNetGUID* guid = nullptr,
                             int seconds = 10)
{
    // Packets that arrive before the match are freed and lost, so the events of one peer must be
    // awaited in the order in which they come. Those behind the match stay queued for the next
    // call. No other peer is read here; its packets wait in its own queue.
    std::vector<uint8_t> found;
    bool ok = WaitUntil(
        [&] {
            while (Packet* p = peer.ReceiveIgnoreRPC())
            {
                bool match = p->length > 0 && p->data[0] == id;
                if (match)
                {
                    found.assign(p->data, p->data + p->length);
                    if (sender)
                        *sender = p->systemAddress;
                    if (guid)
                        *guid = p->guid;
                }
                peer.DeallocatePacket(p);
                if (match)
                    return true;
            }
            return false;
        },
        seconds);
    EXPECT_TRUE(ok) << "no message " << int(id);
    return found;
}

void ConnectPair(RakPeerInterface& client, RakPeerInterface& server)
{
    // Waits for both sides, since one can learn of the connection before the other. Taking both
    // packets also keeps them out of the reads that follow.
    ASSERT_TRUE(Connect(client, server));
    WaitFor(client, kMsgConnectionRequestAccepted);
    WaitFor(server, kMsgNewIncomingConnection);
}

SystemAddress AddressOf(RakPeerInterface& peer)
{
    SystemAddress a = peer.GetInternalID();
    return a;
}
} // namespace

TEST(RakNetPeer, ConnectsAndExchangesIdentifiersAndAddresses)
{
    PeerPtr server = StartPeer(4, 4);
    PeerPtr client = StartPeer(4, 0);
    EXPECT_EQ(client->GetLastPing(AddressOf(*server)), -1);
    ASSERT_TRUE(Connect(*client, *server));

    SystemAddress sender;
    RakNetGUID guid;
    WaitFor(*client, kMsgConnectionRequestAccepted, &sender, &guid);
    EXPECT_EQ(sender, AddressOf(*server));
    EXPECT_EQ(guid, server->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
    WaitFor(*server, kMsgNewIncomingConnection, &sender, &guid);
    EXPECT_EQ(sender, AddressOf(*client));
    EXPECT_EQ(guid, client->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
    EXPECT_NE(guid, server->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));

    EXPECT_TRUE(client->IsConnected(AddressOf(*server)));
    EXPECT_TRUE(server->IsConnected(AddressOf(*client)));
    EXPECT_EQ(server->NumberOfConnections(), 1);
    // The external id is a peer's own address as the other side sees it, so asking about the
    // server yields the client's address. Nothing translates addresses on loopback, hence it
    // equals the internal one.
    EXPECT_EQ(client->GetExternalID(AddressOf(*server)), AddressOf(*client));
    EXPECT_EQ(server->GetExternalID(AddressOf(*client)), AddressOf(*server));
    EXPECT_EQ(server->GetGuidFromSystemAddress(AddressOf(*client)).g, client->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS).g);
    EXPECT_GE(client->GetLastPing(AddressOf(*server)), 0);

    // Sending to an address that is not connected is refused at once.
    SystemAddress stranger = AddressOf(*server);
    stranger.port = static_cast<uint16_t>(stranger.port + 1);
    const char byte = 100;
    EXPECT_FALSE(client->Send(&byte, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, stranger, false));
    // The server is connected, so this send and the next are refused for their arguments: channel
    // 32 and a length of 0.
    EXPECT_FALSE(client->Send(&byte, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 32, AddressOf(*server), false));
    EXPECT_FALSE(client->Send(&byte, 0, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOf(*server), false));
}

TEST(RakNetPeer, RefusedConnectionsReportTheirReason)
{
    // Wrong password.
    {
        PeerPtr server = StartPeer(4, 4);
        server->SetIncomingPassword("secret", 6);
        PeerPtr client = StartPeer(4, 0);
        // Each attempt reuses the ENet peer of the refused one before it,
        // which the server's repeated refusal may still reach.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            ASSERT_TRUE(Connect(*client, *server, "wrong"));
            WaitFor(*client, kMsgInvalidPassword);
            // The true flag also counts attempts in progress, so false means that the refused one
            // has been dropped before the next begins.
            EXPECT_FALSE(client->IsConnected(AddressOf(*server), true));
        }
        ASSERT_TRUE(Connect(*client, *server, "secret"));
        WaitFor(*client, kMsgConnectionRequestAccepted);
    }
    // The maximum of incoming connections reached.
    {
        // There is room for 4 connections, but just 1 may be incoming, and first takes it.
        PeerPtr server = StartPeer(4, 1);
        PeerPtr first = StartPeer(2, 0);
        PeerPtr second = StartPeer(2, 0);
        ConnectPair(*first, *server);
        ASSERT_TRUE(Connect(*second, *server));
        WaitFor(*second, kMsgNoFreeIncomingConnections);
        EXPECT_EQ(server->NumberOfConnections(), 1);
    }
    // A client (no incoming connections) refuses every attempt made to it.
    {
        PeerPtr client = StartPeer(4, 0);
        PeerPtr other = StartPeer(4, 0);
        ASSERT_TRUE(Connect(*other, *client));
        WaitFor(*other, kMsgNoFreeIncomingConnections);
        EXPECT_EQ(client->NumberOfConnections(), 0);
    }
    // Already connected.
    {
        PeerPtr server = StartPeer(4, 4);
        PeerPtr client = StartPeer(4, 0);
        ConnectPair(*client, *server);
        // Connect accepts the call although the link is up; the objection comes as a message, and
        // the existing connection must survive it.
        ASSERT_TRUE(Connect(*client, *server));
        WaitFor(*client, kMsgAlreadyConnected);
        EXPECT_TRUE(client->IsConnected(AddressOf(*server)));
    }
}

TEST(RakNetPeer, ASilentPortFailsAfterTheAttempts)
{
    // A bound UDP socket that is never read holds the port, so the attempts get neither an answer
    // nor an error. A closed port could be reported as unreachable by the system, which would be a
    // different case.
    int silent = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);

    PeerPtr client = StartPeer(2, 0);
    // Three attempts 100 ms apart keep the wait short. sin_port is in network order and needs
    // ntohs, whereas SystemAddress takes s_addr unchanged.
    ASSERT_TRUE(client->Connect("127.0.0.1", ntohs(address.sin_port), "", 0, 0, 3, 100));
    // Nobody answers, so this can only be the pending attempt, which the true flag includes. After
    // the failure message the same question gives false.
    EXPECT_TRUE(client->IsConnected(SystemAddress{address.sin_addr.s_addr, ntohs(address.sin_port)}, true));
    SystemAddress sender;
    WaitFor(*client, kMsgConnectionAttemptFailed, &sender);
    EXPECT_EQ(sender.port, ntohs(address.sin_port));
    EXPECT_FALSE(client->IsConnected(sender, true));
    close(silent);

    // Both fail at once: the first text holds no valid address, and the second call names no port,
    // neither in the text nor as an argument.
    EXPECT_FALSE(client->Connect("not an address:1", 0, "", 0));
    EXPECT_FALSE(client->Connect("127.0.0.1", 0, "", 0));
}

TEST(RakNetPeer, DisconnectionIsNotifiedOrLost)
{
    PeerPtr server = StartPeer(4, 4);
    PeerPtr client = StartPeer(4, 0);
    ConnectPair(*client, *server);
    client->CloseConnection(AddressOf(*server), true);
    SystemAddress sender;
    WaitFor(*server, kMsgDisconnectionNotification, &sender);
    EXPECT_EQ(sender, AddressOf(*client));
    // Closing goes on in the background. With both flags set, pending and closing links count too,
    // so the wait ends when nothing is left and the later ConnectPair on these two peers starts
    // from a new connection.
    EXPECT_TRUE(WaitUntil([&] { return !client->IsConnected(AddressOf(*server), true, true); }));

    // Killed without notice: the other side times out.
    PeerPtr victim = StartPeer(4, 4);
    ASSERT_TRUE(Connect(*client, *victim, "", 3, 100));
    WaitFor(*client, kMsgConnectionRequestAccepted);
    // Shutdown(0) gives no notice, so the client finds out from missing answers. That takes longer
    // than a message, hence the 30 seconds below.
    victim->Shutdown(0);
    WaitFor(*client, kMsgConnectionLost, &sender, nullptr, 30);
    EXPECT_FALSE(client->IsConnected(sender, true, true));

    // A shutdown that blocks tells the other side.
    ConnectPair(*client, *server);
    server->Shutdown(500);
    EXPECT_FALSE(server->IsActive());
    WaitFor(*client, kMsgDisconnectionNotification);
}

// A blocking shutdown sends what was queued before it, in order, and then
// the notice: one message, and more than the kit hands ENet at once. The
// block ends once the peer has gone, not when the time is up, so a long one
// costs nothing where the machine is quick and holds where it is busy.
TEST(RakNetPeer, ABlockingShutdownDeliversQueuedReliableSendsBeforeItsNotice)
{
    struct Case
    {
        uint32_t messages;
        unsigned blockMs;
    };
    for (const Case c : {Case{1, 60000}, Case{3000, 60000}})
    {
        SCOPED_TRACE(c.messages);
        PeerPtr server = StartPeer(4, 4);
        PeerPtr client = StartPeer(4, 0);
        ConnectPair(*client, *server);
        for (uint32_t i = 0; i < c.messages; ++i)
        {
            BitStream s;
            s.Write<uint8_t>(200);
            s.Write<uint32_t>(i);
            ASSERT_TRUE(client->Send(&s, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOf(*server), false));
        }
        // The test doesn't read the server's queue until this returns, so the server has to take
        // in the messages in the background while this thread blocks.
        client->Shutdown(c.blockMs);
        EXPECT_FALSE(client->IsActive());
        uint32_t received = 0;
        bool inOrder = true, noticeAfterAll = false;
        ASSERT_TRUE(WaitUntil([&] {
            bool notice = false;
            while (Packet* p = server->Receive())
            {
                if (p->length == 5 && p->data[0] == 200)
                {
                    BitStream in(p->data + 1, 4, false);
                    uint32_t value = 0;
                    in.Read(value);
                    inOrder = inOrder && value == received;
                    ++received;
                }
                else if (p->length > 0 && p->data[0] == kMsgDisconnectionNotification)
                {
                    // Judged at the moment the notice is seen: with 3000 messages sent, a notice
                    // after 2999 leaves it false. A message behind the notice would go uncounted,
                    // as the wait ends here.
                    noticeAfterAll = received == c.messages;
                    notice = true;
                }
                server->DeallocatePacket(p);
                if (notice)
                    return true;
            }
            return false;
        }));
        EXPECT_TRUE(noticeAfterAll);
        EXPECT_EQ(received, c.messages);
        EXPECT_TRUE(inOrder);
    }
}

TEST(RakNetPeer, ReliableOrderedChannelsKeepTheirOwnOrder)
{
    PeerPtr server = StartPeer(4, 4);
    PeerPtr client = StartPeer(4, 0);
    ConnectPair(*client, *server);
    constexpr uint32_t kCount = 10000;
    for (uint32_t i = 0; i < kCount; ++i)
    {
        for (char channel : {1, 2})
        {
            BitStream s;
            s.Write<uint8_t>(200);
            s.Write<uint8_t>(static_cast<uint8_t>(channel));
            // Channel 1 counts up from 0 and channel 2 counts down from 9999, so the two sequences
            // can't be mistaken for each other.
            s.Write<uint32_t>(channel == 1 ? i : kCount - 1 - i);
            ASSERT_TRUE(client->Send(&s, HIGH_PRIORITY, RELIABLE_ORDERED, channel, AddressOf(*server), false));
        }
    }
    uint32_t received[3] = {0, 0, 0};
    bool inOrder = true;
    ASSERT_TRUE(WaitUntil(
        [&] {
            while (Packet* p = server->Receive())
            {
                if (p->length == 6 && p->data[0] == 200)
                {
                    BitStream in(p->data + 1, 5, false);
                    uint8_t channel = 0;
                    uint32_t value = 0;
                    in.Read(channel);
                    in.Read(value);
                    // The counters tell which value is due: the first on channel 2 must be 9999 -
                    // 0, the next 9999 - 1. A channel number above 2 is counted in received[0], so
                    // the wait still ends, and inOrder keeps the error.
                    uint32_t expected = channel == 1 ? received[1] : kCount - 1 - received[2];
                    inOrder = inOrder && channel >= 1 && channel <= 2 && value == expected;
                    ++received[channel <= 2 ? channel : 0];
                }
                server->DeallocatePacket(p);
            }
            return received[1] + received[2] + received[0] >= 2 * kCount;
        },
        60));
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received[1], kCount);
    EXPECT_EQ(received[2], kCount);
}

TEST(RakNetPeer, UnreliableSequencedNeverDeliversAnOlderMessage)
{
    PeerPtr server = StartPeer(4, 4);
    PeerPtr client = StartPeer(4, 0);
    ConnectPair(*client, *server);
    constexpr uint32_t kCount = 2000;
    for (uint32_t i = 1; i <= kCount; ++i)
    {
        BitStream s;
        s.Write<uint8_t>(201);
        s.Write<uint32_t>(i);
        ASSERT_TRUE(client->Send(&s, HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 3, AddressOf(*server), false));
    }
    // A reliable marker after them on the same channel order tells when to stop looking.
    const char marker = static_cast<char>(202);
    ASSERT_TRUE(client->Send(&marker, 1, LOW_PRIORITY, RELIABLE_ORDERED, 3, AddressOf(*server), false));
    uint32_t last = 0;
    bool increasing = true;
    bool done = false;
    ASSERT_TRUE(WaitUntil([&] {
        while (Packet* p = server->Receive())
        {
            if (p->length == 5 && p->data[0] == 201)
            {
                uint32_t v = (uint32_t(p->data[1]) << 24) | (uint32_t(p->data[2]) << 16) | (uint32_t(p->data[3]) << 8) | p->data[4];
                // Gaps are allowed, repeats and steps back are not: 1, 4, 9 passes and 1, 4, 3
                // fails. Sending starts at 1 so that the first arrival is above the initial 0.
                increasing = increasing && v > last && v <= kCount;
                last = v;
            }
            // The marker doesn't end the inner loop, so sequenced messages already queued behind
            // it are checked as well.
            done = done || (p->length == 1 && p->data[0] == 202);
            server->DeallocatePacket(p);
        }
        return done;
    }));
    EXPECT_TRUE(increasing);
}

namespace
{
struct RPCRecord
{
    int calls = 0;
    std::string name;
    std::vector<uint8_t> payload;
    uint32_t bits = 0;
    RakNetTime remoteTime = 0;
    SystemAddress sender;
};
// The callback is a plain function that can't capture anything, so it reports through this global.
// The test resets it first, as the call count would otherwise carry over when tests are repeated.
RPCRecord g_RPC;

void RecordRPC(RPCParameters* p)
{
    ++g_RPC.calls;
    g_RPC.name = p->functionName;
    g_RPC.bits = p->numberOfBitsOfData;
    // Bits round up to whole bytes: 17 bits take (17 + 7) / 8 = 3. The bytes are copied so that
    // the test can look at them after the call has ended.
    g_RPC.payload.assign(p->input, p->input + (p->numberOfBitsOfData + 7) / 8);
    g_RPC.remoteTime = p->remoteTimestamp;
    g_RPC.sender = p->sender;
}
} // namespace

TEST(RakNetPeer, RPCsByNameCarryTheirTimestampOntoTheReceiversClock)
{
    g_RPC = RPCRecord();
    PeerPtr server = StartPeer(4, 4);
    PeerPtr client = StartPeer(4, 0);
    ConnectPair(*client, *server);
    server->RegisterAsRemoteProcedureCall("__RPCTest", &RecordRPC);

    BitStream args;
    // 1 followed by 10101011 11001101 regroups as 11010101 11100110 1, which gives the payload D5
    // E6 80 with 17 bits in use.
    args.Write1();
    args.Write<uint16_t>(0xABCD);
    RakNetTime sent = GetTime();
    ASSERT_TRUE(client->RPC("__RPCTest", &args, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOf(*server), false, &sent));
    ASSERT_TRUE(WaitUntil([&] {
        // Receive() runs the registered function as it goes through the queue, so the loop watches
        // the call count and not the returned packet.
        if (Packet* p = server->Receive())
            server->DeallocatePacket(p);
        return g_RPC.calls > 0;
    }));
    RakNetTime received = GetTime();
    EXPECT_EQ(g_RPC.calls, 1);
    EXPECT_EQ(g_RPC.name, "__RPCTest");
    EXPECT_EQ(g_RPC.bits, 17u);
    EXPECT_EQ(g_RPC.payload, (std::vector<uint8_t>{0xD5, 0xE6, 0x80}));
    EXPECT_EQ(g_RPC.sender, AddressOf(*client));
    // Both peers share one clock here, so the converted time lies between
    // the send and the arrival, give or take the round trip's estimate.
    int rtt = server->GetLastPing(AddressOf(*client));
    // With a round trip of 4, a call sent at 1000 and received at 1010 may show 996 to 1014. The
    // round trip is added on the left so that nothing has to be subtracted from a time.
    EXPECT_GE(g_RPC.remoteTime + static_cast<RakNetTime>(rtt), sent);
    EXPECT_LE(g_RPC.remoteTime, received + static_cast<RakNetTime>(rtt));

    // An unknown name: handed over, an error text, nothing called.
    ASSERT_TRUE(client->RPC("__Unknown", &args, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOf(*server), false, nullptr));
    // The message starts with kMsgRPC because no timestamp was passed; with one, kMsgTimestamp
    // would come first. WaitFor returns it raw, so the test hands it to HandleRPCPacket itself,
    // which answers a failure with a text.
    std::vector<uint8_t> message = WaitFor(*server, kMsgRPC);
    const char* error = server->HandleRPCPacket(message.data(), static_cast<int>(message.size()), AddressOf(*client));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Unknown RPC __Unknown");
    EXPECT_EQ(g_RPC.calls, 1);
    EXPECT_STREQ(server->HandleRPCPacket(message.data(), 3, AddressOf(*client)), "Malformed RPC message");
}

TEST(RakNetPeer, RelayedRPCsCarryThePrefixAndDestination)
{
    PeerPtr proxy = StartPeer(4, 4);
    PeerPtr client = StartPeer(4, 0);
    ConnectPair(*client, *proxy);
    SystemAddress destination;
    ASSERT_TRUE(destination.FromDottedText("10.1.2.3:4567"));
    BitStream args;
    args.Write<uint8_t>(0x42);
    RakNetTime time = 1234;
    for (uint8_t relay : {uint8_t{kMsgRelayToClient}, uint8_t{kMsgRelayToServer}})
    {
        ASSERT_TRUE(client->RPC("Hop", &args, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOf(*proxy), false, &time, relay, destination));
        std::vector<uint8_t> bytes = WaitFor(*proxy, relay);
        RPCMessage m;
        ASSERT_TRUE(ReadRPC(bytes.data(), bytes.size(), m));
        EXPECT_EQ(m.relay, relay);
        if (relay == kMsgRelayToClient)
        {
            EXPECT_EQ(m.relayDestination, destination);
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 7),
                      (std::vector<uint8_t>{0xF5, 0xFE, 0xFD, 0xFC, 0x11, 0xD7}));
            EXPECT_EQ(bytes[7], kMsgTimestamp);
        }
        else
            EXPECT_EQ(bytes[1], kMsgTimestamp);
        EXPECT_TRUE(m.hasTimestamp);
        EXPECT_EQ(m.timestamp, 1234u) << "a relayed message keeps the sender's time";
        EXPECT_EQ(m.name, "Hop");
        EXPECT_EQ(m.bitCount, 8u);
        // Hop isn't registered on the proxy, and handling the relayed bytes there must return an
        // error.
        EXPECT_NE(proxy->HandleRPCPacket(bytes.data(), static_cast<int>(bytes.size()), AddressOf(*client)), nullptr);
    }
    EXPECT_FALSE(client->RPC("Hop", &args, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOf(*proxy), false, nullptr, 99, destination));
}

TEST(RakNetPeer, UnconnectedPingIsAnsweredWithAPong)
{
    PeerPtr server = StartPeer(4, 4);
    PeerPtr pinger = StartPeer(1, 0);
    RakNetTime before = GetTime();
    ASSERT_TRUE(pinger->Ping("127.0.0.1", AddressOf(*server).port, false));
    SystemAddress sender;
    RakNetGUID guid;
    std::vector<uint8_t> pong = WaitFor(*pinger, kMsgPong, &sender, &guid);
    // One id byte and an 8-byte time. Both peers read the same clock, so that time can't lie
    // before the ping.
    ASSERT_EQ(pong.size(), 9u);
    BitStream in(pong.data() + 1, 8, false);
    RakNetTime time = 0;
    in.Read(time);
    EXPECT_GE(time, before);
    EXPECT_EQ(sender, AddressOf(*server));
    EXPECT_EQ(guid, server->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));

    // A peer taking no connections stays silent to "only when accepting"
    // pings but answers the others; the connect that follows still works.
    ASSERT_TRUE(server->Ping("127.0.0.1", AddressOf(*pinger).port, true));
    ASSERT_TRUE(server->Ping("127.0.0.1", AddressOf(*pinger).port, false));
    WaitFor(*server, kMsgPong);
    // Two pings went out and one pong has been taken; another one here would mean that both were
    // answered.
    EXPECT_EQ(server->ReceiveIgnoreRPC(), nullptr);
    ConnectPair(*pinger, *server);
}
} // namespace RakNet
