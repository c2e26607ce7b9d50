// The web-socket host against the raw test client, with the network thread
// running and the transport clock in the test's hand.
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornManager.h"
#include "Runtime/Network/Qorn/QornWebSocketHost.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/QornPeers/QornPeers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qorn
{
namespace websocket_tests
{
using qorn_test::Bytes;
using qorn_test::ManualClock;
using qorn_test::WebSocketClient;

// One result of a Receive or Poll call, with the payload copied out of the caller's stack buffer
// so that it outlives the next read. Poll reports no host, so events filled from it keep host at
// 0.
struct Event
{
    TransportEventType type;
    int host;
    uint16_t session;
    uint8_t channel;
    uint8_t error;
    // The payload without its channel byte; empty for anything but EventData.
    Bytes data;
};

// Events pile up in one vector for the whole test and are not cleared by a second Start. The
// checks therefore compare counts, or look at the last event of a kind, instead of expecting a
// fresh list.
class QornWebSocket : public ::testing::Test
{
protected:
    void SetUp() override { Start(0); }
    void TearDown() override { TransportManager::Shutdown(); }

    // Replaces the running manager by one with the given limits. A failing ASSERT in here leaves
    // this function, not the test that called it. With withHost false the manager has no
    // web-socket host and port keeps its earlier value.
    void Start(uint8_t reactor, uint16_t sessions = 8, uint16_t sentPool = 64, bool withHost = true)
    {
        // SetUp has already started a manager by the time a test calls Start again, so the old one
        // goes first.
        TransportManager::Shutdown();
        GlobalConfig global;
        global.ReactorModel = reactor;
        TransportManager::Init(global);
        manager = TransportManager::Get();
        ASSERT_NE(manager, nullptr);
        ConnectionConfig config;
        // The tests expect messages on channels such as 120 and 9 although a single channel is
        // configured: the channel byte of a frame is handed on as it came.
        config.AddChannel(QosReliable);
        HostTopology topology(config, sessions);
        topology.SentMessagePoolSize = sentPool;
        if (!withHost)
            return;
        // Port 0 lets the system choose a free port, which is why the real one is read back from
        // the host before a client can connect.
        ASSERT_EQ(manager->AddWebSocketHost(&topology, 0, "127.0.0.1"), kWebSocketHostId);
        port = static_cast<uint16_t>(manager->WebSocketHostForTesting()->Port());
        ASSERT_GT(port, 0);
    }
    // Empties the host's queue into events. A message larger than the buffer is not taken off the
    // queue, so payloads read through this fixture have to fit into 4096 bytes.
    void Collect()
    {
        for (;;)
        {
            Event event{};
            uint8_t buffer[4096];
            uint32_t received = 0;
            event.type = manager->Receive(event.host, event.session, event.channel, buffer, sizeof(buffer), received, event.error);
            if (event.type == EventNothing)
                return;
            // The received count means something for data alone, so other events get an empty
            // payload whatever it holds.
            event.data.assign(buffer, buffer + (event.type == EventData ? received : 0));
            events.push_back(std::move(event));
        }
    }
    // Collects events until done holds; a generous deadline, no timing.
    bool WaitFor(const std::function<bool()>& done)
    {
        // This is real time, apart from the transport clock: waiting here does not bring a ping or
        // a timeout nearer.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // Collecting comes before the check, so done sees what has arrived up to now and may
            // read events without collecting itself.
            Collect();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Counts over the whole test so far. A caller that waits for one more event has to take the
    // count beforehand.
    size_t Count(TransportEventType type) const
    {
        size_t n = 0;
        for (const Event& event : events)
            n += event.type == type;
        return n;
    }
    // The pointer goes into events, so the next Collect that appends may leave it dangling. It is
    // null when no such event has come.
    const Event* Last(TransportEventType type) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->type == type)
                return &*it;
        return nullptr;
    }
    // A connected client and its session id.
    uint16_t Join(WebSocketClient& client)
    {
        // Taken before connecting, so that the connects of earlier clients do not satisfy the wait
        // below.
        const size_t before = Count(EventConnect);
        EXPECT_TRUE(client.Connect(port));
        EXPECT_TRUE(WaitFor([&] { return Count(EventConnect) > before; }));
        const Event* connect = Last(EventConnect);
        // The EXPECT above does not stop the function, so the null case is handled here. 0 can
        // stand for failure because the ids handed out start at 1.
        if (connect == nullptr)
            return 0;
        EXPECT_EQ(connect->host, kWebSocketHostId);
        return connect->session;
    }

    // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it
    // covers the manager's whole life.
    ManualClock clock;
    TransportManager* manager = nullptr;
    uint16_t port = 0;
    std::vector<Event> events;
};

TEST_F(QornWebSocket, FramesBothWaysWithTheChannelFirstAndFragmentsAssembled)
{
    WebSocketClient client;
    const uint16_t session = Join(client);
    ASSERT_NE(session, 0);

    // Opcode 0x2 is a binary frame. Its first byte, 120, comes out as the channel and the other
    // two as the data.
    client.SendFrame(0x2, Bytes{120, 'h', 'i'});
    ASSERT_TRUE(WaitFor([&] { return Count(EventData) == 1; }));
    EXPECT_EQ(Last(EventData)->channel, 120);
    EXPECT_EQ(Last(EventData)->data, (Bytes{'h', 'i'}));
    EXPECT_EQ(Last(EventData)->session, session);

    // An empty frame is dropped; a channel byte alone is an empty message.
    client.SendFrame(0x2, Bytes{});
    client.SendFrame(0x2, Bytes{9});
    // Three fragments make one message.
    client.SendFrame(0x2, Bytes{5, 'a'}, false);
    // Opcode 0x0 continues the message, and the last argument marks the end. The channel byte
    // stands in the first fragment alone; a later fragment is all payload.
    client.SendFrame(0x0, Bytes{'b'}, false);
    client.SendFrame(0x0, Bytes{'c'}, true);
    ASSERT_TRUE(WaitFor([&] { return Count(EventData) == 3; }));
    // The count went from 1 to 3 for the empty frame, the lone channel byte and the fragmented
    // message, so the empty frame gave no event. The second last event must then be the one on
    // channel 9.
    EXPECT_EQ(events[events.size() - 2].channel, 9);
    EXPECT_TRUE(events[events.size() - 2].data.empty());
    EXPECT_EQ(Last(EventData)->channel, 5);
    EXPECT_EQ(Last(EventData)->data, (Bytes{'a', 'b', 'c'}));

    uint8_t error = 0;
    const Bytes payload{'a', 'b', 'c'};
    // The channel is passed beside the payload and the host puts it in front: three bytes sent
    // arrive at the client as four.
    ASSERT_TRUE(manager->Send(kWebSocketHostId, session, 7, payload.data(), 3, error));
    WebSocketClient::Frame frame;
    ASSERT_TRUE(client.ReadFrame(frame));
    EXPECT_EQ(frame.opcode, 0x2);
    EXPECT_EQ(frame.payload, (Bytes{7, 'a', 'b', 'c'}));

    // Disconnect from the host: the client is closed, the host reports it.
    ASSERT_TRUE(manager->Disconnect(kWebSocketHostId, session, error));
    EXPECT_TRUE(client.WaitClosed());
    ASSERT_TRUE(WaitFor([&] { return Count(EventDisconnect) == 1; }));
    EXPECT_EQ(Last(EventDisconnect)->error, ErrOk);
    error = 0;
    // The session ended with the event read above, so its id is now refused just like 999, which
    // lies beyond the 8 sessions of the topology. The error is cleared before each call so that an
    // old value cannot pass for a new one.
    EXPECT_FALSE(manager->Disconnect(kWebSocketHostId, session, error));
    EXPECT_EQ(error, ErrBadOperation);
    error = 0;
    EXPECT_FALSE(manager->Disconnect(kWebSocketHostId, 999, error));
    EXPECT_EQ(error, ErrBadOperation);
}

// Masked binary frames in one byte stream, as a client writes a burst.
Bytes MaskedFrames(const std::vector<Bytes>& frames)
{
    // Frames from a client have to be masked. Each payload byte is XORed with mask[i % 4], counted
    // afresh from every frame's start.
    const uint8_t mask[4] = {0x3C, 0xA5, 0x0F, 0x96};
    Bytes stream;
    for (const Bytes& frame : frames)
    {
        // The final bit together with opcode 0x2: each frame is a complete binary message.
        stream.push_back(0x82);
        if (frame.size() < 126)
            stream.push_back(static_cast<uint8_t>(0x80 | frame.size()));
        else
        {
            // From 126 bytes on, the length byte holds 126 and the length follows in two bytes,
            // high byte first. 300 bytes give 0xFE, 0x01, 0x2C. The eight-byte form is not
            // written, so frames must stay below 65536 bytes.
            stream.push_back(0x80 | 126);
            stream.push_back(static_cast<uint8_t>(frame.size() >> 8));
            stream.push_back(static_cast<uint8_t>(frame.size()));
        }
        stream.insert(stream.end(), mask, mask + 4);
        for (size_t i = 0; i < frame.size(); ++i)
            stream.push_back(frame[i] ^ mask[i % 4]);
    }
    return stream;
}

// The library reads many frames at once and the records reach the main
// thread in groups: a burst of many reads' worth, its frames of changing
// sizes lying across the reads' ends, arrives whole and in order.
TEST_F(QornWebSocket, ABurstOfManyReadsArrivesWholeAndInOrder)
{
    constexpr size_t kFrames = 3000;
    // The manager is built by hand because Start has no parameter for the two receive limits. Both
    // need room for the whole burst, or frames would be refused before the reader gets to them.
    TransportManager::Shutdown();
    GlobalConfig global;
    global.ReactorMaximumReceivedMessages = kFrames + 100; // the whole burst may wait unread
    TransportManager::Init(global);
    manager = TransportManager::Get();
    ASSERT_NE(manager, nullptr);
    ConnectionConfig config;
    HostTopology topology(config, 4);
    topology.ReceivedMessagePoolSize = kFrames + 100;
    ASSERT_EQ(manager->AddWebSocketHost(&topology, 0, "127.0.0.1"), kWebSocketHostId);
    port = static_cast<uint16_t>(manager->WebSocketHostForTesting()->Port());
    WebSocketClient client;
    const uint16_t session = Join(client);
    ASSERT_NE(session, 0);

    std::vector<Bytes> frames(kFrames);
    size_t bytes = 0;
    for (size_t n = 0; n < kFrames; ++n)
    {
        // Sizes go 1, 38, 75 and so on. As 37 and 400 share no factor, every run of 400 frames
        // takes each size from 1 to 400 once, and both header forms occur.
        frames[n].resize(1 + (n * 37) % 400);
        frames[n][0] = static_cast<uint8_t>(n % 200);
        // The bytes depend on the frame and on the position, so exchanged frames and shifted
        // contents both show up.
        for (size_t i = 1; i < frames[n].size(); ++i)
            frames[n][i] = static_cast<uint8_t>(n + i * 7);
        bytes += frames[n].size();
    }
    // Guards the test itself: if the sizes were changed so that the burst shrank, it would no
    // longer span many reads.
    ASSERT_GT(bytes, 8u * 65536u);
    const size_t before = events.size();
    client.SendRaw(MaskedFrames(frames));
    ASSERT_TRUE(WaitFor([&] { return Count(EventData) == kFrames; }));
    // Nothing but data may have come after the connect, which also makes events[before + n] the
    // n-th frame.
    ASSERT_EQ(events.size(), before + kFrames);
    int wrong = 0;
    for (size_t n = 0; n < kFrames; ++n)
    {
        const Event& event = events[before + n];
        const Bytes payload(frames[n].begin() + 1, frames[n].end());
        // Mismatches are added up and checked once, so a single lost frame does not print
        // thousands of failures.
        wrong += event.type != EventData || event.session != session || event.channel != frames[n][0] || event.data != payload;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(QornWebSocket, KeepAlivePingsAndASilentClientClosedAfterTheTimeout)
{
    WebSocketClient client;
    const uint16_t session = Join(client);
    ASSERT_NE(session, 0);
    // PingTimeout 500: a ping after the next slots pass; the answer keeps it.
    WebSocketClient::Frame frame;
    // Five steps of 300 move the transport clock by 1500, well past PingTimeout but short of
    // DisconnectTimeout. The read in each step gives the network thread real time to act on the
    // new clock value.
    for (int i = 0; i < 5; ++i)
    {
        ManualClock::Advance(300);
        client.ReadFrame(frame, 200);
    }
    // An ASSERT, because the next line reads the first element.
    ASSERT_FALSE(client.pings.empty());
    EXPECT_EQ(client.pings[0], (Bytes{'p', 'i', 'n', 'g', 0}));
    EXPECT_FALSE(client.Closed());
    // A disconnect still waiting in the queue would otherwise escape the count.
    Collect();
    EXPECT_EQ(Count(EventDisconnect), 0u);

    // Silent from now on: closed once DisconnectTimeout (2000) has passed.
    client.answerPings = false;
    // Up to 40 steps of 200 make 8000, four times the timeout, so a late close is still met; the
    // loop stops as soon as the client sees it.
    for (int i = 0; i < 40 && !client.Closed(); ++i)
    {
        ManualClock::Advance(200);
        client.ReadFrame(frame, 100);
    }
    EXPECT_TRUE(client.WaitClosed());
    ASSERT_TRUE(WaitFor([&] { return Count(EventDisconnect) == 1; }));
    EXPECT_EQ(Last(EventDisconnect)->session, session);
}

TEST_F(QornWebSocket, OversizedFramesCloseTheirSessionOnly)
{
    WebSocketClient other;
    // Joined before the others and left open through all rows, to show at the end that their
    // closing did not touch it.
    const uint16_t kept = Join(other);
    // The limit counts the payload without the channel byte. A frame may thus be limit + 1 bytes
    // long, and limit + 2 is the first size too large.
    const uint32_t limit = manager->WebSocketHostForTesting()->FrameLimit();
    struct Row
    {
        const char* name;
        std::function<void(WebSocketClient&)> send;
    };
    const std::vector<Row> rows = {
        {"one byte over the block", [&](WebSocketClient& c) { c.SendFrame(0x2, Bytes(limit + 2, 1)); }},
        {"fragments adding up past it",
         [&](WebSocketClient& c) {
             // Either fragment would fit by itself; together they make limit + 8 bytes, so the
             // host has to add up the sizes across fragments.
             c.SendFrame(0x2, Bytes(limit, 1), false);
             c.SendFrame(0x0, Bytes(8, 2), true);
         }},
        {"a header announcing 2^62 bytes",
         [&](WebSocketClient& c) {
             // 0xFF is the mask bit with length code 127, so eight length bytes follow: 0x40 and
             // seven zeros, which is 2^62. Then come the mask and four payload bytes. The rest is
             // not sent, so the close must come from the announced length.
             c.SendRaw(Bytes{0x82, 0xFF, 0x40, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 9, 9, 9, 9});
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        WebSocketClient client;
        ASSERT_NE(Join(client), 0);
        const size_t disconnects = Count(EventDisconnect);
        row.send(client);
        EXPECT_TRUE(client.WaitClosed());
        // 1009 is the web-socket close code for a message too big to process.
        EXPECT_EQ(client.closeCode, 1009);
        // Waiting for this row's own disconnect keeps it from being counted in the next row.
        ASSERT_TRUE(WaitFor([&] { return Count(EventDisconnect) == disconnects + 1; }));
    }
    // The largest frame that fits still arrives, on the session left open.
    other.SendFrame(0x2, Bytes(limit + 1, 3));
    ASSERT_TRUE(WaitFor([&] { return Count(EventData) == 1; }));
    EXPECT_EQ(Last(EventData)->session, kept);
    EXPECT_EQ(Last(EventData)->data.size(), limit);
}

TEST_F(QornWebSocket, AnotherSubprotocolIsRefused)
{
    WebSocketClient client;
    EXPECT_FALSE(client.Connect(port, "chat"));
    Collect();
    EXPECT_EQ(Count(EventConnect), 0u);
}

TEST_F(QornWebSocket, SessionsBeyondTheLimitCloseAndIdsComeBack)
{
    // A topology of 4 sessions gives the ids 1 to 3, as 0 is not handed out, so the fourth client
    // is already one too many.
    Start(0, 4);
    std::vector<std::unique_ptr<WebSocketClient>> clients;
    std::vector<uint16_t> ids;
    for (int i = 0; i < 3; ++i)
    {
        clients.push_back(std::make_unique<WebSocketClient>());
        ids.push_back(Join(*clients.back()));
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3}));
    WebSocketClient fourth;
    // The result of Connect is left unchecked; what counts is that the connection ends closed and
    // that no connect event is reported for it.
    fourth.Connect(port);
    EXPECT_TRUE(fourth.WaitClosed());
    Collect();
    EXPECT_EQ(Count(EventConnect), 3u);

    // A client that leaves gives its id back to the next one.
    clients[1]->Close();
    // The disconnect has to be read before the next client joins, since the id is taken again only
    // after that.
    ASSERT_TRUE(WaitFor([&] { return Count(EventDisconnect) == 1; }));
    EXPECT_EQ(Last(EventDisconnect)->session, 2);
    WebSocketClient next;
    EXPECT_EQ(Join(next), 2);
}

TEST_F(QornWebSocket, CreationAndHostIdRules)
{
    ConnectionConfig config;
    HostTopology topology(config, 4);
    {
        // The capture sits in its own scope so that its list holds the lines of these three calls
        // and nothing from later ones.
        LogCapture log;
        EXPECT_EQ(manager->AddWebSocketHost(&topology, 0, "127.0.0.1"), -1);
        // A host exists here as well, yet the expected line is the one about the topology: the
        // null check comes before the check for an existing host.
        EXPECT_EQ(manager->AddWebSocketHost(nullptr, 0, "127.0.0.1"), -1);
        EXPECT_FALSE(manager->RemoveHost(kWebSocketHostId));
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"web socket server has been already existed", "topology is not defined",
                                            "Added web socket host cannot be dynamically removed"}));
    }
    uint8_t error = 0;
    EXPECT_EQ(manager->Connect(kWebSocketHostId, "127.0.0.1", 1000, 0, error), 0);
    EXPECT_EQ(error, ErrBadHost);

    // A port already taken: the library cannot start.
    Start(2, 8, 64, false);
    // A plain listening socket that occupies a port for the length of the attempt.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    // The bind was made with port 0, so the port the system chose must be fetched back into
    // address before it can be given to the host.
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    {
        LogCapture log;
        ConsoleCapture console;
        // The manager was started without a host, so this refusal can come from the taken port and
        // not from the rule of one host. Two lines are expected, one for the library and one for
        // the server.
        EXPECT_EQ(manager->AddWebSocketHost(&topology, ntohs(address.sin_port), "127.0.0.1"), -1);
        console.Finish();
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"libwebsocket init failed", "Cannot initialize web socket server"}));
    }
    close(holder);
    EXPECT_EQ(manager->WebSocketHostForTesting(), nullptr);
}

TEST_F(QornWebSocket, ASmallBufferKeepsTheRecordAndAFullQueueRefusesSends)
{
    WebSocketClient client;
    const uint16_t session = Join(client);
    client.SendFrame(0x2, Bytes{4, 1, 2, 3, 4, 5});
    uint8_t small[2];
    uint8_t buffer[16];
    uint32_t received = 0;
    uint16_t id = 0;
    uint8_t channel = 0, error = 0;
    int host = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The network thread delivers at its own pace, so empty reads repeat until the two-byte buffer
    // meets the message of five bytes and sets the error.
    while (error == ErrOk && std::chrono::steady_clock::now() < deadline)
        manager->Receive(host, id, channel, small, sizeof(small), received, error);
    EXPECT_EQ(error, ErrMessageTooLong);
    // The refused read still reports the size needed, and the next read with a larger buffer gets
    // the same record whole.
    EXPECT_EQ(received, 5u);
    error = 0;
    EXPECT_EQ(manager->Receive(host, id, channel, buffer, sizeof(buffer), received, error), EventData);
    EXPECT_EQ(Bytes(buffer, buffer + received), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(id, session);

    // Without the thread the queue is not drained: the pool's budget runs out.
    Start(2, 8, 2);
    const Bytes payload{1};
    error = 0;
    // No client has joined this new manager, yet the first two sends are accepted: they fill the
    // pool of two records, and the third finds none left.
    EXPECT_TRUE(manager->Send(kWebSocketHostId, 1, 0, payload.data(), 1, error));
    EXPECT_TRUE(manager->Send(kWebSocketHostId, 1, 0, payload.data(), 1, error));
    EXPECT_FALSE(manager->Send(kWebSocketHostId, 1, 0, payload.data(), 1, error));
    EXPECT_EQ(error, ErrNoResources);
}
// A whole frame handed on at once and the same frame fed in pieces (as
// continuation frames, or as one frame read in parts with the rest still
// announced) give the same events: empty frames dropped, frames past the
// block closing the session, the others delivered with their channel.
TEST(QornWebSocketFrames, WholeAndPiecewiseFramesGiveTheSameEvents)
{
    // A host fed directly through FeedFragment, with no manager or network thread. The bus is
    // declared before the host, so it exists when Create receives it and is destroyed after the
    // host.
    struct Fed
    {
        MessageBus buffers{"ReceivedMessagesBus", 512, 64};
        std::unique_ptr<WebSocketHost> host;
        Fed()
        {
            ConnectionConfig config;
            HostTopology topology(config, 4);
            topology.ReceivedMessagePoolSize = 16;
            host = WebSocketHost::Create(topology, 0, "127.0.0.1", buffers);
        }
        // The events the host gives for what was fed since the last call.
        std::vector<Event> Drain()
        {
            std::vector<Event> out;
            for (;;)
            {
                Event event{};
                uint8_t buffer[1024];
                uint32_t received = 0;
                event.type = host->Poll(event.session, event.channel, buffer, sizeof(buffer), received, event.error);
                if (event.type == EventNothing)
                    return out;
                event.data.assign(buffer, buffer + (event.type == EventData ? received : 0));
                out.push_back(std::move(event));
            }
        }
    };
    // How a frame is cut: not at all, into fragments of one message, or into partial reads of one
    // frame.
    enum class Split
    {
        Whole,
        Continuations,
        Reads,
    };
    Fed whole, continuations, reads;
    ASSERT_NE(whole.host, nullptr);
    ASSERT_NE(continuations.host, nullptr);
    ASSERT_NE(reads.host, nullptr);
    const uint32_t limit = whole.host->FrameLimit();
    ASSERT_GT(limit, 8u);
    const auto feed = [](Fed& fed, Split split, uint16_t session, const Bytes& frame, std::mt19937& random) {
        if (split == Split::Whole)
            return fed.host->FeedFragment(session, frame.data(), frame.size(), true, true, 0);
        size_t at = 0;
        // A do loop, so that an empty frame is still fed once.
        do
        {
            // A piece has 0 to 39 bytes, so empty pieces occur in the middle too. A frame of 50
            // might go as 30, 0 and 20: as reads they announce 20, 20 and 0 bytes to come, while
            // as continuations the third alone is marked last.
            const size_t piece = std::min(frame.size() - at, size_t(random() % 40));
            const bool last = at + piece == frame.size();
            const bool ok = split == Split::Continuations
                                ? fed.host->FeedFragment(session, frame.data() + at, piece, at == 0, last, 0)
                                : fed.host->FeedFragment(session, frame.data() + at, piece, true, true, frame.size() - at - piece);
            if (!ok)
                return false; // the session is gone: the rest is never read
            at += piece;
        } while (at < frame.size());
        return true;
    };

    // A fixed seed repeats the same frames on every run, so the round shown in a failure can be
    // reached again.
    std::mt19937 random(20270101);
    size_t delivered = 0, closed = 0, dropped = 0;
    for (int round = 0; round < 400; ++round)
    {
        SCOPED_TRACE(round);
        const uint16_t session = static_cast<uint16_t>(1 + random() % 3);
        // Mostly frames that fit, some empty, some just past the block.
        const uint32_t pick = random() % 10;
        // About one in ten each is empty, too large by 1 to 16 bytes, or exactly the largest that
        // fits; the others have up to 199 bytes.
        const size_t size = pick == 0 ? 0 : pick == 1 ? limit + 2 + random() % 16 : pick == 2 ? limit + 1 : random() % 200;
        Bytes frame(size);
        for (uint8_t& byte : frame)
            byte = static_cast<uint8_t>(random());

        std::mt19937 pieces(random());
        // Copied before any draw, and feeding whole takes none, so the continuations and the reads
        // are cut at the same places.
        std::mt19937 samePieces = pieces;
        const bool fits = size <= limit + 1;
        EXPECT_EQ(feed(whole, Split::Whole, session, frame, pieces), fits);
        EXPECT_EQ(feed(continuations, Split::Continuations, session, frame, pieces), fits);
        EXPECT_EQ(feed(reads, Split::Reads, session, frame, samePieces), fits);

        // Draining after every feed keeps the small record pool from filling, and reading a
        // disconnect lets a later round use that session again.
        const std::vector<Event> expected = whole.Drain();
        for (Fed* other : {&continuations, &reads})
        {
            const std::vector<Event> got = other->Drain();
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i)
            {
                EXPECT_EQ(got[i].type, expected[i].type);
                EXPECT_EQ(got[i].session, expected[i].session);
                EXPECT_EQ(got[i].channel, expected[i].channel);
                EXPECT_EQ(got[i].data, expected[i].data);
            }
        }
        // The first feed of a free session connects it without an event.
        if (size == 0)
        {
            EXPECT_TRUE(expected.empty());
            ++dropped;
        }
        else if (!fits)
        {
            // The disconnect stands alone: pieces taken in before the limit was passed do not come
            // out as a message.
            ASSERT_EQ(expected.size(), 1u);
            EXPECT_EQ(expected[0].type, EventDisconnect);
            EXPECT_EQ(expected[0].session, session);
            ++closed;
        }
        else
        {
            ASSERT_EQ(expected.size(), 1u);
            EXPECT_EQ(expected[0].type, EventData);
            EXPECT_EQ(expected[0].session, session);
            EXPECT_EQ(expected[0].channel, frame[0]);
            EXPECT_EQ(expected[0].data, Bytes(frame.begin() + 1, frame.end()));
            ++delivered;
        }
    }
    // Every kind came up, and no record or block was left behind.
    EXPECT_GT(delivered, 100u);
    EXPECT_GT(closed, 20u);
    EXPECT_GT(dropped, 10u);
    for (Fed* fed : {&whole, &continuations, &reads})
        EXPECT_EQ(fed->buffers.InUse(), 0u);
}
// Random frames into tight pools, read at random moments: every frame and
// close is delivered, refused with its console line, or dropped exactly as
// the pools' limits say, in order, and nothing is left in use.
TEST(QornWebSocketFrames, TightPoolsRefuseWithTheirLinesAsTheLimitsSay)
{
    constexpr uint32_t kRecords = 6;
    constexpr uint32_t kBlocks = 4; // fewer: frames also meet a full bus
    MessageBus buffers{"ReceivedMessagesBus", 512, kBlocks};
    std::unique_ptr<WebSocketHost> host;
    {
        ConnectionConfig config;
        HostTopology topology(config, 4);
        topology.ReceivedMessagePoolSize = kRecords;
        host = WebSocketHost::Create(topology, 0, "127.0.0.1", buffers);
    }
    ASSERT_NE(host, nullptr);
    const uint32_t limit = host->FrameLimit();

    // What the test expects of a session. Closing lasts from the oversized frame until the reader
    // has taken the disconnect, and the test feeds the session nothing in between.
    enum class Model
    {
        Free,
        Connected,
        Closing,
    };
    // The frame is kept with its channel byte and is empty for a disconnect.
    struct Queued
    {
        TransportEventType type;
        uint16_t session;
        Bytes frame;
    };
    Model sessions[4] = {};
    std::vector<Queued> queued; // what the host holds for the reader, in order
    std::string expectedLines;
    std::mt19937 random(9091);
    size_t delivered = 0, refused = 0, closedWithoutRecord = 0;
    // A data record takes a block even when its payload is empty; a disconnect takes a record but
    // no block.
    const auto blocksHeld = [&] {
        return static_cast<uint32_t>(std::count_if(queued.begin(), queued.end(), [](const Queued& q) { return q.type == EventData; }));
    };
    // Begun after the host was created, so the text compared at the end comes from feeding and
    // reading.
    ConsoleCapture console;
    for (int step = 0; step < 3000; ++step)
    {
        SCOPED_TRACE(step);
        // One step in three reads and the others mostly feed, so the queue keeps running into its
        // limits.
        if (random() % 3 == 0)
        {
            Event event{};
            uint8_t buffer[1024];
            uint32_t received = 0;
            // Now and then a buffer too small: the record stays for the next read.
            const uint32_t room = random() % 6 == 0 ? 0 : sizeof(buffer);
            event.type = host->Poll(event.session, event.channel, room == 0 ? nullptr : buffer, room, received, event.error);
            if (queued.empty())
            {
                ASSERT_EQ(event.type, EventNothing);
                continue;
            }
            const Queued& front = queued.front();
            // A frame of one byte has no payload and fits even into no room at all, so it passes
            // on to the normal checks below.
            if (room == 0 && front.type == EventData && front.frame.size() > 1)
            {
                ASSERT_EQ(event.type, EventNothing);
                EXPECT_EQ(event.error, ErrMessageTooLong);
                EXPECT_EQ(received, front.frame.size() - 1);
                continue;
            }
            ASSERT_EQ(event.type, front.type);
            EXPECT_EQ(event.session, front.session);
            if (front.type == EventData)
            {
                EXPECT_EQ(event.channel, front.frame[0]);
                EXPECT_EQ(Bytes(buffer, buffer + received), Bytes(front.frame.begin() + 1, front.frame.end()));
                ++delivered;
            }
            else
                sessions[front.session] = Model::Free;
            // Erased last, because front refers to this element.
            queued.erase(queued.begin());
            continue;
        }
        const uint16_t session = static_cast<uint16_t>(1 + random() % 3);
        if (sessions[session] == Model::Closing)
            continue; // its close has not been read yet
        const bool oversized = random() % 12 == 0;
        const size_t size = oversized ? limit + 2 : random() % 8 == 0 ? 0 : 1 + random() % 120;
        Bytes frame(size);
        for (uint8_t& byte : frame)
            byte = static_cast<uint8_t>(random());
        sessions[session] = Model::Connected;
        // A frame refused for want of room still returns true: it is lost, but its session stays
        // open. False is expected for an oversized frame alone.
        EXPECT_EQ(host->FeedFragment(session, frame.data(), frame.size(), true, true, 0), !oversized);
        if (oversized)
        {
            // With all six records taken the close cannot be queued. It leaves a console line
            // instead, and the session is free at once, as there is no event to wait for.
            if (queued.size() >= kRecords)
            {
                expectedLines += "No free events for disconnection events\n";
                sessions[session] = Model::Free;
                ++closedWithoutRecord;
            }
            else
            {
                // Blocks do not matter here: with four data records holding every block, the
                // disconnect still goes in as the fifth record.
                queued.push_back({EventDisconnect, session, {}});
                sessions[session] = Model::Closing;
            }
        }
        else if (size > 0)
        {
            // Either limit refuses the frame. Four data records are enough, since the blocks are
            // gone with two records still free. An empty frame does not get here and prints
            // nothing, even when the queue is full.
            if (queued.size() >= kRecords || blocksHeld() >= kBlocks)
            {
                expectedLines += "No free events for incoming message\n";
                ++refused;
            }
            else
                queued.push_back({EventData, session, frame});
        }
    }
    // The text is compared as a whole, so the order of the two kinds of line counts as well as
    // their number.
    EXPECT_EQ(console.Finish(), expectedLines);
    EXPECT_GT(delivered, 200u);
    EXPECT_GT(refused, 50u);
    EXPECT_GT(closedWithoutRecord, 0u);
    // Records may still be queued when the steps end; destroying the host has to give their blocks
    // back.
    host.reset();
    EXPECT_EQ(buffers.InUse(), 0u);
}

// Bursts read from the socket pack their frames into shared blocks; what the
// reader gets is still every frame in order, as fed one by one, a bus that
// runs out refuses frames with its line and drops none silently, and every
// block comes back.
TEST(QornWebSocketFrames, PackedBurstsGiveTheFramesInOrderAndReturnEveryBlock)
{
    struct Case
    {
        const char* name;
        uint32_t blockSize;
        uint32_t blocks;
        size_t largestFrame; // channel byte included; 0: the host's limit
        // Whether the bus is meant to be too small, so that some frames must be refused.
        bool runsOut;
    };
    const Case cases[] = {
        {"small frames, many to a block", 2048, 64, 120, false},
        {"frames up to the block's size", 512, 400, 0, false},
        {"a bus of three blocks", 512, 3, 0, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        MessageBus buffers{"ReceivedMessagesBus", test.blockSize, test.blocks};
        std::unique_ptr<WebSocketHost> host;
        {
            ConnectionConfig config;
            HostTopology topology(config, 4);
            // A burst has at most 169 frames, so the records suffice and a refusal can come from
            // the blocks alone.
            topology.ReceivedMessagePoolSize = 400;
            host = WebSocketHost::Create(topology, 0, "127.0.0.1", buffers);
        }
        ASSERT_NE(host, nullptr);
        const size_t largest = test.largestFrame != 0 ? test.largestFrame : host->FrameLimit() + 1;
        // One clock reading throughout: no keep-alive falls due.
        const QornTime now = GetQornTime();
        std::mt19937 random(4411);
        size_t sent = 0, delivered = 0, blocksSeen = 0;
        ConsoleCapture console;
        for (int burst = 0; burst < 6; ++burst)
        {
            SCOPED_TRACE(burst);
            WebSocketClient client;
            {
                std::atomic<bool> joined{false};
                // Connect waits for the handshake and this host has no thread of its own, so a
                // helper services it meanwhile. It is joined before the main thread calls Service,
                // so the two do not overlap.
                std::thread service([&] {
                    while (!joined.load())
                        host->Service(now);
                });
                const bool connected = client.Connect(static_cast<uint16_t>(host->Port()));
                joined = true;
                service.join();
                // Checked after the join: leaving the test with the thread still joinable would
                // end the program.
                ASSERT_TRUE(connected);
            }
            std::vector<Bytes> frames(20 + random() % 150);
            for (Bytes& frame : frames)
            {
                frame.resize(1 + random() % largest);
                for (uint8_t& byte : frame)
                    byte = static_cast<uint8_t>(random());
            }
            sent += frames.size();
            // The burst and the close are written before the host is serviced again, so many
            // frames lie ready together and one read can take several.
            client.SendRaw(MaskedFrames(frames));
            client.Close();

            std::vector<Bytes> got; // channel byte first, as sent
            bool closed = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!closed && std::chrono::steady_clock::now() < deadline)
            {
                host->Service(now);
                // Sampled between Service and the reads, while the blocks of this pass are still
                // held.
                blocksSeen += buffers.InUse();
                uint8_t buffer[2048];
                uint16_t session = 0;
                uint8_t channel = 0, error = 0;
                uint32_t received = 0;
                for (;;)
                {
                    const TransportEventType type = host->Poll(session, channel, buffer, sizeof(buffer), received, error);
                    if (type == EventNothing)
                        break;
                    if (type == EventData)
                    {
                        Bytes frame{channel};
                        frame.insert(frame.end(), buffer, buffer + received);
                        got.push_back(std::move(frame));
                    }
                    // The flag is kept rather than acted on at once, so the queue is read to its
                    // end before the loop stops.
                    closed = closed || type == EventDisconnect;
                }
            }
            ASSERT_TRUE(closed);
            EXPECT_EQ(buffers.InUse(), 0u);
            delivered += got.size();
            // What arrives is the frames sent, in order, less those refused.
            size_t next = 0;
            for (const Bytes& frame : got)
            {
                // Skips the refused frames. With A, B, C, D sent and A, C, D received, B is passed
                // over and next ends at 4. A frame out of order finds no match and runs next off
                // the end.
                while (next < frames.size() && frames[next] != frame)
                    ++next;
                ASSERT_LT(next, frames.size()) << "a frame out of order or changed";
                ++next;
            }
            if (!test.runsOut)
            {
                EXPECT_EQ(got, frames);
            }
        }
        host.reset();
        EXPECT_EQ(buffers.InUse(), 0u);
        std::string expectedLines;
        // Each frame sent but not received must have left one line: 600 sent and 590 delivered
        // call for exactly ten.
        for (size_t n = delivered; n < sent; ++n)
            expectedLines += "No free events for incoming message\n";
        EXPECT_EQ(console.Finish(), expectedLines);
        if (test.runsOut)
        {
            EXPECT_LT(delivered, sent);
        }
        else if (test.largestFrame != 0)
        {
            // Fewer blocks than a quarter of the frames means more than four frames to a block on
            // average. Frames of at most 120 bytes in blocks of 2048 leave ample room for that;
            // the other cases have frames that can fill a block alone.
            EXPECT_LT(blocksSeen, delivered / 4) << "frames share blocks";
        }
    }
}
} // namespace websocket_tests
} // namespace qorn
