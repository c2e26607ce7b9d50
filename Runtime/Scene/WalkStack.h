#pragma once
// The explicit stack that the walks over stored hierarchies (transform
// trees, activation, destruction, cloning, queries) use in place of
// recursion, so that a chain of any depth a file holds is walked on a
// bounded thread stack. The first frames live inside the object, so a walk
// over a usual hierarchy allocates nothing; a deeper one grows a temporary
// block a few times, never a block per node.
// Threading: one walk per stack, on the thread that made it.
// Ownership: frames are plain values. A reference to a frame is invalid
// after the next Push (the block may move), so a walk copies out of the top
// frame what it needs before it calls out.
// Errors: when a larger block cannot be had the frame is not pushed, and the
// walk leaves that subtree unvisited.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Allocator/MemoryMacros.h"

template<class Frame, size_t kInlineFrames = 32>
class WalkStack
{
    static_assert(std::is_trivially_copyable_v<Frame> && std::is_trivially_default_constructible_v<Frame>,
                  "walk frames are plain values");

public:
    WalkStack() = default;
    WalkStack(const WalkStack&) = delete;
    WalkStack& operator=(const WalkStack&) = delete;
    ~WalkStack()
    {
        if (m_Data != m_Inline)
            VELKA_FREE(kMemTempAlloc, m_Data);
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
    // thousand frames at once, then grows four times over, so a chain of a
    // thousand costs one block and one of 100,000 four.
    __attribute__((noinline)) bool Grow()
    {
        const size_t capacity = m_Data == m_Inline ? (kInlineFrames < 1024 ? 1024 : 4 * kInlineFrames) : 4 * m_Capacity;
        Frame* data = static_cast<Frame*>(VELKA_MALLOC_NULL(kMemTempAlloc, capacity * sizeof(Frame)));
        if (data == nullptr)
            return false;
        memcpy(static_cast<void*>(data), m_Data, m_Size * sizeof(Frame));
        if (m_Data != m_Inline)
            VELKA_FREE(kMemTempAlloc, m_Data);
        m_Data = data;
        m_Capacity = capacity;
        return true;
    }

    Frame m_Inline[kInlineFrames];
    Frame* m_Data = m_Inline;
    size_t m_Size = 0;
    size_t m_Capacity = kInlineFrames;
};
