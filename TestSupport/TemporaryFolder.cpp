#include "TestSupport/TemporaryFolder.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

std::string TemporaryBase()
{
    const char* tmp = getenv("TMPDIR");
    return (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
}

namespace
{
struct LiveFolder
{
    pid_t maker;
    std::filesystem::path path;
};

// Never destroyed: a static's destructor may run after the last folder's.
std::vector<LiveFolder>& LiveFolders()
{
    static auto* folders = new std::vector<LiveFolder>();
    return *folders;
}

void RemoveFolder(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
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
        LiveFolders().push_back({getpid(), m_Path});
    }
}

TemporaryFolder::~TemporaryFolder()
{
    if (m_Path.empty())
        return;
    std::vector<LiveFolder>& live = LiveFolders();
    const pid_t self = getpid();
    for (auto it = live.begin(); it != live.end(); ++it)
        if (it->path == m_Path && it->maker == self)
        {
            live.erase(it);
            break;
        }
    RemoveFolder(m_Path);
}

void RemoveTemporaryFoldersOfThisProcess()
{
    std::vector<LiveFolder>& live = LiveFolders();
    const pid_t self = getpid();
    for (auto it = live.begin(); it != live.end();)
        if (it->maker == self)
        {
            RemoveFolder(it->path);
            it = live.erase(it);
        }
        else
            ++it;
}
