// Direct3D 11 layer: queries. Event and disjoint queries answer once the
// GPU has finished the work recorded before their End; occlusion and
// timestamp queries are Direct3D 12 queries resolved into a read-back
// buffer at End. The disjoint query's frequency is the queue's timestamp
// frequency; the layer never sees a disjoint interval.
#include <cstring>
#include <new>

#include "External/D3D11/D3D11Internal.h"

namespace d3d11layer
{
Query::Query(Device* device, const D3D11_QUERY_DESC& desc) : DeviceChild(device), m_Desc(desc) {}

// Both pointers may be null here: event and disjoint queries create neither, and a failed
// Initialise can leave the heap without its buffer.
Query::~Query()
{
    if (heap != nullptr)
        heap->Release();
    if (readback != nullptr)
        readback->Release();
}

// Creation can fail, and a constructor could not return the HRESULT. Event and disjoint queries
// need no GPU objects, since GetData answers them from the serial and the queue.
HRESULT Query::Initialise()
{
    if (m_Desc.Query != D3D11_QUERY_OCCLUSION && m_Desc.Query != D3D11_QUERY_TIMESTAMP)
        return S_OK;
    ID3D12Device* device = OwnerDevice()->D3D12();
    D3D12_QUERY_HEAP_DESC heapDesc = {};
    heapDesc.Type = m_Desc.Query == D3D11_QUERY_OCCLUSION ? D3D12_QUERY_HEAP_TYPE_OCCLUSION : D3D12_QUERY_HEAP_TYPE_TIMESTAMP;
    heapDesc.Count = 1;
    HRESULT hr = device->CreateQueryHeap(&heapDesc, IID_ID3D12QueryHeap, reinterpret_cast<void**>(&heap));
    if (FAILED(hr))
        return hr;
    D3D12_HEAP_PROPERTIES properties = {};
    properties.Type = D3D12_HEAP_TYPE_READBACK;
    properties.CreationNodeMask = 1;
    properties.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = sizeof(UINT64);
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    // A read-back resource has to be created in the copy destination state and stay in it.
    // ResolveQueryData needs that same state, so End records no barrier.
    return device->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                           IID_ID3D12Resource, reinterpret_cast<void**>(&readback));
}

UINT Query::GetDataSize()
{
    switch (m_Desc.Query)
    {
    case D3D11_QUERY_EVENT: return sizeof(BOOL);
    case D3D11_QUERY_TIMESTAMP_DISJOINT: return sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT);
    default: return sizeof(UINT64);
    }
}

HRESULT Device::CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query)
{
    if (query != nullptr)
        *query = nullptr;
    // The enum runs event, occlusion, timestamp, disjoint, so this range admits those four and
    // turns down the pipeline statistics, predicate and stream output queries that follow.
    if (desc == nullptr || desc->Query < D3D11_QUERY_EVENT || desc->Query > D3D11_QUERY_TIMESTAMP_DISJOINT)
        return E_INVALIDARG;
    // A null output asks just whether the description is valid, which S_FALSE confirms without
    // creating anything.
    if (query == nullptr)
        return S_FALSE;
    auto* created = new (std::nothrow) Query(this, *desc);
    if (created == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = created->Initialise();
    if (FAILED(hr))
    {
        created->Release();
        return hr;
    }
    *query = created;
    return S_OK;
}

// Clearing ended makes GetData refuse the previous result until the next End. Just occlusion
// records a command here: a Direct3D 12 timestamp has no opening half, and the other two types use
// no query heap.
void Context::Begin(ID3D11Asynchronous* async)
{
    if (async == nullptr)
        return;
    auto* query = static_cast<Query*>(static_cast<ID3D11Query*>(async));
    std::lock_guard lock(m_Mutex);
    query->begun = true;
    query->ended = false;
    if (query->m_Desc.Query == D3D11_QUERY_OCCLUSION)
    {
        m_List->BeginQuery(query->heap, D3D12_QUERY_TYPE_OCCLUSION, 0);
        m_Recorded = true;
    }
}

void Context::End(ID3D11Asynchronous* async)
{
    if (async == nullptr)
        return;
    auto* query = static_cast<Query*>(static_cast<ID3D11Query*>(async));
    std::lock_guard lock(m_Mutex);
    switch (query->m_Desc.Query)
    {
    case D3D11_QUERY_OCCLUSION:
        // An End without a Begin counts nothing, as an empty interval.
        if (!query->begun)
            m_List->BeginQuery(query->heap, D3D12_QUERY_TYPE_OCCLUSION, 0);
        m_List->EndQuery(query->heap, D3D12_QUERY_TYPE_OCCLUSION, 0);
        m_List->ResolveQueryData(query->heap, D3D12_QUERY_TYPE_OCCLUSION, 0, 1, query->readback, 0);
        m_Recorded = true;
        break;
    case D3D11_QUERY_TIMESTAMP:
        m_List->EndQuery(query->heap, D3D12_QUERY_TYPE_TIMESTAMP, 0);
        m_List->ResolveQueryData(query->heap, D3D12_QUERY_TYPE_TIMESTAMP, 0, 1, query->readback, 0);
        m_Recorded = true;
        break;
    // Event and disjoint queries record nothing, so m_Recorded may still be false here. With
    // m_OpenSerial at 7, work in the open list gives endSerial 7, while an empty list gives 6 and
    // need not be submitted for the answer.
    default: break;
    }
    // Answered once the work recorded so far is done.
    query->endSerial = m_Recorded ? m_OpenSerial : m_OpenSerial - 1;
    query->ended = true;
    query->begun = false;
}

HRESULT Context::GetData(ID3D11Asynchronous* async, void* data, UINT size, UINT flags)
{
    if (async == nullptr)
        return E_INVALIDARG;
    auto* query = static_cast<Query*>(static_cast<ID3D11Query*>(async));
    if (data != nullptr && size != query->GetDataSize())
        return E_INVALIDARG;
    std::lock_guard lock(m_Mutex);
    if (!query->ended)
        return DXGI_ERROR_INVALID_CALL;
    if (!IsComplete(query->endSerial))
    {
        // An endSerial equal to the open serial belongs to work not yet submitted, so without this
        // Submit a caller that keeps polling could wait for ever. This call still returns S_FALSE;
        // a later one picks up the result.
        if (!(flags & D3D11_ASYNC_GETDATA_DONOTFLUSH) && query->endSerial >= m_OpenSerial)
            Submit();
        return S_FALSE;
    }
    if (data == nullptr)
        return S_OK;
    switch (query->m_Desc.Query)
    {
    case D3D11_QUERY_EVENT:
    {
        const BOOL done = TRUE;
        std::memcpy(data, &done, sizeof(done));
        return S_OK;
    }
    case D3D11_QUERY_TIMESTAMP_DISJOINT:
    {
        D3D11_QUERY_DATA_TIMESTAMP_DISJOINT answer = {};
        if (FAILED(m_Device->Queue()->GetTimestampFrequency(&answer.Frequency)))
            return DXGI_ERROR_DEVICE_REMOVED;
        answer.Disjoint = FALSE;
        std::memcpy(data, &answer, sizeof(answer));
        return S_OK;
    }
    default:
    {
        void* mapped = nullptr;
        // The read range names the bytes the CPU will read; the empty range at Unmap says that it
        // wrote none.
        D3D12_RANGE range = {0, sizeof(UINT64)};
        if (FAILED(query->readback->Map(0, &range, &mapped)))
            return DXGI_ERROR_DEVICE_REMOVED;
        std::memcpy(data, mapped, sizeof(UINT64));
        D3D12_RANGE written = {0, 0};
        query->readback->Unmap(0, &written);
        return S_OK;
    }
    }
}
} // namespace d3d11layer
