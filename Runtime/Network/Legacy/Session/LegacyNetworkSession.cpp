/*
 * Runs a networking session as server or client on one RakNet peer and keeps the list of connected
 * players. Starting either role first goes through Disconnect, which resets the shared state, and
 * then StartPeer. NetworkUpdate has to be called regularly: it drains the peer's packets, offering
 * each to the master server hook, the NAT and proxy handlers and lastly the switch in
 * ProcessPacket. A client becomes connected by sending an init message, which the server answers
 * with a player number and view ID batches. Scripts and the rest of the engine hear of changes
 * through the listener, which may be null.
 */
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"

#include "External/RakNet/NatPunchthroughClient.h"
#include "External/RakNet/RakNetMessages.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Network/Legacy/Session/ConnectionTester.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scene/MessageIdentifier.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
constexpr uint32_t kBatchSize = 50;
// Together with the interval below, this gives up on a silent server after about 6 seconds.
constexpr unsigned kConnectAttempts = 12;
constexpr unsigned kConnectInterval = 500;
// In seconds, measured on the m_Realtime clock, for the pings sent by ConnectToIPs.
constexpr double kInternalConnectTimeout = 5.0;

std::string AddressText(const RakNet::SystemAddress& address, bool withPort)
{
    char text[32];
    address.ToString(withPort, text, sizeof(text));
    return text;
}

// A steady clock never runs backwards, so changing the system time cannot upset timeouts or state
// ticks. Its starting point is arbitrary; only differences between two readings mean anything.
double SteadyRealtime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void LogFormatted(int mode, int instanceID, const char* format, va_list args)
{
    char buffer[1024];
    // Text beyond 1023 characters is cut off, and the result is still terminated.
    vsnprintf(buffer, sizeof(buffer), format, args);
    DebugStringToFile(buffer, 0, __FILE__, __LINE__, mode, instanceID);
}
} // namespace

// The peer is created in the initialiser list because the body already uses it. Disconnect then
// puts the session into the same idle state that it has after a run.
LegacyNetworkSession::LegacyNetworkSession() : m_Peer(RakNet::RakNetworkFactory::GetRakPeerInterface()), m_Realtime(&SteadyRealtime)
{
    m_Peer->SetOccasionalPing(true);
    Disconnect(0, true);
}

LegacyNetworkSession::~LegacyNetworkSession()
{
    // Has to come before the peer is destroyed, since the cleanup still shuts that peer down.
    MainThreadCleanup();
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

void LegacyNetworkSession::MainThreadCleanup()
{
    m_Peer->Shutdown(0, 0, RakNet::LOW_PRIORITY);
    // Requests still in the queue never reach the thread, so the reference taken for them in
    // StartPing is given back here.
    for (PingRequest* request : m_WaitingPings)
        request->Release();
    m_WaitingPings.clear();
    m_PingThread.WaitForExit(false);
}

namespace
{
void* PingThreadEntry(void* data)
{
    PingRequest::Run(static_cast<PingRequest*>(data));
    return nullptr;
}
} // namespace

void LegacyNetworkSession::RunPing(PingRequest* request)
{
    // The previous run has ended; its handle is joined before the next.
    m_PingThread.WaitForExit(false);
    m_PingThread.Run(&PingThreadEntry, request);
}

// One ping runs at a time. Others wait in arrival order, and NetworkUpdate starts the oldest once
// the thread is idle.
void LegacyNetworkSession::StartPing(PingRequest* request)
{
    if (request == nullptr)
        return;
    // Taken before the request is handed on, because the thread or the queue uses it after the
    // caller may have let go.
    request->Retain();
    // The queue must be empty too: the thread may have just ended while older requests wait, and a
    // new one must not overtake them.
    if (!m_PingThread.IsRunning() && m_WaitingPings.empty())
        RunPing(request);
    else
        m_WaitingPings.push_back(request);
}

void LegacyNetworkSession::NetworkOnApplicationQuit(bool quitting)
{
    if (!quitting)
        return;
    // The connection is ended first, while the proxy, facilitator and tester settings it was made
    // with are still in place. The lines below then bring those back to their defaults.
    Disconnect(100, true);
    SetMinimumAllocatableViewIDs(100);
    ResetNatAndTesterOnQuit();
    m_MaxConnections = 0;
    m_PingThread.WaitForExit(false);
    m_ProxyAddress = RakNet::SystemAddress{0xFFFFFFFFu, kDefaultProxyPort};
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

// Errors appear from debug level 0, NetworkInfo from 1 and NetworkLog from 2; a negative level
// silences all three. At level 1, for example, NetworkLog lines are dropped. The first argument is
// a printf format, so foreign text has to go through "%s".
void LegacyNetworkSession::NetworkError(const char* format, ...) const
{
    if (m_DebugLevel < 0)
        return;
    va_list args;
    va_start(args, format);
    LogFormatted(kError, m_InstanceID, format, args);
    va_end(args);
}

void LegacyNetworkSession::NetworkInfo(const char* format, ...) const
{
    if (m_DebugLevel < 1)
        return;
    va_list args;
    va_start(args, format);
    LogFormatted(kLog, m_InstanceID, format, args);
    va_end(args);
}

void LegacyNetworkSession::NetworkLog(const char* format, ...) const
{
    if (m_DebugLevel < 2)
        return;
    va_list args;
    va_start(args, format);
    LogFormatted(kLog, m_InstanceID, format, args);
    va_end(args);
}

void LegacyNetworkSession::Send(const MessageIdentifier& message, int argument)
{
    if (m_Listener != nullptr)
        m_Listener->SendNetworkMessage(message, argument);
}

// Callers check the port range first, because the cast keeps only 16 bits: 65536 would turn into
// 0, which lets the system choose a port.
bool LegacyNetworkSession::StartPeer(unsigned maxPeers, int port)
{
    RakNet::SocketDescriptor socket(static_cast<uint16_t>(port), m_BindAddress.c_str());
    // Nobody connects in until a server says how many may: a client keeps
    // refusing, whatever an earlier server run allowed.
    m_Peer->SetMaximumIncomingConnections(0);
    return m_Peer->Startup(static_cast<unsigned short>(maxPeers), 1, &socket, 1);
}

int LegacyNetworkSession::InitializeServer(int connections, int listenPort)
{
    // Passing false keeps the incoming password and the security layer, which have to be set up
    // before the server starts. The client paths pass true and drop both.
    Disconnect(200, false);
    // The kit counts its peers in 16 bits, two of them spare.
    if (connections < 0 || connections > 65533 || listenPort < 0 || listenPort > 65535)
    {
        NetworkError("Failed to initialize network interface. Is the listen port already in use?");
        return kCreateSocketOrThreadFailure;
    }
    m_MaxConnections = connections;
    // For 32 players the peer gets 34 slots, while the incoming limit below admits 32.
    if (!StartPeer(static_cast<unsigned>(connections) + 2, listenPort))
    {
        NetworkError("Failed to initialize network interface. Is the listen port already in use?");
        return kCreateSocketOrThreadFailure;
    }
    m_Peer->SetMaximumIncomingConnections(static_cast<unsigned short>(connections));
    // The server is player 0. AcceptClientInit raises m_LastPlayerID before using it, so the first
    // client becomes player 1.
    m_PlayerID = 0;
    m_LastPlayerID = 0;
    // All 32 group bits are set, so sending starts enabled for every group.
    m_SendingGroups = ~0u;
    // The allocator is cleared before the server draws its own first batch, so numbering starts
    // afresh with each run.
    m_Allocator.Clear(kBatchSize, static_cast<uint32_t>(m_MinimumViewIDs), 0, kNoPlayer);
    m_Allocator.AddOwnBatch(m_Allocator.AllocateBatch(0));
    // Set only once the peer has started, so a failed start leaves the session disconnected.
    m_PeerType = kServer;
    NetworkInfo("Running as server. Player ID is 0.");
    if (m_UseNat)
        ConnectServerToFacilitator();
    // Through the proxy scripts hear of the start when the proxy answers.
    if (m_UseProxy)
    {
        ConnectServerToProxy();
        return kNoError;
    }
    Send(kServerInitialized, m_PlayerID);
    return kNoError;
}

// kNoError means only that the attempt has begun. Success reaches scripts later as
// kConnectedToServer, sent by HandleServerInit, and a refusal as kConnectionAttemptFailed.
int LegacyNetworkSession::Connect(const char* ip, int port, int localPort, const char* password)
{
    Disconnect(200, true);
    if (localPort < 0 || localPort > 65535 || !StartPeer(2, localPort))
    {
        NetworkError("Failed to initialize network connection before connecting.");
        return kCreateSocketOrThreadFailure;
    }
    return ClientConnect(ip, port, password);
}

// Expects a peer that is already running. Connect, the first pong after ConnectToIPs and a
// successful punch-through all end up here. The peer type stays disconnected until the server's
// init message arrives.
int LegacyNetworkSession::ClientConnect(const char* ip, int port, const char* password)
{
    // From here on the target is a plain address, so the NAT plugin is no longer needed and an
    // acceptance is not taken for the facilitator's.
    SetUseNat(false);
    if (m_UseProxy)
        return ClientConnectThroughProxy(ip, port, password);
    const char* pw = password != nullptr ? password : "";
    if (ip == nullptr || port < 0 || port > 65535 ||
        !m_Peer->Connect(ip, static_cast<unsigned short>(port), pw, static_cast<int>(strlen(pw)), 0, kConnectAttempts, kConnectInterval))
    {
        NetworkError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return kIncorrectParameters;
    }
    NetworkInfo("Running as client. No player ID set yet.");
    return kNoError;
}

// With several addresses each one is pinged, and the first to answer is connected to. Given three
// addresses of which the second replies first, ProcessPacket calls ClientConnect for the second
// and forgets the others. A single address skips the pings.
int LegacyNetworkSession::ConnectToIPs(const std::vector<std::string>& ips, int port, int localPort, const char* password)
{
    if (ips.size() == 1)
        return Connect(ips[0].c_str(), port, localPort, password);
    if (ips.empty())
    {
        NetworkError("Empty host IP list given in Connect\n");
        return kEmptyConnectTarget;
    }
    // Kept until a pong arrives, since only then is the password sent.
    if (password != nullptr && password[0] != 0)
        m_ServerPassword = password;
    for (const std::string& ip : ips)
    {
        if (ip.empty())
            continue;
        // The peer is started at the first non-empty address and reused for the rest, as the
        // second pass finds it active.
        if (!m_Peer->IsActive() && (localPort < 0 || localPort > 65535 || !StartPeer(2, localPort)))
        {
            NetworkError("Failed to initialize network connection before connecting.");
            return kCreateSocketOrThreadFailure;
        }
        RakNet::SystemAddress target;
        target.port = static_cast<uint16_t>(port);
        // Pongs are matched against this list, so an address that cannot be converted is pinged
        // but never chosen.
        if (target.SetBinaryAddress(ip.c_str()))
            m_PingedTargets.push_back(target);
        m_Peer->Ping(ip.c_str(), static_cast<unsigned short>(port), false);
        m_ConnectPending = true;
        // Renewed with each ping, so the timeout counts from the last address pinged.
        m_ConnectPendingStart = m_Realtime();
    }
    return kNoError;
}

// Ends a run in either role and resets the state kept for it. It also clears the server password
// and the pinged targets, so whoever starts a new connection must store those after this call.
void LegacyNetworkSession::Disconnect(unsigned blockMilliseconds, bool resetSecurity)
{
    // Told first, while the peer is still up.
    if (m_MasterServer.disconnect != nullptr)
        m_MasterServer.disconnect(m_MasterServer.owner);
    m_Peer->Shutdown(blockMilliseconds, 0, RakNet::LOW_PRIORITY);
    // Sent only if a connection was established, so the calls made at the start of each connect
    // stay silent on an idle session. The player list and player number are still intact while
    // handlers run.
    if (m_PeerType == kServer || m_PeerType == kClient)
        Send(kDisconnectedFromServer, RakNet::kMsgDisconnectionNotification);
    if (resetSecurity)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword("", 0);
    }
    m_Players.clear();
    m_PeerType = kDisconnected;
    // A queue paused during the old run would otherwise keep NetworkUpdate from reading any packet
    // of the next one.
    m_MessageQueueRunning = true;
    m_SendingGroups = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    m_ServerPassword.clear();
    m_ConnectPending = false;
    m_PingedTargets.clear();
    m_LastPlayerID = 0;
    m_PlayerID = -1;
    // Lies before any clock reading, so the first state tick of a new run is soon due.
    m_LastStateTick = -1.0;
    m_PlayerIndexBits.clear();
    if (m_Listener != nullptr)
        m_Listener->Disconnected();
}

// Only asks the peer to close. The player's record stays in the list until ClientDisconnected
// removes it.
void LegacyNetworkSession::CloseConnection(int32_t player, bool notify)
{
    RakNet::SystemAddress address = GetPlayerAddress(player);
    if (!address.IsAssigned())
    {
        NetworkError("Couldn't close connection because the player is not connected.");
        return;
    }
    m_Peer->CloseConnection(address, notify, 0, RakNet::LOW_PRIORITY);
}

void LegacyNetworkSession::SetMaxConnections(int connections)
{
    // Passing -1 freezes the session at its present size: with 4 players the limit becomes 4 and
    // nobody new gets in. Other negative values count as 0.
    if (connections == -1)
        connections = static_cast<int>(m_Players.size());
    if (connections < 0)
        connections = 0;
    m_Peer->SetMaximumIncomingConnections(static_cast<unsigned short>(connections));
    m_MaxConnections = connections;
}

void LegacyNetworkSession::SetMinimumAllocatableViewIDs(int minimum)
{
    m_MinimumViewIDs = minimum < 1 ? 1 : minimum;
    // Batch size and both player numbers are read back from the allocator and passed in again, so
    // only the minimum changes.
    m_Allocator.Clear(m_Allocator.GetBatchSize(), static_cast<uint32_t>(m_MinimumViewIDs), m_Allocator.GetServerPlayer(),
                      m_Allocator.GetOwnPlayer());
}

std::vector<int32_t> LegacyNetworkSession::GetConnections() const
{
    std::vector<int32_t> ids;
    ids.reserve(m_Players.size());
    for (const LegacyPlayerRecord& record : m_Players)
        ids.push_back(record.playerID);
    return ids;
}

// The pointer is good only until a player is added or removed, as that can move the records.
const LegacyPlayerRecord* LegacyNetworkSession::FindPlayer(int32_t player) const
{
    for (const LegacyPlayerRecord& record : m_Players)
        if (record.playerID == player)
            return &record;
    return nullptr;
}

RakNet::SystemAddress LegacyNetworkSession::GetPlayerAddress(int32_t player) const
{
    const LegacyPlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->address : RakNet::UNASSIGNED_SYSTEM_ADDRESS;
}

// The result -1 also serves as the test for an address that belongs to no player.
int32_t LegacyNetworkSession::AddressToPlayerID(const RakNet::SystemAddress& address) const
{
    for (const LegacyPlayerRecord& record : m_Players)
        if (record.address == address)
            return record.playerID;
    return -1;
}

std::string LegacyNetworkSession::GetIPAddress(int32_t player) const
{
    // The proxied server has no record in the list; its visible address is that of the proxy, and
    // empty without a relay.
    if (player == kProxiedServerPlayer)
        return HasRelay() ? AddressText(m_ProxyAddress, false) : std::string();
    const LegacyPlayerRecord* record = FindPlayer(player);
    return record != nullptr ? AddressText(record->address, false) : std::string();
}

int LegacyNetworkSession::GetPort(int32_t player) const
{
    // Other machines reach a relayed server on the port given by the relay, not on the one it
    // listens on.
    if (player == kProxiedServerPlayer)
        return HasRelay() ? m_RelayPort : 0;
    const LegacyPlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->address.port : 0;
}

std::string LegacyNetworkSession::GetGUID(int32_t player) const
{
    if (player == kProxiedServerPlayer && HasRelay())
    {
        char text[24];
        m_Peer->GetGuidFromSystemAddress(m_ProxyAddress).ToString(text, sizeof(text));
        return text;
    }
    const LegacyPlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->guid : std::string("0");
}

int LegacyNetworkSession::GetLastPing(int32_t player) const
{
    const LegacyPlayerRecord* record = FindPlayer(player);
    return record != nullptr ? m_Peer->GetLastPing(record->address) : -1;
}

int LegacyNetworkSession::GetLocalPort() const { return m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0; }

std::string LegacyNetworkSession::GetLocalGUID() const
{
    char text[24];
    // Asking RakNet for the unassigned address yields the peer's own identifier.
    m_Peer->GetGuidFromSystemAddress(RakNet::UNASSIGNED_SYSTEM_ADDRESS).ToString(text, sizeof(text));
    return text;
}

// Has to be called before InitializeServer, which keeps the layer because it disconnects without
// resetting security.
void LegacyNetworkSession::InitializeSecurity()
{
    if (m_Peer->IsActive())
    {
        NetworkError("You may not be connected when initializing security layer.");
        return;
    }
    // With null keys RakNet generates its own key pair.
    m_Peer->InitializeSecurity(nullptr, nullptr, nullptr, nullptr);
}

void LegacyNetworkSession::SetIncomingPassword(const std::string& password)
{
    m_Peer->SetIncomingPassword(password.data(), static_cast<int>(password.size()));
}

std::string LegacyNetworkSession::GetIncomingPassword() const
{
    // The kit keeps at most its longest password.
    std::string password(RakNet::kMaxPasswordLength, '\0');
    int length = static_cast<int>(password.size());
    // The length goes in as the buffer's size and comes back as the password's, which the resize
    // below then applies.
    m_Peer->GetIncomingPassword(password.data(), &length);
    password.resize(static_cast<size_t>(length > 0 ? length : 0));
    return password;
}

bool LegacyNetworkSession::IsPasswordProtected() const { return !GetIncomingPassword().empty(); }

// Hands out the lowest free index, so a leaver's index is reused, unlike a player ID. With indices
// 0 and 2 taken the result is 1; with 0 and 1 taken the list grows and the result is 2. The
// listener's flag tells whether the index is new.
int32_t LegacyNetworkSession::AllocatePlayerIndex()
{
    for (size_t i = 0; i < m_PlayerIndexBits.size(); ++i)
    {
        if (!m_PlayerIndexBits[i])
        {
            m_PlayerIndexBits[i] = true;
            if (m_Listener != nullptr)
                m_Listener->PlayerIndexAllocated(static_cast<int32_t>(i), false);
            return static_cast<int32_t>(i);
        }
    }
    m_PlayerIndexBits.push_back(true);
    int32_t index = static_cast<int32_t>(m_PlayerIndexBits.size() - 1);
    if (m_Listener != nullptr)
        m_Listener->PlayerIndexAllocated(index, true);
    return index;
}

// Takes a position in m_Players, not a player ID. The index is freed first, because erasing the
// record would lose it.
void LegacyNetworkSession::RemovePlayer(size_t record)
{
    int32_t index = m_Players[record].playerIndex;
    if (index >= 0 && static_cast<size_t>(index) < m_PlayerIndexBits.size())
        m_PlayerIndexBits[static_cast<size_t>(index)] = false;
    m_Players.erase(m_Players.begin() + static_cast<std::ptrdiff_t>(record));
}

void LegacyNetworkSession::NetworkUpdate()
{
    double now = m_Realtime();
    if (m_ConnectPending && now - m_ConnectPendingStart > kInternalConnectTimeout)
    {
        m_ConnectPending = false;
        NetworkError("Unable to connect internally to NAT target(s), no response.");
        Send(kConnectionAttemptFailed, kInternalDirectConnectFailed);
    }
    UpdateConnectionTester();
    if (!m_WaitingPings.empty() && !m_PingThread.IsRunning())
    {
        PingRequest* oldest = m_WaitingPings.front();
        m_WaitingPings.erase(m_WaitingPings.begin());
        RunPing(oldest);
    }
    // The flag is read again before each packet, so a handler that pauses the queue stops the loop
    // there. Unread packets stay with the peer until the queue runs again.
    while (m_MessageQueueRunning)
    {
        RakNet::Packet* packet = m_Peer->ReceiveIgnoreRPC();
        if (packet == nullptr)
            break;
        if (m_MasterServer.handlePacket == nullptr || !m_MasterServer.handlePacket(m_MasterServer.owner, *packet))
            ProcessPacket(*packet);
        // The packet's memory goes back to the peer here, so handlers must copy whatever they want
        // to keep.
        m_Peer->DeallocatePacket(packet);
    }
    // A handler in the loop above may have shut the peer down, and then no state may be sent.
    if (!m_Peer->IsActive())
        return;
    // At a send rate of 15 a tick is due about every 0.067 seconds. A rate of 0 turns ticks off,
    // and testing it first avoids a division by zero.
    if (m_SendRate > 0.0f && now > 1.0 / m_SendRate + m_LastStateTick && !m_Players.empty())
    {
        if (m_Listener != nullptr)
            m_Listener->StateTick();
        // Counts from now rather than from the moment the tick was due, so a long frame is not
        // followed by a burst of catch-up ticks.
        m_LastStateTick = now;
    }
    std::this_thread::yield();
}

void LegacyNetworkSession::ProcessPacket(RakNet::Packet& packet)
{
    const uint8_t id = GetPacketIdentifier(packet.data, packet.length);
    const std::string sender = AddressText(packet.systemAddress, true);
    RakNet::BitStream stream(packet.data, packet.length, false);
    // These go first because services share the peer with players: an acceptance from the
    // facilitator must not reach the case below that greets a game server.
    if (HandleNatPacket(packet, id) || HandleProxyPacket(packet, id))
        return;
    switch (id)
    {
    case RakNet::kMsgInternalPing: return;
    case RakNet::kMsgRPC:
        if (const char* error = m_Peer->HandleRPCPacket(packet.data, static_cast<int>(packet.length), packet.systemAddress))
            NetworkError("%s", error);
        return;
    case RakNet::kMsgConnectionRequestAccepted:
        m_Scratch.Reset();
        WriteClientInit(m_Scratch);
        // HandleServerInit accepts an init message only from this address when no proxy is in use.
        m_ServerAddress = packet.systemAddress;
        if (!m_Peer->Send(&m_Scratch, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, packet.systemAddress, false))
            NetworkError("Failed to send client init to server.");
        NetworkInfo("Connected to %s\n", sender.c_str());
        return;
    case RakNet::kMsgConnectionAttemptFailed:
    case RakNet::kMsgAlreadyConnected:
    case RakNet::kMsgNoFreeIncomingConnections:
    case RakNet::kMsgSecurityKeyMismatch:
    case RakNet::kMsgConnectionBanned:
    case RakNet::kMsgInvalidPassword:
    {
        const char* text = ConnectionAttemptFailureText(id, packet.systemAddress == m_ProxyAddress);
        // Only these two texts are used as a format that takes the sender's address; the others
        // are printed as they stand.
        if (id == RakNet::kMsgConnectionAttemptFailed || id == RakNet::kMsgAlreadyConnected)
            NetworkError(text, sender.c_str());
        else
            NetworkError("%s", text);
        Send(kConnectionAttemptFailed, id);
        return;
    }
    case RakNet::kMsgNewIncomingConnection:
        if (m_PeerType == kServer)
            NetworkInfo("New connection established (%s)", sender.c_str());
        else
        {
            m_Peer->CloseConnection(packet.systemAddress, true, 0, RakNet::LOW_PRIORITY);
            NetworkError("New incoming connection but not a server.");
        }
        return;
    case RakNet::kMsgDisconnectionNotification:
    case RakNet::kMsgConnectionLost: HandleDisconnection(packet, id); return;
    case RakNet::kMsgModifiedPacket: NetworkError("A packet has been tampered with in transit."); return;
    case RakNet::kMsgPong:
        NetworkLog("Received pong from %s", sender.c_str());
        // Late pongs and those from hosts that were not pinged are only logged. Clearing the flag
        // also stops the timeout in NetworkUpdate.
        if (m_ConnectPending && std::find(m_PingedTargets.begin(), m_PingedTargets.end(), packet.systemAddress) != m_PingedTargets.end())
        {
            // The first answer decides which of the addresses is connected to.
            m_ConnectPending = false;
            m_PingedTargets.clear();
            ClientConnect(AddressText(packet.systemAddress, false).c_str(), packet.systemAddress.port, m_ServerPassword.c_str());
        }
        return;
    case kMsgStateUpdate:
    case kMsgStateInitial:
        if (m_Listener != nullptr)
            m_Listener->HandleStateUpdate(stream, packet.systemAddress);
        return;
    case kMsgServerInit:
        // Steps over the message number, so the reader starts at the body.
        stream.IgnoreBytes(1);
        HandleServerInit(packet, stream);
        return;
    case kMsgClientInit:
        stream.IgnoreBytes(1);
        AcceptClientInit(packet, stream);
        return;
    case kMsgRemoveRPCs:
    {
        stream.IgnoreBytes(1);
        RemoveRPCsMessage message;
        // Only a server keeps an RPC buffer, and only its players may ask.
        if (m_PeerType != kServer || AddressToPlayerID(packet.systemAddress) == -1)
            NetworkError("Unhandled message %d from %s", id, sender.c_str());
        else if (!ReadRemoveRPCs(stream, message))
            NetworkError("Failed to read remove RPCs command from %s", sender.c_str());
        else if (m_Listener != nullptr)
            m_Listener->HandleRemoveRPCs(message, packet.systemAddress);
        return;
    }
    default: NetworkError("Unhandled message %d from %s", id, sender.c_str()); return;
    }
}

// Registers a new player and answers with its number and view ID batches. For a relayed client the
// packet comes from the proxy, and proxiedClient names the real sender; the record keeps that
// address.
void LegacyNetworkSession::AcceptClientInit(RakNet::Packet& packet, RakNet::BitStream& stream, const RakNet::SystemAddress* proxiedClient)
{
    const RakNet::SystemAddress& client = proxiedClient != nullptr ? *proxiedClient : packet.systemAddress;
    // Only a server numbers players, and each connection once.
    if (m_PeerType != kServer || AddressToPlayerID(client) != -1)
    {
        NetworkError("Unhandled message %d from %s", kMsgClientInit, AddressText(client, true).c_str());
        return;
    }
    int32_t version = 0;
    if (!ReadClientInit(stream, version))
    {
        NetworkError("Failed to read initialization request from %s", AddressText(packet.systemAddress, true).c_str());
        return;
    }
    LegacyPlayerRecord record;
    // Raised only after the request has been read, so a malformed one uses up no number. IDs are
    // not reused within a run.
    record.playerID = ++m_LastPlayerID;
    NetworkLog("Network protocol version %d connected", version);
    record.playerIndex = AllocatePlayerIndex();
    record.address = client;
    record.relayed = proxiedClient != nullptr;
    if (record.relayed)
        NetworkInfo("Registering new proxied client %s", AddressText(client, true).c_str());
    char guid[24];
    packet.guid.ToString(guid, sizeof(guid));
    record.guid = guid;
    m_Players.push_back(record);

    ServerInitMessage reply;
    reply.serverPlayer = m_PlayerID;
    reply.clientPlayer = record.playerID;
    reply.batchSize = m_Allocator.GetBatchSize();
    uint32_t count = BatchesForMinimum(m_MinimumViewIDs, reply.batchSize);
    for (uint32_t i = 0; i < count; ++i)
        reply.batches.push_back(m_Allocator.AllocateBatch(record.playerID));
    NetworkLog("Allocated %u batches of size %u for player %d", count, reply.batchSize, record.playerID);
    m_Scratch.Reset();
    // The reply travels to the proxy, so it is headed by the relay message number and the client's
    // address, which say where to pass it on.
    if (record.relayed)
    {
        m_Scratch.Write(static_cast<uint8_t>(RakNet::kMsgRelayToClient));
        m_Scratch.Write(client);
    }
    WriteServerInit(m_Scratch, reply);
    if (m_Peer->Send(&m_Scratch, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, packet.systemAddress, false))
        NetworkInfo("Sent initalization to player %d", record.playerID);
    else
        NetworkError("Failed to send initialization message to new client");
    // The listener learns of the player before scripts do, so its own data can be ready when a
    // script reacts to kPlayerConnected.
    if (m_Listener != nullptr)
        m_Listener->PlayerAccepted(record);
    Send(kPlayerConnected, record.playerID);
}

void LegacyNetworkSession::HandleServerInit(RakNet::Packet& packet, RakNet::BitStream& stream)
{
    // Only from the server this client connected to (through the proxy:
    // from the proxy), and only once.
    if (m_PeerType != kDisconnected || packet.systemAddress != (m_UseProxy ? m_ProxyAddress : m_ServerAddress))
    {
        NetworkError("Unhandled message %d from %s", kMsgServerInit, AddressText(packet.systemAddress, true).c_str());
        return;
    }
    ServerInitMessage message;
    if (!ReadServerInit(stream, message))
    {
        NetworkError("Failed receiving RPC batch index");
        return;
    }
    m_PlayerID = message.clientPlayer;
    // Cleared before the batches are added, so that nothing from an earlier run mixes with what
    // this server granted.
    m_Allocator.Clear(message.batchSize, static_cast<uint32_t>(m_MinimumViewIDs), message.serverPlayer, m_PlayerID);
    for (uint32_t batch : message.batches)
        m_Allocator.AddReceivedBatch(batch);
    // A client's list holds a single record, the server's. Lookups by ID or address thus work the
    // same way in both roles.
    LegacyPlayerRecord server;
    server.playerID = message.serverPlayer;
    server.playerIndex = 0;
    server.address = packet.systemAddress;
    m_Players.push_back(server);
    // Set before scripts are told, so a handler already sees a connected client. It also makes the
    // check at the top refuse a second init message.
    m_PeerType = kClient;
    m_SendingGroups = ~0u;
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    Send(kConnectedToServer, 0);
    NetworkInfo("Set player ID to %d\n", m_PlayerID);
}

void LegacyNetworkSession::HandleDisconnection(RakNet::Packet& packet, uint8_t message)
{
    // Services come first: their connections have no player record, and a lost one must not end
    // the game session.
    if (HandleServiceDisconnection(packet) || HandleProxyDisconnection(packet, message))
        return;
    if (m_PeerType == kServer)
    {
        int32_t player = AddressToPlayerID(packet.systemAddress);
        NetworkInfo("A client has disconnected from this server. Player ID %d, IP %s", player,
                    AddressText(packet.systemAddress, true).c_str());
        ClientDisconnected(packet.systemAddress);
        return;
    }
    NetworkLog("The server has disconnected from the client. Most likely the server has shut down.");
    ServerDisconnected(message);
}

void LegacyNetworkSession::ClientDisconnected(const RakNet::SystemAddress& address)
{
    int32_t player = AddressToPlayerID(address);
    if (player == -1)
    {
        NetworkError("A client which was not in the connected player list disconnected. ???");
        return;
    }
    // Marked rather than removed at once, so that handlers of the message below can still look up
    // the leaving player's address.
    for (LegacyPlayerRecord& record : m_Players)
        if (record.address == address)
            record.disconnecting = true;
    Send(kPlayerDisconnected, player);
    // A handler may have disconnected everything meanwhile.
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (m_Players[i].address == address)
        {
            RemovePlayer(i);
            break;
        }
    }
}

// Used when the other end goes away. Scripts get the reason while the server's record still
// exists. The peer itself keeps running until Disconnect is called.
void LegacyNetworkSession::ServerDisconnected(int reason)
{
    Send(kDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

// The writable counterpart of FindPlayer, for the setters below; its pointer is just as
// short-lived.
LegacyPlayerRecord* LegacyNetworkSession::FindPlayerRecord(int32_t player)
{
    for (LegacyPlayerRecord& record : m_Players)
        if (record.playerID == player)
            return &record;
    return nullptr;
}

const LegacyPlayerRecord* LegacyNetworkSession::FindPlayerByAddress(const RakNet::SystemAddress& address) const
{
    for (const LegacyPlayerRecord& record : m_Players)
        if (record.address == address)
            return &record;
    return nullptr;
}

void LegacyNetworkSession::SetSendingGlobal(int group, bool enabled)
{
    // Masking keeps the shift within 0 to 31, as shifting a 32-bit value further is undefined.
    // Group 3 gives the bit value 8, and group 33 shares its bit with group 1.
    const uint32_t bit = 1u << (group & 31);
    m_SendingGroups = enabled ? (m_SendingGroups | bit) : (m_SendingGroups & ~bit);
}

void LegacyNetworkSession::SetReceivingEnabled(int32_t player, int group, bool enabled)
{
    LegacyPlayerRecord* record = FindPlayerRecord(player);
    if (record == nullptr)
    {
        NetworkError("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    const uint32_t bit = 1u << (group & 31);
    record->receivingGroups = enabled ? (record->receivingGroups | bit) : (record->receivingGroups & ~bit);
}

void LegacyNetworkSession::SetSendingEnabled(int32_t player, int group, bool enabled)
{
    LegacyPlayerRecord* record = FindPlayerRecord(player);
    if (record == nullptr)
    {
        NetworkError("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    const uint32_t bit = 1u << (group & 31);
    // Changes this player's mask only; the session-wide mask of SetSendingGlobal is kept apart and
    // left alone.
    record->sendingGroups = enabled ? (record->sendingGroups | bit) : (record->sendingGroups & ~bit);
    NetworkInfo(enabled ? "Enabling sending group %d for player %d" : "Disabling sending group %d for player %d", group, player);
}

bool LegacyNetworkSession::MayReceiveGroup(const RakNet::SystemAddress& address, int group) const
{
    const LegacyPlayerRecord* record = FindPlayerByAddress(address);
    // An address without a player record receives nothing.
    return record != nullptr && ((record->receivingGroups >> (group & 31)) & 1u) != 0;
}

bool LegacyNetworkSession::MaySendGroup(const RakNet::SystemAddress& address, int group) const
{
    const LegacyPlayerRecord* record = FindPlayerByAddress(address);
    if (record == nullptr)
    {
        NetworkInfo("NetworkPlayer instance not found for address %s, probably not connected", AddressText(address, true).c_str());
        return false;
    }
    // Looks only at the player's own mask, so the session-wide m_SendingGroups has to be checked
    // separately.
    return ((record->sendingGroups >> (group & 31)) & 1u) != 0;
}
