/*
 * Builds the ShaderLab text of the tree billboard shader and hands it out as a one-entry asset
 * list. A single GLSL string holds both stages behind VERTEX and FRAGMENT guards and goes into the
 * "vp" and the "fp" block alike, each paired with its own Direct3D program.
 */
#include "Runtime/Shaders/Fixtures/TerrainTreeShaderFixtures.h"

std::string TreeBillboardShaderText()
{
    // Distances are compared squared, so no root is taken: a tree 3 and 4 units away in x and z
    // gives 25 and is kept while _TreeBillboardDistances.x is at least 25. With keep at 0 the
    // corner offsets vanish, and a quad whose corners share one base point covers no pixels. A v
    // of exactly 0 counts as the bottom.
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\n"
                             "uniform vec4 _TreeBillboardCameraRight;\nuniform vec4 _TreeBillboardCameraUp;\n"
                             "uniform vec4 _TreeBillboardCameraPos;\nuniform vec4 _TreeBillboardDistances;\n"
                             "in vec4 in_POSITION0;\nin vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nin vec4 in_TEXCOORD1;\n"
                             "out vec2 uv;\nout vec4 tint;\n"
                             "void main() {\n"
                             "  vec2 d = in_POSITION0.xz - _TreeBillboardCameraPos.xz;\n"
                             // Past the tree distance the quad folds to its base point.
                             "  float keep = dot(d, d) <= _TreeBillboardDistances.x ? 1.0 : 0.0;\n"
                             "  vec3 p = in_POSITION0.xyz + (_TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + "
                             "_TreeBillboardCameraUp.xyz * in_TEXCOORD1.y) * keep;\n"
                             "  gl_Position = glstate_matrix_mvp * vec4(p, 1.0);\n"
                             "  uv = vec2(in_TEXCOORD0.x, in_TEXCOORD0.y > 0.0 ? 1.0 : 0.0);\n"
                             "  tint = in_COLOR0;\n}\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nin vec4 tint;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() {\n"
                             "  vec4 c = texture(_MainTex, uv);\n"
                             "  if (c.a < 0.5) discard;\n"
                             "  SV_Target0 = vec4(c.rgb * tint.rgb, 1.0);\n}\n#endif\n";
    // The pass can write depth without blending because the fragment stage either discards a texel
    // or outputs alpha 1. The matrix bound at 0 takes four vectors, which is why the first vector
    // is bound at 4.
    return "Shader \"Hidden/TerrainEngine/BillboardTree\" {\nProperties { _MainTex (\"Base (RGB) Alpha (A)\", 2D) = \"white\" {} }\n"
           "SubShader {\nTags { \"Queue\" = \"Transparent-100\" \"IgnoreProjector\" = \"True\" \"RenderType\" = \"TreeBillboard\" }\n"
           "Pass { Cull Off ZWrite On\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 Bind \"texcoord1\" TexCoord1 "
                              "Matrix 0 [glstate_matrix_mvp] Vector 4 [_TreeBillboardCameraRight] Vector 5 [_TreeBillboardCameraUp] "
                              "Vector 6 [_TreeBillboardCameraPos] Vector 7 [_TreeBillboardDistances]",
                              D3DTreeBillboardVertexProgram()) +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_MainTex] 2D 0", D3DTreeBillboardPixelProgram()) + "}\n}\nFallback Off\n}\n";
}

// Each call builds the text again and returns a new vector.
std::vector<ShaderAssetFixture> MakeTerrainTreeShaderAssets()
{
    return {{kTreeBillboardShaderLocalID, TreeBillboardShaderText(), {}, false, true}};
}
