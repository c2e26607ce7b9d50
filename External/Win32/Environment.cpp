/*
 * Expands the text in one pass from left to right, appending values as they are, so a "%" inside a
 * value never starts another reference.
 */
#include "External/Win32/Environment.h"

#include <cstdlib>
#include <cstring>
#include <string>

DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size) noexcept
{
    if (source == nullptr)
        return 0;
    try
    {
        std::string out;
        for (const char* at = source; *at != 0;)
        {
            const char* close = *at == '%' ? strchr(at + 1, '%') : nullptr;
            if (close == nullptr)
            {
                out += *at++;
                continue;
            }
            const std::string name(at + 1, close);
            const char* value = name.empty() ? nullptr : getenv(name.c_str());
            if (value == nullptr)
            {
                // Kept as written; the closing "%" may open the next reference.
                out.append(at, close);
                // With A unset and B set to "x", "%A%B%" keeps "%A", then reads "%B%" and gives
                // "%Ax".
                at = close;
                continue;
            }
            out += value;
            at = close + 1;
        }
        const DWORD needed = static_cast<DWORD>(out.size() + 1);
        if (destination != nullptr && needed <= size)
            memcpy(destination, out.c_str(), needed);
        return needed;
    }
    catch (...)
    {
        // Running out of memory must not escape a noexcept function.
        return 0;
    }
}
