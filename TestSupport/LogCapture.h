#pragma once
// Records every log entry made while a LogCapture lives, from any thread.
// Captures may be nested: each live one sees every entry. Entries come in the
// order they were written.
#include "Runtime/Core/Logging/LogAssert.h"

#include <mutex>
#include <string>
#include <vector>

class LogCapture
{
public:
    struct Entry
    {
        LogType type;
        std::string text;    // as written, with the writer's trailing newlines
        std::string message; // without them
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> Entries() const;
    std::vector<Entry> Entries(LogType type) const;
    std::vector<std::string> Messages() const;
    std::vector<std::string> Messages(LogType type) const;
    void Clear();

private:
    void Add(LogType type, std::string text);
    static bool Record(LogType type, const char* format, va_list args);

    mutable std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
};
