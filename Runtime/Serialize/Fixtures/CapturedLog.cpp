#include "Runtime/Serialize/Fixtures/CapturedLog.h"

#include <cstdio>

#include "Runtime/Files/FileSystem.h"

namespace
{
std::vector<CapturedLog::Entry>* s_Sink = nullptr;
} // namespace

CapturedLog::CapturedLog()
{
    s_Sink = &m_Entries;
    AddLogCallback(Record);
}

CapturedLog::~CapturedLog()
{
    RemoveLogCallback(Record);
    s_Sink = nullptr;
}

bool CapturedLog::Record(LogType type, const char* format, va_list args)
{
    if (s_Sink == nullptr)
        return false;
    char buffer[4096];
    vsnprintf(buffer, sizeof(buffer), format, args);
    std::string text = buffer;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    s_Sink->push_back({type, text});
    return true;
}

std::vector<std::string> CapturedLog::Messages() const
{
    std::vector<std::string> out;
    for (const Entry& e : m_Entries)
        out.push_back(e.message);
    return out;
}

FileSystemScope::FileSystemScope() : m_Created(GetFileSystem() == nullptr)
{
    if (m_Created)
        CreateFileSystem();
}

FileSystemScope::~FileSystemScope()
{
    if (m_Created)
        DestroyFileSystem();
}
