#pragma once
// The write side of the layer's package format, for tests, fixture data
// folders and fuzz seeds. Any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "External/Substance/SubstancePackage.h"

// The bytes ReadSubstancePackage reads back as `package`. No check: a
// package with odd values writes as it stands, for tests of the reader.
std::vector<uint8_t> WriteSubstancePackage(const SubstancePackage& package);

// An output of width x height filled with one RGBA colour.
SubstancePackageOutput SolidSubstanceOutput(uint32_t uid, uint16_t width, uint16_t height, const uint8_t rgba[4]);
// An output whose pixel (x, y) is (x * 255 / (width - 1 or 1), y * ..., (x + y) & 255, 255 - x): every channel differs.
SubstancePackageOutput GradientSubstanceOutput(uint32_t uid, uint16_t width, uint16_t height);

// Two graphs: "Bricks" (inputs 0x101 "$outputsize" int2, 0x102 "$randomseed"
// int, 0x103 "Tint" float4, 0x104 "Pattern" image; outputs 0x201 gradient
// 8 x 8, 0x202 solid (10, 20, 30, 40) 8 x 8, 0x203 without pixels) and
// "Metal" (input 0x301 "Roughness" float; output 0x401 solid
// (200, 100, 50, 25) 4 x 4).
SubstancePackage SampleSubstancePackage();

// Bytes of no package of the layer, standing for one the authoring tool made.
std::vector<uint8_t> ForeignSubstancePackageBytes(uint32_t seed, size_t size);
