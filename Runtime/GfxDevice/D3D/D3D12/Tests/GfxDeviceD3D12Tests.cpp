// The Direct3D 12 device on the software device: creation and its console
// block, the capability record, the command-list and upload-page pools, the
// frame's end and deferred releases. Without a working Vulkan driver these
// tests fail; they never skip.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/Interfaces/PluginInterface.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Keeps the low byte of each character, which is enough for plain ASCII adapter names. It stops at
// 128, the size of the DXGI description array, even if no terminator is found.
std::string Narrow(const WCHAR* text)
{
    std::string out;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        out += static_cast<char>(text[i]);
    return out;
}

using GfxDeviceD3D12Test = D3D12DeviceOnLavapipeTest;
} // namespace

TEST_F(GfxDeviceD3D12Test, CreationPrintsTheDeviceBlockAndNoProcessWidthWarning)
{
    DXGI_ADAPTER_DESC desc = {};
    ASSERT_EQ(GetD3D12Adapter()->GetDesc(&desc), S_OK);
    D3D12_FEATURE_DATA_ARCHITECTURE architecture = {};
    ASSERT_EQ(GetD3D12Device()->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture, sizeof(architecture)), S_OK);
    D3D_FEATURE_LEVEL level = GetD3D12FeatureLevel();
    char expected[1024];
    // The feature level holds its major number in bits 12 to 15 and its minor in bits 8 to 11:
    // 0xb100 gives 11 and 1. Dedicated memory is shown in megabytes, and an adapter reporting less
    // than one shows 1048576. The last three lines appear only for the architecture flags the
    // driver sets.
    snprintf(expected, sizeof(expected),
             "d3d12: loaded!\nDirect3D:\n    Version:  Direct3D 12 [level %i.%i]\n    Renderer: %s (ID=0x%x)\n    Vendor:   Unknown "
             "(ID=10005)\n    VRAM:     %i MB\n%s%s%s",
             (level >> 12) & 0xF, (level >> 8) & 0xF, Narrow(desc.Description).c_str(), desc.DeviceId,
             static_cast<int>(desc.DedicatedVideoMemory >> 20 == 0 ? 1048576 : desc.DedicatedVideoMemory >> 20),
             architecture.TileBasedRenderer ? "    Tile Based Renderer\n" : "", architecture.UMA ? "    Unified Memory Architecture\n" : "",
             architecture.CacheCoherentUMA ? "    Cache Coherent UMA\n" : "");
    EXPECT_EQ(m_Console, expected);
    EXPECT_EQ(m_Console.find("WARNING: Running D3D12 in a 32-bit process!"), std::string::npos);
}

TEST(GfxDeviceD3D12Warning, OnlyAThirtyTwoBitProcessIsWarned)
{
    // The pointer width in bytes is passed in, so both answers can be checked whatever the width
    // of the test process.
    EXPECT_STREQ(D3D12ProcessWidthWarning(4), "WARNING: Running D3D12 in a 32-bit process!\n");
    EXPECT_EQ(D3D12ProcessWidthWarning(8), nullptr);
}

TEST_F(GfxDeviceD3D12Test, TheCapsRecordTheLevelTheSoftwareSampleCountsAndTheDeviceClear)
{
    const GraphicsCaps& caps = gGraphicsCaps;
    EXPECT_GE(caps.d3d11.featureLevel, 5);
    EXPECT_LE(caps.d3d11.featureLevel, 8);
    EXPECT_EQ(caps.fixedVersionString.c_str(),
              std::string("Direct3D 12 [level 11.") + (GetD3D12FeatureLevel() == D3D_FEATURE_LEVEL_11_1 ? "1]" : "0]"));
    // The same vendor number as in the console block, which prints it in hexadecimal without a
    // prefix.
    EXPECT_EQ(caps.vendorID, 0x10005);
    EXPECT_EQ(caps.defaultStreamChannelsMask, 0x04u);
    EXPECT_EQ(caps.maxTexUnits, 32);
    EXPECT_TRUE(caps.hasTimerQuery);
    EXPECT_FALSE(caps.hasStereoscopic3D);
    EXPECT_FALSE(caps.splashScreenFlag);
    EXPECT_EQ(caps.hasSparseTextures, 0);
    D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
    // The options start zeroed, so a failed query reads as no logic operations. The capability is
    // compared with the driver's answer because it depends on the driver.
    GetD3D12Device()->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options));
    EXPECT_EQ(caps.hasBlendLogicOps, options.OutputMergerLogicOp != 0);
    // What lavapipe offers: four samples, neither two nor eight.
    EXPECT_EQ(caps.msaaMaskLinear[0], 1u << 4);
    // Bit n of a mask stands for n samples, so four samples are 1 << 4 = 16.
    EXPECT_EQ(caps.msaaMaskSRGB[0], 1u << 4);
    EXPECT_EQ(caps.msaaMaskDepth[2], 1u << 4);
    EXPECT_EQ(caps.msaaMaskDepth[0], ~0u);
    EXPECT_EQ(caps.msaaMaskLinear[4], 0u) << "a format without a view";
    EXPECT_TRUE(caps.d3d11ClearedFlag) << "not the WARP adapter";
    // Directional shadows go through the screen-space mask, the only path
    // the shaders' shadowed variants take; it reads the depth texture.
    EXPECT_TRUE(caps.hasNativeDepthTexture);
    EXPECT_TRUE(caps.hasScreenSpaceShadowCollection);
}

TEST_F(GfxDeviceD3D12Test, ConstructionSetsTheBaseDefaultsAndLeavesTwoFreeListsAndACurrentOne)
{
    EXPECT_EQ(static_cast<int>(m_Device->GetRenderer()), 18);
    EXPECT_EQ(m_Device->GetMaxBufferedFrames(), -1);
    EXPECT_EQ(m_Device->GetGPUCount(), 1);
    EXPECT_EQ(m_Device->GetCurrentGPUIndex(), 0);
    EXPECT_EQ(m_Device->GetNativeGfxDevice(), GetD3D12Device());
    ASSERT_NE(m_Device->GetCurrentCommandList(), nullptr);
    // Together with the current list this makes three lists, none of them submitted yet.
    EXPECT_EQ(m_Device->GetCommandListPool().Free().size(), 2u);
    EXPECT_TRUE(m_Device->GetCommandListPool().GetInFlight().empty());
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(m_Device->GetNullDescriptor(i).block, nullptr);
}

TEST(GfxDeviceD3D12GPUCount, ForceMultiGpuIsClampedToOneToFour)
{
    struct Case
    {
        std::vector<std::string> options;
        int count;
    };
    // A missing value, zero, a negative number and text that is no number all give 1, while 7 is
    // cut down to 4.
    const Case cases[] = {
        {{}, 1},
        {{"-force-multigpu"}, 1},
        {{"-force-multigpu", "2"}, 2},
        {{"-force-multigpu", "7"}, 4},
        {{"-force-multigpu", "0"}, 1},
        {{"-force-multigpu", "-3"}, 1},
        {{"-force-multigpu", "two"}, 1},
    };
    for (const Case& c : cases)
    {
        SetD3DTestArguments(c.options);
        // The message names the failing value; back() must not be called on the empty option list
        // of the first case.
        EXPECT_EQ(D3D12GPUCountFromCommandLine(), c.count) << (c.options.empty() ? "" : c.options.back());
    }
    // Clears the arguments so that the last case's options do not reach later tests.
    SetD3DTestArguments({});
}

TEST(D3D12FencedPool, RecyclingStopsAtTheFirstEntryLaterThanTheCompletedValue)
{
    int objects[4] = {};
    D3D12FencedPool<int> pool;
    // The values are pushed out of order on purpose, 3 before 2, to show that recycling goes by
    // position and does not search the whole queue.
    pool.PushInFlight(1, &objects[0]);
    pool.PushInFlight(3, &objects[1]);
    pool.PushInFlight(2, &objects[2]);
    pool.PushInFlight(4, &objects[3]);
    struct Step
    {
        uint64_t completed;
        size_t free;
        size_t inFlight;
    };
    // With 2 completed only the first entry is freed: the entry for 3 blocks the one for 2 behind
    // it. With 3 completed both go and only 4 stays in flight.
    const Step steps[] = {{0, 0, 4}, {2, 1, 3}, {3, 3, 1}, {9, 4, 0}};
    for (const Step& step : steps)
    {
        pool.Recycle(step.completed);
        EXPECT_EQ(pool.Free().size(), step.free) << step.completed;
        EXPECT_EQ(pool.GetInFlight().size(), step.inFlight) << step.completed;
    }
    // The free list keeps the order of pushing, not the order of the fence values.
    EXPECT_EQ(pool.Free(), (std::vector<int*>{&objects[0], &objects[1], &objects[2], &objects[3]}));
}

TEST_F(GfxDeviceD3D12Test, UploadPagesAreFirstFitRoundedToWholeMegabytesAndKeepASoftBudget)
{
    constexpr size_t kMB = 1024 * 1024;
    D3D12UploadPage* small = m_Device->AcquireUploadPage(100, false);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->capacity, kMB);
    EXPECT_NE(small->cpuAddress, nullptr);
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    // A new page's resource is already in the device's state record, as generic read, the state
    // Direct3D 12 requires for upload heaps.
    EXPECT_TRUE(m_Device->FindResourceState(small->resource, state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_GENERIC_READ);
    // One byte over three megabytes rounds up to four, which with the first page makes five in
    // total.
    D3D12UploadPage* big = m_Device->AcquireUploadPage(3 * kMB + 1, false);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->capacity, 4 * kMB);
    EXPECT_EQ(m_Device->GetUploadBytesAllocated(), 5 * kMB);

    // Back in flight under a value already completed: recycled, first fit.
    big->used = 77;
    // A fence value of 0 counts as completed from the start, so both pages can be handed out again
    // at once.
    m_Device->ReturnUploadPage(small, 0);
    m_Device->ReturnUploadPage(big, 0);
    // The small page comes first but its one megabyte cannot hold two, so the search goes on to
    // the big one. The 10-byte request then takes the small page, and the total stays at five
    // because nothing new is made.
    EXPECT_EQ(m_Device->AcquireUploadPage(2 * kMB, false), big);
    // Reuse must reset the fill mark, set to 77 above; otherwise new data would start behind the
    // old.
    EXPECT_EQ(big->used, 0u);
    EXPECT_EQ(m_Device->AcquireUploadPage(10, false), small);
    EXPECT_EQ(m_Device->GetUploadBytesAllocated(), 5 * kMB);

    // Fill the budget, then only forced requests make pages.
    std::vector<D3D12UploadPage*> pages;
    // An unforced request succeeds as long as the total is still below the budget, so the last
    // page may carry it past the limit. That is what makes the budget soft.
    while (m_Device->GetUploadBytesAllocated() < GfxDeviceD3D12::kUploadBudgetBytes)
    {
        pages.push_back(m_Device->AcquireUploadPage(9 * kMB, false));
        ASSERT_NE(pages.back(), nullptr);
    }
    uint32_t allocated = m_Device->GetUploadBytesAllocated();
    // No page is free and the budget is used up, so an unforced request gets null. The caller must
    // expect that, and the total must not change.
    EXPECT_EQ(m_Device->AcquireUploadPage(kMB, false), nullptr);
    EXPECT_EQ(m_Device->GetUploadBytesAllocated(), allocated);
    // A forced request ignores the budget but is still rounded, here to two megabytes, and still
    // counted.
    D3D12UploadPage* forced = m_Device->AcquireUploadPage(kMB + 5, true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->capacity, 2 * kMB);
    EXPECT_EQ(m_Device->GetUploadBytesAllocated(), allocated + 2 * kMB);
    for (D3D12UploadPage* page : pages)
        m_Device->ReturnUploadPage(page, 0);
    m_Device->ReturnUploadPage(small, 0);
    m_Device->ReturnUploadPage(big, 0);
    m_Device->ReturnUploadPage(forced, 0);
}

TEST_F(GfxDeviceD3D12Test, TwoPresentsWithoutDrawingEachExecuteTheListAndAdvanceTheFrameFence)
{
    for (uint64_t frame = 1; frame <= 2; ++frame)
    {
        // Nothing is recorded, yet each present must submit the list and move both fences by one,
        // to 1 and then 2.
        D3D12CommandList* current = m_Device->GetCurrentCommandList();
        m_Device->PresentFrame();
        EXPECT_EQ(m_Device->GetSubmissionFence().GetLastSignalled(), frame);
        EXPECT_EQ(m_Device->GetFrameFence().GetLastSignalled(), frame);
        D3D12CommandList* next = m_Device->GetCurrentCommandList();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->GetState(), kD3D12ListEmpty);
        // The executed list comes back only once its fence has passed.
        if (next == current)
        {
            EXPECT_GE(m_Device->GetSubmissionFence().GetCompletedValue(), frame);
        }
    }
}

TEST_F(GfxDeviceD3D12Test, InBatchModeEachFramesEndExecutesItsWorkAndMovesTheFrameFenceWithoutAPresent)
{
    struct Case
    {
        bool batchMode;
        uint64_t framesAfterThree;
    } cases[] = {{false, 0}, {true, 3}};
    // The windowed case runs first. Its closing present moves both fences, which is why the counts
    // are taken anew for each case and only differences are compared.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.batchMode ? "batch mode" : "windowed");
        SetD3DTestArguments(c.batchMode ? std::vector<std::string>{"-batchmode"} : std::vector<std::string>{});
        const uint64_t frames = m_Device->GetFrameFence().GetLastSignalled();
        const uint64_t submissions = m_Device->GetSubmissionFence().GetLastSignalled();
        for (int frame = 0; frame < 3; ++frame)
        {
            m_Device->BeginFrame();
            // Asking for the native list starts recording, so the list is no longer empty when the
            // frame ends.
            m_Device->GetCurrentCommandList()->GetList(); // the frame records work
            m_Device->EndFrame();
        }
        // In batch mode each EndFrame submits once, three in all. Windowed, the three frames stay
        // in the current list until a present.
        EXPECT_EQ(m_Device->GetFrameFence().GetLastSignalled() - frames, c.framesAfterThree);
        EXPECT_EQ(m_Device->GetSubmissionFence().GetLastSignalled() - submissions, c.framesAfterThree);
        ASSERT_NE(m_Device->GetCurrentCommandList(), nullptr);
        if (c.batchMode)
            EXPECT_EQ(m_Device->GetCurrentCommandList()->GetState(), kD3D12ListEmpty);
        else // windowed, the present executes the frame
            m_Device->PresentFrame();
    }
}

TEST_F(GfxDeviceD3D12Test, ADeferredReleaseOfFrameFHappensAtTheEndOfFramePlusTwo)
{
    ID3D12Resource* resource = D3D12CreateUploadResource(GetD3D12Device(), 256);
    ASSERT_NE(resource, nullptr);
    m_Device->SetResourceState(resource, D3D12_RESOURCE_STATE_GENERIC_READ);
    // The extra reference keeps the resource alive after the queue drops its own, so its state can
    // still be looked up. The final Release returning 0 shows that the queue released exactly one.
    resource->AddRef();
    m_Device->PresentFrame();    // frame 1 ends
    D3D12DeferRelease(resource); // during frame 2: waits for value 2
    m_Device->PresentFrame();    // frame 2 ends
    // The queue works two frames behind: the end of frame 3 processes value 1, so this release,
    // waiting for 2, is still pending.
    m_Device->PresentFrame();    // frame 3 ends
    D3D12_RESOURCE_STATES state;
    EXPECT_TRUE(m_Device->FindResourceState(resource, state));
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), 1u);
    m_Device->PresentFrame(); // frame 4 ends: processes 2
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), 0u);
    // Processing the deferred release also removes the resource from the device's state record.
    EXPECT_FALSE(m_Device->FindResourceState(resource, state));
    EXPECT_EQ(resource->Release(), 0u);
}

TEST_F(GfxDeviceD3D12Test, ExecuteFlagsDecideWhereTheListGoesAndWaitingKeepsRecordingInIt)
{
    D3D12CommandList* current = m_Device->GetCurrentCommandList();
    current->GetList();
    // This is the first submission, hence value 1. Waiting keeps the same list current and returns
    // it emptied, so recording can go on in it.
    uint64_t value = m_Device->ExecuteCommandListAndWait(current);
    EXPECT_EQ(value, 1u);
    EXPECT_GE(m_Device->GetSubmissionFence().GetCompletedValue(), 1u);
    EXPECT_EQ(m_Device->GetCurrentCommandList(), current);
    EXPECT_EQ(current->GetState(), kD3D12ListEmpty);

    // Recycled: the list goes in flight and a new current list is taken. The
    // GPU may finish it before the new list is taken, and then the pool hands
    // the same list back, emptied: both outcomes are checked, neither assumed.
    auto expectSubmittedAndReplaced = [&](D3D12CommandList* list, uint64_t submitted) {
        // This is a reference to the pool's own queue, so it shows the entries as they are when
        // each check reads them.
        const auto& inFlight = m_Device->GetCommandListPool().GetInFlight();
        D3D12CommandList* now = m_Device->GetCurrentCommandList();
        // A failed assertion here leaves only the lambda, and the test goes on with its next step.
        ASSERT_NE(now, nullptr);
        if (now != list)
        {
            ASSERT_FALSE(inFlight.empty());
            // The list just submitted is the newest entry, so it stands at the back with the value
            // its submission returned.
            EXPECT_EQ(inFlight.back().object, list);
            EXPECT_EQ(inFlight.back().fenceValue, submitted);
        }
        else
        {
            EXPECT_GE(m_Device->GetSubmissionFence().GetCompletedValue(), submitted);
            for (const auto& entry : inFlight)
                EXPECT_NE(entry.object, list);
        }
        EXPECT_EQ(now->GetState(), kD3D12ListEmpty);
    };
    // The wait left the list empty, so recording is started again before it is submitted for
    // recycling.
    current->GetList();
    uint64_t submitted = m_Device->ExecuteCommandList(current, GfxDeviceD3D12::kExecuteRecycle);
    EXPECT_EQ(submitted, value + 1);
    expectSubmittedAndReplaced(current, submitted);

    // An empty current list: the plug-in event leaves it alone.
    D3D12CommandList* fresh = m_Device->GetCurrentCommandList();
    m_Device->BeforePluginEvent();
    // Neither the list nor the fence may change here, since an empty list holds nothing the
    // plug-in's work would have to follow.
    EXPECT_EQ(m_Device->GetCurrentCommandList(), fresh);
    EXPECT_EQ(m_Device->GetSubmissionFence().GetLastSignalled(), submitted);
    // A recording one is submitted.
    fresh->GetList();
    m_Device->BeforePluginEvent();
    // The values run 1 for the wait, 2 for the recycled list and 3 for this plug-in event.
    EXPECT_EQ(m_Device->GetSubmissionFence().GetLastSignalled(), submitted + 1);
    expectSubmittedAndReplaced(fresh, submitted + 1);
}

TEST_F(GfxDeviceD3D12Test, ThePluginInterfaceAnswersFromTheRunningDevice)
{
    const IVelkaGraphicsD3D12* plugin = GetD3D12PluginInterface();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->QueryDirect3D12Device(), GetD3D12Device());
    EXPECT_EQ(plugin->QueryCommandQueue(), GetD3D12CommandQueue());
    EXPECT_EQ(plugin->QueryFrameFence(), m_Device->GetFrameFence().GetFence());
    // The next value is one more than the last signalled, so it is 1 before the first present and
    // 2 after it.
    EXPECT_EQ(plugin->QueryNextFrameFenceValue(), 1u);
    m_Device->PresentFrame();
    EXPECT_EQ(plugin->QueryNextFrameFenceValue(), 2u);

    ID3D12Resource* resource = D3D12CreateUploadResource(GetD3D12Device(), 256);
    ASSERT_NE(resource, nullptr);
    VelkaD3D12ResourceState state = -1;
    // A resource created directly on the D3D12 device is unknown to the state record until
    // StoreResourceState adds it.
    EXPECT_FALSE(plugin->QueryResourceState(resource, &state));
    plugin->StoreResourceState(resource, D3D12_RESOURCE_STATE_COPY_DEST);
    ASSERT_TRUE(plugin->QueryResourceState(resource, &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_COPY_DEST);
    m_Device->ForgetResourceState(resource);
    resource->Release();

    // The device is deleted before TearDown, so its pointer is cleared to keep it from being used
    // or deleted again.
    VELKA_DELETE(m_Device, kMemGfxDevice);
    m_Device = nullptr;
    // The interface pointer taken at the start outlives the device. Without one, its queries give
    // null, 0 or false, so a plug-in may still call them after shutdown.
    EXPECT_EQ(plugin->QueryDirect3D12Device(), nullptr);
    EXPECT_EQ(plugin->QueryCommandQueue(), nullptr);
    EXPECT_EQ(plugin->QueryFrameFence(), nullptr);
    EXPECT_EQ(plugin->QueryNextFrameFenceValue(), 0u);
    EXPECT_FALSE(plugin->QueryResourceState(resource, &state));
}
