// The VR layer without a headset: the name table, the device choice at
// start-up, what creating each kind of device installs, the run-time layer's
// loading (missing entry points, either status call), the managed settings'
// rules and the deferred device switches.
#include <cmath>

#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/VR/Tests/VRTestSupport.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace vrtest
{
namespace
{
// The command line for one case; the vector must outlive the queries.
void SetArguments(const std::vector<const char*>& arguments)
{
    // Static, so the array handed to SetupCommandLineFlags stays in place after the return, until
    // the next call replaces it. Only pointers are kept, so the arguments should be string
    // literals.
    static std::vector<const char*> kept;
    kept = arguments;
    // The first argument is the program's name: {"-vrmode", "Split"} becomes three entries. The
    // insert may move the array, so data() is taken after it.
    kept.insert(kept.begin(), "VelkaPlayer");
    SetupCommandLineFlags(int(kept.size()), kept.data());
}

// A run-time layer without the named entry points.
const char* g_Withheld[2] = {nullptr, nullptr};
// Stands in for the plain symbol lookup: a name listed in g_Withheld gives null, as if the library
// lacked it, and other names go on to dlsym. There are two places because one test has to withhold
// both status calls.
void* WithholdingResolver(void* module, const char* name)
{
    for (const char* withheld : g_Withheld)
        if (withheld != nullptr && std::string(withheld) == name)
            return nullptr;
    return dlsym(module, name);
}
} // namespace

class VRLayer : public VRLayerTest
{
protected:
    // The command line, the stored preference and the withheld names outlive a test, so they are
    // put back here, before the base class's own tear-down.
    void TearDown() override
    {
        SetArguments({});
        PlayerPrefs::DeleteKey("Screenmanager Stereo 3D");
        g_Withheld[0] = g_Withheld[1] = nullptr;
        VRLayerTest::TearDown();
    }
};

TEST(VRDeviceTypeNames, EachTypeByNameAndUnknownOtherwise)
{
    // The types are written as plain numbers, which pins the order of the name table. The last
    // three rows lie just past its end, below zero and far outside.
    const struct
    {
        int type;
        const char* name;
    } cases[] = {{0, "none"},     {1, "stereo"},  {2, "split"},    {3, "oculus"},
                 {4, "morpheus"}, {5, "unknown"}, {-1, "unknown"}, {99, "unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetVRDeviceTypeName(c.type), c.name) << c.type;
    EXPECT_STREQ(kVRModeOption, "vrmode");
}

// The rows fix an order of precedence. Unit tests give no device; then stereo 3D wins unless the
// preference is 0; then the option decides, even when its value is missing or unknown; the
// project's setting comes last.
TEST_F(VRLayer, TheDeviceChoiceFollowsTheOptionThePlayerSettingsAndThePreference)
{
    // preference: -1 absent, else the stored value.
    const struct
    {
        const char* what;
        bool vrSupported;
        bool stereoscopic3D;
        int preference;
        // Without the program's name, which SetArguments adds.
        std::vector<const char*> arguments;
        int expected;
    } cases[] = {
        {"supported, no option", true, false, -1, {}, kVRDeviceOculus},
        {"not supported, no option", false, false, -1, {}, kVRDeviceNone},
        {"the option's name is lower-cased", false, false, -1, {"-vrmode", "Split"}, kVRDeviceSplit},
        {"the option overrides the setting", true, false, -1, {"-vrmode", "stereo"}, kVRDeviceStereo},
        {"the option without a value", true, false, -1, {"-vrmode"}, kVRDeviceNone},
        {"an unknown name", true, false, -1, {"-vrmode", "holodeck"}, kVRDeviceNone},
        {"the morpheus name", true, false, -1, {"-vrmode", "morpheus"}, kVRDeviceMorpheus},
        {"stereo 3D without the preference", true, true, -1, {"-vrmode", "split"}, kVRDeviceStereo},
        {"stereo 3D with the preference on", false, true, 1, {}, kVRDeviceStereo},
        {"stereo 3D with the preference off keeps the option", true, true, 0, {"-vrmode", "split"}, kVRDeviceSplit},
        {"stereo 3D with the preference off keeps the setting", true, true, 0, {}, kVRDeviceOculus},
        {"unit tests", true, true, -1, {"-runUnitTests", "-vrmode", "split"}, kVRDeviceNone},
    };
    for (const auto& c : cases)
    {
        m_Settings->virtualRealitySupported = c.vrSupported;
        m_Settings->m_Stereoscopic3D = c.stereoscopic3D;
        // An absent preference is not the same as 0: with stereo 3D set, absent gives the stereo
        // device and 0 falls through to the option. A value left from the row before would change
        // the result.
        PlayerPrefs::DeleteKey("Screenmanager Stereo 3D");
        if (c.preference >= 0)
        {
            ASSERT_TRUE(PlayerPrefs::SetInt("Screenmanager Stereo 3D", c.preference)) << c.what;
        }
        // Has to come before SelectVRDevice, which reads the option from these flags.
        SetArguments(c.arguments);
        EXPECT_EQ(SelectVRDevice(), c.expected) << c.what;
    }
}

// The frame-start slot is not among those checked: it is set by VRModuleSetup, before there is a
// device.
TEST_F(VRLayer, CreatingADeviceSetsTheFrameSlotsExceptForTheNoneDevice)
{
    const struct
    {
        int type;
        // What is really in place afterwards, which differs from the type asked for when that type
        // cannot be made: asking for -3 installs the none device.
        int installed;
        bool slots;
        const char* console;
    } cases[] = {
        {kVRDeviceNone, kVRDeviceNone, false, nullptr},
        {kVRDeviceStereo, kVRDeviceStereo, true, "[VRDevice] Successfully created device stereo.\n"},
        {kVRDeviceSplit, kVRDeviceSplit, true, "[VRDevice] Successfully created device split.\n"},
        {kVRDeviceMorpheus, kVRDeviceNone, false, nullptr},
        {-3, kVRDeviceNone, false, nullptr},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        ConsoleCapture console;
        CreateVRDevice(c.type);
        const std::string text = console.Finish();
        ASSERT_NE(GetVRDevice(), nullptr);
        EXPECT_EQ(GetVRDevice()->GetDeviceType(), c.installed) << c.type;
        // Both getters must name the same object. The cast comes first because converting to a
        // base class can change the address.
        EXPECT_EQ(static_cast<IVRDevice*>(GetVRDevice()), GetIVRDevice());
        for (PlayerLoopSlot slot : {PlayerLoopSlot::VRBeginFrame, PlayerLoopSlot::VRUpdateTracking, PlayerLoopSlot::VREndFrame})
            EXPECT_EQ(SlotSet(slot), c.slots) << c.type << " slot " << PlayerLoopSlotName(slot);
        // Morpheus and unknown types give the none device silently.
        EXPECT_EQ(text, c.console != nullptr ? c.console : "") << c.type;
        EXPECT_TRUE(log.Messages().empty()) << c.type;
        DestroyVRDevice();
        // Destroying leaves no device, not even the none device, and clears the three slots again.
        EXPECT_EQ(GetIVRDevice(), nullptr);
        for (PlayerLoopSlot slot : {PlayerLoopSlot::VRBeginFrame, PlayerLoopSlot::VRUpdateTracking, PlayerLoopSlot::VREndFrame})
            EXPECT_FALSE(SlotSet(slot));
    }
}

// A missing entry point is found while the device is created. The result is the none device, one
// warning with the symbol's name and no frame slots.
TEST_F(VRLayer, EveryMissingEntryPointIsNamedAndFailsTheHeadsetDevice)
{
    for (const char* name : {"ovrp_Initialize", "ovrp_GetFloat", "ovrp_GetAdapterId", "ovrp_EndEye"})
    {
        g_Withheld[0] = name;
        // The resolver must be in place before the device is created, since that is when the
        // symbols are looked up.
        SetOVRSymbolResolver(&WithholdingResolver);
        LogCapture log;
        ConsoleCapture console;
        CreateVRDevice(kVRDeviceOculus);
        const std::string text = console.Finish();
        EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceNone) << name;
        const std::vector<std::string> warnings = log.Messages(LogType_Warning);
        // Exactly one warning, and an ASSERT because the next line reads element 0.
        ASSERT_EQ(warnings.size(), 1u) << name;
        EXPECT_EQ(warnings[0], std::string("VR: Oculus could not be loaded: Failed to load symbol ") + name + ".");
        // Searched for rather than compared, as the console may hold other lines as well.
        EXPECT_NE(text.find("[VRDevice] Initialization of device oculus failed.\n"), std::string::npos) << text;
        EXPECT_FALSE(SlotSet(PlayerLoopSlot::VRBeginFrame));
        DestroyVRDevice();
    }
}

TEST_F(VRLayer, WithoutEitherStatusCallTheLayerIsNotLoaded)
{
    // Either status call is enough for loading, as the next test shows, so both have to be
    // withheld to make it fail.
    g_Withheld[0] = "ovrp_GetStatus2";
    g_Withheld[1] = "ovrp_GetStatus";
    SetOVRSymbolResolver(&WithholdingResolver);
    LogCapture log;
    OVRPluginTable table;
    EXPECT_FALSE(ResolveOVRPlugin(PluginModule(), table));
    // Resolving the table directly logs an error that names just ovrp_GetStatus, whichever of the
    // two a layer was expected to have.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"VR: Oculus could not be loaded: ovrp_GetStatus."});
}

TEST_F(VRLayer, StatusBitsComeFromEitherStatusCall)
{
    for (const bool withStatus2 : {true, false})
    {
        // The second place stays null, so ovrp_GetStatus can be found in both rounds, and only the
        // newer call comes and goes.
        g_Withheld[0] = withStatus2 ? nullptr : "ovrp_GetStatus2";
        SetOVRSymbolResolver(&WithholdingResolver);
        OVRPluginTable table;
        ASSERT_TRUE(ResolveOVRPlugin(PluginModule(), table));
        EXPECT_EQ(table.hasStatus2, withStatus2);
        // A headset counts as present only once the layer is initialised: plugged in but not
        // initialised, the second row, still reads as absent.
        const struct
        {
            bool present, initialize, initialized, sees;
        } cases[] = {{false, false, false, false}, {true, false, false, false}, {false, true, true, false}, {true, true, true, true}};
        for (const auto& c : cases)
        {
            OvrpScript script;
            script.present = c.present;
            Script(script);
            // The layer keeps its state from one row to the next, so each row starts by shutting
            // it down; otherwise a row without initialisation would see the one before.
            table.shutdown();
            if (c.initialize)
                table.initialize(1, nullptr);
            EXPECT_EQ(OVRIsInitialized(table), c.initialized) << withStatus2 << c.present << c.initialize;
            EXPECT_EQ(OVRIsPresent(table), c.sees) << withStatus2 << c.present << c.initialize;
        }
        // Leaves the layer uninitialised for the next round, which resolves a new table over the
        // same module.
        table.shutdown();
    }
}

TEST_F(VRLayer, TheLayerOfThisPlayerReportsNoHeadsetSoTheDeviceStaysOffAndSaysSoOnce)
{
    ConsoleCapture console;
    CreateVRDevice(kVRDeviceOculus);
    VRDeviceBase* device = GetVRDevice();
    // A missing headset does not replace the device as a missing symbol does: it stays the headset
    // device, merely inactive.
    ASSERT_EQ(device->GetDeviceType(), kVRDeviceOculus);
    device->StartForScene();
    // Started twice on purpose: the message may still appear only once.
    device->StartForScene();
    EXPECT_FALSE(device->IsPresent());
    EXPECT_FALSE(device->IsActive());
    EXPECT_FALSE(device->GetEnabled());
    EXPECT_EQ(device->GetNativePtr(), nullptr);
    EXPECT_EQ(device->GetModel(), "");
    // Destroyed before the console capture ends, so a repeat of the message during shutdown would
    // be caught too.
    DestroyVRDevice();
    const std::string text = console.Finish();
    const std::string line = "[VRDevice] No headset present; rendering without VR.\n";
    // Must stop the test when the line is missing: npos + 1 wraps to 0, and the second search
    // would start from the beginning.
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << text;
}

TEST_F(VRLayer, EnablingOrLoadingADeviceInAProjectWithoutVRWarnsAndChangesNothing)
{
    CreateVRDevice(kVRDeviceSplit);
    VRDeviceBase* device = GetVRDevice();
    // Switched off while VR is still supported, so that the later SetEnabled(true) asks for a real
    // change and has something to refuse.
    device->SetEnabled(false);
    m_Settings->virtualRealitySupported = false;
    LogCapture log;
    device->SetEnabled(true);
    RequestVRDevice(kVRDeviceStereo, false);
    const std::string warning = "Virtual Reality is not supported in this project. Enable Virtual Reality Supported in Player Settings.";
    // The same text twice, once from SetEnabled and once from RequestVRDevice.
    EXPECT_EQ(log.Messages(LogType_Warning), (std::vector<std::string>{warning, warning}));
    EXPECT_FALSE(device->GetEnabled());
    EXPECT_FALSE(IsVRDeviceChangePending());
}

TEST_F(VRLayer, DeviceRequestsIgnoreUnknownTypesAndTheCurrentOneUnlessForced)
{
    VRModuleSetup();
    CreateVRDevice(kVRDeviceSplit);
    LogCapture log;
    RequestVRDevice(7, false);
    // Forcing does not help an unknown type; 5 is the first number past the named ones.
    RequestVRDevice(5, true);
    RequestVRDevice(kVRDeviceSplit, false);
    EXPECT_FALSE(IsVRDeviceChangePending());
    EXPECT_TRUE(log.Messages().empty());
    // Force matters only here: it lets the current type be asked for again, which recreates the
    // device.
    RequestVRDevice(kVRDeviceSplit, true);
    EXPECT_TRUE(IsVRDeviceChangePending());
}

TEST_F(VRLayer, ARequestWaitsForTheNextFrameStartAndForThePauseToEnd)
{
    VRModuleSetup();
    ASSERT_TRUE(SlotSet(PlayerLoopSlot::VRFrameStart));
    CreateVRDevice(kVRDeviceSplit);
    g_PlayerPause = 2;
    RequestVRDevice(kVRDeviceStereo, false);
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceSplit) << "not before the frame starts";
    // The paused frame start must keep the request, not drop it, as nothing asks again before the
    // last frame start below.
    RunSlot(PlayerLoopSlot::VRFrameStart);
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceSplit) << "not while paused";
    // Ends the pause for the test and also resets the global for the tests after it.
    g_PlayerPause = 0;
    RunSlot(PlayerLoopSlot::VRFrameStart);
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceStereo);
    EXPECT_FALSE(IsVRDeviceChangePending());
}

TEST_F(VRLayer, ASwitchRequestedEveryFrameSettlesOnTheLastRequest)
{
    VRModuleSetup();
    CreateVRDevice(kVRDeviceNone);
    const int types[] = {kVRDeviceSplit, kVRDeviceStereo, kVRDeviceOculus, kVRDeviceNone};
    for (int frame = 0; frame < 40; ++frame)
    {
        // Two requests a frame: only the second is made.
        RequestVRDevice(types[frame % 4], false);
        RequestVRDevice(types[(frame + 1) % 4], false);
        RunSlot(PlayerLoopSlot::VRFrameStart);
        // In frame 0 split and then stereo are requested, and stereo is installed. In frame 3 the
        // index wraps: none, then split. From frame 1 on the first request names the device
        // already in place.
        EXPECT_EQ(GetVRDevice()->GetDeviceType(), types[(frame + 1) % 4]) << frame;
    }
    // Frame 39 installed types[40 % 4], split, so this names the current device and must leave it
    // in place.
    RequestVRDevice(kVRDeviceSplit, false);
    RunSlot(PlayerLoopSlot::VRFrameStart);
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceSplit);
}

TEST_F(VRLayer, TheSettingsCallTheirHandlersOnlyOnAChange)
{
    CreateVRDevice(kVRDeviceSplit);
    VRDeviceBase* device = GetVRDevice();
    EXPECT_TRUE(device->GetShowDeviceView());
    EXPECT_FLOAT_EQ(device->GetRenderScale(), 1.0f);
    device->SetRenderScale(1.0000005f);
    EXPECT_FLOAT_EQ(device->GetRenderScale(), 1.0f) << "within 0.000001 nothing changes";
    device->SetRenderScale(0.5f);
    EXPECT_FLOAT_EQ(device->GetRenderScale(), 0.5f);
    // The device view switched off clears the screen once, at the next frame.
    device->SetShowDeviceView(false);
    // Cleared after the switch, so the count covers only what the two BeginFrame calls draw.
    m_Device.ClearLog();
    device->BeginFrame();
    device->BeginFrame();
    size_t clears = 0;
    for (const std::string& line : m_Device.Lines())
        clears += line.rfind("Clear", 0) == 0;
    EXPECT_EQ(clears, 1u);
}

TEST_F(VRLayer, TheNoneDeviceAnswersZeroAndIdentityForEveryNode)
{
    CreateVRDevice(kVRDeviceNone);
    for (int node = 0; node <= 4; ++node)
    {
        // Both outputs start with values that are not the answer, so a device that leaves them
        // untouched fails.
        Vector3f position(9, 9, 9);
        Quaternionf rotation(1, 2, 3, 4);
        GetVRDevice()->GetLocalPosition(position, node);
        GetVRDevice()->GetLocalRotation(rotation, node);
        EXPECT_EQ(position, Vector3f(0, 0, 0)) << node;
        EXPECT_EQ(rotation, Quaternionf::identity()) << node;
    }
    EXPECT_FALSE(GetVRDevice()->IsActive());
    EXPECT_FALSE(GetVRDevice()->GetEnabled());
}

TEST_F(VRLayer, TheStereoDeviceMovesEachEyeByHalfTheSeparationAndWarnsOfMirrorMode)
{
    g_ScreenStereo = true;
    CreateVRDevice(kVRDeviceStereo);
    VRDeviceBase* device = GetVRDevice();
    EXPECT_TRUE(device->IsActive());
    Camera* camera = NewCamera(Vector3f(1, 2, -10));
    camera->SetStereoSeparation(0.2f);
    camera->SetStereoMirrorMode(true);
    LogCapture log;
    // Two frames, because the mirror-mode warning comes once per frame and is not held back after
    // the first: two are expected below.
    for (int frame = 0; frame < 2; ++frame)
    {
        device->SetCamera(camera);
        StereoEyeParameters eyes[2];
        device->GetEyeParameters(eyes[0], 0);
        device->GetEyeParameters(eyes[1], 1);
        const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
        // Moving an eye left shifts the world right in its view, so eye 0 gains half of 0.2 and
        // eye 1 loses it.
        EXPECT_NEAR(eyes[0].worldToEye.Get(0, 3), view.Get(0, 3) + 0.1f, 1e-6f);
        EXPECT_NEAR(eyes[1].worldToEye.Get(0, 3), view.Get(0, 3) - 0.1f, 1e-6f);
        EXPECT_NEAR(eyes[0].position.x - eyes[1].position.x, -0.2f, 1e-5f) << "the left eye is to the left";
        Matrix4x4f cullView, cullProjection;
        float separation = 0;
        device->GetCullingParameters(cullView, cullProjection, separation);
        // This device reports the separation as negative, whereas the headset device gives a
        // positive one.
        EXPECT_FLOAT_EQ(separation, -0.2f);
        device->FinishStereo();
    }
    EXPECT_EQ(log.Messages(LogType_Warning).size(), 2u);
    EXPECT_EQ(log.Messages(LogType_Warning)[0], "StereoMirrorMode not yet supported with Stereo renderer.");
    // Shows the device turning inactive with the flag and puts the global back for other tests.
    g_ScreenStereo = false;
    EXPECT_FALSE(device->IsActive()) << "the stereo device follows the screen's stereo output";
}
} // namespace vrtest
