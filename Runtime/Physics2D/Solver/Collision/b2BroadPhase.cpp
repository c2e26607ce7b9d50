/*
 * Turns moved proxies into a sorted list of overlapping pairs. Creating, moving or touching a
 * proxy puts its id in the move buffer; UpdatePairs then queries the tree with each buffered
 * proxy's fat box, and the tree answers through QueryCallback, which reads the current proxy from
 * m_queryProxyId. No record is kept of earlier updates, so a pair that still overlaps comes up
 * again whenever one of its proxies is buffered.
 */
#include "Runtime/Physics2D/Solver/Collision/b2BroadPhase.h"

#include <algorithm>
#include <cstring>

b2BroadPhase::b2BroadPhase()
{
    m_proxyCount = 0;
    m_pairCapacity = 16;
    m_pairCount = 0;
    m_pairBuffer = static_cast<b2Pair*>(b2Alloc(m_pairCapacity * static_cast<int32_t>(sizeof(b2Pair))));
    m_moveCapacity = 16;
    m_moveCount = 0;
    m_moveBuffer = static_cast<int32_t*>(b2Alloc(m_moveCapacity * static_cast<int32_t>(sizeof(int32_t))));
    m_queryProxyId = e_nullProxy;
}

b2BroadPhase::~b2BroadPhase()
{
    b2Free(m_moveBuffer);
    b2Free(m_pairBuffer);
}

int32_t b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    const int32_t proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    // A new proxy counts as moved, so it gets its pairs at the next update even if it stays still.
    BufferMove(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32_t proxyId)
{
    // Must come before the tree drops the id, or UpdatePairs would look up a proxy that is gone.
    UnBufferMove(proxyId);
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void b2BroadPhase::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
        BufferMove(proxyId);
}

void b2BroadPhase::TouchProxy(int32_t proxyId) { BufferMove(proxyId); }

bool b2BroadPhase::TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const
{
    // Compares fat boxes, so true means the proxies are near, not that their tight boxes touch.
    return b2TestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB));
}

void b2BroadPhase::BufferMove(int32_t proxyId)
{
    if (m_moveCount == m_moveCapacity)
    {
        int32_t* oldBuffer = m_moveBuffer;
        m_moveCapacity *= 2;
        m_moveBuffer = static_cast<int32_t*>(b2Alloc(m_moveCapacity * static_cast<int32_t>(sizeof(int32_t))));
        std::memcpy(m_moveBuffer, oldBuffer, static_cast<size_t>(m_moveCount) * sizeof(int32_t));
        b2Free(oldBuffer);
    }
    // Grows to reach the id and at least doubles: with 16 slots, id 16 gives max(17, 32) = 32.
    if (size_t(proxyId) >= m_moveSlots.size())
        m_moveSlots.resize(std::max(size_t(proxyId) + 1, m_moveSlots.size() * 2));
    MoveSlot& slot = m_moveSlots[size_t(proxyId)];
    ++slot.count;
    // Holds the latest entry only, so it is enough to find the proxy's entries just while count is
    // 1.
    slot.index = m_moveCount;
    m_moveBuffer[m_moveCount++] = proxyId;
}

void b2BroadPhase::UnBufferMove(int32_t proxyId)
{
    if (size_t(proxyId) >= m_moveSlots.size())
        return;
    MoveSlot& slot = m_moveSlots[size_t(proxyId)];
    // The entry is nulled, not removed, so the indexes held by other slots stay right.
    if (slot.count == 1)
        m_moveBuffer[slot.index] = e_nullProxy;
    else if (slot.count > 1)
    {
        // Moved more than once since the last pair update: rare.
        for (int32_t i = 0; i < m_moveCount; ++i)
            if (m_moveBuffer[i] == proxyId)
                m_moveBuffer[i] = e_nullProxy;
    }
    slot = MoveSlot();
}

bool b2BroadPhase::QueryCallback(int32_t proxyId)
{
    if (proxyId == m_queryProxyId)
        return true;

    if (m_pairCount == m_pairCapacity)
    {
        b2Pair* oldBuffer = m_pairBuffer;
        m_pairCapacity *= 2;
        m_pairBuffer = static_cast<b2Pair*>(b2Alloc(m_pairCapacity * static_cast<int32_t>(sizeof(b2Pair))));
        std::memcpy(m_pairBuffer, oldBuffer, static_cast<size_t>(m_pairCount) * sizeof(b2Pair));
        b2Free(oldBuffer);
    }
    // Ordering the ids makes the pair found from 7 to 3 equal to the one found from 3 to 7, so the
    // sort brings them together.
    m_pairBuffer[m_pairCount].proxyIdA = b2Min(proxyId, m_queryProxyId);
    m_pairBuffer[m_pairCount].proxyIdB = b2Max(proxyId, m_queryProxyId);
    ++m_pairCount;
    return true;
}

void b2BroadPhase::UpdatePairs(b2PairCallback* callback)
{
    m_pairCount = 0;
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        m_queryProxyId = m_moveBuffer[i];
        if (m_queryProxyId == e_nullProxy)
            continue;
        m_moveSlots[size_t(m_queryProxyId)] = MoveSlot();
        const b2AABB& fatAABB = m_tree.GetFatAABB(m_queryProxyId);
        m_tree.Query(this, fatAABB);
    }
    // Emptied before the callbacks run, so a move buffered from AddPair waits for the next update.
    // AddPair must not call UpdatePairs, which would reset the pair buffer being walked.
    m_moveCount = 0;

    std::sort(m_pairBuffer, m_pairBuffer + m_pairCount, [](const b2Pair& a, const b2Pair& b) {
        if (a.proxyIdA != b.proxyIdA)
            return a.proxyIdA < b.proxyIdA;
        return a.proxyIdB < b.proxyIdB;
    });

    int32_t i = 0;
    while (i < m_pairCount)
    {
        const b2Pair* primaryPair = m_pairBuffer + i;
        callback->AddPair(m_tree.GetUserData(primaryPair->proxyIdA), m_tree.GetUserData(primaryPair->proxyIdB));
        ++i;
        // Skips equal neighbours. If 3 and 7 both moved, (3,7) was gathered twice but is reported
        // once.
        while (i < m_pairCount)
        {
            const b2Pair* pair = m_pairBuffer + i;
            if (pair->proxyIdA != primaryPair->proxyIdA || pair->proxyIdB != primaryPair->proxyIdB)
                break;
            ++i;
        }
    }
}
