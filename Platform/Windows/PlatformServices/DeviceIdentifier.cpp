#include "Platform/Windows/PlatformServices/DeviceIdentifier.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

#include "External/Win32/Registry.h"
#include "Platform/Windows/PlatformServices/CryptoDigest.h"

namespace systeminfo
{
namespace
{
constexpr const char* kRegistryKey = "Software\\Velka";
constexpr const char* kRegistryValue = "DeviceId";
constexpr size_t kGuidTextLength = 38;

// The first 4 KB of root + path, trimmed of spaces, tabs and line ends at both
// ends (sysfs ends its values with a line feed); empty when unreadable.
std::string ReadSerial(const std::string& root, const std::string& path)
{
    std::string text;
    FILE* f = fopen((root + path).c_str(), "re");
    if (f == nullptr)
        return text;
    char buffer[4096];
    const size_t n = fread(buffer, 1, sizeof(buffer), f);
    fclose(f);
    text.assign(buffer, n);
    const char* const kBlank = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// One class's values: sorted bytewise, concatenated without separators.
std::string JoinSorted(std::vector<std::string> values)
{
    std::sort(values.begin(), values.end());
    std::string joined;
    for (const std::string& value : values)
        joined += value;
    return joined;
}

std::string BlockDeviceSerials(const std::string& root)
{
    std::vector<std::string> serials;
    DIR* folder = opendir((root + "/sys/block").c_str());
    if (folder == nullptr)
        return std::string();
    while (const dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string serial = ReadSerial(root, std::string("/sys/block/") + entry->d_name + "/device/serial");
        if (!serial.empty())
            serials.push_back(std::move(serial));
    }
    closedir(folder);
    return JoinSorted(std::move(serials));
}

// 16 random bytes as a version-4 GUID in registry form; false when the
// system has no randomness to give.
bool MakeGuidText(char text[kGuidTextLength + 1])
{
    unsigned char b[16];
    size_t got = 0;
    while (got < sizeof(b))
    {
        const ssize_t n = getrandom(b + got, sizeof(b) - got, 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    snprintf(text, kGuidTextLength + 1, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1], b[2], b[3],
             b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return true;
}

// The stored value, or a new one stored now; empty on any failure.
VelkaStr ReadOrStoreRegistryDeviceId()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRegistryKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return VelkaStr();
    char value[128] = {};
    DWORD size = sizeof(value) - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, kRegistryValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS && type == REG_SZ)
    {
        RegCloseKey(key);
        value[std::min<size_t>(size, sizeof(value) - 1)] = 0;
        return VelkaStr(value);
    }
    RegCloseKey(key);
    char guid[kGuidTextLength + 1];
    if (!MakeGuidText(guid))
        return VelkaStr();
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRegistryKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return VelkaStr();
    const LSTATUS stored = RegSetValueExA(key, kRegistryValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(guid), DWORD(kGuidTextLength + 1));
    RegCloseKey(key);
    return stored == ERROR_SUCCESS ? VelkaStr(guid) : VelkaStr();
}

std::mutex s_Lock;
VelkaStr s_Identifier;
} // namespace

VelkaStr GetDeviceIdentifierMaterial(const char* rootText)
{
    const std::string root = rootText != nullptr ? rootText : "";
    std::string material = ReadSerial(root, "/sys/class/dmi/id/board_serial");
    material += ReadSerial(root, "/sys/class/dmi/id/product_serial");
    // The processor's own serial: x86 processors have none to read.
    material += BlockDeviceSerials(root);
    if (!material.empty())
    {
        std::string machineId = ReadSerial(root, "/etc/machine-id");
        if (machineId.empty())
            machineId = ReadSerial(root, "/var/lib/dbus/machine-id");
        material += machineId;
    }
    return VelkaStr(material.c_str(), material.size());
}

VelkaStr GetRegistryDeviceId()
{
    VelkaStr id = ReadOrStoreRegistryDeviceId();
    if (!id.empty())
        return id;
    // One all-zero text for every machine whose registry fails would make
    // them share one "unique" identifier.
    static const VelkaStr s_ProcessGuid = [] {
        char guid[kGuidTextLength + 1] = "{00000000-0000-0000-0000-000000000000}";
        if (!MakeGuidText(guid))
        {
            // No randomness at all: the clock and the process still differ per run.
            timespec now = {};
            clock_gettime(CLOCK_REALTIME, &now);
            snprintf(guid, sizeof(guid), "{%08X-%04X-4000-8000-%012llX}", unsigned(now.tv_nsec), unsigned(getpid() & 0xFFFF),
                     static_cast<unsigned long long>(now.tv_sec) & 0xFFFFFFFFFFFFull);
        }
        return VelkaStr(guid);
    }();
    return s_ProcessGuid;
}

VelkaStr GetDeviceUniqueIdentifierAt(const char* root)
{
    VelkaStr material = GetDeviceIdentifierMaterial(root);
    if (material.empty())
        material = GetRegistryDeviceId();
    return GenerateHash(material.data(), material.size());
}

VelkaStr GetDeviceUniqueIdentifier()
{
    std::lock_guard<std::mutex> lock(s_Lock);
    if (s_Identifier.empty())
        s_Identifier = GetDeviceUniqueIdentifierAt("");
    return s_Identifier;
}
} // namespace systeminfo
