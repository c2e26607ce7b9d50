#include "TestSupport/ThreadState.h"

#include "TestSupport/WaitUntil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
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
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S')
        return -1;
    // syscall: the number of the call the thread sleeps in, then its arguments.
    std::string call = ReadTaskFile(tid, "syscall");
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

bool IsThreadBlockedInPoll(pid_t tid)
{
    const long call = SleepingSystemCall(tid);
    return call == SYS_poll || call == SYS_ppoll;
}

bool WaitUntilThreadBlocksInPoll(pid_t tid, int limitSeconds)
{
    return WaitUntil([tid] { return IsThreadBlockedInPoll(tid); }, limitSeconds);
}
