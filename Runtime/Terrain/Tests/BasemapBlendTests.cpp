// The base map's packed blend against the straightforward loop it replaced:
// random layers (sizes, steps, starts, one-texel layers), weights, alpha
// resolutions and base sides, seeded, must give the same bytes, and rows
// past the side stay untouched.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Terrain/BasemapBlend.h"

namespace
{
// Owns every array that its job points into, so the object must outlive each run. The job holds
// raw addresses of the layers, texels and weights, and none of those vectors may be resized once
// the constructor is done.
struct RandomBlend
{
    std::vector<std::vector<ColorRGBA32>> pixels;
    std::vector<BasemapLayerSampling> layers;
    std::vector<uint8_t> weights;
    BasemapBlendJob job;

    // Every value is drawn from the caller's generator in a fixed order, so adding or moving a
    // draw changes all the data after it, in this blend and in the ones that follow.
    RandomBlend(std::mt19937& random, int layerCount, bool linear)
    {
        auto below = [&](uint32_t n) { return uint32_t(random() % n); };
        pixels.resize(size_t(layerCount));
        layers.resize(size_t(layerCount));
        for (int p = 0; p < layerCount; ++p)
        {
            BasemapLayerSampling& layer = layers[size_t(p)];
            // Every fifth layer is a single texel, as a missing texture is.
            const bool single = below(5) == 0;
            layer.width = single ? 1 : 1 + int(below(40));
            layer.height = single ? 1 : 1 + int(below(40));
            pixels[size_t(p)].resize(size_t(layer.width) * layer.height);
            for (ColorRGBA32& c : pixels[size_t(p)])
                c = ColorRGBA32(random());
            layer.pixels = pixels[size_t(p)].data();
            // Coordinates count 65536 units to a texel, and the mask is the last unit inside the
            // layer. A width of 3 gives 3 x 65536 - 1 = 196607.
            layer.maskU = uint32_t(layer.width) * 65536u - 1u;
            layer.maskV = uint32_t(layer.height) * 65536u - 1u;
            if (!single)
            {
                // Steps stay below one full layer and starts stay at or below the mask. The
                // largest bound, 40 x 65536, fits easily in 32 bits.
                layer.stepU = below(uint32_t(layer.width) * 65536u);
                layer.stepV = below(uint32_t(layer.height) * 65536u);
                layer.startU = below(layer.maskU + 1u);
                layer.startV = below(layer.maskV + 1u);
            }
        }
        job.layers = layers.data();
        job.layerCount = layerCount;
        job.alphaResolution = 1 + int(below(70));
        weights.resize(size_t(job.alphaResolution) * job.alphaResolution * layerCount);
        // Heavy weights too, so sums pass 255 and are clamped.
        for (uint8_t& w : weights)
            w = uint8_t(below(4) == 0 ? 255 : below(256));
        job.weights = weights.data();
        // The side is drawn apart from the alpha resolution, so the weights are stretched in some
        // rounds and shrunk in others.
        job.side = 1 + int(below(80));
        job.linear = linear;
    }

    // Works on a copy of the job with its own output, so two blend functions can be run on
    // identical input and their buffers compared.
    std::vector<uint8_t> Run(void (*blend)(const BasemapBlendJob&), size_t padding)
    {
        // The fill value makes unwritten bytes visible. Each row, the last included, carries its
        // padding: side 3 with padding 8 gives 20 x 3 = 60 bytes.
        std::vector<uint8_t> out((size_t(job.side) * 4 + padding) * job.side, 0xA5);
        BasemapBlendJob run = job;
        run.output = out.data();
        run.rowPitch = size_t(job.side) * 4 + padding;
        // Only an EXPECT can stand here, because the fatal ASSERT macros need a function returning
        // void.
        EXPECT_TRUE(run.Validate());
        blend(run);
        return out;
    }
};
} // namespace

TEST(BasemapBlend, ThePackedBlendGivesThePlainLoopsBytes)
{
    // One generator serves all the rounds, so changing the layer counts or the number of rounds
    // changes the later blends too.
    std::mt19937 random(20261231);
    for (int layerCount : {1, 2, 3, 4, 5, 7, 8, 9, 16})
        for (bool linear : {false, true})
            for (int round = 0; round < 12; ++round)
            {
                SCOPED_TRACE(testing::Message() << layerCount << " layers, round " << round << (linear ? ", linear" : ", gamma"));
                RandomBlend blend(random, layerCount, linear);
                // Rounds cycle through paddings of 0, 4 and 8 bytes.
                const size_t padding = size_t(round % 3) * 4;
                const std::vector<uint8_t> plain = blend.Run(&BlendBasemapPlain, padding);
                // The buffers are compared whole, padding included. Checking the plain result's
                // padding below therefore covers the packed one as well.
                ASSERT_EQ(blend.Run(&BlendBasemap, padding), plain);
                // The padding is not written.
                for (int z = 0; z < blend.job.side; ++z)
                    for (size_t i = 0; i < padding; ++i)
                        ASSERT_EQ(plain[(size_t(blend.job.side) * 4 + padding) * z + size_t(blend.job.side) * 4 + i], 0xA5);
            }
}

TEST(BasemapBlend, JobsWithMissingArraysOrMasksOutsideTheLayerAreRefused)
{
    std::mt19937 random(7);
    // Three layers, because the cases below spoil layers 0, 1 and 2.
    RandomBlend blend(random, 3, false);
    std::vector<uint8_t> out(size_t(blend.job.side) * blend.job.side * 4);
    BasemapBlendJob job = blend.job;
    job.output = out.data();
    job.rowPitch = size_t(job.side) * 4;
    // The unspoilt job has to pass first, or a refusal below would say nothing about the field
    // that was spoilt.
    ASSERT_TRUE(job.Validate());
    struct Case
    {
        const char* what;
        void (*spoil)(BasemapBlendJob&, std::vector<BasemapLayerSampling>&);
    } cases[] = {
        {"no weights", [](BasemapBlendJob& j, std::vector<BasemapLayerSampling>&) { j.weights = nullptr; }},
        {"no output", [](BasemapBlendJob& j, std::vector<BasemapLayerSampling>&) { j.output = nullptr; }},
        {"a short row pitch", [](BasemapBlendJob& j, std::vector<BasemapLayerSampling>&) { j.rowPitch -= 1; }},
        {"no layers", [](BasemapBlendJob& j, std::vector<BasemapLayerSampling>&) { j.layerCount = 0; }},
        {"a mask past the width", [](BasemapBlendJob&, std::vector<BasemapLayerSampling>& l) { l[1].maskU += 65536u; }},
        {"a mask past the height", [](BasemapBlendJob&, std::vector<BasemapLayerSampling>& l) { l[2].maskV += 1u; }},
        {"a layer without texels", [](BasemapBlendJob&, std::vector<BasemapLayerSampling>& l) { l[0].pixels = nullptr; }},
    };
    // Each case changes one thing. The smallest mask change is one unit: a layer 2 texels high has
    // maskV 131071, and 131072 would already be row 2, which does not exist.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BasemapBlendJob spoilt = job;
        std::vector<BasemapLayerSampling> layers = blend.layers;
        // The job must point at this copy before the case runs, or changes to a layer would not
        // reach the job being validated.
        spoilt.layers = layers.data();
        c.spoil(spoilt, layers);
        EXPECT_FALSE(spoilt.Validate());
    }
}
