/*
 * Exercises the dense hash containers through growth, erasure, reinsertion and duplicate inserts.
 * Marker keys must be set before the first insert.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Containers/DenseHashMap.h"

TEST(DenseHashMap, InsertFindEraseAndGrowAcrossRehashes)
{
    dense_hash_map<int, int> map;
    // 0 and -1 mark empty and erased slots and cannot be stored, hence keys start at 1.
    map.set_empty_key(0);
    map.set_deleted_key(-1);
    for (int i = 1; i <= 10000; ++i)
        map[i] = i * 3;
    ASSERT_EQ(map.size(), 10000u);
    for (int i = 1; i <= 10000; i += 2)
        map.erase(i);
    EXPECT_EQ(map.size(), 5000u);
    EXPECT_EQ(map.find(3), map.end());
    ASSERT_NE(map.find(4), map.end());
    EXPECT_EQ(map.find(4)->second, 12);
    // A key erased and inserted again must be found once.
    map[5] = 7;
    EXPECT_EQ(map.count(5), 1u);
    EXPECT_EQ(map[5], 7);
}

TEST(DenseHashSet, HoldsDistinctKeys)
{
    dense_hash_set<long long> set;
    // Nothing is erased here, so no deleted key is needed.
    set.set_empty_key(-1);
    for (long long v : {5LL, 9LL, 5LL, 1LL << 40})
        set.insert(v);
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.count(1LL << 40));
    EXPECT_FALSE(set.count(6));
}
