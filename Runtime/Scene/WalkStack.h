#pragma once
// The explicit stack that the walks over stored hierarchies (transform
// trees, activation, destruction, cloning, queries) use in place of
// recursion, so that a chain of any depth a file holds is walked on a
// bounded thread stack. The first frames live inside the object, so a walk
// over a usual hierarchy allocates nothing; a deeper one grows one
// temporary block by doubling, never a block per node.
// Threading: one walk per stack, on the thread that made it.
// Ownership: frames are plain values. A reference to a frame is invalid
// after the next Push (the block may move), so a walk copies out of the top
// frame what it needs before it calls out.
// Errors: a block that cannot grow is reported by the memory manager; the
// walk then leaves the rest of that subtree unvisited.
#include <cstddef>
#include <type_traits>

#include "Runtime/Core/Containers/dynamic_array.h"

template<class Frame, size_t kInlineFrames = 32>
class WalkStack
{
    static_assert(std::is_trivially_copyable_v<Frame> && std::is_trivially_default_constructible_v<Frame>,
                  "walk frames are plain values");

public:
    WalkStack() : m_Frames(kMemTempAlloc)
    {
        m_Frames.assign_external(m_Inline, kInlineFrames);
        m_Frames.resize_uninitialized(0);
    }
    WalkStack(const WalkStack&) = delete;
    WalkStack& operator=(const WalkStack&) = delete;

    bool Empty() const { return m_Frames.empty(); }
    size_t Size() const { return m_Frames.size(); }
    Frame& Top() { return m_Frames.back(); }
    Frame& operator[](size_t index) { return m_Frames[index]; }
    void Push(const Frame& frame) { m_Frames.push_back(frame); }
    void Pop() { m_Frames.pop_back(); }

private:
    Frame m_Inline[kInlineFrames];
    dynamic_array<Frame> m_Frames;
};
