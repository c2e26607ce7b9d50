// Tests of cursor images with a recording back end: the pixel conversion,
// the size limits, hardware cursors from a real Texture2D at the cursor
// size with the hot spot scaled, the cache, software cursors, the default
// cursor and its handle, the window messages over and off the game view,
// and that every handle made is destroyed by the end.
#include "Platform/Windows/PlayerShell/CursorImages.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "External/Win32/Window.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// One recorded creation. The pixels are copied because the pointer passed to the back end need not
// outlive that call.
struct Made
{
    int width;
    int height;
    int hotX;
    int hotY;
    std::vector<uint32_t> pixels;
};
std::vector<Made> g_Made;
std::vector<HCURSOR> g_Destroyed;
std::vector<HCURSOR> g_Applied;
// Counts up across all tests and is not reset in SetUp, so no two creations share a handle.
// Starting at 0x100 keeps every made handle different from null and from kArrow (0x10), which the
// checks for double destruction rely on.
uintptr_t g_NextHandle = 0x100;
HCURSOR const kArrow = reinterpret_cast<HCURSOR>(uintptr_t(0x10));

HCURSOR RecordCreate(int width, int height, int hotX, int hotY, const uint32_t* pixels)
{
    // Both sides are widened before the multiplication, so the pixel count is not computed in int.
    g_Made.push_back({width, height, hotX, hotY, std::vector<uint32_t>(pixels, pixels + size_t(width) * size_t(height))});
    return reinterpret_cast<HCURSOR>(g_NextHandle++);
}
void RecordDestroy(HCURSOR cursor) { g_Destroyed.push_back(cursor); }
HCURSOR RecordArrow() { return kArrow; }
// The cursor size that textures are scaled to: a 64 pixel texture comes out as 32 by 32.
int RecordSize() { return 32; }
// The largest width or height accepted: 256 still makes a cursor, 257 does not.
int RecordLimit() { return 256; }
// Null is recorded too; it is how a software cursor hides the system one.
void RecordApply(HCURSOR cursor) { g_Applied.push_back(cursor); }

// The functions are matched to the members by position, and some share a signature, so swapping
// RecordArrow with another or RecordSize with RecordLimit could go unnoticed by the compiler.
const CursorBackEnd kRecording = {&RecordCreate, &RecordDestroy, &RecordArrow, &RecordSize, &RecordLimit, &RecordApply};

TEST(CursorPixels, RedAndBlueAreExchangedAndRowsComeTopDown)
{
    // Row 0 is the bottom row of the picture.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 0,   255, 128, // bottom: red, half-transparent blue
                            1,   2, 3, 4,   0, 255, 0,   0};  // top
    std::vector<uint32_t> argb;
    ConvertCursorPixels(rgba, 2, 2, argb);
    // Output is 0xAARRGGBB with the top row first. The top-left pixel {1, 2, 3, 4} becomes
    // 0x04010203, and the half-transparent blue {0, 0, 255, 128} at the bottom right becomes
    // 0x800000FF, last in the list.
    const std::vector<uint32_t> expected = {0x04010203u, 0x0000FF00u, 0xFFFF0000u, 0x800000FFu};
    EXPECT_EQ(argb, expected);
}

// Gives each test an object model, a null graphics device, a headless screen and the recording
// back end, so cursor calls can be checked through the g_ vectors without touching the system
// cursor.
class CursorImagesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The recordings are globals and outlast a fixture, so each test has to start by emptying
        // them.
        g_Made.clear();
        g_Destroyed.clear();
        g_Applied.clear();
        // The caps are process-wide; they are saved before the changes below so that TearDown can
        // hand them back to other tests.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
        Object::CallInitializeClass();
        SetCursorManagerBackEnd(kRecording);
        m_Screen = new ScreenManagerHeadless(800, 600);
        SetScreenManager(m_Screen);
        // Cursors are applied from messages only over the game view, so tests start with the
        // pointer inside; the message test moves it out itself.
        m_Screen->SetCursorInsideView(true);
    }
    void TearDown() override
    {
        // Comes first, while the textures, the screen manager and the device that the cursors were
        // made with are still in place.
        CleanupCursors();
        SetScreenManager(nullptr);
        ResetObjectModel();
        Texture::CleanupClass();
        // The graphics device is still set here and is cleared only afterwards; m_Device itself
        // lives until the fixture is destroyed.
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // A size x size RGBA32 texture of one colour.
    Texture2D* MakeTexture(int size, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1, 1));
        ImageReference image;
        EXPECT_TRUE(texture->GetWriteImageReference(image, 0));
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                // Four bytes per RGBA32 pixel. The row start comes from the image, so the code
                // does not assume that rows are packed without padding.
                uint8_t* pixel = image.GetRowPtr(y) + x * 4;
                pixel[0] = r;
                pixel[1] = g;
                pixel[2] = b;
                pixel[3] = a;
            }
        return texture;
    }

    GfxDeviceNull m_Device;
    GraphicsCaps m_SavedCaps;
    ScreenManagerHeadless* m_Screen = nullptr;
};

TEST_F(CursorImagesTest, ATextureBecomesAHardwareCursorAtTheCursorSizeWithTheHotSpotScaled)
{
    Texture2D* texture = MakeTexture(64, 255, 0, 0, 255);
    CursorManager& cursors = GetCursorManager();
    // The hot spot shrinks with the picture: 32 * 32 / 64 = 16 on both axes.
    cursors.SetCursor(texture, Vector2f(32.0f, 32.0f), kCursorModeAuto);
    ASSERT_EQ(g_Made.size(), 1u);
    EXPECT_EQ(g_Made[0].width, 32);
    EXPECT_EQ(g_Made[0].height, 32);
    EXPECT_EQ(g_Made[0].hotX, 16);
    EXPECT_EQ(g_Made[0].hotY, 16);
    EXPECT_EQ(g_Made[0].pixels[0], 0xFFFF0000u);
    EXPECT_EQ(g_Made[0].pixels.back(), 0xFFFF0000u);
    EXPECT_EQ(cursors.GetCurrentCursorHotspot(), Vector2f(16.0f, 16.0f));
    EXPECT_EQ(cursors.GetCurrentCursorTexture(), nullptr) << "a hardware cursor draws itself";
    // Fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(g_Applied.empty());
    EXPECT_EQ(g_Applied.back(), cursors.GetCurrentCursor().cursor);
}

// The player's engine clean-up destroys every handle made.
TEST_F(CursorImagesTest, TheWiredEngineCleanupDestroysTheCursors)
{
    GetCursorManager().SetCursor(MakeTexture(32, 0, 255, 0, 255), Vector2f(1.0f, 1.0f), kCursorModeAuto);
    ASSERT_EQ(g_Made.size(), 1u);
    InstallHookRows(PlayerShellHookRows());
    // The pointer is copied out before the rows are uninstalled, so the global hooks are restored
    // even if an assertion below ends the test.
    const auto destroyCursors = GetEngineDataHooks().destroyCursors;
    UninstallHookRows(PlayerShellHookRows());
    ASSERT_NE(destroyCursors, nullptr);
    destroyCursors();
    EXPECT_EQ(g_Destroyed.size(), 1u);
}

TEST_F(CursorImagesTest, TheCacheReusesAFittingEntryAndRebuildsOneThatDoesNot)
{
    Texture2D* texture = MakeTexture(32, 0, 0, 255, 255);
    CursorManager& cursors = GetCursorManager();
    cursors.SetCursor(texture, Vector2f(4.0f, 5.0f), kCursorModeAuto);
    // Near 5 neighbouring floats are about 0.00000048 apart, so this literal is a different value
    // from 5.0f. An exact comparison would miss the cached entry and make a second handle.
    cursors.SetCursor(texture, Vector2f(4.0f, 5.0000005f), kCursorModeAuto); // within the epsilon
    EXPECT_EQ(g_Made.size(), 1u) << "the same texture twice: one creation";
    EXPECT_TRUE(g_Destroyed.empty());

    // The hot spot is part of the system cursor, so a real change needs a new handle: two made,
    // one destroyed.
    cursors.SetCursor(texture, Vector2f(4.0f, 6.0f), kCursorModeAuto);
    EXPECT_EQ(g_Made.size(), 2u);
    ASSERT_EQ(g_Destroyed.size(), 1u) << "the entry it replaces goes";

    // Software for the same texture: no handle, the texture and the unscaled hot spot.
    const size_t applied = g_Applied.size();
    cursors.SetCursor(texture, Vector2f(7.5f, 2.5f), kCursorModeForceSoftware);
    EXPECT_EQ(g_Made.size(), 2u);
    // The software entry takes the place of the hardware one, whose handle is destroyed at once.
    // That is also why the cache still holds a single entry for this texture.
    EXPECT_EQ(g_Destroyed.size(), 2u);
    EXPECT_EQ(cursors.GetCurrentCursorTexture(), texture);
    EXPECT_EQ(cursors.GetCurrentCursorHotspot(), Vector2f(7.5f, 2.5f));
    ASSERT_EQ(g_Applied.size(), applied + 1);
    EXPECT_EQ(g_Applied.back(), nullptr) << "no system cursor over the view";
    EXPECT_EQ(cursors.GetCacheSize(), 1u);

    // A software entry whose texture is gone no longer fits.
    DestroySingleObject(texture);
    // The current cursor must answer null here, not a pointer to the destroyed texture.
    EXPECT_EQ(cursors.GetCurrentCursorTexture(), nullptr);
}

TEST_F(CursorImagesTest, NoTextureGivesTheDefaultAndTheOldDefaultHandleGoes)
{
    CursorManager& cursors = GetCursorManager();
    cursors.SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f));
    EXPECT_TRUE(cursors.IsDefaultSystemArrow());
    Texture2D* texture = MakeTexture(32, 1, 2, 3, 4);
    cursors.SetCursor(texture, Vector2f(1.0f, 1.0f), kCursorModeAuto);
    cursors.SetCursor(nullptr, Vector2f(0.0f, 0.0f), kCursorModeAuto);
    EXPECT_EQ(cursors.GetCurrentCursor().cursor, kArrow);
    EXPECT_EQ(g_Applied.back(), kArrow);

    Texture2D* first = MakeTexture(32, 9, 9, 9, 9);
    cursors.SetDefaultCursor(first, Vector2f(0.0f, 0.0f));
    // Two handles exist by now, one cached for the first texture and one for the default. Neither
    // is gone, so leaving a texture for the default keeps its cached cursor.
    EXPECT_TRUE(g_Destroyed.empty()) << "the arrow is never destroyed";
    const HCURSOR firstHandle = cursors.GetDefaultCursor().cursor;
    // The same arguments still build a new default and destroy the old one; the default is not
    // reused the way cached cursors are.
    cursors.SetDefaultCursor(first, Vector2f(0.0f, 0.0f));
    ASSERT_EQ(g_Destroyed.size(), 1u) << "the previous default does not leak";
    EXPECT_EQ(g_Destroyed[0], firstHandle);
    // The default was current when it was replaced, so the current cursor has to follow it or it
    // would hold a destroyed handle.
    EXPECT_EQ(cursors.GetCurrentCursor().cursor, cursors.GetDefaultCursor().cursor);
}

TEST_F(CursorImagesTest, MessagesApplyTheCursorOnlyOverTheGameView)
{
    CursorManager& cursors = GetCursorManager();
    cursors.SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f));
    struct Case
    {
        bool inside;
        UINT message;
        bool answered;
        bool applied;
    };
    // Over the view, WM_SETCURSOR is answered so that Windows does not go on to set its own
    // cursor; WM_MOUSEMOVE applies the cursor but is left unanswered for further handling.
    const Case cases[] = {
        {true, WM_SETCURSOR, true, true},    {true, WM_MOUSEMOVE, false, true},   {true, WM_PAINT, false, false},
        {false, WM_SETCURSOR, false, false}, {false, WM_MOUSEMOVE, false, false},
    };
    for (const Case& c : cases)
    {
        m_Screen->SetCursorInsideView(c.inside);
        // Cleared after the pointer is moved, so only what the message itself applies is counted.
        g_Applied.clear();
        EXPECT_EQ(cursors.HandleSetCursorMessage(c.message), c.answered) << c.inside << " " << c.message;
        EXPECT_EQ(!g_Applied.empty(), c.applied) << c.inside << " " << c.message;
    }
}

TEST_F(CursorImagesTest, BadImagesMakeNoHandleAndEveryHandleMadeIsDestroyed)
{
    CursorManager& cursors = GetCursorManager();
    // 360000 bytes, enough for every size tried below, including 257 by 32 and 256 by 256.
    std::vector<uint8_t> pixels(300 * 300 * 4, 0xFF);
    EXPECT_EQ(cursors.CreateCursorFromPixels(pixels.data(), 0, 0, Vector2f(0.0f, 0.0f)), nullptr);
    EXPECT_EQ(cursors.CreateCursorFromPixels(pixels.data(), 257, 32, Vector2f(0.0f, 0.0f)), nullptr);
    EXPECT_EQ(cursors.CreateCursorFromPixels(nullptr, 32, 32, Vector2f(0.0f, 0.0f)), nullptr);
    EXPECT_TRUE(g_Made.empty());
    // Fractions of the hot spot are dropped.
    HCURSOR made = cursors.CreateCursorFromPixels(pixels.data(), 256, 256, Vector2f(10.9f, 3.2f));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_Made.back().hotX, 10);
    EXPECT_EQ(g_Made.back().hotY, 3);
    // A cursor made directly from pixels belongs to the caller and is not in the cache, so it is
    // destroyed by hand to keep the counts equal.
    RecordDestroy(made);

    Texture2D* a = MakeTexture(32, 10, 20, 30, 40);
    Texture2D* b = MakeTexture(64, 50, 60, 70, 80);
    cursors.SetDefaultCursor(a, Vector2f(0.0f, 0.0f));
    for (int i = 0; i < 10000; ++i)
    {
        // The periods 3, 5 and 7 share no factor, so every mix of texture, hot spot and mode comes
        // round within 105 steps, forcing many reuses and replacements.
        cursors.SetCursor(i % 3 == 0 ? b : a, Vector2f(float(i % 5), 0.0f), i % 7 == 0 ? kCursorModeForceSoftware : kCursorModeAuto);
        if (i % 1000 == 0)
            cursors.SetDefaultCursor(i % 2000 == 0 ? a : nullptr, Vector2f(0.0f, 0.0f));
    }
    CleanupCursors();
    EXPECT_EQ(g_Made.size(), g_Destroyed.size()) << "every handle made is destroyed once";
    // Equal counts alone would also hold if one handle leaked and another went twice. Sorting puts
    // duplicates side by side for adjacent_find.
    std::vector<HCURSOR> sorted = g_Destroyed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "none twice";
    EXPECT_EQ(std::count(sorted.begin(), sorted.end(), kArrow), 0);
}
} // namespace

// The scripting runtime's Cursor.SetCursor hook is the manager's SetCursor.
TEST_F(CursorImagesTest, TheScriptHookSetsTheCursor)
{
    GetCursorManager().SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f));
    Texture2D* texture = MakeTexture(32, 1, 2, 3, 255);
    // Software mode keeps the texture readable and the hot spot's fraction, so both arguments can
    // be checked as passed.
    SetCursorFromScript(texture, 3.5f, 4.0f, kCursorModeForceSoftware);
    EXPECT_EQ(GetCursorManager().GetCurrentCursorTexture(), texture);
    EXPECT_EQ(GetCursorManager().GetCurrentCursorHotspot(), Vector2f(3.5f, 4.0f));
    SetCursorFromScript(nullptr, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(GetCursorManager().GetCurrentCursorTexture(), nullptr);
    EXPECT_EQ(GetCursorManager().GetCurrentCursor().cursor, kArrow);
}

// Repeating the current texture answers from the current cursor; anything
// that moved the current cursor away sends the next call to the cache.
TEST_F(CursorImagesTest, RepeatedCallsFollowEveryChangeOfTheCurrentCursor)
{
    CursorManager& cursors = GetCursorManager();
    cursors.SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f));
    Texture2D* a = MakeTexture(32, 1, 0, 0, 255);
    Texture2D* b = MakeTexture(32, 0, 1, 0, 255);
    cursors.SetCursor(a, Vector2f(1.0f, 1.0f), kCursorModeAuto);
    const HCURSOR handleA = cursors.GetCurrentCursor().cursor;
    cursors.SetCursor(a, Vector2f(1.0f, 1.0f), kCursorModeAuto);
    EXPECT_EQ(g_Made.size(), 1u);
    EXPECT_EQ(g_Applied.back(), handleA) << "a repeat is still applied";

    struct Step
    {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so b is handed in as an
        // argument.
        void (*move)(CursorManager&, Texture2D* b);
    };
    const Step steps[] = {
        {"the default", [](CursorManager& c, Texture2D*) { c.SetCursor(nullptr, Vector2f(0.0f, 0.0f), kCursorModeAuto); }},
        {"another texture", [](CursorManager& c, Texture2D* other) { c.SetCursor(other, Vector2f(0.0f, 0.0f), kCursorModeAuto); }},
        {"a new default", [](CursorManager& c, Texture2D*) { c.SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f)); }},
    };
    for (const Step& step : steps)
    {
        step.move(cursors, b);
        cursors.SetCursor(a, Vector2f(1.0f, 1.0f), kCursorModeAuto);
        // Getting handleA back shows the cached entry survived the move and was not rebuilt.
        EXPECT_EQ(cursors.GetCurrentCursor().cursor, handleA) << step.what;
        EXPECT_EQ(g_Applied.back(), handleA) << step.what;
    }
    EXPECT_EQ(g_Made.size(), 2u) << "a and b once each";

    // The current hardware entry does not serve a software request, nor
    // another hot spot.
    cursors.SetCursor(a, Vector2f(1.0f, 1.0f), kCursorModeForceSoftware);
    EXPECT_EQ(cursors.GetCurrentCursorTexture(), a);
    EXPECT_EQ(cursors.GetCurrentCursor().cursor, nullptr);
    cursors.SetCursor(a, Vector2f(1.0f, 1.0f), kCursorModeForceSoftware);
    EXPECT_EQ(cursors.GetCurrentCursorTexture(), a);
    cursors.SetCursor(a, Vector2f(3.0f, 1.0f), kCursorModeForceSoftware);
    EXPECT_EQ(cursors.GetCurrentCursorHotspot(), Vector2f(3.0f, 1.0f));
    // The software entry has replaced the hardware one, so going back to auto needs a handle
    // again, and the texture is no longer reported.
    cursors.SetCursor(a, Vector2f(3.0f, 1.0f), kCursorModeAuto);
    EXPECT_NE(cursors.GetCurrentCursor().cursor, nullptr);
    EXPECT_EQ(cursors.GetCurrentCursorTexture(), nullptr);
}
