// Player settings read from fixture files through the persistent manager:
// the exact stored layout, the old field names, the conversions and clamps,
// the defaults of Reset, aspect ratios, the colour space, the cursor, and a
// whole "mainData" with the settings managers.
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Tests/Managers/SettingsTestSupport.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"
#include "TestSupport/LogCapture.h"

namespace
{
using PlayerSettingsTest = SettingsTest;

// One recorded call of the setDefaultCursor hook. The texture arrives as an instance ID, so a
// cursor set to PPtr<Object>(42) is recorded as 42.
struct CursorCall
{
    int texture;
    Vector2f hotspot;
};
// The hook lambdas capture nothing, so what they record and what they answer has to live at
// namespace scope. That state outlasts a single test.
std::vector<CursorCall> s_CursorCalls;
bool s_DeviceExists = false;
bool s_SRGB = false;

// Clears the recorded calls but leaves s_DeviceExists and s_SRGB as they are. A test that depends
// on either flag has to set it before the code under test asks for it.
void FillPlayerHooks(SceneHooks& hooks)
{
    s_CursorCalls.clear();
    hooks.playerSettings.graphicsDeviceExists = [] { return s_DeviceExists; };
    hooks.playerSettings.setDefaultCursor = [](int texture, const Vector2f& hotspot) { s_CursorCalls.push_back({texture, hotspot}); };
}

// Int and bool fields checked by name against the reader's members; one or
// more on each side of every alignment and all of the packed bools.
struct IntField
{
    // The key passed to StoredPlayerSettings::Get, so it must be spelled as the stored field is,
    // which can differ from the member's own name.
    const char* name;
    int PlayerSettings::*member;
};
// A streamed read has no names to go by: one field read with the wrong size, or one missed
// alignment, shifts what follows it. Sampling fields from the whole layout shows roughly where a
// shift begins, because the first failing name lies just after it.
constexpr IntField kIntFields[] = {
    {"defaultScreenOrientation", &PlayerSettings::defaultScreenOrientation},
    {"targetDevice", &PlayerSettings::targetDevice},
    {"accelerometerFrequency", &PlayerSettings::accelerometerFrequency},
    {"defaultScreenWidth", &PlayerSettings::defaultScreenWidth},
    {"defaultScreenHeightWeb", &PlayerSettings::defaultScreenHeightWeb},
    {"m_MobileRenderingPath", &PlayerSettings::m_MobileRenderingPath},
    {"iosShowActivityIndicatorOnLoading", &PlayerSettings::iosShowActivityIndicatorOnLoading},
    {"displayResolutionDialog", &PlayerSettings::displayResolutionDialog},
    {"macFullscreenMode", &PlayerSettings::macFullscreenMode},
    {"d3d11FullscreenMode", &PlayerSettings::d3d11FullscreenMode},
    {"n3dsMicrophonePolicy", &PlayerSettings::n3dsMicrophonePolicy},
    {"n3dsVSyncType", &PlayerSettings::n3dsVSyncType},
    {"xboxOneResolution", &PlayerSettings::xboxOneResolution},
    {"videoMemoryForVertexBuffers", &PlayerSettings::videoMemoryForVertexBuffers},
    {"psp2PowerMode", &PlayerSettings::psp2PowerMode},
    {"wiiUGamePadMSAA", &PlayerSettings::wiiUGamePadMSAA},
    {"wiiUControllerCount", &PlayerSettings::wiiUControllerCount},
};
// Kept apart from IntField because a pointer to a bool member has another type. The fixture hands
// bools back as numbers, so the comparison goes through != 0.
struct BoolField
{
    const char* name;
    bool PlayerSettings::*member;
};
// Two of the keys contain spaces, "Override IPod Music" and "Prepare IOS For Recording". They are
// the stored names and cannot be tidied to match the members without breaking the lookup.
constexpr BoolField kBoolFields[] = {
    {"AndroidProfiler", &PlayerSettings::AndroidProfiler},
    {"useOnDemandResources", &PlayerSettings::useOnDemandResources},
    {"m_ShowVelkaSplashScreen", &PlayerSettings::m_ShowVelkaSplashScreen},
    {"m_Stereoscopic3D", &PlayerSettings::m_Stereoscopic3D},
    {"disableDepthAndStencilBuffers", &PlayerSettings::disableDepthAndStencilBuffers},
    {"defaultIsFullScreen", &PlayerSettings::defaultIsFullScreen},
    {"defaultIsNativeResolution", &PlayerSettings::defaultIsNativeResolution},
    {"runInBackground", &PlayerSettings::runInBackground},
    {"captureSingleScreen", &PlayerSettings::captureSingleScreen},
    {"Override IPod Music", &PlayerSettings::overrideIPodMusic},
    {"Prepare IOS For Recording", &PlayerSettings::prepareIOSForRecording},
    {"submitAnalytics", &PlayerSettings::submitAnalytics},
    {"usePlayerLog", &PlayerSettings::usePlayerLog},
    {"bakeCollisionMeshes", &PlayerSettings::bakeCollisionMeshes},
    {"forceSingleInstance", &PlayerSettings::forceSingleInstance},
    {"resizableWindow", &PlayerSettings::resizableWindow},
    {"reservedPlatformFlag", &PlayerSettings::reservedPlatformFlag},
    {"gpuSkinning", &PlayerSettings::gpuSkinning},
    {"xboxPIXTextureCapture", &PlayerSettings::xboxPIXTextureCapture},
    {"xboxEnableAvatar", &PlayerSettings::xboxEnableAvatar},
    {"xboxEnableKinect", &PlayerSettings::xboxEnableKinect},
    {"xboxEnableKinectAutoTracking", &PlayerSettings::xboxEnableKinectAutoTracking},
    {"xboxEnableFitness", &PlayerSettings::xboxEnableFitness},
    {"visibleInBackground", &PlayerSettings::visibleInBackground},
    {"xboxEnableGuest", &PlayerSettings::xboxEnableGuest},
    {"n3dsDisableStereoscopicView", &PlayerSettings::n3dsDisableStereoscopicView},
    {"n3dsIsEulaRequired", &PlayerSettings::n3dsIsEulaRequired},
    {"psp2AcquireBGM", &PlayerSettings::psp2AcquireBGM},
    {"wiiUAllowScreenCapture", &PlayerSettings::wiiUAllowScreenCapture},
    {"xboxOneDisableKinectGpuReservation", &PlayerSettings::xboxOneDisableKinectGpuReservation},
    {"virtualRealitySupported", &PlayerSettings::virtualRealitySupported},
    {"cloudEnabled", &PlayerSettings::cloudEnabled},
};

// Stands in for a real ID mapping. It notes each ID in the order of the visits and answers with
// the ID plus one, so a test can tell a field that was merely visited from one whose new ID was
// also written back: 10 is recorded and 11 must end up in the field.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID + 1;
    }
    std::vector<int> seen;
};
} // namespace

// Stores the settings without a type tree, loads them through the persistent manager, compares the
// members, and then serializes the loaded object again. The second step catches a field that reads
// correctly but is written in another order or width. For the big-endian source only the size can
// be compared, since the written bytes are in the other order.
TEST_F(PlayerSettingsTest, StreamedReadTakesExactlyTheStoredLayoutInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        StoredPlayerSettings stored;
        SettingsFileFixture fixture(bigEndian, false);
        fixture.AddPlayerSettings(1, stored);
        // The settings are the only object added, so they are objects[0]. The bytes are kept for
        // the comparison with the rewritten object at the end of the loop.
        const SerializeByteArray& blob = fixture.Description().objects[0].data;
        // By hand from the layout: 19 packed bools 34..52, no padding after field 91.
        EXPECT_EQ(blob.size(), 341u);

        // Must exist before the load, because the mismatch report it is meant to catch is issued
        // while the object is being read.
        LogCapture log;
        const std::string path = WriteSettingsFile(fixture);
        PlayerSettings* settings = LoadObject<PlayerSettings>(path, 1);
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0]; // a short or long read reports a mismatch

        for (const IntField& field : kIntFields)
            EXPECT_EQ(settings->*field.member, stored.Get(field.name)) << field.name;
        for (const BoolField& field : kBoolFields)
            EXPECT_EQ(settings->*field.member, stored.Get(field.name) != 0) << field.name;
        // Compared as unsigned, so it stands outside the int table.
        EXPECT_EQ(settings->xboxSpeechDB, unsigned(stored.Get("xboxSpeechDB")));
        EXPECT_EQ(settings->companyName, "Velka Test Co");
        EXPECT_EQ(settings->productName, "Settings Game");
        EXPECT_EQ(settings->bundleVersion, "2.5.1");
        EXPECT_EQ(settings->organizationId, "org");
        EXPECT_EQ(settings->cursorHotspot, Vector2f(3.5f, -2.25f));
        // Stored 4:3, 5:4, 16:10, 16:9, Others = true, false, true, false, true.
        const bool expectedRatios[5] = {true, true, false, true, false}; // by index: Others, 4:3, 5:4, 16:10, 16:9
        // The stored order and the order in memory differ: Others is stored last but has index 0.
        // The 16:10 flag, stored third, therefore has to arrive at index 3.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(settings->m_SupportedAspectRatios.enabled[i], expectedRatios[i]) << i;

        // Written back byte for byte (the player never writes byte-swapped).
        SerializeByteArray written;
        SerializeObjectForFile(*settings, false, written);
        if (!bigEndian)
            EXPECT_EQ(written, blob);
        else
            EXPECT_EQ(written.size(), blob.size());
    }
}

// Loads the same stored data twice, first with the name conversions in place and then after they
// are removed. The second half shows that the values of the first half came through the
// conversions and not through some looser matching of names.
TEST_F(PlayerSettingsTest, TolerantReadFindsTheRenamedFieldsOnlyThroughTheRegisteredConversions)
{
    StoredPlayerSettings stored;
    // Makes the fixture store the renamed fields under their old names. The values set below
    // differ from the defaults, such as 1111 against 960, so a field that was silently skipped
    // cannot pass for one that was read.
    stored.oldNames = true;
    stored.Set("defaultScreenWidthWeb", 1111);
    stored.Set("defaultScreenHeightWeb", 2222);
    stored.Set("submitAnalytics", 0);
    stored.SetString("bundleIdentifier", "com.old.name");
    stored.SetString("bundleVersion", "0.9");
    // The type tree is essential here: it carries the field names that the tolerant read matches.
    // A streamed read goes by position and would not notice a rename.
    SettingsFileFixture fixture(false, true);
    fixture.AddPlayerSettings(1, stored);
    const std::string path = WriteSettingsFile(fixture);

    PlayerSettings* settings = LoadObject<PlayerSettings>(path, 1);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->defaultScreenWidthWeb, 1111);
    EXPECT_EQ(settings->defaultScreenHeightWeb, 2222);
    EXPECT_FALSE(settings->submitAnalytics);
    EXPECT_EQ(settings->bundleIdentifier, "com.old.name");
    EXPECT_EQ(settings->bundleVersion, "0.9");
    // A field that was not renamed serves as a control in both halves.
    EXPECT_EQ(settings->defaultScreenWidth, stored.Get("defaultScreenWidth"));

    // Without the conversions the renamed fields are not found and keep
    // what construction gave them.
    CleanupAllowNameConversions();
    // A new fixture and file are used, so the object is read again under the changed conversions
    // instead of the one already loaded being inspected.
    SettingsFileFixture again(false, true);
    again.AddPlayerSettings(1, stored);
    PlayerSettings* unconverted = LoadObject<PlayerSettings>(WriteSettingsFile(again), 1);
    ASSERT_NE(unconverted, nullptr);
    EXPECT_EQ(unconverted->defaultScreenWidthWeb, 960);
    EXPECT_TRUE(unconverted->submitAnalytics);
    EXPECT_EQ(unconverted->bundleIdentifier, "com.Company.ProductName");
    // Still read from the file, which shows that the load itself worked and that only the renamed
    // fields fell back to their defaults.
    EXPECT_EQ(unconverted->defaultScreenWidth, stored.Get("defaultScreenWidth"));
}

// Each row gives five stored values and the four values expected after the read. The conversions
// belong to the transfer itself, so they have to give the same result whether the file has a type
// tree or not.
TEST_F(PlayerSettingsTest, EnumeratedPlatformFieldsAreConvertedAndRangesClampedOnRead)
{
    struct Case
    {
        int targetResolution, stereoViewType;
        bool disableStereo;
        int renderingPath, colorSpace;
        int expectedResolution, expectedStereo, expectedPath, expectedColor;
    };
    // Resolution 1 becomes 6 and 2 becomes 0, while 0, 5 and 6 stay. With stereo disabled the view
    // type becomes 3 whatever was stored, so 0 and 4 both give 3; otherwise 0 and -1 rise to 1 and
    // 2 stays. The rendering path is held to 0..3 and the colour space to 0..1, so 7 and 5 give 3
    // and 1, and -2 and -1 give 0 and 0.
    const Case cases[] = {
        {1, 0, false, 7, 5, 6, 1, 3, 1}, {2, 0, true, -2, -1, 0, 3, 0, 0}, {5, 2, false, 3, 1, 5, 2, 3, 1},
        {0, 4, true, 0, 0, 0, 3, 0, 0},  {6, -1, false, 1, 0, 6, 1, 1, 0},
    };
    for (bool trees : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "trees " << trees << " resolution " << c.targetResolution << " stereo " << c.stereoViewType);
            StoredPlayerSettings stored;
            stored.Set("targetResolution", c.targetResolution);
            stored.Set("n3dsStereoViewType", c.stereoViewType);
            stored.Set("n3dsDisableStereoscopicView", c.disableStereo);
            stored.Set("m_RenderingPath", c.renderingPath);
            stored.Set("m_ActiveColorSpace", c.colorSpace);
            SettingsFileFixture fixture(false, trees);
            fixture.AddPlayerSettings(1, stored);
            PlayerSettings* settings = LoadObject<PlayerSettings>(WriteSettingsFile(fixture), 1);
            ASSERT_NE(settings, nullptr);
            EXPECT_EQ(settings->targetResolution, c.expectedResolution);
            EXPECT_EQ(settings->n3dsStereoViewType, c.expectedStereo);
            EXPECT_EQ(settings->m_RenderingPath, c.expectedPath);
            EXPECT_EQ(settings->m_ActiveColorSpace, c.expectedColor);
        }
}

// Remapping runs the same transfer code as reading, so the platform conversions take effect as
// well, although nothing is read from a file. Resolution 1 becomes 6, and view type 9 becomes 3
// because stereo is disabled.
TEST_F(PlayerSettingsTest, ReferenceRemappingVisitsTheThreeReferenceFieldsAndConvertsToo)
{
    PlayerSettings& settings = Install<PlayerSettings>(ManagerContext::kPlayerSettings);
    settings.defaultCursor = PPtr<Object>(10);
    settings.ps3SplashScreen = PPtr<Object>(20);
    settings.preloadedAssets = {PPtr<Object>(30), PPtr<Object>(40)};
    settings.targetResolution = 1;
    settings.n3dsStereoViewType = 9;
    settings.n3dsDisableStereoscopicView = true;

    RecordingFunctor functor;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    settings.VirtualRedirectTransfer(remap);
    // The order is that of the transfer: the cursor, the splash screen, then the array elements
    // from first to last. Moving a reference field in the transfer would change this list.
    EXPECT_EQ(functor.seen, (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(settings.defaultCursor.GetInstanceID(), 11);
    EXPECT_EQ(settings.preloadedAssets[1].GetInstanceID(), 41);
    EXPECT_EQ(settings.targetResolution, 6);
    EXPECT_EQ(settings.n3dsStereoViewType, 3);
}

// Applies the limits of the read to members assigned directly. A row holds the path and colour
// space put in, then the two expected back: {7, 5, 3, 1} means 7 is cut to 3 and 5 to 1. The last
// two rows are already in range and must not change.
TEST_F(PlayerSettingsTest, CheckConsistencyClampsRenderingPathAndColourSpace)
{
    PlayerSettings& settings = Install<PlayerSettings>(ManagerContext::kPlayerSettings);
    const int cases[][4] = {{7, 5, 3, 1}, {-2, -1, 0, 0}, {2, 1, 2, 1}, {3, 0, 3, 0}};
    for (const auto& c : cases)
    {
        settings.m_RenderingPath = c[0];
        settings.m_ActiveColorSpace = c[1];
        settings.CheckConsistency();
        EXPECT_EQ(settings.m_RenderingPath, c[2]) << c[0];
        EXPECT_EQ(settings.m_ActiveColorSpace, c[3]) << c[1];
    }
}

// Fields are first moved away from their defaults, then Reset is called. The first group of checks
// covers what returns to a default, the second what has to survive, so a field newly added to
// Reset must not be one of those in the second group.
TEST_F(PlayerSettingsTest, ResetGivesTheDefaultsAndLeavesNamesRatiosAndCloudStringsAlone)
{
    PlayerSettings& settings = Install<PlayerSettings>(ManagerContext::kPlayerSettings);
    settings.companyName = "Kept Co";
    settings.productName = "Kept";
    settings.m_SupportedAspectRatios.enabled[AspectRatios::k5by4] = false;
    settings.ps3SplashScreen = PPtr<Object>(7);
    settings.preloadedAssets = {PPtr<Object>(8)};
    settings.cloudProjectId = "cloud";
    settings.bundleIdentifier = "changed";
    settings.defaultScreenWidth = 1;
    settings.displayResolutionDialog = 0;
    settings.usePlayerLog = false;
    settings.defaultCursor = PPtr<Object>(9);
    settings.Reset();

    EXPECT_EQ(settings.bundleIdentifier, "com.Company.ProductName");
    EXPECT_EQ(settings.bundleVersion, "1.0");
    EXPECT_EQ(settings.defaultScreenWidth, 1024);
    EXPECT_EQ(settings.defaultScreenHeight, 768);
    EXPECT_TRUE(settings.defaultIsFullScreen);
    EXPECT_TRUE(settings.defaultIsNativeResolution);
    EXPECT_EQ(settings.displayResolutionDialog, 1);
    EXPECT_TRUE(settings.submitAnalytics);
    EXPECT_TRUE(settings.usePlayerLog);
    EXPECT_TRUE(settings.defaultCursor.IsNull());
    EXPECT_EQ(settings.macFullscreenMode, 2);
    EXPECT_EQ(settings.iosShowActivityIndicatorOnLoading, -1);

    EXPECT_EQ(settings.companyName, "Kept Co");
    EXPECT_EQ(settings.productName, "Kept");
    EXPECT_FALSE(settings.m_SupportedAspectRatios.enabled[AspectRatios::k5by4]);
    EXPECT_EQ(settings.ps3SplashScreen.GetInstanceID(), 7);
    EXPECT_EQ(settings.preloadedAssets.size(), 1u);
    EXPECT_EQ(settings.cloudProjectId, "cloud");
}

// Each row sets all five flags and asks about one screen size. The size is first assigned to a
// ratio and then that ratio's flag alone decides; Others answers only for sizes that match none of
// the four named ratios.
TEST_F(PlayerSettingsTest, AspectRatiosMatchInSinglePrecisionWithinFivePercent)
{
    PlayerSettings& settings = Install<PlayerSettings>(ManagerContext::kPlayerSettings);
    struct Case
    {
        bool enabled[5]; // Others, 4:3, 5:4, 16:10, 16:9
        int width, height;
        bool expected;
    };
    // 2560 by 1080 is about 2.37, far from 16:9 at 1.78, so it counts as Others. A width of 0
    // gives the ratio 0 and a height of 0 gives no finite ratio; both go to Others too, and the
    // answer is then that flag: true in one row, false in the other.
    const Case cases[] = {
        {{true, false, true, true, true}, 1024, 768, false}, // 4:3 disabled, Others does not rescue it
        {{true, false, true, true, true}, 1366, 768, true},  // 1.7786 is 16:9
        {{true, true, true, true, false}, 1366, 768, false},    {{false, true, true, true, true}, 2560, 1080, false},   // Others
        {{true, false, false, false, false}, 2560, 1080, true}, {{false, true, false, true, true}, 1280, 1024, false},  // 1.25 is 5:4
        {{true, true, true, true, true}, 0, 768, true},                                                                 // zero size: Others
        {{false, true, true, true, true}, 1024, 0, false},      {{false, false, false, true, false}, 1680, 1050, true}, // 1.6
    };
    for (const Case& c : cases)
    {
        // Replaces the whole array, so no flag carries over from the row before.
        std::copy(std::begin(c.enabled), std::end(c.enabled), settings.m_SupportedAspectRatios.enabled);
        EXPECT_EQ(settings.IsSupportedAspectRatio(c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

TEST_F(PlayerSettingsTest, ActiveColourSpaceComesFromTheSettingsAndTheDeviceCapability)
{
    m_SceneHooks.Edit(FillPlayerHooks);
    m_MathHooks.Edit([](MathHooks& hooks) {
        // Links the global GetActiveColorSpace to the player settings. Both this hook and the
        // capability hook feed its answer.
        hooks.playerSettingsColorSpace = &GetPlayerSettingsColorSpace;
        hooks.deviceSupportsSRGB = [] { return s_SRGB; };
    });
    // Has to be asked before Install below, while no settings object exists.
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace) << "no settings loaded";
    PlayerSettings& settings = Install<PlayerSettings>(ManagerContext::kPlayerSettings);
    settings.m_ActiveColorSpace = 1;
    // The setting stays at 1 while only the capability changes. Without sRGB support the validated
    // value falls to 0, and the global function follows at once, so the answer must not be cached
    // between calls.
    for (bool srgb : {false, true})
    {
        s_SRGB = srgb;
        EXPECT_EQ(settings.GetValidatedColorSpace(), srgb ? 1 : 0);
        EXPECT_EQ(GetActiveColorSpace(), srgb ? kLinearColorSpace : kGammaColorSpace);
    }
}

// Covers the two ways the cursor reaches the hook: a wake of the settings object and
// PostInitializeClass.
TEST_F(PlayerSettingsTest, DefaultCursorIsAppliedAfterGraphicsStartAndOnReadWakesWithADevice)
{
    m_SceneHooks.Edit(FillPlayerHooks);
    PlayerSettings::PostInitializeClass();
    EXPECT_TRUE(s_CursorCalls.empty()) << "no settings loaded";

    PlayerSettings& settings = Install<PlayerSettings>(ManagerContext::kPlayerSettings);
    settings.defaultCursor = PPtr<Object>(42);
    settings.cursorHotspot = Vector2f(4.0f, 5.0f);
    struct Case
    {
        int mode;
        bool device;
        bool applied;
    };
    // Modes 1 and 2 apply the cursor if a device exists; modes 0 and 3 do not, even with one. The
    // last row repeats mode 1 without a device and expects no call.
    for (const Case& c : {Case{1, true, true}, Case{2, true, true}, Case{0, true, false}, Case{3, true, false}, Case{1, false, false}})
    {
        s_CursorCalls.clear();
        s_DeviceExists = c.device;
        settings.AwakeFromLoad(AwakeFromLoadMode(c.mode));
        EXPECT_EQ(s_CursorCalls.size(), c.applied ? 1u : 0u) << c.mode << " " << c.device;
    }
    s_CursorCalls.clear();
    // The last row left s_DeviceExists false, yet the cursor is applied: this path does not depend
    // on the device hook's answer.
    PlayerSettings::PostInitializeClass();
    ASSERT_EQ(s_CursorCalls.size(), 1u);
    EXPECT_EQ(s_CursorCalls[0].texture, 42);
    EXPECT_EQ(s_CursorCalls[0].hotspot, Vector2f(4.0f, 5.0f));
    s_DeviceExists = false;
}

// The first phase must already provide the player settings, the quality settings and the
// initialize-on-load manager; the resource manager is looked up after the second phase. Both
// loaders return an empty string on success and are asserted, since the later checks use what they
// loaded.
TEST_F(PlayerSettingsTest, MainDataWithTheSettingsManagersLoadsInBothPhases)
{
    StoredPlayerSettings player;
    StoredQualitySettings quality;
    // Two levels are needed for the stored index 1 to be valid. With a single level it would be
    // clamped to 0 on load.
    quality.levels = {StoredQualityLevel(), StoredQualityLevel()};
    quality.currentQuality = 1;
    StoredResourceManager resources;
    // The path maps to file ID 30, the dummy asset added below.
    resources.container = {{"textures/wall", 30}};
    SettingsFileFixture fixture(false, true);
    fixture.AddPlayerSettings(1, player);
    fixture.AddQualitySettings(2, quality);
    fixture.AddResourceManager(3, resources);
    fixture.AddInitializeOnLoad(4, MakeMixedInitializeOnLoadTable());
    fixture.AddDummyAsset(30, 28, "wall");
    fixture.AddOtherGlobalManagers(5);
    const std::string path = WriteSettingsFile(fixture);

    EXPECT_EQ(GetPlayerSettingsCompanyName(), "");
    ASSERT_EQ(PreloadGlobalManagers(path.c_str()), "");
    EXPECT_EQ(GetPlayerSettingsCompanyName(), "Velka Test Co");
    EXPECT_EQ(GetPlayerSettingsProductName(), "Settings Game");
    ASSERT_NE(GetQualitySettingsPtr(), nullptr);
    EXPECT_EQ(GetQualitySettings().GetCurrentIndex(), 1);
    ASSERT_NE(GetRuntimeInitializeOnLoadManagerPtr(), nullptr);
    EXPECT_EQ(GetRuntimeInitializeOnLoadManager().m_ClassInfos.size(), 5u);

    ASSERT_EQ(PlayerLoadGlobalManagers(path.c_str(), kAllManagerSlots), "");
    ASSERT_NE(GetResourceManagerPtr(), nullptr);
    // The container holds "textures/wall", so this lookup also checks that upper and lower case
    // are treated alike.
    const ResourceManager::range range = GetResourceManager().GetPathRange("Textures/Wall");
    ASSERT_NE(range.first, range.second);
    // The container stored a file ID, but after loading it holds an instance ID. The persistent
    // manager's own mapping of path and file ID gives the number to expect.
    EXPECT_EQ(range.first->second.GetInstanceID(), GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 30));
}
