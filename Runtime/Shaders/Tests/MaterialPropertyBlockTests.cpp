// Material property blocks: descriptors and values of the adds, replaces and
// their shape check, lookups, colour conversion, appending, the content hash,
// and wrapped caller arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h" // the TextureDimension values
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Corvex::FastPropertyName;
using Property = MaterialPropertyBlock::Property;

// Compared as the whole text of the only error in ReplacesWriteOnlyIntoTheirOwnShape, so a change
// to the logged wording has to be made here as well.
constexpr const char* kShapeMessage = "The material property is different from already stored property.";

// Goes through the index lookup, so two calls with the same text inside one test give equal names.
// Since the fixture resets the names around each test, a result should not be kept in a static or
// shared between tests.
FastPropertyName BlockName(const char* text)
{
    FastPropertyName name;
    name.index = Corvex::PropertyNameToIndex(text);
    return name;
}

TextureDimension BlockDim(int dimension) { return static_cast<TextureDimension>(dimension); }

// Returns a copy, not a view: the tests take it before a replace or an add and compare afterwards,
// when the block's own buffer may have been overwritten or moved.
std::vector<float> BlockValues(const MaterialPropertyBlock& block)
{
    return std::vector<float>(block.GetBufferBegin(), block.GetBufferEnd());
}
std::vector<Property> BlockProperties(const MaterialPropertyBlock& block)
{
    return std::vector<Property>(block.GetPropertiesBegin(), block.GetPropertiesEnd());
}

// Copies the bytes instead of converting the number. A small texture ID such as 77 is a denormal
// when its slot is read as a float, so the tests check it as an integer.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Gives sixteen different consecutive values, so an element copied to the wrong place or a short
// copy shows up. CountingMatrix(20) runs from 20 to 35.
Matrix4x4f CountingMatrix(float first)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = first + static_cast<float>(i);
    return m;
}

// Resets the property names on both sides of a test, so the indices one test hands out do not
// depend on the tests before it, and none are left for those after it.
class MaterialPropertyBlockTest : public ::testing::Test
{
protected:
    void SetUp() override { ShaderTest::ResetPropertyNames(); }
    void TearDown() override { ShaderTest::ResetPropertyNames(); }
};
} // namespace

TEST_F(MaterialPropertyBlockTest, EmptyBlocksCarryTheHashOfNoBytesAndWrappedOnesZero)
{
    // The literal pins the number itself, and the next check ties it to hashing zero bytes with
    // the same seed. Changing the seed or the hash function breaks the first even if both sides of
    // the second move together. The null pointer is fine because the length is 0.
    EXPECT_EQ(MaterialPropertyBlock::s_ZeroHash, 0x106E08D9u);
    EXPECT_EQ(MaterialPropertyBlock::s_ZeroHash, MurmurHash2(nullptr, 0, 0x9747B28C));

    MaterialPropertyBlock block(kMemShader);
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_EQ(block.GetHash(), 0x106E08D9u);
    block.ComputeHash();
    EXPECT_EQ(block.GetHash(), 0x106E08D9u) << "what ComputeHash gives an empty block";

    // The block must first hold a different hash. Without the ASSERT_NE below, the check after
    // Clear would also pass if Clear left the hash alone.
    block.AddPropertyFloat(BlockName("_A"), 3.0f);
    block.ComputeHash();
    ASSERT_NE(block.GetHash(), 0x106E08D9u);
    block.Clear();
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_EQ(block.GetBufferBegin(), block.GetBufferEnd());
    EXPECT_EQ(block.GetHash(), 0x106E08D9u) << "Clear";

    // C++ has no zero-length arrays, so one element stands behind each pointer. The counts of 0
    // passed to the constructor are what make the wrapped block empty.
    Property properties[1] = {};
    float values[1] = {};
    MaterialPropertyBlock wrapped(properties, 0, values, 0);
    EXPECT_EQ(wrapped.GetHash(), 0u) << "the external-buffer form is hashed only on request";
    // Gives a wrapped empty block the same hash as an owned one. Until this call the two compare
    // as different, 0 against 0x106E08D9, although neither holds a value.
    wrapped.ComputeZeroHash();
    EXPECT_EQ(wrapped.GetHash(), 0x106E08D9u);
}

TEST_F(MaterialPropertyBlockTest, HashCoversTheValuesOnlyAndIsRecomputedOnlyOnRequest)
{
    // Every build below leaves exactly these two floats in the buffer, under different names,
    // shapes and entry counts, and all must hash alike. Equal hashes therefore do not mean that
    // two blocks set the same properties; code that uses the hash as a key has to compare names
    // and layout separately.
    const float pair[2] = {1.0f, 2.0f};
    const struct
    {
        const char* what;
        // A plain function pointer, which a lambda converts to only if it captures nothing. That
        // is why the builders declare their arrays inside their own bodies.
        void (*build)(MaterialPropertyBlock&);
    } sameValues[] = {
        {"floats _A, _B",
         [](MaterialPropertyBlock& b) {
             b.AddPropertyFloat(BlockName("_A"), 1.0f);
             b.AddPropertyFloat(BlockName("_B"), 2.0f);
         }},
        {"floats _X, _Y",
         [](MaterialPropertyBlock& b) {
             b.AddPropertyFloat(BlockName("_X"), 1.0f);
             b.AddPropertyFloat(BlockName("_Y"), 2.0f);
         }},
        {"one name twice",
         [](MaterialPropertyBlock& b) {
             // An add does not look for an existing entry of the name. Both values stay in the
             // buffer as 1, 2, which is what puts this case among the equal hashes.
             b.AddPropertyFloat(BlockName("_A"), 1.0f);
             b.AddPropertyFloat(BlockName("_A"), 2.0f);
         }},
        {"a 1x2 property",
         [](MaterialPropertyBlock& b) {
             const float v[2] = {1.0f, 2.0f};
             b.AddProperty(BlockName("_P"), v, 1, 2, 1);
         }},
        {"a two-float array",
         [](MaterialPropertyBlock& b) {
             const float v[2] = {1.0f, 2.0f};
             b.AddProperty(BlockName("_Q"), v, 1, 1, 2);
         }},
    };
    for (const auto& c : sameValues)
    {
        MaterialPropertyBlock block(kMemShader);
        c.build(block);
        block.ComputeHash();
        EXPECT_EQ(block.GetHash(), 0x64E14B94u) << c.what;
        EXPECT_EQ(block.GetHash(), MurmurHash2(pair, sizeof(pair), 0x9747B28C)) << c.what;
    }

    MaterialPropertyBlock swapped(kMemShader);
    swapped.AddPropertyFloat(BlockName("_A"), 2.0f);
    swapped.AddPropertyFloat(BlockName("_B"), 1.0f);
    swapped.ComputeHash();
    EXPECT_NE(swapped.GetHash(), 0x64E14B94u) << "the order of values counts";

    // The stored hash goes stale on purpose while the contents change in three ways. A caller that
    // reads it after editing the block must call ComputeHash first.
    const uint32_t before = swapped.GetHash();
    swapped.AddPropertyFloat(BlockName("_C"), 5.0f);
    swapped.ReplacePropertyFloat(BlockName("_A"), 7.0f);
    MaterialPropertyBlock other(kMemShader);
    other.AddPropertyFloat(BlockName("_D"), 1.0f);
    swapped.Append(other);
    EXPECT_EQ(swapped.GetHash(), before) << "adds, replaces and appends leave the hash";
    swapped.ComputeHash();
    // Traced from 2, 1: adding _C gives 2, 1, 5; replacing _A in place gives 7, 1, 5; appending
    // the other block puts its 1 at the end.
    const float now[4] = {7.0f, 1.0f, 5.0f, 1.0f};
    EXPECT_EQ(swapped.GetHash(), MurmurHash2(now, sizeof(now), 0x9747B28C));
}

// Adds one entry of each kind to a single block, so the offset of each entry depends on the sizes
// of all entries before it.
TEST_F(MaterialPropertyBlockTest, AddsAppendDescriptorsAndValuesOfEveryKind)
{
    MaterialPropertyBlock block(kMemShader);
    const float array[6] = {10, 11, 12, 13, 14, 15};
    block.AddPropertyFloat(BlockName("_F"), 1.5f);
    block.AddPropertyVector(BlockName("_V"), Vector4f(1, 2, 3, 4));
    block.AddPropertyMatrix(BlockName("_M"), CountingMatrix(20.0f));
    block.AddPropertyTexture(BlockName("_T"), BlockDim(kTexDimCube), 77u);
    block.AddProperty(BlockName("_Arr"), array, 1, 2, 3);

    // An offset counts floats, not bytes or entries, and is the sum of rows x cols x arraySize
    // over the earlier entries: 0, then 1, 1 + 4 = 5, 5 + 16 = 21, 21 + 1 = 22. The array's 1 x 2
    // x 3 = 6 floats bring the total to 28.
    const struct
    {
        const char* name;
        int rows, cols, texDim, arraySize, offset;
    } expected[] = {
        {"_F", 1, 1, 0, 1, 0}, {"_V", 1, 4, 0, 1, 1}, {"_M", 4, 4, 0, 1, 5}, {"_T", 1, 1, kTexDimCube, 1, 21}, {"_Arr", 1, 2, 0, 3, 22},
    };
    const std::vector<Property> properties = BlockProperties(block);
    ASSERT_EQ(properties.size(), std::size(expected));
    for (size_t i = 0; i < properties.size(); ++i)
    {
        const Property& p = properties[i];
        EXPECT_EQ(p.name, BlockName(expected[i].name)) << expected[i].name;
        EXPECT_EQ(p.rows, expected[i].rows) << expected[i].name;
        EXPECT_EQ(p.cols, expected[i].cols) << expected[i].name;
        EXPECT_EQ(p.texDim, expected[i].texDim) << expected[i].name;
        // The unused field has to be written as 0 and not left holding whatever was in the memory
        // before.
        EXPECT_EQ(p.pad, 0) << expected[i].name;
        EXPECT_EQ(p.arraySize, static_cast<uint32_t>(expected[i].arraySize)) << expected[i].name;
        EXPECT_EQ(p.offset, static_cast<uint32_t>(expected[i].offset)) << expected[i].name;
    }

    const std::vector<float> values = BlockValues(block);
    ASSERT_EQ(values.size(), 28u);
    EXPECT_EQ(values[0], 1.5f);
    EXPECT_EQ(std::vector<float>(values.begin() + 1, values.begin() + 5), (std::vector<float>{1, 2, 3, 4}));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(values[5 + i], 20.0f + static_cast<float>(i)) << "matrix element " << i;
    // A texture takes one float slot that carries the ID's raw bits. Storing it by numeric
    // conversion would leave the bits of 77.0f here instead of 77.
    EXPECT_EQ(FloatBits(values[21]), 77u) << "the texture ID bit for bit";
    EXPECT_EQ(std::vector<float>(values.begin() + 22, values.end()), std::vector<float>(array, array + 6));
}

// Lookups walk the entries in order and match name and shape together, so one name can hold a
// float and a vector at once. The entries here start at floats 0, 1, 5, 6, 10, 11 and 27.
TEST_F(MaterialPropertyBlockTest, LookupsTakeTheFirstEntryOfTheirShapeAndAnswerPlainlyWhenAbsent)
{
    MaterialPropertyBlock block(kMemShader);
    block.AddPropertyFloat(BlockName("_A"), 1.0f);
    block.AddPropertyVector(BlockName("_B"), Vector4f(5, 6, 7, 8));
    block.AddPropertyFloat(BlockName("_A"), 2.0f); // a second entry of the name
    block.AddPropertyVector(BlockName("_A"), Vector4f(9, 9, 9, 9));
    block.AddPropertyTexture(BlockName("_Tex"), BlockDim(kTexDim2D), 42u);
    block.AddPropertyMatrix(BlockName("_M"), CountingMatrix(1.0f));
    const float triple[12] = {};
    block.AddProperty(BlockName("_Arr"), triple, 1, 4, 3);

    LogCapture log;
    // This lookup goes by name alone: _A sits at positions 0, 2 and 3 in two shapes, and the first
    // one is the answer.
    EXPECT_EQ(block.GetPropertyIndex(BlockName("_A")), 0);
    EXPECT_EQ(block.GetPropertyIndex(BlockName("_Tex")), 4);
    ASSERT_NE(block.FindFloat(BlockName("_A")), nullptr);
    EXPECT_EQ(*block.FindFloat(BlockName("_A")), 1.0f) << "the first of two entries";
    ASSERT_NE(block.FindVector(BlockName("_A")), nullptr) << "the name's vector entry, past its floats";
    EXPECT_EQ(block.FindVector(BlockName("_A"))->x, 9.0f);
    ASSERT_NE(block.FindMatrix(BlockName("_M")), nullptr);
    EXPECT_EQ((*block.FindMatrix(BlockName("_M")))[15], 16.0f);
    EXPECT_EQ(block.FindTexture(BlockName("_Tex")), 42u);
    // Asking for one element still finds the array of three and returns its start: 1 + 4 + 1 + 4 +
    // 1 + 16 = 27 floats lie before it. A caller that needs the length must read it from the
    // descriptor.
    EXPECT_EQ(block.Find(BlockName("_Arr"), 1, 4, 1), block.GetBufferBegin() + 27) << "the array size is not compared";

    const FastPropertyName absent = BlockName("_Absent");
    EXPECT_EQ(block.GetPropertyIndex(absent), -1);
    EXPECT_EQ(block.FindFloat(absent), nullptr);
    EXPECT_EQ(block.FindVector(absent), nullptr);
    EXPECT_EQ(block.FindMatrix(absent), nullptr);
    // Absence is reported as ID 0 here, not as a null pointer, so the result cannot tell a missing
    // entry from one that stores ID 0.
    EXPECT_EQ(block.FindTexture(absent), 0u);
    ColorRGBAf colour(-1, -1, -1, -1);
    EXPECT_FALSE(block.GetColor(absent, colour));
    // Present, but in another shape.
    EXPECT_EQ(block.FindFloat(BlockName("_B")), nullptr);
    EXPECT_EQ(block.FindMatrix(BlockName("_B")), nullptr);
    EXPECT_EQ(block.FindVector(BlockName("_Tex")), nullptr);
    // The texture lookup also looks at the entry's texture dimension, which is 0 for a float. The
    // reverse does not hold: FindFloat accepts a texture entry, as
    // FloatReplaceOverwritesATextureSlotWithTheFloatBits shows.
    EXPECT_EQ(block.FindTexture(BlockName("_A")), 0u) << "a float entry is no texture";
    // A miss is an ordinary answer for a lookup and logs nothing, unlike a replace whose shape
    // does not fit.
    EXPECT_TRUE(log.Messages().empty());
}

// Each stored shape against each replace: only the matching shapes write,
// every other pairing logs the shape error once and changes nothing. The
// texture entry takes ReplacePropertyFloat as a float of the same shape.
TEST_F(MaterialPropertyBlockTest, ReplacesWriteOnlyIntoTheirOwnShape)
{
    // Left unscoped so that the int loop counter can index opNames, drive the switches and be
    // compared with the accepted list. kOpCount must stay last, because it sizes the names and
    // ends the loop.
    enum Op
    {
        kFloat,
        kPartial2,
        kPartial3,
        kPartial4,
        kVector,
        kColor,
        kMatrix,
        kTexture,
        kOpCount
    };
    const char* opNames[kOpCount] = {"Float", "Partial cols 2", "Partial cols 3", "Partial cols 4", "Vector", "Color", "Matrix", "Texture"};
    const struct
    {
        const char* stored;
        void (*add)(MaterialPropertyBlock&, FastPropertyName);
        // The operations that must write; all others must be refused. The three array cases accept
        // none, even where rows and columns match, because a replace compares the array size while
        // Find does not.
        std::vector<Op> accepted;
    } cases[] = {
        {"float", [](MaterialPropertyBlock& b, FastPropertyName n) { b.AddPropertyFloat(n, 0.25f); }, {kFloat, kTexture}},
        {"texture",
         [](MaterialPropertyBlock& b, FastPropertyName n) { b.AddPropertyTexture(n, BlockDim(kTexDim3D), 9u); },
         {kFloat, kTexture}},
        {"vector",
         [](MaterialPropertyBlock& b, FastPropertyName n) { b.AddPropertyVector(n, Vector4f(1, 2, 3, 4)); },
         {kPartial4, kVector, kColor}},
        {"matrix", [](MaterialPropertyBlock& b, FastPropertyName n) { b.AddPropertyMatrix(n, CountingMatrix(0.0f)); }, {kMatrix}},
        {"1x2",
         [](MaterialPropertyBlock& b, FastPropertyName n) {
             const float v[2] = {1, 2};
             b.AddProperty(n, v, 1, 2, 1);
         },
         {kPartial2}},
        {"1x3",
         [](MaterialPropertyBlock& b, FastPropertyName n) {
             const float v[3] = {1, 2, 3};
             b.AddProperty(n, v, 1, 3, 1);
         },
         {kPartial3}},
        {"two floats",
         [](MaterialPropertyBlock& b, FastPropertyName n) {
             const float v[2] = {1, 2};
             b.AddProperty(n, v, 1, 1, 2);
         },
         {}},
        {"two vectors",
         [](MaterialPropertyBlock& b, FastPropertyName n) {
             const float v[8] = {};
             b.AddProperty(n, v, 1, 4, 2);
         },
         {}},
        {"4x4 pair",
         [](MaterialPropertyBlock& b, FastPropertyName n) {
             const float v[32] = {};
             b.AddProperty(n, v, 4, 4, 2);
         },
         {}},
    };
    // In gamma space the colour replace stores its numbers unchanged, so it can share the expected
    // values 100 to 103 with the vector replace. Linear space would convert the first three.
    ShaderTest::ScopedColorSpace gamma(false);
    for (const auto& c : cases)
    {
        // Each pairing starts from a fresh block, so a write made by one operation cannot change
        // what the next one finds.
        for (int op = 0; op < kOpCount; ++op)
        {
            const std::string what = std::string(c.stored) + " <- " + opNames[op];
            const FastPropertyName name = BlockName("_P");
            MaterialPropertyBlock block(kMemShader);
            // One float before and one after the tested entry catch a write that lands too early
            // or too far. They also fix the entry at index 1 and float offset 1.
            block.AddPropertyFloat(BlockName("_Before"), -1.0f);
            c.add(block, name);
            block.AddPropertyFloat(BlockName("_After"), -2.0f);
            const std::vector<float> valuesBefore = BlockValues(block);
            const std::vector<Property> propertiesBefore = BlockProperties(block);
            const uint32_t offset = propertiesBefore[1].offset;

            // Created after the adds, so that the messages counted below can come only from the
            // replace.
            LogCapture log;
            switch (op)
            {
            case kFloat: block.ReplacePropertyFloat(name, 100.0f); break;
            // The last two arguments are the column count and the component. Each partial case
            // writes the last column, so with 4 columns and component 3 the value lands at offset
            // 1 + 3 = 4, right beside the float of _After.
            case kPartial2: block.ReplacePartialFloatProperty(name, 100.0f, 2, 1); break;
            case kPartial3: block.ReplacePartialFloatProperty(name, 100.0f, 3, 2); break;
            case kPartial4: block.ReplacePartialFloatProperty(name, 100.0f, 4, 3); break;
            case kVector: block.ReplacePropertyVector(name, Vector4f(100, 101, 102, 103)); break;
            case kColor: block.ReplacePropertyColor(name, ColorRGBAf(100, 101, 102, 103)); break;
            case kMatrix: block.ReplacePropertyMatrix(name, CountingMatrix(100.0f)); break;
            case kTexture: block.ReplacePropertyTexture(name, BlockDim(kTexDim2D), 555u); break;
            }
            const bool accepted = std::find(c.accepted.begin(), c.accepted.end(), op) != c.accepted.end();
            const std::vector<float> valuesAfter = BlockValues(block);
            const std::vector<Property> propertiesAfter = BlockProperties(block);
            ASSERT_EQ(propertiesAfter.size(), propertiesBefore.size()) << what << ": a replace of a stored name never adds";
            ASSERT_EQ(valuesAfter.size(), valuesBefore.size()) << what;
            if (!accepted)
            {
                EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{kShapeMessage}) << what;
                // Comparing bytes over the whole buffer and all descriptors proves that a refused
                // replace left the neighbours alone too, not just its own entry.
                EXPECT_EQ(std::memcmp(valuesAfter.data(), valuesBefore.data(), valuesBefore.size() * sizeof(float)), 0) << what;
                EXPECT_EQ(std::memcmp(propertiesAfter.data(), propertiesBefore.data(), propertiesBefore.size() * sizeof(Property)), 0)
                    << what;
                continue;
            }
            EXPECT_TRUE(log.Messages().empty()) << what;
            std::vector<float> expected = valuesBefore;
            // Starts as the stored dimension, and only the texture replace changes it. A float
            // entry that takes a texture thus becomes a 2D texture entry, while a texture entry
            // that takes a float keeps its 3D dimension.
            uint8_t texDim = propertiesBefore[1].texDim;
            switch (op)
            {
            case kFloat: expected[offset] = 100.0f; break;
            case kPartial2: expected[offset + 1] = 100.0f; break;
            case kPartial3: expected[offset + 2] = 100.0f; break;
            case kPartial4: expected[offset + 3] = 100.0f; break;
            case kVector:
            case kColor:
                for (int i = 0; i < 4; ++i)
                    expected[offset + i] = 100.0f + static_cast<float>(i);
                break;
            case kMatrix:
                for (int i = 0; i < 16; ++i)
                    expected[offset + i] = 100.0f + static_cast<float>(i);
                break;
            case kTexture:
            {
                const TextureID id = 555u;
                // Puts the ID into the slot bit for bit, as the block does. Assigning it to the
                // float would store 555.0f, whose bits differ.
                std::memcpy(&expected[offset], &id, sizeof(id));
                texDim = kTexDim2D;
                break;
            }
            }
            // Compares bytes because a slot may hold the bits of a texture ID, for which float
            // equality is the wrong test.
            EXPECT_EQ(std::memcmp(valuesAfter.data(), expected.data(), expected.size() * sizeof(float)), 0) << what;
            EXPECT_EQ(propertiesAfter[1].texDim, texDim) << what;
        }
    }
}

// A float and a texture are both 1x1 with one element, and the replace does not compare the
// texture dimension. The write therefore goes through without an error, and later texture lookups
// return the float's bits as an ID.
TEST_F(MaterialPropertyBlockTest, FloatReplaceOverwritesATextureSlotWithTheFloatBits)
{
    MaterialPropertyBlock block(kMemShader);
    block.AddPropertyTexture(BlockName("_Tex"), BlockDim(kTexDim2D), 31u);
    LogCapture log;
    block.ReplacePropertyFloat(BlockName("_Tex"), 1.0f);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(block.GetPropertiesBegin()->texDim, kTexDim2D) << "still a texture entry";
    EXPECT_EQ(block.FindTexture(BlockName("_Tex")), 0x3F800000u) << "the ID is now the bits of 1.0";
    ASSERT_NE(block.FindFloat(BlockName("_Tex")), nullptr);
    EXPECT_EQ(*block.FindFloat(BlockName("_Tex")), 1.0f);
}

// With no entry of the name, a replace falls back to an add of its own shape. A partial replace
// adds the full column count with zeros around the given component: 4 columns and component 2 give
// 0, 0, 4, 0.
TEST_F(MaterialPropertyBlockTest, ReplacesOfAbsentNamesAdd)
{
    ShaderTest::ScopedColorSpace gamma(false);
    const struct
    {
        const char* what;
        void (*replace)(MaterialPropertyBlock&, FastPropertyName);
        int rows, cols, texDim;
        // The texture case uses the ID 0x40000000, the bit pattern of 2.0f, so its slot can be
        // compared as an ordinary float with the rest.
        std::vector<float> values;
    } cases[] = {
        {"float", [](MaterialPropertyBlock& b, FastPropertyName n) { b.ReplacePropertyFloat(n, 4.0f); }, 1, 1, 0, {4}},
        {"partial cols 4, component 2",
         [](MaterialPropertyBlock& b, FastPropertyName n) { b.ReplacePartialFloatProperty(n, 4.0f, 4, 2); },
         1,
         4,
         0,
         {0, 0, 4, 0}},
        {"partial cols 3, component 0",
         [](MaterialPropertyBlock& b, FastPropertyName n) { b.ReplacePartialFloatProperty(n, 4.0f, 3, 0); },
         1,
         3,
         0,
         {4, 0, 0}},
        {"vector",
         [](MaterialPropertyBlock& b, FastPropertyName n) { b.ReplacePropertyVector(n, Vector4f(1, 2, 3, 4)); },
         1,
         4,
         0,
         {1, 2, 3, 4}},
        {"colour",
         [](MaterialPropertyBlock& b, FastPropertyName n) { b.ReplacePropertyColor(n, ColorRGBAf(0.5f, 0.25f, 1, 0.5f)); },
         1,
         4,
         0,
         {0.5f, 0.25f, 1, 0.5f}},
        {"matrix",
         [](MaterialPropertyBlock& b, FastPropertyName n) { b.ReplacePropertyMatrix(n, CountingMatrix(0.0f)); },
         4,
         4,
         0,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"texture",
         [](MaterialPropertyBlock& b, FastPropertyName n) { b.ReplacePropertyTexture(n, BlockDim(kTexDim3D), 0x40000000u); },
         1,
         1,
         kTexDim3D,
         {2.0f}},
    };
    for (const auto& c : cases)
    {
        MaterialPropertyBlock block(kMemShader);
        // Takes float 0, so that the new entry must get offset 1. In an empty block an offset
        // wrongly left at 0 would go unnoticed.
        block.AddPropertyFloat(BlockName("_Other"), 8.0f);
        c.replace(block, BlockName("_New"));
        const std::vector<Property> properties = BlockProperties(block);
        ASSERT_EQ(properties.size(), 2u) << c.what;
        EXPECT_EQ(properties[1].name, BlockName("_New")) << c.what;
        EXPECT_EQ(properties[1].rows, c.rows) << c.what;
        EXPECT_EQ(properties[1].cols, c.cols) << c.what;
        EXPECT_EQ(properties[1].texDim, c.texDim) << c.what;
        EXPECT_EQ(properties[1].arraySize, 1u) << c.what;
        EXPECT_EQ(properties[1].offset, 1u) << c.what;
        std::vector<float> expected = c.values;
        // The float of _Other comes first in the buffer, so its 8 goes in front of the values each
        // case lists.
        expected.insert(expected.begin(), 8.0f);
        EXPECT_EQ(BlockValues(block), expected) << c.what;
    }
}

// The write lands at offset + component, so a component past the columns
// would reach the next property or run off the buffer: it is refused.
TEST_F(MaterialPropertyBlockTest, PartialReplaceRefusesComponentsOutsideTheColumns)
{
    // A valid call has 1 to 4 columns and a component from 0 to columns - 1. With {1, 1} on _F the
    // write would land at 0 + 1, the float of _G, and turn its 2 into 9. In {5, 4} the component
    // fits, but the column count does not.
    const struct
    {
        int cols, component;
    } cases[] = {{1, 1}, {2, 2}, {4, 4}, {4, -1}, {0, 0}, {5, 4}};
    for (const auto& c : cases)
    {
        MaterialPropertyBlock block(kMemShader);
        block.AddPropertyFloat(BlockName("_F"), 1.0f);
        block.AddPropertyFloat(BlockName("_G"), 2.0f);
        LogCapture log;
        block.ReplacePartialFloatProperty(BlockName("_F"), 9.0f, c.cols, c.component);
        // Covers the path that would add the entry. It must refuse before adding, or an unwanted
        // zero-filled entry would remain; with the call above this makes the two errors expected
        // below.
        block.ReplacePartialFloatProperty(BlockName("_Absent"), 9.0f, c.cols, c.component);
        EXPECT_EQ(log.Messages(LogType_Error).size(), 2u) << c.cols << " columns, component " << c.component;
        EXPECT_EQ(BlockValues(block), (std::vector<float>{1.0f, 2.0f})) << c.cols << " columns, component " << c.component;
        EXPECT_EQ(BlockProperties(block).size(), 2u) << c.cols << " columns, component " << c.component;
    }
}

// rows x cols x arraySize floats are copied: a shape outside 1-4 rows and
// columns, or without elements, adds nothing rather than a descriptor whose
// size wrapped around.
TEST_F(MaterialPropertyBlockTest, AddRefusesShapesWithoutOneToFourRowsAndColumnsOrElements)
{
    // Larger than the biggest positive shape below, 5 x 4 = 20 floats, so a copy that wrongly went
    // ahead for such a shape would read valid memory and show up in the size checks.
    const float values[64] = {};
    const struct
    {
        // Each case breaks one limit and keeps the other two numbers valid. For {1, 4, -1} the
        // product is -4, which as an unsigned 32-bit count would be 4294967292.
        int rows, cols, arraySize;
    } cases[] = {{0, 1, 1}, {1, 0, 1}, {5, 4, 1}, {1, 5, 1}, {1, 1, 0}, {1, 4, -1}, {-1, 4, 1}};
    for (const auto& c : cases)
    {
        MaterialPropertyBlock block(kMemShader);
        block.AddPropertyFloat(BlockName("_F"), 1.0f);
        LogCapture quiet; // the debug contract check speaks
        block.AddProperty(BlockName("_Bad"), values, c.rows, c.cols, c.arraySize);
        EXPECT_EQ(BlockProperties(block).size(), 1u) << c.rows << "x" << c.cols << "x" << c.arraySize;
        EXPECT_EQ(BlockValues(block), std::vector<float>{1.0f}) << c.rows << "x" << c.cols << "x" << c.arraySize;
    }
}

// Colours are converted on the way in and back again in GetColor, while FindVector shows the
// stored numbers. Running both colour spaces proves that the conversion depends on the active one.
TEST_F(MaterialPropertyBlockTest, ColoursAreStoredLinearInLinearSpaceAndReadBackAsGiven)
{
    const ColorRGBAf given(0.5f, 0.5f, 0.5f, 0.5f);
    const struct
    {
        // For linear space the sRGB curve gives ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.2140411. In
        // gamma space the 0.5 is stored as it is.
        bool linear;
        float stored; // of red, green and blue
    } spaces[] = {{true, 0.2140411f}, {false, 0.5f}};
    for (const auto& s : spaces)
    {
        ShaderTest::ScopedColorSpace space(s.linear);
        const char* what = s.linear ? "linear" : "gamma";
        MaterialPropertyBlock block(kMemShader);
        block.AddPropertyColor(BlockName("_Added"), given);
        // The first replace finds no entry and adds one; the second overwrites it. Both paths have
        // to convert, and starting from 1 makes an overwrite that did nothing visible.
        block.ReplacePropertyColor(BlockName("_Replaced"), ColorRGBAf(1, 1, 1, 1));
        block.ReplacePropertyColor(BlockName("_Replaced"), given);
        // Component 3 is the alpha slot, which the whole-colour calls leave unconverted. Here the
        // new entry becomes 0, 0, 0, x, with x about 0.2140411 in linear space and 0.5 in gamma
        // space.
        block.ReplacePartialFloatColorProperty(BlockName("_Partial"), 0.5f, 4, 3);

        for (const char* name : {"_Added", "_Replaced"})
        {
            // Points into the block's own buffer. It stays good through these checks because
            // nothing is added to the block after it is taken.
            const Vector4f* stored = block.FindVector(BlockName(name));
            ASSERT_NE(stored, nullptr) << what << " " << name;
            EXPECT_NEAR(stored->x, s.stored, 1e-6f) << what << " " << name;
            EXPECT_NEAR(stored->y, s.stored, 1e-6f) << what << " " << name;
            EXPECT_NEAR(stored->z, s.stored, 1e-6f) << what << " " << name;
            EXPECT_EQ(stored->w, 0.5f) << what << " " << name << ": alpha is never converted";
            // The way back uses the exponent 0.41666, not 1/2.4: a round trip
            // of 0.5 lands 5.7e-6 away.
            ColorRGBAf back;
            ASSERT_TRUE(block.GetColor(BlockName(name), back)) << what << " " << name;
            EXPECT_NEAR(back.r, 0.5f, 1e-5f) << what << " " << name;
            EXPECT_NEAR(back.g, 0.5f, 1e-5f) << what << " " << name;
            EXPECT_NEAR(back.b, 0.5f, 1e-5f) << what << " " << name;
            EXPECT_EQ(back.a, 0.5f) << what << " " << name;
        }
        // The single-component form converts whatever the component.
        const Vector4f* partial = block.FindVector(BlockName("_Partial"));
        ASSERT_NE(partial, nullptr) << what;
        EXPECT_EQ(partial->x, 0.0f) << what;
        EXPECT_NEAR(partial->w, s.stored, 1e-6f) << what;
    }
}

// Descriptors store offsets into their own block's buffer, so appending must shift them by the
// floats already held: the 0 and 1 of the second block become 1 and 2.
TEST_F(MaterialPropertyBlockTest, AppendMovesTheOtherBlocksOffsetsPastTheValuesAlreadyHeld)
{
    MaterialPropertyBlock block(kMemShader);
    block.AddPropertyFloat(BlockName("_A"), 1.0f);
    MaterialPropertyBlock two(kMemShader);
    two.AddPropertyFloat(BlockName("_B"), 2.0f);
    two.AddPropertyFloat(BlockName("_C"), 3.0f);
    block.Append(two);

    const std::vector<Property> properties = BlockProperties(block);
    ASSERT_EQ(properties.size(), 3u);
    const char* names[3] = {"_A", "_B", "_C"};
    // Each entry is a single float, so offset and position are the same number.
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(properties[i].offset, i);
        EXPECT_EQ(properties[i].name, BlockName(names[i]));
    }
    EXPECT_EQ(BlockValues(block), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(BlockProperties(two).size(), 2u) << "the appended block is unchanged";

    // The source counts have to be fixed before the block grows, and its data must not be read
    // through pointers into a buffer that has been freed. Offsets 0, 1, 2 are repeated as 3, 4, 5.
    block.Append(block); // reads itself while it grows
    ASSERT_EQ(BlockProperties(block).size(), 6u);
    EXPECT_EQ(BlockValues(block), (std::vector<float>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(BlockProperties(block)[5].offset, 5u);
    ASSERT_NE(block.FindFloat(BlockName("_C")), nullptr);
    // The name now has two entries, at offsets 2 and 5, and the lookup still takes the earlier
    // one.
    EXPECT_EQ(*block.FindFloat(BlockName("_C")), 3.0f);
}

// Both calls in the loop pass values that sit in the very buffer the add may reallocate. The add
// has to keep them readable until they are copied, or it would store freed memory.
TEST_F(MaterialPropertyBlockTest, AddCopiesValuesThatLiveInTheBlockItself)
{
    MaterialPropertyBlock block(kMemShader);
    block.AddPropertyVector(BlockName("_V"), Vector4f(1, 2, 3, 4));
    // Capacity is exactly used up: the add below moves the buffer it reads.
    for (int i = 0; i < 8; ++i)
    {
        block.AddPropertyVector(BlockName("_Copy"), *block.FindVector(BlockName("_V")));
        block.AddProperty(BlockName("_Raw"), block.GetBufferBegin(), 1, 4, 1);
    }
    const std::vector<float> values = BlockValues(block);
    // The first vector's 4 floats, plus 8 rounds that add two entries of 4 floats each, make 68.
    ASSERT_EQ(values.size(), 4u + 8u * 8u);
    // Each entry is a copy of 1, 2, 3, 4, so the expected value depends only on the position
    // within its group of four.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], static_cast<float>(i % 4 + 1)) << "value " << i;
}

// The wrapped arrays are exactly as large as the counts given: a write past
// them shows under the address sanitizer, and the guard values show it in
// every build.
TEST_F(MaterialPropertyBlockTest, WrappedArraysAreReadInPlaceAndCopiedBeforeTheyGrow)
{
    const FastPropertyName a = BlockName("_A");
    const FastPropertyName b = BlockName("_B");
    // One descriptor and one float more than the counts passed to the block. The caller owns both
    // arrays and declares them before the block, so they outlive it.
    auto properties = std::make_unique<Property[]>(3);
    auto values = std::make_unique<float[]>(6);
    properties[0] = Property{a, 1, 1, 0, 0, 1, 0};
    properties[1] = Property{b, 1, 4, 0, 0, 1, 1};
    properties[2] = Property{BlockName("_Guard"), 1, 1, 0, 0, 1, 5}; // not wrapped: count 2
    for (int i = 0; i < 6; ++i)
        values[i] = static_cast<float>(i + 1);
    values[5] = -99.0f; // not wrapped: count 5

    // The block starts completely full: both counts equal what it may use of each array, so the
    // first add cannot fit in place.
    MaterialPropertyBlock block(properties.get(), 2, values.get(), 5);
    EXPECT_EQ(block.GetPropertiesBegin(), properties.get());
    EXPECT_EQ(block.GetBufferBegin(), values.get());
    ASSERT_NE(block.FindVector(b), nullptr);
    // _B starts at float 1, so its w is float 4, the last wrapped value.
    EXPECT_EQ(block.FindVector(b)->w, 5.0f);
    block.ComputeHash();
    const float wrappedValues[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(block.GetHash(), MurmurHash2(wrappedValues, sizeof(wrappedValues), 0x9747B28C));

    // A replace of a stored name writes into the wrapped memory.
    block.ReplacePropertyFloat(a, 10.0f);
    // Until the block grows, a replace is visible to the caller, so a wrapped array must not be
    // assumed to stay unchanged.
    EXPECT_EQ(values[0], 10.0f);

    // Growth moves both arrays to storage of the block's own.
    block.AddPropertyFloat(BlockName("_C"), 6.0f);
    EXPECT_NE(block.GetPropertiesBegin(), properties.get());
    EXPECT_NE(block.GetBufferBegin(), values.get());
    // The move takes the current contents along, including the 10 written through the wrapped
    // memory just before, and puts the new 6 after them.
    EXPECT_EQ(BlockValues(block), (std::vector<float>{10, 2, 3, 4, 5, 6}));
    ASSERT_EQ(BlockProperties(block).size(), 3u);
    EXPECT_EQ(BlockProperties(block)[1].name, b);
    EXPECT_EQ(BlockProperties(block)[2].offset, 5u);
    EXPECT_EQ(values[5], -99.0f) << "the caller's memory past the wrapped count";
    EXPECT_EQ(properties[2].name, BlockName("_Guard"));

    // Later writes stay in the block's storage.
    block.ReplacePropertyFloat(a, 20.0f);
    // After the move the link to the caller's array is gone: its first float keeps the 10 from
    // before the growth, and only the block sees the 20.
    EXPECT_EQ(values[0], 10.0f);
    EXPECT_EQ(*block.FindFloat(a), 20.0f);
}

TEST_F(MaterialPropertyBlockTest, CopiesOwnTheirValuesAndAssignmentNeverWritesIntoWrappedMemory)
{
    MaterialPropertyBlock source(kMemShader);
    source.AddPropertyFloat(BlockName("_A"), 1.0f);
    source.AddPropertyVector(BlockName("_V"), Vector4f(1, 2, 3, 4));
    source.ComputeHash();

    MaterialPropertyBlock copy(source);
    EXPECT_NE(copy.GetBufferBegin(), source.GetBufferBegin());
    // The copy takes over the stored hash, so it needs no ComputeHash of its own while its
    // contents stay the same.
    EXPECT_EQ(copy.GetHash(), source.GetHash());
    copy.ReplacePropertyFloat(BlockName("_A"), 5.0f);
    EXPECT_EQ(*source.FindFloat(BlockName("_A")), 1.0f);
    EXPECT_EQ(*copy.FindFloat(BlockName("_A")), 5.0f);

    // A wrapped block whose arrays are large enough to hold the source.
    Property properties[4] = {};
    float values[8] = {};
    for (float& v : values)
        v = -1.0f;
    // Room for 4 descriptors and 8 floats, against the 2 and 5 the source needs. Assignment could
    // reuse this memory judging by size alone; the checks below require it to take storage of its
    // own.
    MaterialPropertyBlock wrapped(properties, 4, values, 8);
    wrapped = source;
    EXPECT_EQ(wrapped.GetHash(), source.GetHash());
    EXPECT_NE(wrapped.GetBufferBegin(), values);
    EXPECT_EQ(BlockValues(wrapped), BlockValues(source));
    for (float v : values)
        EXPECT_EQ(v, -1.0f) << "the caller's buffer";
    // A default descriptor has name index -1, so this still being -1 shows that no descriptor was
    // copied into the caller's array.
    EXPECT_EQ(properties[0].name.index, -1) << "the caller's descriptors";

    // A copy of a wrapped block writes into storage of its own.
    Property one[1] = {Property{BlockName("_A"), 1, 1, 0, 0, 1, 0}};
    float oneValue[1] = {1.0f};
    MaterialPropertyBlock wrappedOne(one, 1, oneValue, 1);
    MaterialPropertyBlock fromWrapped(wrappedOne);
    // Copying a wrapped block must not copy its pointers. Otherwise the replace below would change
    // the caller's float, and the copy would depend on how long the caller's array lives.
    EXPECT_NE(fromWrapped.GetBufferBegin(), oneValue);
    fromWrapped.ReplacePropertyFloat(BlockName("_A"), 3.0f);
    EXPECT_EQ(oneValue[0], 1.0f);
    EXPECT_EQ(*fromWrapped.FindFloat(BlockName("_A")), 3.0f);

    const MaterialPropertyBlock& alias = wrapped;
    // An assignment that cleared or released its storage before reading the source would lose the
    // values here, because both sides are the same block.
    wrapped = alias; // self-assignment keeps the values
    EXPECT_EQ(BlockValues(wrapped), BlockValues(source));
}
