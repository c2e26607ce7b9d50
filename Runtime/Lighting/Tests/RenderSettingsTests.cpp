#include <cmath>
#include <limits>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/StoredFieldLayout.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
class RenderSettingsTest : public LightingTest
{
protected:
    // Makes a RenderSettings separate from the one Settings() returns, with Reset() giving it
    // default values. The caller owns it and has to end with DestroySingleObject.
    RenderSettings* Loose()
    {
        auto* r = static_cast<RenderSettings*>(Object::Produce(CLASS_ID(RenderSettings), 0, kMemBaseObject, kObjectCreationLocked));
        r->Reset();
        return r;
    }
    // VectorLines returns one line per name in this order, so the expected lists must follow the
    // same order.
    const std::vector<const char*> kFogNames = {"velka_FogStart", "velka_FogEnd", "velka_FogDensity", "velka_FogParams", "velka_FogColor"};
};

// Compares each coefficient with EXPECT_FLOAT_EQ, which tolerates a few units of rounding, since
// expected probes are built by sums that may round differently. The streamed index tells which
// coefficient failed.
void ExpectSameProbe(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b)
{
    for (int i = 0; i < kSHFloatCount; ++i)
        EXPECT_FLOAT_EQ(a.sh[i], b.sh[i]) << i;
}

// Writes a one-field object that passes for a RenderSettings, with the ambient intensity under
// another field name. Version 6 is the version RenderSettings itself stores, so reading it back
// tests the renaming and not a version upgrade.
struct OldIntensityName
{
    float amount = 0.25f;
    static constexpr const char* GetTypeString() { return "RenderSettings"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(6);
        transfer.Transfer(amount, "m_AmbientSkyboxAmount");
    }
};

// The sink is a plain function with no object to hold state, so its last arguments and call count
// live in these globals. A test that counts calls must zero the counter first.
int s_SinkCalls = 0;
int s_SinkCubemap = 0;
float s_SinkIntensity = 0;
void RecordDefaultReflection(int cubemap, float intensity)
{
    ++s_SinkCalls;
    s_SinkCubemap = cubemap;
    s_SinkIntensity = intensity;
}
} // namespace

// Covers four combinations: native and swapped byte order, each read through the type tree or
// straight from the bytes. Without a tree the reader can't match fields by name, so read and write
// order must agree exactly.
TEST_F(RenderSettingsTest, TransferRoundTripsInBothByteOrdersWithAndWithoutTypeTrees)
{
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            RenderSettings* source = Loose();
            FillFixtureRenderSettings(*source, 9);
            SerializedFixture fixture;
            MakeFixture(*source, fixture, swap);
            RenderSettings* target = Loose();
            if (trees)
                SafeReadFixture(*target, fixture);
            else
                ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            SerializedFixture again;
            MakeFixture(*target, again, swap);
            // Writing the target again compares all transferred fields at once. A field left out
            // of both writing and reading would still give equal bytes, which is why some getters
            // are checked as well.
            EXPECT_EQ(again.data, fixture.data);
            EXPECT_EQ(target->GetFogMode(), source->GetFogMode());
            EXPECT_EQ(target->GetAmbientSkyColor(), source->GetAmbientSkyColor());
            EXPECT_EQ(target->GetSkyboxMaterialInstanceID(), source->GetSkyboxMaterialInstanceID());
            ExpectSameProbe(target->GetAmbientProbe(), source->GetAmbientProbe());
            DestroySingleObject(source);
            DestroySingleObject(target);
        }
}

// Pins the stored format: names, types and flags are what existing data is matched against. A
// change to RenderSettings' transfer that alters a row here also changes what gets written, and
// may call for a new version and a conversion.
TEST_F(RenderSettingsTest, TheStoredLayoutNamesTypesAndFlagsEachField)
{
    RenderSettings* r = Loose();
    SerializedFixture fixture;
    MakeFixture(*r, fixture);
    EXPECT_EQ(fixture.tree.Root().GetNode().m_Version, 6);
    const StoredFieldRow rows[] = {
        {"m_Fog", "bool", 0x800, true},
        {"m_FogColor", "ColorRGBA", 0x800, false},
        {"m_FogMode", "int", 0x800, false},
        {"m_FogDensity", "float", 0x800, false},
        {"m_LinearFogStart", "float", 0x800, false},
        {"m_LinearFogEnd", "float", 0x800, false},
        {"m_AmbientSkyColor", "ColorRGBA", 0, false},
        {"m_AmbientEquatorColor", "ColorRGBA", 0, false},
        {"m_AmbientGroundColor", "ColorRGBA", 0, false},
        {"m_AmbientIntensity", "float", 0, false},
        {"m_AmbientMode", "int", 0, true},
        {"m_SkyboxMaterial", "PPtr<Material>", 0x800, false},
        {"m_HaloStrength", "float", 0, false},
        {"m_FlareStrength", "float", 0, false},
        {"m_FlareFadeSpeed", "float", 0, false},
        {"m_HaloTexture", "PPtr<Texture2D>", 0, false},
        {"m_SpotCookie", "PPtr<Texture2D>", 0, false},
        {"m_DefaultReflectionMode", "int", 0, false},
        {"m_DefaultReflectionResolution", "int", 0, false},
        {"m_ReflectionBounces", "int", 0, false},
        {"m_ReflectionIntensity", "float", 0, false},
        {"m_CustomReflection", "PPtr<Cubemap>", 0x800, false},
        {"m_AmbientProbe", "SphericalHarmonicsL2", 0, false},
        {"m_AmbientProbeInGamma", "SphericalHarmonicsL2", 0, false},
        {"m_GeneratedSkyboxReflection", "PPtr<Cubemap>", 0x800, false},
        {"m_Sun", "PPtr<Light>", 0, false},
    };
    ExpectStoredFields(fixture.tree, rows);
    DestroySingleObject(r);
}

TEST_F(RenderSettingsTest, OlderVersionsAreConverted)
{
    const ColorRGBAf c(0.25f, 0.5f, 0.75f, 1);
    const ColorRGBAf sky(0.5f, 0.5f, 0.5f, 1), equator(0.125f, 0.25f, 0.375f, 1), ground(0.0625f, 0.0625f, 0.0625f, 1);
    // Each row gives a stored version and the values expected after loading. Version 1 spreads one
    // color over sky, equator and ground. Version 4 in mode 3 takes the sky color from the
    // equator. Version 5 in mode 3 with color space 1 converts ambient intensity to gamma, while
    // mode 1 keeps 0.5. Reflection intensity is converted in every row below version 6, and
    // version 6 loads unchanged.
    const struct
    {
        int version;
        int colorSpace;
        int mode;
        int expectedMode;
        ColorRGBAf sky, equator, ground;
        float intensity, reflection;
        bool gammaProbeCopied;
    } rows[] = {
        {1, 0, 3, 3, c, c, c, 0.5f, LinearToGammaSpace(0.5f), true},
        {2, 0, 1, 1, sky, equator, ground, 0.5f, LinearToGammaSpace(0.5f), true},
        {4, 0, 3, 3, equator, equator, ground, 0.5f, LinearToGammaSpace(0.5f), false},
        {5, 1, 3, 3, sky, equator, ground, LinearToGammaSpace(0.5f), LinearToGammaSpace(0.5f), false},
        {5, 1, 1, 1, sky, equator, ground, 0.5f, LinearToGammaSpace(0.5f), false},
        {6, 1, 3, 3, sky, equator, ground, 0.5f, 0.5f, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.version) + " mode " + std::to_string(row.mode));
        // Must precede the read, because the version 5 intensity conversion depends on the active
        // color space.
        g_TestColorSpace = row.colorSpace;
        OldStoredRenderSettings stored;
        stored.version = row.version;
        stored.ambientMode = row.mode;
        for (int i = 0; i < kSHFloatCount; ++i)
            stored.probe.sh[i] = 0.5f + float(i);
        SerializedFixture fixture;
        MakeFixture(stored, fixture);
        RenderSettings* r = Loose();
        // Puts -7 in the gamma probe before loading, a value the stored data doesn't contain.
        // Afterwards 0.5 means the load copied the stored probe over it, and -7 means it was left
        // alone.
        SphericalHarmonicsL2 marker{};
        marker.sh[0] = -7.0f;
        r->SetAmbientProbe(SphericalHarmonicsL2{}, marker);
        SafeReadFixture(*r, fixture);
        EXPECT_EQ(r->GetAmbientMode(), row.expectedMode);
        EXPECT_EQ(r->GetAmbientSkyColor(), row.sky);
        EXPECT_EQ(r->GetAmbientEquatorColor(), row.equator);
        EXPECT_EQ(r->GetAmbientGroundColor(), row.ground);
        EXPECT_FLOAT_EQ(r->GetAmbientIntensity(), row.intensity);
        EXPECT_FLOAT_EQ(r->GetReflectionIntensity(), row.reflection);
        // In color space 0 GetAmbientProbe returns the gamma probe, the one holding the marker.
        // The reset also keeps this row's color space from leaking into later code.
        g_TestColorSpace = 0;
        EXPECT_EQ(r->GetAmbientProbe().sh[0], row.gammaProbeCopied ? 0.5f : -7.0f);
        DestroySingleObject(r);
    }
}

TEST_F(RenderSettingsTest, TheOldIntensityNameIsAccepted)
{
    OldIntensityName stored;
    SerializedFixture fixture;
    MakeFixture(stored, fixture);
    AllowNameConversions renames;
    // The conversion is keyed by type name, so "RenderSettings" has to equal what
    // OldIntensityName::GetTypeString returns.
    RegisterAllowNameConversion(renames, "RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    RenderSettings* r = Loose();
    SafeReadFixture(*r, fixture, &renames);
    EXPECT_EQ(r->GetAmbientIntensity(), 0.25f);
    DestroySingleObject(r);
}

TEST_F(RenderSettingsTest, CheckConsistencyClampsAndKeepsFogFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RenderSettings* r = Loose();
    // Row one has an end of 5 below a start of 10, so the end moves to 10.01, just past the start;
    // density 2 drops to 1 and resolution 1 rises to 2. Row two shows the other limits: negative
    // density and halo become 0, and 9 bounces become 5. In the last row NaN is replaced by finite
    // values; a NaN left over would fail, as it compares unequal to everything.
    const struct
    {
        float density, start, end, halo;
        int resolution, bounces;
        float expectedDensity, expectedStart, expectedEnd, expectedHalo;
        int expectedResolution, expectedBounces;
    } rows[] = {
        {2.0f, 10.0f, 5.0f, 3.0f, 1, 0, 1.0f, 10.0f, 10.01f, 1.0f, 2, 1},
        {-1.0f, 0.0f, 300.0f, -1.0f, 256, 9, 0.0f, 0.0f, 300.0f, 0.0f, 256, 5},
        {nan, nan, nan, nan, 128, 3, 0.0f, 0.0f, 300.0f, 0.0f, 128, 3},
    };
    // One object serves all rows, so each row sets all six inputs and nothing carries over from
    // the row before.
    for (const auto& row : rows)
    {
        r->SetFogDensity(row.density);
        r->SetLinearFogStart(row.start);
        r->SetLinearFogEnd(row.end);
        r->SetHaloStrength(row.halo);
        r->SetDefaultReflectionResolution(row.resolution);
        r->SetReflectionBounces(row.bounces);
        r->CheckConsistency();
        EXPECT_EQ(r->GetFogDensity(), row.expectedDensity);
        EXPECT_EQ(r->GetLinearFogStart(), row.expectedStart);
        EXPECT_FLOAT_EQ(r->GetLinearFogEnd(), row.expectedEnd);
        EXPECT_EQ(r->GetHaloStrength(), row.expectedHalo);
        EXPECT_EQ(r->GetDefaultReflectionResolution(), row.expectedResolution);
        EXPECT_EQ(r->GetReflectionBounces(), row.expectedBounces);
    }
    DestroySingleObject(r);
}

TEST_F(RenderSettingsTest, FogReachesTheDeviceAndTheKeywords)
{
    RenderSettings& r = Settings();
    r.SetFogColor(ColorRGBAf(0.25f, 0.5f, 1, 1));
    r.SetUseFog(false);
    // With fog off the device still gets values: start and end far away, density and params zero,
    // and the real color. No fog keyword is set.
    EXPECT_EQ(VectorLines(kFogNames), (std::vector<std::string>{
                                          "velka_FogStart 10000 10000 10000 10000",
                                          "velka_FogEnd 20000 20000 20000 20000",
                                          "velka_FogDensity 0 0 0 0",
                                          "velka_FogParams 0 0 0 0",
                                          "velka_FogColor 0.25 0.5 1 1",
                                      }));
    EXPECT_EQ(KeywordBits(), std::vector<int>{});

    r.SetFogDensity(0.5f);
    r.SetLinearFogStart(0.0f);
    r.SetLinearFogEnd(300.0f);
    r.SetFogMode(1);
    r.SetUseFog(true);
    // With start 0 and end 300, z is -1/(300-0) and w is 300/(300-0) = 1. For x and y the product
    // is formed in double and then narrowed to float, so the exact comparison holds only if
    // RenderSettings rounds the same way.
    const Vector4f params = Vector("velka_FogParams");
    EXPECT_EQ(params.x, float(0.5 * 1.2011224));
    EXPECT_EQ(params.y, float(0.5 * 1.4426950));
    EXPECT_EQ(params.z, -1.0f / 300.0f);
    EXPECT_EQ(params.w, 1.0f);
    EXPECT_EQ(KeywordBits(), std::vector<int>{20});

    r.SetLinearFogStart(50.0f);
    r.SetLinearFogEnd(50.0f);
    // Equal start and end would divide by zero, so z and w fall to 0. The z is negative zero,
    // which EXPECT_EQ can't tell from plain zero, hence the signbit check.
    EXPECT_EQ(Vector("velka_FogParams").z, 0.0f);
    EXPECT_TRUE(std::signbit(Vector("velka_FogParams").z));
    EXPECT_EQ(Vector("velka_FogParams").w, 0.0f);

    r.SetFogMode(3);
    EXPECT_EQ(VectorLines({"velka_FogStart", "velka_FogEnd", "velka_FogDensity"}),
              (std::vector<std::string>{"velka_FogStart 50 50 50 50", "velka_FogEnd 50 50 50 50", "velka_FogDensity 0.5 0.5 0.5 0.5"}));
    EXPECT_EQ(Vector("velka_FogParams").z, 0.0f);
    // Modes 1, 2 and 3 map to bits 20, 21 and 22. The whole list is compared, so the bit of the
    // previous mode must be cleared on a switch.
    EXPECT_EQ(KeywordBits(), std::vector<int>{22});
    r.SetFogMode(2);
    EXPECT_EQ(KeywordBits(), std::vector<int>{21});

    // In color space 1 the color channels are converted to linear before upload, but alpha passes
    // through unchanged.
    g_TestColorSpace = 1;
    r.SetFogColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(Vector("velka_FogColor").x, GammaToLinearSpace(0.5f));
    EXPECT_EQ(Vector("velka_FogColor").w, 0.5f);
}

TEST_F(RenderSettingsTest, FogFactorUsesTheSquaredExponentialLaw)
{
    RenderSettings& r = Settings();
    r.SetFogDensity(0.1f);
    r.SetFogMode(1);
    // Fog hasn't been enabled yet, so the factor is 0 whatever the density and distance.
    EXPECT_EQ(r.CalcFogFactor(10.0f), 0.0f);
    r.SetUseFog(true);
    // Density 0.1 times distance 10 is 1, whose square is 1, so the factor is 1 - exp(-1), about
    // 0.632.
    EXPECT_FLOAT_EQ(r.CalcFogFactor(10.0f), 1.0f - std::exp(-1.0f));
}

TEST_F(RenderSettingsTest, AmbientReachesTheDevice)
{
    RenderSettings& r = Settings();
    r.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 1, 1));
    r.SetAmbientEquatorColor(ColorRGBAf(0.25f, 0.25f, 0.25f, 1));
    r.SetAmbientGroundColor(ColorRGBAf(0.125f, 0, 0, 0.5f));
    r.SetAmbientIntensity(2.0f);
    r.SetupAmbient();
    // The fixed-function color stays unscaled, while the other three are multiplied by the
    // intensity of 2, alpha included: ground alpha 0.5 becomes 1. Nothing is clamped, so sky blue
    // reaches 2.
    EXPECT_EQ(VectorLines({"glstate_lightmodel_ambient", "velka_AmbientSky", "velka_AmbientEquator", "velka_AmbientGround"}),
              (std::vector<std::string>{
                  "glstate_lightmodel_ambient 0.5 0.25 1 1",
                  "velka_AmbientSky 1 0.5 2 2",
                  "velka_AmbientEquator 0.5 0.5 0.5 2",
                  "velka_AmbientGround 0.25 0 0 1",
              }));
    EXPECT_EQ(r.GetFFAmbientDeviceColor(), ColorRGBAf(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(r.GetFlatAmbientColor(), ColorRGBAf(1, 0.5f, 2, 2));
}

TEST_F(RenderSettingsTest, TheFinalAmbientProbeByMode)
{
    const ColorRGBAf sky(0.5f, 0.25f, 1, 1), equator(0.25f, 0.25f, 0.25f, 1), ground(0.125f, 0, 0, 1);
    SphericalHarmonicsL2 stored{};
    for (int i = 0; i < kSHFloatCount; ++i)
        stored.sh[i] = float(i);
    auto flat = [](const ColorRGBAf& c) {
        SphericalHarmonicsL2 sh{};
        sh.AddAmbientLight(c);
        return sh;
    };
    // Trilight is a constant equator term plus one light from above and one from below, each
    // holding the difference to the equator. Above: sky minus equator, (0.25, 0, 0.75). Below:
    // ground minus equator, (-0.125, -0.25, -0.25), where negative colors take light away.
    SphericalHarmonicsL2 trilight{};
    trilight.AddAmbientLight(equator);
    trilight.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(0.25f, 0, 0.75f, 0));
    trilight.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(-0.125f, -0.25f, -0.25f, 0));
    SphericalHarmonicsL2 halfStored{};
    halfStored.AddWeighted(stored, 0.5f);
    // Mode 0 splits on the skybox reference: 0 falls back to the flat sky color, while a nonzero
    // reference that can't be resolved uses the stored probe. Stored probes are scaled by
    // intensity, so 0.5 halves them. None of these cases counts as ambient from the skybox.
    const struct
    {
        const char* name;
        int mode;
        int skybox; // a stored reference that does not resolve
        float intensity;
        SphericalHarmonicsL2 expected;
        bool fromSkybox;
    } rows[] = {
        {"flat", 3, 0, 1.0f, flat(sky), false},    {"skybox without a material", 0, 0, 1.0f, flat(sky), false},
        {"trilight", 1, 0, 1.0f, trilight, false}, {"stale skybox", 0, 12345, 0.5f, halfStored, false},
        {"custom", 4, 0, 0.5f, halfStored, false},
    };
    RenderSettings& r = Settings();
    r.SetAmbientProbe(stored);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        r.SetAmbientSkyColor(sky);
        r.SetAmbientEquatorColor(equator);
        r.SetAmbientGroundColor(ground);
        r.SetAmbientIntensity(row.intensity);
        r.SetSkyboxMaterial(row.skybox);
        r.SetAmbientMode(row.mode);
        ExpectSameProbe(r.GetFinalAmbientProbe(), row.expected);
        EXPECT_EQ(r.IsAmbientFromSkybox(), row.fromSkybox);
    }
}

TEST_F(RenderSettingsTest, SettingAnAlmostEqualProbeChangesNothing)
{
    RenderSettings& r = Settings();
    r.SetAmbientMode(4);
    SphericalHarmonicsL2 probe{};
    probe.sh[3] = 1.0f;
    r.SetAmbientProbe(probe);
    SphericalHarmonicsL2 close = probe;
    // A change of 0.000005 lies within the tolerance and is dropped, so the stored value stays
    // exactly 1.
    close.sh[3] += 0.000005f;
    r.SetAmbientProbe(close);
    EXPECT_EQ(r.GetAmbientProbe().sh[3], 1.0f);
    // The difference is now about 0.000025 from the stored 1, since the earlier step was never
    // stored. That is enough to be accepted, and the final probe has to follow too.
    close.sh[3] += 0.00002f;
    r.SetAmbientProbe(close);
    EXPECT_EQ(r.GetAmbientProbe().sh[3], close.sh[3]);
    EXPECT_EQ(r.GetFinalAmbientProbe().sh[3], close.sh[3]);
}

TEST_F(RenderSettingsTest, TheDefaultReflectionGoesToItsSinkOnlyOnChanges)
{
    s_SinkCalls = 0;
    SetDefaultReflectionSinkForTests(&RecordDefaultReflection);
    RenderSettings& r = Settings();
    r.SetGeneratedSkyboxReflection(77);
    EXPECT_EQ(s_SinkCalls, 1);
    EXPECT_EQ(s_SinkCubemap, 77);
    // Setting the value it already has must not reach the sink.
    r.SetReflectionIntensity(r.GetReflectionIntensity());
    EXPECT_EQ(s_SinkCalls, 1);
    r.SetCustomReflection(88);
    r.SetDefaultReflectionMode(1);
    r.SetReflectionIntensity(0.25f);
    // The custom cubemap, the mode and the intensity each cause one call, taking the count from 1
    // to 4. Mode 1 selects the custom cubemap, so 88 replaces the generated 77.
    EXPECT_EQ(s_SinkCalls, 4);
    EXPECT_EQ(s_SinkCubemap, 88);
    EXPECT_EQ(s_SinkIntensity, 0.25f);
    // The sink is global, so it is removed to keep later tests from calling the recorder.
    SetDefaultReflectionSinkForTests(nullptr);
}

TEST_F(RenderSettingsTest, TheSunIsTheStoredLightElseTheBrightestDirectional)
{
    RenderSettings& r = Settings();
    EXPECT_EQ(r.GetSun(), nullptr);
    Light* dim = NewLight(kLightDirectional);
    dim->SetIntensity(0.5f);
    Light* bright = NewLight(kLightDirectional);
    bright->SetIntensity(2.0f);
    // The point light is the strongest at 8, yet must not be chosen, because only directional
    // lights compete.
    NewLight(kLightPoint)->SetIntensity(8.0f);
    EXPECT_EQ(r.GetSun(), bright);
}

TEST_F(RenderSettingsTest, TheSpotCookieDefaultsToTheBuiltinSoftTexture)
{
    // Remembers whether the file system was made here, so that the end of the test destroys it
    // only in that case.
    const bool createdFileSystem = GetFileSystem() == nullptr;
    if (createdFileSystem)
        CreateFileSystem();
    CreatePersistentManager(2);
    TemporaryFolder folder("velka-soft");
    SerializedFileDescription description;
    AddSoftCookieResource(description);
    SerializeByteArray bytes;
    WriteSerializedFile(description, bytes);
    const std::string file = folder.PathOf("velka default resources");
    ASSERT_TRUE(WriteBytesToFile(file.c_str(), bytes));
    // Points the builtin resource path at the temporary file. It has to be in place before the
    // resources are initialized and the texture is read.
    GetPersistentManager().SetPathRemap("library/velka default resources", file.c_str());
    GetBuiltinResourceManager().InitializeResources();
    const int soft = GetBuiltinResourceManager().GetResourceInstanceID(28, "Soft.psd");
    ASSERT_NE(soft, 0);
    Object* texture = GetPersistentManager().ReadObject(soft);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetClassID(), CLASS_ID(Texture2D));

    RenderSettings& r = Settings();
    EXPECT_EQ(r.GetSpotCookieInstanceID(), soft);
    EXPECT_EQ(r.GetDefaultSpotCookie(), texture);
    // A stale cookie is replaced when the settings wake up.
    r.SetSpotCookieInstanceID(4242);
    r.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(r.GetSpotCookieInstanceID(), soft);
    // An enabled spot light without a cookie of its own takes it.
    Light* spot = NewLight(kLightSpot);
    spot->Precalc();
    EXPECT_EQ(spot->GetLightTexture(), texture);
    // Created inactive through the last argument, so Precalc must leave it without the default
    // cookie.
    Light* inactive = NewLight(kLightSpot, Vector3f(0, 0, 0), false);
    inactive->Precalc();
    EXPECT_EQ(inactive->GetLightTexture(), nullptr);

    // Teardown runs against the order of creation: the loaded texture, then the builtin resources,
    // the persistent manager they were read through, and last the file system.
    DestroySingleObject(texture);
    GetBuiltinResourceManager().DestroyAllResources();
    DestroyPersistentManager();
    if (createdFileSystem)
        DestroyFileSystem();
}

TEST_F(RenderSettingsTest, LoadingBindsTheAttenuationTextureAndAppliesFog)
{
    Texture2D* attenuation = NewTexture(16, 1);
    // A lambda that captures can't become a plain function pointer. A static local can be used
    // without capture, so it carries the texture into the lambda.
    static Texture* s_Attenuation;
    s_Attenuation = attenuation;
    SetLightAttenuationTextureSourceForTests([] { return s_Attenuation; });
    RenderSettings& r = Settings();
    r.SetFogMode(2);
    // Overwrites the device vector and keywords left by the setters, so the values checked below
    // must come from AwakeFromLoad.
    m_Device.GetBuiltinParamValues().GetVector(0) = Vector4f();
    GetDefaultPassContext().keywords.Reset();
    // Stored values land without their setters; the wake-up applies them.
    r.AwakeFromLoad(kDefaultAwakeFromLoad);
    // Mode 2 alone sets no keyword while fog is off, and the start distance returns to the 10000
    // used for disabled fog.
    EXPECT_EQ(KeywordBits(), std::vector<int>{});
    EXPECT_EQ(Vector("velka_FogStart").x, 10000.0f);
    const Corvex::TextureProperty* entry = GetDefaultPassContext().properties.FindTextureEntry(Corvex::FastPropertyName("_LightTextureB0"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(TextureID(entry->texEnv->textureID), attenuation->GetTextureID());
    DestroySingleObject(attenuation);
}
