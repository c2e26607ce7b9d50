/*
 * Carries out the parts of the pools that are not inlined: getting new memory, taking back
 * released items and freeing what was recycled. A released item is destroyed in place and its
 * memory becomes a link, either on the shared stack or in a thread's own list, until a later take
 * builds a new item there. Ordinary returns lower the shared in-use count, while the taker and the
 * returner keep counts of their own.
 */
#include "Runtime/Network/Qorn/QornBuffers.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <new>

namespace qorn
{
// The 8 extra bytes make room for Table, which starts at the data size rounded up to a multiple of
// 8: data of 1001 bytes puts the table at 1008.
MessageBus::MessageBus(const char* name, uint32_t blockSize, uint32_t budget, uint32_t tableEntries)
    : m_Name(name)
    , m_BlockSize(blockSize)
    , m_Budget(budget)
    , m_TableEntries(tableEntries)
    , m_AllocationSize(tableEntries == 0 ? blockSize : blockSize + 8 + tableEntries * static_cast<uint32_t>(sizeof(PackedMessage)))
{
}

static_assert(sizeof(PacketBuffer) >= sizeof(AtomicNode) && sizeof(TransportEvent) >= sizeof(AtomicNode),
              "a returned block holds its recycle link");

namespace
{
// Frees raw memory only, as the items were destroyed on release. Items still in use or waiting in
// a LocalFreeList are not on this stack, so such lists must be given back first.
void FreeRecycled(AtomicStack& stack)
{
    while (AtomicNode* node = stack.Pop())
        VELKA_FREE(kMemQorn, node);
}
} // namespace

MessageBus::~MessageBus() { FreeRecycled(m_Recycled); }


void LocalFreeList::GiveBack(AtomicStack& shared)
{
    m_Tail = nullptr;
    m_Held = 0;
    if (m_Head == nullptr)
        return;
    // Pop and Keep do not maintain m_Tail, so the end of the chain is found by walking it.
    AtomicNode* last = m_Head;
    while (AtomicNode* next = last->Next())
        last = next;
    shared.PushAll(m_Head, last);
    m_Head = nullptr;
}

void* MessageBus::AllocateBlock()
{
    void* block = VELKA_MALLOC_NULL(kMemQorn, m_AllocationSize);
    // TakeBlock has already claimed a place in the budget; without this each failed allocation
    // would shrink the budget for good.
    if (block == nullptr)
        m_InUse.fetch_sub(1, std::memory_order_acq_rel);
    return block;
}

// TakeAsTaker counts its block only once it has the memory, so a failure here leaves nothing to
// undo.
void* MessageBus::AllocateUnclaimed() { return VELKA_MALLOC_NULL(kMemQorn, m_AllocationSize); }

void MessageBus::Return(PacketBuffer* packet)
{
    // Destroyed before the push, because the link overwrites the header and another thread may
    // take the block at once.
    packet->~PacketBuffer();
    m_Recycled.Push(reinterpret_cast<AtomicNode*>(packet));
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}

void MessageBus::ReturnChain(AtomicNode* first, AtomicNode* last, uint32_t count)
{
    m_Recycled.PushAll(first, last);
    m_InUse.fetch_sub(count, std::memory_order_acq_rel);
}

void ReleasePacket(PacketBuffer* packet)
{
    if (DropReference(packet))
        packet->bus->Return(packet);
}

void ReleasePacket(PacketBuffer* packet, LocalFreeList& hold)
{
    if (!DropReference(packet))
        return;
    // Read first: after the destructor and Hold, the header no longer holds the bus.
    MessageBus* bus = packet->bus;
    packet->~PacketBuffer();
    hold.Hold(reinterpret_cast<AtomicNode*>(packet), bus->m_Recycled);
    bus->m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}

void ReleasePacketAsReturner(PacketBuffer* packet, LocalFreeList& hold)
{
    if (!DropReference(packet))
        return;
    MessageBus* bus = packet->bus;
    packet->~PacketBuffer();
    hold.Hold(reinterpret_cast<AtomicNode*>(packet), bus->m_Recycled);
    // A plain load and store instead of an atomic increment, which loses no count only while a
    // single thread does this for the bus.
    bus->m_Returned.store(bus->m_Returned.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

TransportEvent* EventPool::Take(bool force, LocalFreeList* local)
{
    // The value before the addition is compared: with a budget of 4, a previous 3 passes and a
    // previous 4 is refused and undone. A forced take keeps its claim, so the count can exceed the
    // budget.
    if (m_InUse.fetch_add(1, std::memory_order_acq_rel) >= m_Budget && !force)
    {
        m_InUse.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    void* memory = local != nullptr ? local->Pop(m_Recycled) : m_Recycled.Pop();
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
    // The record holds the buffer pointer, so its reference is dropped before the record is
    // destroyed.
    if (event->buffer != nullptr)
        ReleasePacket(event->buffer);
    event->~TransportEvent();
    m_Recycled.Push(reinterpret_cast<AtomicNode*>(event));
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}

void EventPool::ReturnChain(AtomicNode* first, AtomicNode* last, uint32_t count)
{
    m_Recycled.PushAll(first, last);
    m_InUse.fetch_sub(count, std::memory_order_acq_rel);
}

void EventPool::Release(TransportEvent* event, LocalFreeList& hold)
{
    if (event == nullptr)
        return;
    // Only the record waits in hold; its block goes straight back to the bus.
    if (event->buffer != nullptr)
        ReleasePacket(event->buffer);
    event->~TransportEvent();
    hold.Hold(reinterpret_cast<AtomicNode*>(event), m_Recycled);
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}

void EventPool::Release(TransportEvent* event, LocalFreeList& hold, LocalFreeList& blockHold)
{
    if (event == nullptr)
        return;
    if (event->buffer != nullptr)
        ReleasePacket(event->buffer, blockHold);
    event->~TransportEvent();
    hold.Hold(reinterpret_cast<AtomicNode*>(event), m_Recycled);
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}

void* EventPool::Allocate() { return VELKA_MALLOC_NULL(kMemQorn, sizeof(TransportEvent)); }

void EventPool::ReleaseAsTaker(TransportEvent* event)
{
    if (event == nullptr)
        return;
    if (event->buffer != nullptr)
        ReleasePacket(event->buffer);
    event->~TransportEvent();
    m_Recycled.Push(reinterpret_cast<AtomicNode*>(event));
    // Lowers the taker's own count instead of raising the returned one: 5 taken and 2 returned
    // becomes 4 and 2, so 2 remain in use. Only the taker writes this count, so no locked
    // instruction is needed.
    m_Taken.store(m_Taken.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

void EventPool::ReleaseAsReturner(TransportEvent* event, LocalFreeList& hold, LocalFreeList& blockHold)
{
    if (event == nullptr)
        return;
    if (event->buffer != nullptr)
        ReleasePacketAsReturner(event->buffer, blockHold);
    event->~TransportEvent();
    hold.Hold(reinterpret_cast<AtomicNode*>(event), m_Recycled);
    // The record is back before the count says so.
    m_Returned.store(m_Returned.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

EventPool::~EventPool() { FreeRecycled(m_Recycled); }

void ReleaseBatch::Flush()
{
    // An empty chain has null ends, and the pool and bus pointers are null until a first release
    // sets them.
    if (m_Events.count > 0)
        m_Pool->ReturnChain(m_Events.first, m_Events.last, m_Events.count);
    if (m_Blocks.count > 0)
        m_Bus->ReturnChain(m_Blocks.first, m_Blocks.last, m_Blocks.count);
    // Cleared so that the destructor's own Flush does not return the same items twice.
    m_Events = Chain();
    m_Blocks = Chain();
}
} // namespace qorn
