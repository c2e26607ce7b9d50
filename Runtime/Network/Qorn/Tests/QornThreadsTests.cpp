// Hand-overs between the network thread and the main thread.
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornReliability.h"
#include "TestSupport/WaitUntil.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace qorn
{
namespace
{
struct StateRecord
{
    uint32_t sequence;
    std::atomic<int>* alive;
};
} // namespace

// One thread keeps replacing the state, the other takes whatever is newest:
// the taker sees strictly newer states, a placeholder is queued only when the
// slot was empty, and every record is released exactly once.
TEST(QornThreads, LatestStateSlotHandsOverOnlyNewerStates)
{
    constexpr uint32_t kStates = 20000;
    LatestStateSlot<StateRecord> slot;
    std::atomic<int> alive{0};
    std::atomic<uint32_t> placeholders{0};
    std::atomic<bool> done{false};

    std::thread network([&] {
        for (uint32_t s = 1; s <= kStates; ++s)
        {
            alive.fetch_add(1);
            StateRecord* older = slot.Exchange(new StateRecord{s, &alive});
            if (older == nullptr)
                placeholders.fetch_add(1);
            else
            {
                older->alive->fetch_sub(1);
                delete older;
            }
        }
        done.store(true);
    });

    uint32_t last = 0;
    uint32_t taken = 0;
    bool ordered = true;
    const bool finished = WaitUntil([&] {
        const bool producerDone = done.load();
        if (StateRecord* record = slot.Take())
        {
            ordered &= record->sequence > last;
            last = record->sequence;
            ++taken;
            alive.fetch_sub(1);
            delete record;
        }
        return producerDone && last == kStates;
    });
    network.join();
    if (StateRecord* rest = slot.Take())
    {
        alive.fetch_sub(1);
        delete rest;
    }
    ASSERT_TRUE(finished);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, kStates);
    EXPECT_EQ(alive.load(), 0);
    // The first exchange and the one after each take but the last find the
    // slot empty: one placeholder per record the taker gets.
    EXPECT_EQ(placeholders.load(), taken);
}
} // namespace qorn
