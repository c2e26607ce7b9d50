#include "Runtime/Core/Threads/EventQueueRing.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstring>
#include <immintrin.h>

namespace
{
constexpr int kCommitSpinCount = 128;
}

EventQueueRing::EventQueueRing(size_t size) : m_Size(size)
{
    AssertMsg(size >= 8 && (size & (size - 1)) == 0, "EventQueueRing size must be a power of two");
    m_Buffer = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemThread, size, 16));
    m_BufferEnd = m_Buffer + size;
}

EventQueueRing::~EventQueueRing() { VELKA_FREE(kMemThread, m_Buffer); }

void* EventQueueRing::Reserve(uint32_t payloadSize)
{
    const size_t length = RecordSize(payloadSize);
    if (length >= m_Size)
        return nullptr;
    size_t reserve = m_Reserve.load(std::memory_order_acquire);
    for (;;)
    {
        const size_t read = m_Read.load(std::memory_order_acquire);
        // The positions count every byte ever passed, so a writer that was
        // held up while the ring went once round cannot take a stale free
        // span for a current one: its compare-exchange fails instead.
        const size_t free = m_Size - (reserve - read);
        // The record must end short of the read position; ending on it would
        // make a full ring look empty.
        if (length >= free)
            return nullptr;
        if (m_Reserve.compare_exchange_weak(reserve, reserve + length, std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }
    uint8_t* record = m_Buffer + (reserve & (m_Size - 1));
    std::memcpy(record, &payloadSize, sizeof(payloadSize));
    return record;
}

void EventQueueRing::CopyIn(void* record, const void* source, size_t skip, size_t length)
{
    const size_t offset = static_cast<uint8_t*>(record) - m_Buffer;
    const size_t start = (offset + 4 + skip) & (m_Size - 1);
    const size_t first = length < m_Size - start ? length : m_Size - start;
    std::memcpy(m_Buffer + start, source, first);
    std::memcpy(m_Buffer, static_cast<const uint8_t*>(source) + first, length - first);
}

void EventQueueRing::Commit(void* record, const void* source, size_t skip, size_t length)
{
    if (source != nullptr && length > 0)
        CopyIn(record, source, skip, length);
    const size_t offset = static_cast<uint8_t*>(record) - m_Buffer;
    uint32_t payloadSize;
    std::memcpy(&payloadSize, record, sizeof(payloadSize));
    const size_t recordLength = RecordSize(payloadSize);
    // Records are published in reservation order: wait for the one before,
    // briefly spinning (it is usually a copy away), then yielding. Every
    // pending record lies within one ring of the commit position, so the
    // record is next when the commit position falls on its offset.
    for (int tries = 0;; ++tries)
    {
        size_t committed = m_Commit.load(std::memory_order_relaxed);
        if ((committed & (m_Size - 1)) == offset &&
            m_Commit.compare_exchange_weak(committed, committed + recordLength, std::memory_order_release, std::memory_order_relaxed))
            return;
        if (tries < kCommitSpinCount)
            _mm_pause();
        else
            Thread::Sleep(1e-6);
    }
}

bool EventQueueRing::Read(void* destination, uint32_t* payloadSize)
{
    const size_t read = m_Read.load(std::memory_order_relaxed);
    if (read == m_Commit.load(std::memory_order_acquire))
        return false;
    const size_t offset = read & (m_Size - 1);
    uint32_t size;
    std::memcpy(&size, m_Buffer + offset, sizeof(size));
    const size_t padded = RecordSize(size) - 4;
    const size_t start = (offset + 4) & (m_Size - 1);
    const size_t first = padded < m_Size - start ? padded : m_Size - start;
    std::memcpy(destination, m_Buffer + start, first);
    std::memcpy(static_cast<uint8_t*>(destination) + first, m_Buffer, padded - first);
    m_Read.store(read + 4 + padded, std::memory_order_release);
    if (payloadSize != nullptr)
        *payloadSize = size;
    return true;
}
