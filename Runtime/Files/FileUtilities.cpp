/*
 * Answers questions about paths and guards creates, deletes and moves: a FileEntryData is bound to
 * the path, asked what is there, and the operation runs only when the answer allows it.
 */
#include "Runtime/Files/FileUtilities.h"

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"

bool EnsureFileExists(const char* path)
{
    FileEntryData entry(path);
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateAsFile();
}

bool EnsureDirectoryExists(const char* path)
{
    FileEntryData entry(path);
    if (entry.Exists())
        return entry.IsDirectory();
    return entry.CreateAsDirectory();
}

bool DeleteFileOrDirectory(const char* path, bool recursive)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    {
        // A link is there whether or not what it names is: it is removed
        // itself (the handlers never delete through it).
        FileEntryData entry(path);
        // Exists answers false for a dangling link, so IsSymLink decides then; the null test has
        // to come before that call.
        if (!entry.Exists() && (entry.GetHandler() == nullptr || !entry.GetHandler()->IsSymLink(entry)))
            return false;
    }
    return fileSystem->DeleteFileOrDirectory(path, recursive);
}

bool ParentDirectoryExists(const char* path)
{
    VelkaStr parent = DeleteLastPathNameComponentWithAnySlash(path);
    if (parent.empty())
        return true;
    return IsDirectoryCreated(parent.c_str());
}

bool MoveReplaceFileOrDirectory(const char* from, const char* to)
{
    if (!ParentDirectoryExists(to))
        return false;
    FileEntryData destination(to);
    // A rename that only changes case, such as "Data" to "data", may find the source itself at the
    // destination, so the directory test must not refuse it.
    if (StrICmp(from, to) != 0 && destination.ExistsAsDirectory())
        return false;
    FileEntryData source(from);
    return source.MoveWithBackup(destination, kFileCopyKeepBackup);
}
