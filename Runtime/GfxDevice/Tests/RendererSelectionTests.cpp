// Renderer selection: the graphics options, the threading flags, the order
// of the candidates with what each prints, installing and destroying the
// device, the multisample budget, and a real start on the null device from
// build settings loaded out of a "mainData" file.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/Core/Utilities/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
using Attempts = std::vector<std::pair<int, uint32_t>>;

// What the injected sources answer and what the factory saw.
struct Inputs
{
    // Names are compared whole, so "force-glcore" is not found when just "force-glcore45" is
    // present. The order of the list does not change what FakeHasOption answers, so precedence
    // between two options comes from the parser.
    std::vector<std::string> options;
    // Two processors is the default because the threaded path depends on it: a recorded type 2 is
    // then asked for with flags 1, where one processor gives 0.
    int processors = 2;
    // No value and an empty list are different inputs: the first makes FakeGraphicsAPIs answer
    // false, the second makes it answer true with nothing in the list.
    std::optional<std::vector<int32_t>> graphicsAPIs; // none: no build settings
    // Checked before recorded, so a type in both sets fails. A failing type prints nothing, unlike
    // a type that reaches its real creator and is refused there.
    std::set<int> failing;                            // answer null at once
    std::set<int> recorded;                           // answer a recording device
    // Pairs of type and creation flags in the order the factory was asked, refused attempts
    // included.
    Attempts attempts;
    // Written by a failing attempt, before it gives up.
    bool failingWritesCaps = false;
};
// The fakes take no context argument, so what they answer and what they saw has to live in a
// global. They read it at call time, which lets a test fill it in after SetUp has installed them.
Inputs g_In;

bool FakeHasOption(std::string_view name) { return std::find(g_In.options.begin(), g_In.options.end(), name) != g_In.options.end(); }
int FakeProcessors() { return g_In.processors; }
bool FakeGraphicsAPIs(std::vector<int32_t>& out)
{
    // The output list is left untouched when there are no build settings, so a caller has to go by
    // the returned value.
    if (!g_In.graphicsAPIs)
        return false;
    out = *g_In.graphicsAPIs;
    return true;
}
// Types listed as failing or recorded never reach the real creators; the
// others do, with their own lines.
GfxDevice* FakeCreate(int type, uint32_t flags)
{
    // Noted before the outcome is decided, so an attempt that ends in null still shows in the
    // list.
    g_In.attempts.push_back({type, flags});
    if (g_In.failing.count(type))
    {
        if (g_In.failingWritesCaps)
        {
            // These go straight into the global caps and are not undone on the way out, which lets
            // a test see what the next device overwrites and what it inherits.
            gGraphicsCaps.rendererString = "Half-made";
            gGraphicsCaps.maxTextureSize = 1234;
            gGraphicsCaps.hasComputeShader = true;
        }
        return nullptr;
    }
    if (g_In.recorded.count(type))
    {
        RecordingGfxDevice* device = VELKA_NEW(RecordingGfxDevice, kMemGfxDevice)();
        // The recording device takes on the type that was asked for, so GetRenderer() tells which
        // candidate won.
        device->SetRenderer(GfxDeviceRenderer(type));
        return device;
    }
    // The real creator takes just the reference rasterizer choice. The threading bits of the flags
    // can be checked through g_In.attempts but have no effect on the device made here.
    return CreateGfxDevice(type, (flags & kGfxCreateReferenceRasterizer) != 0);
}

// What a successful start on the null device prints. It is compared whole, so an additional line,
// such as one from an earlier candidate, fails the test.
const char kNullLines[] = "NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n    Vendor:   Velka Technologies\n";
// Expected in two places: the error messages hold exactly this text, while the console shows it
// with one more "\n" at the end.
const char kNoDevice[] = "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c installed, have drivers for your\r\n"
                         "graphics card and have not disabled 3D acceleration\r\nin display settings.";

// Runs selection against the four fake sources. Renderer state is global, so both SetUp and
// TearDown bring the device, the caps and the error messages back to a blank start.
class RendererSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A device left installed by an earlier test goes first, since the tests count on starting
        // with none.
        DestroyGfxDevice();
        gGraphicsCaps = GraphicsCaps();
        ClearErrorMessages();
        g_In = Inputs();
        GfxDeviceSelectionSources sources;
        sources.hasOption = &FakeHasOption;
        sources.processorCount = &FakeProcessors;
        sources.graphicsAPIs = &FakeGraphicsAPIs;
        sources.createDevice = &FakeCreate;
        // All four sources are replaced together, so the real command line, processor count and
        // build settings cannot change an expected result.
        SetGfxDeviceSelectionSourcesForTests(sources);
        // Paired with UninstallHookRows in TearDown; the rows stay in place for the whole test
        // body.
        InstallHookRows(GfxDeviceHookRows());
    }
    void TearDown() override
    {
        // The device is destroyed while the fake sources and the hook rows are still installed,
        // and these are taken away afterwards.
        DestroyGfxDevice();
        // An empty set of sources puts the defaults back.
        SetGfxDeviceSelectionSourcesForTests({});
        UninstallHookRows(GfxDeviceHookRows());
        // Undoes an edit made through m_MathHooks, so a colour space chosen by one test does not
        // reach the next.
        m_MathHooks.Restore();
        ClearErrorMessages();
        gGraphicsCaps = GraphicsCaps();
    }
    HookOverride<&GetMathHooks, &SetMathHooks> m_MathHooks;
};
} // namespace

// Gaps inside the table, such as 5 and 7, have an empty name, while numbers outside it, such as 21
// and -1, get "Unknown device type". Neither kind is threadable.
TEST(RendererNames, TableWithGapsAndUnknownTypes)
{
    const struct
    {
        int type;
        const char* name;
        // This answer feeds the creation flags: in the candidates table below, a type that is not
        // threadable, such as 4 or 17, is asked for with the 4 bit added.
        bool threadable;
    } cases[] = {
        {0, "OpenGL", false},
        {1, "Direct3D 9", true},
        {2, "Direct3D 11", true},
        {3, "PS3", false},
        {4, "Null", false},
        {5, "", false},
        {6, "Xbox 360", true},
        {7, "", false},
        {8, "OpenGL ES 2", false},
        {9, "", false},
        {10, "", false},
        {11, "OpenGL ES 3", false},
        {12, "PS Vita", true},
        {13, "PS4", true},
        {14, "Xbox One", true},
        {15, "PSM", false},
        {16, "Metal", false},
        {17, "OpenGL Core", false},
        {18, "Direct3D 12", true},
        {19, "Nintendo 3DS", false},
        {20, "Wii U", true},
        {21, "Unknown device type", false},
        {1000, "Unknown device type", false},
        {-1, "Unknown device type", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(GetGfxDeviceRendererName(c.type), c.name) << c.type;
        EXPECT_EQ(IsGfxDeviceRendererThreadable(c.type), c.threadable) << c.type;
    }
}

// Several options may be given at once and a fixed precedence decides. Direct3D 11 beats Direct3D
// 9 and Direct3D 12 beats OpenGL, whichever comes first in the list.
TEST_F(RendererSelectionTest, OptionsSetTheRendererLevelAndThreadingMode)
{
    const struct
    {
        std::vector<std::string> options;
        // A renderer of -1 means none is forced. Mode 3 is the default when no threading option is
        // given; direct gives 0, mt gives 1 and st gives 2. Level 0 means no OpenGL option set
        // one: "force-opengl" with "force-d3d12" gives renderer 18 but still level 5.
        int renderer, mode, level;
        bool reference;
    } cases[] = {
        {{}, -1, 3, 0, false},
        {{"force-d3d11", "force-d3d9"}, 2, 3, 0, false},
        {{"force-d3d9"}, 1, 3, 0, false},
        {{"force-gles", "force-opengl"}, 0, 3, 5, false},
        {{"force-glcore41", "force-glcore32"}, 17, 3, 6, false},
        {{"force-glcore"}, 17, 3, 13, false},
        {{"force-glcore45"}, 17, 3, 13, false},
        {{"force-gles20"}, 8, 3, 1, false},
        {{"force-gles30", "force-gles31"}, 11, 3, 3, false},
        {{"force-gles31aep"}, 11, 3, 4, false},
        // A later renderer option keeps the level of an earlier one.
        {{"force-glcore33", "force-d3d11"}, 2, 3, 7, false},
        {{"force-opengl", "force-d3d12", "force-d3d9"}, 18, 3, 5, false},
        {{"force-gfx-st", "force-gfx-mt"}, -1, 2, 0, false},
        {{"force-gfx-mt", "force-gfx-direct"}, -1, 0, 0, false},
        {{"force-gfx-mt"}, -1, 1, 0, false},
        {{"force-d3d9-ref"}, -1, 3, 0, true},
    };
    for (const auto& c : cases)
    {
        g_In.options = c.options;
        // The cases share one selection state with no reset between them, so parsing has to start
        // from the defaults. The last case shows it: it expects mode 3 although the case before it
        // left mode 1.
        ParseGfxDeviceCommandLine();
        const GfxDeviceSelectionState& s = GetGfxDeviceSelectionState();
        // The cases have no names, so the option list itself identifies a failing one.
        const std::string what = ::testing::PrintToString(c.options);
        EXPECT_EQ(s.forcedRenderer, c.renderer) << what;
        EXPECT_EQ(s.threadingMode, c.mode) << what;
        EXPECT_EQ(s.levelGL, c.level) << what;
        EXPECT_EQ(s.referenceRasterizer, c.reference) << what;
    }
}

// Flags are a sum of bits: 1 for a threaded client, 2 for the reference rasterizer, 4 for direct.
// Type 2 on two processors gets 1, and with "force-gfx-direct" it gets 4 + 1 = 5; on one processor
// direct gives 4. A candidate list that yields no device is followed by types 2 and 1, even if
// they were tried before.
TEST_F(RendererSelectionTest, CandidatesFlagsAndLinesTable)
{
    using V = std::vector<int32_t>;
    // Printed by the real creators, so these lines are expected for types that are neither failing
    // nor recorded. In the row with the list 4, 17, 2, type 4 fails silently, 17 prints its own
    // line and 2 is recorded, which leaves one line in all.
    const std::string d3d11 = "d3d11: no D3D11 installed\n", d3d9 = "d3d: no D3D9 installed\n";
    const std::string noDevice = std::string(kNoDevice) + "\n";
    const struct
    {
        const char* what;
        std::vector<std::string> options;
        int processors;
        std::optional<V> apis;
        std::set<int> failing, recorded;
        // The whole sequence is compared, so a skipped, repeated or reordered candidate fails the
        // row.
        Attempts attempts;
        std::string console;
        int renderer; // -1: no device
    } cases[] = {
        {"one processor: client without a render thread", {}, 1, V{2}, {}, {2}, {{2, 0}}, "", 2},
        {"two processors: threaded", {}, 2, V{2}, {}, {2}, {{2, 1}}, "", 2},
        {"batch mode is never threaded", {"batchmode"}, 8, V{2}, {}, {2}, {{2, 0}}, "", 2},
        {"automated is never threaded", {"automated"}, 8, V{2}, {}, {2}, {{2, 0}}, "", 2},
        {"direct on two processors", {"force-gfx-direct"}, 2, V{2}, {}, {2}, {{2, 5}}, "", 2},
        {"direct on one processor", {"force-gfx-direct"}, 1, V{2}, {}, {2}, {{2, 4}}, "", 2},
        {"st beats mt", {"force-gfx-st", "force-gfx-mt"}, 2, V{2}, {}, {2}, {{2, 0}}, "", 2},
        {"mt on one processor", {"force-gfx-mt"}, 1, V{2}, {}, {2}, {{2, 1}}, "", 2},
        {"the null device is never behind the client", {}, 2, V{4}, {}, {}, {{4, 5}}, kNullLines, 4},
        {"the list in order, the added 4 only for its own type",
         {},
         2,
         V{4, 17, 2},
         {4},
         {2},
         {{4, 5}, {17, 5}, {2, 1}},
         "OpenGL: no OpenGL Core device in this player yet\n",
         2},
        {"forced Direct3D 11 fails over to the list",
         {"force-d3d11", "force-d3d9"},
         2,
         V{4},
         {},
         {},
         {{2, 1}, {4, 5}},
         "Forcing GfxDevice: Direct3D 11\n" + d3d11 + kNullLines,
         4},
        {"forced Direct3D 12 and nothing else",
         {"force-d3d12"},
         2,
         V{},
         {},
         {},
         {{18, 1}, {2, 1}, {1, 1}},
         "Forcing GfxDevice: Direct3D 12\nd3d12: no D3D12 installed.\n" + d3d11 + d3d9 + noDevice,
         -1},
        {"forced OpenGL keeps every later candidate direct",
         {"force-gfx-mt", "force-opengl"},
         2,
         V{},
         {},
         {1},
         {{0, 5}, {2, 5}, {1, 5}},
         "Forcing GfxDevice: OpenGL\nOpenGL: no OpenGL device in this player yet\n" + d3d11,
         1},
        {"forced OpenGL ES fails over to the null device",
         {"force-gles"},
         1,
         V{4},
         {11},
         {},
         {{11, 4}, {4, 4}},
         std::string("Forcing GfxDevice: OpenGL ES 3\n") + kNullLines,
         4},
        {"an empty list falls to Direct3D 11, then 9", {}, 2, V{}, {}, {1}, {{2, 1}, {1, 1}}, d3d11, 1},
        {"no build settings at all", {}, 2, std::nullopt, {}, {}, {{2, 1}, {1, 1}}, d3d11 + d3d9 + noDevice, -1},
        {"a list of no usable type",
         {},
         2,
         V{2, 1, 99, 5},
         {},
         {},
         {{2, 1}, {1, 1}, {99, 5}, {5, 5}, {2, 1}, {1, 1}},
         d3d11 + d3d9 + d3d11 + d3d9 + noDevice,
         -1},
        {"reference rasterizer on every attempt", {"force-d3d9-ref"}, 1, V{}, {}, {1}, {{2, 2}, {1, 2}}, d3d11, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built from a fresh Inputs, so the attempts of the row before are dropped along with its
        // options.
        Inputs in;
        in.options = c.options;
        in.processors = c.processors;
        in.graphicsAPIs = c.apis;
        in.failing = c.failing;
        in.recorded = c.recorded;
        g_In = in;
        // Capturing starts just before the start call, which keeps the setup and the previous
        // row's shutdown out of the compared text.
        ConsoleCapture console;
        // The options are read inside this call; the test does not parse them first, yet the
        // forced renderers show up in the attempts.
        const bool created = InitializeGfxDevice();
        EXPECT_EQ(console.Finish(), c.console);
        EXPECT_EQ(g_In.attempts, c.attempts);
        EXPECT_EQ(created, c.renderer >= 0);
        EXPECT_EQ(IsGfxDeviceCreated(), c.renderer >= 0);
        // The failed expectations above do not stop the row, so the device is asked for only when
        // one is really installed.
        if (c.renderer >= 0 && IsGfxDeviceCreated())
        {
            EXPECT_EQ(int(GetGfxDevice().GetRenderer()), c.renderer);
        }
        // An earlier candidate that was refused may print to the console, but it must leave no
        // error message once a later one succeeds.
        EXPECT_EQ(std::string(GetErrorMessages().c_str()), c.renderer >= 0 ? "" : kNoDevice);
        // SetUp runs once for the test and not once a row, so each row cleans up the global state
        // for the next.
        DestroyGfxDevice();
        ClearErrorMessages();
        gGraphicsCaps = GraphicsCaps();
    }
}

TEST_F(RendererSelectionTest, BeforeGraphicsCallbacksRunFirstInOrder)
{
    // Static because the member functions of a local struct cannot reach the automatic variables
    // of the enclosing function.
    static std::vector<std::string> order;
    // The static outlives the test body, so entries from a repeated run in the same process are
    // dropped here.
    order.clear();
    struct Callbacks
    {
        // The number of attempts so far goes into the entry, so "first:0" proves that no device
        // had been asked for when the callback ran.
        static void First() { order.push_back("first:" + std::to_string(g_In.attempts.size())); }
        static void Second() { order.push_back("second"); }
    };
    CallbackArray& callbacks = GlobalCallbacks::Get().beforeInitializeGfxDevice;
    callbacks.Register(&Callbacks::First);
    callbacks.Register(&Callbacks::Second);
    g_In.graphicsAPIs = std::vector<int32_t>{2};
    g_In.recorded = {2};
    // A plain expectation and not an ASSERT, so the callbacks below are unregistered even when the
    // start fails.
    EXPECT_TRUE(InitializeGfxDevice());
    // The callback array is global; an entry left behind would run in the device starts of later
    // tests.
    callbacks.Unregister(&Callbacks::First);
    callbacks.Unregister(&Callbacks::Second);
    EXPECT_EQ(order, (std::vector<std::string>{"first:0", "second"}));
}

TEST_F(RendererSelectionTest, AFailedAttemptLeavesWhatItWroteAndTheNextDeviceIsInstalled)
{
    // Type 2 writes its caps and gives up, then type 4, being neither failing nor recorded, is
    // made by the real creator.
    g_In.graphicsAPIs = std::vector<int32_t>{2, 4};
    g_In.failing = {2};
    g_In.failingWritesCaps = true;
    ConsoleCapture console;
    ASSERT_TRUE(InitializeGfxDevice());
    // The capture just keeps the null device's lines out of the test output; their text is checked
    // elsewhere.
    console.Finish();
    ASSERT_TRUE(IsGfxDeviceCreated());
    GfxDevice& device = GetGfxDevice();
    // The type number alone could also come from a recording device, so the class is checked as
    // well.
    EXPECT_NE(dynamic_cast<GfxDeviceNull*>(&device), nullptr);
    EXPECT_EQ(int(device.GetRenderer()), 4);
    // The null device names these over the failed attempt's values...
    EXPECT_EQ(gGraphicsCaps.rendererString, "Null Device");
    // The failed attempt had written 1234 here.
    EXPECT_EQ(gGraphicsCaps.maxTextureSize, 4096);
    // ...and leaves this one as the failed attempt wrote it.
    EXPECT_TRUE(gGraphicsCaps.hasComputeShader);
    EXPECT_EQ(GetGfxDevice().GetRenderer(), device.GetRenderer());
}

TEST_F(RendererSelectionTest, InstallDerivesTheFlagsMakesTheMapAndAnswersTheColourSpace)
{
    struct Settings
    {
        // Stands in for the player settings: the returned true says that there is an answer, and
        // the space goes out through the reference.
        static bool Linear(int& space)
        {
            space = kLinearColorSpace;
            return true;
        }
    };
    m_MathHooks.Edit([](MathHooks& hooks) { hooks.playerSettingsColorSpace = &Settings::Linear; });
    g_In.graphicsAPIs = std::vector<int32_t>{2};
    g_In.recorded = {2};
    // A device whose caps allow deferred lighting; derived once it is installed.
    gGraphicsCaps.shaderCaps = 30;
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    gGraphicsCaps.hasPackedDepthStencil = true;
    gGraphicsCaps.hasTwoSidedStencil = true;
    gGraphicsCaps.maxMRTs = 4;
    gGraphicsCaps.hasSRGBReadWrite = true;
    // The memory size is fixed for the start, so the derived flags do not depend on the machine
    // running the test.
    systeminfo::SetPhysicalMemoryMBForTests(1024);
    ASSERT_TRUE(InitializeGfxDevice());
    systeminfo::SetPhysicalMemoryMBForTests(-1);
    EXPECT_TRUE(gGraphicsCaps.hasPrePassRenderLoop);
    EXPECT_TRUE(gGraphicsCaps.hasDeferredRenderLoop);
    EXPECT_EQ(GetActiveColorSpace(), kLinearColorSpace);
    // The colour space is worked out when asked: without sRGB read and write the linear setting
    // answers gamma, and turning the cap back on below restores linear for the check after
    // shutdown.
    gGraphicsCaps.hasSRGBReadWrite = false;
    EXPECT_EQ(GetActiveColorSpace(), kGammaColorSpace);
    gGraphicsCaps.hasSRGBReadWrite = true;

    // The entry shows that the map is usable once a device is installed, and it serves as a marker
    // for the check after the shutdown.
    GetTextureIdMap().UpdateTexture(40, 77);
    EXPECT_EQ(GetTextureIdMap().QueryNativeTexture(40), 77);
    gGraphicsCaps.vendorString = "Vendor";
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(GetActiveColorSpace(), kGammaColorSpace); // no device installed
    EXPECT_TRUE(gGraphicsCaps.vendorString.empty());
    // Shutdown empties the strings of the caps but leaves the numbers, so 30 is still here.
    EXPECT_EQ(gGraphicsCaps.shaderCaps, 30);
    // A new map: the old identifiers went with the device.
    EXPECT_FALSE(GetTextureIdMap().Contains(40));
}

TEST_F(RendererSelectionTest, ASecondDestroyDoesNothing)
{
    g_In.graphicsAPIs = std::vector<int32_t>{4};
    ConsoleCapture console;
    ASSERT_TRUE(InitializeGfxDevice());
    console.Finish();
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_TRUE(gGraphicsCaps.rendererString.empty());
    // This string and the map entry are planted after the first shutdown. A second one that did
    // any clearing would lose the string, and a remade map would lose the entry.
    gGraphicsCaps.rendererString = "Set after shutdown";
    GetTextureIdMap().UpdateTexture(12, 34);
    DestroyGfxDevice();
    EXPECT_EQ(gGraphicsCaps.rendererString, "Set after shutdown");
    EXPECT_EQ(GetTextureIdMap().QueryNativeTexture(12), 34);
    // A failed start is shut down like a good one.
    g_In = Inputs();
    // An empty list leads to types 2 and 1, and both are set to fail, so the start ends with no
    // device.
    g_In.graphicsAPIs = std::vector<int32_t>{};
    g_In.failing = {1, 2};
    ConsoleCapture quiet;
    EXPECT_FALSE(InitializeGfxDevice());
    quiet.Finish();
    DestroyGfxDevice();
    // The string planted earlier is gone now, so shutdown does its clearing after a failed start
    // too, although no device was installed.
    EXPECT_TRUE(gGraphicsCaps.rendererString.empty());
}

TEST_F(RendererSelectionTest, AntiAliasingFitsTheVideoMemoryBudget)
{
    struct VR : IVRDevice
    {
        bool DisablesBackBufferAntiAliasing() override { return disables; }
        // Read at the time of the call, so the test can change the answer while the device stays
        // set.
        bool disables = false;
    };
    const struct
    {
        const char* what;
        float memoryMB;
        bool multisample;
        // An expected 0 means no multisampling, which is also the result when one sample is asked
        // for or left. A count that fits is returned as it is, so 6 stays 6, and one that does not
        // fit is halved until it does.
        int width, height, samples, expected;
    } cases[] = {
        {"1 GB: 8 samples fit", 1024, true, 1920, 1080, 8, 8},
        {"128 MB: halved to 2", 128, true, 1920, 1080, 8, 2},
        {"no multisampled targets", 1024, false, 1920, 1080, 8, 0},
        {"one sample asked", 1024, true, 1920, 1080, 1, 0},
        {"no samples asked", 1024, true, 1920, 1080, 0, 0},
        {"halved down to one gives none", 16, true, 1920, 1080, 8, 0},
        {"a count that is no power of two", 1024, true, 1920, 1080, 6, 6},
        // 68 x 7680 x 4320 bytes overflow 32 bits: 8 samples must not look free.
        {"8K with 8 samples in 2 GB", 2048, true, 7680, 4320, 8, 2},
        {"8K with 8 samples in 8 GB", 8192, true, 7680, 4320, 8, 8},
    };
    for (const auto& c : cases)
    {
        gGraphicsCaps.videoMemoryMB = c.memoryMB;
        gGraphicsCaps.hasMultiSampleRenderTargets = c.multisample;
        // The 4s are byte sizes: 8 samples take 8 x (4 + 4) + 4 = 68 bytes a pixel, about 134 MB
        // at 1920 x 1080. With 128 MB, 4 samples at 36 bytes need about 71 MB and are still
        // refused, while 2 at 20 bytes need about 40 MB and pass. The budget is therefore less
        // than the whole video memory.
        EXPECT_EQ(ChooseAntiAliasingForVideoMemory(c.width, c.height, 4, 4, 4, c.samples), c.expected) << c.what;
    }
    // The last row left 8192 MB. Going back to the first row's values means that a result other
    // than 8 can come only from the VR device.
    gGraphicsCaps.videoMemoryMB = 1024;
    gGraphicsCaps.hasMultiSampleRenderTargets = true;
    VR vr;
    SetIVRDevice(&vr);
    EXPECT_EQ(ChooseAntiAliasingForVideoMemory(1920, 1080, 4, 4, 4, 8), 8);
    vr.disables = true;
    EXPECT_EQ(ChooseAntiAliasingForVideoMemory(1920, 1080, 4, 4, 4, 8), 0);
    // The VR device is a local, so the global pointer must be cleared before it goes out of scope.
    SetIVRDevice(nullptr);
}

// The player's order on a "mainData" written by the fixture writer: the
// global managers are preloaded, then the graphics start reads the build
// settings with every source left at its default.
class RendererSelectionStartUpTest : public ManagerTest
{
protected:
    void TearDown() override
    {
        // The graphics state is undone before the base fixture, the reverse of the order in which
        // they were set up.
        DestroyGfxDevice();
        ClearErrorMessages();
        gGraphicsCaps = GraphicsCaps();
        ManagerTest::TearDown();
    }
};

TEST_F(RendererSelectionStartUpTest, BuildSettingsListingTheNullDeviceStartOnIt)
{
    // This fixture has no SetUp of its own, so the test itself clears what an earlier one may have
    // left.
    DestroyGfxDevice();
    gGraphicsCaps = GraphicsCaps();
    StoredBuildSettings build;
    build.graphicsAPIs = {4};
    const std::string path = WriteMainData(kMainDataComplete, false, true, {}, {}, build);
    // An empty string means that the preload reported no error. It has to come before the graphics
    // start, which takes its list of types from the loaded build settings.
    ASSERT_EQ(PreloadGlobalManagers(path.c_str()), "");
    ASSERT_NE(GetBuildSettingsPtr(), nullptr);
    // With the default sources in place, the list holding type 4 must come from the written file
    // and not from a fake.
    SetGfxDeviceSelectionSourcesForTests({});

    ConsoleCapture console;
    ASSERT_TRUE(InitializeGfxDevice());
    // Nothing but the null device's lines: no renderer was forced and no other candidate printed a
    // refusal first.
    EXPECT_EQ(console.Finish(), kNullLines);
    EXPECT_EQ(int(GetGfxDevice().GetRenderer()), 4);
    EXPECT_TRUE(GetErrorMessages().empty());
    // A reference and not a copy, so the checks after the shutdown below see the changed caps.
    const GraphicsCaps& caps = gGraphicsCaps;
    EXPECT_EQ(caps.rendererString, "Null Device");
    EXPECT_EQ(caps.maxRenderTextureSize, 0);
    EXPECT_FALSE(GetGfxDevice().IsTextureSizeSupported(16, 16, RenderTextureFormat(0), DepthBufferFormat(0)));
    EXPECT_FALSE(caps.hasRenderToTexture);
    EXPECT_FALSE(caps.hasMultiSampleRenderTargets);
    EXPECT_EQ(caps.maxAnisoLevel, 0);
    // Formats 0 and 21 are supported and 22 is not, which checks both sides of the upper edge.
    EXPECT_TRUE(caps.supportsTextureFormat[0] && caps.supportsTextureFormat[21]);
    EXPECT_FALSE(caps.supportsTextureFormat[22]);
    EXPECT_EQ(caps.maxMRTs, 1);
    EXPECT_FALSE(caps.hasStencil);
    // The value 4 sets bit 2 alone.
    EXPECT_EQ(caps.defaultStreamChannelsMask, 4u);
    // The counterpart of the install test: there the caps allow both render loops, while here,
    // with no render textures and no stencil, both derived flags stay false.
    EXPECT_FALSE(caps.hasPrePassRenderLoop);
    EXPECT_FALSE(caps.hasDeferredRenderLoop);

    DestroyGfxDevice();
    EXPECT_TRUE(caps.rendererString.empty());
    // As with the recording device, the strings are emptied while the numbers and the format table
    // keep what the null device wrote.
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_TRUE(caps.supportsTextureFormat[21]);
}
