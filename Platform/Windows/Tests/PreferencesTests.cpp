// Player preferences against a temporary config folder: value names and
// formats, the plain-name fallback, the getters' type and size rules,
// deletion, and the names that must stay one key below "Software".
#include "External/Win32/Registry.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The identity that TestIdentity hands out, kept at file level because a plain function has
// nowhere else to read it from. Tests assign these mid-run to point PlayerPrefs at another
// registry key without touching the hooks.
VelkaStr s_Company = "Acme";
VelkaStr s_Product = "Rocket";

// Installed as the playerIdentity hook. It returns true even when a name is empty, so the
// empty-name cases below exercise PlayerPrefs' own refusal and not a hook that reported failure.
bool TestIdentity(VelkaStr& company, VelkaStr& product)
{
    company = s_Company;
    product = s_Product;
    return true;
}

class PlatformPlayerPrefs : public TemporaryHomeTest
{
protected:
    PlatformPlayerPrefs() : TemporaryHomeTest("velka-prefs-test") {}
    void SetUp() override
    {
        // The temporary home comes first, before a test can touch the registry. The names are
        // reset for each test because they are globals that outlive the fixture, and several tests
        // leave them changed.
        TemporaryHomeTest::SetUp();
        s_Company = "Acme";
        s_Product = "Rocket";
        m_Hooks.Edit([](PlatformHooks& hooks) { hooks.playerIdentity = &TestIdentity; });
    }
    void TearDown() override
    {
        // Clears the failure countdown, which is global too, so that it cannot carry over into a
        // later test's writes. The rest undoes SetUp in reverse, with the home going last.
        Win32TestFailNthRegistryWrite(0);
        m_Hooks.Restore();
        TemporaryHomeTest::TearDown();
    }
    HookOverride<&GetPlatformHooks, &SetPlatformHooks> m_Hooks;
};

struct RawValue
{
    LSTATUS status = ERROR_FILE_NOT_FOUND;
    DWORD type = REG_NONE;
    std::string bytes;
};

// Reads a value through the registry API alone, so a test sees the stored type and bytes without
// PlayerPrefs' name fallback or type rules. When the key or value can't be read, status holds the
// error and bytes stays empty. Values over 256 bytes count as such a failure.
RawValue ReadRaw(const char* subKey, const std::string& name)
{
    RawValue raw;
    HKEY key = nullptr;
    raw.status = RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key);
    if (raw.status != ERROR_SUCCESS)
        return raw;
    char buffer[256];
    DWORD size = sizeof(buffer);
    raw.status = RegQueryValueExA(key, name.c_str(), nullptr, &raw.type, reinterpret_cast<BYTE*>(buffer), &size);
    // The query has set size to the number of bytes stored, so zeros inside the value and at its
    // end are kept.
    if (raw.status == ERROR_SUCCESS)
        raw.bytes.assign(buffer, size);
    RegCloseKey(key);
    return raw;
}

// Stores a value under exactly the given name, with no hash added, and creates the key if needed.
// A failed ASSERT here leaves only this helper; the calling test carries on.
void WriteRaw(const char* subKey, const char* name, DWORD type, const std::string& bytes)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

bool KeyExists(const char* subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}
} // namespace

TEST_F(PlatformPlayerPrefs, ValueNamesCarryTheKeysHash)
{
    // The hash starts at 5381 and, for each byte, multiplies by 33 and XORs the byte in, modulo
    // 2^32. For "abc": 5381 * 33 = 177573, ^ 97 = 177604; * 33 ^ 98 = 5860902; * 33 ^ 99 =
    // 193409669. An empty key therefore keeps the bare 5381.
    const struct
    {
        const char* key;
        const char* valueName;
    } cases[] = {
        {"abc", "abc_h193409669"},
        {"Screenmanager Resolution Width", "Screenmanager Resolution Width_h182942802"},
        {"", "_h5381"},
        // 0xE9 enters as -23: every upper bit set.
        {"\xE9", "\xE9_h4294789708"},
        {"caf\xC3\xA9", "caf\xC3\xA9_h176734187"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayerPrefs::HashedValueName(c.key), c.valueName) << c.key;
}

TEST_F(PlatformPlayerPrefs, EachTypeIsStoredInItsFormatAtOnce)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("abc", -2));
    ASSERT_TRUE(PlayerPrefs::SetFloat("volume", 0.75f));
    ASSERT_TRUE(PlayerPrefs::SetString("name", "Ada"));

    // The raw reads come before Save is called, which shows that each setter has already written
    // its value. -2 is expected as the little-endian bytes FE FF FF FF.
    const RawValue integer = ReadRaw("Software\\Acme\\Rocket", "abc_h193409669");
    EXPECT_EQ(integer.status, ERROR_SUCCESS);
    EXPECT_EQ(integer.type, DWORD(REG_DWORD));
    EXPECT_EQ(integer.bytes, std::string("\xFE\xFF\xFF\xFF", 4));

    // A float is widened to an 8-byte double yet labelled REG_DWORD, so only the size tells it
    // from an int. 0.75 is exact in both widths, which allows the plain equality below.
    const RawValue real = ReadRaw("Software\\Acme\\Rocket", PlayerPrefs::HashedValueName("volume").c_str());
    EXPECT_EQ(real.type, DWORD(REG_DWORD));
    // Must stop the test on a wrong size, since the memcpy below reads 8 bytes whatever the string
    // holds.
    ASSERT_EQ(real.bytes.size(), 8u);
    double stored = 0;
    memcpy(&stored, real.bytes.data(), 8);
    EXPECT_EQ(stored, 0.75);

    const RawValue text = ReadRaw("Software\\Acme\\Rocket", PlayerPrefs::HashedValueName("name").c_str());
    EXPECT_EQ(text.type, DWORD(REG_BINARY));
    // The explicit length 4 keeps the terminating zero, which is stored with the text.
    EXPECT_EQ(text.bytes, std::string("Ada\0", 4));

    EXPECT_EQ(PlayerPrefs::GetInt("abc", 0), -2);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 0), 0.75f);
    EXPECT_EQ(PlayerPrefs::GetString("name", "none"), "Ada");
    PlayerPrefs::Save();
    EXPECT_EQ(PlayerPrefs::GetInt("abc", 0), -2);
}

TEST_F(PlatformPlayerPrefs, GettersTakeOnlyTheirOwnTypeAndSize)
{
    ASSERT_TRUE(PlayerPrefs::SetFloat("f", 2.5f));
    ASSERT_TRUE(PlayerPrefs::SetInt("i", 7));
    ASSERT_TRUE(PlayerPrefs::SetString("s", "text"));
    const char* key = "Software\\Acme\\Rocket";
    // Values of other writers under the plain name.
    WriteRaw(key, "plain int", REG_DWORD, std::string("\x09\0\0\0", 4));
    WriteRaw(key, "plain binary int", REG_BINARY, std::string("\x0A\0\0\0", 4));
    WriteRaw(key, "plain ascii", REG_SZ, std::string("hello\0", 6));
    WriteRaw(key, "plain latin", REG_SZ, std::string("caf\xE9\0", 5));
    WriteRaw(key, "plain qword", REG_QWORD, std::string(8, '\0'));
    WriteRaw(key, "inner zero", REG_BINARY, std::string("ab\0cd\0", 6));
    WriteRaw(key, "empty", REG_BINARY, std::string());
    // A hashed value too large for the read falls back to the plain name;
    // a short one is found and refused.
    WriteRaw(key, PlayerPrefs::HashedValueName("both").c_str(), REG_DWORD, std::string("\0\0\0\0\0\0\0\x40", 8));
    WriteRaw(key, PlayerPrefs::HashedValueName("short").c_str(), REG_DWORD, std::string("\1\0", 2));
    WriteRaw(key, "short", REG_DWORD, std::string("\x06\0\0\0", 4));
    WriteRaw(key, "both", REG_DWORD, std::string("\x05\0\0\0", 4));

    // In "both", the hashed bytes are the double 2.0. GetFloat takes them, while GetInt has room
    // for 4 bytes only and goes on to the plain value 5. In "short", the 2 hashed bytes fit but
    // are too few, so the lookup ends there and the plain 6 is never returned. "plain qword" has a
    // double's size but the wrong type, so GetFloat refuses it.
    const struct
    {
        const char* key;
        int asInt;
        float asFloat;
        const char* asString;
    } cases[] = {
        {"f", -1, 2.5f, "-"}, // a float read as int: 8 bytes, not 4
        {"i", 7, -1.0f, "-"}, // an int read as float
        {"s", -1, -1.0f, "text"},
        {"plain int", 9, -1.0f, "-"},
        {"plain binary int", 10, -1.0f, "\n"},
        {"plain ascii", -1, -1.0f, "hello"},
        {"plain latin", -1, -1.0f, "-"}, // REG_SZ with a byte of 0x80 or above
        {"plain qword", -1, -1.0f, "-"},
        {"inner zero", -1, -1.0f, "ab"},
        {"empty", -1, -1.0f, "-"},
        {"both", 5, 2.0f, "-"},
        {"short", -1, -1.0f, "-"},
        {"missing", -1, -1.0f, "-"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), c.asInt) << c.key;
        EXPECT_EQ(PlayerPrefs::GetFloat(c.key, -1.0f), c.asFloat) << c.key;
        EXPECT_EQ(PlayerPrefs::GetString(c.key, "-"), c.asString) << c.key;
        // HasKey asks only whether a value exists: "empty" and "plain qword" count as present
        // although every getter returns its default for them.
        EXPECT_EQ(PlayerPrefs::HasKey(c.key), std::string(c.key) != "missing") << c.key;
    }
}

TEST_F(PlatformPlayerPrefs, DeletingKeysAndEverything)
{
    const char* key = "Software\\Acme\\Rocket";
    ASSERT_TRUE(PlayerPrefs::SetInt("score", 1));
    WriteRaw(key, "score", REG_DWORD, std::string("\x02\0\0\0", 4));
    ASSERT_TRUE(PlayerPrefs::SetInt("other", 3));
    PlayerPrefs::DeleteKey("score"); // the hashed and the plain value
    EXPECT_FALSE(PlayerPrefs::HasKey("score"));
    EXPECT_EQ(PlayerPrefs::GetInt("other", 0), 3);

    // A second product under the same company shows how far DeleteAll reaches: it removes Rocket's
    // key but must leave the company key and the sibling's values.
    s_Product = "Sibling";
    ASSERT_TRUE(PlayerPrefs::SetInt("kept", 4));
    s_Product = "Rocket";
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("other"));
    EXPECT_FALSE(KeyExists(key));
    EXPECT_TRUE(KeyExists("Software\\Acme"));
    s_Product = "Sibling";
    EXPECT_EQ(PlayerPrefs::GetInt("kept", 0), 4);

    // Another company or product starts empty.
    s_Company = "Other";
    EXPECT_FALSE(PlayerPrefs::HasKey("kept"));
    EXPECT_EQ(PlayerPrefs::GetInt("kept", -5), -5);
}

TEST_F(PlatformPlayerPrefs, SettersReportAFailedWrite)
{
    Win32TestFailNthRegistryWrite(1);
    EXPECT_FALSE(PlayerPrefs::SetInt("a", 1));
    // Armed again before each setter because one arming fails a single write. The last SetInt,
    // with nothing armed, has to succeed.
    Win32TestFailNthRegistryWrite(1);
    EXPECT_FALSE(PlayerPrefs::SetFloat("a", 1.0f));
    Win32TestFailNthRegistryWrite(1);
    EXPECT_FALSE(PlayerPrefs::SetString("a", "x"));
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_TRUE(PlayerPrefs::SetInt("a", 1));
}

TEST_F(PlatformPlayerPrefs, EmptyOrPathLikeNamesNeverReachOtherKeys)
{
    s_Product = "Rocket";
    ASSERT_TRUE(PlayerPrefs::SetInt("v", 1));
    s_Product = "Lander";
    ASSERT_TRUE(PlayerPrefs::SetInt("v", 2));

    // Without a product (or company) nothing is read, written or deleted.
    for (const auto& [company, product] : {std::pair<const char*, const char*>{"Acme", ""}, {"", "Rocket"}})
    {
        // With an empty name the path would shorten to the company key or to a key directly below
        // "Software", and DeleteAll there could take other products with it. Both products' keys
        // are checked after the loop.
        s_Company = company;
        s_Product = product;
        EXPECT_FALSE(PlayerPrefs::SetInt("v", 3));
        EXPECT_EQ(PlayerPrefs::GetInt("v", -1), -1);
        EXPECT_FALSE(PlayerPrefs::HasKey("v"));
        PlayerPrefs::DeleteKey("v");
        PlayerPrefs::DeleteAll();
    }
    EXPECT_TRUE(KeyExists("Software\\Acme\\Rocket"));
    EXPECT_TRUE(KeyExists("Software\\Acme\\Lander"));

    // Each slash or backslash becomes an underscore, and a name that is just "." or ".." has its
    // dots replaced, while dots inside a longer name stay. "Rocket\..\Lander" thus becomes the
    // single key "Rocket_.._Lander" and doesn't lead to Lander.
    const struct
    {
        const char* company;
        const char* product;
        const char* path;
    } cases[] = {
        {"Acme", "Rocket\\..\\Lander", "Software\\Acme\\Rocket_.._Lander"},
        {"Acme\\Rocket", "x", "Software\\Acme_Rocket\\x"},
        {"..", "..", "Software\\__\\__"},
        {"Acme", "a/b", "Software\\Acme\\a_b"},
        {"Acme", ".", "Software\\Acme\\_"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(PlayerPrefs::PreferencesKeyPath(c.company, c.product), c.path);
        s_Company = c.company;
        s_Product = c.product;
        ASSERT_TRUE(PlayerPrefs::SetInt("w", 9)) << c.path;
        EXPECT_TRUE(KeyExists(c.path));
        PlayerPrefs::DeleteAll();
        EXPECT_FALSE(KeyExists(c.path));
    }
    // The values stored at the start are still 2 and 1, so none of the writes and DeleteAll calls
    // under the odd names reached these two keys.
    s_Company = "Acme";
    s_Product = "Lander";
    EXPECT_EQ(PlayerPrefs::GetInt("v", -1), 2);
    s_Product = "Rocket";
    EXPECT_EQ(PlayerPrefs::GetInt("v", -1), 1);
    // Without the player settings at all: defaults.
    m_Hooks.Edit([](PlatformHooks& hooks) { hooks.playerIdentity = nullptr; });
    EXPECT_EQ(PlayerPrefs::GetString("v", "none"), "none");
}

TEST_F(PlatformPlayerPrefs, ValuesSurviveIntoAnotherProcess)
{
    ASSERT_TRUE(RunInChildProcess([] {
                    return PlayerPrefs::SetInt("level", 12) && PlayerPrefs::SetString("hero", "Ada") &&
                           PlayerPrefs::SetFloat("speed", 1.5f);
                }).Succeeded());
    EXPECT_EQ(PlayerPrefs::GetInt("level", 0), 12);
    EXPECT_EQ(PlayerPrefs::GetString("hero", ""), "Ada");
    EXPECT_EQ(PlayerPrefs::GetFloat("speed", 0), 1.5f);
    // Now the other direction: the parent overwrites the child's 12, so a new process can read 13
    // only if this write reached the shared store.
    ASSERT_TRUE(PlayerPrefs::SetInt("level", 13));
    EXPECT_TRUE(RunInChildProcess([] { return PlayerPrefs::GetInt("level", 0) == 13; }).Succeeded());
}
