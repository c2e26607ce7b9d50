// Tests of the registry layer against a temporary home: names, types and
// bytes, handles and rights, the on-disk layout, atomic rewrites, damaged
// files and writers in several processes.
#include "External/Win32/Registry.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class Win32Registry : public TemporaryHomeTest
{
protected:
    Win32Registry() : TemporaryHomeTest("velka-registry-test") {}
    void SetUp() override
    {
        TemporaryHomeTest::SetUp();
        Win32TestFailNthRegistryWrite(0);
    }
    void TearDown() override
    {
        Win32TestFailNthRegistryWrite(0);
        TemporaryHomeTest::TearDown();
    }

    fs::path Root() const { return m_Dir / "config" / "velka-registry" / "HKEY_CURRENT_USER"; }
};

HKEY CreateKey(const char* subKey, DWORD* disposition = nullptr)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, disposition),
              ERROR_SUCCESS);
    return key;
}

LSTATUS SetString(HKEY key, const char* name, const char* value)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                          static_cast<DWORD>(strlen(value) + 1));
}

// The stored string, or "<missing>" / "<error N>".
std::string GetString(const char* subKey, const char* name)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return status == ERROR_FILE_NOT_FOUND ? "<missing>" : "<error " + std::to_string(status) + ">";
    char buffer[256];
    DWORD size = sizeof(buffer);
    DWORD type = REG_NONE;
    status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND)
        return "<missing>";
    if (status != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return "<error " + std::to_string(status) + ">";
    return std::string(buffer, size - 1);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}

TEST_F(Win32Registry, ValuesKeepTheirNamesTypesAndBytes)
{
    DWORD disposition = 0;
    HKEY key = CreateKey("Software\\Velka\\Test", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));

    const uint32_t dword = 0xDEADBEEFu;
    const uint64_t qword = 0x0123456789ABCDEFull;
    const BYTE binary[] = { 0, 1, 0, 255, 0 };
    ASSERT_EQ(SetString(key, "Name_h123456", "value one"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Big", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&qword), 8), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, binary, sizeof(binary)), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, nullptr, "default"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // A fresh handle reads everything back from the key file.
    key = CreateKey("Software\\Velka\\Test", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    struct Expected { const char* name; DWORD type; std::string bytes; };
    const Expected expected[] = {
        { "Name_h123456", REG_SZ, std::string("value one", 10) },
        { "name_H123456", REG_SZ, std::string("value one", 10) }, // names compare without case
        { "Count", REG_DWORD, std::string(reinterpret_cast<const char*>(&dword), 4) },
        { "Big", REG_QWORD, std::string(reinterpret_cast<const char*>(&qword), 8) },
        { "Blob", REG_BINARY, std::string(reinterpret_cast<const char*>(binary), sizeof(binary)) },
        { "", REG_SZ, std::string("default", 8) },
        { "Empty", REG_BINARY, std::string() },
    };
    for (const Expected& e : expected)
    {
        DWORD type = REG_NONE, size = 0;
        ASSERT_EQ(RegQueryValueExA(key, e.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << e.name;
        EXPECT_EQ(type, e.type) << e.name;
        ASSERT_EQ(size, e.bytes.size()) << e.name;
        std::string data(size, '\0');
        ASSERT_EQ(RegQueryValueExA(key, e.name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(data, e.bytes) << e.name;
    }

    // Overwriting keeps the first spelling of the name and takes the new type.
    ASSERT_EQ(RegSetValueExA(key, "COUNT", 0, REG_BINARY, binary, 2), ERROR_SUCCESS);
    DWORD type = REG_NONE, size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "Count", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 2u);
    EXPECT_NE(ReadFile(Root() / "Software" / "Velka" / "Test" / ".values").find("Count"), std::string::npos);
    EXPECT_EQ(ReadFile(Root() / "Software" / "Velka" / "Test" / ".values").find("COUNT"), std::string::npos);

    // A short buffer reports the size it needs.
    char small[4];
    size = sizeof(small);
    EXPECT_EQ(RegQueryValueExA(key, "Name_h123456", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Win32Registry, KeyLookupHandlesAndAccessRights)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    HKEY parent = CreateKey("Software\\Velka");
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExA(parent, "Sub\\Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(child, "v", "x"), ERROR_SUCCESS);
    // Key names match without ASCII case; separators may repeat or trail.
    EXPECT_EQ(GetString("SOFTWARE\\velka\\\\sub\\DEEPER\\", "v"), "x");
    EXPECT_TRUE(fs::is_directory(Root() / "Software" / "Velka" / "Sub" / "Deeper"));

    // A read-only handle cannot write; a write-only one cannot read.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velka\\Sub\\Deeper", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(SetString(key, "v", "y"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velka\\Sub\\Deeper", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    EXPECT_EQ(GetString("Software\\Velka\\Sub\\Deeper", "v"), "x");

    // Closed and made-up handles are refused, not followed.
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetString(child, "v", "z"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(child, "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    RegCloseKey(parent);
}

TEST_F(Win32Registry, KeyNamesNeverEscapeTheirFolderOrMeetTheValueFiles)
{
    // "/" inside a name, "..", a leading "." and "%" stay one key each.
    const char* names[] = { "a/b", "..", ".values", "%2F", "a" };
    for (const char* name : names)
    {
        HKEY key = CreateKey((std::string("Software\\") + name).c_str());
        ASSERT_EQ(SetString(key, "name", name), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    for (const char* name : names)
        EXPECT_EQ(GetString((std::string("Software\\") + name).c_str(), "name"), name);
    EXPECT_EQ(GetString("Software\\a\\b", "name"), "<missing>");
    // Nothing was written outside the store.
    const std::string store = (m_Dir / "config" / "velka-registry").string();
    for (const auto& entry : fs::recursive_directory_iterator(m_Dir))
    {
        if (entry.path() != m_Dir / "config")
        {
            EXPECT_EQ(entry.path().string().rfind(store, 0), 0u) << entry.path();
        }
    }
    int keysUnderSoftware = 0;
    for (const auto& entry : fs::directory_iterator(Root() / "Software"))
        keysUnderSoftware += entry.is_directory();
    EXPECT_EQ(keysUnderSoftware, 5);
}

TEST_F(Win32Registry, StoreFolderFollowsXdgConfigHomeThenHome)
{
    HKEY key = CreateKey("Software\\Where");
    ASSERT_EQ(SetString(key, "v", "1"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(fs::exists(Root() / "Software" / "Where" / ".values"));

    // A relative XDG_CONFIG_HOME is ignored, as is an unset one.
    for (bool relative : { true, false })
    {
        if (relative)
            setenv("XDG_CONFIG_HOME", "relative/config", 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(GetString("Software\\Where", "v"), "<missing>");
        key = CreateKey("Software\\Where");
        ASSERT_EQ(SetString(key, "v", relative ? "2" : "3"), ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(GetString("Software\\Where", "v"), relative ? "2" : "3");
        EXPECT_TRUE(fs::exists(m_Dir / "home" / ".config" / "velka-registry" / "HKEY_CURRENT_USER" / "Software" /
                               "Where" / ".values"));
        fs::remove_all(m_Dir / "home");
    }
}

TEST_F(Win32Registry, FailedRewriteKeepsThePreviousValuesAndLeavesNoTemporaryFile)
{
    HKEY key = CreateKey("Software\\Atomic");
    ASSERT_EQ(SetString(key, "kept", "old"), ERROR_SUCCESS);
    const fs::path values = Root() / "Software" / "Atomic" / ".values";
    const std::string before = ReadFile(values);

    Win32TestFailNthRegistryWrite(2);
    EXPECT_EQ(SetString(key, "first", "written"), ERROR_SUCCESS);
    EXPECT_EQ(SetString(key, "kept", "new"), ERROR_DISK_FULL);
    EXPECT_EQ(GetString("Software\\Atomic", "kept"), "old");
    EXPECT_EQ(GetString("Software\\Atomic", "first"), "written");
    for (const auto& entry : fs::directory_iterator(values.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    EXPECT_NE(ReadFile(values), before);

    // The failure was one-off.
    EXPECT_EQ(SetString(key, "kept", "new"), ERROR_SUCCESS);
    EXPECT_EQ(GetString("Software\\Atomic", "kept"), "new");
    RegCloseKey(key);
}

TEST_F(Win32Registry, DamagedKeyFileIsReportedAndNeverOverwritten)
{
    HKEY key = CreateKey("Software\\Damaged");
    ASSERT_EQ(SetString(key, "a", "1"), ERROR_SUCCESS);
    const fs::path values = Root() / "Software" / "Damaged" / ".values";
    std::string good = ReadFile(values);

    // A cut file, a wrong magic and a length running past the end.
    std::string bad[] = { good.substr(0, good.size() - 1), "XXXX" + good.substr(4), good };
    bad[2][12 + 4] = static_cast<char>(0x7F);
    for (const std::string& bytes : bad)
    {
        std::ofstream(values, std::ios::binary | std::ios::trunc) << bytes;
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExA(key, "a", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
        EXPECT_EQ(SetString(key, "b", "2"), ERROR_BADDB);
        EXPECT_EQ(ReadFile(values), bytes);
    }
    RegCloseKey(key);
}

TEST_F(Win32Registry, ProcessesSeeEachOthersWritesAndLoseNone)
{
    ChildProcess writer([] {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return false;
        return SetString(key, "from child", "hello") == ERROR_SUCCESS;
    });
    ASSERT_TRUE(writer.Wait().Succeeded());
    EXPECT_EQ(GetString("Software\\Shared", "from child"), "hello");

    // Two processes rewriting the same key at once keep every value.
    constexpr int kPerWriter = 40;
    std::optional<ChildProcess> writers[2];
    for (int w = 0; w < 2; ++w)
        writers[w].emplace([w] {
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr) != ERROR_SUCCESS)
                return false;
            for (int i = 0; i < kPerWriter; ++i)
            {
                std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                if (SetString(key, name.c_str(), name.c_str()) != ERROR_SUCCESS)
                    return false;
            }
            return true;
        });
    for (std::optional<ChildProcess>& writer : writers)
        EXPECT_TRUE(writer->Wait().Succeeded());
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kPerWriter; ++i)
        {
            std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
            EXPECT_EQ(GetString("Software\\Shared", name.c_str()), name);
        }
}
