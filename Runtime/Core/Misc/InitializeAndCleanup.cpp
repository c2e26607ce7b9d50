/*
 * Keeps a fixed table of init and cleanup pairs and walks it forwards at start-up and backwards at
 * shutdown. Both registration overloads go through AddEntry, which appends without sorting;
 * RunInitCallbacks sorts the table in place, and RunCleanupCallbacks relies on the order that
 * leaves. The table, its count and the observer are plain globals without a lock, so calls must
 * not overlap.
 */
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
    int row;
    void* userData;
    InitAndCleanupFunc init;
    InitAndCleanupFunc cleanup;
    bool done;
};

// Constant-initialised: registrations may come from any static constructor.
InitAndCleanupEntry s_Entries[kMaxInitAndCleanupEntries];
int s_Count = 0;
InitAndCleanupObserver s_Observer = nullptr;

// Table rows first by their place, then the others in registration order
// (the sort is stable).
int TieRank(const InitAndCleanupEntry& e) { return e.row >= 0 ? e.row : static_cast<int>(ProcessStatic::Count); }

// Moves the entries themselves, so an index given to GetInitAndCleanupEntryInfo may name another
// entry afterwards.
void SortEntries()
{
    std::stable_sort(s_Entries, s_Entries + s_Count, [](const InitAndCleanupEntry& a, const InitAndCleanupEntry& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return TieRank(a) < TieRank(b);
    });
}

bool IsDebuggerAttached()
{
    char buf[4096];
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte is held back for the terminator that strstr and atoi need.
    ssize_t n = ::read(fd, buf, sizeof(buf) - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buf[n] = 0;
    const char* p = strstr(buf, "TracerPid:");
    // The label is 10 characters long; atoi skips the blank after it, and 0 means no tracer.
    return p && atoi(p + 10) != 0;
}
}

namespace
{
void AddEntry(int row, InitAndCleanupFunc init, InitAndCleanupFunc cleanup, int order, void* userData)
{
    if (s_Count >= kMaxInitAndCleanupEntries)
    {
        if (IsDebuggerAttached())
            raise(SIGTRAP);
        // _exit ends the process without running atexit handlers or static destructors.
        _exit(-1);
    }
    s_Entries[s_Count++] = InitAndCleanupEntry{order, row, userData, init, cleanup, false};
}
}

void AddInitAndCleanupCallbacks(InitAndCleanupFunc init, InitAndCleanupFunc cleanup, int order, void* userData)
{
    AddEntry(-1, init, cleanup, order, userData);
}

void AddInitAndCleanupCallbacks(ProcessStatic row, InitAndCleanupFunc init, InitAndCleanupFunc cleanup, void* userData)
{
    AddEntry(static_cast<int>(row), init, cleanup, GetProcessStaticRow(row).order, userData);
}

void RunInitCallbacks()
{
    SortEntries();
    // Inits may register further entries; they run in this same walk.
    for (int i = 0; i < s_Count; ++i)
    {
        // The reference survives registrations made by the init, because the array never moves.
        InitAndCleanupEntry& e = s_Entries[i];
        if (e.init && !e.done)
        {
            if (s_Observer)
                s_Observer(e.row, true);
            e.init(e.userData);
            // Set once the init has returned; a second RunInitCallbacks then skips this entry.
            s_Entries[i].done = true;
        }
    }
}

void RunCleanupCallbacks()
{
    // Reverse of the start-up walk; entries registered after it (first-use
    // statics) go before everything registered earlier.
    for (int i = s_Count - 1; i >= 0; --i)
        if (s_Entries[i].cleanup)
        {
            // done is not consulted here, so a cleanup also runs for an entry that has no init.
            if (s_Observer)
                s_Observer(s_Entries[i].row, false);
            s_Entries[i].cleanup(s_Entries[i].userData);
        }
}

int GetInitAndCleanupEntryCount() { return s_Count; }

InitAndCleanupEntryInfo GetInitAndCleanupEntryInfo(int index)
{
    const InitAndCleanupEntry& e = s_Entries[index];
    return InitAndCleanupEntryInfo{e.row, e.init != nullptr, e.cleanup != nullptr};
}

void SetInitAndCleanupObserver(InitAndCleanupObserver observer) { s_Observer = observer; }
