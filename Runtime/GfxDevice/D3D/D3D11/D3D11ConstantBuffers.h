#pragma once
// The Direct3D 11 device's constant buffers: one buffer per (name ID, byte
// size), shared by every program and stage that declares it. Values are
// written into a CPU copy (writes that change nothing are dropped); before
// a draw the changed copies are uploaded whole with a discard map and each
// used buffer is bound at its slot in every stage that uses it, a bind
// already in place skipped.
//
// Threading: the thread that owns the device; no locks. Ownership: the set
// owns the copies and the buffers. Errors: a failed creation leaves a
// record without a GPU buffer (never uploaded or bound); a failed map is
// printed and the record marked clean.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "External/D3D11/D3D11.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// name ID in the low 16 bits, byte size above.
inline uint32_t D3D11ConstantBufferKey(int32_t name, int32_t size)
{
    return (static_cast<uint32_t>(name) & 0xFFFFu) | (static_cast<uint32_t>(size) << 16);
}

struct D3D11ConstantBuffer
{
    int32_t bindSlot[kShaderTypeCount]; // -1: the stage does not use it
    uint32_t stageMask;
    bool dirty;
    uint8_t* data;
    ID3D11Buffer* buffer;
};

class D3D11ConstantBufferSet
{
public:
    static constexpr int kSlotCount = 16;

    D3D11ConstantBufferSet() = default;
    D3D11ConstantBufferSet(const D3D11ConstantBufferSet&) = delete;
    D3D11ConstantBufferSet& operator=(const D3D11ConstantBufferSet&) = delete;
    ~D3D11ConstantBufferSet() { ReleaseAll(); }

    // The device and context the buffers are made and bound on.
    void SetDevice(ID3D11Device* device, ID3D11DeviceContext* context)
    {
        m_Device = device;
        m_Context = context;
    }

    void Register(int32_t name, int32_t size);
    // The index of (name, size), or -1; a slot >= 0 is recorded for the stage.
    int FindAndSetSlot(int32_t name, ShaderType stage, int32_t slot, int32_t size);
    void ClearStageSlots(ShaderType stage);
    // In line: it runs for every value of every draw.
    void WriteByIndex(int index, int32_t offset, const void* data, size_t bytes)
    {
        if (index < 0 || size_t(index) >= m_Buffers.size())
            return;
        D3D11ConstantBuffer& buffer = m_Buffers[index];
        const uint32_t size = m_Keys[index] >> 16;
        if (offset < 0 || uint32_t(offset) > size || bytes > size - uint32_t(offset))
            return;
        uint8_t* at = buffer.data + offset;
        if (SameBytes(at, static_cast<const uint8_t*>(data), bytes))
            return;
        std::memcpy(at, data, bytes);
        if (!buffer.dirty)
            m_Dirty.push_back(index);
        buffer.dirty = true;
    }
    void WriteByKey(uint32_t key, int32_t offset, const void* data, size_t bytes);
    void UploadAndBind();
    void ReleaseAll();
    // The context's bindings are no longer known: every used buffer binds again.
    void ForgetBindings();

    int GetCount() const { return int(m_Keys.size()); }
    int Find(uint32_t key) const;
    const D3D11ConstantBuffer& Get(int index) const { return m_Buffers[index]; }
    uint32_t GetKey(int index) const { return m_Keys[index]; }
    ID3D11Buffer* GetBound(ShaderType stage, int slot) const { return m_Bound[stage][slot]; }
    // Maps and set-constant-buffer calls made so far.
    int GetUploadCount() const { return m_UploadCount; }
    int GetBindCount() const { return m_BindCount; }

private:
    // Writes are a few words: compared 8 bytes at a time rather than
    // through a library call.
    static bool SameBytes(const uint8_t* a, const uint8_t* b, size_t bytes)
    {
        size_t i = 0;
        for (; i + 8 <= bytes; i += 8)
        {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y)
                return false;
        }
        for (; i < bytes; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    void Upload(int index);

    ID3D11Device* m_Device = nullptr;
    ID3D11DeviceContext* m_Context = nullptr;
    dynamic_array<uint32_t> m_Keys{kMemGfxDevice};
    dynamic_array<D3D11ConstantBuffer> m_Buffers{kMemGfxDevice};
    ID3D11Buffer* m_Bound[kShaderTypeCount][kSlotCount] = {};
    // The buffers whose copy changed since their upload; while no slot or
    // binding changed, only these are visited before a draw.
    dynamic_array<int> m_Dirty{kMemGfxDevice};
    bool m_SlotsChanged = true;
    int m_UploadCount = 0;
    int m_BindCount = 0;
};
