// The start-up splash: its layout and time line, the fade curves, the logo
// asset, a missing texture and a headset with its own splash (whole frames,
// which need the GUI's quads and the splash shaders, are the GUI element
// tests').
// The splash's clock is the test's, so no outcome depends on machine speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "Runtime/Textures/SplashScreen.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace splashtest
{
namespace
{
// The splash is run on a clock the tests set by hand, with a recording device and hooks that store
// the GUI quads instead of drawing them. The layout, fade, colour and logo functions are called
// directly with tables of worked values, without the fixture. Tests on SplashScreenTest get the
// hooks, the clock and, through LoadBuiltins, a resource file written on the spot. The clock, the
// quads and the screen size live at file scope because the hooks are plain functions, so SetUp
// resets them before each test.
double s_Now = 0.0;
double TestClock() { return s_Now; }

// One call of the GUI draw hook. The texture is kept by name, empty for null, so the record does
// not depend on the texture's lifetime.
struct DrawnQuad
{
    Rectf rect;
    std::string texture;
    ColorRGBA32 color;
    bool defaultMaterial;
};
std::vector<DrawnQuad> s_Drawn;
int s_PixelSpaces = 0;
void RecordQuad(const Rectf& rect, Texture* texture, ColorRGBA32 color, Velka::Material* material)
{
    s_Drawn.push_back({rect, texture != nullptr ? texture->GetName() : "", color, material == nullptr});
}
void CountPixelSpace(GfxDevice&) { ++s_PixelSpaces; }
int s_ScreenWidth = 1920, s_ScreenHeight = 1080;
void ScreenSize(int* width, int* height)
{
    *width = s_ScreenWidth;
    *height = s_ScreenHeight;
}

class OwnSplashHeadset : public IVRDevice
{
public:
    bool ShouldShowSplash() override { return true; }
};

// Replaces the clock, hooks, caps and device that the splash reaches through globals, and restores
// or clears them after each test.
class SplashScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
        Object::CallInitializeClass();
        // Remembers whether the file system was already there, so that TearDown destroys only one
        // made here.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Manager = new PathTablePersistentManager(2);
        m_SavedHooks = GetTexturesHooks();
        // Starts from the current hooks and changes three, so the others keep working as before.
        TexturesHooks hooks = m_SavedHooks;
        hooks.getScreenSize = &ScreenSize;
        hooks.setupPixelCorrectCoordinates = &CountPixelSpace;
        hooks.drawGUITexture = &RecordQuad;
        SetTexturesHooks(hooks);
        SetSplashScreenClockForTests(&TestClock);
        s_Now = 100.0;
        s_Drawn.clear();
        s_PixelSpaces = 0;
        s_ScreenWidth = 1920;
        s_ScreenHeight = 1080;
    }
    // The headset pointer goes first, because the device it names is a local of the test body. The
    // built-in resources are cleaned up before the persistent manager is deleted, and the object
    // model is reset while the recording device is still set.
    void TearDown() override
    {
        SetIVRDevice(nullptr);
        SetSplashScreenClockForTests(nullptr);
        SetTexturesHooks(m_SavedHooks);
        CleanupBuiltinResourceManager();
        delete m_Manager;
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // The built-in resource file, with or without the splash's textures.
    void LoadBuiltins(bool splashTextures)
    {
        // Without the splash's textures the file is still a valid one, so a test sees missing
        // textures and not a missing file.
        SerializedFileDescription description;
        description.typeTrees = true;
        if (splashTextures)
            AddSplashScreenTextureFixtures(description);
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Folder.PathOf("velka default resources");
        // ASSERT_TRUE returns from this helper alone, not from the test that called it.
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        // The remap sends the built-in path to the temporary file, so it has to be in place before
        // the built-in resources are initialized.
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
    }
    // A call at elapsed seconds since the timer began.
    void DrawAt(double elapsed, bool fullScreen)
    {
        // The timer is restarted at 100 and the clock then moved on, so each call has its own
        // elapsed time whatever ran before. The log and the quads are cleared last, leaving only
        // what this one draw produces.
        s_Now = 100.0;
        BeginSplashScreenTimer();
        s_Now = 100.0 + elapsed;
        m_Device.ClearLog();
        s_Drawn.clear();
        DrawSplashScreen(fullScreen);
    }
    // Reduces the device log to the lines that begin, clear, end or present a frame. The blank in
    // "Clear " keeps longer names that start with the same letters from matching.
    std::vector<std::string> Frame() const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            for (const char* prefix : {"BeginFrame", "EndFrame", "PresentFrame", "Clear "})
                if (line.rfind(prefix, 0) == 0)
                    out.push_back(line);
        return out;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    TexturesHooks m_SavedHooks;
    PersistentManager* m_Manager = nullptr;
    bool m_CreatedFileSystem = false;
    TemporaryFolder m_Folder{"velka-splash"};
};

// The size steps from 256 to 512 between 1177 and 1178 on the smaller side, and 1178 x 1920 shows
// that the height alone does not decide. The other values double with it, as in 28 to 56 and -85
// to -170. A screen of 0 x 0 gets the small layout.
TEST(SplashLayout, TheBaseSizeFollowsTheSmallerSideAndTheRestFollowsIt)
{
    struct Case
    {
        int w, h;
        SplashLayout expected;
    };
    const Case cases[] = {
        {1920, 1080, {256, 28, 307, 65, -85}},   {2560, 1440, {512, 56, 614, 130, -170}}, {1920, 1177, {256, 28, 307, 65, -85}},
        {1920, 1178, {512, 56, 614, 130, -170}}, {1178, 1920, {512, 56, 614, 130, -170}}, {640, 480, {256, 28, 307, 65, -85}},
        {0, 0, {256, 28, 307, 65, -85}},
    };
    for (const Case& c : cases)
    {
        const SplashLayout l = GetSplashLayout(c.w, c.h);
        EXPECT_EQ(l.size, c.expected.size) << c.w << " x " << c.h;
        EXPECT_EQ(l.logoDrop, c.expected.logoDrop) << c.w << " x " << c.h;
        EXPECT_EQ(l.textWidth, c.expected.textWidth) << c.w << " x " << c.h;
        EXPECT_EQ(l.textHeight, c.expected.textHeight) << c.w << " x " << c.h;
        EXPECT_EQ(l.textOffsetY, c.expected.textOffsetY) << c.w << " x " << c.h;
    }
}

TEST(SplashLayout, FadeCurvesAndAlphaBytes)
{
    struct Case
    {
        float elapsed;
        uint8_t logo;    // full-screen text and logo
        uint8_t overlay; // elapsed past the end of the splash
    };
    // The logo holds full alpha up to 3.8 s and is gone at 4.3 s, along 3s^2 - 2s^3 with s = (4.3
    // - elapsed) / 0.5. At 4.0 s, s = 0.6 gives 1.08 - 0.432 = 0.648, which is byte 165. The
    // overlay falls in a straight line from 0.5 to 0 within half a second, and 0.5 * 255 = 127.5
    // rounds up to 128.
    const Case cases[] = {
        {0.0f, 255, 128}, {0.25f, 255, 64}, {0.5f, 255, 0}, {3.8f, 255, 0}, {4.0f, 165, 0}, {3.9f, 228, 0}, {4.3f, 0, 0}, {4.5f, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SplashAlphaByte(SplashLogoFade(c.elapsed)), c.logo) << c.elapsed;
        EXPECT_EQ(SplashAlphaByte(SplashOverlayAlpha(c.elapsed)), c.overlay) << c.elapsed;
    }
    EXPECT_NEAR(SplashLogoFade(4.0f), 0.648f, 1e-5f);
    // Values outside 0 to 1 are clamped before the conversion, so they cannot wrap round in the
    // byte.
    EXPECT_EQ(SplashAlphaByte(-3.0f), 0);
    EXPECT_EQ(SplashAlphaByte(7.0f), 255);
}

// The first bound is included and the second is not, in both directions: -7 to -2 gives -7 ... -3,
// while 10 to -3 counts down from 10 to -2. Equal bounds give that value, with no modulo by zero.
TEST(SplashLayout, RangedRandomTakesOneDrawInEveryDirection)
{
    struct Case
    {
        int min, max;
    };
    const Case cases[] = {{0, 6}, {230, 255}, {5, 5}, {10, -3}, {-7, -2}};
    for (const Case& c : cases)
    {
        // Both generators start from the same seed, so where the bounds differ, a draw too many or
        // too few puts the results out of step with the reference.
        Rand generator(12345678), reference(12345678);
        for (int i = 0; i < 50; ++i)
        {
            const uint32_t r = reference.Get();
            int expected = c.min;
            if (c.min < c.max)
                expected = c.min + int(r % uint32_t(c.max - c.min));
            else if (c.min > c.max)
                expected = c.min - int(r % uint32_t(c.min - c.max));
            const int got = RangedRandom(generator, c.min, c.max);
            ASSERT_EQ(got, expected) << c.min << " .. " << c.max << " draw " << i;
            if (c.min < c.max)
            {
                ASSERT_TRUE(got >= c.min && got < c.max);
            }
            else if (c.min > c.max)
            {
                ASSERT_TRUE(got <= c.min && got > c.max);
            }
        }
    }
}

// The fraction is n / 256 and the result is cut down, not rounded. From 0 to 255 by 128 is 127.5,
// hence 0x7F; from 204 to 255 by 230 adds 45.8, hence 249 or 0xF9. Alpha is mixed like the other
// bytes.
TEST(SplashLayout, ColourMixMovesEveryByteTheSameFractionTowardsTheSecond)
{
    struct Case
    {
        uint32_t p, q, n, expected;
    };
    const Case cases[] = {
        {0x11223344u, 0xFFFFFFFFu, 0, 0x11223344u},
        {0x00000000u, 0xFFFFFFFFu, 128, 0x7F7F7F7Fu},
        {0xFF66CC00u, 0xFF66CC00u, 200, 0xFF66CC00u},
        // (0, 204, 204, 255) towards white by 230: each byte p + (255 - p) * 230 / 256.
        {0xFFCCCC00u, 0xFFFFFFFFu, 230, 0xFFF9F9E5u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplashColorMix(c.p, c.q, c.n), c.expected) << std::hex << c.p << " " << c.q << " " << std::dec << c.n;
}

// The expected values follow t = 0.8 * (elapsed - 0.5) and f = 29 * t. k is f cut down and held
// within 0 to 33, k1 is the next keyframe under the same upper limit, and phi is f - k. Phi is not
// clamped: at 4.4 s f is 90.48, so phi is 57.48, which does no harm as k and k1 are then the same
// keyframe.
TEST(SplashLogo, KeyframesFollowTheTimeLine)
{
    const struct
    {
        float elapsed;
        int k, k1;
        float phi;
    } cases[] = {
        {0.5f, 0, 1, 0.0f},        // the first keyframe as the logo starts
        {0.2f, 0, 1, -6.96f},      // before the start: clamped, never drawn
        {1.0f, 11, 12, 0.6f},      // f = 29 * 0.4 = 11.6
        {1.92f, 32, 33, 0.944f},   // just before the flat logo
        {1.9225f, 33, 33, 0.002f}, // from about 1.922 s: the flat keyframe
        {4.4f, 33, 33, 57.48f},
    };
    for (const auto& c : cases)
    {
        const SplashFrameTime time = GetSplashFrameTime(c.elapsed);
        EXPECT_EQ(time.k, c.k) << c.elapsed;
        EXPECT_EQ(time.k1, c.k1) << c.elapsed;
        EXPECT_NEAR(time.phi, c.phi, 2e-3f) << c.elapsed;
    }
    // White from t = 1 / 0.69, about 2.31 s after the timer began.
    EXPECT_LT(SplashWhiteFraction(GetSplashFrameTime(2.30f).t), 1.0f);
    // At 2.32 s t is 1.456, and 0.69 * 1.456 is just over 1; at 2.30 s the product is 0.994. The
    // fraction is clamped at both ends, so exact comparison works here and for the time before the
    // start.
    EXPECT_EQ(SplashWhiteFraction(GetSplashFrameTime(2.32f).t), 1.0f);
    EXPECT_EQ(SplashWhiteFraction(GetSplashFrameTime(0.2f).t), 0.0f);
}

TEST(SplashLogo, TriangleColoursAreStableAndCloseToWhite)
{
    const std::vector<uint32_t> colors = SplashTriangleColors();
    ASSERT_EQ(colors.size(), 28u);
    // A second call must return the same list, so no generator state may carry over between calls.
    EXPECT_EQ(SplashTriangleColors(), colors);
    int distinct = 0;
    for (size_t i = 0; i < colors.size(); ++i)
    {
        // The bound of 229 is the darkest case: a byte of 0 moved 230/256 of the way to 255 gives
        // 229.1, cut down to 229.
        const ColorRGBA32 c(colors[i]);
        // At least 230/256 of the way to white from any mix, and opaque.
        EXPECT_GE(c.r, 229) << i;
        EXPECT_GE(c.g, 229) << i;
        EXPECT_GE(c.b, 229) << i;
        EXPECT_EQ(c.a, 255) << i;
        // Counts the triangles whose colour differs from the one before, at most 27 for 28
        // triangles. A few chance repeats are allowed.
        distinct += i > 0 && colors[i] != colors[i - 1] ? 1 : 0;
    }
    EXPECT_GT(distinct, 20) << "the generator gives neighbouring triangles their own colours";
}

TEST(SplashLogo, SortKeysAndShadowPlanes)
{
    // The key is 0.8 times the root of the triangle's area, here 3 * 4 / 2 = 6, plus a part from
    // its depth. In the next line the slanted triangle has area 7, and lying back in depth takes 1
    // off its key.
    EXPECT_NEAR(SplashTriangleKey(Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 4, 0)), 0.8f * std::sqrt(6.0f), 1e-5f);
    EXPECT_NEAR(SplashTriangleKey(Vector3f(0, 0, -5), Vector3f(3, 0, -4), Vector3f(0, 4, -3)), 0.8f * std::sqrt(7.0f) - 1.0f, 1e-4f);
    // The largest key comes first, and of two equal keys the later index goes first, hence 2
    // before 1.
    EXPECT_EQ(SortSplashTriangles({1.0f, 3.0f, 3.0f, 2.0f}), (std::vector<int>{2, 1, 3, 0}));

    // 0: in z = 0; 1: within 0.5 of that plane; 2: in z = 5; 3: degenerate;
    // 4: in z = 10, past the plane limit of 2.
    const std::vector<Vector3f> corners = {
        Vector3f(0, 0, 0),     Vector3f(10, 0, 0),    Vector3f(0, 10, 0), Vector3f(1, 1, 0.3f), Vector3f(4, 1, 0.3f),
        Vector3f(1, 4, 0.3f),  Vector3f(0, 0, 5),     Vector3f(5, 0, 5),  Vector3f(0, 5, 5),    Vector3f(0, 0, 20),
        Vector3f(0.5f, 0, 20), Vector3f(0, 0.5f, 20), Vector3f(0, 0, 10), Vector3f(5, 0, 10),   Vector3f(0, 5, 10),
    };
    // The keys already fall, so the sorted order is 0 to 4 and the planes are built in that order.
    const std::vector<float> keys = {9.0f, 8.0f, 7.0f, 6.0f, 5.0f};
    const std::vector<SplashShadowPlane> planes = BuildSplashShadowPlanes(corners, keys, SortSplashTriangles(keys), 2);
    ASSERT_EQ(planes.size(), 2u);
    // Triangle 1 lies at z = 0.3, close enough to share the plane that triangle 0 opened, and so
    // takes no second place under the limit.
    EXPECT_EQ(planes[0].triangles, (std::vector<int>{0, 1}));
    EXPECT_EQ(planes[1].triangles, (std::vector<int>{2}));
    EXPECT_EQ(planes[0].normal, Vector3f(0, 0, 1));
    // The sign follows from normal . p + distance = 0: with the normal along +z, a plane at z = 5
    // has distance -5.
    EXPECT_FLOAT_EQ(planes[1].distance, -5.0f);
    EXPECT_FLOAT_EQ(planes[1].key, 7.0f);
    const std::vector<float> strengths = SplashCasterStrengths(planes);
    ASSERT_EQ(strengths.size(), 2u);
    // The first plane, which has the highest key, casts at full strength, and the second of these
    // two fades to nothing.
    EXPECT_EQ(strengths[0], 1.0f);
    EXPECT_NEAR(strengths[1], 0.0f, 1e-5f);
    // With room for more, the far triangle makes a plane; the degenerate one still does not.
    EXPECT_EQ(BuildSplashShadowPlanes(corners, keys, SortSplashTriangles(keys), 13).size(), 3u);
}

TEST(SplashLogo, TheAssetRestsFlatAndEveryKeyframeUsesTheSameSlots)
{
    // Each corner slot used by exactly one triangle corner.
    std::vector<int> uses(kSplashLogoSlots, 0);
    for (int slot : kSplashLogoTriangleIndices)
    {
        // Checked before the slot is used as an index into uses. The 28 triangles have 84 corners,
        // so slots 0 to 83 are each taken once.
        ASSERT_TRUE(slot >= 0 && slot < 84) << slot;
        ++uses[size_t(slot)];
    }
    for (int slot = 0; slot < 84; ++slot)
        EXPECT_EQ(uses[size_t(slot)], 1) << slot;
    // The keyframes run from 0 to 33, and an index on either side of that range gives null instead
    // of a clamped frame.
    EXPECT_EQ(GetSplashLogoKeyframe(-1), nullptr);
    EXPECT_EQ(GetSplashLogoKeyframe(34), nullptr);
    float lowest = 0.0f;
    for (int k = 0; k < kSplashLogoKeyframeCount; ++k)
    {
        const Vector3f* frame = GetSplashLogoKeyframe(k);
        ASSERT_NE(frame, nullptr);
        // Slots from 84 up belong to no triangle and must stay at zero in every keyframe.
        for (int slot = 84; slot < kSplashLogoSlots; ++slot)
            ASSERT_EQ(frame[slot], Vector3f(0, 0, 0)) << k << " slot " << slot;
        // Starts far below any real depth so that the first slot replaces it. The maximum z is the
        // corner nearest the viewer, and before keyframe 33 even that one has to be behind z = 0.
        float nearest = -1e9f;
        for (int slot = 0; slot < 84; ++slot)
        {
            nearest = std::max(nearest, frame[slot].z);
            lowest = std::min(lowest, frame[slot].z);
            if (k == 33)
            {
                ASSERT_EQ(frame[slot].z, 0.0f) << slot;
            }
        }
        if (k < 33)
        {
            EXPECT_LT(nearest, 0.0f) << "keyframe " << k << " still lies back in depth";
        }
    }
    EXPECT_LT(lowest, -200.0f);
    // Every flat triangle is a real one, so the flat logo casts one plane.
    const Vector3f* flat = GetSplashLogoKeyframe(33);
    for (int i = 0; i < kSplashLogoTriangles; ++i)
    {
        const Vector3f& p0 = flat[kSplashLogoTriangleIndices[size_t(i * 3)]];
        const Vector3f& p1 = flat[kSplashLogoTriangleIndices[size_t(i * 3 + 1)]];
        const Vector3f& p2 = flat[kSplashLogoTriangleIndices[size_t(i * 3 + 2)]];
        // The length of the cross product is twice the area, so this asks for at least half a
        // square unit in each triangle.
        EXPECT_GE(Magnitude(Cross(p1 - p0, p2 - p0)), 1.0f) << i;
    }
    // The blend lands on keyframe 0 as the logo starts and on 33 from about 1.922 s.
    std::vector<Vector3f> slots(kSplashLogoSlots);
    const struct
    {
        float elapsed;
        int keyframe;
    } blends[] = {{0.5f, 0}, {1.93f, 33}, {4.0f, 33}};
    for (const auto& b : blends)
    {
        // At 0.5 s phi is 0, so the blend gives keyframe 0 itself. At 1.93 s and 4.0 s both ends
        // are keyframe 33, so the result holds however large phi has grown.
        BlendSplashLogoKeyframes(GetSplashFrameTime(b.elapsed), slots.data());
        const Vector3f* expected = GetSplashLogoKeyframe(b.keyframe);
        for (int slot = 0; slot < 84; ++slot)
        {
            EXPECT_NEAR(slots[size_t(slot)].x, expected[slot].x, 1e-3f) << b.elapsed << " slot " << slot;
            EXPECT_NEAR(slots[size_t(slot)].z, expected[slot].z, 1e-3f) << b.elapsed << " slot " << slot;
        }
    }
}

// The depth is 220 * 0.275^t - 800, from -580 at the start to -739.5 at t = 1; by t = 5 the
// exponent has stopped at 2.3, about -788.7. The turn fits 0.37 * 0.26^t - 0.1, not below 0, which
// gives 0.27 at first and none at t = 1.
TEST_F(SplashScreenTest, TheLogoCameraFliesInTurningAndSettles)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(45.0f, 1.0f, 100.0f, 1000.0f);
    const struct
    {
        float t;
        float z;     // the logo's depth
        float angle; // its turn about z
    } cases[] = {
        {0.0f, 220.0f - 800.0f, 0.27f},
        {1.0f, 220.0f * 0.275f - 800.0f, 0.0f}, // 0.37 * 0.26 < 0.1: no turn left
        {5.0f, 220.0f * std::pow(0.275f, 2.3f) - 800.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SetupSplashLogoCamera(c.t);
        const Matrix4x4f world = m_Device.GetWorldMatrix();
        const Vector3f origin = world.MultiplyPoint3(Vector3f(0, 0, 0));
        // The logo's offset of (-25, -80) turns with it about z, so this is that point rotated by
        // the angle. Without a turn it is the offset itself.
        const Vector3f expectedOrigin(-25.0f * std::cos(c.angle) + 80.0f * std::sin(c.angle),
                                      -25.0f * std::sin(c.angle) - 80.0f * std::cos(c.angle), c.z);
        EXPECT_NEAR(origin.x, expectedOrigin.x, 1e-3f) << c.t;
        EXPECT_NEAR(origin.y, expectedOrigin.y, 1e-3f) << c.t;
        EXPECT_NEAR(origin.z, expectedOrigin.z, 1e-3f) << c.t;
        // A direction ignores the translation, so the x axis shows the turn alone.
        const Vector3f xAxis = world.MultiplyVector3(Vector3f(1, 0, 0));
        EXPECT_NEAR(xAxis.x, std::cos(c.angle), 1e-5f) << c.t;
        EXPECT_NEAR(xAxis.y, std::sin(c.angle), 1e-5f) << c.t;
        const Matrix4x4f projection = m_Device.GetProjectionMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(projection.m_Data[i], perspective.m_Data[i]) << c.t << " element " << i;
    }
}

// The end is inclusive: 14.5 is exactly 4.5 s after the start and already counts as finished,
// while 14.49 does not.
TEST_F(SplashScreenTest, TheTimerFinishesAfterFourAndAHalfSeconds)
{
    s_Now = 10.0;
    BeginSplashScreenTimer();
    const struct
    {
        double now;
        bool finished;
    } cases[] = {{10.0, false}, {14.49, false}, {14.5, true}, {20.0, true}};
    for (const auto& c : cases)
    {
        s_Now = c.now;
        EXPECT_EQ(IsSplashScreenFinished(), c.finished) << c.now;
    }
}

TEST_F(SplashScreenTest, AMissingSplashTextureDrawsNothingAndEndsTheSplashAtOnce)
{
    LogCapture log;
    LoadBuiltins(false);
    // One second is well inside the 4.5 s, so if the splash is over after this call, the missing
    // textures ended it and not the clock.
    DrawAt(1.0, true);
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(s_Drawn.empty());
    int reported = 0;
    for (const std::string& m : log.Messages())
        reported += m.find("VelkaSplash-text.png could not be loaded from the resource file!") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reported, 1);
    // The first scene need not wait, and the overlay is over as well.
    EXPECT_TRUE(IsSplashScreenFinished());
    DrawSplashScreen(false);
    // The log is not cleared in between, so this count covers both draws. The shorter text matches
    // the message for whichever texture was missing.
    reported = 0;
    for (const std::string& m : log.Messages())
        reported += m.find("could not be loaded from the resource file!") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reported, 2) << "one lookup of each texture, none for the overlay";
}

// The textures are present here, so the empty frame can only come from the headset. The clock
// stands still at 50, which means the draw call itself ends the splash and not the passing of
// time.
TEST_F(SplashScreenTest, AHeadsetWithItsOwnSplashEndsTheSplashAtOnce)
{
    LoadBuiltins(true);
    OwnSplashHeadset headset;
    SetIVRDevice(&headset);
    s_Now = 50.0;
    BeginSplashScreenTimer();
    // Starting the timer does not consult the headset: the splash is still running until the first
    // draw.
    EXPECT_FALSE(IsSplashScreenFinished());
    m_Device.ClearLog();
    DrawSplashScreen(true);
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(s_Drawn.empty());
}
} // namespace
} // namespace splashtest
