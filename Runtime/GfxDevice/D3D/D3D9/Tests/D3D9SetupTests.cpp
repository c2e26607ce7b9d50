// Loading the Direct3D 9 runtime, enumerating an adapter's formats and
// choosing presentation formats, over a scripted IDirect3D9; the error and
// format helpers.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/Win32/Modules.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Runtime.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Utils.h"
#include "Runtime/GfxDevice/D3D/D3D9/Tests/ScriptedDirect3D9.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Direct3DCreate9 has a fixed signature with no room for a context, so the replacement finds its
// object and its behaviour through these two globals. They must be set before LoadD3D9 is called.
ScriptedDirect3D* s_Scripted = nullptr;
bool s_CreateAnswersNull = false;
// Hands the caller a reference of its own; the test keeps the first.
IDirect3D9* STDMETHODCALLTYPE ScriptedCreate(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION || s_CreateAnswersNull)
        return nullptr;
    // The object lives inside the fixture and starts with one reference, the test's own. A load
    // raises the count to 2, and it must be back at 1 once the load has failed or been undone,
    // which the tests check.
    s_Scripted->AddRef();
    return s_Scripted;
}
const Win32ModuleExport kScriptedExports[] = {{"Direct3DCreate9", reinterpret_cast<FARPROC>(&ScriptedCreate)}};

// Registers a d3d9.dll whose only export is ScriptedCreate, so LoadD3D9 runs its real path against
// m_Direct3D. The module registry and runtime state outlive a test, so TearDown has to put both
// back.
class D3D9LoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Scripted = &m_Direct3D;
        s_CreateAnswersNull = false;
        m_Direct3D.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
        Win32RegisterModule("d3d9.dll", kScriptedExports, 1);
    }
    void TearDown() override
    {
        // Unloading comes first, while m_Direct3D still exists to be released. The later steps
        // undo what a test may have changed, and the load count is read last so that a load left
        // open shows up.
        UnloadD3D9();
        GetD3D9RuntimeState().adapterIndex = 0;
        Win32TestWithholdModule("d3d9.dll", false);
        Win32TestWithholdExport("d3d9.dll", "Direct3DCreate9", false);
        InstallD3D9Modules();
        EXPECT_EQ(Win32TestModuleLoadCount("d3d9.dll"), 0) << "the module stays loaded";
    }

    ScriptedDirect3D m_Direct3D;
};

TEST_F(D3D9LoadTest, EachFailurePrintsItsLineAndLeavesNothingLoaded)
{
    // The script is a plain function pointer, so its lambdas capture nothing. They reach the
    // adapter through the parameter and everything else through globals.
    struct Case
    {
        const char* name;
        void (*script)(ScriptedDirect3D&);
        const char* line;
    };
    // The rows go deeper into the load one step at a time: module, export, object, display mode,
    // device type. Each leaves the steps before it working, so the printed line identifies the
    // step that failed.
    const Case cases[] = {
        {"no module", [](ScriptedDirect3D&) { Win32TestWithholdModule("d3d9.dll", true); }, "d3d: no D3D9 installed\n"},
        {"no export", [](ScriptedDirect3D&) { Win32TestWithholdExport("d3d9.dll", "Direct3DCreate9", true); },
         "d3d: Direct3DCreate9 not found\n"},
        {"no object", [](ScriptedDirect3D&) { s_CreateAnswersNull = true; }, "d3d: no 9.0c available\n"},
        {"no display mode", [](ScriptedDirect3D& d) { d.displayModeResult = D3DERR_NOTAVAILABLE; },
         "d3d: failed to get adapter mode (adapter 0 error 0x8876086a)\n"},
        {"no device type", [](ScriptedDirect3D& d) { d.deviceTypeResult = D3DERR_NOTAVAILABLE; },
         "d3d: no support for this device type (accelerated/ref)\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Assigning in place clears the previous row's results and reference count while
        // s_Scripted keeps pointing at the same object.
        m_Direct3D = ScriptedDirect3D();
        m_Direct3D.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
        s_CreateAnswersNull = false;
        // Withholding lasts until it is lifted, so without these two calls the first row's missing
        // module would hide the failures of the later ones.
        Win32TestWithholdModule("d3d9.dll", false);
        Win32TestWithholdExport("d3d9.dll", "Direct3DCreate9", false);
        c.script(m_Direct3D);
        ConsoleCapture console;
        EXPECT_FALSE(LoadD3D9(D3DDEVTYPE_HAL));
        // Comparing the complete output also shows that a failure prints one line and nothing
        // after it.
        EXPECT_EQ(console.Finish(), c.line);
        EXPECT_EQ(GetD3DObject(), nullptr);
        EXPECT_EQ(Win32TestModuleLoadCount("d3d9.dll"), 0);
        // In the first three rows no reference was handed out. In the last two the load held one
        // when it failed and had to give it back.
        EXPECT_EQ(m_Direct3D.references, 1) << "the object is released";
    }
}

TEST_F(D3D9LoadTest, AdapterBeyondTheCountUsesTheFirstAndNoModesIsReported)
{
    // With two adapters the valid indices are 0 and 1, so 3 is out of range. The load falls back
    // to 0 and writes that into the runtime state, where later code will read it.
    GetD3D9RuntimeState().adapterIndex = 3;
    m_Direct3D.adapters = 2;
    ASSERT_TRUE(LoadD3D9(D3DDEVTYPE_HAL));
    EXPECT_EQ(GetD3D9RuntimeState().adapterIndex, 0u);
    EXPECT_EQ(m_Direct3D.lastAdapter, 0u);
    EXPECT_EQ(GetD3DObject(), &m_Direct3D);
    // The first load has to be undone before the second, and the count returning to 1 shows that
    // the unload released the object.
    UnloadD3D9();
    EXPECT_EQ(m_Direct3D.references, 1);

    // Every back buffer refused: no combination at all.
    m_Direct3D.acceptedTypes = {{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE}};
    // The windowed X8R8G8B8 pairing above is still accepted. It is the lack of any depth format to
    // go with it that leaves the list of combinations empty and makes the load fail.
    m_Direct3D.depthFormats.clear();
    ConsoleCapture console;
    EXPECT_FALSE(LoadD3D9(D3DDEVTYPE_HAL));
    EXPECT_EQ(console.Finish(), "d3d: no video modes available\n");
}

TEST(D3D9Enumeration, FormatsOrdersAndMinimumSize)
{
    ScriptedDirect3D d3d;
    d3d.modes = {{400, 300, 60, D3DFMT_X8R8G8B8}, // too small
                 {800, 600, 60, D3DFMT_R5G6B5},   // first large mode: the adapter format is R5G6B5
                 {1024, 768, 60, D3DFMT_X8R8G8B8},
                 {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    // Each entry is an adapter format, a back buffer format and whether it is windowed. The three
    // accepted entries become the three combinations expected below.
    d3d.acceptedTypes = {
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE}, {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE}, {D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE}};
    d3d.depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};
    d3d.sampleCounts = {2, 4, 8, 32};
    D3D9Enumeration enumeration;
    ASSERT_TRUE(enumeration.Enumerate(&d3d, 0, D3DDEVTYPE_HAL));
    // Candidates go in their own order, not the modes': X8R8G8B8 has a
    // large mode, so it is the adapter format.
    EXPECT_EQ(enumeration.AdapterFormat(), D3DFMT_X8R8G8B8);
    const std::vector<D3D9DeviceCombo>& combos = enumeration.Combos();
    // Fatal on purpose, since the lines below index up to combos[2].
    ASSERT_EQ(combos.size(), 3u);
    EXPECT_EQ(combos[0].backBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_TRUE(combos[0].windowed);
    EXPECT_EQ(combos[1].backBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_FALSE(combos[1].windowed);
    EXPECT_EQ(combos[2].adapterFormat, D3DFMT_R5G6B5);
    // The expected order is the enumeration's own preference, not the script's, which names D24X8
    // before D24S8. D16 is supported here but dropped because it does not match the back buffer;
    // the fixture further down turns that match on.
    EXPECT_EQ(combos[0].depthFormats, (std::vector<D3DFORMAT>{D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32})) << "D16 fails the match";
    // The list begins with 0, for no multisampling, which the script never mentions. The scripted
    // 32 is left out, as Direct3D 9 sample types end at 16.
    EXPECT_EQ(combos[0].sampleCounts, (std::vector<int>{0, 2, 4, 8}));
    EXPECT_EQ(combos[0].presentationIntervals, d3d.intervals);

    // X8R8G8B8 with only small modes: the next candidate with a large one.
    d3d.modes = {{640, 350, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}};
    // The same object is enumerated again, and a count of 1 shows that earlier combinations are
    // replaced and not added to.
    EXPECT_TRUE(enumeration.Enumerate(&d3d, 0, D3DDEVTYPE_HAL));
    EXPECT_EQ(enumeration.AdapterFormat(), D3DFMT_R5G6B5);
    EXPECT_EQ(enumeration.Combos().size(), 1u);

    // Only small modes: the adapter format falls back to X8R8G8B8.
    d3d.modes = {{640, 350, 60, D3DFMT_R5G6B5}};
    EXPECT_FALSE(enumeration.Enumerate(&d3d, 0, D3DDEVTYPE_HAL));
    EXPECT_EQ(enumeration.AdapterFormat(), D3DFMT_X8R8G8B8);
}

// Choosing presentation parameters depends on the global gGraphicsCaps as well as on the
// enumeration. The fixture saves that record, sets the values these tests need and restores it
// afterwards, so other tests do not inherit them.
class D3D9PresentParametersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Caps = gGraphicsCaps;
        gGraphicsCaps.hasMultiSampleRenderTargets = true;
        // Large enough that the memory budget does not limit the sample count unless a row lowers
        // it.
        gGraphicsCaps.videoMemoryMB = 1024.0f;
        m_Direct3D.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5}};
        m_Direct3D.matchD16 = true;
    }
    void TearDown() override { gGraphicsCaps = m_Caps; }

    // Enumerates afresh on every call, so changes made to m_Direct3D or gGraphicsCaps between
    // calls take effect. The size is always 640 x 480, which the sample budget case relies on.
    D3DPRESENT_PARAMETERS Choose(D3DFORMAT desktop, bool windowed, int vsync, int antiAliasing)
    {
        D3D9Enumeration enumeration;
        EXPECT_TRUE(enumeration.Enumerate(&m_Direct3D, 0, D3DDEVTYPE_HAL));
        D3DPRESENT_PARAMETERS parameters{};
        // A marker value: the size passed in is 640 x 480, so 77 surviving shows that the width is
        // not written and stays the caller's to fill in.
        parameters.BackBufferWidth = 77;
        enumeration.ChoosePresentParameters(640, 480, desktop, windowed, vsync, antiAliasing, parameters);
        EXPECT_EQ(parameters.BackBufferWidth, 77u) << "other members are left alone";
        return parameters;
    }

    ScriptedDirect3D m_Direct3D;
    GraphicsCaps m_Caps;
};

TEST_F(D3D9PresentParametersTest, ScoresPickTheBackBufferFormat)
{
    struct Case
    {
        const char* name;
        D3DFORMAT desktop;
        // Being a set, this keeps no listing order, so the order in which a row writes its entries
        // cannot decide a tie.
        std::set<std::tuple<D3DFORMAT, D3DFORMAT, BOOL>> accepted;
        D3DFORMAT expected;
    };
    // In the second row the tie goes to ARGB because the enumeration tries it before 565. In the
    // third, ARGB is accepted only over an X8R8G8B8 adapter format, so a windowed device on a 565
    // desktop cannot use it.
    const Case cases[] = {
        {"ARGB scores 3 over XRGB's 1 on an XRGB desktop",
         D3DFMT_X8R8G8B8,
         {{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE}, {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE}},
         D3DFMT_A8R8G8B8},
        {"565 and ARGB both score 2: the first enumerated wins",
         D3DFMT_R5G6B5,
         {{D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE}, {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, TRUE}},
         D3DFMT_A8R8G8B8},
        {"windowed takes only the desktop's format",
         D3DFMT_R5G6B5,
         {{D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE}, {D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE}},
         D3DFMT_R5G6B5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Direct3D.acceptedTypes = c.accepted;
        const D3DPRESENT_PARAMETERS parameters = Choose(c.desktop, true, 0, 0);
        EXPECT_EQ(parameters.BackBufferFormat, c.expected);
        EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_D24S8);
    }
    // No candidate: the desktop format and D16.
    m_Direct3D.acceptedTypes = {{D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE}};
    // The one accepted pairing is windowed and this asks for fullscreen, so enumeration succeeds
    // but nothing fits. The fallback also ignores the requested vsync of 1 and the 4 samples.
    const D3DPRESENT_PARAMETERS none = Choose(D3DFMT_X8R8G8B8, false, 1, 4);
    EXPECT_EQ(none.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(none.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(none.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_EQ(none.MultiSampleType, D3DMULTISAMPLE_NONE);
}

TEST_F(D3D9PresentParametersTest, IntervalsFollowVsyncAndWhatTheAdapterAllows)
{
    struct Case
    {
        bool windowed;
        int vsync;
        DWORD allowed;
        UINT expected;
    };
    const DWORD all = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO;
    // A window never waits for more than one interval, so vsync 2 gives ONE even where TWO is
    // allowed. Fullscreen gets TWO if the adapter has it and otherwise steps down to ONE. When the
    // wanted interval is missing and there is no lower step, as in the last two rows, the result
    // is DEFAULT.
    const Case cases[] = {
        {true, 2, all, D3DPRESENT_INTERVAL_ONE},
        {false, 2, all, D3DPRESENT_INTERVAL_TWO},
        {false, 2, D3DPRESENT_INTERVAL_ONE, D3DPRESENT_INTERVAL_ONE},
        {true, 1, all, D3DPRESENT_INTERVAL_ONE},
        {true, 0, all, D3DPRESENT_INTERVAL_IMMEDIATE},
        {true, 0, D3DPRESENT_INTERVAL_ONE, D3DPRESENT_INTERVAL_DEFAULT},
        {true, 1, D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "windowed " << c.windowed << " vsync " << c.vsync << " allowed " << c.allowed);
        // Must be set before Choose, which copies the allowed intervals into each combination
        // while enumerating.
        m_Direct3D.intervals = c.allowed;
        EXPECT_EQ(Choose(D3DFMT_X8R8G8B8, c.windowed, c.vsync, 0).PresentationInterval, c.expected);
    }
}

TEST_F(D3D9PresentParametersTest, SamplesAreTheLargestSupportedWithinTheBudget)
{
    struct Case
    {
        const char* name;
        float videoMemoryMB;
        int requested;
        D3DMULTISAMPLE_TYPE expected;
    };
    // A request is an upper limit: asking for 8 where only 2 and 4 exist gives 4. In the last row
    // half of 1 MB is 524288 bytes, while 640 x 480 pixels at 4 bytes take 1228800 for colour
    // alone, so even the smallest multisampled buffer is refused.
    const Case cases[] = {
        {"8 asked, 2 and 4 supported", 1024.0f, 8, D3DMULTISAMPLE_4_SAMPLES},
        {"2 asked", 1024.0f, 2, D3DMULTISAMPLE_2_SAMPLES},
        {"none asked", 1024.0f, 0, D3DMULTISAMPLE_NONE},
        // 1 MB: the budget is half of it, and a single sample of 640 x 480 takes more.
        {"a budget for one sample", 1.0f, 8, D3DMULTISAMPLE_NONE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gGraphicsCaps.videoMemoryMB = c.videoMemoryMB;
        const D3DPRESENT_PARAMETERS parameters = Choose(D3DFMT_X8R8G8B8, true, 0, c.requested);
        EXPECT_EQ(parameters.MultiSampleType, c.expected);
        EXPECT_EQ(parameters.MultiSampleQuality, 0u);
    }
}

TEST(D3D9Utils, ErrorTextsAndFormatBits)
{
    EXPECT_STREQ(GetD3D9ErrorString(D3DERR_DEVICELOST), "device lost");
    EXPECT_STREQ(GetD3D9ErrorString(E_OUTOFMEMORY), "out of memory");
    EXPECT_STREQ(GetD3D9ErrorString(D3DOK_NOAUTOGEN), "no mipmap autogen");
    // A code without a text of its own is printed as eight upper-case hexadecimal digits, whatever
    // the case in the source.
    EXPECT_STREQ(GetD3D9ErrorString(HRESULT(0x8007abcd)), "unknown error, code 0x8007ABCD");
    struct Bits
    {
        D3DFORMAT format;
        int bits;
        int stencil;
    };
    // Sizes are bits per pixel as stored. R8G8B8 counts as 32 although its channels fill only 24,
    // and the compressed formats are averaged over a 4 x 4 block: DXT1 has 64 bits for 16 pixels,
    // so 4, and DXT5 has 128, so 8.
    const Bits formats[] = {
        {D3DFMT_UNKNOWN, 0, 0},         {kD3DFmtNULL, 0, 0},     {D3DFMT_R8G8B8, 32, 0}, {kD3DFmtINTZ, 32, 8},
        {D3DFMT_D24S8, 32, 8},          {D3DFMT_D24X4S4, 32, 4}, {D3DFMT_D15S1, 16, 1},  {D3DFMT_D16, 16, 0},
        {kD3DFmtDF16, 16, 0},           {D3DFMT_DXT5, 8, 0},     {D3DFMT_DXT1, 4, 0},    {D3DFMT_G32R32F, 64, 0},
        {D3DFMT_A32B32G32R32F, 128, 0},
    };
    // Opened before the loop so that the check after it proves that none of the listed formats
    // logs an error.
    LogCapture log;
    for (const Bits& b : formats)
    {
        EXPECT_EQ(GetD3DFormatBits(b.format), b.bits) << b.format;
        EXPECT_EQ(GetStencilBits(b.format), b.stencil) << b.format;
    }
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    // An unlisted format still answers 32, but logs an error. The number in the message is
    // hexadecimal: D3DFMT_D32 is 71, which is 0x47.
    EXPECT_EQ(GetD3DFormatBits(D3DFMT_D32), 32) << "not in the list";
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Unknown D3D format 47"}));
    // Without this the format message would still be in the list compared at the end.
    log.Clear();
    // Counts of 1 and 16 are valid and must stay quiet, while 17 falls back to no multisampling.
    // The single message expected below can therefore only come from 17.
    EXPECT_EQ(GetD3DMultiSampleType(1), D3DMULTISAMPLE_NONE);
    EXPECT_EQ(GetD3DMultiSampleType(16), D3DMULTISAMPLE_16_SAMPLES);
    EXPECT_EQ(GetD3DMultiSampleType(17), D3DMULTISAMPLE_NONE);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Unknown sample count"}));
}
} // namespace
