#pragma once
// Stack of int32 values for tree traversals: 256 inline slots, then heap
// storage from b2Alloc that doubles. Pop on an empty stack is the caller's
// error; traversals test GetCount first.
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include <cstdint>
#include <cstring>

class b2GrowableStack
{
public:
    b2GrowableStack() : m_stack(m_array), m_count(0), m_capacity(kInline) {}
    ~b2GrowableStack()
    {
        if (m_stack != m_array)
            b2Free(m_stack);
    }
    b2GrowableStack(const b2GrowableStack&) = delete;
    b2GrowableStack& operator=(const b2GrowableStack&) = delete;

    void Push(int32_t element)
    {
        if (m_count == m_capacity)
        {
            int32_t* old = m_stack;
            m_capacity *= 2;
            m_stack = static_cast<int32_t*>(b2Alloc(m_capacity * static_cast<int32_t>(sizeof(int32_t))));
            std::memcpy(m_stack, old, static_cast<size_t>(m_count) * sizeof(int32_t));
            if (old != m_array)
                b2Free(old);
        }
        m_stack[m_count++] = element;
    }

    int32_t Pop() { return m_stack[--m_count]; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }

private:
    static constexpr int32_t kInline = 256;
    int32_t m_array[kInline];
    int32_t* m_stack;
    int32_t m_count;
    int32_t m_capacity;
};
