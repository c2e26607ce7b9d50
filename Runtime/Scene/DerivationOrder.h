#pragma once
// The registered classes numbered in tree order, so that the classes derived
// from one class (itself included) are one run of numbers: "is derived from"
// over a component list becomes one unsigned compare per entry, with the
// run read once per query. Game objects keep each component's number beside
// its class ID.
// Built from the object model's derivation matrix, so its answers are the
// matrix's; GameObject::InitializeClass rebuilds it (the class registry is
// complete by then) and CleanupClass clears it. Before the first build and
// after a clear every class is unnumbered and every run empty.
// Threading: main thread only.
// Errors: none; class IDs outside the matrix are unnumbered and derive from
// nothing.
#include <cstdint>
#include <vector>

#include "Runtime/Serialize/BaseClasses/ClassIDs.h"

namespace Velka
{
struct DerivedRange
{
    uint32_t first;
    uint32_t count;

    bool Contains(uint32_t order) const { return order - first < count; }
};

class DerivationOrder
{
public:
    // Falls in no run.
    static constexpr uint32_t kUnordered = 0xFFFFFFFFu;

    static void Build();
    static void Clear();
    static bool IsBuilt() { return s_Count != 0; }

    // The class's number; builds first when nothing is built yet.
    static uint32_t NumberClass(int classID);
    // The run of the classes derived from classID; empty for classes that
    // are not registered.
    // Unnumbered classes have empty runs, so only the table's size bounds
    // the read: for a constant class ID the test folds away.
    static DerivedRange RangeOf(int classID) { return uint32_t(classID) < kClassIDCount ? s_Ranges[classID] : DerivedRange{0, 0}; }

private:
    static void Visit(uint32_t classID, const std::vector<std::vector<uint32_t>>& children, uint32_t& next);

    static uint32_t s_Count; // classes covered; 0 when not built
    static uint32_t s_Orders[kClassIDCount];
    static DerivedRange s_Ranges[kClassIDCount];
};
} // namespace Velka
