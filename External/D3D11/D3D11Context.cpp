// Direct3D 11 layer: the immediate context, recording into one Direct3D 12
// command list (see D3D11.h), and its upload memory.
#include <algorithm>
#include <cstring>

#include "External/D3D11/D3D11Internal.h"
#include "External/D3D12/D3D12.h"
#include "External/D3D12/D3D12Descs.h"
#include "External/Win32/Handles.h"

namespace d3d11layer
{
namespace
{
// Smallest upload page, 4 MiB. AllocateUpload also counts a new page as at least this much when it
// checks the limit below, so even a 16-byte request can reach the wait.
constexpr UINT64 kPageBytes = UINT64(4) << 20;
// Upload memory the context may hold before it waits for the GPU to give
// some back; a larger single request still gets its own page.
constexpr UINT64 kRingBytes = UINT64(64) << 20;
// Both alignments are demands of Direct3D 12 on buffer data used in texture copies: the offset of
// a subresource and the pitch of its rows.
constexpr UINT64 kTextureAlignment = D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT;
constexpr UINT64 kPitchAlignment = D3D12_TEXTURE_DATA_PITCH_ALIGNMENT;
// A submission the GPU has not finished in this time counts as a lost
// device.
constexpr DWORD kGpuWaitMilliseconds = 60000;
// A wait whose fence has not moved for this long submits once more.
constexpr DWORD kGpuStallMilliseconds = 500;

// Rounds up by whole division, so the alignment need not be a power of two but must not be zero.
// AlignUp(300, 256) is 555 / 256 * 256 = 512, and a value already aligned stays as it is.
UINT64 AlignUp(UINT64 value, UINT64 alignment) { return (value + alignment - 1) / alignment * alignment; }

// The layout of a region of one subresource, in pixels or in 4x4 blocks.
struct RegionLayout
{
    // The origin and size stay in pixels for block formats too; only rows and rowBytes below count
    // blocks.
    UINT x = 0, y = 0, z = 0;
    UINT width = 0, height = 0, depth = 1;
    UINT rows = 0;
    UINT64 rowBytes = 0;
};

// Checks a box against the subresource and works out how many rows of how many bytes it covers. A
// null box means the whole subresource; an empty, reversed or overhanging box gives false. For a
// BC1 texture 256 pixels wide with 512-byte rows, there are 64 blocks of 8 bytes, so a 16x8 box
// gives 2 rows of 32 bytes.
bool LayoutRegion(const ResourceCore& core, UINT subresource, const D3D11_BOX* box, RegionLayout& layout)
{
    if (subresource >= core.footprints.size())
        return false;
    const D3D12_SUBRESOURCE_FOOTPRINT& full = core.footprints[subresource].Footprint;
    const UINT block = IsBlockCompressed(core.format) ? 4 : 1;
    const UINT blocksWide = (full.Width + block - 1) / block;
    // Derived from the unpadded row size rather than from a format table; the test keeps a zero
    // width from dividing by zero.
    const UINT64 bytesPerBlock = blocksWide != 0 ? core.rowSizes[subresource] / blocksWide : 0;
    if (box != nullptr)
    {
        if (box->right <= box->left || box->bottom <= box->top || box->back <= box->front || box->right > full.Width ||
            box->bottom > full.Height || box->back > full.Depth)
            return false;
        layout.x = box->left;
        layout.y = box->top;
        layout.z = box->front;
        layout.width = box->right - box->left;
        layout.height = box->bottom - box->top;
        layout.depth = box->back - box->front;
    }
    else
    {
        layout.width = full.Width;
        layout.height = full.Height;
        layout.depth = full.Depth;
    }
    // Partial blocks count as whole ones: a mip 2 pixels high still has one row of blocks.
    layout.rows = (layout.height + block - 1) / block;
    layout.rowBytes = (layout.width + block - 1) / block * bytesPerBlock;
    return true;
}

// Where a copy reads or writes a subresource: staging textures keep theirs
// in a buffer at its footprint.
D3D12_TEXTURE_COPY_LOCATION CopyLocation(const ResourceCore& core, UINT subresource)
{
    D3D12_TEXTURE_COPY_LOCATION location = {};
    location.pResource = core.resource;
    if (core.usage == D3D11_USAGE_STAGING)
    {
        // The footprint carries the subresource's offset, so one buffer can hold the whole mip
        // chain and array.
        location.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        location.PlacedFootprint = core.footprints[subresource];
    }
    else
    {
        location.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        location.SubresourceIndex = subresource;
    }
    return location;
}
} // namespace

// The block formats form two separate runs in DXGI_FORMAT. Uncompressed formats such as B8G8R8A8
// lie between them, so a single range test would treat those as 4x4 blocks.
bool IsBlockCompressed(DXGI_FORMAT format)
{
    return (format >= DXGI_FORMAT_BC1_TYPELESS && format <= DXGI_FORMAT_BC5_SNORM) ||
           (format >= DXGI_FORMAT_BC6H_TYPELESS && format <= DXGI_FORMAT_BC7_UNORM_SRGB);
}

// Each pointer is tested because Initialise can stop halfway and leave the later members unset.
// The view and sampler heaps are tested as a pair through views alone.
Context::~Context()
{
    // The lists first: they may still refer to the retired resources.
    ReleaseLists();
    for (GpuHeaps& heaps : m_RetiredHeaps)
    {
        heaps.views->Release();
        heaps.samplers->Release();
    }
    if (m_Heaps.views != nullptr)
    {
        m_Heaps.views->Release();
        m_Heaps.samplers->Release();
    }
    if (m_NullConstants != nullptr)
        m_NullConstants->Release();
    if (m_DrawIndirectSignature != nullptr)
        m_DrawIndirectSignature->Release();
    for (UploadPage* page : m_Pages)
    {
        page->buffer->Release();
        delete page;
    }
    if (m_Fence != nullptr)
        m_Fence->Release();
    if (m_Event != nullptr)
        CloseHandle(m_Event);
}

// Releases the list, its allocators and the resources kept alive for them. Pointers are nulled and
// vectors emptied on the way, so a second call releases nothing twice.
void Context::ReleaseLists()
{
    for (Allocator& allocator : m_RetiredAllocators)
        allocator.allocator->Release();
    m_RetiredAllocators.clear();
    if (m_List != nullptr)
        m_List->Release();
    m_List = nullptr;
    if (m_Allocator != nullptr)
        m_Allocator->Release();
    m_Allocator = nullptr;
    for (Retired& retired : m_RetiredResources)
        retired.resource->Release();
    m_RetiredResources.clear();
}

// Creates what the context needs before the first command. A failure returns at once and leaves
// what was already created in the members, for the destructor to release.
HRESULT Context::Initialise()
{
    ID3D12Device* device = m_Device->D3D12();
    HRESULT hr = device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void**>(&m_Fence));
    if (FAILED(hr))
        return hr;
    // Auto-reset and initially unsignalled: each wait that the event ends also rearms it.
    m_Event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (m_Event == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr = device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                                   reinterpret_cast<void**>(&m_Allocator))))
        return hr;
    // A new command list is already open for recording, so the first list does not go through
    // OpenList.
    if (FAILED(hr = device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_Allocator, nullptr, IID_ID3D12GraphicsCommandList,
                                              reinterpret_cast<void**>(&m_List))))
        return hr;
    // What an unbound constant buffer slot reads: zeros.
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_UPLOAD;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = 65536;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    // Direct3D 12 requires buffers in upload heaps to be created in the generic read state and to
    // stay in it.
    if (FAILED(hr = device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                    IID_ID3D12Resource, reinterpret_cast<void**>(&m_NullConstants))))
        return hr;
    void* zeros = nullptr;
    if (FAILED(hr = m_NullConstants->Map(0, nullptr, &zeros)))
        return hr;
    // The byte count must match the buffer width set above.
    std::memset(zeros, 0, 65536);
    m_NullConstants->Unmap(0, nullptr);
    return TakeGpuHeaps();
}

HRESULT Context::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_ID3D11DeviceChild) || SameIid(iid, IID_ID3D11DeviceContext) ||
        SameIid(iid, IID_ID3D11DeviceContext1) || SameIid(iid, IID_ID3D11DeviceContext2))
    {
        // One pointer serves all accepted interfaces, as each context interface derives from the
        // one before it. The reference is counted on the device, through AddRef below.
        AddRef();
        *out = static_cast<ID3D11DeviceContext2*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The context keeps no count of its own: a reference to it is a reference to the device, so
// whoever holds only the context still keeps the device alive.
ULONG Context::AddRef() { return static_cast<ID3D11Device*>(m_Device)->AddRef(); }
ULONG Context::Release() { return static_cast<ID3D11Device*>(m_Device)->Release(); }

void Context::GetDevice(ID3D11Device** device)
{
    *device = m_Device;
    (*device)->AddRef();
}

// Serials number the submissions, and the open list carries m_OpenSerial. With 7 open and the
// fence at 5, serial 5 is complete, 6 is still with the GPU and 7 has not been submitted. The
// first test rules out the open list whatever the fence reads.
bool Context::IsComplete(uint64_t serial) { return serial < m_OpenSerial && m_Fence->GetCompletedValue() >= serial; }

// Makes the list ready to record again after Submit: reuses the oldest allocator the GPU has
// finished with, or creates one if none is free, then resets the list on it and takes fresh
// descriptor heaps.
HRESULT Context::OpenList()
{
    const UINT64 completed = m_Fence->GetCompletedValue();
    // Submit has already put this allocator among the retired ones, which own it now. Keeping the
    // pointer as well would let ReleaseLists release it twice if a later step failed.
    m_Allocator = nullptr;
    uint64_t resetSerial = 0;
    // Allocators are retired in serial order and erase keeps that order, so the first match is the
    // oldest. With 3, 4 and 5 retired and the fence at 4, serial 3 is taken.
    for (size_t i = 0; i < m_RetiredAllocators.size(); ++i)
        if (m_RetiredAllocators[i].serial <= completed)
        {
            m_Allocator = m_RetiredAllocators[i].allocator;
            resetSerial = m_RetiredAllocators[i].serial;
            m_RetiredAllocators.erase(m_RetiredAllocators.begin() + ptrdiff_t(i));
            break;
        }
    HRESULT hr = S_OK;
    if (m_Allocator != nullptr)
    {
        // An allocator may only be reset once the GPU has finished every list recorded from it,
        // which the serial test above ensures.
        hr = m_Allocator->Reset();
        // The allocators are taken oldest first: every list up to this one
        // has let go of what it recorded (vkd3d's frame buffers hold the
        // views of the targets drawn to), so the resources released while
        // those lists were recorded may go.
        auto done = std::remove_if(m_RetiredResources.begin(), m_RetiredResources.end(), [&](const Retired& retired) {
            // Compared with the reset allocator's serial, not with the fence: if 3 was reset while
            // the fence is at 4, a resource retired with 4 waits for a later reset.
            if (retired.serial > resetSerial)
                return false;
            retired.resource->Release();
            return true;
        });
        m_RetiredResources.erase(done, m_RetiredResources.end());
    }
    else
        hr = m_Device->D3D12()->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                                       reinterpret_cast<void**>(&m_Allocator));
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = m_List->Reset(m_Allocator, nullptr)))
        return hr;
    // A reset list carries over none of the bindings set on the last one, so what was noted as
    // applied no longer holds.
    ForgetApplied();
    return TakeGpuHeaps();
}

// Ends the open list, hands it to the queue and opens the next. With nothing recorded it does
// nothing and the serial stays, unless evenEmpty asks for a submission just to move the fence.
HRESULT Context::Submit(bool evenEmpty)
{
    if (!m_Recorded && !evenEmpty)
        return S_OK;
    HRESULT hr = m_List->Close();
    if (FAILED(hr))
        return hr;
    ID3D12CommandList* lists[] = {m_List};
    m_Device->Queue()->ExecuteCommandLists(1, lists);
    // Signalled after the list on the same queue, so the fence reaches this serial only when the
    // list's work is done.
    if (FAILED(hr = m_Device->Queue()->Signal(m_Fence, m_OpenSerial)))
        return hr;
    // Retire under the old serial, then count up, then open: with serial 5 open, the allocator is
    // filed under 5 and the next list records as 6. OpenList relies on finding the allocator
    // already filed.
    m_RetiredAllocators.push_back({m_Allocator, m_OpenSerial});
    ++m_OpenSerial;
    m_Recorded = false;
    return OpenList();
}

// Blocks until the GPU has finished the given serial. Asking for work still being recorded submits
// it first, so the open list and its serial may have changed when this returns; callers must read
// m_OpenSerial afterwards.
HRESULT Context::WaitForSerial(uint64_t serial)
{
    if (serial >= m_OpenSerial)
    {
        if (m_Recorded)
        {
            HRESULT hr = Submit();
            if (FAILED(hr))
                return hr;
        }
        // The last serial submitted. With 8 open and work recorded, Submit signals 8 and opens 9,
        // so the wait is for 8; with nothing recorded, 8 stays open and the wait is for 7.
        serial = m_OpenSerial - 1;
    }
    uint64_t completed = m_Fence->GetCompletedValue();
    if (completed >= serial)
        return S_OK;
    uint64_t target = serial;
    // At most 60000 / 500 = 120 rounds. A round the event ends early still counts as a full 500
    // milliseconds.
    for (DWORD waited = 0; waited < kGpuWaitMilliseconds; waited += kGpuStallMilliseconds)
    {
        HRESULT hr = m_Fence->SetEventOnCompletion(target, m_Event);
        if (FAILED(hr))
            return hr;
        // The result is not looked at: the fence value read next decides, so a timeout or a signal
        // left from an earlier wait cannot pass for completion.
        WaitForSingleObject(m_Event, kGpuStallMilliseconds);
        const uint64_t now = m_Fence->GetCompletedValue();
        if (now >= serial)
            return S_OK;
        // vkd3d's fence thread can leave the fence one serial short when two
        // finish between its checks, on an idle queue: one more submission
        // moves it past both. A fence that moved is only slow.
        if (now == completed)
        {
            // Read before Submit counts it up, so it is the serial the extra submission will
            // signal. Success is still judged by the serial asked for.
            target = m_OpenSerial;
            if (FAILED(hr = Submit(true)))
                return hr;
        }
        completed = now;
    }
    return DXGI_ERROR_DEVICE_REMOVED;
}

// Submits what is recorded and waits until the GPU has finished everything submitted so far.
HRESULT Context::Drain()
{
    HRESULT hr = Submit();
    if (FAILED(hr))
        return hr;
    return WaitForSerial(m_OpenSerial - 1);
}

// Carves a span out of the current page by moving its fill mark. When the request does not fit, it
// tries in turn a finished page, waiting for the oldest suitable page if the limit is reached, and
// a new page. With 300 bytes used and an alignment of 256, a request of 1000 starts at 512 and
// leaves the mark at 1512.
HRESULT Context::AllocateUpload(UINT64 size, UINT64 alignment, UploadSpan& span)
{
    UploadPage* page = m_CurrentPage;
    UINT64 offset = page != nullptr ? AlignUp(page->used, alignment) : 0;
    if (page == nullptr || offset + size > page->size)
    {
        page = nullptr;
        offset = 0;
        auto reusable = [&](const UploadPage* candidate) {
            // A page is started over from offset 0, so no pinned span may lie in it and the GPU
            // must have finished the last list that read it.
            return candidate != m_CurrentPage && candidate->pins == 0 && candidate->size >= size && IsComplete(candidate->lastSerial);
        };
        for (UploadPage* candidate : m_Pages)
            if (reusable(candidate))
            {
                page = candidate;
                break;
            }
        // With sixteen 4 MiB pages held, the next small one would make 68 MiB and leads to the
        // wait.
        if (page == nullptr && m_PageBytes + std::max(size, kPageBytes) > kRingBytes)
        {
            // The ring is full: give the GPU the work that reads it and wait
            // for the oldest page it can give back.
            UploadPage* oldest = nullptr;
            for (UploadPage* candidate : m_Pages)
                if (candidate != m_CurrentPage && candidate->pins == 0 && candidate->size >= size &&
                    (oldest == nullptr || candidate->lastSerial < oldest->lastSerial))
                    oldest = candidate;
            // If the other pages are all pinned or too small, waiting would gain nothing, so the
            // limit is passed and a page is created instead.
            if (oldest != nullptr)
            {
                // If that page was last used by the open list, this submits the list. Callers
                // should therefore allocate before they record the commands that use the span.
                HRESULT hr = WaitForSerial(oldest->lastSerial);
                if (FAILED(hr))
                    return hr;
                page = oldest;
            }
        }
        if (page == nullptr)
        {
            auto* created = new (std::nothrow) UploadPage;
            if (created == nullptr)
                return E_OUTOFMEMORY;
            created->size = std::max(AlignUp(size, kTextureAlignment), kPageBytes);
            D3D12_HEAP_PROPERTIES heap = {};
            heap.Type = D3D12_HEAP_TYPE_UPLOAD;
            heap.CreationNodeMask = 1;
            heap.VisibleNodeMask = 1;
            D3D12_RESOURCE_DESC desc = {};
            desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
            desc.Width = created->size;
            desc.Height = 1;
            desc.DepthOrArraySize = 1;
            desc.MipLevels = 1;
            desc.SampleDesc.Count = 1;
            desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
            HRESULT hr =
                m_Device->D3D12()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                           IID_ID3D12Resource, reinterpret_cast<void**>(&created->buffer));
            void* cpu = nullptr;
            if (SUCCEEDED(hr))
                hr = created->buffer->Map(0, nullptr, &cpu);
            if (FAILED(hr))
            {
                // The buffer exists here only if it was the mapping that failed. The page has not
                // joined m_Pages yet, so nothing else refers to it.
                if (created->buffer != nullptr)
                    created->buffer->Release();
                delete created;
                return hr;
            }
            // The page stays mapped for its whole life, which Direct3D 12 allows for upload heaps,
            // so spans can hand out CPU pointers directly.
            created->cpu = static_cast<uint8_t*>(cpu);
            created->gpu = created->buffer->GetGPUVirtualAddress();
            m_Pages.push_back(created);
            m_PageBytes += created->size;
            page = created;
        }
        page->used = 0;
        // Set only once a page is in hand: a failure above leaves the previous page current. The
        // page replaced here becomes a candidate for reuse, and its unused tail is given up until
        // then.
        m_CurrentPage = page;
    }
    page->used = offset + size;
    // Read after any wait above, which may have opened a new list: the span will be used by the
    // list open now.
    page->lastSerial = m_OpenSerial;
    span.page = page;
    span.buffer = page->buffer;
    span.offset = offset;
    span.cpu = page->cpu + offset;
    span.gpu = page->gpu + offset;
    return S_OK;
}

// Keeps the page from being reused however far the fence moves. Needed for spans that outlive the
// list they were allocated under, such as the contents of a dynamic buffer.
void Context::Pin(UploadSpan& span)
{
    if (span.page != nullptr)
        ++span.page->pins;
}

// Gives the pin back, but the page stays out of reuse until the GPU has passed lastRead. The span
// is emptied, so unpinning it again does nothing.
void Context::Unpin(UploadSpan& span, uint64_t lastRead)
{
    if (span.page == nullptr)
        return;
    --span.page->pins;
    // The larger serial wins because other spans in the same page may have been handed out later.
    span.page->lastSerial = std::max(span.page->lastSerial, lastRead);
    span = UploadSpan();
}

// Lets go of a resource's memory while the GPU may still be using it. A resource with a serial of
// 0 was used by no list and stays with the core.
void Context::Forget(ResourceCore& core)
{
    Unpin(core.current, core.lastSerial);
    // One used by a list waits until that list's allocator is reset.
    if (core.resource != nullptr && core.lastSerial != 0)
    {
        m_RetiredResources.push_back({core.resource, core.lastSerial});
        // The retired list owns the reference from here on; clearing the pointer keeps the core
        // from releasing it too.
        core.resource = nullptr;
    }
}

// Records the barrier a resource needs before its next command. One state is kept for the whole
// resource, not per subresource, and it describes the end of what is recorded so far, so calls
// must come in recording order and under the context's mutex.
void Context::Transition(ResourceCore& core, D3D12_RESOURCE_STATES state)
{
    // Comes before the early return, so the use is noted even when no barrier is needed.
    Use(core);
    if (core.fixedState || core.state == state)
        return;
    D3D12_RESOURCE_BARRIER barrier = D3D12TransitionBarrier(core.resource, core.state, state);
    m_List->ResourceBarrier(1, &barrier);
    core.state = state;
}

// Copies the caller's data into a resource: straight into mapped memory for staging, otherwise
// through upload memory and a recorded copy. The data is read before this returns, so the caller
// may reuse it at once. Takes no lock itself; UpdateSubresource holds it.
HRESULT Context::Upload(ResourceCore& core, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch, UINT slicePitch)
{
    if (data == nullptr)
        return E_INVALIDARG;
    if (core.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        // Buffers use only left and right of a box, as byte offsets.
        const UINT64 left = box != nullptr ? box->left : 0;
        const UINT64 right = box != nullptr ? box->right : core.width;
        if (subresource != 0 || right <= left || right > core.width || core.resource == nullptr)
            return E_INVALIDARG;
        if (core.usage == D3D11_USAGE_STAGING)
        {
            void* mapped = nullptr;
            HRESULT hr = core.resource->Map(0, nullptr, &mapped);
            if (FAILED(hr))
                return hr;
            std::memcpy(static_cast<uint8_t*>(mapped) + left, data, right - left);
            core.resource->Unmap(0, nullptr);
            return S_OK;
        }
        UploadSpan span;
        HRESULT hr = AllocateUpload(right - left, 16, span);
        if (FAILED(hr))
            return hr;
        std::memcpy(span.cpu, data, right - left);
        // After the allocation, which may submit the open list: the barrier and the copy then go
        // into the same list.
        Transition(core, D3D12_RESOURCE_STATE_COPY_DEST);
        m_List->CopyBufferRegion(core.resource, left, span.buffer, span.offset, right - left);
        return S_OK;
    }

    RegionLayout layout;
    if (!LayoutRegion(core, subresource, box, layout))
        return E_INVALIDARG;
    const auto* source = static_cast<const uint8_t*>(data);
    // A pitch of 0 means tightly packed rows. For block formats a row is a row of blocks.
    if (rowPitch == 0)
        rowPitch = UINT(layout.rowBytes);
    if (slicePitch == 0)
        slicePitch = rowPitch * layout.rows;
    if (core.usage == D3D11_USAGE_STAGING)
    {
        // Staging textures are written where the CPU maps them.
        void* mapped = nullptr;
        HRESULT hr = core.resource->Map(0, nullptr, &mapped);
        if (FAILED(hr))
            return hr;
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint = core.footprints[subresource];
        const UINT block = IsBlockCompressed(core.format) ? 4 : 1;
        // Bytes per pixel, or per block for block formats.
        const UINT64 pixelBytes = layout.width != 0 ? layout.rowBytes / ((layout.width + block - 1) / block) : 0;
        // Copied row by row because the two pitches may differ. In a BC1 footprint with a pitch of
        // 512, a box at x 16, y 8 starts 2 rows and 4 blocks in, at 2 * 512 + 4 * 8 = 1056 bytes
        // past the subresource's offset.
        for (UINT z = 0; z < layout.depth; ++z)
            for (UINT row = 0; row < layout.rows; ++row)
                std::memcpy(static_cast<uint8_t*>(mapped) + footprint.Offset +
                                UINT64(layout.z + z) * footprint.Footprint.RowPitch * core.rowCounts[subresource] +
                                UINT64(layout.y / block + row) * footprint.Footprint.RowPitch + layout.x / block * pixelBytes,
                            source + UINT64(z) * slicePitch + UINT64(row) * rowPitch, layout.rowBytes);
        core.resource->Unmap(0, nullptr);
        return S_OK;
    }
    // Rows are padded for the copy: 75 pixels of 4 bytes take 300 bytes and are stored 512 apart.
    const UINT64 uploadPitch = AlignUp(layout.rowBytes, kPitchAlignment);
    UploadSpan span;
    HRESULT hr = AllocateUpload(uploadPitch * layout.rows * layout.depth, kTextureAlignment, span);
    if (FAILED(hr))
        return hr;
    for (UINT z = 0; z < layout.depth; ++z)
        for (UINT row = 0; row < layout.rows; ++row)
            std::memcpy(span.cpu + (UINT64(z) * layout.rows + row) * uploadPitch, source + UINT64(z) * slicePitch + UINT64(row) * rowPitch,
                        layout.rowBytes);
    D3D12_TEXTURE_COPY_LOCATION from = {};
    from.pResource = span.buffer;
    from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    from.PlacedFootprint.Offset = span.offset;
    // Describes just the region, not the whole subresource, so the copy below needs no source box.
    from.PlacedFootprint.Footprint = {core.format, layout.width, layout.height, layout.depth, UINT(uploadPitch)};
    D3D12_TEXTURE_COPY_LOCATION to = CopyLocation(core, subresource);
    Transition(core, D3D12_RESOURCE_STATE_COPY_DEST);
    m_List->CopyTextureRegion(&to, layout.x, layout.y, layout.z, &from, nullptr);
    return S_OK;
}

// Three ways to reach memory: a dynamic buffer gets new upload memory or its current one, a
// dynamic texture gets upload memory that Unmap copies in, and a staging resource is mapped itself
// once the GPU is done with it.
HRESULT Context::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped)
{
    ResourceCore* core = CoreOf(resource);
    if (core == nullptr || mapped == nullptr)
        return E_INVALIDARG;
    *mapped = {};
    std::lock_guard lock(m_Mutex);
    const bool isBuffer = core->dimension == D3D11_RESOURCE_DIMENSION_BUFFER;
    if (isBuffer ? subresource != 0 : subresource >= core->footprints.size())
        return E_INVALIDARG;
    // One mapping at a time per resource, whichever subresource it is for.
    if (core->mapped)
        return E_INVALIDARG;
    if (core->usage == D3D11_USAGE_DYNAMIC)
    {
        if (isBuffer && type == D3D11_MAP_WRITE_NO_OVERWRITE)
        {
            // The caller promises not to touch what the GPU may still read.
            mapped->pData = core->current.cpu;
            mapped->RowPitch = mapped->DepthPitch = UINT(core->width);
            core->mapped = true;
            return S_OK;
        }
        if (type != D3D11_MAP_WRITE_DISCARD)
            return E_INVALIDARG;
        if (isBuffer)
        {
            // Renamed: the GPU keeps reading the old memory for the work
            // already recorded.
            UploadSpan renamed;
            // Aligned so that the new memory can be bound as a constant buffer. Allocated before
            // the old span is let go, so a failure leaves the buffer with its old contents.
            HRESULT hr = AllocateUpload(core->width, D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT, renamed);
            if (FAILED(hr))
                return hr;
            Unpin(core->current, core->lastSerial);
            core->current = renamed;
            // The contents must last until the next discard, possibly over many lists, while the
            // page's serial only covers the list open now.
            Pin(core->current);
            mapped->pData = core->current.cpu;
            mapped->RowPitch = mapped->DepthPitch = UINT(core->width);
            core->mapped = true;
            return S_OK;
        }
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint = core->footprints[subresource];
        // Padded rows times row count times depth: a pitch of 512 with 64 rows and a depth of 1
        // takes 32768 bytes.
        const UINT64 bytes = UINT64(footprint.Footprint.RowPitch) * core->rowCounts[subresource] * footprint.Footprint.Depth;
        HRESULT hr = AllocateUpload(bytes, kTextureAlignment, core->pendingUpload);
        if (FAILED(hr))
            return hr;
        // Other calls may submit lists and allocate between Map and Unmap; the pin keeps the page
        // from them while the caller writes.
        Pin(core->pendingUpload);
        core->pendingSubresource = subresource;
        mapped->pData = core->pendingUpload.cpu;
        mapped->RowPitch = footprint.Footprint.RowPitch;
        mapped->DepthPitch = footprint.Footprint.RowPitch * core->rowCounts[subresource];
        core->mapped = true;
        return S_OK;
    }
    if (core->usage != D3D11_USAGE_STAGING)
        return E_INVALIDARG;
    const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
    const bool writes = type == D3D11_MAP_WRITE || type == D3D11_MAP_READ_WRITE;
    if ((!reads && !writes) || (reads && !(core->cpuAccess & D3D11_CPU_ACCESS_READ)) ||
        (writes && !(core->cpuAccess & D3D11_CPU_ACCESS_WRITE)))
        return E_INVALIDARG;
    // The CPU gets a staging resource only after the last list that used it has finished, for
    // reads and writes alike.
    if (!IsComplete(core->lastSerial))
    {
        if (flags & D3D11_MAP_FLAG_DO_NOT_WAIT)
        {
            // Without this a caller that polls would never succeed, since the work it waits for
            // would stay in the open list.
            if (core->lastSerial >= m_OpenSerial)
                Submit();
            return DXGI_ERROR_WAS_STILL_DRAWING;
        }
        HRESULT hr = WaitForSerial(core->lastSerial);
        if (FAILED(hr))
            return hr;
    }
    void* data = nullptr;
    // An empty range tells the driver that the CPU will read nothing; a null one means it may read
    // everything.
    D3D12_RANGE nothing = {0, 0};
    HRESULT hr = core->resource->Map(0, reads ? nullptr : &nothing, &data);
    if (FAILED(hr))
        return hr;
    if (isBuffer)
    {
        mapped->pData = data;
        mapped->RowPitch = mapped->DepthPitch = UINT(core->width);
    }
    else
    {
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint = core->footprints[subresource];
        // Mapping gives the start of the whole buffer, and the subresource lies at its footprint's
        // offset.
        mapped->pData = static_cast<uint8_t*>(data) + footprint.Offset;
        mapped->RowPitch = footprint.Footprint.RowPitch;
        mapped->DepthPitch = footprint.Footprint.RowPitch * core->rowCounts[subresource];
    }
    core->mapped = true;
    return S_OK;
}

void Context::Unmap(ID3D11Resource* resource, UINT subresource)
{
    ResourceCore* core = CoreOf(resource);
    if (core == nullptr || !core->mapped)
        return;
    std::lock_guard lock(m_Mutex);
    core->mapped = false;
    if (core->usage == D3D11_USAGE_STAGING)
    {
        core->resource->Unmap(0, nullptr);
        return;
    }
    // A buffer needs no copy: the caller wrote into the very memory the GPU will read.
    if (core->dimension == D3D11_RESOURCE_DIMENSION_BUFFER || core->pendingSubresource != subresource)
        return;
    // A dynamic texture takes the written memory in where it is recorded.
    const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint = core->footprints[subresource];
    D3D12_TEXTURE_COPY_LOCATION from = {};
    from.pResource = core->pendingUpload.buffer;
    from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    from.PlacedFootprint.Offset = core->pendingUpload.offset;
    // The same footprint whose pitch Map handed out, so the rows are read as the caller laid them
    // out.
    from.PlacedFootprint.Footprint = footprint.Footprint;
    D3D12_TEXTURE_COPY_LOCATION to = CopyLocation(*core, subresource);
    Transition(*core, D3D12_RESOURCE_STATE_COPY_DEST);
    m_List->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    // The copy sits in the open list, so the page must wait for that list's serial.
    Unpin(core->pendingUpload, m_OpenSerial);
    // Marks that no subresource is waiting to be copied in.
    core->pendingSubresource = ~0u;
}

// Records a copy between two buffers or two textures of the same dimension. The call has no result
// to return, so arguments that do not fit drop the copy without a word.
void Context::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                    ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box)
{
    ResourceCore* to = CoreOf(destination);
    ResourceCore* from = CoreOf(source);
    // A resource copied into itself would need two states at once; tile
    // pools have no GPU memory.
    if (to == nullptr || from == nullptr || to == from || to->tilePool != nullptr || from->tilePool != nullptr ||
        to->dimension != from->dimension || to->usage == D3D11_USAGE_IMMUTABLE || to->usage == D3D11_USAGE_DYNAMIC)
        return;
    std::lock_guard lock(m_Mutex);
    if (to->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        const UINT64 left = box != nullptr ? box->left : 0;
        const UINT64 right = box != nullptr ? box->right : from->width;
        // Copying 50 bytes to offset 100 of a 120-byte buffer would end at 150, so it is dropped.
        if (destinationSubresource != 0 || sourceSubresource != 0 || right <= left || right > from->width || x + (right - left) > to->width)
            return;
        // A dynamic buffer's contents live in its current upload span, which starts somewhere
        // inside a shared page; hence the added offset.
        ID3D12Resource* fromBuffer = from->usage == D3D11_USAGE_DYNAMIC ? from->current.buffer : from->resource;
        const UINT64 fromOffset = from->usage == D3D11_USAGE_DYNAMIC ? from->current.offset : 0;
        Transition(*from, D3D12_RESOURCE_STATE_COPY_SOURCE);
        Transition(*to, D3D12_RESOURCE_STATE_COPY_DEST);
        m_List->CopyBufferRegion(to->resource, x, fromBuffer, fromOffset + left, right - left);
        return;
    }
    RegionLayout region;
    if (!LayoutRegion(*from, sourceSubresource, box, region) || destinationSubresource >= to->footprints.size())
        return;
    D3D12_TEXTURE_COPY_LOCATION toLocation = CopyLocation(*to, destinationSubresource);
    D3D12_TEXTURE_COPY_LOCATION fromLocation = CopyLocation(*from, sourceSubresource);
    D3D12_BOX d3d12Box = {region.x, region.y, region.z, region.x + region.width, region.y + region.height, region.z + region.depth};
    Transition(*from, D3D12_RESOURCE_STATE_COPY_SOURCE);
    Transition(*to, D3D12_RESOURCE_STATE_COPY_DEST);
    m_List->CopyTextureRegion(&toLocation, x, y, z, &fromLocation, box != nullptr ? &d3d12Box : nullptr);
}

// Copies subresource by subresource. It takes no lock, because each CopySubresourceRegion call
// takes the mutex itself. Buffers must have equal widths, textures the same number of
// subresources.
void Context::CopyResource(ID3D11Resource* destination, ID3D11Resource* source)
{
    ResourceCore* to = CoreOf(destination);
    ResourceCore* from = CoreOf(source);
    if (to == nullptr || from == nullptr || to->footprints.size() != from->footprints.size())
        return;
    if (to->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        if (to->width == from->width)
            CopySubresourceRegion(destination, 0, 0, 0, 0, source, 0, nullptr);
        return;
    }
    for (UINT i = 0; i < UINT(to->footprints.size()); ++i)
        CopySubresourceRegion(destination, i, 0, 0, 0, source, i, nullptr);
}

// Both must be different 2D textures and the destination of default usage; anything else is
// ignored.
void Context::ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source, UINT sourceSubresource,
                                 DXGI_FORMAT format)
{
    ResourceCore* to = CoreOf(destination);
    ResourceCore* from = CoreOf(source);
    if (to == nullptr || from == nullptr || to == from || to->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D ||
        from->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || to->usage != D3D11_USAGE_DEFAULT ||
        destinationSubresource >= to->footprints.size() || sourceSubresource >= from->footprints.size())
        return;
    std::lock_guard lock(m_Mutex);
    Transition(*from, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
    Transition(*to, D3D12_RESOURCE_STATE_RESOLVE_DEST);
    m_List->ResolveSubresource(to->resource, destinationSubresource, from->resource, sourceSubresource, format);
}

void Context::UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch,
                                UINT depthPitch)
{
    ResourceCore* core = CoreOf(destination);
    // Only default usage may be updated this way, so Upload's staging branches are not reached
    // from here.
    if (core == nullptr || core->usage != D3D11_USAGE_DEFAULT)
        return;
    std::lock_guard lock(m_Mutex);
    // True means the update has been dealt with there, and the plain upload must not follow.
    if (UpdateTiled(*core, subresource, box, data, rowPitch))
        return;
    Upload(*core, subresource, box, data, rowPitch, depthPitch);
}

void Context::ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4])
{
    if (view == nullptr || colour == nullptr)
        return;
    auto* target = static_cast<RenderTargetView*>(view);
    ResourceCore* core = CoreOf(target->Resource());
    std::lock_guard lock(m_Mutex);
    Transition(*core, D3D12_RESOURCE_STATE_RENDER_TARGET);
    // No rectangles: the whole view is cleared.
    m_List->ClearRenderTargetView(target->Handle(), colour, 0, nullptr);
}

// The copy flags only promise what the caller does around the copy.
void Context::CopySubresourceRegion1(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                     ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box, UINT)
{
    CopySubresourceRegion(destination, destinationSubresource, x, y, z, source, sourceSubresource, box);
}

void Context::UpdateSubresource1(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch,
                                 UINT depthPitch, UINT)
{
    UpdateSubresource(destination, subresource, box, data, rowPitch, depthPitch);
}

// Render-target views only: other views are left as they are.
void Context::ClearView(ID3D11View* view, const FLOAT colour[4], const D3D11_RECT* rects, UINT rectCount)
{
    // The query both tests the kind of view and takes a reference, which is given back at the end
    // of the method.
    ID3D11RenderTargetView* target = nullptr;
    if (view == nullptr || colour == nullptr || FAILED(view->QueryInterface(IID_ID3D11RenderTargetView, reinterpret_cast<void**>(&target))))
        return;
    auto* rtv = static_cast<RenderTargetView*>(target);
    {
        std::lock_guard lock(m_Mutex);
        std::vector<D3D12_RECT> d3d12Rects;
        for (UINT i = 0; rects != nullptr && i < rectCount; ++i)
            if (rects[i].right > rects[i].left && rects[i].bottom > rects[i].top)
                d3d12Rects.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
        // Rectangles that are all empty must clear nothing, but passing Direct3D 12 a count of 0
        // would clear the whole view. Only a null list or a count of 0 from the caller means that.
        if (rects == nullptr || rectCount == 0 || !d3d12Rects.empty())
        {
            Transition(*CoreOf(rtv->Resource()), D3D12_RESOURCE_STATE_RENDER_TARGET);
            m_List->ClearRenderTargetView(rtv->Handle(), colour, UINT(d3d12Rects.size()), d3d12Rects.empty() ? nullptr : d3d12Rects.data());
            m_Recorded = true;
        }
    }
    target->Release();
}

void Context::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil)
{
    if (view == nullptr)
        return;
    auto* target = static_cast<DepthStencilView*>(view);
    ResourceCore* core = CoreOf(target->Resource());
    D3D12_CLEAR_FLAGS clear = D3D12_CLEAR_FLAGS(0);
    // The flags are translated one by one, so the other plane keeps its contents when only one is
    // asked for.
    if (flags & D3D11_CLEAR_DEPTH)
        clear = D3D12_CLEAR_FLAGS(clear | D3D12_CLEAR_FLAG_DEPTH);
    if (flags & D3D11_CLEAR_STENCIL)
        clear = D3D12_CLEAR_FLAGS(clear | D3D12_CLEAR_FLAG_STENCIL);
    std::lock_guard lock(m_Mutex);
    Transition(*core, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    m_List->ClearDepthStencilView(target->Handle(), clear, depth, stencil, 0, nullptr);
}

// Hands over the recorded work without waiting for the GPU; with nothing recorded, nothing is
// submitted.
void Context::Flush()
{
    std::lock_guard lock(m_Mutex);
    Submit();
}
} // namespace d3d11layer
