// Feeds relay replies, relay disconnects, relayed connect requests and
// discovery announcements into a host that is registering at a relay and
// has a connection asking it for a path; the first byte's low bit first
// completes the registration, so disconnects are judged against it. The
// main thread's side then takes the relay event, every received record and
// the announcement getters. Built with VELKA_QORN_RELAY_DISCOVERY_SEEDS it
// is instead the seed writer, which writes datagrams made by the
// transport's own writers:  VelkaQornRelayDiscoverySeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/Qorn/QornHost.h"
#include "Runtime/Network/Qorn/QornWire.h"

namespace
{
// One datagram goes through a fresh host in each fuzz run: feed copies it into a pooled packet,
// dispatches it and processes the queue, and the receive side is then drained through
// ReceiveRelayEvent and Poll. The seed writer stores datagrams behind the same mode byte that the
// fuzz run reads first. Both builds share this network id, so a seed disconnect can name the very
// network the host joined.
constexpr uint64_t kNetwork = 0x1122334455667788ull;
} // namespace

#ifdef VELKA_QORN_RELAY_DISCOVERY_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    SeedCorpus corpus(argv[1]);
    using Bytes = std::vector<uint8_t>;
    // One buffer serves every seed: the writer call runs while the vector's arguments are
    // evaluated, so the bytes are copied out before the next write.
    uint8_t buffer[128];
    qorn::RelayReply reply;
    reply.slotA = reply.slotB = 7;
    corpus.WriteMode(corpus.Next("registered"), 0, Bytes(buffer, buffer + qorn::WriteRelayReply(buffer, reply)));
    reply.slotB = 8;
    corpus.WriteMode(corpus.Next("slots-differ"), 0, Bytes(buffer, buffer + qorn::WriteRelayReply(buffer, reply)));
    reply.connectionId = 1;
    // Mode 1 seeds are read after a registration with slot 7, so this reply and the relayed
    // request below use 7 together with 40.
    reply.slotA = 7;
    reply.slotB = 40;
    corpus.WriteMode(corpus.Next("path"), 1, Bytes(buffer, buffer + qorn::WriteRelayReply(buffer, reply)));
    reply.error = 3;
    corpus.WriteMode(corpus.Next("path-error"), 1, Bytes(buffer, buffer + qorn::WriteRelayReply(buffer, reply)));
    corpus.WriteMode(corpus.Next("disconnect"), 1, Bytes(buffer, buffer + qorn::WriteRelayDisconnect(buffer, kNetwork)));
    // This id differs from kNetwork, which gives the corpus a disconnect for a network the host
    // did not join.
    corpus.WriteMode(corpus.Next("disconnect-foreign"), 1, Bytes(buffer, buffer + qorn::WriteRelayDisconnect(buffer, 0x99)));
    qorn::RelayedConnectRequest request;
    request.request.header.sessionId = 0x0505;
    request.request.header.senderConnectionId = 2;
    request.localSlot = 40;
    request.peerSlot = 7;
    request.networkId = kNetwork;
    corpus.WriteMode(corpus.Next("relayed-connect"), 1, Bytes(buffer, buffer + qorn::WriteRelayedConnectRequest(buffer, request)));
    const uint8_t payload[] = {'g', 'a', 'm', 'e'};
    corpus.WriteMode(corpus.Next("announcement"), 0,
                     Bytes(buffer, buffer + qorn::WriteBroadcast(buffer, 7777, qorn::MakeBroadcastCredentials(0, 0, 0), payload, 4)));
    corpus.WriteMode(corpus.Next("announcement-key"), 0,
                     Bytes(buffer, buffer + qorn::WriteBroadcast(buffer, 7777, qorn::MakeBroadcastCredentials(5, 1, 1), payload, 4)));
    return corpus.Ok() ? 0 : 1;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a mode byte there is nothing to pick, and size - 1 below would wrap around.
    if (size < 1)
        return 0;
    qorn::MessageBuses buses(2000, 64, 64);
    qorn::TransportCounters counters;
    qorn::ConnectionConfig config;
    config.AddChannel(qorn::QosReliable);
    config.AddChannel(qorn::QosUnreliable);
    qorn::HostTopology topology(config, 4);
    qorn::QornTime now = 100000;
    // No socket: whatever the host sends goes nowhere.
    qorn::TransportHost host(topology, buses, counters, 4321, now);
    uint8_t error = 0;
    // Both requests are made and one update is run before any datagram arrives, so replies meet a
    // host that already has them under way.
    host.ConnectAsNetworkHost("127.0.0.1", 9, kNetwork, 1, 2, error);
    host.ConnectToNetworkPeer("127.0.0.1", 9, 0, 0, kNetwork, 1, 2, 1000, 1.0f, error);
    host.NetUpdate(now);
    auto feed = [&](const uint8_t* bytes, size_t length) {
        qorn::PacketBuffer* packet = buses.received.Take();
        if (packet == nullptr || length > packet->capacity)
        {
            // An oversized datagram is dropped, but its packet still goes back to the pool.
            if (packet != nullptr)
                qorn::ReleasePacket(packet);
            return;
        }
        if (length > 0)
            memcpy(packet->Data(), bytes, length);
        packet->length = static_cast<uint16_t>(length);
        host.NetDispatch(packet, now);
        qorn::ReleasePacket(packet);
        host.NetProcessQueued(now);
    };
    // Only bit 0 counts: 0x01 and 0x03 register first, 0x00 and 0x02 do not.
    if (data[0] & 1)
    {
        uint8_t reply[qorn::kRelayReplySize];
        qorn::RelayReply registered;
        registered.slotA = registered.slotB = 7;
        feed(reply, qorn::WriteRelayReply(reply, registered));
    }
    feed(data + 1, size - 1);
    now += 20;
    host.NetUpdate(now);
    host.ReceiveRelayEvent(error);
    uint8_t buffer[4096];
    // The cap of 16 ends the run even if Poll keeps returning records or errors.
    for (int i = 0; i < 16; ++i)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint32_t received = 0;
        // Cleared each round, so an earlier call's error cannot affect the stop test below.
        error = 0;
        const qorn::TransportEventType type = host.Poll(connection, channel, buffer, sizeof(buffer), received, error);
        if (type == qorn::EventBroadcast)
        {
            VelkaStr address;
            int port = 0;
            const uint8_t* payload = nullptr;
            uint32_t length = 0;
            host.GetBroadcastSender(address, port);
            // The payload plus its header must fit the datagram, which is the input less the mode
            // byte. Adding on the left avoids subtracting the header size from a shorter datagram,
            // which would wrap.
            if (!host.GetBroadcastPayload(payload, length) || length + qorn::kBroadcastHeaderSize > size - 1)
                abort();
        }
        // EventNothing with an error does not end the loop, so records queued behind a failed one
        // are still taken.
        if (type == qorn::EventNothing && error == qorn::ErrOk)
            break;
    }
    return 0;
}
#endif
