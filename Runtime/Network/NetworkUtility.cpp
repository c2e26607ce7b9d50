// Network utilities over Linux's own services: the resolver library's
// res_nquery for DNS, getifaddrs for the address list, a connected UDP
// socket for the local address, an ICMP datagram socket (or, failing that,
// a raw one) for pings.
#include "Runtime/Network/NetworkUtility.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/MessageIdentifier.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <netdb.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <resolv.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Guards the two variables below, which a test may change while another thread is looking up a
// name.
std::mutex g_DNSServerLock;
bool g_HasDNSServer = false;
sockaddr_in g_DNSServer{};
// CNAMEs can point at each other; a chain longer than this is a loop.
constexpr int kMaxCNAMESteps = 8;

void PrintLookupError(const char* name, int status) { printf_console("DNSLookup: Error looking up %s (%d)\n", name, status); }
} // namespace

// Copies the address, so the caller's need not outlive the call. Null goes back to the servers in
// the system's configuration.
void SetDNSServerForTests(const sockaddr_in* server)
{
    std::lock_guard<std::mutex> lock(g_DNSServerLock);
    g_HasDNSServer = server != nullptr;
    if (server != nullptr)
        g_DNSServer = *server;
}

// Turns a host name, or an IPv4 literal without any query, into address text. The result lies in a
// buffer of the calling thread and is overwritten by that thread's next call. Null means failure.
const char* DNSLookup(const char* hostName)
{
    static thread_local char s_Result[INET_ADDRSTRLEN];
    if (hostName == nullptr || *hostName == 0)
        return nullptr;
    in_addr literal;
    if (inet_pton(AF_INET, hostName, &literal) == 1)
        return inet_ntop(AF_INET, &literal, s_Result, sizeof(s_Result));

    // A resolver state of its own instead of the library's shared one, so that lookups on
    // different threads don't disturb each other. It has to be zeroed before res_ninit fills it.
    struct __res_state state;
    memset(&state, 0, sizeof(state));
    if (res_ninit(&state) != 0)
    {
        PrintLookupError(hostName, -1);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(g_DNSServerLock);
        // The override replaces the whole server list, with few and short tries so that a test
        // fails quickly. The lock covers just this copy and not the queries, which can take
        // seconds.
        if (g_HasDNSServer)
        {
            state.nscount = 1;
            state.nsaddr_list[0] = g_DNSServer;
            state.retry = 2;
            state.retrans = 1;
        }
    }
    std::string name = hostName;
    const char* answer = nullptr;
    // Steps 0 to 8 make at most nine queries, so up to eight CNAMEs are followed; a ninth ends the
    // lookup as an error.
    for (int step = 0; step <= kMaxCNAMESteps; ++step)
    {
        unsigned char reply[NS_PACKETSZ * 4];
        // res_nquery asks for exactly this name, without trying the local search domains.
        int length = res_nquery(&state, name.c_str(), ns_c_in, ns_t_a, reply, sizeof(reply));
        if (length < 0)
        {
            PrintLookupError(name.c_str(), state.res_h_errno);
            break;
        }
        ns_msg message;
        ns_rr record;
        if (ns_initparse(reply, length, &message) < 0 || ns_msg_count(message, ns_s_an) == 0 ||
            ns_parserr(&message, ns_s_an, 0, &record) < 0)
        {
            PrintLookupError(name.c_str(), NO_DATA);
            break;
        }
        // Just the first answer record is looked at. If it is a CNAME, its target is asked for in
        // a new query, even if the same reply also holds the address.
        if (ns_rr_type(record) == ns_t_cname)
        {
            char target[NS_MAXDNAME];
            // Names in a reply may be shortened by pointers to other places in it, so the start
            // and end of the whole message are needed, not just this record.
            if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record), target, sizeof(target)) < 0)
            {
                PrintLookupError(name.c_str(), NO_RECOVERY);
                break;
            }
            if (step == kMaxCNAMESteps)
            {
                PrintLookupError(name.c_str(), NO_RECOVERY);
                break;
            }
            name = target;
            continue;
        }
        // inet_ntop reads four bytes for an IPv4 address, so a record of another length is turned
        // away first.
        if (ns_rr_type(record) != ns_t_a || ns_rr_rdlen(record) != 4)
        {
            PrintLookupError(name.c_str(), NO_DATA);
            break;
        }
        answer = inet_ntop(AF_INET, ns_rr_rdata(record), s_Result, sizeof(s_Result));
        break;
    }
    // Every way out of the loop comes through here, so the state's sockets are closed after a
    // failure too.
    res_nclose(&state);
    return answer;
}

// True means that this call set the address. False covers both a failed lookup, which is logged,
// and an address that was already set, which is not.
bool ResolveServiceAddress(RakNet::SystemAddress& address, const char* hostName, const char*, const char* errorText)
{
    // An address a script set stays as it is.
    if (address.binaryAddress != RakNet::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress)
        return false;
    if (const char* resolved = DNSLookup(hostName))
        return address.SetBinaryAddress(resolved);
    // The kit tries on a copy, so a failed attempt leaves the caller's address as it was.
    RakNet::SystemAddress byKit = address;
    if (hostName != nullptr && byKit.SetBinaryAddress(hostName))
    {
        address = byKit;
        return true;
    }
    DebugStringToFile(errorText != nullptr ? errorText : "", 0, __FILE__, __LINE__, kError);
    return false;
}

namespace
{
// Appends the IPv4 addresses in network byte order. On failure errno is saved at once, before
// another call can change it.
bool ReadInterfaceAddresses(std::vector<uint32_t>& addresses, int& error)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        error = errno;
        return false;
    }
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next)
    {
        // An interface without an address has a null ifa_addr, so that is checked before the
        // family is read.
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET)
            addresses.push_back(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
    return true;
}

std::atomic<InterfaceAddressSource> g_InterfaceSource{&ReadInterfaceAddresses};
} // namespace

void SetInterfaceAddressSourceForTests(InterfaceAddressSource source)
{
    g_InterfaceSource.store(source != nullptr ? source : &ReadInterfaceAddresses);
}

// Writes the addresses as text and returns how many there are; the entries behind them are zeroed,
// and addresses beyond kMaxIPAddresses are dropped.
int GetIPAddresses(char (&addresses)[kMaxIPAddresses][kIPAddressTextSize])
{
    memset(addresses, 0, sizeof(addresses));
    std::vector<uint32_t> list;
    int error = 0;
    if (!g_InterfaceSource.load()(list, error))
    {
        printf_console("getifaddrs failed with error %d\n", error);
        printf_console("Error: %s\n", strerror(error));
        return 0;
    }
    int kept = 0;
    for (uint32_t address : list)
    {
        if (kept == kMaxIPAddresses)
            break;
        in_addr a;
        a.s_addr = address;
        // The text goes into the next free slot first and is judged there. A loopback entry
        // followed by a LAN one fills slot 0, is wiped, and the LAN address then takes slot 0,
        // giving a count of 1.
        inet_ntop(AF_INET, &a, addresses[kept], kIPAddressTextSize);
        if (strcmp(addresses[kept], "127.0.0.1") != 0)
            ++kept;
        else
            memset(addresses[kept], 0, kIPAddressTextSize);
    }
    return kept;
}

bool HavePublicAddress()
{
    char addresses[kMaxIPAddresses][kIPAddressTextSize];
    int count = GetIPAddresses(addresses);
    for (int i = 0; i < count; ++i)
    {
        in_addr a;
        if (inet_pton(AF_INET, addresses[i], &a) != 1)
            continue;
        // In host order an address compares as a number: 0xC0A80105 lies between 0xC0A80000 and
        // 0xC0A8FFFF and is private, while 0xAC200001 lies above 0xAC1FFFFF and counts as public.
        uint32_t h = ntohl(a.s_addr);
        // The strict ends are the ones the engine has always used.
        bool isPrivate = (h >= 0x0A000001u && h <= 0x0AFFFFFEu) || (h > 0xA9FE0000u && h < 0xA9FEFFFFu) ||
                         (h > 0xAC100000u && h < 0xAC1FFFFFu) || (h > 0xC0A80000u && h < 0xC0A8FFFFu) || h == 0x7F000001u;
        if (!isPrivate)
            return true;
    }
    return false;
}

// Gives the source address the system would use for outgoing traffic, or the all-zero text when a
// step fails, so the caller gets readable text either way.
VelkaStr GetLocalIP()
{
    VelkaStr answer = "0.0.0.0";
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
    {
        printf_console("GetLocalIP: Error setting socket, %d", errno);
        return answer;
    }
    // A documentation address: a UDP connect only picks the route and sends nothing.
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(80);
    inet_pton(AF_INET, "192.0.2.1", &target.sin_addr);
    if (connect(s, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
        printf_console("GetLocalIP: Error during connect, %d\n", errno);
    else
    {
        // After the connect the socket is bound to the local address of the chosen route, and
        // getsockname reads it back.
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        char text[INET_ADDRSTRLEN];
        if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            printf_console("GetLocalIP: Error using getsockname, %d\n", errno);
        else if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)) != nullptr)
            answer = text;
    }
    close(s);
    return answer;
}

namespace
{
// The Internet checksum: the data is added up as 16-bit words, high byte first, and the sum is
// inverted. The words 0x0800, 0x0001 and 0x0001 add up to 0x0802 and give 0xF7FD. An odd last byte
// counts as the high half of a word.
uint16_t Checksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length & 1)
        sum += static_cast<uint32_t>(data[length - 1] << 8);
    // Carries are added back in at the low end, and adding one can carry again, hence the loop:
    // 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

int OpenSystemIcmp()
{
    // The datagram form needs the ping group range; the raw one needs root.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    return fd;
}

// Sends one echo request and returns the round trip in milliseconds, or -1 on a send error or when
// no matching reply comes in time.
int SystemEcho(int fd, uint32_t address, const uint8_t* data, size_t length, int timeoutMs)
{
    // What one IPv4 datagram carries behind its own and the echo's header.
    constexpr size_t kMaxEchoData = 65535 - 20 - 8;
    if (length > kMaxEchoData)
        return -1;
    // Shared by all pings and atomic, so echoes running at once take different numbers; after
    // 65535 it goes on with 0.
    static std::atomic<uint16_t> s_Sequence{0};
    int type = 0;
    socklen_t typeLength = sizeof(type);
    // Either kind of socket may have been opened, and replies differ: a raw one delivers the IP
    // header in front of the ICMP message.
    getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength);
    bool raw = type == SOCK_RAW;
    uint16_t identifier = static_cast<uint16_t>(getpid());
    uint16_t sequence = static_cast<uint16_t>(s_Sequence.fetch_add(1) + 1);
    std::vector<uint8_t> packet(8 + length);
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<uint8_t>(identifier >> 8);
    packet[5] = static_cast<uint8_t>(identifier);
    packet[6] = static_cast<uint8_t>(sequence >> 8);
    packet[7] = static_cast<uint8_t>(sequence);
    memcpy(packet.data() + 8, data, length);
    // Computed when everything else is filled in and while bytes 2 and 3 are still zero from the
    // vector, as the checksum must be taken over a zero field.
    uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    auto start = std::chrono::steady_clock::now();
    if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target)) < 0)
        return -1;
    // Each round waits just for what is left: a stray packet after 300 of 1000 ms leaves 700, so
    // other traffic cannot stretch the timeout. A failed poll comes back here too and ends with
    // the time.
    for (;;)
    {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= timeoutMs)
            return -1;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeoutMs - elapsed)) <= 0)
            continue;
        uint8_t reply[1500];
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        ssize_t got = recvfrom(fd, reply, sizeof(reply), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0 || from.sin_addr.s_addr != address)
            continue;
        const uint8_t* icmp = reply;
        size_t icmpLength = static_cast<size_t>(got);
        if (raw)
        {
            // The low four bits give the IP header's length in 32-bit words, so the usual 5 means
            // 20 bytes to skip.
            size_t header = static_cast<size_t>(reply[0] & 0x0F) * 4;
            if (header >= icmpLength)
                continue;
            icmp += header;
            icmpLength -= header;
        }
        // A raw socket on loopback also sees its own request; the kernel
        // rewrites a datagram socket's identifier and filters by it itself.
        if (icmpLength < 8 || icmp[0] != ICMP_ECHOREPLY || (icmp[6] << 8 | icmp[7]) != sequence)
            continue;
        if (raw && (icmp[4] << 8 | icmp[5]) != identifier)
            continue;
        // Can be 0 for a quick reply, so a caller has to test for negative values and not for
        // zero.
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
}

void CloseSystemIcmp(int fd) { close(fd); }

const IcmpSeam g_SystemIcmp = {&OpenSystemIcmp, &SystemEcho, &CloseSystemIcmp};
std::atomic<const IcmpSeam*> g_Icmp{&g_SystemIcmp};
} // namespace

void SetIcmpSeamForTests(const IcmpSeam* seam) { g_Icmp.store(seam != nullptr ? seam : &g_SystemIcmp); }

// A null address is kept as an empty one, which Run cannot parse, so that ping ends without a
// result.
PingRequest::PingRequest(const char* address) : m_IP(address != nullptr ? address : "") {}

int PingRequest::GetTime()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Time;
}

bool PingRequest::GetIsDone()
{
    Mutex::AutoLock lock(m_Lock);
    return m_IsDone;
}

VelkaStr PingRequest::GetIP()
{
    Mutex::AutoLock lock(m_Lock);
    return m_IP;
}

// Whoever takes the count from 1 to 0 deletes the object, so a caller must not touch it
// afterwards. The acquire-release order makes the other threads' writes visible before the delete.
void PingRequest::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Does one ping from start to end and gives up one reference on every path, so the caller must
// hold one for it.
void PingRequest::Run(PingRequest* request)
{
    VelkaStr ip;
    {
        // The address is copied under the lock and the echo runs without it; otherwise the getters
        // would block for up to the full second of the timeout.
        Mutex::AutoLock lock(request->m_Lock);
        request->m_Time = -1;
        request->m_IsDone = false;
        ip = request->m_IP;
    }
    // Loaded once, so that open, echo and close come from the same seam even if a test swaps it
    // meanwhile.
    const IcmpSeam* icmp = g_Icmp.load();
    in_addr address{};
    int handle = icmp->open();
    if (handle < 0)
        printf_console("Ping: Error creating icmp handle\n");
    else
    {
        uint8_t data[56];
        memset(data, 'X', sizeof(data));
        // Just a literal address works here, since no name is looked up; other text gives -1
        // without sending anything.
        int time = inet_pton(AF_INET, ip.c_str(), &address) == 1 ? icmp->echo(handle, address.s_addr, data, sizeof(data), 1000) : -1;
        if (time >= 0)
        {
            // Time and flag change under one lock, so whoever sees the ping done also gets its
            // time. After a failure it stays not done, with the time at -1.
            Mutex::AutoLock lock(request->m_Lock);
            request->m_Time = time;
            request->m_IsDone = true;
        }
        else
            printf_console("Ping: Error performing ICMP transmission. Possibly because of a timeout\n");
        icmp->close(handle);
    }
    // Comes last and outside the lock, because it may delete the request together with its mutex.
    request->Release();
}

void SendNetworkMessageToAll(const MessageIdentifier& message, int value)
{
    MessageData data;
    data.SetInt(value);
    SendMessageToEveryone(message, data);
}
