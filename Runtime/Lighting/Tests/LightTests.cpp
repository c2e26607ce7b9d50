/*
 * Tests the Light component from its stored bytes through to the values that rendering reads.
 * Tests of stored data write a light or an OldStoredLight into a SerializedFixture, read it into a
 * real light and compare the getters. Tests of derived state set properties, call Precalc or
 * UpdateVertexLightData where the value is computed there, and check the result. LightEffectsTest
 * adds the halo, flare and render managers, because halos and flares are records held in those
 * managers and a light keeps only handles to them. Loose lights and textures are destroyed by the
 * test that made them, and g_TestColorSpace is a global that some tests switch between 0 and 1.
 */
#include <cmath>
#include <limits>

#include "Runtime/Camera/Effects/Flare.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/StoredFieldLayout.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "TestSupport/LogCapture.h"

namespace
{
class LightTest : public LightingTest
{
};

// Compares floats exactly, since a round trip must keep every bit. The enabled flag and the flare
// reference are not compared here; the byte comparison in the round trip test covers what is
// stored beyond these getters.
void ExpectSameFields(const Light& a, const Light& b)
{
    EXPECT_EQ(a.GetType(), b.GetType());
    EXPECT_EQ(a.GetColor(), b.GetColor());
    EXPECT_EQ(a.GetIntensity(), b.GetIntensity());
    EXPECT_EQ(a.GetRange(), b.GetRange());
    EXPECT_EQ(a.GetSpotAngle(), b.GetSpotAngle());
    EXPECT_EQ(a.GetCookieSize(), b.GetCookieSize());
    EXPECT_EQ(a.GetShadowSettings().m_Type, b.GetShadowSettings().m_Type);
    EXPECT_EQ(a.GetShadowSettings().m_Bias, b.GetShadowSettings().m_Bias);
    EXPECT_EQ(a.GetShadowSettings().m_Strength, b.GetShadowSettings().m_Strength);
    EXPECT_EQ(a.GetCookieInstanceID(), b.GetCookieInstanceID());
    EXPECT_EQ(a.GetDrawHalo(), b.GetDrawHalo());
    EXPECT_EQ(a.GetActuallyLightmapped(), b.GetActuallyLightmapped());
    EXPECT_EQ(a.GetRenderMode(), b.GetRenderMode());
    EXPECT_EQ(a.GetCullingMask(), b.GetCullingMask());
    EXPECT_EQ(a.GetLightmapping(), b.GetLightmapping());
    EXPECT_EQ(a.GetBounceIntensity(), b.GetBounceIntensity());
}
} // namespace

TEST_F(LightTest, TransferRoundTripsInBothByteOrdersWithAndWithoutTypeTrees)
{
    // Four runs: each byte order, read once through the type tree and once as plain bytes.
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            Light* source = LooseLight();
            FillFixtureLight(*source, 7);
            SerializedFixture fixture;
            MakeFixture(*source, fixture, swap);
            Light* target = LooseLight();
            // SafeReadFixture needs only the fixture, while the plain read has to be told the byte
            // order, both as a bool and as kTransferSwapBytes. A plain read has no field names to
            // go by, so reading and writing must visit the fields in the same order.
            if (trees)
                SafeReadFixture(*target, fixture);
            else
                ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            ExpectSameFields(*source, *target);
            // Writing the target again in the same byte order and comparing the whole buffer also
            // catches a field that was read wrongly but has no getter check above.
            SerializedFixture again;
            MakeFixture(*target, again, swap);
            EXPECT_EQ(again.data, fixture.data);
            DestroySingleObject(source);
            DestroySingleObject(target);
        }
}

TEST_F(LightTest, TheStoredLayoutNamesTypesAndFlagsEachField)
{
    Light* light = LooseLight();
    SerializedFixture fixture;
    MakeFixture(*light, fixture);
    // Version 6 is also the version that the test for older data reads back unchanged. Raising it
    // without an upgrade path would alter what existing data loads as.
    EXPECT_EQ(fixture.tree.Root().GetNode().m_Version, 6);
    // Stored data is matched by these names and types, so renaming a field breaks loading unless a
    // name conversion is registered, as the next test does for m_BounceIntensity.
    const StoredFieldRow rows[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x10041, false},
        {"m_Enabled", "UInt8", 0x101, true},
        {"m_Type", "int", 0x800, false},
        {"m_Color", "ColorRGBA", 0x800, false},
        {"m_Intensity", "float", 0, false},
        {"m_Range", "float", 0x800, false},
        {"m_SpotAngle", "float", 0x800, false},
        {"m_CookieSize", "float", 0, false},
        {"m_Shadows", "ShadowSettings", 0, false},
        {"m_Cookie", "PPtr<Texture>", 0, false},
        {"m_DrawHalo", "bool", 0x800, false},
        {"m_ActuallyLightmapped", "bool", 0x800001, true},
        {"m_Flare", "PPtr<Flare>", 0, false},
        {"m_RenderMode", "int", 0, false},
        {"m_CullingMask", "BitField", 0, false},
        {"m_Lightmapping", "int", 0, false},
        {"m_BounceIntensity", "float", 0, false},
    };
    ExpectStoredFields(fixture.tree, rows);
    DestroySingleObject(light);
}

// The version 6 row shows the stored intensity is 1. Versions 2 and 5 read it as 2, and in colour
// space 1 the doubled value is also taken to gamma: 2^(1/2.2), about 1.37. Cookie size becomes 80
// for version 2, while versions 5 and 6 read 10.
TEST_F(LightTest, OlderVersionsGainTheirCookieSizeDoubleTheirIntensityAndTakeTheOldName)
{
    const struct
    {
        int version;
        int colorSpace;
        bool indirectName;
        float cookieSize;
        float intensity;
    } rows[] = {
        {2, 0, false, 80.0f, 2.0f},
        {5, 0, false, 10.0f, 2.0f},
        {5, 1, true, 10.0f, std::pow(2.0f, 1.0f / 2.2f)},
        {6, 0, false, 10.0f, 1.0f},
    };
    // Maps the old field name to the new one. Only the row with indirectName set stores the old
    // name, yet every row must read 0.75, so the conversion must leave data that already uses the
    // new name alone.
    AllowNameConversions renames;
    RegisterAllowNameConversion(renames, "Light", "m_IndirectIntensity", "m_BounceIntensity");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.version);
        // Has to be set before the read, because the intensity upgrade depends on the colour
        // space. The last row leaves it at 0.
        g_TestColorSpace = row.colorSpace;
        OldStoredLight stored;
        stored.version = row.version;
        stored.indirectName = row.indirectName;
        SerializedFixture fixture;
        MakeFixture(stored, fixture);
        Light* light = LooseLight();
        SafeReadFixture(*light, fixture, &renames);
        EXPECT_FLOAT_EQ(light->GetCookieSize(), row.cookieSize);
        EXPECT_NEAR(light->GetIntensity(), row.intensity, 1e-4f);
        EXPECT_EQ(light->GetBounceIntensity(), 0.75f);
        DestroySingleObject(light);
    }
}

// Lightmapping values 1, 2 and 4 are kept and the others tried here, 0, 3, 5 and 8, become 4.
// Range is held to 0 up to 3.0e38, spot angle to 1 up to 179 and type to 0 up to 3, with NaN going
// to the lower limit for range and angle.
TEST_F(LightTest, CheckConsistencyRepairsStoredValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        int lightmapping;
        int expectedLightmapping;
        float range;
        float expectedRange;
        float angle;
        float expectedAngle;
        int type;
        int expectedType;
    } rows[] = {
        {0, 4, -1.0f, 0.0f, 0.5f, 1.0f, -2, 0}, {3, 4, nan, 0.0f, nan, 1.0f, 7, 3},     {5, 4, inf, 3.0e38f, 200.0f, 179.0f, 1, 1},
        {8, 4, 5.0f, 5.0f, 45.0f, 45.0f, 2, 2}, {1, 1, 5.0f, 5.0f, 45.0f, 45.0f, 0, 0}, {2, 2, 5.0f, 5.0f, 45.0f, 45.0f, 3, 3},
        {4, 4, 5.0f, 5.0f, 45.0f, 45.0f, 2, 2},
    };
    // One light serves all rows, so every row stores each checked field and overwrites what the
    // row before left behind.
    Light* light = LooseLight();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.lightmapping);
        OldStoredLight stored;
        stored.version = 6;
        stored.type = row.type;
        stored.lightmapping = row.lightmapping;
        stored.range = row.range;
        stored.spotAngle = row.angle;
        // Each row also carries a broken intensity and colour. Non-finite colour channels become 0
        // one by one, so green keeps its 0.5; an infinite range, by contrast, is clamped to a
        // large finite number.
        stored.intensity = nan;
        stored.color = ColorRGBAf(inf, 0.5f, nan, 1);
        SerializedFixture fixture;
        MakeFixture(stored, fixture);
        SafeReadFixture(*light, fixture);
        light->CheckConsistency();
        EXPECT_EQ(light->GetLightmapping(), row.expectedLightmapping);
        EXPECT_EQ(light->GetRange(), row.expectedRange);
        EXPECT_EQ(light->GetSpotAngle(), row.expectedAngle);
        EXPECT_EQ(light->GetType(), row.expectedType);
        EXPECT_EQ(light->GetIntensity(), 0.0f);
        EXPECT_EQ(light->GetColor(), ColorRGBAf(0, 0.5f, 0, 1));
        // The cotangent is finite only because the angle was repaired first: 1 degree gives
        // cot(0.5°), about 114.6, whereas an angle of 0 would divide by zero.
        light->Precalc();
        EXPECT_TRUE(std::isfinite(light->GetCotanHalfSpotAngle()));
    }
    DestroySingleObject(light);
}

TEST_F(LightTest, ScriptSettersClampAndMarkTheVertexData)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Light* light = LooseLight();
    // Intensity is limited at both ends and range only from below, so 9 becomes an intensity of 8
    // but stays a range of 9. Negative and NaN input gives 0 for both.
    const struct
    {
        float in;
        float intensity;
        float range;
    } rows[] = {{9.0f, 8.0f, 9.0f}, {-1.0f, 0.0f, 0.0f}, {nan, 0.0f, 0.0f}, {3.5f, 3.5f, 3.5f}};
    for (const auto& row : rows)
    {
        // Cleared before each setter, so a set flag can only come from the call that follows.
        light->ClearVertexDataDirty();
        light->SetIntensity(row.in);
        EXPECT_EQ(light->GetIntensity(), row.intensity) << row.in;
        EXPECT_TRUE(light->IsVertexDataDirty());
        light->ClearVertexDataDirty();
        light->SetRange(row.in);
        EXPECT_EQ(light->GetRange(), row.range) << row.in;
        EXPECT_TRUE(light->IsVertexDataDirty());
    }
    // The shadow type is not part of the vertex light data, so changing it must leave the flag
    // clear.
    light->ClearVertexDataDirty();
    light->SetShadows(2);
    EXPECT_EQ(light->GetShadows(), 2);
    EXPECT_FALSE(light->IsVertexDataDirty());
    // An out-of-range mode is refused rather than clamped: the setter returns false and the light
    // keeps the mode it had, here the automatic one it started with.
    for (int mode : {-1, 3})
    {
        EXPECT_FALSE(light->SetRenderMode(mode));
        EXPECT_EQ(light->GetRenderMode(), kRenderModeAuto);
    }
    EXPECT_TRUE(light->SetRenderMode(kRenderModeNotImportant));
    EXPECT_EQ(light->GetRenderMode(), kRenderModeNotImportant);
    DestroySingleObject(light);
}

// A spot light needs a square 2D texture, a directional light takes any 2D shape and a point light
// needs a cubemap. A refused cookie leaves null behind. Only the non-square spot cookie logs an
// error; a texture of the wrong kind is dropped silently.
TEST_F(LightTest, CookiesMustSuitTheLightType)
{
    Texture2D* wide = NewTexture(128, 64);
    Texture2D* square = NewTexture(64, 64);
    Cubemap* cube = NewCubemap(16);
    const struct
    {
        int type;
        Texture* cookie;
        bool kept;
        bool message;
    } rows[] = {
        {kLightSpot, wide, false, true},     {kLightDirectional, wide, true, false}, {kLightSpot, square, true, false},
        {kLightPoint, square, false, false}, {kLightPoint, cube, true, false},       {kLightDirectional, cube, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.type);
        // A new light for each row means that a null cookie comes from the refusal and not from an
        // earlier row. The type goes in first because SetCookie judges the texture against the
        // current type.
        Light* light = LooseLight();
        light->SetType(row.type);
        LogCapture log;
        light->SetCookie(row.cookie);
        EXPECT_EQ(light->GetCookie(), row.kept ? row.cookie : nullptr);
        // Compares the whole list, so a repeated or additional error fails as well as a missing
        // one.
        EXPECT_EQ(log.Messages(LogType_Error),
                  row.message ? std::vector<std::string>{"Spotlight cookies must be square (width and height must be equal)"}
                              : std::vector<std::string>{});
        DestroySingleObject(light);
    }
    DestroySingleObject(wide);
    DestroySingleObject(square);
    DestroySingleObject(cube);
}

TEST_F(LightTest, TheLightTextureMatrixKindAndKeywordFollowTypeAndCookie)
{
    Texture2D* attenuation = NewTexture(16, 1);
    // The lambda below captures nothing, so it reaches the texture through a static variable.
    static Texture* s_Attenuation;
    s_Attenuation = attenuation;
    SetLightAttenuationTextureSourceForTests([] { return s_Attenuation; });
    Texture2D* square = NewTexture(32, 32);
    Cubemap* cube = NewCubemap(8);
    // Matrix kind 0 is spot, 1 is point, 2 is directional with a cookie and 3 is directional
    // without one. Without a cookie, a point light falls back to the attenuation texture, while
    // spot and directional lights report null.
    const struct
    {
        int type;
        Texture* cookie;
        Texture* lightTexture;
        int matrixKind;
        int keyword;
    } rows[] = {
        {kLightSpot, square, square, 0, kLightKeywordSpot},
        {kLightSpot, nullptr, nullptr, 0, kLightKeywordSpot},
        {kLightDirectional, square, square, 2, kLightKeywordDirectionalCookie},
        {kLightDirectional, nullptr, nullptr, 3, kLightKeywordDirectional},
        {kLightPoint, cube, cube, 1, kLightKeywordPointCookie},
        {kLightPoint, nullptr, attenuation, 1, kLightKeywordPoint},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.type) + (row.cookie ? " cookie" : ""));
        Light* light = LooseLight();
        light->SetType(row.type);
        light->SetCookie(row.cookie);
        light->Precalc();
        EXPECT_EQ(light->GetLightTexture(), row.lightTexture);
        EXPECT_EQ(light->GetMatrixKind(), row.matrixKind);
        EXPECT_EQ(light->GetLightKeyword(), row.keyword);
        // Turns on a light keyword beforehand to prove that SetLightKeyword replaces the previous
        // one: afterwards the row's keyword must be the only bit set.
        GetDefaultPassContext().keywords.Enable(kLightKeywordPointCookie);
        light->SetLightKeyword();
        EXPECT_EQ(KeywordBits(), std::vector<int>{row.keyword});
        DestroySingleObject(light);
    }
    DestroySingleObject(attenuation);
    DestroySingleObject(square);
    DestroySingleObject(cube);
}

TEST_F(LightTest, LightMatricesByKind)
{
    Light* light = LooseLight();
    light->SetRange(4.0f);
    light->SetSpotAngle(90.0f);
    light->SetCookieSize(2.0f);
    // With range 4 the spot and point rows give p / 4 = (0.5, 1, 2). A 90 degree spot has tan(45°)
    // = 1, so w = 2 * 8 / 4 = 4. The cookie row, with size 2, gives 2 / 2 + 0.5 = 1.5 and 4 / 2 +
    // 0.5 = 2.5.
    const Vector3f p(2, 4, 8);
    struct Row
    {
        int type;
        bool cookie;
        Vector4f expected;
    };
    Texture2D* square = NewTexture(8, 8);
    // Spot: w = 2 tan(45°) z / range; point: p / range; directional cookie: p / size + 0.5 in x, y and z dropped.
    const Row rows[] = {
        {kLightSpot, false, Vector4f(0.5f, 1.0f, 2.0f, 4.0f)},
        {kLightPoint, false, Vector4f(0.5f, 1.0f, 2.0f, 1.0f)},
        {kLightDirectional, true, Vector4f(1.5f, 2.5f, 0.0f, 1.0f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        light->SetType(row.type);
        light->SetCookie(row.cookie ? square : nullptr);
        // The matrix depends on the type and cookie just set, so Precalc has to run before
        // ComputeLightMatrix.
        light->Precalc();
        Matrix4x4f m;
        light->ComputeLightMatrix(Matrix4x4f::identity, m);
        Vector4f out;
        // Multiplies the matrix by p as a column vector with w = 1, so the translation is read
        // from column 3. There is no divide by w, which lets the spot row check w itself.
        for (int r = 0; r < 4; ++r)
            out[r] = m.Get(r, 0) * p.x + m.Get(r, 1) * p.y + m.Get(r, 2) * p.z + m.Get(r, 3);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[k], row.expected[k], 1e-5f) << k;
    }
    // A directional light without a cookie has no light matrix, and ComputeLightMatrix leaves its
    // output alone. The scale of 7 is a marker that must survive, so callers cannot count on the
    // output being filled in for this kind.
    light->SetType(kLightDirectional);
    light->SetCookie(nullptr);
    light->Precalc();
    Matrix4x4f untouched;
    untouched.SetScale(Vector3f(7, 7, 7));
    light->ComputeLightMatrix(Matrix4x4f::identity, untouched);
    EXPECT_EQ(untouched.Get(0, 0), 7.0f);
    DestroySingleObject(light);
    DestroySingleObject(square);
}

// The factor is 25 / range², so range 5 gives 1, and the approximation is 1 / (1 + 4 * 1) = 0.2.
// The normalized form takes a squared distance as a fraction of the squared range and follows 1 /
// (1 + 25x) up to 0.64. From there it fades linearly to 0 at 1: at 0.82 the fade is 0.18 / 0.36 =
// 0.5, giving 0.5 / 21.5.
TEST_F(LightTest, AttenuationHelpers)
{
    EXPECT_FLOAT_EQ(CalculateLightQuadFac(5.0f), 1.0f);
    EXPECT_FLOAT_EQ(LightAttenuateApprox(4.0f, 1.0f), 0.2f);
    const struct
    {
        float x;
        float expected;
    } rows[] = {{0.0f, 1.0f}, {0.04f, 0.5f}, {0.64f, 1.0f / 17.0f}, {0.82f, 0.5f / 21.5f}, {1.0f, 0.0f}, {1.5f, 0.0f}};
    for (const auto& row : rows)
        EXPECT_NEAR(LightAttenuateNormalized(row.x), row.expected, 1e-6f) << row.x;
}

// The smallest usable range depends on the type: a spot light is refused at 0.0005, while a point
// light is still accepted at 1e-6. A directional light is valid even with range 0.
TEST_F(LightTest, ValidityForLighting)
{
    const struct
    {
        int type;
        float range;
        float angle;
        bool valid;
    } rows[] = {
        {kLightSpot, 0.0005f, 30.0f, false}, {kLightSpot, 1.0f, 30.0f, true},       {kLightPoint, 1e-9f, 30.0f, false},
        {kLightPoint, 1e-6f, 30.0f, true},   {kLightDirectional, 0.0f, 1.0f, true},
    };
    Light* light = LooseLight();
    for (const auto& row : rows)
    {
        light->SetType(row.type);
        light->SetRange(row.range);
        EXPECT_EQ(light->IsValidForLighting(), row.valid) << row.type << " " << row.range;
    }
    DestroySingleObject(light);
}

TEST_F(LightTest, VertexLightRecordsByType)
{
    Light* light = NewLight(kLightSpot, Vector3f(1, 2, 3));
    light->SetRange(5.0f);
    light->SetSpotAngle(60.0f);
    light->UpdateVertexLightData();
    // Held by reference, so the checks after the second UpdateVertexLightData see the rewritten
    // record without fetching it again.
    const VertexLightData& d = light->GetVertexLightData();
    EXPECT_EQ(d.position, Vector4f(1, 2, 3, 1));
    EXPECT_EQ(d.spotDirection, Vector4f(0, 0, 1, 0));
    EXPECT_EQ(d.spotAngle, 60.0f);
    EXPECT_FLOAT_EQ(d.quadAtten, 1.0f);
    EXPECT_EQ(d.range, 5.0f);
    light->SetType(kLightDirectional);
    light->UpdateVertexLightData();
    // For a directional light the position holds a direction and w is 0 instead of 1. A spot angle
    // of -1 marks a light without a cone, and a quadratic factor of 0 means no falloff with
    // distance.
    EXPECT_EQ(d.position, Vector4f(0, 0, 1, 0));
    EXPECT_EQ(d.spotAngle, -1.0f);
    EXPECT_EQ(d.quadAtten, 0.0f);
    EXPECT_EQ(d.type, kLightDirectional);
    // Capturing starts before SetType, so the two calls together must log exactly one error.
    LogCapture log;
    light->SetType(9);
    light->UpdateVertexLightData();
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Unsupported light type"});
}

TEST_F(LightTest, TransformChangesRefreshTheCachedPlacementWhileRegistered)
{
    Light* light = NewLight(kLightPoint, Vector3f(1, 0, 0));
    EXPECT_EQ(light->GetWorldPosition(), Vector3f(1, 0, 0));
    // Clears what creation left set, so the flag checked at the end comes from the move alone.
    // Nothing but the transform is touched: the light learns of the change without a setter or
    // Precalc call.
    light->ClearVertexDataDirty();
    light->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(0, 5, 0));
    EXPECT_EQ(light->GetWorldPosition(), Vector3f(0, 5, 0));
    EXPECT_TRUE(light->IsVertexDataDirty());
}

TEST_F(LightTest, FinalColourIsColourTimesIntensityLinearisedInLinearSpace)
{
    Light* light = LooseLight();
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
    light->SetIntensity(2.0f);
    // Alpha is multiplied too, 0.5 * 2 = 1, and blue goes above 1 without being clamped.
    EXPECT_EQ(light->GetFinalColor(), ColorRGBAf(1.0f, 0.5f, 2.0f, 1.0f));
    g_TestColorSpace = 1;
    // The final colour is cached, and changing the global does not reach the light, so Precalc has
    // to rebuild it. The product is converted, not the colour alone: green is
    // GammaToLinearSpace(0.25 * 2).
    light->Precalc();
    EXPECT_FLOAT_EQ(light->GetFinalColor().g, GammaToLinearSpace(0.5f));
    EXPECT_FLOAT_EQ(light->GetFinalColor().b, GammaToLinearSpace(2.0f));
    EXPECT_EQ(light->GetFinalColor().a, 1.0f);
    DestroySingleObject(light);
}

namespace
{
// The scene start takes a single registration function, so this one adds Flare to the usual
// classes; the flare test creates a Flare object by class ID.
void RegisterLightEffectClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_Flare();
}

// With the camera library's halo and flare managers, made here when the
// scene has none.
class LightEffectsTest : public LightingTest
{
protected:
    // Starts the scene itself instead of calling the base SetUp, in order to pass its own
    // registration function. Each ownership flag is taken before the matching manager is created,
    // since afterwards the pointer would no longer tell who made it.
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterLightEffectClasses);
        GetDefaultPassContext().keywords.Reset();
        CreateRendererScene();
        m_OwnRenderManager = GetRenderManagerPtr() == nullptr;
        if (m_OwnRenderManager)
            CreateRenderManager();
        m_OwnHalos = HaloManager::Get() == nullptr;
        InitializeHaloManager();
    }
    void TearDown() override
    {
        // The base tear-down runs while the managers still exist, so lights that go away with the
        // scene can still give up their halos and flares. Managers that were already there before
        // SetUp are left in place, apart from the flare manager, which is destroyed in every case.
        LightingTest::TearDown();
        if (m_OwnHalos)
            CleanupHaloManager();
        FlareManager::Destroy();
        if (m_OwnRenderManager)
            ReleaseRenderManager();
    }
    bool m_OwnRenderManager = false;
    bool m_OwnHalos = false;
};
} // namespace

TEST_F(LightEffectsTest, HaloAndFlareFollowTheLightWhileItIsEnabledAndActive)
{
    Settings().SetHaloStrength(0.5f);
    Settings().SetFlareStrength(0.75f);
    Settings().SetFlareFadeSpeed(6.0f);
    Light* light = NewLight(kLightPoint, Vector3f(1, 2, 3));
    light->GetGameObject().SetLayer(3);
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    light->SetRange(4.0f);
    const HaloManager& halos = *HaloManager::Get();
    EXPECT_TRUE(halos.GetHalos().empty()) << "no halo without m_DrawHalo";

    // Setting the flag is followed by Precalc, which brings the halo into line with it; the same
    // pair removes the halo further down.
    light->SetDrawHalo(true);
    light->Precalc();
    ASSERT_EQ(halos.GetHalos().size(), 1u);
    // The factor is the gamma-space value of 0.5, the number set as halo strength above. Blue and
    // alpha are 1 in the light, so they come out as the factor itself.
    const float e = LinearToGammaSpace(0.5f);
    const auto byte = [](float v) { return uint8_t(NormalizedToByte(v)); };
    EXPECT_EQ(halos.GetHalos()[0].handle, light->GetHaloHandle());
    EXPECT_EQ(halos.GetHalos()[0].position, Vector3f(1, 2, 3));
    EXPECT_EQ(halos.GetHalos()[0].color, ColorRGBA32(byte(0.5f * e), byte(0.25f * e), byte(e), byte(e)));
    EXPECT_EQ(halos.GetHalos()[0].size, 2.0f) << "the range times the halo strength";
    EXPECT_EQ(halos.GetHalos()[0].layerMask, 1u << 3);
    // No Precalc here: the settings pass the new strength on to the light. The count staying at 1
    // shows that the existing halo was updated rather than a second one added.
    Settings().SetHaloStrength(1.0f);
    ASSERT_EQ(halos.GetHalos().size(), 1u);
    EXPECT_EQ(halos.GetHalos()[0].size, 4.0f) << "a new halo strength reaches the light's halo";

    // Disabling removes the record and resets the handle, and enabling adds it again without
    // Precalc. A halo handle of 0 means none, whereas for flares that value is -1.
    light->SetEnabled(false);
    EXPECT_TRUE(halos.GetHalos().empty());
    EXPECT_EQ(light->GetHaloHandle(), 0);
    light->SetEnabled(true);
    EXPECT_EQ(halos.GetHalos().size(), 1u);
    light->SetDrawHalo(false);
    light->Precalc();
    EXPECT_TRUE(halos.GetHalos().empty());
    EXPECT_EQ(light->GetHaloHandle(), 0);

    auto* flare = static_cast<Flare*>(Object::Produce(CLASS_ID(Flare), 0, kMemBaseObject, kObjectCreationLocked));
    flare->Reset();
    EXPECT_EQ(light->GetFlareHandle(), -1) << "no flare without a flare asset";
    light->SetIntensity(2.0f);
    // Assigning the asset registers the flare at once, so colour, intensity and layer are set
    // beforehand and must already show in the record.
    light->SetFlareInstanceID(flare->GetInstanceID());
    const int handle = light->GetFlareHandle();
    ASSERT_NE(handle, -1);
    {
        // The reference is confined to this block; later checks look the record up again by handle
        // after the light has changed it.
        const FlareManager::FlareRecord& r = FlareManager::Get().GetFlare(handle);
        EXPECT_TRUE(r.used);
        EXPECT_EQ(r.flare, flare->GetInstanceID());
        EXPECT_EQ(r.position, Vector3f(1, 2, 3));
        EXPECT_FALSE(r.directional);
        EXPECT_EQ(r.brightness, 0.75f);
        EXPECT_EQ(r.fadeSpeed, 6.0f);
        EXPECT_EQ(r.color, ColorRGBAf(1.0f, 0.5f, 2.0f, 2.0f)) << "colour times intensity";
        EXPECT_EQ(r.layerBit, 1u << 3);
        EXPECT_EQ(r.ignoreLayers, 6u);
    }
    // Changing the type updates the same record, so the handle stays valid. For a directional
    // light the position field then holds a direction instead of a place.
    light->SetType(kLightDirectional);
    EXPECT_EQ(light->GetFlareHandle(), handle);
    EXPECT_TRUE(FlareManager::Get().GetFlare(handle).directional);
    EXPECT_EQ(FlareManager::Get().GetFlare(handle).position, Vector3f(0, 0, 1)) << "the light's forward axis";

    // Deactivating the object releases the flare: the light forgets its handle, and the old slot
    // can still be read but is marked unused. The flare asset is destroyed only after that.
    light->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    EXPECT_FALSE(FlareManager::Get().GetFlare(handle).used);
    DestroySingleObject(flare);
}
