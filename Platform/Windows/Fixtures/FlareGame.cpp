/*
 * Writes a scene with a grey wall in front of a camera and four effects to draw against it: a lens
 * flare, a halo, a lamp with its own halo and a projector. Glow, lamp, lens and flare layer are
 * stored switched off, and the lens and projector lack their flare and material, so at first the
 * wall stands alone. The script on the camera receives references to all of these and can turn
 * them on one at a time. Assets are added before the objects, and everything is linked by local
 * ID.
 */
#include "Platform/Windows/Fixtures/FlareGame.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Effects/Flare.h"
#include "Runtime/Camera/Effects/FlareLayer.h"
#include "Runtime/Camera/Effects/Halo.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Camera/Effects/Projector.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace flaregame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kFlareShowScript = 4987;
// Assets use 9500 to 9507. Objects start at 9510 in steps of ten, and their components follow each
// object's ID.
constexpr SInt64 kFlareWallShader = 9500;
constexpr SInt64 kFlareWallMaterial = 9501;
constexpr SInt64 kFlareWallMesh = 9502;
constexpr SInt64 kProjectorShader = 9503;
constexpr SInt64 kPatternMaterial = 9504;
constexpr SInt64 kPatternTexture = 9505;
constexpr SInt64 kFlareTexture = 9506;
constexpr SInt64 kFlareAsset = 9507;
constexpr SInt64 kFlareCameraObject = 9510;
constexpr SInt64 kFlareWallObject = 9520;
constexpr SInt64 kGlowObject = 9530;
constexpr SInt64 kSunObject = 9540;
constexpr SInt64 kSlideObject = 9550;
constexpr SInt64 kLampObject = 9560;
constexpr UInt16 kFlareMainCameraTag = 5;
// Gives 4900 - 4987 - 1 = -88.
constexpr SInt32 kFlareShowType = SInt32(4900 - kFlareShowScript - 1);

// Stores a square RGBA texture. The texels must hold size * size entries of four bytes; null gives
// an opaque white image instead.
void AddTexture(SerializedFileDescription& description, SInt64 localID, const char* name, int size, const uint8_t (*texels)[4])
{
    Texture2D* texture = ProduceObjectToWrite<Texture2D>(CLASS_ID(Texture2D));
    texture->SetName(name);
    texture->InitTexture(size, size, kTexFormatRGBA32, 0);
    // The pixel storage comes from InitTexture, so the size and format must be set first.
    uint8_t* pixels = texture->GetWritableImageData();
    // Texels are packed four bytes each without padding: channel 2 of texel 3 lands at byte 14.
    for (int i = 0; i < size * size; ++i)
        for (int c = 0; c < 4; ++c)
            pixels[i * 4 + c] = texels != nullptr ? texels[i][c] : 255;
    texture->SetFilterMode(0); // point: the test probes flat texels
    texture->SetWrapMode(1);   // clamp
    AddObjectToDescription(description, *texture, localID);
    DeleteObjectUnlocked(texture);
}

// A square facing the camera (-z) at kWallZ.
void AddWallMesh(SerializedFileDescription& description)
{
    // The depth is part of the vertices, so the wall's game object has to stay at the origin for
    // the wall to be at kWallZ.
    const float h = FlareGame::kWallHalfSize, z = FlareGame::kWallZ;
    const Vector3f positions[4] = {Vector3f(-h, -h, z), Vector3f(h, -h, z), Vector3f(h, h, z), Vector3f(-h, h, z)};
    const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    // Two triangles share the diagonal from corner 0 to corner 2 and run clockwise as seen from
    // the camera's side, in keeping with the normals.
    const uint16_t indices[6] = {0, 3, 2, 0, 2, 1};
    Mesh* mesh = ProduceObjectToWrite<Mesh>(CLASS_ID(Mesh));
    mesh->SetName("Wall");
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    AddObjectToDescription(description, *mesh, kFlareWallMesh);
    DeleteObjectUnlocked(mesh);
}

void AddAssets(SerializedFileDescription& description)
{
    AddShaderAssets(description,
                    {{kFlareWallShader, GlcoreShaderText("Fixtures/Wall", "Cull Off"), {}, false, false},
                     {kProjectorShader, ProjectorShaderText(), {}, false, false}},
                    0);
    // Turns the 8-bit grey level into the 0 to 1 range of a material colour; a level of 51 would
    // become 0.2.
    const float grey = float(FlareGame::kWallGrey) / 255.0f;
    MaterialAssetFixture wall;
    wall.localID = kFlareWallMaterial;
    wall.name = "Wall";
    wall.shaderLocalID = kFlareWallShader;
    wall.colors = {{"_Color", ColorRGBAf(grey, grey, grey, 1)}};
    MaterialAssetFixture pattern;
    pattern.localID = kPatternMaterial;
    pattern.name = "Pattern";
    pattern.shaderLocalID = kProjectorShader;
    // The texture is added further down. That order works because the material stores the
    // texture's ID, not the object. _ShadowTex has to be the name the projector shader uses.
    pattern.texEnvs = {{"_ShadowTex", Vector2f(1, 1), Vector2f(0, 0), kPatternTexture}};
    AddMaterialAssets(description, {wall, pattern});
    AddTexture(description, kPatternTexture, "Pattern", 2, FlareGame::kPattern);
    // The flare image is plain white, so the colour seen comes from the flare element alone.
    AddTexture(description, kFlareTexture, "FlareImage", 4, nullptr);
    AddWallMesh(description);

    Flare& flare = ProduceResetObjectToWrite<Flare>();
    flare.SetName("Spot");
    flare.SetTexture(PPtr<Texture>(FixtureReference(0, kFlareTexture)));
    flare.SetTextureLayout(1);
    flare.SetUseFog(false);
    // A single element keeps the result predictable: it uses the whole image, its own fixed colour
    // rather than the light's, and neither rotation nor zoom. Fading stays on, so its brightness
    // can change over several frames.
    FlareElement element;
    element.m_ImageIndex = 0;
    element.m_Position = 0.0f;
    element.m_Size = FlareGame::kElementSize;
    element.m_Color = ColorRGBAf(FlareGame::kElementColor[0], FlareGame::kElementColor[1], FlareGame::kElementColor[2], 1);
    element.m_UseLightColor = false;
    element.m_Rotate = false;
    element.m_Zoom = false;
    element.m_Fade = true;
    // Replaces the whole element list through the returned reference, so whatever Reset left there
    // is dropped.
    flare.GetElements() = {element};
    AddObjectToDescription(description, flare, kFlareAsset);
    DeleteObjectUnlocked(&flare);
}
} // namespace flaregame

std::vector<int64_t> FlareGameScriptIDs() { return {flaregame::kFlareShowScript}; }

void AddFlareGame(SceneFileFixture& fixture)
{
    using namespace flaregame;
    SerializedFileDescription& description = fixture.Description();
    AddAssets(description);
    AddMonoScriptToDescription(description, kFlareShowScript, GameAssemblyScript("Demo", "FlareShow"));

    // The listed components start at + 2, as + 1 belongs to the transform that the helper adds.
    // The IDs must match those used when each component is written below.
    AddGameObjectWithTransform(
        fixture, kFlareCameraObject, "Main Camera",
        {{CLASS_ID(Camera), kFlareCameraObject + 2}, {CLASS_ID(FlareLayer), kFlareCameraObject + 3}, {114, kFlareCameraObject + 4}},
        kFlareMainCameraTag, FlareGame::kCameraPosition);
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    // Black behind the wall means that light outside it comes from an effect.
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetRenderingPath(1); // forward
    camera.SetFov(FlareGame::kFieldOfView);
    AddOwnedComponentAndDelete(fixture, kFlareCameraObject + 2, camera, kFlareCameraObject);
    FlareLayer& layer = ProduceResetObjectToWrite<FlareLayer>();
    // While the layer is off, the camera draws no lens flares, even if the lens itself is enabled.
    layer.SetEnabled(false);
    AddOwnedComponentAndDelete(fixture, kFlareCameraObject + 3, layer, kFlareCameraObject);

    AddGameObjectWithTransform(fixture, kFlareWallObject, "Wall",
                               {{CLASS_ID(MeshFilter), kFlareWallObject + 2}, {CLASS_ID(MeshRenderer), kFlareWallObject + 3}}, 0,
                               Vector3f(0, 0, 0));
    MeshFilter& filter = ProduceResetObjectToWrite<MeshFilter>();
    filter.SetSharedMesh(PPtr<Mesh>(FixtureReference(0, kFlareWallMesh)));
    AddOwnedComponentAndDelete(fixture, kFlareWallObject + 2, filter, kFlareWallObject);
    MeshRenderer& renderer = ProduceResetObjectToWrite<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kFlareWallMaterial)), 0);
    // The wall casts no shadow, which keeps its grey even when the lamp is turned on.
    renderer.SetShadowCastingMode(kShadowCastingOff);
    AddOwnedComponentAndDelete(fixture, kFlareWallObject + 3, renderer, kFlareWallObject);

    StoredGameObject glow;
    glow.localID = kGlowObject;
    glow.name = "Glow";
    // The halo is switched through its game object, not through the component, so the object is
    // stored inactive. It is written by hand here to set that flag.
    glow.active = false;
    glow.components = {{CLASS_ID(Transform), kGlowObject + 1}, {CLASS_ID(Halo), kGlowObject + 2}};
    fixture.Add(glow);
    StoredTransform glowTransform;
    glowTransform.localID = kGlowObject + 1;
    glowTransform.gameObject = kGlowObject;
    glowTransform.position = FlareGame::kHaloPosition;
    fixture.Add(glowTransform);
    Halo& halo = ProduceResetObjectToWrite<Halo>();
    // The halo takes four colour bytes, alpha included, whereas the lamp below takes floats with
    // alpha fixed at 1.
    halo.SetColor(ColorRGBA32(FlareGame::kHaloColor[0], FlareGame::kHaloColor[1], FlareGame::kHaloColor[2], FlareGame::kHaloColor[3]));
    halo.SetSize(FlareGame::kHaloSize);
    AddOwnedComponentAndDelete(fixture, kGlowObject + 2, halo, kGlowObject);

    AddGameObjectWithTransform(fixture, kLampObject, "Lamp", {{CLASS_ID(Light), kLampObject + 2}}, 0, FlareGame::kLampPosition);
    Light& lamp = ProduceResetObjectToWrite<Light>();
    lamp.SetType(kLightPoint);
    lamp.SetColor(ColorRGBAf(FlareGame::kLampColor[0], FlareGame::kLampColor[1], FlareGame::kLampColor[2], 1));
    lamp.SetRange(FlareGame::kLampRange);
    // The lamp's halo is drawn from the light's own settings, without a Halo component. It stays
    // hidden as long as the light is disabled.
    lamp.SetDrawHalo(true);
    lamp.SetEnabled(false);
    AddOwnedComponentAndDelete(fixture, kLampObject + 2, lamp, kLampObject);

    AddGameObjectWithTransform(fixture, kSunObject, "Sun", {{CLASS_ID(LensFlare), kSunObject + 2}}, 0, FlareGame::kFlarePosition);
    // No flare is assigned here. The script gets the asset as its "flare" field and the component
    // as "lens", and joins them at run time.
    LensFlare& lens = ProduceResetObjectToWrite<LensFlare>();
    lens.SetEnabled(false);
    AddOwnedComponentAndDelete(fixture, kSunObject + 2, lens, kSunObject);

    AddGameObjectWithTransform(fixture, kSlideObject, "Slide", {{CLASS_ID(Projector), kSlideObject + 2}}, 0, FlareGame::kProjectorPosition);
    // The projector is not disabled like the others, but it has no material until the script gives
    // it the "pattern" one.
    Projector& projector = ProduceResetObjectToWrite<Projector>();
    projector.SetOrthographic(true);
    projector.SetOrthographicSize(FlareGame::kProjectorSize);
    // With an orthographic projection and an aspect ratio of 1, the pattern covers a square.
    projector.SetAspectRatio(1.0f);
    projector.SetNearClipPlane(0.1f);
    // The wall has to lie between 0.1 and 20 units in front of the projector, or the pattern
    // misses it.
    projector.SetFarClipPlane(20.0f);
    AddOwnedComponentAndDelete(fixture, kSlideObject + 2, projector, kSlideObject);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kFlareCameraObject + 4;
    behaviour.gameObject = kFlareCameraObject;
    behaviour.script = kFlareShowScript;
    // Each name must be that of a field in the script, and the type must fit the object at that
    // ID. "glow" refers to the game object itself, "flare" and "pattern" to assets, and the rest
    // to components.
    const std::vector<StoredValueField> fields = {
        StoredReferenceField("flare", kFlareAsset, "Flare"),
        StoredReferenceField("lens", kSunObject + 2, "LensFlare"),
        StoredReferenceField("layer", kFlareCameraObject + 3, "FlareLayer"),
        StoredReferenceField("glow", kGlowObject, "GameObject"),
        StoredReferenceField("lamp", kLampObject + 2, "Light"),
        StoredReferenceField("projector", kSlideObject + 2, "Projector"),
        StoredReferenceField("pattern", kPatternMaterial, "Material"),
    };
    // The field data is made in the byte order of the file it goes into.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "FlareShow", fields),
                                 kFlareShowType);
}
