// The Direct3D devices' chunked record pool: 255 records a chunk, a new
// chunk only when every chunk is full, freed records reused from the chunk
// they were freed into, records constructed and destroyed in place.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3DRecordPool.h"

namespace
{
struct PoolProbeRecord
{
    static int s_Live;
    explicit PoolProbeRecord(int value) : m_Value(value) { ++s_Live; }
    ~PoolProbeRecord() { --s_Live; }
    void* m_Pointer = nullptr;
    int m_Value;
    int m_Padding[3] = {};
};
int PoolProbeRecord::s_Live = 0;

TEST(D3DRecordPool, ChunksHold255RecordsAndGrowOnlyWhenAllAreFull)
{
    D3DRecordPool<PoolProbeRecord> pool;
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    std::vector<PoolProbeRecord*> records;
    for (int i = 0; i < 255; ++i)
        records.push_back(pool.Allocate(i));
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(std::set<PoolProbeRecord*>(records.begin(), records.end()).size(), 255u) << "every record distinct";
    records.push_back(pool.Allocate(255));
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(PoolProbeRecord::s_Live, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(records[i]->m_Value, i);

    // A record freed in the first chunk is the next one handed out, though
    // the second chunk has room.
    PoolProbeRecord* freed = records[100];
    pool.Free(freed);
    EXPECT_EQ(PoolProbeRecord::s_Live, 255);
    PoolProbeRecord* again = pool.Allocate(1000);
    EXPECT_EQ(again, freed);
    EXPECT_EQ(again->m_Value, 1000);
    records[100] = again;

    // Freeing everything and allocating as many again makes no chunk.
    for (PoolProbeRecord* record : records)
        pool.Free(record);
    EXPECT_EQ(PoolProbeRecord::s_Live, 0);
    for (int i = 0; i < 256; ++i)
        records[i] = pool.Allocate(i);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    for (PoolProbeRecord* record : records)
        pool.Free(record);
    pool.Free(nullptr);
    EXPECT_EQ(PoolProbeRecord::s_Live, 0);
}

TEST(D3DRecordPool, RecordsFromAnotherPoolAreLeftAlone)
{
    D3DRecordPool<PoolProbeRecord> a, b;
    PoolProbeRecord* record = a.Allocate(7);
    PoolProbeRecord* other = b.Allocate(8);
    b.Free(record);
    EXPECT_EQ(record->m_Value, 7) << "not destroyed by a pool that does not hold it";
    EXPECT_EQ(PoolProbeRecord::s_Live, 2);
    a.Free(record);
    b.Free(other);
    EXPECT_EQ(PoolProbeRecord::s_Live, 0);
}
} // namespace
