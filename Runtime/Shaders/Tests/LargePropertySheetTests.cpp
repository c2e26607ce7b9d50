// Sheets past the look-up index's threshold: the one-pass build of a
// shader's defaults against the sheet's own calls, and every name answered
// through the index as a scan answers it, across later sets, overwrites and
// copies over that grow or shrink the sheet across the threshold.
#include <cstring>
#include <map>
#include <utility>

#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{
namespace
{
using LargeSheetTest = ShaderRuntimeTest;

Corvex::FastPropertyName LargeSheetName(const std::string& text)
{
    Corvex::FastPropertyName name;
    name.index = Corvex::PropertyNameToIndex(text.c_str());
    return name;
}

// One step of a build: the kind it sets (a texture when kShaderPropTexture),
// the name and a value; colour flags name a property of any kind.
struct BuildStep
{
    int kind;
    Corvex::FastPropertyName name;
    float value;
    bool colour;
};

// Floats, vectors and textures, some names set twice, some in two kinds and
// some vectors named as a texture's derived ones.
std::vector<BuildStep> MakeBuildSteps(int count, const std::string& prefix)
{
    std::vector<BuildStep> steps;
    for (int i = 0; i < count; ++i)
    {
        const int pick = i % 10;
        const std::string text = prefix + std::to_string(pick == 7 ? i - 3 : i);
        const int kind = pick < 5 ? Corvex::kShaderPropFloat : pick < 8 ? Corvex::kShaderPropVector : Corvex::kShaderPropTexture;
        steps.push_back({kind, LargeSheetName(text), float(i), pick == 2 || pick == 6 || pick == 7});
        if (pick == 9)
            steps.push_back({Corvex::kShaderPropVector, LargeSheetName(text + "_ST"), float(-i), false});
        if (pick == 3)
            steps.push_back({Corvex::kShaderPropFloat, LargeSheetName(text), float(i + 1000000), false});
    }
    return steps;
}

Corvex::TexEnv* NewSlot(float value)
{
    Corvex::TexEnv* slot = VELKA_NEW(Corvex::TexEnv, kMemShader)();
    slot->declaredDimension = 2;
    slot->scaleX = value;
    return slot;
}

void BuildWithSheetCalls(Corvex::PropertySheet& sheet, const std::vector<BuildStep>& steps)
{
    for (const BuildStep& s : steps)
    {
        if (s.kind == Corvex::kShaderPropFloat)
            sheet.SetFloat(s.name, s.value);
        else if (s.kind == Corvex::kShaderPropVector)
            sheet.SetVector(s.name, Vector4f(s.value, 1, 2, 3));
        else
            sheet.AddTextureEntry(s.name, NewSlot(s.value));
        if (s.colour && sheet.FindPropertyIndex(s.name) >= 0)
            sheet.SetColorFlag(sheet.FindPropertyIndex(s.name));
    }
}

void BuildInOnePass(Corvex::PropertySheet& sheet, const std::vector<BuildStep>& steps)
{
    Corvex::PropertySheetBuilder builder(sheet);
    for (const BuildStep& s : steps)
    {
        if (s.kind == Corvex::kShaderPropFloat)
            builder.SetFloat(s.name, s.value);
        else if (s.kind == Corvex::kShaderPropVector)
            builder.SetVector(s.name, Vector4f(s.value, 1, 2, 3));
        else
            builder.AddTextureEntry(s.name, NewSlot(s.value));
        if (s.colour)
            builder.SetColorFlag(s.name);
    }
    builder.Finish();
}

template<class T, size_t Align>
std::vector<T> Items(const dynamic_array<T, Align>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

// Every name of the sheet, and a few it lacks, found in every kind at the
// position a scan of the kind's range finds.
void ExpectLookupsMatchScans(const Corvex::PropertySheet& sheet, const std::vector<int32_t>& absent, const std::string& what)
{
    std::vector<int32_t> names = Items(sheet.GetNames());
    names.insert(names.end(), absent.begin(), absent.end());
    const int32_t* bounds = sheet.GetBounds();
    int mismatches = 0;
    for (const int32_t name : names)
        for (int kind = 0; kind < Corvex::kShaderPropKindCount; ++kind)
            if (sheet.FindPosition(kind, name) != Corvex::ScanPropertyNames(sheet.GetNames().data(), bounds[kind], bounds[kind + 1], name))
                ++mismatches;
    EXPECT_EQ(mismatches, 0) << what;
}

// What each (kind, name) should answer: a float, a vector's x, a texture
// slot's scaleX, a matrix's first element.
using SheetModel = std::map<std::pair<int, int32_t>, float>;

float ValueOf(const Corvex::PropertySheet& sheet, int kind, int offset)
{
    if (kind == Corvex::kShaderPropTexture)
        return sheet.GetValueAt<Corvex::TextureProperty>(offset)->texEnv->scaleX;
    return *sheet.GetValueAt<float>(offset);
}

void ExpectModel(const Corvex::PropertySheet& sheet, const SheetModel& model, const std::vector<int32_t>& absent, const std::string& what)
{
    int wrong = 0;
    std::map<int32_t, int> firstKind;
    for (const auto& [key, value] : model)
    {
        const int offset = sheet.FindOffset(key.first, key.second);
        if (offset < 0 || ValueOf(sheet, key.first, offset) != value)
            ++wrong;
        if (firstKind.count(key.second) == 0)
            firstKind[key.second] = key.first;
    }
    EXPECT_EQ(wrong, 0) << what << ": names without their value";
    int wrongKind = 0;
    const int32_t* bounds = sheet.GetBounds();
    for (const auto& [name, kind] : firstKind)
    {
        for (int other = 0; other < Corvex::kShaderPropKindCount; ++other)
            if (model.count({other, name}) == 0 && sheet.FindOffset(other, name) != -1)
                ++wrongKind;
        Corvex::FastPropertyName n;
        n.index = name;
        const int position = sheet.FindPropertyIndex(n);
        if (position < bounds[kind] || position >= bounds[kind + 1] || sheet.GetNames()[size_t(position)] != name)
            ++wrongKind;
    }
    EXPECT_EQ(wrongKind, 0) << what << ": names answering in a kind they do not have";
    for (const int32_t name : absent)
    {
        Corvex::FastPropertyName n;
        n.index = name;
        EXPECT_EQ(sheet.FindPropertyIndex(n), -1) << what;
    }
    EXPECT_EQ(size_t(sheet.GetPropertyCount()), model.size()) << what;
    ExpectLookupsMatchScans(sheet, absent, what);
}

void ReleaseSheet(Corvex::PropertySheet* sheet)
{
    if (sheet->DropReference())
        VELKA_DELETE(sheet, kMemShader);
}
} // namespace

TEST_F(LargeSheetTest, OnePassBuildLeavesWhatTheSheetsOwnCallsLeave)
{
    struct Case
    {
        int before; // floats the sheet has before the build
        int steps;
        bool indexed;
    };
    const Case cases[] = {
        {0, 40, false},
        {0, 3000, true},
        {230, 100, true}, // the floats cross the threshold only with the build's
        {300, 20, true},
    };
    for (const Case& c : cases)
    {
        const std::string what = std::to_string(c.before) + " + " + std::to_string(c.steps);
        std::vector<BuildStep> floatsBefore;
        for (int i = 0; i < c.before; ++i)
            floatsBefore.push_back({Corvex::kShaderPropFloat, LargeSheetName("_Before" + std::to_string(i)), float(i), false});
        const std::vector<BuildStep> steps = MakeBuildSteps(c.steps, "_Build" + std::to_string(c.steps) + "_");

        Corvex::PropertySheet* expected = VELKA_NEW(Corvex::PropertySheet, kMemShader)(kMemShader);
        Corvex::PropertySheet* built = VELKA_NEW(Corvex::PropertySheet, kMemShader)(kMemShader);
        BuildWithSheetCalls(*expected, floatsBefore);
        BuildWithSheetCalls(*built, floatsBefore);
        BuildWithSheetCalls(*expected, steps);
        const uint64_t stampBefore = built->GetStamp();
        BuildInOnePass(*built, steps);

        EXPECT_NE(built->GetStamp(), stampBefore) << what;
        EXPECT_EQ(std::vector<int32_t>(built->GetBounds(), built->GetBounds() + 6),
                  std::vector<int32_t>(expected->GetBounds(), expected->GetBounds() + 6))
            << what;
        EXPECT_EQ(Items(built->GetNames()), Items(expected->GetNames())) << what;
        EXPECT_EQ(Items(built->GetOffsets()), Items(expected->GetOffsets())) << what;
        EXPECT_EQ(Items(built->GetFlags()), Items(expected->GetFlags())) << what;
        ASSERT_EQ(built->GetData().size(), expected->GetData().size()) << what;
        // Texture entries hold their own slots: compared field by field.
        std::vector<uint8_t> builtData = Items(built->GetData());
        std::vector<uint8_t> expectedData = Items(expected->GetData());
        const int32_t* bounds = built->GetBounds();
        for (int i = bounds[Corvex::kShaderPropTexture]; i < bounds[Corvex::kShaderPropTexture + 1]; ++i)
        {
            const int32_t offset = built->GetOffsets()[size_t(i)];
            const Corvex::TextureProperty& a = *built->GetValueAt<Corvex::TextureProperty>(offset);
            const Corvex::TextureProperty& b = *expected->GetValueAt<Corvex::TextureProperty>(offset);
            EXPECT_EQ(a.texEnv->sheet, built) << what;
            EXPECT_EQ(a.texEnv->stOffset, b.texEnv->stOffset) << what;
            EXPECT_EQ(a.texEnv->scaleX, b.texEnv->scaleX) << what;
            std::memset(builtData.data() + offset, 0, sizeof(Corvex::TexEnv*));
            std::memset(expectedData.data() + offset, 0, sizeof(Corvex::TexEnv*));
        }
        EXPECT_TRUE(builtData == expectedData) << what;
        EXPECT_EQ(built->HasPropertyIndex(), c.indexed) << what;
        EXPECT_EQ(expected->HasPropertyIndex(), c.indexed) << what;
        const std::vector<int32_t> absent = {LargeSheetName("_NotThere").index, -1};
        ExpectLookupsMatchScans(*built, absent, what);
        ReleaseSheet(built);
        ReleaseSheet(expected);
    }
}

// The default-sheet build takes its names a group of properties at a time;
// new names still get their numbers in the order the properties bring them
// (a texture's name, its default's, its derived names), also across groups,
// the registry's growth and a name too long for a texture's stack buffers.
TEST_F(LargeSheetTest, ADefaultSheetBuildNumbersNewNamesInPropertyOrder)
{
    ParsedShader parsed;
    std::vector<std::string> expected;
    const std::string longName = "_Long" + std::string(200, 'x');
    for (int i = 0; i < 300; ++i)
    {
        ParsedProperty p;
        const std::string text = i == 129 ? longName : "_Order" + std::to_string(i);
        p.name = text.c_str();
        p.type = i % 4 == 1 ? kParsedPropTexture : i % 4 == 2 ? kParsedPropColor : kParsedPropFloat;
        expected.push_back(text);
        if (p.type == kParsedPropTexture)
        {
            p.textureDimension = 2;
            if (i % 8 == 1)
            {
                p.defaultTexture = ("_OrderDefault" + std::to_string(i)).c_str();
                expected.push_back(p.defaultTexture.c_str());
            }
            for (const char* derived : {"_ST", "_TexelSize", "_HDR"})
                expected.push_back(text + derived);
        }
        parsed.properties.push_back(p);
    }
    const int first = Corvex::PropertyNameToIndex("_OrderFirst");
    Corvex::PropertySheet* sheet = BuildDefaultProperties(parsed);
    std::vector<int> numbers, wanted;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        numbers.push_back(Corvex::PropertyNameToIndex(expected[i].c_str()));
        wanted.push_back(first + 1 + int(i));
    }
    EXPECT_EQ(numbers, wanted);
    EXPECT_EQ(Corvex::PropertyNameToIndex("_OrderLast"), first + 1 + int(expected.size()));
    EXPECT_STREQ(LargeSheetName(longName).GetName(), longName.c_str());
    EXPECT_GE(sheet->FindVectorOffset(LargeSheetName(longName + "_TexelSize")), 0);

    // The sheet's own call makes the long name's derived vectors too.
    Corvex::PropertySheet own(kMemShader);
    const Corvex::FastPropertyName longer = LargeSheetName(longName + "y");
    own.GetOrCreateTextureEntry(longer);
    EXPECT_GE(own.FindVectorOffset(LargeSheetName(longName + "y_HDR")), 0);
    EXPECT_EQ(own.GetPropertyCount(), 4);
    ReleaseSheet(sheet);
}

TEST_F(LargeSheetTest, ALargeDefaultSheetAnswersEveryNameAcrossLaterChanges)
{
    ParsedShader parsed;
    SheetModel model;
    for (int i = 0; i < 4000; ++i)
    {
        ParsedProperty p;
        p.name = ("_Large" + std::to_string(i)).c_str();
        const int pick = i % 8;
        p.type = pick < 4 ? kParsedPropFloat : pick < 6 ? kParsedPropColor : pick == 6 ? kParsedPropRange : kParsedPropTexture;
        p.defaultValue[0] = float(i);
        p.textureDimension = 2;
        const int32_t name = LargeSheetName(p.name.c_str()).index;
        if (p.type == kParsedPropTexture)
        {
            model[{Corvex::kShaderPropTexture, name}] = 1.0f; // a new slot's scale
            for (const char* derived : {"_ST", "_TexelSize", "_HDR"})
            {
                const float x = derived[1] == 'H' ? -1.0f : 1.0f;
                model[{Corvex::kShaderPropVector, LargeSheetName(std::string(p.name.c_str()) + derived).index}] = x;
            }
        }
        else
            model[{p.type == kParsedPropColor ? Corvex::kShaderPropVector : Corvex::kShaderPropFloat, name}] = float(i);
        parsed.properties.push_back(p);
    }
    Corvex::PropertySheet* sheet = BuildDefaultProperties(parsed);
    // The decode vector of no texture: read from the sheet rather than restated.
    for (auto& [key, value] : model)
        if (value == -1.0f)
            value = ValueOf(*sheet, key.first, sheet->FindOffset(key.first, key.second));
    const std::vector<int32_t> absent = {LargeSheetName("_Large4000").index, LargeSheetName("_Other").index};
    ASSERT_TRUE(sheet->HasPropertyIndex());
    ExpectModel(*sheet, model, absent, "as built");
    EXPECT_NE(sheet->GetFlags()[size_t(sheet->FindPropertyIndex(LargeSheetName("_Large4")))] & Corvex::kPropertyFlagColor, 0);

    // Overwrites stay where they are; new names of every kind go to their
    // range's end, the matrices and buffers crossing the threshold there.
    for (int i = 0; i < 4000; i += 3)
        if (i % 8 < 4)
        {
            sheet->SetFloat(LargeSheetName("_Large" + std::to_string(i)), float(-i));
            model[{Corvex::kShaderPropFloat, LargeSheetName("_Large" + std::to_string(i)).index}] = float(-i);
        }
    ExpectModel(*sheet, model, absent, "after overwrites");
    for (int i = 0; i < 600; ++i)
    {
        const Corvex::FastPropertyName name = LargeSheetName("_Later" + std::to_string(i));
        sheet->SetFloat(name, float(i) + 0.5f);
        model[{Corvex::kShaderPropFloat, name.index}] = float(i) + 0.5f;
        Matrix4x4f m = Matrix4x4f::identity;
        m.m_Data[0] = float(i);
        sheet->SetMatrix(name, m);
        model[{Corvex::kShaderPropMatrix, name.index}] = float(i);
        sheet->SetBuffer(LargeSheetName("_Buffer" + std::to_string(i)), ComputeBufferID(i + 1));
        model[{Corvex::kShaderPropBuffer, LargeSheetName("_Buffer" + std::to_string(i)).index}] = 0.0f;
        // A float's name as a vector too: each kind answers its own.
        const Corvex::FastPropertyName floatName = LargeSheetName("_Large" + std::to_string(i * 8 % 4000));
        sheet->SetVector(floatName, Vector4f(float(i) + 0.25f, 0, 0, 0));
        model[{Corvex::kShaderPropVector, floatName.index}] = float(i) + 0.25f;
    }
    for (auto& [key, value] : model)
        if (key.first == Corvex::kShaderPropBuffer)
            value = ValueOf(*sheet, key.first, sheet->FindOffset(key.first, key.second));
    ExpectModel(*sheet, model, absent, "after adds");
    EXPECT_EQ(*sheet->GetValueAt<ComputeBufferID>(sheet->FindBufferOffset(LargeSheetName("_Buffer599"))), 600u);

    // A copy keeps every answer.
    Corvex::PropertySheet* copy = VELKA_NEW(Corvex::PropertySheet, kMemShader)(*sheet, kMemShader);
    EXPECT_TRUE(copy->HasPropertyIndex());
    int foreignSlots = 0;
    for (const auto& entry : model)
        if (entry.first.first == Corvex::kShaderPropTexture &&
            copy->GetValueAt<Corvex::TextureProperty>(copy->FindOffset(entry.first.first, entry.first.second))->texEnv->sheet != copy)
            ++foreignSlots;
    EXPECT_EQ(foreignSlots, 0);
    ExpectModel(*copy, model, absent, "copied");

    // Copied over by a small sheet, the large one's names are gone; growing
    // again past the threshold builds the index anew.
    Corvex::PropertySheet small(kMemShader);
    small.SetFloat(LargeSheetName("_Large0"), 7.0f);
    small.SetVector(LargeSheetName("_Small"), Vector4f(8, 0, 0, 0));
    sheet->CopyFrom(small);
    EXPECT_FALSE(sheet->HasPropertyIndex());
    SheetModel smallModel = {{{Corvex::kShaderPropFloat, LargeSheetName("_Large0").index}, 7.0f},
                             {{Corvex::kShaderPropVector, LargeSheetName("_Small").index}, 8.0f}};
    std::vector<int32_t> gone = absent;
    for (int i = 1; i < 4000; i += 97)
        gone.push_back(LargeSheetName("_Large" + std::to_string(i)).index);
    ExpectModel(*sheet, smallModel, gone, "copied over by a small sheet");
    for (int i = 0; i < Corvex::PropertySheet::kPropertyIndexThreshold + 50; ++i)
    {
        const Corvex::FastPropertyName name = LargeSheetName("_Regrown" + std::to_string(i));
        sheet->SetFloat(name, float(i));
        smallModel[{Corvex::kShaderPropFloat, name.index}] = float(i);
        EXPECT_EQ(sheet->HasPropertyIndex(), i + 2 > Corvex::PropertySheet::kPropertyIndexThreshold) << i;
    }
    ExpectModel(*sheet, smallModel, gone, "grown again");
    // And a large sheet copied over a small one brings its index.
    sheet->CopyFrom(*copy);
    ExpectModel(*sheet, model, absent, "copied over by the large sheet");

    ReleaseSheet(copy);
    ReleaseSheet(sheet);
}
} // namespace ShaderTest
