// The per-pass cache of recorded set-ups: fill order, least recently used
// eviction with lookups moving hits to the front, the valid bit, and the
// references of the lists it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/Shaders/MaterialPassCache.h"

namespace
{
class CountedPassList : public GfxDisplayList
{
public:
    explicit CountedPassList(int& destroyed) : m_Destroyed(destroyed) {}
    void Play(const Corvex::PropertySheet*) override {}

protected:
    ~CountedPassList() override { ++m_Destroyed; }

private:
    int& m_Destroyed;
};

ShaderKeywordSet PassKey(int keyword)
{
    ShaderKeywordSet set;
    set.Enable(keyword);
    return set;
}

const ChannelAssigns* PassChannels(int n) { return reinterpret_cast<const ChannelAssigns*>(static_cast<uintptr_t>(0x1000 * n)); }

std::string UseOrderText(const CachedPassRecord& record)
{
    std::string text;
    for (uint8_t slot : record.useOrder)
    {
        if (!text.empty())
            text += ' ';
        text += std::to_string(slot & CachedPassRecord::kIndexMask);
        if (slot & CachedPassRecord::kValidBit)
            text += 'v';
    }
    return text;
}
} // namespace

// K1..K5 stored in turn keep K2..K5; a hit on K2 makes it the most recent,
// so the next store evicts K3 rather than K2. Keys are bits 1, 22, 40, 70,
// 127 and 5 (K6); each store's list is destroyed when evicted.
TEST(MaterialPassCache, StoresFillInOrderAndEvictTheLeastRecentlyUsed)
{
    const int keywords[7] = {0, 1, 22, 40, 70, 127, 5}; // K1..K6 at 1..6
    std::array<int, 7> destroyed{};
    CachedPassRecord record;
    EXPECT_EQ(UseOrderText(record), "3 2 1 0");

    enum Op
    {
        kStore,
        kLookup
    };
    const struct
    {
        Op op;
        int key;
        bool hit; // lookups
        const char* useOrder;
        std::vector<int> gone; // keys whose lists were destroyed so far
    } steps[] = {
        {kLookup, 1, false, "3 2 1 0", {}},         {kStore, 1, false, "0v 3 2 1", {}},        {kStore, 2, false, "1v 0v 3 2", {}},
        {kLookup, 3, false, "1v 0v 3 2", {}}, // stops at the first empty position
        {kStore, 3, false, "2v 1v 0v 3", {}},       {kStore, 4, false, "3v 2v 1v 0v", {}},     {kStore, 5, false, "0v 3v 2v 1v", {1}},
        {kLookup, 1, false, "0v 3v 2v 1v", {1}},    {kLookup, 2, true, "1v 0v 3v 2v", {1}},    {kStore, 6, false, "2v 1v 0v 3v", {1, 3}},
        {kLookup, 3, false, "2v 1v 0v 3v", {1, 3}}, {kLookup, 4, true, "3v 2v 1v 0v", {1, 3}}, {kLookup, 5, true, "0v 3v 2v 1v", {1, 3}},
        {kLookup, 6, true, "2v 0v 3v 1v", {1, 3}},  {kLookup, 2, true, "1v 2v 0v 3v", {1, 3}},
    };
    const CachedPassEntry* lastHit = nullptr;
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const auto& s = steps[i];
        const std::string what = "step " + std::to_string(i) + (s.op == kStore ? ": store K" : ": lookup K") + std::to_string(s.key);
        if (s.op == kStore)
        {
            record.Store(new CountedPassList(destroyed[s.key]), PassChannels(s.key), PassKey(keywords[s.key]));
        }
        else
        {
            lastHit = record.Lookup(PassKey(keywords[s.key]));
            EXPECT_EQ(lastHit != nullptr, s.hit) << what;
            if (lastHit != nullptr)
            {
                EXPECT_EQ(lastHit->channels, PassChannels(s.key)) << what;
                EXPECT_TRUE(lastHit->keywords == PassKey(keywords[s.key])) << what;
            }
        }
        EXPECT_EQ(UseOrderText(record), s.useOrder) << what;
        for (int k = 1; k <= 6; ++k)
        {
            const bool gone = std::find(s.gone.begin(), s.gone.end(), k) != s.gone.end();
            EXPECT_EQ(destroyed[k], gone ? 1 : 0) << what << ", list of K" << k;
        }
    }

    record.Invalidate();
    EXPECT_EQ(UseOrderText(record), "3 2 1 0");
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(destroyed[k], 1) << "after Invalidate, list of K" << k;
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(record.Lookup(PassKey(keywords[k])), nullptr) << "K" << k;
    for (const CachedPassEntry& entry : record.entries)
    {
        EXPECT_EQ(entry.displayList, nullptr);
        EXPECT_EQ(entry.channels, nullptr);
    }
}

// Empty entries hold zero keywords, which equal the empty keyword set: only
// the valid bit tells them from a set-up recorded without keywords.
TEST(MaterialPassCache, EmptyEntriesNeverMatchTheEmptyKeywordSet)
{
    int destroyed = 0;
    const ShaderKeywordSet none;
    CachedPassRecord record;
    EXPECT_EQ(record.Lookup(none), nullptr);
    record.Store(new CountedPassList(destroyed), PassChannels(1), PassKey(3));
    EXPECT_EQ(record.Lookup(none), nullptr);
    record.Store(new CountedPassList(destroyed), PassChannels(2), none);
    const CachedPassEntry* hit = record.Lookup(none);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->channels, PassChannels(2));
    record.Invalidate();
    EXPECT_EQ(destroyed, 2);
}

// A list the render thread still holds outlives the record's release.
TEST(MaterialPassCache, ReleasingAnEntryDropsOnlyTheRecordsReference)
{
    int destroyed = 0;
    CachedPassRecord record;
    GfxDisplayList* list = new CountedPassList(destroyed);
    list->AddRef(); // another holder
    record.Store(list, PassChannels(1), PassKey(1));
    record.Invalidate();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(list->GetRefCount(), 1);
    list->Release();
    EXPECT_EQ(destroyed, 1);
}
