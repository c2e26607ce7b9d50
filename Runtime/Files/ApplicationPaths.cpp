/*
 * Works out the folders the player reads and writes, and checks stored resource paths against the
 * data folder. Hooks supply the data folder and the company and product names; the environment
 * supplies the base folders unless a replacement function is set. The persistent and cache paths
 * add the sanitized names to a base and create the folder. The hooks and replacement functions are
 * plain statics without a lock, so they must be set before other threads read them.
 */
#include "Runtime/Files/ApplicationPaths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FilesHooks.h"

namespace
{
FilesHooks s_Hooks;
ApplicationFolderFunction s_LocalLowFolder = nullptr;
ApplicationFolderFunction s_TemporaryFolder = nullptr;

// A byte of 0x80 and above counts as not allowed, as a signed char <= 0 does.
bool IsAllowedInPathComponent(char c)
{
    if (static_cast<signed char>(c) <= 0)
        return false;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\v' ||
           c == '\f' || c == '\r';
}

// A variable that is set but empty counts as not set.
VelkaStr EnvironmentFolder(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr && value[0] != 0 ? VelkaStr(value) : VelkaStr();
}

VelkaStr Call(VelkaStr (*hook)(), VelkaStr (*fallback)())
{
    // An installed hook has the last word: its empty answer is returned without trying fallback.
    if (hook != nullptr)
        return hook();
    return fallback != nullptr ? fallback() : VelkaStr();
}

// base "/" company "/" product: the legacy-named folder when it exists, else
// the standard one, made with its parents.
VelkaStr CompanyProductFolderUnder(const VelkaStr& base)
{
    if (base.empty())
        return VelkaStr();
    VelkaStr path = AppendPathName(base, GetCompanyProductPath(true));
    if (!IsDirectoryCreated(path.c_str()))
        path = AppendPathName(base, GetCompanyProductPath(false));
    // Creation is asked for even when the legacy folder was found; without a file system or on
    // failure the caller gets an empty path.
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || !fileSystem->CreateDirectoryRecursive(path.c_str()))
        return VelkaStr();
    return path;
}
} // namespace

const FilesHooks& GetFilesHooks() { return s_Hooks; }
void SetFilesHooks(const FilesHooks& hooks) { s_Hooks = hooks; }

void SetApplicationFoldersForTests(ApplicationFolderFunction localLowFolder, ApplicationFolderFunction temporaryFolder)
{
    s_LocalLowFolder = localLowFolder;
    s_TemporaryFolder = temporaryFolder;
}

VelkaStr DefaultLocalLowFolder()
{
    VelkaStr config = EnvironmentFolder("XDG_CONFIG_HOME");
    if (!config.empty())
        return config;
    VelkaStr home = EnvironmentFolder("HOME");
    return home.empty() ? VelkaStr() : AppendPathName(home, ".config");
}

VelkaStr DefaultTemporaryFolder()
{
    VelkaStr temporary = EnvironmentFolder("TMPDIR");
    return temporary.empty() ? VelkaStr(P_tmpdir) : temporary;
}

VelkaStr DefaultUserCacheFolder()
{
    const char* cache = getenv("XDG_CACHE_HOME");
    // Only an absolute path is accepted; a relative value falls through to the folder under HOME.
    if (cache != nullptr && cache[0] == '/')
        return VelkaStr(cache);
    VelkaStr home = EnvironmentFolder("HOME");
    return home.empty() ? VelkaStr() : AppendPathName(home, ".cache");
}

VelkaStr GetDataPath() { return Call(s_Hooks.dataFolder, nullptr); }

VelkaStr GetStreamingAssetsPath() { return AppendPathName(GetDataPath(), "StreamingAssets"); }

namespace
{
// Absolute, with "." and ".." resolved; links followed where the path exists
// (a missing file in an existing folder keeps its name after the folder's
// own real path).
std::string RealOrLexicalPath(const std::string& absolute)
{
    std::string lexical = std::filesystem::path(absolute).lexically_normal().string();
    // LiesIn expects a folder without a trailing slash; the root itself keeps its only one.
    if (lexical.size() > 1 && lexical.back() == '/')
        lexical.pop_back();
    // realpath allocates the result when given null, so it is freed here after copying.
    if (char* real = realpath(lexical.c_str(), nullptr))
    {
        std::string result(real);
        std::free(real);
        return result;
    }
    const size_t slash = lexical.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return lexical;
    if (char* folder = realpath(lexical.substr(0, slash).c_str(), nullptr))
    {
        std::string result = std::string(folder) + lexical.substr(slash);
        std::free(folder);
        return result;
    }
    return lexical;
}

// Letters compared exactly: on this system "Data" and "data" are two folders.
bool LiesIn(const std::string& path, const std::string& folder)
{
    if (folder.empty() || folder[0] != '/')
        return false;
    if (folder == "/")
        return true;
    // The character after the prefix must be a slash, or "/data2/x" would count as inside "/data".
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}
} // namespace

VelkaStr ResolveDataResourcePath(const char* stored)
{
    if (stored == nullptr || stored[0] == 0)
        return VelkaStr();
    static const char kArchivePrefix[] = "archive:/";
    if (std::strncmp(stored, kArchivePrefix, sizeof(kArchivePrefix) - 1) == 0)
    {
        // Inside a mounted archive, which no step may climb out of.
        const std::string inside = std::filesystem::path(stored + sizeof(kArchivePrefix) - 1).lexically_normal().string();
        // Normalizing first turns "a/../../b" into "../b", which is refused, while "a/../b"
        // becomes "b" and stays inside.
        if (inside.empty() || inside == "." || inside[0] == '/' || inside == ".." || inside.compare(0, 3, "../") == 0)
            return VelkaStr();
        return VelkaStr(kArchivePrefix) + inside.c_str();
    }
    VelkaStr dataFolder = GetDataPath();
    if (!dataFolder.empty() && dataFolder[0] != '/')
        dataFolder = PathToAbsolutePath(dataFolder.c_str());
    if (dataFolder.empty() || dataFolder[0] != '/')
        return VelkaStr();
    // An absolute stored path is taken as it stands but still has to pass the containment test
    // below.
    const std::string named = stored[0] == '/' ? std::string(stored) : std::string(dataFolder.c_str()) + "/" + stored;
    const std::string resolved = RealOrLexicalPath(named);
    // Resolved on its own because StreamingAssets may be a link leading out of the data folder;
    // its files would then fail the first test.
    const std::string streamingAssets = RealOrLexicalPath(std::string(dataFolder.c_str()) + "/StreamingAssets");
    if (LiesIn(resolved, RealOrLexicalPath(dataFolder.c_str())) || LiesIn(resolved, streamingAssets))
        return VelkaStr(resolved.c_str());
    return VelkaStr();
}

// The length is kept: "My-Game!" becomes "My_Game_", and each byte of a multi-byte UTF-8 character
// becomes its own underscore.
VelkaStr SanitizePathComponent(const char* text)
{
    VelkaStr result(text);
    for (char& c : result)
        if (!IsAllowedInPathComponent(c))
            c = '_';
    return result;
}

// Puts the underscore on the character after a disallowed one, testing text rather than the
// changed result: "a.b" becomes "a._". The last character is never tested. Existing folders named
// this way are found only while this rule stays exactly as it is.
VelkaStr SanitizePathComponentLegacy(const char* text)
{
    VelkaStr result(text);
    const size_t length = strlen(text);
    for (size_t i = length; i-- > 1;)
        if (!IsAllowedInPathComponent(text[i - 1]))
            result[i] = '_';
    return result;
}

VelkaStr GetCompanyProductPath(bool legacy)
{
    // Unset hooks give empty names, leaving just the slash.
    const VelkaStr company = Call(s_Hooks.companyName, nullptr);
    const VelkaStr product = Call(s_Hooks.productName, nullptr);
    VelkaStr path = legacy ? SanitizePathComponentLegacy(company.c_str()) : SanitizePathComponent(company.c_str());
    path += '/';
    path += legacy ? SanitizePathComponentLegacy(product.c_str()) : SanitizePathComponent(product.c_str());
    return path;
}

VelkaStr GetPersistentDataPath() { return CompanyProductFolderUnder(Call(s_LocalLowFolder, &DefaultLocalLowFolder)); }

VelkaStr GetTemporaryCachePath() { return CompanyProductFolderUnder(Call(s_TemporaryFolder, &DefaultTemporaryFolder)); }
