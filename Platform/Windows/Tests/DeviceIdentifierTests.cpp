// The device identifier over fake sysfs/etc trees and a temporary registry:
// the material's order and sorting, padded serials, the machine id only with
// hardware serials, and the registry fallback, stored or per process.
#include "External/Win32/Registry.h"
#include "Platform/Windows/PlatformServices/CryptoDigest.h"
#include "Platform/Windows/PlatformServices/DeviceIdentifier.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace
{
// The registry these tests reach lies in the temporary home, in config/velka-registry below m_Dir,
// so a test begins with no Software\Velka key and can also block the registry by putting a file in
// its place.
class DeviceIdentifierTest : public TemporaryHomeTest
{
protected:
    DeviceIdentifierTest() : TemporaryHomeTest("velka-deviceid") {}

    // A fresh fake machine holding files (path below the root → content).
    std::string Machine(const std::map<std::string, std::string>& files)
    {
        // The counter gives each call its own folder (machine0, machine1), so a test can hold two
        // machines side by side without their files mixing.
        const fs::path root = m_Dir / ("machine" + std::to_string(m_Machines++));
        fs::create_directories(root);
        for (const auto& [path, content] : files)
        {
            fs::create_directories((root / path).parent_path());
            // EXPECT rather than ASSERT, because a fatal assertion returns void and this method
            // returns a string.
            EXPECT_TRUE(WriteWholeFile((root / path).string(), content)) << path;
        }
        return root.string();
    }

    // Failures come back as markers in angle brackets, which can't be confused with a GUID in
    // braces, so callers can compare the result directly.
    static std::string StoredDeviceId()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velka", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<no key>";
        char value[128] = {};
        // One byte is held back: with the buffer zeroed, the value ends in a zero even if the
        // stored data brings none.
        DWORD size = sizeof(value) - 1;
        DWORD type = 0;
        const LSTATUS status = RegQueryValueExA(key, "DeviceId", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        // Closed before the status is looked at, so that both returns below leave no key open.
        RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            return "<no value>";
        EXPECT_EQ(type, DWORD(REG_SZ));
        // Two braces, 32 hex digits and four hyphens make 38 characters, and the zero makes 39.
        EXPECT_EQ(size, 39u) << "the GUID is stored with its terminating zero";
        return value;
    }

    static bool IsRegistryGuid(const std::string& text)
    {
        // regex_match has to cover the whole text, so the markers of StoredDeviceId, lowercase
        // digits or trailing characters fail.
        return std::regex_match(text, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})"));
    }

    // Expected identifiers go through the same GenerateHash as the code under test, so comparisons
    // with it check which material was hashed, not the digest itself.
    static std::string Hash(const std::string& material)
    {
        const VelkaStr hash = GenerateHash(material.data(), material.size());
        return std::string(hash.c_str(), hash.size());
    }

    int m_Machines = 0;
};

// These paths have no leading slash: joining an absolute path with operator/ would discard the
// fake root and point at the real system.
const char* const kBoard = "sys/class/dmi/id/board_serial";
const char* const kProduct = "sys/class/dmi/id/product_serial";
const char* const kMachineId = "etc/machine-id";
} // namespace

// Disks are ordered by serial, not by device name: nvme0n1, sda and sdb hold WD, S3 and WD-2,
// which by name would join to WDS3WD-2 but must give S3WDWD-2.
TEST_F(DeviceIdentifierTest, MaterialTakesTheSourcesInOrderEachClassSorted)
{
    const struct
    {
        const char* what;
        std::map<std::string, std::string> files;
        const char* material;
    } cases[] = {
        {"board, product, disks, machine id",
         {{kBoard, "BOARD1\n"}, {kProduct, "PROD1\n"}, {"sys/block/sda/device/serial", "DISK-A\n"}, {kMachineId, "0123abcd\n"}},
         "BOARD1PROD1DISK-A0123abcd"},
        {"disks sorted bytewise, shorter first",
         {{"sys/block/sdb/device/serial", "WD-2\n"}, {"sys/block/nvme0n1/device/serial", "WD\n"}, {"sys/block/sda/device/serial", "S3\n"}},
         "S3WDWD-2"},
        {"padding of spaces and tabs is dropped",
         {{kBoard, "  \tBOARD1 \t\n"}, {"sys/block/sda/device/serial", "\t DISK-A  \n"}},
         "BOARD1DISK-A"},
        {"unreadable product serial and disks without serials",
         {{kBoard, "B\n"}, {"sys/block/loop0/size", "0\n"}, {"sys/block/sr0/device/model", "DVD\n"}},
         "B"},
        {"blank serials count as none", {{kBoard, "   \n"}, {kProduct, "\t\n"}, {kMachineId, "0123abcd\n"}}, ""},
        {"only the machine id: ignored", {{kMachineId, "0123abcd\n"}}, ""},
        {"machine id from the dbus copy", {{kBoard, "B\n"}, {"var/lib/dbus/machine-id", "feed\n"}}, "Bfeed"},
        {"nothing at all", {}, ""},
    };
    for (const auto& c : cases)
    {
        const std::string root = Machine(c.files);
        const VelkaStr material = systeminfo::GetDeviceIdentifierMaterial(root.c_str());
        EXPECT_EQ(std::string(material.c_str()), c.material) << c.what;
        // With no material the identifier comes from the registry and can't be predicted from this
        // table; a later test covers that path.
        if (*c.material != 0)
        {
            EXPECT_EQ(std::string(systeminfo::GetDeviceUniqueIdentifierAt(root.c_str()).c_str()), Hash(c.material)) << c.what;
        }
    }
}

TEST_F(DeviceIdentifierTest, SameDisksInEitherOrderAndPaddedSerialsGiveOneIdentifier)
{
    const std::string first = Machine({{"sys/block/sda/device/serial", "AAA\n"}, {"sys/block/sdb/device/serial", "BBB\n"}});
    const std::string second = Machine({{"sys/block/sda/device/serial", "BBB\n"}, {"sys/block/sdb/device/serial", " AAA\t\n"}});
    const VelkaStr id = systeminfo::GetDeviceUniqueIdentifierAt(first.c_str());
    EXPECT_EQ(id, systeminfo::GetDeviceUniqueIdentifierAt(second.c_str()));
    EXPECT_TRUE(std::regex_match(id.c_str(), std::regex("[0-9a-f]{40}"))) << id.c_str();
    // Checked after both identifiers were computed, since a registry lookup on the way could have
    // left the key behind.
    EXPECT_EQ(StoredDeviceId(), "<no key>") << "hardware serials never touch the registry";
}

TEST_F(DeviceIdentifierTest, WithoutHardwareSerialsTheStoredRegistryGuidIsTheMaterial)
{
    const std::string onlyMachineId = Machine({{kMachineId, "0123abcd\n"}});
    // This call has to come before the registry is read: it is what creates the stored value.
    const VelkaStr id = systeminfo::GetDeviceUniqueIdentifierAt(onlyMachineId.c_str());
    const std::string stored = StoredDeviceId();
    ASSERT_TRUE(IsRegistryGuid(stored)) << stored;
    EXPECT_EQ(std::string(id.c_str()), Hash(stored));
    EXPECT_EQ(systeminfo::GetDeviceUniqueIdentifierAt(onlyMachineId.c_str()), id) << "the value is kept";
    EXPECT_EQ(StoredDeviceId(), stored);

    // Another stored value (as after deleting it) gives another identifier.
    HKEY key = nullptr;
    // RegOpenKeyExA opens only an existing key, so this relies on the calls above having created
    // it.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velka", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    const char kOther[] = "{11111111-2222-3333-4444-555555555555}";
    // sizeof counts the terminating zero, so the value has the same 39-byte form as a generated
    // one.
    ASSERT_EQ(RegSetValueExA(key, "DeviceId", 0, REG_SZ, reinterpret_cast<const BYTE*>(kOther), sizeof(kOther)), ERROR_SUCCESS);
    RegCloseKey(key);
    // The new value shows up within the same process, so this function must read the registry
    // again on each call rather than keep its first result.
    EXPECT_EQ(std::string(systeminfo::GetDeviceUniqueIdentifierAt(onlyMachineId.c_str()).c_str()), Hash(kOther));
}

TEST_F(DeviceIdentifierTest, BrokenRegistryGivesAPerProcessGuidThatIsNeverStoredOrShared)
{
    // The registry's folder is taken by a file: every key fails.
    fs::create_directories(m_Dir / "config");
    ASSERT_TRUE(WriteWholeFile((m_Dir / "config" / "velka-registry").string(), "not a folder"));
    const std::string empty = Machine({});

    std::string ids[2];
    for (std::string& id : ids)
    {
        // The fallback GUID lasts as long as its process, so each round needs a child of its own;
        // two calls in one process would return the same GUID. The exit status tells which check
        // failed: 1 if the GUID changed between calls, 2 if the identifier isn't its hash. The
        // GUID itself comes back through the descriptor.
        const ChildProcessResult result = RunInChildProcess([&](int out) {
            const VelkaStr first = systeminfo::GetRegistryDeviceId();
            if (first != systeminfo::GetRegistryDeviceId())
                return 1;
            if (systeminfo::GetDeviceUniqueIdentifierAt(empty.c_str()) != GenerateHash(first.data(), first.size()))
                return 2;
            WriteToDescriptor(out, std::string(first.c_str()));
            return 0;
        });
        ASSERT_EQ(result.exitStatus, 0);
        id = result.output;
        EXPECT_TRUE(IsRegistryGuid(id)) << id;
        EXPECT_NE(id, "{00000000-0000-0000-0000-000000000000}");
    }
    EXPECT_NE(ids[0], ids[1]) << "two processes must not share the fallback";
    // The blocking file must survive both children unchanged, neither replaced by a folder nor
    // written to.
    EXPECT_EQ(ReadFileOrMissing((m_Dir / "config" / "velka-registry").string()), "not a folder");
}

TEST_F(DeviceIdentifierTest, TheMachineIdentifierIsCachedAndWellFormed)
{
    // This variant takes no root, so the test can't fix the expected value and checks only its
    // form and that a second call repeats it.
    const VelkaStr id = systeminfo::GetDeviceUniqueIdentifier();
    EXPECT_TRUE(std::regex_match(id.c_str(), std::regex("[0-9a-f]{40}"))) << id.c_str();
    EXPECT_EQ(systeminfo::GetDeviceUniqueIdentifier(), id);
}
