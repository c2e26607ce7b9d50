/*
 * Checks the standalone settings and the registry functions beneath them against a registry kept
 * as files under a temporary directory. Settings written by name land as strings under one key of
 * the current user, and flags are stored as "yes" or "no". Higher-level reads are tried on values
 * written through the same layer and on raw typed bytes planted by SetRaw, which can produce
 * shapes the string setters do not. Because the values live in files, one process can read what
 * another wrote.
 */
#include "External/Win32/Registry.h"
#include "Runtime/Core/Utilities/StandaloneSettings.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// Fixture for the tests below. The base class supplies m_Dir, under which the registry files are
// expected to appear.
class UtilitiesStandaloneSettings : public TemporaryHomeTest
{
protected:
    UtilitiesStandaloneSettings() : TemporaryHomeTest("velka-settings-test") {}
};

}

TEST_F(UtilitiesStandaloneSettings, StringsAndBoolsUnderThePlayersKey)
{
    EXPECT_EQ(GetStandaloneString("Missing"), "");
    // Asking with both defaults shows that a missing flag returns whatever the caller passed.
    EXPECT_TRUE(GetStandaloneBool("Missing", true));
    EXPECT_FALSE(GetStandaloneBool("Missing", false));

    ASSERT_TRUE(SetStandaloneString("Name", "some text"));
    EXPECT_EQ(GetStandaloneString("Name"), "some text");
    EXPECT_EQ(RegistryGetString("Software\\Velka\\VelkaStandalone", "Name", "x"), "some text");
    // Each part of the key path becomes a directory, and the values of a key sit together in one
    // file inside it.
    EXPECT_TRUE(std::filesystem::exists(m_Dir / "config" / "velka-registry" / "HKEY_CURRENT_USER" / "Software" / "Velka" /
                                        "VelkaStandalone" / ".values"));

    ASSERT_TRUE(SetStandaloneBool("StandaloneStatsDone", true));
    EXPECT_EQ(GetStandaloneString("StandaloneStatsDone"), "yes");
    // The default passed is the opposite of the stored flag, so the right answer can only come
    // from storage.
    EXPECT_TRUE(GetStandaloneBool("StandaloneStatsDone", false));
    ASSERT_TRUE(SetStandaloneBool("StandaloneStatsDone", false));
    EXPECT_EQ(GetStandaloneString("StandaloneStatsDone"), "no");
    EXPECT_FALSE(GetStandaloneBool("StandaloneStatsDone", true));

    // Only the exact texts count; anything else reads as the default.
    for (const char* stored : {"Yes", "YES", "No", "true", "1", ""})
    {
        ASSERT_TRUE(SetStandaloneString("Flag", stored));
        // A text that is not recognised gives true with a true default and false with a false one;
        // a text that was parsed would give the same answer twice.
        EXPECT_TRUE(GetStandaloneBool("Flag", true)) << stored;
        EXPECT_FALSE(GetStandaloneBool("Flag", false)) << stored;
    }
}

TEST_F(UtilitiesStandaloneSettings, RegistryStringsFallBackToTheDefault)
{
    EXPECT_EQ(RegistryGetString("Software\\Nobody", "v", "fallback"), "fallback");
    ASSERT_TRUE(RegistrySetString("Software\\Somebody", "v", "stored"));
    EXPECT_EQ(RegistryGetString("Software\\Somebody", "v", "fallback"), "stored");
    EXPECT_EQ(RegistryGetString("Software\\Somebody", "other", "fallback"), "fallback");
    // A stored empty string counts as present and hides the fallback. A REG_SZ value of zero bytes
    // is different: reading it fails, as the "empty" row of the type test shows.
    ASSERT_TRUE(RegistrySetString("Software\\Somebody", "empty", ""));
    EXPECT_EQ(RegistryGetString("Software\\Somebody", "empty", "fallback"), "");
}

TEST_F(UtilitiesStandaloneSettings, AFlagWrittenByOneProcessIsSeenByTheNext)
{
    // The write happens in the child, so the parent can see the flag only through the stored
    // files. The later steps cover a child reading the parent's value and a child seeing a change
    // from true to false.
    ASSERT_TRUE(RunInChildProcess([] { return SetStandaloneBool("StandaloneStatsDone", true); }).Succeeded());
    EXPECT_TRUE(GetStandaloneBool("StandaloneStatsDone", false));
    ASSERT_TRUE(RunInChildProcess([] { return GetStandaloneBool("StandaloneStatsDone", false); }).Succeeded());
    ASSERT_TRUE(SetStandaloneBool("StandaloneStatsDone", false));
    ASSERT_TRUE(RunInChildProcess([] { return !GetStandaloneBool("StandaloneStatsDone", true); }).Succeeded());
}

namespace
{
// Stores the bytes exactly as given under any value type, adding no terminator, so callers spell
// out the trailing zero when they want one. It returns void because the gtest ASSERT macros need
// that; a failed ASSERT leaves only this helper, not the calling test.
void SetRaw(HKEY root, const char* subKey, const char* name, DWORD type, const std::string& bytes)
{
    // Writes to the machine root are normally refused, so the switch is opened for planting the
    // value and closed again before the code under test runs.
    Win32TestSetReadOnlyRootsWritable(true);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size())), ERROR_SUCCESS);
    RegCloseKey(key);
    Win32TestSetReadOnlyRootsWritable(false);
}
}

TEST_F(UtilitiesStandaloneSettings, StringReadsKeepTheTextAndFollowTheTypeRules)
{
    // The "expand" row needs this variable set, while the "expand unset" row relies on its own
    // variable being absent and keeps the percent text as it is.
    setenv("VELKA_REGISTRY_TEST_DIR", "/opt/game", 1);
    // One byte over what can be read: the "fits" row has 4095 characters and a zero, 4096 bytes in
    // all, and succeeds.
    const std::string big(4097, 'x');
    const struct
    {
        const char* name;
        DWORD type;
        std::string bytes;
        const char* expected; // null: the read fails
    } cases[] = {
        {"terminated", REG_SZ, std::string("text\0", 5), "text"},
        {"unterminated", REG_SZ, "text", "text"}, // the last character stays
        {"one zero", REG_SZ, std::string(1, '\0'), ""},
        {"empty", REG_SZ, "", nullptr},
        {"multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5), nullptr},
        {"expand", REG_EXPAND_SZ, std::string("%VELKA_REGISTRY_TEST_DIR%/bin\0", 31), "/opt/game/bin"},
        {"expand unset", REG_EXPAND_SZ, std::string("%VELKA_REGISTRY_UNSET%\0", 23), "%VELKA_REGISTRY_UNSET%"},
        {"fits", REG_SZ, std::string(4095, 'y') + std::string(1, '\0'), nullptr},
        {"too big", REG_SZ, big, nullptr},
        {"dword", REG_DWORD, std::string("\1\0\0\0", 4), nullptr},
        {"binary", REG_BINARY, "text", nullptr},
    };
    for (const auto& c : cases)
        SetRaw(HKEY_CURRENT_USER, "Software\\Reads", c.name, c.type, c.bytes);
    for (const auto& c : cases)
    {
        // The starting text shows that a failed read leaves the output alone.
        VelkaStr text("untouched");
        const bool read = RegistryReadString(HKEY_CURRENT_USER, "Software\\Reads", c.name, text, false);
        // "multi" and "fits" have a null expected text although their reads succeed, so they must
        // be picked out by name before the null check.
        if (std::string(c.name) == "multi")
        {
            ASSERT_TRUE(read);
            // Only one trailing zero is dropped: the five bytes a, 0, b, 0, 0 come back as four
            // characters.
            EXPECT_EQ(std::string(text.c_str(), text.size()), std::string("a\0b\0", 4)) << "inner zeros stay";
        }
        else if (std::string(c.name) == "fits")
        {
            ASSERT_TRUE(read);
            EXPECT_EQ(text.size(), 4095u);
        }
        else if (c.expected == nullptr)
        {
            EXPECT_FALSE(read) << c.name;
            EXPECT_EQ(text, "untouched") << c.name;
        }
        else
        {
            EXPECT_TRUE(read) << c.name;
            EXPECT_EQ(text, c.expected) << c.name;
        }
    }
    EXPECT_EQ(RegistryGetString("Software\\Reads", "too big", "default"), "default");
    unsetenv("VELKA_REGISTRY_TEST_DIR");
}

TEST_F(UtilitiesStandaloneSettings, DwordReadsAndRootOrders)
{
    // The same name in two roots with different texts shows which root is asked first: the current
    // user wins over the machine.
    SetRaw(HKEY_CURRENT_USER, "Software\\Order", "both", REG_SZ, std::string("user\0", 5));
    SetRaw(HKEY_LOCAL_MACHINE, "Software\\Order", "both", REG_SZ, std::string("machine\0", 8));
    SetRaw(HKEY_LOCAL_MACHINE, "Software\\Order", "machine only", REG_SZ, std::string("machine\0", 8));
    SetRaw(HKEY_CLASSES_ROOT, "Software\\Order", "classes only", REG_SZ, std::string("classes\0", 8));
    EXPECT_EQ(RegistryGetString("Software\\Order", "both", "-"), "user");
    EXPECT_EQ(RegistryGetString("Software\\Order", "machine only", "-"), "machine");
    EXPECT_EQ(RegistryGetString("Software\\Order", "classes only", "-", true), "classes");
    EXPECT_EQ(RegistryReadStringAnyRoot("Software\\Order", "nowhere", nullptr, false), "");

    // Numbers are stored low byte first: 2A 00 00 00 reads as 42, and 07 01 00 00 as 0x107.
    SetRaw(HKEY_CURRENT_USER, "Software\\Order", "dword", REG_DWORD, std::string("\x2A\0\0\0", 4));
    SetRaw(HKEY_CURRENT_USER, "Software\\Order", "binary4", REG_BINARY, std::string("\x07\x01\0\0", 4));
    SetRaw(HKEY_CURRENT_USER, "Software\\Order", "binary3", REG_BINARY, std::string("\x07\x01\0", 3));
    SetRaw(HKEY_CURRENT_USER, "Software\\Order", "qword", REG_DWORD, std::string(8, '\1'));
    SetRaw(HKEY_LOCAL_MACHINE, "Software\\Order", "dword", REG_DWORD, std::string("\x01\0\0\0", 4));
    SetRaw(HKEY_LOCAL_MACHINE, "Software\\Order", "machine dword", REG_DWORD, std::string("\x05\0\0\0", 4));
    SetRaw(HKEY_CLASSES_ROOT, "Software\\Order", "classes dword", REG_DWORD, std::string("\x05\0\0\0", 4));
    EXPECT_EQ(RegistryGetDword("Software\\Order", "dword", 99), 42u);
    EXPECT_EQ(RegistryGetDword("Software\\Order", "binary4", 99), 0x107u);
    // The size must be exactly four bytes. Three bytes of binary and eight bytes marked REG_DWORD
    // both give the default, while four bytes of binary are accepted.
    EXPECT_EQ(RegistryGetDword("Software\\Order", "binary3", 99), 99u);
    EXPECT_EQ(RegistryGetDword("Software\\Order", "qword", 99), 99u);
    EXPECT_EQ(RegistryGetDword("Software\\Order", "machine dword", 99, true), 5u);
    EXPECT_EQ(RegistryGetDword("Software\\Order", "classes dword", 99), 99u); // not searched for numbers
    // Both roots hold "both" as a string, and a string is not converted to a number.
    EXPECT_EQ(RegistryGetDword("Software\\Order", "both", 99), 99u);
    uint32_t value = 0;
    EXPECT_FALSE(RegistryReadDword(HKEY_CURRENT_USER, "Software\\Nowhere", "dword", &value, false));

    // Written strings read back with their last character, in either view.
    ASSERT_TRUE(RegistrySetString("Software\\Order", "written", "abc", true));
    EXPECT_EQ(RegistryGetString("Software\\Order", "written", "-"), "abc");
    // SetRaw has closed the switch again, so a write to the machine root reports failure.
    EXPECT_FALSE(RegistryWriteString(HKEY_LOCAL_MACHINE, "Software\\Order", "written", "x", false));
}
