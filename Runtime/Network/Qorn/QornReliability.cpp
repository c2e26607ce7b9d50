#include "Runtime/Network/Qorn/QornReliability.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/Qorn/QornWire.h"

#include <algorithm>

namespace qorn
{
bool SerialNewer8(uint8_t a, uint8_t b)
{
    const uint8_t distance = static_cast<uint8_t>(a - b);
    return distance >= 1 && distance <= 127;
}

uint32_t ResendTimeoutFor(uint32_t sendInterval, uint32_t ackDelay, uint32_t smoothedRtt, uint32_t resendTimeout)
{
    const double timeout = 2.0 * sendInterval + 1.5 * ackDelay + 1.14 * smoothedRtt;
    return timeout < resendTimeout ? static_cast<uint32_t>(timeout) : resendTimeout;
}

uint32_t FragmentCountFor(uint32_t length, uint32_t fragmentSize)
{
    return fragmentSize == 0 ? 0 : (length + fragmentSize - 1) / fragmentSize;
}

uint8_t NextFragmentId(uint8_t id)
{
    const uint8_t next = static_cast<uint8_t>(id + 1);
    return next == 0 ? 1 : next;
}

ReceiveVerdict ReceiveWindow::Accept(uint16_t r)
{
    const uint64_t widthMask = m_Width == 64 ? ~0ull : 0xFFFFFFFFull;
    const uint16_t behind = static_cast<uint16_t>(m_Base - r);
    if (behind >= 32767)
    {
        const uint32_t k = static_cast<uint16_t>(r - m_Base);
        if (k > m_Width)
        {
            printf_console("Warning: receive reliable message younger than window size last was {%d} incoming is {%d}\n", m_Base, r);
            return ReceiveVerdict::TooYoung;
        }
        // The k oldest bits leave the window: each must have been received.
        const uint64_t leaving = k == m_Width ? widthMask : widthMask & ~(widthMask >> k);
        if ((m_Mask & leaving) != leaving)
        {
            printf_console("Warning: not all old messages was acknowledged\n");
            return ReceiveVerdict::NotAllAcknowledged;
        }
        m_Mask = k == m_Width ? 0 : (m_Mask << k) & widthMask;
        m_Mask |= 1;
        m_Base = r;
        return ReceiveVerdict::New;
    }
    if (behind < m_Width)
    {
        const uint64_t bit = 1ull << behind;
        if (m_Mask & bit)
            return ReceiveVerdict::Duplicate;
        m_Mask |= bit;
        return ReceiveVerdict::New;
    }
    printf_console("Warning: receive reliable message older then window size\n");
    return ReceiveVerdict::TooOld;
}

bool SendWindow::Push(uint16_t id)
{
    if (IsFull())
        return false;
    m_Newest = (m_Newest + 1) % m_Width;
    m_Entries[m_Newest] = {id, false};
    ++m_InFlight;
    m_NewestId = id;
    return true;
}

std::optional<uint16_t> SendWindow::Oldest() const
{
    if (m_InFlight == 0)
        return std::nullopt;
    return m_Entries[(m_Newest + m_Width - (m_InFlight - 1)) % m_Width].id;
}

std::vector<uint16_t> SendWindow::ApplyAcknowledgements(uint16_t b, uint64_t m, uint16_t connectionId)
{
    std::vector<uint16_t> acknowledged;
    ApplyAcknowledgements(b, m, connectionId, acknowledged);
    return acknowledged;
}

void SendWindow::ApplyAcknowledgements(uint16_t b, uint64_t m, uint16_t connectionId, std::vector<uint16_t>& acknowledged)
{
    acknowledged.clear();
    const uint16_t d = static_cast<uint16_t>(m_NewestId - b);
    if (d >= 513)
    {
        printf_console("Warning: Incoming message has out of window acknowledged id; connection {%d} ack Id {%d} out Id {%d}\n",
                       connectionId, b, m_NewestId);
        return;
    }
    for (uint32_t i = d; i < m_InFlight && m != 0; ++i, m >>= 1)
    {
        if ((m & 1) == 0)
            continue;
        Entry& entry = m_Entries[(m_Newest + m_Width - i) % m_Width];
        if (!entry.acknowledged)
        {
            entry.acknowledged = true;
            acknowledged.push_back(entry.id);
        }
    }
    while (m_InFlight > 0)
    {
        Entry& oldest = m_Entries[(m_Newest + m_Width - (m_InFlight - 1)) % m_Width];
        if (!oldest.acknowledged)
            break;
        oldest = Entry{};
        --m_InFlight;
    }
}

void FragmentReassembly::Reset()
{
    m_Id = 0;
    m_Count = 0;
    m_Received = 0;
    for (auto& fragment : m_Fragments)
        fragment.reset();
}

FragmentVerdict FragmentReassembly::Add(uint8_t id, uint8_t index, uint8_t count, const uint8_t* data, size_t size)
{
    // Every field from the wire is checked before it indexes the 128 entries.
    if (id == 0 || count == 0 || count > kMaxFragments || index >= count)
        return FragmentVerdict::Dropped;
    if (m_Id != 0 && id != m_Id)
    {
        if (!SerialNewer8(id, m_Id))
            return FragmentVerdict::Dropped;
        Reset();
    }
    if (m_Id == 0)
    {
        m_Id = id;
        m_Count = count;
    }
    if (count != m_Count || m_Fragments[index].has_value())
        return FragmentVerdict::Dropped;
    m_Fragments[index].emplace(data, data + size);
    ++m_Received;
    return m_Received == m_Count ? FragmentVerdict::Complete : FragmentVerdict::Stored;
}

uint32_t FragmentReassembly::CompleteLength() const
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_Fragments[i].has_value())
            total += static_cast<uint32_t>(m_Fragments[i]->size());
    return total;
}

std::vector<uint8_t> FragmentReassembly::TakeMessage()
{
    std::vector<uint8_t> message;
    if (m_Count == 0 || m_Received != m_Count)
        return message;
    message.reserve(CompleteLength());
    for (uint32_t i = 0; i < m_Count; ++i)
        message.insert(message.end(), m_Fragments[i]->begin(), m_Fragments[i]->end());
    Reset();
    return message;
}
} // namespace qorn
