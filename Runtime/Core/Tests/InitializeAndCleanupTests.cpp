#include "Runtime/Core/Misc/InitializeAndCleanup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The registry is one process-wide table, so every test runs its scenario in a
// forked child: the child writes what it observed to a pipe and leaves with
// _exit, the parent compares text and exit status.
struct ChildResult
{
    std::string output;
    int exitStatus = -1; // -1 when the child did not exit normally
};

ChildResult RunInChildProcess(void (*body)(int fd))
{
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    char buf[512];
    for (;;)
    {
        ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n > 0)
            result.output.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    return result;
}

void WriteText(int fd, const char* text)
{
    size_t len = strlen(text);
    while (len > 0)
    {
        ssize_t n = write(fd, text, len);
        if (n <= 0)
            return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

namespace
{
int g_Fd = -1;

// userData carries a one-character tag; init writes "I<tag>", cleanup "C<tag>".
void TaggedInit(void* userData)
{
    char text[3] = {'I', static_cast<char>(reinterpret_cast<intptr_t>(userData)), 0};
    WriteText(g_Fd, text);
}
void TaggedCleanup(void* userData)
{
    char text[3] = {'C', static_cast<char>(reinterpret_cast<intptr_t>(userData)), 0};
    WriteText(g_Fd, text);
}
void* Tag(char c) { return reinterpret_cast<void*>(static_cast<intptr_t>(c)); }

// The table already holds the registrations of the libraries linked into this
// executable; they run in the child too. Only our tagged entries write.
TEST(InitializeAndCleanup, InitsRunByOrderAndCleanupsInReverse)
{
    ChildResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(TaggedInit, TaggedCleanup, 2, Tag('c'));
        AddInitAndCleanupCallbacks(TaggedInit, TaggedCleanup, -1, Tag('a'));
        AddInitAndCleanupCallbacks(TaggedInit, TaggedCleanup, 0, Tag('b'));
        RunInitCallbacks();
        WriteText(fd, "|");
        RunCleanupCallbacks();
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "IaIbIc|CcCbCa");
}

TEST(InitializeAndCleanup, SecondRunInitsOnlyNewEntries)
{
    ChildResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(TaggedInit, nullptr, 1, Tag('a'));
        RunInitCallbacks();
        WriteText(fd, "|");
        // A lower order than an entry already done: sorted in front, yet only
        // the new entry runs.
        AddInitAndCleanupCallbacks(TaggedInit, nullptr, -1, Tag('b'));
        RunInitCallbacks();
        WriteText(fd, "|");
        RunInitCallbacks();
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "Ia|Ib|");
}

void RegisteringInit(void* userData)
{
    TaggedInit(userData);
    // Appended after the sorted part and run in this same walk, in
    // registration order, whatever their order values.
    AddInitAndCleanupCallbacks(TaggedInit, TaggedCleanup, -5, Tag('x'));
    AddInitAndCleanupCallbacks(TaggedInit, TaggedCleanup, -6, Tag('y'));
}

TEST(InitializeAndCleanup, EntriesRegisteredDuringTheWalkRunInTheSameWalk)
{
    ChildResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(RegisteringInit, nullptr, 1, Tag('a'));
        AddInitAndCleanupCallbacks(TaggedInit, nullptr, 2, Tag('b'));
        RunInitCallbacks();
        WriteText(fd, "|");
        RunCleanupCallbacks();
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "IaIbIxIy|CyCx");
}

TEST(InitializeAndCleanup, NullInitStillCleanedAndNullCleanupSkipped)
{
    ChildResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(nullptr, TaggedCleanup, 0, Tag('a'));
        AddInitAndCleanupCallbacks(TaggedInit, nullptr, 0, Tag('b'));
        // Cleanups run even when the inits never ran.
        RunCleanupCallbacks();
        WriteText(fd, "|");
        RunInitCallbacks();
        WriteText(fd, "|");
        RunCleanupCallbacks();
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "Ca|Ib|Ca");
}

TEST(InitializeAndCleanup, RegistrationBeyondTheTableExitsWith255)
{
    // The child reports each registration that returned; the one that finds
    // the table full never returns and the parent sees exit code -1 as 255.
    ChildResult r = RunInChildProcess([](int fd) {
        for (int i = 0; i < kMaxInitAndCleanupEntries + 1; ++i)
        {
            AddInitAndCleanupCallbacks(nullptr, nullptr, 0, nullptr);
            WriteText(fd, "+");
        }
        WriteText(fd, "table did not fill");
    });
    EXPECT_EQ(r.exitStatus, 255);
    ASSERT_EQ(r.output.find_first_not_of('+'), std::string::npos) << r.output;
    // This executable's own static registrations take the first slots; the
    // player registers 65 in all, a test binary only a subset of them.
    size_t accepted = r.output.size();
    EXPECT_LE(accepted, static_cast<size_t>(kMaxInitAndCleanupEntries));
    EXPECT_GE(accepted, static_cast<size_t>(kMaxInitAndCleanupEntries - 65));
}
}
