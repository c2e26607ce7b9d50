#include "External/Win32/WinHttp.h"

#include "External/Win32/TextUnits.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
LPWSTR CopyWide(const std::u16string& text)
{
    auto* copy = static_cast<WCHAR*>(malloc((text.size() + 1) * sizeof(WCHAR)));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return copy;
}
} // namespace

BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) noexcept
{
    if (config == nullptr)
        return FALSE;
    *config = {};
    for (const char* name : { "http_proxy", "HTTP_PROXY" })
    {
        const char* value = getenv(name);
        if (value != nullptr && *value != '\0')
        {
            config->lpszProxy = CopyWide(win32::ToUTF16(std::string("http=") + value));
            break;
        }
    }
    return TRUE;
}

void WinHttpFreeIEProxyConfig(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) noexcept
{
    if (config == nullptr)
        return;
    free(config->lpszAutoConfigUrl);
    free(config->lpszProxy);
    free(config->lpszProxyBypass);
    config->lpszAutoConfigUrl = config->lpszProxy = config->lpszProxyBypass = nullptr;
}
