#include "TestSupport/QornPeers/QornPeers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace qorn_test
{
namespace
{
std::atomic<qorn::QornTime> g_Now{0};
qorn::QornTime ReadClock() { return g_Now.load(std::memory_order_acquire); }
} // namespace

ManualClock::ManualClock(qorn::QornTime start)
{
    g_Now.store(start, std::memory_order_release);
    qorn::SetQornClockForTesting(&ReadClock);
}

ManualClock::~ManualClock() { qorn::SetQornClockForTesting(nullptr); }

void ManualClock::Advance(uint32_t ms) { g_Now.fetch_add(ms, std::memory_order_acq_rel); }

qorn::QornTime ManualClock::Now() { return ReadClock(); }

CraftingPeer::CraftingPeer()
{
    m_Handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_Handle >= 0 && bind(m_Handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
    {
        socklen_t length = sizeof(address);
        getsockname(m_Handle, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
    }
}

CraftingPeer::~CraftingPeer()
{
    if (m_Handle >= 0)
        close(m_Handle);
}

void CraftingPeer::SendTo(uint16_t port, const Bytes& datagram)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    sendto(m_Handle, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
}

void CraftingPeer::Drain()
{
    uint8_t buffer[65536];
    for (;;)
    {
        const ssize_t length = recv(m_Handle, buffer, sizeof(buffer), 0);
        if (length < 0)
            return;
        received.emplace_back(buffer, buffer + length);
    }
}

ImpairmentRelay::ImpairmentRelay(const Impairment& impairment) : m_Impairment(impairment), m_Random(impairment.seed)
{
    qorn::SetQornDatagramSinkForTesting(&ImpairmentRelay::Sink, this);
}

ImpairmentRelay::~ImpairmentRelay() { qorn::SetQornDatagramSinkForTesting(nullptr, nullptr); }

void ImpairmentRelay::Release()
{
    while (!m_HeldDatagrams.empty())
    {
        HeldDatagram& held = m_HeldDatagrams.front();
        held.socket->SendTo(held.bytes.data(), held.bytes.size(), reinterpret_cast<const sockaddr*>(&held.address), held.length);
        m_HeldDatagrams.pop_front();
    }
}

bool ImpairmentRelay::Sink(void* context, DatagramSocket& socket, const uint8_t* data, size_t size, const sockaddr* address,
                           socklen_t addressLength)
{
    ImpairmentRelay& relay = *static_cast<ImpairmentRelay*>(context);
    if (relay.recordOffered)
        relay.offered.push_back({ManualClock::Now(), Bytes(data, data + size)});
    std::uniform_int_distribution<uint32_t> percent(0, 99);
    if (percent(relay.m_Random) < relay.m_Impairment.dropPercent)
    {
        ++relay.m_Dropped;
        return true;
    }
    const bool duplicate = percent(relay.m_Random) < relay.m_Impairment.duplicatePercent;
    if (percent(relay.m_Random) < relay.m_Impairment.holdPercent)
    {
        HeldDatagram held{&socket, Bytes(data, data + size), {}, addressLength};
        std::memcpy(&held.address, address, std::min<size_t>(addressLength, sizeof(held.address)));
        relay.m_HeldDatagrams.push_back(std::move(held));
        ++relay.m_HeldCount;
        return true;
    }
    const bool sent = socket.SendTo(data, size, address, addressLength);
    if (duplicate)
    {
        ++relay.m_Duplicated;
        socket.SendTo(data, size, address, addressLength);
    }
    // What was held goes out behind this one: the order changes.
    relay.Release();
    return sent;
}

RelayServer::RelayServer()
{
    m_Handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_Handle >= 0 && bind(m_Handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
    {
        socklen_t length = sizeof(address);
        getsockname(m_Handle, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
    }
}

RelayServer::~RelayServer()
{
    if (m_Handle >= 0)
        close(m_Handle);
}

void RelayServer::Send(const sockaddr_in& to, const uint8_t* data, size_t size)
{
    sendto(m_Handle, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

void RelayServer::SendDisconnect(uint64_t networkId)
{
    uint8_t bytes[qorn::kRelayDisconnectSize];
    Send(m_Host, bytes, qorn::WriteRelayDisconnect(bytes, networkId));
}

void RelayServer::SendToHost(const Bytes& datagram) { Send(m_Host, datagram.data(), datagram.size()); }

void RelayServer::Pump()
{
    uint8_t buffer[65536];
    for (;;)
    {
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t length = recvfrom(m_Handle, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0)
            return;
        if (length < 4)
            continue;
        const Bytes datagram(buffer, buffer + length);
        const uint16_t first = static_cast<uint16_t>((buffer[0] << 8) | buffer[1]);
        if (first != 0)
        {
            const uint16_t to = static_cast<uint16_t>((buffer[2] << 8) | buffer[3]);
            forwarded.push_back({first, to, Bytes(buffer + 4, buffer + length)});
            auto target = m_Slots.find(to);
            if (target != m_Slots.end())
                Send(target->second, buffer + 4, static_cast<size_t>(length) - 4);
            continue;
        }
        const uint8_t type = buffer[2];
        if (type == qorn::kSystemRelayConnect && length == static_cast<ssize_t>(qorn::kRelayConnectSize))
        {
            const uint64_t network = qorn::ReadId64(buffer + 7);
            const uint16_t connection = static_cast<uint16_t>((buffer[25] << 8) | buffer[26]);
            qorn::RelayReply reply;
            reply.connectionId = connection;
            if (connection == 0)
            {
                registrations.push_back(datagram);
                m_Host = from;
                if (hostSlot == 0)
                    hostSlot = m_NextHostSlot++;
                m_Networks[network] = hostSlot;
                m_Slots[hostSlot] = from;
                reply.error = script.hostError;
                reply.slotA = hostSlot;
                reply.slotB = script.differingSlots ? static_cast<uint16_t>(hostSlot + 1) : hostSlot;
            }
            else
            {
                pathRequests.push_back(datagram);
                const uint16_t own = m_NextClientSlot++;
                m_Slots[own] = from;
                auto host = m_Networks.find(network);
                reply.error = host == m_Networks.end() ? uint8_t(1) : script.pathError;
                reply.slotA = host == m_Networks.end() ? 0 : host->second;
                reply.slotB = own;
            }
            uint8_t bytes[qorn::kRelayReplySize];
            if (!script.silent)
                Send(from, bytes, qorn::WriteRelayReply(bytes, reply));
        }
        else if (type == qorn::kSystemRelayKeepAlive)
            keepAlives.push_back(datagram);
        else if (type == qorn::kSystemRelayDisconnect)
            leaves.push_back(datagram);
    }
}

WebSocketClient::~WebSocketClient() { Close(); }

void WebSocketClient::Close()
{
    if (m_Handle >= 0)
        close(m_Handle);
    m_Handle = -1;
}

bool WebSocketClient::Fill(int timeoutMs)
{
    if (m_Handle < 0 || m_Closed)
        return false;
    pollfd entry{m_Handle, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) <= 0)
        return false;
    uint8_t buffer[65536];
    const ssize_t length = recv(m_Handle, buffer, sizeof(buffer), 0);
    if (length <= 0)
    {
        m_Closed = true;
        return false;
    }
    m_Input.insert(m_Input.end(), buffer, buffer + length);
    return true;
}

bool WebSocketClient::Connect(uint16_t port, const char* protocol, int timeoutMs)
{
    m_Handle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (m_Handle < 0 || connect(m_Handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return false;
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: " +
                                std::string(protocol) + "\r\n\r\n";
    SendRaw(Bytes(request.begin(), request.end()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const std::string text(m_Input.begin(), m_Input.end());
        const size_t end = text.find("\r\n\r\n");
        if (end != std::string::npos)
        {
            m_Input.erase(m_Input.begin(), m_Input.begin() + static_cast<long>(end + 4));
            const std::string head = text.substr(0, end);
            return head.rfind("HTTP/1.1 101", 0) == 0 && head.find(std::string("Sec-WebSocket-Protocol: ") + protocol) != std::string::npos;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !Fill(static_cast<int>(left)))
            return false;
    }
}

void WebSocketClient::SendRaw(const Bytes& bytes)
{
    size_t sent = 0;
    while (m_Handle >= 0 && sent < bytes.size())
    {
        const ssize_t n = send(m_Handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

void WebSocketClient::SendFrame(uint8_t opcode, const Bytes& payload, bool final)
{
    Bytes frame;
    frame.push_back(static_cast<uint8_t>((final ? 0x80 : 0) | (opcode & 0x0F)));
    const size_t n = payload.size();
    if (n < 126)
        frame.push_back(static_cast<uint8_t>(0x80 | n));
    else if (n <= 0xFFFF)
    {
        frame.push_back(0x80 | 126);
        frame.push_back(static_cast<uint8_t>(n >> 8));
        frame.push_back(static_cast<uint8_t>(n));
    }
    else
    {
        frame.push_back(0x80 | 127);
        for (int i = 7; i >= 0; --i)
            frame.push_back(static_cast<uint8_t>(uint64_t(n) >> (8 * i)));
    }
    const uint8_t mask[4] = {0x37, 0xFA, 0x21, 0x3D};
    frame.insert(frame.end(), mask, mask + 4);
    for (size_t i = 0; i < n; ++i)
        frame.push_back(payload[i] ^ mask[i % 4]);
    SendRaw(frame);
}

bool WebSocketClient::TakeFrame(Frame& out)
{
    if (m_Input.size() < 2)
        return false;
    const uint8_t* in = m_Input.data();
    size_t header = 2;
    uint64_t length = in[1] & 0x7F;
    if (length == 126)
    {
        header = 4;
        if (m_Input.size() < header)
            return false;
        length = (uint64_t(in[2]) << 8) | in[3];
    }
    else if (length == 127)
    {
        header = 10;
        if (m_Input.size() < header)
            return false;
        length = 0;
        for (int i = 0; i < 8; ++i)
            length = (length << 8) | in[2 + i];
    }
    if (m_Input.size() < header + length)
        return false;
    out.opcode = in[0] & 0x0F;
    out.final = (in[0] & 0x80) != 0;
    out.payload.assign(in + header, in + header + length);
    m_Input.erase(m_Input.begin(), m_Input.begin() + static_cast<long>(header + length));
    return true;
}

bool WebSocketClient::ReadFrame(Frame& out, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        Frame frame;
        while (TakeFrame(frame))
        {
            if (frame.opcode == 0x9)
            {
                pings.push_back(frame.payload);
                if (answerPings)
                    SendFrame(0xA, frame.payload);
                continue;
            }
            if (frame.opcode == 0x8)
            {
                if (frame.payload.size() >= 2)
                    closeCode = (frame.payload[0] << 8) | frame.payload[1];
                // Answered, so the server need not wait for the handshake to end.
                SendFrame(0x8, Bytes(frame.payload.begin(), frame.payload.begin() + std::min<size_t>(2, frame.payload.size())));
            }
            out = frame;
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !Fill(static_cast<int>(left)))
            return false;
    }
}

bool WebSocketClient::WaitClosed(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_Closed)
    {
        Frame frame;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        ReadFrame(frame, static_cast<int>(left));
    }
    return true;
}
} // namespace qorn_test
