#pragma once
// The base map's blend of the splat layers, private to the splat database
// and its tests: every base texel takes each layer's texel under it (16.16
// fixed-point steps that wrap at the layer's size) weighted by the alpha-map
// weight under it, as (colour × weight) >> 8 summed and clamped on the gamma
// path or, on the linear path, in squared space. BlendBasemap is the one the
// database runs (the gamma path two channels a word, or four layers at a
// time in vector lanes); the plain form is the straightforward loop it must
// match bit for bit, kept for the tests.
// Threading: any thread; the job's arrays are only read, its rows written.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"

struct BasemapLayerSampling
{
    // width x height texels; a layer of one texel has no steps.
    const ColorRGBA32* pixels = nullptr;
    int width = 1, height = 1;
    uint32_t stepU = 0, stepV = 0, startU = 0, startV = 0, maskU = 0xFFFF, maskV = 0xFFFF;
};

struct BasemapBlendJob
{
    const BasemapLayerSampling* layers = nullptr;
    int layerCount = 0;
    // Alpha resolution squared texels of layerCount bytes: (texel t, layer l) at t * layerCount + l.
    const uint8_t* weights = nullptr;
    int alphaResolution = 0;
    // side x side texels of RGBA32, rows rowPitch bytes apart.
    int side = 0;
    uint8_t* output = nullptr;
    size_t rowPitch = 0;
    bool linear = false;

    // Every array there and every layer's steps inside its texels.
    bool Validate() const;
};

void BlendBasemap(const BasemapBlendJob& job);
void BlendBasemapPlain(const BasemapBlendJob& job);
