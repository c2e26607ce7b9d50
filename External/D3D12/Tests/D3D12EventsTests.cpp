// The layer's events across threads: a fence signals them from vkd3d's own
// thread (the instance's signal callback) while the test's thread waits
// with a timeout; a manual-reset event releases every waiter; events set,
// reset and closed on other threads answer as closed handles do. Run under
// the thread sanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "External/D3D12/ComRef.h"
#include "External/D3D12/D3D12.h"
#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "External/Win32/Handles.h"
#include "External/Win32/WindowInput.h"

namespace
{
// Long enough for a loaded machine under the sanitizers; the per-test
// timeout ends a hang.
constexpr DWORD kSignalWaitMilliseconds = 60000;

TEST(D3D12LayerEventThreads, AFenceSignalsTheEventFromVkd3dsThreadWhileATimedWaitRuns)
{
    ComRef<ID3D12Device> device;
    ASSERT_EQ(CreateLavapipeTestDevice(D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, device.Out()), S_OK)
        << "lavapipe must be installed (mesa-vulkan-drivers)";
    D3D12_COMMAND_QUEUE_DESC queueDesc = {};
    queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    ComRef<ID3D12CommandQueue> queue;
    ASSERT_EQ(device->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, queue.Out()), S_OK);
    ComRef<ID3D12Fence> fence;
    ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, fence.Out()), S_OK);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    for (UINT64 value = 1; value <= 64; ++value)
    {
        SCOPED_TRACE(value);
        // Asked before the queue reaches the value, so that the fence's
        // worker thread is the one that signals.
        ASSERT_EQ(fence->SetEventOnCompletion(value, event), S_OK);
        ASSERT_EQ(queue->Signal(fence.p, value), S_OK);
        ASSERT_EQ(WaitForSingleObject(event, kSignalWaitMilliseconds), DWORD(WAIT_OBJECT_0));
        EXPECT_GE(fence->GetCompletedValue(), value);
        EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT)) << "an auto-reset event is reset by the wait";
    }
    // A value already reached signals at once, on this thread.
    ASSERT_EQ(fence->SetEventOnCompletion(64, event), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_TRUE(CloseHandle(event));
}

TEST(D3D12LayerEventThreads, AManualResetEventReleasesEveryWaiterAndStaysSet)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    constexpr int kWaiters = 4;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, kSignalWaitMilliseconds) == WAIT_OBJECT_0)
                ++released;
        });
    EXPECT_TRUE(SetEvent(event));
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released.load(), kWaiters);
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_TRUE(CloseHandle(event));
}

TEST(D3D12LayerEventThreads, EventsSetAndClosedOnOtherThreadsAnswerAsClosedHandles)
{
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round)
    {
        HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        std::atomic<bool> closed{false};
        // One thread sets and resets while another closes: each call either
        // finds the event or fails as on a closed handle, never anything
        // else, and never after the close was seen.
        std::thread setter([&] {
            for (int i = 0; i < 50; ++i)
            {
                bool wasClosed = closed.load();
                BOOL set = SetEvent(event);
                BOOL reset = ResetEvent(event);
                if (wasClosed && (set || reset))
                    ADD_FAILURE() << "an event answered after CloseHandle";
            }
        });
        std::thread closer([&] {
            EXPECT_TRUE(CloseHandle(event));
            closed = true;
        });
        closer.join();
        setter.join();
        SetLastError(0);
        EXPECT_FALSE(SetEvent(event));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(ResetEvent(event));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_FAILED));
    }
}
} // namespace
