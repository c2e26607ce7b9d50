// Tests of the window layer: classes, creation and destruction messages,
// window longs, the queue's order and filters, wake-ups from other threads
// and from a signal handler, and what the headless back end injects.
#include "External/Win32/Window.h"

#include <gtest/gtest.h>

#include "TestSupport/ThreadState.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

// One call of the window procedure as RecordingProc saw it. A test acts on a window, the layer
// calls RecordingProc directly or by way of DispatchMessageW, and the test then reads the records
// in call order, by index or through Messages.
struct Record
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// SetUp empties this list, and a test clears it again just before the step it checks. Without
// that, the messages of creation would come first and shift the indices the test reads.
std::vector<Record> g_Records;
// What the recording procedure answers for WM_NCCREATE and WM_CREATE.
LRESULT g_NcCreateAnswer = TRUE;
LRESULT g_CreateAnswer = 0;
// Taken from the CREATESTRUCTW while WM_NCCREATE is being handled, so that a test can compare it
// with the pointer it gave to Create.
LPVOID g_CreateParam = nullptr;
// The minimum tracking size the procedure puts into WM_GETMINMAXINFO.
POINT g_MinTrack = { 0, 0 };

// The record is stored before the answer is chosen, so a creation that the answer refuses is still
// seen. What has no case here goes to DefWindowProcW, whose handling of WM_CLOSE the headless
// close test depends on.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_Records.push_back({ window, message, wParam, lParam });
    switch (message)
    {
    case WM_NCCREATE: g_CreateParam = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams; return g_NcCreateAnswer;
    case WM_CREATE: return g_CreateAnswer;
    case WM_GETMINMAXINFO: reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = g_MinTrack; return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A null window selects the records of all windows. That is needed when creation is refused, since
// the test then has no handle to filter by.
std::vector<UINT> Messages(HWND window)
{
    std::vector<UINT> out;
    for (const Record& r : g_Records)
        if (window == nullptr || r.window == window)
            out.push_back(r.message);
    return out;
}

class Win32Window : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Records.clear();
        g_NcCreateAnswer = TRUE;
        g_CreateAnswer = 0;
        g_CreateParam = nullptr;
        g_MinTrack = { 0, 0 };
        m_ClassName = u"VelkaTestClass";
        // The counter gives each test its own class name: the first gets the ending AA, the 26th
        // ZB and the 27th AB. The increment sits in this line, so the next one already works with
        // the raised count. Endings repeat after 676 tests.
        m_ClassName += static_cast<char16_t>(u'A' + s_Classes++ % 26);
        m_ClassName += static_cast<char16_t>(u'A' + s_Classes / 26 % 26);
        // The extra bytes hold two pointer-sized values, which is the bound that the window long
        // test probes.
        m_Atom = Register(m_ClassName.c_str(), 2 * sizeof(LONG_PTR));
        ASSERT_NE(m_Atom, 0);
        // Both baselines are read after the registration, so m_Classes counts this test's class
        // and a successful unregistration shows as m_Classes - 1.
        m_Windows = Win32TestWindowCount();
        m_Classes = Win32TestClassCount();
    }

    // The order matters. Windows go first, because a class with windows can't be unregistered and
    // a visible window would offer WM_PAINT to the emptying loop again and again.
    void TearDown() override
    {
        // A test may have destroyed a window already, or a parent may have taken its child along,
        // so each handle is checked before it is used.
        for (HWND w : m_Created)
            if (IsWindow(w))
                DestroyWindow(w);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
        }
        UnregisterClassW(MAKEINTATOM(m_Atom), nullptr);
        EXPECT_EQ(Win32TestWindowCount(), 0);
    }

    static ATOM Register(LPCWSTR name, int extra, WNDPROC proc = RecordingProc)
    {
        WNDCLASSEXW cls = {};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = proc;
        cls.cbWndExtra = extra;
        cls.lpszClassName = name;
        return RegisterClassExW(&cls);
    }

    // The tests calculate with this placement: position (10, 20) and size 300 by 200. A window
    // that was made is noted for TearDown, and a refused creation returns null and leaves no
    // entry.
    HWND Create(DWORD style = 0, HWND parent = nullptr, LPVOID param = nullptr)
    {
        HWND w = CreateWindowExW(0, m_ClassName.c_str(), u"title", style, 10, 20, 300, 200, parent, nullptr, nullptr, param);
        if (w)
            m_Created.push_back(w);
        return w;
    }

    // Every message waiting now, removed.
    static std::vector<MSG> Drain()
    {
        std::vector<MSG> out;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
            out.push_back(m);
            // Removing WM_PAINT does not end it: the message is offered until the window is
            // validated, so without this call the loop would not finish.
            if (m.message == WM_PAINT)
                ValidateRect(m.hwnd, nullptr);
        }
        return out;
    }

    static inline int s_Classes = 0;
    std::u16string m_ClassName;
    ATOM m_Atom = 0;
    int m_Windows = 0;
    int m_Classes = 0;
    std::vector<HWND> m_Created;
};

TEST_F(Win32Window, ClassesAreNamedOnceAndStayWhileTheyHaveWindows)
{
    // The same name in capitals stands for the same class. The second registration must therefore
    // fail, and the capital name must work for unregistering too.
    std::u16string upper = m_ClassName;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    EXPECT_EQ(Register(upper.c_str(), 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    EXPECT_GE(m_Atom, 0xC000);

    HWND w = Create();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Win32TestWindowCount(), m_Windows + 1);
    // A refused unregistration must leave the class in place, which the unchanged class count
    // below shows.
    EXPECT_FALSE(UnregisterClassW(upper.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    EXPECT_EQ(Win32TestClassCount(), m_Classes);

    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(Win32TestWindowCount(), m_Windows);
    EXPECT_TRUE(UnregisterClassW(upper.c_str(), nullptr));
    EXPECT_EQ(Win32TestClassCount(), m_Classes - 1);
    // The atom died with the class, so it no longer finds anything, just as the name doesn't in
    // the creation that follows.
    EXPECT_FALSE(UnregisterClassW(MAKEINTATOM(m_Atom), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    EXPECT_EQ(CreateWindowExW(0, m_ClassName.c_str(), nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    // Registered again so that the fixture's clean-up finds it.
    m_Atom = Register(m_ClassName.c_str(), 0);
    EXPECT_NE(m_Atom, 0);
}

TEST_F(Win32Window, CreationSendsTheCreateMessagesWithTheParameterAndMayBeRefused)
{
    int marker = 0;
    HWND w = Create(0, nullptr, &marker);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_CreateParam, &marker);
    std::vector<UINT> expected = { WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE };
    EXPECT_EQ(Messages(w), expected);
    // Record 2 is WM_SIZE in the order checked above. Its low word is the width 300 and its high
    // word the height 200, as Create asked.
    EXPECT_EQ(g_Records[2].lParam, MAKELPARAM(300, 200));
    EXPECT_FALSE(IsWindowVisible(w));

    struct Case
    {
        LRESULT ncCreate;
        LRESULT create;
        std::vector<UINT> messages;
    };
    // A refusal in WM_CREATE comes after the window was set up, so both destruction messages
    // follow. A refusal in WM_NCCREATE comes earlier, and only WM_NCDESTROY is sent.
    const Case cases[] = {
        { TRUE, -1, { WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY } },
        { FALSE, 0, { WM_NCCREATE, WM_NCDESTROY } },
    };
    for (const Case& c : cases)
    {
        g_Records.clear();
        g_NcCreateAnswer = c.ncCreate;
        g_CreateAnswer = c.create;
        EXPECT_EQ(Create(), nullptr);
        EXPECT_EQ(Messages(nullptr), c.messages);
        // The one extra window is the first one, still alive. A refused creation must not leave a
        // window counted.
        EXPECT_EQ(Win32TestWindowCount(), m_Windows + 1);
    }
}

TEST_F(Win32Window, WindowLongsArePointerSizedAndBoundedByTheExtraBytes)
{
    HWND w = Create();
    ASSERT_NE(w, nullptr);
    // The value needs more than 32 bits, so storage that cut it to a 32-bit long would fail the
    // comparison.
    const LONG_PTR pointer = static_cast<LONG_PTR>(0x7FEDCBA987654321LL);
    struct Case
    {
        int index;
        bool fits;
    };
    // With 8-byte pointers the class has 16 extra bytes. Index 8 uses bytes 8 to 15 and fits,
    // index 9 would reach byte 16, and index 16 starts past the end.
    const Case cases[] = {
        { GWLP_USERDATA, true },
        { 0, true },
        { static_cast<int>(sizeof(LONG_PTR)), true },
        { static_cast<int>(sizeof(LONG_PTR)) + 1, false },
        { 2 * static_cast<int>(sizeof(LONG_PTR)), false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        // A previous value of 0 and a failure both return 0, so only the last error tells them
        // apart. It starts as another error to show that a successful call resets it.
        SetLastError(ERROR_ACCESS_DENIED);
        EXPECT_EQ(SetWindowLongPtrW(w, c.index, pointer), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.fits ? ERROR_SUCCESS : ERROR_INVALID_INDEX));
        EXPECT_EQ(GetWindowLongPtrW(w, c.index), c.fits ? pointer : 0);
        if (c.fits)
        {
            // The second write returns what the first one stored, which proves that the return
            // value is the previous content.
            EXPECT_EQ(SetWindowLongPtrW(w, c.index, 5), pointer);
        }
    }
    EXPECT_EQ(GetWindowLongPtrW(reinterpret_cast<HWND>(0x1234), GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Win32Window, DestroyingSendsDestroyChildrenFirstAndDropsLaterPosts)
{
    HWND parent = Create();
    HWND child = Create(WS_CHILD, parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    // The wParam values 1, 2 and 3 mark whom each post was for: the parent, the child and no
    // window. Destruction must drop the first two and keep the third.
    ASSERT_TRUE(PostMessageW(parent, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessageW(child, WM_USER, 2, 0));
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER, 3, 0));
    g_Records.clear();

    EXPECT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Record& r : g_Records)
        order.emplace_back(r.window, r.message);
    // The parent hears WM_DESTROY first, while its child still exists. The child then goes
    // completely before the parent gets its final WM_NCDESTROY.
    std::vector<std::pair<HWND, UINT>> expected = {
        { parent, WM_DESTROY }, { child, WM_DESTROY }, { child, WM_NCDESTROY }, { parent, WM_NCDESTROY }
    };
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));

    SetLastError(0);
    EXPECT_FALSE(PostMessageW(parent, WM_USER, 4, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(DestroyWindow(parent));
    // Only the message without a window is left.
    std::vector<MSG> left = Drain();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].wParam, 3u);
}

TEST_F(Win32Window, QuitComesAfterEveryPostedMessageAndGetMessageAnswersZero)
{
    HWND w = Create();
    ASSERT_TRUE(PostMessageW(w, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessageW(nullptr, WM_APP, 2, 0));
    // The quit is requested before the last post, yet the loop must see 1, 2 and 3 first. A quit
    // queued like an ordinary message would hide the 3.
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessageW(w, WM_USER, 3, 0));

    std::vector<WPARAM> seen;
    MSG m;
    BOOL result;
    // The comparison with zero ends the loop on WM_QUIT, which gives 0, and on an error, which
    // gives -1. The check after the loop tells which it was.
    while ((result = GetMessageW(&m, nullptr, 0, 0)) > 0)
    {
        if (m.message == WM_PAINT)
        {
            ValidateRect(m.hwnd, nullptr);
            continue;
        }
        seen.push_back(m.wParam);
        EXPECT_EQ(DispatchMessageW(&m), 0);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(seen, (std::vector<WPARAM>{ 1, 2, 3 }));
    // GetMessageW took the quit with it, so a second one must not turn up.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // A filter window that doesn't exist is answered with -1 at once instead of a wait for a
    // message that can't come.
    EXPECT_EQ(GetMessageW(&m, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
}

TEST_F(Win32Window, PeekLeavesTheMessageUnlessAskedToRemoveAndFilters)
{
    HWND a = Create();
    HWND b = Create();
    ASSERT_TRUE(PostMessageW(a, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessageW(b, WM_USER + 2, 0, 0));
    ASSERT_TRUE(PostMessageW(a, WM_USER + 3, 0, 0));
    MSG m;
    for (int i = 0; i < 2; ++i)
    {
        // Two looks without removal must give the same message, the oldest in the queue.
        ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    }
    // The window filter passes over the older message of the other window and leaves it queued.
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    // By now only WM_USER + 1 is left, which lies just outside this range. The unfiltered call
    // below must still find it.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER + 2, WM_USER + 3, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Window, ABlockedGetMessageWakesForAPostFromAnotherThread)
{
    HWND w = Create();
    // Taken here because this thread runs the loop. The poster needs the kernel's id of the
    // waiting thread, not its own.
    const pid_t loop = CurrentThreadKernelId();
    std::atomic<bool> postedWhileBlocked{ false };
    std::thread poster([w, loop, &postedWhileBlocked] {
        // The post comes while the loop sleeps in its wait, not before it.
        postedWhileBlocked = WaitUntilThreadBlocksInPoll(loop);
        // The post is made whatever the wait answered. If the loop was never seen sleeping, the
        // flag check fails but GetMessageW still returns.
        PostMessageW(w, WM_USER, 42, 0);
    });
    MSG m;
    EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.wParam, 42u);
    poster.join();
    EXPECT_TRUE(postedWhileBlocked);
}

// A signal handler receives only the signal number, so the slot has to reach it through a global.
int g_SignalSlot = -1;
void RaiseSlot(int) { Win32RaiseSignalMessage(g_SignalSlot); }

TEST_F(Win32Window, ASignalHandlerHasTheLoopPostItsMessage)
{
    HWND w = Create();
    g_SignalSlot = Win32RegisterSignalMessage(w, WM_CLOSE, 0, 9);
    ASSERT_GE(g_SignalSlot, 0);
    struct sigaction action = {}, old = {};
    action.sa_handler = RaiseSlot;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

    // Raised twice before the loop looks: one message.
    raise(SIGUSR1);
    raise(SIGUSR1);
    std::vector<MSG> first = Drain();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(first[0].lParam, 9);

    pthread_t loop = pthread_self();
    const pid_t loopId = CurrentThreadKernelId();
    std::atomic<bool> raisedWhileBlocked{ false };
    std::thread sender([loop, loopId, &raisedWhileBlocked] {
        // The signal interrupts the loop's wait instead of coming before it.
        raisedWhileBlocked = WaitUntilThreadBlocksInPoll(loopId);
        // The signal is sent to the loop's thread in particular. One sent to the process could be
        // handled by another thread and would not interrupt the wait.
        pthread_kill(loop, SIGUSR1);
    });
    MSG m;
    EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(m.hwnd, w);
    sender.join();
    EXPECT_TRUE(raisedWhileBlocked);
    // The old handler returns before the slot is given up, so a late signal can't raise a slot
    // that is no longer registered.
    sigaction(SIGUSR1, &old, nullptr);
    Win32UnregisterSignalMessage(g_SignalSlot);
}

// The wParam names the sending thread and the lParam counts its posts. Messages of different
// threads may mix freely, but each thread's own numbers must run from 0 to 1999 without a gap or a
// repeat.
TEST_F(Win32Window, PostsFromSeveralThreadsArriveOnceEachInTheirOrder)
{
    HWND w = Create();
    constexpr int kThreads = 4, kPosts = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([w, t] {
            for (int i = 0; i < kPosts; ++i)
                while (!PostMessageW(w, WM_USER, static_cast<WPARAM>(t), i))
                {
                }
        });
    std::vector<int> next(kThreads, 0);
    int received = 0;
    MSG m;
    // The count is tested first. After the last message GetMessageW would have nothing to return
    // and would block.
    while (received < kThreads * kPosts && GetMessageW(&m, nullptr, 0, 0) > 0)
    {
        if (m.message != WM_USER)
            continue;
        ASSERT_LT(m.wParam, static_cast<WPARAM>(kThreads));
        EXPECT_EQ(m.lParam, next[m.wParam]);
        ++next[m.wParam];
        ++received;
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(received, kThreads * kPosts);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
}

TEST_F(Win32Window, SendIsADirectCallOnTheOwningThreadOnly)
{
    HWND w = Create();
    g_Records.clear();
    EXPECT_EQ(SendMessageW(w, WM_USER, 1, 2), 0);
    ASSERT_EQ(g_Records.size(), 1u);
    DWORD error = 0;
    // Starting at 1 makes the expected 0 visible as an answer and not as a value left untouched.
    LRESULT answer = 1;
    std::thread other([&] {
        answer = SendMessageW(w, WM_USER, 3, 4);
        error = GetLastError();
    });
    other.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The count stays at one, so the send from the other thread never reached the window
    // procedure.
    EXPECT_EQ(g_Records.size(), 1u);
}

TEST_F(Win32Window, LastErrorIsPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // A fresh thread must read 0, and the starting value 1 shows that the read took place. The
    // error it sets must not reach this thread.
    DWORD seen = 1;
    std::thread other([&] {
        seen = GetLastError();
        SetLastError(ERROR_INVALID_INDEX);
    });
    other.join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Win32Window, HeadlessCloseRequestDestroysThroughTheDefaultProcedure)
{
    HWND w = Create();
    Win32HeadlessRequestClose(w);
    // The request only leaves work for the loop, so the window still exists here.
    EXPECT_TRUE(IsWindow(w));
    // Drain doesn't dispatch, so the procedure must be called from inside PeekMessageW for the
    // window to be gone afterwards.
    Drain();
    EXPECT_FALSE(IsWindow(w));
    std::vector<UINT> all = Messages(w);
    // The creation messages come first in the list, so only its last three entries are compared.
    // The old handle value still selects them after the window went.
    ASSERT_GE(all.size(), 3u);
    std::vector<UINT> tail(all.end() - 3, all.end());
    EXPECT_EQ(tail, (std::vector<UINT>{ WM_CLOSE, WM_DESTROY, WM_NCDESTROY }));
}

TEST_F(Win32Window, HeadlessActivationResizeAndKeys)
{
    HWND w = Create(WS_VISIBLE);
    Drain();
    g_Records.clear();
    g_MinTrack = { 128, 128 };
    Win32HeadlessActivate(w, false, true);
    Win32HeadlessActivate(w, true, false);
    // The width 50 lies below the minimum of 128 and is raised to it, while the height 600 passes
    // unchanged. WM_GETMINMAXINFO therefore has to come before WM_SIZE.
    Win32HeadlessResize(w, 50, 600);
    // Nothing is posted; the resized window wants painting.
    std::vector<MSG> posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_PAINT));
    ASSERT_EQ(g_Records.size(), 5u);
    EXPECT_EQ(g_Records[0].message, static_cast<UINT>(WM_ACTIVATE));
    // The low word holds the activation state and the high word says whether the window is
    // minimised, matching the two flags given to Win32HeadlessActivate.
    EXPECT_EQ(g_Records[0].wParam, MAKEWPARAM(WA_INACTIVE, 1));
    EXPECT_EQ(g_Records[1].wParam, MAKEWPARAM(WA_ACTIVE, 0));
    EXPECT_EQ(g_Records[2].message, static_cast<UINT>(WM_GETMINMAXINFO));
    EXPECT_EQ(g_Records[3].message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(g_Records[3].lParam, MAKELPARAM(128, 600));
    EXPECT_EQ(g_Records[4].message, static_cast<UINT>(WM_EXITSIZEMOVE));
    RECT client;
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client.right, 128);
    EXPECT_EQ(client.bottom, 600);

    Win32HeadlessActivate(w, false, true);
    Drain();
    EXPECT_TRUE(IsIconic(w));

    struct Key
    {
        UINT vk;
        bool down;
        bool alt;
        UINT message;
        LPARAM lParam;
    };
    // Bit 30 says the key was down before, bit 31 marks a release and bit 29 that Alt is held; the
    // low word is a repeat count of 1. The release of A is thus 0xC0000001 in its low 32 bits. A
    // second press without a release counts as a repeat.
    const Key keys[] = {
        { 'A', true, false, WM_KEYDOWN, 1 },
        { 'A', true, false, WM_KEYDOWN, 1 | LPARAM(1) << 30 },
        { 'A', false, false, WM_KEYUP, 1 | LPARAM(1) << 30 | LPARAM(1) << 31 },
        { VK_RETURN, true, true, WM_SYSKEYDOWN, 1 | LPARAM(1) << 29 },
        { VK_RETURN, true, true, WM_SYSKEYDOWN, 1 | LPARAM(1) << 29 | LPARAM(1) << 30 },
    };
    for (const Key& k : keys)
        Win32HeadlessKey(w, k.vk, k.down, k.alt);
    posted = Drain();
    ASSERT_EQ(posted.size(), std::size(keys));
    for (size_t i = 0; i < posted.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(posted[i].message, keys[i].message);
        EXPECT_EQ(posted[i].wParam, keys[i].vk);
        EXPECT_EQ(posted[i].lParam, keys[i].lParam);
    }
    // The table leaves Enter pressed, so it is released here and the resulting message is taken
    // from the queue.
    Win32HeadlessKey(w, VK_RETURN, false, true);
    Drain();
}

TEST_F(Win32Window, PlacementShowingAndPainting)
{
    HWND w = Create();
    Drain();
    g_Records.clear();
    // SWP_NOMOVE makes the two zeros irrelevant: the window stays at (10, 20), and no WM_MOVE is
    // expected. Its right edge becomes 10 + 640 = 650 and its bottom edge 20 + 360 = 380.
    ASSERT_TRUE(SetWindowPos(w, HWND_TOP, 0, 0, 640, 360, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(Messages(w), (std::vector<UINT>{ WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE }));
    RECT rect;
    ASSERT_TRUE(GetWindowRect(w, &rect));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 650);
    EXPECT_EQ(rect.bottom, 380);

    MSG m;
    // A hidden window has nothing to paint, even after a resize.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    g_Records.clear();
    // ShowWindow answers whether the window was visible before the call, so showing a hidden one
    // gives FALSE and minimising it later gives TRUE.
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(Messages(w), (std::vector<UINT>{ WM_SHOWWINDOW }));
    // Painting is offered until the window is validated.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    }
    EXPECT_TRUE(ValidateRect(w, nullptr));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));

    g_Records.clear();
    EXPECT_TRUE(ShowWindow(w, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(w));
    ASSERT_EQ(Messages(w), (std::vector<UINT>{ WM_SIZE }));
    EXPECT_EQ(g_Records[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    EXPECT_TRUE(ShowWindow(w, SW_RESTORE));
    EXPECT_FALSE(IsIconic(w));
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE, WS_VISIBLE);

    ASSERT_TRUE(SetWindowTextW(w, u"Velka \U0001F600"));
    // Lengths count UTF-16 units. The five letters and the space make 6, and the emoji takes a
    // surrogate pair, so the total is 8.
    EXPECT_EQ(GetWindowTextLengthW(w), 8);
    char16_t buffer[6];
    // Six places hold five characters and the terminating zero. The text is cut to fit, and the
    // answer leaves the zero out.
    EXPECT_EQ(GetWindowTextW(w, buffer, 6), 5);
    EXPECT_EQ(std::u16string(buffer), u"Velka");
}

TEST_F(Win32Window, ClientToScreenAddsTheWindowAndItsParents)
{
    HWND parent = Create();
    HWND child = Create(WS_CHILD, parent); // at (10, 20) in the parent's client area
    ASSERT_NE(child, nullptr);
    POINT point{ 5, 7 };
    ASSERT_TRUE(ClientToScreen(parent, &point));
    EXPECT_EQ(point.x, 15);
    EXPECT_EQ(point.y, 27);
    // The point is converted in place, so it has to be set again. For the child both offsets add
    // up: 5 + 10 + 10 = 25 and 7 + 20 + 20 = 47.
    point = { 5, 7 };
    ASSERT_TRUE(ClientToScreen(child, &point));
    EXPECT_EQ(point.x, 25);
    EXPECT_EQ(point.y, 47);
    EXPECT_FALSE(ClientToScreen(parent, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(ClientToScreen(reinterpret_cast<HWND>(0x1234), &point));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Win32WindowMessages, RegisteredMessagesHaveOneNumberPerName)
{
    UINT a = RegisterWindowMessageA("VelkaTestIdentityMessage");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    // Names are compared without regard to case, so this spelling gives the number already handed
    // out.
    EXPECT_EQ(RegisterWindowMessageA("velkatestidentitymessage"), a);
    UINT b = RegisterWindowMessageA("VelkaTestOtherMessage");
    EXPECT_NE(b, a);
    EXPECT_GE(b, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
    EXPECT_EQ(timeBeginPeriod(1), static_cast<UINT>(TIMERR_NOERROR));
    EXPECT_EQ(timeEndPeriod(1), static_cast<UINT>(TIMERR_NOERROR));
}
} // namespace
