#pragma once
// Test peers of the transport. CraftingPeer is a bare UDP socket on loopback
// that sends exact datagrams and records what arrives. ImpairmentRelay sits
// in the transport's datagram seam and drops, duplicates, reorders and holds
// datagrams by a seeded schedule. ManualClock is the transport clock a test
// advances itself. RelayServer answers relay registrations, path requests,
// keep-alives and leaving, and forwards prefixed datagrams between slots.
// WebSocketClient is a raw RFC 6455 client: handshake, masking, fragments,
// ping and pong, and deliberately malformed frames.
// Threads: a peer belongs to the test thread; the relay is called on the
// thread that sends (the test thread with ReactorModel 2).
#include "Runtime/Network/Qorn/QornHost.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <netinet/in.h>
#include <random>
#include <vector>

namespace qorn_test
{
using Bytes = std::vector<uint8_t>;

class ManualClock
{
public:
    // Installs the clock at start; the destructor puts the real one back.
    explicit ManualClock(qorn::QornTime start = 100000);
    ~ManualClock();
    static void Advance(uint32_t ms);
    static qorn::QornTime Now();
};

class CraftingPeer
{
public:
    CraftingPeer();
    ~CraftingPeer();
    CraftingPeer(const CraftingPeer&) = delete;
    CraftingPeer& operator=(const CraftingPeer&) = delete;

    uint16_t Port() const { return m_Port; }
    void SendTo(uint16_t port, const Bytes& datagram);
    // Reads every waiting datagram into Received.
    void Drain();
    std::vector<Bytes> received;

private:
    int m_Handle = -1;
    uint16_t m_Port = 0;
};

struct Impairment
{
    uint32_t seed = 1;
    uint32_t dropPercent = 0;
    uint32_t duplicatePercent = 0;
    uint32_t holdPercent = 0; // held until a later datagram passes: reordered
};

class ImpairmentRelay
{
public:
    explicit ImpairmentRelay(const Impairment& impairment);
    ~ImpairmentRelay();
    ImpairmentRelay(const ImpairmentRelay&) = delete;
    ImpairmentRelay& operator=(const ImpairmentRelay&) = delete;

    // Sends every held datagram.
    void Release();
    uint32_t Dropped() const { return m_Dropped; }
    uint32_t Duplicated() const { return m_Duplicated; }
    uint32_t Held() const { return m_HeldCount; }
    // Every datagram offered, before impairment, with the clock at the time.
    struct Record
    {
        qorn::QornTime time;
        Bytes bytes;
    };
    std::vector<Record> offered;
    bool recordOffered = false;

private:
    static bool Sink(void* context, DatagramSocket& socket, const uint8_t* data, size_t size, const sockaddr* address,
                     socklen_t addressLength);
    struct HeldDatagram
    {
        DatagramSocket* socket;
        Bytes bytes;
        sockaddr_storage address;
        socklen_t length;
    };
    Impairment m_Impairment;
    std::mt19937 m_Random;
    std::deque<HeldDatagram> m_HeldDatagrams;
    uint32_t m_Dropped = 0, m_Duplicated = 0, m_HeldCount = 0;
};

// A relay server on 127.0.0.1, pumped by the test: hosts register with
// connection id 0 and get slot 7 onwards; a client asking for a path to a
// network gets the host's slot as A and a slot of its own (from 40) as B.
// Datagrams starting with a nonzero slot pair lose their prefix and go to
// the address of the second slot.
class RelayServer
{
public:
    RelayServer();
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    uint16_t Port() const { return m_Port; }
    // Reads and answers every waiting datagram.
    void Pump();
    // Sends a relay disconnect naming networkId to the last registered host.
    void SendDisconnect(uint64_t networkId);
    // Sends raw bytes to the last registered host.
    void SendToHost(const Bytes& datagram);

    struct Script
    {
        uint8_t hostError = 0;       // error code of registration replies
        bool differingSlots = false; // registration replies with A != B
        uint8_t pathError = 0;       // error code of path replies
        bool silent = false;         // record requests, answer none
    } script;

    struct Forwarded
    {
        uint16_t from, to;
        Bytes bytes; // without the prefix
    };
    std::vector<Bytes> registrations, pathRequests, keepAlives, leaves;
    std::vector<Forwarded> forwarded;
    uint16_t hostSlot = 0;

private:
    void Send(const sockaddr_in& to, const uint8_t* data, size_t size);
    int m_Handle = -1;
    uint16_t m_Port = 0;
    uint16_t m_NextHostSlot = 7, m_NextClientSlot = 40;
    sockaddr_in m_Host{};
    std::map<uint64_t, uint16_t> m_Networks;
    std::map<uint16_t, sockaddr_in> m_Slots;
};

class WebSocketClient
{
public:
    WebSocketClient() = default;
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Connects to 127.0.0.1:port asking for protocol; true after a 101
    // answer that names it.
    bool Connect(uint16_t port, const char* protocol = "vaveduzer", int timeoutMs = 10000);
    // A masked frame.
    void SendFrame(uint8_t opcode, const Bytes& payload, bool final = true);
    void SendRaw(const Bytes& bytes);
    void Close();

    struct Frame
    {
        uint8_t opcode = 0;
        bool final = true;
        Bytes payload;
    };
    // The next frame other than a ping (pings are answered when answerPings
    // holds, and kept in pings); false when the deadline passes or the
    // server closed the connection.
    bool ReadFrame(Frame& out, int timeoutMs = 10000);
    // Reads until the server closes the connection; false at the deadline.
    bool WaitClosed(int timeoutMs = 10000);
    bool Closed() const { return m_Closed; }

    bool answerPings = true;
    std::vector<Bytes> pings;
    int closeCode = -1; // from a close frame, when one came

private:
    bool Fill(int timeoutMs);
    bool TakeFrame(Frame& out);
    int m_Handle = -1;
    bool m_Closed = false;
    Bytes m_Input;
};
} // namespace qorn_test
