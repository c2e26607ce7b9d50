// Win32 layer: the registry over one file per key (see Registry.h for what is
// real and what is faked).
//
// Layout: <config>/velka-registry/<root>/<key>/<sub key>/... with
// one directory per key; the key's values are in its ".values" file, its
// writers serialise on ".lock". Key names are escaped so that they never
// begin with "." and so never meet those files.
//
// ".values" (little-endian): "VREG", u32 version 1, u32 value count, then per
// value u32 type, u32 name length, u32 data length, name bytes, data bytes.
//
// Anyone who can write the user's config folder can put links, pipes or
// devices where those files belong, so they are opened without following a
// link or waiting on a pipe, and only a regular file of bounded size is
// used. Every entry point catches what its body throws.
#include "External/Win32/Registry.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <pwd.h>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "External/Win32/RegularFile.h"

struct VelkaRegistryKey
{
    std::string path;
    REGSAM access;
    bool readOnly;     // below a read-only root
    size_t rootLength; // of the root's folder, the start of path
};

namespace
{
constexpr char kMagic[4] = { 'V', 'R', 'E', 'G' };
constexpr uint32_t kVersion = 1;
constexpr const char* kValuesFile = ".values";
constexpr const char* kLockFile = ".lock";

std::mutex g_KeysMutex;
std::set<VelkaRegistryKey*> g_OpenKeys;
std::atomic<int> g_FailWriteCountdown{ 0 };
std::atomic<bool> g_ReadOnlyRootsWritable{ false };

struct Value
{
    DWORD type;
    std::string name;
    std::string data;
};

LSTATUS FromErrno(int error, LSTATUS otherwise)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return otherwise;
    }
}

char FoldASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldASCII(a[i]) != FoldASCII(b[i]))
            return false;
    return true;
}

std::string EscapeKeyName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i)
    {
        char c = name[i];
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else if (c == '.' && i == 0)
            out += "%2E";
        else
            out += c;
    }
    return out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string UnescapeKeyName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (name[i] == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 && HexValue(name[i + 2]) >= 0)
        {
            out += static_cast<char>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]));
            i += 2;
        }
        else
            out += name[i];
    }
    return out;
}

// $XDG_CONFIG_HOME when it is absolute (the convention ignores relative
// values), else $HOME/.config, else the account's home folder; empty when
// the user has no home (no shared fallback folder is used).
std::string StoreFolder()
{
    std::string config;
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        config = xdg;
    else
    {
        const char* home = getenv("HOME");
        if (home == nullptr || home[0] == 0)
        {
            struct passwd* pw = getpwuid(getuid());
            home = pw != nullptr ? pw->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] == 0)
            return std::string();
        config = std::string(home) + "/.config";
    }
    return config + "/velka-registry";
}

bool IsPredefinedRoot(HKEY key) { return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT; }

bool IsReadOnlyRoot(HKEY key) { return (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) && !g_ReadOnlyRootsWritable.load(); }

// The folder of a predefined root; empty when the user has no home.
std::string RootFolder(HKEY key)
{
    const std::string store = StoreFolder();
    if (store.empty())
        return store;
    if (key == HKEY_LOCAL_MACHINE)
        return store + "/HKEY_LOCAL_MACHINE";
    if (key == HKEY_CLASSES_ROOT)
        return store + "/HKEY_CLASSES_ROOT";
    return store + "/HKEY_CURRENT_USER";
}

constexpr REGSAM kModifyingRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE;

// The store's own folders follow links (a user may keep the store
// elsewhere); a key's folder never does: a link there could lead the key's
// writes and deletions out of the store.
bool IsDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsKeyFolder(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a step of path after its first rootLength bytes is a link.
bool PassesThroughLink(const std::string& path, size_t rootLength)
{
    if (path.size() <= rootLength)
        return false;
    for (size_t slash = path.find('/', rootLength + 1);; slash = path.find('/', slash + 1))
    {
        struct stat st;
        const std::string step = path.substr(0, slash);
        if (lstat(step.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return true;
        if (slash == std::string::npos)
            return false;
    }
}

// Makes the folder path; made is set when this call made it. Something other
// than a folder already there (for a key's folder: a link too) is left alone
// and refused.
LSTATUS MakeDirectory(const std::string& path, bool keyFolder, bool* made = nullptr)
{
    if (mkdir(path.c_str(), 0700) == 0)
    {
        if (made != nullptr)
            *made = true;
        return ERROR_SUCCESS;
    }
    if (errno != EEXIST)
        return FromErrno(errno, ERROR_WRITE_FAULT);
    return (keyFolder ? IsKeyFolder(path) : IsDirectory(path)) ? ERROR_SUCCESS : ERROR_BADDB;
}

LSTATUS MakeDirectories(const std::string& path)
{
    if (IsDirectory(path))
        return ERROR_SUCCESS;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
    {
        LSTATUS parent = MakeDirectories(path.substr(0, slash));
        if (parent != ERROR_SUCCESS)
            return parent;
    }
    return MakeDirectory(path, false);
}

bool IsLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

enum class SubKeyLookup
{
    kFound,
    kMissing,
    kLinked, // a link has the name, in some spelling: refused
};

// The directory of name inside parent: the exact escaped name, else an
// existing one that differs only in ASCII letter case.
SubKeyLookup FindSubKey(const std::string& parent, const std::string& name, std::string& found)
{
    std::string exact = parent + "/" + EscapeKeyName(name);
    if (IsKeyFolder(exact))
    {
        found = exact;
        return SubKeyLookup::kFound;
    }
    if (IsLink(exact))
        return SubKeyLookup::kLinked;
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr)
        return SubKeyLookup::kMissing;
    SubKeyLookup result = SubKeyLookup::kMissing;
    while (struct dirent* e = readdir(dir))
    {
        if (e->d_name[0] == '.' || !EqualNoCase(UnescapeKeyName(e->d_name), name))
            continue;
        const std::string candidate = parent + "/" + e->d_name;
        if (IsKeyFolder(candidate))
        {
            found = candidate;
            result = SubKeyLookup::kFound;
            break;
        }
        if (IsLink(candidate))
            result = SubKeyLookup::kLinked;
    }
    closedir(dir);
    return result;
}

// Resolves base + subKey to a key directory, creating missing keys when asked.
LSTATUS ResolveKey(HKEY base, LPCSTR subKey, bool create, std::string& path, bool& created, size_t* rootLength = nullptr)
{
    created = false;
    size_t root = 0;
    if (IsPredefinedRoot(base))
    {
        path = RootFolder(base);
        if (path.empty())
            return ERROR_ACCESS_DENIED;
        root = path.size();
    }
    else
    {
        {
            std::lock_guard<std::mutex> lock(g_KeysMutex);
            if (g_OpenKeys.count(base) == 0)
                return ERROR_INVALID_HANDLE;
            path = base->path;
            root = base->rootLength;
        }
        // The key's folder may have been swapped for a link since it was opened.
        if (PassesThroughLink(path, root))
            return ERROR_BADDB;
    }
    if (rootLength != nullptr)
        *rootLength = root;
    if (create)
    {
        LSTATUS made = MakeDirectories(path);
        if (made != ERROR_SUCCESS)
            return made;
    }

    std::string_view rest = subKey != nullptr ? subKey : "";
    while (!rest.empty())
    {
        size_t sep = rest.find('\\');
        std::string name(rest.substr(0, sep));
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (name.empty())
            continue;
        std::string next;
        const SubKeyLookup lookup = FindSubKey(path, name, next);
        if (lookup != SubKeyLookup::kFound)
        {
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            if (lookup == SubKeyLookup::kLinked)
                return ERROR_BADDB;
            next = path + "/" + EscapeKeyName(name);
            LSTATUS made = MakeDirectory(next, true, &created);
            if (made != ERROR_SUCCESS)
                return made;
        }
        path = next;
    }
    return ERROR_SUCCESS;
}

LSTATUS NewHandle(const std::string& path, size_t rootLength, REGSAM access, bool readOnly, PHKEY result)
{
    auto key = std::make_unique<VelkaRegistryKey>(VelkaRegistryKey{ path, access, readOnly, rootLength });
    std::lock_guard<std::mutex> lock(g_KeysMutex);
    g_OpenKeys.insert(key.get());
    *result = key.release();
    return ERROR_SUCCESS;
}

// The path of an open key, or of the predefined root, when the key was
// opened with every right in required.
LSTATUS LookupKey(HKEY key, REGSAM required, std::string& path)
{
    REGSAM access = KEY_ALL_ACCESS;
    if (IsPredefinedRoot(key))
    {
        path = RootFolder(key);
        if (path.empty())
            return ERROR_ACCESS_DENIED;
        if (IsReadOnlyRoot(key))
            access = KEY_READ;
    }
    else
    {
        size_t rootLength = 0;
        {
            std::lock_guard<std::mutex> lock(g_KeysMutex);
            if (g_OpenKeys.count(key) == 0)
                return ERROR_INVALID_HANDLE;
            path = key->path;
            rootLength = key->rootLength;
            access = key->access;
            if (key->readOnly && !g_ReadOnlyRootsWritable.load())
                access &= ~kModifyingRights;
        }
        if ((access & required) == required && PassesThroughLink(path, rootLength))
            return ERROR_BADDB;
    }
    return (access & required) == required ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Whether key is a machine root or a handle opened below one.
bool BelowReadOnlyRoot(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT)
        return true;
    if (key == HKEY_CURRENT_USER)
        return false;
    std::lock_guard<std::mutex> lock(g_KeysMutex);
    return g_OpenKeys.count(key) != 0 && key->readOnly;
}

uint32_t ReadU32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 | uint32_t(uint8_t(p[3])) << 24;
}

void AppendU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool ParseValues(const std::string& bytes, std::vector<Value>& values)
{
    if (bytes.size() < 12 || memcmp(bytes.data(), kMagic, 4) != 0 || ReadU32(bytes.data() + 4) != kVersion)
        return false;
    uint32_t count = ReadU32(bytes.data() + 8);
    size_t at = 12;
    // Each value takes at least its 12-byte header, which bounds the count.
    if (count > (bytes.size() - at) / 12)
        return false;
    values.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (bytes.size() - at < 12)
            return false;
        Value v;
        v.type = ReadU32(bytes.data() + at);
        uint64_t nameLength = ReadU32(bytes.data() + at + 4);
        uint64_t dataLength = ReadU32(bytes.data() + at + 8);
        at += 12;
        if (nameLength + dataLength > bytes.size() - at)
            return false;
        v.name.assign(bytes.data() + at, nameLength);
        at += nameLength;
        v.data.assign(bytes.data() + at, dataLength);
        at += dataLength;
        values.push_back(std::move(v));
    }
    return at == bytes.size();
}

uint64_t SerializedSize(const std::vector<Value>& values)
{
    uint64_t size = 12;
    for (const Value& v : values)
        size += 12 + v.name.size() + v.data.size();
    return size;
}

std::string SerializeValues(const std::vector<Value>& values)
{
    std::string out(kMagic, 4);
    AppendU32(out, kVersion);
    AppendU32(out, static_cast<uint32_t>(values.size()));
    for (const Value& v : values)
    {
        AppendU32(out, v.type);
        AppendU32(out, static_cast<uint32_t>(v.name.size()));
        AppendU32(out, static_cast<uint32_t>(v.data.size()));
        out += v.name;
        out += v.data;
    }
    return out;
}

class FileDescriptor
{
public:
    FileDescriptor() = default;
    ~FileDescriptor()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    void Reset(int fd)
    {
        if (m_Fd >= 0)
            close(m_Fd);
        m_Fd = fd;
    }
    int Get() const { return m_Fd; }

private:
    int m_Fd = -1;
};

// Opens one of a key's own files (the key file or the lock file) through the
// one check of outside files: a link there fails the open (O_NOFOLLOW), and a
// pipe, a device or a folder is refused without waiting on it. missing tells
// a file that does not exist from other failures.
LSTATUS OpenKeyFile(const std::string& path, int flags, LSTATUS otherwise, FileDescriptor& fd, struct stat& st, bool* missing = nullptr)
{
    int error = 0;
    const int opened = win32::OpenRegularFile(path.c_str(), flags | O_NOFOLLOW, 0600, st, error);
    if (missing != nullptr)
        *missing = opened < 0 && error == ENOENT;
    if (opened < 0)
        return error == ELOOP || error == ENOTSUP || error == EISDIR ? ERROR_BADDB : FromErrno(error, otherwise);
    fd.Reset(opened);
    return ERROR_SUCCESS;
}

// A missing file is a key without values.
LSTATUS ReadValues(const std::string& keyPath, std::vector<Value>& values)
{
    values.clear();
    FileDescriptor fd;
    struct stat st;
    bool missing = false;
    LSTATUS status = OpenKeyFile(keyPath + "/" + kValuesFile, O_RDONLY, ERROR_READ_FAULT, fd, st, &missing);
    if (missing)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    if (st.st_size > static_cast<off_t>(kRegistryMaxKeyFileSize))
        return ERROR_BADDB;
    // The size may change under us; the bound holds for what is read.
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[4096];
    for (;;)
    {
        ssize_t n = read(fd.Get(), buffer, sizeof(buffer));
        if (n > 0)
        {
            if (bytes.size() + static_cast<size_t>(n) > kRegistryMaxKeyFileSize)
                return ERROR_BADDB;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        else if (n == 0)
            break;
        else if (errno != EINTR)
            return FromErrno(errno, ERROR_READ_FAULT);
    }
    return ParseValues(bytes, values) ? ERROR_SUCCESS : ERROR_BADDB;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the whole value list beside the key file and renames it over it.
// No fsync: like the registry itself, a write is durable once the system
// flushes, and the rename keeps every reader on a complete file.
LSTATUS ReplaceValues(const std::string& keyPath, const std::vector<Value>& values)
{
    if (SerializedSize(values) > kRegistryMaxKeyFileSize)
        return ERROR_FILE_TOO_LARGE;
    // Built before the temporary exists, so a failed allocation leaves none.
    const std::string bytes = SerializeValues(values);
    std::string temp = keyPath + "/" + kValuesFile + ".tmp.XXXXXX";
    // mkostemp opens with O_CREAT | O_EXCL, which never follows a link; the
    // extra O_NOFOLLOW keeps that so whatever the library does.
    int fd = mkostemp(temp.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return FromErrno(errno, ERROR_WRITE_FAULT);
    bool ok = WriteAll(fd, bytes);
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && g_FailWriteCountdown.load() > 0 && g_FailWriteCountdown.fetch_sub(1) == 1)
    {
        ok = false;
        error = ENOSPC;
    }
    if (ok && rename(temp.c_str(), (keyPath + "/" + kValuesFile).c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        unlink(temp.c_str());
        return FromErrno(error, ERROR_WRITE_FAULT);
    }
    return ERROR_SUCCESS;
}

// Exclusive lock on the key's lock file for one read-modify-write, so that
// writers in other processes and threads do not lose each other's values.
class KeyWriteLock
{
public:
    // A dangling link in the lock file's place fails the open instead of
    // creating its target outside the store.
    explicit KeyWriteLock(const std::string& keyPath)
    {
        struct stat st;
        m_Error = OpenKeyFile(keyPath + "/" + kLockFile, O_RDWR | O_CREAT, ERROR_WRITE_FAULT, m_Fd, st);
        if (m_Error != ERROR_SUCCESS)
            return;
        while (flock(m_Fd.Get(), LOCK_EX) != 0)
        {
            if (errno != EINTR)
            {
                m_Error = FromErrno(errno, ERROR_WRITE_FAULT);
                break;
            }
        }
    }
    KeyWriteLock(const KeyWriteLock&) = delete;
    KeyWriteLock& operator=(const KeyWriteLock&) = delete;
    LSTATUS Error() const { return m_Error; }

private:
    FileDescriptor m_Fd; // closing releases the lock
    LSTATUS m_Error = ERROR_SUCCESS;
};

// Runs an entry point's body; nothing it throws leaves the C interface.
template<class Body>
LSTATUS Guarded(Body body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::bad_alloc&)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    catch (const std::length_error&)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    catch (...)
    {
        return ERROR_INTERNAL_ERROR;
    }
}
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, const void*, PHKEY result,
                        LPDWORD disposition) noexcept
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LSTATUS {
        const bool readOnly = BelowReadOnlyRoot(key);
        if (readOnly && !g_ReadOnlyRootsWritable.load())
            return ERROR_ACCESS_DENIED;
        std::string path;
        bool created = false;
        size_t rootLength = 0;
        LSTATUS status = ResolveKey(key, subKey, true, path, created, &rootLength);
        if (status != ERROR_SUCCESS)
            return status;
        status = NewHandle(path, rootLength, access, readOnly, result);
        if (status == ERROR_SUCCESS && disposition != nullptr)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return status;
    });
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) noexcept
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LSTATUS {
        const bool readOnly = BelowReadOnlyRoot(key);
        // As for a user without administrator rights on Windows: write
        // access below the machine's roots is refused at the open.
        if (readOnly && !g_ReadOnlyRootsWritable.load() && (access & kModifyingRights) != 0)
            return ERROR_ACCESS_DENIED;
        std::string path;
        bool created = false;
        size_t rootLength = 0;
        LSTATUS status = ResolveKey(key, subKey, false, path, created, &rootLength);
        if (status != ERROR_SUCCESS)
            return status;
        return NewHandle(path, rootLength, access, readOnly, result);
    });
}

LSTATUS RegCloseKey(HKEY key) noexcept
{
    if (IsPredefinedRoot(key))
        return ERROR_SUCCESS;
    return Guarded([&]() -> LSTATUS {
        {
            std::lock_guard<std::mutex> lock(g_KeysMutex);
            if (g_OpenKeys.erase(key) == 0)
                return ERROR_INVALID_HANDLE;
        }
        delete key;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) noexcept
{
    if (reserved != 0 || (data == nullptr && dataSize != 0))
        return ERROR_INVALID_PARAMETER;
    if (dataSize > kRegistryMaxKeyFileSize)
        return ERROR_FILE_TOO_LARGE;
    return Guarded([&]() -> LSTATUS {
        std::string path;
        LSTATUS status = LookupKey(key, KEY_SET_VALUE, path);
        if (status != ERROR_SUCCESS)
            return status;
        if (IsPredefinedRoot(key) && (status = MakeDirectories(path)) != ERROR_SUCCESS)
            return status;

        KeyWriteLock lock(path);
        if (lock.Error() != ERROR_SUCCESS)
            return lock.Error();
        std::vector<Value> values;
        status = ReadValues(path, values);
        if (status != ERROR_SUCCESS)
            return status;

        std::string_view name = valueName != nullptr ? valueName : "";
        std::string bytes(reinterpret_cast<const char*>(data), data != nullptr ? dataSize : 0);
        bool replaced = false;
        for (Value& v : values)
            if (EqualNoCase(v.name, name))
            {
                v.type = type;
                v.data = std::move(bytes);
                replaced = true;
                break;
            }
        if (!replaced)
            values.push_back(Value{ type, std::string(name), std::move(bytes) });
        return ReplaceValues(path, values);
    });
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) noexcept
{
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LSTATUS {
        std::string path;
        LSTATUS status = LookupKey(key, KEY_QUERY_VALUE, path);
        if (status != ERROR_SUCCESS)
            return status;

        std::vector<Value> values;
        status = ReadValues(path, values);
        if (status != ERROR_SUCCESS)
            return status;
        std::string_view name = valueName != nullptr ? valueName : "";
        for (const Value& v : values)
        {
            if (!EqualNoCase(v.name, name))
                continue;
            if (type != nullptr)
                *type = v.type;
            if (dataSize == nullptr)
                return ERROR_SUCCESS;
            DWORD room = *dataSize;
            *dataSize = static_cast<DWORD>(v.data.size());
            if (data == nullptr)
                return ERROR_SUCCESS;
            if (room < v.data.size())
                return ERROR_MORE_DATA;
            memcpy(data, v.data.data(), v.data.size());
            return ERROR_SUCCESS;
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) noexcept
{
    return Guarded([&]() -> LSTATUS {
        std::string path;
        LSTATUS status = LookupKey(key, KEY_SET_VALUE, path);
        if (status != ERROR_SUCCESS)
            return status;
        if (!IsDirectory(path))
            return ERROR_FILE_NOT_FOUND;
        KeyWriteLock lock(path);
        if (lock.Error() != ERROR_SUCCESS)
            return lock.Error();
        std::vector<Value> values;
        status = ReadValues(path, values);
        if (status != ERROR_SUCCESS)
            return status;
        std::string_view name = valueName != nullptr ? valueName : "";
        for (size_t i = 0; i < values.size(); ++i)
            if (EqualNoCase(values[i].name, name))
            {
                values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
                return ReplaceValues(path, values);
            }
        return ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS SHDeleteKeyA(HKEY key, LPCSTR subKey) noexcept
{
    // Deleting a key itself through an empty sub key would let a caller
    // that lost its name wipe the parent: refused.
    if (subKey == nullptr || subKey[0] == 0)
        return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LSTATUS {
        std::string parent;
        LSTATUS status = LookupKey(key, DELETE, parent);
        if (status != ERROR_SUCCESS)
            return status;
        std::string path;
        bool created = false;
        status = ResolveKey(key, subKey, false, path, created);
        if (status != ERROR_SUCCESS)
            return status;
        if (path == parent)
            return ERROR_INVALID_PARAMETER;
        // remove_all never follows a link: what a link points to stays.
        std::error_code error;
        std::filesystem::remove_all(path, error);
        return error ? FromErrno(error.value(), ERROR_ACCESS_DENIED) : ERROR_SUCCESS;
    });
}

void Win32TestFailNthRegistryWrite(int n) noexcept { g_FailWriteCountdown.store(n > 0 ? n : 0); }

void Win32TestSetReadOnlyRootsWritable(bool writable) noexcept { g_ReadOnlyRootsWritable.store(writable); }
