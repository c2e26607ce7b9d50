#include "Runtime/Core/Misc/InitializeAndCleanup.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
struct InitAndCleanupEntry
{
    int order;
    void* userData;
    InitAndCleanupFunc init;
    InitAndCleanupFunc cleanup;
    bool done;
};

// Constant-initialised: registrations may come from any static constructor.
InitAndCleanupEntry s_Entries[kMaxInitAndCleanupEntries];
int s_Count = 0;

bool IsDebuggerAttached()
{
    char buf[4096];
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = ::read(fd, buf, sizeof(buf) - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buf[n] = 0;
    const char* p = strstr(buf, "TracerPid:");
    return p && atoi(p + 10) != 0;
}
}

void AddInitAndCleanupCallbacks(InitAndCleanupFunc init, InitAndCleanupFunc cleanup, int order, void* userData)
{
    if (s_Count >= kMaxInitAndCleanupEntries)
    {
        if (IsDebuggerAttached())
            raise(SIGTRAP);
        _exit(-1);
    }
    s_Entries[s_Count++] = InitAndCleanupEntry{order, userData, init, cleanup, false};
}

void RunInitCallbacks()
{
    std::sort(s_Entries, s_Entries + s_Count, [](const InitAndCleanupEntry& a, const InitAndCleanupEntry& b) { return a.order < b.order; });
    // Inits may register further entries; they run in this same walk.
    for (int i = 0; i < s_Count; ++i)
    {
        InitAndCleanupEntry& e = s_Entries[i];
        if (e.init && !e.done)
        {
            e.init(e.userData);
            s_Entries[i].done = true;
        }
    }
}

void RunCleanupCallbacks()
{
    for (int i = s_Count - 1; i >= 0; --i)
        if (s_Entries[i].cleanup)
            s_Entries[i].cleanup(s_Entries[i].userData);
}
