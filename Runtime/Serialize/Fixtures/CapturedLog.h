#pragma once
// Test helpers: the log entries made while a CapturedLog lives (tests
// compare log texts; one capture at a time, on the test's thread), and a
// scoped virtual file system.
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"

// Creates the virtual file system for a scope when none exists yet.
class FileSystemScope
{
public:
    FileSystemScope();
    ~FileSystemScope();
    FileSystemScope(const FileSystemScope&) = delete;
    FileSystemScope& operator=(const FileSystemScope&) = delete;

private:
    bool m_Created;
};

class CapturedLog
{
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    struct Entry
    {
        LogType type;
        std::string message; // without the writer's trailing blank line
    };
    const std::vector<Entry>& Entries() const { return m_Entries; }
    std::vector<std::string> Messages() const;
    void Clear() { m_Entries.clear(); }

private:
    static bool Record(LogType type, const char* format, va_list args);
    std::vector<Entry> m_Entries;
};
