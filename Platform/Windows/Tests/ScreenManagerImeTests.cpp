// Input-method composition of the main window: the IME layer's messages
// through ImeHandleMessage into a recording sink (composition, committed
// text, native mode, the candidate notices in full screen, the candidate
// position, a click committing), surrogate pairs, and one pass into the
// real input manager's fields.
#include "Platform/Windows/PlayerShell/ScreenManagerIme.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "External/Win32/Ime.h"
#include "External/Win32/WindowInput.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
// Receives IME text in place of the input manager. Typed text is appended and adds up until a test
// clears it, while the composition is replaced on each call and also logged, so a test can check
// the order of updates as well as the final state.
class RecordingImeSink final : public IImeTextSink
{
public:
    void AppendTypedText(const char* utf8, size_t length) override { typed.append(utf8, length); }
    void SetCompositionString(const char* utf8, size_t length) override
    {
        composition.assign(utf8, length);
        compositions.push_back(composition);
    }
    Vector2f GetCompositionCursorPos() const override { return cursor; }
    void SetImeNativeMode(bool value) override { native.push_back(value); }

    std::string typed;
    std::string composition;
    std::vector<std::string> compositions;
    std::vector<bool> native;
    Vector2f cursor{0.0f, 0.0f};
};

struct ImeAnswer
{
    UINT message;
    WPARAM wParam;
    bool handled;
    LRESULT result;
};
// Filled by ImeTestWindowProc, which is a plain function with no pointer to the running test.
// SetUp and TearDown both empty it, so answers do not carry over between tests.
std::vector<ImeAnswer> g_ImeAnswers;

// Gives ImeHandleMessage the first look at each message and calls DefWindowProcW only when it
// declines. The recorded result is the handler's own, so for a declined message it is not what the
// window finally returned.
LRESULT ImeTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    const bool handled = ImeHandleMessage(window, message, wParam, lParam, result);
    // Messages numbered below WM_IME_STARTCOMPOSITION, such as those of window creation, are left
    // out, which keeps the record short enough for tests that count its entries.
    if (message >= WM_IME_STARTCOMPOSITION || (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK))
        g_ImeAnswers.push_back({message, wParam, handled, result});
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

class ScreenManagerImeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &ImeTestWindowProc;
        windowClass.lpszClassName = u"ScreenImeTestClass";
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        m_Window =
            CreateWindowExW(0, u"ScreenImeTestClass", u"ime", WS_OVERLAPPEDWINDOW, 40, 70, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        m_Screen = new ScreenManagerHeadless(320, 240);
        SetScreenManager(m_Screen);
        // From here on the handler writes to m_Sink. Passing nullptr, as TearDown does, takes the
        // override away again.
        SetImeTextSinkForTests(&m_Sink);
        g_ImeAnswers.clear();
    }
    void TearDown() override
    {
        // The sink is a member and dies with the fixture, so it is detached first, before the
        // window is destroyed and can send further messages.
        SetImeTextSinkForTests(nullptr);
        SetScreenManager(nullptr);
        DestroyWindow(m_Window);
        // A window class can be unregistered only once its windows are gone, hence after
        // DestroyWindow.
        UnregisterClassW(u"ScreenImeTestClass", nullptr);
        g_ImeAnswers.clear();
    }
    // Finds the first recorded answer for a message; a wParam of -1 matches every value. The
    // pointer leads into g_ImeAnswers, so it is good only until the next message is recorded or
    // the list is cleared.
    const ImeAnswer* Answer(UINT message, WPARAM wParam = WPARAM(-1)) const
    {
        for (const ImeAnswer& answer : g_ImeAnswers)
            if (answer.message == message && (wParam == WPARAM(-1) || answer.wParam == wParam))
                return &answer;
        return nullptr;
    }

    HWND m_Window = nullptr;
    ScreenManagerHeadless* m_Screen = nullptr;
    RecordingImeSink m_Sink;
};
} // namespace

TEST_F(ScreenManagerImeTest, CompositionIsShownWhileComposingAndCommittedTextIsTyped)
{
    Win32HeadlessImeCompose(m_Window, "k", 1);
    Win32HeadlessImeCompose(m_Window, "\xE3\x81\x8B", 1);
    EXPECT_EQ(m_Sink.composition, "\xE3\x81\x8B");
    EXPECT_EQ(m_Sink.typed, "") << "nothing is typed while composing";
    Win32HeadlessImeCommit(m_Window, "\xE8\x9A\x8A!");
    EXPECT_EQ(m_Sink.typed, "\xE8\x9A\x8A!");
    EXPECT_EQ(m_Sink.composition, "") << "the end clears the composition";
    // Two updates while composing and one clearing for the whole commit. The committed text goes
    // to typed alone and never appears here as a composition.
    EXPECT_EQ(m_Sink.compositions, (std::vector<std::string>{"k", "\xE3\x81\x8B", ""}));
    const ImeAnswer* start = Answer(WM_IME_STARTCOMPOSITION);
    // Two compose calls and a commit have run; this is the first composition message, the one that
    // carried "k".
    const ImeAnswer* composition = Answer(WM_IME_COMPOSITION);
    const ImeAnswer* end = Answer(WM_IME_ENDCOMPOSITION);
    ASSERT_TRUE(start != nullptr && composition != nullptr && end != nullptr);
    EXPECT_TRUE(start->handled);
    EXPECT_TRUE(composition->handled);
    EXPECT_EQ(composition->result, 0);
    EXPECT_FALSE(end->handled) << "the end goes on to default processing";
}

TEST_F(ScreenManagerImeTest, NotificationsSetNativeModeAndSwallowCandidatesOnlyInFullScreen)
{
    // The extra 0x8 stays set in both calls, so the second mode is not zero and still has to
    // report false: only the IME_CMODE_NATIVE bit counts.
    Win32HeadlessImeConversion(m_Window, IME_CMODE_NATIVE | 0x8);
    Win32HeadlessImeConversion(m_Window, 0x8);
    EXPECT_EQ(m_Sink.native, (std::vector<bool>{true, false}));
    const ImeAnswer* conversion = Answer(WM_IME_NOTIFY, IMN_SETCONVERSIONMODE);
    ASSERT_NE(conversion, nullptr);
    // The sink has been told, yet the notice is left unhandled so that default processing sees it
    // too.
    EXPECT_FALSE(conversion->handled);

    struct Row
    {
        bool fullScreen;
        DWORD command;
        bool handled;
    };
    // The three candidate notices are swallowed in full screen and passed on in a window. The last
    // two rows show that full screen alone does not make a notice handled.
    const Row rows[] = {
        {false, IMN_CHANGECANDIDATE, false},
        {false, IMN_CLOSECANDIDATE, false},
        {false, IMN_OPENCANDIDATE, false},
        {true, IMN_CHANGECANDIDATE, true},
        {true, IMN_CLOSECANDIDATE, true},
        {true, IMN_OPENCANDIDATE, true},
        {true, 0x0002, false},
        {true, 0x0008, false}, // other notices
    };
    for (const Row& row : rows)
    {
        m_Screen->SetResolutionImmediate(320, 240, row.fullScreen, 0);
        ASSERT_EQ(m_Screen->IsFullscreen(), row.fullScreen);
        // Emptied after the resolution change, so the single answer expected below can only be the
        // row's own notice.
        g_ImeAnswers.clear();
        Win32HeadlessImeNotify(m_Window, row.command);
        ASSERT_EQ(g_ImeAnswers.size(), 1u);
        EXPECT_EQ(g_ImeAnswers[0].handled, row.handled) << "command " << row.command << " full screen " << row.fullScreen;
        EXPECT_EQ(g_ImeAnswers[0].result, 0);
    }
}

TEST_F(ScreenManagerImeTest, TheCandidateWindowGoesBelowTheCompositionCursor)
{
    RECT rect = {};
    ASSERT_TRUE(GetWindowRect(m_Window, &rect));
    // The fraction shows that the position is cut to whole pixels: 12.75 becomes 12, not 13.
    m_Sink.cursor = Vector2f(12.75f, 5.0f);
    IMECHARPOSITION position = {};
    position.dwSize = sizeof(position);
    const LRESULT answer = SendMessageW(m_Window, WM_IME_REQUEST, IMR_QUERYCHARPOSITION, reinterpret_cast<LPARAM>(&position));
    EXPECT_EQ(answer, 1);
    // The cursor is offset from the window rectangle, frame included, and the answer lies 30
    // pixels lower. With the window at (40, 70) it is (52, 105).
    EXPECT_EQ(position.pt.x, 12 + rect.left);
    EXPECT_EQ(position.pt.y, 5 + rect.top + 30);
    // Other requests are not ours.
    EXPECT_EQ(SendMessageW(m_Window, WM_IME_REQUEST, 0x0001, 0), 0);
    // Looked up by wParam as well, because the first recorded WM_IME_REQUEST is the position query
    // above.
    ASSERT_NE(Answer(WM_IME_REQUEST, 0x0001), nullptr);
    EXPECT_FALSE(Answer(WM_IME_REQUEST, 0x0001)->handled);
}

TEST_F(ScreenManagerImeTest, AClickCommitsThePendingComposition)
{
    for (UINT button : {UINT(WM_LBUTTONDOWN), UINT(WM_RBUTTONDOWN), UINT(WM_MBUTTONDOWN)})
    {
        m_Sink.typed.clear();
        Win32HeadlessImeCompose(m_Window, "ni", 2);
        // Drops the messages of composing, so that the answer found below belongs to this round's
        // click.
        g_ImeAnswers.clear();
        SendMessageW(m_Window, button, 0, 0);
        EXPECT_EQ(m_Sink.typed, "ni") << button;
        EXPECT_EQ(m_Sink.composition, "") << "the composition ended with the click";
        // Asks the input context itself and not just the sink: a length of 0 means that no
        // composition is pending there. Each context obtained has to be released.
        HIMC context = ImmGetContext(m_Window);
        EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0), 0);
        ImmReleaseContext(m_Window, context);
        ASSERT_NE(Answer(button), nullptr);
        EXPECT_FALSE(Answer(button)->handled) << "the click goes on";
    }
    // With nothing composed a click types nothing.
    m_Sink.typed.clear();
    // The loop ended every composition, so this click finds nothing to commit.
    SendMessageW(m_Window, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(m_Sink.typed, "");
}

TEST_F(ScreenManagerImeTest, AWindowWithoutAContextGetsItsDefaultBack)
{
    // Takes the input context away, so the handler has to attach the window's default one before
    // composing can start.
    ImmAssociateContext(m_Window, nullptr);
    ASSERT_EQ(ImmGetContext(m_Window), nullptr);
    // Starts at a value other than 0, so the 0 expected below must have been written by the
    // handler.
    LRESULT result = 7;
    EXPECT_TRUE(ImeHandleMessage(m_Window, WM_IME_STARTCOMPOSITION, 0, 0, result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ImmGetContext(m_Window), ImmGetDefaultContext(m_Window));
}

TEST_F(ScreenManagerImeTest, CommittedUnitsBecomeUtf8WithPairsJoined)
{
    struct Row
    {
        std::u16string units;
        std::string utf8;
    };
    // Units arrive one at a time, so a high half waits for the next call. In the last row the
    // second high half turns the first into U+FFFD (EF BF BD) and then joins DE00 as U+1F600.
    const Row rows[] = {
        {u"A", "A"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u868A", "\xE8\x9A\x8A"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"}, // a pair: one 4-byte character
        {u"\xD83Dx", "\xEF\xBF\xBDx"},         // a high half alone
        {u"\xDE00", "\xEF\xBF\xBD"},           // a low half alone
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Row& row : rows)
    {
        m_Sink.typed.clear();
        for (char16_t unit : row.units)
            AppendImeCharUtf8(unit);
        // The waiting half is kept outside the sink, so clearing typed would not drop it. One left
        // over from a row would come out as EF BF BD before the full stop.
        AppendImeCharUtf8(u'.'); // flushes a waiting half
        EXPECT_EQ(m_Sink.typed, row.utf8 + ".");
    }
}

TEST(ScreenManagerImeInput, WithoutAnInputManagerNothingIsHandledAndWithOneItsFieldsAreWritten)
{
    StartObjectModel({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_InputManager});
    SetImeTextSinkForTests(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // This window does not forward to ImeHandleMessage, so the helpers only change the input
    // context and the test passes each message to the handler itself.
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.lpszClassName = u"ScreenImeInputClass";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    HWND window =
        CreateWindowExW(0, u"ScreenImeInputClass", u"ime", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    LRESULT result = 0;
    EXPECT_EQ(GetImeTextSink(), nullptr);
    EXPECT_FALSE(ImeHandleMessage(window, WM_IME_STARTCOMPOSITION, 0, 0, result));

    auto* input = static_cast<InputManager*>(Object::Produce(CLASS_ID(InputManager), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(input, nullptr);
    // With no test sink set, registering the manager is what makes GetImeTextSink return
    // something.
    SetManagerPtrInContext(ManagerContext::kInputManager, input);
    ASSERT_NE(GetImeTextSink(), nullptr);
    Win32HeadlessImeCompose(window, "ab", 2);
    // The lParam flag says which string to read from the context: GCS_COMPSTR here, GCS_RESULTSTR
    // after the commit below.
    EXPECT_TRUE(ImeHandleMessage(window, WM_IME_COMPOSITION, 0, GCS_COMPSTR, result));
    EXPECT_EQ(std::string(input->compositionString.c_str()), "ab");
    Win32HeadlessImeCommit(window, "AB");
    EXPECT_TRUE(ImeHandleMessage(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR, result));
    EXPECT_EQ(std::string(input->inputString.c_str()), "AB");
    EXPECT_FALSE(ImeHandleMessage(window, WM_IME_ENDCOMPOSITION, 0, 0, result));
    EXPECT_EQ(std::string(input->compositionString.c_str()), "");
    Win32HeadlessImeConversion(window, IME_CMODE_NATIVE);
    ImeHandleMessage(window, WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0, result);
    EXPECT_TRUE(input->imeIsSelected);

    // Unregistered before it is destroyed, so that GetImeTextSink cannot lead to a dead object.
    // The object model is reset last, once no object needs it.
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
    DestroySingleObject(input);
    DestroyWindow(window);
    UnregisterClassW(u"ScreenImeInputClass", nullptr);
    ResetObjectModel();
}
