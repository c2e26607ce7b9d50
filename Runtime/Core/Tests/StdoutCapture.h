#pragma once
// Test helpers: whole-file reads, and a capture that points descriptor 1 at
// a file for its scope (Finish restores the console and returns what
// arrived). One capture at a time, on the test's thread.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// The bytes of the file at path; false when it cannot be opened.
inline bool ReadWholeFile(const std::string& path, std::string& content)
{
    content.clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        content.append(buffer, n);
    fclose(f);
    return true;
}

class StdoutCapture
{
public:
    explicit StdoutCapture(std::string path) : m_Path(std::move(path))
    {
        fflush(stdout);
        m_Saved = dup(1);
        int fd = open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        close(fd);
    }
    ~StdoutCapture() { Restore(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string Finish()
    {
        Restore();
        std::string content;
        ReadWholeFile(m_Path, content);
        return content;
    }

private:
    void Restore()
    {
        if (m_Saved == -1)
            return;
        fflush(stdout);
        dup2(m_Saved, 1);
        close(m_Saved);
        m_Saved = -1;
    }
    std::string m_Path;
    int m_Saved = -1;
};
