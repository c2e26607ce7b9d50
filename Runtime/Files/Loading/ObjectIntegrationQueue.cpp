/*
 * Passes instance IDs from one writer to one reader through 4096-byte blocks, 1024 four-byte IDs
 * in each. Push fills m_Last, while Front and Pop work on m_First and free it once it is read to
 * the end. m_UnreadBytes joins the two sides: Push raises it last, so a reader that sees the count
 * also sees the bytes.
 */
#include "Runtime/Files/Loading/ObjectIntegrationQueue.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"

ObjectIntegrationQueue::Block* ObjectIntegrationQueue::NewBlock()
{
    Block* block = VELKA_NEW(Block, kMemSerialization)();
    block->data = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemSerialization, kBlockSize, 16));
    return block;
}

void ObjectIntegrationQueue::DeleteBlock(Block* block)
{
    VELKA_FREE(kMemSerialization, block->data);
    VELKA_DELETE(block, kMemSerialization);
}

ObjectIntegrationQueue::ObjectIntegrationQueue() : m_First(NewBlock()), m_Last(m_First) {}

ObjectIntegrationQueue::~ObjectIntegrationQueue()
{
    FreeBlocks();
    DeleteBlock(m_First);
}

void ObjectIntegrationQueue::Push(int instanceID)
{
    Block* last = m_Last;
    const size_t position = last->writePosition.load(std::memory_order_relaxed);
    memcpy(last->data + position % kBlockSize, &instanceID, sizeof(int));
    last->writePosition.store(position + sizeof(int), std::memory_order_release);
    // The 1024th ID goes to byte 4092, and 4092 + 4 is 4096, so the next block is linked now and
    // m_Last is never full when a push begins.
    if (position + sizeof(int) == kBlockSize)
    {
        // Linked before the count goes up, so a reader that sees the next
        // ID also sees the block holding it.
        Block* next = NewBlock();
        last->next.store(next, std::memory_order_release);
        m_Last = next;
    }
    m_UnreadBytes.fetch_add(sizeof(int), std::memory_order_acq_rel);
}

void ObjectIntegrationQueue::SkipReadBlock()
{
    if (m_First->readPosition.load(std::memory_order_relaxed) != kBlockSize)
        return;
    Block* next = m_First->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return;
    DeleteBlock(m_First);
    m_First = next;
}

int ObjectIntegrationQueue::Front()
{
    SkipReadBlock();
    int instanceID;
    memcpy(&instanceID, m_First->data + m_First->readPosition.load(std::memory_order_relaxed) % kBlockSize, sizeof(int));
    return instanceID;
}

bool ObjectIntegrationQueue::Peek(size_t offset, int& instanceID) const
{
    if (offset >= Size())
        return false;
    // The writer links a full block before it counts the ID that follows,
    // so every block up to the one holding it is reachable.
    const Block* block = m_First;
    // With 1020 IDs read, offset 8 gives 4080 + 32 = 4112, which is byte 16 of the next block.
    size_t position = block->readPosition.load(std::memory_order_relaxed) + offset * sizeof(int);
    while (position >= kBlockSize)
    {
        block = block->next.load(std::memory_order_acquire);
        if (block == nullptr)
            return false;
        position -= kBlockSize;
    }
    memcpy(&instanceID, block->data + position, sizeof(int));
    return true;
}

void ObjectIntegrationQueue::Pop()
{
    // Needs a queue that is not empty: the unread count is unsigned and would wrap below 0.
    SkipReadBlock();
    m_First->readPosition.fetch_add(sizeof(int), std::memory_order_acq_rel);
    m_UnreadBytes.fetch_sub(sizeof(int), std::memory_order_acq_rel);
    SkipReadBlock();
}

// Unread IDs are dropped. The last block is kept and rewound for later pushes, which is why the
// destructor has one block left to delete.
void ObjectIntegrationQueue::FreeBlocks()
{
    while (m_First != m_Last)
    {
        Block* next = m_First->next.load(std::memory_order_acquire);
        DeleteBlock(m_First);
        m_First = next;
    }
    m_First->readPosition.store(0, std::memory_order_relaxed);
    m_First->writePosition.store(0, std::memory_order_relaxed);
    m_UnreadBytes.store(0, std::memory_order_release);
}

size_t ObjectIntegrationQueue::GetBlockCount() const
{
    size_t count = 1;
    for (const Block* block = m_First; block != m_Last; block = block->next.load(std::memory_order_acquire))
        ++count;
    return count;
}
