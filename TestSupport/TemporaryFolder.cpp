#include "TestSupport/TemporaryFolder.h"

#include <cstdlib>
#include <vector>

std::string TemporaryBase()
{
    const char* tmp = getenv("TMPDIR");
    return (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
}

TemporaryFolder::TemporaryFolder(const std::string& prefix, const std::string& base)
{
    std::string pattern = base + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr)
        m_Path = buffer.data();
}

TemporaryFolder::~TemporaryFolder()
{
    if (m_Path.empty())
        return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(m_Path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(m_Path, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_Path, ec);
}
