/*
 * Runs one connection test at a time against the tester service, on a peer separate from the
 * session's game peer. Test starts that peer, opens the connection and records the kind of test in
 * m_Kind. Update, polled afterwards, reads the packets and, once the connection is accepted, lets
 * RequestTest ask for what m_Kind names. A result or failure found there ends in Stop, which keeps
 * the status and shuts the peer down, while a timeout leaves the peer up for the next Test. In a
 * public address test success comes through ReachedFromOutside, not through a packet in Update.
 */
#include "Runtime/Network/Legacy/Session/ConnectionTester.h"

#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"
#include "Runtime/Network/NetworkUtility.h"

namespace
{
constexpr double kTesterTimeLimit = 60.0;
// Twelve attempts 500 ms apart give up after about 6 s, well inside the 60 s limit, so an
// unreachable tester shows up as a failed attempt and not as a timeout.
constexpr unsigned kTesterConnectAttempts = 12;
constexpr unsigned kTesterConnectInterval = 500;
constexpr unsigned kTesterShutdownBlock = 200;

const char* const kTesterResolveFailure =
    "Cannot resolve connection tester address, you must be connected to the internet before performing this or "
    "set the address to something accessible to you.";

std::string TesterAddressText(const RakNet::SystemAddress& address)
{
    char text[32];
    address.ToString(true, text, sizeof(text));
    return text;
}
} // namespace

ConnectionTester::ConnectionTester(LegacyNetworkSession& session, const RakNet::SystemAddress& address)
    : m_Session(session), m_Peer(RakNet::RakNetworkFactory::GetRakPeerInterface()), m_Address(address)
{
    ResolveServiceAddress(m_Address, kDefaultHost, nullptr, kTesterResolveFailure);
    m_Peer->AttachPlugin(&m_Detection);
}

ConnectionTester::~ConnectionTester()
{
    m_Peer->Shutdown(0, 0, RakNet::LOW_PRIORITY);
    // The plug-in is a member and outlives this body, but the peer does not: it must be detached
    // while both still exist. The shutdown before it passes 0, so destruction does not wait for a
    // goodbye to be sent.
    m_Peer->DetachPlugin(&m_Detection);
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

// Clearing the status also lifts the hold after an error, so a new address can be tested at once.
// The address is taken as given and not resolved here; Test refuses to contact it if it is unset.
void ConnectionTester::SetAddress(const RakNet::SystemAddress& address)
{
    m_Address = address;
    m_Status = kUndetermined;
    m_Kind = kNoTest;
    m_Peer->Shutdown(kTesterShutdownBlock, 0, RakNet::LOW_PRIORITY);
}

void ConnectionTester::Stop(int status)
{
    m_Status = status;
    m_Kind = kNoTest;
    m_Peer->Shutdown(kTesterShutdownBlock, 0, RakNet::LOW_PRIORITY);
}

// Starts a test, or answers without starting one: kError during the hold, kUndetermined while a
// test is running. The result itself comes later, from Update.
int ConnectionTester::Test(bool forceNATTest)
{
    const double now = m_Session.GetRealtime();
    // The hold counts from the start of the failed test, not from its failure: a test begun at 100
    // s that fails at 106 s blocks a new one until the clock has passed 160 s.
    if (m_Status == kError)
    {
        // An error holds for a while, so a game polling each frame does
        // not hammer the service.
        if (now - m_StartTime <= kTesterTimeLimit)
            return kError;
        m_StartTime = now;
        m_Status = kUndetermined;
    }
    else if (m_Kind != kNoTest)
        return kUndetermined;

    m_StartTime = now;
    if (!m_Peer->IsActive())
    {
        // Port 0 lets the system pick a free port, so this peer does not compete with the game
        // peer for its port; only the bind address is shared.
        RakNet::SocketDescriptor socket(0, m_Session.GetBindAddress().c_str());
        if (!m_Peer->Startup(2, 1, &socket, 1))
        {
            m_Session.NetworkError("Failed to initialize network connection before NAT test.");
            m_Status = kError;
            return kError;
        }
    }
    char host[32];
    m_Address.ToString(false, host, sizeof(host));
    // An unresolved address is never contacted.
    const bool addressSet =
        m_Address.binaryAddress != RakNet::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress && m_Address.binaryAddress != 0 && m_Address.port != 0;

    // With a public address the open question is whether the game port can be reached, so the NAT
    // type is asked for only when the caller forces it.
    if (HavePublicAddress() && !forceNATTest)
    {
        m_Session.NetworkInfo("Starting public address connection test.");
        // The tester has to reach a listening game peer, so without a server there is nothing to
        // probe. Stop also shuts down the peer that was started just above.
        if (!m_Session.IsServer())
        {
            Stop(kPublicIPNoServerStarted);
            return m_Status;
        }
        if (!addressSet || !m_Peer->Connect(host, m_Address.port, "", 0, 0, kTesterConnectAttempts, kTesterConnectInterval))
        {
            m_Session.NetworkError("Failed to connect the connection tester.");
            m_Status = kError;
            return kError;
        }
        m_Kind = kPublicAddressTest;
        m_Status = kUndetermined;
        return kUndetermined;
    }

    const bool connected = m_Peer->IsConnected(m_Address);
    if (!connected)
    {
        m_Session.NetworkInfo("Connecting to connection tester at %s", TesterAddressText(m_Address).c_str());
        if (!addressSet || !m_Peer->Connect(host, m_Address.port, "", 0, 0, kTesterConnectAttempts, kTesterConnectInterval))
        {
            m_Session.NetworkError("Failed to connect to connection tester during NAT test.");
            m_Status = kError;
            return kError;
        }
    }
    // The kind must be set before the acceptance is handled, since RequestTest chooses its request
    // by it and Update reads no packets while it is kNoTest.
    m_Kind = kNATTest;
    m_Status = kUndetermined;
    // A connection kept from a timed-out test brings no new acceptance.
    if (connected)
        RequestTest();
    return kUndetermined;
}

void ConnectionTester::RequestTest()
{
    if (m_Kind == kNATTest)
    {
        m_Session.NetworkInfo("Starting NAT connection test.");
        m_Detection.DetectNATType(m_Address);
    }
    else if (m_Kind == kPublicAddressTest)
    {
        RakNet::BitStream request;
        // This is the port of the game session, not of the tester's own peer, because the game
        // port is the one to be reached from outside.
        const int port = m_Session.GetLocalPort();
        WritePublicAddressTest(request, port);
        m_Peer->Send(&request, RakNet::HIGH_PRIORITY, RakNet::RELIABLE, 0, m_Address, false);
        m_Session.NetworkInfo("Connection Tester requesting test on external IP and port %d", port);
    }
}

// Ends the test from outside the packet loop. The opposite outcome, a blocked port, arrives in
// Update as kMsgPublicAddressTestAnswer.
void ConnectionTester::ReachedFromOutside() { Stop(kPublicIPIsConnectable); }

namespace
{
// Translates the class byte of the detection result, whose numbering differs from Status: class 1
// becomes 7 and class 4 becomes 6. A class above 4 becomes kError.
int StatusOfNatClass(uint8_t natClass)
{
    switch (natClass)
    {
    case 0: return ConnectionTester::kPublicIPIsConnectable;
    case 1: return ConnectionTester::kNATPunchthroughFullCone;
    case 2: return ConnectionTester::kNATPunchthroughAddressRestrictedCone;
    case 3: return ConnectionTester::kLimitedNATPunchthroughPortRestricted;
    case 4: return ConnectionTester::kLimitedNATPunchthroughSymmetric;
    default: return ConnectionTester::kError;
    }
}
} // namespace

int ConnectionTester::Update()
{
    // The peer is not shut down here, so a connection that was made survives, and the next NAT
    // test finds it with IsConnected and sends its request directly.
    if (m_Kind != kNoTest && m_Session.GetRealtime() - m_StartTime > kTesterTimeLimit)
    {
        m_Session.NetworkLog("Timeout during connection test");
        m_Kind = kNoTest;
        return kError;
    }
    if (!m_Peer->IsActive() || m_Kind == kNoTest)
        return m_Status;

    while (RakNet::Packet* packet = m_Peer->Receive())
    {
        const uint8_t id = packet->length > 0 ? packet->data[0] : 0;
        // A missing second byte reads as 0, which is also a valid NAT class. The complete flag
        // keeps a cut result from passing as class 0, a connectable address.
        const uint8_t second = packet->length > 1 ? packet->data[1] : 0;
        const bool complete = packet->length > 1;
        const std::string sender = TesterAddressText(packet->systemAddress);
        // The packet goes back before a stop shuts the peer down.
        m_Peer->DeallocatePacket(packet);

        // The cases only note how to end; the shutdown happens once, after the switch.
        int stopWith = kUndetermined;
        bool stop = false;
        switch (id)
        {
        case RakNet::kMsgConnectionRequestAccepted: RequestTest(); break;
        case RakNet::kMsgAlreadyConnected:
            m_Session.NetworkInfo("Already connected to connection tester, attempting to trigger new test.");
            RequestTest();
            break;
        case RakNet::kMsgConnectionAttemptFailed:
            m_Session.NetworkInfo("Failed to connect to connection tester at %s", sender.c_str());
            stop = true;
            stopWith = kError;
            break;
        case RakNet::kMsgNoFreeIncomingConnections:
            m_Session.NetworkError("The connection tester is not accepting new connections, test finished.");
            stop = true;
            stopWith = kError;
            break;
        case RakNet::kMsgDisconnectionNotification:
            m_Session.NetworkInfo("Disconnected from connection tester.");
            stop = true;
            stopWith = kError;
            break;
        case RakNet::kMsgConnectionLost:
            m_Session.NetworkError("Lost connection to connection tester.");
            stop = true;
            stopWith = kError;
            break;
        case RakNet::kMsgConnectionBanned:
            m_Session.NetworkInfo("The connection tester has banned this connection.");
            stop = true;
            stopWith = kError;
            break;
        case RakNet::kMsgNatTypeDetectionResult:
            if (complete)
            {
                stop = true;
                stopWith = StatusOfNatClass(second);
                if (stopWith == kError)
                    m_Session.NetworkError("Connection Tester returned invalid NAT type.");
                break;
            }
            // A result without its class is no result.
            m_Session.NetworkInfo("Received invalid message type %d from connection tester at %s", id, sender.c_str());
            break;
        case kMsgPublicAddressTestAnswer:
            stop = true;
            stopWith = kPublicIPPortBlocked;
            break;
        default: m_Session.NetworkInfo("Received invalid message type %d from connection tester at %s", id, sender.c_str()); break;
        }
        if (stop)
        {
            // Stop has shut the peer down and cleared the kind, so the loop ends here without
            // asking that peer for more packets.
            Stop(stopWith);
            break;
        }
    }
    return m_Status;
}
