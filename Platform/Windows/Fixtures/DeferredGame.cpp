/*
 * Writes a small test game into a serialized file: shaders, a white texture, materials and meshes
 * first, then a camera, a plane, a cube and three lights, and last the render settings.
 * AddDeferredGame is the way in and hands over to AddDeferredScene, which calls the helpers above
 * it. Objects refer to one another by the fixed local IDs at the top, so an ID in a material or
 * component list must match the one its object is written under. Engine objects are produced,
 * filled, written and deleted one after another, which needs their classes registered beforehand.
 */
#include "Platform/Windows/Fixtures/DeferredGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include <string>

#include "Platform/Windows/Fixtures/DemoFrame.h"
#include "Platform/Windows/Fixtures/MeshWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/D3D/Fixtures/BuiltinD3DShaders.h"
#include "Runtime/GfxDevice/D3D/Fixtures/D3DSubPrograms.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace deferredgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kPathSwitcherScript = 4995;
// Assets take single numbers, while game objects stand ten apart to leave room for their parts:
// the cube at 7330 has its mesh filter at 7332 and its renderer at 7333.
constexpr SInt64 kPlaneShader = 7300;
constexpr SInt64 kCubeShader = 7301;
constexpr SInt64 kWhiteTexture = 7302;
constexpr SInt64 kPlaneMaterial = 7303;
constexpr SInt64 kCubeMaterial = 7304;
constexpr SInt64 kPlaneMesh = 7305;
constexpr SInt64 kCubeMesh = 7306;
constexpr SInt64 kCameraObject = 7310;
constexpr SInt64 kPlaneObject = 7320;
constexpr SInt64 kCubeObject = 7330;
constexpr SInt64 kSunObject = 7340;
constexpr SInt64 kRedObject = 7350;
constexpr SInt64 kBlueObject = 7360;
constexpr SInt64 kRenderSettings = 7370;
constexpr UInt16 kMainCameraTag = 5;
// The script's stored type, as the demo's scripts number theirs.
constexpr SInt32 kPathSwitcherType = SInt32(4900 - kPathSwitcherScript - 1);

// Registration is deferred, so the cached class ID is set by a separate call before the object is
// used. T must be the class that classID stands for, because the cast is unchecked. The caller
// owns the result and ends it with DeleteObjectUnlocked once it is written.
template<class T>
T* ProduceDeferredObject(int classID)
{
    T* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    return object;
}

// The factor is pi / 180: the camera's 90 degrees become about 1.5708 radians.
Quaternionf DeferredEuler(const Vector3f& degrees) { return EulerToQuaternion(degrees * 0.017453292f); }

// _Color unlit in its one forward pass, and a depth-only shadow caster: no
// pass for either deferred path.
std::string DeferredForwardOnlyShaderText()
{
    // Both passes share this vertex stage. Each GLSL text holds two stages behind guards, so the
    // same string goes into the "vp" and the "fp" program.
    const std::string vertex = "#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n";
    const std::string colour = "!!GL3x\n" + vertex +
                               "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nlayout(location = 0) out vec4 SV_Target0;\n"
                               "void main() { SV_Target0 = vec4(_Color.rgb, 1.0); }\n#endif\n";
    const std::string depth = "!!GL3x\n" + vertex +
                              "#ifdef FRAGMENT\n#version 330\nlayout(location = 0) out vec4 SV_Target0;\n"
                              "void main() { SV_Target0 = vec4(0.0); }\n#endif\n";
    const std::string position = D3D11SubProgramText(D3DPositionVertexProgram(), "Bind \"vertex\" Vertex");
    // Cull Off lets faces of both windings into the shadow map. Fallback Off keeps another shader
    // from supplying the deferred passes that are absent here, which would take the cube off the
    // forward loop.
    return "Shader \"Test/ForwardOnly\" {\nProperties { _Color (\"Colour\", Color) = (1, 1, 1, 1) }\nSubShader {\n"
           "Pass { Tags { \"LightMode\" = \"ForwardBase\" }\n"
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] \"" +
           colour + "\" } " + position + "}\nProgram \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] \"" + colour + "\" } " +
           D3D11SubProgramText(D3DColorPixelProgram(), "") +
           "}\n}\n"
           "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Cull Off\n"
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] \"" +
           depth + "\" } " + position + "}\nProgram \"fp\" { SubProgram \"glcore \" { \"" + depth + "\" } " +
           D3D11SubProgramText(D3DZeroPixelProgram(), "") + "}\n}\n}\nFallback Off\n}\n";
}

// The one white texel serves twice: as the plane's _MainTex, so the lit colour equals the light
// that arrives, and as the spot light's cookie.
void AddDeferredWhiteTexture(SerializedFileDescription& description)
{
    Texture2D* texture = ProduceDeferredObject<Texture2D>(CLASS_ID(Texture2D));
    texture->SetName("White");
    texture->InitTexture(1, 1, kTexFormatRGBA32, 0);
    uint8_t* pixels = texture->GetWritableImageData();
    for (int c = 0; c < 4; ++c)
        pixels[c] = 255;
    texture->SetFilterMode(0);
    texture->SetWrapMode(1); // clamp: the spot's cookie lights only its pyramid
    AddObjectToDescription(description, *texture, kWhiteTexture);
    DeleteObjectUnlocked(texture);
}

// Takes the data by value because it replaces the texture coordinates before writing. Each vertex
// gets (0.5, 0.5), the middle of the white texel, and coordinates already in the data are
// overwritten.
void AddDeferredMesh(SerializedFileDescription& description, SInt64 localID, const char* name, WrittenMeshData data)
{
    data.uvs.assign(data.positions.size(), Vector2f(0.5f, 0.5f));
    AddMeshToWrite(description, localID, name, data);
}

void AddDeferredMeshes(SerializedFileDescription& description)
{
    const float h = DeferredGame::kPlaneHalfSize;
    // Clockwise seen from above: the engine's front faces.
    AddDeferredMesh(description, kPlaneMesh, "Plane",
                    {{Vector3f(-h, 0, -h), Vector3f(h, 0, -h), Vector3f(h, 0, h), Vector3f(-h, 0, h)},
                     std::vector<Vector3f>(4, Vector3f(0, 1, 0)),
                     {},
                     {0, 2, 1, 0, 3, 2}});
    // A unit box around its own origin. Placed at kCubeCentre, height 1.5, it spans heights 1 to 2
    // and so floats one unit above the plane.
    AddDeferredMesh(description, kCubeMesh, "Cube", BoxMeshData(Vector3f(1, 1, 1)));
}

// The component list is written with the object, so callers name components here that they add
// afterwards. Class and ID must agree in both places.
void AddDeferredGameObject(SceneFileFixture& fixture, SInt64 localID, const char* name, std::vector<std::pair<SInt32, SInt64>> components,
                           UInt16 tag, const Vector3f& position, const Quaternionf& rotation)
{
    AddGameObjectWithTransform(fixture, localID, name, components, tag, position, rotation);
}

// Writes the object, then its filter at localID + 2 and its renderer at localID + 3; for the plane
// these are 7322 and 7323. The mesh and material arguments are local IDs of assets in the same
// file.
void AddDeferredRendered(SceneFileFixture& fixture, SInt64 localID, const char* name, const Vector3f& position, SInt64 mesh,
                         SInt64 material, bool casts)
{
    AddDeferredGameObject(fixture, localID, name, {{CLASS_ID(MeshFilter), localID + 2}, {CLASS_ID(MeshRenderer), localID + 3}}, 0, position,
                          Quaternionf::identity());
    auto* filter = ProduceDeferredObject<MeshFilter>(CLASS_ID(MeshFilter));
    filter->SetSharedMesh(PPtr<Mesh>(FixtureReference(0, mesh)));
    fixture.AddOwnedComponent(localID + 2, *filter, localID);
    DeleteObjectUnlocked(filter);
    auto* renderer = ProduceDeferredObject<MeshRenderer>(CLASS_ID(MeshRenderer));
    renderer->Reset();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Velka::Material>(FixtureReference(0, material)), 0);
    // The cube casts and the plane receives: each keeps the lighting the
    // test computes for it.
    renderer->SetShadowCastingMode(casts ? kShadowCastingOn : kShadowCastingOff);
    // The negation ties the two switches together: no object written here both casts and receives,
    // so the cube cannot shade itself.
    renderer->SetReceiveShadows(!casts);
    fixture.AddOwnedComponent(localID + 3, *renderer, localID);
    DeleteObjectUnlocked(renderer);
}

// The type decides which settings apply: range counts for point and spot lights, while a spot also
// takes its angle and cookie from fixed values. The euler angles are in degrees.
void AddDeferredLight(SceneFileFixture& fixture, SInt64 localID, const char* name, int type, const Vector3f& position,
                      const Vector3f& euler, const ColorRGBAf& color, float intensity, float range)
{
    AddDeferredGameObject(fixture, localID, name, {{CLASS_ID(Light), localID + 2}}, 0, position, DeferredEuler(euler));
    Light* light = ProduceDeferredObject<Light>(CLASS_ID(Light));
    light->Reset();
    light->SetType(type);
    light->SetColor(color);
    light->SetIntensity(intensity);
    if (type == kLightDirectional)
    {
        // The sun is the one lamp with shadows. At strength 1 a shadowed point loses its light
        // entirely and keeps the ambient and the other lamps.
        light->SetShadows(1);
        light->SetShadowStrength(1.0f);
    }
    else
    {
        light->SetShadows(0);
        light->SetRange(range);
    }
    if (type == kLightSpot)
    {
        light->SetSpotAngle(DeferredGame::kBlueSpotAngle);
        light->SetCookieInstanceID(FixtureReference(0, kWhiteTexture));
    }
    fixture.AddOwnedComponent(localID + 2, *light, localID);
    DeleteObjectUnlocked(light);
}
} // namespace deferredgame

std::vector<int64_t> DeferredGameScriptIDs() { return {deferredgame::kPathSwitcherScript}; }

namespace deferredgame
{
// Inside the namespace, so that its names come before those of the other
// writers a unity build joins with this one.
void AddDeferredScene(SceneFileFixture& fixture)
{
    SerializedFileDescription& description = fixture.Description();
    AddShaderAssets(
        description,
        {{kPlaneShader, LitTexturedShaderText(), {}, false, false}, {kCubeShader, DeferredForwardOnlyShaderText(), {}, false, false}}, 0);
    AddDeferredWhiteTexture(description);
    MaterialAssetFixture plane;
    plane.localID = kPlaneMaterial;
    plane.name = "Plane";
    plane.shaderLocalID = kPlaneShader;
    plane.texEnvs = {{"_MainTex", Vector2f(1, 1), Vector2f(0, 0), kWhiteTexture}};
    MaterialAssetFixture cube;
    cube.localID = kCubeMaterial;
    cube.name = "Cube";
    cube.shaderLocalID = kCubeShader;
    cube.colors = {{"_Color", DeferredGame::kCubeColor}};
    AddMaterialAssets(description, {plane, cube});
    AddDeferredMeshes(description);
    AddMonoScriptToDescription(description, kPathSwitcherScript, GameAssemblyScript("Demo", "PathSwitcher"));

    // The 114 entry is the script behaviour written below at kCameraObject + 3. A pitch of 90
    // degrees turns the camera's forward +z straight down.
    AddDeferredGameObject(fixture, kCameraObject, "Main Camera", {{CLASS_ID(Camera), kCameraObject + 2}, {114, kCameraObject + 3}},
                          kMainCameraTag, Vector3f(0, DeferredGame::kCameraHeight, 0), DeferredEuler(Vector3f(90, 0, 0)));
    Camera* camera = ProduceDeferredObject<Camera>(CLASS_ID(Camera));
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetFov(DeferredGame::kFieldOfView);
    // From height 8 the cube's top is 6 away and the plane 8, both inside the clip range of 0.3 to
    // 50.
    camera->SetNear(0.3f);
    camera->SetFar(50.0f);
    camera->SetRenderingPath(1); // forward until the script switches
    fixture.AddOwnedComponent(kCameraObject + 2, *camera, kCameraObject);
    DeleteObjectUnlocked(camera);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kCameraObject + 3;
    behaviour.gameObject = kCameraObject;
    behaviour.script = kPathSwitcherScript;
    // The script stores no fields, hence the empty list, and its value file takes the byte order
    // of the description it goes into. The type works out as 4900 - 4995 - 1 = -96, so it changes
    // with the script's ID.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "PathSwitcher", {}),
                                 kPathSwitcherType);

    AddDeferredRendered(fixture, kPlaneObject, "Plane", Vector3f(0, 0, 0), kPlaneMesh, kPlaneMaterial, false);
    AddDeferredRendered(fixture, kCubeObject, "Cube", DeferredGame::kCubeCentre, kCubeMesh, kCubeMaterial, true);
    // The range is passed as 0 because AddDeferredLight ignores it for a directional light.
    AddDeferredLight(fixture, kSunObject, "Sun", kLightDirectional, Vector3f(0, 5, 0), DeferredGame::kSunEuler, DeferredGame::kSunColor,
                     1.0f, 0.0f);
    // One unit above the plane with range 4, this lamp reaches the plane up to sqrt(16 - 1), about
    // 3.87, from the point below it.
    AddDeferredLight(fixture, kRedObject, "Red Lamp", kLightPoint, DeferredGame::kRedPosition, Vector3f(0, 0, 0), DeferredGame::kRedColor,
                     DeferredGame::kRedIntensity, DeferredGame::kRedRange);
    AddDeferredLight(fixture, kBlueObject, "Blue Spot", kLightSpot, DeferredGame::kBluePosition, Vector3f(90, 0, 0),
                     DeferredGame::kBlueColor, DeferredGame::kBlueIntensity, DeferredGame::kBlueRange);

    // An ambient of 0.1 at intensity 1 is what the white plane shows where no lamp reaches.
    RenderSettings* settings = ProduceDeferredObject<RenderSettings>(CLASS_ID(RenderSettings));
    settings->Reset();
    settings->SetAmbientMode(RenderSettings::kAmbientFlat);
    settings->SetAmbientSkyColor(DeferredGame::kAmbient);
    settings->SetAmbientIntensity(1.0f);
    AddObjectToDescription(description, *settings, kRenderSettings);
    DeleteObjectUnlocked(settings);
}
} // namespace deferredgame

void AddDeferredGame(SceneFileFixture& fixture) { deferredgame::AddDeferredScene(fixture); }
