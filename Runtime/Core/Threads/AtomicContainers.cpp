/*
 * Creates and destroys the lock-free stack and queue on the heap, with the same label, kMemThread,
 * for allocation and release.
 */
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

AtomicStack* CreateAtomicStack() { return VELKA_NEW(AtomicStack, kMemThread)(); }

void DestroyAtomicStack(AtomicStack* stack) { VELKA_DELETE(stack, kMemThread); }

AtomicQueue::AtomicQueue()
{
    // An empty queue still holds this one node, with head and tail both pointing at it, so neither
    // starts out null.
    AtomicNode* dummy = static_cast<AtomicNode*>(VELKA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    dummy->_next = nullptr;
    dummy->data[0] = dummy->data[1] = dummy->data[2] = nullptr;
    m_Head.node = dummy;
    m_Head.tag = 0;
    m_Tail = dummy;
}

AtomicQueue::~AtomicQueue() { VELKA_FREE(kMemThread, m_Head.node); }

AtomicQueue* CreateAtomicQueue() { return VELKA_NEW(AtomicQueue, kMemThread)(); }

void DestroyAtomicQueue(AtomicQueue* queue) { VELKA_DELETE(queue, kMemThread); }
