#include "Runtime/Network/Sockets.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <set>
#include <unistd.h>

int ToNativeSocketFamily(int family)
{
    if (family == kSocketFamilyIPv6)
        return AF_INET6;
    if (family == kSocketFamilyIPv4)
        return AF_INET;
    return family == 0 ? AF_UNSPEC : -1;
}

int FromNativeSocketFamily(int nativeFamily)
{
    if (nativeFamily == AF_INET6)
        return kSocketFamilyIPv6;
    if (nativeFamily == AF_INET)
        return kSocketFamilyIPv4;
    return nativeFamily == AF_UNSPEC ? 0 : -1;
}

const char* GetSystemErrorText(int errorCode)
{
    // One buffer per thread: the network thread and the main thread format
    // errors independently.
    thread_local char buffer[1024];
    const char* text = strerror_r(errorCode, buffer, sizeof(buffer));
    if (text != buffer)
    {
        std::strncpy(buffer, text, sizeof(buffer) - 1);
        buffer[sizeof(buffer) - 1] = '\0';
    }
    return buffer;
}

static void LogSocketError(const char* message, int errorCode)
{
    char text[1400];
    std::snprintf(text, sizeof(text), "Socket: %s, error: %s(%d)", message, GetSystemErrorText(errorCode), errorCode);
    ErrorString(text);
}

bool CheckSocketError(long value, const char* message, int expectedError)
{
    if (value >= 0)
    {
        errno = 0;
        return false;
    }
    const int error = errno;
    if (expectedError != 0 && error == expectedError)
        return false;
    if (message != nullptr)
        LogSocketError(message, error);
    return true;
}

Socket::~Socket() { Close(); }

void Socket::Close()
{
    if (m_SocketHandle != -1)
        ::close(m_SocketHandle);
    m_SocketHandle = -1;
}

long Socket::Send(const void* bytes, size_t length, const SocketSendTarget* target)
{
    long sent;
    if (target != nullptr)
        sent = ::sendto(m_SocketHandle, bytes, length, m_SendFlags | target->flags, target->address, target->addressLength);
    else
        sent = ::send(m_SocketHandle, bytes, length, m_SendFlags);
    if (sent >= 0)
        errno = 0;
    return sent;
}

bool Socket::SetBroadcast()
{
    int on = 1;
    return ::setsockopt(m_SocketHandle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
}

DatagramSocket::DatagramSocket(int handle)
{
    m_SocketHandle = handle;
    m_Ready = handle != -1;
    const int flags = handle != -1 ? ::fcntl(handle, F_GETFL, 0) : -1;
    if (flags == -1 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) == -1)
    {
        ErrorString("failed to set blocking mode");
        printf_console("Error: cannot set socket in non block mode\n");
        m_Ready = false;
    }
}

DatagramSocket::DatagramSocket()
{
    m_SocketHandle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    CheckSocketError(m_SocketHandle, "unable to create socket");
    m_Family = kSocketFamilyIPv4;
}

DatagramSocket::~DatagramSocket()
{
    m_Ready = false;
    Close();
}

bool DatagramSocket::SendTo(const void* bytes, size_t length, const sockaddr* address, socklen_t addressLength)
{
    m_SendTarget.address = address;
    m_SendTarget.addressLength = addressLength;
    const long sent = Send(bytes, length, &m_SendTarget);
    if (sent > 0)
        return true;
    const int error = sent < 0 ? errno : 0;
    if (sent < 0 && (error == EAGAIN || error == EWOULDBLOCK))
        return false;
    LogSocketError("Cannot send", error);
    return false;
}

int DatagramSocket::RecvFrom(void* buffer, size_t size, sockaddr* address, socklen_t* addressLength)
{
    m_ReceiveSource.address = address;
    m_ReceiveSource.addressLength = addressLength != nullptr ? *addressLength : 0;
    const long received = ::recvfrom(m_SocketHandle, buffer, size, m_ReceiveFlags | m_ReceiveSource.flags, address,
                                     addressLength != nullptr ? &m_ReceiveSource.addressLength : nullptr);
    if (addressLength != nullptr)
        *addressLength = m_ReceiveSource.addressLength;
    if (received > 0)
    {
        errno = 0;
        return static_cast<int>(received);
    }
    const int error = received < 0 ? errno : 0;
    if (received < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == ECONNREFUSED))
        return 0;
    LogSocketError("Cannot receive", error);
    return 0;
}

int CreateBoundSocket(const char* host, uint16_t port, int* outFamily)
{
    char service[8];
    std::snprintf(service, sizeof(service), "%hu", port);
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    const int resolved = ::getaddrinfo(host, service, &hints, &results);
    if (resolved != 0)
    {
        printf_console("getaddrinfo: %s\n", ::gai_strerror(resolved));
        return -1;
    }
    for (const addrinfo* entry = results; entry != nullptr; entry = entry->ai_next)
    {
        const int handle = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (handle == -1)
            continue;
        if (entry->ai_family == AF_INET6)
        {
            int off = 0;
            if (::setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0)
            {
                printf_console("Cannot switch socket in dual mode");
                ::close(handle);
                continue;
            }
        }
        // The first socket that got this far decides: a failed bind tries no
        // further entries, and the text is the same whatever the cause.
        if (::bind(handle, entry->ai_addr, entry->ai_addrlen) != 0)
        {
            printf_console("Socket: bind failed, error: Only one usage of each socket address (protocol/network address/port) is normally "
                           "permitted.");
            ::close(handle);
            ::freeaddrinfo(results);
            return -1;
        }
        if (outFamily != nullptr)
            *outFamily = FromNativeSocketFamily(entry->ai_family);
        ::freeaddrinfo(results);
        return handle;
    }
    printf_console("Error: cannot bind socket\n");
    ::freeaddrinfo(results);
    return -1;
}

static int ResolveNumeric(const char* host, const char* service, int nativeFamily, addrinfo** results)
{
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = nativeFamily;
    hints.ai_socktype = SOCK_DGRAM;
    return ::getaddrinfo(host, service, &hints, results);
}

static int CopyResolved(addrinfo* results, void* out, size_t size)
{
    std::memset(out, 0, size);
    const size_t length = results->ai_addrlen;
    int answer = -1;
    if (length <= size)
    {
        std::memcpy(out, results->ai_addr, length);
        answer = static_cast<int>(length);
    }
    ::freeaddrinfo(results);
    return answer;
}

int ResolveAddress(const char* host, uint16_t port, void* out, size_t size, int family)
{
    if (host == nullptr)
        return -1;
    char service[8];
    std::snprintf(service, sizeof(service), "%hu", port);
    addrinfo* results = nullptr;
    if (family == kSocketFamilyIPv4)
    {
        const int resolved = ResolveNumeric(host, service, AF_INET, &results);
        if (resolved != 0)
        {
            printf_console("getaddrinfo: %s\n", ::gai_strerror(resolved));
            return -1;
        }
        return CopyResolved(results, out, size);
    }
    if (family == kSocketFamilyIPv6)
    {
        if (ResolveNumeric(host, service, AF_INET6, &results) == 0)
            return CopyResolved(results, out, size);
        char mapped[65];
        std::snprintf(mapped, sizeof(mapped), "::FFFF:%s", host);
        const int resolved = ResolveNumeric(mapped, service, AF_INET6, &results);
        if (resolved != 0)
        {
            printf_console("getaddrinfo: %s\n", ::gai_strerror(resolved));
            return -1;
        }
        return CopyResolved(results, out, size);
    }
    printf_console("invalid address {%s} or port {%d}\n", host, static_cast<int>(port));
    return -1;
}

static bool NumericHostAndService(const sockaddr* address, socklen_t length, char* host, size_t hostSize, char* service, size_t serviceSize)
{
    const int converted = ::getnameinfo(address, length, host, static_cast<socklen_t>(hostSize), service,
                                        static_cast<socklen_t>(serviceSize), NI_NUMERICHOST | NI_NUMERICSERV);
    if (converted != 0)
    {
        printf_console("getnameinfo: %s\n", ::gai_strerror(converted));
        return false;
    }
    return true;
}

VelkaStr AddressToString(const sockaddr* address, socklen_t length)
{
    char host[1024];
    char service[20];
    if (!NumericHostAndService(address, length, host, sizeof(host), service, sizeof(service)))
        return VelkaStr("xxxx:xx");
    VelkaStr text(host);
    text += ':';
    text += service;
    return text;
}

int GetAddressHostAndPort(const sockaddr* address, socklen_t length, char* hostBuffer, size_t hostBufferSize, int* outPort)
{
    char service[20];
    int port = -1;
    if (NumericHostAndService(address, length, hostBuffer, hostBufferSize, service, sizeof(service)))
        port = std::atoi(service);
    if (outPort != nullptr)
        *outPort = port;
    return port;
}

int GetSocketPort(int handle)
{
    sockaddr_storage address{};
    static_assert(sizeof(address) == 128);
    socklen_t length = sizeof(address);
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

int CollectBroadcastAddresses(const ifaddrs* interfaces, uint32_t* out, int maximum)
{
    std::set<uint32_t> addresses;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_LOOPBACK) != 0 || (flags & IFF_BROADCAST) == 0)
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        addresses.insert(address | ~mask);
    }
    int count = 0;
    for (uint32_t address : addresses)
    {
        if (count >= maximum)
            break;
        out[count++] = address;
    }
    return count;
}

int GetBroadcastAddresses(uint32_t* out, int maximum)
{
    const int handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (CheckSocketError(handle, "unable to create socket"))
        return -1;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
    {
        ::close(handle);
        return -1;
    }
    const int count = CollectBroadcastAddresses(interfaces, out, maximum);
    ::freeifaddrs(interfaces);
    ::close(handle);
    return count;
}
