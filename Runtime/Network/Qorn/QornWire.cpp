/*
 * Turns the transport's messages into bytes and back, field by field, with no state between calls.
 * The writers fill a buffer the caller has made large enough and return the bytes used where the
 * size matters, while most readers compare the size before they touch a field. A received datagram
 * goes through ClassifyDatagram first; user packets then go to ReadUserPacket, which cuts them
 * into messages, and a combined message's payload goes on to SplitCombinedMessage. Byte order is
 * chosen per field, not per message, so a reader and its writer have to be changed together.
 */
#include "Runtime/Network/Qorn/QornWire.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/Qorn/QornConfig.h"

#include <cstring>

namespace qorn
{
namespace
{
// High byte first: 0x1234 is written as 12 34.
void Put16(uint8_t* out, uint16_t v)
{
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
}

void Put32(uint8_t* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void Put32LE(uint8_t* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t Get16(const uint8_t* in) { return static_cast<uint16_t>((in[0] << 8) | in[1]); }

// The bytes are widened before the shift because a byte of 0x80 or more shifted left by 24 would
// overflow an int.
uint32_t Get32(const uint8_t* in) { return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | in[3]; }

uint32_t Get32LE(const uint8_t* in) { return (uint32_t(in[3]) << 24) | (uint32_t(in[2]) << 16) | (uint32_t(in[1]) << 8) | in[0]; }

// Zero stands for an unknown QoS type; both message readers refuse the message on it before they
// look at the type's flags.
uint8_t HeaderSizeOf(uint8_t qosType) { return qosType < kQosTypeCount ? GetQosDescriptor(qosType).headerSize : 0; }

uint8_t FlagsOf(uint8_t qosType) { return qosType < kQosTypeCount ? GetQosDescriptor(qosType).flags : 0; }

void PrintNotWellFormed(uint16_t connectionId)
{
    printf_console("Warning: this packet is not well formed. Possible hack attack, connection will be closed. Connection {%d}\n",
                   connectionId);
}
} // namespace

// The 12 bytes are three 16-bit ids, the 16-bit ack base and a 32-bit mask; the 64-bit mask makes
// it 16. Messages start right after, so this has to agree with what WriteUserPacketHeader returns.
size_t UserPacketHeaderSize(uint32_t acksType) { return acksType == kAcks64 ? 16 : acksType == kAcks32 ? 12 : kUserPacketBaseHeaderSize; }

size_t WriteUserPacketHeader(uint8_t* out, const UserPacketHeader& header, uint32_t acksType)
{
    Put16(out, header.connectionId);
    Put16(out + 2, header.packetId);
    Put16(out + 4, header.sessionId);
    if (acksType == kAcksNone)
        return kUserPacketBaseHeaderSize;
    Put16(out + 6, header.ackBase);
    if (acksType == kAcks32)
    {
        // Only the low 32 bits of the mask travel in this form.
        Put32(out + 8, static_cast<uint32_t>(header.ackMask));
        return 12;
    }
    // The wide mask goes low byte first, unlike the 32-bit one: a mask of 1 is 00 00 00 01 with
    // kAcks32, but 01 and seven zero bytes with kAcks64.
    Put32LE(out + 8, static_cast<uint32_t>(header.ackMask));
    Put32LE(out + 12, static_cast<uint32_t>(header.ackMask >> 32));
    return 16;
}

namespace
{
// ReadMessageHeader's fields, once its sizes are checked; inline in the
// packet reader's loop, which checks them itself.
inline void ReadMessageHeaderFields(const uint8_t* data, uint8_t qosType, MessageHeader& out)
{
    const uint8_t flags = FlagsOf(qosType);
    out = MessageHeader{};
    out.channel = data[0];
    // The top bit marks a combined message and the other 15 hold the length, so 0x8005 is a
    // combined message of 5 bytes. The length counts the message's own header too.
    const uint16_t lengthField = Get16(data + 1);
    out.combined = (lengthField & 0x8000) != 0;
    out.length = lengthField & 0x7FFF;
    size_t at = 3;
    if (flags & kQosReliable)
    {
        out.reliableId = Get16(data + at);
        at += 2;
    }
    // The fragment fields win over the sequence byte: a type with both kinds of flag gets its
    // three fragment bytes read and its sequence stays at the default.
    if (flags & kQosFragmented)
    {
        out.fragmentId = data[at];
        out.fragmentIndex = data[at + 1];
        out.fragmentCount = data[at + 2];
    }
    else if (flags & (kQosLatestState | kQosSequenced))
        out.sequence = data[at];
}
} // namespace

// Tells only that the header fits in size. The length field is not compared with size, so that is
// left to the caller; out is untouched on false.
bool ReadMessageHeader(const uint8_t* data, size_t size, uint8_t qosType, MessageHeader& out)
{
    const uint8_t headerSize = HeaderSizeOf(qosType);
    if (headerSize == 0 || size < headerSize)
        return false;
    ReadMessageHeaderFields(data, qosType, out);
    return true;
}

// The channels vector maps a channel number to its QoS type. On a failure part way, the messages
// read before it are still in the vector, so the result has to be looked at before they are used.
PacketReadResult ReadUserPacket(const uint8_t* data, size_t size, uint16_t connectionId, uint32_t acksType,
                                const std::vector<uint8_t>& channels, UserPacketHeader& header, std::vector<ReceivedMessage>& messages)
{
    messages.clear();
    header = UserPacketHeader{};
    const size_t headerSize = UserPacketHeaderSize(acksType);
    if (size < headerSize)
    {
        printf_console("Warning: received packet too short to hold regular acks, connection {%d} will be closed\n", connectionId);
        return PacketReadResult::TooShortForAcks;
    }
    header.connectionId = Get16(data);
    header.packetId = Get16(data + 2);
    header.sessionId = Get16(data + 4);
    if (acksType == kAcks32)
    {
        header.ackBase = Get16(data + 6);
        header.ackMask = Get32(data + 8);
    }
    else if (acksType == kAcks64)
    {
        header.ackBase = Get16(data + 6);
        header.ackMask = Get32LE(data + 8) | (uint64_t(Get32LE(data + 12)) << 32);
    }
    size_t at = headerSize;
    // A packet that ends with its header skips the loop and is Ok with no messages, which lets
    // acks travel alone.
    while (at < size)
    {
        const size_t left = size - at;
        const uint8_t channel = data[at];
        // The channel byte comes from the sender and indexes the vector next, so it is compared
        // first.
        if (channel >= channels.size())
        {
            printf_console(
                "Warning: Received packet contains message for non-existing channel. Possible hack attack, connection will be closed. "
                "Connection {%d}, channel {%d}\n",
                connectionId, channel);
            return PacketReadResult::NonExistingChannel;
        }
        const uint8_t qos = channels[channel];
        // Zero for an unknown type, refused below; the test for 3 bytes covers the channel and
        // length fields.
        const uint8_t minimum = HeaderSizeOf(qos);
        MessageHeader message;
        // ReadMessageHeader's checks, then its fields.
        if (left < 3 || minimum == 0 || left < minimum)
        {
            PrintNotWellFormed(connectionId);
            return PacketReadResult::NotWellFormed;
        }
        ReadMessageHeaderFields(data + at, qos, message);
        // A length below the header size would wrap the payload size around, and one above what is
        // left would reach past the datagram. As the minimum is not zero, each pass also moves
        // forward and the loop ends. A length of 10 with a 6-byte header gives 4 payload bytes.
        if (message.length > left || message.length < minimum)
        {
            PrintNotWellFormed(connectionId);
            return PacketReadResult::NotWellFormed;
        }
        messages.push_back({message, data + at + minimum, static_cast<size_t>(message.length - minimum)});
        at += message.length;
    }
    return PacketReadResult::Ok;
}

// One byte can count to 255, so a limit of 256 already takes two. Both ends need the same limit,
// or the splitter reads the prefixes at the wrong width.
size_t CombinedPrefixSize(uint16_t maxCombinedSize) { return maxCombinedSize > 255 ? 2 : 1; }

// The size should be from 1 to maxCombinedSize: the prefix keeps just its low byte or two, and the
// splitter refuses a length of zero.
void AppendCombinedSubMessage(std::vector<uint8_t>& out, const uint8_t* data, size_t size, uint16_t maxCombinedSize)
{
    if (CombinedPrefixSize(maxCombinedSize) == 2)
        out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(size));
    out.insert(out.end(), data, data + size);
}

// With one-byte prefixes, 02 AA BB 01 CC gives pieces of 2 and 1 bytes. An empty payload succeeds
// with no pieces; after a failure, out still holds the pieces found before it.
bool SplitCombinedMessage(const uint8_t* payload, size_t size, uint16_t maxCombinedSize, uint16_t connectionId,
                          std::vector<SubMessage>& out)
{
    out.clear();
    const size_t prefix = CombinedPrefixSize(maxCombinedSize);
    size_t at = 0;
    while (at < size)
    {
        // Every length is checked against what is left of this message.
        if (size - at < prefix)
        {
            PrintNotWellFormed(connectionId);
            return false;
        }
        const size_t length = prefix == 2 ? Get16(payload + at) : payload[at];
        at += prefix;
        // Compared by subtraction, which cannot wrap because the prefix was found to fit.
        if (length == 0 || length > size - at)
        {
            PrintNotWellFormed(connectionId);
            return false;
        }
        out.push_back({payload + at, length});
        at += length;
    }
    return true;
}

// The leading 16-bit id decides: zero is kept for system messages, anything else names a
// connection.
DatagramKind ClassifyDatagram(const uint8_t* data, size_t size, uint32_t connectionCount)
{
    if (size < kUserPacketBaseHeaderSize)
    {
        printf_console("Warning: Received packet has size less than Packet header, possible hack attack\n");
        return DatagramKind::Dropped;
    }
    const uint16_t connectionId = Get16(data);
    if (connectionId == 0)
    {
        // The relay's 10-byte reply and 11-byte disconnect are shorter than
        // a system message and still theirs to judge.
        const bool relayMessage = size == kRelayReplySize || (size == kRelayDisconnectSize && data[2] == kSystemRelayDisconnect);
        if (size < kSystemHeaderSize + 1 && !relayMessage)
        {
            printf_console("Warning: received system packet has size less than system message header, possible hack attack\n");
            return DatagramKind::Dropped;
        }
        return DatagramKind::System;
    }
    // Zero was handled above, so with a count of 4 the ids 1 to 3 pass and 4 is dropped.
    if (connectionId >= connectionCount)
    {
        printf_console("Warning: wrong connectionId in received user packet\n");
        return DatagramKind::Dropped;
    }
    return DatagramKind::User;
}

// Takes 11 bytes, so message bodies start at offset 11. The leading zero is what ClassifyDatagram
// and ReadSystemHeader know a system message by.
void WriteSystemHeader(uint8_t* out, const SystemHeader& header)
{
    Put16(out, 0);
    out[2] = header.type;
    Put16(out + 3, header.packetId);
    Put16(out + 5, header.sessionId);
    Put16(out + 7, header.senderConnectionId);
    Put16(out + 9, header.receiverConnectionId);
}

bool ReadSystemHeader(const uint8_t* data, size_t size, SystemHeader& out)
{
    if (size < kSystemHeaderSize || Get16(data) != 0)
        return false;
    out.type = data[2];
    out.packetId = Get16(data + 3);
    out.sessionId = Get16(data + 5);
    out.senderConnectionId = Get16(data + 7);
    out.receiverConnectionId = Get16(data + 9);
    return true;
}

size_t WriteConnectRequest(uint8_t* out, const ConnectRequest& message)
{
    // The type is set on a copy, so whatever type the caller left in the header does not matter.
    SystemHeader header = message.header;
    header.type = kSystemConnectRequest;
    WriteSystemHeader(out, header);
    Put32(out + 11, message.version);
    Put32LE(out + 15, message.checksum);
    return kConnectRequestSize;
}

// The type is not compared, so the caller has to have chosen this reader by it;
// ReadAnyConnectRequest relies on that to read both forms. Longer input is accepted.
bool ReadConnectRequest(const uint8_t* data, size_t size, ConnectRequest& out)
{
    if (size < kConnectRequestSize || !ReadSystemHeader(data, size, out.header))
        return false;
    out.version = Get32(data + 11);
    out.checksum = Get32LE(data + 15);
    return true;
}

size_t WriteDisconnect(uint8_t* out, const DisconnectMessage& message)
{
    SystemHeader header = message.header;
    header.type = kSystemDisconnect;
    WriteSystemHeader(out, header);
    // Low byte first here, high byte first in the connect request: version 1 is 01 00 00 00 here
    // and 00 00 00 01 there.
    Put32LE(out + 11, message.version);
    out[15] = message.reason;
    return kDisconnectSize;
}

bool ReadDisconnect(const uint8_t* data, size_t size, DisconnectMessage& out)
{
    if (size < kDisconnectSize || !ReadSystemHeader(data, size, out.header))
        return false;
    out.version = Get32LE(data + 11);
    out.reason = data[15];
    return true;
}

size_t WritePing(uint8_t* out, const PingMessage& message)
{
    SystemHeader header = message.header;
    header.type = kSystemPing;
    WriteSystemHeader(out, header);
    Put32(out + 11, message.sentTime);
    Put32(out + 15, message.lastReceivedTime);
    Put32(out + 19, message.delay);
    out[23] = message.overflowDrop;
    out[24] = message.networkDrop;
    // Low byte first, unlike the session id in the header: 0x1234 goes out as 34 12.
    out[25] = static_cast<uint8_t>(message.receiverSessionId);
    out[26] = static_cast<uint8_t>(message.receiverSessionId >> 8);
    return kPingSize;
}

bool ReadPing(const uint8_t* data, size_t size, PingMessage& out)
{
    // The size must match exactly, where the connect and disconnect readers take longer input.
    if (size != kPingSize || !ReadSystemHeader(data, size, out.header))
    {
        printf_console("Warning: malformed ping received\n");
        return false;
    }
    out.sentTime = Get32(data + 11);
    out.lastReceivedTime = Get32(data + 15);
    out.delay = Get32(data + 19);
    out.overflowDrop = data[23];
    out.networkDrop = data[24];
    out.receiverSessionId = static_cast<uint16_t>(data[25] | (data[26] << 8));
    return true;
}

size_t WriteRelayedConnectRequest(uint8_t* out, const RelayedConnectRequest& message)
{
    WriteConnectRequest(out, message.request);
    // WriteConnectRequest always writes its own type, so the relayed one has to be put over it
    // afterwards.
    out[2] = kSystemRelayedConnectRequest;
    Put16(out + 19, message.localSlot);
    Put16(out + 21, message.peerSlot);
    WriteId64(out + 23, message.networkId);
    return kRelayedConnectRequestSize;
}

// The slots and network id are filled only for a relayed request; for a plain one they keep their
// old values. A relayed request cut short returns false with relayed already true.
bool ReadAnyConnectRequest(const uint8_t* data, size_t size, RelayedConnectRequest& out, bool& relayed)
{
    if (!ReadConnectRequest(data, size, out.request))
        return false;
    relayed = out.request.header.type == kSystemRelayedConnectRequest;
    if (!relayed)
        return true;
    if (size < kRelayedConnectRequestSize)
        return false;
    out.localSlot = Get16(data + 19);
    out.peerSlot = Get16(data + 21);
    out.networkId = ReadId64(data + 23);
    return true;
}

void WriteRelayPrefix(uint8_t* out, uint16_t localSlot, uint16_t peerSlot)
{
    Put16(out, localSlot);
    Put16(out + 2, peerSlot);
}

uint64_t ReadId64(const uint8_t* in)
{
    uint64_t id = 0;
    // Runs from the last byte down so that byte 0 ends up lowest: 01 02 and six zeros read as
    // 0x0201.
    for (int i = 7; i >= 0; --i)
        id = (id << 8) | in[i];
    return id;
}

void WriteId64(uint8_t* out, uint64_t id)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(id >> (8 * i));
}

// The two 64-bit ids go low byte first, the node and connection ids high byte first. Bytes 3 to 6
// are constants that no argument changes.
size_t WriteRelayConnect(uint8_t* out, uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint16_t connectionId)
{
    Put16(out, 0);
    out[2] = kSystemRelayConnect;
    out[3] = 0x00;
    out[4] = 0x01;
    out[5] = 0x01;
    out[6] = 0x00;
    WriteId64(out + 7, networkId);
    WriteId64(out + 15, sourceId);
    Put16(out + 23, nodeId);
    Put16(out + 25, connectionId);
    return kRelayConnectSize;
}

size_t WriteRelayNodeMessage(uint8_t* out, uint8_t type, uint16_t nodeId)
{
    Put16(out, 0);
    out[2] = type;
    Put16(out + 3, nodeId);
    return kRelayNodeMessageSize;
}

bool ReadRelayReply(const uint8_t* data, size_t size, RelayReply& out)
{
    if (size != kRelayReplySize)
    {
        printf_console("Log: malformed connection packet from relay come in\n");
        return false;
    }
    out.error = data[3];
    out.connectionId = Get16(data + 4);
    out.slotA = Get16(data + 6);
    out.slotB = Get16(data + 8);
    return true;
}

size_t WriteRelayReply(uint8_t* out, const RelayReply& reply)
{
    Put16(out, 0);
    // The same type as in WriteRelayConnect; the two messages differ in size, 10 bytes against 27.
    out[2] = kSystemRelayConnect;
    out[3] = reply.error;
    Put16(out + 4, reply.connectionId);
    Put16(out + 6, reply.slotA);
    Put16(out + 8, reply.slotB);
    return kRelayReplySize;
}

// Only the size is compared, and networkId is left alone on false.
bool ReadRelayDisconnect(const uint8_t* data, size_t size, uint64_t& networkId)
{
    if (size != kRelayDisconnectSize)
    {
        printf_console("Log: malformed disconnection packet from relay come in\n");
        return false;
    }
    networkId = ReadId64(data + 3);
    return true;
}

size_t WriteRelayDisconnect(uint8_t* out, uint64_t networkId)
{
    Put16(out, 0);
    out[2] = kSystemRelayDisconnect;
    WriteId64(out + 3, networkId);
    return kRelayDisconnectSize;
}

// Fills bytes 0 to 3 and 36 to 43; those between keep what the type's own initialisation gives
// them, and WriteBroadcast sends them along with the rest.
BroadcastCredentials MakeBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
{
    BroadcastCredentials credentials;
    Put32(credentials.bytes, key);
    Put32(credentials.bytes + 36, version);
    Put32(credentials.bytes + 40, subversion);
    return credentials;
}

// The buffer has to hold kBroadcastHeaderSize plus size bytes; nothing here limits the payload.
size_t WriteBroadcast(uint8_t* out, uint16_t port, const BroadcastCredentials& credentials, const uint8_t* payload, size_t size)
{
    Put16(out, 0);
    out[2] = kSystemBroadcast;
    Put16(out + 3, port);
    std::memcpy(out + kBroadcastCredentialsOffset, credentials.bytes, kBroadcastCredentialsSize);
    // memcpy must not be given a null pointer even for zero bytes, so an empty payload skips it.
    if (size > 0)
        std::memcpy(out + kBroadcastHeaderSize, payload, size);
    return kBroadcastHeaderSize + size;
}
} // namespace qorn
