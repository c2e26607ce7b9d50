// Feeds fragment sequences into the web-socket host's receive path, as the
// library reports them: each piece is a flags byte (bit 0 first fragment,
// bit 1 final, bits 2-3 the session), two length bytes, the bytes its
// header still announces (two bytes, times 16), then the piece itself.
// Records the main thread then takes must fit the frame limit. Built with
// VELKA_QORN_WEB_SOCKET_SEEDS it is instead the seed writer:
// VelkaQornWebSocketSeeds <dir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/Qorn/QornWebSocketHost.h"

#ifdef VELKA_QORN_WEB_SOCKET_SEEDS
namespace
{
void Piece(std::vector<uint8_t>& out, uint8_t flags, const std::vector<uint8_t>& bytes, uint16_t remaining16)
{
    out.push_back(flags);
    out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    out.push_back(static_cast<uint8_t>(bytes.size()));
    out.push_back(static_cast<uint8_t>(remaining16 >> 8));
    out.push_back(static_cast<uint8_t>(remaining16));
    out.insert(out.end(), bytes.begin(), bytes.end());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    SeedCorpus corpus(argv[1]);
    std::vector<uint8_t> seed;
    Piece(seed, 0x03 | 0x04, {120, 'h', 'i'}, 0);
    corpus.WriteMode(corpus.Next("frame"), 0, seed);
    seed.clear();
    Piece(seed, 0x01 | 0x04, {5, 'a'}, 0);
    Piece(seed, 0x00 | 0x04, {'b'}, 0);
    Piece(seed, 0x02 | 0x04, {'c'}, 0);
    corpus.WriteMode(corpus.Next("fragments"), 0, seed);
    seed.clear();
    Piece(seed, 0x03 | 0x08, {}, 0);
    Piece(seed, 0x03 | 0x08, {9}, 0);
    corpus.WriteMode(corpus.Next("empty"), 0, seed);
    seed.clear();
    Piece(seed, 0x01 | 0x04, {1, 2, 3}, 0xFFFF);
    corpus.WriteMode(corpus.Next("announced"), 0, seed);
    return corpus.Ok() ? 0 : 1;
}
#else
namespace
{
struct Fixture
{
    Fixture() : buffers("ReceivedMessagesBus", 2000, 256)
    {
        qorn::ConnectionConfig config;
        qorn::HostTopology topology(config, 4);
        topology.ReceivedMessagePoolSize = 64;
        host = qorn::WebSocketHost::Create(topology, 0, "127.0.0.1", buffers);
    }
    qorn::MessageBus buffers;
    std::unique_ptr<qorn::WebSocketHost> host;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    qorn::WebSocketHost* host = fixture.host.get();
    if (host == nullptr)
        return 0;
    size_t at = 0;
    while (at + 5 <= size)
    {
        const uint8_t flags = data[at];
        const size_t length = std::min<size_t>((size_t(data[at + 1]) << 8) | data[at + 2], size - at - 5);
        const size_t remaining = ((size_t(data[at + 3]) << 8) | data[at + 4]) * 16;
        const uint16_t session = static_cast<uint16_t>(1 + ((flags >> 2) & 3) % 3);
        host->FeedFragment(session, data + at + 5, length, (flags & 1) != 0, (flags & 2) != 0, remaining);
        at += 5 + length;
    }
    uint8_t buffer[4096];
    for (int i = 0; i < 128; ++i)
    {
        uint16_t session = 0;
        uint8_t channel = 0, error = 0;
        uint32_t received = 0;
        const qorn::TransportEventType type = host->Poll(session, channel, buffer, sizeof(buffer), received, error);
        if (type == qorn::EventData && received > host->FrameLimit())
            abort();
        if (type == qorn::EventNothing)
        {
            if (error == qorn::ErrOk)
                break;
            abort(); // every record fits the buffer
        }
    }
    return 0;
}
#endif
