/*
 * Builds the demo scene as serialized objects, and the shader text and meshes that other fixtures
 * reuse. PrepareDemoFrameWriter has to run first, on the writing thread, since it registers the
 * engine classes and sets up the device and property names that producing objects relies on.
 * AddDemoFrame then asks AddDemoFrameParts for the full scene; a mask of parts can leave out
 * audio, UI, animation, physics or particles. Objects are linked by fixed local IDs, so each
 * component list written with a game object must match the components added after it, under the
 * same part conditions.
 */
#include "Platform/Windows/Fixtures/DemoFrame.h"

#include <cmath>
#include <tuple>
#include <vector>

#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/Fixtures/DemoTune.h"
#include "Platform/Windows/Fixtures/DynamicFontAssets.h"
#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Platform/Windows/Fixtures/MeshWriting.h"
#include "Platform/Windows/Fixtures/SkinnedAnimatorGame.h"
#include "Runtime/Animation/Fixtures/AnimationClipFixtures.h"
#include "Runtime/Animation/Fixtures/AnimationComponentFixtures.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Fixtures/AudioSourceFixtures.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Effects/Flare.h"
#include "Runtime/Camera/Effects/FlareLayer.h"
#include "Runtime/Camera/Effects/Halo.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Camera/Effects/Projector.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/GfxDevice/D3D/Fixtures/D3DSubPrograms.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Particles/Fixtures/ParticleFixtures.h"
#include "Runtime/Particles/Fixtures/ParticleMaterialFixtures.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Joints/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Sprites/Fixtures/SpriteFixtures.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Fixtures/UIFixtures.h"
#include "Runtime/Video/MovieTexture.h"

namespace
{
// After the demo game's objects (5000 on) and below the managers' range.
constexpr SInt64 kShader = 6000;
// The assets of the cube come first, one number each. Game objects follow at round numbers, with
// their components at small offsets: the camera is 6010, its Camera component 6012 and its HUD
// script 6016.
constexpr SInt64 kTexture = 6001;
constexpr SInt64 kMaterial = 6002;
constexpr SInt64 kMesh = 6003;
constexpr SInt64 kCameraObject = 6010;
constexpr SInt64 kCubeObject = 6020;
constexpr SInt64 kLightObject = 6030;
constexpr SInt64 kRenderSettings = 6040;
constexpr SInt64 kGroundTexture = 6050;
constexpr SInt64 kGroundMaterial = 6051;
constexpr SInt64 kGroundMesh = 6052;
constexpr SInt64 kGroundObject = 6060;
// AddTitleCard passes these as first to first + 3, so the title's shader is 6070, its material
// 6071, its texture 6072 and its font 6073. The status line starts right after, at 6074.
constexpr SInt64 kTitleFont = 6070;    // four assets: shader, material, texture, font
constexpr SInt64 kStatusFont = 6074;   // the same four of the status line
constexpr SInt64 kTitleCanvas = 6080;  // + 1 rect transform, + 2 canvas
constexpr SInt64 kTitleObject = 6090;  // + 1 rect transform, + 3 renderer, + 4 script
constexpr SInt64 kStatusObject = 6095; // the same
// The dropped bodies: their texels, materials and meshes, the ball's physic
// material, then each object at a multiple of ten (+ 1 transform, + 2
// filter, + 3 renderer, + 4 collider, + 5 rigidbody, + 6 script).
constexpr SInt64 kBodyTextures = 6100;  // ramp, crate, ball, capsule
// Textures and materials run in parallel: entry i of one belongs to entry i of the other. The
// crate, entry 1, has texture 6101 and material 6111.
constexpr SInt64 kBodyMaterials = 6110; // the same order
constexpr SInt64 kRampMesh = 6120;
constexpr SInt64 kCrateMesh = 6121;
constexpr SInt64 kBallMesh = 6122;
constexpr SInt64 kCapsuleMesh = 6123;
constexpr SInt64 kBouncy = 6124;
constexpr SInt64 kRampObject = 6130;
constexpr SInt64 kCrateObject = 6140;
constexpr SInt64 kBallObject = 6150;
constexpr SInt64 kCapsuleObject = 6160;
constexpr SInt64 kSparkShader = 6170;
constexpr SInt64 kSparkMaterial = 6171;
constexpr SInt64 kSparkSheet = 6172;
constexpr SInt64 kTrailShader = 6173;
constexpr SInt64 kTrailMaterial = 6174;
constexpr SInt64 kSparksObject = 6180; // + 2 system, + 3 renderer
// The trail sits at 6157, between the ball's script at + 6 and its audio source at + 8.
constexpr SInt64 kBallTrail = kBallObject + 7;
// Gives 6148 for the crate, 6158 for the ball and 6168 for the capsule, still below the next
// object's number.
constexpr SInt64 kBodyVoice = 8; // each body's audio source, from its object's ID
constexpr SInt64 kTune = 6190;
constexpr SInt64 kIconTexture = 6200;
constexpr SInt64 kIconSprite = 6201;
constexpr SInt64 kIconShader = 6202;
constexpr SInt64 kIconMaterial = 6203;
constexpr SInt64 kIconObject = 6210; // + 1 rect transform, + 3 renderer, + 4 script
constexpr UInt16 kMainCameraTag = 5;
// The game runs at 50 frames a second of game time (the director's rate);
// the turn's keys cover the demo's frames and more.
constexpr int kGameFramesPerSecond = 50;
// At 50 frames a second 128 frames last 2.56 seconds; the clip holds its last key from there on.
constexpr int kTurnFrames = 128;

// The factor is pi / 180, as EulerToQuaternion works in radians: 90 degrees become about 1.5708.
Quaternionf EulerDegrees(const Vector3f& degrees) { return EulerToQuaternion(degrees * 0.017453292f); }

// texel × (ambient + light colour × max(0, N·L) × shadow); the light's
// direction and colour and the ambient come from the engine's built-in
// values. The shadowed variant reads the light's attenuation from the
// screen-space shadow mask at the fragment's pixel.
std::string LitTexturedGlsl(bool screenShadows)
{
    // The extra uniforms are declared just for the shadowed variant, so the plain one needs no
    // shadow mask or screen size bound.
    const std::string shadowUniforms = screenShadows ? "uniform sampler2D _ShadowMapTexture;\nuniform vec4 _ScreenParams;\n" : "";
    // Dividing the fragment's pixel position by the screen size gives coordinates from 0 to 1 in
    // the mask: pixel centre 320.5 on a screen 640 wide reads at about 0.501. Without shadows the
    // factor is 1 and drops out of the product.
    const std::string attenuation =
        screenShadows ? "float a = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;" : "float a = 1.0;";
    // Both stages stand in one text behind guards. The normal is multiplied with w = 0 so that the
    // object's translation does not reach it, and it is normalized again in the fragment stage
    // because scaling and interpolation change its length.
    return "!!GL3x\n"
           "#ifdef VERTEX\n#version 150\n"
           "uniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
           "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nin vec4 in_TEXCOORD0;\n"
           "out vec3 v_Normal;\nout vec2 v_UV;\n"
           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; v_Normal = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;"
           " v_UV = in_TEXCOORD0.xy; }\n#endif\n"
           "#ifdef FRAGMENT\n#version 150\n"
           "uniform sampler2D _MainTex;\nuniform vec4 _WorldSpaceLightPos0;\nuniform vec4 _LightColor0;\nuniform vec4 velka_AmbientSky;\n" +
           shadowUniforms +
           "in vec3 v_Normal;\nin vec2 v_UV;\nout vec4 _glesFragData;\n"
           "void main() { float d = max(0.0, dot(normalize(v_Normal), _WorldSpaceLightPos0.xyz)); vec4 t = texture(_MainTex, v_UV); " +
           attenuation + " _glesFragData = vec4(t.rgb * (velka_AmbientSky.rgb + _LightColor0.rgb * d * a), 1.0); }\n#endif\n";
}

// The deferred paths' passes of the same surface: albedo = texel, normal N,
// no specular. Pass "DEFERRED" writes the G-buffer (albedo; zero specular;
// N × 0.5 + 0.5; texel × ambient into the light buffer, as exp2(-value)
// without VELKA_HDR_ON); "PREPASSBASE" writes N × 0.5 + 0.5 and specular
// power 0; "PREPASSFINAL" reads the light buffer at the pixel (as
// -log2(value) without VELKA_HDR_ON) and writes texel × (ambient + light).
std::string LitTexturedDeferredGlsl(const char* pass, bool hdr)
{
    // Picks the fragment stage by name; a name other than the first two gets the final pre-pass.
    // The LDR encoding is undone by its inverse: light 0.5 is stored as exp2(-0.5), about 0.707,
    // and -log2(0.707) gives 0.5 back. The floor of 1e-4 keeps the logarithm finite at a stored 0
    // and caps the light read at about 13.3. A normal straight up is stored as (0.5, 1, 0.5).
    const std::string fragment =
        std::string(pass) == "DEFERRED" ? "layout(location = 0) out vec4 SV_Target0;\nlayout(location = 1) out vec4 SV_Target1;\n"
                                          "layout(location = 2) out vec4 SV_Target2;\nlayout(location = 3) out vec4 SV_Target3;\n"
                                          "void main() { vec3 t = texture(_MainTex, v_UV).rgb; vec3 n = normalize(v_Normal);\n"
                                          "  SV_Target0 = vec4(t, 1.0); SV_Target1 = vec4(0.0); SV_Target2 = vec4(n * 0.5 + 0.5, 1.0);\n"
                                          "  vec3 ambient = t * velka_AmbientSky.rgb;\n"
                                          "#ifdef VELKA_HDR_ON\n  SV_Target3 = vec4(ambient, 1.0);\n#else\n"
                                          "  SV_Target3 = vec4(exp2(-ambient), 1.0);\n#endif\n}\n"
        : std::string(pass) == "PREPASSBASE"
            ? "layout(location = 0) out vec4 SV_Target0;\n"
              "void main() { SV_Target0 = vec4(normalize(v_Normal) * 0.5 + 0.5, 0.0); }\n"
            : "uniform sampler2D _LightBuffer;\nuniform vec4 _ScreenParams;\nlayout(location = 0) out vec4 SV_Target0;\n"
              "void main() { vec3 t = texture(_MainTex, v_UV).rgb;\n"
              "  vec3 light = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;\n"
              "#ifndef VELKA_HDR_ON\n  light = -log2(max(light, vec3(1e-4)));\n#endif\n"
              "  SV_Target0 = vec4(t * (velka_AmbientSky.rgb + light), 1.0); }\n";
    // The HDR define has to follow the #version line, which GLSL wants ahead of other code. It
    // goes into the fragment stage alone, as the vertex stage is the same for both variants. For
    // "PREPASSBASE" the define changes nothing, since that fragment does not test it.
    return std::string("!!GL3x\n#ifdef VERTEX\n#version 330\n") +
           "uniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
           "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nin vec4 in_TEXCOORD0;\nout vec3 v_Normal;\nout vec2 v_UV;\n"
           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; v_Normal = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;"
           " v_UV = in_TEXCOORD0.xy; }\n#endif\n"
           "#ifdef FRAGMENT\n#version 330\n" +
           (hdr ? "#define VELKA_HDR_ON 1\n" : "") +
           "uniform sampler2D _MainTex;\nuniform vec4 velka_AmbientSky;\nin vec3 v_Normal;\nin vec2 v_UV;\n" + fragment + "#endif\n";
}

// One of the deferred paths' passes, an LDR and an HDR program each.
std::string LitTexturedDeferredPass(const char* name, const char* lightMode, const std::string& vertexBindings)
{
    // Each text carries both stages, so one LDR and one HDR string serve the "vp" and the "fp"
    // program alike.
    const std::string ldr = LitTexturedDeferredGlsl(name, false), hdr = LitTexturedDeferredGlsl(name, true);
    std::string fragmentBindings = " Vector 0 [velka_AmbientSky] SetTexture 0 [_MainTex] 2D 0 ";
    // The final pre-pass alone reads the light buffer. Its additions take the next free slots,
    // vector 1 and texture 1, after the ambient and _MainTex that the three passes share.
    if (std::string(name) == "PREPASSFINAL")
        fragmentBindings += "Vector 1 [_ScreenParams] SetTexture 1 [_LightBuffer] 2D 1 ";
    // The Direct3D programs get the channel binds taken out of the GLSL bindings, so the vertex
    // inputs are listed in one place.
    const std::string channels = ChannelBindsOf(vertexBindings), hdrKeyword = "Keywords { \"VELKA_HDR_ON\" } ";
    // The keyword variants must appear in both the vertex and the fragment program, and for both
    // graphics APIs, so that VELKA_HDR_ON finds a matching pair. The LDR variants carry no
    // keyword.
    return std::string("Pass { Name \"") + name + "\" Tags { \"LightMode\" = \"" + lightMode + "\" }\n" +
           "Program \"vp\" { SubProgram \"glcore \" {" + vertexBindings + "\"" + ldr + "\" }\n" +
           D3D11SubProgramText(D3DLitVertexProgram(), channels) + "\nSubProgram \"glcore \" { Keywords { \"VELKA_HDR_ON\" }" +
           vertexBindings + "\"" + hdr + "\" }\n" + D3D11SubProgramText(D3DLitVertexProgram(), hdrKeyword + channels) + "}\n" +
           "Program \"fp\" { SubProgram \"glcore \" {" + fragmentBindings + "\"" + ldr + "\" }\n" +
           D3D11SubProgramText(D3DLitDeferredPixelProgram(name, false), "") + "\nSubProgram \"glcore \" { Keywords { \"VELKA_HDR_ON\" }" +
           fragmentBindings + "\"" + hdr + "\" }\n" + D3D11SubProgramText(D3DLitDeferredPixelProgram(name, true), hdrKeyword) + "}\n}\n";
}

// Depth only, into the light's shadow map.
const char* const kShadowCasterGlsl = "!!GL3x\n"
                                      "#ifdef VERTEX\n#version 150\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                                      "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                                      "#ifdef FRAGMENT\n#version 150\nout vec4 _glesFragData;\n"
                                      "void main() { _glesFragData = vec4(0.0); }\n#endif\n";

// A texture of one texel, for a surface of one colour.
void AddSolidTexture(SerializedFileDescription& description, SInt64 localID, const char* name, const uint8_t (&texel)[4])
{
    // The texture is owned here from this call to DeleteObjectUnlocked. It has to be written in
    // between, because the file keeps it under localID and not by pointer.
    Texture2D* texture = ProduceObjectToWrite<Texture2D>(CLASS_ID(Texture2D));
    texture->SetName(name);
    texture->InitTexture(1, 1, kTexFormatRGBA32, 0);
    uint8_t* pixels = texture->GetWritableImageData();
    // One RGBA32 texel is four bytes. The parameter is a reference to an array of exactly four, so
    // a shorter colour does not compile.
    for (int c = 0; c < 4; ++c)
        pixels[c] = texel[c];
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    AddObjectToDescription(description, *texture, localID);
    DeleteObjectUnlocked(texture);
}

// Shares its geometry with other callers through FillDemoGroundMesh. The ground's height is
// already in the vertices, which is why the ground object itself stays at the origin; moving it to
// kGroundHeight would count the height twice.
void AddGroundMesh(SerializedFileDescription& description)
{
    Mesh* mesh = ProduceObjectToWrite<Mesh>(CLASS_ID(Mesh));
    mesh->SetName("Ground");
    FillDemoGroundMesh(*mesh);
    AddObjectToDescription(description, *mesh, kGroundMesh);
    DeleteObjectUnlocked(mesh);
}

// Four texels of four bytes each make the cube's 2 by 2 checker. Texel i starts at byte i * 4, so
// the alpha of texel 3 lands in byte 15, the last one.
void AddTexture(SerializedFileDescription& description)
{
    Texture2D* texture = ProduceObjectToWrite<Texture2D>(CLASS_ID(Texture2D));
    texture->SetName("Checker");
    texture->InitTexture(2, 2, kTexFormatRGBA32, 0);
    uint8_t* pixels = texture->GetWritableImageData();
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            pixels[i * 4 + c] = DemoFrame::kTexels[i][c];
    texture->SetFilterMode(0); // point: the test probes flat quarters
    texture->SetWrapMode(1);   // clamp
    AddObjectToDescription(description, *texture, kTexture);
    DeleteObjectUnlocked(texture);
}

// The cube's turn as a legacy clip: one key a frame of game time, each
// kDegreesPerFrame further about the vertical, over the tilt.
void AddCubeTurn(SerializedFileDescription& description, SInt64 localID)
{
    // A legacy clip, for the Animation component that AddDemoFrameParts puts on the cube with this
    // clip as its default.
    StoredAnimationClip clip;
    clip.name = "Turn";
    clip.legacy = true;
    clip.wrapMode = 8; // clamp forever: the last key holds
    QuaternionCurve rotation;
    rotation.path = "";
    // The end is included, which gives 129 keys from 0 to 2.56 seconds; frame 64 has its key at
    // 1.28. Each key holds the whole rotation, tilt included, because the curve replaces the
    // transform's rotation and does not add to it. Key 0 therefore equals the pose the cube is
    // written with.
    for (int frame = 0; frame <= kTurnFrames; ++frame)
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(
            float(frame) / float(kGameFramesPerSecond),
            EulerToQuaternion(Vector3f(DemoFrame::kCubeTilt, float(frame) * DemoFrame::kDegreesPerFrame, 0) * 0.017453292f)));
    clip.rotationCurves.push_back(rotation);
    clip.sampleRate = float(kGameFramesPerSecond);
    AddAnimationClipToDescription(description, clip, localID);
}

// Size is the full edge length along each axis; the cube passes 1, 1, 1 and the ramp passes
// kRampSize, which its collider uses too.
void AddBoxMesh(SerializedFileDescription& description, SInt64 localID, const char* name, const Vector3f& size)
{
    AddMeshToWrite(description, localID, name, BoxMeshData(size));
}


// An overlay canvas filling the screen, and the title's renderer pinned by
// its upper left corner to the canvas's upper left, inset.
// A game object under the title canvas with a rect transform anchored at the
// screen's upper left, inset pixels in, and a canvas renderer at localID + 3;
// its behaviour goes at localID + 4.
void AddCanvasLabelObject(SceneFileFixture& fixture, SInt64 localID, const char* name, const float (&inset)[2], const Vector2f& size)
{
    // The number is needed twice, in the component list and for the component itself, and the two
    // must stay the same.
    constexpr int kRendererClass = 222;
    StoredGameObject object;
    object.localID = localID;
    object.name = name;
    // Three components are announced, but just the first two are written here. The caller has to
    // add the behaviour at localID + 4, or the list names an object that does not exist.
    object.components = {{CLASS_ID(RectTransform), localID + 1}, {kRendererClass, localID + 3}, {114, localID + 4}};
    fixture.Add(object);
    StoredTransform rect;
    rect.localID = localID + 1;
    rect.gameObject = localID;
    rect.rect = true;
    // The link to the canvas runs both ways: this names the canvas's rect transform as father, and
    // AddTitleCard lists localID + 1 among that transform's children. A new label needs both.
    rect.father = kTitleCanvas + 1;
    // Both anchors and the pivot are the upper left corner, so sizeDelta is the label's actual
    // size and does not grow with the screen.
    rect.anchorMin = Vector2f(0, 1);
    rect.anchorMax = Vector2f(0, 1);
    rect.pivot = Vector2f(0, 1);
    // Insets count downwards while the rect's y grows upwards, hence the sign: an inset of 20 and
    // 10 becomes (20, -10).
    rect.anchoredPosition = Vector2f(inset[0], -inset[1]);
    rect.sizeDelta = size;
    fixture.Add(rect);
    fixture.AddComponent(localID + 3, kRendererClass, localID);
}

void AddTitleCard(SceneFileFixture& fixture)
{
    constexpr int kCanvasClass = 223;
    // Runs twice, for the title and for the status line. They share the shader text and font
    // family but differ in size, and each gets its own four assets, so the second run starts from
    // kStatusFont.
    for (const auto& [first, size, material] :
         {std::tuple{kTitleFont, DemoFrame::kTitleFontSize, "Title"}, std::tuple{kStatusFont, DemoFrame::kStatusFontSize, "Status"}})
        AddDynamicFontAssets(fixture.Description(), {first, first + 1, first + 2, first + 3}, UITextShaderText(), DemoFrame::kFontFamily,
                             material, size, {});
    StoredGameObject canvasObject;
    canvasObject.localID = kTitleCanvas;
    canvasObject.name = "Title Canvas";
    canvasObject.components = {{CLASS_ID(RectTransform), kTitleCanvas + 1}, {kCanvasClass, kTitleCanvas + 2}};
    fixture.Add(canvasObject);
    StoredTransform canvasRect;
    canvasRect.localID = kTitleCanvas + 1;
    canvasRect.gameObject = kTitleCanvas;
    canvasRect.rect = true;
    // These are the rect transforms of the three labels added below. The IDs can be listed before
    // the objects exist because links are by number.
    canvasRect.children = {kTitleObject + 1, kStatusObject + 1, kIconObject + 1};
    fixture.Add(canvasRect);
    StoredCanvas canvas;
    canvas.gameObject = kTitleCanvas;
    canvas.renderMode = 0;
    AddCanvasToDescription(fixture.Description(), canvas, kTitleCanvas + 2);

    AddCanvasLabelObject(fixture, kTitleObject, "Title", DemoFrame::kTitleInset, Vector2f(600, 60));
    // The braces give the canvas renderer first, then font, material and texture, which are
    // offsets 3, 1 and 2 from kTitleFont. The order differs from the one in which
    // AddDynamicFontAssets takes them.
    AddDemoTitleCard(fixture, kTitleObject + 4, kTitleObject, {kTitleObject + 3, kTitleFont + 3, kTitleFont + 1, kTitleFont + 2});
    AddCanvasLabelObject(fixture, kStatusObject, "Status", DemoFrame::kStatusInset, Vector2f(600, 36));
    AddDemoStatusLine(fixture, kStatusObject + 4, kStatusObject, {kStatusObject + 3, kStatusFont + 3, kStatusFont + 1, kStatusFont + 2});

    SerializedFileDescription& description = fixture.Description();
    // The texture and the sprite must name the same pattern, as the sprite describes a shape
    // within this texture.
    AddSpriteTextureFixture(description, kIconTexture, "Icon", SpriteFixturePattern::kRing, kTexFormatRGBA32);
    SpriteFixture sprite;
    sprite.textureLocalID = kIconTexture;
    sprite.pattern = SpriteFixturePattern::kRing;
    AddSpriteFixture(description, kIconSprite, "Icon", sprite);
    AddShaderAssets(description, {{kIconShader, UIShaderText(), {}, false, false}}, 0);
    MaterialAssetFixture material;
    material.localID = kIconMaterial;
    material.name = "Icon";
    material.shaderLocalID = kIconShader;
    AddMaterialAssets(description, {material});
    AddCanvasLabelObject(fixture, kIconObject, "Icon", DemoFrame::kIconInset, Vector2f(64, 64));
    // The icon refers to the sprite and material added just above, and its behaviour fills the
    // offset 4 that AddCanvasLabelObject left open.
    AddDemoSpriteIcon(fixture, kIconObject + 4, kIconObject, kIconSprite, kIconObject + 3, kIconMaterial);
}

// A turn about the x axis in degrees, used for the camera's pitch and the cube's tilt.
Quaternionf AboutX(float degrees) { return EulerDegrees(Vector3f(degrees, 0, 0)); }

// A capsule around the origin along y: two half spheres of the radius
// halfLength above and below it, joined by a cylinder; a sphere when
// halfLength is 0. Rings of latitude, the equator's twice so that the
// cylinder takes the half spheres' normals.
void AddRoundMesh(SerializedFileDescription& description, SInt64 localID, const char* name, float radius, float halfLength)
{
    // With 8 steps from pole to equator there are 2 * (8 + 1) = 18 rings, since the equator counts
    // twice. Each ring has 33 vertices, the last at the place of the first but with u = 1, so the
    // texture does not run backwards across the seam. That makes 594 vertices, well within 16-bit
    // indices.
    constexpr int kSlices = 32, kHalfRings = 8;
    constexpr float kPi = 3.14159265f;
    WrittenMeshData data;
    const int rings = 2 * (kHalfRings + 1);
    for (int ring = 0; ring < rings; ++ring)
    {
        // Rings 0 to 8 form the lower half and 9 to 17 the upper half. Taking one off the upper
        // ones makes ring 9 repeat the equator: ring 0 is at -90 degrees, rings 8 and 9 at 0, and
        // ring 17 at +90.
        const bool upper = ring > kHalfRings;
        const float latitude = (float(upper ? ring - 1 : ring) / float(kHalfRings) - 1.0f) * 0.5f * kPi;
        for (int slice = 0; slice <= kSlices; ++slice)
        {
            const float longitude = float(slice) / float(kSlices) * 2.0f * kPi;
            const Vector3f normal(std::cos(latitude) * std::cos(longitude), std::sin(latitude), std::cos(latitude) * std::sin(longitude));
            // The halves are moved apart by halfLength while the normals stay those of a sphere.
            // The band between rings 8 and 9 thus becomes the cylinder, with level normals. For a
            // sphere the two rings coincide and the band has no area.
            data.positions.push_back(normal * radius + Vector3f(0, upper ? halfLength : -halfLength, 0));
            data.normals.push_back(normal);
            data.uvs.push_back(Vector2f(float(slice) / float(kSlices), float(ring) / float(rings - 1)));
        }
    }
    // Clockwise seen from outside: longitude grows to the viewer's right.
    for (int ring = 0; ring + 1 < rings; ++ring)
        for (int slice = 0; slice < kSlices; ++slice)
        {
            // The corners of one quad: a and b lie next to each other on this ring, d and c above
            // them on the next, 33 vertices further on. For ring 0 and slice 0 they are 0, 1, 34
            // and 33, which gives the triangles 0, 34, 1 and 0, 33, 34. At the poles one triangle
            // of each quad shrinks to a line and draws nothing.
            const uint16_t a = uint16_t(ring * (kSlices + 1) + slice), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(b + kSlices + 1), d = uint16_t(a + kSlices + 1);
            for (uint16_t i : {a, c, b, a, d, c})
                data.indices.push_back(i);
        }
    AddMeshToWrite(description, localID, name, data);
}

// A lit renderer of the material on the object, with its mesh filter.
void AddLitMesh(SceneFileFixture& fixture, SInt64 object, SInt64 mesh, SInt64 material, bool castsShadows)
{
    // The filter goes to object + 2 and the renderer to object + 3, so the caller's component list
    // must name these two IDs.
    MeshFilter* filter = ProduceObjectToWrite<MeshFilter>(CLASS_ID(MeshFilter));
    filter->SetSharedMesh(PPtr<Mesh>(FixtureReference(0, mesh)));
    // This call writes the component and deletes it as well, so filter must not be used after it.
    AddOwnedComponentAndDelete(fixture, object + 2, *filter, object);
    MeshRenderer& renderer = ProduceResetObjectToWrite<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, material)), 0);
    // Only the ground receives, so lit surfaces keep the plain lighting the
    // picture test computes.
    renderer.SetReceiveShadows(false);
    // Casting is just switched off here; otherwise the renderer keeps the mode that the reset gave
    // it.
    if (!castsShadows)
        renderer.SetShadowCastingMode(kShadowCastingOff);
    AddOwnedComponentAndDelete(fixture, object + 3, renderer, object);
}

// The sparks where the ball lands, and their look.
void AddSparks(SceneFileFixture& fixture)
{
    using namespace DemoFrame;
    // Adds the sparks' shader, material and sheet, which the renderer at the end of this function
    // refers to.
    AddParticleMaterialAssets(fixture.Description(), kSparkShader, kSparkMaterial, kSparkSheet);
    // The cone opens along the emitter's +z: turned up.
    AddGameObjectWithTransform(fixture, kSparksObject, "Sparks", {{198, kSparksObject + 2}, {199, kSparksObject + 3}}, 0,
                               Vector3f(kBallDrop.x, kGroundHeight, kBallDrop.z), EulerDegrees(Vector3f(-90, 0, 0)));
    StoredParticleSystem system;
    // The system does not start by itself and its emission rate is set to 0 further down, so no
    // sparks appear on their own. The ball's script gets this system's ID in AddBodies.
    system.main.playOnAwake = false;
    system.main.looping = false;
    system.main.randomSeed = 166;
    system.initial.GetLifeTimeCurve().SetScalar(kSparkLifetime);
    system.initial.GetSpeedCurve().SetScalar(kSparkSpeed);
    system.initial.GetSizeCurve().SetScalar(kSparkSize);
    system.initial.SetMaxNumParticles(200);
    system.initial.SetGravityModifier(0.0f);
    // Pulled down by a force of their own (along the turned emitter's -z),
    // not the physics' gravity, which a particle system would only query.
    system.force.SetEnabled(true);
    system.force.GetX().SetMode(kMinMaxCurveScalar);
    system.force.GetX().SetScalar(0.0f);
    system.force.GetY().SetMode(kMinMaxCurveScalar);
    system.force.GetY().SetScalar(0.0f);
    system.force.GetZ().SetMode(kMinMaxCurveScalar);
    system.force.GetZ().SetScalar(-3.0f);
    system.initial.GetColor().SetMode(kMinMaxGradientColor);
    system.initial.GetColor().maxColor = ColorRGBA32(kSparkColor[0], kSparkColor[1], kSparkColor[2], kSparkColor[3]);
    // No steady stream of particles; the number alive is further limited by the 200 set above.
    system.emission.GetRate().SetScalar(0.0f);
    system.shape.SetEnabled(true);
    system.shape.SetShape(ShapeModule::kShapeCone, 0.1f, kSparkConeAngle, 5.0f, Vector3f(1, 1, 1), 360.0f, 0);
    system.shape.SetRandomDirection(false);
    // From opaque to clear over each spark's life.
    system.color.SetEnabled(true);
    system.color.GetGradient().SetMode(kMinMaxGradientGradient);
    // Through the sheet's four tiles over each spark's life.
    system.uv.SetEnabled(true);
    // Two columns by two rows give the four tiles; these numbers must match how the sheet's image
    // is laid out.
    system.uv.SetTiles(2, 2);
    AddStoredParticleSystem(fixture, kSparksObject + 2, kSparksObject, system);
    ParticleSystemRenderer& renderer = ProduceResetObjectToWrite<ParticleSystemRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kSparkMaterial)), 0);
    // Offsets 2 and 3 are the system and its renderer, as named in the object's component list
    // above.
    AddOwnedComponentAndDelete(fixture, kSparksObject + 3, renderer, kSparksObject);
}

// The ball's trail.
void AddBallTrail(SceneFileFixture& fixture)
{
    using namespace DemoFrame;
    // The trail has a shader and a material of its own and does not use the lit shader of the
    // bodies.
    AddShaderAssets(fixture.Description(), {{kTrailShader, LinesShaderText(), {}, false, false}}, 0);
    MaterialAssetFixture material;
    material.localID = kTrailMaterial;
    material.name = "Trail";
    material.shaderLocalID = kTrailShader;
    AddMaterialAssets(fixture.Description(), {material});
    TrailRenderer& trail = ProduceResetObjectToWrite<TrailRenderer>();
    trail.SetMaterialCount(1);
    trail.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kTrailMaterial)), 0);
    trail.SetTime(kTrailTime);
    // Equal widths at both ends keep the trail from tapering, and the five equal colours below
    // keep it from fading along its length.
    trail.SetStartWidth(kTrailWidth);
    trail.SetEndWidth(kTrailWidth);
    // A new point is laid down after the ball has moved at least 0.05 units; a larger value would
    // make the curve of a bounce more angular.
    trail.SetMinVertexDistance(0.05f);
    trail.SetAutodestruct(false);
    for (int i = 0; i < 5; ++i)
        trail.GetColors()[i] = ColorRGBA32(kTrailColor[0], kTrailColor[1], kTrailColor[2], kTrailColor[3]);
    // AddBodies lists kBallTrail among the ball's components under the same condition in which it
    // calls this function. The two checks must stay alike.
    AddOwnedComponentAndDelete(fixture, kBallTrail, trail, kBallObject);
}

// The ramp, the three bodies and what they need.
void AddBodies(SceneFileFixture& fixture, SInt64 shader, unsigned parts)
{
    // Physics is a given here, as the caller checks it; particles and audio are optional extras on
    // the bodies.
    const bool particles = (parts & kDemoParticles) != 0, audio = (parts & kDemoAudio) != 0;
    using namespace DemoFrame;
    SerializedFileDescription& description = fixture.Description();
    const char* const names[4] = {"Ramp", "Crate", "Ball", "Capsule"};
    // Pointers to whole arrays of four bytes, so that the length is kept and *texels[i] fits
    // AddSolidTexture's parameter.
    const uint8_t(*texels[4])[4] = {&kRampTexel, &kCrateTexel, &kBallTexel, &kCapsuleTexel};
    std::vector<MaterialAssetFixture> materials;
    // The index ties everything together: i picks the name, texel, texture ID and material ID, in
    // the order ramp, crate, ball, capsule. A body inserted in the middle would shift the ones
    // after it.
    for (int i = 0; i < 4; ++i)
    {
        AddSolidTexture(description, kBodyTextures + i, names[i], *texels[i]);
        MaterialAssetFixture material;
        material.localID = kBodyMaterials + i;
        material.name = names[i];
        material.shaderLocalID = shader;
        material.texEnvs = {{"_MainTex", Vector2f(1, 1), Vector2f(0, 0), kBodyTextures + i}};
        materials.push_back(material);
    }
    AddMaterialAssets(description, materials);
    AddBoxMesh(description, kRampMesh, "Ramp", kRampSize);
    AddBoxMesh(description, kCrateMesh, "Crate", Vector3f(kCrateSize, kCrateSize, kCrateSize));
    AddRoundMesh(description, kBallMesh, "Ball", kBallRadius, 0.0f);
    // The collider's height includes the round ends, while AddRoundMesh wants half of the straight
    // part. With height 2 and radius 0.5 it would be 0.5 * 2 - 0.5 = 0.5, and the mesh again
    // reaches 0.5 + 0.5 = 1 each way. The height must be at least twice the radius, or the result
    // is negative and the halves overlap.
    AddRoundMesh(description, kCapsuleMesh, "Capsule", kCapsuleRadius, 0.5f * kCapsuleHeight - kCapsuleRadius);
    PhysicMaterial* bouncy = ProduceObjectToWrite<PhysicMaterial>(CLASS_ID(PhysicMaterial));
    bouncy->Reset();
    bouncy->SetName("Bouncy");
    bouncy->SetBounciness(kBallBounciness);
    // The ball's bounciness is combined with that of whatever it hits, and taking the larger value
    // keeps the ball lively on the ramp and ground, which are given no material of their own.
    bouncy->SetScriptBounceCombine(3); // maximum
    AddObjectToDescription(description, *bouncy, kBouncy);
    DeleteObjectUnlocked(bouncy);

    // Shared by the ramp and the crate, so the crate falls with its underside parallel to the
    // slope.
    const Quaternionf tilt = EulerDegrees(Vector3f(0, 0, kRampAngle));
    // The ramp has a collider but no rigidbody, so it stays in place while the bodies hit it.
    AddGameObjectWithTransform(
        fixture, kRampObject, "Ramp",
        {{CLASS_ID(MeshFilter), kRampObject + 2}, {CLASS_ID(MeshRenderer), kRampObject + 3}, {CLASS_ID(BoxCollider), kRampObject + 4}}, 0,
        kRampPosition, tilt);
    AddLitMesh(fixture, kRampObject, kRampMesh, kBodyMaterials + 0, true);
    BoxCollider& ramp = ProduceResetObjectToWrite<BoxCollider>();
    // The same size as the ramp's mesh; the tilt comes from the transform and applies to both.
    ramp.SetSize(kRampSize);
    AddOwnedComponentAndDelete(fixture, kRampObject + 4, ramp, kRampObject);

    // What differs between the three bodies; the components they have in common are added in the
    // loop below.
    struct Dropped
    {
        SInt64 object, mesh, material;
        int collider;
        Vector3f drop;
        Quaternionf rotation;
    };
    // The capsule lies along x: its y axis turned down onto x.
    if (particles)
        AddSparks(fixture);
    // The ball and the capsule start at angles of their own; the crate takes over the ramp's tilt.
    // Material numbers begin at 1 because entry 0 is the ramp's.
    const Dropped bodies[3] = {
        {kCrateObject, kCrateMesh, kBodyMaterials + 1, CLASS_ID(BoxCollider), kCrateDrop, tilt},
        {kBallObject, kBallMesh, kBodyMaterials + 2, CLASS_ID(SphereCollider), kBallDrop, Quaternionf::identity()},
        {kCapsuleObject, kCapsuleMesh, kBodyMaterials + 3, CLASS_ID(CapsuleCollider), kCapsuleDrop, EulerDegrees(Vector3f(0, 0, 90))},
    };
    for (int i = 0; i < 3; ++i)
    {
        const Dropped& body = bodies[i];
        // The list has to be complete before the game object is written, so the optional
        // components are appended here and the components themselves follow afterwards.
        std::vector<std::pair<SInt32, SInt64>> components = {{CLASS_ID(MeshFilter), body.object + 2},
                                                             {CLASS_ID(MeshRenderer), body.object + 3},
                                                             {body.collider, body.object + 4},
                                                             {CLASS_ID(Rigidbody), body.object + 5},
                                                             {114, body.object + 6}};
        if (audio)
            components.push_back({82, body.object + kBodyVoice});
        if (particles && body.object == kBallObject)
            components.push_back({CLASS_ID(TrailRenderer), kBallTrail});
        // Names start at the ramp, hence i + 1: body 0 is "Crate".
        AddGameObjectWithTransform(fixture, body.object, names[i + 1], components, 0, body.drop, body.rotation);
        AddLitMesh(fixture, body.object, body.mesh, body.material, true);
        if (body.collider == CLASS_ID(BoxCollider))
        {
            BoxCollider& box = ProduceResetObjectToWrite<BoxCollider>();
            box.SetSize(Vector3f(kCrateSize, kCrateSize, kCrateSize));
            AddOwnedComponentAndDelete(fixture, body.object + 4, box, body.object);
        }
        else if (body.collider == CLASS_ID(SphereCollider))
        {
            SphereCollider& sphere = ProduceResetObjectToWrite<SphereCollider>();
            sphere.SetRadius(kBallRadius);
            // The ball alone gets the bouncy material; the crate and the capsule keep what their
            // collider's reset gives them.
            sphere.SetMaterial(PPtr<PhysicMaterial>(FixtureReference(0, kBouncy)));
            AddOwnedComponentAndDelete(fixture, body.object + 4, sphere, body.object);
        }
        else
        {
            CapsuleCollider& capsule = ProduceResetObjectToWrite<CapsuleCollider>();
            capsule.SetRadius(kCapsuleRadius);
            capsule.SetHeight(kCapsuleHeight);
            // Axis 1 is y, the direction in which AddRoundMesh builds the capsule. Body and
            // picture then agree, and the object's rotation of 90 degrees lays both along x.
            capsule.SetDirection(1);
            AddOwnedComponentAndDelete(fixture, body.object + 4, capsule, body.object);
        }
        // Mass and the other settings are left as the reset makes them.
        Rigidbody& rigidbody = ProduceResetObjectToWrite<Rigidbody>();
        AddOwnedComponentAndDelete(fixture, body.object + 5, rigidbody, body.object);
        // A 3D source: the knock comes from where the body lands.
        if (audio)
        {
            // The ID at offset 8 was announced in the component list under the same audio check.
            StoredAudioSource voice;
            voice.minDistance = DemoFrame::kKnockMinDistance;
            AddStoredAudioSource(fixture, body.object + kBodyVoice, body.object, voice);
        }
        // The last argument is the spark system's ID, 6182, for the ball when particles are
        // wanted. In the other cases it is 0, and no spark system is named.
        AddDemoBody(fixture, body.object + 6, body.object, particles && body.object == kBallObject ? kSparksObject + 2 : 0);
        if (particles && body.object == kBallObject)
            AddBallTrail(fixture);
    }
}
} // namespace

// The unit cube for other writers, under an ID of their choice; the demo itself calls it with
// kMesh.
void AddDemoCubeMesh(SerializedFileDescription& description, int64_t localID)
{
    AddBoxMesh(description, localID, "Cube", Vector3f(1, 1, 1));
}

// The whole shader of the lit surfaces: a forward pass with and without screen-space shadows, the
// three deferred passes and a shadow caster. The deferred game uses the same text for its plane,
// so a change here alters both games' pictures.
std::string LitTexturedShaderText()
{
    const std::string plain = LitTexturedGlsl(false), shadowed = LitTexturedGlsl(true);
    // A matrix takes four vectors, so the second one starts at 4. These bindings are reused for
    // the deferred passes, whose vertex stage has the same inputs.
    const std::string vertexBindings =
        " Bind \"vertex\" Vertex Bind \"normal\" Normal Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp] Matrix 4 [_Object2World] ";
    const std::string fragmentBindings = " Vector 0 [_WorldSpaceLightPos0] Vector 1 [_LightColor0] Vector 2 [velka_AmbientSky]"
                                         " SetTexture 0 [_MainTex] 2D 0 ";
    const std::string caster = kShadowCasterGlsl;
    // Each variant is marked with one of the two keywords in the vertex and in the fragment
    // program, so a keyword picks a matching pair. The shadowed fragment program adds the screen
    // size at vector 3 and the mask at texture 1, behind the slots that both variants use.
    const std::string off = "Keywords { \"SHADOWS_OFF\" } ", screen = "Keywords { \"SHADOWS_SCREEN\" } ";
    const std::string channels = ChannelBindsOf(vertexBindings);
    // The passes are told apart by their LightMode tag. The shadow caster turns culling off so
    // that faces of both windings write depth, and it needs neither normals nor texture
    // coordinates, so it binds the position alone.
    return "Shader \"Demo/LitTextured\" {\n"
           "Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"
           "SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { Name \"FORWARD\" Tags { \"LightMode\" = \"ForwardBase\" }\n"
           "Program \"vp\" { SubProgram \"glcore \" { Keywords { \"SHADOWS_OFF\" }" +
           vertexBindings + "\"" + plain + "\" }\n" + D3D11SubProgramText(D3DLitVertexProgram(), off + channels) +
           "\nSubProgram \"glcore \" { Keywords { \"SHADOWS_SCREEN\" }" + vertexBindings + "\"" + shadowed + "\" }\n" +
           D3D11SubProgramText(D3DLitVertexProgram(), screen + channels) +
           "}\n"
           "Program \"fp\" { SubProgram \"glcore \" { Keywords { \"SHADOWS_OFF\" }" +
           fragmentBindings + "\"" + plain + "\" }\n" + D3D11SubProgramText(D3DLitForwardPixelProgram(false), off) +
           "\nSubProgram \"glcore \" { Keywords { \"SHADOWS_SCREEN\" }" + fragmentBindings +
           " Vector 3 [_ScreenParams] SetTexture 1 [_ShadowMapTexture] 2D 1 \"" + shadowed + "\" }\n" +
           D3D11SubProgramText(D3DLitForwardPixelProgram(true), screen) + "}\n}\n" +
           LitTexturedDeferredPass("DEFERRED", "Deferred", vertexBindings) +
           LitTexturedDeferredPass("PREPASSBASE", "PrePassBase", vertexBindings) +
           LitTexturedDeferredPass("PREPASSFINAL", "PrePassFinal", vertexBindings) +
           "Pass { Name \"SHADOWCASTER\" Tags { \"LightMode\" = \"ShadowCaster\" } Cull Off\n"
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] \"" +
           caster + "\" } " + D3D11SubProgramText(D3DPositionVertexProgram(), "Bind \"vertex\" Vertex") +
           "}\nProgram \"fp\" { SubProgram \"glcore \" { \"" + caster + "\" } " + D3D11SubProgramText(D3DZeroPixelProgram(), "") +
           "}\n} }\nFallback Off\n}\n";
}

// Adds the scene with every optional part switched on.
void AddDemoFrame(SceneFileFixture& fixture) { AddDemoFrameParts(fixture, kDemoAllParts); }

// Adds the fixed core, which is the camera, cube, ground, light and render settings, and the parts
// whose bits are set. Each optional component is tested twice under the same bit: once when the
// object's component list is made, and again when the component itself is written. Changing one
// test without the other leaves a listed ID with nothing behind it, or a component its object does
// not know.
void AddDemoFrameParts(SceneFileFixture& fixture, unsigned parts)
{
    using namespace DemoFrame;
    SerializedFileDescription& description = fixture.Description();
    // One shader serves the cube, the ground and, through AddBodies, the ramp and the dropped
    // bodies.
    AddShaderAssets(description, {{kShader, LitTexturedShaderText(), {}, false, false}}, 0);
    AddTexture(description);
    MaterialAssetFixture material;
    material.localID = kMaterial;
    material.name = "Cube";
    material.shaderLocalID = kShader;
    material.texEnvs = {{"_MainTex", Vector2f(1, 1), Vector2f(0, 0), kTexture}};
    AddSolidTexture(description, kGroundTexture, "Ground", kGroundTexel);
    MaterialAssetFixture ground;
    ground.localID = kGroundMaterial;
    ground.name = "Ground";
    ground.shaderLocalID = kShader;
    ground.texEnvs = {{"_MainTex", Vector2f(1, 1), Vector2f(0, 0), kGroundTexture}};
    // The cube and the ground differ just in texture: the checker of four texels for one, a single
    // colour for the other.
    AddMaterialAssets(description, {material, ground});
    AddDemoCubeMesh(description, kMesh);
    AddGroundMesh(description);

    // The camera hears the game and plays its tune.
    std::vector<std::pair<SInt32, SInt64>> cameraComponents = {{CLASS_ID(Camera), kCameraObject + 2}};
    // Listener, audio source and music script at offsets 3, 4 and 5; they are written further down
    // under the same bit.
    if (parts & kDemoAudio)
        cameraComponents.insert(cameraComponents.end(), {{81, kCameraObject + 3}, {82, kCameraObject + 4}, {114, kCameraObject + 5}});
    if (parts & kDemoUI)
        cameraComponents.push_back({114, kCameraObject + 6});
    AddGameObjectWithTransform(fixture, kCameraObject, "Main Camera", cameraComponents, kMainCameraTag, kCameraPosition,
                               AboutX(kCameraPitch));
    if (parts & kDemoAudio)
    {
        AddStoredAudioListener(fixture, kCameraObject + 3, kCameraObject);
        StoredAudioSource music;
        // A curve with a single key of value 0 keeps the pan level at 0 at every distance, so the
        // tune does not depend on where the camera stands.
        music.panLevelCurve = {{0.0f, 0.0f}}; // 2D
        AddStoredAudioSource(fixture, kCameraObject + 4, kCameraObject, music);
        AddDemoTuneClip(description, kTune);
        AddDemoMusic(fixture, kCameraObject + 5, kCameraObject, kTune);
    }
    // The HUD draws with the title's font at kTitleFont + 3. That font is added by AddTitleCard,
    // which runs later under this same bit.
    if (parts & kDemoUI)
        AddDemoHud(fixture, kCameraObject + 6, kCameraObject, kTitleFont + 3);
    Camera* camera = ProduceObjectToWrite<Camera>(CLASS_ID(Camera));
    camera->Reset();
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(kBackground);
    camera->SetFov(kFieldOfView);
    camera->SetNear(kNearClip);
    camera->SetFar(kFarClip);
    camera->SetRenderingPath(1); // forward
    fixture.AddOwnedComponent(kCameraObject + 2, *camera, kCameraObject);
    DeleteObjectUnlocked(camera);

    // The cube's offsets run from 2 to 6. The clip at + 6 is an asset and not a component, so it
    // does not appear in the component list below.
    const SInt64 filter = kCubeObject + 2, renderer = kCubeObject + 3, script = kCubeObject + 4;
    const SInt64 animation = kCubeObject + 5, turn = kCubeObject + 6;
    std::vector<std::pair<SInt32, SInt64>> cubeComponents = {
        {CLASS_ID(MeshFilter), filter}, {CLASS_ID(MeshRenderer), renderer}, {114, script}};
    if (parts & kDemoAnimation)
        cubeComponents.push_back({111, animation});
    // The starting tilt equals the first key of the turn, so the cube does not jump when the clip
    // begins. Without the animation part it keeps this pose unless the script turns it.
    AddGameObjectWithTransform(fixture, kCubeObject, "Cube", cubeComponents, 0, Vector3f(0, 0, 0), AboutX(kCubeTilt));
    MeshFilter* meshFilter = ProduceObjectToWrite<MeshFilter>(CLASS_ID(MeshFilter));
    meshFilter->SetSharedMesh(PPtr<Mesh>(FixtureReference(0, kMesh)));
    fixture.AddOwnedComponent(filter, *meshFilter, kCubeObject);
    DeleteObjectUnlocked(meshFilter);
    MeshRenderer* meshRenderer = ProduceObjectToWrite<MeshRenderer>(CLASS_ID(MeshRenderer));
    meshRenderer->Reset();
    meshRenderer->SetMaterialCount(1);
    meshRenderer->SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kMaterial)), 0);
    // The cube casts; only the ground receives, so the lit faces keep the
    // plain lighting the picture test computes.
    meshRenderer->SetReceiveShadows(false);
    fixture.AddOwnedComponent(renderer, *meshRenderer, kCubeObject);
    DeleteObjectUnlocked(meshRenderer);
    AddDemoTurntable(fixture, script, kCubeObject);
    if (parts & kDemoAnimation)
    {
        AddCubeTurn(fixture.Description(), turn);
        StoredAnimationComponent stored;
        stored.gameObject = kCubeObject;
        // The clip is named twice, as the default and in the list of clips, both by the ID under
        // which AddCubeTurn has just written it.
        stored.defaultClip = turn;
        stored.clips = {turn};
        AddAnimationComponentToDescription(fixture.Description(), stored, animation);
    }

    const SInt64 groundFilter = kGroundObject + 2, groundRenderer = kGroundObject + 3;
    std::vector<std::pair<SInt32, SInt64>> groundComponents = {{CLASS_ID(MeshFilter), groundFilter},
                                                               {CLASS_ID(MeshRenderer), groundRenderer}};
    if (parts & kDemoPhysics)
        groundComponents.push_back({CLASS_ID(BoxCollider), kGroundObject + 4});
    // The object stays at the origin without rotation because the mesh holds the ground's height
    // in its vertices.
    AddGameObjectWithTransform(fixture, kGroundObject, "Ground", groundComponents, 0, Vector3f(0, 0, 0), Quaternionf::identity());
    MeshFilter* groundMeshFilter = ProduceObjectToWrite<MeshFilter>(CLASS_ID(MeshFilter));
    groundMeshFilter->SetSharedMesh(PPtr<Mesh>(FixtureReference(0, kGroundMesh)));
    fixture.AddOwnedComponent(groundFilter, *groundMeshFilter, kGroundObject);
    DeleteObjectUnlocked(groundMeshFilter);
    MeshRenderer* groundMeshRenderer = ProduceObjectToWrite<MeshRenderer>(CLASS_ID(MeshRenderer));
    groundMeshRenderer->Reset();
    groundMeshRenderer->SetMaterialCount(1);
    groundMeshRenderer->SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kGroundMaterial)), 0);
    // The reverse of the other renderers, which switch receiving off: the ground casts nothing,
    // and its receiving stays as Reset left it.
    groundMeshRenderer->SetShadowCastingMode(kShadowCastingOff);
    fixture.AddOwnedComponent(groundRenderer, *groundMeshRenderer, kGroundObject);
    DeleteObjectUnlocked(groundMeshRenderer);
    if (parts & kDemoPhysics)
    {
        // What the bodies land on: a box a unit deep whose top is the ground plane.
        BoxCollider& groundBox = ProduceResetObjectToWrite<BoxCollider>();
        // The box is 1 deep, so its centre lies 0.5 below the surface and its top comes out at
        // kGroundHeight, level with the mesh.
        groundBox.SetCenter(Vector3f(0, kGroundHeight - 0.5f, 0));
        // A collider takes full lengths, hence twice the half size; a half size of 5 would give a
        // box 10 wide.
        groundBox.SetSize(Vector3f(2 * kGroundHalfSize, 1, 2 * kGroundHalfSize));
        AddOwnedComponentAndDelete(fixture, kGroundObject + 4, groundBox, kGroundObject);
        // The sparks, the ball's trail and the bodies' knocks are added from here, so the particle
        // bit has no effect unless physics is set as well.
        AddBodies(fixture, kShader, parts);
    }

    // A directional light shines the same way from everywhere, so the position has no influence on
    // the picture; the rotation sets its direction.
    AddGameObjectWithTransform(fixture, kLightObject, "Directional Light", {{CLASS_ID(Light), kLightObject + 2}}, 0, Vector3f(0, 3, 0),
                               EulerDegrees(kLightEuler));
    Light* light = ProduceObjectToWrite<Light>(CLASS_ID(Light));
    light->Reset();
    light->SetType(kLightDirectional);
    light->SetColor(kLightColor);
    light->SetIntensity(kLightIntensity);
    light->SetShadows(kLightShadowType);
    fixture.AddOwnedComponent(kLightObject + 2, *light, kLightObject);
    DeleteObjectUnlocked(light);

    if (parts & kDemoUI)
        AddTitleCard(fixture);

    if (parts & kDemoAnimation)
    {
        const SInt64 walker = kFreeCharacterComponent;
        // The call returns the animator's ID. The character's own walker script is announced to it
        // as an extra component and then written by AddDemoWalker, which is given animator - 2 in
        // the place where the other script writers take the game object.
        const SInt64 animator = AddLocomotionStripCharacter(fixture, kCharacterPosition, {{114, walker}});
        AddDemoWalker(fixture, walker, animator - 2, animator);
    }

    // The scene's render settings: a flat ambient colour, no fog.
    RenderSettings* settings = ProduceObjectToWrite<RenderSettings>(CLASS_ID(RenderSettings));
    // The ambient colour is the floor of the lit shader's sum: a face turned away from the light
    // shows its texel times kAmbient.
    settings->Reset();
    settings->SetAmbientMode(RenderSettings::kAmbientFlat);
    settings->SetAmbientSkyColor(kAmbient);
    settings->SetAmbientIntensity(1.0f);
    AddObjectToDescription(description, *settings, kRenderSettings);
    DeleteObjectUnlocked(settings);
}

// Has to run before the Add functions, because they produce real engine objects by class. It
// changes state of the whole process: the main thread's ID, the class registry and the graphics
// device. Call it on the thread that will do the writing.
void PrepareDemoFrameWriter()
{
    // The writer's thread is the object model's main thread: the audio
    // clip's setters assert it.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    // Lists the registration function of each class, with base classes ahead of those built on
    // them, such as Texture before Texture2D and Collider before BoxCollider. A new kind of object
    // in the scene needs its class, and the bases of that class, in this list.
    StartObjectModel({&RegisterObjectClass,
                      &RegisterClass_EditorExtension,
                      &RegisterClass_NamedObject,
                      &Velka::RegisterClass_GameObject,
                      &Velka::RegisterClass_Component,
                      &RegisterClass_Transform,
                      &RegisterClass_Behaviour,
                      &RegisterClass_Camera,
                      &RegisterClass_Mesh,
                      &RegisterClass_Renderer,
                      &RegisterClass_MeshFilter,
                      &RegisterClass_MeshRenderer,
                      &Velka::RegisterClass_Material,
                      &RegisterClass_Texture,
                      &RegisterClass_Texture2D,
                      &RegisterClass_BaseVideoTexture,
                      &RegisterClass_MovieTexture,
                      &RegisterClass_GameManager,
                      &RegisterClass_LevelGameManager,
                      &RegisterClass_GlobalGameManager,
                      &RegisterClass_GraphicsSettings,
                      &RegisterClass_Light,
                      &RegisterClass_RenderSettings,
                      &RegisterClass_Skybox,
                      &RegisterClass_ReflectionProbe,
                      &RegisterClass_LightProbes,
                      &RegisterClass_LightmapSettings,
                      &RegisterClass_Collider,
                      &RegisterClass_BoxCollider,
                      &RegisterClass_SphereCollider,
                      &RegisterClass_CapsuleCollider,
                      &RegisterClass_Rigidbody,
                      &RegisterClass_PhysicMaterial,
                      &RegisterClass_Rigidbody2D,
                      &RegisterClass_Collider2D,
                      &RegisterClass_BoxCollider2D,
                      &RegisterClass_EdgeCollider2D,
                      &RegisterClass_Joint2D,
                      &RegisterClass_AnchoredJoint2D,
                      &RegisterClass_HingeJoint2D,
                      &RegisterClass_WheelCollider,
                      &RegisterClass_Cloth,
                      &RegisterClass_NetworkView,
                      &RegisterClass_Sprite,
                      &RegisterClass_SpriteRenderer,
                      &RegisterClass_Flare,
                      &RegisterClass_FlareLayer,
                      &RegisterClass_Halo,
                      &RegisterClass_LensFlare,
                      &RegisterClass_Projector,
                      &RegisterClass_LODGroup,
                      &RegisterClass_Avatar,
                      &RegisterClass_SkinnedMeshRenderer,
                      &RegisterClass_BillboardAsset,
                      &RegisterClass_LineRenderer,
                      &RegisterClass_TrailRenderer,
                      &RegisterClass_BillboardRenderer,
                      &RegisterClass_TextAsset,
                      &RegisterClass_SampleClip,
                      &RegisterClass_AudioClip,
                      &RegisterClass_AssetBundle,
                      &RegisterClass_AssetBundleManifest,
                      &RegisterParticlesLegacyModuleClasses,
                      &RegisterClass_ParticleSystemRenderer,
                      &RegisterClass_SubstanceArchive,
                      &RegisterClass_ProceduralMaterial,
                      &RegisterClass_ProceduralTexture});
    // The null device stands in for real graphics, so textures and meshes can be made and written
    // without a window or a graphics card.
    SetGfxDevice(CreateGfxDeviceNull());
    // Saved material properties are keyed by interned names.
    Corvex::InitializePropertyNames();
}

// Fills a mesh the caller has made and still owns; AddGroundMesh is one such caller. The square
// lies flat at kGroundHeight and reaches kGroundHalfSize from the centre in x and z.
void FillDemoGroundMesh(Mesh& mesh)
{
    const float h = DemoFrame::kGroundHalfSize, y = DemoFrame::kGroundHeight;
    const Vector3f positions[4] = {Vector3f(-h, y, -h), Vector3f(h, y, -h), Vector3f(h, y, h), Vector3f(-h, y, h)};
    const Vector3f normals[4] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    // One pair for each corner in the order of the positions, so the texture covers the ground
    // exactly once.
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    // Clockwise seen from above, as the cube's faces from outside.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    // The vertices come first because the normals and texture coordinates must match their number,
    // and the indices point into them.
    mesh.SetVertices(positions, 4);
    mesh.SetNormals(normals, 4);
    mesh.SetUv(0, uvs, 4);
    // The submesh must exist before its indices are set; the six indices below make two triangles
    // in submesh 0.
    mesh.SetSubMeshCount(1, false);
    mesh.SetIndices(indices, 6, 0, kPrimitiveTriangles);
    // Done last, from the finished vertices. Without it the mesh could be culled by bounds that do
    // not fit the square.
    mesh.RecalculateBounds();
}
