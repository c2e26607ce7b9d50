// Tests of the display-mode list: grouping, the aspect-ratio filter, the
// size and depth limits, the desktop fallback, the sort, the refresh-rate
// choice, the nearest group for a request and the letterbox of a picture in
// a full-screen window; then the list built once by the screen state from
// a fake source, with its console line.
#include "Platform/Windows/PlayerShell/DisplayModes.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Windows/PlayerShell/WinScreenState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"

namespace
{
// Width first, then height. Comparing two of these lists checks the order of the groups as well as
// their sizes.
typedef std::vector<std::pair<int, int>> Sizes;

// Keeps the order of the groups and drops their variants, so a wrong sort fails a comparison,
// while a wrong refresh rate or depth has to be checked separately.
Sizes SizesOf(const DisplayModeGroups& groups)
{
    Sizes sizes;
    for (const DisplayModeGroup& group : groups)
        sizes.emplace_back(group.width, group.height);
    return sizes;
}

// A variant is a refresh rate followed by a bit depth. The default of one 60 Hz, 32-bit variant
// serves the tests that look at sizes alone.
DisplayModeGroup Group(int width, int height, std::vector<DisplayModeVariant> variants = {{60, 32}})
{
    return {width, height, std::move(variants)};
}

TEST(DisplayModeList, GroupsFiltersFallsBackAndSorts)
{
    // 59 Hz appears in none of the cases below, so a variant with that rate can only have come
    // from the desktop record.
    const DisplayModeRecord desktop{1920, 1080, 59, 32};
    struct Case
    {
        const char* name;
        std::vector<DisplayModeRecord> modes;
        Sizes expected;
    };
    // Landscape sizes come first by width and then height, and portrait ones follow: 600x800 lands
    // after 800x600 although it is narrower. A square counts with the landscapes, so 1280x1280
    // precedes 1024x1280. The limits are inclusive: 511 wide, 383 high or 14 bits is dropped,
    // while 512x384 at 15 bits stays.
    const Case cases[] = {
        {"sorting", {{800, 600, 60, 32}, {600, 800, 60, 32}, {640, 480, 60, 32}}, {{640, 480}, {800, 600}, {600, 800}}},
        {"same width by height",
         {{1280, 1024, 60, 32}, {1280, 720, 60, 32}, {1024, 1280, 60, 32}, {1280, 1280, 60, 32}},
         {{1280, 720}, {1280, 1024}, {1280, 1280}, {1024, 1280}}},
        {"one group per size", {{1024, 768, 60, 32}, {1024, 768, 75, 32}, {1024, 768, 60, 16}}, {{1024, 768}}},
        {"limits", {{511, 600, 60, 32}, {800, 383, 60, 32}, {800, 600, 60, 14}, {512, 384, 60, 15}}, {{512, 384}}},
        {"nothing usable", {{320, 240, 60, 32}}, {{1920, 1080}}},
        {"empty", {}, {{1920, 1080}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizesOf(BuildDisplayModeGroups(c.modes, desktop, nullptr)), c.expected) << c.name;

    // The fallback group carries the desktop's own rate and depth as its one variant, so later
    // code still finds a rate to choose.
    const DisplayModeGroups fallback = BuildDisplayModeGroups({}, desktop, nullptr);
    ASSERT_EQ(fallback[0].variants.size(), 1u);
    EXPECT_EQ(fallback[0].variants[0].refreshRate, 59);
    EXPECT_EQ(fallback[0].variants[0].bitsPerPixel, 32);

    // Index 2 is the "one group per size" case, so a case inserted before it would change what is
    // checked here. The three records share one group and keep their source order as variants.
    const DisplayModeGroups variants = BuildDisplayModeGroups(cases[2].modes, desktop, nullptr);
    ASSERT_EQ(variants[0].variants.size(), 3u);
    EXPECT_EQ(variants[0].variants[1].refreshRate, 75);
    EXPECT_EQ(variants[0].variants[2].bitsPerPixel, 16);
}

TEST(DisplayModeList, SettingsThatSupportOnlySixteenByNineDropOtherSizes)
{
    PlayerSettings settings(kMemBaseObject, kObjectCreationLocked);
    // Clearing every ratio first makes the test independent of the defaults in the settings.
    for (bool& enabled : settings.m_SupportedAspectRatios.enabled)
        enabled = false;
    settings.m_SupportedAspectRatios.enabled[AspectRatios::k16by9] = true;
    DisplayModeGroups groups;
    // The result is an index into the list, or -1 for a size the settings reject. Asking again for
    // 1920x1080 gives its existing index 0 instead of a second group.
    EXPECT_EQ(FindOrAddModeGroup(groups, 1280, 1024, &settings), -1);
    EXPECT_TRUE(groups.empty()) << "a rejected size makes no group";
    EXPECT_EQ(FindOrAddModeGroup(groups, 1920, 1080, &settings), 0);
    // 1366 / 768 is 1.7786 and 16 / 9 is 1.7778, so this size has to count as 16:9 without being
    // an exact match.
    EXPECT_EQ(FindOrAddModeGroup(groups, 1366, 768, &settings), 1);
    EXPECT_EQ(FindOrAddModeGroup(groups, 1920, 1080, &settings), 0);
    EXPECT_EQ(SizesOf(BuildDisplayModeGroups({{1280, 1024, 60, 32}, {1600, 900, 60, 32}}, {1920, 1080, 60, 32}, &settings)),
              (Sizes{{1600, 900}}));
    // Even the desktop fallback is not filtered: the list is never empty.
    EXPECT_EQ(SizesOf(BuildDisplayModeGroups({{1280, 1024, 60, 32}}, {1280, 1024, 60, 32}, &settings)), (Sizes{{1280, 1024}}));
}

TEST(DisplayModeList, RefreshRateIsOneEveryDepthHasNearestLowerOnATie)
{
    // The cases below refer to these groups by position. The first has 60 Hz at both depths and 75
    // Hz at 32 bits only; the fourth has no rate shared by its two depths.
    const DisplayModeGroups groups = {
        Group(1024, 768, {{60, 32}, {75, 32}, {60, 16}}),
        Group(1280, 720, {{60, 32}, {75, 32}}),
        Group(1920, 1080, {{50, 32}, {70, 32}, {144, 32}}),
        Group(800, 600, {{60, 32}, {75, 16}}),
        Group(640, 480, {}),
    };
    struct Case
    {
        int index;
        int preferred;
        int desktopRate;
        int expected;
    };
    // Only rates present at every depth of the group compete, and the nearest to the preferred one
    // wins. With 60 and 75 on offer, 70 is 5 from 75 and 10 from 60, so 75 is chosen. A result of
    // 0 means no rate was found, which also covers index -1 and index 5, one past the last group.
    const Case cases[] = {
        {0, 75, 60, 60},                    // 75 lacks 16 bits
        {0, 0, 75, 60},    {1, 0, 59, 60},  // 0 is the desktop's 59
        {1, 70, 60, 75},   {1, 67, 60, 60}, // 7 against 8
        {2, 60, 60, 50},                    // tie between 50 and 70: the lower
        {2, 200, 60, 144}, {3, 60, 60, 0},  // no rate with both depths
        {4, 60, 60, 0},                     // no variants
        {-1, 60, 60, 0},   {5, 60, 60, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseRefreshRate(groups, c.index, c.preferred, c.desktopRate), c.expected)
            << c.index << " " << c.preferred << " " << c.desktopRate;
}

TEST(DisplayModeList, BestModeIndexWeighsDesktopSizeAndPortrait)
{
    // The portrait group stands last, so an expected index of 4 means it was chosen on cost and
    // not by coming first.
    const DisplayModeGroups groups = {Group(640, 480), Group(1280, 720), Group(1920, 1080), Group(2560, 1440), Group(1080, 1920)};
    struct Case
    {
        int width;
        int height;
        bool fullScreen;
        int expected;
    };
    // The cost is the width difference plus the height difference, multiplied by penalties. For
    // 2400x1400, 1920x1080 costs 480 + 320 = 800, and 2560x1440 costs (160 + 40) x 8 = 1600. For
    // 1000x1900, 1280x720 wins with 280 + 1180 = 1460 against 12800 for the portrait group. In a
    // window, 5000x5000 takes 1280x720 at 8000 over 640x480 at 8880, since the larger groups do
    // not fit inside the desktop.
    const Case cases[] = {
        {1280, 720, true, 1},   {1920, 1080, true, 2}, {2400, 1400, true, 2}, // 2560x1440 is past the desktop: 200 x 8 against 800
        {1000, 1900, true, 1},                                                // the portrait group: 100 x 8 x 16
        {1080, 1920, true, 4},                                                // an exact portrait match still costs 0
        {1920, 1080, false, 1},                                               // windowed: the desktop's own size is not strictly smaller
        {1600, 900, false, 1},  {700, 500, false, 0},  {5000, 5000, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindBestModeIndex(groups, c.width, c.height, c.fullScreen, 1920, 1080), c.expected)
            << c.width << "x" << c.height << " fs=" << c.fullScreen;
    // An empty list gives -1, so a caller has to test the result before using it as an index.
    EXPECT_EQ(FindBestModeIndex({}, 800, 600, true, 1920, 1080), -1);
    // Ties: the first group wins.
    EXPECT_EQ(FindBestModeIndex({Group(800, 600), Group(1000, 800)}, 900, 700, true, 1920, 1080), 0);
}

TEST(DisplayModeList, FullScreenViewportLetterboxesAndPillarboxes)
{
    struct Case
    {
        int monitorWidth, monitorHeight, width, height;
        int x, y, viewportWidth, viewportHeight;
        // The scale is the picture's size divided by the viewport's, so it drops below 1 when the
        // picture is enlarged.
        float scaleX, scaleY;
    };
    // The picture grows by the smaller of the two ratios and the rest becomes margin. 1280x720 on
    // 1920x1200 grows by 1.5 to 1920x1080, leaving 120 rows, 60 on each side. In the last case the
    // margin is 481 columns: half is 240 after rounding down, and 1921 - 2 x 240 gives 1441.
    const Case cases[] = {
        {1920, 1200, 1280, 720, 0, 60, 1920, 1080, 1280.0f / 1920.0f, 720.0f / 1080.0f},
        {1920, 1080, 1600, 1200, 240, 0, 1440, 1080, 1600.0f / 1440.0f, 1200.0f / 1080.0f},
        {1920, 1080, 1280, 720, 0, 0, 1920, 1080, 1280.0f / 1920.0f, 720.0f / 1080.0f},
        {1920, 1080, 1920, 1080, 0, 0, 1920, 1080, 1.0f, 1.0f},
        // The picture is 1440 wide; the odd margin leaves the viewport 1441.
        {1921, 1080, 640, 480, 240, 0, 1441, 1080, 640.0f / 1441.0f, 480.0f / 1080.0f},
    };
    for (const Case& c : cases)
    {
        const ScaledViewport v = ComputeFullScreenViewport(c.monitorWidth, c.monitorHeight, c.width, c.height);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " on " + std::to_string(c.monitorWidth) + "x" +
                                 std::to_string(c.monitorHeight);
        EXPECT_EQ(v.x, c.x) << what;
        EXPECT_EQ(v.y, c.y) << what;
        EXPECT_EQ(v.width, c.viewportWidth) << what;
        EXPECT_EQ(v.height, c.viewportHeight) << what;
        EXPECT_NEAR(v.scaleX, c.scaleX, 1e-4) << what;
        EXPECT_NEAR(v.scaleY, c.scaleY, 1e-4) << what;
    }
    // A literal value checks the direction of the division independently of the expressions in the
    // table.
    EXPECT_NEAR(ComputeFullScreenViewport(1920, 1200, 1280, 720).scaleX, 0.6667f, 1e-4);
}

class FakeModeSource : public IDisplayModeSource
{
public:
    std::vector<DisplayModeRecord> EnumerateModes() override
    {
        // The count lets the test tell a cached list from one that was built again with the same
        // result.
        ++enumerations;
        return modes;
    }
    DisplayModeRecord GetDesktopMode() override { return desktop; }
    void GetVirtualScreen(int& left, int& top, int& width, int& height) override
    {
        // A negative left edge stands for a monitor left of the main one: 1280 + 1920 gives the
        // width of 3200.
        left = -1280;
        top = 0;
        width = 3200;
        height = 1200;
    }

    std::vector<DisplayModeRecord> modes;
    DisplayModeRecord desktop{1920, 1200, 1, 32};
    int enumerations = 0;
};

TEST(DisplayModeList, ScreenStateBuildsTheListOnceWithADeviceAndPrintsTheDesktop)
{
    FakeModeSource source;
    source.modes = {{1920, 1200, 60, 32}, {1280, 720, 60, 32}};
    WinScreenState state;
    // Without a device the call must neither enumerate nor mark the list as built, because the
    // same state object builds it below.
    SetGfxDevice(nullptr);
    EXPECT_TRUE(state.GetModeSizes(source).empty()) << "no device: nothing";
    EXPECT_EQ(source.enumerations, 0);

    GfxDeviceNull device;
    SetGfxDevice(&device);
    testing::internal::CaptureStdout();
    EXPECT_EQ(state.GetModeSizes(source), (Sizes{{1280, 720}, {1920, 1200}}));
    // A mode added after the first build must not show up: a rebuild would return three sizes.
    source.modes.push_back({800, 600, 60, 32});
    EXPECT_EQ(state.GetModeSizes(source).size(), 2u) << "built once";
    // The device is a local object, so the global pointer is cleared before it goes out of scope.
    SetGfxDevice(nullptr);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(source.enumerations, 1);
    EXPECT_EQ(state.desktopRefreshRate, 0) << "1 Hz stands for the hardware default";
    EXPECT_EQ(state.virtualScreen.left, -1280);
    EXPECT_NE(console.find("desktop: 1920x1200 0Hz; virtual: 3200x1200 at -1280,0\n"), std::string::npos) << console;
}
} // namespace
