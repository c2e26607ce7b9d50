// CloseHandle over the closers that layers register: each handle goes to
// the layer that owns it, and a handle nobody owns is invalid.
#include <gtest/gtest.h>

#include <vector>

#include "External/Win32/Handles.h"

namespace
{
int g_First = 0;
int g_Second = 0;
std::vector<int> g_Asked;

bool FirstCloser(HANDLE handle)
{
    g_Asked.push_back(1);
    return handle == &g_First;
}
bool SecondCloser(HANDLE handle)
{
    g_Asked.push_back(2);
    return handle == &g_Second;
}

TEST(Win32Handles, EachHandleGoesToTheLayerThatOwnsIt)
{
    Win32RegisterHandleCloser(FirstCloser);
    Win32RegisterHandleCloser(SecondCloser);
    Win32RegisterHandleCloser(FirstCloser); // again: still asked once

    g_Asked.clear();
    EXPECT_TRUE(CloseHandle(&g_Second));
    EXPECT_EQ(g_Asked, (std::vector<int>{ 1, 2 }));

    g_Asked.clear();
    EXPECT_TRUE(CloseHandle(&g_First));
    EXPECT_EQ(g_Asked, (std::vector<int>{ 1 }));

    int other = 0;
    g_Asked.clear();
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(&other));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(g_Asked, (std::vector<int>{ 1, 2 }));

    g_Asked.clear();
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_TRUE(g_Asked.empty());
}
} // namespace
