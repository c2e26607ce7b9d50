// Command lists over counting stand-ins of the list, allocator and queue:
// transitions inside a list, the fix-up list at submission, the recording
// states, upload pages; and the hash both state maps use.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D12/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12FakeObjects.h"

namespace
{
// Drives D3D12CommandList against fakes that count calls and keep the barriers they receive, so no
// device or driver is needed. A list remembers for each resource the state it first needs and the
// state it is in now; changes in between become barriers in the main list. Submit compares the
// first state with the device-wide map, puts the missing barriers into a fix-up list that runs
// ahead of the main one, and writes the last states back to the map. Reset has an effect only
// after Submit. Resources are bare numbers cast to pointers: they serve as map keys and must not
// be dereferenced.
ID3D12Resource* FakeResourcePointer(uintptr_t value) { return reinterpret_cast<ID3D12Resource*>(value); }

// The values must be distinct and neither null nor all ones, because the state maps reserve those
// two as their empty and deleted keys.
ID3D12Resource* const kA = FakeResourcePointer(0x1000);
ID3D12Resource* const kB = FakeResourcePointer(0x2000);

constexpr D3D12_RESOURCE_STATES kCommon = D3D12_RESOURCE_STATE_COMMON;
constexpr D3D12_RESOURCE_STATES kTarget = D3D12_RESOURCE_STATE_RENDER_TARGET;
constexpr D3D12_RESOURCE_STATES kRead = D3D12_RESOURCE_STATE_GENERIC_READ;
constexpr D3D12_RESOURCE_STATES kCopyDest = D3D12_RESOURCE_STATE_COPY_DEST;

// A list over stand-ins; the objects outlive it.
struct FakeListSet
{
    CountingCommandAllocator allocator;
    CountingCommandList fixup;
    CountingCommandList main;
    D3D12CommandList* list;

    FakeListSet()
    {
        // The command list releases all three objects when it is deleted. The extra references
        // leave one outstanding on each, so the count of these plain members does not reach zero.
        allocator.AddRef();
        fixup.AddRef();
        main.AddRef();
        list = new D3D12CommandList(nullptr, &allocator, &fixup, &main);
    }
    // A destructor's body runs before the members are destroyed, so the fakes still exist while
    // the list releases them.
    ~FakeListSet() { delete list; }
};

// The map's two reserved keys have to be set before anything is inserted, so tests take their maps
// from here and don't declare them bare.
D3D12ResourceStateMap MakeDeviceStates()
{
    D3D12ResourceStateMap states;
    D3D12InitResourceStateMap(states);
    return states;
}

// A barrier matches only if it covers all subresources, as states are tracked for a resource as a
// whole.
bool SameBarrier(const RecordedBarrier& barrier, ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after)
{
    return barrier.resource == resource && barrier.before == before && barrier.after == after &&
           barrier.subresource == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
}
} // namespace

TEST(D3D12ResourceStates, HashIsTheLowHalfOfTheFinalisedSignExtendedPointer)
{
    struct Case
    {
        uintptr_t pointer;
        uint32_t hash;
    };
    // The last pointer has its top bits set, which covers the sign extension for addresses in the
    // upper half.
    const Case cases[] = {
        {0x1000u, 0x89619d73u},
        {0x7f0012345678u, 0x6f57b94fu},
        {0xffff800000000010u, 0xbdcc3b1au},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D3D12PointerHash()(reinterpret_cast<const void*>(c.pointer)), c.hash) << std::hex << c.pointer;
}

// Null marks an empty bucket and all ones an erased one, so neither can be used as a resource key.
TEST(D3D12ResourceStates, MapsStartWithThirtyTwoBucketsAndEraseWithTheAllOnesKey)
{
    D3D12ResourceStateMap states = MakeDeviceStates();
    EXPECT_EQ(states.bucket_count(), 32u);
    states[kA] = kTarget;
    states.erase(kA);
    EXPECT_EQ(states.count(kA), 0u);
    EXPECT_EQ(states.deleted_key(), FakeResourcePointer(~uintptr_t(0)));
    EXPECT_EQ(states.empty_key(), nullptr);
}

// Handing out the raw list is enough to count as having commands, since the caller may record
// anything on it. The empty state must therefore be checked before GetList is called.
TEST(D3D12CommandList, StartsEmptyAndGetListMarksItAsHavingCommands)
{
    FakeListSet set;
    EXPECT_EQ(set.list->GetState(), kD3D12ListEmpty);
    EXPECT_EQ(set.main.m_Closes, 0);
    EXPECT_FALSE(set.list->IsPendingKind());
    EXPECT_EQ(set.list->GetList(), &set.main);
    EXPECT_EQ(set.list->GetState(), kD3D12ListHasCommands);
}

TEST(D3D12CommandList, TransitionsRecordBarriersOnlyWhenTheStateChangesInsideTheList)
{
    struct Step
    {
        ID3D12Resource* resource;
        D3D12_RESOURCE_STATES state;
        size_t barriersAfter;
        D3D12RecordingState stateAfter;
        uint16_t firstAfter;
        uint16_t currentAfter;
    };
    // The steps run in order on one list, so the barrier counts are running totals. The first
    // state of kA stays at the render target throughout while its current state moves on.
    const Step steps[] = {
        // First use: recorded in the map, left to the fix-up list.
        {kA, kTarget, 0, kD3D12ListEmpty, kTarget, kTarget},
        // The current state again: nothing, and the list stays empty.
        {kA, kTarget, 0, kD3D12ListEmpty, kTarget, kTarget},
        // A change: one barrier for all subresources, the list has commands.
        {kA, kRead, 1, kD3D12ListHasCommands, kTarget, kRead},
        {kA, kCopyDest, 2, kD3D12ListHasCommands, kTarget, kCopyDest},
        {kB, kRead, 2, kD3D12ListHasCommands, kRead, kRead},
    };
    FakeListSet set;
    for (const Step& step : steps)
    {
        set.list->TransitionResource(step.resource, step.state);
        EXPECT_EQ(set.main.m_Barriers.size(), step.barriersAfter);
        EXPECT_EQ(set.list->GetState(), step.stateAfter);
        // Looked up again in each step, because inserting a new resource can move the map's
        // entries.
        const D3D12ListResourceState& entry = set.list->GetResourceStates().find(step.resource)->second;
        EXPECT_EQ(entry.first, step.firstAfter);
        EXPECT_EQ(entry.current, step.currentAfter);
    }
    ASSERT_EQ(set.main.m_Barriers.size(), 2u);
    EXPECT_TRUE(SameBarrier(set.main.m_Barriers[0], kA, kTarget, kRead));
    EXPECT_TRUE(SameBarrier(set.main.m_Barriers[1], kA, kRead, kCopyDest));
    // Each change is sent in a call of its own, not gathered into a batch.
    EXPECT_EQ(set.main.m_BarrierCalls, 2);
    EXPECT_TRUE(set.fixup.m_Barriers.empty());
}

// In the last row the device knows GENERIC_READ and the list first wants COPY_DEST. The fix-up
// list gets that barrier, the main list gets COPY_DEST to RENDER_TARGET, and the map ends at
// RENDER_TARGET.
TEST(D3D12CommandList, SubmitFixesUpFromTheDeviceWideStatesOrExecutesTheMainListAlone)
{
    struct Case
    {
        const char* name;
        D3D12_RESOURCE_STATES knownState; // of kA in the device-wide map; kCommon with known false = unknown
        bool known;
        D3D12_RESOURCE_STATES firstUse;
        size_t fixupBarriers;
    };
    const Case cases[] = {
        {"unknown resources are taken as COMMON", kCommon, false, kTarget, 1},
        {"unknown resource already wanted in COMMON", kCommon, false, kCommon, 0},
        {"same state as the device knows", kRead, true, kRead, 0},
        {"another state than the device knows", kRead, true, kCopyDest, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeListSet set;
        CountingCommandQueue queue;
        D3D12ResourceStateMap states = MakeDeviceStates();
        if (c.known)
            states[kA] = static_cast<uint16_t>(c.knownState);
        set.list->TransitionResource(kA, c.firstUse);
        // Ends each row in the same state. Where the first use was already the render target, this
        // records nothing.
        set.list->TransitionResource(kA, kTarget);
        ASSERT_TRUE(set.list->Submit(&queue, states));
        EXPECT_EQ(set.main.m_Closes, 1);
        ASSERT_EQ(queue.m_Executions.size(), 1u);
        ASSERT_EQ(set.fixup.m_Barriers.size(), c.fixupBarriers);
        if (c.fixupBarriers != 0)
        {
            // For an unknown resource knownState is COMMON, which is also the state its barrier
            // must start from.
            EXPECT_TRUE(SameBarrier(set.fixup.m_Barriers[0], kA, c.knownState, c.firstUse));
            EXPECT_EQ(set.fixup.m_Resets, 1);
            EXPECT_EQ(set.fixup.m_Closes, 1);
            // The order matters: the fix-up barriers must run before the main list uses the
            // resources.
            EXPECT_EQ(queue.m_Executions[0], (std::vector<ID3D12CommandList*>{&set.fixup, &set.main}));
        }
        else
        {
            // With nothing to fix up, the second list is neither opened nor executed.
            EXPECT_EQ(set.fixup.m_Resets, 0);
            EXPECT_EQ(queue.m_Executions[0], (std::vector<ID3D12CommandList*>{&set.main}));
        }
        EXPECT_EQ(states[kA], static_cast<uint16_t>(kTarget)) << "the device-wide state becomes the list's last";
        EXPECT_EQ(set.list->GetState(), kD3D12ListSubmitted);
    }
}

// Two resources need a fix-up. The list is reopened for the first barrier only, and each barrier
// is still a call of its own.
TEST(D3D12CommandList, TheFixUpListIsResetOnceForAllItsBarriers)
{
    FakeListSet set;
    CountingCommandQueue queue;
    D3D12ResourceStateMap states = MakeDeviceStates();
    set.list->TransitionResource(kA, kTarget);
    set.list->TransitionResource(kB, kRead);
    ASSERT_TRUE(set.list->Submit(&queue, states));
    EXPECT_EQ(set.fixup.m_Resets, 1);
    EXPECT_EQ(set.fixup.m_Barriers.size(), 2u);
    EXPECT_EQ(set.fixup.m_BarrierCalls, 2);
}

// Both lists are recorded before either is submitted, so the second can't know what the first
// leaves behind. Submit settles it: the first goes from COMMON to RENDER_TARGET and ends in
// GENERIC_READ, and the second's fix-up starts from there.
TEST(D3D12CommandList, AResourceInTwoListsIsFixedUpOncePerListFromTheStateTheFirstLeft)
{
    FakeListSet first;
    FakeListSet second;
    CountingCommandQueue queue;
    D3D12ResourceStateMap states = MakeDeviceStates();
    first.list->TransitionResource(kA, kTarget);
    first.list->TransitionResource(kA, kRead);
    second.list->TransitionResource(kA, kCopyDest);
    ASSERT_TRUE(first.list->Submit(&queue, states));
    ASSERT_TRUE(second.list->Submit(&queue, states));
    ASSERT_EQ(first.fixup.m_Barriers.size(), 1u);
    EXPECT_TRUE(SameBarrier(first.fixup.m_Barriers[0], kA, kCommon, kTarget));
    ASSERT_EQ(second.fixup.m_Barriers.size(), 1u);
    EXPECT_TRUE(SameBarrier(second.fixup.m_Barriers[0], kA, kRead, kCopyDest));
    EXPECT_EQ(states[kA], static_cast<uint16_t>(kCopyDest));
}

TEST(D3D12CommandList, SubmitTwiceAndResetOnlyAfterSubmission)
{
    FakeListSet set;
    CountingCommandQueue queue;
    D3D12ResourceStateMap states = MakeDeviceStates();
    set.list->TransitionResource(kA, kTarget);

    // Not submitted: Reset does nothing.
    set.list->Reset();
    EXPECT_EQ(set.allocator.m_Resets, 0);
    EXPECT_EQ(set.main.m_Resets, 0);
    // The entry is still there, so an early Reset does not lose recorded state.
    EXPECT_EQ(set.list->GetResourceStates().size(), 1u);

    ASSERT_TRUE(set.list->Submit(&queue, states));
    // The second Submit returns false before it closes or executes anything, as the counts below
    // show.
    EXPECT_FALSE(set.list->Submit(&queue, states));
    EXPECT_EQ(queue.m_Executions.size(), 1u);
    EXPECT_EQ(set.main.m_Closes, 1);

    // Now both the allocator and the main list are reset and the states are forgotten, so the list
    // can record from the start again.
    set.list->Reset();
    EXPECT_EQ(set.allocator.m_Resets, 1);
    EXPECT_EQ(set.main.m_Resets, 1);
    EXPECT_EQ(set.list->GetState(), kD3D12ListEmpty);
    EXPECT_TRUE(set.list->GetResourceStates().empty());
}

// No extra references are taken here, unlike in FakeListSet, so the counts fall to zero.
TEST(D3D12CommandList, DestructionReleasesTheAllocatorAndBothLists)
{
    CountingCommandAllocator allocator;
    CountingCommandList fixup;
    CountingCommandList main;
    delete new D3D12CommandList(nullptr, &allocator, &fixup, &main);
    EXPECT_EQ(allocator.m_References, 0u);
    EXPECT_EQ(fixup.m_References, 0u);
    EXPECT_EQ(main.m_References, 0u);
}

namespace
{
// Hands out pages with no memory behind them and logs each request, including those it refuses.
class FakePageSource : public D3D12UploadPageSource
{
public:
    D3D12UploadPage* AcquireUploadPage(size_t size, bool force) override
    {
        m_Requests.push_back({size, force});
        if (m_Refuse)
            return nullptr;
        // Pages have at least 1024 bytes: a request for 100 gets 1024, and one for 4096 gets 4096.
        // The second field is the used count, which starts at 0.
        m_Pages.push_back(D3D12UploadPage{size < 1024 ? 1024 : size, 0, nullptr, nullptr});
        return &m_Pages.back();
    }
    struct Request
    {
        size_t size;
        bool force;
    };
    std::vector<Request> m_Requests;
    std::vector<D3D12UploadPage> m_Pages = std::vector<D3D12UploadPage>();
    bool m_Refuse = false;

    // Callers keep pointers to the pages, and a growing vector would move them. The reserve keeps
    // them valid for up to 16 pages.
    FakePageSource() { m_Pages.reserve(16); }
};
} // namespace

TEST(D3D12CommandList, AllocateUploadUsesTheFirstPageThatFitsAfterAlignment)
{
    FakeListSet set;
    FakePageSource source;
    D3D12UploadPage* first = set.list->AllocateUpload(source, 100, 0, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(source.m_Requests.size(), 1u);
    // Set by hand because AllocateUpload only finds a page and does not advance its used count.
    // The later requests are all measured from 1000.
    first->used = 1000;
    // 1000 + 24 fits the 1024 bytes without alignment...
    EXPECT_EQ(set.list->AllocateUpload(source, 24, 0, false), first);
    // ...but not once 1000 is rounded up to 256.
    D3D12UploadPage* second = set.list->AllocateUpload(source, 24, 256, true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    ASSERT_EQ(source.m_Requests.size(), 2u);
    // The source is asked for the plain size, without the alignment added, and the force flag is
    // passed on unchanged.
    EXPECT_EQ(source.m_Requests[1].size, 24u);
    EXPECT_TRUE(source.m_Requests[1].force);
    EXPECT_EQ(set.list->GetUploadPages().size(), 2u);
    // The first page is still searched first.
    EXPECT_EQ(set.list->AllocateUpload(source, 8, 8, false), first);

    // 4096 bytes fit neither 1024-byte page, so the source is asked and refuses. The caller gets
    // null, and no empty entry is added to the list's pages.
    source.m_Refuse = true;
    EXPECT_EQ(set.list->AllocateUpload(source, 4096, 0, false), nullptr);
    EXPECT_EQ(set.list->GetUploadPages().size(), 2u);
}
