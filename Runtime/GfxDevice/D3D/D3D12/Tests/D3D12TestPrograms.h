/*
 * Turns shader assembly text into programs the pixel tests can hand to the device's pipelines, and
 * offers a vertex shader that needs no vertex buffer. A test keeps a vector of programs;
 * AddD3D12TestProgram assembles into a new entry there and fills its code from the result. The
 * entry owns the bytecode that its code refers to, so the vector has to outlive the pipelines made
 * from it.
 */
#pragma once
// Shader programs assembled from text for the Direct3D 12 pixel tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"

// A triangle covering the whole target from the vertex id alone: ids 0, 1,
// 2 at (-1, -1), (3, -1), (-1, 3).
inline constexpr char kD3D12FullScreenVertexShader[] = "vs_4_0\n"
                                                       "input SV_VertexID 0 VERTEX_ID uint v0 x\n"
                                                       "output SV_Position 0 POSITION float o0 xyzw\n"
                                                       "dcl_input_sgv v0.x, vertex_id\n"
                                                       "dcl_output_siv o0.xyzw, position\n"
                                                       "dcl_temps 1\n"
                                                       "and r0.x, v0.x, l(1)\n"
                                                       "ushr r0.y, v0.x, l(1)\n"
                                                       "utof r0.xy, r0.xyxx\n"
                                                       "mad o0.xy, r0.xyxx, l(4.0, 4.0, 0.0, 0.0), l(-1.0, -1.0, 0.0, 0.0)\n"
                                                       "mov o0.zw, l(0.0, 0.0, 0.5, 1.0)\n"
                                                       "ret\n";

// The bytecode in code points into shader.container, so the container must not be changed or freed
// once code is filled.
struct D3D12TestProgram
{
    NullGpuProgram program;
    AssembledD3DShader shader;
    D3D12ProgramCode code;
};

// Assembles source into a program kept in programs (which the device's
// pipelines may point into until the test ends).
inline D3D12TestProgram* AddD3D12TestProgram(std::vector<std::unique_ptr<D3D12TestProgram>>& programs, const std::string& source)
{
    // Each program has its own allocation, so growing the vector moves the pointers and leaves the
    // programs, and the addresses answered earlier, in place.
    programs.push_back(std::make_unique<D3D12TestProgram>());
    D3D12TestProgram& program = *programs.back();
    std::string error;
    // EXPECT, because an ASSERT can't be used in a function that returns a value: source that does
    // not assemble fails the test with its text, and the program is still returned.
    EXPECT_TRUE(AssembleD3DShader(source, program.shader, error)) << error << "\n" << source;
    program.code.bytecode = {program.shader.container.data(), program.shader.container.size()};
    program.code.srvCount = program.shader.counts.srvs;
    program.code.cbvCount = program.shader.counts.cbvs;
    program.code.samplerCount = program.shader.counts.samplers;
    program.code.uavCount = program.shader.counts.uavs;
    return &program;
}
