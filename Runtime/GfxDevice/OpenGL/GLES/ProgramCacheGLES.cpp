/*
 * Stores linked program binaries as files in a per-user folder and reads them back.
 * InitShaderBinaryCache walks down to that folder one open descriptor at a time and keeps the last
 * one with its path in a single process-wide record. Callers pass that descriptor to the read and
 * write functions, with a name from ComputeProgramCacheName. Reading returns raw bytes, which
 * ParseProgramCacheFile then splits into format and binary. Until initialisation succeeds the
 * descriptor is -1, and reads and writes simply return false.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramCacheGLES.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "External/Win32/RegularFile.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/HashText.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/Files/ApplicationPaths.h"

namespace
{
// Both fields change together: either a path with an open descriptor, or an empty path with -1.
struct ShaderCacheFolder
{
    VelkaStr path;
    int descriptor = -1;
};

ShaderCacheFolder& ShaderCacheStorage()
{
    // Kept until exit: programs read it while the process shuts down.
    static ShaderCacheFolder* folder = new ShaderCacheFolder;
    return *folder;
}

// The folders below the user's cache folder, the last one the cache.
const char* const kShaderCacheSteps[] = {"Velka", "ShaderCache"};

// Raised before each use, so the first suffix is 1. Together with the process id it keeps
// temporary names apart between running processes and between writes in one process.
std::atomic<unsigned> s_ProgramCacheTemporaryCount{0};

void LogCacheFolderNotCreated(const VelkaStr& folder, int error)
{
    ErrorString(Format("Could not create the shader cache folder '%s': %s\n", folder.c_str(), strerror(error)).c_str());
}

// Enters step below the open folder parent, making it (mode 0700) when it is
// missing. A link there is not followed, and anything but a folder of this
// user is refused. The open folder, or -1.
int OpenCacheFolderStep(int parent, const char* step, const VelkaStr& path)
{
    // EEXIST passes whatever kind of entry holds the name; the open and the fstat below decide
    // whether it is usable.
    if (mkdirat(parent, step, 0700) != 0 && errno != EEXIST)
    {
        LogCacheFolderNotCreated(path, errno);
        return -1;
    }
    const int folder = openat(parent, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    // The order matters: info is read only after fstat has filled it. The test looks at the opened
    // object, so swapping the name afterwards changes nothing.
    if (folder < 0 || fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
    {
        ErrorString(
            Format("Shader cache folder '%s' is not a folder of this user; program binaries are not cached.\n", path.c_str()).c_str());
        if (folder >= 0)
            close(folder);
        return -1;
    }
    return folder;
}

// The cache folder, open, closed to everyone but this user; -1 when it
// cannot be had. The user's cache folder itself is followed (it may be put
// elsewhere on purpose) and made when missing.
int OpenPrivateCacheFolder(const VelkaStr& base, VelkaStr& path)
{
    path = base;
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
    {
        LogCacheFolderNotCreated(base, errno);
        return -1;
    }
    int folder = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
    {
        LogCacheFolderNotCreated(base, errno);
        return -1;
    }
    for (const char* step : kShaderCacheSteps)
    {
        path = AppendPathName(path, step);
        // The child is opened relative to its parent, so the parent is closed only afterwards, and
        // on failure too.
        const int next = OpenCacheFolderStep(folder, step, path);
        close(folder);
        if (next < 0)
            return -1;
        folder = next;
    }
    struct stat info;
    // An existing folder keeps its old mode through mkdirat. With 0755, the mask 077 leaves 055,
    // so fchmod runs; 0700 leaves 0 and skips it.
    if (fstat(folder, &info) != 0 || ((info.st_mode & 077) != 0 && fchmod(folder, 0700) != 0))
    {
        close(folder);
        return -1;
    }
    return folder;
}

bool WriteAllBytes(int file, const void* data, size_t size)
{
    // write may take fewer bytes than asked: if 4 of 10 go out, the loop continues at offset 4
    // with 6 left. A size of 0 succeeds without a write.
    const uint8_t* at = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t written = write(file, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}
} // namespace

bool InitShaderBinaryCache()
{
    ShaderCacheFolder& cache = ShaderCacheStorage();
    cache.path.clear();
    // Any descriptor number a caller kept from an earlier initialisation is invalid from here on.
    if (cache.descriptor >= 0)
        close(cache.descriptor);
    cache.descriptor = -1;
    const VelkaStr base = DefaultUserCacheFolder();
    if (base.empty())
        return false;
    VelkaStr path;
    const int folder = OpenPrivateCacheFolder(base, path);
    if (folder < 0)
        return false;
    cache.descriptor = folder;
    cache.path = path + "/";
    return true;
}

const VelkaStr& GetShaderCachePath() { return ShaderCacheStorage().path; }

int GetShaderCacheFolder() { return ShaderCacheStorage().descriptor; }

void ComputeProgramCacheName(const VelkaStr stages[5], char out[33])
{
    MD5Context context;
    MD5Init(&context);
    for (int i = 0; i < 5; ++i)
        MD5Update(&context, stages[i].data(), stages[i].size());
    uint8_t digest[16];
    MD5Final(&context, digest);
    BytesToHex(digest, sizeof(digest), out);
    out[32] = '\0';
}

bool ParseProgramCacheFile(const uint8_t* bytes, size_t size, ProgramCacheEntryGLES& entry)
{
    if (bytes == nullptr || size < 4)
        return false;
    // Assembled byte by byte, so the host's byte order is irrelevant: 01 02 00 00 gives 0x0201, or
    // 513.
    entry.format = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    // Points into the caller's buffer, which must outlive the entry. A file of exactly 4 bytes
    // parses with length 0.
    entry.binary = bytes + 4;
    entry.length = size - 4;
    return true;
}

bool ReadProgramCacheFile(int folder, const char* name, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // The one check of outside files: a pipe in a file's place is refused
    // without waiting on it, and a link is not followed.
    struct stat info;
    int error = 0;
    const int file = folder < 0 ? -1 : win32::OpenRegularFileAt(folder, name, O_RDONLY | O_NOFOLLOW, 0, info, error);
    if (file < 0)
        return false;
    // Checked before the resize, so the file's size cannot force a larger allocation. A file of
    // exactly the limit is accepted.
    bool ok = static_cast<uint64_t>(info.st_size) <= kMaxProgramCacheFileSize;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(info.st_size));
        ok = win32::ReadFileBytes(file, bytes.data(), bytes.size());
    }
    close(file);
    if (!ok)
        bytes.clear();
    return ok;
}

bool WriteProgramCacheFile(int folder, const char* name, uint32_t format, const void* binary, size_t length)
{
    if (folder < 0)
        return false;
    VelkaStr temporary;
    int file = -1;
    for (int attempt = 0; attempt < 16 && file < 0; ++attempt)
    {
        temporary = Format("%s.%d-%u", name, int(getpid()), ++s_ProgramCacheTemporaryCount);
        file = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0 && errno != EEXIST)
            return false;
    }
    if (file < 0)
        return false;
    const uint8_t header[4] = {uint8_t(format), uint8_t(format >> 8), uint8_t(format >> 16), uint8_t(format >> 24)};
    bool ok = WriteAllBytes(file, header, sizeof(header)) && WriteAllBytes(file, binary, length);
    // close comes first in the expression so that it also runs after a failed write; a failing
    // close counts as a failed write.
    ok = close(file) == 0 && ok;
    // Source and target share one folder, so the rename replaces an existing entry in one step and
    // readers find the old file or the complete new one.
    if (ok)
        ok = renameat(folder, temporary.c_str(), folder, name) == 0;
    if (!ok)
        unlinkat(folder, temporary.c_str(), 0);
    return ok;
}
