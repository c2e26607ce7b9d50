#pragma once
// Chunked storage for the Direct3D devices' small per-texture records: 255
// records a chunk, so that records never allocate one by one. A free
// record's first byte holds the index of the next free one; allocation
// takes from the current chunk, else the first chunk with room, else a new
// chunk appended to the chain; freeing makes the record's chunk current.
// Chunks live until the pool is destroyed.
//
// Threading: only the thread that owns the device. Ownership: chunks are
// kMemGfxDevice blocks; Free destroys the record it is given, which must
// come from this pool.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

template<class T>
class D3DRecordPool
{
public:
    static constexpr int kRecordsPerChunk = 255;

    D3DRecordPool() = default;
    ~D3DRecordPool()
    {
        // Records still live are abandoned with their chunks (process end).
        while (m_First != nullptr)
        {
            Chunk* next = m_First->next;
            VELKA_UNPOISON_MEMORY(m_First, sizeof(Chunk));
            VELKA_FREE(kMemGfxDevice, m_First);
            m_First = next;
        }
    }
    D3DRecordPool(const D3DRecordPool&) = delete;
    D3DRecordPool& operator=(const D3DRecordPool&) = delete;

    template<class... Args>
    T* Allocate(Args&&... args)
    {
        Chunk* chunk = m_Current != nullptr && m_Current->freeCount != 0 ? m_Current : nullptr;
        for (Chunk* c = m_First; chunk == nullptr && c != nullptr; c = c->next)
            if (c->freeCount != 0)
                chunk = c;
        if (chunk == nullptr)
            chunk = AppendChunk();
        const uint8_t index = chunk->firstFree;
        Slot& slot = chunk->slots[index];
        chunk->firstFree = slot.bytes[0];
        --chunk->freeCount;
        m_Current = chunk;
        VELKA_UNPOISON_MEMORY(slot.bytes, sizeof(T));
        return new (slot.bytes) T(std::forward<Args>(args)...);
    }

    void Free(T* record)
    {
        if (record == nullptr)
            return;
        Chunk* chunk = Contains(m_Current, record) ? m_Current : nullptr;
        for (Chunk* c = m_First; chunk == nullptr && c != nullptr; c = c->next)
            if (Contains(c, record))
                chunk = c;
        if (chunk == nullptr)
            return;
        record->~T();
        Slot* slot = reinterpret_cast<Slot*>(record);
        slot->bytes[0] = chunk->firstFree;
        chunk->firstFree = static_cast<uint8_t>(slot - chunk->slots);
        ++chunk->freeCount;
        m_Current = chunk;
        PoisonFree(*slot);
    }

    size_t GetChunkCount() const
    {
        size_t count = 0;
        for (Chunk* c = m_First; c != nullptr; c = c->next)
            ++count;
        return count;
    }

private:
    struct Slot
    {
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    struct Chunk
    {
        Slot slots[kRecordsPerChunk];
        Chunk* next;
        uint8_t firstFree;
        uint8_t freeCount;
    };

    // A free record keeps its first granule readable for the free-list index.
    static void PoisonFree(Slot& slot)
    {
        if constexpr (sizeof(T) > 8)
            VELKA_POISON_MEMORY(slot.bytes + 8, sizeof(T) - 8);
    }

    static bool Contains(const Chunk* chunk, const T* record)
    {
        if (chunk == nullptr)
            return false;
        const unsigned char* address = reinterpret_cast<const unsigned char*>(record);
        const unsigned char* begin = chunk->slots[0].bytes;
        return address >= begin && address < begin + sizeof(chunk->slots);
    }

    Chunk* AppendChunk()
    {
        Chunk* chunk = static_cast<Chunk*>(VELKA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Chunk), alignof(Chunk)));
        for (int i = 0; i < kRecordsPerChunk; ++i)
        {
            chunk->slots[i].bytes[0] = static_cast<uint8_t>(i + 1);
            PoisonFree(chunk->slots[i]);
        }
        chunk->next = nullptr;
        chunk->firstFree = 0;
        chunk->freeCount = kRecordsPerChunk;
        Chunk** link = &m_First;
        while (*link != nullptr)
            link = &(*link)->next;
        *link = chunk;
        return chunk;
    }

    Chunk* m_First = nullptr;
    Chunk* m_Current = nullptr;
};
