#include "Runtime/Scene/DerivationOrder.h"

#include <vector>

#include "Runtime/Serialize/BaseClasses/Object.h"

namespace Velka
{
uint32_t DerivationOrder::s_Count = 0;
uint32_t DerivationOrder::s_Orders[kClassIDCount];
DerivedRange DerivationOrder::s_Ranges[kClassIDCount];

void DerivationOrder::Visit(uint32_t classID, const std::vector<std::vector<uint32_t>>& children, uint32_t& next)
{
    const uint32_t first = next++;
    s_Orders[classID] = first;
    for (uint32_t child : children[classID])
        Visit(child, children, next);
    s_Ranges[classID] = DerivedRange{first, next - first};
}

void DerivationOrder::Build()
{
    Clear();
    const uint32_t count = Object::ms_MaxClassID < kClassIDCount ? Object::ms_MaxClassID : kClassIDCount;
    if (count == 0)
        return;

    // A class's bases form one chain, so its parent is the base with the
    // most bases of its own. The matrix, not the registry's records, decides:
    // a class registered after the matrix was built derives from nothing,
    // not even itself, and stays unnumbered.
    std::vector<uint32_t> depth(count, 0);
    for (uint32_t c = 0; c < count; ++c)
        for (uint32_t b = 0; b < count; ++b)
            depth[c] += Object::IsDerivedFromClassID(int(c), int(b));

    std::vector<std::vector<uint32_t>> children(count);
    std::vector<uint32_t> roots;
    for (uint32_t c = 0; c < count; ++c)
    {
        if (!Object::IsDerivedFromClassID(int(c), int(c)))
            continue;
        uint32_t parent = kUnordered;
        for (uint32_t b = 0; b < count; ++b)
            if (b != c && Object::IsDerivedFromClassID(int(c), int(b)) && (parent == kUnordered || depth[b] > depth[parent]))
                parent = b;
        (parent == kUnordered ? roots : children[parent]).push_back(c);
    }

    uint32_t next = 0;
    for (uint32_t root : roots)
        Visit(root, children, next);
    s_Count = count;
}

void DerivationOrder::Clear()
{
    for (uint32_t i = 0; i < kClassIDCount; ++i)
    {
        s_Orders[i] = kUnordered;
        s_Ranges[i] = DerivedRange{0, 0};
    }
    s_Count = 0;
}

uint32_t DerivationOrder::NumberClass(int classID)
{
    if (s_Count == 0)
        Build();
    return uint32_t(classID) < s_Count ? s_Orders[classID] : kUnordered;
}
} // namespace Velka
