// Feeds fuzzed alpha masks and rectangles to the sprite outline tracer, its
// reduction and triangulation, and fuzzed contours to the tessellator layer.
// Byte 0 chooses: even, a mask (bytes 1-8: width, height, tolerance,
// extrude, detail, holes, rectangle x and y offsets; the rest the alpha
// values, repeated to fill the texture); odd, contours (byte 1 the winding
// rule, byte 2 the polygon size, byte 3 the contour count; the rest the
// points as signed bytes). Every buffer is exactly as large as the call may
// use. Built with VELKA_SPRITE_OUTLINE_SEEDS it is instead the seed writer:
// VelkaSpriteOutlineSeeds <dir>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "External/Tess2/Tessellator.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Sprites/Polygon2D.h"
#include "Runtime/Sprites/SpriteMeshGenerator.h"

namespace
{
[[maybe_unused]] void RunMask(const uint8_t* data, size_t size)
{
    if (size < 9)
        return;
    const int w = 1 + data[1] % 64, h = 1 + data[2] % 64;
    const uint8_t tolerance = data[3];
    const uint32_t extrude = data[4] == 255 ? 0x80000000u : data[4];
    const float detail = data[5] == 255 ? -1.0f : float(data[5]) / 254.0f;
    const bool holes = data[6] & 1;
    const Rectf rect(float(data[7] % 8) * 0.5f, float(data[8] % 8) * 0.5f, float(w), float(h));
    const uint8_t* alpha = data + 9;
    const size_t alphaCount = size - 9;
    std::vector<ColorRGBA32> texture(size_t(w) * size_t(h));
    for (size_t i = 0; i < texture.size(); ++i)
        texture[i] = ColorRGBA32(255, 255, 255, alphaCount ? alpha[i % alphaCount] : 0);
    Polygon2D paths;
    std::vector<Vector2f> vertices;
    std::vector<uint16_t> indices;
    Rectf meshRect;
    float uv[4];
    SpriteOutlineOutputs outputs;
    outputs.paths = &paths;
    outputs.meshVertices = &vertices;
    outputs.meshIndices = &indices;
    outputs.meshRect = &meshRect;
    outputs.uvTransform = uv;
    GenerateSpriteOutlineFromPixels(texture.data(), w, h, 100.0f, rect, Vector2f(0, 0), detail, tolerance, holes, extrude, outputs);
    for (uint16_t index : indices)
        if (index >= vertices.size())
            __builtin_trap();
}

[[maybe_unused]] void RunContours(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    const int rule = data[1] % 5;
    const int polySize = 3 + data[2] % 6;
    const int contours = 1 + data[3] % 4;
    const size_t pointBytes = size - 4;
    const size_t perContour = pointBytes / 2 / size_t(contours);
    TESStesselator* tess = tessNewTess(nullptr);
    std::vector<float> points;
    for (size_t i = 0; i < pointBytes / 2 * 2; ++i)
        points.push_back(float(int8_t(data[4 + i])));
    for (int c = 0; c < contours && perContour > 0; ++c)
        tessAddContour(tess, 2, points.data() + size_t(c) * perContour * 2, 8, int(perContour));
    if (tessTesselate(tess, rule, TESS_POLYGONS, polySize, 2, nullptr))
    {
        const int vertexCount = tessGetVertexCount(tess);
        const TESSindex* elements = tessGetElements(tess);
        for (int e = 0; e < tessGetElementCount(tess) * polySize; ++e)
            if (elements[e] != TESS_UNDEF && (elements[e] < 0 || elements[e] >= vertexCount))
                __builtin_trap();
    }
    tessDeleteTess(tess);
}
} // namespace

#ifdef VELKA_SPRITE_OUTLINE_SEEDS
namespace
{
std::vector<uint8_t> MaskSeed(int w, int h, uint8_t extrude, uint8_t detail, bool (*opaque)(int, int, int, int))
{
    std::vector<uint8_t> seed = {0, uint8_t(w - 1), uint8_t(h - 1), 0, extrude, detail, 1, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            seed.push_back(opaque(x, y, w, h) ? 255 : 0);
    return seed;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    ok &= WriteSeedFile(dir, "single-pixel", MaskSeed(11, 11, 0, 128, [](int x, int y, int, int) { return x == 5 && y == 5; }));
    ok &= WriteSeedFile(dir, "ring", MaskSeed(40, 40, 1, 255, [](int x, int y, int, int) {
                            const float dx = float(x) - 19.5f, dy = float(y) - 19.5f;
                            const float r = std::sqrt(dx * dx + dy * dy);
                            return r >= 8 && r <= 18;
                        }));
    ok &= WriteSeedFile(dir, "square", MaskSeed(64, 64, 1, 255, [](int, int, int, int) { return true; }));
    ok &= WriteSeedFile(dir, "clear", MaskSeed(20, 12, 32, 255, [](int, int, int, int) { return false; }));
    const std::vector<uint8_t> squareWithHole = {1, 1, 3, 1, 0, 0, 40, 0, 40, 40, 0, 40, 10, 10, 10, 30, 30, 30, 30, 10};
    ok &= WriteSeedFile(dir, "contours", squareWithHole);
    return ok ? 0 : 1;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        RunMask(data, size);
    else
        RunContours(data, size);
    return 0;
}
#endif
