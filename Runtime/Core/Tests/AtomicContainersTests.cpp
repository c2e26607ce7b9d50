#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"

#include <gtest/gtest.h>

TEST(AtomicStack, PopsInReverseOrderAndPushAllKeepsChainOrder)
{
    AtomicStack stack;
    AtomicNode a{}, b{}, c{};
    stack.Push(&a);
    stack.Push(&b);
    stack.Push(&c);
    EXPECT_EQ(stack.Pop(), &c);
    EXPECT_EQ(stack.Pop(), &b);
    EXPECT_EQ(stack.Pop(), &a);
    EXPECT_EQ(stack.Pop(), nullptr);

    a._next = &b;
    b._next = &c;
    stack.PushAll(&a, &c);
    EXPECT_EQ(stack.Pop(), &a);
    EXPECT_EQ(stack.Pop(), &b);
    EXPECT_EQ(stack.Pop(), &c);
}
