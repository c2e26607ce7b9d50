#pragma once
// Test peers of the transport. CraftingPeer is a bare UDP socket on loopback
// that sends exact datagrams and records what arrives. ImpairmentRelay sits
// in the transport's datagram seam and drops, duplicates, reorders and holds
// datagrams by a seeded schedule. ManualClock is the transport clock a test
// advances itself.
// Threads: a peer belongs to the test thread; the relay is called on the
// thread that sends (the test thread with ReactorModel 2).
#include "Runtime/Network/Qorn/QornHost.h"

#include <atomic>
#include <cstdint>
#include <deque>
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
} // namespace qorn_test
