#include "TestSupport/LogCapture.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace
{
std::mutex& CapturesMutex()
{
    static std::mutex m;
    return m;
}

std::vector<LogCapture*>& Captures()
{
    static std::vector<LogCapture*> captures;
    return captures;
}
}

LogCapture::LogCapture()
{
    // Registered once for all captures; put back even when something cleared
    // the log's callback list under a live capture.
    std::lock_guard<std::mutex> lock(CapturesMutex());
    RemoveLogCallback(Record);
    AddLogCallback(Record);
    Captures().push_back(this);
}

LogCapture::~LogCapture()
{
    std::lock_guard<std::mutex> lock(CapturesMutex());
    auto& captures = Captures();
    captures.erase(std::find(captures.begin(), captures.end(), this));
    if (captures.empty())
        RemoveLogCallback(Record);
}

bool LogCapture::Record(LogType type, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    vsnprintf(text.data(), text.size() + 1, format, args);
    std::lock_guard<std::mutex> lock(CapturesMutex());
    for (LogCapture* capture : Captures())
        capture->Add(type, text);
    return true;
}

void LogCapture::Add(LogType type, std::string text)
{
    std::string message = text;
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.push_back({type, std::move(text), std::move(message)});
}

std::vector<LogCapture::Entry> LogCapture::Entries() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Entries;
}

std::vector<LogCapture::Entry> LogCapture::Entries(LogType type) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<Entry> out;
    for (const Entry& e : m_Entries)
        if (e.type == type)
            out.push_back(e);
    return out;
}

std::vector<std::string> LogCapture::Messages() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> out;
    for (const Entry& e : m_Entries)
        out.push_back(e.message);
    return out;
}

std::vector<std::string> LogCapture::Messages(LogType type) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> out;
    for (const Entry& e : m_Entries)
        if (e.type == type)
            out.push_back(e.message);
    return out;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.clear();
}
