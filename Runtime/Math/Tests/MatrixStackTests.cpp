/*
 * Checks the matrix stack's depth limits, the order in which pushed matrices return, and the
 * errors logged at both ends. The fixture installs a log hook before each test that records
 * messages in g_Logged, and removes it afterwards. Tests then read that list along with the
 * stack's state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/MatrixStack.h"

namespace
{
// Reads the current set of hooks, changes one entry and writes the set back, so the other hooks
// stay installed.
void UseStackTraceHook(StackTraceHook hook)
{
    CoreHooks hooks = GetCoreHooks();
    hooks.stackTrace = hook;
    SetCoreHooks(hooks);
}

struct Logged
{
    std::string message, file;
    int line, mode;
};
std::vector<Logged> g_Logged;

// Copies the text into std::string, because the tests look at it after the logging call has
// returned.
void RecordLog(const VelkaStr& message, VelkaStr&, VelkaStr&, int, VelkaStr& file, int& line, int mode, int)
{
    g_Logged.push_back({std::string(message), std::string(file), line, mode});
}

// Gives sixteen distinct elements. Bases 16 apart, as used in the full stack test, share no
// values.
Matrix4x4f Numbered(float base)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = base + float(i);
    return m;
}

bool Same(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.m_Data, b.m_Data, 64) == 0; }

class MathMatrixStack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Logged.clear();
        UseStackTraceHook(RecordLog);
    }
    // Without this, later tests in the same program would go on logging into g_Logged.
    void TearDown() override { UseStackTraceHook(nullptr); }
};
}

TEST_F(MathMatrixStack, PopOfAnEmptyStackLogsAndKeepsTheIdentity)
{
    MatrixStack stack;
    stack.GetMatrix() = Numbered(5); // Reset must overwrite this
    stack.Reset();
    EXPECT_TRUE(Same(stack.GetMatrix(), Matrix4x4f::identity));
    // The base matrix counts, so an empty stack has depth 1.
    EXPECT_EQ(stack.GetDepth(), 1);
    stack.Pop();
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_TRUE(Same(stack.GetMatrix(), Matrix4x4f::identity));
    // Stops the test when nothing was logged, as g_Logged[0] would then be out of bounds.
    ASSERT_EQ(g_Logged.size(), 1u);
    EXPECT_EQ(g_Logged[0].message, "Matrix stack empty");
    EXPECT_EQ(g_Logged[0].file, "");
    EXPECT_EQ(g_Logged[0].line, 42);
    EXPECT_EQ(g_Logged[0].mode, kError);
}

TEST_F(MathMatrixStack, PopReturnsThePushedMatrices)
{
    MatrixStack stack;
    const Matrix4x4f a = Numbered(100), b = Numbered(200);
    // Push saves a matrix and Pop makes it current again. The base is overwritten by this: after
    // the last pop the current matrix is a, not the identity.
    stack.Push(a);
    stack.Pop();
    EXPECT_TRUE(Same(stack.GetMatrix(), a));
    // Unbalanced pops keep returning the last stored value, and log each time.
    stack.Pop();
    stack.Pop();
    EXPECT_TRUE(Same(stack.GetMatrix(), a));
    EXPECT_EQ(g_Logged.size(), 2u);

    g_Logged.clear();
    stack.Reset();
    stack.Push(a);
    stack.Push(b);
    EXPECT_EQ(stack.GetDepth(), 3);
    stack.Pop();
    EXPECT_TRUE(Same(stack.GetMatrix(), b));
    stack.Pop();
    EXPECT_TRUE(Same(stack.GetMatrix(), a));
    EXPECT_TRUE(g_Logged.empty());
}

TEST_F(MathMatrixStack, SixteenthPushIsRefused)
{
    MatrixStack stack;
    // Depth starts at 1, so 15 pushes reach 16.
    for (int i = 0; i < 15; ++i)
        stack.Push(Numbered(float(i * 16)));
    EXPECT_EQ(stack.GetDepth(), 16);
    EXPECT_TRUE(g_Logged.empty());

    // A copy is needed, as GetMatrix refers to storage inside the stack.
    const Matrix4x4f top = stack.GetMatrix();
    stack.Push(Numbered(-1000));
    EXPECT_EQ(stack.GetDepth(), 16);
    EXPECT_TRUE(Same(stack.GetMatrix(), top));
    ASSERT_EQ(g_Logged.size(), 1u);
    EXPECT_EQ(g_Logged[0].message, "Matrix stack full depth reached");
    EXPECT_EQ(g_Logged[0].file, "");
    EXPECT_EQ(g_Logged[0].line, 31);
    EXPECT_EQ(g_Logged[0].mode, kError);

    // The refused matrix was not stored: popping back down yields the pushes in reverse.
    for (int i = 14; i >= 0; --i)
    {
        stack.Pop();
        EXPECT_TRUE(Same(stack.GetMatrix(), Numbered(float(i * 16)))) << i;
    }
    EXPECT_EQ(stack.GetDepth(), 1);
}
