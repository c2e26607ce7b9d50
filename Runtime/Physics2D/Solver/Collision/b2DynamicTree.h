#pragma once
// Dynamic AABB tree of fat boxes: proxies are leaves, inner nodes hold the
// union of their children and are kept balanced by rotations. Node storage
// comes from b2Alloc and doubles when full; proxy ids are node indices and
// are reused. Main thread only; callbacks must not change the tree.
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Common/b2GrowableStack.h"

#include <cstdint>

inline constexpr int32_t b2_nullNode = -1;

struct b2TreeNode
{
    bool IsLeaf() const { return child1 == b2_nullNode; }

    b2AABB aabb;
    void* userData;
    union
    {
        int32_t parent;
        int32_t next;
    };
    int32_t child1;
    int32_t child2;
    int32_t height; // 0 a leaf, -1 a free node
};

class b2DynamicTree
{
public:
    b2DynamicTree();
    ~b2DynamicTree();
    b2DynamicTree(const b2DynamicTree&) = delete;
    b2DynamicTree& operator=(const b2DynamicTree&) = delete;

    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // False when the fat box still holds aabb; else re-inserted, true.
    bool MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);

    void* GetUserData(int32_t proxyId) const { return m_nodes[proxyId].userData; }
    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_nodes[proxyId].aabb; }

    // callback->QueryCallback(int32_t proxyId) -> bool; false ends the query.
    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const;

    // callback->RayCastCallback(const b2RayCastInput&, int32_t proxyId) -> float:
    // 0 ends the cast, a positive value clips it, a negative one is ignored.
    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const;

    int32_t GetRoot() const { return m_root; }
    const b2TreeNode* GetNodes() const { return m_nodes; }
    int32_t GetNodeCount() const { return m_nodeCount; }
    int32_t GetNodeCapacity() const { return m_nodeCapacity; }
    int32_t GetFreeList() const { return m_freeList; }
    int32_t GetInsertionCount() const { return m_insertionCount; }
    int32_t GetHeight() const { return m_root == b2_nullNode ? 0 : m_nodes[m_root].height; }

private:
    int32_t AllocateNode();
    void FreeNode(int32_t node);
    void InsertLeaf(int32_t node);
    void RemoveLeaf(int32_t node);
    int32_t Balance(int32_t index);

    int32_t m_root;
    b2TreeNode* m_nodes;
    int32_t m_nodeCount;
    int32_t m_nodeCapacity;
    int32_t m_freeList;
    int32_t m_insertionCount;
};

template<typename T>
inline void b2DynamicTree::Query(T* callback, const b2AABB& aabb) const
{
    b2GrowableStack stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        const int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (b2TestOverlap(node->aabb, aabb))
        {
            if (node->IsLeaf())
            {
                if (!callback->QueryCallback(nodeId))
                    return;
            }
            else
            {
                stack.Push(node->child1);
                stack.Push(node->child2);
            }
        }
    }
}

template<typename T>
inline void b2DynamicTree::RayCast(T* callback, const b2RayCastInput& input) const
{
    const b2Vec2 p1 = input.p1;
    const b2Vec2 p2 = input.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();

    // Separating axis of the segment's line.
    const b2Vec2 v = b2Cross(1.0f, r);
    const b2Vec2 abs_v = b2Abs(v);

    float maxFraction = input.maxFraction;
    b2AABB segmentAABB;
    {
        const b2Vec2 t = p1 + maxFraction * (p2 - p1);
        segmentAABB.lowerBound = b2Min(p1, t);
        segmentAABB.upperBound = b2Max(p1, t);
    }

    b2GrowableStack stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        const int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (!b2TestOverlap(node->aabb, segmentAABB))
            continue;

        const b2Vec2 c = node->aabb.GetCenter();
        const b2Vec2 h = node->aabb.GetExtents();
        const float separation = std::fabs(b2Dot(v, p1 - c)) - b2Dot(abs_v, h);
        if (separation > 0.0f)
            continue;

        if (node->IsLeaf())
        {
            b2RayCastInput subInput;
            subInput.p1 = input.p1;
            subInput.p2 = input.p2;
            subInput.maxFraction = maxFraction;

            const float value = callback->RayCastCallback(subInput, nodeId);
            if (value == 0.0f)
                return;
            if (value > 0.0f)
            {
                maxFraction = value;
                const b2Vec2 t = p1 + maxFraction * (p2 - p1);
                segmentAABB.lowerBound = b2Min(p1, t);
                segmentAABB.upperBound = b2Max(p1, t);
            }
        }
        else
        {
            stack.Push(node->child1);
            stack.Push(node->child2);
        }
    }
}
