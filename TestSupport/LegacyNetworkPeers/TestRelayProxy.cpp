#include "TestSupport/LegacyNetworkPeers/TestRelayProxy.h"

#include <algorithm>
#include <cstring>

using namespace RakNet;

namespace
{
constexpr uint8_t kClientInitToProxy = 132;
constexpr uint8_t kRelayed = 135;
constexpr uint8_t kRelayRequest = 136;
constexpr uint8_t kClientInit = 131;
constexpr size_t kAddressBytes = 6;
} // namespace

// A real proxy would open the port; the tests only read it back.
TestRelayProxy::TestRelayProxy() : m_RelayPort(static_cast<uint16_t>(Address().port + 1)) {}

void TestRelayProxy::SetPassword(const char* password)
{
    m_Peer->SetIncomingPassword(password, password != nullptr ? static_cast<int>(strlen(password)) : 0);
}

bool TestRelayProxy::IsClient(const SystemAddress& address) const
{
    return std::find(m_Clients.begin(), m_Clients.end(), address) != m_Clients.end();
}

void TestRelayProxy::ToServer(const SystemAddress& client, const uint8_t* message, size_t length)
{
    BitStream out;
    out.Write(kRelayed);
    out.Write(client);
    if (length > 0)
        out.WriteBytes(message, length);
    if (m_Peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_Server, false))
        ++m_ToServer;
}

void TestRelayProxy::Serve(Packet& packet)
{
    const uint8_t id = packet.data[0];
    const SystemAddress& from = packet.systemAddress;
    switch (id)
    {
    case kRelayRequest:
    {
        m_Server = from;
        BitStream answer;
        answer.Write(kRelayRequest);
        answer.Write<int32_t>(kVersion);
        answer.Write<uint16_t>(m_RelayPort);
        m_Peer->Send(&answer, HIGH_PRIORITY, RELIABLE_ORDERED, 0, from, false);
        return;
    }
    case kClientInitToProxy:
    {
        // 132, version, the server's address: only the registered server is served.
        BitStream in(packet.data + 1, packet.length - 1, false);
        int32_t version = 0;
        SystemAddress server;
        if (!m_Server.IsAssigned() || !in.Read(version) || !in.Read(server))
            return;
        if (!IsClient(from))
            m_Clients.push_back(from);
        BitStream init;
        init.Write(kClientInit);
        init.Write<int32_t>(kVersion);
        init.Write<int32_t>(version);
        ToServer(from, init.GetData(), init.GetNumberOfBytesUsed());
        return;
    }
    case kMsgRelayToServer:
        if (IsClient(from))
            ToServer(from, packet.data + 1, packet.length - 1);
        return;
    case kMsgRelayToClient:
    {
        BitStream in(packet.data + 1, packet.length - 1, false);
        SystemAddress client;
        if (from != m_Server || !in.Read(client) || !IsClient(client))
            return;
        const size_t start = 1 + kAddressBytes;
        if (m_Peer->Send(reinterpret_cast<const char*>(packet.data + start), static_cast<int>(packet.length - start), HIGH_PRIORITY,
                         RELIABLE_ORDERED, 0, client, false))
            ++m_ToClients;
        return;
    }
    case kMsgDisconnectionNotification:
    case kMsgConnectionLost:
        if (IsClient(from))
        {
            const uint8_t gone = kMsgDisconnectionNotification;
            ToServer(from, &gone, 1);
            m_Clients.erase(std::find(m_Clients.begin(), m_Clients.end(), from));
        }
        else if (from == m_Server)
            m_Server = UNASSIGNED_SYSTEM_ADDRESS;
        return;
    default: return;
    }
}
