// Input-method contexts of the Win32 layer; see Ime.h for what is real.
// The contexts of a destroyed window stay until the process ends: a window
// has one default context and the layer cannot tell a destroyed handle's
// reuse, so they are kept rather than guessed away.
#include "External/Win32/Ime.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "External/Win32/TextUnits.h"
#include "External/Win32/X11Ime.h"

namespace
{
// An HIMC is the address of one of these. Each is held by a unique_ptr, so the address stays the
// same when the map of contexts grows.
struct ImeContext
{
    HWND window = nullptr;
    std::u16string composition;
    std::u16string result;
    // In UTF-16 units, from 0 to the composition's length; reset to 0 wherever the composition is
    // cleared.
    int caret = 0;
    DWORD conversion = 0;
    bool open = true;
    // True from the first composition text until a commit, end or completion. It decides whether a
    // start or end message is due, so handlers see them in pairs.
    bool composing = false;
};

struct ImeState
{
    std::mutex mutex;
    // Owns every context, and entries are never erased here. The raw pointers in associated and
    // the handles held by callers rely on that.
    std::unordered_map<HWND, std::unique_ptr<ImeContext>> defaults;
    // A window's association when it is not its default context (null: none).
    std::unordered_map<HWND, ImeContext*> associated;
    std::map<DWORD, int> notifications;
};

ImeState& Ime()
{
    // Allocated once and never freed, so code that still runs during static destruction finds a
    // valid mutex and maps.
    static ImeState* state = new ImeState;
    return *state;
}

// The caller holds the mutex. The slot is tested rather than the key, because a failed allocation
// can leave an empty slot behind, which the next call then fills.
ImeContext* ImeDefaultContextLocked(ImeState& ime, HWND window)
{
    std::unique_ptr<ImeContext>& slot = ime.defaults[window];
    if (!slot)
    {
        slot = std::make_unique<ImeContext>();
        slot->window = window;
    }
    return slot.get();
}

// A null entry in associated is itself the answer: the window was detached. Falling back to the
// default there would undo the detaching.
ImeContext* ImeContextOfLocked(ImeState& ime, HWND window)
{
    auto it = ime.associated.find(window);
    if (it != ime.associated.end())
        return it->second;
    return ImeDefaultContextLocked(ime, window);
}

bool IsLiveImeContextLocked(ImeState& ime, HIMC handle)
{
    if (handle == nullptr)
        return false;
    // Only addresses are compared and the handle is never dereferenced, so a stale or made-up
    // value can be tested. The null check above also keeps an empty slot from matching.
    for (const auto& entry : ime.defaults)
        if (reinterpret_cast<HIMC>(entry.second.get()) == handle)
            return true;
    return false;
}

// The caller holds the mutex and must keep it while using the context, since that lock guards the
// fields as well as the maps.
ImeContext* ResolveImeContext(ImeState& ime, HIMC handle)
{
    if (!IsLiveImeContextLocked(ime, handle))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<ImeContext*>(handle);
}

// The window's context for an injection, null when it has none.
ImeContext* ImeInjectionContext(ImeState& ime, HWND window)
{
    if (!IsWindow(window))
        return nullptr;
    return ImeContextOfLocked(ime, window);
}

// A window's context as a handle, looked up under the lock; null for a
// window that is gone (or when a context cannot be made).
template<ImeContext* (*Lookup)(ImeState&, HWND)>
HIMC LockedContextHandle(HWND window) noexcept
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    try
    {
        ImeState& ime = Ime();
        std::lock_guard<std::mutex> lock(ime.mutex);
        return reinterpret_cast<HIMC>(Lookup(ime, window));
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace

// Follows the association, so the answer is null for a detached window; the default lookup further
// down ignores it and can supply the handle for attaching again.
HIMC ImmGetContext(HWND window) noexcept { return LockedContextHandle<&ImeContextOfLocked>(window); }

BOOL ImmReleaseContext(HWND window, HIMC context) noexcept
{
    ImeState& ime = Ime();
    std::lock_guard<std::mutex> lock(ime.mutex);
    // Nothing is counted or freed: the call only checks that both the window and the context are
    // known, and the handle stays usable afterwards.
    return IsWindow(window) && ResolveImeContext(ime, context) != nullptr ? TRUE : FALSE;
}

HIMC ImmGetDefaultContext(HWND window) noexcept { return LockedContextHandle<&ImeDefaultContextLocked>(window); }

HIMC ImmAssociateContext(HWND window, HIMC context) noexcept
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    try
    {
        ImeState& ime = Ime();
        std::lock_guard<std::mutex> lock(ime.mutex);
        // Checked before anything is changed, so a bad handle leaves the present association in
        // place. Null passes, as it means detach.
        if (context != nullptr && !IsLiveImeContextLocked(ime, context))
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Read before the map changes, or the new context would be answered as the previous one.
        ImeContext* previous = ImeContextOfLocked(ime, window);
        ImeContext* own = ImeDefaultContextLocked(ime, window);
        // Only departures from the default are stored. Attaching the window's own context removes
        // the entry, while null never equals own and is therefore stored as a detachment.
        if (reinterpret_cast<ImeContext*>(context) == own)
            ime.associated.erase(window);
        else
            ime.associated[window] = reinterpret_cast<ImeContext*>(context);
        return reinterpret_cast<HIMC>(previous);
    }
    catch (...)
    {
        return nullptr;
    }
}

LONG ImmGetCompositionStringW(HIMC handle, DWORD index, void* buffer, DWORD bufferLength) noexcept
{
    ImeState& ime = Ime();
    std::lock_guard<std::mutex> lock(ime.mutex);
    ImeContext* context = ResolveImeContext(ime, handle);
    if (context == nullptr)
        return IMM_ERROR_GENERAL;
    // The caret is the return value itself; the buffer is not touched.
    if (index == GCS_CURSORPOS)
        return LONG(context->caret);
    const std::u16string* text = index == GCS_COMPSTR ? &context->composition : index == GCS_RESULTSTR ? &context->result : nullptr;
    if (text == nullptr)
        return IMM_ERROR_NODATA;
    const DWORD bytes = DWORD(text->size() * sizeof(char16_t));
    if (buffer == nullptr || bufferLength == 0)
        return LONG(bytes);
    // Rounds down to whole UTF-16 units: three units are 6 bytes, and a 5-byte buffer receives 4,
    // which is two units. No terminator is added, so callers must use the returned length.
    const DWORD copied = std::min(bytes, bufferLength) & ~DWORD(1);
    std::memcpy(buffer, text->data(), copied);
    return LONG(copied);
}

// Ending a composition the way the method would: the result (when
// completed), then the end, sent to the context's window.
BOOL ImmNotifyIME(HIMC handle, DWORD action, DWORD index, DWORD) noexcept
{
    // Both are copied out under the lock because the messages go out after it is released. A
    // handler may call ImmGetCompositionStringW, which takes the same non-recursive mutex and
    // would otherwise deadlock.
    HWND window = nullptr;
    bool ended = false;
    {
        ImeState& ime = Ime();
        std::lock_guard<std::mutex> lock(ime.mutex);
        ImeContext* context = ResolveImeContext(ime, handle);
        if (context == nullptr)
            return FALSE;
        // Counted before the action is judged, so unsupported actions count too, but calls with an
        // invalid handle do not.
        ++ime.notifications[action];
        if (action != NI_COMPOSITIONSTR)
            return action == NI_CLOSECANDIDATE ? TRUE : FALSE;
        if (index == CPS_COMPLETE)
            context->result = context->composition;
        else if (index != CPS_CANCEL)
            return FALSE;
        else
            context->result.clear();
        context->composition.clear();
        context->caret = 0;
        // Taken before the flag is cleared. With no composition in progress the call still answers
        // TRUE but sends nothing.
        ended = context->composing;
        context->composing = false;
        // The window the context was made for, even when the context is now associated with
        // another one.
        window = context->window;
    }
    if (ended)
    {
        win32::X11ImeReset(window);
        if (index == CPS_COMPLETE)
            SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
        SendMessageW(window, WM_IME_ENDCOMPOSITION, 0, 0);
    }
    return TRUE;
}

BOOL ImmGetConversionStatus(HIMC handle, DWORD* conversion, DWORD* sentence) noexcept
{
    ImeState& ime = Ime();
    std::lock_guard<std::mutex> lock(ime.mutex);
    ImeContext* context = ResolveImeContext(ime, handle);
    if (context == nullptr)
        return FALSE;
    if (conversion != nullptr)
        *conversion = context->conversion;
    if (sentence != nullptr)
        *sentence = 0;
    return TRUE;
}

// Only records the flag; a running composition goes on and no message is sent.
BOOL ImmSetOpenStatus(HIMC handle, BOOL open) noexcept
{
    ImeState& ime = Ime();
    std::lock_guard<std::mutex> lock(ime.mutex);
    ImeContext* context = ResolveImeContext(ime, handle);
    if (context == nullptr)
        return FALSE;
    context->open = open != FALSE;
    return TRUE;
}

// FALSE stands for both a closed context and an invalid handle; only the latter sets the last
// error.
BOOL ImmGetOpenStatus(HIMC handle) noexcept
{
    ImeState& ime = Ime();
    std::lock_guard<std::mutex> lock(ime.mutex);
    ImeContext* context = ResolveImeContext(ime, handle);
    return context != nullptr && context->open ? TRUE : FALSE;
}

void Win32HeadlessImeCompose(HWND window, const char* composition, int caret) noexcept
{
    if (composition == nullptr)
        return;
    bool starts = false;
    try
    {
        ImeState& ime = Ime();
        std::lock_guard<std::mutex> lock(ime.mutex);
        ImeContext* context = ImeInjectionContext(ime, window);
        if (context == nullptr)
            return;
        context->composition = win32::ToUTF16(composition);
        // For a composition of two units, a caret of 9 becomes 2 and a caret of -1 becomes 0.
        context->caret = std::clamp(caret, 0, int(context->composition.size()));
        context->result.clear();
        // Only the first text of a composition sends the start message; later calls just update
        // it.
        starts = !context->composing;
        context->composing = true;
    }
    catch (...)
    {
        return;
    }
    if (starts)
        SendMessageW(window, WM_IME_STARTCOMPOSITION, 0, 0);
    SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
}

void Win32HeadlessImeCommit(HWND window, const char* result) noexcept
{
    if (result == nullptr)
        return;
    bool starts = false;
    try
    {
        ImeState& ime = Ime();
        std::lock_guard<std::mutex> lock(ime.mutex);
        ImeContext* context = ImeInjectionContext(ime, window);
        if (context == nullptr)
            return;
        context->result = win32::ToUTF16(result);
        context->composition.clear();
        context->caret = 0;
        // A commit without an earlier compose still sends a start first, so handlers get the full
        // sequence. The old flag must be read before the next line clears it.
        starts = !context->composing;
        context->composing = false;
    }
    catch (...)
    {
        return;
    }
    if (starts)
        SendMessageW(window, WM_IME_STARTCOMPOSITION, 0, 0);
    SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    SendMessageW(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

// Ends without a result message and leaves the stored result as it was. A second call finds
// composing false and sends nothing.
void Win32HeadlessImeEnd(HWND window) noexcept
{
    {
        ImeState& ime = Ime();
        std::lock_guard<std::mutex> lock(ime.mutex);
        ImeContext* context = ImeInjectionContext(ime, window);
        if (context == nullptr || !context->composing)
            return;
        context->composition.clear();
        context->caret = 0;
        context->composing = false;
    }
    SendMessageW(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

void Win32HeadlessImeConversion(HWND window, DWORD conversion) noexcept
{
    {
        ImeState& ime = Ime();
        std::lock_guard<std::mutex> lock(ime.mutex);
        ImeContext* context = ImeInjectionContext(ime, window);
        if (context == nullptr)
            return;
        // Stored before the message is sent, so a handler that asks for the status reads the new
        // value.
        context->conversion = conversion;
    }
    SendMessageW(window, WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0);
}

void Win32HeadlessImeNotify(HWND window, DWORD command) noexcept
{
    {
        ImeState& ime = Ime();
        std::lock_guard<std::mutex> lock(ime.mutex);
        // The context is needed only as a condition: nothing is stored in it, and the NI_*
        // counters are not touched.
        if (ImeInjectionContext(ime, window) == nullptr)
            return;
    }
    SendMessageW(window, WM_IME_NOTIFY, WPARAM(command), 0);
}

int Win32TestImeContextCount() noexcept
{
    ImeState& ime = Ime();
    std::lock_guard<std::mutex> lock(ime.mutex);
    // Includes contexts of destroyed windows, so the number never falls.
    return int(ime.defaults.size());
}

int Win32TestImeNotifyCount(DWORD action) noexcept
{
    ImeState& ime = Ime();
    std::lock_guard<std::mutex> lock(ime.mutex);
    // Uses find so that asking about an unseen action adds no entry.
    auto it = ime.notifications.find(action);
    return it != ime.notifications.end() ? it->second : 0;
}
