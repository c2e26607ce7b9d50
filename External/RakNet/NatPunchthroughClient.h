#pragma once
// Opens a path through NAT to a peer known by its identifier: the
// facilitator both are connected to tells each side the other's address,
// then both send probes on the game socket until one arrives. Results
// arrive as packets: 69 (target unknown to the facilitator, its identifier
// after the number), 71 (target lost), 73 (failed; a bool: this peer
// started it), 74 (succeeded; byte 2: this peer started it), from the
// target's address.
// Threads: the peer's owner thread (plug-in calls run inside Receive).
// Real: the exchange with the facilitator, the probes and their answers on
// the shared port. Not done: port prediction for symmetric NATs.
#include "External/RakNet/RakPeerInterface.h"

#include <vector>

namespace RakNet
{
class NatPunchthroughClient : public PluginInterface
{
public:
    static constexpr int kProbeAttempts = 40;
    static constexpr RakNetTime kProbeInterval = 50;

    bool OpenNAT(RakNetGUID destination, SystemAddress facilitator);

    void Update() override;
    PluginReceiveResult OnReceive(Packet* packet) override;
    void OnRawDatagram(const SystemAddress& sender, const uint8_t* data, size_t length) override;

private:
    struct Attempt
    {
        RakNetGUID target;
        SystemAddress address;
        bool started = false;
        int probesSent = 0;
        RakNetTime nextProbe = 0;
        bool done = false;
    };
    void SendProbe(Attempt& attempt, uint8_t kind);
    void Finish(Attempt& attempt, bool succeeded);

    std::vector<Attempt> m_Attempts;
};

// The facilitator's message to each side: [67][the other's identifier]
// [the other's address][bool: this side started it].
void WriteNatConnectAt(const RakNetGUID& other, const SystemAddress& address, bool started, BitStream& out);
bool ReadNatConnectAt(const uint8_t* data, size_t length, RakNetGUID& other, SystemAddress& address, bool& started);
} // namespace RakNet
