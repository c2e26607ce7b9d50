#pragma once
// Shared helpers of the memory tests: the running manager, captured log
// entries and console output.
#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/SystemAlloc.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace memtest
{
// The process's manager, started as the player starts it (the test thread
// is the main thread).
inline MemoryManager& StartedManager()
{
    MemoryManager& mm = GetMemoryManager();
    if (!mm.IsInitialized())
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        mm.ThreadInitialize(0);
    }
    return mm;
}

struct LogEntry
{
    LogType type;
    std::string text;
};

inline std::mutex& LogMutex()
{
    static std::mutex m;
    return m;
}
inline std::vector<LogEntry>& LogEntries()
{
    static std::vector<LogEntry> entries;
    return entries;
}
inline bool CaptureLog(LogType type, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    vsnprintf(text.data(), text.size() + 1, format, args);
    std::lock_guard<std::mutex> lock(LogMutex());
    LogEntries().push_back({type, text});
    return true;
}

// Log entries made during the scope.
class LogCapture
{
public:
    LogCapture()
    {
        LogEntries().clear();
        AddLogCallback(CaptureLog);
    }
    ~LogCapture() { RemoveLogCallback(CaptureLog); }
    std::vector<LogEntry> Entries()
    {
        std::lock_guard<std::mutex> lock(LogMutex());
        return LogEntries();
    }
};

// Descriptor 1 redirected to a temporary file for the scope.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        fflush(stdout);
        char path[] = "/tmp/velka-memtest-XXXXXX";
        m_Fd = mkstemp(path);
        unlink(path);
        m_Saved = dup(1);
        dup2(m_Fd, 1);
    }
    ~ConsoleCapture() { Finish(); }
    std::string Finish()
    {
        if (m_Saved != -1)
        {
            fflush(stdout);
            dup2(m_Saved, 1);
            close(m_Saved);
            m_Saved = -1;
            lseek(m_Fd, 0, SEEK_SET);
            char buf[4096];
            ssize_t n;
            while ((n = read(m_Fd, buf, sizeof(buf))) > 0)
                m_Text.append(buf, static_cast<size_t>(n));
            close(m_Fd);
        }
        return m_Text;
    }

private:
    int m_Fd = -1;
    int m_Saved = -1;
    std::string m_Text;
};

// An allocator that refuses every request; register it with
// AddCustomAllocator to make a label's allocations fail.
struct RefusingAllocator : BaseAllocator
{
    RefusingAllocator() : BaseAllocator("REFUSING") {}
    void* Allocate(size_t, int) override { return nullptr; }
    void* Reallocate(void*, size_t, int) override { return nullptr; }
    void Deallocate(void*) override {}
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};

// Makes every system request of at least minSize bytes fail for the scope.
class SystemAllocFailureScope
{
public:
    explicit SystemAllocFailureScope(size_t minSize)
    {
        SystemAllocFailure rule;
        rule.minSize = minSize;
        SetSystemAllocFailure(rule);
    }
    ~SystemAllocFailureScope() { ClearSystemAllocFailure(); }
};

inline const char* OwnerName(const void* p)
{
    BaseAllocator* a = GetMemoryManager().GetAllocatorContainingPtr(p);
    return a ? a->GetName() : "(none)";
}
}
