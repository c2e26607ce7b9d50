// The layer's own message formats. Real: every writer and reader.
#include "External/RakNet/RakNetMessages.h"

#include <cstring>

namespace RakNet
{
void WriteHandshake(const HandshakeMessage& message, BitStream& out)
{
    out.Write<uint8_t>(message.type);
    out.Write(message.guid);
    if (message.type == kSysHello)
    {
        size_t length = message.password.size() < kMaxPasswordLength ? message.password.size() : kMaxPasswordLength;
        out.Write<uint8_t>(static_cast<uint8_t>(length));
        out.WriteBytes(message.password.data(), length);
    }
    out.Write(message.seenAddress);
    out.Write<uint64_t>(message.time);
}

bool ReadHandshake(const uint8_t* data, size_t length, HandshakeMessage& out)
{
    BitStream in(data, length, false);
    HandshakeMessage m;
    if (!in.Read(m.type) || (m.type != kSysHello && m.type != kSysWelcome) || !in.Read(m.guid))
        return false;
    if (m.type == kSysHello)
    {
        uint8_t passwordLength = 0;
        if (!in.Read(passwordLength) || in.GetNumberOfUnreadBits() / 8 < passwordLength)
            return false;
        m.password.resize(passwordLength);
        in.ReadBytes(m.password.data(), passwordLength);
    }
    if (!in.Read(m.seenAddress) || !in.Read(m.time) || in.GetNumberOfUnreadBits() != 0)
        return false;
    out = std::move(m);
    return true;
}

void WriteClockSample(RakNetTime time, BitStream& out)
{
    out.Write<uint8_t>(kSysClock);
    out.Write<uint64_t>(time);
}

bool ReadClockSample(const uint8_t* data, size_t length, RakNetTime& time)
{
    if (length != 9 || data[0] != kSysClock)
        return false;
    BitStream in(data + 1, 8, false);
    return in.Read(time);
}

bool WriteRPC(const char* name, const BitStream* payload, const RakNetTime* timestamp, uint8_t relay, const SystemAddress& destination,
              BitStream& out)
{
    if (name == nullptr || *name == 0 || strlen(name) > kMaxRPCNameLength)
        return false;
    if (relay != 0 && relay != kMsgRelayToServer && relay != kMsgRelayToClient)
        return false;
    if (relay != 0)
    {
        out.Write<uint8_t>(relay);
        if (relay == kMsgRelayToClient)
            out.Write(destination);
    }
    if (timestamp != nullptr)
    {
        out.Write<uint8_t>(kMsgTimestamp);
        out.Write<uint64_t>(*timestamp);
    }
    out.Write<uint8_t>(kMsgRPC);
    StringCompressor::Instance().EncodeString(name, kMaxRPCNameLength, out);
    uint32_t bits = payload != nullptr ? static_cast<uint32_t>(payload->GetNumberOfBitsUsed()) : 0;
    out.Write<uint32_t>(bits);
    if (payload != nullptr)
        out.WriteStream(*payload);
    return true;
}

bool ReadRPC(const uint8_t* data, size_t length, RPCMessage& out)
{
    BitStream in(data, length, false);
    RPCMessage m;
    uint8_t id = 0;
    if (!in.Read(id))
        return false;
    if (id == kMsgRelayToServer || id == kMsgRelayToClient)
    {
        m.relay = id;
        if (id == kMsgRelayToClient && !in.Read(m.relayDestination))
            return false;
        if (!in.Read(id))
            return false;
    }
    if (id == kMsgTimestamp)
    {
        m.hasTimestamp = true;
        if (!in.Read(m.timestamp) || !in.Read(id))
            return false;
    }
    if (id != kMsgRPC)
        return false;
    if (!StringCompressor::Instance().DecodeString(m.name, kMaxRPCNameLength, in) || m.name.empty())
        return false;
    if (!in.Read(m.bitCount) || m.bitCount > in.GetNumberOfUnreadBits())
        return false;
    m.message = data;
    m.messageLength = length;
    m.payloadBit = in.GetReadOffset();
    // Whole bytes only may follow the payload: the padding of its last byte.
    if (in.GetNumberOfUnreadBits() - m.bitCount >= 8)
        return false;
    out = std::move(m);
    return true;
}

void CopyRPCPayload(const RPCMessage& message, std::vector<uint8_t>& out)
{
    out.assign((message.bitCount + 7) / 8, 0);
    BitStream in(message.message, message.messageLength, false);
    in.IgnoreBits(message.payloadBit);
    size_t whole = message.bitCount / 8;
    in.ReadBytes(out.data(), whole);
    uint32_t rest = message.bitCount % 8;
    if (rest != 0)
    {
        uint32_t bits = 0;
        in.ReadBits(bits, static_cast<int>(rest));
        out[whole] = static_cast<uint8_t>(bits << (8 - rest));
    }
}

size_t WriteRawDatagram(const RawDatagram& datagram, uint8_t* out, size_t size)
{
    BitStream s;
    s.WriteBytes(kRawMark, sizeof(kRawMark));
    s.Write<uint8_t>(datagram.kind);
    switch (datagram.kind)
    {
    case kRawPing:
        s.Write<uint64_t>(datagram.time);
        s.Write<uint8_t>(datagram.onlyIfAccepting ? 1 : 0);
        break;
    case kRawPong:
        s.Write<uint64_t>(datagram.time);
        s.Write(datagram.guid);
        break;
    case kRawPlugin:
        if (datagram.payloadLength > kMaxRawPayload)
            return 0;
        s.WriteBytes(datagram.payload, datagram.payloadLength);
        break;
    default: return 0;
    }
    if (s.GetNumberOfBytesUsed() > size)
        return 0;
    memcpy(out, s.GetData(), s.GetNumberOfBytesUsed());
    return s.GetNumberOfBytesUsed();
}

bool ReadRawDatagram(const uint8_t* data, size_t length, RawDatagram& out)
{
    if (length < sizeof(kRawMark) + 1 || memcmp(data, kRawMark, sizeof(kRawMark)) != 0)
        return false;
    RawDatagram d;
    d.kind = data[sizeof(kRawMark)];
    BitStream in(data + sizeof(kRawMark) + 1, length - sizeof(kRawMark) - 1, false);
    switch (d.kind)
    {
    case kRawPing:
    {
        uint8_t only = 0;
        if (!in.Read(d.time) || !in.Read(only) || in.GetNumberOfUnreadBits() != 0 || only > 1)
            return false;
        d.onlyIfAccepting = only != 0;
        break;
    }
    case kRawPong:
        if (!in.Read(d.time) || !in.Read(d.guid) || in.GetNumberOfUnreadBits() != 0)
            return false;
        break;
    case kRawPlugin:
        d.payload = data + sizeof(kRawMark) + 1;
        d.payloadLength = length - sizeof(kRawMark) - 1;
        if (d.payloadLength > kMaxRawPayload)
            return false;
        break;
    default: return false;
    }
    out = d;
    return true;
}
} // namespace RakNet
