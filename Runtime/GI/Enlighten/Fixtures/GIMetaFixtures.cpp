/*
 * Assembles shader source texts by joining fixed pieces of GLSL and pass syntax. Every shader gets
 * the same forward pass, and two of the three add a meta pass with their own fragment code. Each
 * program string holds both the vertex and the fragment half, parted by preprocessor conditions,
 * and the same string goes into both the vp and fp blocks.
 */
#include "Runtime/GI/Enlighten/Fixtures/GIMetaFixtures.h"

namespace gifixtures
{
namespace
{
// The position comes from the second UVs alone: scale in xy, offset in zw. With velka_LightmapST
// at (0.5, 0.5, 0.25, 0), UV (1, 1) goes to (0.75, 0.5) before the matrix.
const char* const kMetaVertex =
    "#ifdef VERTEX\n#version 330\n"
    "uniform mat4 glstate_matrix_mvp;\nuniform vec4 velka_LightmapST;\n"
    "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nin vec2 in_TEXCOORD1;\nout vec2 uv;\n"
    "void main() { uv = in_TEXCOORD0;"
    " gl_Position = glstate_matrix_mvp * vec4(in_TEXCOORD1 * velka_LightmapST.xy + velka_LightmapST.zw, 0.0, 1.0); }"
    "\n#endif\n";
// The bracketed names must match the uniforms in the GLSL. The numbering counts the matrix as four
// vectors, so the next vector is 4 and the scaled variant's extra one is 5.
const char* const kMetaBinds = "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Bind \"texcoord1\" TexCoord1 "
                               "Matrix 0 [glstate_matrix_mvp] Vector 4 [velka_LightmapST] ";

// The same with the first UVs through the main texture's scale and offset.
const char* const kMetaScaledVertex =
    "#ifdef VERTEX\n#version 330\n"
    "uniform mat4 glstate_matrix_mvp;\nuniform vec4 velka_LightmapST;\nuniform vec4 _MainTex_ST;\n"
    "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nin vec2 in_TEXCOORD1;\nout vec2 uv;\n"
    "void main() { uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;"
    " gl_Position = glstate_matrix_mvp * vec4(in_TEXCOORD1 * velka_LightmapST.xy + velka_LightmapST.zw, 0.0, 1.0); }"
    "\n#endif\n";
const char* const kMetaScaledBinds = "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Bind \"texcoord1\" TexCoord1 "
                                     "Matrix 0 [glstate_matrix_mvp] Vector 4 [velka_LightmapST] Vector 5 [_MainTex_ST] ";

// The scaled flag switches vertex source and bind list together, since _MainTex_ST needs both. The
// fragment text must not contain a double quote, which would end the program string, nor its own
// version line, which is added here.
std::string MetaPass(const std::string& fragment, const std::string& fragmentBinds, bool scaled = false)
{
    const std::string program = "\"!!GL3x\n" + std::string(scaled ? kMetaScaledVertex : kMetaVertex) + "#ifdef FRAGMENT\n#version 330\n" +
                                fragment + "\n#endif\n\"";
    // Triangles laid out by UV can wind either way and all lie at depth 0, so culling or a depth
    // test could drop some of them.
    return "Pass { Name \"META\" Tags { \"LightMode\"=\"Meta\" } Cull Off ZTest Always ZWrite Off "
           "Program \"vp\" { SubProgram \"glcore \" { " +
           std::string(scaled ? kMetaScaledBinds : kMetaBinds) + program + " } } Program \"fp\" { SubProgram \"glcore \" { " +
           fragmentBinds + program + " } } }";
}

// Draws solid magenta, so output from this pass is easy to tell from a meta pass result. Its
// fragment reads no uniforms and needs no binds.
std::string ForwardPass()
{
    const std::string program = "\"!!GL3x\n" + std::string(kMetaVertex) +
                                "#ifdef FRAGMENT\n#version 330\nin vec2 uv;\nlayout(location = 0) out vec4 SV_Target0;\n"
                                "void main() { SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0); }\n#endif\n\"";
    return "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Program \"vp\" { SubProgram \"glcore \" { " + std::string(kMetaBinds) + program +
           " } } Program \"fp\" { SubProgram \"glcore \" { " + program + " } } }";
}
} // namespace

std::string MetaTextureShaderText(const std::string& name, bool scaled)
{
    // x of the fragment control asks for albedo, else the emission colour.
    const std::string fragment = "uniform sampler2D _MainTex;\nuniform vec4 _EmissionColor;\nuniform vec4 velka_MetaFragmentControl;\n"
                                 "in vec2 uv;\nlayout(location = 0) out vec4 SV_Target0;\n"
                                 "void main() { SV_Target0 = velka_MetaFragmentControl.x > 0.5"
                                 " ? vec4(texture(_MainTex, uv).rgb, 1.0) : vec4(_EmissionColor.rgb, 1.0); }";
    // With no material values set, albedo comes out white and emission black.
    return "Shader \"" + name +
           "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} _EmissionColor (\"Emission\", Color) = (0,0,0,1) } SubShader { " +
           ForwardPass() +
           MetaPass(fragment, "Vector 0 [_EmissionColor] Vector 1 [velka_MetaFragmentControl] SetTexture 0 [_MainTex] 2D 0 ", scaled) +
           " } }";
}

// The colour text is pasted straight into vec4(). The fragment ignores the meta control, so albedo
// and emission both get this colour.
std::string MetaSolidShaderText(const std::string& name, const std::string& colour)
{
    const std::string fragment =
        "layout(location = 0) out vec4 SV_Target0;\nin vec2 uv;\nvoid main() { SV_Target0 = vec4(" + colour + "); }";
    return "Shader \"" + name + "\" { SubShader { " + ForwardPass() + MetaPass(fragment, "") + " } }";
}

std::string NoMetaShaderText(const std::string& name)
{
    return "Shader \"" + name + "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { " + ForwardPass() + " } }";
}
} // namespace gifixtures
