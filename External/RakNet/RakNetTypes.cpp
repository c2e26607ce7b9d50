// Addresses, identifiers and the clock of the peer kit. Real: every
// conversion; names resolve through the system's getaddrinfo (IPv4 only).
#include "External/RakNet/RakNetTypes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netdb.h>

namespace RakNet
{
const SystemAddress UNASSIGNED_SYSTEM_ADDRESS{};
const RakNetGUID UNASSIGNED_RAKNET_GUID{};

RakNetTime GetTime()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<RakNetTime>(ts.tv_sec) * 1000u + static_cast<RakNetTime>(ts.tv_nsec / 1000000);
}

bool SystemAddress::IsAssigned() const { return *this != UNASSIGNED_SYSTEM_ADDRESS; }

void SystemAddress::ToString(bool writePort, char* out, size_t size) const
{
    if (size == 0)
        return;
    if (!IsAssigned())
    {
        snprintf(out, size, "UNASSIGNED_SYSTEM_ADDRESS");
        return;
    }
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&binaryAddress);
    if (writePort)
        snprintf(out, size, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3], port);
    else
        snprintf(out, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

bool SystemAddress::FromDottedText(const char* text)
{
    if (text == nullptr)
        return false;
    char host[64];
    const char* colon = strchr(text, ':');
    size_t hostLength = colon != nullptr ? static_cast<size_t>(colon - text) : strlen(text);
    if (hostLength == 0 || hostLength >= sizeof(host))
        return false;
    memcpy(host, text, hostLength);
    host[hostLength] = 0;
    in_addr parsed;
    if (inet_pton(AF_INET, host, &parsed) != 1)
        return false;
    uint16_t newPort = port;
    if (colon != nullptr)
    {
        char* end = nullptr;
        unsigned long value = strtoul(colon + 1, &end, 10);
        if (end == colon + 1 || *end != 0 || value > 0xFFFF)
            return false;
        newPort = static_cast<uint16_t>(value);
    }
    binaryAddress = parsed.s_addr;
    port = newPort;
    return true;
}

bool SystemAddress::SetBinaryAddress(const char* text)
{
    if (FromDottedText(text))
        return true;
    if (text == nullptr || *text == 0 || strchr(text, ':') != nullptr)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &result) != 0 || result == nullptr)
        return false;
    binaryAddress = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return true;
}

void RakNetGUID::ToString(char* out, size_t size) const
{
    if (size > 0)
        snprintf(out, size, "%" PRIu64, g);
}

bool RakNetGUID::FromString(const char* text)
{
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long value = strtoull(text, &end, 10);
    if (*end != 0 || errno == ERANGE)
        return false;
    g = value;
    return true;
}
} // namespace RakNet
