/*
 * Hands out search nodes keyed by PolyRef from preallocated arrays and orders them by total cost
 * in a binary heap. The pool chains nodes by 16-bit index from its hash buckets, while the queue
 * stores pointers to nodes it does not own. Clearing or destroying the pool therefore leaves
 * queued pointers stale, and the queue must be cleared with it.
 */
#include "Runtime/Navigation/Core/NavNodePool.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Navigation/Core/NavMeshAlloc.h"

// The shifts fold high bits into low ones, because the lookups keep just the low bits as the
// bucket number.
uint32_t NavHashRef(PolyRef ref)
{
    uint64_t k = ref;
    k = ~k + (k << 18);
    k = k ^ (k >> 31);
    k = k * 21;
    k = k ^ (k >> 11);
    k = k + (k << 6);
    k = k ^ (k >> 22);
    return uint32_t(k);
}

NavStatus NavNodePool::Init(int maxNodes, int hashSize)
{
    Destroy();
    // A power of two shares no bit with itself minus 1: 256 & 255 is 0, 300 & 299 is not. The
    // lookups need this to use a mask as the modulo. The node limit keeps the highest index at
    // 65534, clear of the end mark.
    if (maxNodes <= 0 || maxNodes > kNavMaxPoolNodes || hashSize <= 0 || (hashSize & (hashSize - 1)) != 0)
        return kNavFailure | kNavInvalidParam;
    m_Nodes = static_cast<NavNode*>(NavAlloc(sizeof(NavNode) * size_t(maxNodes)));
    m_Next = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(maxNodes)));
    m_Buckets = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(hashSize)));
    if (m_Nodes == nullptr || m_Next == nullptr || m_Buckets == nullptr)
    {
        Destroy();
        return kNavFailure | kNavOutOfMemory;
    }
    // GetNode leaves pos alone, so a first-use node would otherwise carry uninitialised floats.
    std::memset(m_Nodes, 0, sizeof(NavNode) * size_t(maxNodes));
    m_MaxNodes = maxNodes;
    m_HashSize = hashSize;
    std::fill(m_Next, m_Next + maxNodes, kNavNullIndex);
    Clear();
    return kNavSuccess;
}

void NavNodePool::Destroy()
{
    NavFree(m_Nodes);
    NavFree(m_Next);
    NavFree(m_Buckets);
    m_Nodes = nullptr;
    m_Next = nullptr;
    m_Buckets = nullptr;
    m_MaxNodes = 0;
    m_HashSize = 0;
    m_NodeCount = 0;
}

void NavNodePool::Clear()
{
    // Resetting the bucket heads is enough, since GetNode rewrites a slot's m_Next entry before
    // linking it.
    if (m_Buckets != nullptr)
        std::fill(m_Buckets, m_Buckets + m_HashSize, kNavNullIndex);
    m_NodeCount = 0;
}

NavNode* NavNodePool::FindNode(PolyRef ref) const
{
    if (m_Buckets == nullptr)
        return nullptr;
    for (uint16_t i = m_Buckets[NavHashRef(ref) & uint32_t(m_HashSize - 1)]; i != kNavNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == ref)
            return &m_Nodes[i];
    return nullptr;
}

NavNode* NavNodePool::GetNode(PolyRef ref)
{
    if (m_Buckets == nullptr)
        return nullptr;
    const uint32_t bucket = NavHashRef(ref) & uint32_t(m_HashSize - 1);
    for (uint16_t i = m_Buckets[bucket]; i != kNavNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == ref)
            return &m_Nodes[i];
    // The lookup comes first, so a full pool still returns the nodes it holds.
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    const uint16_t index = uint16_t(m_NodeCount++);
    NavNode& node = m_Nodes[index];
    node.cost = 0.0f;
    node.total = 0.0f;
    node.state = 0;
    node.id = ref;
    // The old head must be saved here before the bucket is overwritten, or the rest of the chain
    // is lost.
    m_Next[index] = m_Buckets[bucket];
    m_Buckets[bucket] = index;
    return &node;
}

NavStatus NavNodeQueue::Init(int capacity)
{
    Destroy();
    if (capacity <= 0)
        return kNavFailure | kNavInvalidParam;
    m_Heap = static_cast<NavNode**>(NavAlloc(sizeof(NavNode*) * size_t(capacity + 1)));
    if (m_Heap == nullptr)
        return kNavFailure | kNavOutOfMemory;
    m_Capacity = capacity;
    m_Size = 0;
    return kNavSuccess;
}

void NavNodeQueue::Destroy()
{
    NavFree(m_Heap);
    m_Heap = nullptr;
    m_Capacity = 0;
    m_Size = 0;
}

void NavNodeQueue::BubbleUp(int i, NavNode* node)
{
    // Only a strictly greater parent moves: equal totals keep their slots.
    int parent = (i - 1) / 2;
    while (i > 0 && m_Heap[parent]->total > node->total)
    {
        m_Heap[i] = m_Heap[parent];
        i = parent;
        parent = (i - 1) / 2;
    }
    m_Heap[i] = node;
}

// Sinks the hole to a leaf by lifting the smaller child, without comparing node, then lets
// BubbleUp raise node to its place. Popping from totals 1, 3, 2, 5, 4 lifts 2 to the root and
// leaves 2, 3, 4, 5.
void NavNodeQueue::TrickleDown(int i, NavNode* node)
{
    int child = 2 * i + 1;
    while (child < m_Size)
    {
        if (child + 1 < m_Size && m_Heap[child]->total > m_Heap[child + 1]->total)
            ++child;
        m_Heap[i] = m_Heap[child];
        i = child;
        child = 2 * i + 1;
    }
    BubbleUp(i, node);
}

void NavNodeQueue::Push(NavNode* node)
{
    // The heap never holds more than the pool's nodes; the spare slot keeps
    // TrickleDown's read of heap[size] in bounds.
    if (m_Size >= m_Capacity)
        return;
    BubbleUp(m_Size, node);
    ++m_Size;
}

// The heap must not be empty, or the size would go negative.
NavNode* NavNodeQueue::Pop()
{
    NavNode* result = m_Heap[0];
    --m_Size;
    TrickleDown(0, m_Heap[m_Size]);
    return result;
}

// The total must be lowered before the call. The scan is linear, and a node that is not queued is
// ignored.
void NavNodeQueue::Modify(NavNode* node)
{
    for (int i = 0; i < m_Size; ++i)
        if (m_Heap[i] == node)
        {
            BubbleUp(i, node);
            return;
        }
}
