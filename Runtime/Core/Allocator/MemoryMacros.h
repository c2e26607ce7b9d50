#pragma once
// Memory labels and the allocation entry points every engine allocation goes
// through (they forward to the memory manager, which builds itself on first
// use). Callable from any thread and from the first static initialiser on:
// the label constants are compile-time values, so no initialisation order can
// observe them unset. Allocation failure is reported by the memory manager
// unless kAllocateOptionReturnNullIfOutOfMemory is passed; null is returned
// either way (nothing here throws). Alignments are rounded up to a multiple of
// 16; a block may be freed under any label and on any thread (kMemTempAlloc
// blocks on the thread that made them).
// malloc_internal and free_alloc_internal are inline: a small request of a
// label that the small-block allocator serves pops the calling thread's list
// and a free of one of its blocks pushes there; everything else, file and
// line included, goes to one out-of-line call.
#include "Runtime/Core/Allocator/SmallBlockFastPath.h"

#include <cstddef>
#include <cstdint>
#include <new>

enum class MemLabelIdentifier : uint32_t
{
#define VELKA_MEM_LABEL(Name) kMem##Name,
#include "Runtime/Core/Allocator/MemLabelList.h"
#undef VELKA_MEM_LABEL
    kMemLabelCount // first value that names a custom allocator
};

inline constexpr uint32_t kMemLabelCount = static_cast<uint32_t>(MemLabelIdentifier::kMemLabelCount);
static_assert(kMemLabelCount == 115, "the label vocabulary is persisted in reports and tools");

struct AllocationRootReference;

// The value every allocation names. One 32-bit field; values of 115 and above
// name custom allocators.
struct MemLabelId
{
    uint32_t identifier = 0;

    constexpr MemLabelId() = default;
    constexpr MemLabelId(MemLabelIdentifier id, AllocationRootReference* = nullptr) : identifier(static_cast<uint32_t>(id)) {}

    static constexpr MemLabelId FromValue(uint32_t value)
    {
        MemLabelId l;
        l.identifier = value;
        return l;
    }
    constexpr MemLabelIdentifier GetIdentifier() const { return static_cast<MemLabelIdentifier>(identifier); }
    constexpr bool IsCustom() const { return identifier >= kMemLabelCount; }
    friend constexpr bool operator==(MemLabelId a, MemLabelId b) { return a.identifier == b.identifier; }
};

// One constant per label, each of its own small type, named like the enumerator.
#define VELKA_MEM_LABEL(Name)                                                          \
    struct kMem##Name##Struct : MemLabelId                                             \
    {                                                                                  \
        constexpr kMem##Name##Struct() : MemLabelId(MemLabelIdentifier::kMem##Name) {} \
    };                                                                                 \
    inline constexpr kMem##Name##Struct kMem##Name{};
#include "Runtime/Core/Allocator/MemLabelList.h"
#undef VELKA_MEM_LABEL

// Display name of a label ("Default", "String", ...); "Custom" for values >= 115.
const char* GetMemLabelName(MemLabelId label);

enum AllocateOptions : int
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

namespace memory_internal
{
[[gnu::noinline, gnu::cold]] void* AllocateOutOfLine(size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file,
                                                     int line);
[[gnu::noinline, gnu::cold]] void DeallocateOutOfLine(void* ptr, MemLabelId label);
// The manager's Allocate as a free function: six register arguments, so the
// out-of-line paths reach it with a jump.
[[gnu::noinline]] void* AllocateWithManager(size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file,
                                            int line);
}

inline void* malloc_internal(size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file, int line)
{
    if (void* p = small_block::TryAllocate(size, alignment, label.identifier))
        return p;
    return memory_internal::AllocateOutOfLine(size, alignment, label, allocateOptions, file, line);
}

inline void free_alloc_internal(void* ptr, MemLabelId label)
{
    if (small_block::TryFree(ptr))
        return;
    if (ptr)
        memory_internal::DeallocateOutOfLine(ptr, label);
}

void* calloc_internal(size_t count, size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file, int line);
void* realloc_internal(void* ptr, size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file, int line);

// Labelled new/delete. The bool is accepted for the signature and ignored.
// Non-throwing, so a new-expression whose allocation failed (already reported
// by the manager) yields null instead of constructing at null.
void* operator new(size_t size, MemLabelId label, bool, int alignment, const char* file, int line) noexcept;
void operator delete(void* ptr, MemLabelId label, bool, int, const char*, int) noexcept;

#define VELKA_MALLOC(label, size) malloc_internal((size), 16, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELKA_MALLOC_ALIGNED(label, size, align) malloc_internal((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELKA_MALLOC_NULL(label, size) malloc_internal((size), 16, (label), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)
#define VELKA_CALLOC(label, count, size) calloc_internal((count), (size), 16, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELKA_REALLOC(label, ptr, size) realloc_internal((ptr), (size), 16, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELKA_REALLOC_ALIGNED(label, ptr, size, align) \
    realloc_internal((ptr), (size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELKA_FREE(label, ptr) free_alloc_internal((ptr), (label))

#define VELKA_NEW(type, label) new ((label), false, static_cast<int>(alignof(type)), __FILE__, __LINE__) type
#define VELKA_NEW_ALIGNED(type, label, align) new ((label), false, (align), __FILE__, __LINE__) type
#define VELKA_DELETE(ptr, label) velka_delete_internal((ptr), (label))

template<class T>
inline void velka_delete_internal(T* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    ptr->~T();
    free_alloc_internal(const_cast<void*>(static_cast<const void*>(ptr)), label);
}
