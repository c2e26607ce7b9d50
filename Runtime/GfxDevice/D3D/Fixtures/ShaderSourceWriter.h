#pragma once

// Writing assembled programs as C++ source, for the host tools the build runs
// to carry programs as constant data. A failure is said on stderr and leaves
// no output file behind.
//
// Any thread; the tools call it from main.

#include <cstdio>
#include <functional>
#include <string>

// Assembles the text and writes "const uint8_t name[] = {...};". On failure
// writes nothing and sets error to the assembler's message.
bool WriteAssembledShaderArray(std::FILE* out, const std::string& name, const std::string& source, std::string& error);

// The tool's main: takes the one output path from the command line and runs
// write on a file beside it, renamed into place only when write and the close
// succeed. Returns the process exit code (2 for a wrong command line).
int WriteShaderSourceFile(int argc, char** argv, const std::function<bool(std::FILE*)>& write);
