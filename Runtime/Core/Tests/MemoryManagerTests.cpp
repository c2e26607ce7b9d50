#include "Runtime/Core/Allocator/BucketAllocator.h"
#include "Runtime/Core/Allocator/DualThreadAllocator.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Tests/MemoryTestsSupport.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <thread>

namespace
{
// Made by a static initialiser, before the manager is started.
void* s_BlockFromStaticInit = malloc_internal(100, 16, kMemString, kAllocateOptionNone, __FILE__, __LINE__);

DualThreadAllocator* DefaultAllocator() { return static_cast<DualThreadAllocator*>(memtest::StartedManager().GetAllocator(kMemDefault)); }


struct NullAllocator : BaseAllocator
{
    NullAllocator() : BaseAllocator("NULL_ALLOCATOR") {}
    void* Allocate(size_t, int) override { return nullptr; }
    void* Reallocate(void*, size_t, int) override { return nullptr; }
    void Deallocate(void*) override {}
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};
}

TEST(MemoryManager, AlignmentIsRoundedUpToMultiplesOf16)
{
    memtest::StartedManager();
    struct Case
    {
        size_t alignment;
        size_t expected;
    };
    const Case cases[] = {{1, 16}, {4, 16}, {8, 16}, {16, 16}, {24, 32}, {32, 32}, {64, 64}, {256, 256}};
    for (size_t size : {40u, 200u, 5000u, 400000u})
    {
        for (const Case& c : cases)
        {
            void* blocks[16];
            for (void*& p : blocks)
            {
                p = malloc_internal(size, c.alignment, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expected, 0u) << "size " << size << " alignment " << c.alignment;
                memset(p, 0x5A, size);
            }
            for (void* p : blocks)
                free_alloc_internal(p, kMemDefault);
        }
    }
}

TEST(MemoryManager, SizeZeroGivesDistinctUsableBlocks)
{
    MemoryManager& mm = memtest::StartedManager();
    void* a = malloc_internal(0, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    void* b = malloc_internal(0, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    *static_cast<char*>(a) = 1;
    free_alloc_internal(a, kMemDefault);
    free_alloc_internal(b, kMemDefault);

    char* n1 = static_cast<char*>(::operator new(0));
    char* n2 = static_cast<char*>(::operator new[](0));
    EXPECT_NE(n1, n2);
    memset(n1, 1, 4); // size 0 becomes 4
    memset(n2, 1, 4);
    EXPECT_STREQ(mm.GetAllocatorContainingPtr(n1)->GetName(), "ALLOC_DEFAULT");
    ::operator delete(n1);
    ::operator delete[](n2);
}

TEST(MemoryManager, CallocZeroesAndRejectsWrappedProducts)
{
    memtest::StartedManager();
    char* dirty = static_cast<char*>(malloc_internal(15, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    memset(dirty, 0xFF, 15);
    free_alloc_internal(dirty, kMemDefault);
    unsigned char* p = static_cast<unsigned char*>(calloc_internal(3, 5, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(p[i], 0) << i;
    free_alloc_internal(p, kMemDefault);

    LogCapture log;
    EXPECT_EQ(calloc_internal(SIZE_MAX / 2, 3, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__), nullptr);
    EXPECT_TRUE(log.Entries().empty());
    {
        ConsoleCapture console;
        EXPECT_EQ(calloc_internal(SIZE_MAX / 2, 3, 16, kMemDefault, kAllocateOptionNone, "calloc.cpp", 7), nullptr);
    }
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_NE(log.Entries()[0].text.find("Could not allocate memory: System out of memory!\n"), std::string::npos);
}

TEST(MemoryManager, ReallocEdgeCasesKeepContents)
{
    MemoryManager& mm = memtest::StartedManager();
    DualThreadAllocator* def = DefaultAllocator();

    char* p = static_cast<char*>(realloc_internal(nullptr, 40, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 40; ++i)
        p[i] = static_cast<char>(i);
    // Bucket block -> main heap -> large block -> back down, contents kept each time.
    for (size_t size : {100u, 3000u, 6u * 1024 * 1024, 64u, 39u})
    {
        p = static_cast<char*>(realloc_internal(p, size, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 39; ++i)
            ASSERT_EQ(p[i], static_cast<char>(i)) << "after realloc to " << size;
        EXPECT_GE(def->GetPtrSize(p), size);
    }
    size_t before = def->GetMainHeap()->GetAllocatedMemorySize() + mm.GetBucketAllocator()->GetAllocatedMemorySize();
    EXPECT_EQ(realloc_internal(p, 0, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), nullptr);
    size_t after = def->GetMainHeap()->GetAllocatedMemorySize() + mm.GetBucketAllocator()->GetAllocatedMemorySize();
    EXPECT_LT(after, before);

    // A block reallocated under another label moves into that label's allocator.
    char* q = static_cast<char*>(malloc_internal(3000, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    memset(q, 7, 3000);
    char* moved = static_cast<char*>(realloc_internal(q, 5000, 16, kMemTexture, kAllocateOptionNone, __FILE__, __LINE__));
    EXPECT_STREQ(memtest::OwnerName(moved), "ALLOC_GFX");
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(moved[i], 7);
    free_alloc_internal(moved, kMemTexture);
}

TEST(MemoryManager, LabelsRouteToTheirAllocators)
{
    MemoryManager& mm = memtest::StartedManager();
    struct Case
    {
        MemLabelId label;
        const char* allocator;
        bool temporary;
    };
    const Case cases[] = {
        {kMemDefault, "ALLOC_DEFAULT", false},
        {kMemString, "ALLOC_DEFAULT", false},
        {kMemNewDelete, "ALLOC_DEFAULT", false},
        {kMemThread, "ALLOC_DEFAULT_THREAD", false},
        {kMemVertexData, "ALLOC_GFX", false},
        {kMemTexture, "ALLOC_GFX", false},
        {kMemShader, "ALLOC_DEFAULT", false},
        {kMemGfxThread, "ALLOC_GFX_THREAD", false},
        {kMemTextureCache, "ALLOC_CACHEOBJECTS", false},
        {kMemSerialization, "ALLOC_CACHEOBJECTS", false},
        {kMemFile, "ALLOC_CACHEOBJECTS", false},
        {kMemTypeTree, "ALLOC_TYPETREE", false},
        {kMemProfiler, "ALLOC_PROFILER", false},
        {kMemMemoryProfilerString, "ALLOC_PROFILER", false},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD", true},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB", true},
        {kMemTempOverflow, "ALLOC_DEFAULT", true},
        {kMemSketchUp, "ALLOC_DEFAULT", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(mm.GetAllocator(c.label)->GetName(), c.allocator) << GetMemLabelName(c.label);
        EXPECT_EQ(mm.IsTemporaryLabel(c.label), c.temporary) << GetMemLabelName(c.label);
    }
    // The built-in allocators live outside the heap.
    EXPECT_EQ(mm.GetAllocatorContainingPtr(mm.GetAllocator(kMemDefault)), nullptr);
}

TEST(MemoryManager, BlocksFreedUnderAnotherLabelReachTheirOwner)
{
    MemoryManager& mm = memtest::StartedManager();
    BaseAllocator* gfx = mm.GetAllocator(kMemTexture);
    size_t gfxBefore = gfx->GetAllocatedMemorySize();
    void* tex = malloc_internal(4000, 16, kMemTexture, kAllocateOptionNone, __FILE__, __LINE__);
    EXPECT_STREQ(memtest::OwnerName(tex), "ALLOC_GFX");
    EXPECT_GT(gfx->GetAllocatedMemorySize(), gfxBefore);
    free_alloc_internal(tex, kMemDefault);
    EXPECT_EQ(gfx->GetAllocatedMemorySize(), gfxBefore);

    BaseAllocator* temp = mm.GetTempAllocator();
    size_t tempBefore = temp->GetAllocatedMemorySize();
    void* scratch = malloc_internal(256, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    EXPECT_STREQ(memtest::OwnerName(scratch), "ALLOC_TEMP_THREAD");
    free_alloc_internal(scratch, kMemDefault);
    EXPECT_EQ(temp->GetAllocatedMemorySize(), tempBefore);

    // Ordinary blocks freed under the temporary labels are found by address
    // instead of being read as temporary headers.
    BaseAllocator* def = mm.GetAllocator(kMemDefault);
    for (MemLabelId tempLabel : {MemLabelId(kMemTempAlloc), MemLabelId(kMemTempJobAlloc)})
    {
        size_t before = def->GetAllocatedMemorySize();
        void* p = malloc_internal(2000, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
        free_alloc_internal(p, tempLabel);
        EXPECT_EQ(def->GetAllocatedMemorySize(), before) << GetMemLabelName(tempLabel);
    }
    EXPECT_TRUE(mm.GetAllocator(kMemDefault)->CheckIntegrity());
}

TEST(MemoryManager, StaticInitialiserBlockComesFromTheFallback)
{
    // The block is made once per process, before any test.
    if (!IsInNewTestProcess())
    {
        EXPECT_EQ(RunTestInNewProcess("MemoryManager.StaticInitialiserBlockComesFromTheFallback").exitStatus, kNewTestProcessPassed);
        return;
    }
    MemoryManager& mm = GetMemoryManager();
    ASSERT_NE(s_BlockFromStaticInit, nullptr);
    EXPECT_STREQ(memtest::OwnerName(s_BlockFromStaticInit), "ALLOC_FALLBACK");
    memtest::StartedManager();
    BaseAllocator* fallback = mm.GetFallbackAllocator();
    int before = fallback->GetNumberOfAllocations();
    free_alloc_internal(s_BlockFromStaticInit, kMemTexture);
    s_BlockFromStaticInit = nullptr;
    EXPECT_EQ(fallback->GetNumberOfAllocations(), before - 1);
    FinishNewTestProcess();
}

TEST(MemoryManager, TempAllocationsOnThreadsWithoutStackComeFromDefault)
{
    memtest::StartedManager();
    std::string owner;
    bool freed = false;
    std::thread worker([&] {
        BaseAllocator* def = GetMemoryManager().GetAllocator(kMemDefault);
        void* p = malloc_internal(4000, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        owner = memtest::OwnerName(p);
        size_t before = def->GetAllocatedMemorySize();
        free_alloc_internal(p, kMemTempAlloc);
        freed = def->GetAllocatedMemorySize() < before;
    });
    worker.join();
    EXPECT_EQ(owner, "ALLOC_DEFAULT");
    EXPECT_TRUE(freed);
}

TEST(MemoryManager, EngineThreadsGetTheirOwnStack)
{
    MemoryManager& mm = memtest::StartedManager();
    ASSERT_NE(mm.GetTempAllocator()->GetCurrentAllocator(), nullptr);
    EXPECT_EQ(mm.GetTempAllocator()->GetCurrentAllocator()->GetBlockSize(), MemoryManager::kMainThreadStackSize);

    struct Seen
    {
        size_t blockSize = 0;
        std::string owner;
        size_t reservedWhileRunning = 0;
    };
    static Seen seen;
    Thread thread;
    thread.Run(
        [](void*) -> void* {
            MemoryManager& m = GetMemoryManager();
            StackAllocator* s = m.GetTempAllocator()->GetCurrentAllocator();
            seen.blockSize = s ? s->GetBlockSize() : 0;
            void* p = malloc_internal(100, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
            seen.owner = memtest::OwnerName(p);
            seen.reservedWhileRunning = m.GetTempAllocator()->GetReservedMemorySize();
            free_alloc_internal(p, kMemTempAlloc);
            return nullptr;
        },
        nullptr);
    thread.WaitForExit(false);
    EXPECT_EQ(seen.blockSize, MemoryManager::kDefaultThreadStackSize);
    EXPECT_EQ(seen.owner, "ALLOC_TEMP_THREAD");
    EXPECT_EQ(seen.reservedWhileRunning, MemoryManager::kMainThreadStackSize + MemoryManager::kDefaultThreadStackSize);
    // The thread's stack went away with it.
    EXPECT_EQ(mm.GetTempAllocator()->GetReservedMemorySize(), MemoryManager::kMainThreadStackSize);
}

TEST(MemoryManager, WorkerFreesOfMainHeapBlocksAreDeferred)
{
    MemoryManager& mm = memtest::StartedManager();
    DualThreadAllocator* def = DefaultAllocator();
    DynamicHeapAllocator* mainHeap = def->GetMainHeap();
    def->FlushDelayedDeletions();

    for (int viaAllocation = 0; viaAllocation < 2; ++viaAllocation)
    {
        size_t before = mainHeap->GetAllocatedMemorySize();
        void* p = malloc_internal(1000, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
        EXPECT_TRUE(mainHeap->Contains(p));
        std::thread([p] { free_alloc_internal(p, kMemDefault); }).join();
        EXPECT_EQ(def->GetDelayedDeletionCount(), 1u);
        EXPECT_GT(mainHeap->GetAllocatedMemorySize(), before);
        if (viaAllocation)
        {
            void* q = malloc_internal(2000, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
            EXPECT_EQ(def->GetDelayedDeletionCount(), 0u);
            free_alloc_internal(q, kMemDefault);
        }
        else
        {
            mm.FrameMaintenance(false);
            EXPECT_EQ(def->GetDelayedDeletionCount(), 0u);
        }
        EXPECT_EQ(mainHeap->GetAllocatedMemorySize(), before);
    }
}

TEST(MemoryManager, WorkerFreeOfAForeignBlockReachesItsOwner)
{
    MemoryManager& mm = memtest::StartedManager();
    DualThreadAllocator* def = DefaultAllocator();
    auto* gfx = static_cast<DualThreadAllocator*>(mm.GetAllocator(kMemTexture));
    def->FlushDelayedDeletions();
    gfx->FlushDelayedDeletions();
    size_t gfxBefore = gfx->GetMainHeap()->GetAllocatedMemorySize();

    // A texture block freed by a worker under the default label is neither the
    // default heaps' nor the bucket's: it must end up back in the gfx heap.
    void* p = malloc_internal(1000, 16, kMemTexture, kAllocateOptionNone, __FILE__, __LINE__);
    std::thread([p] { free_alloc_internal(p, kMemDefault); }).join();
    EXPECT_EQ(def->GetDelayedDeletionCount(), 0u);
    mm.FrameMaintenance(false);
    EXPECT_EQ(gfx->GetMainHeap()->GetAllocatedMemorySize(), gfxBefore);

    // A worker's own-heap block under a foreign label is freed at once.
    size_t threadBefore = gfx->GetThreadHeap()->GetAllocatedMemorySize();
    std::thread([] {
        void* q = malloc_internal(1000, 16, kMemTexture, kAllocateOptionNone, __FILE__, __LINE__);
        free_alloc_internal(q, kMemDefault);
    }).join();
    EXPECT_EQ(gfx->GetThreadHeap()->GetAllocatedMemorySize(), threadBefore);
}

TEST(MemoryManager, OverviewListsTheSixRegisteredAllocators)
{
    MemoryManager& mm = memtest::StartedManager();
    TempString text;
    AppendMemoryOverview(text);
    const char* names[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_GFX", "ALLOC_CACHEOBJECTS", "ALLOC_TYPETREE", "ALLOC_PROFILER"};
    ASSERT_EQ(mm.GetAllocatorCount(), 6);
    std::string expected = "Memory overview\n\n";
    for (int i = 0; i < 6; ++i)
    {
        BaseAllocator* a = mm.GetRegisteredAllocator(i);
        EXPECT_STREQ(a->GetName(), names[i]);
        expected += "[ " + std::string(names[i]) + " ] used: " + std::to_string(a->GetAllocatedMemorySize()) +
                    "B | peak: " + std::to_string(a->GetPeakAllocatedMemorySize()) +
                    "B | reserved: " + std::to_string(a->GetReservedMemorySize()) + "B \n";
    }
    EXPECT_EQ(std::string(text.c_str()), expected);
}

TEST(MemoryManager, OutOfMemoryReportOrSilentNull)
{
    memtest::StartedManager();
    const size_t kHuge = size_t(512) << 20;
    memtest::SystemAllocFailureScope failing(size_t(256) << 20);
    LogCapture log;
    {
        ConsoleCapture console;
        EXPECT_EQ(malloc_internal(kHuge, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "Quiet.cpp", 1), nullptr);
    }
    EXPECT_TRUE(log.Entries().empty());

    std::string console;
    {
        ConsoleCapture capture;
        EXPECT_EQ(malloc_internal(kHuge, 24, kMemTexture, kAllocateOptionNone, "Loud.cpp", 42), nullptr);
        console = capture.Finish();
    }
    std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, LogType_Error);
    // Log callbacks receive the message followed by a blank line.
    ASSERT_GE(entries[0].text.size(), 2u);
    EXPECT_EQ(entries[0].text.substr(entries[0].text.size() - 2), "\n\n");
    const std::string text = entries[0].text.substr(0, entries[0].text.size() - 2);
    const std::string head = "Could not allocate memory: System out of memory!\n"
                             "Trying to allocate: 536870912B with 32 alignment. MemoryLabel: Texture\n"
                             "Allocation happend at: Line:42 in Loud.cpp\n"
                             "Memory overview\n\n[ ALLOC_DEFAULT ] used: ";
    EXPECT_EQ(text.substr(0, head.size()), head);
    std::regex line(R"(\[ ALLOC_[A-Z_]+ \] used: \d+B \| peak: \d+B \| reserved: \d+B \n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()), 6);
    // The same report also goes to the console, after the heap's own probes.
    EXPECT_NE(console.find(text), std::string::npos);
    EXPECT_NE(console.find("DynamicHeapAllocator out of memory - Could not get memory for large allocation 536870912!\n"),
              std::string::npos);

    // The non-throwing global operator new reports too and hands back null.
    log.Entries();
    {
        ConsoleCapture capture;
        EXPECT_EQ(::operator new(kHuge, std::nothrow), nullptr);
    }
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_NE(log.Entries()[1].text.find("MemoryLabel: NewDelete\nAllocation happend at: Line:0 in Overloaded New\n"), std::string::npos);
}

TEST(MemoryManagerDeathTest, ThrowingGlobalNewEndsTheProcessInsteadOfReturningNull)
{
    // Neither throwing nor returning null is allowed to it, so after the
    // report the process ends.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            memtest::StartedManager();
            memtest::SystemAllocFailureScope failing(size_t(256) << 20);
            void* volatile p = ::operator new(size_t(512) << 20);
            std::fprintf(stderr, "returned %p\n", p);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

TEST(MemoryManager, CustomLabels)
{
    MemoryManager& mm = memtest::StartedManager();
    LogCapture log;
    // A free slot holds a free-list index, never an allocator to call.
    MemLabelId unregistered = MemLabelId::FromValue(kMemLabelCount + 300);
    EXPECT_STREQ(GetMemLabelName(unregistered), "Custom");
    EXPECT_EQ(mm.GetAllocator(unregistered), mm.GetAllocator(kMemDefault));
    void* p = malloc_internal(64, 16, unregistered, kAllocateOptionNone, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    free_alloc_internal(p, unregistered);
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_NE(log.Entries()[0].text.find("Memory label 415"), std::string::npos);

    DynamicHeapAllocator heap(64 * 1024, 0, true, nullptr, "CUSTOM_HEAP");
    MemLabelId label = mm.AddCustomAllocator(&heap);
    ASSERT_GE(label.identifier, kMemLabelCount);
    EXPECT_EQ(mm.GetAllocator(label), &heap);
    void* q = malloc_internal(500, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    EXPECT_TRUE(heap.Contains(q));
    EXPECT_EQ(mm.GetAllocatorContainingPtr(q), &heap);
    free_alloc_internal(q, kMemDefault);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    mm.RemoveCustomAllocator(label);
    EXPECT_EQ(mm.GetAllocator(label), mm.GetAllocator(kMemDefault));

    NullAllocator none;
    MemLabelId failing = mm.AddCustomAllocator(&none);
    size_t before = log.Entries().size();
    {
        ConsoleCapture console;
        EXPECT_EQ(malloc_internal(10, 16, failing, kAllocateOptionNone, "Custom.cpp", 3), nullptr);
    }
    ASSERT_EQ(log.Entries().size(), before + 1);
    EXPECT_NE(log.Entries().back().text.find("MemoryLabel: Custom\n"), std::string::npos);
    mm.RemoveCustomAllocator(failing);
}

TEST(MemoryManager, EngineStringsUseTheirLabels)
{
    memtest::StartedManager();
    VelkaStr text(100, 'x');
    EXPECT_STREQ(memtest::OwnerName(text.data()), "ALLOC_DEFAULT");
    TempString temp(100, 'y');
    EXPECT_STREQ(memtest::OwnerName(temp.data()), "ALLOC_TEMP_THREAD");

    std::string big(20000, 'z');
    TempString formatted = FormatTempString("%s", big.c_str());
    EXPECT_EQ(formatted.size(), 10239u);
    EXPECT_EQ(FormatTempString("%d-%s", 7, "ok"), TempString("7-ok"));
}

TEST(MemoryManager, TeardownLeavesTheFallbackServing)
{
    int failures = RunInChildProcess([]() -> int {
                       MemoryManager& mm = memtest::StartedManager();
                       void* before = malloc_internal(100, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
                       mm.FrameMaintenance(true);
                       mm.ThreadCleanup();
                       int bad = 0;
                       bad += mm.IsActive() ? 1 : 0;
                       bad += mm.GetAllocatorCount() != 0 ? 1 : 0;
                       bad += mm.GetAllocator(kMemTexture) != mm.GetFallbackAllocator() ? 1 : 0;
                       void* after = malloc_internal(5000, 16, kMemTexture, kAllocateOptionNone, __FILE__, __LINE__);
                       bad += after == nullptr ? 1 : 0;
                       bad += mm.GetAllocatorContainingPtr(after) != mm.GetFallbackAllocator() ? 1 : 0;
                       free_alloc_internal(after, kMemDefault);
                       free_alloc_internal(before, kMemDefault); // its heap is gone: ignored
                       TempString overview;
                       AppendMemoryOverview(overview);
                       bad += std::string(overview.c_str()) != "Memory overview\n\n" ? 1 : 0;
                       return bad;
                   }).exitStatus;
    EXPECT_EQ(failures, 0);
}
