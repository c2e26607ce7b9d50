#pragma once
// The transport's configuration records: the global configuration, the
// connection configuration with its QoS channels and the host topology; the
// QoS table, the values a host derives from its topology and the
// configuration checksum two peers compare when they connect.
// Threads: scripts fill the records on the main thread; a host takes copies
// (CopyForHost), so later changes never reach a running host.
// Errors: logged through DebugStringToFile as errors; setters refuse by their
// return value, nothing throws.
#include <cstdint>
#include <vector>

namespace qorn
{
// type, name, flags, header bytes
#define QORN_QOS_TYPES(X)                  \
    X(0, QosUnreliable, 0x00, 3)           \
    X(1, QosUnreliableFragmented, 0x02, 6) \
    X(2, QosUnreliableSequenced, 0x08, 4)  \
    X(3, QosReliable, 0x01, 5)             \
    X(4, QosReliableFragmented, 0x03, 8)   \
    X(5, QosReliableSequenced, 0x09, 6)    \
    X(6, QosLatestState, 0x04, 4)          \
    X(7, QosReliableLatestState, 0x05, 6)  \
    X(8, QosAllCost, 0x11, 5)

enum QosType : uint8_t
{
#define QORN_QOS_ENUM(value, name, flags, header) name = value,
    QORN_QOS_TYPES(QORN_QOS_ENUM)
#undef QORN_QOS_ENUM
};
inline constexpr uint8_t kQosTypeCount = 9;

enum QosFlags : uint8_t
{
    kQosReliable = 0x01,
    kQosFragmented = 0x02,
    kQosLatestState = 0x04,
    kQosSequenced = 0x08,
    kQosAllCostFlag = 0x10,
};

struct QosDescriptor
{
    uint8_t flags;
    uint8_t headerSize;
};

inline constexpr QosDescriptor kQosTable[] = {
#define QORN_QOS_ROW(value, name, flags, header) {flags, header},
    QORN_QOS_TYPES(QORN_QOS_ROW)
#undef QORN_QOS_ROW
};
static_assert(sizeof(kQosTable) / sizeof(kQosTable[0]) == kQosTypeCount);

// Logs a type above 8 and answers QosUnreliable's descriptor.
QosDescriptor ReportWrongQosType(uint8_t type);

// The descriptor of a type; a type above 8 logs and answers QosUnreliable's.
// Inline: every send and receive looks it up.
inline QosDescriptor GetQosDescriptor(uint8_t type) { return type < kQosTypeCount ? kQosTable[type] : ReportWrongQosType(type); }

enum AcksType : uint32_t
{
    kAcksNone = 0,
    kAcks32 = 1,
    kAcks64 = 2,
};

inline constexpr uint16_t kMinPacketSize = 28;
inline constexpr uint8_t kMaxChannels = 254;
inline constexpr uint32_t kDefaultMinUpdateTimeout = 10;

struct GlobalConfig
{
    uint32_t ThreadAwakeTimeout = 10;
    uint8_t ReactorModel = 0; // above 2 counts as 0
    uint16_t ReactorMaximumReceivedMessages = 1024;
    uint16_t ReactorMaximumSentMessages = 1024;
    uint16_t MaxPacketSize = 2000;
};

class ConnectionConfig
{
public:
    uint16_t PacketSize = 1500;
    uint16_t FragmentSize = 500;
    uint32_t ResendTimeout = 1200;
    uint32_t DisconnectTimeout = 2000;
    uint32_t ConnectTimeout = 2000;
    uint32_t MinUpdateTimeout = 10;
    uint32_t PingTimeout = 500;
    uint32_t ReducedPingTimeout = 100;
    uint32_t RelayRetryInterval = 5000;
    uint32_t RelayKeepAliveInterval = 5000;
    uint32_t AllCostTimeout = 20;
    uint32_t AcksType = kAcksNone;
    uint8_t IsAcksLong = 0;
    uint8_t NetworkDropThreshold = 5;
    uint8_t OverflowDropThreshold = 5;
    uint8_t MaxConnectionAttempt = 10;
    uint32_t AckDelay = 33;
    uint16_t MaxCombinedReliableMessageSize = 100;
    uint16_t MaxCombinedReliableMessageCount = 10;
    uint16_t MaxSentMessageQueueSize = 1024;
    std::vector<uint8_t> Channels;
    // Derived in a host's copy.
    uint32_t ConfigChecksum = 0;
    uint32_t MaxTimeout = 0;

    // The new channel's id; 0 after the error when 254 channels exist.
    uint8_t AddChannel(uint8_t qosType);
    // The channel's QoS type; 0 after the error for an index out of range.
    uint8_t GetChannel(uint32_t index) const;
    uint32_t GetChannelSize() const { return static_cast<uint32_t>(Channels.size()); }
    // False (value kept) below kMinPacketSize.
    bool SetPacketSize(uint16_t size);
    void SetIsAcksLong(bool isLong);

    // A copy as hosts and topologies take it: MinUpdateTimeout 0 becomes 10,
    // said at every copy.
    static ConnectionConfig Copy(const ConnectionConfig& source);
    // Fills ConfigChecksum and MaxTimeout.
    void ComputeDerived();
};

// The checksum's byte sequence: channel types, sizes (2 bytes) and timeouts
// (4 bytes) most significant first, the low byte of AcksType and IsAcksLong.
std::vector<uint8_t> ConfigChecksumBytes(const ConnectionConfig& config);
uint32_t ComputeConfigChecksum(const ConnectionConfig& config);

// Stored as given; nothing reads it.
struct ConnectionSimulatorConfig
{
    int32_t MinOutgoingLatency = 0;
    int32_t AvgOutgoingLatency = 0;
    int32_t MinIncomingLatency = 0;
    int32_t AvgIncomingLatency = 0;
    float PacketLossPercentage = 0.0f;
};

class HostTopology
{
public:
    HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections);

    uint16_t MaxDefaultConnections;
    uint16_t ReceivedMessagePoolSize = 1024;
    uint16_t SentMessagePoolSize = 1024;
    float MessagePoolSizeGrowthFactor = 0.75f; // kept; nothing reads it
    ConnectionConfig DefaultConfig;
    std::vector<ConnectionConfig> SpecialConfigs;

    // The new count, truncated to 16 bits; beyond 65535 it still appends after
    // the error.
    uint16_t AddSpecialConnectionConfig(const ConnectionConfig& config);
    // The copy a host keeps: every configuration copied again with its derived
    // values.
    HostTopology CopyForHost() const;
};

struct HostDerivedValues
{
    uint32_t connectionCount; // id 0 unused
    uint32_t channelTotal;
    uint16_t largestPacketSize;
    uint32_t largestMaxTimeout;
    uint16_t smallestMinUpdateTimeout;
};

// From a host's copy (derived values computed).
HostDerivedValues DeriveHostValues(const HostTopology& topology);
} // namespace qorn
