#include <gtest/gtest.h>

#include <cstddef>

#include "Runtime/Scene/WalkStack.h"

namespace
{
struct Frame
{
    size_t value;
    unsigned char tag;
};

void Fill(WalkStack<Frame>& stack, size_t count, unsigned char tag)
{
    for (size_t i = 0; i < count; ++i)
        ASSERT_TRUE(stack.Push({i, tag}));
}

bool Holds(WalkStack<Frame>& stack, size_t count, unsigned char tag)
{
    if (stack.Size() != count)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (stack[i].value != i || stack[i].tag != tag)
            return false;
    return true;
}

// A deep walk leaves its block to the thread's next one; a walk nested in a
// deep one (a receiver walking again) must get a block of its own, and
// neither may see the other's frames.
TEST(WalkStack, DeepWalksOneAfterTheOtherAndNested)
{
    // Start with no spare block (an earlier walk on this thread may have
    // left a smaller one).
    if (walk_stack_internal::t_Spare.data != nullptr)
        VELKA_FREE(kMemDefault, walk_stack_internal::t_Spare.data);
    walk_stack_internal::t_Spare = {nullptr, 0};

    const Frame* firstBlock;
    {
        WalkStack<Frame> first;
        Fill(first, 3000, 1);
        EXPECT_TRUE(Holds(first, 3000, 1));
        firstBlock = &first[0];
    }
    WalkStack<Frame> outer;
    Fill(outer, 2000, 2);
    EXPECT_EQ(&outer[0], firstBlock) << "the block the last deep walk left is taken again";
    {
        WalkStack<Frame> nested;
        Fill(nested, 5000, 3);
        EXPECT_NE(&nested[0], &outer[0]);
        EXPECT_TRUE(Holds(nested, 5000, 3));
        EXPECT_TRUE(Holds(outer, 2000, 2));
    }
    // Deeper than the block it took: it grows, keeping its frames.
    for (size_t i = 2000; i < 70000; ++i)
        ASSERT_TRUE(outer.Push({i, 2}));
    EXPECT_TRUE(Holds(outer, 70000, 2));
    while (!outer.Empty())
        outer.Pop();
    EXPECT_TRUE(outer.Push({7, 4}));
    EXPECT_EQ(outer.Top().value, 7u);
}
} // namespace
