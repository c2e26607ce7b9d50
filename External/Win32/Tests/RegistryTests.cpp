// Tests of the registry layer against a temporary home: names, types and
// bytes, handles and rights, the on-disk layout, atomic rewrites, damaged
// files, things other than the store's files in their place, failed
// allocations and writers in several processes.
#include "External/Win32/Registry.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Runs the tests against a registry store below a temporary folder. The tests reach the store two
// ways: through the registry calls, and directly through the file system to check, damage or
// replace what lies on disk. Two test switches, the write failure and the writable machine roots,
// live outside the fixture object, so they are reset here rather than left to the tests. The base
// class goes first in SetUp and last in TearDown, so the switches change while the temporary home
// is in place.
class Win32Registry : public TemporaryHomeTest
{
protected:
    Win32Registry() : TemporaryHomeTest("velka-registry-test") {}
    void SetUp() override
    {
        TemporaryHomeTest::SetUp();
        // Zero arms no failure, so a count left by an earlier test in the same process can't hit
        // this test's writes.
        Win32TestFailNthRegistryWrite(0);
    }
    void TearDown() override
    {
        // TearDown still runs when an ASSERT ends a test early, for instance between opening the
        // machine roots for writing and closing them again.
        Win32TestFailNthRegistryWrite(0);
        Win32TestSetReadOnlyRootsWritable(false);
        TemporaryHomeTest::TearDown();
    }

    // Holds when XDG_CONFIG_HOME points at the "config" folder. A test that changes that variable
    // has to build its own path. Each key is a folder below this one, with its values in a
    // ".values" file.
    fs::path Root() const { return m_Dir / "config" / "velka-registry" / "HKEY_CURRENT_USER"; }
};

// Creates or opens a key of the current user with full rights; the caller closes the handle. A
// failure is recorded with EXPECT, because ASSERT can't be used in a function that returns a
// value, so the test goes on with whatever handle came back.
HKEY CreateKey(const char* subKey, DWORD* disposition = nullptr)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, disposition),
              ERROR_SUCCESS);
    return key;
}

// Stores the text with its terminating zero, so "1" takes 2 bytes. A null name means the key's
// default value, but the value itself must not be null. The status is returned unchecked because
// many tests expect a refusal.
LSTATUS SetString(HKEY key, const char* name, const char* value)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
}

// The stored string, or "<missing>" / "<error N>".
std::string GetString(const char* subKey, const char* name)
{
    // Opening by path on each call makes the check cover the key lookup too, independent of any
    // handle the test still holds.
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return status == ERROR_FILE_NOT_FOUND ? "<missing>" : "<error " + std::to_string(status) + ">";
    // Enough for the short strings used here. A longer one would come back as an error text, not
    // cut off.
    char buffer[256];
    DWORD size = sizeof(buffer);
    DWORD type = REG_NONE;
    status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND)
        return "<missing>";
    // A value of another type reads as "<error 0>", since the query itself succeeded. Refusing
    // size 0 also keeps the subtraction below from wrapping around.
    if (status != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return "<error " + std::to_string(status) + ">";
    // Leaves out the stored terminator: "x" is held as 2 bytes and returned as 1 character.
    return std::string(buffer, size - 1);
}

// A file that can't be opened reads as an empty string. A check that some text is absent therefore
// needs another one showing that the file was really read.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Caps the address space at what is in use plus room. Not in the sanitizer
// build, whose reserved shadow memory leaves no sensible cap.
void CapAddressSpace(rlim_t room)
{
#ifndef VELKA_SANITIZE
    // The first number in statm is the total size of the process's address space, counted in
    // pages.
    unsigned long pages = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f != nullptr)
    {
        // Without a usable number the cap becomes the room alone.
        if (fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        fclose(f);
    }
    struct rlimit limit;
    // With 5000 pages of 4096 bytes and 1 MiB of room the cap is 20,480,000 + 1,048,576 =
    // 21,528,576 bytes. The hard limit drops as well, and an unprivileged process can't raise it
    // again, so call this in a child process. A later call may still lower it further.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)room;
#endif
}

// What a bounded child reported: the result codes it collected, or how it
// ended when it did not exit normally.
struct ChildReport
{
    // Empty when the child exited normally with status 0.
    std::string ending;
    // In the order the body added them. The child sends them after the body has returned, so a
    // child that hangs, crashes or throws leaves this empty.
    std::vector<LSTATUS> codes;
};

// Runs body(codes) in a forked child with a time limit and a memory cap, so
// a reader that blocks or reads without end fails the test instead of
// stalling it or exhausting the machine.
template<class Body>
ChildReport RunBounded(Body body)
{
    // The pipe is the way back for results: after the fork the child works on its own copy of
    // memory, so neither captured variables nor test failures recorded there reach the parent.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return { "no pipe", {} };
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
    {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return { "no fork", {} };
    }
    if (pid == 0)
    {
        close(pipeFds[0]);
        // The default action of SIGALRM ends the process, which the parent reports as "hung" after
        // 20 seconds.
        alarm(20);
        // 256 MiB on top of what the runner already uses: plenty for ordinary registry calls, too
        // little to load a 1 GiB file.
        CapAddressSpace(rlim_t(256) << 20);
        std::vector<LSTATUS> codes;
        // Reserved ahead so that adding up to 16 codes allocates nothing. A body that has used up
        // its memory can still record its result.
        codes.reserve(16);
        // An exception must end the child here, not unwind into the test runner.
        try
        {
            body(codes);
        }
        catch (...)
        {
            // Status 2 is kept for this case, so the parent can tell an exception from a failed
            // write, which exits with 1. _exit also skips the exit handlers and static destructors
            // copied from the test runner.
            _exit(2);
        }
        // A short or failed write counts as a failure. A body that added no codes writes 0 bytes
        // and passes.
        bool written =
            write(pipeFds[1], codes.data(), codes.size() * sizeof(LSTATUS)) == static_cast<ssize_t>(codes.size() * sizeof(LSTATUS));
        _exit(written ? 0 : 1);
    }
    // The parent must give up its own write end first. Otherwise the pipe would still have a
    // writer after the child is gone, and the read loop below would wait forever.
    close(pipeFds[1]);
    ChildReport report;
    LSTATUS code;
    // Ends at end of file, which arrives when the child exits or is killed, so this loop is
    // bounded by the child's alarm.
    while (read(pipeFds[0], &code, sizeof(code)) == static_cast<ssize_t>(sizeof(code)))
        report.codes.push_back(code);
    close(pipeFds[0]);
    int status = 0;
    // Collects the child so that no zombie remains, and tries again when a signal interrupts the
    // wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // Status 0 leaves the ending empty, 2 becomes "threw", 1 becomes "exit status 1", SIGALRM
    // becomes "hung", and another signal is given by its number.
    if (WIFSIGNALED(status))
        report.ending = WTERMSIG(status) == SIGALRM ? "hung" : "killed by signal " + std::to_string(WTERMSIG(status));
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        report.ending = "threw";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report.ending = "exit status " + std::to_string(WEXITSTATUS(status));
    return report;
}

// Sorted, because a directory iterator promises no order and callers compare two lists with ==.
// Dot files such as ".values" and ".lock" are included, the contents of subfolders are not.
std::vector<std::string> EntryNames(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
}

TEST_F(Win32Registry, ValuesKeepTheirNamesTypesAndBytes)
{
    DWORD disposition = 0;
    HKEY key = CreateKey("Software\\Velka\\Test", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));

    const uint32_t dword = 0xDEADBEEFu;
    const uint64_t qword = 0x0123456789ABCDEFull;
    // Zeros at the start, inside and at the end would shorten the data if it were handled as text
    // at any point.
    const BYTE binary[] = { 0, 1, 0, 255, 0 };
    ASSERT_EQ(SetString(key, "Name_h123456", "value one"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Big", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&qword), 8), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, binary, sizeof(binary)), ERROR_SUCCESS);
    // A null name writes the default value, and the table below reads it back under the name "".
    ASSERT_EQ(SetString(key, nullptr, "default"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // A fresh handle reads everything back from the key file.
    key = CreateKey("Software\\Velka\\Test", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    struct Expected
    {
        const char* name;
        DWORD type;
        // Built with an explicit length so that zeros count: "value one" is 9 characters plus the
        // terminator, hence 10.
        std::string bytes;
    };
    const Expected expected[] = {
        { "Name_h123456", REG_SZ, std::string("value one", 10) },
        { "name_H123456", REG_SZ, std::string("value one", 10) }, // names compare without case
        { "Count", REG_DWORD, std::string(reinterpret_cast<const char*>(&dword), 4) },
        { "Big", REG_QWORD, std::string(reinterpret_cast<const char*>(&qword), 8) },
        { "Blob", REG_BINARY, std::string(reinterpret_cast<const char*>(binary), sizeof(binary)) },
        { "", REG_SZ, std::string("default", 8) },
        { "Empty", REG_BINARY, std::string() },
    };
    for (const Expected& e : expected)
    {
        DWORD type = REG_NONE, size = 0;
        // The first query passes no buffer and learns type and size. The second fetches into a
        // buffer of just that size.
        ASSERT_EQ(RegQueryValueExA(key, e.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << e.name;
        EXPECT_EQ(type, e.type) << e.name;
        ASSERT_EQ(size, e.bytes.size()) << e.name;
        std::string data(size, '\0');
        ASSERT_EQ(RegQueryValueExA(key, e.name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size), ERROR_SUCCESS);
        EXPECT_EQ(data, e.bytes) << e.name;
    }

    // Overwriting keeps the first spelling of the name and takes the new type.
    ASSERT_EQ(RegSetValueExA(key, "COUNT", 0, REG_BINARY, binary, 2), ERROR_SUCCESS);
    // The value was a 4-byte REG_DWORD. Type and size must both change, with nothing of the old
    // data left behind.
    DWORD type = REG_NONE, size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "Count", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 2u);
    // Value names stand as plain text in the key file, so a search shows which spelling was kept.
    // Finding "Count" also proves that the file was read, which gives the next check its meaning.
    EXPECT_NE(ReadFile(Root() / "Software" / "Velka" / "Test" / ".values").find("Count"), std::string::npos);
    EXPECT_EQ(ReadFile(Root() / "Software" / "Velka" / "Test" / ".values").find("COUNT"), std::string::npos);

    // A short buffer reports the size it needs.
    char small[4];
    // 4 bytes are offered where 10 are needed.
    size = sizeof(small);
    EXPECT_EQ(RegQueryValueExA(key, "Name_h123456", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Win32Registry, KeyLookupHandlesAndAccessRights)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    HKEY parent = CreateKey("Software\\Velka");
    HKEY child = nullptr;
    // One call creates both levels, "Sub" and "Deeper", relative to an open handle instead of a
    // root.
    ASSERT_EQ(RegCreateKeyExA(parent, "Sub\\Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SetString(child, "v", "x"), ERROR_SUCCESS);
    // Key names match without ASCII case; separators may repeat or trail.
    EXPECT_EQ(GetString("SOFTWARE\\velka\\\\sub\\DEEPER\\", "v"), "x");
    // The folders carry the spelling used at creation, not that of the later lookup.
    EXPECT_TRUE(fs::is_directory(Root() / "Software" / "Velka" / "Sub" / "Deeper"));

    // A read-only handle cannot write; a write-only one cannot read.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velka\\Sub\\Deeper", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Rights are settled when the handle is opened, so the same key refuses through this handle
    // what it allowed through the one that created it.
    EXPECT_EQ(SetString(key, "v", "y"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velka\\Sub\\Deeper", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // The refused write must not have changed the value.
    EXPECT_EQ(GetString("Software\\Velka\\Sub\\Deeper", "v"), "x");

    // Closed and made-up handles are refused, not followed.
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    // The variable still holds the old handle value, so every call has to recognise it as closed
    // before using what it refers to.
    EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetString(child, "v", "z"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(child, "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    RegCloseKey(parent);
}

TEST_F(Win32Registry, KeyNamesNeverEscapeTheirFolderOrMeetTheValueFiles)
{
    // "/" inside a name, "..", a leading "." and "%" stay one key each.
    const char* names[] = { "a/b", "..", ".values", "%2F", "a" };
    for (const char* name : names)
    {
        HKEY key = CreateKey((std::string("Software\\") + name).c_str());
        // Each key stores its own name, and all of them are written before any is read. If two
        // names shared a folder, the later write would replace the earlier one and the loop below
        // would find the wrong text.
        ASSERT_EQ(SetString(key, "name", name), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    for (const char* name : names)
        EXPECT_EQ(GetString((std::string("Software\\") + name).c_str(), "name"), name);
    // "a/b" is one key whose name contains a slash. It must not turn up as the key "b" below "a",
    // which also exists here.
    EXPECT_EQ(GetString("Software\\a\\b", "name"), "<missing>");
    // Nothing was written outside the store.
    const std::string store = (m_Dir / "config" / "velka-registry").string();
    for (const auto& entry : fs::recursive_directory_iterator(m_Dir))
    {
        // The "config" folder is the parent of the store and so doesn't begin with its path. For
        // the other entries, rfind at position 0 yields 0 just when the path starts with the
        // store's.
        if (entry.path() != m_Dir / "config")
        {
            EXPECT_EQ(entry.path().string().rfind(store, 0), 0u) << entry.path();
        }
    }
    // Five names must give five folders directly below "Software". Fewer would mean that names
    // were merged or nested. Plain files are not counted.
    int keysUnderSoftware = 0;
    for (const auto& entry : fs::directory_iterator(Root() / "Software"))
        keysUnderSoftware += entry.is_directory();
    EXPECT_EQ(keysUnderSoftware, 5);
}

TEST_F(Win32Registry, StoreFolderFollowsXdgConfigHomeThenHome)
{
    HKEY key = CreateKey("Software\\Where");
    ASSERT_EQ(SetString(key, "v", "1"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(fs::exists(Root() / "Software" / "Where" / ".values"));

    // A relative XDG_CONFIG_HOME is ignored, as is an unset one.
    for (bool relative : { true, false })
    {
        if (relative)
            setenv("XDG_CONFIG_HOME", "relative/config", 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // The value "1" still lies below the old folder. Not seeing it shows that the location is
        // worked out anew after the environment changes, not remembered from the first call.
        EXPECT_EQ(GetString("Software\\Where", "v"), "<missing>");
        key = CreateKey("Software\\Where");
        ASSERT_EQ(SetString(key, "v", relative ? "2" : "3"), ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(GetString("Software\\Where", "v"), relative ? "2" : "3");
        EXPECT_TRUE(fs::exists(m_Dir / "home" / ".config" / "velka-registry" / "HKEY_CURRENT_USER" / "Software" / "Where" / ".values"));
        // Without this the second round would find the "2" of the first instead of a missing key.
        fs::remove_all(m_Dir / "home");
    }
}

TEST_F(Win32Registry, FailedRewriteKeepsThePreviousValuesAndLeavesNoTemporaryFile)
{
    HKEY key = CreateKey("Software\\Atomic");
    ASSERT_EQ(SetString(key, "kept", "old"), ERROR_SUCCESS);
    const fs::path values = Root() / "Software" / "Atomic" / ".values";
    // Taken before the failure is armed, so it holds just the old "kept".
    const std::string before = ReadFile(values);

    // Counting starts here: the write of "first" passes, the next one fails, and later ones pass
    // again.
    Win32TestFailNthRegistryWrite(2);
    EXPECT_EQ(SetString(key, "first", "written"), ERROR_SUCCESS);
    EXPECT_EQ(SetString(key, "kept", "new"), ERROR_DISK_FULL);
    // The new content goes to a temporary file first, so a failure leaves the previous file whole,
    // including the value "first" added a moment ago.
    EXPECT_EQ(GetString("Software\\Atomic", "kept"), "old");
    EXPECT_EQ(GetString("Software\\Atomic", "first"), "written");
    for (const auto& entry : fs::directory_iterator(values.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    // The successful write did reach the file, so the failure really struck the second rewrite.
    EXPECT_NE(ReadFile(values), before);

    // The failure was one-off.
    EXPECT_EQ(SetString(key, "kept", "new"), ERROR_SUCCESS);
    EXPECT_EQ(GetString("Software\\Atomic", "kept"), "new");
    RegCloseKey(key);
}

TEST_F(Win32Registry, DamagedKeyFileIsReportedAndNeverOverwritten)
{
    HKEY key = CreateKey("Software\\Damaged");
    ASSERT_EQ(SetString(key, "a", "1"), ERROR_SUCCESS);
    const fs::path values = Root() / "Software" / "Damaged" / ".values";
    std::string good = ReadFile(values);

    // A cut file, a wrong magic and a length running past the end.
    std::string bad[] = { good.substr(0, good.size() - 1), "XXXX" + good.substr(4), good };
    // Byte 16 lies 4 bytes into the first value's record, after the 12-byte header. The whole file
    // has 12 + 12 + 1 + 2 = 27 bytes, so a length with 0x7F in it, 127 or more, can't fit.
    bad[2][12 + 4] = static_cast<char>(0x7F);
    for (const std::string& bytes : bad)
    {
        // The unnamed stream is closed at the end of the statement, so the bytes are on file
        // before the query runs.
        std::ofstream(values, std::ios::binary | std::ios::trunc) << bytes;
        DWORD size = 0;
        // The handle was opened while the file was still good, so the error shows that the values
        // are read from the file again on each call.
        EXPECT_EQ(RegQueryValueExA(key, "a", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
        // Adding "b" means rewriting the whole file. Going ahead without being able to read "a"
        // would lose it, so the write has to be refused.
        EXPECT_EQ(SetString(key, "b", "2"), ERROR_BADDB);
        EXPECT_EQ(ReadFile(values), bytes);
    }
    RegCloseKey(key);
}

TEST_F(Win32Registry, ProcessesSeeEachOthersWritesAndLoseNone)
{
    ChildProcess writer([] {
        HKEY key = nullptr;
        // The child answers with a bool, which the parent checks through its exit; test macros
        // would record failures in the child's memory alone.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        return SetString(key, "from child", "hello") == ERROR_SUCCESS;
    });
    ASSERT_TRUE(writer.Wait().Succeeded());
    EXPECT_EQ(GetString("Software\\Shared", "from child"), "hello");

    // Two processes rewriting the same key at once keep every value.
    constexpr int kPerWriter = 40;
    std::optional<ChildProcess> writers[2];
    // Both children are started before either is waited for, so that their writes can overlap.
    for (int w = 0; w < 2; ++w)
        writers[w].emplace([w] {
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
                ERROR_SUCCESS)
                return false;
            for (int i = 0; i < kPerWriter; ++i)
            {
                std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                // Each call reads the key file, adds one value and replaces the file. If two
                // processes did this without excluding each other, one would overwrite the value
                // the other had just added.
                if (SetString(key, name.c_str(), name.c_str()) != ERROR_SUCCESS)
                    return false;
            }
            return true;
        });
    for (std::optional<ChildProcess>& child : writers)
        EXPECT_TRUE(child->Wait().Succeeded());
    // All 80 values must be present, from "w0_0" to "w1_39". A single lost update shows up by
    // name.
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kPerWriter; ++i)
        {
            std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
            EXPECT_EQ(GetString("Software\\Shared", name.c_str()), name);
        }
}

TEST_F(Win32Registry, KeyFileThatIsNotABoundedRegularFileIsRefusedAndLeftAlone)
{
    HKEY key = CreateKey("Software\\Odd");
    ASSERT_EQ(SetString(key, "a", "1"), ERROR_SUCCESS);
    RegCloseKey(key);
    const fs::path values = Root() / "Software" / "Odd" / ".values";
    // Larger than the child's memory cap, so reading it whole cannot pass.
    constexpr off_t kHugeFileSize = off_t(1) << 30;

    // Each case puts something at the path of the value file that a plain open and read would
    // handle badly: the device has no end, the pipe blocks until a writer comes, the file exceeds
    // the memory cap, and the folder can't be read as a file.
    struct Case
    {
        const char* what;
        std::function<bool(const fs::path&)> plant;
    };
    const Case cases[] = {
        { "link to an endless device",
          [](const fs::path& p) {
              // The error code overload reports a failure as false, where the other one would
              // throw.
              std::error_code ec;
              fs::create_symlink("/dev/zero", p, ec);
              return !ec;
          } },
        { "named pipe", [](const fs::path& p) { return mkfifo(p.c_str(), 0600) == 0; } },
        { "sparse file far over the bound",
          [](const fs::path& p) {
              // ftruncate sets the size without writing data, so the 1 GiB file takes hardly any
              // disk space.
              int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
              bool ok = fd >= 0 && ftruncate(fd, kHugeFileSize) == 0;
              if (fd >= 0)
                  close(fd);
              return ok;
          } },
        { "folder", [](const fs::path& p) { return fs::create_directory(p); } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first round removes the real value file. fs::remove takes away a link itself, not
        // its target.
        fs::remove(values);
        ASSERT_TRUE(c.plant(values));
        // symlink_status looks at the link, whereas status would follow it and report the device.
        const fs::file_type typeBefore = fs::symlink_status(values).type();
        // The lock file from the first write is already in this list, so the child's attempt to
        // write should add no entry.
        const std::vector<std::string> entriesBefore = EntryNames(values.parent_path());

        ChildReport report = RunBounded([](std::vector<LSTATUS>& codes) {
            HKEY odd = nullptr;
            // Opening succeeds because the key is its folder. The odd value file matters once a
            // value is read or written.
            codes.push_back(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Odd", 0, KEY_ALL_ACCESS, &odd));
            DWORD size = 0;
            codes.push_back(RegQueryValueExA(odd, "a", nullptr, nullptr, nullptr, &size));
            codes.push_back(SetString(odd, "b", "2"));
            RegCloseKey(odd);
        });
        EXPECT_EQ(report.ending, "");
        EXPECT_EQ(report.codes, (std::vector<LSTATUS>{ ERROR_SUCCESS, ERROR_BADDB, ERROR_BADDB }));
        // Still there as it was, and no temporary file beside it.
        EXPECT_EQ(fs::symlink_status(values).type(), typeBefore);
        // The size is compared for the sparse file alone, as file_size has no useful answer for a
        // pipe or a folder.
        if (typeBefore == fs::file_type::regular)
        {
            EXPECT_EQ(fs::file_size(values), uintmax_t(kHugeFileSize));
        }
        EXPECT_EQ(EntryNames(values.parent_path()), entriesBefore);
        fs::remove(values);
    }
}

TEST_F(Win32Registry, WriteBeyondTheSizeBoundIsRefusedAndTheKeyStaysReadable)
{
    HKEY key = CreateKey("Software\\Large");
    ASSERT_EQ(SetString(key, "small", "kept"), ERROR_SUCCESS);
    // The file: a 12-byte header, then 12 bytes per value plus its name and data.
    const size_t used = 12 + (12 + 5 + 5) + (12 + 3);
    const size_t room = kRegistryMaxKeyFileSize - used;
    // One byte more than fits, so the same buffer serves the refused write and the one that lands
    // exactly on the bound.
    std::vector<BYTE> big(room + 1, 0xAB);
    EXPECT_EQ(RegSetValueExA(key, "big", 0, REG_BINARY, big.data(), DWORD(room + 1)), ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(RegSetValueExA(key, "big", 0, REG_BINARY, big.data(), DWORD(room)), ERROR_SUCCESS);
    EXPECT_EQ(fs::file_size(Root() / "Software" / "Large" / ".values"), kRegistryMaxKeyFileSize);

    // A file exactly at the bound reads back whole.
    DWORD size = DWORD(big.size());
    std::vector<BYTE> back(big.size(), 0);
    EXPECT_EQ(RegQueryValueExA(key, "big", nullptr, nullptr, back.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, room);
    // Both lose the spare last byte, which was not part of the stored value.
    back.resize(room);
    big.resize(room);
    EXPECT_EQ(back, big);
    EXPECT_EQ(GetString("Software\\Large", "small"), "kept");
    RegCloseKey(key);
}

TEST_F(Win32Registry, LockFileThatIsADanglingLinkIsRefusedAndCreatesNothing)
{
    HKEY key = CreateKey("Software\\Locked");
    ASSERT_EQ(SetString(key, "a", "1"), ERROR_SUCCESS);
    const fs::path outside = m_Dir / "outside";
    ASSERT_TRUE(fs::create_directory(outside));
    const fs::path lock = Root() / "Software" / "Locked" / ".lock";
    // The first write made the lock file, so removing it must succeed; the link then takes its
    // place.
    ASSERT_TRUE(fs::remove(lock));
    // The target doesn't exist. Opening the lock with O_CREAT and following the link would create
    // "planted" in the outside folder.
    fs::create_symlink(outside / "planted", lock);

    EXPECT_EQ(SetString(key, "a", "2"), ERROR_BADDB);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_symlink(lock));
    // The old value is still readable, so a read works even while the lock file is unusable.
    EXPECT_EQ(GetString("Software\\Locked", "a"), "1");
    RegCloseKey(key);
}

TEST_F(Win32Registry, KeyWhoseFolderIsTakenByAFileIsNeitherCreatedNorOpened)
{
    struct Case
    {
        const char* file; // below the store's folder; empty for that folder itself
        const char* subKey;
    };
    const Case cases[] = {
        { "Software/Velka/Leaf", "Software\\Velka\\Leaf" },
        { "Software/Velka", "Software\\Velka\\Leaf" },
        { "", "Software" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.subKey);
        // Each case starts without a store and builds just the folders above the blocking file.
        fs::remove_all(m_Dir / "config");
        const fs::path file = c.file[0] != 0 ? Root() / c.file : Root();
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "not a key";

        HKEY key = nullptr;
        DWORD disposition = 0;
        // Creating and opening answer differently for the same state: creating reports the damage,
        // while opening says that there is no such key.
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, c.subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition), ERROR_BADDB);
        // Handle and disposition still hold their starting values, so a caller can't mistake the
        // refusal for a new key.
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(disposition, 0u);
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.subKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(ReadFile(file), "not a key");
    }
    // With the store's own folder taken, a value of the root cannot be written either.
    EXPECT_EQ(SetString(HKEY_CURRENT_USER, "v", "1"), ERROR_BADDB);
    EXPECT_EQ(ReadFile(Root()), "not a key");
}

TEST_F(Win32Registry, FailedAllocationAnswersAnErrorCode)
{
#ifdef VELKA_SANITIZE
    GTEST_SKIP() << "an address-space cap cannot starve the sanitizer's allocator";
#endif
    // In a process of its own: heaps that earlier tests' threads left with
    // reserved room could serve the copy under the cap.
    if (!IsInNewTestProcess())
    {
        // The name has to match this test's suite and name exactly, since it selects what the new
        // process runs.
        EXPECT_EQ(RunTestInNewProcess("Win32Registry.FailedAllocationAnswersAnErrorCode").exitStatus, kNewTestProcessPassed);
        return;
    }
    HKEY key = CreateKey("Software\\Starved");
    ASSERT_EQ(SetString(key, "kept", "1"), ERROR_SUCCESS);
    RegCloseKey(key);

    ChildReport report = RunBounded([](std::vector<LSTATUS>& codes) {
        HKEY starved = nullptr;
        // The key is opened while memory is still available, so the write is the step that runs
        // short.
        codes.push_back(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Starved", 0, KEY_ALL_ACCESS, &starved));
        // Allocated before the cap is lowered; otherwise the test's own buffer would fail instead
        // of the registry's copy.
        std::vector<BYTE> big(8u << 20, 1);
        // Replaces the child's 256 MiB of room with 1 MiB, far less than another copy of the 8 MiB
        // value needs.
        CapAddressSpace(rlim_t(1) << 20);
        // The failed allocation must come back as a code. An exception escaping the call would
        // make the report say "threw".
        codes.push_back(RegSetValueExA(starved, "big", 0, REG_BINARY, big.data(), DWORD(big.size())));
    });
    EXPECT_EQ(report.ending, "");
    EXPECT_EQ(report.codes, (std::vector<LSTATUS>{ ERROR_SUCCESS, ERROR_NOT_ENOUGH_MEMORY }));
    // Read in the parent, which has no cap. The starved write must have left the old value and no
    // trace of the new one.
    EXPECT_EQ(GetString("Software\\Starved", "kept"), "1");
    EXPECT_EQ(GetString("Software\\Starved", "big"), "<missing>");
    FinishNewTestProcess();
}

TEST_F(Win32Registry, MachineRootsAreReadOnlyAndSeparateFromTheUsersKeys)
{
    HKEY key = nullptr;
    for (HKEY root : { HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT })
    {
        EXPECT_EQ(RegCreateKeyExA(root, "Software\\Seeded", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegOpenKeyExA(root, "Software\\Seeded", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(SetString(root, "v", "x"), ERROR_ACCESS_DENIED);
    }
    // The refused create must not leave an empty folder behind either.
    EXPECT_FALSE(fs::exists(m_Dir / "config" / "velka-registry" / "HKEY_LOCAL_MACHINE"));

    // A test seeds the machine's key, then the store is read-only again.
    Win32TestSetReadOnlyRootsWritable(true);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Seeded", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "v", "machine"), ERROR_SUCCESS);
    RegCloseKey(key);
    // Switched off before the key is opened again, so the checks below see the roots as ordinary
    // callers do.
    Win32TestSetReadOnlyRootsWritable(false);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\SEEDED", 0, KEY_READ, &key), ERROR_SUCCESS);
    char buffer[16] = {};
    DWORD size = sizeof(buffer);
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "machine");
    // A read handle gets no write rights below the root, whatever it asked for.
    EXPECT_EQ(SetString(key, "v", "changed"), ERROR_ACCESS_DENIED);
    HKEY below = nullptr;
    // KEY_ALL_ACCESS is requested on purpose: asking for more must not win rights the root doesn't
    // give.
    EXPECT_EQ(RegCreateKeyExA(key, "Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &below, nullptr), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Seeded", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    // KEY_WOW64_32KEY selects a view and asks for no write access, so it must not trip the
    // read-only check. The key seeded without the flag is found.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Seeded", 0, KEY_READ | KEY_WOW64_32KEY, &key), ERROR_SUCCESS);
    RegCloseKey(key);

    // The seeded key belongs to one root. Neither the other machine root nor the user's keys may
    // show it.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Software\\Seeded", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetString("Software\\Seeded", "v"), "<missing>");
}

TEST_F(Win32Registry, DeletesValuesAndWholeKeyTrees)
{
    HKEY product = CreateKey("Software\\Company\\Product");
    HKEY deeper = CreateKey("Software\\Company\\Product\\Deeper");
    HKEY other = CreateKey("Software\\Company\\Other");
    ASSERT_EQ(SetString(product, "keep", "1"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(product, "Drop", "2"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(deeper, "d", "3"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(other, "o", "4"), ERROR_SUCCESS);

    // The value was stored as "Drop", so deletion matches names without case as well. The second
    // attempt finds nothing.
    EXPECT_EQ(RegDeleteValueA(product, "drop"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(product, "drop"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetString("Software\\Company\\Product", "Drop"), "<missing>");
    EXPECT_EQ(GetString("Software\\Company\\Product", "keep"), "1");
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Company\\Product", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    // Deleting a value counts as a write, so a read handle is refused.
    EXPECT_EQ(RegDeleteValueA(readOnly, "keep"), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);

    // A link inside the tree is removed, not followed.
    const fs::path outside = m_Dir / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "precious") << "x";
    // A recursive delete that followed this link would remove "precious" outside the store.
    fs::create_directory_symlink(outside, Root() / "Software" / "Company" / "Product" / "Deeper" / "link");

    HKEY company = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Company", 0, KEY_WRITE, &company), ERROR_SUCCESS);
    EXPECT_EQ(SHDeleteKeyA(company, "Product"), ERROR_ACCESS_DENIED); // KEY_WRITE lacks DELETE
    RegCloseKey(company);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Company", 0, KEY_ALL_ACCESS, &company), ERROR_SUCCESS);
    // An empty name or a lone separator names no sub key. Accepting it could delete everything
    // below "Company", including "Other".
    EXPECT_EQ(SHDeleteKeyA(company, ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SHDeleteKeyA(company, "\\"), ERROR_INVALID_PARAMETER);
    // Takes "Deeper" and the link along with it, and finds the key despite the different case.
    EXPECT_EQ(SHDeleteKeyA(company, "PRODUCT"), ERROR_SUCCESS);
    EXPECT_EQ(SHDeleteKeyA(company, "Product"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(company);

    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Company\\Product", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // The sibling key must survive the deletion of the tree next to it.
    EXPECT_EQ(GetString("Software\\Company\\Other", "o"), "4");
    EXPECT_TRUE(fs::exists(outside / "precious"));
    // A handle to a deleted key writes nothing back into being.
    EXPECT_EQ(RegDeleteValueA(product, "keep"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(product);
    RegCloseKey(deeper);
    RegCloseKey(other);
}

namespace
{
// Every entry below a folder with its contents ("/" for a folder).
std::vector<std::string> Snapshot(const fs::path& folder)
{
    // An entry reads like "Company=/" for a folder or ".values=" plus the bytes for a file. The
    // iterator doesn't descend into linked folders, and sorting makes two snapshots comparable
    // with ==.
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(fs::relative(entry.path(), folder).string() + "=" + (entry.is_directory() ? "/" : ReadFile(entry.path())));
    std::sort(entries.begin(), entries.end());
    return entries;
}
}

TEST_F(Win32Registry, LinkedKeyFolderIsRefusedNotFollowed)
{
    // Outside the store, a folder laid out like a key with a value and a sub key.
    const fs::path outside = m_Dir / "outside";
    // The registry builds the key itself and the folder is then moved out, so the target is a
    // valid key. If a link were followed, the lookup would succeed and return "outside" instead of
    // failing for some other reason.
    HKEY seed = CreateKey("Seed\\Company");
    ASSERT_EQ(SetString(seed, "v", "outside"), ERROR_SUCCESS);
    RegCloseKey(seed);
    fs::rename(Root() / "Seed", outside);
    const std::vector<std::string> before = Snapshot(outside);

    struct Case
    {
        const char* link;   // below the root folder
        const char* subKey; // the key looked up through it
    };
    const Case cases[] = {
        { "Software", "Software\\Company" },   // a key on the way
        { "Software/Leaf", "Software\\Leaf" }, // the key itself
        { "SOFTWARE", "software\\Company" },   // another spelling of its name
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.link);
        // Removes the previous case's link but not the folder it points to, which the next case
        // needs again.
        fs::remove_all(Root());
        // Creates what lies above the link: just the root for "Software", and a real "Software"
        // folder for "Software/Leaf".
        fs::create_directories((Root() / c.link).parent_path());
        fs::create_directory_symlink(outside, Root() / c.link);

        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, c.subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_BADDB);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.subKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(GetString(c.subKey, "v"), "<missing>");
        EXPECT_EQ(SHDeleteKeyA(HKEY_CURRENT_USER, c.subKey), ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(fs::is_symlink(Root() / c.link));
        // The link staying in place and the unchanged target are separate promises: a delete could
        // break either one alone.
        EXPECT_EQ(Snapshot(outside), before);
    }

    // A key's folder swapped for a link after the key was opened.
    fs::remove_all(Root());
    // Both handles are opened while the folders are real, so their checks at opening time say
    // nothing about the swap that follows.
    HKEY key = CreateKey("Software\\Company");
    HKEY below = CreateKey("Software\\Company\\Below");
    ASSERT_EQ(SetString(key, "v", "inside"), ERROR_SUCCESS);
    fs::remove_all(Root() / "Software");
    // The path "Software/Company" now exists again through the link, leading to the outside key. A
    // handle that merely reused its path would read and write there, so the path has to be checked
    // at each use.
    fs::create_directory_symlink(outside, Root() / "Software");
    EXPECT_EQ(SetString(key, "v", "written"), ERROR_BADDB);
    // This key has no counterpart outside, so following the link might create a new folder there.
    EXPECT_EQ(SetString(below, "v", "written"), ERROR_BADDB);
    char buffer[32];
    DWORD size = sizeof(buffer);
    // An open handle reports the damage, where a lookup by name in the cases above answered that
    // the key wasn't found.
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_BADDB);
    EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_BADDB);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_BADDB);
    EXPECT_EQ(SHDeleteKeyA(key, "Company"), ERROR_BADDB);
    // One comparison covers all the calls since the swap: none may have written, deleted or
    // created anything outside.
    EXPECT_EQ(Snapshot(outside), before);
    RegCloseKey(below);
    RegCloseKey(key);
}
