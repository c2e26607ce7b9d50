#pragma once
// Two loopback hosts of the transport with one connection, every host step
// run on the calling thread (ReactorModel 2) and the clock driven by the
// loop (one send interval per step), not by the wall. Benchmarks only, one
// pair at a time.
#include "Runtime/Network/Qorn/QornManager.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qorn
{
inline constexpr uint32_t kPayload = 100;
inline std::atomic<QornTime> g_Now{1000};
inline QornTime BenchmarkClock() { return g_Now.load(std::memory_order_relaxed); }

struct LoopbackPair
{
    explicit LoopbackPair(uint8_t qos)
    {
        SetQornClockForTesting(&BenchmarkClock);
        GlobalConfig global;
        global.ReactorModel = 2;
        global.ThreadAwakeTimeout = 1;
        TransportManager::Init(global);
        manager = TransportManager::Get();
        ConnectionConfig config;
        config.AddChannel(qos);
        config.MinUpdateTimeout = 1;
        config.SetIsAcksLong(true);
        config.NetworkDropThreshold = 100;
        config.OverflowDropThreshold = 100;
        config.MaxSentMessageQueueSize = 4096;
        HostTopology topology(config, 1);
        topology.ReceivedMessagePoolSize = 4096;
        topology.SentMessagePoolSize = 4096;
        a = manager->AddHost(&topology, 0, "127.0.0.1");
        b = manager->AddHost(&topology, 0, "127.0.0.1");
        Step();
        uint8_t error = 0;
        connection = manager->Connect(a, "127.0.0.1", static_cast<uint16_t>(manager->HostForTesting(b)->LocalPort()), 0, error);
        int connects = 0;
        for (int i = 0; i < 1000 && connects < 2; ++i)
        {
            Step();
            int host;
            uint16_t id;
            uint8_t channel;
            uint32_t size;
            while (manager->Receive(host, id, channel, nullptr, 0, size, error) == EventConnect)
                ++connects;
        }
    }
    ~LoopbackPair()
    {
        TransportManager::Shutdown();
        SetQornClockForTesting(nullptr);
    }
    void Step()
    {
        g_Now.fetch_add(1, std::memory_order_relaxed);
        manager->RunIteration();
    }
    // Sends count messages and receives them all; answers the bytes received.
    uint64_t Transfer(uint32_t count)
    {
        std::vector<uint8_t> message(kPayload, 0x42);
        uint8_t buffer[2048];
        uint32_t sent = 0, received = 0, idle = 0;
        while (received < count && idle < 1000)
        {
            // Keep about one bus's worth in flight, so no send is refused.
            for (uint32_t burst = 0; burst < 64 && sent < count && sent - received < 512; ++burst, ++sent)
            {
                uint8_t error = 0;
                if (!manager->Send(a, connection, 0, message.data(), kPayload, error))
                    break;
            }
            Step();
            int host;
            uint16_t id;
            uint8_t channel;
            uint32_t size;
            uint8_t error = 0;
            const uint32_t before = received;
            while (manager->Receive(host, id, channel, buffer, sizeof(buffer), size, error) == EventData)
                ++received;
            idle = received == before && sent == count ? idle + 1 : 0;
        }
        return uint64_t(received) * kPayload;
    }

    TransportManager* manager = nullptr;
    int a = -1, b = -1;
    uint16_t connection = 0;
};

} // namespace qorn
