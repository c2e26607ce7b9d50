// Fences (waits, the lost-device stop) and the deferred release queue.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include <unistd.h>

#include "External/D3D12/D3D12.h"
#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12FakeObjects.h"

namespace
{
// A fence whose completed value the test sets; a completion request moves it
// to the wanted value and signals the event, unless the fence is stuck.
class ScriptedFence : public FakeFenceBase
{
public:
    // Hands back the scripted value unchanged. In this class only a completion request moves it,
    // so a plain read never brings a waiter nearer its value.
    UINT64 STDMETHODCALLTYPE GetCompletedValue() override { return m_Completed; }
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 value, HANDLE event) override
    {
        // Counted before the stuck check, so a request that will never be answered is still seen
        // by the test.
        ++m_EventRequests;
        if (!m_Stuck)
        {
            // The value moves before the event fires, so a waiter that wakes and reads the fence
            // again finds it reached.
            m_Completed = value;
            SetEvent(event);
        }
        // A stuck fence also answers S_OK. The waiter cannot tell from the result that its event
        // will never come, which is the situation the stuck tests need.
        return S_OK;
    }
    UINT64 m_Completed = 0;
    bool m_Stuck = false;
    int m_EventRequests = 0;
};

class FakeResource : public FakeResourceBase
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualGUID(iid, IID_ID3D12Resource))
        {
            // By the COM rule a successful query hands out a reference of its own, so whoever asks
            // must release it as well as the one it already held. The reference counts in the
            // release tests rest on this.
            AddRef();
            *object = static_cast<ID3D12Resource*>(this);
            return S_OK;
        }
        *object = nullptr;
        // Refusing other interfaces is how a caller tells a resource from some other COM object.
        return E_NOINTERFACE;
    }
};

class Counted : public D3D12DeferredObject
{
public:
    explicit Counted(int* deleted) : m_Deleted(deleted) {}
    // Counts real deletions, so an entry that is still queued reads 0 and one deleted twice would
    // read 2.
    ~Counted() override { ++*m_Deleted; }
    int* m_Deleted;
};

// Each test starts and ends with an empty queue and no device context.
class D3D12ReleaseQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3D12InitResourceStateMap(m_States);
        // The null fence means there is no frame to wait for. The context keeps a pointer to the
        // map, so the map has to be set up first and live as long as the context names it.
        D3D12SetReleaseContext({nullptr, &m_States});
    }
    void TearDown() override
    {
        // What is still queued goes out while the context still names the state map, because
        // releasing a resource also takes it out of that map. Only then is the context cleared,
        // before the map dies with the fixture.
        D3D12ReleaseQueue::Shutdown();
        D3D12SetReleaseContext({});
    }
    D3D12ResourceStateMap m_States;
};
} // namespace

TEST(D3D12Fence, WaitTouchesTheEventOnlyWhenTheValueIsNotReached)
{
    ScriptedFence* scripted = new ScriptedFence();
    D3D12Fence fence;
    // The fence takes over the reference made by new, which is why the test never deletes the
    // scripted object.
    ASSERT_TRUE(fence.Init(scripted, 0));
    scripted->m_Completed = 5;
    // Wait returns the completed value it read, 5, and not the 3 it was asked for.
    EXPECT_EQ(fence.Wait(3), 5u);
    // A value equal to the completed one counts as reached, so no event is needed here either.
    EXPECT_EQ(fence.Wait(5), 5u);
    EXPECT_EQ(scripted->m_EventRequests, 0);
    // 5 is short of 9, so one completion request goes out. The scripted fence jumps to 9 and
    // signals the event, and Wait reports 9.
    EXPECT_EQ(fence.Wait(9), 9u);
    EXPECT_EQ(scripted->m_EventRequests, 1);
    // The fence holds the one reference it was given.
    scripted->AddRef();
    {
        D3D12Fence other;
        (void)other;
    }
    // One reference is held by the fence and one was added above, which makes 2. A D3D12Fence that
    // was never given a fence object comes and goes without touching the count.
    EXPECT_EQ(scripted->m_References, 2u);
}

// A queue whose signals the scripted fence reaches at once, once it is told
// to process them.
class SignallingQueue : public FakeCommandQueueBase
{
public:
    explicit SignallingQueue(ScriptedFence& fence) : m_Fence(fence) {}
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence*, UINT64 value) override
    {
        // The value is recorded even while the queue does not process, so a test can check which
        // signals were sent apart from which were completed.
        m_Signals.push_back(value);
        if (m_Processes)
            m_Fence.m_Completed = value;
        return S_OK;
    }
    ScriptedFence& m_Fence;
    bool m_Processes = false;
    std::vector<uint64_t> m_Signals;
};

// A fence that moves on at each read, as under a slow GPU.
class ProgressingFence : public ScriptedFence
{
public:
    UINT64 STDMETHODCALLTYPE GetCompletedValue() override
    {
        // Returns the value from before the step, so successive reads starting at 0 give 0, 3, 6
        // and so on, with no signal or event involved.
        const UINT64 value = m_Completed;
        m_Completed += 3;
        return value;
    }
};

TEST(D3D12Fence, AFenceLeftShortOfItsValueOnAnIdleQueueIsMovedOnByAFurtherSignal)
{
    ScriptedFence* scripted = new ScriptedFence();
    SignallingQueue queue(*scripted);
    D3D12Fence fence;
    ASSERT_TRUE(fence.Init(scripted, 0));
    // The first signalled value is one above the initial value given to Init.
    EXPECT_EQ(fence.Signal(&queue), 1u);
    EXPECT_EQ(fence.Signal(&queue), 2u);
    // Both values' work is done, but the fence shows the older one and no
    // completion event will come.
    scripted->m_Completed = 1;
    // From here a completion event never arrives. The only thing that can move the fence is
    // another signal, which the queue now completes at once.
    scripted->m_Stuck = true;
    queue.m_Processes = true;
    // Wait is given no queue, so it has to use the one from the earlier Signal calls. It sees the
    // fence resting at 1, signals 3, and returns 3, which also covers the 2 that was asked for.
    EXPECT_EQ(fence.Wait(2), 3u);
    EXPECT_EQ(queue.m_Signals, (std::vector<uint64_t>{1, 2, 3}));
    // The extra signal uses up a value like any other, so the next Signal would continue from 3.
    EXPECT_EQ(fence.GetLastSignalled(), 3u);
}

// The counterpart of the test above: a fence that is short of its value but still advancing must
// be left to get there by itself.
TEST(D3D12Fence, AFenceThatMovesIsWaitedForWithoutFurtherSignals)
{
    ProgressingFence* moving = new ProgressingFence();
    SignallingQueue queue(*moving);
    D3D12Fence fence;
    ASSERT_TRUE(fence.Init(moving, 0));
    for (int i = 0; i < 6; ++i)
        fence.Signal(&queue);
    // No event will fire and the queue completes nothing, so only repeated reads can show that the
    // value has been reached.
    moving->m_Stuck = true;
    EXPECT_GE(fence.Wait(6), 6u);
    // Still the six signals sent by the loop. A seventh would mean that Wait had mistaken slow
    // progress for a standstill.
    EXPECT_EQ(queue.m_Signals.size(), 6u);
}

TEST(D3D12FenceDeathTest, AWaitStuckPastTheLimitStopsWithTheDeviceRemovalMessage)
{
    // This style starts the test program afresh for the child instead of only forking, so threads
    // left by earlier tests cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto waitForever = [] {
        // The log writes to standard output; the death test reads the error stream.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        // The device's own limit, not the one the tests raise.
        D3D12Fence::SetWaitLimit(D3D12Fence::kWaitMilliseconds);
        ScriptedFence* scripted = new ScriptedFence();
        scripted->m_Completed = 2;
        scripted->m_Stuck = true;
        D3D12Fence fence;
        fence.Init(scripted, 0);
        // The fence stays at 2, short of 4, and no queue was ever signalled through it, so Wait
        // can only run into its limit.
        fence.Wait(4);
        // Never reached: a lost device does not go on.
        std::exit(0);
    };
    // Only an abort passes. If Wait returned, the exit with code 0 would fail the check. The
    // pattern also fixes both numbers: 4 wanted, 2 reached.
    EXPECT_EXIT(waitForever(), ::testing::KilledBySignal(SIGABRT), "D3D12Fence::Wait\\(4\\) error: got 2\\. Possible device removal\\.");
}

TEST(D3D12Fence, SignalAndWaitOnTheSoftwareDevice)
{
    ID3D12Device* device = nullptr;
    ASSERT_EQ(CreateLavapipeTestDevice(D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&device)), S_OK)
        << "lavapipe must be installed (mesa-vulkan-drivers)";
    D3D12_COMMAND_QUEUE_DESC desc = {};
    desc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    ID3D12CommandQueue* queue = nullptr;
    ASSERT_EQ(device->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, reinterpret_cast<void**>(&queue)), S_OK);
    {
        // The inner block ends the fence's life before the queue and the device are released.
        D3D12Fence fence;
        ASSERT_TRUE(fence.Init(device, 0));
        EXPECT_EQ(fence.GetLastSignalled(), 0u);
        EXPECT_EQ(fence.Signal(queue), 1u);
        EXPECT_EQ(fence.Signal(queue), 2u);
        EXPECT_GE(fence.Wait(2), 2u);
        // Only 1 and 2 were ever signalled, so once the wait is over the value is exactly 2.
        EXPECT_EQ(fence.GetCompletedValue(), 2u);
    }
    queue->Release();
    device->Release();
}

TEST_F(D3D12ReleaseQueueTest, ProcessReleasesFromTheFrontUpToTheCompletedValue)
{
    int deleted[3] = {};
    const uint64_t values[] = {3, 5, 5};
    for (int i = 0; i < 3; ++i)
        D3D12ReleaseQueue::Add(kD3D12ReleaseEngineObject, VELKA_NEW(Counted, kMemGfxDevice)(&deleted[i]), values[i]);
    // Its value 1 would be the first reached, but a null object is not queued at all, so the count
    // below stays at 3.
    D3D12ReleaseQueue::Add(kD3D12ReleaseEngineObject, nullptr, 1);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), 3u);

    struct Step
    {
        uint64_t completed;
        int deleted[3];
        size_t pending;
    };
    const Step steps[] = {
        {2, {0, 0, 0}, 3}, // below the first entry: nothing
        {3, {1, 0, 0}, 2}, {4, {1, 0, 0}, 2}, {5, {1, 1, 1}, 0}, {9, {1, 1, 1}, 0},
    };
    // The steps run one after the other on the same queue, so every row holds the running total
    // and not just what that step released.
    for (const Step& step : steps)
    {
        D3D12ReleaseQueue::Process(step.completed);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(deleted[i], step.deleted[i]) << "completed " << step.completed << ", entry " << i;
        EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), step.pending);
    }
}

TEST_F(D3D12ReleaseQueueTest, AnUnreachedEntryEndsThePassEvenBeforeLowerValues)
{
    int deleted[2] = {};
    D3D12ReleaseQueue::Add(kD3D12ReleaseEngineObject, VELKA_NEW(Counted, kMemGfxDevice)(&deleted[0]), 8);
    D3D12ReleaseQueue::Add(kD3D12ReleaseEngineObject, VELKA_NEW(Counted, kMemGfxDevice)(&deleted[1]), 2);
    // The front entry waits for 8, so the pass stops there, although the 2 behind it has been
    // reached. The queue goes by the order of adding and does not sort by value.
    D3D12ReleaseQueue::Process(5);
    EXPECT_EQ(deleted[0], 0);
    EXPECT_EQ(deleted[1], 0);
}

TEST_F(D3D12ReleaseQueueTest, ResourcesLeaveTheStateMapOtherComObjectsDoNotTouchIt)
{
    FakeResource resource;
    CountingCommandAllocator notAResource;
    FakeResource bystander;
    m_States[&resource] = D3D12_RESOURCE_STATE_COPY_DEST;
    m_States[&bystander] = D3D12_RESOURCE_STATE_GENERIC_READ;
    // This is the queue's reference. The test keeps the first one, so the count ends at 1 after
    // the release.
    resource.AddRef();
    notAResource.AddRef();
    D3D12ReleaseQueue::Add(kD3D12ReleaseComObject, static_cast<ID3D12Resource*>(&resource), 1);
    D3D12ReleaseQueue::Add(kD3D12ReleaseComObject, static_cast<ID3D12CommandAllocator*>(&notAResource), 1);
    // Both objects are asked for the resource interface. The resource agrees and leaves the map,
    // while the allocator refuses and is merely released.
    D3D12ReleaseQueue::Process(1);
    EXPECT_EQ(m_States.count(&resource), 0u);
    EXPECT_EQ(m_States.size(), 1u);
    EXPECT_EQ(m_States.count(&bystander), 1u);
    // Each gave up the queue's reference and the query's.
    EXPECT_EQ(resource.m_References, 1u);
    EXPECT_EQ(notAResource.m_References, 1u);
}

TEST_F(D3D12ReleaseQueueTest, DeferReleaseWaitsForTheEndOfTheFrameBeingRecorded)
{
    ScriptedFence* scripted = new ScriptedFence();
    D3D12Fence frameFence;
    ASSERT_TRUE(frameFence.Init(scripted, 6)); // frame 7 is being recorded
    D3D12SetReleaseContext({&frameFence, &m_States});
    FakeResource resource;
    resource.AddRef();
    // The release is queued for the value after the last signalled one, here 6 + 1 = 7, because
    // the frame being recorded may still use the resource.
    D3D12DeferRelease(static_cast<ID3D12Resource*>(&resource));
    // Null is ignored, so the count below stays at 1.
    D3D12DeferRelease(nullptr);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), 1u);
    // Value 6 belongs to the frame before, so the queue's reference must survive this pass.
    D3D12ReleaseQueue::Process(6);
    EXPECT_EQ(resource.m_References, 2u);
    D3D12ReleaseQueue::Process(7);
    EXPECT_EQ(resource.m_References, 1u);
}

TEST_F(D3D12ReleaseQueueTest, ShutdownReleasesEveryKind)
{
    int deleted = 0;
    FakeResource resource;
    resource.AddRef();
    // A block whose first pointer owns one more allocation.
    void** block = static_cast<void**>(VELKA_MALLOC(kMemGfxDevice, 64));
    block[0] = VELKA_MALLOC(kMemGfxDevice, 128);
    // Values this high are not reached by any fence here, so the releases below can come only from
    // Shutdown, which does not look at the values.
    D3D12ReleaseQueue::Add(kD3D12ReleaseEngineObject, VELKA_NEW(Counted, kMemGfxDevice)(&deleted), UINT64_MAX - 1);
    D3D12ReleaseQueue::Add(kD3D12ReleaseComObject, static_cast<ID3D12Resource*>(&resource), UINT64_MAX);
    D3D12ReleaseQueue::Add(kD3D12ReleaseMemoryBlock, block, UINT64_MAX);
    D3D12ReleaseQueue::Shutdown();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(resource.m_References, 1u);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), 0u);
}
