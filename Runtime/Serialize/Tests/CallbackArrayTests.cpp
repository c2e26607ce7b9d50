/*
 * Checks the fixed-size callback lists: order of registration and removal, changes during a call,
 * the limit of 32 entries, and the passing of arguments. The callbacks are plain functions without
 * a context pointer, so they leave their traces in s_Calls and s_Args, which the fixture clears
 * before each test. A test registers callbacks, invokes the array and compares the trace with the
 * expected order.
 */
#include "TestSupport/LogCapture.h"
#include <string>

#include "Runtime/Serialize/Misc/CallbackArray.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"

namespace
{
std::string s_Calls;
void P() { s_Calls += "P"; }
void Q() { s_Calls += "Q"; }
void R() { s_Calls += "R"; }

// Lets RegistersR reach the array that is calling it. It must be set before Invoke and points to a
// local of the test, so it is reset before that goes away.
CallbackArray* s_Array = nullptr;
void RegistersR()
{
    s_Calls += "S";
    s_Array->Register(&R);
}

std::vector<int> s_Args;
void Take1(int a) { s_Args.push_back(a); }
void Take2(int a, int b) { s_Args.insert(s_Args.end(), {a, b}); }
void Take3(int a, int b, int c) { s_Args.insert(s_Args.end(), {a, b, c}); }
// Stores the negated value, so a call through the plugin array can be told from one through Take1.
void VELKA_INTERFACE_API PluginTake(int a) { s_Args.push_back(-a); }

// 33 distinct callbacks.
template<int N>
void Numbered()
{
    s_Args.push_back(N);
}
// The fold over the comma operator registers from left to right, so callback N ends up at index N.
template<int... N>
void RegisterNumbered(CallbackArray& array, std::integer_sequence<int, N...>)
{
    (array.Register(&Numbered<N>), ...);
}

class CallbackArrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        s_Args.clear();
    }
};
}

TEST_F(CallbackArrayTest, RegisterUnregisterKeepOrder)
{
    CallbackArray array;
    EXPECT_FALSE(array.AnyRegistered());
    struct Case
    {
        std::vector<void (*)()> add;
        std::vector<void (*)()> remove;
        const char* calls;
        uint32_t count;
    };
    // Unregister removes the first match and closes the gap: P, Q, P without P runs as "QP", not
    // "PQ". Removing R, which was not added, or P a second time changes nothing.
    const Case cases[] = {
        {{&P, &Q, &R}, {&Q}, "PR", 2}, {{&P, &P}, {&P}, "P", 1}, {{&P, &Q, &P}, {&P}, "QP", 2},
        {{&P, &Q}, {&R}, "PQ", 2},     {{&P}, {&P, &P}, "", 0},
    };
    for (const Case& c : cases)
    {
        CallbackArray a;
        for (auto f : c.add)
            a.Register(f);
        for (auto f : c.remove)
            a.Unregister(f);
        s_Calls.clear();
        a.Invoke();
        EXPECT_EQ(s_Calls, c.calls);
        EXPECT_EQ(a.GetNumRegistered(), c.count);
        EXPECT_EQ(a.AnyRegistered(), c.count != 0);
    }
}

TEST_F(CallbackArrayTest, CallbackRegisteredDuringInvokeRunsInTheSamePass)
{
    CallbackArray array;
    s_Array = &array;
    array.Register(&P);
    array.Register(&RegistersR);
    // The new callback is appended while the pass is running, so Invoke has to look at the current
    // count as it goes; with a count taken at the start the result would be "PS".
    array.Invoke();
    EXPECT_EQ(s_Calls, "PSR");
    s_Array = nullptr;
}

TEST_F(CallbackArrayTest, ThirtyThirdRegistrationIsRefusedAndReported)
{
    CallbackArray array;
    RegisterNumbered(array, std::make_integer_sequence<int, 32>());
    LogCapture log;
    EXPECT_FALSE(array.Register(&P));
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."}));
    // A start-up registration also says which array refused it.
    log.Clear();
    EXPECT_FALSE(array.Register(&Q, "playerQuit"));
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Callback registration failed. Increase kMaxCallback.",
                                        "A callback could not be registered in playerQuit: the array is full."}));
    log.Clear();
    EXPECT_EQ(array.GetNumRegistered(), 32u);
    array.Invoke();
    ASSERT_EQ(s_Args.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(s_Args[i], i);
    // P and Q were refused and must not have replaced an entry.
    EXPECT_EQ(s_Calls, "");

    // Room again after a removal.
    array.Unregister(&Numbered<0>);
    // Removing the first entry moves the other 31 down by one, so P takes the last index, 31.
    EXPECT_TRUE(array.Register(&P, "playerQuit"));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_EQ(array.GetCallback(31), &P);
}

TEST_F(CallbackArrayTest, ArgumentsReachEveryCallback)
{
    CallbackArray1<int> one;
    CallbackArray2<int, int> two;
    CallbackArray3<int, int, int> three;
    PluginCallbackArray1<int> plugin;
    // Registering the same function twice is allowed and keeps two entries, which is why 7 appears
    // twice below.
    one.Register(&Take1);
    one.Register(&Take1);
    two.Register(&Take2);
    three.Register(&Take3);
    plugin.Register(&PluginTake);
    one.Invoke(7);
    two.Invoke(1, 2);
    three.Invoke(3, 4, 5);
    plugin.Invoke(9);
    EXPECT_EQ(s_Args, (std::vector<int>{7, 7, 1, 2, 3, 4, 5, -9}));

    // The copy has its own entries: the removal that follows takes one of the two from the
    // original and leaves the copy at 2.
    CallbackArray1<int> copy = one;
    one.Unregister(&Take1);
    EXPECT_EQ(copy.GetNumRegistered(), 2u);
    EXPECT_EQ(one.GetNumRegistered(), 1u);
}
