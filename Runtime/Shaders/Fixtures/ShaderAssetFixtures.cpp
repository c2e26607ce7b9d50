/*
 * Builds shader source texts and stores them as shader objects in a serialized file description.
 * The text functions join GLSL and Direct3D programs with pass state and properties; the Make
 * functions pair such texts with local IDs and flags; AddShaderAssets turns each pair into a
 * temporary object, hands it to the description and deletes it. A script mapper, in the same file
 * or in one that points at the built-in resources, lists shaders by the name read from their text.
 * Stored references are bare file and local ID numbers, so the IDs of the Make functions have to
 * agree with those the references use.
 */
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Runtime/GfxDevice/D3D/Fixtures/D3DSubPrograms.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Shaders/Fixtures/CorvexFixtures.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/TerrainTreeShaderFixtures.h"
#include "Runtime/Shaders/ScriptMapper.h"

namespace
{
// What the stored references name; only its type string is used.
struct StoredShaderRef
{
    static const char* GetPPtrTypeString() { return "PPtr<Shader>"; }
    // The same number ShaderStandIn reports as its class, so the references and the objects they
    // point to agree.
    static constexpr int GetClassIDStatic() { return 48; }
    int GetInstanceID() const { return 0; }
};

// The shader's stored fields, as the asset transfers them, without the
// shader library's run-time side.
class ShaderStandIn : public FixtureClass<ShaderStandIn, TextAsset>
{
public:
    using FixtureClass::FixtureClass;
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(48); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the order of the fields in the file and in its type tree:
        // first the text asset's own fields, then the dependencies, then the flag. Moving one
        // changes the stored layout.
        TextAsset::Transfer(transfer);
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Transfer(baked, "m_ShaderIsBaked", kHideInEditorMask);
        // The flag before it can leave the stream between two alignment steps; the padding lets
        // what follows start on one.
        transfer.Align();
    }
    std::vector<PPtr<StoredShaderRef>> dependencies;
    bool baked = false;
};

// Returns what stands between the first two double quotes, so a text that starts with Shader
// "Fixtures/Unlit" gives Fixtures/Unlit. With fewer than two quotes the result is empty. Nothing
// is parsed: a quoted word in a comment ahead of the Shader line would be taken for the name.
std::string NameOfText(const std::string& text)
{
    const size_t open = text.find('"');
    // Without an opening quote close becomes npos as well; open + 1 would wrap to 0 in that case.
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

// Stores a ScriptMapper that maps shader names to references. Shaders whose registered flag is
// false are passed over, so they can be reached by reference but not through this mapper.
// fileNumber 0 means the file being described; a number n above 0 means its n-th external file,
// counted from 1. The shaders need not be in the description themselves, because just their IDs
// are used.
void AddMapper(SerializedFileDescription& description, const std::vector<ShaderAssetFixture>& shaders, int fileNumber, SInt64 localID)
{
    auto* mapper = static_cast<ScriptMapper*>(ObjectProducer<ScriptMapper>::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(mapper);
    for (const ShaderAssetFixture& s : shaders)
        if (s.registered)
            mapper->AddBuiltinShader(VelkaStr(NameOfText(s.text).c_str()), PPtr<Shader>(FixtureReference(fileNumber, s.localID)));
    // The entries have to be complete here: the mapper is deleted in the next step, and the
    // description is serialized later.
    AddObjectToDescription(description, *mapper, localID);
    DeleteObjectUnlocked(mapper);
}
} // namespace

// Wraps a program as the single glcore variant of a stage. body holds the bindings and comes
// before the quoted source, which must contain no double quote. For stage "fp" and body "Float 0
// [_Level]" the result reads Program "fp" { SubProgram "glcore " { Float 0 [_Level] "..." } }. The
// space inside "glcore " is part of the name as the other program texts here spell it too.
std::string GlcoreProgramBlock(const char* stage, const std::string& glsl, const std::string& body)
{
    return std::string("Program \"") + stage + "\" { SubProgram \"glcore \" { " + body + " \"" + glsl + "\" } } ";
}

// Adds a d3d11 variant next to the glcore one. Its vertex channels are taken from the Bind
// commands in body, so the two variants read the same mesh data and a channel is edited in one
// place. The constants and textures of the Direct3D side come with d3d instead; changing those in
// body alone lets the two variants drift apart.
std::string GlcoreProgramBlock(const char* stage, const std::string& glsl, const std::string& body, const D3DProgramText& d3d)
{
    return std::string("Program \"") + stage + "\" { SubProgram \"glcore \" { " + body + " \"" + glsl + "\" } " +
           D3D11SubProgramText(d3d, ChannelBindsOf(body)) + "} ";
}

// One source for both stages: the vertex part and the fragment part stand in their own #ifdef and
// carry their own #version line. The same string is therefore passed to the "vp" and the "fp"
// block. colorExpression is pasted in as the right-hand side of the output, so it can use the
// _Color uniform and has to give a vec4.
std::string GlcoreProgramText(const std::string& colorExpression)
{
    return "!!GL3x\n"
           "#ifdef VERTEX\n#version 150\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
           "#ifdef FRAGMENT\n#version 150\nuniform vec4 _Color;\nout vec4 _glesFragData;\n"
           "void main() { _glesFragData = " +
           colorExpression + "; }\n#endif\n";
}

// The two free parts go to different levels. passState lands inside the pass, before its programs,
// and takes commands such as "ZTest Always". extra lands after the SubShader, at the level of the
// shader, and takes lines such as Fallback or Dependency. With extra empty the shader has no
// Fallback line. The pass is named "Base", and MakeLinkedShaderAssets borrows it by that name in
// capitals, so renaming it breaks the borrowing shader.
std::string GlcoreShaderText(const std::string& name, const std::string& passState, const std::string& extra)
{
    const std::string glsl = GlcoreProgramText("_Color");
    return "Shader \"" + name + "\" {\nProperties { _Color (\"Colour\", Color) = (1, 1, 1, 1) }\nSubShader { Pass { Name \"Base\" " +
           passState + "\n" +
           GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp]", D3DPositionVertexProgram()) +
           GlcoreProgramBlock("fp", glsl, "Vector 0 [_Color]", D3DColorPixelProgram()) + "} }\n" + extra + "}\n";
}

namespace
{
// A pass over one cube face: the quad's corners span clip space and carry
// the face's corner directions, which reach the fragment stage as dir.
std::string CubeFaceShaderText(const char* name, const std::string& properties, const std::string& bindings, const std::string& fragment,
                               const D3DProgramText* d3dPixel = nullptr)
{
    // No matrix is used: a corner at (1, 0) becomes (1, -1) in clip space, so the quad has to be
    // given with positions from 0 to 1. The direction travels in the texture coordinate as three
    // numbers. fragment must bring its own uniforms and main function and end with a line break,
    // since #endif is appended to it and has to start a line.
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nout vec3 dir;\n"
                             "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); dir = in_TEXCOORD0.xyz; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform samplerCube _MainTex;\nin vec3 dir;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n" +
                             fragment + "#endif\n";
    // The same bindings go to both stages; the vertex stage has the two mesh channels in front.
    const std::string vertexBindings = "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 " + bindings;
    // Without d3dPixel the shader has glcore programs alone. With it, both stages get a d3d11
    // variant, so a pass does not end up with a Direct3D program for one stage and none for the
    // other.
    const std::string programs = d3dPixel ? GlcoreProgramBlock("vp", glsl, vertexBindings, D3DCubeFaceVertexProgram()) +
                                                GlcoreProgramBlock("fp", glsl, bindings, *d3dPixel)
                                          : GlcoreProgramBlock("vp", glsl, vertexBindings) + GlcoreProgramBlock("fp", glsl, bindings);
    return std::string("Shader \"") + name + "\" {\nProperties { _MainTex (\"Cube\", Cube) = \"\" {} " + properties +
           " }\nSubShader { Pass { ZTest Always ZWrite Off Cull Off\n" + programs + "} }\nFallback Off\n}\n";
}
} // namespace

// A Gaussian over a square of taps around the direction. For _Radius 3 there are 7 x 7 = 49 taps
// and spread is 2 * 4.5 = 9, so the centre weighs 1 and a corner tap exp(-18 / 9), about 0.14.
// Dividing by the sum of the weights keeps the brightness. Radius 0 leaves one tap, and the lower
// bound of 0.25 keeps spread from becoming 0. The loop stops at radius 8, which is 289 taps a
// pixel.
std::string CubeBlurShaderText()
{
    // The taps lie on the plane through the unit direction, one source texel
    // (half a target texel: a face is 2 wide) apart when "_Scale" is 1.
    const D3DProgramText pixel = D3DCubeBlurPixelProgram();
    // The helper axis up changes from y to x when the direction is nearly parallel to y. The cross
    // product would come close to zero there, and normalizing it would give an unusable tangent.
    // pixel is passed by address and read during this call, so a local is enough.
    return CubeFaceShaderText(
        "Hidden/CubeBlur",
        "_Texel (\"Texel\", Float) = 1 _Level (\"Level\", Float) = 0 _Scale (\"Scale\", Float) = 1 _Radius (\"Radius\", Float) = 3",
        "SetTexture 0 [_MainTex] CUBE 0 Float 0 [_Texel] Float 1 [_Level] Float 2 [_Scale] Float 3 [_Radius]",
        "uniform float _Texel;\nuniform float _Level;\nuniform float _Scale;\nuniform float _Radius;\n"
        "void main() {\n"
        "  vec3 n = normalize(dir);\n"
        "  vec3 up = abs(n.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);\n"
        "  vec3 t = normalize(cross(up, n));\n"
        "  vec3 b = cross(n, t);\n"
        "  int r = int(clamp(_Radius, 0.0, 8.0));\n"
        "  float spacing = _Texel * _Scale;\n"
        "  float spread = 2.0 * max(_Radius * _Radius * 0.5, 0.25);\n"
        "  vec4 sum = vec4(0.0);\n"
        "  float total = 0.0;\n"
        "  for (int y = -r; y <= r; ++y)\n"
        "    for (int x = -r; x <= r; ++x) {\n"
        "      float w = exp(-float(x * x + y * y) / spread);\n"
        "      sum += w * textureLod(_MainTex, n + (float(x) * t + float(y) * b) * spacing, _Level);\n"
        "      total += w;\n"
        "    }\n"
        "  SV_Target0 = sum / total;\n"
        "}\n",
        &pixel);
}

// Reads one mip level, chosen by _Level, without filtering across levels by screen size. dir is
// used as interpolated: a cube map lookup depends on the direction and not on its length, so the
// normalize of the blur shader is not needed.
std::string CubeCopyShaderText()
{
    const D3DProgramText pixel = D3DCubeCopyPixelProgram();
    return CubeFaceShaderText("Hidden/CubeCopy", "_Level (\"Level\", Float) = 0", "SetTexture 0 [_MainTex] CUBE 0 Float 0 [_Level]",
                              "uniform float _Level;\nvoid main() { SV_Target0 = textureLod(_MainTex, dir, _Level); }\n", &pixel);
}

// After the ID and the text come the list of dependencies, the baked flag and the registered flag.
// Both shaders are registered, so a mapper made from this list names them. The IDs are fixed
// constants because mappers in other files refer to these shaders by number.
std::vector<ShaderAssetFixture> MakeCubeFilterShaderAssets()
{
    return {{kCubeBlurShaderLocalID, CubeBlurShaderText(), {}, false, true},
            {kCubeCopyShaderLocalID, CubeCopyShaderText(), {}, false, true}};
}

namespace
{
// One glcore variant of the collection: the keywords it is chosen for and
// the same defines in its GLSL.
std::pair<std::string, std::string> ShadowCollectVariant(bool splitSpheres, bool singleCascade)
{
    // defines and keywords must grow together: the keyword selects the variant, the define makes
    // its GLSL behave so. With split spheres a cascade weighs 1 when the point lies in its sphere,
    // and the weight of the sphere before it is then subtracted. A point outside sphere 0 but
    // inside 1, 2 and 3 goes from (0, 1, 1, 1) to (0, 1, 0, 0), so one cascade supplies the
    // coordinate. Without them, the weight comes from the near and far depth of the cascades.
    std::string defines;
    std::string keywords;
    if (splitSpheres)
    {
        defines += "#define SHADOWS_SPLIT_SPHERES 1\n";
        keywords += " \"SHADOWS_SPLIT_SPHERES\"";
    }
    // The GLSL tests this define before the split spheres one, so with both set the first cascade
    // is used directly and no weights are worked out.
    if (singleCascade)
    {
        defines += "#define SHADOWS_SINGLE_CASCADE 1\n";
        keywords += " \"SHADOWS_SINGLE_CASCADE\"";
    }
    // The world and shadow positions are affine in the depth along the
    // pixel's ray, so their ray parts are made per corner and interpolated
    // (the quad has w 1: interpolation is linear), their origins once; per
    // pixel only a multiply-add per cascade remains.
    const std::string glsl =
        "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 _CameraToWorld;\n"
        "uniform mat4 _World2Shadow;\nuniform mat4 velka_World2Shadow1;\nuniform mat4 velka_World2Shadow2;\nuniform mat4 velka_World2Shadow3;\n"
        "uniform vec4 velka_ShadowSplitSpheres0;\nuniform vec4 velka_ShadowSplitSpheres1;\n"
        "uniform vec4 velka_ShadowSplitSpheres2;\nuniform vec4 velka_ShadowSplitSpheres3;\n"
        "in vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nin vec3 in_NORMAL0;\n"
        "noperspective out vec2 screenUV;\nnoperspective out float rayZ;\n"
        "noperspective out vec3 worldRay;\nnoperspective out vec4 sphereRay;\nflat out vec4 sphereOrigin;\n"
        "noperspective out vec3 shadowRay[4];\nflat out vec3 shadowOrigin[4];\n"
        "void main() {\n"
        "  gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0);\n"
        "  screenUV = in_TEXCOORD0.xy;\n"
        "  rayZ = in_NORMAL0.z;\n"
        "  vec4 r = _CameraToWorld * vec4(in_NORMAL0, 0.0);\n"
        "  vec4 o = _CameraToWorld[3];\n"
        "  worldRay = r.xyz;\n"
        "  vec3 b0 = o.xyz - velka_ShadowSplitSpheres0.xyz;\n  vec3 b1 = o.xyz - velka_ShadowSplitSpheres1.xyz;\n"
        "  vec3 b2 = o.xyz - velka_ShadowSplitSpheres2.xyz;\n  vec3 b3 = o.xyz - velka_ShadowSplitSpheres3.xyz;\n"
        "  sphereRay = vec4(dot(r.xyz, b0), dot(r.xyz, b1), dot(r.xyz, b2), dot(r.xyz, b3));\n"
        "  sphereOrigin = vec4(dot(b0, b0), dot(b1, b1), dot(b2, b2), dot(b3, b3));\n"
        "  shadowRay[0] = (_World2Shadow * r).xyz;\n  shadowOrigin[0] = (_World2Shadow * o).xyz;\n"
        "  shadowRay[1] = (velka_World2Shadow1 * r).xyz;\n  shadowOrigin[1] = (velka_World2Shadow1 * o).xyz;\n"
        "  shadowRay[2] = (velka_World2Shadow2 * r).xyz;\n  shadowOrigin[2] = (velka_World2Shadow2 * o).xyz;\n"
        "  shadowRay[3] = (velka_World2Shadow3 * r).xyz;\n  shadowOrigin[3] = (velka_World2Shadow3 * o).xyz;\n"
        "}\n#endif\n#ifdef FRAGMENT\n#version 330\n" +
        defines +
        "uniform sampler2D _CameraDepthTexture;\nuniform sampler2DShadow _ShadowMapTexture;\n"
        "uniform vec4 _ZBufferParams;\nuniform vec4 _LightShadowData;\n"
        "uniform vec4 _LightSplitsNear;\nuniform vec4 _LightSplitsFar;\n"
        "uniform vec4 velka_ShadowSplitSqRadii;\n"
        "noperspective in vec2 screenUV;\nnoperspective in float rayZ;\n"
        "noperspective in vec3 worldRay;\nnoperspective in vec4 sphereRay;\nflat in vec4 sphereOrigin;\n"
        "noperspective in vec3 shadowRay[4];\nflat in vec3 shadowOrigin[4];\n"
        "layout(location = 0) out vec4 SV_Target0;\n"
        "void main() {\n"
        "  float depth = texture(_CameraDepthTexture, screenUV).x;\n"
        "  float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);\n"
        "#ifdef SHADOWS_SINGLE_CASCADE\n"
        "  vec4 weights = vec4(1.0, 0.0, 0.0, 0.0);\n"
        "  vec3 coord = linear01 * shadowRay[0] + shadowOrigin[0];\n"
        "#else\n"
        "#ifdef SHADOWS_SPLIT_SPHERES\n"
        // |t ray + b|^2 = t^2 |ray|^2 + 2 t (ray . b) + |b|^2, b the eye's
        // offset from a sphere's centre: its middle term is linear too. Kept
        // from going below 0 by rounding, as a sum of squares would be.
        "  vec4 distances = max((linear01 * dot(worldRay, worldRay)) * linear01 + (2.0 * linear01) * sphereRay + sphereOrigin, 0.0);\n"
        "  vec4 weights = vec4(lessThan(distances, velka_ShadowSplitSqRadii));\n"
        "  weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);\n"
        "#else\n"
        "  vec4 z = vec4(rayZ * linear01);\n"
        "  vec4 weights = vec4(greaterThanEqual(z, _LightSplitsNear)) * vec4(lessThan(z, _LightSplitsFar));\n"
        "#endif\n"
        "  vec3 coord = (linear01 * shadowRay[0] + shadowOrigin[0]) * weights.x + (linear01 * shadowRay[1] + shadowOrigin[1]) * weights.y +\n"
        "               (linear01 * shadowRay[2] + shadowOrigin[2]) * weights.z + (linear01 * shadowRay[3] + shadowOrigin[3]) * weights.w;\n"
        "#endif\n"
        "  float lit = texture(_ShadowMapTexture, coord);\n"
        // Beyond the last cascade nothing is shadowed.
        "  float attenuation = dot(weights, vec4(1.0)) > 0.0 ? mix(_LightShadowData.x, 1.0, lit) : 1.0;\n"
        "  SV_Target0 = vec4(attenuation);\n"
        "}\n#endif\n";
    // Both keywords come with a leading space, so the block reads Keywords { "A" "B" }. The
    // variant with no keyword gets no block at all.
    const std::string keywordBlock = keywords.empty() ? "" : "Keywords {" + keywords + " } ";
    const std::string head = "SubProgram \"glcore \" { " + keywordBlock;
    // in_NORMAL0 does not carry a surface normal here: it is the camera-space ray of the corner.
    // Scaled by the linear depth it leads to the point seen by the pixel, so the mesh that draws
    // this pass has to fill the normal channel that way.
    const std::string channels = "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Bind \"normal\" Normal ";
    // keywordBlock goes to the d3d11 text as well, so both renderers offer the same set of
    // variants. The Direct3D vertex program does not depend on the flags; the pixel program below
    // takes both.
    const std::string vp =
        head + channels + "\"" + glsl + "\" } " + D3D11SubProgramText(D3DShadowCollectVertexProgram(), keywordBlock + channels);
    const std::string fp = head + "SetTexture 0 [_CameraDepthTexture] 2D 0 SetTexture 1 [_ShadowMapTexture] 2D 1 \"" + glsl + "\" } " +
                           D3D11SubProgramText(D3DShadowCollectPixelProgram(splitSpheres, singleCascade), keywordBlock);
    // Vertex text first, fragment text second: the caller adds them to separate Program blocks and
    // would mix up the stages if the order changed.
    return {vp, fp};
}
} // namespace

std::string ScreenSpaceShadowCollectShaderText()
{
    std::string vertex;
    std::string fragment;
    // Bit 0 is split spheres and bit 1 the single cascade: 0 is neither, 1 spheres, 2 single, 3
    // both. The vertex and fragment lists are filled in the same turn, so a keyword set that
    // exists in one stage exists in the other.
    for (int variant = 0; variant < 4; ++variant)
    {
        const auto [vp, fp] = ShadowCollectVariant((variant & 1) != 0, (variant & 2) != 0);
        vertex += vp;
        fragment += fp;
    }
    return "Shader \"Hidden/Internal-PrePassCollectShadows\" {\nProperties { _ShadowMapTexture (\"Shadow map\", 2D) = \"white\" {} }\n"
           "SubShader { Pass { ZTest Always ZWrite Off Cull Off\nProgram \"vp\" { " +
           vertex + "}\nProgram \"fp\" { " + fragment + "}\n} }\nFallback Off\n}\n";
}

std::vector<ShaderAssetFixture> MakeScreenSpaceShadowShaderAssets()
{
    return {{kScreenSpaceShadowCollectShaderLocalID, ScreenSpaceShadowCollectShaderText(), {}, false, true}};
}

// Two passes with different jobs. The first draws a probe's shape through the matrix and writes
// the cube map's reflection, the second adds the gathered reflections to the lighting. Both take
// their blend factors from _SrcBlend and _DstBlend, so the drawing code decides how they mix.
std::string DeferredReflectionsShaderText()
{
    const std::string vertex = "#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n";
    // The screen position comes from gl_FragCoord, so the shape's own texture coordinates are not
    // needed. The normal is stored in the range 0 to 1 and is spread to -1 to 1: a stored 0.5
    // stands for 0. Alpha is written as 0, so an additive blend leaves the target's alpha as it
    // was.
    const std::string probe =
        "!!GL3x\n" + vertex +
        "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _CameraGBufferTexture1;\n"
        "uniform sampler2D _CameraGBufferTexture2;\nuniform samplerCube velka_SpecCube0;\nuniform vec4 _ScreenParams;\n"
        "layout(location = 0) out vec4 SV_Target0;\n"
        "void main() {\n  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;\n"
        "  vec3 n = texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0;\n"
        "  SV_Target0 = vec4(texture(velka_SpecCube0, n).rgb * texture(_CameraGBufferTexture1, uv).rgb, 0.0);\n}\n#endif\n";
    // _SrcBlend is read as a number here too: it is the blend factor of the pass and also tells
    // which encoding the target uses. At 1 the light is written as it is. Otherwise it is written
    // as exp2(-r), so 1 becomes 0.5 and 2 becomes 0.25; multiplying such values together adds up
    // the light behind them.
    const std::string combine = "!!GL3x\n" + vertex +
                                "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _CameraReflectionsTexture;\nuniform vec4 _ScreenParams;\n"
                                "uniform float _SrcBlend;\nlayout(location = 0) out vec4 SV_Target0;\n"
                                "void main() { vec3 r = texture(_CameraReflectionsTexture, gl_FragCoord.xy / _ScreenParams.xy).rgb;\n"
                                "  SV_Target0 = _SrcBlend == 1.0 ? vec4(r, 0.0) : vec4(exp2(-r), 1.0); }\n#endif\n";
    const std::string vp = "Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp]";
    // The register numbers in the fragment bindings follow one another per kind: _ScreenParams is
    // at 0 and _SrcBlend at 1, while textures count from 0 on their own. The first pass leaves the
    // depth test at its default, so the probe's shape is tested against the scene; the second sets
    // ZTest Always and touches each pixel its geometry covers.
    return "Shader \"Hidden/Internal-DeferredReflections\" {\n"
           "Properties { _SrcBlend (\"Source blend\", Float) = 1 _DstBlend (\"Destination blend\", Float) = 1 }\n"
           "SubShader {\nPass { ZWrite Off Blend [_SrcBlend] [_DstBlend]\n" +
           GlcoreProgramBlock("vp", probe, vp, D3DPositionVertexProgram()) +
           GlcoreProgramBlock(
               "fp", probe,
               "Vector 0 [_ScreenParams] SetTexture 0 [_CameraGBufferTexture1] 2D 0 SetTexture 1 [_CameraGBufferTexture2] 2D 1 "
               "SetTexture 2 [velka_SpecCube0] CUBE 2",
               D3DReflectionsProbePixelProgram()) +
           "}\nPass { ZTest Always ZWrite Off Cull Off Blend [_SrcBlend] [_DstBlend]\n" +
           GlcoreProgramBlock("vp", combine, vp, D3DPositionVertexProgram()) +
           GlcoreProgramBlock("fp", combine, "Vector 0 [_ScreenParams] Float 1 [_SrcBlend] SetTexture 0 [_CameraReflectionsTexture] 2D 0",
                              D3DReflectionsCombinePixelProgram()) +
           "}\n}\nFallback Off\n}\n";
}

std::vector<ShaderAssetFixture> MakeDeferredReflectionsShaderAssets()
{
    return {{kDeferredReflectionsShaderLocalID, DeferredReflectionsShaderText(), {}, false, true}};
}

namespace
{
// One glcore variant of a light pass: the light keywords it is chosen for
// and the same defines in its GLSL.
std::pair<std::string, std::string> DeferredLightVariant(const char* lightKeyword, bool screenShadows, bool prePass, const char* encode,
                                                         D3DLightEncode d3dEncode)
{
    // Starts with the light keyword, so the Keywords block further down is not empty and needs no
    // check. The same name serves as keyword and as GLSL define, and it also goes to the Direct3D
    // pixel program. encode is the GLSL statement that writes SV_Target0 from light; d3dEncode has
    // to describe the same formula, since nothing compares the two.
    std::string defines = std::string("#define ") + lightKeyword + " 1\n";
    std::string keywords = std::string(" \"") + lightKeyword + "\"";
    if (screenShadows)
    {
        defines += "#define SHADOWS_SCREEN 1\n";
        keywords += " \"SHADOWS_SCREEN\"";
    }
    // With prePass the normals come from their own texture and no surface colour is read, so the
    // result is light alone. Without it the normals come from the G-buffer, and the light is
    // multiplied by _CameraGBufferTexture0.
    const std::string normals = prePass ? "_CameraNormalsTexture" : "_CameraGBufferTexture2";
    // The ray is scaled until its z equals the eye depth: a ray of (2, 0, 4) at depth 10 is
    // multiplied by 2.5 and gives (5, 0, 10). _LightAsQuad chooses the ray's source, 0 for the
    // vertex position in camera space and 1 for the normal channel, as a full-screen quad needs.
    // The attenuation lookup uses the squared distance times _LightPos.w, so distance 5 with w
    // 0.01 reads at 0.25.
    const std::string glsl =
        "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 glstate_matrix_modelview0;\n"
        "uniform float _LightAsQuad;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 ray;\n"
        "void main() {\n  gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
        "  vec3 viewPos = (glstate_matrix_modelview0 * in_POSITION0).xyz;\n"
        // Camera space looks down -z; the fragment stage wants z forward.
        "  ray = mix(viewPos, in_NORMAL0, _LightAsQuad) * vec3(1.0, 1.0, -1.0);\n}\n"
        "#endif\n#ifdef FRAGMENT\n#version 330\n" +
        defines + "uniform sampler2D _CameraDepthTexture;\nuniform sampler2D " + normals + ";\n" +
        (prePass ? "" : "uniform sampler2D _CameraGBufferTexture0;\n") +
        "uniform sampler2D _LightTextureB0;\nuniform sampler2D _LightTexture0;\nuniform sampler2D _ShadowMapTexture;\n"
        "uniform vec4 _ScreenParams;\nuniform vec4 _ZBufferParams;\nuniform mat4 _CameraToWorld;\nuniform mat4 _LightMatrix0;\n"
        "uniform vec4 _LightPos;\nuniform vec4 _LightDir;\nuniform vec4 _LightColor;\nuniform float _SrcBlend;\n"
        "in vec3 ray;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() {\n"
        "  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;\n"
        "  float eyeDepth = 1.0 / (_ZBufferParams.z * texture(_CameraDepthTexture, uv).x + _ZBufferParams.w);\n"
        "  vec3 viewPos = ray * (eyeDepth / ray.z);\n"
        "  vec3 worldPos = (_CameraToWorld * vec4(viewPos, 1.0)).xyz;\n"
        "  vec3 normal = normalize(texture(" +
        normals +
        ", uv).xyz * 2.0 - 1.0);\n"
        "#ifdef DIRECTIONAL\n"
        "  vec3 toLight = -_LightDir.xyz;\n  float attenuation = 1.0;\n"
        "#ifdef SHADOWS_SCREEN\n  attenuation *= texture(_ShadowMapTexture, uv).x;\n#endif\n"
        "#else\n"
        "  vec3 offset = _LightPos.xyz - worldPos;\n  vec3 toLight = normalize(offset);\n"
        // The built-in attenuation texture holds its value in alpha.
        "  float attenuation = texture(_LightTextureB0, vec2(dot(offset, offset) * _LightPos.w, 0.5)).a;\n"
        "#ifdef SPOT\n  vec4 cookie = _LightMatrix0 * vec4(worldPos, 1.0);\n"
        // The cookie matrix's perspective gives a negative w in front of the spot.
        "  attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0;\n#endif\n"
        "#endif\n"
        "  vec3 light = _LightColor.rgb * max(0.0, dot(normal, toLight)) * attenuation;\n" +
        (prePass ? "" : "  light *= texture(_CameraGBufferTexture0, uv).rgb;\n") + encode + "}\n#endif\n";
    const std::string keywordBlock = "Keywords {" + keywords + " } ";
    const std::string head = "SubProgram \"glcore \" { " + keywordBlock;
    const std::string channels = "Bind \"vertex\" Vertex Bind \"normal\" Normal ";
    // The unit numbers are the same in all variants of a pass, whether or not a variant reads the
    // texture. The surface colour has the last number, so leaving it out for the pre-pass does not
    // move the others.
    std::string textures = "SetTexture 0 [_CameraDepthTexture] 2D 0 SetTexture 1 [" + normals +
                           "] 2D 1 SetTexture 2 [_LightTextureB0] 2D 2 SetTexture 3 [_LightTexture0] 2D 3 "
                           "SetTexture 4 [_ShadowMapTexture] 2D 4 ";
    if (!prePass)
        textures += "SetTexture 5 [_CameraGBufferTexture0] 2D 5 ";
    // A matrix takes four numbers: _CameraToWorld has 2 to 5, _LightMatrix0 has 6 to 9, and
    // _LightPos follows at 10. In the vertex stage the two matrices fill 0 to 7 and _LightAsQuad
    // is at 8. A binding put in the middle means renumbering the ones behind it. The full GLSL
    // source goes into both stages.
    return {head + channels + "Matrix 0 [glstate_matrix_mvp] Matrix 4 [glstate_matrix_modelview0] Float 8 [_LightAsQuad] \"" + glsl +
                "\" } \n" + D3D11SubProgramText(D3DDeferredLightVertexProgram(), keywordBlock + channels) + "\n",
            head + textures +
                "Vector 0 [_ScreenParams] Vector 1 [_ZBufferParams] Matrix 2 [_CameraToWorld] Matrix 6 [_LightMatrix0] "
                "Vector 10 [_LightPos] Vector 11 [_LightDir] Vector 12 [_LightColor] Float 13 [_SrcBlend] \"" +
                glsl + "\" } \n" +
                D3D11SubProgramText(D3DDeferredLightPixelProgram(lightKeyword, screenShadows, prePass, d3dEncode), keywordBlock) + "\n"};
}

// The light pass: one variant per light keyword, the shadow mask variant
// of the directional light first.
std::string DeferredLightPass(const std::string& state, bool prePass, const char* encode, D3DLightEncode d3dEncode)
{
    std::string vertex, fragment;
    // DIRECTIONAL stands twice, with and without SHADOWS_SCREEN; point and spot lights have no
    // variant with the shadow mask. A new light keyword also needs its branch in the GLSL of
    // DeferredLightVariant and in the Direct3D pixel program.
    const struct
    {
        const char* keyword;
        bool shadows;
    } variants[] = {{"DIRECTIONAL", true}, {"DIRECTIONAL", false}, {"POINT", false}, {"SPOT", false}};
    for (const auto& v : variants)
    {
        // encode and d3dEncode are handed on unchanged, so the variants of one pass write the same
        // encoding and can be blended into one target.
        const auto [vp, fp] = DeferredLightVariant(v.keyword, v.shadows, prePass, encode, d3dEncode);
        vertex += vp;
        fragment += fp;
    }
    return "Pass { " + state + "\nProgram \"vp\" { " + vertex + "}\nProgram \"fp\" { " + fragment + "}\n}\n";
}

// Shared by the deferred shading and the pre-pass lighting shader; a change to a default reaches
// both. _SrcBlend is 1 by default, which the encodings that look at it take as plain, unencoded
// light.
const char* const kDeferredLightProperties =
    "Properties { _LightTexture0 (\"Cookie\", 2D) = \"white\" {} _LightTextureB0 (\"Attenuation\", 2D) = \"white\" {}\n"
    "_ShadowMapTexture (\"Shadows\", 2D) = \"white\" {} _SrcBlend (\"Source blend\", Float) = 1 _DstBlend (\"Destination blend\", Float) = 1 }\n";
} // namespace

std::string DeferredShadingShaderText()
{
    // The inverse of exp2(-light): an encoded 0.25 gives a light of 2 again. An encoded 0 has no
    // finite logarithm, so the value is first raised to at least 1 / 65536, which limits the
    // decoded light to 16.
    const std::string finalGlsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                                  "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                                  "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _LightBuffer;\nuniform vec4 _ScreenParams;\n"
                                  "layout(location = 0) out vec4 SV_Target0;\n"
                                  "void main() { vec4 encoded = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy);\n"
                                  "  SV_Target0 = vec4(-log2(max(encoded.rgb, vec3(1.0 / 65536.0))), 1.0); }\n#endif\n";
    // The light pass comes first and the decoding pass second; code that draws by pass number
    // depends on that order. The GLSL statement and kBySrcBlend express the same choice for the
    // two renderers. In the stencil test the same property is reference and read mask, so a pixel
    // passes when the buffer has all the bits of that property set, whatever its other bits are.
    return std::string("Shader \"Hidden/Internal-DeferredShading\" {\n") + kDeferredLightProperties + "SubShader {\n" +
           DeferredLightPass("ZWrite Off Blend [_SrcBlend] [_DstBlend]", false,
                             "  SV_Target0 = _SrcBlend == 1.0 ? vec4(light, 1.0) : vec4(exp2(-light), 1.0);\n",
                             D3DLightEncode::kBySrcBlend) +
           // Only pixels a G-buffer object covered: the background keeps
           // the camera's clear instead of the decode of an empty buffer.
           "Pass { ZTest Always ZWrite Off Cull Off\n"
           "Stencil { Ref [_StencilNonBackground] ReadMask [_StencilNonBackground] Comp Equal }\n" +
           GlcoreProgramBlock("vp", finalGlsl, "Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp]", D3DFullScreenVertexProgram()) +
           GlcoreProgramBlock("fp", finalGlsl, "SetTexture 0 [_LightBuffer] 2D 0 Vector 0 [_ScreenParams]",
                              D3DDeferredFinalPixelProgram()) +
           "}\n}\nFallback Off\n}\n";
}

std::string PrePassLightingShaderText()
{
    // The two passes differ in how lights add up. Blend DstColor Zero multiplies source and
    // target, so lights of 1 and 2 give 0.5 * 0.25 = 0.125, which is exp2(-3); the target has to
    // start at 1 for that. Blend One One adds plain values and has to start at 0. The alpha
    // written, 1 for the first and 0 for the second, leaves the target's alpha unchanged. The
    // statement, the encoding and the blend of a pass must be changed together.
    return std::string("Shader \"Hidden/Internal-PrePassLighting\" {\n") + kDeferredLightProperties + "SubShader {\n" +
           DeferredLightPass("ZWrite Off Blend DstColor Zero", true, "  SV_Target0 = vec4(exp2(-light), 1.0);\n", D3DLightEncode::kExp2) +
           DeferredLightPass("ZWrite Off Blend One One", true, "  SV_Target0 = vec4(light, 0.0);\n", D3DLightEncode::kLinear) +
           "}\nFallback Off\n}\n";
}

// Both lighting shaders are registered, so a mapper built from this list can find them by name.
std::vector<ShaderAssetFixture> MakeDeferredLightingShaderAssets()
{
    return {{kDeferredShadingShaderLocalID, DeferredShadingShaderText(), {}, false, true},
            {kPrePassLightingShaderLocalID, PrePassLightingShaderText(), {}, false, true}};
}

// Copies a texture over the whole target. Like the cube face shader it stretches positions from 0
// to 1 across clip space without a matrix, so it does not depend on the camera that is set.
// SplashBlitCopyShaderText is the variant that goes through the matrix and a texture scale and
// offset.
std::string BlitCopyShaderText()
{
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\n"
                             "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); uv = in_TEXCOORD0.xy; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\n"
                             "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = texture(_MainTex, uv); }\n#endif\n";
    return "Shader \"Hidden/BlitCopy\" {\nProperties { _MainTex (\"Texture\", 2D) = \"white\" {} }\nSubShader {\n"
           "Pass { ZTest Always ZWrite Off Cull Off\n" +
           GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0", D3DQuadVertexProgram(2)) +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_MainTex] 2D 0",
                              D3DTexturePixelProgram("_MainTex", D3DTextureBlend::kSample, false)) +
           "}\n}\nFallback Off\n}\n";
}

// Draws the texture multiplied by the vertex colour with ordinary alpha blending, from both sides
// and without writing depth. The GLSL reads no material colour, so a tint has to come with the
// mesh. The built-in resources store a material that uses this shader.
std::string SpritesDefaultShaderText()
{
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\nout vec4 tint;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nin vec4 tint;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = texture(_MainTex, uv) * tint; }\n#endif\n";
    return "Shader \"Sprites/Default\" {\nProperties { _MainTex (\"Sprite Texture\", 2D) = \"white\" {} }\nSubShader {\n"
           "Tags { \"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\" }\n"
           "Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off Cull Off\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]",
                              D3DTexturedVertexProgram({true, false, true, false})) +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_MainTex] 2D 0",
                              D3DTexturePixelProgram("_MainTex", D3DTextureBlend::kTimesTint, true)) +
           "}\n}\nFallback Off\n}\n";
}

// The product of texture and vertex colour is doubled, so a vertex colour of 0.5 leaves the
// texture as it is and larger values brighten it. The Direct3D side asks for the same through
// kTimesTint2x. Texture coordinates are multiplied by _MainTex_ST.xy and moved by its zw; that
// vector sits at 4, behind the four numbers of the matrix.
std::string GUITextureShaderText()
{
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nuniform vec4 _MainTex_ST;\nout vec2 uv;\nout vec4 tint;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy * _MainTex_ST.xy + "
                             "_MainTex_ST.zw; tint = in_COLOR0; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nin vec4 tint;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = texture(_MainTex, uv) * tint * 2.0; }\n#endif\n";
    return "Shader \"Hidden/Internal-GUITexture\" {\nProperties { _MainTex (\"Texture\", 2D) = \"white\" {} }\nSubShader {\n"
           "Tags { \"Queue\" = \"Transparent\" \"IgnoreProjector\" = \"True\" }\n"
           "Pass { Blend SrcAlpha OneMinusSrcAlpha ZTest Always ZWrite Off Cull Off\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp] "
                              "Vector 4 [_MainTex_ST]",
                              D3DTexturedVertexProgram({true, true, true, false})) +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_MainTex] 2D 0",
                              D3DTexturePixelProgram("_MainTex", D3DTextureBlend::kTimesTint2x, true)) +
           "}\n}\nFallback Off\n}\n";
}

// Generates a shader that blends four layer textures by the four channels of _Control. The
// declarations, the two main functions, the bindings and the properties grow side by side in
// separate strings and are joined at the end, so a layer is described in one turn of the loop.
// addPass picks the name, queue and blending; the programs are the same for both forms.
std::string TerrainSplatShaderText(const TerrainShaderNames& family, bool addPass)
{
    std::string vertex = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                         "in vec4 in_TEXCOORD0;\n";
    std::string fragment = "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _Control;\n";
    std::string vertexMain = "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; control = in_TEXCOORD0.xy; ";
    // The bracket of vec4( stays open: the loop appends one term per layer to the sum, and the
    // closing bracket is added when the parts are joined.
    std::string fragmentMain = "void main() { vec4 w = texture(_Control, control); SV_Target0 = vec4(0.0";
    std::string vpBody = "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]";
    std::string fpBody = "SetTexture 0 [_Control] 2D 0";
    std::string properties = "Properties { _Control (\"Control\", 2D) = \"red\" {}\n";
    vertex += "out vec2 control;\n";
    fragment += "in vec2 control;\n";
    static const char* const kChannels[4] = {"x", "y", "z", "w"};
    // For i = 2 this adds _Splat2_ST at vector 6, behind the matrix in 0 to 3 and two layers, and
    // _Splat2 at texture unit 3, because _Control has unit 0. The weight is w.z. kChannels has
    // four entries, so the loop cannot go further without a second control texture.
    for (int i = 0; i < 4; ++i)
    {
        const std::string n = std::to_string(i);
        vertex += "uniform vec4 _Splat" + n + "_ST;\nout vec2 uv" + n + ";\n";
        fragment += "uniform sampler2D _Splat" + n + ";\nin vec2 uv" + n + ";\n";
        vertexMain += "uv" + n + " = in_TEXCOORD0.xy * _Splat" + n + "_ST.xy + _Splat" + n + "_ST.zw; ";
        fragmentMain += std::string(" + w.") + kChannels[i] + " * texture(_Splat" + n + ", uv" + n + ")";
        vpBody += " Vector " + std::to_string(4 + i) + " [_Splat" + n + "_ST]";
        fpBody += " SetTexture " + std::to_string(1 + i) + " [_Splat" + n + "] 2D " + std::to_string(1 + i);
        properties += "_Splat" + n + " (\"Layer\", 2D) = \"white\" {} _Normal" + n + " (\"Normal\", 2D) = \"bump\" {}\n";
    }
    properties += "_MainTex (\"Base map\", 2D) = \"white\" {} _Color (\"Colour\", Color) = (1, 1, 1, 1) }\n";
    const std::string glsl = vertex + vertexMain + "}\n#endif\n" + fragment + "layout(location = 0) out vec4 SV_Target0;\n" + fragmentMain +
                             "); SV_Target0.a = 1.0; }\n#endif\n";
    // The add pass has queue Geometry-99, one after the first pass at Geometry-100, so the base
    // layers are there when it adds its own with Blend One One. It leaves depth as it is and
    // passes the test at equal depth, which it needs for drawing the same surface again.
    std::string text = std::string("Shader \"") + (addPass ? family.addPass : family.firstPass) + "\" {\n" + properties + "SubShader {\n" +
                       "Tags { \"SplatCount\" = \"4\" \"Queue\" = \"" + (addPass ? "Geometry-99" : "Geometry-100") +
                       "\" \"RenderType\" = \"Opaque\" }\nPass { " + (addPass ? "Blend One One ZWrite Off ZTest LEqual" : "") + "\n" +
                       GlcoreProgramBlock("vp", glsl, vpBody, D3DTerrainSplatVertexProgram()) +
                       GlcoreProgramBlock("fp", glsl, fpBody, D3DTerrainSplatPixelProgram()) + "}\n}\n";
    // Just the first-pass shader names the other two of its family; the add pass carries no
    // Dependency lines. The names are the ones MakeTerrainShaderAssets gives those shaders, and
    // they have to match exactly, because they are looked up as text.
    if (!addPass)
        text += std::string("Dependency \"AddPassShader\" = \"") + family.addPass + "\"\nDependency \"BaseMapShader\" = \"" +
                family.basemap + "\"\n";
    return text + "Fallback Off\n}\n";
}

// Draws the terrain with one texture times _Color and forces alpha to 1, whatever the texture
// holds there. The name is a parameter because a base map shader belongs to a family, and families
// can share one.
std::string TerrainBasemapShaderText(const char* name)
{
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_TEXCOORD0;\nuniform vec4 _MainTex_ST;\nout vec2 uv;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy * _MainTex_ST.xy + "
                             "_MainTex_ST.zw; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nuniform vec4 _Color;\nin vec2 uv;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = vec4((texture(_MainTex, uv) * _Color).rgb, 1.0); }\n#endif\n";
    return std::string("Shader \"") + name +
           "\" {\nProperties { _Color (\"Colour\", Color) = (1, 1, 1, 1) _MainTex (\"Base\", 2D) = \"white\" {} "
           "_SpecularTex (\"Specular\", 2D) = \"black\" {} _SpecColor (\"Specular colour\", Color) = (0.5, 0.5, 0.5, 1) "
           "_Shininess (\"Shininess\", Float) = 0.078125 }\nSubShader {\nTags { \"RenderType\" = \"Opaque\" }\nPass {\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp] Vector 4 [_MainTex_ST]",
                              D3DTexturedVertexProgram({true, true, false, false})) +
           GlcoreProgramBlock("fp", glsl, "Vector 0 [_Color] SetTexture 0 [_MainTex] 2D 0",
                              D3DTexturePixelProgram("_MainTex", D3DTextureBlend::kSample, false)) +
           "}\n}\nFallback Off\n}\n";
}

// Texture times vertex colour with alpha set to 1. Cull Off shows both sides, so a flat card is
// visible from behind as well.
std::string TerrainDetailShaderText(const char* name)
{
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\nout vec4 tint;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nin vec4 tint;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = vec4((texture(_MainTex, uv) * tint).rgb, 1.0); }\n#endif\n";
    return std::string("Shader \"") + name +
           "\" {\nProperties { _MainTex (\"Base\", 2D) = \"white\" {} _Cutoff (\"Cutoff\", Float) = 0.5 }\nSubShader {\n"
           "Tags { \"RenderType\" = \"Opaque\" }\nPass { Cull Off\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]",
                              D3DTexturedVertexProgram({true, false, true, false})) +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_MainTex] 2D 0",
                              D3DTexturePixelProgram("_MainTex", D3DTextureBlend::kTimesTint, false)) +
           "}\n}\nFallback Off\n}\n";
}

// Local IDs are counted up as shaders are added, so the order of the families fixes them. A family
// takes two IDs, plus a third if its base map name has not appeared yet. If a second family reuses
// the first one's base map, the first has the IDs 0 to 2 from the start and the second 3 and 4.
// Reordering the families, or changing which of them share a base map, moves the IDs behind them.
std::vector<ShaderAssetFixture> MakeTerrainShaderAssets()
{
    std::vector<ShaderAssetFixture> out;
    SInt64 id = kTerrainShaderLocalIDFirst;
    std::vector<std::string> basemaps;
    for (const TerrainShaderNames& family : kTerrainShaderFamilies)
    {
        out.push_back({id++, TerrainSplatShaderText(family, false), {}, false, true});
        out.push_back({id++, TerrainSplatShaderText(family, true), {}, false, true});
        // The names are compared as strings, so two families that spell the same base map in
        // separate literals still share one shader. A second copy would put two shaders of the
        // same name into the mapper.
        if (std::find(basemaps.begin(), basemaps.end(), family.basemap) == basemaps.end())
        {
            basemaps.push_back(family.basemap);
            out.push_back({id++, TerrainBasemapShaderText(family.basemap), {}, false, true});
        }
    }
    // After the families: their local IDs stay where they were.
    for (const char* name : kTerrainDetailShaderNames)
        out.push_back({id++, TerrainDetailShaderText(name), {}, false, true});
    return out;
}

// Writes the plain vertex colour and adds it to the target. Casters whose colours use different
// channels can therefore overlap in one texture without erasing one another, and the receiver
// shader reads a separate plane from each channel. No texture or constant is needed in the
// fragment stage, so its bindings are empty.
std::string SplashShadowCasterShaderText()
{
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_COLOR0;\nout vec4 tint;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; tint = in_COLOR0; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nin vec4 tint;\nlayout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = tint; }\n#endif\n";
    return "Shader \"Hidden/Internal-SplashShadowCaster\" {\nSubShader {\n"
           "Pass { Blend One One ZTest Always ZWrite Off Cull Off\n" +
           GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Bind \"color\" Color Matrix 0 [glstate_matrix_mvp]",
                              D3DTexturedVertexProgram({false, false, true, false})) +
           GlcoreProgramBlock("fp", glsl, "", D3DTintPixelProgram()) + "}\n}\nFallback Off\n}\n";
}

// A 3 x 3 blur with weights 1 2 1, 2 4 2, 1 2 1, which sum to 16. A lone texel of value 1 keeps 4
// / 16 = 0.25 at its own place. The step is taken from the size of the texture's first mip level,
// so the caller passes no texel size. Channels are treated alike, so the planes packed into them
// stay apart.
std::string SplashShadowBlurShaderText()
{
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_TEXCOORD0;\nout vec2 uv;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() {\n"
                             "  vec2 texel = 1.0 / vec2(textureSize(_MainTex, 0));\n"
                             "  vec4 sum = vec4(0.0);\n"
                             "  for (int y = -1; y <= 1; ++y)\n"
                             "    for (int x = -1; x <= 1; ++x)\n"
                             "      sum += texture(_MainTex, uv + vec2(x, y) * texel) * ((x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0));\n"
                             "  SV_Target0 = sum / 16.0;\n}\n#endif\n";
    return "Shader \"Hidden/Internal-SplashShadowBlur\" {\nProperties { _MainTex (\"Texture\", 2D) = \"black\" {} }\nSubShader {\n"
           "Pass { ZTest Always ZWrite Off Cull Off\n" +
           GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]",
                              D3DTexturedVertexProgram({true, false, false, false, true})) +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_MainTex] 2D 0", D3DSplashBlurPixelProgram()) + "}\n}\nFallback Off\n}\n";
}

// Builds the lit logo shader that is darkened by shadow planes. A group is one matrix with four
// planes and its own set of blurred textures. The full form has 3 groups of 3 levels, thus 9
// textures and 12 planes; the simple one has 1 group of 2 levels, thus 2 textures and 4 planes.
std::string SplashShadowReceiverShaderText(bool simple)
{
    const int groups = simple ? 1 : 3, levels = simple ? 2 : 3;
    std::string samplers, fpBindings = "Vector 0 [velka_LightPosition0] Vector 1 [velka_LightColor0] Vector 2 [velka_LightColor1] ";
    // Vectors have the numbers 0 to 2 and the matrices start at 4 with four numbers each, so
    // groups 0, 1 and 2 get 4, 8 and 12. The uniforms are called _World2Shadow1 to 3, one more
    // than the group index.
    for (int g = 0; g < groups; ++g)
        fpBindings += "Matrix " + std::to_string(4 + 4 * g) + " [_World2Shadow" + std::to_string(g + 1) + "] ";
    std::string shadow = "  float dark = 0.0;\n";
    // The textures are numbered straight through, group after group, and the texture unit equals
    // the number in the name. The level lookup below relies on this layout.
    for (int i = 0; i < groups * levels; ++i)
    {
        samplers += "uniform sampler2D velka_SplashScreenShadowTex" + std::to_string(i) + ";\n";
        fpBindings +=
            "SetTexture " + std::to_string(i) + " [velka_SplashScreenShadowTex" + std::to_string(i) + "] 2D " + std::to_string(i) + " ";
    }
    for (int g = 0; g < groups; ++g)
    {
        // Gives the texture of a level in group g. In the full form group 1 has the textures 3, 4
        // and 5. The simple form has two levels, so a request for level 2 is cut back to 1 and
        // Occlusion gets the same texture as middle and soft.
        auto level = [&](int j) { return "velka_SplashScreenShadowTex" + std::to_string(g * levels + std::min(j, levels - 1)); };
        shadow += "  for (int r = 0; r < 4; ++r) dark += Occlusion(" + level(0) + ", " + level(1) + ", " + level(2) + ", _World2Shadow" +
                  std::to_string(g + 1) + ", r);\n";
    }
    for (int g = 0; g < groups; ++g)
        samplers += "uniform mat4 _World2Shadow" + std::to_string(g + 1) + ";\n";
    // In Occlusion, row r of the matrix is a plane, and along is the distance to it towards the
    // light. Planes with hardly any normal, nearly parallel to the light, or at a distance of 1 or
    // less cast nothing. Distance 40 mixes sharp and middle evenly, 120 middle and soft, and from
    // 160 on soft is used alone. In main, dark 1 leaves a shade of 0.4, and the limit of 0.8 keeps
    // at least 0.2 of the light.
    const std::string glsl =
        "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 glstate_matrix_modelview0;\n"
        "uniform mat4 _World2Shadow;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nin vec4 in_COLOR0;\n"
        "out vec4 tint;\nout vec3 eyePos;\nout vec3 eyeNormal;\nout vec3 logoPos;\nout vec2 shadowUV;\nout vec3 towardsLight;\n"
        "void main() {\n  gl_Position = glstate_matrix_mvp * in_POSITION0;\n  tint = in_COLOR0;\n"
        "  eyePos = (glstate_matrix_modelview0 * in_POSITION0).xyz;\n  eyeNormal = mat3(glstate_matrix_modelview0) * in_NORMAL0;\n"
        "  logoPos = in_POSITION0.xyz;\n  shadowUV = (_World2Shadow * in_POSITION0).xy * 0.5 + 0.5;\n"
        "  vec3 depthRow = vec3(_World2Shadow[0][2], _World2Shadow[1][2], _World2Shadow[2][2]);\n"
        "  towardsLight = length(depthRow) > 0.0 ? -normalize(depthRow) : vec3(0.0);\n}\n"
        "#endif\n#ifdef FRAGMENT\n#version 330\nuniform vec4 velka_LightPosition0;\nuniform vec4 velka_LightColor0;\n"
        "uniform vec4 velka_LightColor1;\n" +
        samplers +
        "in vec4 tint;\nin vec3 eyePos;\nin vec3 eyeNormal;\nin vec3 logoPos;\nin vec2 shadowUV;\nin vec3 towardsLight;\n"
        "layout(location = 0) out vec4 SV_Target0;\n"
        // A plane between the point and the light darkens it by what its
        // channel holds, read from blurrier levels the farther it lies.
        "float Occlusion(sampler2D sharp, sampler2D middle, sampler2D soft, mat4 planes, int r) {\n"
        "  vec4 plane = vec4(planes[0][r], planes[1][r], planes[2][r], planes[3][r]);\n"
        "  float facing = dot(plane.xyz, towardsLight);\n"
        "  if (dot(plane.xyz, plane.xyz) < 0.25 || abs(facing) < 0.001) return 0.0;\n"
        "  float along = -(dot(plane.xyz, logoPos) + plane.w) / facing;\n"
        "  if (along <= 1.0) return 0.0;\n"
        "  float blur = clamp(along / 80.0, 0.0, 2.0);\n"
        "  return blur < 1.0 ? mix(texture(sharp, shadowUV)[r], texture(middle, shadowUV)[r], blur)\n"
        "                    : mix(texture(middle, shadowUV)[r], texture(soft, shadowUV)[r], blur - 1.0);\n}\n"
        "void main() {\n" +
        shadow +
        "  vec3 n = length(eyeNormal) > 0.0 ? normalize(eyeNormal) : vec3(0.0);\n"
        "  float lit = abs(dot(n, normalize(velka_LightPosition0.xyz - eyePos)));\n"
        "  float shade = 1.0 - clamp(dark * 0.6, 0.0, 0.8);\n"
        "  SV_Target0 = vec4(tint.rgb * (velka_LightColor1.rgb + velka_LightColor0.rgb * lit * shade), 1.0);\n}\n#endif\n";
    // The full and the simple form differ in name by the ending "Simple" and can be stored side by
    // side. The vertex bindings are the same for both; simple also goes to the Direct3D pixel
    // program, which must expect the same number of textures and matrices as fpBindings.
    return std::string("Shader \"Hidden/Internal-SplashShadowReceiver") + (simple ? "Simple" : "") +
           "\" {\nSubShader {\nPass { ZTest LEqual ZWrite On Cull Off\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"normal\" Normal Bind \"color\" Color Matrix 0 [glstate_matrix_mvp] "
                              "Matrix 4 [glstate_matrix_modelview0] Matrix 8 [_World2Shadow]",
                              D3DSplashReceiverVertexProgram()) +
           GlcoreProgramBlock("fp", glsl, fpBindings, D3DSplashReceiverPixelProgram(simple)) + "}\n}\nFallback Off\n}\n";
}

// Its shader name, Hidden/Internal-BlitCopy, differs from the Hidden/BlitCopy of
// BlitCopyShaderText, so the two do not collide. Positions go through the matrix, and the texture
// coordinates are scaled and moved by _MainTex_ST, so the caller can draw part of a texture to
// part of the target.
std::string SplashBlitCopyShaderText()
{
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_TEXCOORD0;\nuniform vec4 _MainTex_ST;\nout vec2 uv;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy * _MainTex_ST.xy + "
                             "_MainTex_ST.zw; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\n"
                             "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = texture(_MainTex, uv); }\n#endif\n";
    return "Shader \"Hidden/Internal-BlitCopy\" {\nProperties { _MainTex (\"Texture\", 2D) = \"white\" {} }\nSubShader {\n"
           "Pass { ZTest Always ZWrite Off Cull Off\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp] Vector 4 [_MainTex_ST]",
                              D3DTexturedVertexProgram({true, true, false, false})) +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_MainTex] 2D 0",
                              D3DTexturePixelProgram("_MainTex", D3DTextureBlend::kSample, false)) +
           "}\n}\nFallback Off\n}\n";
}

namespace
{
// The GUI shaders' common form: fragment is the body computing SV_Target0
// from uv, tint and clipUV; clipped adds the clip texture's sampler.
std::string GUIShaderTextWith(const char* name, const char* fragment, D3DGUIForm form)
{
    // The clip coordinate is found by taking the vertex into camera space first and then through
    // _GUIClipTextureMatrix, so both matrices have to be current when drawing. fragment is placed
    // inside main and has to assign SV_Target0. form selects the Direct3D program and has to
    // compute the same as fragment.
    const std::string glsl = std::string("!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\n") +
                             "uniform mat4 glstate_matrix_modelview0;\nuniform mat4 _GUIClipTextureMatrix;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\nout vec4 tint;\nout vec2 clipUV;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; "
                             "clipUV = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * in_POSITION0)).xy; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nuniform sampler2D _GUIClipTexture;\n"
                             "uniform vec4 _Color;\nin vec2 uv;\nin vec4 tint;\nin vec2 clipUV;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { " +
                             fragment + " }\n#endif\n";
    // The blit form does not sample the clip texture, so it gets no binding for it; the other two
    // read it from unit 1.
    const bool clipped = form != D3DGUIForm::kBlit;
    const std::string textures = clipped ? "Vector 0 [_Color] SetTexture 0 [_MainTex] 2D 0 SetTexture 1 [_GUIClipTexture] 2D 1"
                                         : "Vector 0 [_Color] SetTexture 0 [_MainTex] 2D 0";
    return std::string("Shader \"") + name + "\" {\nProperties { _MainTex (\"Texture\", 2D) = \"white\" {} }\nSubShader {\n" +
           "Tags { \"Queue\" = \"Transparent\" \"IgnoreProjector\" = \"True\" }\n"
           "Pass { Blend SrcAlpha OneMinusSrcAlpha ZTest Always ZWrite Off Cull Off\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp] "
                              "Matrix 4 [glstate_matrix_modelview0] Matrix 8 [_GUIClipTextureMatrix]",
                              D3DGUIVertexProgram()) +
           GlcoreProgramBlock("fp", glsl, textures, D3DGUIPixelProgram(form)) + "}\n}\nFallback Off\n}\n";
}
} // namespace

std::string GUITextureClipShaderText()
{
    return GUIShaderTextWith("Hidden/Internal-GUITextureClip",
                             "vec4 c = texture(_MainTex, uv) * tint; c.a *= texture(_GUIClipTexture, clipUV).a; SV_Target0 = c;",
                             D3DGUIForm::kClip);
}

// For text the texture supplies coverage in its alpha channel, and the colour is the vertex colour
// times _Color. The texture's own colour channels are ignored, so a font texture need not fill
// them.
std::string GUITextureClipTextShaderText()
{
    return GUIShaderTextWith("Hidden/Internal-GUITextureClipText",
                             "vec4 c = tint * _Color; c.a *= texture(_MainTex, uv).a * texture(_GUIClipTexture, clipUV).a; SV_Target0 = c;",
                             D3DGUIForm::kClipText);
}

std::string GUITextureBlitShaderText()
{
    return GUIShaderTextWith("Hidden/Internal-GUITextureBlit", "SV_Target0 = texture(_MainTex, uv) * tint;", D3DGUIForm::kBlit);
}

namespace
{
// zTest is pasted behind the ZTest command, so it may be a mode such as Always or a property name
// in brackets. The clip rectangle holds minimum x, y and maximum x, y in the mesh's own
// coordinates, before the matrix. The lower edge is inside and the upper one outside: with (0, 0,
// 100, 50) a pixel at x 0 is kept and one at x 100 is discarded, so neighbouring rectangles do not
// overlap.
std::string UIShaderTextWith(const char* name, const char* zTest)
{
    // _TextureSampleAdd is added before the tint is applied. With (1, 1, 1, 0) a sample of (0, 0,
    // 0, a) becomes (1, 1, 1, a) and takes on the vertex colour, so a texture with alpha alone can
    // be drawn by the same program.
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\nout vec4 tint;\nout vec2 place;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; "
                             "place = in_POSITION0.xy; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nuniform vec4 _TextureSampleAdd;\n"
                             "uniform float _UseClipRect;\nuniform vec4 _ClipRect;\nin vec2 uv;\nin vec4 tint;\nin vec2 place;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() {\n"
                             "  if (_UseClipRect > 0.5 && (place.x < _ClipRect.x || place.y < _ClipRect.y || place.x >= _ClipRect.z || "
                             "place.y >= _ClipRect.w)) discard;\n"
                             "  SV_Target0 = (texture(_MainTex, uv) + _TextureSampleAdd) * tint;\n}\n#endif\n";
    return std::string("Shader \"") + name + "\" {\nProperties { _MainTex (\"Sprite Texture\", 2D) = \"white\" {} }\nSubShader {\n" +
           "Tags { \"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\" }\n"
           "Pass { Blend SrcAlpha OneMinusSrcAlpha ZTest " +
           zTest + " ZWrite Off Cull Off\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]",
                              D3DTexturedVertexProgram({true, false, true, true})) +
           GlcoreProgramBlock("fp", glsl,
                              "Vector 0 [_TextureSampleAdd] Float 1 [_UseClipRect] Vector 2 [_ClipRect] SetTexture 0 [_MainTex] 2D 0",
                              D3DUIPixelProgram(false)) +
           "}\n}\nFallback Off\n}\n";
}
} // namespace

std::string UIShaderText() { return UIShaderTextWith("Fixtures/UI", "Always"); }

// The same shader with its depth test read from velka_GUIZTestMode. That name is not declared
// among the properties, so a material gives it no default and the drawing code has to set it.
std::string UIDepthShaderText() { return UIShaderTextWith("Fixtures/UI Depth", "[velka_GUIZTestMode]"); }

// The text form of the UI shader: colour from the vertex, and from the font texture just the
// alpha. The clip rectangle follows the same rule as in UIShaderTextWith and has to be kept in
// step with it. There is no _TextureSampleAdd here, so _UseClipRect moves to 0 and _ClipRect to 1.
std::string UITextShaderText()
{
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\nout vec4 tint;\nout vec2 place;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; "
                             "place = in_POSITION0.xy; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\n"
                             "uniform float _UseClipRect;\nuniform vec4 _ClipRect;\nin vec2 uv;\nin vec4 tint;\nin vec2 place;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() {\n"
                             "  if (_UseClipRect > 0.5 && (place.x < _ClipRect.x || place.y < _ClipRect.y || place.x >= _ClipRect.z || "
                             "place.y >= _ClipRect.w)) discard;\n"
                             "  SV_Target0 = vec4(tint.rgb, tint.a * texture(_MainTex, uv).a);\n}\n#endif\n";
    return "Shader \"Fixtures/UI Text\" {\nProperties { _MainTex (\"Font Texture\", 2D) = \"white\" {} }\nSubShader {\n"
           "Tags { \"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\" }\n"
           "Pass { Blend SrcAlpha OneMinusSrcAlpha ZTest Always ZWrite Off Cull Off\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]",
                              D3DTexturedVertexProgram({true, false, true, true})) +
           GlcoreProgramBlock("fp", glsl, "Float 0 [_UseClipRect] Vector 1 [_ClipRect] SetTexture 0 [_MainTex] 2D 0",
                              D3DUIPixelProgram(true)) +
           "}\n}\nFallback Off\n}\n";
}

namespace
{
// Immediate geometry in camera space: the view is the identity, so the
// matrix is the projection. The texture is not among the properties: a
// material's own value would hide the one the drawing code sets globally.
std::string TintedTextureShaderText(const char* name, const char* texture, const char* sample, D3DTextureBlend blend, const char* passState)
{
    // sample is a GLSL expression that has to use the sampler named by texture, plus uv and tint;
    // blend describes the same formula for Direct3D. The three are independent arguments, so
    // changing one without the others makes the renderers disagree or the GLSL fail to compile.
    const std::string glsl =
        std::string("!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                    "in vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\nout vec4 tint;\n"
                    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; "
                    "tint = in_COLOR0; }\n#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D ") +
        texture + ";\nin vec2 uv;\nin vec4 tint;\nlayout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = " + sample +
        "; }\n#endif\n";
    return std::string("Shader \"") + name +
           "\" {\nSubShader {\nTags { \"Queue\" = \"Transparent\" \"IgnoreProjector\" = \"True\" }\nPass { " + passState + "\n" +
           GlcoreProgramBlock("vp", glsl,
                              "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]",
                              D3DTexturedVertexProgram({true, false, true, false})) +
           GlcoreProgramBlock("fp", glsl, std::string("SetTexture 0 [") + texture + "] 2D 0",
                              D3DTexturePixelProgram(texture, blend, true)) +
           "}\n}\nFallback Off\n}\n";
}
} // namespace

// Flares ignore depth through ZTest Always, so hiding one behind an object is left to the code
// that draws it. Blend One One adds them to the picture, and a black texel adds nothing.
std::string FlareShaderText()
{
    return TintedTextureShaderText("Hidden/Internal-Flare", "_FlareTexture", "texture(_FlareTexture, uv) * tint",
                                   D3DTextureBlend::kTimesTint, "ZTest Always ZWrite Off Cull Off Fog { Mode Off } Blend One One");
}

std::string HaloShaderText()
{
    return TintedTextureShaderText("Hidden/Internal-Halo", "_HaloFalloff", "tint * texture(_HaloFalloff, uv).a",
                                   D3DTextureBlend::kTintTimesAlpha, "ZWrite Off Cull Off Fog { Mode Off } Blend One One");
}

// Projects a texture onto geometry that is drawn a second time. Points with w at or below 0 lie
// behind the projector and are discarded before the division, which would otherwise mirror the
// pattern there. Coordinates outside 0 to 1 are discarded too, so the edge texels are not smeared
// over the rest of the surface.
std::string ProjectorShaderText()
{
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Projector;\n"
                             "in vec4 in_POSITION0;\nout vec4 projected;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; projected = _Projector * in_POSITION0; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _ShadowTex;\nin vec4 projected;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() {\n  if (projected.w <= 0.0) discard;\n  vec2 uv = projected.xy / projected.w;\n"
                             "  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) discard;\n"
                             "  SV_Target0 = texture(_ShadowTex, uv);\n}\n#endif\n";
    // Offset -1, -1 pulls the repeated surface slightly towards the viewer, so it passes the depth
    // test against its own first drawing. The blocks are built without Direct3D programs, so this
    // shader has a glcore variant alone.
    return "Shader \"Fixtures/Projector\" {\nProperties { _ShadowTex (\"Pattern\", 2D) = \"white\" {} }\nSubShader {\n"
           "Pass { ZWrite Off ZTest LEqual Offset -1, -1\n" +
           GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] Matrix 4 [_Projector]") +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_ShadowTex] 2D 0") + "}\n}\nFallback Off\n}\n";
}

// Draws geometry in its vertex colours, opaque, with the default depth test and without writing
// depth. It declares no properties and needs no texture; the matrix is its single constant.
std::string LinesShaderText()
{
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "in vec4 in_COLOR0;\nout vec4 tint;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; tint = in_COLOR0; }\n"
                             "#endif\n#ifdef FRAGMENT\n#version 330\nin vec4 tint;\n"
                             "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = tint; }\n#endif\n";
    return "Shader \"Fixtures/Lines\" {\nSubShader {\nPass { ZWrite Off Cull Off\n" +
           GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Bind \"color\" Color Matrix 0 [glstate_matrix_mvp]",
                              D3DTexturedVertexProgram({false, false, true, false})) +
           GlcoreProgramBlock("fp", glsl, "", D3DTintPixelProgram()) + "}\n}\nFallback Off\n}\n";
}

namespace
{
// One variant of the billboard programs; faceCameraPosition turns each
// billboard toward the camera's position instead of the camera's plane.
std::string BillboardProgramText(bool faceCameraPosition)
{
    // Places billboard corners and picks one of several images by the viewing angle. Each vector
    // is a uniform of its own, because they are set as separate properties, so the loops also
    // collect the names into lists from which the shader builds arrays it can index. The 4 slots
    // and 32 images appear again in the array sizes, the clamps, BillboardSubPrograms and
    // BillboardShaderText, and must be changed in all of them.
    std::string uniforms = "uniform mat4 glstate_matrix_mvp;\nuniform vec4 _BillboardTangent;\nuniform float _CameraXZAngle;\n"
                           "uniform vec4 _WorldSpaceCameraPos;\n";
    std::string treeInfo, treeSize, rects;
    for (int k = 0; k < 4; ++k)
    {
        uniforms += "uniform vec4 _TreeInfo" + std::to_string(k) + ";\nuniform vec4 _TreeSize" + std::to_string(k) + ";\n";
        treeInfo += std::string(k > 0 ? ", " : "") + "_TreeInfo" + std::to_string(k);
        treeSize += std::string(k > 0 ? ", " : "") + "_TreeSize" + std::to_string(k);
    }
    for (int i = 0; i < 32; ++i)
    {
        uniforms += "uniform vec4 _ImageTexCoords" + std::to_string(i) + ";\n";
        rects += std::string(i > 0 ? ", " : "") + "_ImageTexCoords" + std::to_string(i);
    }
    // info.x is the number of images, info.y images per radian and info.z the first image. With 8
    // images, info.y about 1.273 and first image 8, an angle of 3.14 gives step 4 and image 12;
    // just below a full turn the step is 8, which % count takes back to 0. The 1e-6 keeps the
    // cross product from being zero when the camera is straight above. A rectangle of (0.5, 0.5,
    // -0.25, -0.25) at corner (0, 0) reads at (0.75, 0.5).
    return std::string("!!GL3x\n#ifdef VERTEX\n#version 330\n") + (faceCameraPosition ? "#define BILLBOARD_FACE_CAMERA_POS 1\n" : "") +
           uniforms +
           "in vec4 in_POSITION0;\nin vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nin vec4 in_TEXCOORD1;\nout vec2 uv;\n"
           "void main() {\n"
           // The slot of the instance's asset in its group rides in the colour's alpha byte.
           "  int slot = clamp(int(in_COLOR0.a * 255.0 + 0.5), 0, 3);\n"
           "  vec4 infos[4] = vec4[4](" +
           treeInfo + ");\n  vec4 sizes[4] = vec4[4](" + treeSize + ");\n  vec4 rects[32] = vec4[32](" + rects +
           ");\n"
           "  vec4 info = infos[slot];\n  vec4 size = sizes[slot];\n"
           "#ifdef BILLBOARD_FACE_CAMERA_POS\n"
           "  vec3 toCamera = _WorldSpaceCameraPos.xyz - in_POSITION0.xyz;\n"
           "  vec3 tangent = normalize(cross(vec3(0.0, 1.0, 0.0), vec3(toCamera.x, 0.0, toCamera.z) + vec3(0.0, 0.0, 1e-6)));\n"
           "  float angle = atan(-tangent.x, tangent.z);\n"
           "#else\n"
           "  vec3 tangent = _BillboardTangent.xyz;\n  float angle = _CameraXZAngle;\n"
           "#endif\n"
           "  vec3 corner = tangent * ((in_TEXCOORD0.x - 0.5) * size.x * in_TEXCOORD1.x) +\n"
           "                vec3(0.0, (in_TEXCOORD0.y * size.y + size.z) * in_TEXCOORD1.y, 0.0);\n"
           "  gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xyz + corner, 1.0);\n"
           // The view nearest the camera's heading around the billboard.
           "  float turns = mod(angle + in_TEXCOORD1.z, 6.2831853);\n"
           "  int count = max(int(info.x + 0.5), 1);\n"
           "  int image = clamp(int(info.z + 0.5) + int(floor(turns * info.y + 0.5)) % count, 0, 31);\n"
           "  vec4 rect = rects[image];\n"
           // Rotated images are stored with negative extents, their axes swapped.
           "  uv = rect.z < 0.0 ? rect.xy - rect.zw * vec2(1.0 - in_TEXCOORD0.y, in_TEXCOORD0.x) : rect.xy + rect.zw * in_TEXCOORD0.xy;\n"
           "}\n#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nuniform float _Cutoff;\nin vec2 uv;\n"
           "layout(location = 0) out vec4 SV_Target0;\n"
           "void main() {\n  vec4 c = texture(_MainTex, uv);\n  if (c.a < _Cutoff) discard;\n  SV_Target0 = c;\n}\n#endif\n";
}

std::string BillboardSubPrograms(const char* stage)
{
    // Compares the text and not the pointer. Anything other than "vp" is treated as the fragment
    // stage and gets the texture bindings.
    const bool vertex = std::string(stage) == "vp";
    std::string out = std::string("Program \"") + stage + "\" { ";
    // Both stages get both variants, the plain one first, with an empty Keywords block.
    for (bool face : {false, true})
    {
        std::string body = face ? "Keywords { \"BILLBOARD_FACE_CAMERA_POS\" } " : "Keywords { } ";
        if (vertex)
        {
            body += "Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 Bind \"texcoord1\" TexCoord1 "
                    "Matrix 0 [glstate_matrix_mvp] Vector 4 [_BillboardTangent] Float 5 [_CameraXZAngle] Vector 6 [_WorldSpaceCameraPos] ";
            // The fixed bindings use 0 to 6, so the running number starts at 7. The info and size
            // vectors alternate up to 14, and the 32 image rectangles take 15 to 46. A further
            // constant before the loops means raising this start.
            int reg = 7;
            for (int k = 0; k < 4; ++k)
            {
                body += "Vector " + std::to_string(reg++) + " [_TreeInfo" + std::to_string(k) + "] ";
                body += "Vector " + std::to_string(reg++) + " [_TreeSize" + std::to_string(k) + "] ";
            }
            for (int i = 0; i < 32; ++i)
                body += "Vector " + std::to_string(reg++) + " [_ImageTexCoords" + std::to_string(i) + "] ";
        }
        else
            body += "SetTexture 0 [_MainTex] 2D 0 Float 0 [_Cutoff] ";
        // The GLSL for the variant holds both stages, so the fragment block contains the vertex
        // part with its define as well.
        out += "SubProgram \"glcore \" { " + body + "\"" + BillboardProgramText(face) + "\" } ";
    }
    return out + "}\n";
}
} // namespace

std::string BillboardShaderText()
{
    // The per-group values are properties so that a group material's own
    // values reach the programs; the camera's block (tangent, angle) is
    // set globally and must not be hidden by a material default.
    std::string properties = "Properties { _MainTex (\"Images\", 2D) = \"white\" {} _Cutoff (\"Alpha cut-off\", Float) = 0.5\n";
    // The counts have to match the uniforms in BillboardProgramText: a vector missing here could
    // not be set through a material. The defaults of 0 give a billboard no size, so nothing is
    // drawn until real values arrive.
    for (int k = 0; k < 4; ++k)
        properties += "_TreeInfo" + std::to_string(k) + " (\"Tree info\", Vector) = (0, 0, 0, 0) _TreeSize" + std::to_string(k) +
                      " (\"Tree size\", Vector) = (0, 0, 0, 0)\n";
    for (int i = 0; i < 32; ++i)
        properties += "_ImageTexCoords" + std::to_string(i) + " (\"Image\", Vector) = (0, 0, 0, 0)\n";
    properties += "}\n";
    return "Shader \"Fixtures/Billboard\" {\n" + properties + "SubShader {\nTags { \"Queue\" = \"AlphaTest\" }\nPass { Cull Off\n" +
           BillboardSubPrograms("vp") + BillboardSubPrograms("fp") + "}\n}\nFallback Off\n}\n";
}

// Six small shaders that refer to one another in different ways: by Fallback, UsePass and
// Dependency, one to itself, and one through a stored reference. The first is the target of the
// others, apart from the one that falls back to itself. Callers rely on the IDs first to first + 5
// being taken.
std::vector<ShaderAssetFixture> MakeLinkedShaderAssets(SInt64 first)
{
    std::vector<ShaderAssetFixture> out;
    out.push_back({first, GlcoreShaderText("Fixtures/Unlit"), {}, false, true});
    out.push_back({first + 1, GlcoreShaderText("Fixtures/FallsBack", "", "Fallback \"Fixtures/Unlit\"\n"), {}, false, true});
    out.push_back({first + 2, "Shader \"Fixtures/Borrows\" { SubShader { UsePass \"Fixtures/Unlit/BASE\" } }\n", {}, false, true});
    out.push_back(
        {first + 3, GlcoreShaderText("Fixtures/Depends", "", "Dependency \"BaseMapShader\" = \"Fixtures/Unlit\"\n"), {}, false, true});
    out.push_back({first + 4, GlcoreShaderText("Fixtures/Self", "", "Fallback \"Fixtures/Self\"\n"), {}, false, true});
    // The one entry with a stored dependency: it points to local ID first, so the unlit shader has
    // to stay at that ID. It is marked as baked and left out of the mapper, so it can be loaded by
    // ID but not found by name there.
    out.push_back({first + 5, "Shader \"Fixtures/Baked\" { Fallback \"Fixtures/Unlit\" }\n", {first}, true, false});
    return out;
}

std::vector<ShaderAssetFixture> MakeResourceShaderAssets()
{
    // The linked shaders take six IDs, and the one added here gets the next,
    // kResourceLinkedShaderFirst + 6. Taking the number from the size keeps it right when the
    // linked list grows.
    std::vector<ShaderAssetFixture> out = MakeLinkedShaderAssets(kResourceLinkedShaderFirst);
    out.push_back(
        {kResourceLinkedShaderFirst + SInt64(out.size()), "Shader \"Fixtures/NoPrograms\" { SubShader { Pass { } } }\n", {}, false, true});
    return out;
}

// Stores the parser texts as shader assets, numbered in table order. The fixture's own name and
// renderer number are not stored; the object is named after the Shader line in its text. The four
// program fixtures share one text, so they become four objects with the same shader name and
// different IDs.
std::vector<ShaderAssetFixture> MakeParserTextShaderAssets(SInt64 first)
{
    std::vector<ShaderAssetFixture> out;
    for (const CorvexFixture& f : GetCorvexFixtures())
        out.push_back({first++, f.text, {}, false, true});
    return out;
}

// Adds one object per entry and, if mapperLocalID is above 0, a mapper naming the registered ones.
// IDs are taken as given and not checked here, so the caller has to keep them distinct across all
// calls on the same description.
void AddShaderAssets(SerializedFileDescription& description, const std::vector<ShaderAssetFixture>& shaders, SInt64 mapperLocalID)
{
    for (const ShaderAssetFixture& s : shaders)
    {
        auto* object = static_cast<ShaderStandIn*>(ShaderStandIn::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
        Object::CalculateCachedClassID(object);
        // The object's name is read from the text, and AddMapper reads it the same way, so the
        // stored name and the mapper's key agree.
        object->SetNameCpp(VelkaStr(NameOfText(s.text).c_str()));
        object->SetScriptTextUnchecked(VelkaStr(s.text.c_str(), s.text.size()));
        // File number 0 is the file being described, so a dependency can point just to shaders
        // stored beside this one. The target need not have been added yet, as the reference is no
        // more than a number.
        for (SInt64 id : s.dependencies)
            object->dependencies.push_back(PPtr<StoredShaderRef>(FixtureReference(0, id)));
        object->baked = s.baked;
        // The object has to be complete at this point; it is deleted in the next step, before the
        // description is serialized.
        AddObjectToDescription(description, *object, s.localID);
        DeleteObjectUnlocked(object);
    }
    if (mapperLocalID > 0)
        AddMapper(description, shaders, 0, mapperLocalID);
}

namespace
{
// A mapper naming the given shaders as objects of the built-in resources.
void AddMapperOfBuiltinResources(SerializedFileDescription& description, std::vector<ShaderAssetFixture> named, SInt64 mapperLocalID)
{
    // Adds the external file first, because its number is the size of the list afterwards:
    // externals count from 1, as 0 is the file itself. With one external already present the new
    // one gets number 2. Each call adds an entry, even if the same path is there already. The
    // shaders themselves are not stored, so their IDs have to be those AddBuiltinShaderResources
    // writes.
    description.externals.emplace_back();
    description.externals.back().pathName = "library/velka default resources";
    AddMapper(description, named, int(description.externals.size()), mapperLocalID);
}

std::vector<ShaderAssetFixture> BuiltinFilterAndShadowShaders()
{
    // The registered shaders of the built-in resources. AddBuiltinShaderResources lists the same
    // shaders once more among its own; one added here and not there would give a mapper entry that
    // points to no object. The GUI, sprite and splash shaders are stored there without being
    // registered, so they do not appear in this list.
    std::vector<ShaderAssetFixture> named = MakeCubeFilterShaderAssets();
    for (const ShaderAssetFixture& s : MakeScreenSpaceShadowShaderAssets())
        named.push_back(s);
    for (const ShaderAssetFixture& s : MakeDeferredReflectionsShaderAssets())
        named.push_back(s);
    for (const ShaderAssetFixture& s : MakeDeferredLightingShaderAssets())
        named.push_back(s);
    named.push_back({kBlitCopyShaderLocalID, BlitCopyShaderText(), {}, false, true});
    named.push_back({kFlareShaderLocalID, FlareShaderText(), {}, false, true});
    named.push_back({kHaloShaderLocalID, HaloShaderText(), {}, false, true});
    for (const ShaderAssetFixture& s : MakeTerrainShaderAssets())
        named.push_back(s);
    for (const ShaderAssetFixture& s : MakeTerrainTreeShaderAssets())
        named.push_back(s);
    return named;
}
} // namespace

// For a resource file written with linkedShaders set: the mapper names the linked test shaders as
// well as the built-in ones. Used with a file written without them, its first entries would point
// to objects that do not exist.
void AddResourceShaderMapper(SerializedFileDescription& description, SInt64 mapperLocalID)
{
    std::vector<ShaderAssetFixture> named = MakeResourceShaderAssets();
    for (const ShaderAssetFixture& s : BuiltinFilterAndShadowShaders())
        named.push_back(s);
    AddMapperOfBuiltinResources(description, std::move(named), mapperLocalID);
}

// The counterpart for a resource file without the linked shaders; it names the built-in ones
// alone.
void AddBuiltinShaderMapper(SerializedFileDescription& description, SInt64 mapperLocalID)
{
    AddMapperOfBuiltinResources(description, BuiltinFilterAndShadowShaders(), mapperLocalID);
}

void WriteShaderAssetFile(SerializeByteArray& out, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    // The mapper has ID 1, the linked shaders 10 to 15 and the ten parser texts 100 to 109. The
    // linked list has room to grow up to 99 before it would run into the parser texts.
    std::vector<ShaderAssetFixture> shaders = MakeLinkedShaderAssets(10);
    for (const ShaderAssetFixture& s : MakeParserTextShaderAssets(100))
        shaders.push_back(s);
    AddShaderAssets(description, shaders, 1);
    WriteSerializedFile(description, out);
}

void WriteBuiltinShaderResourceFile(SerializeByteArray& out, bool bigEndian, bool typeTrees, bool linkedShaders)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    AddBuiltinShaderResources(description, linkedShaders);
    WriteSerializedFile(description, out);
}

// Fills a description with the contents of the built-in resource file: the shaders and one sprite
// material. The IDs are fixed numbers that other files store in their references, so an ID must
// not be changed or reused for another shader. linkedShaders adds the test shaders on top without
// moving the rest.
void AddBuiltinShaderResources(SerializedFileDescription& description, bool linkedShaders)
{
    // Both end in Fallback Off, so they lean on no other shader. The clear shader also switches
    // off depth test, depth writing and culling, so it covers its target whatever the depth buffer
    // holds.
    std::vector<ShaderAssetFixture> shaders = {
        {17, GlcoreShaderText("Hidden/InternalErrorShader", "", "Fallback Off\n"), {}, false, false},
        {68, GlcoreShaderText("Hidden/InternalClear", "ZTest Always ZWrite Off Cull Off", "Fallback Off\n"), {}, false, false},
    };
    for (const ShaderAssetFixture& s : MakeCubeFilterShaderAssets())
        shaders.push_back(s);
    for (const ShaderAssetFixture& s : MakeScreenSpaceShadowShaderAssets())
        shaders.push_back(s);
    for (const ShaderAssetFixture& s : MakeDeferredReflectionsShaderAssets())
        shaders.push_back(s);
    for (const ShaderAssetFixture& s : MakeDeferredLightingShaderAssets())
        shaders.push_back(s);
    shaders.push_back({kBlitCopyShaderLocalID, BlitCopyShaderText(), {}, false, true});
    shaders.push_back({kFlareShaderLocalID, FlareShaderText(), {}, false, true});
    shaders.push_back({kHaloShaderLocalID, HaloShaderText(), {}, false, true});
    // From here to the terrain shaders the registered flag is false: these are meant to be reached
    // by local ID. The flag has no effect within this function, since no mapper is written; it
    // keeps the entries in line with the list in BuiltinFilterAndShadowShaders.
    shaders.push_back({kSpritesDefaultShaderLocalID, SpritesDefaultShaderText(), {}, false, false});
    shaders.push_back({kGUITextureShaderLocalID, GUITextureShaderText(), {}, false, false});
    shaders.push_back({kGUITextureClipShaderLocalID, GUITextureClipShaderText(), {}, false, false});
    shaders.push_back({kGUITextureClipTextShaderLocalID, GUITextureClipTextShaderText(), {}, false, false});
    shaders.push_back({kGUITextureBlitShaderLocalID, GUITextureBlitShaderText(), {}, false, false});
    shaders.push_back({kSplashBlitCopyShaderLocalID, SplashBlitCopyShaderText(), {}, false, false});
    shaders.push_back({kSplashShadowCasterShaderLocalID, SplashShadowCasterShaderText(), {}, false, false});
    shaders.push_back({kSplashShadowBlurShaderLocalID, SplashShadowBlurShaderText(), {}, false, false});
    shaders.push_back({kSplashShadowReceiverShaderLocalID, SplashShadowReceiverShaderText(false), {}, false, false});
    shaders.push_back({kSplashShadowReceiverSimpleShaderLocalID, SplashShadowReceiverShaderText(true), {}, false, false});
    for (const ShaderAssetFixture& s : MakeTerrainShaderAssets())
        shaders.push_back(s);
    for (const ShaderAssetFixture& s : MakeTerrainTreeShaderAssets())
        shaders.push_back(s);
    if (linkedShaders)
        for (const ShaderAssetFixture& s : MakeResourceShaderAssets())
            shaders.push_back(s);
    // Mapper ID 0 writes none into this file. The mapper that names these shaders is put into
    // another file by AddResourceShaderMapper or AddBuiltinShaderMapper.
    AddShaderAssets(description, shaders, 0);
    MaterialAssetFixture sprites;
    sprites.localID = kSpritesDefaultMaterialLocalID;
    sprites.name = "Sprites-Default";
    sprites.shaderLocalID = kSpritesDefaultShaderLocalID;
    // Gives the name alone, so the entry has scale 1, offset 0 and no texture. The material thus
    // stores a slot for _MainTex that is still empty.
    sprites.texEnvs.push_back(MaterialTexEnvFixture{"_MainTex"});
    // The material refers to the sprite shader by local ID in the same file, so that shader has to
    // be among the ones added above.
    AddMaterialAssets(description, {sprites});
}
