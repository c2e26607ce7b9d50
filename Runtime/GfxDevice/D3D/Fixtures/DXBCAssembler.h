#pragma once
// An assembler of shader model 4/5 programs: the text form below in, a
// complete DXBC container (input and output signatures, the program chunk,
// the container checksum) out. Fixture code only: the fixture writer and the
// tests assemble the Direct3D programs of the shader assets with it; the
// player never links it.
//
// Pure functions, callable from any thread. On the first error the call
// returns false, sets `error` to "line N: <what>" (N counts from 1) and
// leaves `out` as it was: never a partial container.
//
// The text, one statement a line; "//" and ";" start a comment:
//   vs_5_0                                   profile: vs/ps/gs/hs/ds/cs, _4_0, _4_1 or _5_0
//   input POSITION 0 NONE float v0 xyzw      signature lines, before the first declaration:
//   output SV_Position 0 POSITION float o0 xyzw [usedMask]
//   dcl_input v0.xyzw                        declarations and instructions as the
//   mul r0.xyzw, v0.xxxx, cb0[0].xyzw        disassembler prints them
// Immediates: l(x) or l(x, y, z, w). A value with a point or an exponent is a
// float, 0x... gives its bits as they stand, and a plain integer is an
// integer for integer operands and a float for float operands; for operands
// of no type (mov, movc, store_raw data ...) it is a float when another value
// of the same l(...) is written as a float, else an integer.
// An output's usedMask names the components the program writes (all of the
// mask when omitted); the signature stores the ones it never writes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3DShaderText.h"

struct AssembledD3DShader
{
    char stageLetter = 'v';         // 'v' vertex, 'p' pixel, 'g' geometry, 'h' hull, 'd' domain, 'c' compute
    std::string profile;            // "s_4_0" or "s_5_0" (from "vs_4_0"/"ps_5_0"/"cs_5_0"...)
    D3DBindingCounts counts;        // highest declared slot + 1 of t#/cb#/s#/u#
    std::vector<uint8_t> container; // complete DXBC container with a valid checksum
};

// Returns false and sets `error` to "line N: <what>" on the first error; never fills a partial container.
bool AssembleD3DShader(std::string_view source, AssembledD3DShader& out, std::string& error);
