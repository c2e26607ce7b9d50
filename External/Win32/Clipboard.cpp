// Win32 layer: global blocks and the in-process clipboard (see Clipboard.h
// for what is real and what is faked).
#include "External/Win32/Clipboard.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>

// The header behind an HGLOBAL. The bytes are a separate allocation whose address stays fixed
// until the block is freed, so locking only counts and never moves data.
struct VelkaGlobalBlock
{
    size_t size;
    int locks;
    unsigned char* data;
};

namespace
{
// Allocations left until the forced failure; 0 means no failure is planned.
std::atomic<int> g_FailAllocCountdown{ 0 };

struct Clipboard
{
    // Guards the fields below. It is not recursive, so the helpers taking a Clipboard& expect the
    // caller to hold it already.
    std::mutex mutex;
    bool open = false;
    std::thread::id opener;
    HWND owner = nullptr;
    std::map<UINT, HGLOBAL> blocks;
};

Clipboard& GetClipboard()
{
    // Allocated once and never deleted, so code running during static destruction can still use
    // the clipboard.
    static Clipboard* clipboard = new Clipboard();
    return *clipboard;
}

// Frees the data before its header, whatever the lock count says; pointers from GlobalLock dangle
// afterwards.
void FreeBlock(HGLOBAL block)
{
    if (block == nullptr)
        return;
    free(block->data);
    delete block;
}

// True only for the thread that opened the clipboard. Otherwise it sets the last error, so callers
// just return their failure value.
bool OpenedHere(Clipboard& clipboard)
{
    if (clipboard.open && clipboard.opener == std::this_thread::get_id())
        return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

void EmptyBlocks(Clipboard& clipboard)
{
    for (auto& [format, block] : clipboard.blocks)
        FreeBlock(block);
    clipboard.blocks.clear();
}
} // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) noexcept
{
    int countdown = g_FailAllocCountdown.load();
    // Takes one off the countdown atomically; a failed exchange reloads countdown and tries again.
    // With 2 stored, the first call sees 2 and goes on, the second sees 1 and fails, and later
    // calls find 0 and work normally.
    while (countdown > 0 && !g_FailAllocCountdown.compare_exchange_weak(countdown, countdown - 1))
    {
    }
    if (countdown == 1)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HGLOBAL block = new (std::nothrow) VelkaGlobalBlock{ bytes, 0, nullptr };
    // A zero-byte request still allocates one byte, because malloc(0) may return null and would
    // look like a failure; size stays 0, so GlobalSize answers 0.
    if (block)
        block->data = static_cast<unsigned char*>((flags & GMEM_ZEROINIT) ? calloc(bytes ? bytes : 1, 1) : malloc(bytes ? bytes : 1));
    if (block == nullptr || block->data == nullptr)
    {
        delete block;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return block;
}

HGLOBAL GlobalFree(HGLOBAL block) noexcept
{
    FreeBlock(block);
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL block) noexcept
{
    if (block == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL block) noexcept
{
    if (block == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An extra unlock leaves the count at 0 instead of going negative.
    if (block->locks > 0)
        --block->locks;
    // FALSE also means the last lock is gone, so the cleared error tells that case from a null
    // handle. After two locks, the first unlock answers TRUE and the second FALSE.
    SetLastError(ERROR_SUCCESS);
    return block->locks > 0;
}

size_t GlobalSize(HGLOBAL block) noexcept { return block ? block->size : 0; }

BOOL OpenClipboard(HWND owner) noexcept
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    // Only another thread is turned away. The same thread may open again, which replaces the
    // owner, but opens are not counted: one CloseClipboard ends them all.
    if (clipboard.open && clipboard.opener != std::this_thread::get_id())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    clipboard.open = true;
    clipboard.opener = std::this_thread::get_id();
    clipboard.owner = owner;
    return TRUE;
}

BOOL CloseClipboard() noexcept
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    if (!OpenedHere(clipboard))
        return FALSE;
    clipboard.open = false;
    return TRUE;
}

BOOL EmptyClipboard() noexcept
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    if (!OpenedHere(clipboard))
        return FALSE;
    EmptyBlocks(clipboard);
    return TRUE;
}

// On success the clipboard owns the block and the caller must not free it; on any failure it stays
// with the caller.
HANDLE SetClipboardData(UINT format, HANDLE data) noexcept
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    if (!OpenedHere(clipboard))
        return nullptr;
    if (data == nullptr || format == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HGLOBAL block = static_cast<HGLOBAL>(data);
    try
    {
        HGLOBAL& slot = clipboard.blocks[format];
        // Setting the same handle again for its format must not free it. A new format starts with
        // a null slot, which FreeBlock ignores.
        if (slot != block)
            FreeBlock(slot);
        slot = block;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return data;
}

HANDLE GetClipboardData(UINT format) noexcept
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    if (!OpenedHere(clipboard))
        return nullptr;
    auto it = clipboard.blocks.find(format);
    // The block remains the clipboard's: the caller must not free it, and it dies when the format
    // is replaced or the clipboard is emptied.
    return it == clipboard.blocks.end() ? nullptr : it->second;
}

// Needs no open clipboard, so any thread may ask.
BOOL IsClipboardFormatAvailable(UINT format) noexcept
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    return clipboard.blocks.count(format) != 0;
}

void Win32TestFailNthGlobalAlloc(int n) noexcept { g_FailAllocCountdown.store(n > 0 ? n : 0); }

// Skips the opener check, so it also clears a clipboard left open by another thread.
void Win32TestResetClipboard() noexcept
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    EmptyBlocks(clipboard);
    clipboard.open = false;
}
