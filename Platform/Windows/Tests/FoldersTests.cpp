// Tests of the folder queries: the local handler's executable and data
// folders (a long install path, a start through ".."), the per-user data and
// caches folders, and the local-low and temporary folders, each under a
// temporary HOME, XDG_* and TMPDIR.
#include "Platform/Windows/PlatformServices/PlatformFolders.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The full set that FolderEnvironment saves, sets and restores. A name used in a test's map but
// absent here would be silently ignored.
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"};

// Sets the folder variables for a test and puts them back afterwards; a
// variable missing from the map is unset.
class FolderEnvironment
{
public:
    FolderEnvironment()
    {
        for (const char* name : kVariables)
            if (const char* value = getenv(name))
                m_Saved[name] = value;
    }
    ~FolderEnvironment()
    {
        for (const char* name : kVariables)
        {
            auto it = m_Saved.find(name);
            if (it == m_Saved.end())
                unsetenv(name);
            else
                setenv(name, it->second.c_str(), 1);
        }
    }
    // Replaces the whole set rather than adding to it: a map with only HOME also unsets the other
    // three. Nothing is saved here; the fixture's m_Environment does that before the test body
    // runs.
    static void Set(const std::map<std::string, std::string>& values)
    {
        for (const char* name : kVariables)
        {
            auto it = values.find(name);
            if (it == values.end())
                unsetenv(name);
            else
                setenv(name, it->second.c_str(), 1);
        }
    }

private:
    std::map<std::string, std::string> m_Saved;
};

class PlatformFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        // The temporary folder may be reached through a symbolic link. Resolving it first lets
        // paths built from m_Dir be compared as text with the canonical path the handler returns.
        m_Dir = fs::canonical(m_Folder.Path()).string();
        CreateFileSystem();
    }
    void TearDown() override { DestroyFileSystem(); }

    LocalFileSystemHandler& Local() { return *GetFileSystem()->GetLocalFileSystem(); }
    static std::string Str(const VelkaStr& s) { return std::string(s.c_str(), s.size()); }

    TemporaryFolder m_Folder{"velka-folders"};
    std::string m_Dir;
    // GoogleTest builds a new fixture for each test, so the variables are saved and restored
    // around every one.
    FolderEnvironment m_Environment;
};

TEST_F(PlatformFolders, ExecutableAndItsDataFolders)
{
    std::string exe = Str(Local().GetExecutablePath());
    char canonical[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", canonical), nullptr);
    EXPECT_EQ(exe, canonical);
    std::string folder = exe.substr(0, exe.rfind('/'));
    EXPECT_EQ(Str(Local().GetApplicationFolder()), folder);
    EXPECT_EQ(Str(Local().GetApplicationDataFolder()), folder + "/Data");
    EXPECT_EQ(Str(Local().GetApplicationManagedFolder()), folder + "/Data/Managed");
    EXPECT_EQ(Str(GetFileSystem()->GetApplicationPath()), exe);
    EXPECT_EQ(Local().GetFurtherFolder(), "");
    EXPECT_EQ(Local().NormalizeSeparators("C:\\a\\b/c"), "C:/a/b/c");
    EXPECT_EQ(Local().NormalizeSeparators(nullptr), "");
}

// A copy of this test executable (a hard link where the folder allows one).
bool PlaceExecutable(const std::string& to)
{
    char self[PATH_MAX];
    if (realpath("/proc/self/exe", self) == nullptr)
        return false;
    // A hard link is a full name of the file, so the started program resolves to this path; a
    // symbolic link would resolve back to the original executable. Linking fails across file
    // systems, and the copy below takes over.
    if (link(self, to.c_str()) == 0)
        return true;
    std::error_code error;
    fs::copy_file(self, to, error);
    return !error && chmod(to.c_str(), 0755) == 0;
}

TEST_F(PlatformFolders, ExecutablePathIsWholeAndCanonicalHoweverItWasStarted)
{
    // This body also runs inside the program started below. There it prints its path and finishes
    // here, before it could build folders and start further copies of itself.
    if (IsInNewTestProcess())
    {
        printf("EXECUTABLE=%s\n", Local().GetExecutablePath().c_str());
        FinishNewTestProcess();
    }
    // An install folder far longer than the 260 characters a fixed buffer held.
    std::string deep = m_Dir;
    // Each round adds a slash and 200 characters, 1206 in all, and "/Game.x86_64" adds 12, so the
    // path passes 1200 whatever m_Dir is. Each name stays under the usual limit of 255, and mkdir
    // makes one level at a time.
    for (int i = 0; i < 6; ++i)
    {
        deep += "/" + std::string(200, static_cast<char>('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    // The folder must exist, because the system looks up "sub" before it follows the ".." after
    // it.
    ASSERT_EQ(mkdir((deep + "/sub").c_str(), 0755), 0);
    std::string exe = deep + "/Game.x86_64";
    ASSERT_GT(exe.size(), 1200u);
    ASSERT_TRUE(PlaceExecutable(exe));

    for (const std::string& started : {exe, deep + "/sub/../" + "Game.x86_64", deep + "/./sub/../Game.x86_64"})
    {
        SCOPED_TRACE(started.substr(started.size() - 30));
        ChildProcessResult result = RunInChildProcess([&](int output) {
            // The new program prints to standard output, so that descriptor has to lead to the
            // parent before execv; it stays open across the call.
            dup2(output, STDOUT_FILENO);
            std::string filter = "--gtest_filter=PlatformFolders.ExecutablePathIsWholeAndCanonicalHoweverItWasStarted";
            setenv("VELKA_TEST_IN_NEW_PROCESS", "1", 1);
            // GoogleTest takes its report file from this variable, and the new program would
            // otherwise write over the parent's report.
            unsetenv("GTEST_OUTPUT");
            char* argv[] = {const_cast<char*>(started.c_str()), filter.data(), nullptr};
            execv(started.c_str(), argv);
            // execv returns only when it fails, so 127 means the program never started.
            return 127;
        });
        EXPECT_EQ(result.exitStatus, kNewTestProcessPassed);
        // The newline in the searched text makes the path match to its end, so a longer path that
        // merely begins with exe does not pass.
        EXPECT_NE(result.output.find("EXECUTABLE=" + exe + "\n"), std::string::npos) << result.output;
    }
}

TEST_F(PlatformFolders, UserDataFolderFollowsXdgAndIsCreatedWithItsParents)
{
    struct Case
    {
        std::map<std::string, std::string> environment;
        std::string expected;
    };
    // An absolute XDG_DATA_HOME wins, a relative one is passed over for HOME, and with neither the
    // answer is empty. The third case uses "home2" because the second has already created the
    // folders under "home".
    const Case cases[] = {
        {{{"HOME", m_Dir + "/home"}, {"XDG_DATA_HOME", m_Dir + "/data"}}, m_Dir + "/data/Velka"},
        {{{"HOME", m_Dir + "/home"}, {"XDG_DATA_HOME", "relative"}}, m_Dir + "/home/.local/share/Velka"},
        {{{"HOME", m_Dir + "/home2"}}, m_Dir + "/home2/.local/share/Velka"},
        {{}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        FolderEnvironment::Set(c.environment);
        // The handler remembers its first successful answer, so without a new file system the
        // second case would still get the first case's folder.
        DestroyFileSystem();
        CreateFileSystem();
        EXPECT_EQ(Str(Local().GetUserAppDataFolder()), c.expected);
        EXPECT_EQ(Str(Local().GetCachesFolder()), c.expected.empty() ? "" : c.expected + "/Caches");
        if (!c.expected.empty())
        {
            EXPECT_TRUE(fs::is_directory(c.expected));
            EXPECT_TRUE(fs::is_directory(c.expected + "/Caches"));
        }
    }
    // The first answer that succeeds is kept; an empty one is not.
    FolderEnvironment::Set({});
    EXPECT_EQ(Local().GetUserAppDataFolder(), "");
    FolderEnvironment::Set({{"HOME", m_Dir + "/late"}});
    EXPECT_EQ(Str(Local().GetUserAppDataFolder()), m_Dir + "/late/.local/share/Velka");
    // The handler already answered under "late", so moving HOME to "later" changes nothing. The
    // earlier empty answer did not block "late" in the same way.
    FolderEnvironment::Set({{"HOME", m_Dir + "/later"}});
    EXPECT_EQ(Str(Local().GetUserAppDataFolder()), m_Dir + "/late/.local/share/Velka");
}

TEST_F(PlatformFolders, AFolderThatCannotBeCreatedIsReportedAndStillAnswered)
{
    // A file where the data folder's parent should be.
    ASSERT_TRUE(WriteWholeFile(m_Dir + "/taken", "x"));
    // "taken" is a regular file, so creating "Velka" beneath it fails with "Not a directory".
    FolderEnvironment::Set({{"XDG_DATA_HOME", m_Dir + "/taken"}});
    ConsoleCapture console;
    EXPECT_EQ(Str(Local().GetUserAppDataFolder()), m_Dir + "/taken/Velka");
    EXPECT_EQ(Str(Local().GetCachesFolder()), m_Dir + "/taken/Velka/Caches");
    std::string text = console.Finish();
    // Compares the first line only, with its newline. If nothing was printed, find returns npos,
    // adding 1 wraps to 0, and the empty text fails the comparison.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "CreateDirectory '" + m_Dir + "/taken/Velka' failed: Not a directory\n");
}

TEST_F(PlatformFolders, LastErrorMessageNamesTheHandlersLastError)
{
    FileEntryData missing((m_Dir + "/missing").c_str());
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(missing, kFileOpenRead, 0));
    // Read straight after the failed Open, before another file operation could replace the error.
    EXPECT_EQ(Local().GetLastErrorCode(), ENOENT);
    EXPECT_EQ(Local().GetLastErrorMessage(), "No such file or directory");
    EXPECT_EQ(GetFileSystem()->GetLastErrorText(), "No such file or directory");
}

// The system folders are cached for the process: every case runs in a child.
TEST_F(PlatformFolders, LocalLowAndTemporaryFolders)
{
    struct Case
    {
        std::map<std::string, std::string> environment;
        std::string localLow;
        std::string temp;
    };
    // The temporary folder ends in exactly one slash: "/scratch/t" gains one, "/scratch//" loses
    // one and "/" stays. A relative or unset TMPDIR gives "/tmp/". The local-low folder is
    // XDG_CONFIG_HOME if absolute, otherwise ".config" under HOME, and empty without HOME.
    const Case cases[] = {
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"TMPDIR", "/scratch/t"}}, "/cfg", "/scratch/t/"},
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}, {"TMPDIR", "/scratch//"}}, "/home/u/.config", "/scratch/"},
        {{{"HOME", "/home/u"}, {"TMPDIR", "relative"}}, "/home/u/.config", "/tmp/"},
        {{{"TMPDIR", "/"}}, "", "/"},
        {{}, "", "/tmp/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.localLow + " " + c.temp);
        ChildProcessResult result = RunInChildProcess([&](int output) {
            FolderEnvironment::Set(c.environment);
            WriteToDescriptor(output, std::string(GetLocalLowFolder().c_str()) + "|" + GetTempFolder().c_str());
        });
        EXPECT_EQ(result.output, c.localLow + "|" + c.temp);
    }
    // One child asks three times. The empty local-low answer is not kept, so the second round
    // finds "/a/.config"; that and "/t1/" are then kept, and the third round repeats them although
    // HOME and TMPDIR have changed.
    ChildProcessResult cached = RunInChildProcess([](int output) {
        FolderEnvironment::Set({});
        std::string first = GetLocalLowFolder().c_str();
        FolderEnvironment::Set({{"HOME", "/a"}, {"TMPDIR", "/t1"}});
        std::string second = std::string(GetLocalLowFolder().c_str()) + GetTempFolder().c_str();
        FolderEnvironment::Set({{"HOME", "/b"}, {"TMPDIR", "/t2"}});
        std::string third = std::string(GetLocalLowFolder().c_str()) + GetTempFolder().c_str();
        WriteToDescriptor(output, first + "|" + second + "|" + third);
    });
    EXPECT_EQ(cached.output, "|/a/.config/t1/|/a/.config/t1/");
}
} // namespace
