#include "Runtime/Network/Qorn/QornConfig.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <zlib.h>

namespace qorn
{
QosDescriptor ReportWrongQosType(uint8_t type)
{
    char text[96];
    std::snprintf(text, sizeof(text), "Error: wrong qos type: {%d} Unreliable will use instead", type);
    ErrorString(text);
    return kQosTable[QosUnreliable];
}

uint8_t ConnectionConfig::AddChannel(uint8_t qosType)
{
    if (Channels.size() >= kMaxChannels)
    {
        ErrorString("exceeded channel limit, maximum allowed channels is 255");
        return 0;
    }
    Channels.push_back(qosType);
    if (qosType < kQosTypeCount && (kQosTable[qosType].flags & kQosReliable) != 0)
        AcksType = IsAcksLong ? kAcks64 : kAcks32;
    return static_cast<uint8_t>(Channels.size() - 1);
}

uint8_t ConnectionConfig::GetChannel(uint32_t index) const
{
    if (index >= Channels.size())
    {
        char text[128];
        std::snprintf(text, sizeof(text), "Channel num out of range max channel {%d} requested channel {%d}",
                      static_cast<int>(Channels.size()) - 1, static_cast<int>(index));
        ErrorString(text);
        return 0;
    }
    return Channels[index];
}

bool ConnectionConfig::SetPacketSize(uint16_t size)
{
    if (size < kMinPacketSize)
    {
        char text[96];
        std::snprintf(text, sizeof(text), "Packet size {%d} is too small, min MTU {%d}", size, kMinPacketSize);
        ErrorString(text);
        return false;
    }
    PacketSize = size;
    return true;
}

void ConnectionConfig::SetIsAcksLong(bool isLong)
{
    IsAcksLong = isLong ? 1 : 0;
    if (!isLong)
        return;
    for (uint8_t type : Channels)
        if (type < kQosTypeCount && (kQosTable[type].flags & kQosReliable) != 0)
        {
            AcksType = kAcks64;
            return;
        }
}

ConnectionConfig ConnectionConfig::Copy(const ConnectionConfig& source)
{
    ConnectionConfig copy = source;
    if (copy.MinUpdateTimeout == 0)
    {
        ErrorString("MinUpdateTimeout should be >0. Default value 10ms will be used instead.");
        copy.MinUpdateTimeout = kDefaultMinUpdateTimeout;
    }
    return copy;
}

void ConnectionConfig::ComputeDerived()
{
    ConfigChecksum = ComputeConfigChecksum(*this);
    MaxTimeout = MinUpdateTimeout + std::max({ConnectTimeout, ResendTimeout, PingTimeout, ReducedPingTimeout, RelayRetryInterval,
                                              RelayKeepAliveInterval, AllCostTimeout, DisconnectTimeout});
}

std::vector<uint8_t> ConfigChecksumBytes(const ConnectionConfig& config)
{
    std::vector<uint8_t> bytes(config.Channels.begin(), config.Channels.end());
    auto put16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
    };
    auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(v >> shift));
    };
    put16(config.PacketSize);
    put16(config.FragmentSize);
    for (uint32_t v : {config.ResendTimeout, config.DisconnectTimeout, config.ConnectTimeout, config.MinUpdateTimeout, config.PingTimeout,
                       config.ReducedPingTimeout, config.RelayRetryInterval, config.RelayKeepAliveInterval, config.AllCostTimeout})
        put32(v);
    bytes.push_back(static_cast<uint8_t>(config.AcksType));
    bytes.push_back(config.IsAcksLong);
    return bytes;
}

uint32_t ComputeConfigChecksum(const ConnectionConfig& config)
{
    const std::vector<uint8_t> bytes = ConfigChecksumBytes(config);
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

HostTopology::HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections)
    : MaxDefaultConnections(maxDefaultConnections), DefaultConfig(ConnectionConfig::Copy(defaultConfig))
{
}

uint16_t HostTopology::AddSpecialConnectionConfig(const ConnectionConfig& config)
{
    if (SpecialConfigs.size() > 65535)
        ErrorString("exceeded special config limit, maximum allowed channels is 65535");
    SpecialConfigs.push_back(ConnectionConfig::Copy(config));
    return static_cast<uint16_t>(SpecialConfigs.size());
}

HostTopology HostTopology::CopyForHost() const
{
    HostTopology copy(DefaultConfig, MaxDefaultConnections);
    copy.ReceivedMessagePoolSize = ReceivedMessagePoolSize;
    copy.SentMessagePoolSize = SentMessagePoolSize;
    copy.MessagePoolSizeGrowthFactor = MessagePoolSizeGrowthFactor;
    copy.DefaultConfig.ComputeDerived();
    copy.SpecialConfigs.reserve(SpecialConfigs.size());
    for (const ConnectionConfig& special : SpecialConfigs)
    {
        copy.SpecialConfigs.push_back(ConnectionConfig::Copy(special));
        copy.SpecialConfigs.back().ComputeDerived();
    }
    return copy;
}

HostDerivedValues DeriveHostValues(const HostTopology& topology)
{
    HostDerivedValues values{};
    values.connectionCount = topology.MaxDefaultConnections + static_cast<uint32_t>(topology.SpecialConfigs.size()) + 1;
    values.channelTotal = (topology.MaxDefaultConnections + 1u) * topology.DefaultConfig.GetChannelSize();
    values.largestPacketSize = topology.DefaultConfig.PacketSize;
    values.largestMaxTimeout = topology.DefaultConfig.MaxTimeout;
    uint32_t smallestUpdate = topology.DefaultConfig.MinUpdateTimeout;
    for (const ConnectionConfig& special : topology.SpecialConfigs)
    {
        values.channelTotal += special.GetChannelSize();
        values.largestPacketSize = std::max(values.largestPacketSize, special.PacketSize);
        values.largestMaxTimeout = std::max(values.largestMaxTimeout, special.MaxTimeout);
        smallestUpdate = std::min(smallestUpdate, special.MinUpdateTimeout);
    }
    values.smallestMinUpdateTimeout = static_cast<uint16_t>(smallestUpdate);
    return values;
}
} // namespace qorn
