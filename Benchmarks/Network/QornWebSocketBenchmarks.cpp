// 50,000 binary frames of 100 bytes from the raw test client through the
// transport's web-socket host to the main thread's Receive, against a bare
// libwebsockets server on a thread of its own whose callback only counts
// the same frames, in the same run. Wall time: the frames cross threads.
#include <benchmark/benchmark.h>

#include "Runtime/Network/Qorn/QornManager.h"
#include "TestSupport/QornPeers/QornPeers.h"

#include <atomic>
#include <chrono>
#include <libwebsockets.h>
#include <memory>
#include <thread>
#include <vector>

namespace qorn
{
namespace
{
// Both benchmarks build the client's byte stream once, then let a helper thread write it to a
// loopback server in each iteration while the benchmark thread waits for the frames. In the first,
// that thread takes the frames itself as data events from Receive. In the second, a service thread
// runs libwebsockets and its callback raises an atomic counter that the benchmark thread polls.
// Both waits give up after 120 seconds and report an error on a short count, and the sender is
// joined before the next iteration starts.
constexpr int kFrames = 50000;
// Must stay below 126: FrameStream writes it into the seven-bit length field, where 126 and 127
// announce a longer length field.
constexpr size_t kFrameSize = 100;

// The frames as one masked byte stream, channel 5 first.
qorn_test::Bytes FrameStream()
{
    qorn_test::Bytes frame(kFrameSize);
    frame[0] = 5;
    for (size_t i = 1; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i);
    qorn_test::Bytes stream;
    const uint8_t mask[4] = {1, 2, 3, 4};
    for (int n = 0; n < kFrames; ++n)
    {
        // Final fragment with the binary opcode. The next byte is the mask bit plus the length,
        // 0x80 | 100 = 0xE4, so a frame takes 2 + 4 + 100 = 106 bytes.
        stream.push_back(0x82);
        stream.push_back(0x80 | kFrameSize);
        stream.insert(stream.end(), mask, mask + 4);
        // WebSocket clients must mask their payload by XOR with the four key bytes in turn: byte 0
        // goes out as 5 ^ 1 = 4, byte 5 as 5 ^ 2 = 7.
        for (size_t i = 0; i < frame.size(); ++i)
            stream.push_back(frame[i] ^ mask[i % 4]);
    }
    return stream;
}

void BM_QornWebSocketHost(benchmark::State& state)
{
    GlobalConfig global;
    // This limit and the message pool below both exceed kFrames, leaving room for a whole
    // iteration's frames if the benchmark thread falls behind.
    global.ReactorMaximumReceivedMessages = 65000;
    TransportManager::Init(global);
    TransportManager& manager = *TransportManager::Get();
    ConnectionConfig config;
    HostTopology topology(config, 4);
    topology.ReceivedMessagePoolSize = 65000;
    manager.AddWebSocketHost(&topology, 0, "127.0.0.1");
    const qorn_test::Bytes stream = FrameStream();
    qorn_test::WebSocketClient client;
    if (!client.Connect(static_cast<uint16_t>(manager.WebSocketHostForTesting()->Port())))
    {
        state.SkipWithError("no session");
        TransportManager::Shutdown();
        return;
    }
    uint8_t buffer[256];
    auto receive = [&](int want) {
        int got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (got < want && std::chrono::steady_clock::now() < deadline)
        {
            int host = 0;
            uint16_t session = 0;
            uint8_t channel = 0, error = 0;
            uint32_t received = 0;
            // Other events, such as the connection's, are consumed without being counted; the
            // thread yields only when there is nothing to take.
            const TransportEventType type = manager.Receive(host, session, channel, buffer, sizeof(buffer), received, error);
            if (type == EventData)
                ++got;
            else if (type == EventNothing)
                std::this_thread::yield();
        }
        return got;
    };
    receive(0);
    for (auto _ : state)
    {
        // Sending from a second thread lets this one drain the host while the stream is still
        // being written.
        std::thread sender([&] { client.SendRaw(stream); });
        const int got = receive(kFrames);
        sender.join();
        if (got != kFrames)
            state.SkipWithError("frames lost");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    client.Close();
    TransportManager::Shutdown();
}

// Raised on the service thread and read on the benchmark thread. Relaxed order is enough because
// the number guards no other data.
std::atomic<int> g_Counted{0};

int CountingCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t)
{
    // One frame can reach the callback in several pieces, so only the piece that ends it counts.
    if (reason == LWS_CALLBACK_RECEIVE && lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0)
        g_Counted.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void BM_BareLibwebsocketsServer(benchmark::State& state)
{
    static const lws_protocols protocols[] = {{"vaveduzer", &CountingCallback, 0, 0, 0, nullptr, 0},
                                              {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info{};
    info.port = 0;
    info.iface = "127.0.0.1";
    info.protocols = protocols;
    info.gid = -1;
    info.uid = -1;
    lws_context* context = lws_create_context(&info);
    if (context == nullptr)
    {
        state.SkipWithError("no context");
        return;
    }
    // Port 0 above lets the system choose, so the real port is asked for once the context exists.
    const int port = lws_get_vhost_listen_port(lws_get_vhost_by_name(context, "default"));
    std::atomic<bool> quit{false};
    std::thread service([&] {
        while (!quit.load(std::memory_order_relaxed))
            lws_service(context, 10);
    });
    const qorn_test::Bytes stream = FrameStream();
    qorn_test::WebSocketClient client;
    client.Connect(static_cast<uint16_t>(port));
    for (auto _ : state)
    {
        g_Counted.store(0);
        std::thread sender([&] { client.SendRaw(stream); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (g_Counted.load(std::memory_order_relaxed) < kFrames && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        sender.join();
        if (g_Counted.load() != kFrames)
            state.SkipWithError("frames lost");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    client.Close();
    // Order matters: set the flag, wake the service call, join the thread, and only then destroy
    // the context it was using.
    quit = true;
    lws_cancel_service(context);
    service.join();
    lws_context_destroy(context);
}
} // namespace

BENCHMARK(BM_QornWebSocketHost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BareLibwebsocketsServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
} // namespace qorn
