// Broadcast discovery on loopback: the broadcaster sends to 127.255.255.255
// through the address seam; a listener bound to every interface receives.
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornManager.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/QornPeers/QornPeers.h"

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace qorn
{
namespace discovery_tests
{
using qorn_test::Bytes;
using qorn_test::ManualClock;

// These three texts are compared for equality with the captured error log, so they repeat the
// manager's wording letter for letter, spelling included.
const char kTooLong[] = "Broadcast message is too long to be sent";
const char kRunning[] = "Broadcast discovery has been already running. Stop discovery first before repeat this call";
const char kNoMessage[] = "No diecovery message received";

// Both hosts ask for port 0 and get whatever port the system picks. A test therefore reads
// Port(listener) into listenPort before it calls Start.
class QornDiscovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalConfig global;
        global.ReactorModel = 2;
        TransportManager::Init(global);
        manager = TransportManager::Get();
        ASSERT_NE(manager, nullptr);
        const uint32_t loopbackBroadcast = htonl(0x7FFFFFFF);
        manager->SetBroadcastAddressesForTesting(&loopbackBroadcast, 1);
        config.AddChannel(QosReliable);
        HostTopology topology(config, 2);
        listener = manager->AddHost(&topology, 0, nullptr);
        sender = manager->AddHost(&topology, 0, "127.0.0.1");
        ASSERT_GE(listener, 0);
        ASSERT_GE(sender, 0);
        Step();
    }
    // Pairs with Init in SetUp, so the next test starts with a new manager. The fixture's pointer
    // is borrowed from Get and must not be used after this.
    void TearDown() override { TransportManager::Shutdown(); }

    uint16_t Port(int host) const { return static_cast<uint16_t>(manager->HostForTesting(host)->LocalPort()); }
    // Clock time moves here and nowhere else in the fixture, followed by one manager iteration.
    // Timeouts and intervals therefore depend on the number of steps, not on how fast the test
    // machine runs.
    void Step(uint32_t ms = 10)
    {
        ManualClock::Advance(ms);
        manager->RunIteration();
    }
    // Steps until the host (the listener by default) has an announcement;
    // its payload.
    bool Announcement(Bytes& payload) { return Announcement(payload, listener); }
    // Polls one event per step and skips those that are not broadcasts. The default 200 steps of
    // 10 ms cover 2000 ms of clock time; tests that expect silence pass 20 or 30 steps to stay
    // short. On false, payload is left as the caller had it.
    bool Announcement(Bytes& payload, int host, int steps = 200)
    {
        for (int i = 0; i < steps; ++i)
        {
            Step();
            uint8_t buffer[4096];
            uint32_t received = 0;
            uint16_t connection = 0;
            uint8_t channel = 0, error = 0;
            // The event reports the length of the announcement in received; the payload itself is
            // fetched with a second call below.
            const TransportEventType type = manager->ReceiveFromHost(host, connection, channel, buffer, sizeof(buffer), received, error);
            if (type != EventBroadcast)
                continue;
            EXPECT_EQ(connection, 0);
            // Sized to exactly the reported length, so the copy has no spare room and both counts
            // must agree. It also discards whatever the caller's vector held before.
            payload.assign(received, 0);
            uint32_t copied = 0;
            // This has to come before the next poll of the host, since a poll that finds nothing
            // lets the announcement go.
            manager->GetBroadcastConnectionMessage(host, payload.data(), static_cast<uint32_t>(payload.size()), copied, error);
            EXPECT_EQ(error, ErrOk);
            EXPECT_EQ(copied, received);
            return true;
        }
        return false;
    }
    // Broadcasts from the sender host to listenPort. The zero defaults for the credentials match a
    // listener on which none were set.
    bool Start(const Bytes& payload, int key = 0, int version = 0, int subversion = 0, int interval = 50)
    {
        uint8_t error = 0;
        const bool started = manager->StartBroadcastDiscovery(sender, listenPort, key, version, subversion, payload.data(),
                                                              static_cast<uint32_t>(payload.size()), interval, error);
        // The error is checked just for a successful start, because several tests call this helper
        // expecting a refusal.
        if (started)
        {
            EXPECT_EQ(error, ErrOk);
        }
        return started;
    }

    // A member rather than a local in SetUp, so the manual clock exists before Init runs and
    // outlives Shutdown in TearDown.
    ManualClock clock;
    TransportManager* manager = nullptr;
    ConnectionConfig config;
    int listener = -1, sender = -1;
    // Stays 0 until a test fills it in, and StartBroadcastDiscovery refuses port 0, so forgetting
    // the assignment shows up as a failed start.
    int listenPort = 0;
};

TEST_F(QornDiscovery, MatchingCredentialsDeliverTheSenderAndPayload)
{
    listenPort = Port(listener);
    uint8_t error = 0;
    // The listener filters by this triple, so it has to equal the three numbers passed to Start
    // below.
    manager->SetBroadcastCredentials(listener, 77, 3, 9, error);
    ASSERT_EQ(error, ErrOk);
    // The zero byte in the middle shows that the payload travels by length and is not cut off like
    // a C string.
    const Bytes payload{'g', 'a', 'm', 'e', 0, 1};
    ASSERT_TRUE(Start(payload, 77, 3, 9));
    EXPECT_TRUE(manager->IsBroadcastDiscoveryRunning());
    Bytes received;
    ASSERT_TRUE(Announcement(received));
    EXPECT_EQ(received, payload);
    int port = 0;
    const VelkaStr address = manager->GetBroadcastConnectionInfo(listener, port, error);
    EXPECT_EQ(error, ErrOk);
    // The port the datagram names: the broadcasting host's own socket.
    EXPECT_EQ(port, Port(sender));
    // The listener's dual-stack socket sees the sender as IPv4-mapped.
    EXPECT_STREQ(address.c_str(), "127.0.0.1");
}

// Announcements from plain UDP sockets of either family into listeners
// bound to every interface: IPv4 by default, dual-stack on "::" where IPv4
// senders arrive IPv4-mapped. The sender reads in its own family.
TEST_F(QornDiscovery, TheSenderReadsInItsOwnFamily)
{
    struct Case
    {
        const char* listenOn;
        int family;
        const char* text;
    };
    const Case cases[] = {{nullptr, AF_INET, "127.0.0.1"}, {"::", AF_INET, "127.0.0.1"}, {"::", AF_INET6, "::1"}};
    HostTopology topology(config, 2);
    // May come back negative where IPv6 is not available. It is not asserted here; the loop skips
    // the cases that need this host.
    const int dualStack = manager->AddHost(&topology, 0, "::");
    Step();
    uint8_t datagram[kBroadcastHeaderSize + 3];
    const uint8_t payload[] = {4, 5, 6};
    // The header names port 4321, while the socket that sends the datagram has a different port
    // chosen by the system. Reading 4321 back shows that the port comes from the datagram. No
    // address is written into it, so the address must come from the socket layer.
    const size_t length = WriteBroadcast(datagram, 4321, MakeBroadcastCredentials(0, 0, 0), payload, sizeof(payload));
    int checked = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.listenOn != nullptr ? c.listenOn : "any") + " <- " + c.text);
        // A machine without IPv6 has no dual-stack listener and no IPv6
        // sender can reach the default one.
        const int host = c.listenOn == nullptr ? listener : dualStack;
        if (host < 0)
            continue;
        // Asks the socket which family it was really bound to instead of relying on the text
        // passed to AddHost. An IPv4 socket cannot receive from ::1, so that case is skipped.
        sockaddr_storage bound{};
        socklen_t boundLength = sizeof(bound);
        ASSERT_EQ(getsockname(manager->HostForTesting(host)->SocketHandle(), reinterpret_cast<sockaddr*>(&bound), &boundLength), 0);
        if (c.family == AF_INET6 && bound.ss_family != AF_INET6)
            continue;
        const int handle = socket(c.family, SOCK_DGRAM, 0);
        ASSERT_GE(handle, 0);
        sockaddr_storage to{};
        socklen_t toLength = 0;
        if (c.family == AF_INET)
        {
            auto* in4 = reinterpret_cast<sockaddr_in*>(&to);
            in4->sin_family = AF_INET;
            in4->sin_port = htons(Port(host));
            in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            toLength = sizeof(sockaddr_in);
        }
        else
        {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&to);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(Port(host));
            in6->sin6_addr = in6addr_loopback;
            toLength = sizeof(sockaddr_in6);
        }
        const ssize_t sent = sendto(handle, datagram, length, 0, reinterpret_cast<sockaddr*>(&to), toLength);
        // Closed before the assertion, so a failed send does not leak the handle. A UDP datagram
        // already sent does not need its socket any more.
        close(handle);
        ASSERT_EQ(sent, static_cast<ssize_t>(length));
        Bytes received;
        ASSERT_TRUE(Announcement(received, host));
        EXPECT_EQ(received, Bytes(payload, payload + sizeof(payload)));
        int port = 0;
        uint8_t error = 0;
        const VelkaStr address = manager->GetBroadcastConnectionInfo(host, port, error);
        EXPECT_EQ(error, ErrOk);
        EXPECT_EQ(port, 4321);
        EXPECT_STREQ(address.c_str(), c.text);
        ++checked;
    }
    // Guards against a run in which the skips leave nothing tested. The first case needs just the
    // fixture's IPv4-reachable listener.
    EXPECT_GE(checked, 1);
}

TEST_F(QornDiscovery, CredentialsNeverSetMatchZeroCredentials)
{
    listenPort = Port(listener);
    ASSERT_TRUE(Start(Bytes{}));
    // Starts non-empty so that the final check proves the empty payload replaced the old contents.
    Bytes received{1};
    ASSERT_TRUE(Announcement(received));
    EXPECT_TRUE(received.empty());
}

TEST_F(QornDiscovery, AWrongKeyIsRefusedWithTheText)
{
    listenPort = Port(listener);
    uint8_t error = 0;
    manager->SetBroadcastCredentials(listener, 77, 3, 9, error);
    ConsoleCapture console;
    // Differs from the listener's credentials in the key alone, 78 against 77, so version and
    // subversion cannot be the cause of the refusal.
    ASSERT_TRUE(Start(Bytes{1, 2}, 78, 3, 9));
    Bytes received;
    EXPECT_FALSE(Announcement(received, listener, 30));
    // Searches for the text instead of comparing the whole output, because more than one refused
    // datagram can arrive within the 30 steps.
    EXPECT_NE(console.Finish().find("incoming broadcast packet has wrong credentials\n"), std::string::npos);
}

TEST_F(QornDiscovery, TheLongestPayloadArrivesWholeAndOneByteMoreIsRefused)
{
    listenPort = Port(listener);
    // Header and payload share one packet, so the header's size comes off the limit.
    const uint32_t longest = manager->GetMaxPacketSize() - kBroadcastHeaderSize;
    Bytes tooLong(longest + 1);
    {
        LogCapture log;
        EXPECT_FALSE(Start(tooLong));
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{kTooLong});
    }
    Bytes payload(longest);
    // Multiplying by 7 gives a sequence that repeats only after 256 bytes (index 37 gives 259,
    // stored as 3), so a shifted or missing piece would be noticed.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    // Accepted straight after the refusal above, which shows that a refused start does not leave
    // discovery marked as running.
    ASSERT_TRUE(Start(payload));
    Bytes received;
    ASSERT_TRUE(Announcement(received));
    EXPECT_EQ(received, payload);
}

TEST_F(QornDiscovery, StopTakesEffectAtTheNextIterationAndStartIsRefusedOnlyWhileRunning)
{
    {
        LogCapture log;
        EXPECT_EQ(manager->StopBroadcastDiscovery(), 0);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Broadcasting socket doesn't exist"});
    }
    EXPECT_FALSE(manager->IsBroadcastDiscoveryRunning());
    listenPort = Port(listener);
    ASSERT_TRUE(Start(Bytes{1}));
    {
        LogCapture log;
        EXPECT_FALSE(Start(Bytes{2}));
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{kRunning});
    }
    // The result tells the cases apart: 0 when nothing runs, 1 for the first request, 2 when a
    // request is already pending.
    EXPECT_EQ(manager->StopBroadcastDiscovery(), 1);
    EXPECT_TRUE(manager->IsBroadcastDiscoveryRunning()); // stop requested
    EXPECT_EQ(manager->StopBroadcastDiscovery(), 2);
    // The iteration carries out the stop. Until then IsBroadcastDiscoveryRunning still answers
    // true, as checked above.
    Step();
    EXPECT_FALSE(manager->IsBroadcastDiscoveryRunning());
    // Nothing goes out while stopped.
    Bytes received;
    EXPECT_FALSE(Announcement(received, listener, 20));

    // A stop requested but not yet seen does not block a new start.
    ASSERT_TRUE(Start(Bytes{3}));
    EXPECT_EQ(manager->StopBroadcastDiscovery(), 1);
    ASSERT_TRUE(Start(Bytes{4}));
    // No iteration ran between the two starts, so the first announcement to arrive must already
    // carry {4}; the payload {3} was replaced before it could be sent.
    ASSERT_TRUE(Announcement(received));
    EXPECT_EQ(received, Bytes{4});
}

TEST_F(QornDiscovery, ParameterChecksInOrder)
{
    const std::string checks =
        "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < 0xFFFFFFFF";
    struct Row
    {
        int host, port, key, version, subversion;
        uint8_t error;
        std::string text;
    };
    // Port, key and version are spoiled one at a time. The first row with host 9 has a bad port
    // and subversion as well, and expecting the parameter text there fixes the order of the
    // checks.
    const std::vector<Row> rows = {
        {sender, 0, 1, 1, 1, ErrBadOperation, checks},
        {sender, 0xFFFF, 1, 1, 1, ErrBadOperation, checks},
        {sender, 5000, -1, 1, 1, ErrBadOperation, checks},
        {sender, 5000, 1, -1, 1, ErrBadOperation, checks},
        {9, 0, 1, 1, -1, ErrBadOperation, checks}, // the parameters come before the host
        {9, 5000, 1, 1, 1, ErrBadHost, "host id out of bound id {9} max id should be greater 0 and less than {2}"},
        {kWebSocketHostId, 5000, 1, 1, 1, ErrBadOperation, ""},
    };
    const Bytes payload{1};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.port);
        LogCapture log;
        uint8_t error = 0;
        EXPECT_FALSE(
            manager->StartBroadcastDiscovery(row.host, row.port, row.key, row.version, row.subversion, payload.data(), 1, 10, error));
        EXPECT_EQ(error, row.error);
        const std::vector<std::string> messages = log.Messages(LogType_Error);
        // A row without a text expects that nothing is logged as an error, not merely that some
        // text is absent.
        EXPECT_EQ(messages, row.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.text});
    }
    EXPECT_FALSE(manager->IsBroadcastDiscoveryRunning());

    // Empties the address list. The call below has valid parameters and a valid host, so the
    // missing addresses are the one reason left to refuse it.
    manager->SetBroadcastAddressesForTesting(nullptr, 0);
    LogCapture log;
    uint8_t error = 0;
    EXPECT_FALSE(manager->StartBroadcastDiscovery(sender, 5000, 1, 1, 1, payload.data(), 1, 10, error));
    EXPECT_EQ(error, ErrBadOperation);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"By some reason host doesn't have broadcast addreses"});
}

TEST_F(QornDiscovery, GettersWithoutAnAnnouncementOrWithASmallBuffer)
{
    uint8_t error = 0;
    int port = 7;
    uint32_t received = 7;
    {
        LogCapture log;
        EXPECT_EQ(manager->GetBroadcastConnectionInfo(listener, port, error), VelkaStr());
        EXPECT_EQ(error, ErrBadOperation);
        // Reset so that the next check sees the code written by the second getter and not the one
        // left by the first.
        error = 0;
        uint8_t buffer[4];
        manager->GetBroadcastConnectionMessage(listener, buffer, sizeof(buffer), received, error);
        EXPECT_EQ(error, ErrBadOperation);
        // Both getters log the same text, hence two entries. The outer parentheses keep the macro
        // from splitting the braced list at its comma.
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{kNoMessage, kNoMessage}));
    }
    error = 0;
    manager->GetBroadcastConnectionInfo(kWebSocketHostId, port, error);
    EXPECT_EQ(error, ErrBadOperation);

    listenPort = Port(listener);
    ASSERT_TRUE(Start(Bytes(10, 0xAB)));
    Bytes payload;
    ASSERT_TRUE(Announcement(payload));
    uint8_t small[4];
    error = 0;
    // Ten bytes do not fit into four. The call fails but still reports the full length, so a
    // caller can come back with a larger buffer.
    manager->GetBroadcastConnectionMessage(listener, small, sizeof(small), received, error);
    EXPECT_EQ(error, ErrMessageTooLong);
    EXPECT_EQ(received, 10u);
    // A poll that finds nothing lets the announcement go.
    manager->StopBroadcastDiscovery();
    // Carries out the stop, so no further announcement is sent while the queue is emptied below.
    Step();
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint8_t buffer[64];
    // Announcements sent before the stop may still be waiting, so polling goes on until one call
    // returns EventNothing. That call is the one that releases the announcement.
    for (int i = 0; i < 100; ++i)
    {
        error = 0;
        if (manager->ReceiveFromHost(listener, connection, channel, buffer, sizeof(buffer), received, error) == EventNothing)
            break;
    }
    LogCapture log;
    manager->GetBroadcastConnectionInfo(listener, port, error);
    EXPECT_EQ(error, ErrBadOperation);
}
} // namespace discovery_tests
} // namespace qorn
