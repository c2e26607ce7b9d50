#pragma once
// Win32 layer: global memory blocks and the clipboard.
// Real: movable and fixed global blocks (size, lock count, zero-fill), one
// clipboard per process holding one block per format, opened by one thread at
// a time, ownership of a block passing to the clipboard on SetClipboardData.
// Fake: the clipboard is in-process only (no other program sees it, and it
// is empty when the process starts); no format is synthesised from another
// (CF_UNICODETEXT gives no CF_TEXT); delayed rendering (a null block) is
// refused; the owner window is recorded, never sent a message.
//
// Threading: any thread; the clipboard belongs to the thread that opened it
// until CloseClipboard. Errors: FALSE or null with the last error set.
#include <cstddef>

#include "External/Win32/WinTypes.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_UNICODETEXT 13

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) noexcept;
// Null (and the block kept) on success, the block on failure, as on Windows.
HGLOBAL GlobalFree(HGLOBAL block) noexcept;
LPVOID GlobalLock(HGLOBAL block) noexcept;
// FALSE once the lock count reaches 0 (the last error is then ERROR_SUCCESS).
BOOL GlobalUnlock(HGLOBAL block) noexcept;
size_t GlobalSize(HGLOBAL block) noexcept;

BOOL OpenClipboard(HWND owner) noexcept;
BOOL CloseClipboard() noexcept;
BOOL EmptyClipboard() noexcept;
// The clipboard takes the block (freed when replaced or emptied) and answers it.
HANDLE SetClipboardData(UINT format, HANDLE data) noexcept;
// The clipboard's own block: the caller locks it, never frees it.
HANDLE GetClipboardData(UINT format) noexcept;
BOOL IsClipboardFormatAvailable(UINT format) noexcept;

// Test control: the n-th GlobalAlloc from now on fails (1 = the next one); 0
// turns the failure off. Win32TestResetClipboard empties and closes the
// clipboard.
void Win32TestFailNthGlobalAlloc(int n) noexcept;
void Win32TestResetClipboard() noexcept;
