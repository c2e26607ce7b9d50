// The NAT punch-through client. Real: the request to the facilitator, the
// probes on the game socket and their answers, the results as packets.
#include "External/RakNet/NatPunchthroughClient.h"

#include <algorithm>

namespace RakNet
{
namespace
{
// The first byte of a raw datagram, followed by the sender's identifier. OnRawDatagram ignores
// other values.
enum ProbeKind : uint8_t
{
    kProbe = 1,
    kProbeAnswer = 2,
};
} // namespace

void WriteNatConnectAt(const RakNetGUID& other, const SystemAddress& address, bool started, BitStream& out)
{
    out.Write<uint8_t>(kMsgNatConnectAtAddress);
    out.Write(other);
    out.Write(address);
    out.Write(started);
}

// The message is 8 + 64 + 48 + 1 = 121 bits, sent as 16 bytes with 7 bits of padding. Allowing
// fewer than 8 unread bits accepts that padding and refuses a 17th byte. On false the outputs may
// already be partly filled.
bool ReadNatConnectAt(const uint8_t* data, size_t length, RakNetGUID& other, SystemAddress& address, bool& started)
{
    BitStream in(data, length, false);
    uint8_t id = 0;
    return in.Read(id) && id == kMsgNatConnectAtAddress && in.Read(other) && in.Read(address) && in.Read(started) &&
           in.GetNumberOfUnreadBits() < 8;
}

// Only asks the facilitator; no attempt exists yet. OnReceive creates it when the facilitator
// names the address, and does the same on the side that did not ask.
bool NatPunchthroughClient::OpenNAT(RakNetGUID destination, SystemAddress facilitator)
{
    if (m_Peer == nullptr)
        return false;
    BitStream out;
    out.Write<uint8_t>(kMsgNatPunchthroughRequest);
    out.Write(destination);
    return m_Peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

void NatPunchthroughClient::SendProbe(Attempt& attempt, uint8_t kind)
{
    BitStream probe;
    probe.Write<uint8_t>(kind);
    // Asking for the unassigned address yields this peer's own identifier, which the other side
    // compares with its target.
    probe.Write(m_Peer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
    m_Peer->SendRawDatagram(attempt.address, probe.GetData(), probe.GetNumberOfBytesUsed());
}

// Only marks the attempt as done; Update removes it later, so callers may still be looping over
// the list.
void NatPunchthroughClient::Finish(Attempt& attempt, bool succeeded)
{
    attempt.done = true;
    BitStream out;
    if (succeeded)
    {
        out.Write<uint8_t>(kMsgNatPunchthroughSucceeded);
        out.Write<uint8_t>(attempt.started ? 1 : 0);
    }
    else
    {
        out.Write<uint8_t>(kMsgNatPunchthroughFailed);
        // A bool takes one bit at the top of its byte, so true reads as 0x80 here, whereas the
        // success packet holds a plain 1.
        out.Write(attempt.started);
    }
    m_Peer->PushPacket(out.GetData(), out.GetNumberOfBytesUsed(), attempt.address, attempt.target);
}

void NatPunchthroughClient::Update()
{
    if (m_Peer == nullptr)
        return;
    RakNetTime now = GetTime();
    for (Attempt& a : m_Attempts)
    {
        if (a.done || now < a.nextProbe)
            continue;
        // Tested one interval after the last probe, so that probe still has time to be answered.
        // With 40 probes 50 apart, an attempt fails about 2000 after its first probe, or later if
        // Update runs seldom.
        if (a.probesSent == kProbeAttempts)
        {
            Finish(a, false);
            continue;
        }
        SendProbe(a, kProbe);
        ++a.probesSent;
        a.nextProbe = now + kProbeInterval;
    }
    m_Attempts.erase(std::remove_if(m_Attempts.begin(), m_Attempts.end(), [](const Attempt& a) { return a.done; }), m_Attempts.end());
}

PluginReceiveResult NatPunchthroughClient::OnReceive(Packet* packet)
{
    if (packet->length == 0 || packet->data[0] != kMsgNatConnectAtAddress)
        return RR_CONTINUE_PROCESSING;
    Attempt a;
    if (ReadNatConnectAt(packet->data, packet->length, a.target, a.address, a.started) && a.address.IsAssigned())
    {
        // Due at once, so the next Update sends the first probe.
        a.nextProbe = GetTime();
        m_Attempts.push_back(a);
    }
    // The message is consumed even when it is malformed, so it does not reach the application.
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void NatPunchthroughClient::OnRawDatagram(const SystemAddress& sender, const uint8_t* data, size_t length)
{
    BitStream in(data, length, false);
    uint8_t kind = 0;
    RakNetGUID guid;
    if (!in.Read(kind) || !in.Read(guid) || (kind != kProbe && kind != kProbeAnswer))
        return;
    for (Attempt& a : m_Attempts)
    {
        // A probe counts only from the address and identifier the facilitator named.
        if (a.done || a.target != guid || a.address != sender)
            continue;
        // Only a probe is answered. Answering an answer as well would let the two sides keep
        // replying to each other.
        if (kind == kProbe)
            SendProbe(a, kProbeAnswer);
        // Either kind proves that the other side's datagrams arrive here, so the attempt succeeds
        // without further probes.
        Finish(a, true);
        return;
    }
}
} // namespace RakNet
