// The UDP socket layer on IPv4 loopback; no outside network.
#include <gtest/gtest.h>

#include "Runtime/Network/Sockets.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A bound loopback socket on a port the system picks.
int BoundLoopback(uint16_t* port)
{
    int family = 0;
    const int handle = CreateBoundSocket("127.0.0.1", 0, &family);
    // An EXPECT, because the fatal ASSERT macros of gtest return without a value and do not
    // compile in a function that returns int.
    EXPECT_NE(handle, -1);
    EXPECT_EQ(family, kSocketFamilyIPv4);
    *port = static_cast<uint16_t>(GetSocketPort(handle));
    return handle;
}
} // namespace

TEST(Sockets, DatagramsTravelBetweenTwoLoopbackSockets)
{
    uint16_t portA = 0, portB = 0;
    DatagramSocket a(BoundLoopback(&portA));
    DatagramSocket b(BoundLoopback(&portB));
    ASSERT_TRUE(a.IsReady());
    ASSERT_TRUE(b.IsReady());
    ASSERT_NE(portA, 0);
    // The ports have to differ, since the sender is recognised by its port further down.
    ASSERT_NE(portA, portB);

    LogCapture log;
    char buffer[64];
    sockaddr_storage from{};
    // Goes in as the room available and comes back as the length of the sender's address, so it is
    // set again before each receive.
    socklen_t fromLength = sizeof(from);
    // Non-blocking: nothing waits, so 0 without a log.
    EXPECT_EQ(b.RecvFrom(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength), 0);

    const sockaddr_in toB = Loopback(portB);
    ASSERT_TRUE(a.SendTo("hello", 5, reinterpret_cast<const sockaddr*>(&toB), sizeof(toB)));
    int received = 0;
    // A result of 0 means nothing has arrived yet. The limit on attempts turns a lost datagram
    // into a failed test instead of a hang.
    for (int attempt = 0; attempt < 100000 && received == 0; ++attempt)
    {
        fromLength = sizeof(from);
        received = b.RecvFrom(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength);
    }
    ASSERT_EQ(received, 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(std::string(AddressToString(reinterpret_cast<const sockaddr*>(&from), fromLength).c_str()),
              "127.0.0.1:" + std::to_string(portA));
    char host[64];
    int port = 0;
    // The port is returned and also written through the last argument; the host text comes without
    // it.
    EXPECT_EQ(GetAddressHostAndPort(reinterpret_cast<const sockaddr*>(&from), fromLength, host, sizeof(host), &port), portA);
    EXPECT_EQ(port, portA);
    EXPECT_STREQ(host, "127.0.0.1");
    // Covers the whole exchange, including the polls that found nothing.
    EXPECT_TRUE(log.Messages().empty());
}

TEST(Sockets, ARefusedEarlierDatagramReceivesZeroSilently)
{
    // A port nobody listens on: bind one and close it again.
    uint16_t deadPort = 0;
    ::close(BoundLoopback(&deadPort));
    const int handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const sockaddr_in dead = Loopback(deadPort);
    // Connecting a UDP socket sends nothing. It ties the socket to one peer, and that is what lets
    // the system report the refusal on a later call.
    ASSERT_EQ(::connect(handle, reinterpret_cast<const sockaddr*>(&dead), sizeof(dead)), 0);
    DatagramSocket socket(handle);
    ASSERT_TRUE(socket.IsReady());
    ASSERT_EQ(::send(handle, "x", 1, 0), 1);

    LogCapture log;
    char buffer[8];
    // Loopback reports the refusal at once; keep reading until it has been seen.
    bool refused = false;
    for (int attempt = 0; attempt < 100000 && !refused; ++attempt)
    {
        // An empty queue and a refusal both return 0, so errno is the only way to tell them apart
        // and is read right after the call. The null pointers mean the sender is not wanted.
        EXPECT_EQ(socket.RecvFrom(buffer, sizeof(buffer), nullptr, nullptr), 0);
        refused = errno == ECONNREFUSED;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(Sockets, FailedSendsAndEmptyDatagramsAreLogged)
{
    uint16_t portA = 0, portB = 0;
    DatagramSocket a(BoundLoopback(&portA));
    DatagramSocket b(BoundLoopback(&portB));
    // Starts before the failing calls, so that the three messages expected below are counted from
    // zero.
    LogCapture log;

    // An IPv6 target on an IPv4 socket fails with a real error.
    sockaddr_in6 wrong{};
    wrong.sin6_family = AF_INET6;
    wrong.sin6_port = htons(portB);
    EXPECT_FALSE(a.SendTo("x", 1, reinterpret_cast<const sockaddr*>(&wrong), sizeof(wrong)));
    // A send of 0 bytes counts as a failure too.
    const sockaddr_in toB = Loopback(portB);
    EXPECT_FALSE(a.SendTo("", 0, reinterpret_cast<const sockaddr*>(&toB), sizeof(toB)));

    // An empty datagram arrives as a failed receive.
    ASSERT_EQ(::sendto(a.GetHandle(), "", 0, 0, reinterpret_cast<const sockaddr*>(&toB), sizeof(toB)), 0);
    char buffer[8];
    bool logged = false;
    for (int attempt = 0; attempt < 100000 && !logged; ++attempt)
    {
        EXPECT_EQ(b.RecvFrom(buffer, sizeof(buffer), nullptr, nullptr), 0);
        // The receive returns 0 whether or not the empty datagram has arrived. Its arrival shows
        // as the third log entry, after the two failed sends.
        logged = log.Messages().size() == 3;
    }

    const std::vector<std::string> messages = log.Messages(LogType_Error);
    ASSERT_EQ(messages.size(), 3u);
    // The IPv4 socket cannot take an IPv6 address, which the system reports with this error.
    const int sendError = EAFNOSUPPORT;
    EXPECT_EQ(messages[0], std::string("Socket: Cannot send, error: ") + std::strerror(sendError) + "(" + std::to_string(sendError) + ")");
    // A call that transferred 0 bytes did not set a system error, so the message carries code 0,
    // which the C library words as "Success". The empty receive below reads the same way.
    EXPECT_EQ(messages[1], "Socket: Cannot send, error: Success(0)");
    EXPECT_EQ(messages[2], "Socket: Cannot receive, error: Success(0)");
}

TEST(Sockets, AdoptingABadHandleIsNotReady)
{
    LogCapture log;
    ConsoleCapture console;
    // The number is not an open descriptor, so switching it to non-blocking mode fails. The object
    // is still constructed, and IsReady is how a caller finds out.
    DatagramSocket socket(12345678);
    EXPECT_FALSE(socket.IsReady());
    // The log entry reaches the console too; the console line comes after it.
    const std::string printed = console.Finish();
    const std::string line = "Error: cannot set socket in non block mode\n";
    // Guards the subtraction below: the sizes are unsigned, and a shorter text would wrap around
    // to a huge offset.
    ASSERT_GE(printed.size(), line.size());
    // Compares the end of the text only, because the log entry is printed ahead of this line.
    EXPECT_EQ(printed.substr(printed.size() - line.size()), line);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"failed to set blocking mode"});
}

TEST(Sockets, CheckSocketErrorLogsOnlyUnexpectedFailures)
{
    LogCapture log;
    // The function reads errno, so each call is prepared by setting it. Here the result 3 is a
    // success: the old EINVAL is ignored and errno is cleared to 0.
    errno = EINVAL;
    EXPECT_FALSE(CheckSocketError(3, "never"));
    EXPECT_EQ(errno, 0);
    errno = EAGAIN;
    // An error passed as the expected one is neither reported as a failure nor logged.
    EXPECT_FALSE(CheckSocketError(-1, "expected", EAGAIN));
    errno = EBADF;
    // Without a message the failure is still returned, but nothing goes to the log, so the list
    // below holds just the last call's entry.
    EXPECT_TRUE(CheckSocketError(-1, nullptr));
    errno = EBADF;
    EXPECT_TRUE(CheckSocketError(-1, "unable to create socket"));
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{std::string("Socket: unable to create socket, error: ") +
                                                                    std::strerror(EBADF) + "(" + std::to_string(EBADF) + ")"});
}

TEST(Sockets, AnOccupiedPortFailsTheBind)
{
    uint16_t port = 0;
    // Has to stay open until the second bind has been tried, or the port would be free again.
    const int first = BoundLoopback(&port);
    ConsoleCapture console;
    // A marker value: a failed call has to leave the caller's variable as it was.
    int family = -7;
    EXPECT_EQ(CreateBoundSocket("127.0.0.1", port, &family), -1);
    EXPECT_EQ(family, -7);
    EXPECT_EQ(console.Finish(),
              "Socket: bind failed, error: Only one usage of each socket address (protocol/network address/port) is normally "
              "permitted.");
    ::close(first);
}

TEST(Sockets, ABadHostFailsTheLookup)
{
    ConsoleCapture console;
    // Five numbers do not form an IPv4 address. The family pointer may be null when the caller
    // does not need it.
    EXPECT_EQ(CreateBoundSocket("300.1.2.3.4", 0, nullptr), -1);
    // Finding the prefix at position 0 means the text starts with it. The rest is the system's
    // wording and is not compared.
    EXPECT_EQ(console.Finish().rfind("getaddrinfo: ", 0), 0u);
}

TEST(Sockets, ResolveAddressIsNumericOnly)
{
    struct Case
    {
        const char* host;
        int family;
        int length;               // -1: refused
        const char* expectedText; // AddressToString of the result
        const char* console;
    };
    const Case cases[] = {
        {"127.0.0.1", kSocketFamilyIPv4, sizeof(sockaddr_in), "127.0.0.1:4000", ""},
        {"10.0.0.1", kSocketFamilyIPv6, sizeof(sockaddr_in6), "::ffff:10.0.0.1:4000", ""},
        {"::1", kSocketFamilyIPv6, sizeof(sockaddr_in6), "::1:4000", ""},
        {"localhost", kSocketFamilyIPv4, -1, nullptr, "getaddrinfo: "},
        {"localhost", kSocketFamilyIPv6, -1, nullptr, "getaddrinfo: "},
        {"::1", kSocketFamilyIPv4, -1, nullptr, "getaddrinfo: "},
        {"127.0.0.1", 5, -1, nullptr, "invalid address {127.0.0.1} or port {4000}\n"},
        {nullptr, kSocketFamilyIPv4, -1, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host != nullptr ? c.host : "(none)");
        sockaddr_storage out;
        // Filled with a nonzero pattern so that bytes the call did not clear would show. An IPv4
        // address uses the first 16 bytes, and the zero check covers those from 16 on.
        std::memset(&out, 0xAB, sizeof(out));
        ConsoleCapture console;
        const int length = ResolveAddress(c.host, 4000, &out, sizeof(out), c.family);
        const std::string printed = console.Finish();
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(printed.substr(0, std::strlen(c.console)), c.console);
        // A refused host gives -1, which leaves no address to convert.
        if (c.length > 0)
        {
            EXPECT_STREQ(AddressToString(reinterpret_cast<const sockaddr*>(&out), length).c_str(), c.expectedText);
            // The rest of the buffer was cleared.
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&out);
            for (size_t i = length; i < sizeof(out); ++i)
                ASSERT_EQ(bytes[i], 0) << i;
        }
    }
}

TEST(Sockets, UnconvertibleAddressesGiveTheFallbacks)
{
    sockaddr_storage bad{};
    // No address family has this number here, so the conversion fails: the text becomes "xxxx:xx",
    // and the port is -1 both as the result and in the variable that held 7.
    bad.ss_family = 255;
    ConsoleCapture console;
    EXPECT_STREQ(AddressToString(reinterpret_cast<const sockaddr*>(&bad), sizeof(bad)).c_str(), "xxxx:xx");
    char host[64];
    int port = 7;
    EXPECT_EQ(GetAddressHostAndPort(reinterpret_cast<const sockaddr*>(&bad), sizeof(bad), host, sizeof(host), &port), -1);
    EXPECT_EQ(port, -1);
    const std::string printed = console.Finish();
    EXPECT_EQ(printed.rfind("getnameinfo: ", 0), 0u);
    EXPECT_EQ(GetSocketPort(-1), -1);
}

TEST(Sockets, FamilyNumbersMapToTheNativeOnes)
{
    EXPECT_EQ(ToNativeSocketFamily(kSocketFamilyIPv6), AF_INET6);
    EXPECT_EQ(ToNativeSocketFamily(kSocketFamilyIPv4), AF_INET);
    EXPECT_EQ(FromNativeSocketFamily(AF_INET6), kSocketFamilyIPv6);
    EXPECT_EQ(FromNativeSocketFamily(AF_INET), kSocketFamilyIPv4);
    // The layer's family numbers are not the native ones. A native number passed in is refused
    // with -1 instead of being handed through.
    EXPECT_EQ(ToNativeSocketFamily(AF_INET6), -1);
}

TEST(Sockets, DualModeWildcardSocketServesIPv4)
{
    int family = 0;
    // A null host asks for the wildcard address, with a port chosen by the system.
    const int handle = CreateBoundSocket(nullptr, 0, &family);
    ASSERT_NE(handle, -1);
    EXPECT_TRUE(family == kSocketFamilyIPv4 || family == kSocketFamilyIPv6);
    // Either family is accepted, because a machine may have no IPv6. If it is IPv6, the IPv6-only
    // option has to be off for IPv4 peers to be served.
    if (family == kSocketFamilyIPv6)
    {
        // Starts at 1 so that the check for 0 below passes only if the system wrote the value.
        int only = 1;
        socklen_t length = sizeof(only);
        ASSERT_EQ(::getsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &only, &length), 0);
        EXPECT_EQ(only, 0);
    }
    DatagramSocket socket(handle);
    EXPECT_TRUE(socket.SetBroadcast());
}

TEST(Sockets, BroadcastAddressesComeFromUpBroadcastInterfaces)
{
    struct Interface
    {
        const char* address;
        const char* mask;
        unsigned flags;
    };
    const Interface table[] = {
        {"192.168.1.20", "255.255.255.0", IFF_UP | IFF_BROADCAST},
        {"127.0.0.1", "255.0.0.0", IFF_UP | IFF_LOOPBACK | IFF_BROADCAST},
        {"10.1.2.3", "255.0.0.0", IFF_UP | IFF_BROADCAST},
        {"172.16.5.5", "255.255.0.0", IFF_BROADCAST},              // down
        {"172.17.5.5", "255.255.0.0", IFF_UP},                     // no broadcast
        {"192.168.1.77", "255.255.255.0", IFF_UP | IFF_BROADCAST}, // same broadcast
    };
    constexpr size_t count = sizeof(table) / sizeof(table[0]);
    sockaddr_in addresses[count]{};
    sockaddr_in masks[count]{};
    ifaddrs entries[count]{};
    // Links the entries into the kind of list getifaddrs returns. They point into the two arrays,
    // which therefore have to live as long as the list is used.
    for (size_t i = 0; i < count; ++i)
    {
        addresses[i].sin_family = AF_INET;
        masks[i].sin_family = AF_INET;
        ASSERT_EQ(inet_pton(AF_INET, table[i].address, &addresses[i].sin_addr), 1);
        ASSERT_EQ(inet_pton(AF_INET, table[i].mask, &masks[i].sin_addr), 1);
        entries[i].ifa_addr = reinterpret_cast<sockaddr*>(&addresses[i]);
        entries[i].ifa_netmask = reinterpret_cast<sockaddr*>(&masks[i]);
        entries[i].ifa_flags = table[i].flags;
        entries[i].ifa_next = i + 1 < count ? &entries[i + 1] : nullptr;
    }
    uint32_t out[8]{};
    ASSERT_EQ(CollectBroadcastAddresses(entries, out, 8), 2);
    // Ascending by the stored (network order) value: 10.255.255.255 stores as
    // 0xFFFFFF0A, 192.168.1.255 as 0xFF01A8C0.
    char text[INET_ADDRSTRLEN];
    EXPECT_STREQ(inet_ntop(AF_INET, &out[0], text, sizeof(text)), "192.168.1.255");
    EXPECT_STREQ(inet_ntop(AF_INET, &out[1], text, sizeof(text)), "10.255.255.255");
    EXPECT_EQ(CollectBroadcastAddresses(&entries[1], out, 8), 2);
    EXPECT_EQ(CollectBroadcastAddresses(&entries[3], out, 1), 1);
    // Only the loopback interface: nothing.
    ifaddrs loopbackOnly = entries[1];
    // Changes the copy, so the list itself stays linked.
    loopbackOnly.ifa_next = nullptr;
    EXPECT_EQ(CollectBroadcastAddresses(&loopbackOnly, out, 8), 0);

    // The machine's own list never holds a loopback address.
    uint32_t machine[16];
    const int found = GetBroadcastAddresses(machine, 16);
    ASSERT_GE(found, 0);
    // Strictly ascending, so the list is sorted and holds no duplicates. A machine without a
    // broadcast interface gives 0 entries and passes.
    for (int i = 1; i < found; ++i)
        EXPECT_LT(machine[i - 1], machine[i]);
    // On a little-endian machine the low byte of a network-order value is the first number of the
    // address, so 127 there would mean loopback.
    for (int i = 0; i < found; ++i)
        EXPECT_NE(machine[i] & 0xFF, 127u);
}

TEST(Sockets, ErrorTextsAreKeptPerThread)
{
    const char* mine = GetSystemErrorText(ENOENT);
    const std::string expected = std::strerror(ENOENT);
    // Asks for a different error in another thread. With a shared buffer, the text behind the
    // first pointer would change, so it is read after the join.
    std::thread other([] { GetSystemErrorText(EACCES); });
    other.join();
    EXPECT_EQ(std::string(mine), expected);
}
