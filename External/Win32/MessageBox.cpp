// Win32 layer: text-mode message boxes (see MessageBox.h for what is real and
// what is faked).
#include "External/Win32/MessageBox.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <unistd.h>

#include "External/Win32/TextUnits.h"

namespace
{
// Relaxed order is enough: the flag guards no other data, so a box racing with a switch merely
// uses the old or the new setting.
std::atomic<bool> g_DialogsEnabled{ true };

// Picks the answer from two nibbles of the flags: bits 0-3 choose the row, bits 8-11 the column.
// MB_YESNOCANCEL | MB_DEFBUTTON2 is 0x103, so row 3, column 1: IDNO.
int DefaultAnswer(UINT type)
{
    // Rows must stay in the numeric order of the MB_ sets. Sets with fewer than three buttons
    // repeat their last one, so MB_YESNO with MB_DEFBUTTON3 still gives IDNO.
    static const int kButtons[][3] = {
        { IDOK, IDOK, IDOK },                // MB_OK
        { IDOK, IDCANCEL, IDCANCEL },        // MB_OKCANCEL
        { IDABORT, IDRETRY, IDIGNORE },      // MB_ABORTRETRYIGNORE
        { IDYES, IDNO, IDCANCEL },           // MB_YESNOCANCEL
        { IDYES, IDNO, IDNO },               // MB_YESNO
        { IDRETRY, IDCANCEL, IDCANCEL },     // MB_RETRYCANCEL
        { IDCANCEL, IDTRYAGAIN, IDCONTINUE } // MB_CANCELTRYCONTINUE
    };
    UINT set = type & 0xF;
    // An unknown set falls back to MB_OK, which keeps the index inside the table.
    if (set >= sizeof(kButtons) / sizeof(kButtons[0]))
        set = 0;
    UINT button = (type >> 8) & 0xF;
    if (button > 2)
        button = 0;
    return kButtons[set][button];
}

void WriteAllToStderr(const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        // A write cut short continues from where it stopped; any failure but an interruption gives
        // up on the rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

int Show(const std::string& text, const std::string& caption, const std::string* details, UINT type)
{
    if (g_DialogsEnabled.load(std::memory_order_relaxed))
    {
        try
        {
            std::string out = caption.empty() ? std::string() : caption + ": ";
            out += text;
            if (out.empty() || out.back() != '\n')
                out += '\n';
            if (details && !details->empty())
            {
                out += "Details:\n" + *details;
                if (out.back() != '\n')
                    out += '\n';
            }
            WriteAllToStderr(out);
        }
        catch (...)
        {
        }
    }
    // Outside the try, so a failed write or allocation never changes the answer.
    return DefaultAnswer(type);
}

std::string Narrow(LPCWSTR text) { return text ? win32::ToUTF8(std::u16string_view(text, win32::WideLength(text))) : std::string(); }
} // namespace

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) noexcept
{
    // Narrow allocates before Show's own try begins, so this outer one keeps its exceptions inside
    // the noexcept function.
    try
    {
        return Show(Narrow(text), Narrow(caption), nullptr, type);
    }
    catch (...)
    {
        return DefaultAnswer(type);
    }
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) noexcept
{
    try
    {
        return Show(text ? text : "", caption ? caption : "", nullptr, type);
    }
    catch (...)
    {
        return DefaultAnswer(type);
    }
}

int Win32MessageBoxWithDetailsW(HWND, LPCWSTR text, LPCWSTR caption, LPCWSTR details, UINT type) noexcept
{
    try
    {
        std::string narrowDetails = Narrow(details);
        return Show(Narrow(text), Narrow(caption), &narrowDetails, type);
    }
    catch (...)
    {
        return DefaultAnswer(type);
    }
}

void Win32SetDialogsEnabled(bool enabled) noexcept { g_DialogsEnabled.store(enabled, std::memory_order_relaxed); }
