#pragma once
// A ring of variable-size records: any number of writer threads reserve,
// fill and commit records; one reader thread reads them in reservation
// order. Records are a 32-bit payload size, then the payload padded to a
// multiple of 4; the payload may wrap from the buffer end to its start.
// The ring is never filled completely (read = commit means empty), so a
// reservation that would bring the reserve position onto the read position is
// refused with null; the caller retries after the reader has caught up.
// The buffer is allocated under kMemThread; nothing here logs.
#include <atomic>
#include <cstddef>
#include <cstdint>

class EventQueueRing
{
public:
    // size: bytes, a power of two of at least 8.
    explicit EventQueueRing(size_t size);
    ~EventQueueRing();
    EventQueueRing(const EventQueueRing&) = delete;
    EventQueueRing& operator=(const EventQueueRing&) = delete;

    // Bytes a record of the payload size takes in the ring.
    static size_t RecordSize(size_t payloadSize) { return 4 + ((payloadSize + 3) & ~static_cast<size_t>(3)); }

    // Reserves a record and writes its size; null when it does not fit now.
    void* Reserve(uint32_t payloadSize);
    // Copies length bytes of source to the record's payload, starting skip
    // bytes into the payload (wrapping at the buffer end).
    void CopyIn(void* record, const void* source, size_t skip, size_t length);
    // Optionally copies in (as CopyIn), then publishes the record once every
    // record reserved before it is published.
    void Commit(void* record, const void* source = nullptr, size_t skip = 0, size_t length = 0);
    // Reader only: copies the next record's padded payload to destination
    // (which must hold it) and stores its payload size; false when empty.
    bool Read(void* destination, uint32_t* payloadSize = nullptr);

    size_t GetSize() const { return m_Size; }
    // Offsets in the buffer.
    size_t GetReservePosition() const { return m_Reserve.load(std::memory_order_relaxed) & (m_Size - 1); }
    size_t GetReadPosition() const { return m_Read.load(std::memory_order_relaxed) & (m_Size - 1); }

private:
    uint8_t* m_Buffer;
    uint8_t* m_BufferEnd;
    size_t m_Size;
    // Byte counts since the start, never wrapped (offsets are taken modulo
    // the size). Each on its own cache line: the reader and the writers
    // write different ones.
    alignas(64) std::atomic<size_t> m_Read{0};
    alignas(64) std::atomic<size_t> m_Commit{0};
    alignas(64) std::atomic<size_t> m_Reserve{0};
};
