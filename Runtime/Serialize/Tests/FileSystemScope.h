#pragma once
// Creates the virtual file system for a scope when none exists yet, and
// destroys it again at the end of the scope if it made it. Test thread only.
#include "Runtime/Files/FileSystem.h"

class FileSystemScope
{
public:
    FileSystemScope() : m_Created(GetFileSystem() == nullptr)
    {
        if (m_Created)
            CreateFileSystem();
    }
    ~FileSystemScope()
    {
        if (m_Created)
            DestroyFileSystem();
    }
    FileSystemScope(const FileSystemScope&) = delete;
    FileSystemScope& operator=(const FileSystemScope&) = delete;

private:
    bool m_Created;
};
