#pragma once
// The explicit stack that the walks over stored hierarchies (transform
// trees, activation, destruction, cloning, queries) use in place of
// recursion, so that a chain of any depth a file holds is walked on a
// bounded thread stack. The first frames live inside the object, so a walk
// over a usual hierarchy allocates nothing; a deeper one takes the block the
// thread's last deep walk left (or grows one a few times), never a block per
// node.
// Threading: one walk per stack, on the thread that made it; each thread
// keeps one spare block of its own, freed when the thread ends.
// Ownership: frames are plain values. A reference to a frame is invalid
// after the next Push (the block may move), so a walk copies out of the top
// frame what it needs before it calls out.
// Errors: when a larger block cannot be had the frame is not pushed, and the
// walk leaves that subtree unvisited.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace walk_stack_internal
{
// The block a deep walk ended with, kept for the thread's next deep walk: a
// deep hierarchy walked every frame then allocates nothing. Blocks past
// kMaxSpareBytes (walks of very deep chains) are not kept.
struct SpareBlock
{
    void* data;
    size_t bytes;
};
inline constinit thread_local SpareBlock t_Spare{nullptr, 0};
constexpr size_t kMaxSpareBytes = 64 * 1024;

// Frees the spare block when the thread ends. Made when the first block is
// given back, after the allocator's own per-thread state (the block was
// allocated first), so it is destroyed before that state.
struct SpareRelease
{
    ~SpareRelease()
    {
        if (t_Spare.data != nullptr)
            VELKA_FREE(kMemDefault, t_Spare.data);
        t_Spare = {nullptr, 0};
    }
};
inline thread_local SpareRelease t_SpareRelease;

// The spare block when it holds at least minBytes, else null.
inline void* TakeSpare(size_t minBytes, size_t& bytes)
{
    void* data = t_Spare.data;
    if (data == nullptr || t_Spare.bytes < minBytes)
        return nullptr;
    bytes = t_Spare.bytes;
    t_Spare = {nullptr, 0};
    return data;
}

// Keeps the block as the spare when there is none (a nested walk may have
// given one back already) and it is not too large; frees it otherwise.
[[gnu::noinline]] inline void GiveBack(void* data, size_t bytes)
{
    if (t_Spare.data == nullptr && bytes <= kMaxSpareBytes)
    {
        (void)&t_SpareRelease;
        t_Spare = {data, bytes};
        return;
    }
    VELKA_FREE(kMemDefault, data);
}
} // namespace walk_stack_internal

template<class Frame, size_t kInlineFrames = 32>
class WalkStack
{
    static_assert(std::is_trivially_copyable_v<Frame> && std::is_trivially_default_constructible_v<Frame>, "walk frames are plain values");

public:
    WalkStack() = default;
    WalkStack(const WalkStack&) = delete;
    WalkStack& operator=(const WalkStack&) = delete;
    ~WalkStack()
    {
        if (m_Data != m_Inline)
            walk_stack_internal::GiveBack(m_Data, m_Capacity * sizeof(Frame));
    }

    bool Empty() const { return m_Size == 0; }
    size_t Size() const { return m_Size; }
    Frame& Top() { return m_Data[m_Size - 1]; }
    Frame& operator[](size_t index) { return m_Data[index]; }
    // False when a larger block could not be had (nothing pushed).
    bool Push(const Frame& frame)
    {
        if (m_Size == m_Capacity && !Grow()) [[unlikely]]
            return false;
        m_Data[m_Size++] = frame;
        return true;
    }
    void Pop() { --m_Size; }

private:
    // A walk past the inline frames is a deep one: it goes to a block of a
    // thousand frames at once (the thread's spare one where it is large
    // enough), then grows four times over, so a chain of a thousand costs one
    // block and one of 100,000 four.
    __attribute__((noinline)) bool Grow()
    {
        size_t capacity = m_Data == m_Inline ? (kInlineFrames < 1024 ? 1024 : 4 * kInlineFrames) : 4 * m_Capacity;
        size_t bytes = capacity * sizeof(Frame);
        void* block = m_Data == m_Inline ? walk_stack_internal::TakeSpare(bytes, bytes) : nullptr;
        if (block == nullptr)
            block = VELKA_MALLOC_NULL(kMemDefault, bytes);
        if (block == nullptr)
            return false;
        Frame* data = static_cast<Frame*>(block);
        memcpy(static_cast<void*>(data), m_Data, m_Size * sizeof(Frame));
        if (m_Data != m_Inline)
            VELKA_FREE(kMemDefault, m_Data);
        m_Data = data;
        m_Capacity = bytes / sizeof(Frame);
        return true;
    }

    Frame m_Inline[kInlineFrames];
    Frame* m_Data = m_Inline;
    size_t m_Size = 0;
    size_t m_Capacity = kInlineFrames;
};
