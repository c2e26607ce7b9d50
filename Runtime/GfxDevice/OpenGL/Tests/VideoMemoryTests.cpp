// Tests of the video-memory sources and their order, the adapter rule in
// 64 bits, the registry adapter entries and the driver version words.
#include "Runtime/GfxDevice/OpenGL/VideoMemory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "External/Win32/Registry.h"
#include "TestSupport/TemporaryHome.h"

namespace
{
class VideoMemoryTest : public TemporaryHomeTest
{
protected:
    VideoMemoryTest() : TemporaryHomeTest("velka-video-memory-test") {}
    void TearDown() override
    {
        // Without this, a source installed by one test would still answer in the next.
        SetEGLAdapterMemorySourceForTests(nullptr);
        TemporaryHomeTest::TearDown();
    }

    // Returns void because the fatal ASSERT macros can be used only in such functions.
    static void SetMachineValue(const char* subKey, const char* name, DWORD type, const std::string& bytes)
    {
        // The machine root is writable just around these calls, so the code under test meets it
        // read-only again.
        Win32TestSetReadOnlyRootsWritable(true);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size())), ERROR_SUCCESS);
        RegCloseKey(key);
        Win32TestSetReadOnlyRootsWritable(false);
    }
    // The length is given explicitly because the value may contain zero bytes, which would end a C
    // string early.
    static std::string Dword(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
    // The extra byte keeps the terminating null, which the stored size of a REG_SZ value includes.
    static std::string Text(const char* text) { return std::string(text, std::strlen(text) + 1); }
    // Adapter entry n pointing at driver key "SYSTEM\CurrentControlSet\...\<id>".
    static void AddAdapter(int n, const char* id, uint32_t bytes, const char* drivers)
    {
        std::string name = "\\Device\\Video" + std::to_string(n);
        // The device map holds the kernel form of the path, while the key below is created
        // relative to HKEY_LOCAL_MACHINE, so the query has to translate one into the other. The
        // different case of "System" does not matter, as registry key names ignore it.
        std::string path = std::string("\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\") + id;
        SetMachineValue("HARDWARE\\DEVICEMAP\\VIDEO", name.c_str(), REG_SZ, Text(path.c_str()));
        std::string key = std::string("SYSTEM\\CurrentControlSet\\Control\\Video\\") + id;
        SetMachineValue(key.c_str(), "HardwareInformation.MemorySize", REG_DWORD, Dword(bytes));
        SetMachineValue(key.c_str(), "InstalledDisplayDrivers", REG_SZ, Text(drivers));
    }
};

// Being 64 bits wide, it keeps products such as 6 * 1024 * kMiB from wrapping at 4 GiB.
constexpr uint64_t kMiB = 1048576;

TEST(VideoMemoryRule, AdapterFiguresIn64Bits)
{
    struct Case
    {
        // The three inputs are in bytes, the expected result in MiB.
        uint64_t dedicatedVideo, dedicatedSystem, sharedSystem, expected;
    };
    // The first row is 256 + 2048 / 2 = 1280. The last adds half of 16384 to 511, while 1024 MiB
    // of dedicated memory adds nothing.
    const Case cases[] = {
        {256 * kMiB, 0, 2048 * kMiB, 1280},  // small dedicated memory adds half the shared
        {1024 * kMiB, 0, 2048 * kMiB, 1024}, // 1 GiB: shared not added
        {0, 128 * kMiB, 512 * kMiB, 128},    // integrated: dedicated system memory
        {0, 0, 512 * kMiB, 512},             // shared only
        {0, kMiB - 1, kMiB - 1, 0},          // nothing reaches 1 MiB
        {6 * 1024 * kMiB, 0, 0, 6144},       // past 4 GiB: no wrap
        {511 * kMiB, 0, 16ull * 1024 * kMiB, 511 + 8192},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoMemoryFromAdapterFigures({c.dedicatedVideo, c.dedicatedSystem, c.sharedSystem}), c.expected) << c.dedicatedVideo;
}

// Sources are added from the weakest to the strongest, so each step shows the new one overriding
// the one before: fallback, registry, then EGL.
TEST_F(VideoMemoryTest, SourcesInOrderWithTheirTags)
{
    const char* source = nullptr;
    EXPECT_EQ(GetVideoMemorySizeMB(&source), 64u) << "no context, no registry";
    EXPECT_STREQ(source, "fallback");

    // This entry comes first and is the larger one, so the 128 below shows that the driver name
    // rules it out.
    AddAdapter(0, "{generic}\\0000", 256 * kMiB, "vga");
    AddAdapter(1, "{adapter}\\0000", 128 * kMiB, "mesa_dri");
    EXPECT_EQ(QueryRegistryVideoMemory(), 128u) << "the generic driver is passed over";
    EXPECT_EQ(GetVideoMemorySizeMB(&source), 128u);
    EXPECT_STREQ(source, "registry");

    SetEGLAdapterMemorySourceForTests([](AdapterMemoryFigures& figures) {
        figures = {256 * kMiB, 0, 2048 * kMiB};
        return true;
    });
    EXPECT_EQ(GetVideoMemorySizeMB(&source), 1280u);
    EXPECT_STREQ(source, "EGL");
    // Figures that come to 0 fall through.
    SetEGLAdapterMemorySourceForTests([](AdapterMemoryFigures& figures) {
        // The source still reports success, so it is the zero result that sends the query on to
        // the registry.
        figures = {};
        return true;
    });
    // The caller may pass null when it does not need the tag.
    EXPECT_EQ(GetVideoMemorySizeMB(nullptr), 128u);
}

TEST_F(VideoMemoryTest, RegistryEntriesThatCannotBeUsedAreSkipped)
{
    // Written directly because AddAdapter can only produce paths with CurrentControlSet.
    SetMachineValue("HARDWARE\\DEVICEMAP\\VIDEO", "\\Device\\Video0", REG_SZ, Text("\\Registry\\Machine\\System\\ControlSet001\\X"));
    AddAdapter(2, "{zero}\\0000", 0, "real");
    // Numbers 1 and 3 to 6 have no entry, so the search must go on past gaps to reach this one.
    AddAdapter(7, "{last}\\0000", 96 * kMiB, "real");
    EXPECT_EQ(QueryRegistryVideoMemory(), 96u) << "no CurrentControlSet, a zero size, then the eighth entry";
}

TEST(DriverVersion, WordsFromTheVersionText)
{
    struct Case
    {
        const char* text;
        bool ok;
        // Each word packs two version parts, the earlier one in the upper 16 bits. For
        // 8.17.12.9573, high holds 8 and 17 and low holds 12 and 9573; a missing fourth part, as
        // in 22.3.6, counts as 0.
        uint32_t high, low;
    };
    // The failing rows have a zero in the first or second driver part, or no driver version after
    // the GL version.
    const Case cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", true, 22u << 16 | 3u, 6u << 16},
        {"OpenGL ES 3.2 Mesa 22.3.6", true, 22u << 16 | 3u, 6u << 16},
        {"4.6.0 Vendor 8.17.12.9573", true, 8u << 16 | 17u, 12u << 16 | 9573u},
        {"4.6.0 Vendor 8.0.12.9573", false, 0, 0},
        {"4.6.0 Vendor 0.17.1", false, 0, 0},
        {"3.3.0", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t words[2] = {7, 7};
        EXPECT_EQ(ParseDriverVersionText(c.text, words), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(words[0], c.high) << c.text;
            EXPECT_EQ(words[1], c.low) << c.text;
        }
    }
    // Null text must be refused before the output pointer is used.
    EXPECT_FALSE(ParseDriverVersionText(nullptr, nullptr));
}
} // namespace
