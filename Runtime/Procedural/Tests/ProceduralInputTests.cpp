// The rules of procedural inputs and package data that need no worker:
// value clamps (enumerations, integer rounding, ranges), changes stored
// bitwise with their flags, the queries' neutral answers, the output
// formats per Format and usage mode, and linked data stored once per
// prototype name in a package data that outlives its archive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Procedural/Fixtures/ProceduralFileFixtures.h"
#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"

namespace
{
// Checks input and package data rules by calling them directly, with no substance system created
// here. The clamp and format tests are tables of given and expected values; the fixture's tests
// work on a material with the sample inputs or on an archive. A changed value passes through
// clamping, then a bitwise comparison with the stored one, and only then is it stored and flagged,
// so the clamp table also explains the results of the SetInputValue test.
class ProceduralInputTest : public ProceduralTest
{
protected:
    // The caller owns the material and has to destroy it; the fixture keeps no list. The loading
    // behaviour is a parameter because it decides whether a changed input makes the cache stale.
    ProceduralMaterial* MakeMaterial(int loadingBehavior)
    {
        auto* material =
            static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
        material->SetStoredData("Bricks", 0, loadingBehavior, SampleBricksInputs(), Hash128());
        return material;
    }
};

// Components left out are zero, which the expected arrays below rely on.
SubstanceValue Value(float a, float b = 0.0f, float c = 0.0f, float d = 0.0f)
{
    SubstanceValue v;
    v.scalar[0] = a;
    v.scalar[1] = b;
    v.scalar[2] = c;
    v.scalar[3] = d;
    return v;
}

TEST(ProceduralClampTest, ValuesAreLimitedToWhatTheInputAccepts)
{
    SubstanceInput enumeration;
    enumeration.type = 7;
    enumeration.internalType = kSubstanceInputInteger;
    enumeration.enumValues = {{3, "Three"}, {5, "Five"}};
    SubstanceInput integer;
    integer.internalType = kSubstanceInputInteger2;
    // A copy of the unranged input, so the pair differs just in the flag and the limits. The
    // limits count only with kSubstanceInputClamped set.
    SubstanceInput ranged = integer;
    ranged.flags |= kSubstanceInputClamped;
    ranged.minimum = 0.0f;
    ranged.maximum = 10.0f;
    SubstanceInput floats;
    floats.internalType = kSubstanceInputFloat3;
    SubstanceInput rangedFloats = floats;
    rangedFloats.flags |= kSubstanceInputClamped;
    rangedFloats.minimum = -1.0f;
    rangedFloats.maximum = 1.0f;
    struct Case
    {
        const char* what;
        const SubstanceInput* input;
        SubstanceValue given;
        float expected[4];
    };
    // Integers are computed as x + 0.5 cut toward zero: 2.5 gives 3, -0.6 gives -0.1 and so 0,
    // -1.6 gives -1.1 and so -1. Ranges then apply: 10.6 rounds to 11 and ends at 10. An
    // enumeration compares the truncated value but keeps the given one: 5.7 matches item 5 and
    // stays 5.7, while 4 matches none and becomes 3, the first item. The largest int has no exact
    // float, hence 2147483648. The fourth component of a three-float input stays 7, beyond the
    // range.
    const Case cases[] = {
        {"an item's value stays", &enumeration, Value(5.0f), {5, 0, 0, 0}},
        {"an item's value truncated stays", &enumeration, Value(5.7f), {5.7f, 0, 0, 0}},
        {"no item's value becomes the first", &enumeration, Value(4.0f), {3, 0, 0, 0}},
        {"integers round half up", &integer, Value(2.5f, 2.4f, 9.0f, 9.0f), {3, 2, 9, 9}},
        {"integers truncate toward zero", &integer, Value(-0.6f, -1.6f), {0, -1, 0, 0}},
        {"integer range top", &ranged, Value(10.6f, 11.0f), {10, 10, 0, 0}},
        {"integer range bottom", &ranged, Value(-0.6f, -3.0f), {0, 0, 0, 0}},
        {"integer range inside", &ranged, Value(4.4f, 4.5f), {4, 5, 0, 0}},
        // Stored values beyond int saturate rather than wrap.
        {"huge integers saturate", &integer, Value(1e30f, -1e30f), {2147483648.0f, -2147483648.0f, 0, 0}},
        {"a huge value is no item's", &enumeration, Value(1e30f), {3, 0, 0, 0}},
        {"floats without a range stay", &floats, Value(2.75f, -9.0f, 0.1f, 7.0f), {2.75f, -9.0f, 0.1f, 7.0f}},
        {"floats in their range", &rangedFloats, Value(1.5f, -2.0f, 0.25f, 7.0f), {1.0f, -1.0f, 0.25f, 7.0f}},
    };
    for (const Case& c : cases)
    {
        // Clamping works in place, so it gets a copy and the table stays constant.
        SubstanceValue value = c.given;
        ClampSubstanceValue(*c.input, value);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(value.scalar[i], c.expected[i]) << c.what << " component " << i;
    }
}

TEST(ProceduralClampTest, OutputFormatFollowsFormatAndUsageMode)
{
    struct Case
    {
        int format, usage;
        TextureFormat expected;
    };
    // Usage matters for format 2 alone among these rows: it yields DXT1 for usages 0 and 2 but
    // DXT5 for 3 and 4. Format 1 stays RGBA32 with usage 3 as well.
    const Case cases[] = {
        {0, 0, kTexFormatDXT5}, {1, 0, kTexFormatRGBA32}, {2, 0, kTexFormatDXT1}, {3, 0, kTexFormatRGBA32},
        {2, 2, kTexFormatDXT1}, {2, 3, kTexFormatDXT5},   {2, 4, kTexFormatDXT5}, {1, 3, kTexFormatRGBA32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProceduralTextureFormatFor(c.format, c.usage), c.expected) << "Format " << c.format << " usage " << c.usage;
}

TEST_F(ProceduralInputTest, ChangesAreStoredBitwiseWithTheirFlags)
{
    for (int behavior : {1, 4, 5})
    {
        // A new material per behaviour, since the modified and stale flags of one round would
        // spoil the next.
        ProceduralMaterial* material = MakeMaterial(behavior);
        // A reference into the material, so the checks see what SetInputValue changes. It ends
        // with the material.
        SubstanceInput& tint = *material->FindInput("Tint");
        tint.flags = kSubstanceInputClamped;
        // The same value again changes nothing.
        material->SetInputValue(tint, Value(1.0f, 0.5f, 0.25f, 1.0f));
        EXPECT_EQ(tint.flags, uint32_t(kSubstanceInputClamped)) << behavior;
        EXPECT_EQ(material->GetFlags() & kProceduralCacheStale, 0u) << behavior;
        // A new value is clamped, stored and marked; the cache goes stale for behaviours 4 and 5.
        material->SetInputValue(tint, Value(0.75f, 2.0f, 0.25f, 1.0f));
        EXPECT_EQ(tint.value.scalar[0], 0.75f) << behavior;
        EXPECT_EQ(tint.value.scalar[1], 1.0f) << behavior;
        // The modified flag is added to the flags already there; the clamped flag has to survive.
        EXPECT_EQ(tint.flags, uint32_t(kSubstanceInputClamped | kSubstanceInputModified)) << behavior;
        EXPECT_EQ((material->GetFlags() & kProceduralCacheStale) != 0, behavior != 1) << behavior;
        DestroySingleObject(material);
    }

    ProceduralMaterial* material = MakeMaterial(1);
    // Negative zero differs bit for bit from zero: it is a change.
    SubstanceInput& tint = *material->FindInput("Tint");
    tint.value = Value(0.0f, 0.5f, 0.25f, 1.0f);
    tint.flags = 0;
    // The two zeros are equal as floats, so a comparison with == would miss this change.
    material->SetInputValue(tint, Value(-0.0f, 0.5f, 0.25f, 1.0f));
    // The sign has to be tested, because an equality check would accept either zero.
    EXPECT_TRUE(std::signbit(tint.value.scalar[0]));
    EXPECT_EQ(tint.flags, uint32_t(kSubstanceInputModified));
    // Integers are rounded before the comparison: 7.4 is the stored 7.
    SubstanceInput& seed = *material->FindInput("$randomseed");
    seed.flags = 0;
    // 7.4 + 0.5 is cut to 7, which equals the stored value. Comparing before rounding would mark
    // the input as modified.
    material->SetInputValue(seed, Value(7.4f));
    EXPECT_EQ(seed.flags, 0u);
    // Only the type's components are stored.
    SubstanceInput& size = *material->FindInput("$outputsize");
    // The input has two components: 9 and 8 are taken, while 7 and 6 are dropped and the third
    // component stays 0.
    material->SetInputValue(size, Value(9.0f, 8.0f, 7.0f, 6.0f));
    EXPECT_EQ(size.value.scalar[1], 8.0f);
    EXPECT_EQ(size.value.scalar[2], 0.0f);
    // A texture input takes the texture and is always marked.
    SubstanceInput& pattern = *material->FindInput("Pattern");
    pattern.flags = 0;
    SubstanceValue texture;
    // Just an instance ID; no texture is created for it, and the test reads back the ID without
    // resolving it.
    texture.texture = PPtr<Texture2D>(1234);
    material->SetInputValue(pattern, texture);
    EXPECT_EQ(pattern.value.texture.GetInstanceID(), 1234);
    EXPECT_EQ(pattern.flags, uint32_t(kSubstanceInputModified));
    DestroySingleObject(material);
}

TEST_F(ProceduralInputTest, QueriesAnswerByExactNameWithNeutralDefaults)
{
    ProceduralMaterial* material = MakeMaterial(1);
    float v[4];
    material->GetVector("Tint", v);
    EXPECT_EQ(v[1], 0.5f);
    EXPECT_EQ(material->GetFloat("Tint"), 1.0f);
    EXPECT_TRUE(material->GetBoolean("Tint"));
    EXPECT_EQ(material->GetEnum("Mode"), 1);
    // Written straight into the input, because SetInputValue would clamp a value without an item
    // to the first item. GetEnum has to answer -1 for it.
    material->FindInput("Mode")->value.scalar[0] = 3.0f;
    EXPECT_EQ(material->GetEnum("Mode"), -1);
    material->SetInputCached("Tint", true);
    EXPECT_TRUE(material->IsInputCached("Tint"));
    material->SetInputCached("Tint", false);
    EXPECT_FALSE(material->IsInputCached("Tint"));
    // Names match exactly, and a missing one answers its neutral value.
    for (const char* name : {"tint", "Tint ", "", "Missing"})
    {
        EXPECT_FALSE(material->HasInput(name)) << name;
        EXPECT_FALSE(material->GetBoolean(name)) << name;
        EXPECT_EQ(material->GetFloat(name), 0.0f) << name;
        // The array still holds the values of "Tint" on the first pass, so a zero sum also shows
        // that a missing name overwrites the caller's array.
        material->GetVector(name, v);
        EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 0.0f) << name;
        EXPECT_EQ(material->GetEnum(name), -1) << name;
        EXPECT_EQ(material->GetTexture2D(name), nullptr) << name;
        EXPECT_FALSE(material->IsInputCached(name)) << name;
    }
    DestroySingleObject(material);
}

TEST_F(ProceduralInputTest, LinkedDataIsStoredOncePerPrototypeAndOutlivesTheArchive)
{
    auto* archive = static_cast<SubstanceArchive*>(Object::Produce(CLASS_ID(SubstanceArchive), 0, kMemBaseObject, kObjectCreationLocked));
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    archive->SetPackageBytes(bytes, sizeof(bytes));
    SubstancePackageData* data = archive->GetPackageData();
    // Adds a second reference next to the archive's own, which is what keeps the data alive
    // further down.
    CountedRef<SubstancePackageData> held(data);
    EXPECT_EQ(data->GetRefCount(), 2);

    const uint8_t first[] = {10, 20, 30};
    const uint8_t second[] = {99};
    LogCapture log;
    EXPECT_FALSE(data->HasLinkedData("Bricks"));
    EXPECT_TRUE(data->StoreLinkedData("Bricks", first, sizeof(first)));
    // A name that already has a block refuses another one: the call returns false, logs the
    // warning and leaves the first block alone. "Metal" is a different name and gets its own.
    EXPECT_FALSE(data->StoreLinkedData("Bricks", second, sizeof(second)));
    EXPECT_TRUE(data->StoreLinkedData("Metal", second, sizeof(second)));
    // Comparing the whole list proves that the refused call warned once and the two accepted ones
    // did not warn.
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"Trying to save linked substance data to a package that already has it"});
    const SubstanceLinkedDataBlock& block = data->GetLinkedData("Bricks");
    // Three bytes mean that the first block was kept; the refused one had a single byte. The size
    // has to be right before the bytes are compared.
    ASSERT_EQ(block.size, sizeof(first));
    EXPECT_EQ(std::memcmp(block.data, first, sizeof(first)), 0);
    // The block must start at an address divisible by 32.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data) % 32, 0u);

    // The archive goes; the holder keeps the bytes and the stored blocks.
    DestroySingleObject(archive);
    // The count falls from 2 to 1: the archive gave up its reference and did not free the data.
    EXPECT_EQ(held->GetRefCount(), 1);
    // The size is asserted first, as index 4 below is the last of the five bytes.
    ASSERT_EQ(held->m_PackageData.size(), sizeof(bytes));
    EXPECT_EQ(held->m_PackageData[4], 5);
    EXPECT_EQ(held->GetLinkedData("Metal").data[0], 99);
}
} // namespace
