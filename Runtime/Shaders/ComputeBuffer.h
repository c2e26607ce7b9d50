#pragma once
// ComputeBuffer: the native side of a script's compute buffer, a block of
// device memory of count elements of stride bytes. Not an engine object: its
// managed wrapper creates and deletes it.
// Threading: main thread. The ID comes from the real device; the other calls
// go through GetGfxDevice (possibly the threaded client).
// Errors: every refusal (null data, no bytes, a released buffer, a count copy
// from a buffer without a counter) is silent.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Type bits handed to the device.
enum ComputeBufferTypeFlags : uint32_t
{
    kComputeBufferTypeRaw = 1,
    kComputeBufferTypeAppend = 2,
    kComputeBufferTypeCounter = 4,
    kComputeBufferTypeIndirectArgs = 256,
};

class ComputeBuffer
{
public:
    ComputeBuffer(int count, int stride, uint32_t type);
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // Destroys the device buffer and gives the ID back; the handle is 0 after.
    void Release();

    void SetData(const void* data, size_t byteCount);
    void GetData(void* destination, size_t byteCount);
    // Only from append or counter buffers.
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);

    int GetCount() const { return m_Count; }
    int GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    ComputeBufferID GetBufferHandle() const { return m_Handle; }

    // Whole elements of what fits in the buffer, in unsigned 32 bits.
    uint32_t GetTransferSize(size_t byteCount) const;

private:
    int m_Count;
    int m_Stride;
    uint32_t m_Type;
    ComputeBufferID m_Handle = 0;
};
