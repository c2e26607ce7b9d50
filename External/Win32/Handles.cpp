// Win32 layer: the closers behind CloseHandle (see Handles.h).
#include "External/Win32/Handles.h"

#include <atomic>

namespace win32
{
namespace
{
constexpr int kMaxClosers = 8;
// Written once per layer, read by any thread: no lock needed on the read path.
std::atomic<Win32HandleCloser> g_Closers[kMaxClosers];
} // namespace
} // namespace win32

void Win32RegisterHandleCloser(Win32HandleCloser closer) noexcept
{
    for (auto& slot : win32::g_Closers)
    {
        Win32HandleCloser expected = nullptr;
        if (slot.compare_exchange_strong(expected, closer) || expected == closer)
            return;
    }
}

BOOL CloseHandle(HANDLE handle) noexcept
{
    if (handle != nullptr)
    {
        for (auto& slot : win32::g_Closers)
        {
            Win32HandleCloser closer = slot.load();
            if (closer == nullptr)
                break;
            if (closer(handle))
                return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
