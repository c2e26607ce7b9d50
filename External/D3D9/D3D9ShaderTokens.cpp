// The instruction table's look-ups.
#include <cstring>

#include "External/D3D9/D3D9ShaderTokens.h"

namespace d3d9shader
{
namespace
{
// One row per entry of the header's list, with its name turned into a string by the preprocessor,
// so adding an instruction there extends both look-ups.
const InstructionInfo kInstructions[] = {
#define D3D9_SHADER_ENTRY(name, value, destination, sources) {#name, value, destination, sources},
    D3D9_SHADER_INSTRUCTIONS(D3D9_SHADER_ENTRY)
#undef D3D9_SHADER_ENTRY
};
} // namespace

const InstructionInfo* FindInstruction(uint32_t opcode)
{
    for (const InstructionInfo& info : kInstructions)
        if (info.opcode == opcode)
            return &info;
    return nullptr;
}

const InstructionInfo* FindInstruction(const char* name, int length)
{
    // Comparing lengths first keeps a prefix from matching: "dp" with length 2 does not find dp3.
    for (const InstructionInfo& info : kInstructions)
        if (int(std::strlen(info.name)) == length && std::strncmp(info.name, name, size_t(length)) == 0)
            return &info;
    return nullptr;
}
} // namespace d3d9shader
