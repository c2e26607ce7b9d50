/*
 * Builds a camera whose scripts filter its picture, together with the two shaders and two
 * materials they draw with. References run by local ID from behaviour to material to shader, and
 * from behaviour to script, so the constants below tie the scene together. The native camera is
 * filled, written and deleted, whereas the behaviours are stored records with their field values
 * attached by AddBehaviour. The order of the camera's component list matters, because image
 * filters on a camera run in component order.
 */
#include "Platform/Windows/Fixtures/ImageFilterGame.h"

#include <string>

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace imagefiltergame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kShowScript = 17800;
constexpr SInt64 kLowRangeScript = 17801;
constexpr SInt64 kInvertScript = 17802;
constexpr SInt64 kOpaqueScript = 17803;
constexpr SInt64 kThrowingScript = 17804;
constexpr SInt64 kInvertShader = 17805;
constexpr SInt64 kFlatShader = 17806;
constexpr SInt64 kInvertMaterial = 17807;
constexpr SInt64 kFlatMaterial = 17808;
// The camera object uses 17810 to 17816: itself, its transform, the Camera and four behaviours.
constexpr SInt64 kCameraObject = 17810;
// 5 is the built-in MainCamera tag, by which Camera.main finds the camera.
constexpr UInt16 kMainCameraTag = 5;

// Gives different scripts different negative type numbers: 17800 becomes 4900 - 17800 - 1 =
// -12901, and 17801 becomes -12902. An ID below 4900 would no longer give a negative number.
SInt32 ScriptType(SInt64 script) { return SInt32(4900 - script - 1); }

// One minus _MainTex, unlit.
std::string InvertShaderText()
{
    // Both stages live in one text, each behind its own #ifdef, so the same string serves the
    // vertex and the fragment block below.
    const std::string glsl = "!!GL3x\n"
                             "#ifdef VERTEX\n#version 150\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\n"
                             "out vec2 uv;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 150\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 _glesFragData;\n"
                             "void main() { _glesFragData = vec4(vec3(1.0) - texture(_MainTex, uv).rgb, 1.0); }\n#endif\n";
    // The pass ignores and leaves alone the depth buffer and draws both faces, so a full-screen
    // quad covers the whole target whatever was drawn before. The property must be called
    // _MainTex, since Graphics.Blit binds its source under that name.
    return "Shader \"Fixtures/Invert\" {\nProperties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"
           "SubShader { Pass { Name \"Base\" Cull Off ZTest Always ZWrite Off\n" +
           GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]") +
           GlcoreProgramBlock("fp", glsl, "SetTexture 0 [_MainTex] 2D 0") + "} }\n}\n";
}

// Maps 0..255 to 0..1 with full alpha: 200 becomes about 0.784. The array reference makes the
// compiler refuse anything but exactly three bytes.
ColorRGBAf FromBytes(const uint8_t (&rgb)[3]) { return ColorRGBAf(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1); }

// Stores one behaviour on the camera object. The localID has to appear in the camera's component
// list as well, and className has to be the class registered for the script.
void AddBehaviour(SerializedFileDescription& description, SInt64 localID, SInt64 script, const char* className,
                  const std::vector<StoredValueField>& fields)
{
    StoredMonoBehaviour behaviour;
    behaviour.localID = localID;
    behaviour.gameObject = kCameraObject;
    behaviour.script = script;
    // The values are built with the description's own byte order, so that they agree with the file
    // they go into.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, className, fields),
                                 ScriptType(script));
}
} // namespace imagefiltergame

std::vector<int64_t> ImageFilterGameScriptIDs()
{
    using namespace imagefiltergame;
    // ThrowingFilter is listed too, though no stored behaviour uses it.
    return {kShowScript, kLowRangeScript, kInvertScript, kOpaqueScript, kThrowingScript};
}

void AddImageFilterGame(SceneFileFixture& fixture)
{
    using namespace imagefiltergame;
    SerializedFileDescription& description = fixture.Description();
    AddShaderAssets(description,
                    {{kInvertShader, InvertShaderText(), {}, false, false},
                     {kFlatShader, GlcoreShaderText("Fixtures/Flat", "Cull Off"), {}, false, false}},
                    0);
    MaterialAssetFixture invert;
    invert.localID = kInvertMaterial;
    invert.name = "Invert";
    invert.shaderLocalID = kInvertShader;
    MaterialAssetFixture flat;
    flat.localID = kFlatMaterial;
    flat.name = "Flat";
    flat.shaderLocalID = kFlatShader;
    flat.colors = {{"_Color", FromBytes(ImageFilterGame::kQuadColor)}};
    AddMaterialAssets(description, {invert, flat});

    // ThrowingFilter gets a script entry but no behaviour below, because the show script adds it
    // while the game runs.
    const std::pair<SInt64, const char*> scripts[] = {{kShowScript, "ImageFilterShow"},
                                                      {kLowRangeScript, "LowRangeCopy"},
                                                      {kInvertScript, "InvertFilter"},
                                                      {kOpaqueScript, "OpaqueCopy"},
                                                      {kThrowingScript, "ThrowingFilter"}};
    for (const auto& [localID, className] : scripts)
        AddMonoScriptToDescription(description, localID, GameAssemblyScript("Demo", className));

    // Behaviours + 3 to + 6 are the show, the low-range copy, the inverter and the opaque copy.
    // Reordering the entries would change the order in which the filters get the picture.
    AddGameObjectWithTransform(fixture, kCameraObject, "Main Camera",
                               {{CLASS_ID(Camera), kCameraObject + 2},
                                {114, kCameraObject + 3},
                                {114, kCameraObject + 4},
                                {114, kCameraObject + 5},
                                {114, kCameraObject + 6}},
                               kMainCameraTag, ImageFilterGame::kCameraPosition);
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    // 2 clears to a solid colour, so the background set next fills whatever the quad leaves
    // uncovered.
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(FromBytes(ImageFilterGame::kBackground));
    camera.SetRenderingPath(1); // forward
    camera.SetFov(60.0f);
    camera.SetHDR(true);
    // The camera is destroyed by this call, so its settings must be complete before it and the
    // reference must not be used after it.
    AddOwnedComponentAndDelete(fixture, kCameraObject + 2, camera, kCameraObject);

    // The field name has to match the script's field, which receives the material through its
    // local ID.
    AddBehaviour(description, kCameraObject + 3, kShowScript, "ImageFilterShow", {StoredReferenceField("flat", kFlatMaterial, "Material")});
    AddBehaviour(description, kCameraObject + 4, kLowRangeScript, "LowRangeCopy", {});
    AddBehaviour(description, kCameraObject + 5, kInvertScript, "InvertFilter",
                 {StoredReferenceField("invert", kInvertMaterial, "Material")});
    AddBehaviour(description, kCameraObject + 6, kOpaqueScript, "OpaqueCopy", {});
}
