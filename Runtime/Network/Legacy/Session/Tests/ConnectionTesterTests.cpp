/*
 * Runs a real LegacyNetworkSession through its connection tests and checks the result number, the
 * tester's kind, whether its peer is up, and the log. The fixture fixes the interface list, bind
 * address and clock, so results don't depend on the machine's addresses or on elapsed time. A
 * typical test stores a tester address, calls TestConnection, then pumps frames until the last
 * result leaves -1, which means a test is running. Answers come from a fake tester, from a peer
 * that accepts but stays mute, or from packets pushed straight into the tester's queue.
 */
#include <gtest/gtest.h>

#include "Runtime/Network/Legacy/Session/ConnectionTester.h"
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "TestSupport/LegacyNetworkPeers/DnsResponder.h"
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ConnectionTesterTesting
{
// Lists loopback and a 192.168 address, so the host seems to have no public address. It is the
// fixture's default; tests of the public-address path swap in the other list.
bool PrivateInterfaces(std::vector<uint32_t>& addresses, int&)
{
    addresses = {inet_addr("127.0.0.1"), inet_addr("192.168.7.20")};
    return true;
}

bool PublicInterfaces(std::vector<uint32_t>& addresses, int&)
{
    addresses = {inet_addr("127.0.0.1"), inet_addr("203.0.113.9")};
    return true;
}

// The session reports through a listener, but these tests read results from the session itself, so
// every callback is empty.
class NullListener : public LegacyNetworkSession::Listener
{
public:
    void SendNetworkMessage(const MessageIdentifier&, int) override {}
    void HandleStateUpdate(RakNet::BitStream&, const RakNet::SystemAddress&) override {}
    void HandleRemoveRPCs(const RemoveRPCsMessage&, const RakNet::SystemAddress&) override {}
    void PlayerAccepted(const LegacyPlayerRecord&) override {}
    void PlayerIndexAllocated(int32_t, bool) override {}
    void Disconnected() override {}
    void StateTick() override {}
};

// A bound UDP port that never answers: a connect to it stays under way.
class SilentEndpoint
{
public:
    // The zeroed port lets the system pick a free one, and getsockname reads it back. The socket
    // is bound but never read: datagrams sent to it are swallowed instead of being refused, so a
    // connect neither succeeds nor fails quickly. The address stays in network byte order while
    // the port is converted to host order.
    SilentEndpoint()
    {
        m_Socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        bind(m_Socket, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t size = sizeof(a);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&a), &size);
        m_Address.binaryAddress = a.sin_addr.s_addr;
        m_Address.port = ntohs(a.sin_port);
    }
    ~SilentEndpoint() { close(m_Socket); }
    const RakNet::SystemAddress& Address() const { return m_Address; }

private:
    int m_Socket = -1;
    RakNet::SystemAddress m_Address;
};

// Must give address and port in the same form as the session's log lines, because the result is
// compared as part of a whole message.
std::string Text(const RakNet::SystemAddress& address)
{
    char text[32];
    address.ToString(true, text, sizeof(text));
    return text;
}

// Matches a complete message, not a part of one. The capture has to exist before the call that
// logs.
bool Logged(const LogCapture& log, const std::string& message)
{
    std::vector<std::string> all = log.Messages();
    return std::find(all.begin(), all.end(), message) != all.end();
}

class ConnectionTesterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetInterfaceAddressSourceForTests(&PrivateInterfaces);
        session.SetListener(&listener);
        session.SetBindAddress("127.0.0.1");
        session.SetDebugLevel(2);
        // The lambda reads the member at each call, so assigning to now moves the session's clock
        // at once, without waiting.
        session.SetRealtimeSource([this] { return now; });
    }
    void TearDown() override { SetInterfaceAddressSourceForTests(nullptr); }

    // Runs frames until the session's last tester result is no longer -1.
    bool RunUntilResult(TestNatTypeTester& tester)
    {
        // Both ends need pumping: the session handles its packets in NetworkUpdate and the fake
        // tester answers in Update. The check follows every frame because a time-out shows -2 for
        // a single frame before -1 returns.
        return WaitUntil([&] {
            session.NetworkUpdate();
            tester.Update();
            return session.GetLastTesterResult() != -1;
        });
    }

    double now = 1000.0;
    // Declared before the session, so it is destroyed after it; the session holds only a raw
    // pointer to it.
    NullListener listener;
    LegacyNetworkSession session;
};

TEST_F(ConnectionTesterTest, EveryAnswerOfTheTesterGivesItsStatus)
{
    struct Row
    {
        // The message identifier, followed by its payload.
        std::vector<uint8_t> bytes;
        int status;
        bool stillTesting;   // kind 1 and the peer still up
        std::string message; // "" for none; "%s" stands for the tester's address
    };
    // Here -1 means the test goes on, -2 is an error and positive numbers are findings. The class
    // byte after 108 is mapped, not passed on: 1 gives 7, 2 gives 8, 3 gives 5. A class out of
    // range, such as 5, ends the test, while 108 with no class byte is only logged as invalid and
    // the test keeps running.
    const std::vector<Row> rows = {
        {{14}, -1, true, "Starting NAT connection test."},
        {{16}, -1, true, "Already connected to connection tester, attempting to trigger new test."},
        {{15}, -2, false, "Failed to connect to connection tester at %s"},
        {{18}, -2, false, "The connection tester is not accepting new connections, test finished."},
        {{19}, -2, false, "Disconnected from connection tester."},
        {{20}, -2, false, "Lost connection to connection tester."},
        {{22}, -2, false, "The connection tester has banned this connection."},
        {{108, 0}, 2, false, ""},
        {{108, 1}, 7, false, ""},
        {{108, 2}, 8, false, ""},
        {{108, 3}, 5, false, ""},
        {{108, 4}, 6, false, ""},
        {{108, 5}, -2, false, "Connection Tester returned invalid NAT type."},
        {{108}, -1, true, "Received invalid message type 108 from connection tester at %s"},
        {{254}, 3, false, ""},
        {{99, 1, 2}, -1, true, "Received invalid message type 99 from connection tester at %s"},
    };
    SilentEndpoint silent;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.bytes[0]));
        // Setting the address restarts the tester. Without this, a row ending in -2 would hold the
        // next one at -2, since the clock never moves here and errors last sixty seconds even
        // against a forced test.
        session.SetConnectionTesterAddress(silent.Address());
        ASSERT_EQ(session.TestConnection(true, true), -1);
        ConnectionTester* tester = session.GetConnectionTester();
        ASSERT_NE(tester, nullptr);
        ASSERT_EQ(tester->GetKind(), ConnectionTester::kNATTest);

        LogCapture log;
        // Queues the packet as if the tester had sent it, so a single frame handles it. The silent
        // endpoint ensures that no real answer competes with it.
        tester->GetPeer().PushPacket(row.bytes.data(), row.bytes.size(), silent.Address(), RakNet::RakNetGUID());
        session.NetworkUpdate();
        EXPECT_EQ(session.GetLastTesterResult(), row.status);
        EXPECT_EQ(tester->GetStatus(), row.status);
        EXPECT_EQ(tester->GetKind(), row.stillTesting ? ConnectionTester::kNATTest : ConnectionTester::kNoTest);
        EXPECT_EQ(tester->GetPeer().IsActive(), row.stillTesting);
        if (!row.message.empty())
        {
            std::string expected = row.message;
            size_t at = expected.find("%s");
            if (at != std::string::npos)
                expected.replace(at, 2, Text(silent.Address()));
            EXPECT_TRUE(Logged(log, expected)) << expected;
        }
    }
}

TEST_F(ConnectionTesterTest, NatTestReportsTheTestersClassAndKeepsItUntilForced)
{
    TestNatTypeTester tester(3);
    session.SetConnectionTesterAddress(tester.Address());
    LogCapture log;
    EXPECT_EQ(session.TestConnection(true, false), -1);
    EXPECT_TRUE(Logged(log, "Connecting to connection tester at " + Text(tester.Address())));
    ASSERT_TRUE(RunUntilResult(tester));
    // Class 3 is reported as status 5.
    EXPECT_EQ(session.GetLastTesterResult(), 5);
    EXPECT_EQ(tester.DetectionRequests(), 1);
    EXPECT_FALSE(session.GetConnectionTester()->GetPeer().IsActive());

    // The cached result comes back without asking the tester again.
    tester.SetClass(1);
    // A fresh test would now give 7 for class 1, so 5 proves that the cached result was returned,
    // whichever kind of test is asked for.
    EXPECT_EQ(session.TestConnection(true, false), 5);
    EXPECT_EQ(session.TestConnection(false, false), 5);
    EXPECT_FALSE(session.GetConnectionTester()->GetPeer().IsActive());

    EXPECT_EQ(session.TestConnection(true, true), -1);
    ASSERT_TRUE(RunUntilResult(tester));
    EXPECT_EQ(session.GetLastTesterResult(), 7);
    // Two requests in total: the first test and the forced one. The cached calls sent none.
    EXPECT_EQ(tester.DetectionRequests(), 2);
}

TEST_F(ConnectionTesterTest, AnErrorHoldsForSixtySecondsEvenWhenForced)
{
    TestNatTypeTester tester(2);
    tester.SetRefuseConnections(true);
    session.SetConnectionTesterAddress(tester.Address());
    ASSERT_EQ(session.TestConnection(true, true), -1);
    ASSERT_TRUE(RunUntilResult(tester));
    ASSERT_EQ(session.GetLastTesterResult(), -2);
    // From here the tester would accept, so any further -2 comes from the lock and not from
    // another refusal.
    tester.SetRefuseConnections(false);

    ConnectionTester* state = session.GetConnectionTester();
    // The error was stored at 1000, and the bound is inclusive: 1060 is still locked, 1060.5 is
    // not.
    for (double later : {0.0, 30.0, 60.0})
    {
        now = 1000.0 + later;
        EXPECT_EQ(session.TestConnection(true, false), -2) << later;
        EXPECT_EQ(session.TestConnection(true, true), -2) << later;
        EXPECT_FALSE(state->GetPeer().IsActive()) << "no new test within the lock, " << later;
    }
    now = 1060.5;
    EXPECT_EQ(session.TestConnection(true, true), -1);
    EXPECT_TRUE(state->GetPeer().IsActive());
    ASSERT_TRUE(RunUntilResult(tester));
    EXPECT_EQ(session.GetLastTesterResult(), 8);
}

TEST_F(ConnectionTesterTest, TesterClosingTheConnectionEndsTheTestWithAnError)
{
    TestNatTypeTester tester(0);
    // Class 0 would otherwise give status 2; closing on the request means that no class is ever
    // reported.
    tester.SetDisconnectOnRequest(true);
    session.SetConnectionTesterAddress(tester.Address());
    LogCapture log;
    ASSERT_EQ(session.TestConnection(true, true), -1);
    ASSERT_TRUE(RunUntilResult(tester));
    EXPECT_EQ(session.GetLastTesterResult(), -2);
    EXPECT_TRUE(Logged(log, "Disconnected from connection tester."));
}

TEST_F(ConnectionTesterTest, TestRunningOverSixtySecondsTimesOut)
{
    SilentEndpoint silent;
    session.SetConnectionTesterAddress(silent.Address());
    ASSERT_EQ(session.TestConnection(true, true), -1);
    // The clock goes from 1000 to 1060, exactly the limit, and the test must still be running;
    // 1061 is past it.
    now += 60.0;
    session.NetworkUpdate();
    EXPECT_EQ(session.GetLastTesterResult(), -1) << "60 s exactly is not yet a time-out";

    LogCapture log;
    now += 1.0;
    session.NetworkUpdate();
    EXPECT_EQ(session.GetLastTesterResult(), -2);
    EXPECT_TRUE(Logged(log, "Timeout during connection test"));
    EXPECT_EQ(session.GetConnectionTester()->GetKind(), ConnectionTester::kNoTest);
    // The stored status stays undetermined, so the next frame shows it.
    session.NetworkUpdate();
    EXPECT_EQ(session.GetLastTesterResult(), -1);
}

TEST_F(ConnectionTesterTest, NewTestOverAConnectionKeptFromATimedOutOneAsksAtOnce)
{
    TestLegacyGamePeer mute; // accepts, never answers
    session.SetConnectionTesterAddress(mute.Address());
    ASSERT_EQ(session.TestConnection(true, true), -1);
    // Counts the detection requests that reached the mute peer, which shows whether a test really
    // asked.
    auto requests = [&] { return mute.CountOf(RakNet::kMsgNatTypeDetectionRequest); };
    ASSERT_TRUE(WaitUntil([&] {
        session.NetworkUpdate();
        mute.Update();
        return requests() == 1;
    }));
    now += 61.0;
    session.NetworkUpdate();
    ASSERT_EQ(session.GetLastTesterResult(), -2);
    // Unlike a finished test, a time-out leaves the peer up and connected.
    ASSERT_TRUE(session.GetConnectionTester()->GetPeer().IsConnected(mute.Address()));

    // Starts at once at 1061 because a time-out is not kept as an error status, so the
    // sixty-second lock does not apply. As the connection already exists, no new accept will
    // arrive to trigger the request; the session must send it itself.
    EXPECT_EQ(session.TestConnection(true, true), -1);
    EXPECT_TRUE(WaitUntil([&] {
        session.NetworkUpdate();
        mute.Update();
        return requests() == 2;
    }));
}

TEST_F(ConnectionTesterTest, PublicAddressWithoutServerAnswersAtOnceUnlessNatTestIsForced)
{
    SetInterfaceAddressSourceForTests(&PublicInterfaces);
    TestNatTypeTester tester(4);
    session.SetConnectionTesterAddress(tester.Address());
    LogCapture log;
    // This 4 is the status for a public address with no server running, found without contacting
    // the tester. It is unrelated to the fake tester's class 4, which gives 6 below.
    EXPECT_EQ(session.TestConnection(false, true), 4);
    EXPECT_TRUE(Logged(log, "Starting public address connection test."));
    EXPECT_FALSE(session.GetConnectionTester()->GetPeer().IsActive());
    EXPECT_EQ(session.GetConnectionTester()->GetKind(), ConnectionTester::kNoTest);

    EXPECT_EQ(session.TestConnection(true, true), -1);
    ASSERT_TRUE(RunUntilResult(tester));
    EXPECT_EQ(session.GetLastTesterResult(), 6);
}

TEST_F(ConnectionTesterTest, PublicAddressTestOnServerIsAnsweredByTheTestersConnectionOr254)
{
    SetInterfaceAddressSourceForTests(&PublicInterfaces);
    struct Row
    {
        int answer;
        int status;
    };
    for (Row row : {Row{TestNatTypeTester::kConnectBack, 2}, Row{TestNatTypeTester::kSend254, 3}})
    {
        SCOPED_TRACE(row.answer);
        TestNatTypeTester tester(0);
        tester.SetPublicAddressAnswer(row.answer);
        // A server has to be running, or the public address would be answered with 4 at once. Port
        // 0 takes a free port, so the checks below ask GetLocalPort for the real one.
        ASSERT_EQ(session.InitializeServer(4, 0), 0);
        session.SetConnectionTesterAddress(tester.Address());
        LogCapture log;
        ASSERT_EQ(session.TestConnection(false, true), -1);
        EXPECT_EQ(session.GetConnectionTester()->GetKind(), ConnectionTester::kPublicAddressTest);
        ASSERT_TRUE(RunUntilResult(tester));
        EXPECT_EQ(session.GetLastTesterResult(), row.status);
        EXPECT_EQ(session.GetConnectionTester()->GetStatus(), row.status);
        EXPECT_EQ(session.GetConnectionTester()->GetKind(), ConnectionTester::kNoTest);
        EXPECT_FALSE(session.GetConnectionTester()->GetPeer().IsActive());
        // Exactly one request, naming the port the game server listens on, since that is the port
        // whose reachability is tested.
        EXPECT_EQ(tester.RequestedPorts(), std::vector<int32_t>{session.GetLocalPort()});
        EXPECT_TRUE(Logged(log, "Connection Tester requesting test on external IP and port " + std::to_string(session.GetLocalPort())));
        EXPECT_TRUE(session.GetPlayers().empty()) << "the tester is no player";
        // Stops the server so that the next row can start its own.
        session.Disconnect(0, true);
    }
}

TEST_F(ConnectionTesterTest, UnsetTesterAddressIsNeverContacted)
{
    DnsResponder dns; // knows no names
    // Sends the lookup of the default host name to a local responder that knows no names, so
    // resolving fails without outside DNS. The checks before the reset are EXPECTs, which don't
    // return early, so the override is always removed.
    SetDNSServerForTests(&dns.Address());
    LogCapture log;
    EXPECT_EQ(session.TestConnection(true, false), -2);
    SetDNSServerForTests(nullptr);
    EXPECT_TRUE(Logged(log, "Cannot resolve connection tester address, you must be connected to the internet before performing this or set "
                            "the address to something accessible to you."));
    EXPECT_TRUE(Logged(log, "Failed to connect to connection tester during NAT test."));
    // A failed lookup leaves the address unset instead of storing a bad one, so a later test can
    // try to resolve it again.
    EXPECT_EQ(session.GetConnectionTester()->GetAddress().binaryAddress, 0xFFFFFFFFu);
}
} // namespace ConnectionTesterTesting
