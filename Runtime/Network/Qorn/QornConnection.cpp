/*
 * Works out the numbers the network thread keeps per connection from the values handed in, with no
 * socket, lock or pool of its own. Packet ids and clock values wrap, so distances are taken by
 * unsigned subtraction and cut back to their width before they are judged. QornHost.cpp feeds it
 * packet ids and ping times, and asks it which timer slot to serve next.
 */
#include "Runtime/Network/Qorn/QornConnection.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/Qorn/QornWire.h"

#include <cstdio>

namespace qorn
{
TransportError DisconnectReasonError(uint8_t reason)
{
    switch (reason)
    {
    case 0: return ErrOk;
    case ErrNoResources: printf_console("Log: Connected peer has not got free resources\n"); return ErrNoResources;
    case ErrVersionMismatch: printf_console("Log: Library version mismatch\n"); return ErrVersionMismatch;
    case ErrConfigMismatch: printf_console("Log: Channel configuration mismatch\n"); return ErrConfigMismatch;
    default: printf_console("Error: Hack attack in disconnect packet\n"); return ErrBadMessage;
    }
}

uint8_t ConnectRequestRefusal(uint32_t version, uint32_t checksum, uint32_t slotChecksum)
{
    if (checksum != slotChecksum)
        return ErrConfigMismatch;
    if (version != kProtocolVersion)
        return ErrVersionMismatch;
    return 0;
}

void DuplicateWindow::Enable(uint16_t id)
{
    m_Enabled = true;
    m_Last = id;
    m_Mask = 1;
}

bool DuplicateWindow::IsDuplicate(uint16_t id)
{
    if (!m_Enabled)
        return false;
    const uint16_t ahead = static_cast<uint16_t>(id - m_Last);
    // Bit n of the mask stands for id m_Last - n. With m_Last 10 and mask 1, id 13 gives ahead 3:
    // two ids count as lost, three as expected, and the mask becomes binary 1001.
    if (ahead >= 1 && ahead <= 32)
    {
        m_Lost += ahead - 1u;
        m_Expected += ahead;
        // Shifting a 32-bit value by 32 is undefined, so a distance of exactly 32 sets the mask
        // outright.
        m_Mask = ahead == 32 ? 1u : (m_Mask << ahead) | 1u;
        m_Last = id;
        return false;
    }
    if (ahead > 32 && ahead <= 32767)
    {
        // A jump past the window moves it to the new id, the ids between
        // counting as lost; left behind, every later packet would look old.
        m_Lost += ahead - 1u;
        m_Expected += ahead;
        m_Mask = 1;
        m_Last = id;
        return false;
    }
    const uint16_t behind = static_cast<uint16_t>(m_Last - id);
    if (behind < 32 && (m_Mask & (1u << behind)) != 0)
        return true;
    ++m_Expected;
    return false;
}

void ApplyRoundTripSample(RoundTrip& rtt, QornTime arrival, QornTime echo, uint32_t holdTime, QornTime peerClock)
{
    if (echo == 0)
        return;
    const uint32_t elapsed = arrival - echo;
    // Arrival 1000, echo 900 and a hold of 60 give elapsed 100 and sample 40. A hold time not
    // below elapsed is ignored, since subtracting it would wrap.
    const uint32_t sample = holdTime < elapsed ? elapsed - holdTime : elapsed;
    rtt.smoothed = static_cast<uint32_t>(0.875 * rtt.smoothed + 0.125 * sample);
    if (!rtt.minimum.has_value() || sample <= *rtt.minimum)
    {
        rtt.minimum = sample;
        rtt.clockOffset = static_cast<int32_t>(arrival - sample / 2 - peerClock);
    }
}

uint32_t AdaptSendInterval(uint32_t interval, uint8_t peerOverflowDrop, uint8_t peerNetworkDrop, uint8_t overflowThreshold,
                           uint8_t networkThreshold, uint32_t minUpdateTimeout)
{
    if (peerOverflowDrop > overflowThreshold || peerNetworkDrop > networkThreshold)
    {
        const uint32_t grown = static_cast<uint32_t>(interval * 1.125);
        // 7 × 1.125 is cut back to 7, so 7 doubles to 14; from 8, which becomes 9, the factor is
        // enough.
        return grown == interval ? interval * 2 : grown;
    }
    const uint32_t shrunk = static_cast<uint32_t>(interval * 0.875);
    return shrunk < minUpdateTimeout ? minUpdateTimeout : shrunk;
}

TransportRandom::TransportRandom(uint32_t seed)
    : m_X(seed), m_Y(1812433253u * seed + 1u), m_Z(88293849u * seed + 1812433254u), m_W(1790253981u * seed + 1900727103u)
{
}

uint32_t TransportRandom::Next()
{
    const uint32_t s = m_X ^ (m_X << 11);
    m_X = m_Y;
    m_Y = m_Z;
    m_Z = m_W;
    m_W = m_W ^ (m_W >> 19) ^ s ^ (s >> 8);
    return m_W;
}

TimerWheelSlots::TimerWheelSlots(uint32_t slotLength, uint32_t largestMaxTimeout, QornTime now)
    : m_Length(slotLength == 0 ? 1 : slotLength), m_Count(largestMaxTimeout / m_Length + 1), m_Due(now)
{
}

uint32_t TimerWheelSlots::SlotFor(uint32_t timeout, TimerKind kind) const
{
    uint32_t k = timeout / m_Length;
    if (k == 0)
        k = 1;
    // With slots of 10 ms and current slot 5, a timeout of 35 goes to slot 8.
    if (k < m_Count)
        return (m_Current + k) % m_Count;
    const char* format = kind == TimerKind::Ping      ? "Requested timeout for ping is to big: {%d}"
                         : kind == TimerKind::Connect ? "Requested timeout for connecting request is to big: {%d}"
                                                      : "Requested timeout for RTO timer is too big: {%d}";
    char text[96];
    std::snprintf(text, sizeof(text), format, static_cast<int>(timeout));
    ErrorString(text);
    return (m_Current + m_Count - 1) % m_Count;
}

std::optional<uint32_t> TimerWheelSlots::TakeDueSlot(QornTime now)
{
    // One slot per call, so the caller loops: due at 100 with 10 ms slots, a call at 121 finds
    // three slots before nullopt.
    if (!IsAfter(now, m_Due))
        return std::nullopt;
    const uint32_t slot = m_Current;
    m_Current = (m_Current + 1) % m_Count;
    m_Due += m_Length;
    return slot;
}
} // namespace qorn
