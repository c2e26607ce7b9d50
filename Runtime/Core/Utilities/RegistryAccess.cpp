/*
 * Reads and writes registry text and reads 32-bit values. A read opens the key for querying only,
 * fetches the value into a fixed stack buffer, closes the key and then judges status, type and
 * size. The searches over several roots are built on these single-root reads, so a value of an
 * unsuitable type or size is passed over like a missing one and the next root is tried.
 */
#include "Runtime/Core/Utilities/RegistryAccess.h"

#include <cstring>

#include "External/Win32/Environment.h"

namespace
{
constexpr DWORD kReadBufferSize = 4096;
constexpr DWORD kExpandBufferSize = 2047;

// Opened for querying in the asked view; with the 32-bit view not asked, the
// 64-bit view is tried next, as a 32-bit process would.
bool OpenForQuery(HKEY root, const char* subKey, bool use32BitView, HKEY& key)
{
    // On true the caller has an open key to close; on false there is none.
    const REGSAM view = use32BitView ? KEY_WOW64_32KEY : 0;
    if (RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE | view, &key) == ERROR_SUCCESS)
        return true;
    return !use32BitView && RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS;
}

// The text of a string value: only a real trailing zero is dropped.
VelkaStr StoredText(const char* bytes, DWORD size)
{
    // "abc" stored with its zero has size 4 and gives 3 characters; stored without it, size 3 is
    // kept whole. The size test comes first so that empty data is not indexed at -1.
    if (size > 0 && bytes[size - 1] == 0)
        --size;
    return VelkaStr(bytes, size);
}
}

bool RegistryReadDword(HKEY root, const char* subKey, const char* valueName, uint32_t* out, bool use32BitView)
{
    HKEY key = nullptr;
    // out is tested before the open, so this early return leaves no key open.
    if (out == nullptr || !OpenForQuery(root, subKey, use32BitView, key))
        return false;
    uint8_t bytes[4];
    DWORD size = sizeof(bytes);
    DWORD type = REG_NONE;
    const LSTATUS status = RegQueryValueExA(key, valueName, nullptr, &type, bytes, &size);
    RegCloseKey(key);
    // A shorter binary value is read successfully, so the size has to be checked as well. out is
    // written only once all tests pass.
    if (status != ERROR_SUCCESS || (type != REG_DWORD && type != REG_BINARY) || size != 4)
        return false;
    memcpy(out, bytes, 4);
    return true;
}

bool RegistryReadString(HKEY root, const char* subKey, const char* valueName, VelkaStr& out, bool use32BitView)
{
    HKEY key = nullptr;
    if (!OpenForQuery(root, subKey, use32BitView, key))
        return false;
    char buffer[kReadBufferSize];
    DWORD size = sizeof(buffer);
    DWORD type = REG_NONE;
    // A value larger than the buffer fails the query, so text is refused and never cut short.
    const LSTATUS status = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || size == 0)
        return false;
    if (type == REG_SZ || type == REG_MULTI_SZ)
    {
        out = StoredText(buffer, size);
        return true;
    }
    if (type == REG_EXPAND_SZ)
    {
        // The references are expanded in the text up to its first zero.
        const VelkaStr raw = StoredText(buffer, size);
        const VelkaStr source(raw.c_str());
        char expanded[kExpandBufferSize];
        const DWORD needed = ExpandEnvironmentStringsA(source.c_str(), expanded, kExpandBufferSize);
        // Zero means the expansion failed, and a count above the buffer size means it did not fit;
        // either way the unexpanded text is returned.
        out = needed != 0 && needed <= kExpandBufferSize ? VelkaStr(expanded) : raw;
        return true;
    }
    return false;
}

VelkaStr RegistryReadStringAnyRoot(const char* subKey, const char* valueName, const char* defaultValue, bool use32BitView)
{
    VelkaStr text;
    // A value holding just a terminating zero counts as found: it ends the search with empty text,
    // and the default is not used.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT})
        if (RegistryReadString(root, subKey, valueName, text, use32BitView))
            return text;
    return VelkaStr(defaultValue != nullptr ? defaultValue : "");
}

bool RegistryWriteString(HKEY root, const char* subKey, const char* valueName, const char* text, bool use32BitView)
{
    // Refused before the key is opened, so null text does not create a key.
    if (text == nullptr)
        return false;
    HKEY key = nullptr;
    const REGSAM view = use32BitView ? KEY_WOW64_32KEY : 0;
    if (RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | view, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size includes the terminating zero, which StoredText drops again on reading.
    const LSTATUS status =
        RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

VelkaStr RegistryGetString(const char* subKey, const char* valueName, const char* defaultValue, bool use32BitView)
{
    return RegistryReadStringAnyRoot(subKey, valueName, defaultValue, use32BitView);
}

uint32_t RegistryGetDword(const char* subKey, const char* valueName, uint32_t defaultValue, bool use32BitView)
{
    uint32_t value = 0;
    // Unlike the text search, this one leaves out the class root. A stored 0 is returned as found,
    // not replaced by the default.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        if (RegistryReadDword(root, subKey, valueName, &value, use32BitView))
            return value;
    return defaultValue;
}

bool RegistrySetString(const char* subKey, const char* valueName, const char* text, bool use32BitView)
{
    // This is the root the searches try first, so a value written here takes precedence over the
    // machine's.
    return RegistryWriteString(HKEY_CURRENT_USER, subKey, valueName, text, use32BitView);
}
