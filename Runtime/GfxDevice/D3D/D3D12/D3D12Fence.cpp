/*
 * Tracks GPU progress with a fence and holds objects back until that progress shows they are no
 * longer in use. Signal hands out rising values, Wait blocks until one is reached, and
 * D3D12DeferRelease tags an object with the value after the frame fence's last one. The object
 * then sits in a process-wide linked list until Process is called with a completed value that
 * covers it. The list and the release context are plain globals without a lock.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "External/D3D12/D3D12.h"
#include "External/Win32/Handles.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"

D3D12Fence::~D3D12Fence() { Destroy(); }

// Pointers are nulled as they are given up, so the destructor can run this again after an explicit
// call.
void D3D12Fence::Destroy()
{
    if (m_Event != nullptr)
        CloseHandle(m_Event);
    m_Event = nullptr;
    if (m_Fence != nullptr)
        m_Fence->Release();
    m_Fence = nullptr;
}

bool D3D12Fence::Init(ID3D12Device* device, uint64_t initialValue)
{
    ID3D12Fence* fence = nullptr;
    if (FAILED(device->CreateFence(initialValue, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void**>(&fence))))
        return false;
    return Init(fence, initialValue);
}

// Expects an object that holds no fence or event yet. The reference is taken over even when the
// event cannot be made, and Destroy releases it.
bool D3D12Fence::Init(ID3D12Fence* fence, uint64_t initialValue)
{
    m_Fence = fence;
    m_LastSignalled = initialValue;
    // An auto-reset event, initially unset: a wait that it ends also resets it for the next one.
    m_Event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return m_Event != nullptr;
}

uint64_t D3D12Fence::Signal(ID3D12CommandQueue* queue)
{
    // Raised before use, so the first signal after Init with 0 is 1, and the returned value is the
    // one to pass to Wait.
    ++m_LastSignalled;
    queue->Signal(m_Fence, m_LastSignalled);
    m_Queue = queue;
    return m_LastSignalled;
}

namespace
{
std::atomic<DWORD> s_WaitLimit{D3D12Fence::kWaitMilliseconds};
}

void D3D12Fence::SetWaitLimit(DWORD milliseconds) { s_WaitLimit.store(milliseconds, std::memory_order_relaxed); }

DWORD D3D12Fence::GetWaitLimit() { return s_WaitLimit.load(std::memory_order_relaxed); }

// Returns the completed value, which may be beyond the one asked for. A stalled wait calls Signal
// itself, so GetLastSignalled can be higher afterwards.
uint64_t D3D12Fence::Wait(uint64_t value)
{
    uint64_t completed = m_Fence->GetCompletedValue();
    if (completed >= value)
        return completed;
    const DWORD limit = GetWaitLimit();
    uint64_t target = value;
    for (DWORD waited = 0; waited < limit;)
    {
        // The last slice is cut to fit the limit: 1200 ms is waited as 500, 500 and 200.
        const DWORD slice = limit - waited < kStallMilliseconds ? limit - waited : kStallMilliseconds;
        m_Fence->SetEventOnCompletion(target, m_Event);
        WaitForSingleObject(m_Event, slice);
        waited += slice;
        const uint64_t now = m_Fence->GetCompletedValue();
        if (now >= value)
            return now;
        // vkd3d's fence thread can leave a fence one value short when two of
        // its values finish between its checks, although the queue is idle;
        // a further value on the queue moves the fence past both. A fence
        // that advanced is only slow.
        if (now == completed && m_Queue != nullptr)
            target = Signal(m_Queue);
        completed = now;
    }
    // The GPU may still use memory the engine would reuse: never go on.
    char message[128];
    snprintf(message, sizeof(message), "D3D12Fence::Wait(%" PRIu64 ") error: got %" PRIu64 ". Possible device removal.", value, completed);
    VELKA_FATAL(message);
    return completed;
}

namespace
{
struct ReleaseEntry
{
    D3D12ReleaseKind kind;
    void* object;
    uint64_t fenceValue;
    ReleaseEntry* next;
};

struct ReleaseList
{
    ReleaseEntry* head = nullptr;
    ReleaseEntry* tail = nullptr;
    size_t count = 0;
};

ReleaseList* g_ReleaseList = nullptr;
D3D12ReleaseContext g_ReleaseContext;

void Release(const ReleaseEntry& entry)
{
    switch (entry.kind)
    {
    case kD3D12ReleaseEngineObject: VELKA_DELETE(static_cast<D3D12DeferredObject*>(entry.object), kMemGfxDevice); break;
    case kD3D12ReleaseComObject:
    {
        IUnknown* object = static_cast<IUnknown*>(entry.object);
        ID3D12Resource* resource = nullptr;
        if (SUCCEEDED(object->QueryInterface(IID_ID3D12Resource, reinterpret_cast<void**>(&resource))) && resource != nullptr)
        {
            // The map is keyed by address, and a later resource may get the same one; an entry
            // left behind would give it the old state.
            if (g_ReleaseContext.resourceStates != nullptr)
                g_ReleaseContext.resourceStates->erase(resource);
            // Drops the reference QueryInterface added; the queue's own goes below.
            resource->Release();
        }
        object->Release();
        break;
    }
    case kD3D12ReleaseMemoryBlock:
        // The inner block goes first, as its pointer is stored in the outer one.
        VELKA_FREE(kMemGfxDevice, *static_cast<void**>(entry.object));
        VELKA_FREE(kMemGfxDevice, entry.object);
        break;
    }
}
} // namespace

void D3D12ReleaseQueue::Add(D3D12ReleaseKind kind, void* object, uint64_t fenceValue)
{
    if (object == nullptr)
        return;
    if (g_ReleaseList == nullptr)
        g_ReleaseList = VELKA_NEW(ReleaseList, kMemGfxDevice)();
    ReleaseEntry* entry = VELKA_NEW(ReleaseEntry, kMemGfxDevice)(ReleaseEntry{kind, object, fenceValue, nullptr});
    if (g_ReleaseList->tail != nullptr)
        g_ReleaseList->tail->next = entry;
    else
        g_ReleaseList->head = entry;
    g_ReleaseList->tail = entry;
    ++g_ReleaseList->count;
}

// Stops at the first entry still waiting: with values 5, 5, 7, 4 and 6 completed, the two 5s go,
// and the 4 stays behind the 7.
void D3D12ReleaseQueue::Process(uint64_t completedValue)
{
    if (g_ReleaseList == nullptr)
        return;
    while (g_ReleaseList->head != nullptr && g_ReleaseList->head->fenceValue <= completedValue)
    {
        ReleaseEntry* entry = g_ReleaseList->head;
        // Unlinked before its release, so a destructor that calls Add finds a consistent list.
        g_ReleaseList->head = entry->next;
        if (g_ReleaseList->head == nullptr)
            g_ReleaseList->tail = nullptr;
        --g_ReleaseList->count;
        Release(*entry);
        VELKA_DELETE(entry, kMemGfxDevice);
    }
}

void D3D12ReleaseQueue::Shutdown()
{
    if (g_ReleaseList == nullptr)
        return;
    Process(UINT64_MAX);
    VELKA_DELETE(g_ReleaseList, kMemGfxDevice);
    g_ReleaseList = nullptr;
}

size_t D3D12ReleaseQueue::GetPendingCount() { return g_ReleaseList != nullptr ? g_ReleaseList->count : 0; }

void D3D12SetReleaseContext(const D3D12ReleaseContext& context) { g_ReleaseContext = context; }

const D3D12ReleaseContext& D3D12GetReleaseContext() { return g_ReleaseContext; }

// Takes over the caller's reference. With 41 signalled last the object waits for 42; without a
// frame fence it waits for 1.
void D3D12DeferRelease(IUnknown* object)
{
    uint64_t last = g_ReleaseContext.frameFence != nullptr ? g_ReleaseContext.frameFence->GetLastSignalled() : 0;
    D3D12ReleaseQueue::Add(kD3D12ReleaseComObject, object, last + 1);
}
