#pragma once
// Win32 layer: the current user's proxy setting for web requests.
// Real: the proxy comes from the desktop's conventional variable,
// "http_proxy", else "HTTP_PROXY", and is answered as the one-entry list
// "http=<value>" in UTF-16.
// Fake: no automatic detection (fAutoDetect is always FALSE) and no
// configuration script or bypass list (always null). The strings are freed
// with WinHttpFreeIEProxyConfig, this layer's own, in place of GlobalFree.
//
// Threading: any thread; reads the environment with getenv, so not while
// another thread changes it. Errors: FALSE for a null config.
#include "External/Win32/WinTypes.h"

struct WINHTTP_CURRENT_USER_IE_PROXY_CONFIG
{
    BOOL fAutoDetect;
    LPWSTR lpszAutoConfigUrl;
    LPWSTR lpszProxy;
    LPWSTR lpszProxyBypass;
};

BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) noexcept;
// Frees the strings of a config filled above and sets them to null.
void WinHttpFreeIEProxyConfig(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) noexcept;
