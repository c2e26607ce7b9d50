#pragma once
// The peer kit's plain types: addresses, 64-bit identifiers, the packet
// record, send priorities and reliabilities, the kit's message numbers and
// its clock.
// Threads: values only; any thread. The clock is monotonic.
// Errors: text parsers answer false and leave the value unassigned.
#include <cstddef>
#include <cstdint>

namespace RakNet
{
using RakNetTime = uint64_t;
// Milliseconds of the monotonic clock.
RakNetTime GetTime();

enum PacketPriority
{
    SYSTEM_PRIORITY = 0,
    HIGH_PRIORITY = 1,
    MEDIUM_PRIORITY = 2,
    LOW_PRIORITY = 3,
};

enum PacketReliability
{
    UNRELIABLE = 0,
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE = 2,
    RELIABLE_ORDERED = 3,
};

// The ordering channels a send may name.
constexpr uint8_t kOrderingChannelCount = 32;

// The kit's message numbers: the first byte of every packet it hands over.
#define RAKNET_MESSAGE_LIST(X)           \
    X(kMsgInternalPing, 1)               \
    X(kMsgRPC, 11)                       \
    X(kMsgConnectionRequestAccepted, 14) \
    X(kMsgConnectionAttemptFailed, 15)   \
    X(kMsgAlreadyConnected, 16)          \
    X(kMsgNewIncomingConnection, 17)     \
    X(kMsgNoFreeIncomingConnections, 18) \
    X(kMsgDisconnectionNotification, 19) \
    X(kMsgConnectionLost, 20)            \
    X(kMsgSecurityKeyMismatch, 21)       \
    X(kMsgConnectionBanned, 22)          \
    X(kMsgInvalidPassword, 23)           \
    X(kMsgModifiedPacket, 26)            \
    X(kMsgTimestamp, 27)                 \
    X(kMsgPong, 28)                      \
    X(kMsgNatPunchthroughRequest, 66)    \
    X(kMsgNatConnectAtAddress, 67)       \
    X(kMsgNatTargetNotConnected, 69)     \
    X(kMsgNatTargetUnresponsive, 71)     \
    X(kMsgNatPunchthroughFailed, 73)     \
    X(kMsgNatPunchthroughSucceeded, 74)  \
    X(kMsgDatabaseQuery, 75)             \
    X(kMsgDatabaseUpdateRow, 76)         \
    X(kMsgDatabaseRemoveRow, 77)         \
    X(kMsgDatabaseQueryReply, 78)        \
    X(kMsgDatabaseUnknownTable, 79)      \
    X(kMsgDatabaseIncorrectPassword, 80) \
    X(kMsgNatTypeDetectionRequest, 107)  \
    X(kMsgNatTypeDetectionResult, 108)   \
    X(kMsgRelayToServer, 133)            \
    X(kMsgRelayToClient, 134)

enum MessageID : uint8_t
{
#define RAKNET_MESSAGE_ENUM(name, value) name = value,
    RAKNET_MESSAGE_LIST(RAKNET_MESSAGE_ENUM)
#undef RAKNET_MESSAGE_ENUM
};

// An IPv4 address (network byte order, as the socket holds it) and a port.
struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;

    // Dotted text with ":port" when asked; the unassigned address has its own text.
    // Writes at most 22 bytes with the terminator.
    void ToString(bool writePort, char* out, size_t size) const;
    // A dotted address optionally followed by ":port" (the port stays when
    // none is given), or a host name the system resolves. False leaves it unchanged.
    bool SetBinaryAddress(const char* text);
    bool FromDottedText(const char* text);
    bool IsAssigned() const;

    bool operator==(const SystemAddress& o) const { return binaryAddress == o.binaryAddress && port == o.port; }
    bool operator!=(const SystemAddress& o) const { return !(*this == o); }
    bool operator<(const SystemAddress& o) const
    {
        return binaryAddress < o.binaryAddress || (binaryAddress == o.binaryAddress && port < o.port);
    }
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

// A peer's 64-bit identifier and the index of its connection slot.
struct RakNetGUID
{
    uint64_t g = ~0ull;
    uint16_t systemIndex = 0xFFFF;

    // Decimal text of g; at most 21 bytes with the terminator.
    void ToString(char* out, size_t size) const;
    bool FromString(const char* text);

    bool operator==(const RakNetGUID& o) const { return g == o.g; }
    bool operator!=(const RakNetGUID& o) const { return g != o.g; }
};

extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

// A received packet: its first byte is a message number. Released through
// the peer that handed it out.
struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    uint32_t length = 0;
    uint32_t bitSize = 0;
    uint8_t* data = nullptr;
};

// What the socket is bound to: port 0 takes an ephemeral one; an empty
// host binds every interface.
struct SocketDescriptor
{
    SocketDescriptor() = default;
    SocketDescriptor(uint16_t p, const char* host) : port(p)
    {
        if (host != nullptr)
        {
            size_t i = 0;
            for (; host[i] != 0 && i + 1 < sizeof(hostAddress); ++i)
                hostAddress[i] = host[i];
            hostAddress[i] = 0;
        }
    }
    uint16_t port = 0;
    char hostAddress[32] = {};
};
} // namespace RakNet
