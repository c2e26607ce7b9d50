#pragma once
// Broad-phase over a dynamic tree: buffers the proxies that moved and, on
// UpdatePairs, reports each new overlapping pair once, ordered by proxy ids,
// to a pair callback (the contact manager). Main thread only; buffers come
// from b2Alloc and grow by doubling.
#include "Runtime/Physics2D/Solver/Collision/b2DynamicTree.h"

#include <cstdint>
#include <vector>

struct b2Pair
{
    int32_t proxyIdA;
    int32_t proxyIdB;
};

// Receives the user data of the two proxies of each overlapping pair.
class b2PairCallback
{
public:
    virtual ~b2PairCallback() = default;
    virtual void AddPair(void* proxyUserDataA, void* proxyUserDataB) = 0;
};

class b2BroadPhase
{
public:
    enum
    {
        e_nullProxy = -1
    };

    b2BroadPhase();
    ~b2BroadPhase();
    b2BroadPhase(const b2BroadPhase&) = delete;
    b2BroadPhase& operator=(const b2BroadPhase&) = delete;

    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    void MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);
    // Buffers the proxy as moved so its pairs are gathered again.
    void TouchProxy(int32_t proxyId);

    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_tree.GetFatAABB(proxyId); }
    void* GetUserData(int32_t proxyId) const { return m_tree.GetUserData(proxyId); }
    bool TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const;
    int32_t GetProxyCount() const { return m_proxyCount; }
    int32_t GetMoveCount() const { return m_moveCount; }
    const int32_t* GetMoveBuffer() const { return m_moveBuffer; }
    const b2DynamicTree& GetTree() const { return m_tree; }

    void UpdatePairs(b2PairCallback* callback);

    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const
    {
        m_tree.Query(callback, aabb);
    }
    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const
    {
        m_tree.RayCast(callback, input);
    }

    // Tree query answer while gathering pairs.
    bool QueryCallback(int32_t proxyId);

private:
    void BufferMove(int32_t proxyId);
    void UnBufferMove(int32_t proxyId);

    b2DynamicTree m_tree;
    int32_t m_proxyCount;
    int32_t* m_moveBuffer;
    int32_t m_moveCapacity;
    int32_t m_moveCount;
    // By proxy id: its entries in the move buffer and the last one's index,
    // so that destroying a proxy nulls its entry without a scan.
    struct MoveSlot
    {
        int32_t count = 0;
        int32_t index = -1;
    };
    std::vector<MoveSlot> m_moveSlots;
    b2Pair* m_pairBuffer;
    int32_t m_pairCapacity;
    int32_t m_pairCount;
    int32_t m_queryProxyId;
};
