// NAT punch-through and the connection tester of the session.
#include "External/RakNet/NatPunchthroughClient.h"
#include "Runtime/Network/Legacy/Session/ConnectionTester.h"
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scene/MessageIdentifier.h"

#include <cstring>

namespace
{
constexpr const char* kDefaultFacilitatorHost = "facilitator.velka.invalid";
constexpr const char* kFacilitatorResolveFailure =
    "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server with NAT punchthrough "
    "enabled";
// With the interval below, 12 tries at 500 ms mean that an unanswered service is given up after
// about 6 seconds.
constexpr unsigned kServiceConnectAttempts = 12;
constexpr unsigned kServiceConnectInterval = 500;
// One byte for the message number plus eight for the identifier.
constexpr size_t kNatResultBytes = 9; // the number and a 64-bit identifier
constexpr size_t kNatFlagBytes = 2;   // the number and the started flag

std::string ServiceAddressText(const RakNet::SystemAddress& address, bool withPort)
{
    // The longest IPv4 text with a port has 21 characters, so 32 hold it with its terminator.
    char text[32];
    address.ToString(withPort, text, sizeof(text));
    return text;
}

std::string GuidText(uint64_t g)
{
    RakNet::RakNetGUID guid;
    guid.g = g;
    // A 64-bit number has at most 20 decimal digits, which leaves room for the terminator.
    char text[24];
    guid.ToString(text, sizeof(text));
    return text;
}

// An unresolved endpoint is never contacted.
bool ServiceContactable(const RakNet::SystemAddress& address)
{
    // Only the address part is compared with the unassigned one, not the port.
    // ResetNatAndTesterOnQuit leaves 0xFFFFFFFF beside a real port, and comparing whole addresses
    // would take that pair for a resolved one.
    return address.binaryAddress != RakNet::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress && address.binaryAddress != 0 && address.port != 0;
}

// True means only that the attempt has begun. The answer comes later as a packet, which
// HandleNatPacket picks up for the facilitator.
bool ConnectToService(RakNet::RakPeerInterface& peer, const RakNet::SystemAddress& address, const char* password)
{
    if (!ServiceContactable(address))
        return false;
    const std::string host = ServiceAddressText(address, false);
    return peer.Connect(host.c_str(), address.port, password, static_cast<int>(strlen(password)), 0, kServiceConnectAttempts,
                        kServiceConnectInterval);
}
} // namespace

void LegacyNetworkSession::SetUseNat(bool on)
{
    // Returning when nothing changes keeps the plugin from being attached or detached twice in a
    // row.
    if (on == m_UseNat)
        return;
    m_UseNat = on;
    if (on)
    {
        // The plugin is created on first use and kept when NAT is switched off, so switching it on
        // again attaches the same object.
        if (!m_NatPunchthrough)
            m_NatPunchthrough = std::make_unique<RakNet::NatPunchthroughClient>();
        m_Peer->AttachPlugin(m_NatPunchthrough.get());
    }
    else if (m_NatPunchthrough)
        m_Peer->DetachPlugin(m_NatPunchthrough.get());
}

RakNet::SystemAddress LegacyNetworkSession::GetFacilitatorAddress(bool resolve)
{
    if (resolve)
        ResolveServiceAddress(m_FacilitatorAddress, kDefaultFacilitatorHost, nullptr, kFacilitatorResolveFailure);
    return m_FacilitatorAddress;
}

// Starts a join by identifier: the client first connects to the facilitator, HandleNatPacket then
// asks for the punch-through, and its success leads to ClientConnect. kNoError therefore says only
// that the first step is under way.
int LegacyNetworkSession::ConnectToGuid(const RakNet::RakNetGUID& guid, int localPort, const char* password)
{
    SetUseNat(true);
    Disconnect(200, true);
    if (localPort < 0 || localPort > 65535 || !StartPeer(2, localPort))
    {
        NetworkError("Failed to initialize network connection before connecting.");
        return kCreateSocketOrThreadFailure;
    }
    const RakNet::SystemAddress facilitator = GetFacilitatorAddress(true);
    if (!ConnectToService(*m_Peer, facilitator, ""))
    {
        NetworkError("Failed to connect to NAT facilitator at %s\n", ServiceAddressText(facilitator, true).c_str());
        return kCreateSocketOrThreadFailure;
    }
    NetworkInfo("Sent connect request to facilitator at %s\n", ServiceAddressText(facilitator, true).c_str());
    // Stored only now because Disconnect above clears m_ServerPassword. It is read back once the
    // punch-through has succeeded.
    if (password != nullptr && password[0] != 0)
        m_ServerPassword = password;
    // Must be set before the next NetworkUpdate, since the facilitator's acceptance is handled
    // there and passes this target to OpenNAT.
    m_NatTarget = guid;
    return kNoError;
}

void LegacyNetworkSession::ConnectServerToFacilitator()
{
    if (m_Peer->IsConnected(m_FacilitatorAddress))
        return;
    if (!ConnectToService(*m_Peer, GetFacilitatorAddress(true), ""))
        NetworkError("Failed to connect to NAT facilitator\n");
}

void LegacyNetworkSession::ChangeFacilitatorAddress(const RakNet::SystemAddress& address)
{
    // Read before the close below, as afterwards it could no longer tell whether a connection has
    // to be set up again at the new address.
    const bool wasConnected = m_Peer->IsConnected(m_FacilitatorAddress);
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, RakNet::LOW_PRIORITY);
    // Remembered so that a server can recognise a late disconnection notice from the old
    // facilitator in HandleServiceDisconnection and not take it for a lost player.
    m_OldFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (wasConnected && !ConnectToService(*m_Peer, m_FacilitatorAddress, ""))
        NetworkError("Internal problem connecting to new facilitator address");
}

// Returns true when the packet is used up. On false, ProcessPacket offers it to the proxy handler
// and then to its own switch.
bool LegacyNetworkSession::HandleNatPacket(RakNet::Packet& packet, uint8_t id)
{
    const std::string sender = ServiceAddressText(packet.systemAddress, true);
    switch (id)
    {
    case RakNet::kMsgConnectionRequestAccepted:
    {
        // An acceptance from any other address is left to ProcessPacket, which treats it as the
        // game server's. Without this case a client would send its init message to the
        // facilitator.
        if (packet.systemAddress != m_FacilitatorAddress || (!m_UseNat && m_PeerType != kServer))
            return false;
        NetworkInfo("Connected to facilitator at %s\n", sender.c_str());
        // A server only needs to stay connected to the facilitator; it is the client that asks for
        // a punch-through.
        if (m_PeerType == kServer)
            return true;
        NetworkInfo("Doing NAT punch through to %s using %s\n", GuidText(m_NatTarget.g).c_str(), sender.c_str());
        if (m_NatPunchthrough)
            m_NatPunchthrough->OpenNAT(m_NatTarget, m_FacilitatorAddress);
        return true;
    }
    case RakNet::kMsgNewIncomingConnection:
        // Unless claimed here, a tester's incoming connection would be closed with an error by any
        // session that is not a server.
        if (!m_ConnectionTester || packet.systemAddress != m_ConnectionTester->GetAddress())
            return false;
        m_ConnectionTester->ReachedFromOutside();
        m_LastTesterResult = m_ConnectionTester->GetStatus();
        return true;
    case RakNet::kMsgNatTargetNotConnected:
    case RakNet::kMsgNatTargetUnresponsive:
    {
        // A result without its whole identifier is dropped as unhandled.
        if (packet.data[0] != id || packet.length < kNatResultBytes)
            return false;
        RakNet::BitStream in(packet.data, packet.length, false);
        in.IgnoreBytes(1);
        RakNet::RakNetGUID target;
        in.Read(target);
        if (id == RakNet::kMsgNatTargetNotConnected)
            NetworkError("NAT target %s not connected to NAT facilitator %s\n", GuidText(target.g).c_str(), sender.c_str());
        else
            NetworkError("Connection to target %s lost\n", GuidText(target.g).c_str());
        Send(kConnectionAttemptFailed, id);
        return true;
    }
    case RakNet::kMsgNatPunchthroughFailed:
    {
        // The reads below count from the first byte, so the message number has to stand there and
        // the flag has to follow it.
        if (packet.data[0] != id || packet.length < kNatFlagBytes)
            return false;
        RakNet::BitStream in(packet.data, packet.length, false);
        in.IgnoreBytes(1);
        bool started = false;
        in.Read(started);
        const std::string target = GuidText(packet.guid.g);
        // Only the side that started the attempt tells scripts of a failure; the accepting side
        // just logs it, as it has no connect call waiting for an outcome.
        if (started)
        {
            NetworkError("Initiating NAT punchthrough attempt to target %s failed\n", target.c_str());
            Send(kConnectionAttemptFailed, id);
        }
        else
            NetworkError("Receiving NAT punchthrough attempt from target %s failed\n", target.c_str());
        return true;
    }
    case RakNet::kMsgNatPunchthroughSucceeded:
        if (packet.data[0] != id || packet.length < kNatFlagBytes)
            return false;
        // A non-zero flag marks the side that started the punch-through. It goes on to connect to
        // the opened address, while the other side waits for that connection.
        if (packet.data[1] != 0)
        {
            NetworkInfo("Successfully performed NAT punchthrough to %s\n", sender.c_str());
            m_ServerAddress = packet.systemAddress;
            // A local copy keeps the pointer passed on valid even if the member changes during the
            // call.
            const std::string password = m_ServerPassword;
            ClientConnect(ServiceAddressText(packet.systemAddress, false).c_str(), packet.systemAddress.port, password.c_str());
        }
        else
            NetworkInfo("Successfully accepted NAT punchthrough connection from %s\n", sender.c_str());
        return true;
    default: return false;
    }
}

// Returns true when the lost connection belonged to a helper service, so that HandleDisconnection
// does not go on to treat it as a player or the game server.
bool LegacyNetworkSession::HandleServiceDisconnection(const RakNet::Packet& packet)
{
    const RakNet::SystemAddress& from = packet.systemAddress;
    if (m_PeerType == kServer && from.IsAssigned() && (from == m_OldMasterServerAddress || from == m_OldFacilitatorAddress))
        return true;
    // A live tester's own address takes precedence; the configured one stands in when no tester
    // exists.
    const RakNet::SystemAddress& tester = m_ConnectionTester ? m_ConnectionTester->GetAddress() : m_ConnectionTesterAddress;
    if (from == tester)
        return true;
    if (m_PeerType == kServer && from == m_FacilitatorAddress)
    {
        if (ConnectToService(*m_Peer, m_FacilitatorAddress, ""))
            NetworkLog("Connection lost to NAT facilitator, reconnecting.\n");
        else
            NetworkError("Failed to reconnect to NAT facilitator at %s\n", ServiceAddressText(m_FacilitatorAddress, true).c_str());
        return true;
    }
    return false;
}

void LegacyNetworkSession::SetConnectionTesterAddress(const RakNet::SystemAddress& address)
{
    m_ConnectionTesterAddress = address;
    if (!m_ConnectionTester)
        m_ConnectionTester = std::make_unique<ConnectionTester>(*this, m_ConnectionTesterAddress);
    m_ConnectionTester->SetAddress(m_ConnectionTesterAddress);
    // The value -1 means no result is held, so the next TestConnection runs a test against the new
    // address instead of returning the old outcome.
    m_LastTesterResult = -1;
}

// Returns the held result without testing again unless force is set. A started test moves on
// through UpdateConnectionTester, which NetworkUpdate calls, so callers can poll this method.
int LegacyNetworkSession::TestConnection(bool forceNATTest, bool force)
{
    if (m_LastTesterResult != -1 && !force)
        return m_LastTesterResult;
    if (!m_ConnectionTester)
        m_ConnectionTester = std::make_unique<ConnectionTester>(*this, m_ConnectionTesterAddress);
    m_LastTesterResult = m_ConnectionTester->Test(forceNATTest);
    return m_LastTesterResult;
}

void LegacyNetworkSession::UpdateConnectionTester()
{
    if (m_ConnectionTester)
        m_LastTesterResult = m_ConnectionTester->Update();
}

void LegacyNetworkSession::ResetNatAndTesterOnQuit()
{
    SetUseNat(false);
    // The address part goes back to unresolved while the default port stays, so ServiceContactable
    // refuses it until an address is filled in.
    m_FacilitatorAddress = RakNet::SystemAddress{0xFFFFFFFFu, kDefaultFacilitatorPort};
    m_ConnectionTesterAddress = RakNet::SystemAddress{0xFFFFFFFFu, kDefaultConnectionTesterPort};
    m_ConnectionTester.reset();
    m_LastTesterResult = -1;
}
