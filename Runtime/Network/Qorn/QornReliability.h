#pragma once
// The bookkeeping behind the transport's channels: the receive window of
// reliable ids, the send window and the acknowledgements applied to it, the
// resend timeout, 8-bit serial order for sequences and fragment ids, the
// reorder buffer of reliable sequenced channels and fragment reassembly.
// Threads: each object belongs to one thread (the windows and the reorder
// buffer to the network thread, reassembly to the main thread), except the
// latest-state slot, which both threads exchange.
// Errors: bad ids from outside are refused with the console warnings; every
// fragment field is checked before it indexes anything.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qorn
{
// a is newer than b: (a - b) mod 256 in 1 … 127.
bool SerialNewer8(uint8_t a, uint8_t b);

// min(2 × interval + 1.5 × AckDelay + 1.14 × SRTT, ResendTimeout), truncated.
uint32_t ResendTimeoutFor(uint32_t sendInterval, uint32_t ackDelay, uint32_t smoothedRtt, uint32_t resendTimeout);

// ceil(length / fragmentSize); the caller refuses more than 128.
uint32_t FragmentCountFor(uint32_t length, uint32_t fragmentSize);
// The next fragmented-message id: 1 … 255, skipping 0.
uint8_t NextFragmentId(uint8_t id);

enum class ReceiveVerdict
{
    New,
    Duplicate,          // silent
    NotAllAcknowledged, // "not all old messages was acknowledged"
    TooYoung,           // more than the window ahead
    TooOld,             // behind the window
};

class ReceiveWindow
{
public:
    // 64 bits for 64, else 32.
    explicit ReceiveWindow(uint32_t width) : m_Width(width == 64 ? 64 : 32), m_Mask(m_Width == 64 ? ~0ull : 0xFFFFFFFFull) {}

    // Judges reliable id r, updating base and mask for a new one; prints the
    // warnings of the refusals.
    ReceiveVerdict Accept(uint16_t r);
    uint16_t Base() const { return m_Base; }
    uint64_t Mask() const { return m_Mask; }

private:
    uint32_t m_Width;
    uint16_t m_Base = 0;
    uint64_t m_Mask;
};

// The reliable messages in flight, newest last; ids are consecutive.
class SendWindow
{
public:
    // 64 entries for 64, else 32.
    explicit SendWindow(uint32_t width) : m_Width(width == 64 ? 64 : 32), m_Newest(m_Width - 1) {}

    bool IsFull() const { return m_InFlight >= m_Width; }
    uint32_t InFlight() const { return m_InFlight; }
    // Takes the next id into the window; false when it is full.
    bool Push(uint16_t id);
    // Applies base b and mask m; returns the ids newly acknowledged (their
    // timers are cancelled by the caller) and retires acknowledged entries
    // from the oldest. A base more than 512 behind the newest id prints the
    // out-of-window warning naming connectionId and changes nothing.
    std::vector<uint16_t> ApplyAcknowledgements(uint16_t b, uint64_t m, uint16_t connectionId);
    // The same into acknowledged (cleared first), so a caller can keep its list.
    void ApplyAcknowledgements(uint16_t b, uint64_t m, uint16_t connectionId, std::vector<uint16_t>& acknowledged);
    // The oldest id in flight.
    std::optional<uint16_t> Oldest() const;

private:
    struct Entry
    {
        uint16_t id = 0;
        bool acknowledged = false;
    };
    uint32_t m_Width;
    uint32_t m_Newest;
    std::array<Entry, 64> m_Entries{}; // index of the newest entry
    uint32_t m_InFlight = 0;
    uint16_t m_NewestId = 0;
};

// The 64-entry reorder buffer of a reliable sequenced channel; T is the
// record it holds.
template<class T>
class ReorderBuffer
{
public:
    // Stores a record of sequence s when it lies within 64 of the expected
    // one and its entry is empty; false (dropped) otherwise.
    bool Put(uint8_t s, T record)
    {
        if (!m_Started)
        {
            m_Started = true;
            m_Expected = s;
        }
        const uint8_t distance = static_cast<uint8_t>(s - m_Expected);
        if (distance >= 64)
            return false;
        const uint32_t at = (m_Head + distance) % 64;
        if (m_Entries[at].has_value())
            return false;
        m_Entries[at] = std::move(record);
        return true;
    }
    // The next record in order, when present.
    std::optional<T> Take()
    {
        std::optional<T> record;
        if (!m_Entries[m_Head].has_value())
            return record;
        record.swap(m_Entries[m_Head]);
        m_Head = (m_Head + 1) % 64;
        ++m_Expected;
        return record;
    }

private:
    std::array<std::optional<T>, 64> m_Entries{};
    uint32_t m_Head = 0;
    uint8_t m_Expected = 0;
    bool m_Started = false;
};

// The newest record of a latest-state channel, handed between the threads by
// atomic exchange only. Records are owned by whoever holds them: Exchange and
// Take pass the one the slot held to the caller.
template<class T>
class LatestStateSlot
{
public:
    LatestStateSlot() = default;
    LatestStateSlot(const LatestStateSlot&) = delete;
    LatestStateSlot& operator=(const LatestStateSlot&) = delete;

    // Stores record; the older record for the caller to release, or null when
    // the slot was empty (then the caller queues one placeholder).
    T* Exchange(T* record) { return m_Record.exchange(record, std::memory_order_acq_rel); }
    // Empties the slot; its record, or null.
    T* Take() { return m_Record.exchange(nullptr, std::memory_order_acq_rel); }

private:
    std::atomic<T*> m_Record{nullptr};
};

enum class FragmentVerdict
{
    Stored,
    Complete, // the message is ready in TakeMessage
    Dropped,
};

// Reassembles fragmented messages by 8-bit serial id.
class FragmentReassembly
{
public:
    // A fragment whose index is not below its count, whose count is 0 or above
    // 128, whose count differs from the other fragments of its message, or
    // whose index is filled already is dropped; an older message's fragment
    // too. A newer message's fragment drops what was stored.
    FragmentVerdict Add(uint8_t id, uint8_t index, uint8_t count, const uint8_t* data, size_t size);
    // The bytes of the complete message in index order; resets for the next.
    std::vector<uint8_t> TakeMessage();
    uint32_t CompleteLength() const;

private:
    void Reset();

    uint8_t m_Id = 0; // 0: none
    uint8_t m_Count = 0;
    uint32_t m_Received = 0;
    std::array<std::optional<std::vector<uint8_t>>, 128> m_Fragments{};
};
} // namespace qorn
