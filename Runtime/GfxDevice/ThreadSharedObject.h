#pragma once
// A reference-counted object shared between threads. Its last reference may
// be handed to the device (GfxDevice::ReleaseVertexData and its siblings),
// so that it dies after every earlier device operation that may read it.
// Threading: AddRef and Release from any thread.
#include <atomic>

class ThreadSharedObject
{
public:
    ThreadSharedObject() = default;
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;
    virtual ~ThreadSharedObject() {}

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // count references at once (count > 0), for holders made in bulk.
    void AddRefs(int count) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
    // True when this was the last reference: the caller destroys the object.
    bool DropReference() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    // count of the references held dropped at once; true when they were the last.
    bool DropReferences(int count) { return m_RefCount.fetch_sub(count, std::memory_order_acq_rel) == count; }
    // Acquire: a count of 1 orders every other holder's reads, before its
    // release, ahead of the sole owner's writes that follow.
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_RefCount{1};
};
