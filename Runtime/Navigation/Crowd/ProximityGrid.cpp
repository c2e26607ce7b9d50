/*
 * Hashes integer grid cells into buckets whose items are linked by 16-bit indices through one
 * fixed pool. Clear starts a new round and sets the cell size, AddItem pushes an id into each
 * covered cell, and QueryItems walks cells outward from the centre of a box. Different cells may
 * share a bucket, so each item stores its cell and CellItems compares it. The occupied bounds
 * collected by AddItem limit how far a query walks.
 */
#include "Runtime/Navigation/Crowd/ProximityGrid.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Navigation/Core/NavMeshAlloc.h"

namespace
{
// Ends a chain and also marks a free slot in the seen set. The pool holds at most 0xFFFF items, so
// the highest index is 0xFFFE and never collides with it.
const uint16_t kEnd = 0xFFFF;

// Rounds up, 5 to 8 for instance, because Bucket masks with the count minus one and that needs a
// power of two.
int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Floor keeps negative cells apart: -0.5 falls in cell -1, where a plain cast would put it in cell
// 0.
int Cell(float v, float inv) { return int(std::floor(v * inv)); }
} // namespace

bool ProximityGrid::Init(int poolSize)
{
    Release();
    const int size = std::max(1, std::min(poolSize, kMaxPoolSize));
    const int buckets = NextPowerOfTwo(size);
    m_Buckets = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(buckets)));
    m_Pool = static_cast<Item*>(NavAlloc(sizeof(Item) * size_t(size)));
    if (m_Buckets == nullptr || m_Pool == nullptr)
    {
        // Frees whichever of the two allocations succeeded.
        Release();
        return false;
    }
    m_PoolSize = size;
    m_BucketCount = buckets;
    // Needs m_BucketCount set above, since it loops over that many buckets to empty the fresh
    // memory.
    Clear(1.0f, 1.0f);
    return true;
}

void ProximityGrid::Release()
{
    NavFree(m_Buckets);
    NavFree(m_Pool);
    m_Buckets = nullptr;
    m_Pool = nullptr;
    // The zero counts make later adds and queries return at once.
    m_PoolSize = 0;
    m_BucketCount = 0;
    m_ItemCount = 0;
}

// Cell sizes must not be zero. Pool items aren't wiped, as no bucket leads to them any more.
void ProximityGrid::Clear(float cellSizeX, float cellSizeZ)
{
    for (int i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = kEnd;
    m_ItemCount = 0;
    m_InvCellSizeX = 1.0f / cellSizeX;
    m_InvCellSizeZ = 1.0f / cellSizeZ;
    // Inverted bounds let the first item set them, and make a query of an empty grid find an empty
    // range.
    m_Bounds[0] = 0xFFFF;
    m_Bounds[1] = 0xFFFF;
    m_Bounds[2] = -0xFFFF;
    m_Bounds[3] = -0xFFFF;
}

uint32_t ProximityGrid::Bucket(int x, int z) const
{
    return ((uint32_t(x) * 73856093u) ^ (uint32_t(z) * 19349663u)) & uint32_t(m_BucketCount - 1);
}

void ProximityGrid::AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ)
{
    if (m_BucketCount == 0)
        return;
    const int iminx = Cell(minX, m_InvCellSizeX);
    const int iminz = Cell(minZ, m_InvCellSizeZ);
    const int imaxx = Cell(maxX, m_InvCellSizeX);
    const int imaxz = Cell(maxZ, m_InvCellSizeZ);
    m_Bounds[0] = std::min(m_Bounds[0], iminx);
    m_Bounds[1] = std::min(m_Bounds[1], iminz);
    m_Bounds[2] = std::max(m_Bounds[2], imaxx);
    m_Bounds[3] = std::max(m_Bounds[3], imaxz);
    for (int z = iminz; z <= imaxz; ++z)
        for (int x = iminx; x <= imaxx; ++x)
        {
            // The bounds have already grown by now, so they may cover cells that hold nothing.
            if (m_ItemCount >= m_PoolSize)
                return;
            const uint32_t bucket = Bucket(x, z);
            const uint16_t index = uint16_t(m_ItemCount++);
            Item& item = m_Pool[index];
            item.id = id;
            item.x = x;
            item.z = z;
            // New items go to the head of the chain, so the latest added is found first.
            item.next = m_Buckets[bucket];
            m_Buckets[bucket] = index;
        }
}

namespace
{
// Inserts id into an open-addressed set of slots (a power of two, more than
// it ever holds); false when it was there already.
bool InsertSeen(uint16_t* seen, int slots, uint16_t id)
{
    const uint32_t mask = uint32_t(slots - 1);
    // Probes slot after slot and ends only because the set always keeps a free one.
    for (uint32_t h = (uint32_t(id) * 2654435761u) >> 16;; ++h)
    {
        uint16_t& slot = seen[h & mask];
        if (slot == id)
            return false;
        if (slot == kEnd)
        {
            slot = id;
            return true;
        }
    }
}
} // namespace

int ProximityGrid::CellItems(int x, int z, uint16_t* ids, int count, int maxIds, bool unique, uint16_t* seen) const
{
    for (uint16_t i = m_Buckets[Bucket(x, z)]; i != kEnd && count < maxIds; i = m_Pool[i].next)
    {
        const Item& item = m_Pool[i];
        if (item.x != x || item.z != z)
            continue;
        if (unique)
        {
            // 0xFFFF marks a free slot of the set: such an id is looked for plainly.
            const bool repeated = (seen == nullptr || item.id == kEnd) ? std::find(ids, ids + count, item.id) != ids + count
                                                                       : !InsertSeen(seen, kSeenSlots, item.id);
            if (repeated)
                continue;
        }
        ids[count++] = item.id;
    }
    return count;
}

int ProximityGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const
{
    if (m_BucketCount == 0 || maxIds <= 0)
        return 0;
    const int iminx = std::max(Cell(minX, m_InvCellSizeX), m_Bounds[0]);
    const int iminz = std::max(Cell(minZ, m_InvCellSizeZ), m_Bounds[1]);
    const int imaxx = std::min(Cell(maxX, m_InvCellSizeX), m_Bounds[2]);
    const int imaxz = std::min(Cell(maxZ, m_InvCellSizeZ), m_Bounds[3]);
    if (iminx > imaxx || iminz > imaxz)
        return 0;
    // An id is pushed once per cell by each AddItem, so a single cell needs no search for repeats.
    if (iminx == imaxx && iminz == imaxz)
        return CellItems(iminx, iminz, ids, 0, maxIds, false, nullptr);
    // The set stays at most half full; larger queries compare plainly.
    uint16_t seenSlots[kSeenSlots];
    uint16_t* seen = nullptr;
    if (maxIds <= kSeenSlots / 2)
    {
        std::fill(seenSlots, seenSlots + kSeenSlots, kEnd);
        seen = seenSlots;
    }
    const int cx = (iminx + imaxx) / 2;
    const int cz = (iminz + imaxz) / 2;
    // The side is made odd so that the square surrounds the centre cell: x from 0 to 3 gives
    // centre 1 and side 5, covering -1 to 3.
    const int side = std::max((imaxx - iminx + 1) | 1, (imaxz - iminz + 1) | 1);
    // Legs of 1, 1, 2, 2, 3, 3, ... cells turning +x, +z, -x, -z.
    static const int kDirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    int x = cx;
    int z = cz;
    int count = 0;
    int dir = 0;
    int leg = 1;
    int visited = 0;
    const int cells = side * side;
    while (visited < cells)
    {
        for (int turn = 0; turn < 2 && visited < cells; ++turn)
        {
            for (int step = 0; step < leg && visited < cells; ++step)
            {
                // Cells outside the box still count as visited but aren't read, which keeps the
                // spiral regular for long, narrow boxes.
                if (x >= iminx && x <= imaxx && z >= iminz && z <= imaxz)
                {
                    count = CellItems(x, z, ids, count, maxIds, true, seen);
                    // Since the walk starts at the centre, a full result has dropped the outer
                    // cells.
                    if (count >= maxIds)
                        return count;
                }
                ++visited;
                x += kDirs[dir][0];
                z += kDirs[dir][1];
            }
            dir = (dir + 1) & 3;
        }
        ++leg;
    }
    return count;
}

// Given in cells as min x, min z, max x, max z; the minimums exceed the maximums while nothing has
// been added.
void ProximityGrid::GetBounds(int bounds[4]) const
{
    for (int i = 0; i < 4; ++i)
        bounds[i] = m_Bounds[i];
}
