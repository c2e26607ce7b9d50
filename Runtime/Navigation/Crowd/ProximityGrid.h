#pragma once
// A spatial hash over the crowd's agents and obstacles, rebuilt every frame:
// each item is pushed into every cell its box covers. Ids are positions in
// the crowd's active lists. Threading: built on one thread, then read from
// any number. Memory: NavAlloc at Init only.
#include <cstdint>

class ProximityGrid
{
public:
    static constexpr int kMaxPoolSize = 0xFFFF;

    ProximityGrid() = default;
    ~ProximityGrid() { Release(); }
    ProximityGrid(const ProximityGrid&) = delete;
    ProximityGrid& operator=(const ProximityGrid&) = delete;

    bool Init(int poolSize);
    void Release();
    void Clear(float cellSizeX, float cellSizeZ);
    // Stops silently when the pool is full.
    void AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ);
    // One cell: every matching item of its chain, duplicates included.
    // Several cells: a square spiral from the centre cell, each id once.
    int QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const;

    int GetPoolSize() const { return m_PoolSize; }
    int GetItemCount() const { return m_ItemCount; }
    int GetBucketCount() const { return m_BucketCount; }
    void GetBounds(int bounds[4]) const;
    float GetInvCellSizeX() const { return m_InvCellSizeX; }
    float GetInvCellSizeZ() const { return m_InvCellSizeZ; }

private:
    struct Item
    {
        uint16_t id;
        uint16_t next;
        int32_t x;
        int32_t z;
    };
    uint32_t Bucket(int x, int z) const;
    // With unique, ids already returned are skipped, found through seen (an
    // open-addressed set of kSeenSlots) or, without it, by comparison.
    int CellItems(int x, int z, uint16_t* ids, int count, int maxIds, bool unique, uint16_t* seen) const;
    static constexpr int kSeenSlots = 256;

    float m_InvCellSizeX = 1.0f;
    float m_InvCellSizeZ = 1.0f;
    Item* m_Pool = nullptr;
    int m_ItemCount = 0;
    int m_PoolSize = 0;
    uint16_t* m_Buckets = nullptr;
    int m_BucketCount = 0;
    int m_Bounds[4] = {0xFFFF, 0xFFFF, -0xFFFF, -0xFFFF};
};
