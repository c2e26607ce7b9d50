// The session's side of the relay proxy: a server registers with the proxy
// and serves the clients it relays (135 in, 134 out); a client reaches its
// server through the proxy (132, then 133 before what it sends).
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"

#include "External/RakNet/RakNetMessages.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scene/MessageIdentifier.h"

#include <vector>

namespace
{
// Under the reserved top-level domain: a game must set its own proxy.
constexpr const char* kDefaultProxyHost = "proxy.velka.invalid";
// Twelve attempts 500 ms apart: a proxy that stays silent is given up after about 6 s.
constexpr unsigned kProxyConnectAttempts = 12;
constexpr unsigned kProxyConnectInterval = 500;
// 135, the client's address (4 + 2 bytes), then the client's message.
constexpr size_t kRelayedMessageStart = 7;
// After a timestamp (its byte and 8 bytes) the number follows.
constexpr size_t kRelayedTimestampedNumber = kRelayedMessageStart + 9;

std::string ProxyAddressText(const RakNet::SystemAddress& address, bool withPort)
{
    char text[32];
    address.ToString(withPort, text, sizeof(text));
    return text;
}

// Unset keeps the default port, so only the IPv4 part tells.
bool ProxyIsSet(const RakNet::SystemAddress& proxy) { return proxy.binaryAddress != RakNet::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress; }

// True means only that the attempt has started. The proxy's acceptance arrives later as a packet
// and is handled in HandleProxyPacket.
bool ConnectToProxy(RakNet::RakPeerInterface& peer, const RakNet::SystemAddress& proxy, const std::string& password)
{
    const std::string ip = ProxyAddressText(proxy, false);
    return peer.Connect(ip.c_str(), proxy.port, password.data(), static_cast<int>(password.size()), 0, kProxyConnectAttempts,
                        kProxyConnectInterval);
}
} // namespace

bool LegacyNetworkSession::ResolveProxyAddress()
{
    // An address a script set is used as it is; nothing resolved is no failure then.
    ResolveServiceAddress(m_ProxyAddress, kDefaultProxyHost, nullptr,
                          "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
    // Judged by the address itself, so one set by a script and one just resolved count alike. It
    // does not tell whether the proxy can be reached.
    return ProxyIsSet(m_ProxyAddress);
}

void LegacyNetworkSession::ConnectServerToProxy()
{
    // No relay port is known until the proxy's answer brings one, so a port from an earlier
    // registration must not linger.
    m_RelayPort = 0;
    if (!ResolveProxyAddress() || !ConnectToProxy(*m_Peer, m_ProxyAddress, m_ProxyPassword))
        NetworkError("Failed to connect to proxy server at %s.", ProxyAddressText(m_ProxyAddress, true).c_str());
}

// Connects to the proxy, not to the given server, whose address is only remembered for the init
// message that follows the proxy's acceptance. kNoError therefore means that the attempt is under
// way, not that the server was reached.
int LegacyNetworkSession::ClientConnectThroughProxy(const char* ip, int port, const char* password)
{
    RakNet::SystemAddress server;
    // The null test comes first because SetBinaryAddress reads the text. The range test protects
    // the cast below: 65536 would otherwise wrap to port 0.
    if (ip == nullptr || port < 0 || port > 65535 || !server.SetBinaryAddress(ip))
    {
        NetworkError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return kIncorrectParameters;
    }
    server.port = static_cast<uint16_t>(port);
    if (!ResolveProxyAddress() || !ConnectToProxy(*m_Peer, m_ProxyAddress, m_ProxyPassword))
    {
        NetworkError("Failed to connect to proxy server at %s\n", ProxyAddressText(m_ProxyAddress, true).c_str());
        return kCreateSocketOrThreadFailure;
    }
    NetworkInfo("Sent connect request to proxy at %s\n", ProxyAddressText(m_ProxyAddress, true).c_str());
    // The proxy learns both with the client's init.
    m_ServerAddress = server;
    if (password != nullptr && password[0] != 0)
        m_ServerPassword = password;
    return kNoError;
}

// Wraps a message for a relayed client: the relay number, the client's address, then the message
// unchanged. The packet itself goes to the proxy, which is the peer this server is connected to,
// so the destination has to travel in the body.
bool LegacyNetworkSession::SendThroughProxy(const RakNet::BitStream& message, const RakNet::SystemAddress& destination,
                                            RakNet::PacketPriority priority, RakNet::PacketReliability reliability)
{
    RakNet::BitStream relayed;
    relayed.Write(static_cast<uint8_t>(RakNet::kMsgRelayToClient));
    relayed.Write(destination);
    relayed.WriteStream(message);
    return m_Peer->Send(&relayed, priority, reliability, 0, m_ProxyAddress, false);
}

// Returns true when the packet was dealt with here, even if only by logging an error, and false
// when the caller should treat it as ordinary traffic.
bool LegacyNetworkSession::HandleProxyPacket(RakNet::Packet& packet, uint8_t id)
{
    // The first test keeps an unset proxy address from matching a packet.
    const bool fromProxy = ProxyIsSet(m_ProxyAddress) && packet.systemAddress == m_ProxyAddress;
    const std::string sender = ProxyAddressText(packet.systemAddress, true);
    if (id == RakNet::kMsgConnectionRequestAccepted && fromProxy)
    {
        // The same acceptance means two things: a server now asks for a relay port, while a client
        // sends the init that names the server it wants.
        if (m_PeerType == kServer)
        {
            if (!m_UseProxy)
            {
                NetworkError("Connected to proxy server but proxy support not enabled.");
                return true;
            }
            // The scratch stream is reused between messages; without the reset the request would
            // be appended to what was written before.
            m_Scratch.Reset();
            WriteProxyRelayRequest(m_Scratch);
            if (m_Peer->Send(&m_Scratch, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_ProxyAddress, false))
                NetworkInfo("Sending init req. to proxy server at %s", sender.c_str());
            else
                NetworkError("Failed to send server init to proxy server.");
            return true;
        }
        // A client that does not use the proxy may still have connected straight to this address,
        // so its acceptance is left to the caller.
        if (!m_UseProxy)
            return false;
        ProxyClientInitMessage init;
        init.server = m_ServerAddress;
        init.password = m_ServerPassword;
        // The flag tells the proxy side whether a password was given, so an empty one counts as
        // none.
        init.hasPassword = !m_ServerPassword.empty();
        init.useNat = m_UseNat;
        m_Scratch.Reset();
        WriteProxyClientInit(m_Scratch, init);
        NetworkInfo("Sending init req. to %s, relayed through proxy", ProxyAddressText(m_ServerAddress, true).c_str());
        if (!m_Peer->Send(&m_Scratch, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_ProxyAddress, false))
            NetworkError("Failed to send client init to server.");
        NetworkInfo("Connected to %s\n", sender.c_str());
        return true;
    }
    if (id == kMsgProxyRelay)
    {
        int32_t version = 0;
        uint16_t port = 0;
        RakNet::BitStream stream(packet.data, packet.length, false);
        stream.IgnoreBytes(1);
        // Only the proxy this server asked answers; a cut answer is no answer.
        if (!fromProxy || m_PeerType != kServer || !m_UseProxy || !ReadProxyRelayAnswer(stream, version, port))
        {
            NetworkError("Unhandled message %d from %s", id, sender.c_str());
            return true;
        }
        NetworkLog("Proxy version %d", version);
        // Port 0 is a valid answer meaning that no relay port was free. The game still gets its
        // kServerInitialized event, with -1 in place of kProxiedServerPlayer, and m_RelayPort is
        // not set.
        if (port == 0)
        {
            NetworkLog("Failed to initialize relay service from proxy server. No available ports reported.");
            Send(kServerInitialized, -1);
            return true;
        }
        m_RelayPort = port;
        NetworkLog("Successfully initialized relay service from proxy server. Using port %u.", static_cast<unsigned>(port));
        Send(kServerInitialized, kProxiedServerPlayer);
        return true;
    }
    // Only a server takes relayed messages, and only from its proxy, because the client address
    // inside them is the proxy's word and is not checked against the packet's sender.
    if (id == kMsgProxyMessage)
    {
        if (!fromProxy || m_PeerType != kServer)
            NetworkError("Unhandled message %d from %s", id, sender.c_str());
        else
            HandleRelayedMessage(packet);
        return true;
    }
    return false;
}

// Unpacks a message the proxy passed on and handles it as if the client had sent it directly. Byte
// 0 is the relay number, bytes 1 to 6 the client's address, and the client's message starts at
// byte 7. With a timestamp, byte 7 marks it, bytes 8 to 15 hold the time and the number is at byte
// 16, so such a packet needs at least 17 bytes, a plain one 8.
void LegacyNetworkSession::HandleRelayedMessage(RakNet::Packet& packet)
{
    const size_t length = packet.length;
    // A message cut before its number is dropped unread.
    if (length <= kRelayedMessageStart ||
        (packet.data[kRelayedMessageStart] == RakNet::kMsgTimestamp && length <= kRelayedTimestampedNumber))
    {
        NetworkError("Unhandled message %d from %s", kMsgProxyMessage, ProxyAddressText(packet.systemAddress, true).c_str());
        return;
    }
    RakNet::BitStream stream(packet.data, length, false);
    stream.IgnoreBytes(1);
    RakNet::SystemAddress client;
    // After this read the stream stands at the client's own message, timestamp included, and the
    // cases below rely on that position.
    stream.Read(client);
    const uint8_t number = packet.data[kRelayedMessageStart] == RakNet::kMsgTimestamp ? packet.data[kRelayedTimestampedNumber]
                                                                                      : packet.data[kRelayedMessageStart];
    const std::string clientText = ProxyAddressText(client, true);
    switch (number)
    {
    case RakNet::kMsgRPC:
        // The RPC code takes raw bytes instead of the stream, so it gets the message from byte 7
        // on with the length cut by the same 7. Passing the client's address makes the call count
        // as the client's, not the proxy's.
        if (const char* error =
                m_Peer->HandleRPCPacket(packet.data + kRelayedMessageStart, static_cast<int>(length - kRelayedMessageStart), client))
            NetworkError("Error receiving proxy RPC: %s", error);
        return;
    case RakNet::kMsgDisconnectionNotification:
        NetworkInfo("A proxied client has disconnected from this server. Player ID %d, IP %s", AddressToPlayerID(client),
                    clientText.c_str());
        ClientDisconnected(client);
        return;
    case kMsgStateUpdate:
    case kMsgStateInitial:
        NetworkLog("State update from client %s, through proxy", clientText.c_str());
        // Without a listener the update is dropped.
        if (m_Listener != nullptr)
            m_Listener->HandleStateUpdate(stream, client);
        return;
    case kMsgClientInit:
    {
        int32_t version = 0;
        // Skips the message number, which the stream still has in front of the version.
        stream.IgnoreBytes(1);
        if (!stream.Read(version))
        {
            NetworkError("Failed to read initialization request from %s", clientText.c_str());
            return;
        }
        NetworkLog("Proxy version %d", version);
        // The packet's sender is the proxy, so the client's real address is passed beside it.
        AcceptClientInit(packet, stream, &client);
        return;
    }
    default: NetworkError("Unhandled relayed message %d from %s", number, clientText.c_str()); return;
    }
}

// Returns false when the lost peer is not the proxy, leaving the caller to handle it as an
// ordinary disconnection.
bool LegacyNetworkSession::HandleProxyDisconnection(RakNet::Packet& packet, uint8_t message)
{
    if (!ProxyIsSet(m_ProxyAddress) || packet.systemAddress != m_ProxyAddress)
        return false;
    NetworkLog("Lost connection to proxy server at %s", ProxyAddressText(packet.systemAddress, true).c_str());
    // A client reaches its server only through this connection, so losing the proxy means losing
    // the server.
    if (m_PeerType != kServer)
    {
        ServerDisconnected(message);
        return true;
    }
    // The relayed players went with the proxy: no word of theirs can come now.
    m_RelayPort = 0;
    // The addresses are copied first because ClientDisconnected may change m_Players, which would
    // upset a loop running over it. Players connected directly are not collected and stay in the
    // game.
    std::vector<RakNet::SystemAddress> relayed;
    for (const LegacyPlayerRecord& record : m_Players)
        if (record.relayed)
            relayed.push_back(record.address);
    // The lookup skips an address that has no player any more, for instance one that went while an
    // earlier one was being handled.
    for (const RakNet::SystemAddress& address : relayed)
        if (AddressToPlayerID(address) != -1)
            ClientDisconnected(address);
    return true;
}
