// The start-up splash: its layout and time line, the fade bytes of the text
// logo and of the overlay as they reach the textured-quad hook, the frame on
// the recording device, a missing texture and a headset with its own splash.
// The splash's clock is the test's, so no outcome depends on machine speed.
#include <gtest/gtest.h>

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
double s_Now = 0.0;
double TestClock() { return s_Now; }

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
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Manager = new PathTablePersistentManager(2);
        m_SavedHooks = GetTexturesHooks();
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
        SerializedFileDescription description;
        description.typeTrees = true;
        if (splashTextures)
            AddSplashScreenTextureFixtures(description);
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Folder.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
    }
    // A call at elapsed seconds since the timer began.
    void DrawAt(double elapsed, bool fullScreen)
    {
        s_Now = 100.0;
        BeginSplashScreenTimer();
        s_Now = 100.0 + elapsed;
        m_Device.ClearLog();
        s_Drawn.clear();
        DrawSplashScreen(fullScreen);
    }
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
    const Case cases[] = {
        {0.0f, 255, 128}, {0.25f, 255, 64}, {0.5f, 255, 0}, {3.8f, 255, 0}, {4.0f, 165, 0}, {3.9f, 228, 0}, {4.3f, 0, 0}, {4.5f, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SplashAlphaByte(SplashLogoFade(c.elapsed)), c.logo) << c.elapsed;
        EXPECT_EQ(SplashAlphaByte(SplashOverlayAlpha(c.elapsed)), c.overlay) << c.elapsed;
    }
    EXPECT_NEAR(SplashLogoFade(4.0f), 0.648f, 1e-5f);
    EXPECT_EQ(SplashAlphaByte(-3.0f), 0);
    EXPECT_EQ(SplashAlphaByte(7.0f), 255);
}

TEST(SplashLayout, RangedRandomTakesOneDrawInEveryDirection)
{
    struct Case
    {
        int min, max;
    };
    const Case cases[] = {{0, 6}, {230, 255}, {5, 5}, {10, -3}, {-7, -2}};
    for (const Case& c : cases)
    {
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
    EXPECT_EQ(SplashWhiteFraction(GetSplashFrameTime(2.32f).t), 1.0f);
    EXPECT_EQ(SplashWhiteFraction(GetSplashFrameTime(0.2f).t), 0.0f);
}

TEST(SplashLogo, TriangleColoursAreStableAndCloseToWhite)
{
    const std::vector<uint32_t> colors = SplashTriangleColors();
    ASSERT_EQ(colors.size(), 28u);
    EXPECT_EQ(SplashTriangleColors(), colors);
    int distinct = 0;
    for (size_t i = 0; i < colors.size(); ++i)
    {
        const ColorRGBA32 c(colors[i]);
        // At least 230/256 of the way to white from any mix, and opaque.
        EXPECT_GE(c.r, 229) << i;
        EXPECT_GE(c.g, 229) << i;
        EXPECT_GE(c.b, 229) << i;
        EXPECT_EQ(c.a, 255) << i;
        distinct += i > 0 && colors[i] != colors[i - 1] ? 1 : 0;
    }
    EXPECT_GT(distinct, 20) << "the generator gives neighbouring triangles their own colours";
}

TEST(SplashLogo, SortKeysAndShadowPlanes)
{
    EXPECT_NEAR(SplashTriangleKey(Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 4, 0)), 0.8f * std::sqrt(6.0f), 1e-5f);
    EXPECT_NEAR(SplashTriangleKey(Vector3f(0, 0, -5), Vector3f(3, 0, -4), Vector3f(0, 4, -3)), 0.8f * std::sqrt(7.0f) - 1.0f, 1e-4f);
    EXPECT_EQ(SortSplashTriangles({1.0f, 3.0f, 3.0f, 2.0f}), (std::vector<int>{2, 1, 3, 0}));

    // 0: in z = 0; 1: within 0.5 of that plane; 2: in z = 5; 3: degenerate;
    // 4: in z = 10, past the plane limit of 2.
    const std::vector<Vector3f> corners = {
        Vector3f(0, 0, 0),     Vector3f(10, 0, 0),    Vector3f(0, 10, 0), Vector3f(1, 1, 0.3f), Vector3f(4, 1, 0.3f),
        Vector3f(1, 4, 0.3f),  Vector3f(0, 0, 5),     Vector3f(5, 0, 5),  Vector3f(0, 5, 5),    Vector3f(0, 0, 20),
        Vector3f(0.5f, 0, 20), Vector3f(0, 0.5f, 20), Vector3f(0, 0, 10), Vector3f(5, 0, 10),   Vector3f(0, 5, 10),
    };
    const std::vector<float> keys = {9.0f, 8.0f, 7.0f, 6.0f, 5.0f};
    const std::vector<SplashShadowPlane> planes = BuildSplashShadowPlanes(corners, keys, SortSplashTriangles(keys), 2);
    ASSERT_EQ(planes.size(), 2u);
    EXPECT_EQ(planes[0].triangles, (std::vector<int>{0, 1}));
    EXPECT_EQ(planes[1].triangles, (std::vector<int>{2}));
    EXPECT_EQ(planes[0].normal, Vector3f(0, 0, 1));
    EXPECT_FLOAT_EQ(planes[1].distance, -5.0f);
    EXPECT_FLOAT_EQ(planes[1].key, 7.0f);
    const std::vector<float> strengths = SplashCasterStrengths(planes);
    ASSERT_EQ(strengths.size(), 2u);
    EXPECT_EQ(strengths[0], 1.0f);
    EXPECT_NEAR(strengths[1], 0.0f, 1e-5f);
    // With room for more, the far triangle makes a plane; the degenerate one still does not.
    EXPECT_EQ(BuildSplashShadowPlanes(corners, keys, SortSplashTriangles(keys), 13).size(), 3u);
}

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
        const Vector3f expectedOrigin(-25.0f * std::cos(c.angle) + 80.0f * std::sin(c.angle),
                                      -25.0f * std::sin(c.angle) - 80.0f * std::cos(c.angle), c.z);
        EXPECT_NEAR(origin.x, expectedOrigin.x, 1e-3f) << c.t;
        EXPECT_NEAR(origin.y, expectedOrigin.y, 1e-3f) << c.t;
        EXPECT_NEAR(origin.z, expectedOrigin.z, 1e-3f) << c.t;
        const Vector3f xAxis = world.MultiplyVector3(Vector3f(1, 0, 0));
        EXPECT_NEAR(xAxis.x, std::cos(c.angle), 1e-5f) << c.t;
        EXPECT_NEAR(xAxis.y, std::sin(c.angle), 1e-5f) << c.t;
        const Matrix4x4f projection = m_Device.GetProjectionMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(projection.m_Data[i], perspective.m_Data[i]) << c.t << " element " << i;
    }
}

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

TEST_F(SplashScreenTest, FullScreenFramesClearPresentAndFadeTheTextLogo)
{
    LoadBuiltins(true);
    const std::vector<std::string> frame = {"BeginFrame", "Clear flags=7 color=(0.133333,0.172549,0.215686,1) depth=1 stencil=0",
                                            "EndFrame", "PresentFrame"};
    // Before 0.5 s only the cleared background.
    DrawAt(0.2, true);
    EXPECT_EQ(Frame(), frame);
    EXPECT_TRUE(s_Drawn.empty());
    EXPECT_EQ(s_PixelSpaces, 1);

    const struct
    {
        double elapsed;
        int w, h;
        Rectf rect;
        uint8_t alpha;
    } cases[] = {
        {1.0, 1920, 1080, Rectf(960 - 153, 540 - 85 + 32, 307, -65), 255},
        {4.0, 1920, 1080, Rectf(960 - 153, 540 - 85 + 32, 307, -65), 165},
        {4.4, 1920, 1080, Rectf(960 - 153, 540 - 85 + 32, 307, -65), 0},
        {2.0, 2560, 1440, Rectf(1280 - 307, 720 - 170 + 65, 614, -130), 255},
    };
    for (const auto& c : cases)
    {
        s_ScreenWidth = c.w;
        s_ScreenHeight = c.h;
        DrawAt(c.elapsed, true);
        EXPECT_EQ(Frame(), frame) << c.elapsed;
        ASSERT_EQ(s_Drawn.size(), 1u) << c.elapsed;
        const DrawnQuad& d = s_Drawn[0];
        EXPECT_EQ(d.texture, "VelkaSplash-text.png");
        EXPECT_EQ(d.rect, c.rect) << c.elapsed << ": " << d.rect.x << " " << d.rect.y << " " << d.rect.width << " " << d.rect.height;
        EXPECT_EQ(d.color, ColorRGBA32(255, 255, 255, c.alpha)) << c.elapsed;
        EXPECT_TRUE(d.defaultMaterial);
    }
}

TEST_F(SplashScreenTest, TheOverlayFadesTheBackgroundOverTheFrameForHalfASecond)
{
    LoadBuiltins(true);
    const struct
    {
        double sinceStart;
        int drawn;
        uint8_t alpha;
    } cases[] = {{4.5, 1, 128}, {4.75, 1, 64}, {5.0, 1, 0}, {5.1, 0, 0}, {9.0, 0, 0}};
    for (const auto& c : cases)
    {
        DrawAt(c.sinceStart, false);
        EXPECT_TRUE(Frame().empty()) << c.sinceStart << ": the overlay draws into the game's frame";
        ASSERT_EQ(int(s_Drawn.size()), c.drawn) << c.sinceStart;
        if (c.drawn == 0)
            continue;
        EXPECT_EQ(s_Drawn[0].texture, "VelkaSplashBack.png");
        EXPECT_EQ(s_Drawn[0].rect, Rectf(0, 0, 1930, 1090));
        EXPECT_EQ(s_Drawn[0].color, ColorRGBA32(128, 128, 128, c.alpha)) << c.sinceStart;
    }
}

TEST_F(SplashScreenTest, AMissingSplashTextureDrawsNothingAndEndsTheSplashAtOnce)
{
    LogCapture log;
    LoadBuiltins(false);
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
    reported = 0;
    for (const std::string& m : log.Messages())
        reported += m.find("could not be loaded from the resource file!") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reported, 2) << "one lookup of each texture, none for the overlay";
}

TEST_F(SplashScreenTest, AHeadsetWithItsOwnSplashEndsTheSplashAtOnce)
{
    LoadBuiltins(true);
    OwnSplashHeadset headset;
    SetIVRDevice(&headset);
    s_Now = 50.0;
    BeginSplashScreenTimer();
    EXPECT_FALSE(IsSplashScreenFinished());
    m_Device.ClearLog();
    DrawSplashScreen(true);
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(s_Drawn.empty());
}
} // namespace
} // namespace splashtest
