/*
 * Carries shader constants from CPU copies to the pipeline. Register makes a record,
 * FindAndSetSlot and ClearStageSlots say where stages want it, and writes put its index in
 * m_Dirty. UploadAndBind then takes one of two paths: if m_SlotsChanged is false it visits only
 * m_Dirty, otherwise it walks all records and binds as well. A record's index stays valid until
 * ReleaseAll, because records are only appended.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ConstantBuffers.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"

namespace
{
// A key for name 3 and size 256 is 0x01000003, and shifting it gives back 256.
uint32_t SizeOfKey(uint32_t key) { return key >> 16; }

void SetStageBuffer(ID3D11DeviceContext* context, int stage, UINT slot, ID3D11Buffer* buffer)
{
    switch (stage)
    {
    case kShaderVertex: context->VSSetConstantBuffers(slot, 1, &buffer); break;
    case kShaderFragment: context->PSSetConstantBuffers(slot, 1, &buffer); break;
    case kShaderGeometry: context->GSSetConstantBuffers(slot, 1, &buffer); break;
    case kShaderHull: context->HSSetConstantBuffers(slot, 1, &buffer); break;
    case kShaderDomain: context->DSSetConstantBuffers(slot, 1, &buffer); break;
    default: break;
    }
}

} // namespace

// A linear search, so callers that write often do better to keep the index.
int D3D11ConstantBufferSet::Find(uint32_t key) const
{
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i] == key)
            return int(i);
    return -1;
}

void D3D11ConstantBufferSet::Register(int32_t name, int32_t size)
{
    // Sizes and names live in 16 bits of the key each.
    if (size <= 0 || size > 0xFFFF || name < 0 || name > 0xFFFF)
        return;
    const uint32_t key = D3D11ConstantBufferKey(name, size);
    if (Find(key) >= 0)
        return;
    D3D11ConstantBuffer record;
    for (int32_t& slot : record.bindSlot)
        slot = -1;
    record.stageMask = 0;
    // Starts dirty so that the zeroed copy reaches the GPU even if no value is ever written. The
    // flag and the entry pushed to m_Dirty below go together: WriteByIndex adds an index only when
    // the flag was clear.
    record.dirty = true;
    record.data = static_cast<uint8_t*>(VELKA_MALLOC(kMemGfxDevice, size_t(size)));
    std::memset(record.data, 0, size_t(size));
    record.buffer = nullptr;
    if (m_Device != nullptr)
    {
        D3D11_BUFFER_DESC desc = {};
        desc.ByteWidth = UINT(size);
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        if (SUCCEEDED(m_Device->CreateBuffer(&desc, nullptr, &record.buffer)))
            SetD3D11DebugNameF(record.buffer, "ConstantBuffer-%d-%d", name, size);
        else
            record.buffer = nullptr;
    }
    m_Buffers.push_back(record);
    m_Keys.push_back(key);
    m_Dirty.push_back(int(m_Buffers.size() - 1));
}

// The index comes back even when the slot or stage is refused, so a slot of -1 makes this a plain
// lookup.
int D3D11ConstantBufferSet::FindAndSetSlot(int32_t name, ShaderType stage, int32_t slot, int32_t size)
{
    const int index = Find(D3D11ConstantBufferKey(name, size));
    if (index < 0 || slot < 0 || stage <= kShaderNone || stage >= kShaderTypeCount)
        return index;
    // Slots past the context's 16 cannot be bound; the buffer stays unused there.
    if (slot >= kSlotCount)
        return index;
    D3D11ConstantBuffer& record = m_Buffers[index];
    // Raised only by a real change; setting the same slot again keeps the cheap path of
    // UploadAndBind.
    if (record.bindSlot[stage] != slot)
        m_SlotsChanged = true;
    record.bindSlot[stage] = slot;
    record.stageMask |= 1u << stage;
    return index;
}

// Changes the records only. What the context has bound stays bound, and m_Bound goes on describing
// it.
void D3D11ConstantBufferSet::ClearStageSlots(ShaderType stage)
{
    if (stage <= kShaderNone || stage >= kShaderTypeCount)
        return;
    for (D3D11ConstantBuffer& record : m_Buffers)
    {
        m_SlotsChanged |= record.bindSlot[stage] != -1;
        record.bindSlot[stage] = -1;
        record.stageMask &= ~(1u << stage);
    }
}

void D3D11ConstantBufferSet::WriteByKey(uint32_t key, int32_t offset, const void* data, size_t bytes)
{
    WriteByIndex(Find(key), offset, data, bytes);
}

// The caller must have checked that the GPU buffer exists. A discard map returns memory with
// undefined contents, so the whole copy is written, not just the changed bytes.
void D3D11ConstantBufferSet::Upload(int index)
{
    D3D11ConstantBuffer& record = m_Buffers[index];
    const uint32_t size = SizeOfKey(m_Keys[index]);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const HRESULT hr = m_Context->Map(record.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (SUCCEEDED(hr))
    {
        std::memcpy(mapped.pData, record.data, size);
        m_Context->Unmap(record.buffer, 0);
        ++m_UploadCount;
    }
    else
        printf_console("d3d11: failed to lock constant buffer %p of size %i [0x%X].\n", static_cast<void*>(record.buffer), int(size),
                       unsigned(hr));
    record.dirty = false;
}

void D3D11ConstantBufferSet::UploadAndBind()
{
    if (m_Context == nullptr)
        return;
    if (!m_SlotsChanged)
    {
        // Only changed copies to send; a buffer no stage uses keeps its
        // change (and its place in the list) until one does.
        size_t kept = 0;
        // Compacts the list in place, which works because kept never passes i. With {4, 7, 9} and
        // 7 used by no stage, 4 and 9 are uploaded, 7 moves to the front and the list shrinks to
        // one entry.
        for (size_t i = 0; i < m_Dirty.size(); ++i)
        {
            const int index = m_Dirty[i];
            D3D11ConstantBuffer& record = m_Buffers[index];
            if (!record.dirty)
                continue;
            if (record.stageMask == 0 || record.buffer == nullptr)
                m_Dirty[kept++] = index;
            else
                Upload(index);
        }
        m_Dirty.resize_uninitialized(kept);
        return;
    }
    m_SlotsChanged = false;
    // Every record is visited below, so the list is rebuilt from nothing.
    m_Dirty.clear();
    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        D3D11ConstantBuffer& record = m_Buffers[i];
        if (record.stageMask == 0 || record.buffer == nullptr)
        {
            // An unused buffer must stay listed while its flag is set: later writes would not add
            // it again, and its change would never be uploaded.
            if (record.dirty)
                m_Dirty.push_back(int(i));
            continue;
        }
        if (record.dirty)
            Upload(int(i));
        for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        {
            const int slot = record.bindSlot[stage];
            if (slot < 0 || m_Bound[stage][slot] == record.buffer)
                continue;
            SetStageBuffer(m_Context, stage, UINT(slot), record.buffer);
            m_Bound[stage][slot] = record.buffer;
            ++m_BindCount;
        }
    }
}

void D3D11ConstantBufferSet::ReleaseAll()
{
    // Clears m_Bound before the buffers go. A new buffer could be given the address of a released
    // one and be mistaken for already bound.
    ForgetBindings();
    for (D3D11ConstantBuffer& record : m_Buffers)
    {
        VELKA_FREE(kMemGfxDevice, record.data);
        ReleaseD3D11Object(record.buffer);
    }
    m_Buffers.clear();
    m_Keys.clear();
    m_Dirty.clear();
}

void D3D11ConstantBufferSet::ForgetBindings()
{
    std::memset(m_Bound, 0, sizeof(m_Bound));
    // Clearing m_Bound alone is not enough, since the path for unchanged slots never binds
    // anything.
    m_SlotsChanged = true;
}
