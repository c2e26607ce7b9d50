#include "Runtime/GfxDevice/OpenGL/GLES/ProgramCacheGLES.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/HashText.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/Files/ApplicationPaths.h"

namespace
{
VelkaStr& ShaderCachePathStorage()
{
    // Kept until exit: programs read it while the process shuts down.
    static VelkaStr* path = new VelkaStr;
    return *path;
}

// A directory of this user that nobody else may enter; makes it when missing.
bool MakePrivateCacheFolder(const VelkaStr& folder)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        ErrorString(Format("Could not create the shader cache folder '%s': %s\n", folder.c_str(), strerror(errno)).c_str());
        return false;
    }
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
    {
        ErrorString(Format("Shader cache folder '%s' is not a folder of this user; program binaries are not cached.\n",
                           folder.c_str())
                        .c_str());
        return false;
    }
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

bool WriteAllBytes(int file, const void* data, size_t size)
{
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
    VelkaStr& path = ShaderCachePathStorage();
    path.clear();
    const VelkaStr base = GetTemporaryCachePath();
    if (base.empty())
        return false;
    const VelkaStr folder = base + "/VelkaShaderCache";
    if (!MakePrivateCacheFolder(folder))
        return false;
    path = folder + "/";
    return true;
}

const VelkaStr& GetShaderCachePath() { return ShaderCachePathStorage(); }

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
    entry.format = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    entry.binary = bytes + 4;
    entry.length = size - 4;
    return true;
}

bool ReadProgramCacheFile(const char* path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const int file = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return false;
    struct stat info;
    bool ok = fstat(file, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= kMaxProgramCacheFileSize;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (ok && done < bytes.size())
        {
            const ssize_t got = read(file, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            ok = got > 0;
            done += got > 0 ? static_cast<size_t>(got) : 0;
        }
    }
    close(file);
    if (!ok)
        bytes.clear();
    return ok;
}

bool WriteProgramCacheFile(const char* path, uint32_t format, const void* binary, size_t length)
{
    VelkaStr temporary = VelkaStr(path) + ".XXXXXX";
    const int file = mkstemp(temporary.data());
    if (file < 0)
        return false;
    const uint8_t header[4] = {uint8_t(format), uint8_t(format >> 8), uint8_t(format >> 16), uint8_t(format >> 24)};
    bool ok = WriteAllBytes(file, header, sizeof(header)) && WriteAllBytes(file, binary, length);
    ok = close(file) == 0 && ok;
    if (ok)
        ok = rename(temporary.c_str(), path) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}
