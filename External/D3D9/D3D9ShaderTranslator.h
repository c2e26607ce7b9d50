#pragma once
// Shader-model 2 and 3 token streams to GLSL 330 for the layer's core
// context. Pure text work: no GL call, so that any thread (and the fuzzer)
// can run it.
// The generated code follows Direct3D 9's conventions: clip depth 0..1 and
// the half-pixel offset applied to the position output (uniform
// vs_PixelOffset, the same as the fixed-function program's), rows top-down,
// vPos at integer pixel coordinates. Constant registers are the uniform
// arrays vs_C/vs_I/vs_B and ps_C/ps_I/ps_B; def, defi and defb values
// override them. Interpolated values are named by usage and index
// ("io_<usage>_<index>"): shader-model 2 colour and texture registers are
// COLOR and TEXCOORD, so both models pair with each other.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3d9shader
{
constexpr int kVertexFloatConstants = 256;
constexpr int kPixelFloatConstants = 224;
constexpr int kIntConstants = 16;
constexpr int kBoolConstants = 16;
constexpr int kVertexSamplers = 4;
constexpr int kPixelSamplers = 16;
// Flow control deeper than this is refused.
constexpr int kMaxTranslatedNesting = 64;

struct TranslatedShader
{
    bool pixel = false;
    int major = 0, minor = 0;
    // Vertex shaders: the line "// @extra-outputs" marks where outputs a
    // pixel shader reads but this shader never writes are declared, and
    // "// @extra-writes" where they are given (0, 0, 0, 1).
    std::string source;
    std::vector<std::string> interpolants; // written (vertex) or read (pixel)
    std::vector<std::string> centroid;     // pixel: those read at the centroid
    uint32_t samplerTypes[16] = {};        // 0: not declared
    size_t tokenCount = 0;                 // with the end token
};

// The attribute location a declaration usage feeds; -1 for none.
int AttributeLocation(uint32_t usage, uint32_t index);

// Reads at most `maxTokens` tokens. False with a reason on a malformed or
// unsupported stream.
bool TranslateShader(const uint32_t* tokens, size_t maxTokens, TranslatedShader& out, std::string& error);

// The vertex source completed with declarations for the pixel shader's
// interpolants it does not write.
std::string CompleteVertexSource(const TranslatedShader& vertex, const TranslatedShader* pixel);

// The pixel shader standing for fixed-function pixel processing after a
// vertex shader: the diffuse colour.
const TranslatedShader& DiffusePixelShader();
} // namespace d3d9shader
