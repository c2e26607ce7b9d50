// The sky projection's device steps on a recording device that reads back
// one colour (or fails to), and the render settings' ambient probe from the
// sky in every ambient mode. The pictures themselves are the Mesa tests'.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RenderTextureTestCaps.h"
#include "Runtime/Lighting/SkyboxProjection.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Lighting/Tests/SkyReference.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Fills every read-back with one colour (A, R, G, B as floats 0 … 1), or
// fails it; can report an invalid state; keeps the view matrices it was given.
class SkyReadbackDevice : public RecordingGfxDevice
{
public:
    bool IsValidState() override { return m_Valid; }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        // Kept in call order, so after the list is cleared, entry f is the view of face f.
        m_Views.push_back(matrix);
        RecordingGfxDevice::SetViewMatrix(matrix);
    }
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        // Logged before the checks below, so a read-back that fails still leaves its line among
        // the steps.
        Logf("ReadbackImage %d %d %d %d format=%d", left, bottom, width, height, int(image.GetFormat()));
        // Accepts only a read-back that fills the whole image from its origin; anything partial
        // counts as a failure.
        if (!m_ReadbackWorks || destX != 0 || destY != 0 || width != image.GetWidth() || height != image.GetHeight())
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                if (image.GetFormat() == kTexFormatARGBFloat)
                    std::memcpy(image.GetRowPtr(y) + size_t(x) * 16, m_ARGB, 16);
                else
                    for (int c = 0; c < 4; ++c)
                        image.GetRowPtr(y)[size_t(x) * 4 + size_t(c)] = uint8_t(std::lround(m_ARGB[c] * 255.0f));
            }
        return true;
    }

    bool m_Valid = true;
    bool m_ReadbackWorks = true;
    // Alpha first. As bytes, 0.2, 0.4 and 0.6 are exactly 51, 102 and 153, so both target formats
    // lead to the same probe.
    float m_ARGB[4] = {1.0f, 0.2f, 0.4f, 0.6f};
    std::vector<Matrix4x4f> m_Views;
};

// Handed to StartLightingTestScene as its registration step. The material that SetUp produces
// needs its class registered by then.
void RegisterSkyTestClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_RenderTexture();
    RegisterClass_Shader();
    Velka::RegisterClass_Material();
}

// Holds the device, the sky material and a copy of the global caps. Tests may change the caps,
// switch the device's flags or destroy the render buffer manager, because TearDown copes with all
// three.
class SkyboxSHTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copied before the next line overwrites the global caps; TearDown puts the copy back as
        // its last step.
        m_SavedCaps = gGraphicsCaps;
        SetRenderTextureTestCaps();
        StartLightingTestScene(m_Device, &RegisterSkyTestClasses);
        CreateRenderBufferManager();
        m_Sky = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
    }
    void TearDown() override
    {
        // The slot is emptied before the settings are destroyed. m_Settings is still null when a
        // test never asked for settings.
        SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
        if (m_Settings != nullptr)
            DestroySingleObject(m_Settings);
        // The failure test takes the manager away for some rows, so its presence is checked before
        // it is used.
        if (GetRenderBufferManagerPtr() != nullptr)
        {
            GetRenderBufferManager().Cleanup();
            DestroyRenderBufferManager();
        }
        ResetScene();
        Texture::CleanupClass();
        RenderTexture::ClearActiveTable();
        Shader::CleanupErrorShader();
        StopLightingTestScene();
        gGraphicsCaps = m_SavedCaps;
    }
    RenderSettings& Settings() { return RenderSettingsInSlot(m_Settings); }
    // The device lines of the frame, the target, the faces and the read-backs.
    std::vector<std::string> StepLines() const
    {
        // Keeps the log's order and drops all other lines. A prefix counts only at the start of a
        // line, and no prefix begins with another, so a line is added at most once.
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            for (const char* prefix : {"BeginFrame", "EndFrame", "SetUserBackfaceMode", "Clear ", "ReadbackImage"})
                if (line.rfind(prefix, 0) == 0)
                    out.push_back(line);
        return out;
    }
    Vector4f BuiltinVector(const char* name) const { return RecordedBuiltinVector(m_Device, name); }
    // Every coefficient is nonzero (1, 2, 3 and so on), so one that the projection fails to
    // overwrite stands out against a zero or a projected value.
    static SphericalHarmonicsL2 Garbage()
    {
        SphericalHarmonicsL2 sh;
        for (int i = 0; i < kSHFloatCount; ++i)
            sh.sh[i] = 1.0f + float(i);
        return sh;
    }
    static void ExpectZero(const SphericalHarmonicsL2& sh)
    {
        for (int i = 0; i < kSHFloatCount; ++i)
            EXPECT_EQ(sh.sh[i], 0.0f) << i;
    }

    SkyReadbackDevice m_Device;
    GraphicsCaps m_SavedCaps;
    Velka::Material* m_Sky = nullptr;
    RenderSettings* m_Settings = nullptr;
};

// The backface switch encloses all six faces instead of being set for each, and every face is
// cleared before its read-back: 2 + 6 × 2 + 2 = 16 lines.
std::vector<std::string> SkyFaceStepLines(int format)
{
    std::vector<std::string> lines = {"BeginFrame", "SetUserBackfaceMode true"};
    for (int face = 0; face < 6; ++face)
    {
        lines.push_back("Clear flags=7 color=(0,0,0,0) depth=1 stencil=0");
        lines.push_back("ReadbackImage 0 0 128 128 format=" + std::to_string(format));
    }
    lines.push_back("SetUserBackfaceMode false");
    lines.push_back("EndFrame");
    return lines;
}
} // namespace

TEST_F(SkyboxSHTest, EachFaceIsClearedDrawnReadBackAndProjectedInTheTargetsFormat)
{
    // With half floats the faces read back as four floats (6), else as bytes (5).
    for (bool halfFloat : {true, false})
    {
        SCOPED_TRACE(halfFloat ? "half-float target" : "byte target");
        // This cap alone decides the target's format, and with it the format of the images that
        // are read back.
        gGraphicsCaps.supportsRenderTextureFormat[kRTFmtARGBHalf] = halfFloat;
        m_Device.ClearLog();
        m_Device.m_Views.clear();
        const int freeBefore = GetRenderBufferManager().GetFreeCount();
        // Starting from values other than zero shows that the projection clears the probe before
        // it adds the faces.
        SphericalHarmonicsL2 sh = Garbage();
        ASSERT_TRUE(CalculateSkyboxSH(m_Sky, false, sh));
        EXPECT_EQ(StepLines(), SkyFaceStepLines(halfFloat ? kTexFormatARGBFloat : kTexFormatARGB32));
        EXPECT_FALSE(m_Device.IsInsideFrame());
        EXPECT_FALSE(m_Device.GetUserBackfaceMode());
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "the screen is active again";
        EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
        // Each pass asks for another format, so it cannot take the texture left by the pass
        // before, and the free count grows by one both times. Repeating a format would break this
        // count.
        EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), freeBefore + 1) << "a texture of the face format went back";

        // One colour everywhere: only the constant term, as the image holds it
        // (a gamma probe in gamma space takes the values as they are).
        const float stored[3] = {halfFloat ? 0.2f : 51.0f / 255.0f, halfFloat ? 0.4f : 102.0f / 255.0f, halfFloat ? 0.6f : 153.0f / 255.0f};
        for (int c = 0; c < 3; ++c)
        {
            // The factors after the stored value multiply to 1, so red is expected at 0.2, green
            // at 0.4 and blue at 0.6.
            EXPECT_NEAR(sh.GetCoefficient(c, 0), stored[c] * 2.0 * std::sqrt(kSkyTestPi) * 0.2820948, 1e-5) << c;
            for (int k = 1; k < 9; ++k)
                EXPECT_NEAR(sh.GetCoefficient(c, k), 0.0f, 1e-5f) << c << " " << k;
        }

        // Face f looks at its centre, its first axis to the right and its
        // second axis up.
        ASSERT_GE(m_Device.m_Views.size(), 6u);
        for (int face = 0; face < 6; ++face)
        {
            SCOPED_TRACE(face);
            const SkyboxFaceAxes& axes = kSkyboxFaceAxes[face];
            const Matrix4x4f& view = m_Device.m_Views[size_t(face)];
            // View space looks along -z, so the direction of the face's centre, the negated third
            // axis, must land on (0, 0, -1), while the first two axes become right and up.
            const struct
            {
                Vector3f world, expected;
            } rows[] = {{axes.third * -1.0f, Vector3f(0, 0, -1)}, {axes.first, Vector3f(1, 0, 0)}, {axes.second, Vector3f(0, 1, 0)}};
            for (const auto& row : rows)
            {
                const Vector3f v = view.MultiplyVector3(row.world);
                EXPECT_NEAR(v.x, row.expected.x, 1e-6f);
                EXPECT_NEAR(v.y, row.expected.y, 1e-6f);
                EXPECT_NEAR(v.z, row.expected.z, 1e-6f);
            }
        }
    }
}

TEST_F(SkyboxSHTest, TheSkySeesTheSunsDirectionAndNoLightColour)
{
    SphericalHarmonicsL2 sh;
    // Puts render settings in place that have no sun yet, for the fallback direction checked
    // first.
    Settings();
    ASSERT_TRUE(CalculateSkyboxSH(m_Sky, true, sh));
    EXPECT_EQ(BuiltinVector("_WorldSpaceLightPos0"), Vector4f(0, 0, -1, 0)) << "no sun";
    EXPECT_EQ(BuiltinVector("_LightColor0"), Vector4f(0, 0, 0, 0));

    // A sun turned 90 degrees about y: its (0, 0, -1) points along -x.
    Velka::GameObject* go = CreateGameObject("sun", "Transform", nullptr);
    go->QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0, 90, 0));
    VelkaStr error;
    auto* sun = static_cast<Light*>(AddComponentWithRequirements(*go, CLASS_ID(Light), nullptr, &error));
    ASSERT_NE(sun, nullptr) << error.c_str();
    sun->SetType(kLightDirectional);
    sun->SetIntensity(1.0f);
    // The sun is not assigned by hand: the settings have to find the directional light themselves.
    // Asserting it here keeps a failed search apart from a wrong direction below.
    ASSERT_EQ(Settings().GetSun(), sun);
    ASSERT_TRUE(CalculateSkyboxSH(m_Sky, true, sh));
    const Vector4f d = BuiltinVector("_WorldSpaceLightPos0");
    // The rotation goes through float sines and cosines, hence the tolerance. The w component
    // marks a direction and takes no part in the rotation, so it is compared exactly.
    EXPECT_NEAR(d.x, -1.0f, 1e-6f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_NEAR(d.z, 0.0f, 1e-6f);
    EXPECT_EQ(d.w, 0.0f);
}

TEST_F(SkyboxSHTest, AFailedProjectionLeavesNoProbeAndEndsOnlyTheFrameItBegan)
{
    // The expected lines show how far each failure gets. Without render textures or a material
    // nothing starts, an invalid device or a missing pool stops the work right after the frame
    // begins, and a failed read-back stops it at the first face, so a single Clear appears.
    const struct
    {
        const char* what;
        // With frameOpen the test opens the frame itself, so the one BeginFrame in those rows is
        // its own and the projection must add neither a BeginFrame nor an EndFrame.
        bool renderTextures, pool, valid, readback, frameOpen, sky;
        std::vector<std::string> lines;
    } rows[] = {
        {"no render textures", false, true, true, true, false, true, {}},
        {"no material", true, true, true, true, false, false, {}},
        {"an invalid device", true, true, false, true, false, true, {"BeginFrame", "EndFrame"}},
        {"an invalid device in the caller's frame", true, true, false, true, true, true, {"BeginFrame"}},
        {"no temporary texture", true, false, true, true, false, true, {"BeginFrame", "EndFrame"}},
        {"a face that does not read back",
         true,
         true,
         true,
         false,
         false,
         true,
         {"BeginFrame", "SetUserBackfaceMode true", "Clear flags=7 color=(0,0,0,0) depth=1 stencil=0", "ReadbackImage 0 0 128 128 format=6",
          "SetUserBackfaceMode false", "EndFrame"}},
        {"a face that does not read back in the caller's frame",
         true,
         true,
         true,
         false,
         true,
         true,
         {"BeginFrame", "SetUserBackfaceMode true", "Clear flags=7 color=(0,0,0,0) depth=1 stencil=0", "ReadbackImage 0 0 128 128 format=6",
          "SetUserBackfaceMode false"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        gGraphicsCaps.hasRenderToTexture = row.renderTextures;
        // The manager is taken away or made again to suit the row, so no row depends on what the
        // one before it left.
        if (!row.pool && GetRenderBufferManagerPtr() != nullptr)
            DestroyRenderBufferManager();
        if (row.pool && GetRenderBufferManagerPtr() == nullptr)
            CreateRenderBufferManager();
        m_Device.m_Valid = row.valid;
        m_Device.m_ReadbackWorks = row.readback;
        // Cleared before the frame is opened, so that the test's own BeginFrame is part of the
        // expected lines.
        m_Device.ClearLog();
        if (row.frameOpen)
            m_Device.BeginFrame();
        // The zero probe checked below therefore has to be written by the failing call, even in
        // rows that stop before any drawing.
        SphericalHarmonicsL2 sh = Garbage();
        EXPECT_FALSE(CalculateSkyboxSH(row.sky ? m_Sky : nullptr, true, sh));
        ExpectZero(sh);
        EXPECT_EQ(StepLines(), row.lines);
        // The frame is open afterwards exactly when it was open before the call.
        EXPECT_EQ(m_Device.IsInsideFrame(), row.frameOpen);
        // Must hold on the failing paths as well: a read-back that fails still has to pass through
        // the reset of the backface mode.
        EXPECT_FALSE(m_Device.GetUserBackfaceMode());
        if (GetRenderBufferManagerPtr() != nullptr)
        {
            EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
        }
        // The test closes the frame it opened, after the checks, so the next row starts outside a
        // frame.
        if (row.frameOpen)
            m_Device.EndFrame();
    }
}

TEST_F(SkyboxSHTest, TheProbeFromTheSkyIsSetOnlyInSkyboxModeWithASky)
{
    RenderSettings& settings = Settings();
    settings.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 0.125f, 1));
    settings.SetAmbientEquatorColor(ColorRGBAf(0.25f, 0.25f, 0.25f, 1));
    settings.SetAmbientGroundColor(ColorRGBAf(0.0f, 0.125f, 0.5f, 1));
    const SphericalHarmonicsL2 stored = Garbage();
    settings.SetAmbientProbe(stored, stored);

    // Skybox mode with a sky: both probes from the projection (the device
    // reads back 0.2, 0.4, 0.6: the linear probe takes them to the power 2.2).
    settings.SetSkyboxMaterial(m_Sky->GetInstanceID());
    settings.SetAmbientMode(RenderSettings::kAmbientSkybox);
    settings.CalculateAmbientProbeFromSkybox();
    SphericalHarmonicsL2 linear, gamma;
    // The expected probes come from the projection itself, so this test shows which probe is
    // stored for which space and leaves the values to the tests above.
    ASSERT_TRUE(CalculateSkyboxSH(m_Sky, true, linear));
    ASSERT_TRUE(CalculateSkyboxSH(m_Sky, false, gamma));
    // Makes sure that the two probes differ, as 0.2^2.2 is about 0.029 and 0.029 / 0.2 is about
    // 0.145. If they were equal, the checks below could not notice a swap.
    EXPECT_NEAR(linear.sh[0] / gamma.sh[0], std::pow(0.2f, 2.2f) / 0.2f, 1e-5f);
    // Space 1 must give the linear probe and space 0 the gamma one. The tolerance of zero asks for
    // exact equality.
    g_TestColorSpace = 1;
    ExpectProbeNear(settings.GetAmbientProbe(), linear, 0.0f);
    g_TestColorSpace = 0;
    ExpectProbeNear(settings.GetAmbientProbe(), gamma, 0.0f);
    ExpectProbeNear(settings.GetFinalAmbientProbe(), gamma, 0.0f);

    // A projection that fails stores the zero probe.
    m_Device.m_ReadbackWorks = false;
    // The probes stored by the successful run must be replaced here; keeping them would leave
    // light from a sky that could not be read.
    settings.CalculateAmbientProbeFromSkybox();
    ExpectZero(settings.GetAmbientProbe());
    ExpectZero(settings.GetFinalAmbientProbe());
    m_Device.m_ReadbackWorks = true;

    // Other modes, and skybox mode whose sky is gone: the stored probes stay,
    // and the final probe is rebuilt (here for the colour space changed
    // since; an intensity of 0.5 tells the spaces apart in every mode), as a
    // fresh object of the same settings in that space has it.
    settings.SetAmbientIntensity(0.5f);
    const struct
    {
        const char* what;
        int mode;
        bool skyGone;
    } rows[] = {{"trilight", RenderSettings::kAmbientTrilight, false},
                {"flat", RenderSettings::kAmbientFlat, false},
                {"custom", RenderSettings::kAmbientCustom, false},
                {"skybox without a sky", RenderSettings::kAmbientSkybox, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The probe and mode are set under space 0 and the recalculation runs under space 1. A
        // final probe that was not rebuilt would still be the one for space 0 and would differ
        // from the fresh object's.
        g_TestColorSpace = 0;
        // Stored again in every row; before the first one, the failed projection has left zeros.
        settings.SetAmbientProbe(stored, stored);
        settings.SetAmbientMode(row.mode);
        Velka::Material* missing = nullptr;
        if (row.skyGone)
        {
            missing = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
            settings.SetSkyboxMaterial(missing->GetInstanceID());
            // Read before the object is destroyed. The settings must go on holding this ID
            // although no material answers to it any more.
            const int id = missing->GetInstanceID();
            DestroySingleObject(missing);
            ASSERT_EQ(settings.GetSkyboxMaterialInstanceID(), id);
        }
        g_TestColorSpace = 1;
        m_Device.ClearLog();
        settings.CalculateAmbientProbeFromSkybox();
        EXPECT_TRUE(StepLines().empty()) << "nothing is drawn";
        ExpectProbeNear(settings.GetAmbientProbe(), stored, 0.0f);

        // This object gets all its values while space 1 is active, so its final probe is what a
        // correct rebuild must give. It takes the sky's ID from the settings, so in the last row
        // both refer to the same destroyed material.
        auto* fresh = static_cast<RenderSettings*>(Object::Produce(CLASS_ID(RenderSettings), 0, kMemBaseObject, kObjectCreationLocked));
        fresh->Reset();
        fresh->SetAmbientSkyColor(settings.GetAmbientSkyColor());
        fresh->SetAmbientEquatorColor(settings.GetAmbientEquatorColor());
        fresh->SetAmbientGroundColor(settings.GetAmbientGroundColor());
        fresh->SetSkyboxMaterial(settings.GetSkyboxMaterialInstanceID());
        fresh->SetAmbientIntensity(0.5f);
        fresh->SetAmbientProbe(stored, stored);
        fresh->SetAmbientMode(row.mode);
        ExpectProbeNear(settings.GetFinalAmbientProbe(), fresh->GetFinalAmbientProbe(), 0.0f);
        DestroySingleObject(fresh);
        if (row.skyGone)
            settings.SetSkyboxMaterial(m_Sky->GetInstanceID());
    }
}
