// Runs the transport's datagram readers over fuzzed datagrams: the first
// checks of every datagram, the system messages (connect request, disconnect,
// ping) and user packets on a connection whose channels hold every QoS type,
// with the acknowledgement form and the combined prefix width picked by the
// first byte, combined messages split back into their sub-messages and
// fragments reassembled. Checks
// that every message and sub-message lies inside the datagram. The same
// datagram then goes into a host's dispatch (32- or 64-bit acks by the first
// byte) whose connection 1 was accepted from session 0x0505, and the main
// thread's side takes whatever it delivered. Built with
// VELKA_QORN_WIRE_SEEDS it is instead the seed writer, which writes datagrams
// made by the transport's own writers:  VelkaQornWireSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/Qorn/QornConfig.h"
#include "Runtime/Network/Qorn/QornHost.h"
#include "Runtime/Network/Qorn/QornReliability.h"
#include "Runtime/Network/Qorn/QornWire.h"

namespace
{
// Channel i has QoS type i.
const std::vector<uint8_t> kChannels = {0, 1, 2, 3, 4, 5, 6, 7, 8};
[[maybe_unused]] constexpr uint32_t kConnectionCount = 5; // the fuzzer's, not the seed writer's
} // namespace

#ifdef VELKA_QORN_WIRE_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    SeedCorpus corpus(argv[1]);
    using Bytes = std::vector<uint8_t>;
    qorn::SystemHeader system;
    system.packetId = 0x1234;
    system.sessionId = 0x0101;
    system.senderConnectionId = 2;
    system.receiverConnectionId = 3;
    uint8_t buffer[64];
    qorn::ConnectRequest connect;
    connect.header = system;
    connect.checksum = 0xCAFEF00D;
    corpus.WriteMode(corpus.Next("connect"), 0, Bytes(buffer, buffer + qorn::WriteConnectRequest(buffer, connect)));
    qorn::DisconnectMessage disconnect;
    disconnect.header = system;
    disconnect.reason = 9;
    corpus.WriteMode(corpus.Next("disconnect"), 0, Bytes(buffer, buffer + qorn::WriteDisconnect(buffer, disconnect)));
    qorn::PingMessage ping;
    ping.header = system;
    ping.sentTime = 1000;
    ping.receiverSessionId = 0x0303;
    corpus.WriteMode(corpus.Next("ping"), 0, Bytes(buffer, buffer + qorn::WritePing(buffer, ping)));

    // One user packet per acknowledgement form, with a message on every
    // channel and a combined message.
    for (uint8_t acks = 0; acks < 3; ++acks)
    {
        qorn::UserPacketHeader header;
        header.connectionId = 1;
        header.packetId = 77;
        header.sessionId = 0x0505;
        header.ackBase = 40;
        header.ackMask = 0xF0F0F0F00F0F0F0Full;
        Bytes packet(buffer, buffer + qorn::WriteUserPacketHeader(buffer, header, acks));
        for (uint8_t type = 0; type < kChannels.size(); ++type)
        {
            Bytes payload = {type, 'p', 'q'};
            qorn::MessageHeader message;
            message.channel = type;
            message.reliableId = static_cast<uint16_t>(100 + type);
            message.fragmentId = 1;
            message.fragmentCount = 1;
            message.sequence = type;
            if (type == qorn::QosReliable)
            {
                payload.clear();
                const uint8_t a[] = {'a', 'b'};
                const uint8_t b[] = {'c'};
                qorn::AppendCombinedSubMessage(payload, a, sizeof(a), 100);
                qorn::AppendCombinedSubMessage(payload, b, sizeof(b), 100);
                message.combined = true;
            }
            const size_t headerSize = qorn::GetQosDescriptor(type).headerSize;
            message.length = static_cast<uint16_t>(headerSize + payload.size());
            qorn::WriteMessageHeader(buffer, message, type);
            packet.insert(packet.end(), buffer, buffer + headerSize);
            packet.insert(packet.end(), payload.begin(), payload.end());
        }
        corpus.WriteMode(corpus.Next("user"), acks, packet);
    }
    return corpus.Ok() ? 0 : 1;
}
#else
namespace
{
struct FuzzHost
{
    explicit FuzzHost(bool longAcks) : buses(2000, 256, 256), topology(Config(longAcks), 4)
    {
        host = std::make_unique<qorn::TransportHost>(topology, buses, counters, 12345, 1000);
    }
    static qorn::ConnectionConfig Config(bool longAcks)
    {
        qorn::ConnectionConfig config;
        for (uint8_t type : kChannels)
            config.AddChannel(type);
        config.SetIsAcksLong(longAcks);
        return config;
    }
    // Messages waiting on a connection that never ends (gaps in reliable
    // sequences, unfinished fragments) may come to hold every received
    // block, which the host survives; the fuzzer then starts a new host so
    // that later inputs still reach the reader.
    qorn::PacketBuffer* TakeReceived()
    {
        if (qorn::PacketBuffer* packet = buses.received.Take())
            return packet;
        host.reset();
        host = std::make_unique<qorn::TransportHost>(topology, buses, counters, 12345, 1000);
        return buses.received.Take();
    }
    void Feed(const uint8_t* data, size_t size)
    {
        if (host->SlotState(1) == qorn::SlotFree)
        {
            // Connection 1 accepts the seeds' session.
            qorn::ConnectRequest request;
            request.header.sessionId = 0x0505;
            request.header.senderConnectionId = 1;
            request.checksum = host->Topology().DefaultConfig.ConfigChecksum;
            qorn::PacketBuffer* packet = TakeReceived();
            if (packet == nullptr)
                return;
            packet->length = static_cast<uint16_t>(qorn::WriteConnectRequest(packet->Data(), request));
            host->NetDispatch(packet, now);
            qorn::ReleasePacket(packet);
            host->NetProcessQueued(now);
        }
        qorn::PacketBuffer* packet = TakeReceived();
        if (packet == nullptr || size > packet->capacity)
        {
            if (packet != nullptr)
                qorn::ReleasePacket(packet);
            return;
        }
        memcpy(packet->Data(), data, size);
        packet->length = static_cast<uint16_t>(size);
        host->NetDispatch(packet, now);
        qorn::ReleasePacket(packet);
        host->NetProcessQueued(now);
        now += 7;
        host->NetUpdate(now);
        uint8_t buffer[70000];
        for (int i = 0; i < 64; ++i)
        {
            uint16_t connection = 0;
            uint8_t channel = 0;
            uint32_t received = 0;
            uint8_t error = 0;
            const qorn::TransportEventType type = host->Poll(connection, channel, buffer, sizeof(buffer), received, error);
            if (type == qorn::EventData && received > sizeof(buffer))
                abort();
            if (type == qorn::EventNothing && error == qorn::ErrOk)
                break;
        }
    }

    qorn::MessageBuses buses;
    qorn::TransportCounters counters;
    qorn::HostTopology topology;
    std::unique_ptr<qorn::TransportHost> host;
    qorn::QornTime now = 1000;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t acksType = data[0] % 3;
    const uint16_t maxCombined = (data[0] & 0x80) != 0 ? 300 : 100;
    const uint8_t* datagram = data + 1;
    const size_t length = size - 1;
    const uint8_t* end = datagram + length;
    switch (qorn::ClassifyDatagram(datagram, length, kConnectionCount))
    {
    case qorn::DatagramKind::Dropped: break;
    case qorn::DatagramKind::System:
    {
        qorn::SystemHeader header;
        if (!qorn::ReadSystemHeader(datagram, length, header))
            break;
        qorn::ConnectRequest connect;
        qorn::DisconnectMessage disconnect;
        qorn::PingMessage ping;
        if (header.type == qorn::kSystemConnectRequest)
            qorn::ReadConnectRequest(datagram, length, connect);
        else if (header.type == qorn::kSystemDisconnect)
            qorn::ReadDisconnect(datagram, length, disconnect);
        else if (header.type == qorn::kSystemPing)
            qorn::ReadPing(datagram, length, ping);
        break;
    }
    case qorn::DatagramKind::User:
    {
        qorn::UserPacketHeader header;
        std::vector<qorn::ReceivedMessage> messages;
        qorn::ReadUserPacket(datagram, length, 1, acksType, kChannels, header, messages);
        qorn::FragmentReassembly reassembly;
        for (const qorn::ReceivedMessage& message : messages)
        {
            if (message.payload < datagram || message.payload + message.payloadSize > end)
                abort();
            const uint8_t qos = kChannels[message.header.channel];
            if (qos == qorn::QosUnreliableFragmented || qos == qorn::QosReliableFragmented)
            {
                const qorn::MessageHeader& h = message.header;
                if (reassembly.Add(h.fragmentId, h.fragmentIndex, h.fragmentCount, message.payload, message.payloadSize) ==
                        qorn::FragmentVerdict::Complete &&
                    reassembly.TakeMessage().size() > 128 * length)
                    abort();
            }
            if (!message.header.combined || kChannels[message.header.channel] != qorn::QosReliable)
                continue;
            std::vector<qorn::SubMessage> parts;
            qorn::SplitCombinedMessage(message.payload, message.payloadSize, maxCombined, 1, parts);
            for (const qorn::SubMessage& part : parts)
                if (part.size == 0 || part.data < message.payload || part.data + part.size > message.payload + message.payloadSize)
                    abort();
        }
        break;
    }
    }
    static FuzzHost shortAcks(false), longAcks(true);
    (acksType == qorn::kAcks64 ? longAcks : shortAcks).Feed(datagram, length);
    return 0;
}
#endif
