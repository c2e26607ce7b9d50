/*
 * Writes the linked assets of a dynamic font into a serialized file and builds two of their inputs
 * as text and bytes. The shader text from FontShaderText and the font data from BarFontData are
 * meant to be passed to AddDynamicFontAssets, which ties shader, texture, material and font
 * together by local ID. The four IDs must therefore be distinct within the description.
 */
#include "Platform/Windows/Fixtures/DynamicFontAssets.h"

#include "Runtime/GfxDevice/D3D/Fixtures/D3DSubPrograms.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Text/Fixtures/OutlineFontWriter.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"

void AddDynamicFontAssets(SerializedFileDescription& description, const DynamicFontAssetIDs& ids, const std::string& shaderText,
                          const char* name, const char* materialName, int fontSize, std::vector<char> fontData)
{
    AddShaderAssets(description, {{ids.shader, shaderText, {}, false, false}}, 0);
    AddTexture2DFixture(description, ids.texture, name, 256, 256, kTexFormatAlpha8, false);
    MaterialAssetFixture material;
    material.localID = ids.material;
    material.name = materialName;
    material.shaderLocalID = ids.shader;
    // The property name must match the _MainTex that FontShaderText declares, or the glyph texture
    // would not reach the shader.
    material.texEnvs = {{"_MainTex", Vector2f(1, 1), Vector2f(0, 0), ids.texture}};
    AddMaterialAssets(description, {material});
    StoredFont font;
    font.name = name;
    font.convertCase = -2; // dynamic
    font.fontSize = float(fontSize);
    font.lineSpacing = float(fontSize);
    font.fontData = std::move(fontData);
    font.fontNames = {name};
    // The font keeps its two references as 32-bit values, so the material and texture IDs must fit
    // in SInt32.
    font.materialPathID = SInt32(ids.material);
    font.texturePathID = SInt32(ids.texture);
    AddFontToDescription(description, font, ids.font);
}

std::string FontShaderText(const char* name, const char* passTags)
{
    // One source serves both stages: it is inserted into the "vp" and the "fp" program, and the
    // VERTEX and FRAGMENT blocks separate them. The escaped quotes at its ends belong to the
    // shader text.
    const std::string glsl =
        "\"!!GL3x\n"
        "#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
        "in vec4 in_TEXCOORD0;\nout vec2 v_UV;\nout vec4 v_Color;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; v_UV = in_TEXCOORD0.xy; v_Color = in_COLOR0; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 v_UV;\nin vec4 v_Color;\n"
        "layout(location = 0) out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = vec4(v_Color.rgb, v_Color.a * texture(_MainTex, v_UV).a); }\n#endif\n\"";
    const std::string channels = "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 ";
    // passTags is joined directly to "Cull Off", so a value that is not empty needs its trailing
    // space. The name goes in unescaped and must hold no quotes.
    return std::string("Shader \"") + name + "\" { Properties { _MainTex (\"Font Texture\", 2D) = \"white\" {} } " +
           "SubShader { Tags { \"Queue\"=\"Transparent\" } Pass { " + passTags + "Cull Off ZWrite Off ZTest Always " +
           "Blend SrcAlpha OneMinusSrcAlpha " + "Program \"vp\" { SubProgram \"glcore \" { " + channels + "Matrix 0 [glstate_matrix_mvp] " +
           glsl + " } " + D3D11SubProgramText(D3DTexturedVertexProgram({true, false, true, false}), channels) +
           "} Program \"fp\" { SubProgram \"glcore \" { SetTexture 0 [_MainTex] 2D 0 " + glsl + " } " +
           D3D11SubProgramText(D3DTexturePixelProgram("_MainTex", D3DTextureBlend::kTextAlpha, true), "") + "} } } Fallback Off }";
}

std::vector<char> BarFontData(const char* family, int unitsPerEm, int advance, int spaceAdvance)
{
    OutlineFont outline;
    outline.family = family;
    outline.unitsPerEm = unitsPerEm;
    outline.ascender = 900;
    outline.descender = -124;
    if (spaceAdvance != 0)
    {
        OutlineGlyph space;
        space.character = ' ';
        space.advance = spaceAdvance;
        outline.glyphs.push_back(space);
    }
    // Covers 0x21 to 0x7E, 94 characters. The height repeats every eight codes: 'H' (72) gives
    // 200, 'A' (65) gives 300 and 'G' (71) gives 900, the ascender. 'A' and 'I' thus look alike.
    for (uint16_t c = 0x21; c < 0x7F; ++c)
        outline.glyphs.push_back(OutlineSquareGlyph(c, 128, 0, 512, 200 + (c % 8) * 100, advance));
    return WriteOutlineFont(outline);
}
