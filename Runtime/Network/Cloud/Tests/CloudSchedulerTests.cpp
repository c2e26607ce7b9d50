// The worker's job list: jobs of every size run once, in the order they were
// scheduled (from the worker itself too), and let go of what they hold.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Network/Cloud/CloudJobScheduler.h"

namespace
{
// Counts the live copies of a job's capture, moved-from ones included.
struct Counted
{
    std::atomic<int>* live;
    explicit Counted(std::atomic<int>& count) : live(&count) { live->fetch_add(1); }
    Counted(Counted&& other) noexcept : live(other.live) { live->fetch_add(1); }
    Counted(const Counted& other) : live(other.live) { live->fetch_add(1); }
    Counted& operator=(const Counted&) = delete;
    ~Counted() { live->fetch_sub(1); }
};

TEST(CloudScheduler, JobsOfEverySizeRunOnceInOrderAndLetGoOfTheirCaptures)
{
    std::atomic<int> live{0};
    std::vector<std::string> ran; // the worker's alone until it is idle
    auto token = std::make_shared<int>(7);
    {
        CloudJobScheduler scheduler;
        ASSERT_TRUE(scheduler.Create());
        // Enough jobs that the waiting list grows while earlier ones run.
        for (int round = 0; round < 300; ++round)
        {
            // Up to four words, as an event's job (a reference and the
            // handler): kept inline.
            scheduler.Schedule([&ran, round, counted = Counted(live)] { ran.push_back("small" + std::to_string(round)); });
            scheduler.Schedule([&ran, held = token, counted = Counted(live)] { ran.push_back("held" + std::to_string(*held)); });
            // More than the inline room: kept on the heap.
            std::array<char, 64> padding{};
            padding[0] = 'x';
            scheduler.Schedule([&ran, round, padding, counted = Counted(live)] { ran.push_back(padding[0] + std::to_string(round)); });
            // A std::function, as a caller may hand one over.
            std::function<void()> function = [&ran, round, counted = Counted(live)] { ran.push_back("function" + std::to_string(round)); };
            scheduler.Schedule(std::move(function));
            // A job that schedules one more: it runs after those already waiting.
            scheduler.Schedule([&ran, &scheduler, round, counted = Counted(live)] {
                ran.push_back("outer" + std::to_string(round));
                scheduler.Schedule([&ran, round, counted = Counted(*counted.live)] { ran.push_back("inner" + std::to_string(round)); });
            });
        }
        scheduler.WaitForIdle();
        EXPECT_EQ(live.load(), 0) << "a job's capture outlived its run";
        EXPECT_EQ(token.use_count(), 1);
        EXPECT_TRUE(scheduler.Shutdown());
    }
    ASSERT_EQ(ran.size(), 300u * 6);
    // Each round's five jobs keep their order; an inner job comes after its
    // outer one and in the order the outer ones ran.
    std::vector<std::string> outer, inner;
    size_t next = 0;
    for (const std::string& entry : ran)
    {
        if (entry.rfind("inner", 0) == 0)
        {
            inner.push_back(entry.substr(5));
            continue;
        }
        const std::string n = std::to_string(next / 5);
        const std::string expected[] = {"small" + n, "held7", "x" + n, "function" + n, "outer" + n};
        EXPECT_EQ(entry, expected[next % 5]) << "at scheduled job " << next;
        if (next % 5 == 4)
            outer.push_back(n);
        ++next;
    }
    EXPECT_EQ(inner, outer);
}

TEST(CloudScheduler, AJobWithoutAQueueIsDroppedAndReleased)
{
    std::atomic<int> live{0};
    bool ran = false;
    CloudJobScheduler scheduler;
    EXPECT_FALSE(scheduler.Schedule([&ran, counted = Counted(live)] { ran = true; }));
    std::array<char, 64> padding{};
    EXPECT_FALSE(scheduler.Schedule([&ran, padding, counted = Counted(live)] { ran = padding[0] == 0; }));
    EXPECT_EQ(live.load(), 0);
    EXPECT_FALSE(ran);
}
} // namespace
