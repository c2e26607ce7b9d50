#include "Runtime/Network/Qorn/QornBuffers.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <new>

namespace qorn
{
MessageBus::MessageBus(const char* name, uint32_t blockSize, uint32_t budget) : m_Name(name), m_BlockSize(blockSize), m_Budget(budget) {}

static_assert(sizeof(PacketBuffer) >= sizeof(AtomicNode) && sizeof(TransportEvent) >= sizeof(AtomicNode),
              "a returned block holds its recycle link");

namespace
{
void FreeRecycled(AtomicStack& stack)
{
    while (AtomicNode* node = stack.Pop())
        VELKA_FREE(kMemQorn, node);
}
} // namespace

MessageBus::~MessageBus() { FreeRecycled(m_Recycled); }

PacketBuffer* MessageBus::Take()
{
    if (m_BlockSize <= kPacketBufferHeaderSize)
        return nullptr;
    // Claim a place in the budget before taking a block, so both threads
    // together never exceed it.
    if (m_InUse.fetch_add(1, std::memory_order_acq_rel) >= m_Budget)
    {
        m_InUse.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    void* block = m_Recycled.Pop();
    if (block == nullptr)
        block = VELKA_MALLOC_NULL(kMemQorn, m_BlockSize);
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
    m_Recycled.Push(reinterpret_cast<AtomicNode*>(packet));
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}

void ReleasePacket(PacketBuffer* packet)
{
    if (packet->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        packet->bus->Return(packet);
}

TransportEvent* EventPool::Take(bool force)
{
    if (m_InUse.fetch_add(1, std::memory_order_acq_rel) >= m_Budget && !force)
    {
        m_InUse.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    void* memory = m_Recycled.Pop();
    if (memory == nullptr)
        memory = VELKA_MALLOC_NULL(kMemQorn, sizeof(TransportEvent));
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
    m_Recycled.Push(reinterpret_cast<AtomicNode*>(event));
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}

EventPool::~EventPool() { FreeRecycled(m_Recycled); }
} // namespace qorn
