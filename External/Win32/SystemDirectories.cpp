/*
 * Picks a folder from the environment, fills the fallback one with what it needs, and answers its
 * path in UTF-16 under the Win32 buffer rules. The fallback's folders and link are looked at again
 * on each call that uses it, so calling twice does no harm.
 */
#include "External/Win32/SystemDirectories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "External/Win32/TextUnits.h"

namespace
{
std::string DefaultWindowsDirectory()
{
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0)
        base = std::string(home) + "/.local/share";
    else
        return std::string();
    // Each level may be missing on a fresh account.
    for (size_t at = 1; at <= base.size(); ++at)
        if (at == base.size() || base[at] == '/')
            ::mkdir(base.substr(0, at).c_str(), 0700);
    const std::string folder = base + "/velka-windows";
    ::mkdir(folder.c_str(), 0700);
    const std::string fonts = folder + "/Fonts";
    struct stat info;
    // lstat looks at the entry itself, so a link whose target is missing still counts as present
    // and is left alone.
    if (::lstat(fonts.c_str(), &info) != 0)
        ::symlink("/usr/share/fonts", fonts.c_str());
    return folder;
}

} // namespace

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) noexcept
{
    std::string folder;
    if (const char* chosen = std::getenv("VELKA_WINDOWS_DIRECTORY"); chosen != nullptr && chosen[0] != 0)
        folder = chosen;
    else
        folder = DefaultWindowsDirectory();
    if (folder.empty())
        return 0;
    const std::u16string wide = win32::ToUTF16(folder);
    // A path of 10 units needs size 11: with 10 the answer is 11 and the buffer stays untouched.
    if (buffer == nullptr || wide.size() + 1 > size)
        return UINT(wide.size() + 1);
    for (size_t i = 0; i < wide.size(); ++i)
        buffer[i] = wide[i];
    buffer[wide.size()] = 0;
    return UINT(wide.size());
}
