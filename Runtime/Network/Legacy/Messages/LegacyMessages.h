#pragma once
// The messages peers of the legacy networking exchange over the kit's
// connections: the engine's message numbers with their fields, the four
// internal RPCs' parameters, the script RPC envelope, and the rules by which
// an arriving packet is told apart (its identifier, the kit's failure texts).
// Everything is on the kit's bit stream: bits from the most significant
// down, integers and floats most significant byte first.
// Threads: pure functions; any thread.
// Errors: readers answer false for a short stream or a field out of range,
// checking every count and length against the bits left before allocating;
// what they filled is then unspecified.
#include "External/RakNet/BitStream.h"
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/Legacy/Identifiers/NetworkViewID.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The engine's own message numbers, after the kit's.
enum LegacyMessageID : uint8_t
{
    kMsgStateUpdate = 127,
    kMsgStateInitial = 128,
    kMsgServerInit = 129,
    kMsgRemoveRPCs = 130,
    kMsgClientInit = 131,
    kMsgProxyClientInit = 132,
    kMsgProxyMessage = 135,
    kMsgProxyRelay = 136,
    kMsgPublicAddressTest = 253,
    kMsgPublicAddressTestAnswer = 254,
};

// What connecting and starting answer.
enum NetworkConnectionError
{
    kNoError = 0,
    kCreateSocketOrThreadFailure = -2,
    kIncorrectParameters = -3,
    kEmptyConnectTarget = -4,
    kInternalDirectConnectFailed = -5,
};

// The protocol version a client announces and the server's init carries.
constexpr int32_t kLegacyProtocolVersion = 1;

// The number a packet is dispatched by: the first byte, or the tenth when
// the first is the kit's timestamp and the packet is longer than nine
// bytes. 0 for an empty packet.
uint8_t GetPacketIdentifier(const uint8_t* data, size_t length);

// An address: the complement of each byte of the IPv4 address in network
// order, then the 16-bit port.
void WriteLegacyAddress(RakNet::BitStream& stream, const RakNet::SystemAddress& address);
bool ReadLegacyAddress(RakNet::BitStream& stream, RakNet::SystemAddress& address);

// A text: a 1 bit, a 32-bit length and the bytes; null writes a single 0 bit.
void WriteLegacyText(RakNet::BitStream& stream, const std::string* text);
// An absent text reads as empty with present false.
bool ReadLegacyText(RakNet::BitStream& stream, std::string& text, bool& present);

// 129: the server's initialisation of a client.
struct ServerInitMessage
{
    int32_t serverPlayer = 0;
    int32_t clientPlayer = 0;
    uint32_t batchSize = 0;
    std::vector<uint32_t> batches;
};
void WriteServerInit(RakNet::BitStream& stream, const ServerInitMessage& message);
// Reads after the message number. Refuses a batch size of 0 and a batch
// whose IDs would pass what the view-ID encoding carries.
bool ReadServerInit(RakNet::BitStream& stream, ServerInitMessage& message);
// Whether every ID of the batch can be sent.
bool IsBatchEncodable(uint32_t batch, uint32_t batchSize);
// The batches a new client is given: enough for the minimum of allocatable
// view IDs (a minimum below 1 counts as 1).
uint32_t BatchesForMinimum(int32_t minimumAllocatable, uint32_t batchSize);

// 130: a client asks the server to remove buffered RPCs.
struct RemoveRPCsMessage
{
    int32_t player = -1; // -1: any
    NetworkViewID view;  // unassigned: any
    uint32_t groupMask = 0;
};
void WriteRemoveRPCs(RakNet::BitStream& stream, const RemoveRPCsMessage& message);
bool ReadRemoveRPCs(RakNet::BitStream& stream, RemoveRPCsMessage& message);

// 131: a client's initialisation request.
void WriteClientInit(RakNet::BitStream& stream);
bool ReadClientInit(RakNet::BitStream& stream, int32_t& version);

// 132: a client's initialisation request to the proxy.
struct ProxyClientInitMessage
{
    RakNet::SystemAddress server;
    std::string password;
    bool hasPassword = false;
    bool useNat = false;
};
void WriteProxyClientInit(RakNet::BitStream& stream, const ProxyClientInitMessage& message);
bool ReadProxyClientInit(RakNet::BitStream& stream, ProxyClientInitMessage& message);

// 136 from the server: the relay request; 136 from the proxy: its answer.
void WriteProxyRelayRequest(RakNet::BitStream& stream);
bool ReadProxyRelayAnswer(RakNet::BitStream& stream, int32_t& proxyVersion, uint16_t& relayPort);

// 253: the public-address test request with the game peer's local port.
void WritePublicAddressTest(RakNet::BitStream& stream, int32_t localPort);

// 127/128: the timestamp, the number and the view ID before a view's state.
void WriteStateHeader(RakNet::BitStream& stream, bool initial, RakNet::RakNetTime time, const NetworkViewID& view);
struct StateHeader
{
    uint8_t number = 0;
    double timestamp = -1.0; // seconds; -1 without a timestamp
    NetworkViewID view;
};
// Reads from the message's first byte; false unless it is 127 or 128.
bool ReadStateHeader(RakNet::BitStream& stream, StateHeader& header);

// The internal RPCs' names and parameters.
constexpr const char* kRPCNetworkInstantiate = "__RPCNetworkInstantiate";
constexpr const char* kRPCRequestViewIDBatch = "__RPCRequestViewIDBatch";
constexpr const char* kRPCReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
constexpr const char* kRPCNetworkDestroy = "__RPCNetworkDestroy";

struct InstantiateParameters
{
    int32_t group = 0;
    uint32_t prefab[4] = {};
    uint8_t componentIndex = 255; // 255: the game object itself
    Vector3f position{0, 0, 0};
    Quaternionf rotation{0, 0, 0, 1};
    std::vector<NetworkViewID> views;
};
// False when a view ID cannot be carried (nothing usable was written).
bool WriteInstantiate(RakNet::BitStream& stream, const InstantiateParameters& parameters);
bool ReadInstantiate(RakNet::BitStream& stream, InstantiateParameters& parameters);
void WriteViewIDBatch(RakNet::BitStream& stream, uint32_t batch);
bool ReadViewIDBatch(RakNet::BitStream& stream, uint32_t& batch);
bool WriteDestroy(RakNet::BitStream& stream, const NetworkViewID& view);
bool ReadDestroy(RakNet::BitStream& stream, NetworkViewID& view);

// The envelope of a script RPC, before its arguments.
enum RPCMode : uint8_t
{
    kRPCServer = 0,
    kRPCOthers = 1,
    kRPCAll = 2,
    kRPCOneTarget = 3,
    kRPCBuffered = 4,
    kRPCOthersBuffered = 5,
    kRPCAllBuffered = 6,
};
struct RPCEnvelope
{
    NetworkViewID view;
    uint8_t mode = 0;    // 3 bits
    bool relay = false;  // mode 3: the server relays to target
    int32_t target = -1; // mode 3 with relay
};
bool WriteRPCEnvelope(RakNet::BitStream& stream, const RPCEnvelope& envelope);
bool ReadRPCEnvelope(RakNet::BitStream& stream, RPCEnvelope& envelope);

// The error text of a kit message that ends a connection attempt (15, 16,
// 18, 21, 22, 23), with one %s for the sender where the text names it; null
// for any other number. 23 has its own text when the proxy refused.
const char* ConnectionAttemptFailureText(uint8_t message, bool fromProxy);
