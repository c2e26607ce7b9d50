// Display lists: the reference count from 1, replay through the base, and
// release from two threads, where exactly one destroys the list.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"

namespace
{
// What happened to one list, kept outside it so it can be read after the
// list is gone.
struct DisplayListFate
{
    std::atomic<int> destroyed{0};
    std::atomic<int> plays{0};
    std::atomic<int> playsAfterDestruction{0};
    const Corvex::PropertySheet* lastSheet = nullptr;
    std::thread::id destroyedOn;
};

class FateDisplayList : public GfxDisplayList
{
public:
    explicit FateDisplayList(DisplayListFate& fate) : m_Fate(fate) {}

    void Play(const Corvex::PropertySheet* properties) override
    {
        if (m_Fate.destroyed.load() != 0)
            m_Fate.playsAfterDestruction.fetch_add(1);
        m_Fate.lastSheet = properties;
        m_Fate.plays.fetch_add(1);
    }

protected:
    ~FateDisplayList() override
    {
        m_Fate.destroyedOn = std::this_thread::get_id();
        m_Fate.destroyed.fetch_add(1);
    }

private:
    DisplayListFate& m_Fate;
};

// Large enough to come from the heap rather than a thread's small-block
// cache, so its bytes show in the manager's total.
class LargeDisplayList : public FateDisplayList
{
public:
    using FateDisplayList::FateDisplayList;
    char payload[1 << 20] = {};
};
} // namespace

TEST(GfxDisplayList, CountStartsAtOneAndTheReleaseThatReachesZeroDestroysAndFrees)
{
    // The manager started as the player starts it, so its allocators count
    // every block (before that, blocks come from the uncounted fallback).
    MemoryManager& memory = GetMemoryManager();
    if (!memory.IsInitialized())
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        memory.ThreadInitialize(0);
    }
    // Frees that other threads queued for the main heap (a render thread of
    // an earlier test letting go of its lists) land now, as at a frame's end,
    // not inside the allocation measured.
    memory.FrameMaintenance(false);
    const size_t before = memory.GetTotalAllocatedMemory();
    DisplayListFate fate;
    GfxDisplayList* list = new LargeDisplayList(fate);
    ASSERT_NE(list, nullptr);
    EXPECT_GE(memory.GetTotalAllocatedMemory(), before + sizeof(LargeDisplayList)) << "made through the engine's allocator";
    EXPECT_EQ(list->GetRefCount(), 1);

    const Corvex::PropertySheet* sheet = reinterpret_cast<const Corvex::PropertySheet*>(&fate);
    list->Play(sheet);
    EXPECT_EQ(fate.plays.load(), 1);
    EXPECT_EQ(fate.lastSheet, sheet);

    list->AddRef();
    EXPECT_EQ(list->GetRefCount(), 2);
    list->Release();
    EXPECT_EQ(fate.destroyed.load(), 0);
    EXPECT_EQ(list->GetRefCount(), 1);
    list->Release();
    EXPECT_EQ(fate.destroyed.load(), 1) << "through the virtual destructor";
    EXPECT_LT(memory.GetTotalAllocatedMemory(), before + sizeof(LargeDisplayList)) << "the destructor also frees the list";
}

// Both threads meet before each list and release it together, so their two
// releases of one list overlap: each list must be destroyed exactly once, by
// one of the two, and never touched after (the sanitizer builds see a late
// touch).
TEST(GfxDisplayListThreads, TwoThreadsReleasingTheSameListDestroyItExactlyOnce)
{
    constexpr int kLists = 2000;
    std::vector<std::unique_ptr<DisplayListFate>> fates;
    std::vector<GfxDisplayList*> lists;
    for (int i = 0; i < kLists; ++i)
    {
        fates.push_back(std::make_unique<DisplayListFate>());
        GfxDisplayList* list = new FateDisplayList(*fates.back());
        list->AddRef(); // one reference for each thread
        lists.push_back(list);
    }

    std::atomic<int> arrivals{0};
    auto releaseAll = [&] {
        for (int i = 0; i < kLists; ++i)
        {
            arrivals.fetch_add(1);
            // Spin briefly, then let the other thread run where both share a core.
            for (int spins = 0; arrivals.load() < 2 * (i + 1); ++spins)
            {
                if (spins < 256)
                    __builtin_ia32_pause();
                else
                    std::this_thread::yield();
            }
            lists[static_cast<size_t>(i)]->Release();
        }
    };
    std::thread first(releaseAll);
    std::thread second(releaseAll);
    const std::thread::id ids[2] = {first.get_id(), second.get_id()};
    first.join();
    second.join();

    for (int i = 0; i < kLists; ++i)
    {
        ASSERT_EQ(fates[i]->destroyed.load(), 1) << "list " << i;
        ASSERT_TRUE(fates[i]->destroyedOn == ids[0] || fates[i]->destroyedOn == ids[1]) << "list " << i;
    }
}

// The material drops its reference while the render thread still holds the
// one it took for playing: the list lives on until the render thread's
// release, which destroys it on that thread.
TEST(GfxDisplayListThreads, AListDroppedWhileTheRenderThreadPlaysItDiesWithTheRenderThreadsRelease)
{
    DisplayListFate fate;
    GfxDisplayList* list = new FateDisplayList(fate);
    list->AddRef(); // taken for the render thread when the play was sent

    std::atomic<bool> dropped{false};
    std::atomic<bool> firstPlayDone{false};
    std::thread renderThread([&] {
        list->Play(nullptr);
        firstPlayDone.store(true);
        while (!dropped.load())
        {
        }
        list->Play(nullptr); // still playing after the main thread's drop
        list->Release();
    });
    while (!firstPlayDone.load())
    {
    }
    list->Release(); // the material drops its list
    EXPECT_EQ(fate.destroyed.load(), 0) << "the render thread's reference keeps it";
    const std::thread::id renderId = renderThread.get_id();
    dropped.store(true);
    renderThread.join();

    EXPECT_EQ(fate.plays.load(), 2);
    EXPECT_EQ(fate.playsAfterDestruction.load(), 0);
    EXPECT_EQ(fate.destroyed.load(), 1);
    EXPECT_TRUE(fate.destroyedOn == renderId) << "destroyed by the render thread's release";
}
