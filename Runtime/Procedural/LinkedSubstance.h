#pragma once
// LinkedSubstance: the linked data and engine handle shared by every
// material linked in one pass, with its memory-budget levels.
// Threading: counted from any thread; the budget fields belong to the
// Substance worker.
// Ownership: the last Release forgets it in the Substance system, releases
// the engine handle and frees the linked data unless the archive owns it.
#include <atomic>
#include <cstddef>
#include <cstdint>

struct SubstanceHandle;

class LinkedSubstance
{
public:
    // A new linked substance with one reference (kMemSubstance, alignment 32).
    static LinkedSubstance* Create();
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // v = 0 → active level 1, 1 → 2, 2 or 3 → 3, anything else → 0.
    void SetCacheSize(int v);
    void AddPendingMaterial() { m_PendingMaterials.fetch_add(1, std::memory_order_relaxed); }
    void RemovePendingMaterial() { m_PendingMaterials.fetch_sub(1, std::memory_order_relaxed); }
    int GetPendingMaterials() const { return m_PendingMaterials.load(std::memory_order_acquire); }

    uint8_t* linkedData = nullptr;
    size_t linkedSize = 0;
    SubstanceHandle* handle = nullptr;
    bool dataNotOwned = false;
    int budgetLevel = 0;
    int cacheSize = 4;

private:
    LinkedSubstance() = default;
    ~LinkedSubstance() = default;

    std::atomic<int> m_RefCount{1};
    std::atomic<int> m_PendingMaterials{0};
};

// The budget of a level in bytes (128, 256, 512 MiB, 0 = no limit, else 1);
// the active budget takes 128 MiB where the table says 1.
uint32_t SubstanceBudgetBytes(int level, bool active);
