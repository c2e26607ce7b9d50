/*
 * Brings up, runs and tears down the Direct3D 12 device object: the capability record is filled
 * from the loaded driver first, then the constructor builds the caches, fences, command lists and
 * null descriptors on it. Work is recorded into one current command list, and ExecuteCommandList
 * submits it and ties the list and its upload pages to a value of the submission fence, after
 * which the pools may hand them out again. A second fence counts frames, holds the CPU at most two
 * frames ahead and decides when queued releases run. The resource state map is shared by list
 * submission, upload pages and the release queue, so a resource's entry must go when the resource
 * does. The destructor depends on its order: wait for the GPU, recycle, destroy, then unload.
 */
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3DAdapterInfo.h"
#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12VertexDeclarations.h"
#include "Runtime/GfxDevice/D3D/D3D12/DynamicVBOD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Compute.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RendererSelection.h"

namespace
{
// Also the renderer number handed to the plug-in device event.
constexpr int kRendererD3D12 = 18;
// Not an owner: set at the end of the constructor and cleared at the end of the destructor.
GfxDeviceD3D12* g_RunningDevice = nullptr;

// Depth-buffer formats 1 (16-bit) and 2 (24-bit with stencil).
const DXGI_FORMAT kDepthFormats[kDepthFormatCount] = {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D24_UNORM_S8_UINT};

// Bit n of the result stands for n samples, not for the n-th entry of the list: a format that
// supports 2, 4 and 8 samples gives 4 + 16 + 256 = 276. An unknown format gives 0 without asking
// the driver.
uint32_t MultisampleMask(ID3D12Device* device, DXGI_FORMAT format)
{
    uint32_t mask = 0;
    if (format == DXGI_FORMAT_UNKNOWN)
        return 0;
    for (UINT count : {2u, 4u, 8u})
    {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels = {};
        levels.Format = format;
        levels.SampleCount = count;
        // The query can succeed for a sample count the format lacks and then reports zero quality
        // levels, so both conditions are needed.
        if (SUCCEEDED(device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &levels, sizeof(levels))) &&
            levels.NumQualityLevels > 0)
            mask |= 1u << count;
    }
    return mask;
}

int FeatureLevelIndex(D3D_FEATURE_LEVEL level)
{
    switch (level)
    {
    case D3D_FEATURE_LEVEL_11_1: return 6;
    case D3D_FEATURE_LEVEL_12_0: return 7;
    case D3D_FEATURE_LEVEL_12_1: return 8;
    // Level 11.0 lands here, as does any level not listed above.
    default: return 5;
    }
}
} // namespace

const char* D3D12ProcessWidthWarning(size_t pointerBytes)
{
    return pointerBytes == 4 ? "WARNING: Running D3D12 in a 32-bit process!\n" : nullptr;
}

int D3D12GPUCountFromCommandLine()
{
    if (!HasARGV("force-multigpu"))
        return 1;
    VelkaStr value = GetFirstValueForARGV("force-multigpu");
    if (value.empty())
        return 1;
    // Text that is not a number reads as 0 and becomes 1, while "9" becomes 4.
    int count = atoi(value.c_str());
    return count < 1 ? 1 : (count > 4 ? 4 : count);
}

// Needs the loaded device and adapter, but no GfxDeviceD3D12 object: CreateD3D12GfxDevice calls it
// before constructing one.
void FillD3D12GraphicsCaps(GraphicsCaps& caps)
{
    ID3D12Device* device = GetD3D12Device();
    DXGI_ADAPTER_DESC desc = {};
    GetD3D12Adapter()->GetDesc(&desc);
    FillD3DAdapterIdentityCaps(caps, desc);

    D3D_FEATURE_LEVEL level = GetD3D12FeatureLevel();
    caps.d3d11.featureLevel = FeatureLevelIndex(level);
    caps.fixedVersionString = D3DFeatureLevelVersionText("Direct3D 12", level).c_str();

    // Bytes to whole megabytes. An adapter with under 1 MB of dedicated memory shifts down to 0
    // and is given 1048576 MB instead, so it never reports having no memory.
    uint64_t videoMB = static_cast<uint64_t>(desc.DedicatedVideoMemory) >> 20;
    caps.videoMemoryMB = videoMB == 0 ? 1048576.0f : static_cast<float>(videoMB);

    D3D12_FEATURE_DATA_ARCHITECTURE architecture = {};
    architecture.NodeIndex = 0;
    // A failed query leaves the record zeroed, so none of the three architecture lines below is
    // printed.
    if (FAILED(device->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture, sizeof(architecture))))
        architecture = {};

    LogD3DAdapterCaps(caps, desc);
    if (architecture.TileBasedRenderer)
        printf_console("    Tile Based Renderer\n");
    if (architecture.UMA)
        printf_console("    Unified Memory Architecture\n");
    if (architecture.CacheCoherentUMA)
        printf_console("    Cache Coherent UMA\n");

    // The Direct3D 11 values at level 11.0, which every level from 11.0 keeps.
    caps.shaderCaps = 50;
    caps.maxTextureSize = 16384;
    caps.maxRenderTextureSize = 16384;
    caps.maxCubeMapSize = 16384;
    caps.maxAnisoLevel = 16;
    caps.maxMRTs = 8;
    caps.defaultStreamChannelsMask = 0x04;
    caps.maxTexUnits = 32;
    caps.maxTexImageUnits = 32;
    FillD3DCommonCaps(caps);
    caps.hasSeparateAlphaBlend = true;
    caps.hasInstancing = true;
    caps.hasSRGBReadWrite = true;
    caps.hasBlendingOnMRT = true;
    caps.hasGPUSkinning = true;
    caps.hasComputeShader = true;
    caps.hasRandomWriteTarget = true;
    caps.npotTextures = 2;
    caps.npotRenderTextures = 2;
    caps.hasByteVertexChannels = true;
    // Formats outside 1 to 21 keep whatever the record already held.
    for (int format = 1; format <= 21 && format < kTexFormatTotalCount; ++format)
        caps.supportsTextureFormat[format] = true;
    // Only what the table has and the driver can draw into (lavapipe has no
    // 16-bit colour formats).
    for (int format = 0; format < kRTFormatCount; ++format)
        caps.supportsRenderTextureFormat[format] = IsD3DRenderTextureFormatInTable(format, D3D_FEATURE_LEVEL_11_0) &&
                                                   IsD3D12RenderTargetFormatSupported(device, GetD3DRenderTextureFormatRow(format).linear);
    // Both flags read the render-texture table, so they must follow the loop that fills it.
    caps.hasNativeDepthTexture = caps.supportsRenderTextureFormat[1];
    caps.hasNativeShadowMap = caps.supportsRenderTextureFormat[3];
    // Directional shadows are collected into a screen-space mask from the
    // camera's depth texture, as on every device with native depth textures.
    caps.hasScreenSpaceShadowCollection = caps.hasNativeDepthTexture;

    D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
    // Zeroed on failure, which reports blend logic operations as absent.
    if (FAILED(device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options))))
        options = {};
    caps.hasBlendLogicOps = options.OutputMergerLogicOp != 0;
    caps.hasTimerQuery = true;
    caps.hasStereoscopic3D = false;
    caps.hasSparseTextures = 0;

    for (int format = 0; format < kRTFormatCount; ++format)
    {
        caps.msaaMaskLinear[format] = 0;
        caps.msaaMaskSRGB[format] = 0;
    }
    for (int format = 0; format < kDepthFormatCount; ++format)
        caps.msaaMaskDepth[format] = 0;
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        caps.msaaMaskLinear[format] = MultisampleMask(device, GetD3DRenderTextureFormatRow(format).linear);
        caps.msaaMaskSRGB[format] = MultisampleMask(device, GetD3DRenderTextureFormatRow(format).srgb);
    }
    // Entry 0 has no DXGI format to ask the driver about, so every bit is set here and the loop
    // below starts at 1.
    caps.msaaMaskDepth[0] = ~0u;
    for (int format = 1; format < kDepthFormatCount; ++format)
        caps.msaaMaskDepth[format] = MultisampleMask(device, kDepthFormats[format]);

    caps.d3d11ClearedFlag = !(desc.VendorId == 0x1414 && desc.DeviceId == 0x8C);
}

void InstallD3D12DeviceModules()
{
    InstallD3D12Modules();
    InstallDXGIModules();
}

// Loading comes first because the capability query and the constructor both take the device from
// the loader. Null means loading failed and nothing was built.
GfxDevice* CreateD3D12GfxDevice()
{
    if (!LoadD3D12())
        return nullptr;
    if (const char* warning = D3D12ProcessWidthWarning(sizeof(void*)))
        printf_console("%s", warning);
    FillD3D12GraphicsCaps(gGraphicsCaps);
    return VELKA_NEW_ALIGNED(GfxDeviceD3D12, kMemGfxDevice, 16)();
}

// The device and queue are taken from the loader and are not released by this class; UnloadD3D12
// comes last in the destructor for that reason.
GfxDeviceD3D12::GfxDeviceD3D12() : m_Device(GetD3D12Device()), m_Queue(GetD3D12CommandQueue())
{
    // Comes before anything that records or looks up a resource state.
    D3D12InitResourceStateMap(m_ResourceStates);
    InvalidateState();
    m_Renderer = static_cast<GfxDeviceRenderer>(kRendererD3D12);
    m_MaxBufferedFrames = -1;
    m_DefaultDepthFormat = static_cast<DepthBufferFormat>(2);
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_UserBackfaceMode = false;
    m_GPUCount = D3D12GPUCountFromCommandLine();
    m_CurrentGPUIndex = 0;

    m_ConstantBuffers = VELKA_NEW(ConstantBuffersD3D12, kMemGfxDevice)();
    m_RootSignatures = VELKA_NEW(D3D12RootSignatureCache, kMemGfxDevice)(m_Device, GetD3D12SerializeRootSignature());
    InitSamplers(m_Device);
    InitPipelineStateCache();
    SetD3D12InputLayoutResolver(&ResolveD3D12InputLayout);
    m_DescriptorAllocator = VELKA_NEW(D3D12DescriptorAllocator, kMemGfxDevice)(m_Device, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);

    // One plain draw per command: four 32-bit arguments, hence the stride of 16. No root signature
    // is passed, since the command changes draw arguments only and no root arguments.
    D3D12_INDIRECT_ARGUMENT_DESC argument = {};
    argument.Type = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW;
    D3D12_COMMAND_SIGNATURE_DESC signature = {};
    signature.ByteStride = 16;
    signature.NumArgumentDescs = 1;
    signature.pArgumentDescs = &argument;
    if (FAILED(m_Device->CreateCommandSignature(&signature, nullptr, IID_ID3D12CommandSignature,
                                                reinterpret_cast<void**>(&m_DrawIndirectSignature))))
        m_DrawIndirectSignature = nullptr;

    if (!m_SubmissionFence.Init(m_Device, 0) || !m_FrameFence.Init(m_Device, 0))
        VELKA_FATAL("d3d12: could not create the device's fences.");
    // The release context points at members of this object, so the destructor clears it before
    // they go.
    D3D12SetReleaseContext({&m_FrameFence, &m_ResourceStates});

    // The lists enter the pool in flight at value 0, which the Recycle(0) below counts as reached,
    // so all three become free. The first acquire then takes one and leaves two.
    for (int i = 0; i < 3; ++i)
    {
        D3D12CommandList* list = D3D12CommandList::Create(m_Device);
        if (list == nullptr)
            VELKA_FATAL("d3d12: could not create a command list.");
        m_CommandLists.PushInFlight(0, list);
    }
    m_CommandLists.Recycle(0);
    m_CommandLists.Recycle(m_SubmissionFence.GetCompletedValue());
    m_CurrentList = AcquireCommandList();

    // Made on the screen manager's first set-up.
    m_SwapChain = VELKA_NEW(D3D12SwapChain, kMemGfxDevice)(*this, 1u);
    InitBackBufferSurfaces();
    BuildD3D12SkinShaderTable(m_SkinShaders);

    // Empty binding slots read these.
    for (D3D12DescriptorAllocator::Descriptor& descriptor : m_NullDescriptors)
        descriptor = m_DescriptorAllocator->Allocate();
    // A zeroed description has no buffer address, which makes this a null constant buffer view.
    D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {};
    m_Device->CreateConstantBufferView(&cbv, m_NullDescriptors[0].handle);
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    // With no resource to take them from, a null view must state its format and dimension itself.
    srv.Format = DXGI_FORMAT_R8G8B8A8_UINT;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.Texture2D.MipLevels = 1;
    m_Device->CreateShaderResourceView(nullptr, &srv, m_NullDescriptors[1].handle);
    srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    // Buffer and Texture2D share storage in a union. Without this reset, the MipLevels of 1 set
    // above would be read as the upper half of the 64-bit FirstElement, giving an element offset
    // of 2^32.
    srv.Buffer = {};
    m_Device->CreateShaderResourceView(nullptr, &srv, m_NullDescriptors[2].handle);
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
    uav.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    m_Device->CreateUnorderedAccessView(nullptr, nullptr, &uav, m_NullDescriptors[3].handle);
    // The binding state's empty slots now read the null descriptors.
    m_Binding.Reset(false);

    // Set before the plug-in event, so a handler that asks for the running device finds it fully
    // built.
    g_RunningDevice = this;
    if (const auto event = GetGfxDeviceHooks().pluginDeviceEvent)
        event(m_Device, kRendererD3D12, 0);
}

GfxDeviceD3D12* GfxDeviceD3D12::GetRunning() { return g_RunningDevice; }

GfxDeviceD3D12::~GfxDeviceD3D12()
{
    // Sent before any teardown, while the native device and everything built on it still exist.
    if (const auto event = GetGfxDeviceHooks().pluginDeviceEvent)
        event(m_Device, kRendererD3D12, 1);
    // The shared buffers (immediate mode, default streams) go while this
    // device's buffer operations and resource states still exist.
    WaitOnGeometryJobs();
    CleanupSharedBuffers();
    ReleaseD3D12FullscreenQuads();
    DestroyAllComputeBuffersD3D12(*this);
    VELKA_DELETE(m_SwapChain, kMemGfxDevice);
    m_SwapChain = nullptr;
    // Whatever the GPU may still read is released only once it finished.
    m_SubmissionFence.Wait(m_SubmissionFence.GetLastSignalled());
    // Both fences are waited for, since command lists and pages follow the submission fence and
    // queued releases follow the frame fence.
    m_FrameFence.Wait(m_FrameFence.GetLastSignalled());
    // Nothing more is submitted: its pages are free and destroyed below.
    if (HasDynamicVBO())
        static_cast<DynamicVBOD3D12&>(GetDynamicVBO()).ReturnPages(m_SubmissionFence.GetLastSignalled());
    DestroyDynamicVBO();
    // The current list is in no pool. Tagging it with a value already waited for lets the Recycle
    // below move it to the free lists, where the deletion loop finds it.
    if (m_CurrentList != nullptr)
        m_CommandLists.PushInFlight(m_SubmissionFence.GetLastSignalled(), m_CurrentList);
    m_CurrentList = nullptr;
    // Read after the waits, so it covers every value signalled so far and the three pools can free
    // what was in flight up to it.
    uint64_t completed = m_SubmissionFence.GetCompletedValue();
    m_CommandLists.Recycle(completed);
    m_SecondaryLists.Recycle(completed);
    m_UploadPages.Recycle(completed);
    // Texture views live in the allocator and samplers in their cache, both gone below.
    DeleteAllD3D12TextureRecords(*this);
    // The descriptors go back while their allocator still exists; it is deleted just below.
    for (D3D12DescriptorAllocator::Descriptor& descriptor : m_NullDescriptors)
        m_DescriptorAllocator->Free(descriptor);
    if (m_DrawIndirectSignature != nullptr)
        m_DrawIndirectSignature->Release();
    VELKA_DELETE(m_DescriptorAllocator, kMemGfxDevice);
    VELKA_DELETE(m_ConstantBuffers, kMemGfxDevice);
    // Only once the GPU is done; pipelines name root signatures, so they go first.
    ClearPipelineStateCaches();
    SetD3D12InputLayoutResolver(nullptr);
    ShutdownSamplers();
    VELKA_DELETE(m_RootSignatures, kMemGfxDevice);
    for (D3D12CommandList* list : m_SecondaryLists.Free())
        VELKA_DELETE(list, kMemGfxDevice);
    for (D3D12CommandList* list : m_CommandLists.Free())
        VELKA_DELETE(list, kMemGfxDevice);
    for (D3D12UploadPage* page : m_UploadPages.Free())
        DestroyUploadPage(page);
    // Shut down while the release context, with its fence and state map, is still in place. Only
    // then is the context cleared and the fences destroyed.
    D3D12ReleaseQueue::Shutdown();
    D3D12SetReleaseContext({});
    m_SubmissionFence.Destroy();
    m_FrameFence.Destroy();
    UnloadD3D12();
    g_RunningDevice = nullptr;
}

// The page must be idle on the GPU. Its state entry is erased along with it because the map is
// keyed by address, and a later resource at the same address would otherwise inherit the old
// state.
void GfxDeviceD3D12::DestroyUploadPage(D3D12UploadPage* page)
{
    page->resource->Unmap(0, nullptr);
    m_ResourceStates.erase(page->resource);
    page->resource->Release();
    VELKA_DELETE(page, kMemGfxDevice);
}

// Answers a list ready for recording and no longer in any pool. Pooled lists are reset here rather
// than when recycled, and only after the fence showed the GPU is done with them; an empty pool
// grows by one new list.
D3D12CommandList* GfxDeviceD3D12::AcquireCommandList()
{
    m_CommandLists.Recycle(m_SubmissionFence.GetCompletedValue());
    std::vector<D3D12CommandList*>& free = m_CommandLists.Free();
    if (free.empty())
    {
        D3D12CommandList* list = D3D12CommandList::Create(m_Device);
        if (list == nullptr)
            VELKA_FATAL("d3d12: could not create a command list.");
        return list;
    }
    D3D12CommandList* list = free.back();
    free.pop_back();
    list->Reset();
    return list;
}

// Takes the first free page large enough, else makes one. The page belongs to the caller until it
// is put in flight, through a command list's page list or ReturnUploadPage. Null means the budget
// is used up and force is false, or that creating or mapping the buffer failed, which force does
// not prevent.
D3D12UploadPage* GfxDeviceD3D12::AcquireUploadPage(size_t size, bool force)
{
    m_UploadPages.Recycle(m_SubmissionFence.GetCompletedValue());
    std::vector<D3D12UploadPage*>& free = m_UploadPages.Free();
    for (size_t i = 0; i < free.size(); ++i)
    {
        if (free[i]->capacity >= size)
        {
            D3D12UploadPage* page = free[i];
            // The last entry fills the gap, so removal is cheap but the order of the free pages
            // changes.
            free[i] = free.back();
            free.pop_back();
            page->used = 0;
            return page;
        }
    }
    // The test looks at what is already allocated, not at the new size: at 31 MB an unforced
    // request for 4 MB still succeeds and brings the total to 35 MB.
    if (!force && m_UploadBytesAllocated >= kUploadBudgetBytes)
        return nullptr;
    // Rounds up to whole megabytes: 1,500,000 bytes become 2,097,152. A size of 0 rounds to 0 and
    // is raised to one granule below.
    size_t capacity = (size + kUploadPageGranularity - 1) / kUploadPageGranularity * kUploadPageGranularity;
    if (capacity == 0)
        capacity = kUploadPageGranularity;
    ID3D12Resource* resource = D3D12CreateUploadResource(m_Device, capacity);
    if (resource == nullptr)
        return nullptr;
    void* address = nullptr;
    // An empty read range tells the driver that the CPU will not read the buffer. The page then
    // stays mapped until DestroyUploadPage.
    D3D12_RANGE nothingRead = {0, 0};
    if (FAILED(resource->Map(0, &nothingRead, &address)))
    {
        resource->Release();
        return nullptr;
    }
    D3D12UploadPage* page = VELKA_NEW(D3D12UploadPage, kMemGfxDevice)();
    page->capacity = capacity;
    page->used = 0;
    page->resource = resource;
    page->cpuAddress = static_cast<uint8_t*>(address);
    // Buffers in an upload heap must stay in the generic-read state for life, so this entry is
    // what state tracking should find.
    m_ResourceStates[resource] = static_cast<uint16_t>(D3D12_RESOURCE_STATE_GENERIC_READ);
    m_UploadBytesAllocated += static_cast<uint32_t>(capacity);
    return page;
}

// Submits the list and answers the fence value that marks its completion. The signal must follow
// the submission, or the value could be reached before the list has run.
uint64_t GfxDeviceD3D12::ExecuteCommandList(D3D12CommandList* list, uint32_t flags)
{
    list->Submit(m_Queue, m_ResourceStates);
    uint64_t value = m_SubmissionFence.Signal(m_Queue);
    // The pages the list copied from stay untouchable until the same value. Clearing the list's
    // own record keeps a page from entering the pool twice.
    for (D3D12UploadPage* page : list->GetUploadPages())
        m_UploadPages.PushInFlight(value, page);
    list->GetUploadPages().clear();
    // Without the recycle flag the list stays with the caller, who must not reset it before the
    // GPU reaches the returned value.
    if ((flags & kExecuteRecycle) == 0)
        return value;
    // Lists of the pending kind have a pool of their own, so AcquireCommandList never hands one
    // out as the current list.
    if (list->IsPendingKind())
        m_SecondaryLists.PushInFlight(value, list);
    else
        m_CommandLists.PushInFlight(value, list);
    if (list == m_CurrentList)
    {
        m_CurrentList = nullptr;
        if ((flags & (kExecuteRecycle | kExecuteNewCurrent)) != 0)
            m_CurrentList = AcquireCommandList();
    }
    return value;
}

// Stalls the CPU until the GPU has run the list. The list is not pooled, so it stays the caller's,
// or the current one, and is empty and ready for recording on return.
uint64_t GfxDeviceD3D12::ExecuteCommandListAndWait(D3D12CommandList* list)
{
    uint64_t value = ExecuteCommandList(list, 0);
    m_SubmissionFence.Wait(value);
    list->Reset();
    return value;
}

// Ends a frame by signalling its number and waiting for the one two before it: signalling 5 waits
// for 3, then runs the releases queued up to frame 3.
void GfxDeviceD3D12::AdvanceFrame()
{
    uint64_t frame = m_FrameFence.Signal(m_Queue);
    // The values are unsigned, so frame 1 without this test would wait for a huge value that is
    // never reached.
    if (frame > 2)
    {
        m_FrameFence.Wait(frame - 2);
        D3D12ReleaseQueue::Process(frame - 2);
    }
    if (m_CurrentList == nullptr)
        m_CurrentList = AcquireCommandList();
    // No constant buffer counts as up to date from the frame before.
    m_ConstantBuffers->MarkAllDirty();
}

void GfxDeviceD3D12::SetResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES state)
{
    m_ResourceStates[resource] = static_cast<uint16_t>(state);
}

// When the resource is not tracked, the answer is false and state is left as it was.
bool GfxDeviceD3D12::FindResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES& state) const
{
    auto found = m_ResourceStates.find(resource);
    if (found == m_ResourceStates.end())
        return false;
    state = static_cast<D3D12_RESOURCE_STATES>(found->second);
    return true;
}

void GfxDeviceD3D12::ForgetResourceState(ID3D12Resource* resource) { m_ResourceStates.erase(resource); }

void GfxDeviceD3D12::BeforePluginEvent()
{
    // Recorded work reaches the queue before a plug-in submits its own. A list with neither
    // commands nor tracked states is left alone, which saves an empty submission.
    if (m_CurrentList != nullptr && (m_CurrentList->GetState() != kD3D12ListEmpty || !m_CurrentList->GetResourceStates().empty()))
        ExecuteCommandList(m_CurrentList, kExecuteRecycle | kExecuteNewCurrent);
}

void GfxDeviceD3D12::PresentFrame()
{
    // The list may be null; the present still happens, and AdvanceFrame then acquires a new list.
    D3D12CommandList* list = m_CurrentList;
    if (list != nullptr)
    {
        // Recorded on the frame's list, so it must come before the submission.
        m_SwapChain->PrepareForPresent(*list);
        list->Submit(m_Queue, m_ResourceStates);
    }
    // The fence signals follow the present, which waits for the queue: a
    // signal pending while the frame renders has vkd3d's fence thread poll
    // two fences at once, taking a core from the renderer. The execution
    // below only signals and recycles the list submitted above.
    m_SwapChain->Present();
    FollowSwapChainSurfaces();
    FinishFrame(list);
}

// The order matters: executing the list signals the fence first, so the dynamic pages it reads are
// returned with that new value. Returned earlier, they would carry an older value and could be
// reused while the GPU still reads them.
void GfxDeviceD3D12::FinishFrame(D3D12CommandList* list)
{
    if (list != nullptr)
        ExecuteCommandList(list, kExecuteRecycle);
    if (HasDynamicVBO())
        static_cast<DynamicVBOD3D12&>(GetDynamicVBO()).ReturnPages(m_SubmissionFence.GetLastSignalled());
    AdvanceFrame();
}

void GfxDeviceD3D12::EndFrame()
{
    GfxDeviceNull::EndFrame();
    // The batch-mode player never presents: without this every frame's work
    // would wait in one list (and hold its upload pages) until a read-back
    // ran it all at once, past the fence's wait limit.
    if (IsBatchmode())
        FinishFrame(m_CurrentList);
}

void* GfxDeviceD3D12::GetNativeGfxDevice() { return m_Device; }
