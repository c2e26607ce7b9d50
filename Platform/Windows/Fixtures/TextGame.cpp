#include "Platform/Windows/Fixtures/TextGame.h"

#include <string>

#include "Platform/Windows/Fixtures/DynamicFontAssets.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Text/Fixtures/OutlineFontWriter.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace textgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kTextGameProbeScript = 4980;
constexpr SInt64 kTextGameShader = 9300;
constexpr SInt64 kTextGameFontTexture = 9301;
constexpr SInt64 kTextGameFontMaterial = 9302;
constexpr SInt64 kTextGameFont = 9303;
constexpr SInt64 kTextGameCameraObject = 9310;
constexpr SInt64 kTextGameLabelObject = 9320;
constexpr UInt16 kTextGameMainCameraTag = 5;

// The vertex colour, its alpha scaled by the glyph coverage.
std::string TextGameShaderText()
{
    const std::string glsl =
        "\"!!GL3x\n"
        "#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
        "in vec4 in_TEXCOORD0;\nout vec2 v_UV;\nout vec4 v_Color;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; v_UV = in_TEXCOORD0.xy; v_Color = in_COLOR0; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 v_UV;\nin vec4 v_Color;\n"
        "layout(location = 0) out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = vec4(v_Color.rgb, v_Color.a * texture(_MainTex, v_UV).a); }\n#endif\n\"";
    return "Shader \"Test/Text\" { Properties { _MainTex (\"Font Texture\", 2D) = \"white\" {} } "
           "SubShader { Tags { \"Queue\"=\"Transparent\" } Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off ZWrite Off ZTest Always "
           "Blend SrcAlpha OneMinusSrcAlpha "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0 "
           "Matrix 0 [glstate_matrix_mvp] " +
           glsl + " } } Program \"fp\" { SubProgram \"glcore \" { SetTexture 0 [_MainTex] 2D 0 " + glsl + " } } } } Fallback Off }";
}

// Printable letters as bars of eight heights, so "Hello" and "World" differ
// letter by letter.
std::vector<char> TextGameBarFontData()
{
    OutlineFont outline;
    outline.family = "Bars";
    outline.unitsPerEm = TextGame::kUnitsPerEm;
    outline.ascender = 900;
    outline.descender = -124;
    OutlineGlyph space;
    space.character = ' ';
    space.advance = 320;
    outline.glyphs.push_back(space);
    for (uint16_t c = 0x21; c < 0x7F; ++c)
        outline.glyphs.push_back(OutlineSquareGlyph(c, 128, 0, 512, 200 + (c % 8) * 100, 640));
    return WriteOutlineFont(outline);
}

} // namespace textgame

std::vector<int64_t> TextGameScriptIDs() { return {textgame::kTextGameProbeScript}; }

void AddTextGame(SceneFileFixture& fixture)
{
    using namespace textgame;
    SerializedFileDescription& description = fixture.Description();
    AddDynamicFontAssets(description, {kTextGameShader, kTextGameFontMaterial, kTextGameFontTexture, kTextGameFont}, TextGameShaderText(),
                         "Bars", "Font Material", TextGame::kFontSize, TextGameBarFontData());
    AddMonoScriptToDescription(description, kTextGameProbeScript, GameAssemblyScript("Demo", "TextProbe"));

    AddGameObjectWithTransform(fixture, kTextGameCameraObject, "Main Camera", {{CLASS_ID(Camera), kTextGameCameraObject + 2}},
                               kTextGameMainCameraTag, Vector3f(0, 0, 0));
    Camera* camera = ProduceObjectToWrite<Camera>(CLASS_ID(Camera));
    camera->Reset();
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetRenderingPath(1); // forward
    fixture.AddOwnedComponent(kTextGameCameraObject + 2, *camera, kTextGameCameraObject);
    DeleteObjectUnlocked(camera);

    // 32-pixel letters at a tenth of a unit a pixel, 10 units in front of a
    // 60-degree camera: the text covers the middle of the screen.
    AddGameObjectWithTransform(
        fixture, kTextGameLabelObject, "Label",
        {{CLASS_ID(MeshRenderer), kTextGameLabelObject + 2}, {102, kTextGameLabelObject + 3}, {114, kTextGameLabelObject + 4}}, 0,
        Vector3f(0, 0, 10));
    MeshRenderer* renderer = ProduceObjectToWrite<MeshRenderer>(CLASS_ID(MeshRenderer));
    renderer->Reset();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kTextGameFontMaterial)), 0);
    renderer->SetShadowCastingMode(kShadowCastingOff);
    renderer->SetReceiveShadows(false);
    fixture.AddOwnedComponent(kTextGameLabelObject + 2, *renderer, kTextGameLabelObject);
    DeleteObjectUnlocked(renderer);
    StoredTextMesh text;
    text.gameObjectPathID = kTextGameLabelObject;
    text.text = TextGame::kFirstText;
    text.anchor = 4; // middle centre
    text.alignment = 1;
    text.fontPathID = kTextGameFont;
    AddTextMeshToDescription(description, text, kTextGameLabelObject + 3);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kTextGameLabelObject + 4;
    behaviour.gameObject = kTextGameLabelObject;
    behaviour.script = kTextGameProbeScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
