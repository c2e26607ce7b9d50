/*
 * Turns Windows input-method messages into UTF-8 text for the input manager. ImeHandleMessage
 * reads UTF-16 strings from the window's input context and sends them two ways: text still being
 * composed is converted whole and replaces the composition string, while committed text goes unit
 * by unit through AppendImeCharUtf8 and is appended. That function keeps a high surrogate in a
 * file-wide variable between calls, so units must arrive in order on one thread. All writes go
 * through the sink GetImeTextSink chooses, which is looked up again for each message and each
 * unit.
 */
#include "Platform/Windows/PlayerShell/ScreenManagerIme.h"

#include <string>

#include "External/Win32/Ime.h"
#include "External/Win32/WindowInput.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Runtime/Input/InputManager.h"

namespace
{
// Holds no state: each method fetches the input manager anew, so one shared instance keeps working
// if the manager is replaced, and writes are dropped while there is none.
class InputManagerImeSink final : public IImeTextSink
{
public:
    void AppendTypedText(const char* utf8, size_t length) override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->inputString.append(utf8, length);
    }
    void SetCompositionString(const char* utf8, size_t length) override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->compositionString.assign(utf8, length);
    }
    Vector2f GetCompositionCursorPos() const override
    {
        InputManager* input = GetInputManagerPtr();
        return input != nullptr ? input->compositionCursorPos : Vector2f(0.0f, 0.0f);
    }
    void SetImeNativeMode(bool native) override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->imeIsSelected = native;
    }
};

IImeTextSink* s_ImeTestSink = nullptr;
// The high surrogate waiting for its partner, or 0 for none; 0 is not a surrogate, so it cannot be
// mistaken for a stored half.
char16_t s_ImePendingHigh = 0;

bool IsHighSurrogateUnit(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogateUnit(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Writes 1 to 4 bytes without a terminator and returns the count; the buffer must hold 4. U+3042
// takes the three-byte branch: 0xE0 | 3, 0x80 | 1, 0x80 | 2, giving E3 81 82. Surrogates are not
// rejected here, so callers replace them first.
size_t EncodeImeUtf8(char32_t c, char* bytes)
{
    if (c < 0x80)
    {
        bytes[0] = char(c);
        return 1;
    }
    if (c < 0x800)
    {
        bytes[0] = char(0xC0 | (c >> 6));
        bytes[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000)
    {
        bytes[0] = char(0xE0 | (c >> 12));
        bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    bytes[0] = char(0xF0 | (c >> 18));
    bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = char(0x80 | (c & 0x3F));
    return 4;
}

void AppendCodePointUtf8(IImeTextSink& sink, char32_t c)
{
    char bytes[4];
    sink.AppendTypedText(bytes, EncodeImeUtf8(c, bytes));
}

std::u16string ReadImeString(HIMC context, DWORD index)
{
    // The first call, with no buffer, only asks for the size, which is in bytes rather than
    // characters; zero means empty and a negative value an error.
    const LONG bytes = ImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0)
        return std::u16string();
    std::u16string text(size_t(bytes) / 2, u'\0');
    const LONG read = ImmGetCompositionStringW(context, index, text.data(), DWORD(bytes));
    // Trims to what the second call really delivered, or to nothing if it failed, so no padding
    // zeros reach the text.
    text.resize(read > 0 ? size_t(read) / 2 : 0);
    return text;
}

std::string ImeUtf16ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        if (IsHighSurrogateUnit(text[i]) && i + 1 < text.size() && IsLowSurrogateUnit(text[i + 1]))
        {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i keeps
            // the low half from being read again as a lone one.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (IsHighSurrogateUnit(text[i]) || IsLowSurrogateUnit(text[i]))
            c = 0xFFFD;
        char bytes[4];
        out.append(bytes, EncodeImeUtf8(c, bytes));
    }
    return out;
}

void AppendCommitted(const std::u16string& text)
{
    for (char16_t unit : text)
        AppendImeCharUtf8(unit);
}
} // namespace

IImeTextSink* GetImeTextSink()
{
    // An installed test sink wins even when there is no input manager, so tests can run without
    // one.
    if (s_ImeTestSink != nullptr)
        return s_ImeTestSink;
    static InputManagerImeSink sink;
    return GetInputManagerPtr() != nullptr ? &sink : nullptr;
}

void SetImeTextSinkForTests(IImeTextSink* sink)
{
    s_ImeTestSink = sink;
    // Drops a waiting half, so that it cannot join the first unit sent to the new sink.
    s_ImePendingHigh = 0;
}

void AppendImeCharUtf8(char16_t unit)
{
    IImeTextSink* sink = GetImeTextSink();
    if (sink == nullptr)
        return;
    if (s_ImePendingHigh != 0)
    {
        const char16_t high = s_ImePendingHigh;
        // Cleared before the unit is examined, so a stale half is never paired with a later unit.
        s_ImePendingHigh = 0;
        if (IsLowSurrogateUnit(unit))
        {
            AppendCodePointUtf8(*sink, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(unit) - 0xDC00));
            return;
        }
        // The old half is replaced, but the current unit still goes on below: D83D followed by 'A'
        // yields U+FFFD and then 'A'. A second high surrogate becomes the new waiting half.
        AppendCodePointUtf8(*sink, 0xFFFD);
    }
    if (IsHighSurrogateUnit(unit))
        s_ImePendingHigh = unit;
    else if (IsLowSurrogateUnit(unit))
        AppendCodePointUtf8(*sink, 0xFFFD);
    else
        AppendCodePointUtf8(*sink, unit);
}

bool ImeHandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    IImeTextSink* sink = GetImeTextSink();
    if (sink == nullptr)
        return false;
    HIMC context = ImmGetContext(window);
    // A window with no input context is given the default one and asked again. The result may
    // still be null, which is why the release at the end is guarded.
    if (context == nullptr)
    {
        ImmAssociateContext(window, ImmGetDefaultContext(window));
        context = ImmGetContext(window);
    }
    bool handled = false;
    switch (message)
    {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    {
        // A click commits what is being composed.
        const std::u16string pending = ReadImeString(context, GCS_COMPSTR);
        // The text is read and committed before the composition is cancelled, because cancelling
        // discards it. The click itself stays unhandled and so keeps its normal effect.
        if (!pending.empty())
        {
            AppendCommitted(pending);
            ImmNotifyIME(context, NI_CLOSECANDIDATE, 0, 0);
            ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        }
        break;
    }
    case WM_IME_STARTCOMPOSITION:
        result = 0;
        handled = true;
        break;
    case WM_IME_ENDCOMPOSITION: sink->SetCompositionString("", 0); break;
    case WM_IME_COMPOSITION:
    {
        // One message can carry both flags, so they are tested separately rather than as
        // alternatives.
        if ((uintptr_t(lParam) & GCS_COMPSTR) != 0)
        {
            const std::string composition = ImeUtf16ToUtf8(ReadImeString(context, GCS_COMPSTR));
            sink->SetCompositionString(composition.data(), composition.size());
        }
        if ((uintptr_t(lParam) & GCS_RESULTSTR) != 0)
            AppendCommitted(ReadImeString(context, GCS_RESULTSTR));
        result = 0;
        handled = true;
        break;
    }
    case WM_IME_NOTIFY:
        if (wParam == IMN_SETCONVERSIONMODE)
        {
            DWORD conversion = 0;
            DWORD sentence = 0;
            if (ImmGetConversionStatus(context, &conversion, &sentence))
                sink->SetImeNativeMode((conversion & IME_CMODE_NATIVE) != 0);
        }
        else if (wParam == IMN_CHANGECANDIDATE || wParam == IMN_CLOSECANDIDATE || wParam == IMN_OPENCANDIDATE)
        {
            // The system's candidate list never shows over a full-screen picture.
            ScreenManager* screen = GetScreenManager();
            if (screen != nullptr && screen->IsFullscreen())
            {
                result = 0;
                handled = true;
            }
        }
        break;
    case WM_IME_REQUEST:
        // Adds the window's screen position to the cursor: cursor (100, 200) in a window at (50,
        // 60) gives (150, 290), with the fixed 30 added to y. A result of 1 tells the input method
        // that the structure was filled.
        if (wParam == IMR_QUERYCHARPOSITION && lParam != 0)
        {
            auto* position = reinterpret_cast<IMECHARPOSITION*>(lParam);
            RECT rect = {};
            GetWindowRect(window, &rect);
            const Vector2f cursor = sink->GetCompositionCursorPos();
            position->pt.x = LONG(cursor.x) + rect.left;
            position->pt.y = LONG(cursor.y) + rect.top + 30;
            result = 1;
            handled = true;
        }
        break;
    default: break;
    }
    if (context != nullptr)
        ImmReleaseContext(window, context);
    return handled;
}
