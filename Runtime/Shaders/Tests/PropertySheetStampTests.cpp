// Sheet stamps: what changes them and what keeps them, unique across sheets,
// and the program look-ups that rely on them (value addresses, texture
// candidates picked by the bindings of the moment).
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <set>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"

namespace
{
using Corvex::FastPropertyName;
using Corvex::PropertySheet;

// Property sheets are changed step by step and their stamp is compared before and after, to show
// when a result worked out from a sheet has to be worked out again. A change of layout or of a
// texture binding gives a new stamp, while a value overwritten in place keeps the old one. The
// later tests hold on to located addresses and texture candidates, change values and bindings
// behind them, and expect the new state to show without another look-up. Names come from the
// global registry, which is reset around each test together with the device and shader globals.
FastPropertyName StampName(const char* text)
{
    FastPropertyName name;
    name.index = Corvex::PropertyNameToIndex(text);
    return name;
}

class PropertySheetStampTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShaderTest::ResetPropertyNames();
        SetGfxDevice(&m_Device);
        InitializeShaderGlobals();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the globals go while the device is still set, and the names go
        // last.
        CleanupShaderGlobals();
        SetGfxDevice(nullptr);
        ShaderTest::ResetPropertyNames();
    }

    RecordingGfxDevice m_Device;
    // As a member it is in force before SetUp and until after TearDown, so it covers the globals'
    // whole life.
    ShaderTest::ScopedTextureHooks m_TextureHooks;
};
} // namespace

TEST_F(PropertySheetStampTest, ChangesWithTheLayoutAndBindingsNotWithValues)
{
    PropertySheet sheet;
    sheet.SetVector(StampName("_Color"), Vector4f(1, 2, 3, 4));
    sheet.SetFloat(StampName("_Gloss"), 0.5f);
    sheet.SetTextureWithTexelSize(StampName("_MainTex"), 5, 4, 4, 0.25f, 0.25f, 1, 1);
    PropertySheet other;
    other.SetFloat(StampName("_Other"), 1.0f);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool newStamp;
    };
    // The cases run in order on one sheet and build on each other: "buffer changed in place" needs
    // the buffer added just before it. After the copy the sheet holds only "_Other", so the final
    // lerp overwrites that one float and adds nothing.
    const Case cases[] = {
        {"vector changed in place", [&] { sheet.SetVector(StampName("_Color"), Vector4f(5, 6, 7, 8)); }, false},
        {"float changed in place", [&] { sheet.SetFloat(StampName("_Gloss"), 0.25f); }, false},
        {"texture scale changed", [&] { sheet.SetTextureScale(StampName("_MainTex"), 2, 2); }, false},
        {"float added", [&] { sheet.SetFloat(StampName("_Added"), 1.0f); }, true},
        {"matrix added", [&] { sheet.SetMatrix(StampName("_AddedMatrix"), Matrix4x4f::identity); }, true},
        {"buffer added", [&] { sheet.SetBuffer(StampName("_AddedBuffer"), 3); }, true},
        {"buffer changed in place", [&] { sheet.SetBuffer(StampName("_AddedBuffer"), 4); }, false},
        {"texture rebound", [&] { sheet.SetTextureWithTexelSize(StampName("_MainTex"), 6, 4, 4, 0.25f, 0.25f, 1, 1); }, true},
        {"texture unbound", [&] { sheet.SetTexture(StampName("_MainTex"), nullptr); }, true},
        {"slot bound through its own setter",
         [&] { sheet.FindTextureEntry(StampName("_MainTex"))->texEnv->SetTextureIDWithMultipliers(7, 1, 1); }, true},
        {"copied over", [&] { sheet.CopyFrom(other); }, true},
        {"lerp over values it holds", [&] { sheet.LerpProperties(other, other, 0.5f); }, false},
    };
    for (const Case& c : cases)
    {
        // Read again for each case, so a stamp changed by an earlier case does not count for this
        // one.
        const uint64_t before = sheet.GetStamp();
        c.change();
        if (c.newStamp)
            EXPECT_NE(sheet.GetStamp(), before) << c.what;
        else
            EXPECT_EQ(sheet.GetStamp(), before) << c.what;
    }
}

TEST_F(PropertySheetStampTest, NoTwoSheetsShareAStampEvenAtTheSameAddress)
{
    std::set<uint64_t> seen;
    // The same storage serves each round, so a new sheet has the address of the one before. An
    // address could not tell them apart, while the stamp must.
    alignas(PropertySheet) unsigned char storage[sizeof(PropertySheet)];
    for (int i = 0; i < 4; ++i)
    {
        PropertySheet* sheet = new (storage) PropertySheet();
        EXPECT_TRUE(seen.insert(sheet->GetStamp()).second) << "fresh sheet " << i;
        sheet->SetFloat(StampName("_Same"), 1.0f);
        EXPECT_TRUE(seen.insert(sheet->GetStamp()).second) << "after one add " << i;
        // The copy has the same layout and values but needs a stamp of its own, since its values
        // live at other addresses.
        PropertySheet copy(*sheet, kMemShader);
        EXPECT_TRUE(seen.insert(copy.GetStamp()).second) << "copy " << i;
        // Placement new has no matching delete, so the destructor is called by hand before the
        // storage is used again.
        sheet->~PropertySheet();
    }
}

TEST_F(PropertySheetStampTest, LocatedValuesPointAtTheLiveValue)
{
    PropertySheet sheet;
    const FastPropertyName gloss = StampName("_Gloss"), color = StampName("_Color"), missing = StampName("_Missing");
    sheet.SetFloat(gloss, 0.5f);
    Corvex::ShaderPassContext context;
    context.properties.SetVector(color, Vector4f(1, 2, 3, 4));

    // Starts at neither a valid index nor -1, so an output left unwritten would show.
    int index = -2;
    // The fourth argument picks the kind to look for: 0 a float, 1 a vector, 2 a matrix.
    const float* f = Corvex::LocateProgramValue(&sheet, context, gloss.index, 0, &index);
    EXPECT_EQ(index, sheet.FindPropertyIndex(gloss));
    sheet.SetFloat(gloss, 0.75f);
    EXPECT_EQ(*f, 0.75f) << "a float is located, not copied";

    const float* v = Corvex::LocateProgramValue(&sheet, context, color.index, 1, &index);
    EXPECT_EQ(index, -1) << "global values have no sheet index";
    // A value found in the context is located as well: the pointer taken above reads 9 after this
    // overwrite.
    context.properties.SetVector(color, Vector4f(9, 8, 7, 6));
    EXPECT_EQ(v[0], 9.0f);

    // A name found nowhere still gives a readable address: the identity matrix here, and a zero
    // for the float below.
    const float* m = Corvex::LocateProgramValue(&sheet, context, missing.index, 2, &index);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[1], 0.0f);
    EXPECT_EQ(*Corvex::LocateProgramValue(&sheet, context, missing.index, 0, &index), 0.0f);
}

TEST_F(PropertySheetStampTest, TexturePicksFollowTheBindingsOfTheMoment)
{
    const FastPropertyName tex = StampName("_MainTex");
    PropertySheet sheet;
    sheet.SetTextureWithTexelSize(tex, 5, 4, 4, 0.25f, 0.25f, 1, 1);
    Corvex::ShaderPassContext context;
    context.properties.SetTextureWithTexelSize(tex, 8, 4, 4, 0.25f, 0.25f, 1, 1);

    // Each look-up is filled once with its candidates. The loop below only picks among them, so it
    // must see slot changes made after this point.
    ShaderTextureLookup lookups[2];
    Corvex::LocateProgramTexture(&sheet, context, tex.index, kTexDim2D, lookups[0]);
    Corvex::LocateProgramTexture(&sheet, context, tex.index, kTexDim3D, lookups[1]);
    Corvex::TexEnv& slot = *sheet.FindTextureEntry(tex)->texEnv;
    const TextureID defaultID = gDefaultTexEnvs[kTexDim3D]->bindTextureID;

    struct Case
    {
        const char* what;
        std::function<void()> change;
        uint32_t expected2D, expected3D;
    };
    // The changes add up. In the third case bindTextureID is still 6, yet the slot counts as empty
    // because textureID is 0, so the global texture 8 is taken. In the last case the slot holds a
    // 3D texture: the 2D look-up passes it over for 8, and the 3D one, so far on its default,
    // takes 9.
    const Case cases[] = {
        {"material slot", [] {}, 5, defaultID},
        {"rebound in place", [&] { slot.bindTextureID = 6; }, 6, defaultID},
        {"material slot emptied: the global one", [&] { slot.textureID = 0; }, 8, defaultID},
        {"material slot holds a 3D texture",
         [&] {
             slot.textureID = 9;
             slot.bindTextureID = 9;
             slot.dimension = kTexDim3D;
         },
         8, 9},
    };
    for (const Case& c : cases)
    {
        c.change();
        // A filler that no case expects, so an entry left unwritten fails.
        uint32_t ids[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        Corvex::PickProgramTextures(lookups, 2, ids);
        EXPECT_EQ(ids[0], c.expected2D) << c.what;
        EXPECT_EQ(ids[1], c.expected3D) << c.what;
        // The one-step resolution agrees.
        Corvex::PropertyLocation where;
        // Searches the sheets afresh, as a check on the candidates kept in the look-ups.
        const TexEnvData* resolved = Corvex::ResolveTextureProperty(&sheet, &context.properties, tex, kTexDim2D, where);
        EXPECT_EQ(resolved != nullptr ? resolved->bindTextureID : 0u, c.expected2D) << c.what;
    }
}
