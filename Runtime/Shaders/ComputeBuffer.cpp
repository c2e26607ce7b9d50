/*
 * Holds one device buffer through an ID: the constructor takes the ID and creates the buffer, and
 * Release undoes both. Deleting the object alone frees neither. After Release the zero handle
 * makes SetData, GetData and CopyCount return early.
 */
#include "Runtime/Shaders/ComputeBuffer.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"

ComputeBuffer::ComputeBuffer(int count, int stride, uint32_t type) : m_Count(count), m_Stride(stride), m_Type(type)
{
    // IDs come from the device that does the work, never from the client.
    GetRealGfxDevice()->AllocComputeBufferID(&m_Handle);
    GetGfxDevice().CreateComputeBuffer(m_Handle, size_t(uint32_t(count)), size_t(uint32_t(stride)), type);
}

void ComputeBuffer::Release()
{
    // The buffer goes before its ID, so the ID cannot be reused while the buffer still exists.
    GetGfxDevice().DestroyComputeBuffer(m_Handle);
    GetRealGfxDevice()->FreeComputeBufferID(m_Handle);
    m_Handle = 0;
}

uint32_t ComputeBuffer::GetTransferSize(size_t byteCount) const
{
    const uint32_t stride = uint32_t(m_Stride);
    if (stride == 0)
        return 0;
    const uint32_t capacity = uint32_t(m_Count) * stride;
    // The minimum is taken in 64 bits, so a large byteCount is not cut first. With 10 elements of
    // 16 bytes, 100 bytes give 96 and 500 give 160.
    const uint32_t bytes = uint32_t(std::min<uint64_t>(capacity, byteCount));
    return stride * (bytes / stride);
}

void ComputeBuffer::SetData(const void* data, size_t byteCount)
{
    if (data == nullptr || byteCount == 0 || m_Handle == 0)
        return;
    GetGfxDevice().SetComputeBufferData(m_Handle, data, GetTransferSize(byteCount));
}

void ComputeBuffer::GetData(void* destination, size_t byteCount)
{
    if (destination == nullptr || byteCount == 0 || m_Handle == 0)
        return;
    GetGfxDevice().GetComputeBufferData(m_Handle, destination, GetTransferSize(byteCount));
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_Handle == 0 || destination->m_Handle == 0)
        return;
    if ((source->m_Type & (kComputeBufferTypeAppend | kComputeBufferTypeCounter)) == 0)
        return;
    GetGfxDevice().CopyComputeBufferCount(source->m_Handle, destination->m_Handle, destinationOffset);
}
