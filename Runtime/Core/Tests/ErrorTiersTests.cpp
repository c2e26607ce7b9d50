#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Tests/LogTestsSupport.h"
#include "TestSupport/FileContents.h"

#include <gtest/gtest.h>

#include "Runtime/Core/CoreHooks.h"
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace
{
struct HookedEntry
{
    std::string message;
    std::string file;
    int line;
    int mode;
    int instanceID;
};
std::vector<HookedEntry> g_Hooked;

// The hook sees what the writer is given: message, file, line, mode, instance ID.
void RecordEntry(const VelkaStr& message, VelkaStr&, VelkaStr&, int, VelkaStr& file, int& line, int mode, int instanceID)
{
    g_Hooked.push_back({std::string(message.c_str()), std::string(file.c_str()), line, mode, instanceID});
}

// Each form on an unbraced if, so a form that is not one statement breaks
// the build or the pass-through path; the form stands two lines below the
// line it records. They return 1 when nothing went wrong.
int PlainForm(bool fail, int& line)
{
    line = __LINE__ + 2;
    if (fail)
        VELKA_ERROR_RETURN("plain failure", -1);
    return 1;
}

int FormattedForm(bool fail, int& line)
{
    line = __LINE__ + 2;
    if (fail)
        VELKA_ERROR_FORMAT_RETURN(-2, "bad %s: %d of %zu", "count", 7, size_t(3));
    return 1;
}

int ObjectForm(bool fail, int& line)
{
    line = __LINE__ + 2;
    if (fail)
        VELKA_ERROR_OBJECT_RETURN("object failure", 1234, -3);
    return 1;
}

int ModeForm(bool fail, int& line)
{
    line = __LINE__ + 2;
    if (fail)
        VELKA_LOG_RETURN("corrupted data", kFatalErrorMode, -4);
    return 1;
}

int WarningForm(bool fail, int& line)
{
    line = __LINE__ + 2;
    if (fail)
        VELKA_WARNING_RETURN("warning failure", -6);
    return 1;
}

int ObjectModeForm(bool fail, int& line)
{
    line = __LINE__ + 2;
    if (fail)
        VELKA_LOG_OBJECT_RETURN("object log failure", kLog, 4321, -7);
    return 1;
}

void VoidFormBody(bool fail, int& line, int& reached)
{
    line = __LINE__ + 2;
    if (fail)
        VELKA_ERROR_RETURN_VOID("void failure");
    reached = 1;
}

int VoidForm(bool fail, int& line)
{
    int reached = 0;
    VoidFormBody(fail, line, reached);
    return reached ? 1 : -5;
}

void WarningVoidFormBody(bool fail, int& line, int& reached)
{
    line = __LINE__ + 2;
    if (fail)
        VELKA_WARNING_RETURN_VOID("void warning");
    reached = 1;
}

int WarningVoidForm(bool fail, int& line)
{
    int reached = 0;
    WarningVoidFormBody(fail, line, reached);
    return reached ? 1 : -8;
}

int FiniteForm(bool fail, int& line)
{
    line = __LINE__ + 1;
    return VELKA_FINITE_OR_ERROR(!fail, 55, "Thing.%s given a value that is not finite", "size") ? 1 : -9;
}

int FiniteOnceForm(bool fail, int& line)
{
    line = __LINE__ + 1;
    return VELKA_FINITE_OR_ERROR_ONCE(!fail, 0, "%s was given a value that is not finite; %s", "Thing.Move", "it stays.") ? 1 : -10;
}

void FiniteReturnOnceBody(bool fail, int& line, int& reached)
{
    line = __LINE__ + 2;
    if (fail)
        VELKA_FINITE_OR_ERROR_RETURN_ONCE(false, , 77, "Thing.%s refused", "position");
    reached = 1;
}

int FiniteReturnOnceForm(bool fail, int& line)
{
    int reached = 0;
    FiniteReturnOnceBody(fail, line, reached);
    return reached ? 1 : -11;
}

class ErrorTiersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedStackTraceType = GetStackTraceLogType();
        SetStackTraceLogType(kStackTraceLogScriptOnly);
        g_Hooked.clear();
        logtest::UseStackTraceHook(RecordEntry);
    }
    void TearDown() override
    {
        logtest::UseStackTraceHook(nullptr);
        SetStackTraceLogType(m_SavedStackTraceType);
    }
    int m_SavedStackTraceType = kStackTraceLogScriptOnly;
};
}

TEST_F(ErrorTiersTest, ReturnFormsLogAtTheirOwnLineAndReturnTheSafeValue)
{
    struct Case
    {
        const char* form;
        int (*run)(bool fail, int& line);
        int safeValue;
        const char* message;
        int mode;
        int instanceID;
    };
    const Case cases[] = {
        {"plain", PlainForm, -1, "plain failure", kError, 0},
        {"formatted", FormattedForm, -2, "bad count: 7 of 3", kError, 0},
        {"object", ObjectForm, -3, "object failure", kError, 1234},
        {"mode", ModeForm, -4, "corrupted data", 0x8011, 0},
        {"void", VoidForm, -5, "void failure", kError, 0},
        {"warning", WarningForm, -6, "warning failure", kWarning, 0},
        {"object mode", ObjectModeForm, -7, "object log failure", kLog, 4321},
        {"void warning", WarningVoidForm, -8, "void warning", kWarning, 0},
        {"finite", FiniteForm, -9, "Thing.size given a value that is not finite", kError, 55},
        {"finite once", FiniteOnceForm, -10, "Thing.Move was given a value that is not finite; it stays.", kError, 0},
        {"finite return once", FiniteReturnOnceForm, -11, "Thing.position refused", kError, 77},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.form);
        g_Hooked.clear();
        int line = 0;
        EXPECT_EQ(c.run(false, line), 1);
        EXPECT_TRUE(g_Hooked.empty());

        // A once form logs only the first refusal of its call site in the
        // process: when the test runs again (repeated runs), it stays silent.
        static std::set<int (*)(bool, int&)> s_Refused;
        const bool logs = !std::string_view(c.form).ends_with("once") || s_Refused.insert(c.run).second;
        EXPECT_EQ(c.run(true, line), c.safeValue);
        if (!logs)
        {
            EXPECT_TRUE(g_Hooked.empty());
            continue;
        }
        ASSERT_EQ(g_Hooked.size(), 1u);
        EXPECT_EQ(g_Hooked[0].message, c.message);
        EXPECT_EQ(g_Hooked[0].file, __FILE__);
        EXPECT_EQ(g_Hooked[0].line, line);
        EXPECT_EQ(g_Hooked[0].mode, c.mode);
        EXPECT_EQ(g_Hooked[0].instanceID, c.instanceID);
    }
}

// Each call site has its own flag: a second site still logs its first refusal.
TEST_F(ErrorTiersTest, FiniteOnceLogsTheFirstRefusalOfEachCallSite)
{
    auto first = [](float v) { return VELKA_FINITE_OR_ERROR_ONCE(std::isfinite(v), 0, "first %g", double(v)); };
    auto second = [](float v) { return VELKA_FINITE_OR_ERROR_ONCE(std::isfinite(v), 0, "second %g", double(v)); };
    EXPECT_TRUE(first(1.0f));
    EXPECT_FALSE(first(INFINITY));
    EXPECT_FALSE(first(NAN));
    EXPECT_TRUE(first(2.0f));
    EXPECT_FALSE(second(-INFINITY));
    EXPECT_FALSE(second(INFINITY));
    // Once for the whole process: a repeated run of this test logs nothing.
    static bool s_Ran = false;
    const bool firstRun = !s_Ran;
    s_Ran = true;
    if (!firstRun)
    {
        EXPECT_TRUE(g_Hooked.empty());
        return;
    }
    ASSERT_EQ(g_Hooked.size(), 2u);
    EXPECT_EQ(g_Hooked[0].message, "first inf");
    EXPECT_EQ(g_Hooked[1].message, "second -inf");
}

TEST_F(ErrorTiersTest, FormattedMessageIsNotCutAndKeepsPercentSignsOfItsArguments)
{
    std::string longText(5000, 'x');
    longText += "%d";
    auto run = [&]() -> bool { VELKA_ERROR_FORMAT_RETURN(false, "<%s>", longText.c_str()); };
    EXPECT_FALSE(run());
    ASSERT_EQ(g_Hooked.size(), 1u);
    EXPECT_EQ(g_Hooked[0].message, "<" + longText + ">");
}

namespace
{
// Runs in the death-test child: standard output first goes to "before.txt",
// then into the log file; the abort handler writes to whatever descriptor 1
// is by then and lets the abort go on.
std::string g_FatalDir;

void WriteAfterAbort(int)
{
    const char text[] = "written after the fatal error\n";
    ssize_t ignored = write(1, text, sizeof(text) - 1);
    (void)ignored;
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
}

void PutModeIntoStack(const VelkaStr&, VelkaStr&, VelkaStr& strippedStackTrace, int, VelkaStr&, int&, int mode, int)
{
    strippedStackTrace = Format("mode 0x%x", mode);
}

[[noreturn]] void FailFatally(int line)
{
    fflush(stdout);
    int fd = open((g_FatalDir + "/before.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    SetLogFilePath(VelkaStr((g_FatalDir + "/player.log").c_str()));
    RedirectStandardStreamsToLogFile();
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    logtest::UseStackTraceHook(PutModeIntoStack);
    signal(SIGABRT, WriteAfterAbort);
    printf_console("starting\n");
    // The entry must carry this file and the caller's line.
    FatalError("Cannot continue: the test says so", __FILE__, line);
}
}

TEST(ErrorTiersFatal, LogsWithTheMarkerFlushesAndClosesTheLogAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start, so the folder is fixed.
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "velka-error-tiers-fatal";
    g_FatalDir = dir.string();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);

    EXPECT_EXIT(FailFatally(77), ::testing::KilledBySignal(SIGABRT), "");

    std::string log, before;
    ASSERT_TRUE(ReadWholeFile(g_FatalDir + "/player.log", log));
    ASSERT_TRUE(ReadWholeFile(g_FatalDir + "/before.txt", before));
    EXPECT_EQ(log, Format("starting\nCannot continue: the test says so\nmode 0x8011 \n(Filename: %s Line: 77)\n\n", __FILE__).c_str());
    // Once the log is closed, descriptor 1 is the console it replaced.
    EXPECT_EQ(before, "written after the fatal error\n");
    std::filesystem::remove_all(dir, ec);
}

namespace
{
// Without a log file the entry goes to standard output; the death test
// matches standard error only, so the hook repeats the entry there.
void EchoToStderr(const VelkaStr& message, VelkaStr&, VelkaStr&, int, VelkaStr& file, int& line, int mode, int)
{
    fprintf(stderr, "[%s|%s|%d|0x%x]\n", message.c_str(), file.c_str(), line, mode);
}

constexpr int kStopLine = __LINE__ + 4;
[[noreturn]] void StopHere()
{
    logtest::UseStackTraceHook(EchoToStderr);
    VELKA_FATAL("stop here");
}
}

TEST(ErrorTiersFatal, MacroCarriesItsOwnFileAndLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StopHere(), ::testing::KilledBySignal(SIGABRT), Format("\\[stop here\\|%s\\|%d\\|0x8011\\]", __FILE__, kStopLine).c_str());
}
