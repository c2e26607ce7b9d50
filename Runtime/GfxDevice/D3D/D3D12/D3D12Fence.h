#pragma once
// Fences of the Direct3D 12 device and the queue of objects whose release
// waits for the GPU.
// - D3D12Fence: one ID3D12Fence, its last signalled value and a wait event.
//   A wait still short of its value after 3000 ms (the wait limit) is a
//   lost device and ends the program through the fatal path; one whose
//   fence stands still for 500 ms signals once more on the last queue.
// - D3D12ReleaseQueue: process-wide, made on first Add. Entries are released
//   in the order added once the frame fence's completed value reaches them.
//   Resources leave the device-wide state map as they go.
//
// Threading: only the thread that owns the real device.
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12ResourceStates.h"

class D3D12Fence
{
public:
    static constexpr DWORD kWaitMilliseconds = 3000;
    // A wait whose fence has not moved for this long signals once more on
    // the queue of the last signal (see Wait).
    static constexpr DWORD kStallMilliseconds = 500;
    // How long a wait may last before the device counts as lost (3000 ms).
    // Tests raise it: a software GPU on a loaded machine is slow, not lost.
    static void SetWaitLimit(DWORD milliseconds);
    static DWORD GetWaitLimit();

    D3D12Fence() = default;
    ~D3D12Fence();
    D3D12Fence(const D3D12Fence&) = delete;
    D3D12Fence& operator=(const D3D12Fence&) = delete;

    // CreateFence with the initial value, then the event. False when either fails.
    bool Init(ID3D12Device* device, uint64_t initialValue);
    // Takes over a fence made elsewhere (one reference) and makes the event.
    bool Init(ID3D12Fence* fence, uint64_t initialValue);

    // Closes the event and releases the fence (the destructor's work, earlier).
    void Destroy();
    uint64_t Signal(ID3D12CommandQueue* queue);
    uint64_t Wait(uint64_t value);
    uint64_t GetCompletedValue() const { return m_Fence->GetCompletedValue(); }
    uint64_t GetLastSignalled() const { return m_LastSignalled; }
    ID3D12Fence* GetFence() const { return m_Fence; }

private:
    ID3D12Fence* m_Fence = nullptr;
    ID3D12CommandQueue* m_Queue = nullptr; // of the last Signal
    uint64_t m_LastSignalled = 0;
    HANDLE m_Event = nullptr;
};

// An engine object that the queue deletes through its virtual destructor
// (allocated with VELKA_NEW under kMemGfxDevice).
class D3D12DeferredObject
{
public:
    virtual ~D3D12DeferredObject() = default;
};

enum D3D12ReleaseKind : uint32_t
{
    kD3D12ReleaseEngineObject = 0, // a D3D12DeferredObject
    kD3D12ReleaseComObject = 1,    // an IUnknown, released
    kD3D12ReleaseMemoryBlock = 2   // a kMemGfxDevice block whose first pointer is a further block
};

class D3D12ReleaseQueue
{
public:
    // Null objects are ignored.
    static void Add(D3D12ReleaseKind kind, void* object, uint64_t fenceValue);
    // Releases from the front every entry at most the completed value; the
    // first later entry ends the pass.
    static void Process(uint64_t completedValue);
    // Releases everything and frees the queue.
    static void Shutdown();
    static size_t GetPendingCount();
};

// What the deferred releases need from the device: the frame fence (its
// last signalled value + 1 is the value an object released now waits for)
// and the device-wide state map resources leave. Set by the device while
// it lives; either may be null.
struct D3D12ReleaseContext
{
    D3D12Fence* frameFence = nullptr;
    D3D12ResourceStateMap* resourceStates = nullptr;
};
void D3D12SetReleaseContext(const D3D12ReleaseContext& context);
const D3D12ReleaseContext& D3D12GetReleaseContext();

// Queues a COM object until the end of the frame being recorded (released
// by the Process of two frames later).
void D3D12DeferRelease(IUnknown* object);
