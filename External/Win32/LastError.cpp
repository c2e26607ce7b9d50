// Win32 layer: the per-thread last error and the system error texts (see WinTypes.h).
#include "External/Win32/WinTypes.h"

#include <cstring>

namespace
{
thread_local DWORD t_LastError = ERROR_SUCCESS;
}

DWORD GetLastError() noexcept { return t_LastError; }

void SetLastError(DWORD error) noexcept { t_LastError = error; }

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) noexcept
{
    if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM || buffer == nullptr || size == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only codes the C library names have a text of their own; the rest
    // would read "Unknown error N", which is no system text.
    int code = static_cast<int>(messageId);
    if (messageId > 0x7FFFFFFF || strerrorname_np(code) == nullptr)
    {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        buffer[0] = 0;
        return 0;
    }
    char scratch[256];
    const char* text = strerror_r(code, scratch, sizeof(scratch));
    size_t length = strnlen(text, size - 1);
    memcpy(buffer, text, length);
    buffer[length] = 0;
    return static_cast<DWORD>(length);
}
