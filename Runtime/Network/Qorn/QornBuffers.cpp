#include "Runtime/Network/Qorn/QornBuffers.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <new>

namespace qorn
{
MessageBus::MessageBus(const char* name, uint32_t blockSize, uint32_t budget) : m_Name(name), m_BlockSize(blockSize), m_Budget(budget) {}

MessageBus::~MessageBus() = default;

PacketBuffer* MessageBus::Take()
{
    if (m_BlockSize <= kPacketBufferHeaderSize)
        return nullptr;
    // Claim a place in the budget before allocating, so both threads together
    // never exceed it.
    uint32_t inUse = m_InUse.load(std::memory_order_relaxed);
    do
    {
        if (inUse >= m_Budget)
            return nullptr;
    } while (!m_InUse.compare_exchange_weak(inUse, inUse + 1, std::memory_order_acq_rel));
    void* block = VELKA_MALLOC_NULL(kMemQorn, m_BlockSize);
    if (block == nullptr)
    {
        m_InUse.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    PacketBuffer* packet = new (block) PacketBuffer();
    packet->bus = this;
    packet->capacity = static_cast<uint16_t>(DataCapacity() > 0xFFFF ? 0xFFFF : DataCapacity());
    return packet;
}

void MessageBus::Return(PacketBuffer* packet)
{
    packet->~PacketBuffer();
    VELKA_FREE(kMemQorn, packet);
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}

void ReleasePacket(PacketBuffer* packet)
{
    if (packet->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        packet->bus->Return(packet);
}

TransportEvent* EventPool::Take(bool force)
{
    uint32_t inUse = m_InUse.load(std::memory_order_relaxed);
    do
    {
        if (!force && inUse >= m_Budget)
            return nullptr;
    } while (!m_InUse.compare_exchange_weak(inUse, inUse + 1, std::memory_order_acq_rel));
    void* memory = VELKA_MALLOC_NULL(kMemQorn, sizeof(TransportEvent));
    if (memory == nullptr)
    {
        m_InUse.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    return new (memory) TransportEvent();
}

void EventPool::Release(TransportEvent* event)
{
    if (event == nullptr)
        return;
    if (event->buffer != nullptr)
        ReleasePacket(event->buffer);
    event->~TransportEvent();
    VELKA_FREE(kMemQorn, event);
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}
} // namespace qorn
