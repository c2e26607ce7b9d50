/*
 * Checks three small helpers against inputs built in memory: the light falloff table, the
 * rasteriser that paints an instance's charts with an emission colour, and the input sample
 * queries. The block-based tests follow one path: a BlockLayout is filled, WriteBlock turns it
 * into bytes, a BytesStream feeds the reader, and the workspace that comes back goes to the
 * function under test. Output buffers are pre-filled with known values, so a write outside the
 * expected range shows up as a changed value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "External/Enlighten/EmissionRaster.h"
#include "External/Enlighten/InputSamples.h"
#include "External/Enlighten/TestSupport/BlockWriter.h"
#include "External/Enlighten/TestSupport/BytesStream.h"
#include "External/Enlighten/UpdateManager.h"

namespace
{
float SquaredDistanceItself(float squaredDistance) { return squaredDistance; }
} // namespace

TEST(LightFalloffTable, NewTableIsAllOnes)
{
    const Enlighten::LightFalloffTable table;
    for (float v : table.values)
        EXPECT_EQ(v, 1.0f);
}

TEST(LightFalloffTable, FillSamplesTheCurveAtTheSquaredDistances)
{
    // With the curve returning its argument, each entry shows the squared
    // distance it was sampled at.
    struct Row
    {
        int entry;
        float expected;
    };
    // Entries 0 and 1 are set to zero without calling the curve; entry i from 2 on comes from
    // sample distance i - 2. Entry 8, for example, is sampled at distance 0.25, so the identity
    // curve stores 0.25 * 0.25 = 0.0625.
    const Row rows[] = {
        {0, 0.0f},
        {1, 0.0f},
        {2, 0.68138516f * 0.68138516f},
        {3, 0.5345225f * 0.5345225f},
        {4, 0.44320264f * 0.44320264f},
        {5, 0.37796447f * 0.37796447f},
        {6, 0.32732683f * 0.32732683f},
        {7, 0.2857143f * 0.2857143f},
        {8, 0.0625f},
        {9, 0.2182179f * 0.2182179f},
        {10, 0.18898223f * 0.18898223f},
        {11, 0.1611646f * 0.1611646f},
        {12, 0.13363062f * 0.13363062f},
        {13, 0.10482848f * 0.10482848f},
        {14, 0.071428575f * 0.071428575f},
        {15, 1.0f},
    };
    Enlighten::LightFalloffTable table;
    Enlighten::FillLightFalloffTable(table, &SquaredDistanceItself);
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(table.values[row.entry], row.expected) << "entry " << row.entry;
}

namespace
{
void PutU64(std::string& out, uint64_t v)
{
    // Lowest byte first, by shifting, so the result does not depend on the host's byte order:
    // 0x0102 gives 02 01 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        out.push_back(char(uint8_t(v >> (8 * i))));
}

void PutI32(std::string& out, int32_t v)
{
    // Converted to unsigned first so that the shifts bring in zeros for negative coordinates; -1
    // becomes four ff bytes.
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(char(uint8_t(u >> (8 * i))));
}

// One record of the list: two 64-bit guid halves and four 32-bit integers, 16 + 16 = 32 bytes once
// MakeWorkspace has written it field by field.
struct Chart
{
    Geo::GeoGuid instance;
    int32_t x, y, width, height;
};

// An albedo workspace whose section 0 lists the charts, read as the GI data
// loader reads it (section 0 only); extra bytes make a partial record.
Enlighten::TextureAlbedoWorkspaceMaterialData* MakeWorkspace(const std::vector<Chart>& charts, size_t extraBytes = 0)
{
    std::string list;
    for (const Chart& c : charts)
    {
        PutU64(list, c.instance.A);
        PutU64(list, c.instance.B);
        PutI32(list, c.x);
        PutI32(list, c.y);
        PutI32(list, c.width);
        PutI32(list, c.height);
    }
    // Filler that does not complete a record: with 31 extra bytes the list ends one byte short of
    // another 32-byte chart.
    list.append(extraBytes, '\x7f');
    enlightenfixtures::BlockLayout layout;
    layout.kind = Enlighten::kBlockAlbedoWorkspace;
    layout.sections.push_back({0, list});
    // A second section that the read mask 1u leaves out, since bit n of the mask selects section
    // id n.
    layout.sections.push_back({1, "other"});
    enlightentest::BytesStream stream(enlightenfixtures::WriteBlock(layout));
    return Enlighten::ReadTextureAlbedoWorkspaceFromStream(stream, 1u);
}

std::vector<uint8_t> Rasterise(const Enlighten::TextureAlbedoWorkspaceMaterialData* workspace, int w, int h, const Geo::GeoGuid& instance,
                               const float colour[4], bool& ok)
{
    std::vector<uint8_t> texels(size_t(w) * size_t(h) * 4, 0);
    std::vector<uint8_t> scratch(Enlighten::GetEmissionRasterScratchSize(workspace));
    ok = Enlighten::RasteriseEmission(workspace, scratch.data(), texels.data(), w, h, instance, colour, Enlighten::EmissionRasterValues{});
    return texels;
}

// One character a texel: '#' the colour, '.' untouched.
std::string Picture(const std::vector<uint8_t>& texels, int w, int h)
{
    std::string out;
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* t = &texels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Anything that is neither fully zero nor exactly the expected colour becomes '?', so
            // a half-written or wrongly rounded texel fails the comparison with the picture.
            out += (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0)        ? '.'
                   : (t[0] == 255 && t[1] == 128 && t[2] == 0 && t[3] == 64) ? '#'
                                                                             : '?';
        }
        out += '\n';
    }
    return out;
}
} // namespace

TEST(EmissionRaster, FillsTheChartsOfTheInstanceOnly)
{
    const Geo::GeoGuid mine{1, 2};
    const Geo::GeoGuid other{1, 3};
    // 255, 128, 0, 64 after clamping and rounding.
    const float colour[4] = {1.5f, 128.0f / 255.0f, -0.25f, 64.0f / 255.0f};
    struct Row
    {
        const char* what;
        std::vector<Chart> charts;
        size_t extraBytes;
        const char* picture;
    };
    // The target is 4 by 3 texels, one picture line a row. In the clipping case, the chart at (-1,
    // -1) of size 2 by 2 reaches only texel (0, 0), and the one at (3, 1) of size 5 by 5 leaves
    // only column 3 in rows 1 and 2. In the case after it, the charts have zero width, start at x
    // = 4 just past the right edge, or cover rows -3 to -1, so nothing is painted and the call
    // still succeeds.
    const Row rows[] = {
        {"one chart", {{mine, 1, 0, 2, 2}}, 0, ".##.\n.##.\n....\n"},
        {"another instance's chart untouched", {{other, 0, 0, 4, 3}, {mine, 3, 2, 1, 1}}, 0, "....\n....\n...#\n"},
        {"clipped at every edge", {{mine, -1, -1, 2, 2}, {mine, 3, 1, 5, 5}}, 0, "#...\n...#\n...#\n"},
        {"empty and outside charts", {{mine, 0, 0, 0, 2}, {mine, 4, 0, 1, 1}, {mine, 0, -3, 2, 3}}, 0, "....\n....\n....\n"},
        {"partial record ignored", {{mine, 0, 2, 1, 1}}, 31, "....\n....\n#...\n"},
    };
    for (const Row& row : rows)
    {
        Enlighten::TextureAlbedoWorkspaceMaterialData* workspace = MakeWorkspace(row.charts, row.extraBytes);
        ASSERT_NE(workspace, nullptr) << row.what;
        bool ok = false;
        const std::vector<uint8_t> texels = Rasterise(workspace, 4, 3, mine, colour, ok);
        EXPECT_TRUE(ok) << row.what;
        EXPECT_EQ(Picture(texels, 4, 3), row.picture) << row.what;
        Enlighten::ReleaseAlbedoWorkspace(workspace);
    }
}

TEST(EmissionRaster, RefusesMissingInputs)
{
    const Geo::GeoGuid mine{1, 2};
    const float colour[4] = {1, 1, 1, 1};
    Enlighten::TextureAlbedoWorkspaceMaterialData* workspace = MakeWorkspace({{mine, 0, 0, 1, 1}});
    ASSERT_NE(workspace, nullptr);
    std::vector<uint8_t> texels(4, 0);
    std::vector<uint8_t> scratch(Enlighten::GetEmissionRasterScratchSize(workspace));
    // Makes sure scratch.data() is a real buffer, so that each refusal below comes from the one
    // argument spoiled in that call.
    ASSERT_FALSE(scratch.empty());
    const Enlighten::EmissionRasterValues values;
    EXPECT_FALSE(Enlighten::RasteriseEmission(nullptr, scratch.data(), texels.data(), 1, 1, mine, colour, values));
    EXPECT_FALSE(Enlighten::RasteriseEmission(workspace, nullptr, texels.data(), 1, 1, mine, colour, values));
    EXPECT_FALSE(Enlighten::RasteriseEmission(workspace, scratch.data(), nullptr, 1, 1, mine, colour, values));
    EXPECT_FALSE(Enlighten::RasteriseEmission(workspace, scratch.data(), texels.data(), 0, 1, mine, colour, values));
    EXPECT_FALSE(Enlighten::RasteriseEmission(workspace, scratch.data(), texels.data(), 1, 1, mine, nullptr, values));
    EXPECT_EQ(texels, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(Enlighten::GetEmissionRasterScratchSize(nullptr), 0u);
    Enlighten::ReleaseAlbedoWorkspace(workspace);
}

TEST(InputSamples, CountFromTheWorkspaceAndZeroLighting)
{
    struct Row
    {
        int32_t stored;
        int count;
    };
    // A negative stored count is reported as zero, so a buffer size can be worked out from the
    // result directly.
    const Row rows[] = {{0, 0}, {3, 3}, {-2, 0}};
    for (const Row& row : rows)
    {
        enlightenfixtures::BlockLayout layout;
        layout.kind = Enlighten::kBlockInputWorkspace;
        layout.values[Enlighten::kValueInputSampleCount] = row.stored;
        layout.sections.push_back({2, "samples"});
        enlightentest::BytesStream stream(enlightenfixtures::WriteBlock(layout));
        Enlighten::InputWorkspace* workspace = Enlighten::ReadInputWorkspaceFromStream(stream, 1u << 2);
        ASSERT_NE(workspace, nullptr) << row.stored;
        EXPECT_EQ(Enlighten::GetNumInputSamples(workspace), row.count) << row.stored;

        // One sample more than needed: the extra one stays as it was.
        std::vector<float> lighting(size_t(row.count + 1) * 4, 7.0f);
        EXPECT_TRUE(Enlighten::GetInputLightingSamples(workspace, lighting.data(), row.count + 1)) << row.stored;
        for (size_t i = 0; i < lighting.size(); ++i)
            EXPECT_EQ(lighting[i], i < size_t(row.count) * 4 ? 0.0f : 7.0f) << row.stored << " value " << i;
        if (row.count > 0)
        {
            // The capacity passed is one sample short, but the buffer keeps room for the full
            // count (3 gives 12 floats), so a wrong write would land inside it and be seen by the
            // comparison below.
            std::vector<float> tooSmall(size_t(row.count - 1) * 4 + 4, 7.0f);
            EXPECT_FALSE(Enlighten::GetInputLightingSamples(workspace, tooSmall.data(), row.count - 1)) << row.stored;
            EXPECT_EQ(tooSmall, std::vector<float>(tooSmall.size(), 7.0f)) << "nothing written";
        }
        // A null target fails even for a count of 0, where nothing would be written.
        EXPECT_FALSE(Enlighten::GetInputLightingSamples(workspace, nullptr, row.count)) << row.stored;
        Enlighten::ReleaseInputWorkspace(workspace);
    }
    float one[4] = {};
    EXPECT_EQ(Enlighten::GetNumInputSamples(nullptr), 0);
    EXPECT_FALSE(Enlighten::GetInputLightingSamples(nullptr, one, 1));
}
