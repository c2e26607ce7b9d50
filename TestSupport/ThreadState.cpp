/*
 * Answers where another thread of this process is sleeping by reading the kernel's text files for
 * it. Each query samples the stat file for the sleep state first, then the syscall file for the
 * call number, and compares that number with the one it looks for. The two waiting functions
 * repeat such a query through WaitUntil. No state is kept between calls, so an answer holds only
 * for the moment of the reads.
 */
#include "TestSupport/ThreadState.h"

#include "TestSupport/WaitUntil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Gives an empty string when the file cannot be opened, as when the thread has ended. Reads at
// most 511 bytes.
std::string ReadTaskFile(pid_t tid, const char* name)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%d/%s", static_cast<int>(tid), name);
    FILE* f = fopen(path, "r");
    if (f == nullptr)
        return {};
    char buffer[512];
    size_t n = fread(buffer, 1, sizeof(buffer) - 1, f);
    fclose(f);
    return std::string(buffer, n);
}

// The number of the system call the thread sleeps in now, or -1 when it runs
// or is not asleep in one.
long SleepingSystemCall(pid_t tid)
{
    // stat: "tid (name) S ..."; the name may hold spaces and parentheses.
    std::string stat = ReadTaskFile(tid, "stat");
    // Searching from the end finds the parenthesis that closes the name: in "12 (a) b) S 1" it is
    // the second one, and the state letter stands two places after it.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S')
        return -1;
    // syscall: the number of the call the thread sleeps in, then its arguments.
    std::string call = ReadTaskFile(tid, "syscall");
    // A running thread's file holds a word instead of a number, and a negative number means it is
    // blocked outside a system call.
    if (call.empty() || call[0] < '0' || call[0] > '9')
        return -1;
    return std::strtol(call.c_str(), nullptr, 10);
}
}

pid_t CurrentThreadKernelId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool IsThreadBlockedInFutex(pid_t tid) { return SleepingSystemCall(tid) == SYS_futex; }

bool WaitUntilThreadBlocksInFutex(pid_t tid, int limitSeconds)
{
    return WaitUntil([tid] { return IsThreadBlockedInFutex(tid); }, limitSeconds);
}

bool IsThreadBlockedInConditionWait(pid_t tid)
{
    if (SleepingSystemCall(tid) != SYS_futex)
        return false;
    // syscall: "202 <address> <operation> ...", in hexadecimal.
    const std::string call = ReadTaskFile(tid, "syscall");
    // This is a second read, so the thread may have woken since the check above; text without a
    // space then gives false.
    const size_t address = call.find(' ');
    if (address == std::string::npos)
        return false;
    char* end = nullptr;
    // Leaves end at the space after the address, where the next parse picks up the operation.
    std::strtoul(call.c_str() + address + 1, &end, 16);
    const unsigned long operation = std::strtoul(end, nullptr, 16);
    // The mask drops the flag bits above the command: 0x189 & 0x7f is 9, a match, while 0x80 &
    // 0x7f is 0, a plain wait.
    constexpr unsigned long kCommandMask = 0x7f, kWaitBitset = 9;
    return (operation & kCommandMask) == kWaitBitset;
}

std::vector<pid_t> ThreadsNamed(const char* name)
{
    std::vector<pid_t> found;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return found;
    while (const dirent* entry = readdir(tasks))
    {
        // The entries "." and ".." parse as 0 and are skipped.
        const pid_t tid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        if (tid <= 0)
            continue;
        // The kernel keeps at most 15 characters of a thread name, so a longer name finds nothing.
        std::string comm = ReadTaskFile(tid, "comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm == name)
            found.push_back(tid);
    }
    closedir(tasks);
    return found;
}

bool IsThreadBlockedInPoll(pid_t tid)
{
    const long call = SleepingSystemCall(tid);
    return call == SYS_poll || call == SYS_ppoll;
}

bool WaitUntilThreadBlocksInPoll(pid_t tid, int limitSeconds)
{
    return WaitUntil([tid] { return IsThreadBlockedInPoll(tid); }, limitSeconds);
}
