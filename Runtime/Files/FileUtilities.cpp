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
        FileEntryData entry(path);
        if (!entry.Exists())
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
    if (StrICmp(from, to) != 0 && destination.ExistsAsDirectory())
        return false;
    FileEntryData source(from);
    return source.MoveWithBackup(destination, kFileCopyKeepBackup);
}

namespace
{
DateTime MakeDate(uint64_t secondsSince1970, uint16_t fraction)
{
    DateTime d;
    d.SetSeconds(secondsSince1970);
    d.fraction = fraction;
    return d;
}
}

DateTime DateTimeFromFileTime(uint64_t ticksSince1601)
{
    uint64_t seconds = ticksSince1601 / kFileTimeTicksPerSecond;
    uint64_t remainder = ticksSince1601 - seconds * kFileTimeTicksPerSecond;
    // The remainder scaled to 1/65536 s: taken modulo 65536 instead, later
    // times within a second could compare as earlier.
    return MakeDate(seconds - kFileTimeSecondsTo1970,
                    static_cast<uint16_t>(remainder * 65536 / kFileTimeTicksPerSecond));
}

DateTime DateTimeFromUnixTime(int64_t seconds, int64_t nanoseconds)
{
    seconds += nanoseconds / 1000000000;
    nanoseconds %= 1000000000;
    if (nanoseconds < 0)
    {
        nanoseconds += 1000000000;
        --seconds;
    }
    return MakeDate(static_cast<uint64_t>(seconds), static_cast<uint16_t>(uint64_t(nanoseconds) * 65536 / 1000000000));
}

bool DateTimeLess(const DateTime& a, const DateTime& b)
{
    if (a.GetSeconds() != b.GetSeconds())
        return a.GetSeconds() < b.GetSeconds();
    return a.fraction < b.fraction;
}
