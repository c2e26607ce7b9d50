#include "External/Substance/Fixtures/SubstancePackageWriter.h"

namespace
{
void U8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void U16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void Name(std::vector<uint8_t>& out, const std::string& name)
{
    U32(out, uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}
} // namespace

std::vector<uint8_t> WriteSubstancePackage(const SubstancePackage& package)
{
    std::vector<uint8_t> out;
    U32(out, kSubstancePackageMagic);
    U32(out, kSubstancePackageVersion);
    U32(out, uint32_t(package.graphs.size()));
    for (const SubstancePackageGraph& graph : package.graphs)
    {
        Name(out, graph.prototypeName);
        U32(out, uint32_t(graph.inputs.size()));
        for (const SubstancePackageInput& input : graph.inputs)
        {
            U32(out, input.uid);
            U32(out, input.type);
            Name(out, input.name);
        }
        U32(out, uint32_t(graph.outputs.size()));
        for (const SubstancePackageOutput& output : graph.outputs)
        {
            U32(out, output.uid);
            U16(out, output.width);
            U16(out, output.height);
            U8(out, output.hasPixels ? 1 : 0);
            if (output.hasPixels)
                out.insert(out.end(), output.pixels.begin(), output.pixels.end());
        }
    }
    return out;
}

SubstancePackageOutput SolidSubstanceOutput(uint32_t uid, uint16_t width, uint16_t height, const uint8_t rgba[4])
{
    SubstancePackageOutput output{uid, width, height, true, {}};
    for (size_t p = 0; p < size_t(width) * height; ++p)
        output.pixels.insert(output.pixels.end(), rgba, rgba + 4);
    return output;
}

SubstancePackageOutput GradientSubstanceOutput(uint32_t uid, uint16_t width, uint16_t height)
{
    SubstancePackageOutput output{uid, width, height, true, {}};
    const int dx = width > 1 ? width - 1 : 1, dy = height > 1 ? height - 1 : 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            output.pixels.push_back(uint8_t(x * 255 / dx));
            output.pixels.push_back(uint8_t(y * 255 / dy));
            output.pixels.push_back(uint8_t((x + y) & 255));
            output.pixels.push_back(uint8_t(255 - x));
        }
    return output;
}

SubstancePackage SampleSubstancePackage()
{
    const uint8_t solid[4] = {10, 20, 30, 40};
    const uint8_t metal[4] = {200, 100, 50, 25};
    SubstancePackage package;
    SubstancePackageGraph bricks;
    bricks.prototypeName = "Bricks";
    bricks.inputs = {{0x101, 8, "$outputsize"}, {0x102, 4, "$randomseed"}, {0x103, 3, "Tint"}, {0x104, 5, "Pattern"}};
    bricks.outputs = {GradientSubstanceOutput(0x201, 8, 8), SolidSubstanceOutput(0x202, 8, 8, solid), {0x203, 8, 8, false, {}}};
    SubstancePackageGraph metalGraph;
    metalGraph.prototypeName = "Metal";
    metalGraph.inputs = {{0x301, 0, "Roughness"}};
    metalGraph.outputs = {SolidSubstanceOutput(0x401, 4, 4, metal)};
    package.graphs = {bricks, metalGraph};
    return package;
}

std::vector<uint8_t> ForeignSubstancePackageBytes(uint32_t seed, size_t size)
{
    std::vector<uint8_t> out(size);
    uint32_t state = seed | 1;
    for (uint8_t& b : out)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state);
    }
    return out;
}
