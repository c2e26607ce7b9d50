#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Startup/TestEnvironment.h"
#include "TestSupport/TemporaryHome.h"

namespace
{
namespace fs = std::filesystem;

std::string Variable(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "(not set)";
}

// Whatever the desktop around the run has set: the process starts without a
// display, without sound back ends and in folders of the run's own.
TEST(TestEnvironment, AProcessStartsWithoutTheDesktopsDisplaySoundAndFolders)
{
    ASSERT_TRUE(IsTestEnvironmentSetUp());
    EXPECT_EQ(Variable("ALSOFT_DRIVERS"), kNoSoundBackEnds);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "ALSOFT_CONF"})
        EXPECT_EQ(getenv(name), nullptr) << name << " = " << Variable(name);
    const fs::path run = Variable("VELKA_TEST_ENVIRONMENT");
    ASSERT_TRUE(fs::is_directory(run)) << run;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
    {
        const fs::path folder = Variable(name);
        EXPECT_EQ(folder.parent_path(), run) << name << " = " << folder;
        EXPECT_TRUE(fs::is_directory(folder)) << name << " = " << folder;
    }
    EXPECT_EQ(fs::status(Variable("XDG_RUNTIME_DIR")).permissions(), fs::perms::owner_all);
}

// A process a test starts takes what the test set for it, not the run's
// defaults again.
TEST(TestEnvironment, AProcessATestStartsKeepsWhatTheTestSet)
{
    if (IsInNewTestProcess())
    {
        EXPECT_EQ(Variable("ALSOFT_DRIVERS"), "null");
        EXPECT_EQ(Variable("DISPLAY"), ":99");
        FinishNewTestProcess();
    }
    ScopedEnvironmentVariable drivers("ALSOFT_DRIVERS", "null");
    ScopedEnvironmentVariable display("DISPLAY", ":99");
    const ChildProcessResult child = RunTestInNewProcess("TestEnvironment.AProcessATestStartsKeepsWhatTheTestSet");
    EXPECT_EQ(child.exitStatus, kNewTestProcessPassed) << child.output;
}
} // namespace
