#pragma once

// The "d3d11" sub-programs the fixture writer puts beside its GLSL ones: the
// program text assembled (once per process: the same text is assembled for
// many shaders), encoded as the devices decode it, with its bindings.
//
// Thread-safe (the cache is locked). A text that does not assemble is a
// fault of the fixtures: it is reported on stderr with the assembler's
// message and the process aborts, since no asset could be written.

#include <string>

#include "Runtime/GfxDevice/D3D/Fixtures/BuiltinD3DShaders.h"

struct AssembledD3DShader;

// The assembled program; the cache keeps it for the life of the process.
const AssembledD3DShader& AssembleBuiltinD3DProgram(const std::string& assembly);

// `SubProgram "d3d11 " { <head> <bindings> "<encoded>" } `; head carries the
// sub-program's Keywords block and its channel Bind entries. A program with
// a shader-model 3 form is followed by its `SubProgram "d3d9 " { <head>
// <bindings> "<assembly>" } `, which the Direct3D 9 device assembles.
std::string D3D11SubProgramText(const D3DProgramText& program, const std::string& head);

// The channel Bind entries (`Bind "vertex" Vertex ...`) of a GLSL
// sub-program's binding list, which the Direct3D one repeats.
std::string ChannelBindsOf(const std::string& bindings);
