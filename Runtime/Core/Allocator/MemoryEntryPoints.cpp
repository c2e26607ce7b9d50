// The allocation entry points and the global operator new/delete: thin
// forwards to the memory manager, which exists from the first call on.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Logging/ErrorTiers.h"

#include <cstring>
#include <new>

namespace
{
const char* const kMemLabelNames[] = {
#define VELKA_MEM_LABEL(Name) #Name,
#include "Runtime/Core/Allocator/MemLabelList.h"
#undef VELKA_MEM_LABEL
};
static_assert(sizeof(kMemLabelNames) / sizeof(kMemLabelNames[0]) == kMemLabelCount);

// Built during static construction at the latest, so the thread hooks are in
// place before any engine thread starts.
[[maybe_unused]] MemoryManager& s_ManagerAtStartup = GetMemoryManager();

inline void* GlobalNew(size_t size, size_t alignment, const char* file)
{
    if (void* p = small_block::TryAllocate(size, alignment, kMemNewDelete.identifier))
        return p;
    return memory_internal::AllocateOutOfLine(size, alignment, kMemNewDelete, kAllocateOptionNone, file, 0);
}
}

const char* GetMemLabelName(MemLabelId label) { return label.IsCustom() ? "Custom" : kMemLabelNames[label.identifier]; }

void* memory_internal::AllocateOutOfLine(size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file, int line)
{
    if (label.identifier == kMemTempAlloc.identifier)
        return TLSAllocator::AllocateTemp(size, alignment, {label, allocateOptions, file, line});
    return AllocateWithManager(size, alignment, label, allocateOptions, file, line);
}

void* memory_internal::AllocateWithManager(size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, allocateOptions, file, line);
}

void memory_internal::DeallocateOutOfLine(void* ptr, MemLabelId label)
{
    if (label.identifier == kMemTempAlloc.identifier)
        return TLSAllocator::DeallocateTemp(ptr, label);
    GetMemoryManager().Deallocate(ptr, label);
}

void* calloc_internal(size_t count, size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file, int line)
{
    size_t total;
    if (__builtin_mul_overflow(count, size, &total))
    {
        // A wrapped product would hand out a block smaller than asked for.
        if ((allocateOptions & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            OutOfMemoryError(SIZE_MAX, RoundAllocationAlignment(alignment), label, line, file);
        return nullptr;
    }
    void* p = GetMemoryManager().Allocate(total, alignment, label, allocateOptions, file, line);
    if (p)
        memset(p, 0, total);
    return p;
}

void* realloc_internal(void* ptr, size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, allocateOptions, file, line);
}

void* operator new(size_t size, MemLabelId label, bool, int alignment, const char* file, int line) noexcept
{
    return GetMemoryManager().Allocate(size, static_cast<size_t>(alignment), label, kAllocateOptionNone, file, line);
}

void operator delete(void* ptr, MemLabelId label, bool, int, const char*, int) noexcept { free_alloc_internal(ptr, label); }

namespace
{
// The throwing forms may not hand back null (the compiler drops the callers'
// null checks), and they never throw: once the manager has reported the
// failure, the process ends. The non-throwing forms return null.
inline void* GlobalNewOrEnd(size_t size, size_t alignment, const char* file)
{
    void* p = GlobalNew(size, alignment, file);
    if (__builtin_expect(p == nullptr, 0))
        FatalError("Global operator new could not allocate memory; the process cannot continue.", file, 0);
    return p;
}
}

void* operator new(size_t size) { return GlobalNewOrEnd(size ? size : 4, 16, "Overloaded New"); }
void* operator new[](size_t size) { return GlobalNewOrEnd(size ? size : 4, 16, "Overloaded New[]"); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return GlobalNew(size, 16, "Overloaded New"); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return GlobalNew(size, 16, "Overloaded New[]"); }
void* operator new(size_t size, std::align_val_t a) { return GlobalNewOrEnd(size ? size : 4, static_cast<size_t>(a), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t a)
{
    return GlobalNewOrEnd(size ? size : 4, static_cast<size_t>(a), "Overloaded New[]");
}
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return GlobalNew(size, static_cast<size_t>(a), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return GlobalNew(size, static_cast<size_t>(a), "Overloaded New[]");
}

void operator delete(void* p) noexcept { free_alloc_internal(p, kMemNewDelete); }
void operator delete[](void* p) noexcept { free_alloc_internal(p, kMemNewDelete); }
void operator delete(void* p, size_t) noexcept { free_alloc_internal(p, kMemNewDelete); }
void operator delete[](void* p, size_t) noexcept { free_alloc_internal(p, kMemNewDelete); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free_alloc_internal(p, kMemNewDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free_alloc_internal(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t) noexcept { free_alloc_internal(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t) noexcept { free_alloc_internal(p, kMemNewDelete); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { free_alloc_internal(p, kMemNewDelete); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { free_alloc_internal(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { free_alloc_internal(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { free_alloc_internal(p, kMemNewDelete); }
