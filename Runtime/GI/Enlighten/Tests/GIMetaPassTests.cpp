/*
 * Runs the GI meta pass code on small inputs with exact expected results: the choice of the meta
 * pass in a shader, the filling and shrinking of its RGBA8 output, and the emission answers for a
 * material. Most tests loop over a table of cases and print the case when it fails. The image
 * tests go through one helper that wraps plain byte vectors as images, so expected values can be
 * worked out by hand. The shader and material tests use a fixture that inherits the shader test
 * set-up.
 */
#include <cstdint>
#include <vector>

#include "Runtime/GI/Enlighten/GIEnvironmentInput.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
class GIMetaPass : public ShaderTest::ShaderRuntimeTest
{
};

// The match is on the LightMode tag and the last one wins: with meta passes at 0 and 2 around a
// plain pass, the answer is 2.
TEST_F(GIMetaPass, TheLastMetaPassOfTheActiveSubShader)
{
    using ShaderTest::PassText;
    const std::string meta = PassText("Tags { \"LightMode\" = \"Meta\" }");
    struct Case
    {
        std::string passes;
        int index;
    } cases[] = {
        {PassText("") + meta + PassText("Tags { \"LightMode\" = \"ShadowCaster\" }"), 1},
        {meta + PassText("") + meta, 2},
        {PassText("") + PassText("Tags { \"LightMode\" = \"ForwardBase\" }"), -1},
    };
    for (const Case& c : cases)
    {
        Shader* shader = MakeShader(ShaderTest::ShaderText("M", "SubShader { " + c.passes + "}"));
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        // Neither a valid index nor the -1 for "no meta pass", so a call that leaves the index
        // unwritten fails the comparison.
        int index = -7;
        Corvex::Pass* pass = GetMetaPass(material, index);
        EXPECT_EQ(index, c.index) << c.passes;
        EXPECT_EQ(pass != nullptr, c.index >= 0);
        if (pass != nullptr)
        {
            EXPECT_EQ(pass, shader->GetParsedShader()->GetActiveSubShader().passes[size_t(c.index)]);
        }
        EXPECT_EQ(GetMetaPassIndex(material), c.index);
    }
    // Starts as a plausible index, so the null material case must actively write -1.
    int index = 3;
    EXPECT_EQ(GetMetaPass(nullptr, index), nullptr);
    EXPECT_EQ(index, -1);
}

// Texels as RGBA8, row 0 first.
using MetaTexels = std::vector<uint8_t>;

// The output buffer has the full source size and is cut to the reduced size at the end: 4 x 4 with
// one downsample keeps 2 * 2 * 4 = 16 of 64 bytes.
MetaTexels RunDilateAndDownsample(MetaTexels texels, int w, int h, int downsamples, int passes, const ChartMap* chart = nullptr)
{
    ImageReference image(w, h, w * 4, kTexFormatARGB32, texels.data());
    // A visible filler: any byte of the result that was not written shows up as 0xCD.
    MetaTexels out(texels.size(), 0xCD);
    DilateAndDownsample(image, downsamples, passes, out.data(), chart);
    out.resize(size_t(w >> downsamples) * size_t(h >> downsamples) * 4);
    return out;
}

// Fractions are cut, not rounded: red 255 and 0 at equal weight give 127.5, stored as 127. In the
// half-covered case green is 0.2 * 200 / 1.2 = 33.3, stored as 33, and alpha is 0.6 * 255 = 153.
TEST(GIMetaDilation, EmptyTexelsTakeTheAlphaWeightedMeanOfTheirNeighbours)
{
    // A row of three: (255, 0, 0, 255), empty, (0, 0, 0, 255).
    const MetaTexels row = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255};
    struct Case
    {
        const char* name;
        MetaTexels texels;
        // In the two-pass case the first pass fills only the middle texel; the second then reads
        // it to fill the left one.
        int w, h, passes;
        MetaTexels expected;
    } cases[] = {
        {"two full neighbours, red 255 and 0", row, 3, 1, 1, {255, 0, 0, 255, 127, 0, 0, 255, 0, 0, 0, 255}},
        {"no pass keeps the hole", row, 3, 1, 0, row},
        {"only empty neighbours", MetaTexels(3 * 3 * 4, 0), 3, 3, 2, MetaTexels(3 * 3 * 4, 0)},
        // Weights 1 and 0.2: red (1 * 1 + 0.2 * 0) / 1.2; alpha 1.2 / 2.
        {"half-covered neighbour weighs less",
         {255, 0, 0, 255, 0, 0, 0, 0, 0, 200, 0, 51},
         3,
         1,
         1,
         {255, 0, 0, 255, 212, 33, 0, 153, 0, 200, 0, 51}},
        // The corner (0, 0) sees its 2 x 2 block only: (2, 0) is out of reach.
        {"corner reads 2 x 2",
         {0, 0, 0, 0, 0, 0, 0, 0, 91, 91, 91, 255, 0, 60, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0},
         3,
         2,
         1,
         {0, 60, 0, 255, 45, 75, 45, 255, 91, 91, 91, 255, 0, 60, 0, 255, 45, 75, 45, 255, 91, 91, 91, 255}},
        // A second pass grows the filled border by one more texel.
        {"two passes reach two texels",
         {0, 0, 0, 0, 0, 0, 0, 0, 40, 80, 120, 255},
         3,
         1,
         2,
         {40, 80, 120, 255, 40, 80, 120, 255, 40, 80, 120, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunDilateAndDownsample(c.texels, c.w, c.h, 0, c.passes), c.expected) << c.name;
}

TEST(GIMetaDilation, ChartMapKeepsChartsApart)
{
    // Chart 1 on the left (red), the hole and the right texel in chart 2.
    uint32_t ids[3] = {1, 2, 2};
    // The chart map refers to the ids array, so the later change of ids[2] takes effect without
    // building it again.
    ChartMap chart{ids, 3, 1};
    const MetaTexels texels = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 201, 255};
    EXPECT_EQ(RunDilateAndDownsample(texels, 3, 1, 0, 1, &chart), (MetaTexels{255, 0, 0, 255, 0, 0, 201, 255, 0, 0, 201, 255}));
    // The hole alone in its chart stays empty.
    ids[2] = 3;
    EXPECT_EQ(RunDilateAndDownsample(texels, 3, 1, 0, 1, &chart), texels);
    // A chart map of another size is not used.
    ChartMap other{ids, 1, 3};
    // Without charts both sides count: red 255 / 2 gives 127 and blue 201 / 2 gives 100.
    EXPECT_EQ(RunDilateAndDownsample(texels, 3, 1, 0, 1, &other), (MetaTexels{255, 0, 0, 255, 127, 0, 100, 255, 0, 0, 201, 255}));
}

TEST(GIMetaDilation, DownsamplingAveragesBlocksTruncated)
{
    MetaTexels texels(4 * 4 * 4);
    // 37 is odd, so within these 64 bytes only byte 0, a red one, becomes 0. No alpha is 0.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 37 % 256);
    MetaTexels expected;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
            {
                unsigned sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += texels[size_t(((2 * y + dy) * 4 + 2 * x + dx) * 4 + c)];
                // The first red value comes from bytes 0, 4, 16 and 20: (0 + 148 + 80 + 228) / 4 =
                // 114.
                expected.push_back(uint8_t(sum / 4));
            }
    // Every texel is full, so the dilation pass changes nothing.
    EXPECT_EQ(RunDilateAndDownsample(texels, 4, 4, 1, 1), expected);
    // Alpha 0 in every source texel: no neighbour counts, so nothing is filled.
    MetaTexels odd = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0};
    // The colours stored under alpha 0 are not carried over either; the result is all zero.
    EXPECT_EQ(RunDilateAndDownsample(odd, 3, 1, 0, 1), MetaTexels(12, 0));
}

TEST(GIMetaDilation, PostProcessOffCopiesTheImage)
{
    MetaTexels texels = {1, 2, 3, 0, 5, 6, 7, 8};
    ImageReference image(2, 1, 8, kTexFormatARGB32, texels.data());
    MetaTexels out(8, 0);
    // With post-processing off, the downsample and pass counts of 1 have no effect and both texels
    // come out whole.
    PostProcessGIMeta(image, out.data(), 1, 1, false, nullptr);
    EXPECT_EQ(out, texels);
    // Now the empty first texel takes its single covered neighbour unchanged, faint alpha of 8
    // included.
    PostProcessGIMeta(image, out.data(), 0, 1, true, nullptr);
    EXPECT_EQ(out, (MetaTexels{5, 6, 7, 8, 5, 6, 7, 8}));
}

TEST_F(GIMetaPass, EmissionByGIFlags)
{
    struct Case
    {
        uint32_t flags;
        // Flags 1 and 2 select realtime and baked; adding 4, as in 5 and 6, makes both answers
        // false.
        bool realtime, baked;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {5, false, false}, {6, false, false}};
    auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
    for (const Case& c : cases)
    {
        material->SetGlobalIlluminationFlags(c.flags);
        EXPECT_EQ(HasRealtimeEmission(material), c.realtime) << c.flags;
        EXPECT_EQ(HasBakedEmission(material), c.baked) << c.flags;
    }
    EXPECT_FALSE(HasRealtimeEmission(nullptr));
    DestroySingleObject(material);
}
} // namespace
