/*
 * Sends messages through the logging functions and checks what arrives at the console, at the
 * registered log sinks and at the scripts' callback. For one entry the scripts' callback runs
 * first, then the sinks, then the console, and several expected texts depend on that order. Later
 * tests cover the log file: its path, the moment the standard streams move to it, what happens
 * when it cannot be opened, and showing it in a desktop viewer. Hooks, path and stack trace
 * setting are process-wide, so a fixture resets them around its tests; the test that needs the
 * init callbacks runs in a child process instead.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Tests/LogTestsSupport.h"
#include "Runtime/Core/Threads/Thread.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

#include <gtest/gtest.h>

#include "Runtime/Core/CoreHooks.h"
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Installs the callback in one of the two hook members and nulls the other, so a test sees one
// route at a time; a null callback clears both. The hooks are read, changed and written back as a
// whole, which keeps the stack trace and player log hooks a test has already installed.
void UseManagedLog(ManagedLogCallback callback, bool anyThread)
{
    CoreHooks hooks = GetCoreHooks();
    hooks.managedLog = anyThread ? nullptr : callback;
    hooks.managedLogFromAnyThread = anyThread ? callback : nullptr;
    SetCoreHooks(hooks);
}

// Changes this one hook on a copy of the current set, so the managed callbacks stay as they are.
void UsePlayerLogSetting(PlayerLogSettingQuery query)
{
    CoreHooks hooks = GetCoreHooks();
    hooks.playerLogSetting = query;
    SetCoreHooks(hooks);
}

// A missing file reads as an empty string. The viewer test relies on this while it polls for a
// record that has not been written yet.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces earlier content. The stream closes on return, so the text is in the file before the
// code under test opens it.
void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Owns copies of the texts, so a test can check them after the log call has returned.
struct ManagedCall
{
    std::string message, stackTrace;
    LogType type;
};
// Has no lock: a test that logs from a worker joins it before reading this, and the fixture
// empties it before each test.
std::vector<ManagedCall> g_ManagedCalls;

void RecordManaged(const VelkaStr& message, const VelkaStr& stackTrace, LogType type)
{
    g_ManagedCalls.push_back({std::string(message), std::string(stackTrace), type});
}

// The two answers of QueryPlayerLog: whether the setting is known yet, and what it is. Tests flip
// them between prints to move the moment at which the console stream is chosen.
bool g_SettingsLoaded = false;
bool g_UsePlayerLog = false;
// Returning false means "not known yet"; the value is filled in either way, so a caller has to
// look at the result first.
bool QueryPlayerLog(bool& usePlayerLog)
{
    usePlayerLog = g_UsePlayerLog;
    return g_SettingsLoaded;
}

// Gives each test a temporary folder, the calling thread as main thread, no log file and a fresh
// LogCapture. Tests change the stack trace type and the hooks freely, because TearDown puts them
// back.
class LogAssertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetLogFilePath lets this variable override the path it is given, so a value from the
        // developer's shell would change the results.
        unsetenv("VELKA_LOG_FILE");
        m_Folder = std::make_unique<TemporaryFolder>("velka-log");
        ASSERT_TRUE(m_Folder->IsValid());
        m_Dir = m_Folder->Path();
        m_SavedMainThread = Thread::mainThreadId;
        // The main-thread callback is chosen by comparing threads, so the thread running the test
        // has to be the recorded one.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        m_SavedStackTraceType = GetStackTraceLogType();
        g_ManagedCalls.clear();
        g_SettingsLoaded = false;
        g_UsePlayerLog = false;
        // Drops a log path left from before, so no test starts with the streams tied to an old
        // file.
        CloseLogFile();
        m_Log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        // Undoes SetUp with the folder last: the log file is closed before the folder that holds
        // it is removed.
        m_Log.reset();
        UseManagedLog(nullptr, false);
        logtest::UseStackTraceHook(nullptr);
        UsePlayerLogSetting(nullptr);
        CloseLogFile();
        SetStackTraceLogType(m_SavedStackTraceType);
        Thread::mainThreadId = m_SavedMainThread;
        unsetenv("VELKA_LOG_FILE");
        m_Folder.reset();
    }

    std::unique_ptr<TemporaryFolder> m_Folder;
    std::filesystem::path m_Dir;
    std::unique_ptr<LogCapture> m_Log;
    Thread::ThreadID m_SavedMainThread = 0;
    int m_SavedStackTraceType = kStackTraceLogScriptOnly;
};

// Each mode is checked twice, by LogTypeFromMode directly and by the type a sink receives for a
// message logged with it. When several bits are set, the stronger one decides regardless of its
// position: 0x20104 holds 0x20000, 0x100 and 0x4 and gives an exception, while 0x202 holds 0x2 and
// 0x200 and gives an assert rather than a warning. Bits such as 0x8 or 0x4000 alone give a plain
// log, like 0.
TEST_F(LogAssertTest, ModeBitsGiveLogTypeInMaskOrder)
{
    struct Case
    {
        int mode;
        LogType type;
    };
    const Case cases[] = {
        {0x1, LogType_Error},         {0x2, LogType_Assert},        {0x200000, LogType_Assert}, {0x4, LogType_Log},
        {0x11, LogType_Error},        {0x44, LogType_Error},        {0x80, LogType_Warning},    {0x1000, LogType_Warning},
        {0x100, LogType_Error},       {0x200, LogType_Warning},     {0x400, LogType_Log},       {0x804, LogType_Error},
        {0x2000, LogType_Error},      {0x100000, LogType_Error},    {0x8011, LogType_Error},    {0x8000, LogType_Log},
        {0x20000, LogType_Exception}, {0x20104, LogType_Exception}, {0x40001, LogType_Error},   {0x40200, LogType_Warning},
        {0x8, LogType_Log},           {0x20, LogType_Log},          {0x4000, LogType_Log},      {0x10000, LogType_Log},
        {0x80000, LogType_Log},       {0x202, LogType_Assert},      {0, LogType_Log},
    };
    SetStackTraceLogType(kStackTraceLogNone);
    // Takes up the console text of the whole loop; only the types matter here.
    ConsoleCapture out;
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << c.mode;
        m_Log->Clear();
        DebugStringToFile("m", 0, "", 0, c.mode);
        ASSERT_EQ(m_Log->Entries().size(), 1u);
        EXPECT_EQ(m_Log->Entries()[0].type, c.type) << std::hex << c.mode;
    }
}

TEST_F(LogAssertTest, ConsoleAndCallbackTextsPerStackTraceMode)
{
    struct Case
    {
        int stackTraceType;
        bool direct; // WriteDebugString with null stack texts
        const char* message;
        int errorNum;
        int mode;
        const char* console;
        const char* callback;
    };
    // Without stack traces, a mode 0x1 message with no error number prints bare, but mode 0x100,
    // mode 0x200 or an error number brings the file and line back. Null stack texts give the
    // one-line form, "A (Filename: f.cpp Line: 12)", unless the message itself has a line feed:
    // "A\nB" goes back to the multi-line form.
    const Case cases[] = {
        // The empty stripped stack still adds a line feed, so the multi-line forms apply.
        {kStackTraceLogScriptOnly, false, "A", 0, 0x1, "A\n \n(Filename: f.cpp Line: 12)\n\n", "A\n\n"},
        {kStackTraceLogNone, false, "A", 0, 0x1, "A\n", "A\n\n"},
        {kStackTraceLogNone, false, "A", 0, 0x200, "A\n \n(Filename: f.cpp Line: 12)\n\n", "A\n\n"},
        {kStackTraceLogNone, false, "A", 0, 0x100, "A\n \n(Filename: f.cpp Line: 12)\n\n", "A\n\n"},
        {kStackTraceLogNone, false, "A", 5, 0x4, "A\n \n(Error: 5 Filename: f.cpp Line: 12)\n\n", "A (Error: 5)\n\n"},
        {kStackTraceLogScriptOnly, false, "A", 5, 0x1, "A\n \n(Error: 5 Filename: f.cpp Line: 12)\n\n", "A (Error: 5)\n\n"},
        {kStackTraceLogScriptOnly, true, "A", 0, 0x1, "A (Filename: f.cpp Line: 12)\n", "A\n\n"},
        {kStackTraceLogScriptOnly, true, "A", 5, 0x1, "A (Error: 5 Filename: f.cpp Line: 12)\n", "A (Error: 5)\n\n"},
        {kStackTraceLogNone, true, "A", 0, 0x1, "A\n", "A\n\n"},
        {kStackTraceLogNone, true, "A", 0, 0x200, "A (Filename: f.cpp Line: 12)\n", "A\n\n"},
        {kStackTraceLogNone, true, "A\nB", 0, 0x200, "A\nB \n(Filename: f.cpp Line: 12)\n\n", "A\nB\n\n"},
    };
    for (const Case& c : cases)
    {
        SetStackTraceLogType(c.stackTraceType);
        m_Log->Clear();
        // One capture per case, since Finish ends it and hands back the text.
        ConsoleCapture out;
        if (c.direct)
            WriteDebugString(c.message, nullptr, nullptr, c.errorNum, "f.cpp", 12, c.mode);
        else
            DebugStringToFile(c.message, c.errorNum, "f.cpp", 12, c.mode);
        EXPECT_EQ(out.Finish(), c.console) << c.message << " mode " << c.mode;
        ASSERT_EQ(m_Log->Entries().size(), 1u);
        EXPECT_EQ(m_Log->Entries()[0].text, c.callback);
    }
}

// A null message and a null file name both become empty text. The two spaces before "Line:" in the
// expected output are the ones that surround the empty name.
TEST_F(LogAssertTest, NullTextsAreLoggedAsEmpty)
{
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    ConsoleCapture out;
    DebugStringToFile(nullptr, 0, nullptr, 3, 0x1);
    EXPECT_EQ(out.Finish(), "\n \n(Filename:  Line: 3)\n\n");
}

// Batched sources are included by their absolute paths; a line still names
// its source from the tree's root, not from wherever the tree was built.
TEST_F(LogAssertTest, FilenameIsRelativeToTheSourceTree)
{
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    ConsoleCapture out;
    // Takes no file argument here, so the name on the console has to come from the call site
    // itself.
    ErrorString("where from");
    const std::string console = out.Finish();
    const std::string key = "(Filename: ";
    const size_t from = console.find(key);
    ASSERT_NE(from, std::string::npos) << console;
    const size_t begin = from + key.size();
    // The name is what lies between the key and " Line: ". If that end mark were missing, substr
    // would take the rest of the text and the comparison below would show it.
    const std::string file = console.substr(begin, console.find(" Line: ", begin) - begin);
    EXPECT_EQ(file, "Runtime/Core/Tests/LogAssertTests.cpp");
}

// Records before it logs, so a callback that ran again for "inner" would show up as a second entry
// in g_ManagedCalls.
void ManagedLogsAgain(const VelkaStr& message, const VelkaStr& stackTrace, LogType type)
{
    RecordManaged(message, stackTrace, type);
    DebugStringToFile("inner", 0, "", 0, 0x1);
}

// A log sink that logs once more from inside the inner entry.
bool LogsFromTheInnerEntry(LogType, const char* format, va_list args)
{
    char buffer[64];
    vsnprintf(buffer, sizeof(buffer), format, args);
    // Sink texts end in two line feeds, hence the comparison. "deeper" does not match it, so this
    // sink adds one level at most and cannot recurse without end.
    if (std::string(buffer) == "inner\n\n")
        DebugStringToFile("deeper", 0, "", 0, 0x1);
    return true;
}

TEST_F(LogAssertTest, MessageLoggedFromTheScriptsCallbackGoesToTheLogOnly)
{
    SetStackTraceLogType(kStackTraceLogNone);
    UseManagedLog(ManagedLogsAgain, false);
    AddLogCallback(LogsFromTheInnerEntry);
    ConsoleCapture out;
    DebugStringToFile("outer", 0, "", 0, 0x1);
    // Taken out before the first ASSERT: a failing one leaves the test at once, and TearDown does
    // not remove this sink by name.
    RemoveLogCallback(LogsFromTheInnerEntry);
    // The inner entry is written before the outer one, whose sinks come after
    // its callback; what the inner entry's sinks log is dropped.
    EXPECT_EQ(out.Finish(), "inner\nouter\n");
    ASSERT_EQ(m_Log->Entries().size(), 2u);
    EXPECT_EQ(m_Log->Entries()[0].text, "inner\n\n");
    EXPECT_EQ(m_Log->Entries()[1].text, "outer\n\n");
    // The callback saw the outer entry only: it did not run again.
    ASSERT_EQ(g_ManagedCalls.size(), 1u);
    EXPECT_EQ(g_ManagedCalls[0].message, "outer");

    // The guard is back at its start afterwards: the next message reaches
    // the callback again.
    UseManagedLog(RecordManaged, false);
    g_ManagedCalls.clear();
    m_Log->Clear();
    ConsoleCapture again;
    DebugStringToFile("next", 0, "", 0, 0x4);
    EXPECT_EQ(again.Finish(), "next\n");
    EXPECT_EQ(m_Log->Entries().size(), 1u);
    ASSERT_EQ(g_ManagedCalls.size(), 1u);
    EXPECT_EQ(g_ManagedCalls[0].message, "next");
}

// The console and the sink get the worker's message in both rounds; only the scripts' callback
// depends on which hook member holds it.
TEST_F(LogAssertTest, ManagedCallbackOnWorkerThreadsOnlyWithAnyThreadFlag)
{
    SetStackTraceLogType(kStackTraceLogNone);
    for (bool anyThread : {false, true})
    {
        m_Log->Clear();
        g_ManagedCalls.clear();
        UseManagedLog(RecordManaged, anyThread);
        ConsoleCapture out;
        std::thread worker([] { DebugStringToFile("from worker", 0, "", 0, 0x200); });
        // The join also makes g_ManagedCalls readable here, as the worker may have appended to it.
        worker.join();
        EXPECT_EQ(out.Finish(), "from worker\n \n(Filename:  Line: 0)\n\n");
        ASSERT_EQ(m_Log->Entries().size(), 1u);
        EXPECT_EQ(m_Log->Entries()[0].type, LogType_Warning);
        ASSERT_EQ(g_ManagedCalls.size(), anyThread ? 1u : 0u);
        if (anyThread)
        {
            EXPECT_EQ(g_ManagedCalls[0].message, "from worker");
            EXPECT_EQ(g_ManagedCalls[0].type, LogType_Warning);
        }
    }
    // On the main thread it is always called.
    g_ManagedCalls.clear();
    UseManagedLog(RecordManaged, false);
    ConsoleCapture out;
    DebugStringToFile("main", 0, "", 0, 0x20104);
    out.Finish();
    ASSERT_EQ(g_ManagedCalls.size(), 1u);
    EXPECT_EQ(g_ManagedCalls[0].type, LogType_Exception);
}

// The prefix names the callback and the text names the logging thread, so one comparison shows the
// routing, the count and the order of the calls.
std::vector<std::string> g_WhichCallback;
void MainThreadCallback(const VelkaStr& message, const VelkaStr&, LogType) { g_WhichCallback.push_back("main " + std::string(message)); }
void AnyThreadCallback(const VelkaStr& message, const VelkaStr&, LogType) { g_WhichCallback.push_back("any " + std::string(message)); }

TEST_F(LogAssertTest, EachEntryReachesOneCallbackByTheThreadThatLoggedIt)
{
    // Both set: the main thread's entries go to the main-thread callback, the
    // others to the any-thread one; with the first null, everything to the
    // second.
    SetStackTraceLogType(kStackTraceLogNone);
    // With a main-thread callback set, the any-thread one must not see "on main" as well: the
    // first row expects two calls in total, not three.
    const struct
    {
        ManagedLogCallback mainThread;
        std::vector<std::string> expected;
    } cases[] = {
        {&MainThreadCallback, {"main on main", "any on worker"}},
        {nullptr, {"any on main", "any on worker"}},
    };
    for (const auto& c : cases)
    {
        g_WhichCallback.clear();
        // Set by hand because UseManagedLog fills one member and clears the other, while this test
        // needs both.
        CoreHooks hooks = GetCoreHooks();
        hooks.managedLog = c.mainThread;
        hooks.managedLogFromAnyThread = &AnyThreadCallback;
        SetCoreHooks(hooks);
        ConsoleCapture out;
        DebugStringToFile("on main", 0, "", 0, 0x4);
        // Started after the main thread's call has returned and joined before the comparison,
        // which fixes the order of the two entries.
        std::thread worker([] { DebugStringToFile("on worker", 0, "", 0, 0x4); });
        worker.join();
        out.Finish();
        EXPECT_EQ(g_WhichCallback, c.expected);
    }
}

// Steps of the handshake: the first thread is inside its sink, the second message has reached the
// sink, and the call that logged it has returned. They are atomic because two threads set and poll
// them.
std::atomic<bool> g_FirstThreadInside{false};
std::atomic<bool> g_SecondThreadLogged{false};
std::atomic<bool> g_SecondThreadReturned{false};
// Holds the "first" message inside the writer while letting "second" pass. If the writer's guard
// were shared between threads, "second" would be dropped and its flag would stay false.
bool WaitForOtherThreadsEntry(LogType, const char* format, va_list args)
{
    char buffer[64];
    vsnprintf(buffer, sizeof(buffer), format, args);
    if (std::string(buffer) == "second\n\n")
        g_SecondThreadLogged = true;
    else if (std::string(buffer) == "first\n\n")
    {
        g_FirstThreadInside = true;
        // Until the other message has been through every sink, console included.
        WaitUntil([] { return g_SecondThreadReturned.load(); });
    }
    return true;
}

TEST_F(LogAssertTest, ReentryGuardIsPerThread)
{
    // While one thread is inside the writer (its callback waiting), another
    // thread's message still goes through every sink.
    SetStackTraceLogType(kStackTraceLogNone);
    g_FirstThreadInside = false;
    g_SecondThreadLogged = false;
    g_SecondThreadReturned = false;
    // The fixture's capture is not needed: the test's own sink and the console show what got
    // through.
    m_Log.reset();
    AddLogCallback(WaitForOtherThreadsEntry);
    ConsoleCapture out;
    std::thread first([] { DebugStringToFile("first", 0, "", 0, 0x1); });
    // An EXPECT rather than an ASSERT, because leaving the test here would destroy a thread that
    // is still joinable, which ends the process.
    EXPECT_TRUE(WaitUntil([] { return g_FirstThreadInside.load(); }));
    DebugStringToFile("second", 0, "", 0, 0x1);
    g_SecondThreadReturned = true;
    first.join();
    RemoveLogCallback(WaitForOtherThreadsEntry);
    EXPECT_TRUE(g_SecondThreadLogged);
    // "first" began earlier but prints later: the console is written after the sinks, and its sink
    // waited until "second" was through.
    EXPECT_EQ(out.Finish(), "second\nfirst\n");
}

// Writes what it was given into the full stack, so comparing that one string proves each input
// arrived. The file name has to be used before it is overwritten below.
void TestHook(const VelkaStr& message, VelkaStr& stackTrace, VelkaStr& strippedStackTrace, int errorNum, VelkaStr& file, int& line,
              int mode, int instanceID)
{
    stackTrace = "full " + std::string(message) + " " + std::to_string(errorNum) + " " + std::to_string(mode) + " " +
                 std::to_string(instanceID) + " " + std::string(file) + "\n";
    strippedStackTrace = "stripped";
    file = "Assets/Script.cs";
    line = 77;
}

// The hook's results go to different places: the scripts' callback gets the full stack, the
// console gets the stripped one with the rewritten file and line, and the sink gets neither. "full
// A 0 1 42 f.cpp" reads as message, error 0, mode 1, instance 42 and the original file.
TEST_F(LogAssertTest, StackTraceHookFillsStacksAndRewritesFileAndLine)
{
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    logtest::UseStackTraceHook(TestHook);
    UseManagedLog(RecordManaged, false);
    ConsoleCapture out;
    DebugStringToFile("A", 0, "f.cpp", 12, 0x1, 42);
    EXPECT_EQ(out.Finish(), "A\nstripped \n(Filename: Assets/Script.cs Line: 77)\n\n");
    ASSERT_EQ(g_ManagedCalls.size(), 1u);
    EXPECT_EQ(g_ManagedCalls[0].stackTrace, "full A 0 1 42 f.cpp\n");
    ASSERT_EQ(m_Log->Entries().size(), 1u);
    EXPECT_EQ(m_Log->Entries()[0].text, "A\n\n");
}

TEST_F(LogAssertTest, FullModeAttachesNativeStackInsteadOfTheHook)
{
    SetStackTraceLogType(kStackTraceLogFull);
    logtest::UseStackTraceHook(TestHook);
    UseManagedLog(RecordManaged, false);
    ConsoleCapture out;
    DebugStringToFile("A", 0, "f.cpp", 12, 0x4);
    std::string console = out.Finish();
    ASSERT_EQ(g_ManagedCalls.size(), 1u);
    const std::string& stack = g_ManagedCalls[0].stackTrace;
    // The frames differ from build to build, so the expected text is put together from the stack
    // the callback received.
    EXPECT_EQ(console, "A\n" + stack + " \n(Filename: f.cpp Line: 12)\n\n");
    EXPECT_EQ(stack.find("full"), std::string::npos);
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.back(), '\n');
}

// Calls NativeStackTrace from inside an exported library function, so a frame
// with a mangled C++ symbol is on the stack.
class TracingBuffer : public std::streambuf
{
public:
    // Each write replaces it; the test below makes a single one.
    std::string trace;

protected:
    // Called by the stream library during an insertion, which puts library frames between this
    // function and the test. Returning n reports the text as written, so the stream sees no error.
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        trace = std::string(NativeStackTrace(0));
        return n;
    }
};

TEST_F(LogAssertTest, NativeStackTraceFrameLines)
{
    TracingBuffer buffer;
    std::ostream stream(&buffer);
    stream << "text";
    ASSERT_FALSE(buffer.trace.empty());

    std::istringstream lines(buffer.trace);
    std::string line;
    // A line is an address of 16 upper-case hex digits, a module in parentheses and then the rest,
    // as in "0x... (libstdc++.so.6) std::...". A module that cannot be named is "<unknown>" in
    // parentheses of its own, which gives double ones.
    const std::regex frame("0x[0-9A-F]{16} \\(([^)]*|\\(<unknown>\\))\\) .*");
    bool demangledLibraryFrame = false, executableFrame = false;
    int count = 0;
    while (std::getline(lines, line))
    {
        ++count;
        EXPECT_TRUE(std::regex_match(line, frame)) << line;
        // A mangled name would begin with "_Z", so "std::" directly after the module shows that
        // the symbol was decoded.
        if (line.find("(libstdc++.so.6) std::") != std::string::npos)
            demangledLibraryFrame = true;
        if (line.find("(VelkaCoreTests)") != std::string::npos)
            executableFrame = true;
    }
    EXPECT_TRUE(demangledLibraryFrame) << buffer.trace;
    EXPECT_TRUE(executableFrame) << buffer.trace;

    // Skipped frames come off the top; only the innermost frame differs
    // between the two calls.
    struct Skipper : std::streambuf
    {
        std::string a, b;
        std::streamsize xsputn(const char*, std::streamsize n) override
        {
            // Both traces come from one call of this function, so they share every outer frame.
            // Their innermost frames may differ as the two calls have different return addresses,
            // and that line is among the two skipped.
            a = std::string(NativeStackTrace(0));
            b = std::string(NativeStackTrace(2));
            return n;
        }
    } skipper;
    std::ostream(&skipper) << "x";
    // The inner find gives the end of the first line, the outer one the end of the second, and the
    // +1 steps over it. What follows is the trace without its first two frames.
    size_t afterTwo = skipper.a.find('\n', skipper.a.find('\n') + 1) + 1;
    EXPECT_EQ(skipper.b, skipper.a.substr(afterTwo));
    // The count is from the first trace, reached in a similar way; with more than two lines,
    // skipping two still leaves frames to compare.
    EXPECT_GT(count, 2);
}

// The value SetLogFilePath returns is the path after the override. A null env in a row means the
// variable is unset, and the second row shows that an empty one counts the same. TearDown removes
// the value the last row leaves behind.
TEST_F(LogAssertTest, LogFilePathOverride)
{
    struct Case
    {
        const char* path;
        const char* env;
        const char* expected;
    };
    const Case cases[] = {
        {"output_log.txt", nullptr, "output_log.txt"},
        {"output_log.txt", "", "output_log.txt"},
        {"output_log.txt", "/var/log/game.txt", "/var/log/game.txt"},
        {"", "/var/log/game.txt", ""}, // no log file: the variable is not consulted
    };
    for (const Case& c : cases)
    {
        if (c.env)
            setenv("VELKA_LOG_FILE", c.env, 1);
        else
            unsetenv("VELKA_LOG_FILE");
        EXPECT_EQ(std::string(SetLogFilePath(VelkaStr(c.path))), c.expected) << c.path << " / " << (c.env ? c.env : "unset");
    }
}

// The choice is made inside printf_console. While the query returns false, the text goes to
// standard output; the first call after it returns true moves descriptors 1 and 2 to the file, and
// CloseLogFile moves them back.
TEST_F(LogAssertTest, ConsoleGoesToStdoutUntilSettingsLoadThenToTheLogFileOnce)
{
    const std::filesystem::path log = m_Dir / "output_log.txt";
    // Existing content shows that redirection appends: "earlier" is still the first line at the
    // end.
    WriteFile(log, "earlier\n");
    SetLogFilePath(VelkaStr(log.c_str()));
    UsePlayerLogSetting(QueryPlayerLog);
    g_UsePlayerLog = true;

    ConsoleCapture out;
    printf_console("before settings\n");
    g_SettingsLoaded = true;
    printf_console("after settings\n");
    // Neither this nor the raw write goes through printf_console. Both reach the file only because
    // the descriptors themselves were redirected.
    fprintf(stderr, "stderr text\n");
    WriteToDescriptor(1, "raw fd 1\n");
    // The stream stays fixed for the rest of the run.
    g_UsePlayerLog = false;
    printf_console("still the log\n");
    CloseLogFile();
    printf_console("restored\n");

    EXPECT_EQ(out.Finish(), "before settings\nrestored\n");
    EXPECT_EQ(ReadFile(log), "earlier\nafter settings\nstderr text\nraw fd 1\nstill the log\n");
}

// The first print settles on standard output, so turning the setting on afterwards changes
// nothing. The file must not even be created, although a path is set.
TEST_F(LogAssertTest, PlayerLogOffKeepsStandardOutput)
{
    const std::filesystem::path log = m_Dir / "output_log.txt";
    SetLogFilePath(VelkaStr(log.c_str()));
    UsePlayerLogSetting(QueryPlayerLog);
    g_SettingsLoaded = true;
    g_UsePlayerLog = false;
    ConsoleCapture out;
    printf_console("one\n");
    g_UsePlayerLog = true;
    printf_console("two\n");
    EXPECT_EQ(out.Finish(), "one\ntwo\n");
    EXPECT_FALSE(std::filesystem::exists(log));
}

// One path lacks its parent folder and the other is itself a folder, so opening fails for
// different reasons, and the message has to carry the system's own text for each.
TEST_F(LogAssertTest, FailedRedirectionIsSaidOnceAndKeepsStandardStreams)
{
    const std::filesystem::path folder = m_Dir / "a folder";
    std::filesystem::create_directory(folder);
    const struct
    {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {m_Dir / "missing-folder" / "output_log.txt", "No such file or directory"},
        {folder, "Is a directory"},
    };
    for (const auto& c : cases)
    {
        SetLogFilePath(VelkaStr(c.path.c_str()));
        ConsoleCapture out;
        // Has nothing to remove in either case and must stay silent; the check after the loop
        // shows the folder is still there.
        RemovePreviousLogFile(VelkaStr(c.path.c_str()));
        RedirectStandardStreamsToLogFile();
        printf_console("still here\n");
        // A second attempt after the failure, which must not repeat the message. The raw write
        // that follows shows that descriptor 1 still leads to the console.
        RedirectStandardStreamsToLogFile();
        WriteToDescriptor(1, "fd 1 too\n");
        CloseLogFile();
        printf_console("after close\n");
        EXPECT_EQ(out.Finish(), "Could not open the log file '" + c.path.string() + "' (" + c.reason +
                                    "); the log goes to the console.\nstill here\nfd 1 too\nafter close\n");
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(LogAssertTest, OnlyARegularPreviousLogIsRemovedAndAnythingElseIsAppendedTo)
{
    // A regular file: removed, the run starts a new one.
    const std::filesystem::path regular = m_Dir / "output_log.txt";
    // This text must be gone afterwards, while "kept" in the link's target has to survive.
    WriteFile(regular, "last run\n");
    // A link: kept, and so is what it points to, which gets the log.
    const std::filesystem::path target = m_Dir / "target.txt";
    const std::filesystem::path link = m_Dir / "link.txt";
    WriteFile(target, "kept\n");
    std::filesystem::create_symlink(target, link);
    // A pipe with a reader, and a terminal device (a pseudo-terminal).
    const std::filesystem::path fifo = m_Dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader is opened before the log, because a non-blocking open for writing fails on a pipe
    // nobody reads. O_NONBLOCK lets this open return without a writer and lets drain stop when the
    // pipe is empty.
    const int fifoReader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifoReader, 0);
    // O_NOCTTY keeps the new terminal from becoming the process's controlling one. The device side
    // can be opened only after grantpt and unlockpt.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    // ptsname returns a buffer that later calls reuse; the path keeps a copy.
    const std::filesystem::path device = ptsname(terminal);
    // Reads what arrived at a descriptor, without waiting.
    auto drain = [](int fd) {
        std::string text;
        char buffer[4096];
        // Ends on 0, when the writers are gone, and on -1, when nothing is waiting or the
        // terminal's other side has closed.
        for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;)
            text.append(buffer, size_t(n));
        return text;
    };
    fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);

    // Each row pairs the path the log is written to with a way to read what arrived at the other
    // end. The readers use the descriptors by reference, so they must run before these are closed.
    const struct
    {
        const char* what;
        std::filesystem::path path;
        std::function<std::string()> received;
        std::string expected;
    } cases[] = {
        {"a regular file", regular, [&] { return ReadFile(regular); }, "this run\n"},
        {"a link", link, [&] { return ReadFile(target); }, "kept\nthis run\n"},
        {"a pipe", fifo, [&] { return drain(fifoReader); }, "this run\n"},
        {"a terminal", device, [&] { return drain(terminal); }, "this run\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetLogFilePath(VelkaStr(c.path.c_str()));
        ConsoleCapture out;
        RemovePreviousLogFile(VelkaStr(c.path.c_str()));
        RedirectStandardStreamsToLogFile();
        printf_console("this run\n");
        CloseLogFile();
        EXPECT_EQ(out.Finish(), "");
        EXPECT_EQ(c.received(), c.expected);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_character_file(device));
    // From here the pipe has no reader, which is the state the last part needs.
    close(fifoReader);
    close(terminal);

    // A pipe nobody reads: no waiting for a reader, the console keeps the log.
    SetLogFilePath(VelkaStr(fifo.c_str()));
    ConsoleCapture out;
    RemovePreviousLogFile(VelkaStr(fifo.c_str()));
    RedirectStandardStreamsToLogFile();
    printf_console("on the console\n");
    CloseLogFile();
    EXPECT_EQ(out.Finish(), "Could not open the log file '" + fifo.string() +
                                "' (No such device or address); the log goes to the console.\non the console\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// An unset path is no failure: redirection stays silent here, unlike for a path that cannot be
// opened.
TEST_F(LogAssertTest, CloseLogFileClearsThePath)
{
    const std::filesystem::path log = m_Dir / "output_log.txt";
    SetLogFilePath(VelkaStr(log.c_str()));
    CloseLogFile();
    // With the path gone, redirection has nothing to open.
    ConsoleCapture out;
    RedirectStandardStreamsToLogFile();
    printf_console("plain\n");
    EXPECT_EQ(out.Finish(), "plain\n");
    EXPECT_FALSE(std::filesystem::exists(log));
}

// The cleaned log is one more sink, so it gets the sink text: the message, an error number if
// there is one, and two line feeds, without file or line. CleanupLogCallbacks removes it, and
// "third" never reaches it.
TEST_F(LogAssertTest, CleanedLogHoldsBareMessagesUntilCleanup)
{
    const std::filesystem::path cleaned = m_Dir / "cleaned.txt";
    FILE* f = fopen(cleaned.c_str(), "w");
    ASSERT_NE(f, nullptr);
    SetCleanedLogFile(f);
    SetLogFilePath(VelkaStr("somewhere.txt"));
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    {
        ConsoleCapture out;
        DebugStringToFile("first", 0, "f.cpp", 1, 0x1);
        DebugStringToFile("second", 7, "f.cpp", 2, 0x200);
        CleanupLogCallbacks();
        DebugStringToFile("third", 0, "f.cpp", 3, 0x1);
        out.Finish();
    }
    // Flushes the text so that it can be read back. It comes after the cleanup, which has already
    // stopped the logger from using this stream.
    fclose(f);
    EXPECT_EQ(ReadFile(cleaned), "first\n\nsecond (Error: 7)\n\n");
    // The list is gone (our capture callback too) and so is the path.
    EXPECT_EQ(m_Log->Entries().size(), 2u);
    unsetenv("VELKA_LOG_FILE");
    ConsoleCapture out;
    RedirectStandardStreamsToLogFile();
    printf_console("x\n");
    EXPECT_EQ(out.Finish(), "x\n");
    // The path is relative, so a file made by mistake would be in the working directory, not in
    // the temporary folder.
    EXPECT_FALSE(std::filesystem::exists("somewhere.txt"));
}

// One message is enough: had the null stream been registered as a sink, this call would have tried
// to write to it.
TEST_F(LogAssertTest, NullCleanedLogIsNotRegistered)
{
    SetStackTraceLogType(kStackTraceLogNone);
    SetCleanedLogFile(nullptr);
    ConsoleCapture out;
    DebugStringToFile("m", 0, "", 0, 0x1);
    EXPECT_EQ(out.Finish(), "m\n");
    EXPECT_EQ(m_Log->Entries().size(), 1u);
}

TEST_F(LogAssertTest, PrintLongTextToConsolePieces)
{
    struct Case
    {
        const char* text;
        int maxLength;
        std::string expected;
    };
    // Longer than the default piece of 1023 characters: 2000 splits into 1023 and 977, each
    // followed by a line feed. It has to outlive the table, which keeps only a pointer to its
    // text.
    const std::string longLine(2000, 'x');
    // Built by append: gcc 12 at -O1 misreads the bounds of a chain of +.
    std::string longLinePieces(1023, 'x');
    longLinePieces.append("\n").append(977, 'x').append("\n");
    // Carriage returns and line feeds both end a piece and runs of them print nothing, so "\n\n"
    // gives no output at all. A longer line is cut at the limit: "abcdef" with 4 gives "abcd" and
    // "ef".
    const Case cases[] = {
        {"\r\nab\r\n\r\ncd", 1, "a\nb\nc\nd\n"},
        {"line one\nline two\r\n", -1, "line one\nline two\n"},
        {"\n\n", -1, ""},
        {"abcdef", 4, "abcd\nef\n"},
        {longLine.c_str(), -1, longLinePieces},
        // A length that could never advance reads as the default.
        {"abc\ndef", 0, "abc\ndef\n"},
        {"abc", -7, "abc\n"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture out;
        PrintLongTextToConsole(c.text, c.maxLength);
        EXPECT_EQ(out.Finish(), c.expected) << c.maxLength;
    }
}

TEST_F(LogAssertTest, ReportOnceAlwaysLogsWhileTheSetDoesNotExist)
{
    // No RunInitCallbacks in this process: the set was never created.
    SetStackTraceLogType(kStackTraceLogNone);
    ConsoleCapture out;
    DebugStringToFileOnce("again", 0x1, 0);
    DebugStringToFileOnce("again", 0x1, 0);
    EXPECT_EQ(out.Finish(), "again\nagain\n");
}

// Runs in a child because RunInitCallbacks creates the set for the whole process, while the test
// above needs a process where it does not exist.
TEST(LogAssertReportOnce, LogsEachTripleOnceUntilCleared)
{
    ChildProcessResult r = RunInChildProcess([](int fd) {
        // The sink is a lambda without captures, as a plain function pointer requires, so the
        // descriptor reaches it through a static.
        static int s_Fd;
        s_Fd = fd;
        AddLogCallback([](LogType, const char* format, va_list args) {
            char buffer[256];
            vsnprintf(buffer, sizeof(buffer), format, args);
            WriteToDescriptor(s_Fd, buffer);
            return true;
        });
        // Sends the console text away, leaving the sink texts and the separators written to fd as
        // the output to compare.
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        RunInitCallbacks();
        DebugStringToFileOnce("A", 0x1, 0);
        DebugStringToFileOnce("A", 0x1, 0);
        DebugStringToFileOnce("A", 0x200, 0); // other mode
        DebugStringToFileOnce("A", 0x1, 7);   // other object
        DebugStringToFileOnce("B", 0x1, 0);
        // Marks the end of a phase, so the comparison shows in which phase each message was
        // logged.
        WriteToDescriptor(fd, "|");
        ClearReportedOnceMessages();
        DebugStringToFileOnce("A", 0x1, 0);
        DebugStringToFileOnce("A", 0x1, 0);
        WriteToDescriptor(fd, "|");
        RunCleanupCallbacks();
        DebugStringToFileOnce("A", 0x1, 0);
        DebugStringToFileOnce("A", 0x1, 0);
    });
    EXPECT_EQ(r.exitStatus, 0);
    // Five calls give four entries in the first phase, as only the exact repeat is dropped. After
    // the clear, two calls give one; after the cleanup the set is gone and both are logged.
    EXPECT_EQ(r.output, "A\n\nA\n\nA\n\nB\n\n|A\n\n|A\n\nA\n\n");
}

namespace
{
// The environment the desktop check reads, restored on the way out.
class SavedEnvironment
{
public:
    explicit SavedEnvironment(std::vector<std::string> names)
    {
        for (std::string& name : names)
        {
            const char* value = getenv(name.c_str());
            // The value is copied, as the pointer from getenv may not survive the setenv calls
            // that follow. The name can be moved because the lookup is already done.
            m_Saved.push_back({std::move(name), value != nullptr, value != nullptr ? value : ""});
        }
    }
    ~SavedEnvironment()
    {
        for (const Saved& saved : m_Saved)
        {
            if (saved.set)
                setenv(saved.name.c_str(), saved.value.c_str(), 1);
            else
                unsetenv(saved.name.c_str());
        }
    }

private:
    // The flag tells an unset variable from an empty one, so each goes back to the state it was
    // in.
    struct Saved
    {
        std::string name;
        bool set;
        std::string value;
    };
    std::vector<Saved> m_Saved;
};

// Null removes the variable and "" sets it to empty; the viewer test has rows for both.
void SetOrUnset(const char* name, const char* value)
{
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Returns only lines that end in a line feed: "a\nb" gives just "a". A record the viewer is still
// writing is therefore not counted until its closing echo.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(text.substr(begin, end - begin));
    return lines;
}
} // namespace

TEST_F(LogAssertTest, OpenLogFileInShellRunsTheDesktopViewerOrSaysWhyNot)
{
    SavedEnvironment saved({"PATH", "DISPLAY", "WAYLAND_DISPLAY"});
    // A stand-in viewer records its argument count and arguments, one line a call.
    const std::filesystem::path bin = m_Dir / "bin";
    const std::filesystem::path empty = m_Dir / "empty";
    std::filesystem::create_directory(bin);
    std::filesystem::create_directory(empty);
    const std::filesystem::path record = m_Dir / "args.txt";
    const std::filesystem::path viewer = bin / "xdg-open";
    // The shell's printf repeats its format for every argument, so a call with one argument x
    // records "1|x|". Appending keeps the earlier calls, and echo ends the line.
    WriteFile(viewer, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> \"" + record.string() + "\"\necho >> \"" + record.string() + "\"\n");
    // A newly written file is not executable, and the viewer has to be run by name.
    chmod(viewer.c_str(), 0755);
    const std::string withViewer = empty.string() + ":" + bin.string() + ":/usr/bin:/bin";
    const std::string withoutViewer = empty.string();

    // If a shell ever read this name, the touch inside it would create a file called "injected";
    // the last checks look for that file.
    const std::string odd = (m_Dir / "my log; $(touch injected) `id`.txt").string();
    const struct
    {
        const char* name;
        std::string logPath;
        const char* display;
        const char* wayland;
        const std::string& path;
        std::string recorded; // empty: the viewer is not run
        std::string logged;
    } rows[] = {
        {"shell characters stay in one argument", odd, ":5", nullptr, withViewer, "1|" + odd + "|", ""},
        {"a leading dash is no option", "-version.txt", ":5", nullptr, withViewer, "1|./-version.txt|", ""},
        {"a Wayland desktop", "wayland.log", nullptr, "wayland-0", withViewer, "1|wayland.log|", ""},
        {"no desktop", "quiet.log", nullptr, nullptr, withViewer, "",
         "Cannot open the log file \"quiet.log\": no desktop to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)."},
        {"empty desktop names", "blank.log", "", "", withViewer, "",
         "Cannot open the log file \"blank.log\": no desktop to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)."},
        {"no viewer on PATH", "lost.log", ":5", nullptr, withoutViewer, "",
         "Cannot open the log file \"lost.log\": xdg-open is not on PATH."},
        {"no log file", "", ":5", nullptr, withViewer, "", "Cannot open the log file: this player writes none."},
    };
    // Grows with each run, because the record file is never emptied between rows.
    std::vector<std::string> expectedRecord;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetOrUnset("DISPLAY", row.display);
        SetOrUnset("WAYLAND_DISPLAY", row.wayland);
        setenv("PATH", row.path.c_str(), 1);
        SetLogFilePath(VelkaStr(row.logPath.c_str()));
        m_Log->Clear();
        OpenLogFileInShell();
        // Compared in full, so a row that starts the viewer must also log nothing.
        EXPECT_EQ(m_Log->Messages(), row.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.logged});
        if (row.recorded.empty())
            continue;
        expectedRecord.push_back(row.recorded);
        // The viewer's record may appear after the call has returned, so this waits for enough
        // lines; the exact comparison then catches any extra or changed one.
        EXPECT_TRUE(WaitUntil([&] { return Lines(ReadFile(record)).size() >= expectedRecord.size(); }, 20));
        EXPECT_EQ(Lines(ReadFile(record)), expectedRecord);
    }
    // A last run, so that a viewer started where none should be has shown up.
    SetOrUnset("DISPLAY", ":5");
    setenv("PATH", withViewer.c_str(), 1);
    SetLogFilePath("last.log");
    OpenLogFileInShell();
    expectedRecord.push_back("1|last.log|");
    EXPECT_TRUE(WaitUntil([&] { return Lines(ReadFile(record)).size() >= expectedRecord.size(); }, 20));
    EXPECT_EQ(Lines(ReadFile(record)), expectedRecord);
    EXPECT_FALSE(std::filesystem::exists("injected"));
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "injected"));
}
}
