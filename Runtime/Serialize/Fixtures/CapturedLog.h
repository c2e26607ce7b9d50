#pragma once
// Collects the log entries made while it lives (tests compare log texts).
// One capture at a time, on the test's thread.
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"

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
