/*
 * Works out the caret's flash time by reading the desktop's GTK settings file line by line.
 * GetCaretBlinkTime asks SettingsFile for a path, strips each line with Trimmed and passes the
 * time value through ParseMilliseconds. Nothing is cached between calls, and a missing path, an
 * unreadable file or an exception ends in the default time.
 */
#include "External/Win32/Caret.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace win32caret
{
constexpr UINT kDefaultBlinkTime = 530;

std::string SettingsFile()
{
    // A relative XDG_CONFIG_HOME is ignored, so the result never depends on the working directory.
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/gtk-3.0/settings.ini";
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == 0)
    {
        // Without a usable HOME, the user database supplies the home directory.
        struct passwd* pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] == 0)
        return std::string();
    return std::string(home) + "/.config/gtk-3.0/settings.ini";
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    // The last index is inclusive, hence the + 1: "  ab " gives first 2, last 3, length 2.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A whole number of 0 … 10^7 ms; anything else is no setting.
bool ParseMilliseconds(const std::string& text, UINT& out)
{
    // Digits only, because strtoul would accept a sign; eight characters at most, so the value
    // cannot overflow. On failure out keeps its value.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value > 10000000ul)
        return false;
    out = UINT(value);
    return true;
}
} // namespace win32caret

UINT GetCaretBlinkTime() noexcept
{
    try
    {
        const std::string path = win32caret::SettingsFile();
        if (path.empty())
            return win32caret::kDefaultBlinkTime;
        std::ifstream file(path);
        bool inSettings = false;
        bool blinks = true;
        bool haveTime = false;
        UINT cycle = 0;
        for (std::string line; std::getline(file, line);)
        {
            line = win32caret::Trimmed(line);
            if (line.empty() || line[0] == '#' || line[0] == ';')
                continue;
            if (line[0] == '[')
            {
                inSettings = line == "[Settings]";
                continue;
            }
            const size_t equals = line.find('=');
            if (!inSettings || equals == std::string::npos)
                continue;
            const std::string key = win32caret::Trimmed(line.substr(0, equals));
            const std::string value = win32caret::Trimmed(line.substr(equals + 1));
            // The last occurrence of a key wins, so a malformed later time also cancels an earlier
            // good one.
            if (key == "gtk-cursor-blink")
                blinks = !(value == "false" || value == "0");
            else if (key == "gtk-cursor-blink-time")
                haveTime = win32caret::ParseMilliseconds(value, cycle);
        }
        // Checked after the whole file is read, so disabled blinking beats a time wherever the two
        // keys stand.
        if (!blinks)
            return INFINITE;
        return haveTime ? cycle / 2 : win32caret::kDefaultBlinkTime;
    }
    catch (...)
    {
        return win32caret::kDefaultBlinkTime;
    }
}
