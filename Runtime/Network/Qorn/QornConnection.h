#pragma once
// The shared vocabulary of transport connections (error bytes, event types,
// slot states, the wrapping millisecond clock) and the network thread's
// per-connection arithmetic: the duplicate-packet window, round-trip
// smoothing, send-interval adaptation, the random source of session and
// fragment ids and the timer wheel's slots.
// Threads: the enums are shared; every object here belongs to the network
// thread.
// Errors: the timer wheel logs a timeout beyond its span and clamps it.
#include <cstdint>
#include <optional>

namespace qorn
{
enum TransportError : uint8_t
{
    ErrOk = 0,
    ErrBadHost = 1,
    ErrBadConnection = 2,
    ErrBadChannel = 3,
    ErrNoResources = 4,
    ErrBadMessage = 5,
    ErrTimeout = 6,
    ErrMessageTooLong = 7,
    ErrBadOperation = 8,
    ErrVersionMismatch = 9,
    ErrConfigMismatch = 10,
};

enum TransportEventType : uint8_t
{
    EventData = 0,
    EventConnect = 1,
    EventDisconnect = 2,
    EventNothing = 3,
    EventBroadcast = 4,
};

enum SlotState : uint32_t
{
    SlotReserved = 0,
    SlotFree = 1,
    DisconnectRequested = 2,
    DisconnectPending = 3,
    ConnectRequested = 4,
    ConnectPending = 8,
    Connected = 12,
    Accepting = 20,
};

// Milliseconds, wrapping at 32 bits: order by signed difference.
using QornTime = uint32_t;
inline bool IsAfter(QornTime a, QornTime b) { return static_cast<int32_t>(a - b) > 0; }

// The error a received disconnect reason hands to the disconnect event,
// printing its console line: 0 silent, 4, 9 and 10 their own, any other a
// malformed message (5).
TransportError DisconnectReasonError(uint8_t reason);
// The refusal reason of a connect request, 0 to accept: a checksum mismatch
// (10) takes precedence over a version mismatch (9).
uint8_t ConnectRequestRefusal(uint32_t version, uint32_t checksum, uint32_t slotChecksum);

// Duplicate filtering of packet ids (user packets and pings), with the loss
// counts the pings report.
class DuplicateWindow
{
public:
    // Starts at id with only its bit set.
    void Enable(uint16_t id);
    void Disable() { m_Enabled = false; }
    // True for a packet seen already; updates the window and the counts
    // otherwise.
    bool IsDuplicate(uint16_t id);

    uint16_t Last() const { return m_Last; }
    uint32_t Mask() const { return m_Mask; }
    uint32_t Lost() const { return m_Lost; }
    uint32_t Expected() const { return m_Expected; }
    void ResetCounts() { m_Lost = m_Expected = 0; }

private:
    bool m_Enabled = false;
    uint16_t m_Last = 0;
    uint32_t m_Mask = 0;
    uint32_t m_Lost = 0;
    uint32_t m_Expected = 0;
};

struct RoundTrip
{
    uint32_t smoothed = 0;
    std::optional<uint32_t> minimum;
    int32_t clockOffset = 0;
};

// A ping arrived at arrival echoing the own clock value echo after the peer
// held it holdTime ms; peerClock is the peer's clock in the ping.
void ApplyRoundTripSample(RoundTrip& rtt, QornTime arrival, QornTime echo, uint32_t holdTime, QornTime peerClock);

// The next send interval: × 1.125 (doubled when truncation would leave it
// unchanged) when either reported loss is above its threshold, else × 0.875
// not below minUpdateTimeout.
uint32_t AdaptSendInterval(uint32_t interval, uint8_t peerOverflowDrop, uint8_t peerNetworkDrop, uint8_t overflowThreshold,
                           uint8_t networkThreshold, uint32_t minUpdateTimeout);

// xorshift-128 seeded from one clock value.
class TransportRandom
{
public:
    explicit TransportRandom(uint32_t seed);
    uint32_t Next();
    // A draw with bit 0 set (session and fragment ids).
    uint32_t NextOdd() { return Next() | 1u; }

private:
    uint32_t m_X, m_Y, m_Z, m_W;
};

enum class TimerKind
{
    Ping,
    Connect,
    Resend,
};

// The slot arithmetic of the timer wheel: slot length L (the smallest
// MinUpdateTimeout) and N = largest MaxTimeout / L + 1 slots.
class TimerWheelSlots
{
public:
    TimerWheelSlots(uint32_t slotLength, uint32_t largestMaxTimeout, QornTime now);

    uint32_t SlotCount() const { return m_Count; }
    uint32_t Current() const { return m_Current; }
    // The slot a timer of timeout ms goes to; a timeout beyond the wheel logs
    // its kind's text and takes the last slot.
    uint32_t SlotFor(uint32_t timeout, TimerKind kind) const;
    // The next slot that is due at now, advancing past it; nullopt when none.
    std::optional<uint32_t> TakeDueSlot(QornTime now);

private:
    uint32_t m_Length;
    uint32_t m_Count;
    uint32_t m_Current = 0;
    QornTime m_Due;
};
} // namespace qorn
