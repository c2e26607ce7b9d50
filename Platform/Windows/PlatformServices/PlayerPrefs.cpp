#include "Platform/Windows/PlatformServices/PlayerPrefs.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "External/Win32/Registry.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"

namespace PlayerPrefs
{
namespace
{

// One key component: separators would make several, dots alone would read
// as a path step to tools that walk the store's folders.
VelkaStr SafeKeyName(const VelkaStr& name)
{
    VelkaStr safe(name);
    bool onlyDots = true;
    for (char& c : safe)
    {
        if (c == '\\' || c == '/')
            c = '_';
        onlyDots = onlyDots && c == '.';
    }
    if (onlyDots)
        for (char& c : safe)
            c = '_';
    return safe;
}

bool Identity(VelkaStr& company, VelkaStr& product)
{
    auto identity = GetPlatformHooks().playerIdentity;
    if (identity == nullptr || !identity(company, product))
        return false;
    return !company.empty() && !product.empty();
}

// Opens the preferences key for reading, or creates it for writing, and
// closes it at the end of the scope.
class OpenKey
{
public:
    explicit OpenKey(bool forWriting)
    {
        VelkaStr company, product;
        if (!Identity(company, product))
            return;
        const VelkaStr path = PreferencesKeyPath(company, product);
        const LSTATUS status = forWriting ? RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                            KEY_READ | KEY_WRITE, nullptr, &m_Key, nullptr)
                                          : RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &m_Key);
        if (status != ERROR_SUCCESS)
            m_Key = nullptr;
    }
    ~OpenKey()
    {
        if (m_Key != nullptr)
            RegCloseKey(m_Key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    bool Failed() const { return m_Key == nullptr; }
    HKEY Get() const { return m_Key; }

private:
    HKEY m_Key = nullptr;
};

// The hashed name first, then the plain one; both with the caller's room.
LSTATUS QueryValue(HKEY key, const VelkaStr& name, DWORD* type, void* data, DWORD* size)
{
    const DWORD room = size != nullptr ? *size : 0;
    LSTATUS status = RegQueryValueExA(key, HashedValueName(name).c_str(), nullptr, type, static_cast<BYTE*>(data), size);
    if (status == ERROR_SUCCESS)
        return status;
    if (size != nullptr)
        *size = room;
    return RegQueryValueExA(key, name.c_str(), nullptr, type, static_cast<BYTE*>(data), size);
}

bool WriteValue(const VelkaStr& name, DWORD type, const void* data, size_t size)
{
    OpenKey key(true);
    if (key.Failed())
        return false;
    return RegSetValueExA(key.Get(), HashedValueName(name).c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
           ERROR_SUCCESS;
}

// A number value of exactly size bytes, REG_DWORD or REG_BINARY.
bool ReadNumber(const VelkaStr& name, void* out, DWORD size)
{
    OpenKey key(false);
    if (key.Failed())
        return false;
    DWORD type = REG_NONE;
    DWORD got = size;
    const LSTATUS status = QueryValue(key.Get(), name, &type, out, &got);
    return status == ERROR_SUCCESS && (type == REG_DWORD || type == REG_BINARY) && got == size;
}
} // namespace


uint32_t HashKey(const VelkaStr& key)
{
    uint32_t hash = 5381;
    for (char c : key)
        hash = (hash * 33) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    return hash;
}

VelkaStr HashedValueName(const VelkaStr& key)
{
    char digits[16];
    snprintf(digits, sizeof(digits), "%u", HashKey(key));
    return key + "_h" + digits;
}

VelkaStr PreferencesKeyPath(const VelkaStr& companyName, const VelkaStr& productName)
{
    if (companyName.empty() || productName.empty())
        return VelkaStr();
    return "Software\\" + SafeKeyName(companyName) + "\\" + SafeKeyName(productName);
}

bool SetInt(const VelkaStr& key, int value)
{
    uint8_t bytes[4];
    memcpy(bytes, &value, 4);
    return WriteValue(key, REG_DWORD, bytes, sizeof(bytes));
}

bool SetFloat(const VelkaStr& key, float value)
{
    const double wide = value;
    uint8_t bytes[8];
    memcpy(bytes, &wide, 8);
    return WriteValue(key, REG_DWORD, bytes, sizeof(bytes));
}

bool SetString(const VelkaStr& key, const VelkaStr& value) { return WriteValue(key, REG_BINARY, value.c_str(), value.size() + 1); }

int GetInt(const VelkaStr& key, int defaultValue)
{
    int32_t value = 0;
    return ReadNumber(key, &value, 4) ? value : defaultValue;
}

float GetFloat(const VelkaStr& key, float defaultValue)
{
    double value = 0.0;
    return ReadNumber(key, &value, 8) ? static_cast<float>(value) : defaultValue;
}

VelkaStr GetString(const VelkaStr& key, const VelkaStr& defaultValue)
{
    OpenKey opened(false);
    if (opened.Failed())
        return defaultValue;
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (QueryValue(opened.Get(), key, &type, nullptr, &size) != ERROR_SUCCESS || size == 0)
        return defaultValue;
    std::vector<char> data(size);
    if (QueryValue(opened.Get(), key, &type, data.data(), &size) != ERROR_SUCCESS || size > data.size())
        return defaultValue;
    const char* end = static_cast<const char*>(memchr(data.data(), 0, size));
    const size_t length = end != nullptr ? size_t(end - data.data()) : size;
    if (type == REG_BINARY)
        return VelkaStr(data.data(), length);
    if (type == REG_SZ)
    {
        for (DWORD i = 0; i < size; ++i)
            if (static_cast<uint8_t>(data[i]) >= 0x80)
                return defaultValue;
        return VelkaStr(data.data(), length);
    }
    return defaultValue;
}

bool HasKey(const VelkaStr& key)
{
    OpenKey opened(false);
    return !opened.Failed() && QueryValue(opened.Get(), key, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void DeleteKey(const VelkaStr& key)
{
    OpenKey opened(true);
    if (opened.Failed())
        return;
    RegDeleteValueA(opened.Get(), HashedValueName(key).c_str());
    RegDeleteValueA(opened.Get(), key.c_str());
}

void DeleteAll()
{
    VelkaStr company, product;
    if (!Identity(company, product))
        return;
    HKEY parent = nullptr;
    const VelkaStr companyKey = "Software\\" + SafeKeyName(company);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, companyKey.c_str(), 0, KEY_READ | DELETE, &parent) != ERROR_SUCCESS)
        return;
    SHDeleteKeyA(parent, SafeKeyName(product).c_str());
    RegCloseKey(parent);
}

void Save() {}
} // namespace PlayerPrefs
