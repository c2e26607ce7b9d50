#pragma once
// Search nodes of the navigation queries: a fixed pool that finds the node of
// a PolyRef through a hash, and a binary min-heap of nodes by total cost.
// Both allocate once in Init (through NavAlloc) and never during a search.
// One search at a time, on the thread that owns the query.
#include <cstdint>

#include "Runtime/Navigation/Core/NavStatus.h"

typedef uint64_t PolyRef;

static const uint32_t kNavNodeParentMask = 0x3fffffffu;
static const uint32_t kNavNodeOpen = 0x40000000u;
static const uint32_t kNavNodeClosed = 0x80000000u;
static const uint16_t kNavNullIndex = 0xffff;
// Node indices are 16-bit; 0xFFFF marks an empty chain.
static const int kNavMaxPoolNodes = 65535;

struct NavNode
{
    float pos[3];
    float cost;
    float total;
    // Bits 0-29 parent index + 1 (0 = none), bit 30 open, bit 31 closed.
    uint32_t state;
    PolyRef id;

    uint32_t Parent() const { return state & kNavNodeParentMask; }
    void SetParent(uint32_t parent) { state = (state & ~kNavNodeParentMask) | (parent & kNavNodeParentMask); }
};

// The 64-bit to 32-bit mixing hash of a reference, before the bucket mask.
uint32_t NavHashRef(PolyRef ref);

class NavNodePool
{
public:
    NavNodePool() = default;
    ~NavNodePool() { Destroy(); }
    NavNodePool(const NavNodePool&) = delete;
    NavNodePool& operator=(const NavNodePool&) = delete;

    // hashSize must be a power of two; maxNodes at most 65535.
    NavStatus Init(int maxNodes, int hashSize);
    void Destroy();
    // Forgets every node; their contents stay in the array.
    void Clear();

    NavNode* FindNode(PolyRef ref) const;
    // The existing node of ref, else a fresh one (cost, total and state 0,
    // pos as it was); none when the pool is full.
    NavNode* GetNode(PolyRef ref);

    uint32_t GetNodeIndex(const NavNode* node) const { return node != nullptr ? uint32_t(node - m_Nodes) + 1 : 0; }
    NavNode* GetNodeAtIndex(uint32_t index) const { return index != 0 ? &m_Nodes[index - 1] : nullptr; }
    int GetNodeCount() const { return m_NodeCount; }
    int GetMaxNodes() const { return m_MaxNodes; }
    int GetHashSize() const { return m_HashSize; }

private:
    NavNode* m_Nodes = nullptr;
    uint16_t* m_Buckets = nullptr;
    uint16_t* m_Next = nullptr;
    int m_MaxNodes = 0;
    int m_HashSize = 0;
    int m_NodeCount = 0;
};

class NavNodeQueue
{
public:
    NavNodeQueue() = default;
    ~NavNodeQueue() { Destroy(); }
    NavNodeQueue(const NavNodeQueue&) = delete;
    NavNodeQueue& operator=(const NavNodeQueue&) = delete;

    NavStatus Init(int capacity);
    void Destroy();
    void Clear() { m_Size = 0; }
    bool Empty() const { return m_Size == 0; }
    NavNode* Top() const { return m_Heap[0]; }
    NavNode* Pop();
    void Push(NavNode* node);
    // Bubbles a node whose total decreased up from where a scan finds it.
    void Modify(NavNode* node);
    int GetSize() const { return m_Size; }
    int GetCapacity() const { return m_Capacity; }

private:
    void BubbleUp(int i, NavNode* node);
    void TrickleDown(int i, NavNode* node);

    NavNode** m_Heap = nullptr;
    int m_Capacity = 0;
    int m_Size = 0;
};
