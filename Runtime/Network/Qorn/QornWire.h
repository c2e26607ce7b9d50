#pragma once
// The transport's datagrams byte for byte: the user packet header with its
// three acknowledgement forms, the message headers per QoS type, combined
// sub-messages and the system messages of the handshake, pings and
// disconnection. Every multi-byte field is most significant byte first
// except where a field says otherwise (the 64-bit mask, the checksum in a
// connect request, the version in a disconnect, the echoed session of a ping).
// Threads: pure functions over the caller's buffers; the readers run on the
// network thread.
// Errors: readers check every length, count and index before they use it and
// print the arrival warnings on the console; nothing throws.
#include "Runtime/Network/Qorn/QornConfig.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorn
{
inline constexpr uint32_t kProtocolVersion = 0x00010001;

enum SystemMessageType : uint8_t
{
    kSystemConnectRequest = 1,
    kSystemRelayedConnectRequest = 2,
    kSystemDisconnect = 3,
    kSystemPing = 4,
    kSystemRelayConnect = 5,
    kSystemRelayDisconnect = 6,
    kSystemRelayKeepAlive = 7,
    kSystemBroadcast = 9,
};

inline constexpr size_t kUserPacketBaseHeaderSize = 6;
inline constexpr size_t kSystemHeaderSize = 11;
inline constexpr size_t kConnectRequestSize = 19;
inline constexpr size_t kDisconnectSize = 16;
inline constexpr size_t kPingSize = 27;
inline constexpr uint8_t kMaxFragments = 128;

struct UserPacketHeader
{
    uint16_t connectionId = 0; // the receiver's id of this connection
    uint16_t packetId = 0;
    uint16_t sessionId = 0; // the sender's
    uint16_t ackBase = 0;
    uint64_t ackMask = 0; // bit k: reliable id ackBase - k
};

// 6, 12 or 16 bytes for AcksType 0, 1 and 2.
size_t UserPacketHeaderSize(uint32_t acksType);
size_t WriteUserPacketHeader(uint8_t* out, const UserPacketHeader& header, uint32_t acksType);

struct MessageHeader
{
    uint8_t channel = 0;
    bool combined = false;
    uint16_t length = 0; // the whole message with its header, 15 bits
    uint16_t reliableId = 0;
    uint8_t fragmentId = 0;
    uint8_t fragmentIndex = 0;
    uint8_t fragmentCount = 0;
    uint8_t sequence = 0;
};

// The header of a message of qosType; its size (the QoS table's). Inline:
// one per message sent.
inline size_t WriteMessageHeader(uint8_t* out, const MessageHeader& header, uint8_t qosType)
{
    const uint8_t flags = qosType < kQosTypeCount ? GetQosDescriptor(qosType).flags : 0;
    const uint16_t lengthField = static_cast<uint16_t>((header.length & 0x7FFF) | (header.combined ? 0x8000 : 0));
    out[0] = header.channel;
    out[1] = static_cast<uint8_t>(lengthField >> 8);
    out[2] = static_cast<uint8_t>(lengthField);
    size_t at = 3;
    if (flags & kQosReliable)
    {
        out[at] = static_cast<uint8_t>(header.reliableId >> 8);
        out[at + 1] = static_cast<uint8_t>(header.reliableId);
        at += 2;
    }
    if (flags & kQosFragmented)
    {
        out[at++] = header.fragmentId;
        out[at++] = header.fragmentIndex;
        out[at++] = header.fragmentCount;
    }
    else if (flags & (kQosLatestState | kQosSequenced))
        out[at++] = header.sequence;
    return at;
}
// Needs at least the type's header size in size.
bool ReadMessageHeader(const uint8_t* data, size_t size, uint8_t qosType, MessageHeader& out);

struct ReceivedMessage
{
    MessageHeader header;
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
};

enum class PacketReadResult
{
    Ok,
    TooShortForAcks,    // the connection closes with error 5
    NonExistingChannel, // likewise
    NotWellFormed,      // likewise
};

// Reads a user packet of a found connection: the header, the acknowledgement
// fields of acksType and every message, checked against the connection's
// channel list. Prints the arrival warning of a failure (connectionId names
// the connection in it); messages then hold what came before the fault.
PacketReadResult ReadUserPacket(const uint8_t* data, size_t size, uint16_t connectionId, uint32_t acksType,
                                const std::vector<uint8_t>& channels, UserPacketHeader& header, std::vector<ReceivedMessage>& messages);

// Combined sub-messages: a 1-byte length prefix, or 2 bytes BE when the
// connection's MaxCombinedReliableMessageSize is above 255.
size_t CombinedPrefixSize(uint16_t maxCombinedSize);
void AppendCombinedSubMessage(std::vector<uint8_t>& out, const uint8_t* data, size_t size, uint16_t maxCombinedSize);
struct SubMessage
{
    const uint8_t* data;
    size_t size;
};
// Splits a combined payload. A sub-message that is empty or runs past the
// payload fails with the "not well formed" warning naming connectionId.
bool SplitCombinedMessage(const uint8_t* payload, size_t size, uint16_t maxCombinedSize, uint16_t connectionId,
                          std::vector<SubMessage>& out);

enum class DatagramKind
{
    Dropped,
    System,
    User,
};
// The first checks of any datagram: its size and connection id against the
// host's connection count (ids 1 … count - 1), with their warnings.
DatagramKind ClassifyDatagram(const uint8_t* data, size_t size, uint32_t connectionCount);

struct SystemHeader
{
    uint8_t type = 0;
    uint16_t packetId = 0;
    uint16_t sessionId = 0;            // the sender's, 0 without a connection
    uint16_t senderConnectionId = 0;   // 0 when unknown
    uint16_t receiverConnectionId = 0; // 0 when not yet known
};
void WriteSystemHeader(uint8_t* out, const SystemHeader& header);
bool ReadSystemHeader(const uint8_t* data, size_t size, SystemHeader& out);

struct ConnectRequest
{
    SystemHeader header;
    uint32_t version = kProtocolVersion;
    uint32_t checksum = 0; // LE on the wire
};
size_t WriteConnectRequest(uint8_t* out, const ConnectRequest& message);
bool ReadConnectRequest(const uint8_t* data, size_t size, ConnectRequest& out);

struct DisconnectMessage
{
    SystemHeader header;
    uint32_t version = kProtocolVersion; // LE on the wire, not checked
    uint8_t reason = 0;
};
size_t WriteDisconnect(uint8_t* out, const DisconnectMessage& message);
bool ReadDisconnect(const uint8_t* data, size_t size, DisconnectMessage& out);

struct PingMessage
{
    SystemHeader header;
    uint32_t sentTime = 0;
    uint32_t lastReceivedTime = 0; // the clock of the peer's last ping, 0 before any
    uint32_t delay = 0;            // ms between receiving that ping and sending this one
    uint8_t overflowDrop = 0;
    uint8_t networkDrop = 0;
    uint16_t receiverSessionId = 0; // LE on the wire
};
size_t WritePing(uint8_t* out, const PingMessage& message);
// A ping that is not 27 bytes is refused with "Warning: malformed ping received\n".
bool ReadPing(const uint8_t* data, size_t size, PingMessage& out);

// A connect request through a relay: type 2, the request's fields, then the
// sender's local and peer relay slots and the network id.
inline constexpr size_t kRelayedConnectRequestSize = 31;
struct RelayedConnectRequest
{
    ConnectRequest request;
    uint16_t localSlot = 0;
    uint16_t peerSlot = 0;
    uint64_t networkId = 0;
};
size_t WriteRelayedConnectRequest(uint8_t* out, const RelayedConnectRequest& message);
// A type 1 request of 19 bytes or a type 2 one of 31; relayed tells which.
bool ReadAnyConnectRequest(const uint8_t* data, size_t size, RelayedConnectRequest& out, bool& relayed);

// The four bytes a relayed connection puts before each datagram.
inline constexpr size_t kRelayPrefixSize = 4;
void WriteRelayPrefix(uint8_t* out, uint16_t localSlot, uint16_t peerSlot);

// Messages to and from a relay server. The 64-bit ids travel as stored (LE).
inline constexpr size_t kRelayConnectSize = 27;
inline constexpr size_t kRelayReplySize = 10;
inline constexpr size_t kRelayNodeMessageSize = 5;
inline constexpr size_t kRelayDisconnectSize = 11;
size_t WriteRelayConnect(uint8_t* out, uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint16_t connectionId);
// Type 6 (leaving) or 7 (keep-alive) with the host's node id.
size_t WriteRelayNodeMessage(uint8_t* out, uint8_t type, uint16_t nodeId);
struct RelayReply
{
    uint8_t error = 0;
    uint16_t connectionId = 0;
    uint16_t slotA = 0;
    uint16_t slotB = 0;
};
// Not 10 bytes: "Log: malformed connection packet from relay come in\n".
bool ReadRelayReply(const uint8_t* data, size_t size, RelayReply& out);
size_t WriteRelayReply(uint8_t* out, const RelayReply& reply);
// Not 11 bytes: "Log: malformed disconnection packet from relay come in\n".
bool ReadRelayDisconnect(const uint8_t* data, size_t size, uint64_t& networkId);
size_t WriteRelayDisconnect(uint8_t* out, uint64_t networkId);
uint64_t ReadId64(const uint8_t* in);
void WriteId64(uint8_t* out, uint64_t id);

// Discovery broadcast: type 9, the sender's port, then the 44 credential
// bytes (key, 32 zero bytes, version, subversion) and the payload.
inline constexpr size_t kBroadcastHeaderSize = 49;
inline constexpr size_t kBroadcastCredentialsOffset = 5;
inline constexpr size_t kBroadcastCredentialsSize = 44;
struct BroadcastCredentials
{
    uint8_t bytes[kBroadcastCredentialsSize] = {};
};
BroadcastCredentials MakeBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
// out holds kBroadcastHeaderSize + size bytes.
size_t WriteBroadcast(uint8_t* out, uint16_t port, const BroadcastCredentials& credentials, const uint8_t* payload, size_t size);
} // namespace qorn
