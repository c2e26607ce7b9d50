// The network utilities: DNS against a responder of the test's own, the
// address list over a seam, the ping over a fake ICMP socket and, where
// one can be had, the system's on loopback.
#include <gtest/gtest.h>

#include "Runtime/Network/NetworkUtility.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LegacyNetworkPeers/DnsResponder.h"
#include "TestSupport/LogCapture.h"

#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Exercises name lookup, address listing, the public address check and the ping by swapping out
// the source each one asks. A scope object installs its replacement when built and passes nullptr
// when destroyed, so it has to outlive the calls that rely on it. The fakes share file-level
// variables with the tests, which set inputs before a call and read recorded values after it. The
// local address test and the loopback ping use the real system and accept success or failure, as
// long as result and console text agree.
struct DnsScope
{
    DnsResponder responder;
    DnsScope() { SetDNSServerForTests(&responder.Address()); }
    ~DnsScope() { SetDNSServerForTests(nullptr); }
};

// Maps a null answer to "(none)", because building a std::string from a null pointer is undefined
// and the table needs a comparable value.
std::string Lookup(const char* name)
{
    const char* answer = DNSLookup(name);
    return answer != nullptr ? answer : "(none)";
}
} // namespace

TEST(NetworkUtilityDns, FollowsCnamesAndReportsFailures)
{
    DnsScope dns;
    dns.responder.AddAddress("host.test", "10.20.30.40");
    // Two aliases have to be followed to reach the address: alias.test, middle.test, host.test.
    // The loop pair point at each other, so the lookup has to give up by itself.
    dns.responder.AddAlias("alias.test", "middle.test");
    dns.responder.AddAlias("middle.test", "host.test");
    dns.responder.AddAlias("loop-a.test", "loop-b.test");
    dns.responder.AddAlias("loop-b.test", "loop-a.test");

    struct Case
    {
        const char* name;
        const char* expected;
        const char* console;
    };
    // The dotted address has no record at the responder and still comes back unchanged. A missing
    // name and an alias loop both give no answer, but the number in the console line tells them
    // apart: 1 and 3.
    const Case cases[] = {
        {"host.test", "10.20.30.40", ""},
        {"alias.test", "10.20.30.40", ""},
        {"192.168.7.8", "192.168.7.8", ""},
        {"missing.test", "(none)", "DNSLookup: Error looking up missing.test (1)\n"},
        {"loop-a.test", "(none)", "DNSLookup: Error looking up loop-a.test (3)\n"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        EXPECT_EQ(Lookup(c.name), c.expected) << c.name;
        EXPECT_EQ(console.Finish(), c.console) << c.name;
    }
}

TEST(NetworkUtilityDns, ResolveServiceAddressKeepsASetAddress)
{
    DnsScope dns;
    dns.responder.AddAddress("facilitator.test", "10.1.1.1");

    RakNet::SystemAddress unset;
    unset.port = 50005;
    RakNet::SystemAddress resolved = unset;
    EXPECT_TRUE(ResolveServiceAddress(resolved, "facilitator.test", "other.test", "cannot resolve"));
    char text[32];
    resolved.ToString(true, text, sizeof(text));
    EXPECT_STREQ(text, "10.1.1.1:50005");

    RakNet::SystemAddress set;
    ASSERT_TRUE(set.FromDottedText("192.168.0.9:7"));
    RakNet::SystemAddress kept = set;
    // False is no failure here: the address is already set, so it stays as it is even though the
    // name could be resolved to 10.1.1.1.
    EXPECT_FALSE(ResolveServiceAddress(kept, "facilitator.test", "", "cannot resolve"));
    EXPECT_EQ(kept, set);

    // Neither DNS nor the kit can resolve it: the caller's text is logged.
    LogCapture log;
    ConsoleCapture console;
    RakNet::SystemAddress failed = unset;
    EXPECT_FALSE(ResolveServiceAddress(failed, "nowhere.test", "", "Cannot resolve facilitator address"));
    console.Finish();
    EXPECT_EQ(failed, unset);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Cannot resolve facilitator address"});
}

namespace
{
// FakeInterfaces reads both variables at the time of the call, so a test can change them while the
// scope is in place.
std::vector<uint32_t> g_Interfaces;
bool g_InterfacesFail = false;

// On failure the error number goes into error and the list is left untouched.
bool FakeInterfaces(std::vector<uint32_t>& out, int& error)
{
    if (g_InterfacesFail)
    {
        error = EACCES;
        return false;
    }
    out = g_Interfaces;
    return true;
}

// Expects valid dotted text, since the conversion result is not looked at. The value returned is
// in network byte order.
uint32_t Ip(const char* text)
{
    in_addr a;
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// Resets the failure flag as well as the list, so a test that ended with g_InterfacesFail set does
// not affect the next one.
struct InterfaceScope
{
    explicit InterfaceScope(std::vector<const char*> addresses)
    {
        g_Interfaces.clear();
        g_InterfacesFail = false;
        for (const char* a : addresses)
            g_Interfaces.push_back(Ip(a));
        SetInterfaceAddressSourceForTests(&FakeInterfaces);
    }
    ~InterfaceScope() { SetInterfaceAddressSourceForTests(nullptr); }
};
} // namespace

TEST(NetworkUtilityAddresses, ListSkipsLoopbackAndKeepsTen)
{
    std::vector<const char*> many = {"127.0.0.1", "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4",  "10.0.0.5", "127.0.0.1",
                                     "10.0.0.6",  "10.0.0.7", "10.0.0.8", "10.0.0.9", "10.0.0.10", "10.0.0.11"};
    InterfaceScope scope(many);
    char list[kMaxIPAddresses][kIPAddressTextSize];
    memset(list, 'z', sizeof(list));
    ASSERT_EQ(GetIPAddresses(list), 10);
    EXPECT_STREQ(list[0], "10.0.0.1");
    EXPECT_STREQ(list[9], "10.0.0.10");
    // Each entry is padded with zero bytes.
    EXPECT_EQ(std::string(list[0], kIPAddressTextSize), std::string("10.0.0.1") + std::string(8, '\0'));

    g_InterfacesFail = true;
    ConsoleCapture console;
    EXPECT_EQ(GetIPAddresses(list), 0);
    EXPECT_EQ(console.Finish(), "getifaddrs failed with error 13\nError: Permission denied\n");
    EXPECT_EQ(list[0][0], 0);
}

TEST(NetworkUtilityAddresses, PublicAddressUsesThePrivateRangesWithTheirStrictEnds)
{
    struct Case
    {
        std::vector<const char*> addresses;
        bool expected;
    };
    const Case cases[] = {
        {{}, false},
        {{"127.0.0.1", "192.168.1.5"}, false},
        {{"127.0.0.1", "192.168.1.5", "203.0.113.7"}, true},
        {{"203.0.113.7", "192.168.1.5", "127.0.0.1"}, true},
        {{"10.0.0.1"}, false},
        {{"10.255.255.254"}, false},
        {{"10.0.0.0"}, true},
        {{"10.255.255.255"}, true},
        {{"169.254.0.0"}, true},
        {{"169.254.0.1"}, false},
        {{"169.254.255.255"}, true},
        {{"172.16.0.0"}, true},
        {{"172.16.0.1"}, false},
        {{"172.31.255.254"}, false},
        {{"172.31.255.255"}, true},
        {{"192.168.0.0"}, true},
        {{"192.168.255.254"}, false},
        {{"192.168.255.255"}, true},
        {{"11.0.0.1"}, true},
    };
    for (const Case& c : cases)
    {
        InterfaceScope scope(c.addresses);
        EXPECT_EQ(HavePublicAddress(), c.expected) << (c.addresses.empty() ? "none" : c.addresses.back());
    }
}

TEST(NetworkUtilityAddresses, LocalIPIsADottedAddressOrReportsWhy)
{
    ConsoleCapture console;
    VelkaStr local = GetLocalIP();
    std::string text = console.Finish();
    in_addr parsed;
    ASSERT_EQ(inet_pton(AF_INET, local.c_str(), &parsed), 1) << local;
    if (local == "0.0.0.0")
        EXPECT_EQ(text.rfind("GetLocalIP: Error", 0), 0u) << "a failure says why: " << text;
    else
        EXPECT_EQ(text, "");
}

namespace
{
// The first two are what the fakes return; the others record what they were given. Handle 7 is the
// value FakeEcho and FakeClose insist on.
int g_OpenResult = 7;
int g_EchoResult = 12;
std::vector<uint8_t> g_EchoData;
uint32_t g_EchoAddress = 0;
int g_EchoTimeout = 0;
int g_Closed = 0;

int FakeOpen() { return g_OpenResult; }
// Copies the payload so that the test can compare it once the ping has returned. The result is the
// time of the echo, with a negative value for a failure.
int FakeEcho(int handle, uint32_t address, const uint8_t* data, size_t length, int timeoutMs)
{
    EXPECT_EQ(handle, 7);
    g_EchoAddress = address;
    g_EchoData.assign(data, data + length);
    g_EchoTimeout = timeoutMs;
    return g_EchoResult;
}
void FakeClose(int handle)
{
    EXPECT_EQ(handle, 7);
    ++g_Closed;
}
const IcmpSeam kFakeIcmp = {&FakeOpen, &FakeEcho, &FakeClose};

// Restores the results and the close count but not the recorded echo values, so a test that reads
// those has to make sure an echo took place.
struct IcmpScope
{
    IcmpScope()
    {
        g_OpenResult = 7;
        g_EchoResult = 12;
        g_Closed = 0;
        SetIcmpSeamForTests(&kFakeIcmp);
    }
    ~IcmpScope() { SetIcmpSeamForTests(nullptr); }
};
} // namespace

TEST(NetworkUtilityPing, OneEchoAndItsOutcomes)
{
    IcmpScope icmp;
    struct Case
    {
        int open;
        int echo;
        bool done;
        int time;
        const char* console;
        int closed;
    };
    // An echo time of 0 is a success, so being done cannot depend on a nonzero time. A failed echo
    // still closes the handle once, while a failed open leaves nothing to close.
    const Case cases[] = {
        {7, 12, true, 12, "", 1},
        {7, 0, true, 0, "", 1},
        {7, -1, false, -1, "Ping: Error performing ICMP transmission. Possibly because of a timeout\n", 1},
        {-1, 12, false, -1, "Ping: Error creating icmp handle\n", 0},
    };
    for (const Case& c : cases)
    {
        g_OpenResult = c.open;
        g_EchoResult = c.echo;
        g_Closed = 0;
        g_EchoData.clear();
        // The request starts with one reference, the test's own, which is the one still counted
        // after Run.
        PingRequest* request = new PingRequest("127.0.0.1");
        EXPECT_EQ(request->GetTime(), -1);
        EXPECT_FALSE(request->GetIsDone());
        request->Retain(); // the ping thread's reference
        ConsoleCapture console;
        PingRequest::Run(request);
        EXPECT_EQ(console.Finish(), c.console);
        EXPECT_EQ(request->GetRefCount(), 1) << "Run drops its reference";
        EXPECT_EQ(request->GetIsDone(), c.done);
        EXPECT_EQ(request->GetTime(), c.time);
        EXPECT_EQ(g_Closed, c.closed);
        // Without an open handle no echo is sent, and the address and timeout would still be those
        // of an earlier case.
        if (c.open >= 0)
        {
            EXPECT_EQ(g_EchoData, std::vector<uint8_t>(56, 'X'));
            EXPECT_EQ(g_EchoTimeout, 1000);
            EXPECT_EQ(g_EchoAddress, Ip("127.0.0.1"));
        }
        request->Release();
    }
}

// The managed side reads while the ping thread runs, and either side may
// drop the last reference (the sanitizer builds check the deletion).
TEST(NetworkUtilityThreads, PingRequestBetweenTwoThreads)
{
    IcmpScope icmp;
    for (int round = 0; round < 50; ++round)
    {
        PingRequest* request = new PingRequest("127.0.0.1");
        // Taken before the thread starts, because Run drops a reference and could otherwise delete
        // the request while this side still uses it.
        request->Retain();
        std::thread ping([request] { PingRequest::Run(request); });
        bool sawDone = false;
        while (!sawDone)
        {
            sawDone = request->GetIsDone();
            int time = request->GetTime();
            // A reader may see the time before the echo, -1, or the final 12, and nothing in
            // between.
            EXPECT_TRUE(time == -1 || time == 12);
            if (round % 2 == 1)
                break; // this side lets go first; the ping thread deletes it
        }
        // Odd rounds release while the ping may still be running, so the request must not be
        // touched afterwards. Even rounds join first, which makes 12 the final time and this
        // side's reference the last. Both join before the scope removes the fake that Run calls.
        if (round % 2 == 1)
        {
            request->Release();
            ping.join();
        }
        else
        {
            ping.join();
            EXPECT_EQ(request->GetTime(), 12);
            request->Release();
        }
    }
}

TEST(NetworkUtilityPing, LoopbackAnswersWhereAnIcmpSocketCanBeHad)
{
    PingRequest* request = new PingRequest("127.0.0.1");
    request->Retain();
    ConsoleCapture console;
    PingRequest::Run(request);
    std::string text = console.Finish();
    // The console text decides which outcome is checked, since a machine may refuse the socket.
    if (text == "Ping: Error creating icmp handle\n")
    {
        // Neither the ping group range nor root allows an ICMP socket here.
        EXPECT_FALSE(request->GetIsDone());
        EXPECT_EQ(request->GetTime(), -1);
    }
    else
    {
        EXPECT_EQ(text, "");
        EXPECT_TRUE(request->GetIsDone());
        // Loopback can answer in less than a millisecond, so 0 is a valid time.
        EXPECT_GE(request->GetTime(), 0);
    }
    request->Release();
}
