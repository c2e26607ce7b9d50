#include <cstring>
#include <string>
#include <vector>

#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Platform/Windows/Tests/PlayerFrameTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorSpace.h"

namespace
{
// Every entry of every table that is not as the wiring promises: filled by
// a built library, or reserved for a subsystem this player does not include
// and left empty.
std::vector<std::string> WiringProblems(const PlayerHookTablesSnapshot& snapshot)
{
    std::vector<std::string> problems;
    for (const HookTableView& view : snapshot.GetViews())
        for (size_t i = 0; i < view.entryCount; ++i)
        {
            const HookEntry& entry = view.entries[i];
            const bool filled = IsHookEntryFilled(view, entry);
            const std::string name = std::string(view.name) + "." + entry.name;
            if (entry.reserved == nullptr && !filled)
                problems.push_back(name + " is empty and reserved for no subsystem");
            if (entry.reserved != nullptr && filled)
                problems.push_back(name + " is reserved for " + entry.reserved + " but filled");
        }
    return problems;
}

// The names of the entries whose bytes differ between two snapshots.
std::vector<std::string> ChangedEntries(const PlayerHookTablesSnapshot& before, const PlayerHookTablesSnapshot& after)
{
    std::vector<std::string> changed;
    for (size_t t = 0; t < before.GetViews().size(); ++t)
    {
        const HookTableView& a = before.GetViews()[t];
        const HookTableView& b = after.GetViews()[t];
        for (size_t i = 0; i < a.entryCount; ++i)
        {
            const HookEntry& entry = a.entries[i];
            const char* bytesA = static_cast<const char*>(a.table) + entry.offset;
            const char* bytesB = static_cast<const char*>(b.table) + entry.offset;
            if (std::memcmp(bytesA, bytesB, entry.size) != 0)
                changed.push_back(std::string(a.name) + "." + entry.name);
        }
    }
    return changed;
}
} // namespace

TEST(PlayerWiring, EveryEntryIsFilledOrReservedOnceThePlayerIsWired)
{
    const PlayerHookTablesSnapshot unwired;
    EXPECT_FALSE(WiringProblems(unwired).empty()) << "the check finds nothing even before the wiring";

    InstallPlayerHooks();
    const PlayerHookTablesSnapshot wired;
    UninstallPlayerHooks();
    EXPECT_EQ(WiringProblems(wired), std::vector<std::string>{});

    // Every table the check walks has entries, and each entry is listed once.
    for (const HookTableView& view : wired.GetViews())
    {
        EXPECT_GT(view.entryCount, 0u) << view.name;
        for (size_t i = 0; i < view.entryCount; ++i)
            for (size_t j = i + 1; j < view.entryCount; ++j)
                EXPECT_STRNE(view.entries[i].name, view.entries[j].name) << view.name;
    }
}

TEST(PlayerWiring, InstallingTwiceAndUninstallingTwiceLeaveTheTablesAsTheyWere)
{
    const PlayerHookTablesSnapshot before;
    InstallPlayerHooks();
    const PlayerHookTablesSnapshot once;
    InstallPlayerHooks();
    const PlayerHookTablesSnapshot twice;
    EXPECT_EQ(ChangedEntries(once, twice), std::vector<std::string>{});
    EXPECT_FALSE(ChangedEntries(before, once).empty());

    UninstallPlayerHooks();
    const PlayerHookTablesSnapshot uninstalled;
    EXPECT_EQ(ChangedEntries(before, uninstalled), std::vector<std::string>{});
    UninstallPlayerHooks();
    const PlayerHookTablesSnapshot again;
    EXPECT_EQ(ChangedEntries(before, again), std::vector<std::string>{});
}

namespace
{
class PlayerWiringFrameTest : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        InstallPlayerHooks();
    }
    void TearDown() override
    {
        UninstallPlayerHooks();
        gGraphicsCaps.hasSRGBReadWrite = false;
        PlayerFrameTest::TearDown();
    }
};
} // namespace

// The settings' linear colour space holds wherever the device reads and
// writes sRGB, both as the settings validate it and as the frame uses it.
TEST_F(PlayerWiringFrameTest, TheLinearColourSpaceHoldsOnADeviceWithSRGB)
{
    PlayerSettings* settings = AddPlayerSettings();
    settings->m_ActiveColorSpace = kLinearColorSpace;
    struct Case
    {
        bool device;
        bool srgb;
        int validated;
        int active;
    };
    const Case cases[] = {
        {true, true, kLinearColorSpace, kLinearColorSpace},
        {true, false, kGammaColorSpace, kGammaColorSpace},
        {false, true, kGammaColorSpace, kGammaColorSpace},
    };
    for (const Case& c : cases)
    {
        if (c.device && !IsGfxDeviceCreated())
            InstallDevice();
        if (!c.device)
            SetGfxDevice(nullptr);
        gGraphicsCaps.hasSRGBReadWrite = c.srgb;
        EXPECT_EQ(settings->GetValidatedColorSpace(), c.validated) << c.device << c.srgb;
        EXPECT_EQ(GetActiveColorSpace(), c.active) << c.device << c.srgb;
    }
}
