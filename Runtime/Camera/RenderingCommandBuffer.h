#pragma once
// The handle of a recorded command buffer: cameras and lights keep it in
// their event tables and release it when they drop it. Recording, execution
// and the managed API come with the command buffers themselves.
// Threading: the count is atomic, so a render thread may hold a reference;
// everything else is main thread.
// Ownership: reference counted; the last Release deletes the buffer.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Allocator/MemoryMacros.h"

class RenderingCommandBuffer
{
public:
    explicit RenderingCommandBuffer(MemLabelId label) : m_Label(label) {}
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the buffer when this was the last reference.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            VELKA_DELETE(this, m_Label);
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

    ~RenderingCommandBuffer() = default;

private:
    std::atomic<int> m_RefCount{1};
    MemLabelId m_Label;
};
