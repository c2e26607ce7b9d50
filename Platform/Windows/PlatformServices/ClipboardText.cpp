/*
 * Copies text between UTF-8 strings and the system clipboard's UTF-16 block. Both directions close
 * the clipboard on each path that opened it.
 */
#include "Platform/Windows/PlatformServices/ClipboardText.h"

#include <cstring>

#include "External/Win32/Clipboard.h"
#include "Platform/Windows/PlatformServices/TextConversion.h"

void SetClipboardText(const char* text)
{
    // Null is stored as an empty text, so it still replaces what the clipboard held.
    if (text == nullptr)
        text = "";
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    size_t bytes = strlen(text);
    // Every UTF-8 byte makes at most one UTF-16 unit, plus the terminator.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes * 2 + 2);
    // For "abc" the block has 8 bytes: three units and the terminator, which the bytes + 1 below
    // counts too.
    if (block != nullptr)
    {
        ConvertUTF8ToWideBuffer(text, static_cast<char16_t*>(GlobalLock(block)), static_cast<int>(bytes + 1));
        GlobalUnlock(block);
        // Once accepted, the block belongs to the system; only a refused one is still ours to
        // free.
        if (SetClipboardData(CF_UNICODETEXT, block) == nullptr)
            GlobalFree(block);
    }
    CloseClipboard();
}

VelkaStr GetClipboardText()
{
    VelkaStr out;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr))
        return out;
    HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(CF_UNICODETEXT));
    if (const char16_t* wide = block ? static_cast<const char16_t*>(GlobalLock(block)) : nullptr)
    {
        // Up to the terminator, and never past the block.
        size_t units = GlobalSize(block) / 2, length = 0;
        while (length < units && wide[length])
            ++length;
        ConvertWideToCodePage(wide, static_cast<int>(length), out, kCodePageUTF8);
        GlobalUnlock(block);
    }
    CloseClipboard();
    return out;
}
