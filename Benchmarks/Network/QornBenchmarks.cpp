// The transport's cost per payload byte between two loopback hosts, against
// a raw sendto/recvfrom loop that carries the same payload bytes in
// datagrams of the transport's size. ReactorModel 2 runs every host step on
// the benchmark thread, so its CPU time is the whole transport's; the clock
// is driven by the loop (one send interval per step), not by the wall.
#include <benchmark/benchmark.h>

#include "Benchmarks/Network/QornLoopbackPair.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace qorn
{
namespace
{

void QornTransfer(benchmark::State& state, uint8_t qos, uint32_t count)
{
    LoopbackPair pair(qos);
    uint64_t bytes = 0;
    for (auto _ : state)
        bytes += pair.Transfer(count);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["delivered"] = static_cast<double>(bytes) / kPayload / static_cast<double>(state.iterations());
}

void BM_QornUnreliable100Bytes(benchmark::State& state) { QornTransfer(state, QosUnreliable, 200000); }
void BM_QornReliable100Bytes(benchmark::State& state) { QornTransfer(state, QosReliable, 100000); }

// The transport's datagrams: user header, then messages with their 3-byte
// (unreliable) header, as many as a 1500-byte packet holds.
void RawTransfer(benchmark::State& state, uint32_t count, uint32_t packetHeader, uint32_t messageHeader)
{
    const uint32_t perDatagram = (1500 - packetHeader) / (messageHeader + kPayload);
    const uint32_t datagramSize = packetHeader + perDatagram * (messageHeader + kPayload);
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<uint8_t> datagram(datagramSize, 0x42), buffer(2048);
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        uint32_t carried = 0;
        while (carried < count)
        {
            sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            const ssize_t got = recvfrom(receiver, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got > 0)
                carried += perDatagram;
        }
        bytes += uint64_t(carried) * kPayload;
    }
    close(sender);
    close(receiver);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["datagram"] = datagramSize;
}

void BM_RawUdpLikeUnreliable(benchmark::State& state) { RawTransfer(state, 200000, 6, 3); }
// Reliable messages are combined: ten 100-byte messages with 1-byte prefixes
// behind one 5-byte header, under a 16-byte header with 64-bit acks.
void BM_RawUdpLikeReliable(benchmark::State& state) { RawTransfer(state, 100000, 16, 5 + 1); }

BENCHMARK(BM_QornUnreliable100Bytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawUdpLikeUnreliable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QornReliable100Bytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawUdpLikeReliable)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
} // namespace qorn
