#include "Runtime/Core/Allocator/MemoryManager.h"

#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/DualThreadAllocator.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Allocator/TempJobAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr size_t kMB = 1024 * 1024;
constexpr size_t kArenaSize = 48 * 1024;

// The manager and its built-in allocators; nothing placed here is freed.
alignas(64) char s_Arena[kArenaSize];
size_t s_ArenaUsed = 0;

void* ArenaAllocate(size_t size)
{
    size = (size + 63) & ~size_t(63);
    if (s_ArenaUsed + size > kArenaSize)
    {
        fputs("MemoryManager: static allocator arena exhausted\n", stderr);
        abort();
    }
    void* p = s_Arena + s_ArenaUsed;
    s_ArenaUsed += size;
    return p;
}

template<class T, class... Args>
T* ArenaNew(Args&&... args)
{
    return new (ArenaAllocate(sizeof(T))) T(static_cast<Args&&>(args)...);
}

template<class T>
void ArenaDelete(T* p)
{
    if (p)
        p->~T();
}

bool IsValue(MemLabelId label, MemLabelIdentifier id) { return label.identifier == static_cast<uint32_t>(id); }
}

void MemoryManagerThreadStart(size_t tempMemorySize)
{
    if (MemoryManager* manager = memory_internal::g_MemoryManager)
        manager->ThreadInitialize(tempMemorySize);
}

void MemoryManagerThreadExit()
{
    if (MemoryManager* manager = memory_internal::g_MemoryManager)
        manager->ThreadCleanup();
}

MemoryManager* memory_internal::g_MemoryManager = nullptr;

MemoryManager& memory_internal::CreateMemoryManager()
{
    if (g_MemoryManager == nullptr)
        g_MemoryManager = ArenaNew<MemoryManager>();
    return *g_MemoryManager;
}

MemoryManager::MemoryManager()
{
    m_FallbackAllocator = ArenaNew<DynamicHeapAllocator>(kMB, 0, true, nullptr, "ALLOC_FALLBACK");
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomAllocators[i] = static_cast<uintptr_t>(i + 1);
    PointLabelsAtFallback();
}

void MemoryManager::PointLabelsAtFallback()
{
    for (LabelInfo& info : m_AllocatorMap)
        info = LabelInfo{m_FallbackAllocator, 0};
}

void MemoryManager::InitializeDefaultAllocators()
{
    if (m_IsInitialized)
        return;
    m_BucketAllocator = ArenaNew<SmallBlockAllocator>("ALLOC_BUCKET");

    struct DualRoute
    {
        const char* mainName;
        size_t mainBlock;
        size_t mainThreshold;
        const char* threadName;
        size_t threadBlock;
        size_t threadThreshold;
        const char* name;
        int index;
    };
    auto makeDual = [this](const DualRoute& s) {
        auto* mainHeap = ArenaNew<DynamicHeapAllocator>(s.mainBlock, s.mainThreshold, false, nullptr, s.mainName);
        auto* threadHeap = ArenaNew<DynamicHeapAllocator>(s.threadBlock, s.threadThreshold, true, nullptr, s.threadName);
        auto* dual = ArenaNew<DualThreadAllocator>(s.name, m_BucketAllocator, mainHeap, threadHeap);
        dual->EnableWorkerHeaps(s.index, s.threadBlock, s.threadThreshold);
        m_MainAllocators[s.index] = mainHeap;
        m_ThreadAllocators[s.index] = threadHeap;
        m_Allocators[s.index] = dual;
        return dual;
    };

    DualThreadAllocator* defaultAlloc =
        makeDual({"ALLOC_DEFAULT_MAIN", 4 * kMB, 1024, "ALLOC_DEFAULT_THREAD", kMB, 1024, "ALLOC_DEFAULT", 0});
    m_TempAllocator = ArenaNew<TLSAllocator>("ALLOC_TEMP_THREAD");
    BaseAllocator* tempJob = ArenaNew<TempJobAllocator>(kMB, 64, "ALLOC_TEMP_JOB");
    m_Allocators[1] = tempJob;
    DualThreadAllocator* gfx = makeDual({"ALLOC_GFX_MAIN", 4 * kMB, 0, "ALLOC_GFX_THREAD", kMB, 0, "ALLOC_GFX", 2});
    DualThreadAllocator* cache =
        makeDual({"ALLOC_CACHEOBJECTS_MAIN", 8 * kMB, 0, "ALLOC_CACHEOBJECTS_THREAD", 2 * kMB, 0, "ALLOC_CACHEOBJECTS", 3});
    DualThreadAllocator* typeTree = makeDual({"ALLOC_TYPETREE_MAIN", 4 * kMB, 0, "ALLOC_TYPETREE_THREAD", kMB, 0, "ALLOC_TYPETREE", 4});
    DualThreadAllocator* profiler = makeDual({"ALLOC_PROFILER_MAIN", 4 * kMB, 0, "ALLOC_PROFILER_THREAD", 4 * kMB, 0, "ALLOC_PROFILER", 5});
    m_NumAllocators = 6;

    for (LabelInfo& info : m_AllocatorMap)
        info = LabelInfo{defaultAlloc, kBucketFirstFlag};
    auto route = [this](MemLabelIdentifier id, BaseAllocator* a, int flags = 0) {
        m_AllocatorMap[static_cast<uint32_t>(id)] = LabelInfo{a, flags};
    };
    auto routeDual = [this](MemLabelIdentifier id, BaseAllocator* a) {
        m_AllocatorMap[static_cast<uint32_t>(id)] = LabelInfo{a, kBucketFirstFlag};
    };
    using L = MemLabelIdentifier;
    route(L::kMemThread, defaultAlloc->GetThreadHeap());
    for (L id :
         {L::kMemDynamicGeometry, L::kMemVertexData, L::kMemImmediateGeometry, L::kMemGeometry, L::kMemBatchedGeometry, L::kMemTexture})
        routeDual(id, gfx);
    route(L::kMemGfxThread, gfx->GetThreadHeap());
    for (L id : {L::kMemTextureCache, L::kMemSerialization, L::kMemFile})
        routeDual(id, cache);
    routeDual(L::kMemTypeTree, typeTree);
    for (L id : {L::kMemProfiler, L::kMemMemoryProfiler, L::kMemMemoryProfilerString})
        routeDual(id, profiler);
    route(L::kMemTempAlloc, m_TempAllocator, kTemporaryLabelFlag);
    route(L::kMemTempJobAlloc, tempJob, kTemporaryLabelFlag);
    route(L::kMemTempOverflow, defaultAlloc, kTemporaryLabelFlag);
    for (uint32_t id = 0; id < kMemLabelCount; ++id)
        if ((m_AllocatorMap[id].flags & kBucketFirstFlag) != 0)
            m_BucketAllocator->RouteLabel(id);

    m_IsInitialized = true;
    m_IsActive = true;
}

BaseAllocator* MemoryManager::GetFallbackAllocator() const { return m_FallbackAllocator; }

bool MemoryManager::IsTemporaryLabel(MemLabelId label) const
{
    return label.identifier < kMemLabelCount && (m_AllocatorMap[label.identifier].flags & kTemporaryLabelFlag) != 0;
}

__attribute__((noinline)) BaseAllocator* MemoryManager::GetCustomAllocator(MemLabelId label)
{
    uint32_t slot = label.identifier - kMemLabelCount;
    if (slot < static_cast<uint32_t>(kMaxCustomAllocators))
    {
        Mutex::AutoLock lock(m_CustomAllocatorMutex);
        uintptr_t value = m_CustomAllocators[slot];
        if (value > static_cast<uintptr_t>(kMaxCustomAllocators))
            return reinterpret_cast<BaseAllocator*>(value);
    }
    // A free slot holds the free-list index, not an allocator.
    char message[128];
    snprintf(message, sizeof(message), "Memory label %u names no registered custom allocator; the default allocator serves it",
             label.identifier);
    DebugStringToFileOnce(message, kError, 0);
    return m_AllocatorMap[static_cast<uint32_t>(MemLabelIdentifier::kMemDefault)].allocator;
}

MemLabelId MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    Mutex::AutoLock lock(m_CustomAllocatorMutex);
    int slot = m_NextFreeCustomAllocatorIndex;
    if (slot >= kMaxCustomAllocators)
        return kMemDefault;
    m_NextFreeCustomAllocatorIndex = static_cast<int>(m_CustomAllocators[slot]);
    m_CustomAllocators[slot] = reinterpret_cast<uintptr_t>(allocator);
    return MemLabelId::FromValue(kMemLabelCount + slot);
}

void MemoryManager::RemoveCustomAllocator(MemLabelId label)
{
    if (label.identifier < kMemLabelCount)
        return;
    uint32_t slot = label.identifier - kMemLabelCount;
    Mutex::AutoLock lock(m_CustomAllocatorMutex);
    if (slot >= static_cast<uint32_t>(kMaxCustomAllocators) || m_CustomAllocators[slot] <= static_cast<uintptr_t>(kMaxCustomAllocators))
        return;
    m_CustomAllocators[slot] = static_cast<uintptr_t>(m_NextFreeCustomAllocatorIndex);
    m_NextFreeCustomAllocatorIndex = static_cast<int>(slot);
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file, int line)
{
    // Ordinary labels of the running manager: one table look-up.
    uint32_t id = label.identifier;
    if (__builtin_expect(m_IsActive && id < kMemLabelCount && id != static_cast<uint32_t>(MemLabelIdentifier::kMemTempAlloc), 1))
    {
        size_t alignedTo = RoundAllocationAlignment(alignment);
        const LabelInfo& info = m_AllocatorMap[id];
        // What the dual allocators do first, without their call.
        if ((info.flags & kBucketFirstFlag) != 0 && size <= m_BucketAllocator->GetMaxBucketSize() && alignedTo <= 16)
            if (void* p = m_BucketAllocator->Allocate(size ? size : 1, static_cast<int>(alignedTo)))
                return p;
        if (void* p = info.allocator->Allocate(size ? size : 1, static_cast<int>(alignedTo)))
            return p;
        return AllocationFailed(size ? size : 1, alignedTo, label, allocateOptions, file, line);
    }
    if (m_IsActive && id == static_cast<uint32_t>(MemLabelIdentifier::kMemTempAlloc))
    {
        // The calling thread's stack; without one the slow path moves the
        // request to kMemDefault.
        if (void* p = m_TempAllocator->Allocate(size ? size : 1, static_cast<int>(RoundAllocationAlignment(alignment))))
            return p;
        return Allocate(size, alignment, kMemDefault, allocateOptions, file, line);
    }
    return AllocateSlow(size, alignment, label, allocateOptions, file, line);
}

__attribute__((noinline)) void* MemoryManager::AllocationFailed(size_t size, size_t alignment, MemLabelId label, int allocateOptions,
                                                                const char* file, int line)
{
    if ((allocateOptions & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        OutOfMemoryError(size, alignment, label, line, file);
    return nullptr;
}

__attribute__((noinline)) void* MemoryManager::AllocateSlow(size_t size, size_t alignment, MemLabelId label, int allocateOptions,
                                                            const char* file, int line)
{
    if (size == 0)
        size = 1;
    alignment = RoundAllocationAlignment(alignment);
    if (!m_IsActive)
        return m_FallbackAllocator->Allocate(size, static_cast<int>(alignment));

    void* p;
    if (IsValue(label, MemLabelIdentifier::kMemTempAlloc))
    {
        p = m_TempAllocator->Allocate(size, static_cast<int>(alignment));
        if (p == nullptr)
            return Allocate(size, alignment, kMemDefault, allocateOptions, file, line);
    }
    else
    {
        p = GetAllocator(label)->Allocate(size, static_cast<int>(alignment));
    }
    if (p == nullptr && (allocateOptions & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        OutOfMemoryError(size, alignment, label, line, file);
    return p;
}

void MemoryManager::Deallocate(void* p, MemLabelId label)
{
    if (p == nullptr)
        return;
    // A small block is the small-block allocator's whatever the label.
    if (small_block::InRange(p))
    {
        m_BucketAllocator->Deallocate(p);
        return;
    }
    uint32_t id = label.identifier;
    if (__builtin_expect(m_IsActive && id < kMemLabelCount && (m_AllocatorMap[id].flags & kTemporaryLabelFlag) == 0, 1))
    {
        if (!m_AllocatorMap[id].allocator->TryDeallocate(p))
            DeallocateWithOwner(p);
        return;
    }
    if (m_IsActive && id == static_cast<uint32_t>(MemLabelIdentifier::kMemTempAlloc) && m_TempAllocator->TryDeallocate(p))
        return;
    DeallocateSlow(p, label);
}

__attribute__((noinline)) void MemoryManager::DeallocateSlow(void* p, MemLabelId label)
{
    if (!m_IsActive)
    {
        if (BaseAllocator* owner = GetAllocatorContainingPtr(p))
            owner->Deallocate(p);
        return;
    }
    if (IsTemporaryLabel(label))
    {
        if (IsValue(label, MemLabelIdentifier::kMemTempAlloc))
        {
            if (!m_TempAllocator->TryDeallocate(p))
                Deallocate(p, kMemDefault);
            return;
        }
        // The job and overflow allocators cannot tell a foreign block by its
        // header, so blocks freed under their labels are checked by address.
        BaseAllocator* a = m_AllocatorMap[label.identifier].allocator;
        if (a->Contains(p))
            a->Deallocate(p);
        else
            DeallocateWithOwner(p);
        return;
    }
    if (!GetAllocator(label)->TryDeallocate(p))
        DeallocateWithOwner(p);
}

void MemoryManager::DeallocateWithOwner(void* p)
{
    if (p == nullptr)
        return;
    if (BaseAllocator* owner = GetAllocatorContainingPtr(p))
        owner->Deallocate(p);
    else if (m_IsActive)
        free(p);
}

BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* p)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* a = m_Allocators[i];
        if (a && a->IsAssigned() && a->Contains(p))
            return a;
    }
    if (m_FallbackAllocator->Contains(p))
        return m_FallbackAllocator;
    {
        Mutex::AutoLock lock(m_CustomAllocatorMutex);
        for (uintptr_t value : m_CustomAllocators)
        {
            if (value > static_cast<uintptr_t>(kMaxCustomAllocators))
            {
                BaseAllocator* a = reinterpret_cast<BaseAllocator*>(value);
                if (a->Contains(p))
                    return a;
            }
        }
    }
    if (m_TempAllocator && m_TempAllocator->Contains(p))
        return m_TempAllocator;
    return nullptr;
}

void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file, int line)
{
    if (p == nullptr)
        return Allocate(size, alignment, label, allocateOptions, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    alignment = RoundAllocationAlignment(alignment);
    if (!m_IsActive)
        return m_FallbackAllocator->Reallocate(p, size, static_cast<int>(alignment));

    if (IsTemporaryLabel(label))
    {
        BaseAllocator* a = IsValue(label, MemLabelIdentifier::kMemTempAlloc) ? m_TempAllocator : m_AllocatorMap[label.identifier].allocator;
        void* q = a->Contains(p) ? a->Reallocate(p, size, static_cast<int>(alignment)) : nullptr;
        if (q == nullptr)
            return Reallocate(p, size, alignment, kMemDefault, allocateOptions, file, line);
        return q;
    }

    BaseAllocator* a = GetAllocator(label);
    if (a->Contains(p))
    {
        void* q = a->Reallocate(p, size, static_cast<int>(alignment));
        if (q == nullptr && (allocateOptions & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            OutOfMemoryError(size, alignment, label, line, file);
        return q;
    }

    void* q = Allocate(size, alignment, label, allocateOptions, file, line);
    if (q == nullptr)
        return nullptr;
    BaseAllocator* owner = GetAllocatorContainingPtr(p);
    size_t old = owner ? owner->GetPtrSize(p) : 0;
    CopyBlockForMove(q, p, old < size ? old : size);
    DeallocateWithOwner(p);
    return q;
}

void MemoryManager::ThreadInitialize(size_t stackSize)
{
    size_t size = kDefaultThreadStackSize;
    if (Thread::CurrentThreadIsMainThread() && !m_IsInitialized)
    {
        InitializeDefaultAllocators();
        size = kMainThreadStackSize;
    }
    if (stackSize != 0)
        size = stackSize;
    if (m_TempAllocator == nullptr || m_TempAllocator->IsAssigned())
        return;
    void* mem = Allocate(sizeof(StackAllocator), 16, kMemManager, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    StackAllocator* stack = mem ? new (mem) StackAllocator(size, "ALLOC_TEMP_THREAD") : nullptr;
    m_TempAllocator->ThreadInitialize(stack);
}

void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i])
            m_Allocators[i]->ThreadCleanup();

    if (!Thread::CurrentThreadIsMainThread())
    {
        if (m_BucketAllocator)
            m_BucketAllocator->ThreadCleanup();
        if (m_TempAllocator)
            m_TempAllocator->ThreadCleanup();
        return;
    }

    if (m_TempAllocator)
    {
        m_TempAllocator->ThreadCleanup();
        ArenaDelete(m_TempAllocator);
        m_TempAllocator = nullptr;
    }
    m_IsActive = false;
    if (m_BucketAllocator)
        m_BucketAllocator->ClearRoutes();
    for (int i = m_NumAllocators - 1; i >= 0; --i)
    {
        // Unlisted before destruction, so frees made by the destructors
        // never reach a half-destroyed allocator.
        BaseAllocator* a = m_Allocators[i];
        BaseAllocator* mainHeap = m_MainAllocators[i];
        BaseAllocator* threadHeap = m_ThreadAllocators[i];
        m_Allocators[i] = m_MainAllocators[i] = m_ThreadAllocators[i] = nullptr;
        ArenaDelete(a);
        ArenaDelete(mainHeap);
        ArenaDelete(threadHeap);
    }
    m_NumAllocators = 0;
    ArenaDelete(m_BucketAllocator);
    m_BucketAllocator = nullptr;
    PointLabelsAtFallback();
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    if (m_TempAllocator)
        m_TempAllocator->FrameMaintenance(cleanup);
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i])
            m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::ThreadTempAllocFrameMaintenance()
{
    if (m_TempAllocator)
        m_TempAllocator->FrameMaintenance(false);
}

void MemoryManager::SetTempAllocatorSize(size_t bytes)
{
    if (m_TempAllocator)
        if (StackAllocator* s = m_TempAllocator->GetCurrentAllocator())
            s->Resize(bytes);
}

size_t MemoryManager::GetTotalAllocatedMemory()
{
    size_t total = 0;
    if (m_TempAllocator)
        total += m_TempAllocator->GetAllocatedMemorySize();
    if (m_BucketAllocator)
        total += m_BucketAllocator->GetAllocatedMemorySize();
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i])
            total += m_Allocators[i]->GetAllocatedMemorySize();
    Mutex::AutoLock lock(m_CustomAllocatorMutex);
    for (uintptr_t value : m_CustomAllocators)
        if (value > static_cast<uintptr_t>(kMaxCustomAllocators))
            total += reinterpret_cast<BaseAllocator*>(value)->GetAllocatedMemorySize();
    return total;
}

size_t MemoryManager::GetTotalReservedMemory()
{
    size_t total = 0;
    if (m_TempAllocator)
        total += m_TempAllocator->GetReservedMemorySize();
    if (m_BucketAllocator)
        total += m_BucketAllocator->GetReservedMemorySize();
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i])
            total += m_Allocators[i]->GetReservedMemorySize();
    Mutex::AutoLock lock(m_CustomAllocatorMutex);
    for (uintptr_t value : m_CustomAllocators)
        if (value > static_cast<uintptr_t>(kMaxCustomAllocators))
            total += reinterpret_cast<BaseAllocator*>(value)->GetReservedMemorySize();
    return total;
}

void AppendMemoryOverview(TempString& text)
{
    MemoryManager& mm = GetMemoryManager();
    text += "Memory overview\n\n";
    for (int i = 0; i < mm.GetAllocatorCount(); ++i)
    {
        BaseAllocator* a = mm.GetRegisteredAllocator(i);
        if (a == nullptr)
            continue;
        text += FormatTempString("[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", a->GetName(), a->GetAllocatedMemorySize(),
                                 a->GetPeakAllocatedMemorySize(), a->GetReservedMemorySize());
    }
}

void OutOfMemoryError(size_t size, size_t alignment, MemLabelId label, int line, const char* file)
{
    TempString text;
    text.reserve(30 * 1024);
    text += FormatTempString("Could not allocate memory: System out of memory!\n");
    text += FormatTempString("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size, static_cast<int>(alignment),
                             GetMemLabelName(label));
    text += FormatTempString("Allocation happend at: Line:%d in %s\n", line, file ? file : "");
    AppendMemoryOverview(text);
    printf_console("%s", text.c_str());
    DebugStringToFile(text.c_str(), 0, "", 0, 0x8011);
}

TempString FormatTempString(const char* format, ...)
{
    char buffer[10240];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return TempString(buffer);
}
