/*
 * Assembles the default particle look as serialized assets: a shader built from text, an optional
 * sheet texture and a material that joins the two. The objects refer to each other by the local
 * IDs the caller passes in, so these must be distinct within the description. The texture exists
 * only as a temporary object while it is written.
 */
#include "Runtime/Particles/Fixtures/ParticleMaterialFixtures.h"

#include <cstring>

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
void AddParticleSheetTexture(SerializedFileDescription& description, SInt64 textureLocalID)
{
    auto* sheet = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    sheet->SetName("Default-ParticleSheet");
    sheet->InitTexture(2, 2, kTexFormatRGBA32, 0);
    // Rows are stored bottom first: tiles 2 and 3 lead.
    const int order[4] = {2, 3, 0, 1};
    // Pixel 0 gets tile 2 (blue) and pixel 1 tile 3 (half-transparent white), then red and green
    // follow. Blue and white thus form the bottom row, and tile 0 ends up at the top left.
    uint8_t* pixels = sheet->GetWritableImageData();
    for (int i = 0; i < 4; ++i)
        std::memcpy(pixels + 4 * i, kParticleSheetTiles[order[i]], 4);
    AddObjectToDescription(description, *sheet, textureLocalID);
    DeleteObjectUnlocked(sheet);
}
} // namespace

std::string ParticleShaderText()
{
    // One text holds both stages, parted by VERTEX and FRAGMENT, and is given to both program
    // blocks below. The names uv and tint must match between the stages, or the program will not
    // link.
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\nout vec4 tint;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nin vec4 tint;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = texture(_MainTex, uv) * tint; }\n#endif\n";
    // The names in the bindings have to agree with the GLSL: glstate_matrix_mvp is the vertex
    // stage's uniform, and _MainTex is at once the property, the sampler and the material's
    // texture slot.
    return "Shader \"Particles/Alpha Blended\" {\nProperties { _MainTex (\"Particle Texture\", 2D) = \"white\" {} }\nSubShader {\n"
           "Tags { \"Queue\" = \"Transparent\" \"IgnoreProjector\" = \"True\" \"RenderType\" = \"Transparent\" }\n"
           "Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off Cull Off Lighting Off\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]",
                              D3DTexturedVertexProgram({true, false, true, false})) +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_MainTex] 2D 0",
                              D3DTexturePixelProgram("_MainTex", D3DTextureBlend::kTimesTint, true)) +
           "}\n}\nFallback Off\n}\n";
}

void AddParticleMaterialAssets(SerializedFileDescription& description, SInt64 shaderLocalID, SInt64 materialLocalID, SInt64 textureLocalID)
{
    AddShaderAssets(description, {{shaderLocalID, ParticleShaderText(), {}, false, false}}, 0);

    // An ID of 0 adds no texture object, yet the material below still gets its _MainTex entry,
    // with that 0 as the reference.
    if (textureLocalID != 0)
        AddParticleSheetTexture(description, textureLocalID);

    MaterialAssetFixture material;
    material.localID = materialLocalID;
    material.name = "Default-Particle";
    material.shaderLocalID = shaderLocalID;
    // A scale of 1 and an offset of 0 leave the texture coordinates as they are, so the whole
    // sheet is mapped.
    material.texEnvs.push_back(MaterialTexEnvFixture{"_MainTex", {1.0f, 1.0f}, {0.0f, 0.0f}, textureLocalID});
    AddMaterialAssets(description, {material});
}
