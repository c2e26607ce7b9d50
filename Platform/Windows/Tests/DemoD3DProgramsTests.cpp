// The build's demo data folder as the Direct3D devices will read it: every
// shader text stored in its files, parsed by the engine's parser for
// Direct3D 12 (which keeps every sub-program), has beside each glcore
// sub-program a d3d11 one with the same keywords and channels whose text
// decodes into a checksummed container with the bindings it declares, which
// vkd3d-shader compiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3DShaderText.h"
#include "Runtime/GfxDevice/D3D/DXBCContainer.h"
#include "Runtime/GfxDevice/D3D/TestSupport/Vkd3dShaderCompile.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTextParser.h"

namespace demod3d
{
// Finds shader texts in the raw bytes of each regular file under the demo data folder, parses
// them, and checks every "!!GL3x" sub-program against the one stored directly after it. CheckD3D
// does the pairwise work and returns the first problem as text, which the test expects to be
// empty. Along the way the test counts the vs_4_0 and ps_4_0 sub-programs of each shader name, and
// at the end it holds those counts against a fixed table, so a shader that was never found fails
// as well.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, in which the search below finds no
    // texts.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stored strings that are shader texts: a 32-bit length, then the text.
std::vector<std::string> ShaderTextsIn(const std::vector<uint8_t>& bytes)
{
    static const char kStart[] = "Shader \"";
    std::vector<std::string> out;
    // Starting at 4 leaves room for the length in front of the text. The bound is written as a sum
    // so that files shorter than the pattern skip the loop without unsigned wrap-around.
    for (size_t at = 4; at + sizeof(kStart) <= bytes.size(); ++at)
    {
        if (std::memcmp(bytes.data() + at, kStart, sizeof(kStart) - 1) != 0)
            continue;
        uint32_t length;
        // Copied bytewise because the length can lie at an unaligned address.
        std::memcpy(&length, bytes.data() + at - 4, 4);
        // Drops chance matches: the length must exceed the 8 characters of the opening and must
        // not run past the end of the file.
        if (length < sizeof(kStart) || length > bytes.size() - at)
            continue;
        out.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), length);
        // Together with the loop's ++at this resumes right behind the text: a text at 100 of
        // length 50 sets at to 149, then 150. An opening quoted inside a text is thus not taken
        // for another shader.
        at += length - 1;
    }
    return out;
}

// The opening is 8 characters long, so the name runs from index 8 to the next quote. For
// "Demo/LitTextured" that quote is at 24, which gives 16 characters.
std::string NameOf(const std::string& text) { return text.substr(8, text.find('"', 8) - 8); }

bool StartsWith(const VelkaStr& s, const char* prefix) { return std::strncmp(s.c_str(), prefix, std::strlen(prefix)) == 0; }

bool SameChannels(const ParsedChannelBindings& a, const ParsedChannelBindings& b)
{
    return a.targetMask == b.targetMask && a.sourceMask == b.sourceMask &&
           std::equal(std::begin(a.targets), std::end(a.targets), b.targets);
}

// What is wrong with the d3d11 sub-program (empty when nothing is).
// A vertex stage that samples nothing may leave out the textures the GLSL
// lists for both stages.
std::string CheckD3D(const ParsedSubProgram& d3d, const ParsedSubProgram& gl, bool vertex)
{
    int kind = 0;
    dynamic_array<uint8_t> bytes;
    D3DBindingCounts counts;
    if (!DecodeD3D12ShaderText(d3d.source.c_str(), kind, bytes, counts))
        return "does not decode";
    uint8_t sum[16];
    // The size test comes first so that short data is never read. The comma expression then fills
    // sum before comparing it with the 16 bytes stored at offset 4; the hash covers everything
    // after them, from offset 20.
    if (bytes.size() < 32 || (ComputeDXBCChecksum(bytes.data() + 20, bytes.size() - 20, sum), std::memcmp(sum, bytes.data() + 4, 16)) != 0)
        return "checksum";
    const Vkd3dCompileResult compiled = CompileDXBCWithVkd3d(bytes.data(), bytes.size());
    if (compiled.result != 0)
        return "vkd3d-shader: " + compiled.messages;
    // Each texture parameter has to be matched by one shader resource view and one sampler in the
    // decoded counts.
    if (counts.srvs != d3d.textureParams.size() || counts.samplers != d3d.textureParams.size())
        return "textures " + std::to_string(counts.srvs) + " for " + std::to_string(d3d.textureParams.size()) + " bindings";
    if (counts.cbvs != d3d.constantBuffers.size())
        return "constant buffers " + std::to_string(counts.cbvs) + " for " + std::to_string(d3d.constantBuffers.size()) + " bindings";
    // A constant buffer is accepted only under the name $Globals, with a single binding at index
    // 0. The size is tested before element 0 is read, and a sub-program without constant buffers
    // skips the loop.
    for (const ParsedConstantBuffer& cb : d3d.constantBuffers)
        if (cb.name != "$Globals" || d3d.constantBufferBindings.size() != 1 || d3d.constantBufferBindings[0].index != 0)
            return "constant buffer " + std::string(cb.name.c_str());
    if (!SameChannels(d3d.channels, gl.channels))
        return "channels differ";
    // Sets make the comparison independent of order and repeats, and their sorted iteration is
    // what std::includes requires.
    std::set<std::string> glTextures, d3dTextures;
    for (const ParsedTextureParam& t : gl.textureParams)
        glTextures.insert(t.name.c_str());
    for (const ParsedTextureParam& t : d3d.textureParams)
        d3dTextures.insert(t.name.c_str());
    // With one GLSL texture and none on the Direct3D side, a vertex program passes as a subset,
    // while a fragment program fails because its sets must be equal.
    if (vertex ? !std::includes(glTextures.begin(), glTextures.end(), d3dTextures.begin(), d3dTextures.end()) : glTextures != d3dTextures)
        return "textures differ";
    return "";
}

TEST(DemoD3DPrograms, EachGlcoreSubProgramHasAD3D11OneBesideIt)
{
    std::map<std::string, int> d3dPrograms; // shader name -> d3d11 sub-programs of each copy
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VELKA_DEMO_DATA_FOLDER))
    {
        if (!entry.is_regular_file())
            continue;
        // The texts are copies, so they outlive the temporary byte vector they were cut from.
        for (const std::string& text : ShaderTextsIn(ReadBytes(entry.path())))
        {
            const std::string name = NameOf(text);
            Corvex::ShaderErrors errors;
            std::unique_ptr<ParsedShader> parsed(ParseCorvexRecords(text.data(), text.size(), 18, errors));
            ASSERT_TRUE(parsed) << name;
            int count = 0;
            for (const ParsedSubShader* sub : parsed->subShaders)
                for (const ParsedPassBase* base : sub->passes)
                {
                    // The cast below is valid only for normal passes, so other kinds must be
                    // skipped first.
                    if (base->kind != kParsedPassNormal)
                        continue;
                    const auto& pass = static_cast<const ParsedPass&>(*base);
                    for (int slot = 0; slot < kParsedProgramSlotCount; ++slot)
                    {
                        const ParsedProgram* program = pass.programs[slot];
                        if (program == nullptr)
                            continue;
                        const std::vector<ParsedSubProgram*>& subs = program->subPrograms;
                        for (size_t i = 0; i < subs.size(); ++i)
                        {
                            // Counted on its own, whether or not a glcore sub-program precedes it,
                            // so one vertex and one fragment program make 2.
                            if (StartsWith(subs[i]->source, "vs_4_0") || StartsWith(subs[i]->source, "ps_4_0"))
                                ++count;
                            if (!StartsWith(subs[i]->source, "!!GL3x"))
                                continue;
                            // Right after it, for the same keywords.
                            ASSERT_LT(i + 1, subs.size()) << name;
                            const ParsedSubProgram& d3d = *subs[i + 1];
                            EXPECT_TRUE(StartsWith(d3d.source, "vs_4_0") || StartsWith(d3d.source, "ps_4_0")) << name;
                            EXPECT_TRUE(d3d.keywords == subs[i]->keywords) << name;
                            // Slot 1 is treated as the vertex stage, which selects the looser
                            // texture rule in CheckD3D.
                            EXPECT_EQ(CheckD3D(d3d, *subs[i], slot == 1), "") << name << " sub-program " << i;
                        }
                    }
                }
            // A shader stored more than once (each font its own) is the same text.
            if (d3dPrograms.count(name) != 0)
            {
                // Counts of repeated copies are compared, not added up, so the table holds the
                // number for a single copy.
                EXPECT_EQ(count, d3dPrograms[name]) << name;
            }
            d3dPrograms[name] = count;
        }
    }
    // The demo's own shaders and the built-in ones.
    const std::map<std::string, int> expected = {
        {"Demo/LitTextured", 2 * (2 + 2 + 2 + 2) + 2},
        {"Particles/Alpha Blended", 2},
        {"Fixtures/Lines", 2},
        {"Fixtures/UI", 2},
        {"Fixtures/UI Text", 2},
        {"Hidden/BlitCopy", 2},
        {"Hidden/Internal-BlitCopy", 2},
        {"Hidden/Internal-PrePassCollectShadows", 8},
        {"Hidden/Internal-GUITexture", 2},
        {"Hidden/Internal-GUITextureClip", 2},
        {"Hidden/Internal-GUITextureClipText", 2},
        {"Hidden/Internal-GUITextureBlit", 2},
        {"Hidden/InternalErrorShader", 2},
        {"Sprites/Default", 2},
        {"GUI/Text Shader", 2},
        {"Hidden/CubeBlur", 2},
        {"Hidden/CubeCopy", 2},
        {"Hidden/Internal-SplashShadowReceiver", 2},
        {"Hidden/Internal-SplashShadowReceiverSimple", 2},
        {"Hidden/Internal-SplashShadowCaster", 2},
        {"Hidden/Internal-SplashShadowBlur", 2},
        {"Hidden/Internal-DeferredReflections", 4},
        {"Hidden/Internal-DeferredShading", 8 + 2},
        {"Hidden/Internal-PrePassLighting", 16},
    };
    // A shader that was not found reports -1 instead of 0, which tells it apart from one found
    // without Direct3D programs. Only names in the table are compared here.
    for (const auto& [name, count] : expected)
        EXPECT_EQ(d3dPrograms.count(name) ? d3dPrograms[name] : -1, count) << name;
}
} // namespace demod3d
