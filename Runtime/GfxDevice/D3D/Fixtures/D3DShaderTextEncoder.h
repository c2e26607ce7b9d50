#pragma once
// The sub-program text of a Direct3D shader, as the fixture writer stores
// it in shader assets: the stage letter ('v', 'p', 'g', 'h', 'd', 'c'), the
// profile ("s_4_0", "s_5_0"), a space, "root12:" with the four binding
// counts (SRVs, CBVs, samplers, UAVs) as letter pairs, a space, then the
// container as letter pairs ('a'..'p' for 0..15, high nibble first). Both
// device decoders read it back. Pure function, any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Runtime/GfxDevice/D3D/D3DShaderText.h"

struct AssembledD3DShader;

std::string EncodeD3DShaderText(char stageLetter, std::string_view profile, const D3DBindingCounts& counts, const uint8_t* container,
                                size_t size);
// The text of an assembled program: its stage letter, profile, counts and
// container.
std::string EncodeD3DShaderText(const AssembledD3DShader& shader);
