/*
 * Makes uniquely named folders with mkdtemp and deletes them again, from the destructor or, in a
 * process that skips destructors, by a sweep over a table of live folders. The constructor enters
 * the path and process id, the destructor clears that entry before deleting, and the sweep takes
 * the entries with its own process id. Nothing locks the table.
 */
#include "TestSupport/TemporaryFolder.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

std::string TemporaryBase()
{
    const char* tmp = getenv("TMPDIR");
    return (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
}

namespace
{
// A fixed table, not on any heap: a child may end after tearing down the
// engine's heap, which a container made earlier by its parent would be on.
// A folder beyond the table is still removed by its destructor.
struct LiveFolder
{
    pid_t maker;
    char path[512];
};
constexpr int kMaxLiveFolders = 128;
LiveFolder s_LiveFolders[kMaxLiveFolders];

void RemoveFolder(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    // Failures go into ec instead of being thrown, since this runs inside a destructor.
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    // A folder is visited before the iterator descends into it, so one left at 0000 is opened up
    // before its entries are listed. Links are skipped because changing permissions would follow
    // them to a target outside.
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}
} // namespace

TemporaryFolder::TemporaryFolder(const std::string& prefix, const std::string& base)
{
    std::string pattern = base + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr)
    {
        m_Path = buffer.data();
        // The size counts the terminator, so paths of up to 511 characters fit.
        if (buffer.size() <= sizeof(LiveFolder::path))
            for (LiveFolder& live : s_LiveFolders)
                if (live.path[0] == '\0')
                {
                    live.maker = getpid();
                    memcpy(live.path, buffer.data(), buffer.size());
                    break;
                }
    }
}

TemporaryFolder::~TemporaryFolder()
{
    if (m_Path.empty())
        return;
    const pid_t self = getpid();
    for (LiveFolder& live : s_LiveFolders)
        if (live.maker == self && m_Path == live.path)
        {
            live.path[0] = '\0';
            break;
        }
    RemoveFolder(m_Path);
}

void RemoveTemporaryFoldersOfThisProcess()
{
    const pid_t self = getpid();
    for (LiveFolder& live : s_LiveFolders)
        if (live.path[0] != '\0' && live.maker == self)
        {
            RemoveFolder(live.path);
            live.path[0] = '\0';
        }
}
