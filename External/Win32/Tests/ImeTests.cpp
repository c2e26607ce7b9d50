// The IME layer headless: contexts and their association, the composition
// strings a handler reads while its message is being sent, the notify
// actions, and the clamped pre-edit edits of the X11 input method.
#include "External/Win32/Ime.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "External/Win32/X11Ime.h"

namespace
{
// One IME message with the strings and the caret as they stood while it was handled. They are
// copied then, because the next message may change them.
struct ImeRecord
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::u16string composition;
    std::u16string result;
    LONG caret;
};
std::vector<ImeRecord> g_ImeRecords;

// Asks twice: a null buffer answers the size in bytes, then the text is fetched. "ka" gives 4
// bytes, hence 2 units. An empty string (0) and an error (negative) both come back as an empty
// text, so a caller cannot tell them apart.
std::u16string ReadString(HIMC context, DWORD index)
{
    const LONG bytes = ImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0)
        return std::u16string();
    std::u16string text(size_t(bytes) / 2, u'\0');
    EXPECT_EQ(ImmGetCompositionStringW(context, index, text.data(), DWORD(bytes)), bytes);
    return text;
}

LRESULT ImeRecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The start, end and composition messages have consecutive numbers in that order, so this
    // range takes exactly those three.
    if (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_COMPOSITION)
    {
        HIMC context = ImmGetContext(window);
        g_ImeRecords.push_back({ message, wParam, lParam, ReadString(context, GCS_COMPSTR), ReadString(context, GCS_RESULTSTR),
                                 ImmGetCompositionStringW(context, GCS_CURSORPOS, nullptr, 0) });
        // Pairs with the ImmGetContext above, once for each message handled.
        ImmReleaseContext(window, context);
    }
    else if (message == WM_IME_NOTIFY)
        g_ImeRecords.push_back({ message, wParam, lParam, u"", u"", 0 });
    // Recorded messages go on to the default handling as well, so recording takes nothing away
    // from the window.
    return DefWindowProcW(window, message, wParam, lParam);
}

class Win32ImeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &ImeRecordingProc;
        windowClass.lpszClassName = u"ImeTestClass";
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        m_Window = CreateWindowExW(0, u"ImeTestClass", u"ime", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        // Cleared after the window is made, so that messages sent during its creation are not
        // counted by a test.
        g_ImeRecords.clear();
    }
    void TearDown() override
    {
        // The class can only be unregistered once its window is gone, and the next test registers
        // the same name again.
        DestroyWindow(m_Window);
        UnregisterClassW(u"ImeTestClass", nullptr);
        g_ImeRecords.clear();
    }
    HWND m_Window = nullptr;
};
} // namespace

TEST_F(Win32ImeTest, ComposingThenCommittingSendsMessagesWithTheirStrings)
{
    Win32HeadlessImeCompose(m_Window, "ka", 2);
    // Three bytes of UTF-8 become one UTF-16 unit, so the caret of 5 is cut to 1.
    Win32HeadlessImeCompose(m_Window, "\xE3\x81\x8B", 5); // the caret is clamped to the text
    Win32HeadlessImeCommit(m_Window, "\xE8\x9A\x8A");
    // The first compose sends the start and a composition message, the second a composition
    // message alone, and the commit one more with the result before the end: five in all.
    const std::vector<UINT> expected = { WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION,
                                         WM_IME_ENDCOMPOSITION };
    ASSERT_EQ(g_ImeRecords.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(g_ImeRecords[i].message, expected[i]) << i;
    EXPECT_EQ(g_ImeRecords[1].composition, u"ka");
    EXPECT_EQ(g_ImeRecords[1].caret, 2);
    EXPECT_EQ(g_ImeRecords[1].lParam, LPARAM(GCS_COMPSTR | GCS_CURSORPOS));
    EXPECT_EQ(g_ImeRecords[2].composition, u"\u304B");
    EXPECT_EQ(g_ImeRecords[2].caret, 1);
    EXPECT_EQ(g_ImeRecords[3].lParam, LPARAM(GCS_RESULTSTR));
    EXPECT_EQ(g_ImeRecords[3].result, u"\u868A");
    // The message that carries the result already finds the composition empty, so a handler does
    // not see the text twice.
    EXPECT_EQ(g_ImeRecords[3].composition, u"");
    // Ending with nothing composed sends nothing.
    g_ImeRecords.clear();
    Win32HeadlessImeEnd(m_Window);
    EXPECT_TRUE(g_ImeRecords.empty());
}

TEST_F(Win32ImeTest, AWindowWithoutAContextGetsNoImeMessagesUntilItsDefaultReturns)
{
    HIMC own = ImmGetContext(m_Window);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ImmGetDefaultContext(m_Window), own);
    // Associating answers the context that was there before; null takes the window's context away.
    EXPECT_EQ(ImmAssociateContext(m_Window, nullptr), own);
    EXPECT_EQ(ImmGetContext(m_Window), nullptr);
    Win32HeadlessImeCompose(m_Window, "a", 1);
    Win32HeadlessImeConversion(m_Window, IME_CMODE_NATIVE);
    EXPECT_TRUE(g_ImeRecords.empty());
    // The default context can still be asked for while the window has none, which is how it is put
    // back. The previous one was none, hence null.
    EXPECT_EQ(ImmAssociateContext(m_Window, ImmGetDefaultContext(m_Window)), nullptr);
    EXPECT_EQ(ImmGetContext(m_Window), own);
    Win32HeadlessImeConversion(m_Window, IME_CMODE_NATIVE);
    ASSERT_EQ(g_ImeRecords.size(), 1u);
    EXPECT_EQ(g_ImeRecords[0].wParam, WPARAM(IMN_SETCONVERSIONMODE));
    // sentence starts at 7 so that the 0 expected below shows the call wrote it.
    DWORD conversion = 0, sentence = 7;
    EXPECT_TRUE(ImmGetConversionStatus(own, &conversion, &sentence));
    EXPECT_EQ(conversion, DWORD(IME_CMODE_NATIVE));
    EXPECT_EQ(sentence, 0u);
}

TEST_F(Win32ImeTest, NotifyCompletesOrCancelsTheCompositionAndBadHandlesFail)
{
    HIMC context = ImmGetContext(m_Window);
    Win32HeadlessImeCompose(m_Window, "abc", 3);
    // Completing turns the composed text into the result, unlike the cancel further down, which
    // leaves both strings empty.
    EXPECT_TRUE(ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));
    EXPECT_EQ(ReadString(context, GCS_COMPSTR), u"");
    EXPECT_EQ(ReadString(context, GCS_RESULTSTR), u"abc");
    // Without this check, size() - 2 would wrap around on a shorter list and index far outside it.
    ASSERT_GE(g_ImeRecords.size(), 2u);
    EXPECT_EQ(g_ImeRecords[g_ImeRecords.size() - 2].message, UINT(WM_IME_COMPOSITION));
    EXPECT_EQ(g_ImeRecords[g_ImeRecords.size() - 2].result, u"abc");
    EXPECT_EQ(g_ImeRecords.back().message, UINT(WM_IME_ENDCOMPOSITION));
    g_ImeRecords.clear();
    Win32HeadlessImeCompose(m_Window, "de", 1);
    EXPECT_TRUE(ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
    EXPECT_EQ(ReadString(context, GCS_COMPSTR), u"");
    EXPECT_EQ(ReadString(context, GCS_RESULTSTR), u"");
    ASSERT_FALSE(g_ImeRecords.empty());
    EXPECT_EQ(g_ImeRecords.back().message, UINT(WM_IME_ENDCOMPOSITION));
    // A second cancel still succeeds, but it must not send another end message.
    const size_t seen = g_ImeRecords.size();
    EXPECT_TRUE(ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
    EXPECT_EQ(g_ImeRecords.size(), seen) << "nothing composed, nothing ends";
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_CURSORPOS, nullptr, 0), 0);
    EXPECT_FALSE(ImmNotifyIME(context, NI_COMPOSITIONSTR, 99, 0));
    // A short buffer gets whole units only.
    Win32HeadlessImeCompose(m_Window, "xyz", 0);
    // The two units take 4 bytes. The call below offers 5, and the odd byte must stay unused: half
    // a unit would be written past the array.
    char16_t two[2] = {};
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, two, 5), 4);
    EXPECT_EQ(std::u16string(two, 2), u"xy");

    // A handle the layer never gave out. It must be refused without being followed as a pointer.
    HIMC bogus = reinterpret_cast<HIMC>(uintptr_t(0x1234));
    EXPECT_EQ(ImmGetCompositionStringW(bogus, GCS_COMPSTR, nullptr, 0), IMM_ERROR_GENERAL);
    EXPECT_FALSE(ImmNotifyIME(bogus, NI_CLOSECANDIDATE, 0, 0));
    EXPECT_EQ(ImmAssociateContext(m_Window, bogus), nullptr);
    EXPECT_EQ(ImmGetContext(m_Window), context) << "a refused association keeps the old one";
    EXPECT_EQ(ImmGetContext(reinterpret_cast<HWND>(uintptr_t(0x999))), nullptr);
}

// The start is clamped to the text first, then the length to what is left after it. For "abc" with
// 1 and 99 the length becomes 2, leaving "a"; with -5 and 1 the start becomes 0 and "a" is
// replaced, giving "Zbc".
TEST(Win32X11Ime, PreeditChangesAreClampedIntoTheText)
{
    struct Row
    {
        const char32_t* before;
        int first;
        int length;
        const char32_t* inserted;
        const char32_t* after;
    };
    // Positions count whole characters, which is why the text is char32_t: one kana replaces the
    // two letters "ka".
    const Row rows[] = {
        { U"", 0, 0, U"ka", U"ka" },      { U"ka", 0, 2, U"\u304B", U"\u304B" }, { U"abc", 1, 1, U"XY", U"aXYc" },
        { U"abc", 3, 0, U"d", U"abcd" },  { U"abc", 1, 99, U"", U"a" }, // a length past the end
        { U"abc", -5, 1, U"Z", U"Zbc" },                                // a negative start
        { U"abc", 99, 3, U"!", U"abc!" },                               // a start past the end
        { U"abc", 0, -2, U"0", U"0abc" },                               // a negative length removes nothing
        { U"abc", 0, 3, U"", U"" },                                     // a done-style deletion
    };
    for (const Row& row : rows)
    {
        // The change edits the text in place, so each row works on its own copy.
        std::u32string text = row.before;
        win32::X11ImeApplyPreeditChange(text, row.first, row.length, row.inserted);
        EXPECT_EQ(text, std::u32string(row.after)) << "first " << row.first << " length " << row.length;
    }
}
