// The web-socket host's service on the network thread against the main
// thread's Receive, Send and Disconnect, and the broadcaster's state handed
// between the two threads while it sends.
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornManager.h"
#include "TestSupport/QornPeers/QornPeers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace qorn
{
namespace threads_websocket_tests
{
using qorn_test::Bytes;
using qorn_test::WebSocketClient;

// Ties the transport to a scope, so that Shutdown also runs when an ASSERT leaves the test early.
// Declared first in a test, it is destroyed last, after the objects that use the transport.
struct Running
{
    explicit Running(uint8_t reactor = 0)
    {
        GlobalConfig global;
        global.ReactorModel = reactor;
        TransportManager::Init(global);
        manager = TransportManager::Get();
    }
    ~Running() { TransportManager::Shutdown(); }
    TransportManager* manager;
};

// Three client threads send numbered frames, and this thread answers each one through the manager.
// Once the clients have read all their answers it disconnects them, and the test ends when every
// disconnect was reported.
TEST(QornThreadsWebSocket, ServiceAgainstReceiveSendAndDisconnect)
{
    Running running;
    TransportManager& manager = *running.manager;
    ConnectionConfig config;
    HostTopology topology(config, 8);
    ASSERT_EQ(manager.AddWebSocketHost(&topology, 0, "127.0.0.1"), kWebSocketHostId);
    const uint16_t port = static_cast<uint16_t>(manager.WebSocketHostForTesting()->Port());

    constexpr int kClients = 3, kFrames = 200;
    std::vector<std::unique_ptr<WebSocketClient>> clients;
    for (int i = 0; i < kClients; ++i)
    {
        clients.push_back(std::make_unique<WebSocketClient>());
        ASSERT_TRUE(clients.back()->Connect(port));
    }
    // Each client sends its frames and reads the answers on a thread of its own.
    std::atomic<int> answered{0};
    // From here to the joins the test uses only EXPECT. An ASSERT would return while the threads
    // are still joinable, and destroying a joinable std::thread ends the process.
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            WebSocketClient& client = *clients[i];
            // The first byte of a frame is its channel, here the client's index; the second is the
            // frame's number. With 200 frames the number fits one byte without wrapping.
            for (int n = 0; n < kFrames; ++n)
                client.SendFrame(0x2, Bytes{static_cast<uint8_t>(i), static_cast<uint8_t>(n)});
            WebSocketClient::Frame frame;
            int mine = 0;
            // An answer is three bytes: channel, frame number and 0x5A. The counter moves only
            // when the number is the one expected next, so a lost or swapped answer keeps it below
            // kFrames until ReadFrame gives up.
            while (mine < kFrames && client.ReadFrame(frame, 20000))
                if (frame.opcode == 0x2 && frame.payload.size() == 3 && frame.payload[0] == i && frame.payload[1] == mine)
                    ++mine;
            answered += mine;
            // Keeps the client open until the main thread's Disconnect reaches it, so the closing
            // comes from the host's side.
            client.WaitClosed(20000);
        });

    int connects = 0, data = 0, disconnects = 0;
    std::vector<uint16_t> sessions;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool disconnecting = false;
    // Runs until every client's disconnect was reported; the deadline turns a hang into failed
    // checks further down.
    while (disconnects < kClients && std::chrono::steady_clock::now() < deadline)
    {
        int host = 0;
        uint16_t session = 0;
        uint8_t channel = 0, error = 0;
        uint8_t buffer[16];
        uint32_t received = 0;
        const TransportEventType type = manager.Receive(host, session, channel, buffer, sizeof(buffer), received, error);
        if (type == EventConnect)
        {
            ++connects;
            sessions.push_back(session);
        }
        else if (type == EventData)
        {
            ++data;
            // The frame's number and a second byte, back on its channel.
            const uint8_t answer[] = {buffer[0], 0x5A};
            // A full queue refuses; the frame is offered again.
            while (!manager.Send(kWebSocketHostId, session, channel, answer, 2, error) && std::chrono::steady_clock::now() < deadline)
            {
                // The refused call may have set error, so it is cleared before the next try.
                // Yielding gives the network thread a chance to empty the queue.
                error = 0;
                std::this_thread::yield();
            }
        }
        else if (type == EventDisconnect)
            ++disconnects;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Waits for all 3 * 200 = 600 answers to have been read, so that closing cannot cut off
        // one still on its way. The flag makes this happen once, as the loop goes on until the
        // disconnects arrive.
        if (!disconnecting && answered.load() == kClients * kFrames)
        {
            disconnecting = true;
            for (uint16_t id : sessions)
                EXPECT_TRUE(manager.Disconnect(kWebSocketHostId, id, error));
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(connects, kClients);
    // One data event per frame sent, 600 in all: neither a lost frame nor one delivered twice goes
    // unnoticed.
    EXPECT_EQ(data, kClients * kFrames);
    EXPECT_EQ(answered.load(), kClients * kFrames);
    EXPECT_EQ(disconnects, kClients);
}

// The transport started anew with one web-socket host whose pools keep
// frames received frames unread, so nothing is refused while unread; false
// when the host did not start.
bool StartWebSocketHost(size_t frames)
{
    // Ends whatever transport is running, so that Init applies the new limits to a fresh one.
    TransportManager::Shutdown();
    GlobalConfig global;
    // The limit is raised here for the reactor and below for the host, since either could hold
    // frames back. For 2000 frames both become 2100, which leaves 100 to spare.
    global.ReactorMaximumReceivedMessages = frames + 100;
    TransportManager::Init(global);
    ConnectionConfig config;
    HostTopology topology(config, 4);
    topology.ReceivedMessagePoolSize = frames + 100;
    return TransportManager::Get()->AddWebSocketHost(&topology, 0, "127.0.0.1") == kWebSocketHostId;
}

// Declared before StartWebSocketHost is called, so the transport is shut down even if the ASSERT
// on its result fails. Clients declared later are destroyed before it.
struct ShutDownAtEnd
{
    ~ShutDownAtEnd() { TransportManager::Shutdown(); }
};

// Random bursts packed into shared blocks on the network thread while the
// main thread reads and gives them back: every frame whole and in order.
TEST(QornThreadsWebSocket, PackedBurstsArriveWholeAndInOrderWhileRead)
{
    constexpr size_t kFrames = 2000;
    ShutDownAtEnd down;
    ASSERT_TRUE(StartWebSocketHost(kFrames));
    TransportManager& manager = *TransportManager::Get();
    WebSocketClient client;
    ASSERT_TRUE(client.Connect(static_cast<uint16_t>(manager.WebSocketHostForTesting()->Port())));

    std::mt19937 random(7717);
    // Keeps the plain bytes of each frame for the comparison at the end, while stream holds the
    // same frames as they go over the wire.
    std::vector<Bytes> frames(kFrames);
    Bytes stream;
    const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
    for (Bytes& frame : frames)
    {
        // Sizes run from 1 to 300: at least one byte because the first is the channel, and up to
        // 300 so that both forms of the length field occur.
        frame.resize(1 + random() % 300);
        for (uint8_t& byte : frame)
            byte = static_cast<uint8_t>(random());
        // Final fragment, binary opcode. The 0x80 in the length byte marks the payload as masked,
        // which the WebSocket protocol demands of clients.
        stream.push_back(0x82);
        // Up to 125 bytes the length fits the second byte, so 5 is sent as 0x85. Longer frames put
        // 126 there and add two bytes, high one first: 300 becomes 0xFE, 0x01, 0x2C.
        if (frame.size() < 126)
            stream.push_back(static_cast<uint8_t>(0x80 | frame.size()));
        else
            stream.insert(stream.end(), {0x80 | 126, static_cast<uint8_t>(frame.size() >> 8), static_cast<uint8_t>(frame.size())});
        stream.insert(stream.end(), mask, mask + 4);
        for (size_t i = 0; i < frame.size(); ++i)
            stream.push_back(frame[i] ^ mask[i % 4]);
    }
    // Bursts of random length, so reads end anywhere in a frame.
    std::thread sender([&] {
        // Once this thread runs, it alone draws from random, and stream is no longer changed, so
        // neither needs a lock. The min trims the last burst to what is left.
        for (size_t at = 0; at < stream.size();)
        {
            const size_t length = std::min<size_t>(stream.size() - at, 1 + random() % 20000);
            client.SendRaw(
                Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + length)));
            at += length;
        }
    });
    std::vector<Bytes> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got.size() < kFrames && std::chrono::steady_clock::now() < deadline)
    {
        int host = 0;
        uint16_t session = 0;
        uint8_t channel = 0, error = 0;
        // The longest payload is 299 bytes, as the channel byte is not part of it, so every frame
        // fits.
        uint8_t buffer[512];
        uint32_t received = 0;
        const TransportEventType type = manager.Receive(host, session, channel, buffer, sizeof(buffer), received, error);
        if (type == EventData)
        {
            // Puts the channel back in front of the payload to rebuild the frame as it was sent. A
            // frame of one byte arrives with received 0, and the insert then adds nothing.
            Bytes frame{channel};
            frame.insert(frame.end(), buffer, buffer + received);
            got.push_back(std::move(frame));
        }
        else if (type == EventNothing)
            std::this_thread::yield();
    }
    sender.join();
    // Must stop the test on a mismatch, because the loop below indexes got up to kFrames.
    ASSERT_EQ(got.size(), kFrames);
    // Frames are compared by position, so one that is swapped, cut short or mixed with its
    // neighbour counts as wrong. Counting first gives one failure instead of up to 2000.
    size_t wrong = 0;
    for (size_t n = 0; n < kFrames; ++n)
        wrong += got[n] != frames[n];
    EXPECT_EQ(wrong, 0u);
}

// Frames of every length around the 16-byte steps of the block layout, and
// as long as a block takes, read while they come and, the reader far
// behind, only once all are sent: each arrives whole, in order, once, and
// every block comes back.
TEST(QornThreadsWebSocket, FramesOfEveryLengthArriveWholeWithTheReaderBehind)
{
    constexpr size_t kFrames = 1500;
    // Each pass starts a transport of its own, which down ends along with the pass.
    for (const bool readAfterSending : {false, true})
    {
        SCOPED_TRACE(readAfterSending ? "read once all is sent" : "read while sent");
        ShutDownAtEnd down;
        ASSERT_TRUE(StartWebSocketHost(kFrames));
        TransportManager& manager = *TransportManager::Get();
        // FrameLimit leaves out the channel byte, so the longest frame sent here is one byte more.
        const size_t largest = manager.WebSocketHostForTesting()->FrameLimit() + 1;
        WebSocketClient client;
        ASSERT_TRUE(client.Connect(static_cast<uint16_t>(manager.WebSocketHostForTesting()->Port())));

        std::mt19937 random(readAfterSending ? 9151 : 9152);
        std::vector<Bytes> frames(kFrames);
        Bytes stream;
        const uint8_t mask[4] = {0x5A, 0x01, 0xC3, 0x7E};
        for (size_t n = 0; n < kFrames; ++n)
        {
            // Mostly short, the channel byte alone among them; some as long
            // as the host takes, or nearly.
            const size_t pick = random() % 10;
            // Eight in ten frames take their size from n % 41, which gives 1 to 41 bytes, or
            // payloads of 0 to 40 that pass 16 and 32. One in ten lies within 19 bytes of the
            // largest, and the rest are spread over the whole range.
            frames[n].resize(pick < 8 ? 1 + n % 41 : pick == 8 ? largest - random() % 20 : 1 + random() % largest);
            for (uint8_t& byte : frames[n])
                byte = static_cast<uint8_t>(random());
            const size_t size = frames[n].size();
            stream.push_back(0x82);
            // The two-byte length reaches 65535. If largest ever grew beyond that, this would need
            // the protocol's eight-byte form, as the upper bits would be cut off here.
            if (size < 126)
                stream.push_back(static_cast<uint8_t>(0x80 | size));
            else
                stream.insert(stream.end(), {0x80 | 126, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
            stream.insert(stream.end(), mask, mask + 4);
            for (size_t i = 0; i < size; ++i)
                stream.push_back(frames[n][i] ^ mask[i % 4]);
        }
        std::thread sender([&] { client.SendRaw(stream); });
        // Nothing is read before SendRaw has returned, so unread frames pile up in the host. That
        // is why the pools are sized for all kFrames.
        if (readAfterSending)
            sender.join();
        std::vector<Bytes> got;
        std::vector<uint8_t> buffer(largest);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (got.size() < kFrames && std::chrono::steady_clock::now() < deadline)
        {
            int host = 0;
            uint16_t session = 0;
            uint8_t channel = 0, error = 0;
            uint32_t received = 0;
            const TransportEventType type =
                manager.Receive(host, session, channel, buffer.data(), static_cast<uint32_t>(buffer.size()), received, error);
            if (type == EventData)
            {
                Bytes frame{channel};
                frame.insert(frame.end(), buffer.begin(), buffer.begin() + received);
                got.push_back(std::move(frame));
            }
            else if (type == EventNothing)
                std::this_thread::yield();
        }
        // The thread was already joined in the other case, and joining it twice would throw.
        if (!readAfterSending)
            sender.join();
        ASSERT_EQ(got.size(), kFrames);
        size_t wrong = 0;
        for (size_t n = 0; n < kFrames; ++n)
            wrong += got[n] != frames[n];
        EXPECT_EQ(wrong, 0u);
        // Asked while the transport still runs, so the blocks must have come back through reading
        // the frames and not through Shutdown.
        EXPECT_EQ(manager.BusesForTesting()->received.InUse(), 0u);
    }
}

// Starts and stops the broadcaster 300 times in quick succession while the network thread may be
// using its payload, then starts it once more and checks that announcements still reach the
// listener whole.
TEST(QornThreadsBroadcast, StartsAndStopsWhileTheThreadSends)
{
    Running running;
    TransportManager& manager = *running.manager;
    // The broadcast address of the loopback network, in network byte order, so that the
    // announcements stay on this machine.
    const uint32_t loopbackBroadcast = htonl(0x7FFFFFFF);
    manager.SetBroadcastAddressesForTesting(&loopbackBroadcast, 1);
    ConnectionConfig config;
    config.AddChannel(QosReliable);
    HostTopology topology(config, 2);
    const int listener = manager.AddHost(&topology, 0, nullptr);
    const int sender = manager.AddHost(&topology, 0, "127.0.0.1");
    ASSERT_GE(listener, 0);
    ASSERT_GE(sender, 0);
    int listenPort = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The port may not be known right after AddHost, so it is polled until it is positive. The
    // deadline set above is shared by all the waiting loops of this test.
    while ((listenPort = manager.HostForTesting(listener)->LocalPort()) <= 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GT(listenPort, 0);

    uint8_t payload[64];
    for (int round = 0; round < 300; ++round)
    {
        std::memset(payload, round & 0xFF, sizeof(payload));
        uint8_t error = 0;
        // A start is refused only while the last one still runs.
        while (!manager.StartBroadcastDiscovery(sender, listenPort, 1, 2, 3, payload, sizeof(payload), 0, error) &&
               std::chrono::steady_clock::now() < deadline)
        {
            // No other reason for a refusal is accepted. The error is then cleared and the stop
            // repeated before the next try.
            ASSERT_EQ(error, ErrBadOperation);
            error = 0;
            manager.StopBroadcastDiscovery();
        }
        // Stops at once, without waiting for an announcement, so the thread can meet the run at
        // any stage.
        manager.StopBroadcastDiscovery();
    }
    uint8_t error = 0;
    std::memset(payload, 0xEE, sizeof(payload));
    // The stop of the last round may still be under way, so this start is repeated as well. The
    // run is not stopped again; it lasts until Running shuts the transport down.
    while (!manager.StartBroadcastDiscovery(sender, listenPort, 1, 2, 3, payload, sizeof(payload), 0, error) &&
           std::chrono::steady_clock::now() < deadline)
        error = 0;
    // The same 1, 2, 3 that the broadcast was started with.
    manager.SetBroadcastCredentials(listener, 1, 2, 3, error);
    // Announcements of earlier rounds may still wait; the last one comes.
    bool last = false;
    while (!last && std::chrono::steady_clock::now() < deadline)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint8_t buffer[128];
        uint32_t received = 0;
        error = 0;
        // Anything but a broadcast, including no event at all, is skipped after a short sleep.
        if (manager.ReceiveFromHost(listener, connection, channel, buffer, sizeof(buffer), received, error) != EventBroadcast)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        uint32_t copied = 0;
        // The event only reports that an announcement came; its payload is fetched separately and
        // must have all 64 bytes.
        manager.GetBroadcastConnectionMessage(listener, buffer, sizeof(buffer), copied, error);
        ASSERT_EQ(copied, sizeof(payload));
        last = buffer[0] == 0xEE;
    }
    EXPECT_TRUE(last);
}
} // namespace threads_websocket_tests
} // namespace qorn
