#pragma once
// Small services of the legacy networking: DNS lookups, the machine's IPv4
// addresses and whether one is public, the local address that routes out,
// service endpoints resolved into kit addresses, the ICMP ping request and
// the broadcast of networking events to scripts.
// Threads: DNSLookup, GetLocalIP and the address calls block their caller
// and may run on any thread; PingRequest is shared between the main thread
// and the ping thread (its fields under its lock, its count atomic);
// SendNetworkMessageToAll runs on the main thread.
// Errors: console lines as the legacy networking prints them; answers of
// none, 0 or "0.0.0.0".
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <vector>

struct MessageIdentifier;

// The dotted address of a host's A record, following CNAMEs (at most 8
// steps); null when the lookup fails. The text lives until the next call
// on this thread.
const char* DNSLookup(const char* hostName);
// Tests send lookups to their own responder; null restores the system's.
void SetDNSServerForTests(const sockaddr_in* server);

// Resolves hostName into an unset kit address; one a script set stays.
bool ResolveServiceAddress(RakNet::SystemAddress& address, const char* hostName, const char* alternativeHostName, const char* errorText);

constexpr int kMaxIPAddresses = 10;
constexpr int kIPAddressTextSize = 16;
// The machine's IPv4 addresses as dotted texts padded with zeros, skipping
// 127.0.0.1; the number kept.
int GetIPAddresses(char (&addresses)[kMaxIPAddresses][kIPAddressTextSize]);
bool HavePublicAddress();
// Where GetIPAddresses reads the interface list (network byte order, in the
// system's order); false is a failed read. Null restores getifaddrs.
using InterfaceAddressSource = bool (*)(std::vector<uint32_t>& addresses, int& error);
void SetInterfaceAddressSourceForTests(InterfaceAddressSource source);

// The address a UDP socket connected to a public address would send from;
// "0.0.0.0" on any failure.
VelkaStr GetLocalIP();

// One ICMP echo to an IPv4 address; the time stays -1 until a reply came.
class PingRequest
{
public:
    explicit PingRequest(const char* address);
    PingRequest(const PingRequest&) = delete;
    PingRequest& operator=(const PingRequest&) = delete;

    int GetTime();
    bool GetIsDone();
    VelkaStr GetIP();
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the request when the last reference goes.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Sends the echo and waits up to 1000 ms; releases the caller's
    // reference at the end. The ping thread's body.
    static void Run(PingRequest* request);

private:
    ~PingRequest() = default;

    Mutex m_Lock;
    int m_Time = -1;
    bool m_IsDone = false;
    VelkaStr m_IP;
    std::atomic<int> m_RefCount{1};
};

// The ICMP socket the ping uses; tests put a fake in its place (null
// restores the system's).
struct IcmpSeam
{
    // A handle, or -1 when no ICMP socket can be had.
    int (*open)();
    // One echo with the data to the address (network order); the round
    // trip in ms, or -1 without a reply within the time-out.
    int (*echo)(int handle, uint32_t address, const uint8_t* data, size_t length, int timeoutMs);
    void (*close)(int handle);
};
void SetIcmpSeamForTests(const IcmpSeam* seam);

// The engine message with the integer as its argument, to every object.
void SendNetworkMessageToAll(const MessageIdentifier& message, int value);
