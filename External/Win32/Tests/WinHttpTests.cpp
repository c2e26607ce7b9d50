// The desktop proxy setting as the one-entry list of the current user's
// configuration.
#include "External/Win32/TextUnits.h"
#include "External/Win32/WinHttp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Sets the two proxy variables for a case, asks for the current user's proxy settings and compares
// the list, then frees the result. Automatic detection, the script address and the bypass list are
// expected to be absent throughout.
TEST(Win32WinHttp, ProxyListFromTheConventionalVariables)
{
    const struct
    {
        const char* lower;
        const char* upper;
        // The list is "http=" followed by the variable's value as written, so a scheme in the
        // value stays.
        const char* list; // null: none
    } kCases[] = {
        { "http://proxy.example:3128", nullptr, "http=http://proxy.example:3128" },
        { nullptr, "upper.example:8080", "http=upper.example:8080" },
        { "lower.example:1", "upper.example:2", "http=lower.example:1" }, // the lower-case one first
        { "", "upper.example:2", "http=upper.example:2" },                // an empty one counts as unset
        { nullptr, nullptr, nullptr },
    };
    for (const auto& c : kCases)
    {
        // A null entry unsets the variable, which keeps the previous case or the caller's own
        // proxy out of the result.
        c.lower != nullptr ? setenv("http_proxy", c.lower, 1) : unsetenv("http_proxy");
        c.upper != nullptr ? setenv("HTTP_PROXY", c.upper, 1) : unsetenv("HTTP_PROXY");
        // Left uninitialised, so the checks depend on the call filling in the fields.
        WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config;
        ASSERT_EQ(WinHttpGetIEProxyConfigForCurrentUser(&config), TRUE);
        EXPECT_EQ(config.fAutoDetect, FALSE);
        EXPECT_EQ(config.lpszAutoConfigUrl, nullptr);
        EXPECT_EQ(config.lpszProxyBypass, nullptr);
        if (c.list == nullptr)
            EXPECT_EQ(config.lpszProxy, nullptr);
        else
        {
            ASSERT_NE(config.lpszProxy, nullptr);
            EXPECT_EQ(win32::ToUTF8(config.lpszProxy), c.list);
        }
        // The caller frees the strings, and the pointer is cleared with them.
        WinHttpFreeIEProxyConfig(&config);
        EXPECT_EQ(config.lpszProxy, nullptr);
    }
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    EXPECT_EQ(WinHttpGetIEProxyConfigForCurrentUser(nullptr), FALSE);
}
} // namespace
