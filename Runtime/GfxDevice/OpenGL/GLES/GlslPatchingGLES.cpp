/*
 * Cuts one program text into five stage texts and edits them before the GL compiler sees them.
 * SplitGlslStagesGLES comes first; CompileAndLink in GpuProgramGLES.cpp then applies the version
 * rule to the vertex and fragment texts, and the two compile helpers pass the results to ApiGLES.
 * A 0 from the vertex helper means the text was refused, which the caller treats as a failed
 * program.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/GlslPatchingGLES.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"

namespace
{
bool ContainsGlslText(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

bool IsPreambleSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// ApiGLES stage index of the vertex and fragment texts.
constexpr int kApiVertexStage = 0;
constexpr int kApiFragmentStage = 4;
} // namespace

void SplitGlslStagesGLES(const VelkaStr& program, VelkaStr stages[kGlslStageCount])
{
    // Extraction order differs from the order the texts are kept in.
    static const struct
    {
        const char* name;
        int stage;
    } kOrder[] = {
        {"VERTEX", kGlslVertex}, {"FRAGMENT", kGlslFragment}, {"GEOMETRY", kGlslGeometry}, {"DOMAIN", kGlslDomain}, {"HULL", kGlslHull}};
    VelkaStr bodies[kGlslStageCount];
    VelkaStr rest = program;
    // Each step works on what the step before left over, so after the fifth step rest holds the
    // text that belongs to no single stage.
    for (const auto& step : kOrder)
    {
        VelkaStr left;
        bodies[step.stage] = ExtractIfdefBlocks(step.name, rest, &left);
        rest.swap(left);
    }
    for (int stage = 0; stage < kGlslStageCount; ++stage)
    {
        // Vertex and fragment get the shared text even with an empty body. Another stage gets it
        // only for a body over two characters: a body of "\n" stays alone, trims to nothing, and
        // the stage is later skipped as absent.
        const bool withCommon = stage == kGlslVertex || stage == kGlslFragment || bodies[stage].size() > 2;
        const VelkaStr text = withCommon ? rest + bodies[stage] : bodies[stage];
        stages[stage] = Trim(text, " \n\t");
    }
}

void SplitPreprocessorPreamble(std::string_view text, VelkaStr& preamble, VelkaStr& body)
{
    size_t at = 0;
    for (;;)
    {
        while (at < text.size() && IsPreambleSpace(text[at]))
            ++at;
        if (at >= text.size() || text[at] != '#')
            break;
        while (at < text.size() && text[at] != '\r' && text[at] != '\n')
            ++at;
    }
    // For "#version 100\nvoid main" the cut falls right before "void", so the line ends after the
    // last directive stay in the preamble and a new line can be appended to it directly.
    preamble.assign(text.data(), at);
    body.assign(text.data() + at, text.size() - at);
}

void ApplyGlslVersionRuleGLES(int level, VelkaStr& text)
{
    if (IsESLevelGLES(level) && !ContainsGlslText(text, "#version"))
        text.insert(0, "#version 100\n");
}

VelkaStr ApplyFragmentPrecisionGLES(std::string_view text, bool hasHighpFragment)
{
    if (!ContainsGlslText(text, "precision highp float") && !ContainsGlslText(text, "precision mediump float"))
        return VelkaStr(text);
    VelkaStr preamble, body;
    SplitPreprocessorPreamble(text, preamble, body);
    // GLSL wants #version first and #extension ahead of other code, so the statement goes after
    // the directives, not at the front of the text.
    preamble += hasHighpFragment ? "precision highp float;\n" : "precision mediump float;\n";
    preamble += body;
    return preamble;
}

void PatchTextureCubeLodEXT(VelkaStr& text)
{
    if (!ContainsGlslText(text, "textureCubeLodEXT") && !ContainsGlslText(text, "textureCubeGradEXT"))
        return;
    printf_console("textureCubeLodEXT or textureCubeGradEXT usage detected.\n");
    printf_console("GL_EXT_shader_texture_lod extension is buggy on PowerVR drivers.\n");
    printf_console("replacing textureCubeLodEXT->textureCubeLod and textureCubeGradEXT->textureCubeGradARB as a workaround.\n");
    constexpr size_t kName = 11; // "textureCube"
    size_t at = text.find("textureCube");
    while (at != VelkaStr::npos)
    {
        // Lod keeps its three letters and EXT turns into blanks, which GLSL allows before the
        // bracket. Both rewrites keep the length, so at stays valid for the next search.
        if (text.compare(at + kName, 6, "LodEXT") == 0)
            text.replace(at + kName + 3, 3, "   ");
        else if (text.compare(at + kName, 7, "GradEXT") == 0)
            text.replace(at + kName + 4, 3, "ARB");
        at = text.find("textureCube", at + kName);
    }
}

GLuint CompileVertexShaderGLES(ApiGLES& api, const GlslProgramCapsGLES& caps, const VelkaStr& text)
{
    if (!caps.hasVertexTextures && (ContainsGlslText(text, "texture2D") || ContainsGlslText(text, "tex2D")))
    {
        VELKA_ERROR_RETURN("GLES20: vprog textures are used, but not supported.\n", 0);
    }
    return api.CreateShader(kApiVertexStage, text.c_str());
}

GLuint CompileFragmentShaderGLES(ApiGLES& api, const GlslProgramCapsGLES& caps, const VelkaStr& text, bool cubeLodRewrite)
{
    VelkaStr source = caps.level == 1 ? ApplyFragmentPrecisionGLES(text, caps.hasHighpFragment) : text;
    if (cubeLodRewrite)
        PatchTextureCubeLodEXT(source);
    return api.CreateShader(kApiFragmentStage, source.c_str());
}
