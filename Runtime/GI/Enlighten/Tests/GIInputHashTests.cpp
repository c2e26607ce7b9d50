/*
 * Tests the hashes that tell whether GI inputs have changed, from single numbers up to the skybox
 * environment. Floats are quantised before hashing so that tiny differences vanish. Material
 * hashes are built from the saved properties and the lightmap flags, and one test rebuilds such a
 * hash by hand to pin the exact byte recipe. The last test follows a material's content into the
 * environment hash. Materials and textures made through the fixture belong to it and are destroyed
 * after each test.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GI/Enlighten/GIEnvironmentInput.h"
#include "Runtime/GI/Enlighten/GIInputHashes.h"
#include "Runtime/GI/Enlighten/Tests/GITestWorld.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
TEST(GIQuantizedHashes, ValuesThatQuantiseAlikeHashAlike)
{
    // The results fit value * 1000 + 0.5, cut toward zero: 0.0006 gives 1.1 and so 1, while
    // -0.0006 gives -0.1 and so 0, and -0.0016 gives -1.1 and so -1. Small negative values
    // therefore share the zero bucket, which is wider than the others.
    struct Case
    {
        float value;
        int32_t quantized;
    } cases[] = {
        {0.0001f, 0}, {0.0004f, 0}, {0.0006f, 1}, {-0.0004f, 0}, {-0.0006f, 0}, {-0.0016f, -1}, {1.2345f, 1235}, {2.0f, 2000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuantizeGIHashValue(c.value), c.quantized) << c.value;

    struct Pair
    {
        float a;
        float b;
        bool equal;
    } pairs[] = {
        {0.0001f, 0.0004f, true}, {0.0004f, 0.0006f, false}, {-0.0004f, 0.0004f, true}, {1.0f, 1.0004f, true}, {1.0f, 1.0006f, false},
    };
    for (const Pair& p : pairs)
    {
        const float va[3] = {p.a, 5.0f, -2.0f};
        const float vb[3] = {p.b, 5.0f, -2.0f};
        EXPECT_EQ(HashQuantizedVector3(va) == HashQuantizedVector3(vb), p.equal) << p.a << " vs " << p.b;
        float ma[16], mb[16];
        for (int i = 0; i < 16; ++i)
            ma[i] = mb[i] = float(i) * 0.5f;
        // A single element out of 16 differs, so the matrix hash has to notice a change in one
        // slot.
        ma[7] = p.a;
        mb[7] = p.b;
        EXPECT_EQ(HashQuantizedMatrix(ma) == HashQuantizedMatrix(mb), p.equal) << p.a << " vs " << p.b;
    }
    // Position in the block matters.
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    EXPECT_NE(HashQuantizedVector3(x), HashQuantizedVector3(y));
    // Out-of-range values clamp instead of overflowing.
    EXPECT_EQ(QuantizeGIHashValue(1e30f), INT32_MAX);
    // Converting an out-of-range float to an integer is undefined in C++, so the limits have to
    // apply before the conversion.
    EXPECT_EQ(QuantizeGIHashValue(-1e30f), INT32_MIN);
}

class GIMaterialHash : public gitest::GIWorldTest
{
protected:
    void TearDown() override
    {
        // The objects go before the base fixture is torn down, and the list is cleared so that no
        // dangling pointers remain in it.
        for (Object* o : m_Objects)
            DestroySingleObject(o);
        m_Objects.clear();
        gitest::GIWorldTest::TearDown();
    }
    Velka::Material* NewMaterial()
    {
        auto* m = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        m->Reset();
        m_Objects.push_back(m);
        return m;
    }
    Texture2D* NewTexture()
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        m_Objects.push_back(t);
        return t;
    }
    static void AddTex(Velka::Material& m, const char* name, Vector2f scale, Vector2f offset, Texture* texture)
    {
        VelkaTexEnv env;
        env.m_Scale = scale;
        env.m_Offset = offset;
        env.m_Texture = texture;
        m.GetSavedProperties().m_TexEnvs[Corvex::FastPropertyName(name)] = env;
    }
    std::vector<Object*> m_Objects;
};

TEST_F(GIMaterialHash, OrderBlindTextureBlindTilingSensitive)
{
    EXPECT_EQ(HashMaterialContent(nullptr), Hash128());
    Texture2D* first = NewTexture();
    Texture2D* second = NewTexture();
    // The same properties, added in opposite orders.
    auto fill = [&](Velka::Material& m, bool reversed, Texture* texture, Vector2f tiling) {
        // Each fill starts from an empty sheet, so a value changed for one check, such as the 0.26
        // below, cannot leak into the next.
        VelkaPropertySheet& sheet = m.GetSavedProperties();
        sheet = VelkaPropertySheet();
        const char* floats[] = {reversed ? "_GIHashB" : "_GIHashA", reversed ? "_GIHashA" : "_GIHashB"};
        // The character at index 7 is the one after "_GIHash", so A gets 0.25 and B gets 0.75 in
        // either order.
        for (const char* name : floats)
            sheet.m_Floats[Corvex::FastPropertyName(name)] = name[7] == 'A' ? 0.25f : 0.75f;
        sheet.m_Colors[Corvex::FastPropertyName("_GIHashColor")] = ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f);
        AddTex(m, "_GIHashTex", tiling, Vector2f(0.5f, 0.0f), texture);
        AddTex(m, "_GIHashDetail", Vector2f(1, 1), Vector2f(0, 0), nullptr);
    };
    Velka::Material& a = *NewMaterial();
    Velka::Material& b = *NewMaterial();
    fill(a, false, first, Vector2f(2, 2));
    fill(b, true, first, Vector2f(2, 2));
    EXPECT_EQ(HashMaterialContent(&a), HashMaterialContent(&b));
    EXPECT_TRUE(HashMaterialContent(&a).IsValid());

    fill(b, true, second, Vector2f(2, 2));
    EXPECT_EQ(HashMaterialContent(&a), HashMaterialContent(&b)) << "the texture reference is not hashed";
    fill(b, true, first, Vector2f(2, 3));
    EXPECT_NE(HashMaterialContent(&a), HashMaterialContent(&b)) << "tiling is hashed";

    fill(b, true, first, Vector2f(2, 2));
    b.GetSavedProperties().m_Floats[Corvex::FastPropertyName("_GIHashA")] = 0.26f;
    EXPECT_NE(HashMaterialContent(&a), HashMaterialContent(&b)) << "float values are hashed";

    fill(b, true, first, Vector2f(2, 2));
    // Flipping one bit guarantees a difference whatever flags a new material starts with. This
    // check comes last because fill resets the property sheet but not the flags.
    b.SetGlobalIlluminationFlags(a.GetGlobalIlluminationFlags() ^ 2);
    EXPECT_NE(HashMaterialContent(&a), HashMaterialContent(&b)) << "lightmap flags are hashed";
}

TEST_F(GIMaterialHash, MatchesTheEntryRecipe)
{
    Velka::Material& m = *NewMaterial();
    // Drops any properties the material already had, so that the recipe has exactly one entry to
    // account for.
    m.GetSavedProperties() = VelkaPropertySheet();
    m.GetSavedProperties().m_Floats[Corvex::FastPropertyName("_Glossiness")] = 0.5f;
    m.SetGlobalIlluminationFlags(4);
    // One float entry: hash(name), then the value chained; then the entry
    // block, the flags and the (empty) keywords text, each chained.
    uint64_t h1 = 0, h2 = 0;
    // The length 11 leaves out the terminating zero. h1 and h2 are both the seed going in and the
    // result coming out, which is how each later call chains onto the one before; swapping two
    // calls would change the hash.
    SpookyHash::Hash128("_Glossiness", 11, &h1, &h2);
    const float value = 0.5f;
    SpookyHash::Hash128(&value, 4, &h1, &h2);
    const uint64_t entry[2] = {h1, h2};
    uint64_t r1 = 0, r2 = 0;
    SpookyHash::Hash128(entry, 16, &r1, &r2);
    const uint32_t flags = 4;
    SpookyHash::Hash128(&flags, 4, &r1, &r2);
    const char empty = 0;
    // Even at length 0 the call mixes the running state, so leaving it out would give another
    // result.
    SpookyHash::Hash128(&empty, 0, &r1, &r2);
    // This is the hash under test; r1 and r2 hold the reference built by hand.
    const Hash128 expected = HashMaterialContent(&m);
    EXPECT_EQ(expected.hashData.u64[0], r1);
    EXPECT_EQ(expected.hashData.u64[1], r2);
}
} // namespace

TEST_F(GIMaterialHash, EnvironmentHashOfASkybox)
{
    RenderSettings* slot = nullptr;
    RenderSettings& settings = RenderSettingsInSlot(slot);
    settings.SetAmbientSkyColor(ColorRGBAf(0.2f, 0.3f, 0.4f, 1));
    settings.SetAmbientIntensity(1.0f);
    settings.SetAmbientMode(3);
    const Hash128 flat = GetEnvironmentHash();

    Velka::Material& sky = *NewMaterial();
    sky.GetSavedProperties().m_Floats[Corvex::FastPropertyName("_Exposure")] = 1.0f;
    settings.SetSkyboxMaterial(sky.GetInstanceID());
    settings.SetAmbientMode(0);
    const Hash128 skybox = GetEnvironmentHash();
    EXPECT_NE(skybox, Hash128());
    EXPECT_NE(skybox, flat) << "a sky material is hashed, not the sky colour";
    EXPECT_EQ(GetEnvironmentHash(), skybox);
    settings.SetAmbientSkyColor(ColorRGBAf(0.9f, 0.1f, 0.1f, 1));
    EXPECT_EQ(GetEnvironmentHash(), skybox) << "the sky colour does not count with a sky material";

    // Edits the material in place and leaves the settings alone: the new hash shows that the
    // content is read each time, not just the material's instance ID.
    sky.GetSavedProperties().m_Floats[Corvex::FastPropertyName("_Exposure")] = 1.5f;
    const Hash128 brighter = GetEnvironmentHash();
    EXPECT_NE(brighter, skybox) << "the material's content";
    settings.SetAmbientIntensity(2.0f);
    EXPECT_NE(GetEnvironmentHash(), brighter) << "the intensity";
    g_TestColorSpace = 1;
    const Hash128 linear = GetEnvironmentHash();
    g_TestColorSpace = 0;
    EXPECT_NE(linear, GetEnvironmentHash()) << "the colour space";
    settings.SetAmbientIntensity(0.0f);
    // Zero intensity wins even with a sky material assigned.
    EXPECT_EQ(GetEnvironmentHash(), Hash128()) << "no intensity";

    // The manager pointer is cleared first, so that the context never refers to destroyed
    // settings. The slot is local to this test, so the fixture's object list does not cover it.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
    DestroySingleObject(slot);
}
