#pragma once
// Sockets: the thin UDP layer under the multiplayer transport. Dual-stack
// bound sockets, a non-blocking datagram socket with send-to and
// receive-from, numeric address resolution with the IPv4-mapped IPv6
// fallback, address texts, the local port and the machine's directed
// broadcast addresses.
// Families: callers speak 2 (IPv4) and 23 (IPv6), the numbers scripts use;
// this layer converts them to the native AF_INET/AF_INET6 at every system call
// and back. Socket addresses themselves are native.
// Threads: any thread; objects are not shared between threads. System error
// texts are kept per thread.
// Errors: return values, console lines and error log entries; nothing throws.
#include "Runtime/Core/Containers/VelkaStr.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

struct ifaddrs;

inline constexpr int kSocketFamilyIPv4 = 2;
inline constexpr int kSocketFamilyIPv6 = 23;

int ToNativeSocketFamily(int family);
int FromNativeSocketFamily(int nativeFamily);

// The system's text for an error number, in a buffer of the calling thread,
// valid until that thread's next call.
const char* GetSystemErrorText(int errorCode);

// False for a value of 0 or more (clearing the thread's last socket error) and
// for a failure whose error is expectedError; otherwise true, logging
// "Socket: <message>, error: <text>(<number>)" when a message is given.
bool CheckSocketError(long value, const char* message, int expectedError = 0);

struct SocketSendTarget
{
    int flags = 0;
    const sockaddr* address = nullptr;
    socklen_t addressLength = 0;
};

struct SocketReceiveSource
{
    int flags = 0;
    sockaddr* address = nullptr;
    socklen_t addressLength = 0;
};

class Socket
{
public:
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Bytes sent or a negative value; sendto with a target, send without.
    long Send(const void* bytes, size_t length, const SocketSendTarget* target);
    bool SetBroadcast();
    int GetHandle() const { return m_SocketHandle; }
    bool IsReady() const { return m_Ready; }

protected:
    Socket() = default;
    void Close();

    int m_SocketHandle = -1;
    int m_SendFlags = 0;
    int m_ReceiveFlags = 0;
    bool m_Ready = false;
};

class DatagramSocket : public Socket
{
public:
    // Adopts handle and switches it to non-blocking; ready when that worked.
    explicit DatagramSocket(int handle);
    // A new blocking IPv4 UDP socket, not ready.
    DatagramSocket();
    ~DatagramSocket() override;

    // True when more than 0 bytes went out; false silently when it would block.
    bool SendTo(const void* bytes, size_t length, const sockaddr* address, socklen_t addressLength);
    // Bytes of one datagram, or 0: silently when nothing waits or an earlier
    // datagram was refused, logged otherwise (an empty datagram included).
    int RecvFrom(void* buffer, size_t size, sockaddr* address, socklen_t* addressLength);

    int GetFamily() const { return m_Family; }
    void SetFamily(int family) { m_Family = family; }

private:
    SocketSendTarget m_SendTarget;
    SocketReceiveSource m_ReceiveSource;
    int m_Family = 0;
};

// A UDP socket bound to host (all interfaces when null) and port, IPv6 ones in
// dual mode; writes the family (2 or 23) and returns the handle, or -1.
int CreateBoundSocket(const char* host, uint16_t port, int* outFamily);
// Resolves a numeric host into out (size bytes, cleared first); the address
// length or -1.
int ResolveAddress(const char* host, uint16_t port, void* out, size_t size, int family);
// "host:port", numeric; "xxxx:xx" when the address cannot be converted.
VelkaStr AddressToString(const sockaddr* address, socklen_t length);
// The numeric host into hostBuffer and the port (-1 on failure), returned and
// written to *outPort.
int GetAddressHostAndPort(const sockaddr* address, socklen_t length, char* hostBuffer, size_t hostBufferSize, int* outPort);
// The local port of a socket in host order, or -1.
int GetSocketPort(int handle);
// The directed broadcast addresses (network order as stored) of the
// interfaces that are up, broadcast-capable and not loopback, without
// duplicates, ascending by the stored value; count written or -1.
int GetBroadcastAddresses(uint32_t* out, int maximum);
// The selection over an interface list, for GetBroadcastAddresses and tests.
int CollectBroadcastAddresses(const ifaddrs* interfaces, uint32_t* out, int maximum);
