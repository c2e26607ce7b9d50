#pragma once
// The trees the tree benchmarks stand on a terrain: one prototype, count
// instances at the same pseudo-random positions and sizes every run.
#include "Runtime/Terrain/TerrainData.h"

inline void PlantBenchmarkTrees(TreeDatabase& trees, Velka::GameObject* prefab, int count)
{
    TreePrototype prototype;
    prototype.prefab = prefab;
    trees.SetTreePrototypes(&prototype, 1);
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (int i = 0; i < count; ++i)
    {
        TreeInstance tree;
        tree.position = Vector3f(next(), 0, next());
        tree.widthScale = tree.heightScale = 0.8f + 0.4f * next();
        trees.GetInstances().push_back(tree);
    }
}
