#pragma once
// The layer's own messages over a connection and on the raw socket: the
// handshake (identifier, password, the address each side sees, its clock),
// clock samples, named RPCs with their optional timestamp and relay prefix,
// and the raw datagrams (unconnected ping and pong, plug-in probes).
// Threads: pure functions; any thread.
// Errors: readers answer false for anything short, oversized or unknown,
// checking every length against the bytes left before using it.
#include "External/RakNet/BitStream.h"
#include "External/RakNet/RakNetTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RakNet
{
// Messages on the system channel of a connection.
enum SystemMessage : uint8_t
{
    kSysHello = 1,
    kSysWelcome = 2,
    kSysClock = 3,
};

// The ENet channel of system messages, after the ordering channels and
// the reliable unordered one.
constexpr uint8_t kReliableUnorderedChannel = kOrderingChannelCount;
constexpr uint8_t kSystemChannel = kOrderingChannelCount + 1;
constexpr uint8_t kEnetChannelCount = kOrderingChannelCount + 2;
// The connect data word, so that a stranger's ENet connect is refused.
constexpr uint32_t kConnectWord = 0x564B5031u;
constexpr size_t kMaxPasswordLength = 255;
constexpr size_t kMaxRPCNameLength = 255;

struct HandshakeMessage
{
    uint8_t type = kSysHello; // kSysHello or kSysWelcome
    RakNetGUID guid;
    std::string password;      // hello only
    SystemAddress seenAddress; // the receiver's address as the sender sees it
    RakNetTime time = 0;
};

void WriteHandshake(const HandshakeMessage& message, BitStream& out);
bool ReadHandshake(const uint8_t* data, size_t length, HandshakeMessage& out);
void WriteClockSample(RakNetTime time, BitStream& out);
bool ReadClockSample(const uint8_t* data, size_t length, RakNetTime& time);

// A named RPC: [27, time], 11, the name, the payload's bit count and bits.
// With a relay prefix: 133, or 134 and the destination, before all of it.
struct RPCMessage
{
    uint8_t relay = 0; // 0, kMsgRelayToServer or kMsgRelayToClient
    SystemAddress relayDestination;
    bool hasTimestamp = false;
    RakNetTime timestamp = 0;
    std::string name;
    uint32_t bitCount = 0;
    // The payload inside the message read (bitCount bits from payloadBit).
    const uint8_t* message = nullptr;
    size_t messageLength = 0;
    size_t payloadBit = 0;
};

bool WriteRPC(const char* name, const BitStream* payload, const RakNetTime* timestamp, uint8_t relay, const SystemAddress& destination,
              BitStream& out);
bool ReadRPC(const uint8_t* data, size_t length, RPCMessage& out);
// Copies the payload bits of a read RPC to the front of `out` (bit-aligned).
void CopyRPCPayload(const RPCMessage& message, std::vector<uint8_t>& out);

// Raw datagrams on the game socket, told from ENet's by a leading mark.
enum RawKind : uint8_t
{
    kRawPing = 1,
    kRawPong = 2,
    kRawPlugin = 3,
};
constexpr uint8_t kRawMark[8] = {0xFF, 0xFF, 0x00, 0x00, 0x52, 0x4E, 0x4B, 0x31};
constexpr size_t kMaxRawPayload = 1024;

struct RawDatagram
{
    uint8_t kind = kRawPing;
    RakNetTime time = 0;              // ping, pong
    bool onlyIfAccepting = false;     // ping
    RakNetGUID guid;                  // pong
    const uint8_t* payload = nullptr; // plug-in payload inside the datagram
    size_t payloadLength = 0;
};

size_t WriteRawDatagram(const RawDatagram& datagram, uint8_t* out, size_t size);
// False for a datagram that is not the layer's (ENet's own) or is malformed.
bool ReadRawDatagram(const uint8_t* data, size_t length, RawDatagram& out);
} // namespace RakNet
