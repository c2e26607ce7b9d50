/*
 * Registers the running game server with a master server and asks that server for lists of hosts.
 * Registrations travel over the network session's own peer through m_HostDatabase, queries over a
 * second peer owned here through m_Database. Without a connection, a request starts one, sets a
 * waiting flag and returns; HandlePacket finishes the work once the acceptance arrives.
 * NetworkUpdate has to be called regularly, because it sends changed host data, reads the query
 * peer and shuts it down when idle. Both paths share m_Address and m_GameType.
 */
#include "Runtime/Network/Legacy/MasterServer/MasterServerInterface.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

IMPLEMENT_REGISTER_CLASS(MasterServerInterface)
IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)

using RakNet::BitStream;
using RakNet::DatabaseCell;
using RakNet::DatabaseCellType;
using RakNet::DatabaseCellUpdate;
using RakNet::DatabaseRow;
using RakNet::DatabaseTable;
using RakNet::Packet;
using RakNet::RakNetworkFactory;
using RakNet::RakPeerInterface;
using RakNet::SocketDescriptor;
using RakNet::SystemAddress;
using RakNet::UNASSIGNED_SYSTEM_ADDRESS;

namespace
{
// The order is part of the contract: BuildCells, SendRegistration and ReadHostList use these
// positions as fixed indices. The names are what a reply's columns are looked up by.
constexpr const char* kCellNames[MasterServerInterface::kCellCount] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
// RegisterHost alone refuses on this, but registrations and host updates both restart the count.
// After one sent at second 100, a call at 101 is dropped and one at 102 goes through.
constexpr int kRegistrationSpacing = 2; // seconds between two registrations or updates
constexpr int kQueryPeerIdle = 20;      // seconds the own peer stays up after a query

// The master server's own messages beside the database's.
constexpr uint8_t kMsgMasterServerIdentifier = 200;
constexpr uint8_t kMsgMasterServerRedirect = 201;
constexpr uint8_t kMsgMasterServerText = 202;

int64_t WallClockSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// A number cell as an int; what the master server sends may be anything.
int CellInt(double value)
{
    // NaN is the one value that differs from itself. It has to be caught first, since it fails
    // both comparisons below.
    if (value != value)
        return 0;
    if (value <= -2147483648.0)
        return INT32_MIN;
    // Converting a double outside the range of int is undefined, so the limits are tested before
    // the cast. 2.9 becomes 2, and 3e9 becomes INT32_MAX.
    return value < 2147483647.0 ? static_cast<int>(value) : INT32_MAX;
}

std::string AddressText(const SystemAddress& address, bool withPort = true)
{
    char text[32];
    address.ToString(withPort, text, sizeof(text));
    return text;
}

bool SameCell(const DatabaseCell& a, const DatabaseCell& b)
{
    if (a.isEmpty != b.isEmpty || a.type != b.type)
        return false;
    switch (a.type)
    {
    case RakNet::kCellNumeric: return a.numeric == b.numeric;
    case RakNet::kCellString: return a.text == b.text;
    case RakNet::kCellBinary: return a.binary == b.binary;
    }
    // A type outside the three cases counts as different, so a doubtful cell leads to a new send
    // and not to a skipped one.
    return false;
}

// Compares position by position, which works because BuildCells writes its cells in a fixed order.
// One more connected player changes a single number, and that is enough for a difference.
bool SameCells(const std::vector<DatabaseCellUpdate>& a, const std::vector<DatabaseCellUpdate>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].columnName != b[i].columnName || !SameCell(a[i].cell, b[i].cell))
            return false;
    }
    return true;
}

// The session's hooks: the interface in slot 14 takes the master server's packets.
bool HookHandlePacket(void* owner, Packet& packet)
{
    // The owner is the pointer HookedSession stored, so this cast holds as long as RemoveHooks
    // runs before the interface goes away.
    auto* self = static_cast<MasterServerInterface*>(owner);
    const SystemAddress& master = self->GetAddress();
    // Returning false leaves the packet to the session. Only the binary address tells whether an
    // address is set, because Reset gives even an unset one the default port.
    if (master.binaryAddress == UNASSIGNED_SYSTEM_ADDRESS.binaryAddress || packet.systemAddress != master)
        return false;
    self->HandlePacket(packet, true);
    return true;
}

void HookDisconnect(void* owner)
{
    // UnregisterHost needs the session's connection still open for the row removal to go out.
    // Disconnect then closes only the query peer owned here.
    auto* self = static_cast<MasterServerInterface*>(owner);
    self->UnregisterHost();
    self->Disconnect();
}

// Which log lines show at the network manager's debug level.
enum LogLevel
{
    kLevelError = 0,
    kLevelInfo = 1,
    kLevelDebug = 2,
};
} // namespace

// The query peer is created here but opens no socket until ConnectOwnPeer starts it.
MasterServerInterface::MasterServerInterface(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Peer(RakNetworkFactory::GetRakPeerInterface()), m_Time(&WallClockSeconds)
{
}

// The session holds this object as hook owner and its peer may hold m_HostDatabase, so both ties
// are cut first. The peer is already null if MainThreadCleanup ran.
MasterServerInterface::~MasterServerInterface()
{
    RemoveHooks();
    if (m_Peer != nullptr)
        RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

void MasterServerInterface::Reset()
{
    Super::Reset();
    if (m_Peer != nullptr)
        m_Peer->Shutdown(100);
    m_HostList.clear();
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    // The port is filled in although the address is unset; ResolveAddress takes the missing binary
    // address as its sign to look up the default host.
    m_Address = SystemAddress{UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, kDefaultPort};
    m_RegistrationWaiting = false;
    m_QueryWaiting = false;
    m_Registered = false;
    m_DedicatedServer = false;
    // -1 stands for no row at the master server yet. The next registration then asks for a new row
    // instead of updating one.
    m_Identifier = -1;
    m_UpdateRate = 10;
}

void MasterServerInterface::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Hooks are set now if the manager and this object's slot are ready. If not, later calls of
    // HookedSession do it.
    HookedSession();
}

void MasterServerInterface::MainThreadCleanup()
{
    RemoveHooks();
    if (m_Peer != nullptr)
    {
        m_Peer->DetachPlugin(&m_Database);
        RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
        // The null pointer tells QueryHostList, Disconnect and NetworkUpdate that there is no
        // query peer any more.
        m_Peer = nullptr;
    }
    Super::MainThreadCleanup();
}

// Returns the current manager's session and makes sure this object is hooked into it. Callers use
// it in place of a stored pointer, because the manager can be replaced between two calls.
LegacyNetworkSession* MasterServerInterface::HookedSession()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // Only the interface of slot 14 speaks for the game's server.
    if (manager == nullptr || GetMasterServerInterfacePtr() != this)
        return nullptr;
    // Instance IDs are compared because a new manager could sit at the old one's memory address.
    // On a change the old session is released before the new one is hooked.
    if (manager->GetInstanceID() != m_HookedManagerID)
    {
        RemoveHooks();
        LegacyNetworkSession::MasterServerHooks hooks;
        hooks.handlePacket = &HookHandlePacket;
        hooks.disconnect = &HookDisconnect;
        hooks.owner = this;
        manager->GetSession().SetMasterServerHooks(hooks);
        m_HookedManagerID = manager->GetInstanceID();
    }
    return &manager->GetSession();
}

void MasterServerInterface::RemoveHooks()
{
    if (m_HookedManagerID == 0)
        return;
    // The manager may have gone first, taking its session and the hooks with it.
    if (auto* manager = dynamic_cast<NetworkManager*>(Object::IDToPointer(m_HookedManagerID)))
    {
        LegacyNetworkSession& session = manager->GetSession();
        // Hooks that another interface has set in the meantime are left alone.
        if (session.GetMasterServerHooks().owner == this)
        {
            // m_HostDatabase is a member of this object, so the peer must not keep a pointer to
            // it.
            session.GetPeer().DetachPlugin(&m_HostDatabase);
            session.SetMasterServerHooks({});
        }
    }
    m_HookedManagerID = 0;
}

// Unlike HookedSession this changes nothing, so const methods can log, and writing a log line
// never installs hooks.
const LegacyNetworkSession* MasterServerInterface::LogSession() const
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? &manager->GetSession() : nullptr;
}

namespace
{
// The attribute lets the compiler check the arguments against the format string, which is
// parameter 5, with its values from parameter 6 on. It needs a separate declaration because GCC
// does not accept it on the definition.
void LogAt(const LegacyNetworkSession* session, int instanceID, int level, int type, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void LogAt(const LegacyNetworkSession* session, int instanceID, int level, int type, const char* format, ...)
{
    // Without a session the level is 0, so errors and warnings still come out.
    const int debugLevel = session != nullptr ? session->GetDebugLevel() : 0;
    if (debugLevel < level)
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and still end in a zero.
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    DebugStringToFile(buffer, 0, __FILE__, __LINE__, type, instanceID);
}
} // namespace

// Works only inside member functions, since it calls LogSession and GetInstanceID. The macros are
// undefined again at the end.
#define MASTER_LOG(level, type, ...) LogAt(LogSession(), GetInstanceID(), level, type, __VA_ARGS__)
#define MASTER_ERROR(...) MASTER_LOG(kLevelError, kError, __VA_ARGS__)
#define MASTER_WARNING(...) MASTER_LOG(kLevelError, kWarning, __VA_ARGS__)
#define MASTER_INFO(...) MASTER_LOG(kLevelInfo, kLog, __VA_ARGS__)
#define MASTER_DEBUG(...) MASTER_LOG(kLevelDebug, kLog, __VA_ARGS__)

// With kMasterServerEvent the value is 0 for an empty game type, 1 for an empty game name, 2 for
// no running server, 3 for a received identifier and 4 for a handled host list reply.
void MasterServerInterface::SendEvent(const MessageIdentifier& message, int value) { SendNetworkMessageToAll(message, value); }

bool MasterServerInterface::ResolveAddress()
{
    // An address a script set stays; an unset one resolves the default name.
    ResolveServiceAddress(m_Address, kDefaultHostName, nullptr,
                          "Cannot resolve master server address, you must be connected to the internet before using it or set the "
                          "address to something accessible to you.");
    // Success is read from the address itself, so one that was set beforehand and one just
    // resolved count alike.
    return m_Address.binaryAddress != UNASSIGNED_SYSTEM_ADDRESS.binaryAddress;
}

bool MasterServerInterface::ConnectOwnPeer()
{
    if (!m_Peer->IsActive())
    {
        // Port 0 lets the system choose, as this peer only makes outgoing connections. A peer that
        // is already active keeps its socket and skips this.
        SocketDescriptor socket(0, m_BindAddress.c_str());
        if (!m_Peer->Startup(1, 30, &socket, 1))
        {
            SendEvent(kMasterServerConnectionAttemptFailed, kCreateSocketOrThreadFailure);
            return false;
        }
    }
    // Disconnect detaches the plugin, so it has to be attached again before each new attempt.
    m_Peer->AttachPlugin(&m_Database);
    const std::string host = AddressText(m_Address, false);
    // Up to 12 attempts 500 ms apart, about six seconds in all. True means only that the attempt
    // has begun; its outcome arrives later as a packet.
    if (!m_Peer->Connect(host.c_str(), m_Address.port, nullptr, 0, 0, 12, 500))
    {
        // With a connection slot still free, the parameters are blamed and scripts get an event.
        // With all slots taken there is only a log line.
        if (m_Peer->NumberOfConnections() < m_Peer->GetMaximumNumberOfPeers())
        {
            MASTER_ERROR("Internal error while attempting to connect to master server.");
            SendEvent(kMasterServerConnectionAttemptFailed, kIncorrectParameters);
        }
        else
            MASTER_ERROR("Internal error while connecting to master server. Too many connected peers.");
        return false;
    }
    return true;
}

// Returns true only if the connection already stands. False covers both a failure and an attempt
// under way, so callers just stop; in the second case HandlePacket sends the registration on
// acceptance.
bool MasterServerInterface::ConnectManagerPeer(LegacyNetworkSession& session)
{
    if (!ResolveAddress())
        return false;
    RakPeerInterface& peer = session.GetPeer();
    if (peer.IsConnected(m_Address))
        return true;
    // One attempt at a time. Whoever wants a fresh one has to clear this flag first, as the
    // lost-connection and redirect cases do.
    if (m_RegistrationWaiting)
        return false;
    const std::string host = AddressText(m_Address, false);
    if (!peer.Connect(host.c_str(), m_Address.port, nullptr, 0, 0, 12, 500))
    {
        MASTER_ERROR("Internal error while attempting to connect to master server\n");
        SendEvent(kMasterServerConnectionAttemptFailed, kInternalDirectConnectFailed);
        return false;
    }
    MASTER_DEBUG("Attempting to connect to master server at %s:%d", host.c_str(), m_Address.port);
    m_RegistrationWaiting = true;
    return false;
}

// Collects the eight cells that describe the game now. It sends and stores nothing, so
// SendHostUpdate can compare the result with what was sent last.
bool MasterServerInterface::BuildCells(std::vector<DatabaseCellUpdate>& cells) const
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return false;
    const LegacyNetworkSession& session = manager->GetSession();
    char addresses[kMaxIPAddresses][kIPAddressTextSize];
    const int addressCount = GetIPAddresses(addresses);
    if (addressCount <= 0)
        return false;
    // The addresses lie in slots of equal size, one after the other, so three addresses fill three
    // times kIPAddressTextSize bytes. ReadHostList takes the same layout apart.
    std::vector<uint8_t> ipCell(static_cast<size_t>(addressCount) * kIPAddressTextSize);
    for (int i = 0; i < addressCount; ++i)
        memcpy(ipCell.data() + static_cast<size_t>(i) * kIPAddressTextSize, addresses[i], kIPAddressTextSize);
    // On a server that is not dedicated the host plays too and counts in both numbers. Three
    // connections with a maximum of 7 are listed as 4 of 8, on a dedicated server as 3 of 7.
    const int host = m_DedicatedServer ? 0 : 1;
    cells.clear();
    cells.push_back({kCellNames[0], DatabaseCell::Numeric(session.GetUseNat() ? 1 : 0)});
    cells.push_back({kCellNames[1], DatabaseCell::Text(m_GameName)});
    cells.push_back({kCellNames[2], DatabaseCell::Numeric(static_cast<double>(session.GetConnections().size()) + host)});
    cells.push_back({kCellNames[3], DatabaseCell::Numeric(session.GetMaxConnections() + host)});
    cells.push_back({kCellNames[4], DatabaseCell::Numeric(session.IsPasswordProtected() ? 1 : 0)});
    cells.push_back({kCellNames[5], DatabaseCell::Binary(std::move(ipCell))});
    cells.push_back({kCellNames[6], DatabaseCell::Numeric(session.GetLocalPort())});
    cells.push_back({kCellNames[7], DatabaseCell::Text(m_Comment)});
    return true;
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment)
{
    // Dropped without log or event, because an attempt is already under way or the last send is
    // too recent.
    if (m_RegistrationWaiting || m_Time() - m_LastUpdateTime < kRegistrationSpacing)
        return;
    LegacyNetworkSession* session = HookedSession();
    if (gameType.empty())
    {
        MASTER_ERROR("Empty game type given during host registration, aborting");
        SendEvent(kMasterServerEvent, 0);
        return;
    }
    if (gameName.empty())
    {
        MASTER_ERROR("Empty game name given during host registration, aborting");
        SendEvent(kMasterServerEvent, 1);
        return;
    }
    if (session == nullptr || !session->IsServer())
    {
        MASTER_ERROR("It's not possible to register a host until it is running.");
        SendEvent(kMasterServerEvent, 2);
        return;
    }
    // The parameters are references and may name the very members assigned below, as in the call
    // from HandlePacket.
    const std::string type = gameType, name = gameName, text = comment; // the caller's may be ours
    m_GameType = type;
    m_GameName = name;
    m_Comment = text;
    // Names and plugin are in place before the connection is tried, because the registration may
    // only go out later, when the acceptance arrives and no caller's arguments are left.
    session->GetPeer().AttachPlugin(&m_HostDatabase);
    if (ConnectManagerPeer(*session))
        SendRegistration(*session);
}

// Sends the full row without the spacing check, so that a registration which waited for its
// connection is not dropped. The connection to m_Address must stand.
void MasterServerInterface::SendRegistration(LegacyNetworkSession& session)
{
    std::vector<DatabaseCellUpdate> cells;
    if (!BuildCells(cells))
    {
        MASTER_ERROR("Could not retrieve internal IP address. Host registration failed.");
        return;
    }
    m_LastUpdateTime = m_Time();
    // The cells are kept as the last state sent, for SendHostUpdate to compare with.
    m_Cells = std::move(cells);
    // With m_Identifier at -1 the flag is false, so the value from the cast is not meant as a row
    // number. With an identifier the same call updates that row.
    m_HostDatabase.UpdateRow(m_GameType.c_str(), "", m_Identifier != -1, static_cast<uint32_t>(m_Identifier), m_Cells.data(),
                             static_cast<int>(m_Cells.size()), m_Address, false);
    MASTER_DEBUG("Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
                 session.GetUseNat() ? "" : "non-", m_GameName.c_str(), static_cast<int>(m_Cells[2].cell.numeric),
                 static_cast<int>(m_Cells[3].cell.numeric), m_Cells[4].cell.numeric != 0 ? "password protected" : "not password protected",
                 m_Comment.c_str());
    m_Registered = true;
}

void MasterServerInterface::SendHostUpdate()
{
    LegacyNetworkSession* session = HookedSession();
    // Nothing to update before a registration named its table.
    if (session == nullptr || m_GameType.empty())
        return;
    session->GetPeer().AttachPlugin(&m_HostDatabase);
    // If the connection is gone, this starts a new one and the update ends here. Nothing is lost,
    // because the acceptance sends a full registration with the values of that moment.
    if (!ConnectManagerPeer(*session))
        return;
    std::vector<DatabaseCellUpdate> cells;
    if (!BuildCells(cells))
    {
        MASTER_ERROR("Could not retrieve internal IP address. Host registration failed.");
        return;
    }
    // This return leaves m_LastUpdateTime as it was, which is why NetworkUpdate keeps a separate
    // time for its checks.
    if (SameCells(cells, m_Cells))
        return;
    m_LastUpdateTime = m_Time();
    m_Cells = std::move(cells);
    const bool hasRow = m_Identifier != -1;
    m_HostDatabase.UpdateRow(m_GameType.c_str(), "", hasRow, static_cast<uint32_t>(m_Identifier), m_Cells.data(),
                             static_cast<int>(m_Cells.size()), m_Address, false);
    if (hasRow)
        MASTER_DEBUG("Sent host update to master server with identifier %d", m_Identifier);
    else
        MASTER_DEBUG("Sent new host update to master server");
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    if (LegacyNetworkSession* session = HookedSession())
    {
        RakPeerInterface& peer = session->GetPeer();
        // The removal needs the table name and the identifier, so it comes before both are cleared
        // below. Without a connection no removal is sent.
        if (m_Address.binaryAddress != UNASSIGNED_SYSTEM_ADDRESS.binaryAddress && peer.IsConnected(m_Address))
            m_HostDatabase.RemoveRow(m_GameType.c_str(), "", static_cast<uint32_t>(m_Identifier), m_Address, false);
        if (session->IsServer())
            peer.DetachPlugin(&m_HostDatabase);
    }
    m_Identifier = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
    // A registration still waiting for its connection goes too, so a later one is not refused.
    m_RegistrationWaiting = false;
    // An empty list differs from any eight cells, so nothing sent for the old registration can
    // suppress a later update.
    m_Cells.clear();
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Set before any of the returns, so even a call that sends nothing keeps the query peer from
    // being shut down as idle.
    m_LastQueryTime = m_Time();
    if (m_Peer == nullptr || m_QueryWaiting)
        return;
    if (gameType.empty())
    {
        MASTER_ERROR("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // Kept for two later steps: HandlePacket repeats the query with it after the connection, and
    // ReadHostList writes it into each record.
    m_GameType = gameType;
    HookedSession();
    if (!ResolveAddress())
        return;
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_Address))
    {
        m_Database.QueryTable(m_GameType.c_str(), "", nullptr, 0, m_Address, false);
        return;
    }
    // The flag is set only if the attempt began. After a failed start it stays false, so the next
    // call can try again.
    if (ConnectOwnPeer())
        m_QueryWaiting = true;
}

void MasterServerInterface::ClearHostList() { m_HostList.clear(); }

// Returns a copy, so a later reply that rebuilds the list does not change what the caller holds.
std::vector<HostRecord> MasterServerInterface::PollHostList() const { return m_HostList; }

void MasterServerInterface::Disconnect()
{
    if (m_Peer == nullptr)
        return;
    // Waits up to 200 ms for what is still queued. The peer object stays, and ConnectOwnPeer can
    // start it again.
    m_Peer->Shutdown(200);
    m_Peer->DetachPlugin(&m_Database);
    // A query waiting for the connection just closed would refuse every later one.
    m_QueryWaiting = false;
}

void MasterServerInterface::NetworkUpdate()
{
    if (m_Peer == nullptr)
        return;
    HookedSession();
    const int64_t now = m_Time();
    // Unchanged cells send nothing; they are looked at again a rate later
    // rather than every frame.
    if (m_Registered && m_UpdateRate > 0 && now - m_LastUpdateTime > m_UpdateRate && now - m_LastRefreshCheck > m_UpdateRate &&
        m_GameName.size() >= 2 && !m_RegistrationWaiting)
    {
        // With a rate of 10 and the last send at second 100, the first check falls at 111. If
        // nothing changed, the next comes at 122.
        m_LastRefreshCheck = now;
        SendHostUpdate();
    }
    // What follows concerns the query peer alone; packets on the session's peer arrive through the
    // hook.
    if (!m_Peer->IsActive())
        return;
    // A registered or registering host keeps the peer up. Otherwise, after a query at second 100,
    // it closes at 121.
    if (!m_Registered && !m_RegistrationWaiting && now - m_LastQueryTime > kQueryPeerIdle)
    {
        m_Peer->Shutdown(50, 0, RakNet::LOW_PRIORITY);
        m_QueryWaiting = false;
        return;
    }
    while (Packet* packet = m_Peer->Receive())
    {
        HandlePacket(*packet, false);
        // Handed-out packets stay ours even when handling shut the peer down.
        m_Peer->DeallocatePacket(packet);
        // A redirect handled above may have closed the peer, and then there is nothing left to
        // receive from.
        if (!m_Peer->IsActive())
            break;
    }
}

// Handles the master server's packets from both peers: the hook passes true for the session's
// peer, NetworkUpdate false for the query peer. The flag decides whether an acceptance continues a
// registration or a query.
void MasterServerInterface::HandlePacket(Packet& packet, bool onManagerPeer)
{
    if (packet.length == 0)
        return;
    const uint8_t id = packet.data[0];
    const std::string sender = AddressText(packet.systemAddress);
    switch (id)
    {
    case RakNet::kMsgConnectionRequestAccepted:
        MASTER_DEBUG("Connected to master server at %s", sender.c_str());
        if (onManagerPeer && m_RegistrationWaiting)
        {
            // Cleared first, because RegisterHost returns at once while it is set.
            m_RegistrationWaiting = false;
            // What waited was already checked; the spacing rule must not drop it.
            LegacyNetworkSession* session = HookedSession();
            if (session != nullptr && session->IsServer())
                SendRegistration(*session);
            else
                RegisterHost(m_GameType, m_GameName, m_Comment);
        }
        if (!onManagerPeer && m_QueryWaiting)
        {
            // Cleared first for the same reason: QueryHostList refuses while a query waits. With
            // the connection up, the repeated call sends the query.
            m_QueryWaiting = false;
            QueryHostList(m_GameType);
        }
        break;
    case RakNet::kMsgConnectionAttemptFailed:
        MASTER_ERROR("Failed to connect to master server at %s", sender.c_str());
        SendEvent(kMasterServerConnectionAttemptFailed, RakNet::kMsgConnectionAttemptFailed);
        // Both flags go, so that a registration as well as a query can be tried again.
        m_RegistrationWaiting = false;
        m_QueryWaiting = false;
        break;
    case RakNet::kMsgAlreadyConnected:
        MASTER_WARNING("Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
        SendEvent(kMasterServerConnectionAttemptFailed, RakNet::kMsgAlreadyConnected);
        m_QueryWaiting = false;
        break;
    case RakNet::kMsgDisconnectionNotification:
        MASTER_DEBUG("Disconnected from master server");
        SendEvent(kDisconnectedFromMasterServer, RakNet::kMsgDisconnectionNotification);
        m_QueryWaiting = false;
        break;
    case RakNet::kMsgConnectionLost:
    {
        const LegacyNetworkSession* session = LogSession();
        if (onManagerPeer && session != nullptr && session->IsServer())
        {
            MASTER_INFO("Lost connection to master server, reconnecting and resending host info");
            // ConnectManagerPeer does not reconnect while this is set. Once it is cleared,
            // SendHostUpdate finds no connection and opens one, and the acceptance resends the row
            // under the kept identifier.
            m_RegistrationWaiting = false;
            m_QueryWaiting = false;
            SendHostUpdate();
        }
        else
        {
            MASTER_ERROR("Connection with master server lost");
            SendEvent(kDisconnectedFromMasterServer, RakNet::kMsgConnectionLost);
            m_QueryWaiting = false;
        }
        break;
    }
    case RakNet::kMsgConnectionBanned:
        MASTER_ERROR("Temporarily banned from the master server");
        SendEvent(kMasterServerConnectionAttemptFailed, RakNet::kMsgConnectionBanned);
        break;
    case RakNet::kMsgDatabaseQueryReply: ReadHostList(packet); break;
    case RakNet::kMsgDatabaseUnknownTable: MASTER_ERROR("Unkown game type"); break;
    case RakNet::kMsgDatabaseIncorrectPassword: MASTER_ERROR("Incorrect master server password"); break;
    case kMsgMasterServerIdentifier:
    {
        BitStream in(packet.data + 1, packet.length - 1, false);
        uint32_t identifier = 0;
        // A packet too short for the number is ignored, and the identifier held so far stays.
        if (!in.Read(identifier))
            break;
        MASTER_DEBUG("Received identifier %u from master server", identifier);
        // Stored signed to leave -1 free for no row. The cast back to uint32_t when sending gives
        // the same number again.
        m_Identifier = static_cast<int32_t>(identifier);
        SendEvent(kMasterServerEvent, 3);
        break;
    }
    case kMsgMasterServerRedirect: HandleRedirect(packet, onManagerPeer); break;
    case kMsgMasterServerText:
    {
        BitStream in(packet.data + 1, packet.length - 1, false);
        uint32_t length = 0;
        // The length is the sender's word: never more than what came.
        if (!in.Read(length) || length > in.GetNumberOfUnreadBits() / 8)
            break;
        if (length >= 1)
        {
            std::string text(length, '\0');
            in.ReadBytes(text.data(), length);
            char line[1024];
            // The prefix takes 28 of the 1023 characters, so at most 995 of the text are shown,
            // and fewer if it holds a zero byte.
            snprintf(line, sizeof(line), "Message from master server: %s", text.c_str());
            // Bypasses the level check, so the master server's text shows at any debug level.
            DebugStringToFile(line, 0, __FILE__, __LINE__, kLog, GetInstanceID());
        }
        break;
    }
    default: MASTER_WARNING("Unknown message from master server (%s) %d", sender.c_str(), id); break;
    }
}

void MasterServerInterface::ReadHostList(Packet& packet)
{
    MASTER_DEBUG("Incoming host list query response from master server.");
    DatabaseTable table;
    BitStream in(packet.data + 1, packet.length - 1, false);
    // The kit's reader bounds every count and size by the bytes that came.
    const bool read = DeserializeDatabaseTable(in, table);
    // Cleared even if the table could not be read. Scripts then get event 4 with an empty list and
    // not the hosts of an earlier query.
    m_HostList.clear();
    if (read)
    {
        // Columns are found by name, so their order in the reply does not matter. A name that is
        // not there gives a negative index, which the lambda below turns into null.
        int column[kCellCount];
        for (int i = 0; i < kCellCount; ++i)
            column[i] = table.ColumnIndex(kCellNames[i]);
        // The master server's identifier text follows the eight cells.
        const int guidColumn = column[kCellCount - 1] >= 0 ? column[kCellCount - 1] + 1 : -1;
        // The one way into a row's cells. Null stands for a missing column, a row that is too
        // short, a wrong type or an empty cell, so the code below needs no index checks of its
        // own.
        auto cell = [&](const DatabaseRow& row, int index, DatabaseCellType type) -> const DatabaseCell* {
            if (index < 0 || static_cast<size_t>(index) >= row.cells.size() || static_cast<size_t>(index) >= table.columns.size() ||
                table.columns[static_cast<size_t>(index)].type != type)
                return nullptr;
            const DatabaseCell& c = row.cells[static_cast<size_t>(index)];
            return c.isEmpty ? nullptr : &c;
        };
        for (const DatabaseRow& row : table.rows)
        {
            const DatabaseCell* name = cell(row, column[1], RakNet::kCellString);
            const DatabaseCell* ip = cell(row, column[5], RakNet::kCellBinary);
            const DatabaseCell* port = cell(row, column[6], RakNet::kCellNumeric);
            const DatabaseCell* guid = cell(row, guidColumn, RakNet::kCellString);
            // Name, addresses, port and identifier text are required. A row without one of them is
            // skipped and the rest are still read, while the other cells may be absent and leave
            // the record's defaults.
            if (name == nullptr || ip == nullptr || port == nullptr || guid == nullptr)
            {
                MASTER_ERROR("Received malformed data in the host list from the master server\n");
                continue;
            }
            HostRecord record;
            record.gameType = m_GameType;
            record.gameName = name->text;
            record.port = CellInt(port->numeric);
            record.guid = guid->text;
            if (const DatabaseCell* c = cell(row, column[0], RakNet::kCellNumeric))
                record.useNat = CellInt(c->numeric);
            if (const DatabaseCell* c = cell(row, column[2], RakNet::kCellNumeric))
                record.connectedPlayers = CellInt(c->numeric);
            if (const DatabaseCell* c = cell(row, column[3], RakNet::kCellNumeric))
                record.playerLimit = CellInt(c->numeric);
            if (const DatabaseCell* c = cell(row, column[4], RakNet::kCellNumeric))
                record.passwordProtected = c->numeric != 0;
            if (const DatabaseCell* c = cell(row, column[7], RakNet::kCellString))
                record.comment = c->text;
            const std::vector<uint8_t>& bytes = ip->binary;
            // The size has to be a whole number of slots, or the loop below could run past the
            // end. A row that fails this is still listed, but without addresses.
            if (bytes.size() % kIPAddressTextSize != 0)
                MASTER_ERROR("Malformed data inside IP information packet. Size was %f", static_cast<double>(bytes.size()));
            else
            {
                // A slot that starts with a zero byte ends the list.
                for (size_t at = 0; at < bytes.size() && bytes[at] != 0; at += kIPAddressTextSize)
                {
                    const char* entry = reinterpret_cast<const char*>(bytes.data() + at);
                    size_t length = 0;
                    // An address that fills its slot has no closing zero, so the slot size bounds
                    // the count.
                    while (length < kIPAddressTextSize && entry[length] != 0)
                        ++length;
                    record.ip.emplace_back(entry, length);
                }
            }
            m_HostList.push_back(std::move(record));
        }
    }
    SendEvent(kMasterServerEvent, 4);
}

void MasterServerInterface::HandleRedirect(Packet& packet, bool onManagerPeer)
{
    // Only the master server the game set may send it elsewhere.
    if (packet.systemAddress != m_Address)
    {
        MASTER_WARNING("Unknown message from master server (%s) %d", AddressText(packet.systemAddress).c_str(), packet.data[0]);
        return;
    }
    BitStream in(packet.data + 1, packet.length - 1, false);
    SystemAddress master, facilitator;
    // Both addresses are read before anything changes, so a packet cut short leaves the current
    // master server in place.
    if (!in.Read(master) || !in.Read(facilitator))
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    // Copied because m_Address is overwritten below, while the old connection still has to be
    // closed by its address.
    const SystemAddress old = m_Address;
    if (manager != nullptr)
    {
        manager->GetSession().ChangeFacilitatorAddress(facilitator);
        manager->GetSession().SetOldMasterServerAddress(old);
    }
    m_Address = master;
    // Both flags spoke of the old server's connection. Left set, they would stop the new attempts
    // below.
    m_RegistrationWaiting = false;
    m_QueryWaiting = false;
    const std::string masterText = AddressText(master), facilitatorText = AddressText(facilitator);
    if (onManagerPeer && manager != nullptr && manager->GetSession().IsServer())
    {
        manager->GetSession().GetPeer().CloseConnection(old, true);
        MASTER_INFO("Redirecting master server host updates to %s", masterText.c_str());
        MASTER_INFO("Changing facilitator location to %s", facilitatorText.c_str());
        // The new master server hears the registration once connected; the
        // old one's row number means nothing there.
        m_Identifier = -1;
        SendHostUpdate();
    }
    else
    {
        MASTER_INFO("Redirecting master server host list queries to %s", masterText.c_str());
        MASTER_INFO("Changing facilitator location to %s", facilitatorText.c_str());
        // The query peer was started for a single connection, so the old one has to close before
        // the new server can be reached.
        Disconnect();
        const std::string type = m_GameType;
        QueryHostList(type);
    }
}

// Gives null when the slot is empty or holds an object of another class. HookedSession compares
// the result with this to decide whether the object may act for the game.
MasterServerInterface* GetMasterServerInterfacePtr()
{
    return dynamic_cast<MasterServerInterface*>(GetManagerPtrFromContext(ManagerContext::kMasterServerInterface));
}

#undef MASTER_DEBUG
#undef MASTER_INFO
#undef MASTER_WARNING
#undef MASTER_ERROR
#undef MASTER_LOG
