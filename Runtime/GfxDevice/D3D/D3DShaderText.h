#pragma once
// The sub-program text of a Direct3D shader and the bytecode it carries.
// The text is the stage letter, a profile ("s_4_0", "s_5_0", "s_dx11",
// "s_4_0_level_9_1", "s_4_0_level_9_3"), one separator, optionally
// "root12:" with the four binding counts as letter pairs and another
// separator, then the container as letter pairs: 'a'..'p' stand for the
// nibbles 0..15, high nibble first; characters below 'a' between the pairs
// (spaces, digits, new lines, upper-case letters, bytes above 127) are
// skipped.
//
// Pure functions, callable from any thread. Texts come from shader assets:
// a damaged text (truncated, a pair cut at the end, shorter than its
// header) never makes a decoder read past its terminating NUL or write past
// the output array; a letter left without its partner is dropped.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

struct D3DBindingCounts
{
    uint8_t srvs = 0, cbvs = 0, samplers = 0, uavs = 0;
};

// The profile kinds the decoders return.
enum D3DProfileKind
{
    kD3DProfileLevel9 = 0, // also every unrecognised profile
    kD3DProfileLevel9_3 = 2,
    kD3DProfileModel4 = 4,
    kD3DProfileModel5 = 6,
};

// The Direct3D 11 device's decoding: the profiles recognised depend on the
// feature level (10.0 and above, or 9.x); an unrecognised one gives kind 0
// and decoding from the text's second character. `bytes` receives the
// decoded bytes; with `stripPartialPrecision` set, a kind below 4 has its
// partial-precision flags removed afterwards.
int DecodeD3DShaderText(const char* text, bool featureLevel10OrAbove, bool stripPartialPrecision, dynamic_array<uint8_t>& bytes);

// The Direct3D 12 device's decoding: any feature level, and the "root12:"
// header with the counts is required. False (nothing decoded, counts zero)
// for an unknown profile (kind 0), a text without the header (the kind
// found is kept) or one that ends inside it.
bool DecodeD3D12ShaderText(const char* text, int& profileKind, dynamic_array<uint8_t>& bytes, D3DBindingCounts& counts);

// Clears the partial-precision flag of the instructions in the container's
// "Aon9" chunk (the feature-level-9 bytecode) and stores the new checksum;
// true when some flag was set and is now cleared. The walk stays inside the
// chunk whatever its tokens say.
bool RemovePartialPrecision(dynamic_array<uint8_t>& container);
