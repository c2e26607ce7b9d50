#pragma once
// A recorded run of device calls that can be replayed with a property sheet.
// The device that records derives its list from this class; materials keep
// lists per pass and the render thread may still play one after a material
// has dropped it.
// Threading: AddRef and Release from any thread. Each Release is one atomic
// decrement; the caller whose decrement takes the count to 0 destroys the
// list, so two threads may release the same list at once.
// Ownership: the count starts at 1, the creator's reference. Lists are made
// with a plain new-expression; the class's own operators put them under
// kMemGfxDevice, so the virtual (deleting) destructor that Release runs also
// frees them. Nothing else deletes a list.
#include <atomic>
#include <cstddef>

namespace Corvex
{
class PropertySheet;
}

class GfxDisplayList
{
public:
    GfxDisplayList(const GfxDisplayList&) = delete;
    GfxDisplayList& operator=(const GfxDisplayList&) = delete;

    // Re-issues the recorded calls, with the sheet's current values where the
    // recording read properties.
    virtual void Play(const Corvex::PropertySheet* properties) = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Null when the memory manager cannot serve the request (reported by it);
    // the new-expression then constructs nothing.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* ptr) noexcept;

protected:
    GfxDisplayList() = default;
    // Reached only through Release.
    virtual ~GfxDisplayList();

private:
    std::atomic<int> m_RefCount{1};
};
