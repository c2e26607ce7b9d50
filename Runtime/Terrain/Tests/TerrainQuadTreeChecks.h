#pragma once
// What the terrain renderer tests read from a renderer's quad tree.
#include <vector>

#include "Runtime/Terrain/TerrainRenderer.h"

inline std::vector<const QuadTreeNode*> TerrainLeaves(const TerrainRenderer& renderer)
{
    std::vector<const QuadTreeNode*> leaves;
    for (const QuadTreeNode& node : renderer.GetNodes())
        if (node.state == QuadTreeNode::kStateLeaf)
            leaves.push_back(&node);
    return leaves;
}

// Leaves beside a neighbour two or more levels coarser, looked up across the
// terrain borders: a leaf whose same-level neighbour is unused must have that
// neighbour's parent as a leaf.
inline int TerrainCoarseJumps(TerrainRenderer& renderer)
{
    static constexpr int kDx[4] = {-1, 1, 0, 0}, kDz[4] = {0, 0, 1, -1};
    int jumps = 0;
    for (const QuadTreeNode* leaf : TerrainLeaves(renderer))
        for (int d = 0; d < 4; ++d)
        {
            TerrainRenderer* owner = nullptr;
            QuadTreeNode* n = renderer.Find(leaf->x + kDx[d], leaf->z + kDz[d], leaf->level, &owner);
            if (n == nullptr || n->state != QuadTreeNode::kStateUnused)
                continue;
            QuadTreeNode* p = owner->Find(n->x / 2, n->z / 2, n->level + 1);
            if (p != nullptr && p->state != QuadTreeNode::kStateLeaf)
                ++jumps;
        }
    return jumps;
}
