#pragma once
// Shared fixture of the file tests: a fresh file system per test, a temporary
// folder (removed afterwards) and captured log messages.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"

namespace filestest
{
inline std::vector<std::string>& CapturedLogs()
{
    static std::vector<std::string> logs;
    return logs;
}

inline bool CaptureLog(LogType, const char* format, va_list args)
{
    char buffer[4096];
    vsnprintf(buffer, sizeof(buffer), format, args);
    std::string text(buffer);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    CapturedLogs().push_back(text);
    return true;
}

inline std::string MakeTempFolder(const char* base)
{
    std::string pattern = std::string(base) + "/velka-files-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const char* made = mkdtemp(buffer.data());
    return made ? std::string(made) : std::string();
}

inline std::string TempBase()
{
    const char* tmp = getenv("TMPDIR");
    return (tmp && tmp[0]) ? tmp : "/tmp";
}

inline void WriteFile(const std::string& path, const std::string& content)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

inline std::string ReadFile(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    std::string content;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        content.append(buffer, n);
    fclose(f);
    return content;
}

inline bool PathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class FilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        m_Dir = MakeTempFolder(TempBase().c_str());
        ASSERT_FALSE(m_Dir.empty());
        CapturedLogs().clear();
        AddLogCallback(CaptureLog);
    }
    void TearDown() override
    {
        RemoveLogCallback(CaptureLog);
        DestroyFileSystem();
        std::error_code ec;
        std::filesystem::permissions(m_Dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_Dir, ec);
    }
    std::string P(const std::string& name) const { return m_Dir + "/" + name; }
    FileSystem& FS() { return *GetFileSystem(); }
    LocalFileSystemHandler& Local() { return *GetFileSystem()->GetLocalFileSystem(); }

    std::string m_Dir;
};
}
