/*
 * Builds the SubProgram blocks of Direct3D fixture shaders. D3D11SubProgramText takes the encoded
 * program from a process-wide cache keyed by the assembly source, wraps it with head and bindings,
 * and adds a d3d9 block when there is shader model 3 text. The cache fills an entry on first
 * request, under a mutex. ChannelBindsOf is separate string work that pulls the channel entries
 * out of a binding list.
 */
#include "Runtime/GfxDevice/D3D/Fixtures/D3DSubPrograms.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

namespace
{
struct AssembledProgram
{
    AssembledD3DShader shader;
    std::string encoded;
};

std::mutex gCacheMutex;

std::map<std::string, std::unique_ptr<AssembledProgram>>& Cache()
{
    static std::map<std::string, std::unique_ptr<AssembledProgram>> cache;
    return cache;
}

const AssembledProgram& Assembled(const std::string& assembly)
{
    std::lock_guard<std::mutex> lock(gCacheMutex);
    // A new key gets a null entry, which marks the text as not yet assembled. Entries are neither
    // erased nor refilled, so the returned reference stays good after the lock is released.
    std::unique_ptr<AssembledProgram>& entry = Cache()[assembly];
    if (!entry)
    {
        auto made = std::make_unique<AssembledProgram>();
        std::string error;
        if (!AssembleD3DShader(assembly, made->shader, error))
        {
            std::fprintf(stderr, "Direct3D fixture program does not assemble: %s\n%s", error.c_str(), assembly.c_str());
            std::abort();
        }
        made->encoded = EncodeD3DShaderText(made->shader);
        entry = std::move(made);
    }
    return *entry;
}
} // namespace

const AssembledD3DShader& AssembleBuiltinD3DProgram(const std::string& assembly) { return Assembled(assembly).shader; }

std::string D3D11SubProgramText(const D3DProgramText& program, const std::string& head)
{
    const std::string separator = head.empty() || head.back() == ' ' ? "" : " ";
    std::string text =
        "SubProgram \"d3d11 \" { " + head + separator + program.Bindings() + "\"" + Assembled(program.assembly).encoded + "\" } ";
    if (!program.sm3.empty())
        text += "SubProgram \"d3d9 \" { " + head + separator + program.D3D9Bindings() + "\"" + program.sm3 + "\" } ";
    return text;
}

std::string ChannelBindsOf(const std::string& bindings)
{
    std::string out;
    for (size_t at = bindings.find("Bind \""); at != std::string::npos; at = bindings.find("Bind \"", at + 1))
    {
        // Bind "name" Channel: up to the end of the channel word.
        const size_t close = bindings.find('"', at + 6);
        if (close == std::string::npos)
            break;
        // Skips the closing quote and a blank: in 'Bind "vertex" Vertex' the quote is at 12, the
        // word starts at 14 and end stops at 20.
        size_t end = close + 2;
        while (end < bindings.size() && bindings[end] != ' ')
            ++end;
        out += bindings.substr(at, end - at) + " ";
    }
    return out;
}
