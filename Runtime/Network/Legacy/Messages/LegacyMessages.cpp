#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"

#include "Runtime/Network/Legacy/Identifiers/StatePacker.h"

namespace
{
constexpr size_t kTimestampedHeaderBytes = 1 + sizeof(RakNet::RakNetTime);

bool ReadInt(RakNet::BitStream& stream, int32_t& value) { return stream.Read(value); }
} // namespace

uint8_t GetPacketIdentifier(const uint8_t* data, size_t length)
{
    if (data == nullptr || length == 0)
        return 0;
    if (data[0] == RakNet::kMsgTimestamp && length > kTimestampedHeaderBytes)
        return data[kTimestampedHeaderBytes];
    return data[0];
}

void WriteLegacyAddress(RakNet::BitStream& stream, const RakNet::SystemAddress& address)
{
    // The address is held in network order: its bytes in memory are the wire's.
    uint8_t bytes[4];
    memcpy(bytes, &address.binaryAddress, 4);
    for (uint8_t b : bytes)
        stream.Write(static_cast<uint8_t>(~b));
    stream.Write(address.port);
}

bool ReadLegacyAddress(RakNet::BitStream& stream, RakNet::SystemAddress& address)
{
    if (stream.GetNumberOfUnreadBits() < 48)
        return false;
    uint8_t bytes[4];
    for (uint8_t& b : bytes)
    {
        stream.Read(b);
        b = static_cast<uint8_t>(~b);
    }
    memcpy(&address.binaryAddress, bytes, 4);
    return stream.Read(address.port);
}

void WriteLegacyText(RakNet::BitStream& stream, const std::string* text)
{
    if (text == nullptr)
    {
        stream.Write0();
        return;
    }
    stream.Write1();
    stream.Write(static_cast<uint32_t>(text->size()));
    stream.WriteBytes(text->data(), text->size());
}

bool ReadLegacyText(RakNet::BitStream& stream, std::string& text, bool& present)
{
    text.clear();
    if (!stream.ReadBit(present))
        return false;
    if (!present)
        return true;
    uint32_t length = 0;
    if (!stream.Read(length) || length > stream.GetNumberOfUnreadBits() / 8)
        return false;
    text.resize(length);
    return stream.ReadBytes(text.data(), length);
}

bool IsBatchEncodable(uint32_t batch, uint32_t batchSize)
{
    if (batchSize == 0)
        return false;
    uint64_t last = (uint64_t{batch} + 1) * batchSize - 1;
    return last <= NetworkViewID::kMaxAllocatedID;
}

uint32_t BatchesForMinimum(int32_t minimumAllocatable, uint32_t batchSize)
{
    if (batchSize == 0)
        return 0;
    uint32_t minimum = minimumAllocatable < 1 ? 1u : static_cast<uint32_t>(minimumAllocatable);
    return (minimum - 1) / batchSize + 1;
}

void WriteServerInit(RakNet::BitStream& stream, const ServerInitMessage& message)
{
    stream.Write(static_cast<uint8_t>(kMsgServerInit));
    stream.Write(kLegacyProtocolVersion);
    stream.Write(message.serverPlayer);
    stream.Write(message.clientPlayer);
    stream.Write(message.batchSize);
    stream.Write(static_cast<uint32_t>(message.batches.size()));
    for (uint32_t batch : message.batches)
        stream.Write(batch);
}

bool ReadServerInit(RakNet::BitStream& stream, ServerInitMessage& message)
{
    int32_t version = 0;
    uint32_t count = 0;
    if (!ReadInt(stream, version) || !ReadInt(stream, message.serverPlayer) || !ReadInt(stream, message.clientPlayer) ||
        !stream.Read(message.batchSize) || !stream.Read(count))
        return false;
    if (message.batchSize == 0 || count > stream.GetNumberOfUnreadBits() / 32)
        return false;
    message.batches.resize(count);
    for (uint32_t& batch : message.batches)
    {
        stream.Read(batch);
        if (!IsBatchEncodable(batch, message.batchSize))
            return false;
    }
    return true;
}

void WriteRemoveRPCs(RakNet::BitStream& stream, const RemoveRPCsMessage& message)
{
    stream.Write(static_cast<uint8_t>(kMsgRemoveRPCs));
    stream.Write(message.player);
    message.view.Write(stream);
    stream.Write(message.groupMask);
}

bool ReadRemoveRPCs(RakNet::BitStream& stream, RemoveRPCsMessage& message)
{
    return ReadInt(stream, message.player) && message.view.Read(stream) && stream.Read(message.groupMask);
}

void WriteClientInit(RakNet::BitStream& stream)
{
    stream.Write(static_cast<uint8_t>(kMsgClientInit));
    stream.Write(kLegacyProtocolVersion);
}

bool ReadClientInit(RakNet::BitStream& stream, int32_t& version) { return ReadInt(stream, version); }

void WriteProxyClientInit(RakNet::BitStream& stream, const ProxyClientInitMessage& message)
{
    stream.Write(static_cast<uint8_t>(kMsgProxyClientInit));
    stream.Write(kLegacyProtocolVersion);
    WriteLegacyAddress(stream, message.server);
    WriteLegacyText(stream, message.hasPassword ? &message.password : nullptr);
    stream.Write(message.useNat);
    stream.Write(kLegacyProtocolVersion);
}

bool ReadProxyClientInit(RakNet::BitStream& stream, ProxyClientInitMessage& message)
{
    int32_t version = 0;
    int32_t trailer = 0;
    return ReadInt(stream, version) && ReadLegacyAddress(stream, message.server) &&
           ReadLegacyText(stream, message.password, message.hasPassword) && stream.Read(message.useNat) && ReadInt(stream, trailer);
}

void WriteProxyRelayRequest(RakNet::BitStream& stream)
{
    stream.Write(static_cast<uint8_t>(kMsgProxyRelay));
    stream.Write(kLegacyProtocolVersion);
}

bool ReadProxyRelayAnswer(RakNet::BitStream& stream, int32_t& proxyVersion, uint16_t& relayPort)
{
    return ReadInt(stream, proxyVersion) && stream.Read(relayPort);
}

void WritePublicAddressTest(RakNet::BitStream& stream, int32_t localPort)
{
    stream.Write(static_cast<uint8_t>(kMsgPublicAddressTest));
    stream.Write(localPort);
}

void WriteStateHeader(RakNet::BitStream& stream, bool initial, RakNet::RakNetTime time, const NetworkViewID& view)
{
    stream.Write(static_cast<uint8_t>(RakNet::kMsgTimestamp));
    stream.Write(time);
    stream.Write(static_cast<uint8_t>(initial ? kMsgStateInitial : kMsgStateUpdate));
    view.Write(stream);
}

bool ReadStateHeader(RakNet::BitStream& stream, StateHeader& header)
{
    header.timestamp = -1.0;
    if (!stream.Read(header.number))
        return false;
    if (header.number == RakNet::kMsgTimestamp)
    {
        RakNet::RakNetTime time = 0;
        if (!stream.Read(time) || !stream.Read(header.number))
            return false;
        header.timestamp = static_cast<double>(time) / 1000.0;
    }
    if (header.number != kMsgStateUpdate && header.number != kMsgStateInitial)
        return false;
    return header.view.Read(stream);
}

namespace
{
// The instantiation's fields through a packer without previous state, so
// that both sides agree with the plain forms.
void SerializeInstantiateHead(StatePacker& packer, InstantiateParameters& p)
{
    packer.SerializeInt(p.group);
    for (uint32_t& word : p.prefab)
    {
        int32_t value = static_cast<int32_t>(word);
        packer.SerializeInt(value);
        word = static_cast<uint32_t>(value);
    }
    packer.SerializeByte(p.componentIndex);
    packer.SerializeVector3(p.position);
    packer.SerializeQuaternion(p.rotation);
}
} // namespace

bool WriteInstantiate(RakNet::BitStream& stream, const InstantiateParameters& parameters)
{
    for (const NetworkViewID& view : parameters.views)
        if (!view.IsEncodable())
            return false;
    InstantiateParameters p = parameters;
    StatePacker packer(stream, false);
    SerializeInstantiateHead(packer, p);
    int32_t count = static_cast<int32_t>(p.views.size());
    packer.SerializeInt(count);
    for (NetworkViewID& view : p.views)
        packer.SerializeViewID(view);
    return packer.IsOk();
}

bool ReadInstantiate(RakNet::BitStream& stream, InstantiateParameters& parameters)
{
    StatePacker packer(stream, true);
    SerializeInstantiateHead(packer, parameters);
    int32_t count = 0;
    packer.SerializeInt(count);
    // The shortest view ID takes 16 bits.
    if (!packer.IsOk() || count < 0 || static_cast<size_t>(count) > stream.GetNumberOfUnreadBits() / 16)
        return false;
    parameters.views.assign(static_cast<size_t>(count), NetworkViewID());
    for (NetworkViewID& view : parameters.views)
        packer.SerializeViewID(view);
    return packer.IsOk();
}

void WriteViewIDBatch(RakNet::BitStream& stream, uint32_t batch) { stream.Write(batch); }

bool ReadViewIDBatch(RakNet::BitStream& stream, uint32_t& batch) { return stream.Read(batch); }

bool WriteDestroy(RakNet::BitStream& stream, const NetworkViewID& view) { return view.Write(stream); }

bool ReadDestroy(RakNet::BitStream& stream, NetworkViewID& view) { return view.Read(stream); }

bool WriteRPCEnvelope(RakNet::BitStream& stream, const RPCEnvelope& envelope)
{
    if (envelope.mode > 7 || !envelope.view.Write(stream))
        return false;
    stream.WriteBits(envelope.mode, 3);
    if ((envelope.mode & 3) == kRPCOneTarget)
    {
        stream.Write(envelope.relay);
        if (envelope.relay)
            stream.Write(envelope.target);
    }
    return true;
}

bool ReadRPCEnvelope(RakNet::BitStream& stream, RPCEnvelope& envelope)
{
    uint32_t mode = 0;
    envelope.relay = false;
    envelope.target = -1;
    if (!envelope.view.Read(stream) || !stream.ReadBits(mode, 3))
        return false;
    envelope.mode = static_cast<uint8_t>(mode);
    if ((mode & 3) != kRPCOneTarget)
        return true;
    if (!stream.Read(envelope.relay))
        return false;
    return !envelope.relay || ReadInt(stream, envelope.target);
}

const char* ConnectionAttemptFailureText(uint8_t message, bool fromProxy)
{
    switch (message)
    {
    case RakNet::kMsgConnectionAttemptFailed: return "The connection request to %s failed. Are you sure the server can be connected to?";
    case RakNet::kMsgAlreadyConnected:
        return "Failed to connect to %s because this system is already connected. This can occur when the network connection is "
               "disconnected too quickly for the remote system to receive the disconnect notification, for example when using "
               "Network.Disconnect(0).";
    case RakNet::kMsgNoFreeIncomingConnections: return "The system we attempted to connect to is not accepting new connections.";
    case RakNet::kMsgSecurityKeyMismatch:
        return "We preset an RSA public key which does not match what the system we connected to is using.";
    case RakNet::kMsgConnectionBanned: return "We are banned from the system we attempted to connect to.";
    case RakNet::kMsgInvalidPassword:
        return fromProxy ? "The proxy server is using a password and has refused our connection because we did not set it correctly."
                         : "The remote system is using a password and has refused our connection because we did not set the correct "
                           "password.";
    default: return nullptr;
    }
}
