#pragma once
// The base layer of the realtime GI runtime: releasable objects, system and
// probe-set identifiers, the stream interface the block readers read from
// and the memory allocator every runtime allocation goes through.
// Real: the allocator passes every request to the engine's memory manager
// under the label it was made with and tells an observer the allocation
// name, so callers can see what the runtime asked for.
// Threading: the allocator is installed and removed on the main thread while
// no runtime call runs; allocations may then come from any thread.
// Ownership: a block is freed through the allocator that made it.
// Errors: failed allocations answer null, nothing is logged here.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace Geo
{
// An object the runtime or the engine frees through its own Release.
class IGeoReleasable
{
public:
    virtual void Release() = 0;
    virtual ~IGeoReleasable() = default;
};

struct GeoGuid
{
    uint64_t A = 0;
    uint64_t B = 0;

    friend bool operator==(const GeoGuid& a, const GeoGuid& b) { return a.A == b.A && a.B == b.B; }
    friend bool operator!=(const GeoGuid& a, const GeoGuid& b) { return !(a == b); }
    friend bool operator<(const GeoGuid& a, const GeoGuid& b) { return a.A != b.A ? a.A < b.A : a.B < b.B; }
};

// A byte stream; the engine implements it over its files.
class IGeoStream
{
public:
    virtual ~IGeoStream() = default;
    virtual size_t Write(const void* data, size_t elementSize, size_t count) = 0;
    virtual size_t Read(void* data, size_t elementSize, size_t count) = 0;
    virtual int64_t GetPosition() = 0;
    virtual bool SetPosition(int64_t position) = 0;
    virtual bool IsEof() = 0;
    virtual bool IsOk() = 0;
    virtual void Release() = 0;
};

// Allocations over one engine memory label.
class AnsiAllocator
{
public:
    using NameObserver = void (*)(const char* name, size_t size, size_t alignment);

    explicit AnsiAllocator(MemLabelId label) : m_Label(label) {}
    virtual ~AnsiAllocator() = default;
    virtual void* Allocate(size_t size, size_t alignment, const char* name);
    virtual void Free(void* block, const char* name);
    MemLabelId GetLabel() const { return m_Label; }

    // Tests watch the allocation names through this; null for none.
    static void SetNameObserver(NameObserver observer);

private:
    MemLabelId m_Label;
};

// The runtime's allocator; an allocator over kMemGI until one is installed.
void SetMemoryAllocator(AnsiAllocator* allocator);
AnsiAllocator* GetMemoryAllocator();

void* GeoAlignedMalloc(size_t size, size_t alignment, const char* name);
void GeoAlignedFree(void* block, const char* name);
} // namespace Geo
