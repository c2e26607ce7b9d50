// Runs a fuzzed script of registry calls against a fuzzed key file. The input
// is: a u16 (little-endian) whose low 14 bits are a content length and top 2
// bits what stands in the place of the file of the key "Software\Fuzz" (the
// content as a regular file, a named pipe, a link to an endless device, a
// folder), then that many bytes of content, then the script. Checks that every value
// set reads back exactly (type and bytes) until overwritten, that keys exist
// exactly when created, that rights are enforced, that size queries agree
// with data queries, and that a key file the store cannot parse is never
// rewritten. The same content (or stand-in) is also the file of
// "Software\Fuzz\Prefs", the player preferences of company "Fuzz" and
// product "Prefs", whose reads (hashed value names, the plain-name
// fallback, each getter's type and size rules) are checked against the
// values the content holds and the script set. Built with
// VELKA_REGISTRY_SEEDS it is instead the seed writer,
// which makes key files through the store itself:  VelkaRegistrySeeds <dir>
//
// Script ops (first byte modulo 6), each followed by its operands:
//   query  slot, name, buffer size byte
//   set    slot, name, type byte, data length byte, data
//   create slot, sub key, rights byte
//   open   slot, sub key, rights byte
//   close  slot
//   prefs  slot (unused), key name, action byte (odd: SetInt with the 4
//          bytes that follow first), then every getter and HasKey
// A name or sub key is a length byte (low 6 bits) and that many bytes; with
// bit 7 set they are taken as they are, otherwise mapped onto a few letters
// that differ in case, separators and escape characters, so names collide.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "External/Win32/Registry.h"
#include "Fuzz/SeedFiles.h"
#include "TestSupport/FileContents.h"
#ifndef VELKA_REGISTRY_SEEDS
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#endif

namespace
{
enum KeyFileKind : uint8_t
{
    kRegularFile,
    kPipe,
    kDeviceLink,
    kFolder
};

enum Op : uint8_t
{
    kQuery,
    kSet,
    kCreate,
    kOpen,
    kClose,
    kPrefs,
    kOpCount
};
} // namespace

#ifdef VELKA_REGISTRY_SEEDS
namespace
{
// Writes script ops in the form the fuzzer reads them.
struct ScriptWriter
{
    std::string bytes;
    void Byte(uint8_t b) { bytes += static_cast<char>(b); }
    void Raw(std::string_view s)
    {
        Byte(static_cast<uint8_t>(0x80 | (s.size() & 0x3F)));
        bytes.append(s.substr(0, s.size() & 0x3F));
    }
    void Query(uint8_t slot, std::string_view name, uint8_t room)
    {
        Head(kQuery, slot);
        Raw(name);
        Byte(room);
    }
    void Set(uint8_t slot, std::string_view name, uint8_t type, std::string_view data)
    {
        Head(kSet, slot);
        Raw(name);
        Byte(type);
        Byte(static_cast<uint8_t>(data.size()));
        bytes.append(data.substr(0, 255));
    }
    void Create(uint8_t slot, std::string_view subKey, uint8_t rights) { KeyOp(kCreate, slot, subKey, rights); }
    void Open(uint8_t slot, std::string_view subKey, uint8_t rights) { KeyOp(kOpen, slot, subKey, rights); }
    void Close(uint8_t slot) { Head(kClose, slot); }
    void Prefs(std::string_view key) { PrefsOp(key, 0); }
    void PrefsSetInt(std::string_view key, std::string_view value)
    {
        PrefsOp(key, 1);
        bytes.append(value.substr(0, 4));
    }

private:
    void PrefsOp(std::string_view key, uint8_t action)
    {
        Head(kPrefs, 0);
        Raw(key);
        Byte(action);
    }
    void Head(Op op, uint8_t slot)
    {
        Byte(op);
        Byte(slot);
    }
    void KeyOp(Op op, uint8_t slot, std::string_view subKey, uint8_t rights)
    {
        Head(op, slot);
        Raw(subKey);
        Byte(rights);
    }
};

std::string MakeInput(KeyFileKind kind, const std::string& content, const std::string& script)
{
    std::string input;
    input += static_cast<char>(content.size() & 0xFF);
    input += static_cast<char>(((content.size() >> 8) & 0x3F) | (kind << 6));
    return input + content + script;
}

// The value name a player preference is stored under.
std::string PreferenceName(std::string_view key)
{
    uint32_t hash = 5381;
    for (char c : key)
        hash = (hash * 33) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    return std::string(key) + "_h" + std::to_string(hash);
}

bool Set(HKEY key, const std::string& name, DWORD type, const void* data, size_t size)
{
    return RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

bool Set(HKEY key, const char* name, DWORD type, const void* data, size_t size)
{
    return RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) == ERROR_SUCCESS;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    char home[] = "/tmp/velka-registry-seeds-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 1;
    setenv("XDG_CONFIG_HOME", home, 1);
    const std::filesystem::path store = std::filesystem::path(home) / "velka-registry" / "HKEY_CURRENT_USER";

    // Each layout is written by the store under its own key, then taken as
    // the content of the fuzzed key.
    bool ok = true;
    int n = 0;
    std::vector<std::string> scripts;
    auto emit = [&](const char* subKey, auto fill) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        {
            ok = false;
            return;
        }
        ScriptWriter script;
        ok &= fill(key, script);
        RegCloseKey(key);
        std::filesystem::path file = store;
        for (std::string_view rest = subKey; !rest.empty();)
        {
            size_t sep = rest.find('\\');
            file /= std::string(rest.substr(0, sep));
            rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        }
        std::string content;
        ok &= ReadWholeFile((file / ".values").string(), content) && content.size() < 0x4000 &&
              WriteSeedFile(argv[1], "key-" + std::to_string(n++), MakeInput(kRegularFile, content, script.bytes));
        scripts.push_back(script.bytes);
    };

    emit("Seeds\\Mixed", [](HKEY key, ScriptWriter& s) {
        const uint32_t dword = 0xDEADBEEFu;
        const uint64_t qword = 0x0123456789ABCDEFull;
        const BYTE binary[] = {0, 1, 0, 255};
        const char multi[] = "one\0two\0";
        bool written = Set(key, "Text", REG_SZ, "value", 6) && Set(key, "Count", REG_DWORD, &dword, 4) &&
                       Set(key, "Big", REG_QWORD, &qword, 8) && Set(key, "Blob", REG_BINARY, binary, sizeof(binary)) &&
                       Set(key, nullptr, REG_SZ, "default", 8) && Set(key, "Empty", REG_BINARY, nullptr, 0) &&
                       Set(key, "List", REG_MULTI_SZ, multi, sizeof(multi));
        s.Query(0, "Text", 16);
        s.Query(0, "count", 2);
        s.Query(0, "", 64);
        s.Set(0, "BLOB", REG_DWORD, "abcd");
        s.Query(0, "Blob", 8);
        s.Create(0, "Sub\\Deeper", 0);
        s.Set(2, "x", REG_SZ, std::string("y", 2));
        s.Open(1, "software\\FUZZ\\sub\\deeper", 1);
        s.Query(3, "X", 4);
        s.Close(2);
        return written;
    });
    emit("Seeds\\Preferences", [](HKEY key, ScriptWriter& s) {
        const int32_t width = 1280;
        const double quality = 0.75;
        const char text[] = "player";
        bool written = Set(key, PreferenceName("Screenmanager Resolution Width"), REG_DWORD, &width, 4) &&
                       Set(key, PreferenceName("quality"), REG_DWORD, &quality, 8) &&
                       Set(key, PreferenceName("name"), REG_BINARY, text, sizeof(text));
        s.Query(0, PreferenceName("name"), 7);
        s.Set(0, PreferenceName("abc"), REG_DWORD, std::string("\x01\x00\x00\x00", 4));
        s.Open(1, "Software\\Fuzz", 2);
        s.Query(2, PreferenceName("abc"), 4);
        s.Set(2, PreferenceName("abc"), REG_BINARY, std::string("z\0", 2));
        s.Close(2);
        s.Query(0, "ABC_H193409669", 2);
        return written;
    });
    emit("Seeds\\PlayerPrefs", [](HKEY key, ScriptWriter& s) {
        const int32_t level = 3;
        const double volume = 0.5;
        const char name[] = "Ada";
        const char plain[] = "ascii";
        const char latin[] = "caf\xE9";
        bool written = Set(key, PreferenceName("level"), REG_DWORD, &level, 4) &&
                       Set(key, PreferenceName("volume"), REG_DWORD, &volume, 8) &&
                       Set(key, PreferenceName("name"), REG_BINARY, name, sizeof(name)) &&
                       Set(key, "plain", REG_SZ, plain, sizeof(plain)) && Set(key, "latin", REG_SZ, latin, sizeof(latin)) &&
                       Set(key, PreferenceName("short"), REG_DWORD, &level, 2) && Set(key, "short", REG_DWORD, &level, 4);
        for (const char* k : {"level", "volume", "name", "plain", "latin", "short", "missing", "\xE9"})
            s.Prefs(k);
        s.PrefsSetInt("level", std::string("\x07\0\0\0", 4));
        s.Prefs("level");
        s.Set(0, PreferenceName("volume"), REG_DWORD, std::string("\x01\0\0\0", 4));
        return written;
    });
    emit("Seeds\\Single", [](HKEY key, ScriptWriter& s) {
        bool written = Set(key, "only", REG_SZ, "1", 2);
        s.Set(1, "root value", REG_SZ, std::string("r", 2));
        s.Create(1, "Software\\Other", 3);
        s.Set(2, "denied", REG_SZ, std::string("d", 2));
        s.Query(0, "only", 0);
        return written;
    });

    // The same scripts with something other than a file in the key file's place.
    for (KeyFileKind kind : {kPipe, kDeviceLink, kFolder})
        for (size_t i = 0; i < scripts.size(); ++i)
            ok &= WriteSeedFile(argv[1], "stand-in-" + std::to_string(kind) + "-" + std::to_string(i),
                                MakeInput(kind, std::string(), scripts[i]));

    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return ok ? 0 : 1;
}
#else
namespace
{
constexpr size_t kMaxSlots = 8;
constexpr const char kMainKey[] = "Software\\Fuzz";
constexpr const char kMainPath[] = "\\software\\fuzz"; // as Canonical spells it
constexpr const char kPrefsKey[] = "Software\\Fuzz\\Prefs";
constexpr const char kPrefsPath[] = "\\software\\fuzz\\prefs";

// The two keys whose files the input supplies.
bool IsFuzzedKey(const std::string& path) { return path == kMainPath || path == kPrefsPath; }
constexpr REGSAM kRights[] = {KEY_ALL_ACCESS, KEY_READ, KEY_WRITE, KEY_QUERY_VALUE, KEY_SET_VALUE};
constexpr char kAlphabet[] = {'a', 'A', 'b', 'B', '\\', '.', '/', '%', '2', 'F', '\xE9', '\xC9'};

// Key and value names compare without ASCII letter case.
std::string Fold(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}


// The key path a sub key names below base, in one spelling per key.
std::string Canonical(const std::string& base, std::string_view subKey)
{
    std::string path = base;
    while (!subKey.empty())
    {
        size_t sep = subKey.find('\\');
        std::string_view name = subKey.substr(0, sep);
        subKey = sep == std::string_view::npos ? std::string_view() : subKey.substr(sep + 1);
        if (!name.empty())
            path += "\\" + Fold(name);
    }
    return path;
}

struct Stored
{
    DWORD type;
    std::string data;
};

struct Slot
{
    HKEY key;
    std::string path;
    REGSAM access;
};

struct Reader
{
    const uint8_t* at;
    const uint8_t* end;
    bool Empty() const { return at == end; }
    uint8_t Byte() { return at < end ? *at++ : 0; }
    std::string Name()
    {
        uint8_t head = Byte();
        std::string out;
        for (size_t n = head & 0x3F; n > 0 && at < end; --n)
        {
            uint8_t b = *at++;
            char c = (head & 0x80) ? static_cast<char>(b) : kAlphabet[b % sizeof(kAlphabet)];
            out += c != 0 ? c : '?'; // names are C strings
        }
        return out;
    }
};

[[noreturn]] void Fail(const char* what, LSTATUS status)
{
    fprintf(stderr, "registry fuzzer: %s (status %d)\n", what, static_cast<int>(status));
    abort();
}

std::string g_Home;

// One temporary config folder per process, removed at exit; in memory when
// the system has /dev/shm, since every run rebuilds the store's folders.
struct Setup
{
    Setup()
    {
        char inMemory[] = "/dev/shm/velka-registry-fuzz-XXXXXX";
        char onDisk[] = "/tmp/velka-registry-fuzz-XXXXXX";
        const char* made = mkdtemp(inMemory);
        if (made == nullptr)
            made = mkdtemp(onDisk);
        if (made == nullptr)
            Fail("no temporary folder", 0);
        g_Home = made;
        setenv("XDG_CONFIG_HOME", g_Home.c_str(), 1);
        setenv("HOME", g_Home.c_str(), 1);
        store = g_Home + "/velka-registry";
        keyFile = store + "/HKEY_CURRENT_USER/Software/Fuzz/.values";
        prefsFile = store + "/HKEY_CURRENT_USER/Software/Fuzz/Prefs/.values";
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_Home, ec);
        });
    }
    std::string store, keyFile, prefsFile;
};

std::string ReadKeyFile(const std::string& path)
{
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

// Queries name through key and checks the answers agree with each other and,
// when known, with what was set. Only the fuzzed key file may be damaged.
void CheckQuery(const Slot& slot, const std::string& name, DWORD room, const Stored* expected, bool mayBeDamaged)
{
    DWORD type = 0xFFFFFFFFu, size = 0;
    LSTATUS status = RegQueryValueExA(slot.key, name.c_str(), nullptr, &type, nullptr, &size);
    if (!(slot.access & KEY_QUERY_VALUE))
    {
        if (status != ERROR_ACCESS_DENIED)
            Fail("query without the right was not refused", status);
        return;
    }
    if (expected != nullptr)
    {
        if (status != ERROR_SUCCESS || type != expected->type || size != expected->data.size())
            Fail("size query disagrees with the value set", status);
    }
    if (status != ERROR_SUCCESS)
    {
        if (status != ERROR_FILE_NOT_FOUND && !(status == ERROR_BADDB && mayBeDamaged))
            Fail("unexpected query failure", status);
        return;
    }
    const DWORD needed = size;
    std::vector<BYTE> buffer(room + 1u, 0xCC);
    DWORD got = room;
    DWORD gotType = 0xFFFFFFFFu;
    status = RegQueryValueExA(slot.key, name.c_str(), nullptr, &gotType, buffer.data(), &got);
    if (gotType != type || got != needed)
        Fail("data query reports another type or size", status);
    if (room < needed)
    {
        if (status != ERROR_MORE_DATA)
            Fail("short buffer was not reported", status);
        return;
    }
    if (status != ERROR_SUCCESS || buffer[room] != 0xCC)
        Fail("data query failed or wrote past the buffer", status);
    if (expected != nullptr && memcmp(buffer.data(), expected->data.data(), needed) != 0)
        Fail("value read back differs from the value set", status);
}
void CheckThroughNewHandle(const std::string& path, const std::string& name, const Stored& stored)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        Fail("key just written cannot be opened", status);
    CheckQuery(Slot{key, path, KEY_READ}, name, DWORD(stored.data.size()), &stored, false);
    if (RegCloseKey(key) != ERROR_SUCCESS)
        Fail("close of a read handle failed", 0);
}
uint32_t ReadU32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
}

// The values of a key file in the store's layout ("VREG", version 1, count,
// then type, name length, data length, name, data); the first of names that
// fold alike is the one found.
bool ParseContent(const std::string& bytes, std::map<std::string, Stored>& values)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "VREG") != 0 || ReadU32(bytes, 4) != 1)
        return false;
    const uint32_t count = ReadU32(bytes, 8);
    size_t at = 12;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (bytes.size() - at < 12)
            return false;
        const DWORD type = ReadU32(bytes, at);
        const uint64_t nameLength = ReadU32(bytes, at + 4), dataLength = ReadU32(bytes, at + 8);
        at += 12;
        if (nameLength + dataLength > bytes.size() - at)
            return false;
        // A name with a zero byte cannot be asked for through a C string.
        const std::string_view name = std::string_view(bytes).substr(at, nameLength);
        if (name.find('\0') == std::string_view::npos)
            values.emplace(Fold(name), Stored{type, bytes.substr(at + nameLength, dataLength)});
        at += nameLength + dataLength;
    }
    return at == bytes.size();
}

const Stored* FindStored(const std::map<std::string, Stored>& values, std::string_view name)
{
    auto found = values.find(Fold(name));
    return found == values.end() ? nullptr : &found->second;
}

// What a read with room bytes finds: the hashed name when its value fits,
// else the plain name when that fits.
const Stored* PreferenceRead(const std::map<std::string, Stored>& values, const std::string& key, size_t room)
{
    const Stored* hashed = FindStored(values, PlayerPrefs::HashedValueName(key.c_str()).c_str());
    if (hashed != nullptr && hashed->data.size() <= room)
        return hashed;
    const Stored* plain = FindStored(values, key);
    return plain != nullptr && plain->data.size() <= room ? plain : nullptr;
}

bool TakesNumber(const Stored* v, size_t size)
{
    return v != nullptr && (v->type == REG_DWORD || v->type == REG_BINARY) && v->data.size() == size;
}

// Every getter and HasKey against what the key holds; a damaged key gives
// the defaults.
void CheckPreference(const std::string& key, const std::map<std::string, Stored>& values, bool damaged)
{
    const VelkaStr name(key.c_str());
    const std::map<std::string, Stored> none;
    const std::map<std::string, Stored>& held = damaged ? none : values;

    const Stored* asInt = PreferenceRead(held, key, 4);
    int32_t expectedInt = -77;
    if (TakesNumber(asInt, 4))
        memcpy(&expectedInt, asInt->data.data(), 4);
    if (PlayerPrefs::GetInt(name, -77) != expectedInt)
        Fail("GetInt disagrees with the stored value", 0);

    const Stored* asFloat = PreferenceRead(held, key, 8);
    float expectedFloat = -0.25f;
    if (TakesNumber(asFloat, 8))
    {
        double wide = 0;
        memcpy(&wide, asFloat->data.data(), 8);
        expectedFloat = static_cast<float>(wide);
    }
    const float gotFloat = PlayerPrefs::GetFloat(name, -0.25f);
    if (memcmp(&gotFloat, &expectedFloat, sizeof(float)) != 0 && !(gotFloat != gotFloat && expectedFloat != expectedFloat))
        Fail("GetFloat disagrees with the stored value", 0);

    const Stored* hashed = FindStored(held, PlayerPrefs::HashedValueName(name).c_str());
    const Stored* asText = hashed != nullptr ? hashed : FindStored(held, key);
    std::string expectedText = "<default>";
    if (asText != nullptr && !asText->data.empty())
    {
        const std::string text = asText->data.substr(0, asText->data.find('\0'));
        bool ascii = true;
        for (char c : asText->data)
            ascii = ascii && static_cast<uint8_t>(c) < 0x80;
        if (asText->type == REG_BINARY || (asText->type == REG_SZ && ascii))
            expectedText = text;
    }
    const VelkaStr gotText = PlayerPrefs::GetString(name, "<default>");
    if (std::string(gotText.data(), gotText.size()) != expectedText)
        Fail("GetString disagrees with the stored value", 0);

    if (PlayerPrefs::HasKey(name) != (asText != nullptr))
        Fail("HasKey disagrees with the stored values", 0);
}

bool FuzzIdentity(VelkaStr& company, VelkaStr& product)
{
    company = "Fuzz";
    product = "Prefs";
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    PlatformHooks hooks = GetPlatformHooks();
    hooks.playerIdentity = &FuzzIdentity;
    SetPlatformHooks(hooks);
    if (size < 2)
        return 0;
    const KeyFileKind kind = static_cast<KeyFileKind>(data[1] >> 6);
    size_t contentSize = data[0] | size_t(data[1] & 0x3F) << 8;
    if (contentSize > size - 2)
        contentSize = size - 2;
    const std::string content(reinterpret_cast<const char*>(data + 2), contentSize);
    Reader script{data + 2 + contentSize, data + size};

    std::error_code ec;
    std::filesystem::remove_all(setup.store, ec);
    HKEY main = nullptr;
    LSTATUS status = RegCreateKeyExA(HKEY_CURRENT_USER, kMainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &main, nullptr);
    if (status != ERROR_SUCCESS)
        Fail("cannot create the fuzzed key", status);
    HKEY prefsKey = nullptr;
    status = RegCreateKeyExA(HKEY_CURRENT_USER, kPrefsKey, 0, nullptr, 0, KEY_READ, nullptr, &prefsKey, nullptr);
    if (status != ERROR_SUCCESS)
        Fail("cannot create the preferences key", status);
    RegCloseKey(prefsKey);
    for (const std::string& file : {setup.keyFile, setup.prefsFile})
    {
        if (kind == kRegularFile)
        {
            int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
                Fail("cannot write the key file", 0);
            close(fd);
        }
        else if ((kind == kPipe && mkfifo(file.c_str(), 0600) != 0) || (kind == kDeviceLink && symlink("/dev/zero", file.c_str()) != 0) ||
                 (kind == kFolder && mkdir(file.c_str(), 0700) != 0))
            Fail("cannot put the stand-in for the key file", 0);
    }

    // Keys that exist, and what each value holds (from the content, then as
    // set last), by canonical path and folded name.
    std::set<std::string> keys = {"", "\\software", kMainPath, kPrefsPath};
    std::map<std::string, std::map<std::string, Stored>> model;
    std::vector<Slot> slots = {{main, kMainPath, KEY_ALL_ACCESS}, {HKEY_CURRENT_USER, "", KEY_ALL_ACCESS}};

    DWORD probeSize = 0;
    const bool damaged = RegQueryValueExA(main, "", nullptr, nullptr, nullptr, &probeSize) == ERROR_BADDB;
    if (kind != kRegularFile && !damaged)
        Fail("something other than a regular file was taken as a key file", 0);
    if (!damaged)
    {
        std::map<std::string, Stored> initial;
        if (!ParseContent(content, initial))
            Fail("the store read a key file that does not follow its layout", 0);
        model[kMainPath] = initial;
        model[kPrefsPath] = initial;
    }

    while (!script.Empty())
    {
        const uint8_t op = script.Byte() % kOpCount;
        Slot* slot = &slots[script.Byte() % slots.size()];
        switch (op)
        {
        case kQuery:
        {
            std::string name = script.Name();
            DWORD room = script.Byte();
            auto key = model.find(slot->path);
            const Stored* expected = nullptr;
            if (key != model.end())
            {
                auto value = key->second.find(Fold(name));
                if (value != key->second.end())
                    expected = &value->second;
            }
            CheckQuery(*slot, name, room, expected, damaged && IsFuzzedKey(slot->path));
            break;
        }
        case kSet:
        {
            std::string name = script.Name();
            DWORD type = script.Byte();
            std::string bytes;
            for (size_t n = script.Byte(); n > 0 && !script.Empty(); --n)
                bytes += static_cast<char>(script.Byte());
            status = RegSetValueExA(slot->key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                    static_cast<DWORD>(bytes.size()));
            if (!(slot->access & KEY_SET_VALUE))
            {
                if (status != ERROR_ACCESS_DENIED)
                    Fail("set without the right was not refused", status);
                break;
            }
            if (status == ERROR_SUCCESS)
            {
                model[slot->path][Fold(name)] = Stored{type, bytes};
                const Stored& stored = model[slot->path][Fold(name)];
                if (slot->access & KEY_QUERY_VALUE)
                    CheckQuery(*slot, name, DWORD(bytes.size()), &stored, false);
                else
                    CheckThroughNewHandle(slot->path, name, stored);
            }
            else if (!(status == ERROR_BADDB && damaged && IsFuzzedKey(slot->path)) && status != ERROR_FILENAME_EXCED_RANGE)
                Fail("set failed", status);
            break;
        }
        case kCreate:
        case kOpen:
        {
            std::string subKey = script.Name();
            REGSAM rights = kRights[script.Byte() % std::size(kRights)];
            if (slots.size() == kMaxSlots)
                break;
            std::string path = Canonical(slot->path, subKey);
            HKEY key = nullptr;
            DWORD disposition = 0;
            status = op == kCreate ? RegCreateKeyExA(slot->key, subKey.c_str(), 0, nullptr, 0, rights, nullptr, &key, &disposition)
                                   : RegOpenKeyExA(slot->key, subKey.c_str(), 0, rights, &key);
            if (status == ERROR_FILENAME_EXCED_RANGE)
                break;
            const bool existed = keys.count(path) != 0;
            if (op == kOpen && !existed)
            {
                if (status != ERROR_FILE_NOT_FOUND)
                    Fail("opened a key that was never created", status);
                break;
            }
            if (status != ERROR_SUCCESS)
                Fail(op == kCreate ? "create failed" : "open of an existing key failed", status);
            if (op == kCreate && disposition != static_cast<DWORD>(existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY))
                Fail("create reported the wrong disposition", static_cast<LSTATUS>(disposition));
            // Every key on the way exists now.
            for (size_t at = path.find('\\', 1); at != std::string::npos; at = path.find('\\', at + 1))
                keys.insert(path.substr(0, at));
            keys.insert(path);
            slots.push_back(Slot{key, path, rights});
            break;
        }
        case kPrefs:
        {
            const std::string key = script.Name();
            if (script.Byte() % 2 == 1)
            {
                std::string value;
                for (int i = 0; i < 4; ++i)
                    value += static_cast<char>(script.Byte());
                int32_t number = 0;
                memcpy(&number, value.data(), 4);
                const bool stored = PlayerPrefs::SetInt(key.c_str(), number);
                if (stored == damaged)
                    Fail(damaged ? "a preference was written over a damaged key" : "a preference write failed", 0);
                if (stored)
                    model[kPrefsPath][Fold(PlayerPrefs::HashedValueName(key.c_str()).c_str())] = Stored{REG_DWORD, value};
            }
            CheckPreference(key, model[kPrefsPath], damaged);
            break;
        }
        case kClose:
        {
            status = RegCloseKey(slot->key);
            if (status != ERROR_SUCCESS)
                Fail("close of an open key failed", status);
            if (slot->key != HKEY_CURRENT_USER)
                slots.erase(slots.begin() + (slot - slots.data()));
            if (slots.empty())
                slots.push_back(Slot{HKEY_CURRENT_USER, "", KEY_ALL_ACCESS});
            break;
        }
        }
    }
    for (const Slot& slot : slots)
        if (RegCloseKey(slot.key) != ERROR_SUCCESS)
            Fail("close at the end failed", 0);

    // Everything set is still there through fresh handles.
    for (const auto& [path, values] : model)
    {
        HKEY key = nullptr;
        status = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
        if (status != ERROR_SUCCESS)
            Fail("key with values cannot be opened", status);
        for (const auto& [name, stored] : values)
            CheckQuery(Slot{key, path, KEY_READ}, name, DWORD(stored.data.size()), &stored, false);
        if (RegCloseKey(key) != ERROR_SUCCESS)
            Fail("close of a read handle failed", 0);
    }
    for (const std::string& file : {setup.keyFile, setup.prefsFile})
    {
        if (kind == kRegularFile && damaged && ReadKeyFile(file) != content)
            Fail("a key file that does not parse was rewritten", 0);
        struct stat st;
        const mode_t keptType = lstat(file.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
        if ((kind == kPipe && keptType != S_IFIFO) || (kind == kDeviceLink && keptType != S_IFLNK) ||
            (kind == kFolder && keptType != S_IFDIR))
            Fail("the stand-in for the key file was replaced", 0);
    }
    return 0;
}
#endif
