/*
 * Stores a scene in which a script can read a reflection probe inside a room of six plainly
 * coloured walls. The entry function adds the script asset, the main camera, then the probe's
 * object with a renderer, the script and a second camera, and last the room. Engine components are
 * produced, set up, added under the local ID their game object lists, and deleted at once.
 * References between stored objects are local IDs, so each ID in a component list needs a matching
 * add.
 */
#include "Platform/Windows/Fixtures/ReflectionProbeGame.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/ReflectionProbe.h"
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

// A named namespace: the unity build joins this file with the demo's writers.
namespace probegame
{
// Beside the demo's own local IDs and the skybox game's.
constexpr SInt64 kProbeReaderScript = 4960;
constexpr SInt64 kProbeCameraObject = 7100;
constexpr SInt64 kProbeObject = 7110;
// The room's object uses 7120 to 7123, its shader and materials 7130 to 7136 and its mesh 7140,
// clear of the probe's 7110 to 7115.
constexpr SInt64 kProbeRoomObject = 7120;
constexpr SInt64 kProbeRoomShader = 7130;
constexpr SInt64 kProbeRoomMaterials = 7131; // one per wall
constexpr SInt64 kProbeRoomMesh = 7140;
constexpr UInt16 kProbeMainCameraTag = 5;
// The script's stored type, as the demo's scripts number theirs.
constexpr SInt32 kProbeReaderType = SInt32(4900 - kProbeReaderScript - 1);

// Makes an engine object that exists just to be written. The cast is unchecked, so classID must be
// that of T. Default values are not applied here: callers that want them call Reset, and each
// caller deletes the object after adding it.
template<class T>
T* ProduceProbeGameObject(int classID)
{
    T* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    return object;
}

// One mesh of six inward quads, one sub-mesh per wall, drawn in its own colour.
void AddProbeRoom(SceneFileFixture& fixture)
{
    SerializedFileDescription& description = fixture.Description();
    // Cull Off shows the walls from inside the room whatever their winding.
    AddShaderAssets(description, {{kProbeRoomShader, GlcoreShaderText("Test/Probe Room Wall", "Cull Off"), {}, false, false}}, 0);
    std::vector<MaterialAssetFixture> materials;
    for (int face = 0; face < 6; ++face)
    {
        MaterialAssetFixture material;
        material.localID = kProbeRoomMaterials + face;
        material.name = "Wall " + std::to_string(face);
        material.shaderLocalID = kProbeRoomShader;
        // Bytes become colour parts from 0 to 1: 255 gives 1.0 and 51 gives 0.2.
        const uint8_t* c = ProbeRoom::kWallColours[face];
        material.colors = {{"_Color", ColorRGBAf(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f)}};
        materials.push_back(material);
    }
    AddMaterialAssets(description, materials);

    const float d = ProbeRoom::kWallDistance;
    // The order +x, -x, +y, -y, +z, -z is that of cube map faces. It also numbers the sub-meshes,
    // and so decides which entry of kWallColours lands on which wall.
    const Vector3f axes[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                              Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    std::vector<Vector3f> positions;
    for (const Vector3f& axis : axes)
    {
        // Any direction at right angles to the axis will do, so y serves for the x walls and x for
        // the rest. For axis (1, 0, 0) and u (0, 1, 0) the cross product gives v = (0, 0, 1).
        const Vector3f u = axis.x != 0 ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        const Vector3f v = Cross(axis, u);
        // The corners go round the square in order, which the two triangles below rely on. Each
        // coordinate ends up as d or -d, so neighbouring walls meet at their edges and the room is
        // closed.
        for (const auto& corner : {std::pair{-1.0f, -1.0f}, std::pair{1.0f, -1.0f}, std::pair{1.0f, 1.0f}, std::pair{-1.0f, 1.0f}})
            positions.push_back((axis + u * corner.first + v * corner.second) * d);
    }
    Mesh* mesh = ProduceProbeGameObject<Mesh>(CLASS_ID(Mesh));
    mesh->SetName("Room");
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetSubMeshCount(6, false);
    for (uint32_t face = 0; face < 6; ++face)
    {
        // Wall 2 starts at vertex 8 and gets the triangles 8, 9, 10 and 8, 10, 11.
        const uint32_t first = face * 4;
        const uint32_t indices[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
        mesh->SetIndices(indices, 6, face, kPrimitiveTriangles);
    }
    mesh->RecalculateBounds();
    AddObjectToDescription(description, *mesh, kProbeRoomMesh);
    DeleteObjectUnlocked(mesh);

    StoredGameObject room;
    room.localID = kProbeRoomObject;
    room.name = "Room";
    room.components = {{CLASS_ID(Transform), kProbeRoomObject + 1},
                       {CLASS_ID(MeshFilter), kProbeRoomObject + 2},
                       {CLASS_ID(MeshRenderer), kProbeRoomObject + 3}};
    fixture.Add(room);
    StoredTransform transform;
    transform.localID = kProbeRoomObject + 1;
    transform.gameObject = kProbeRoomObject;
    fixture.Add(transform);
    auto* filter = ProduceProbeGameObject<MeshFilter>(CLASS_ID(MeshFilter));
    filter->SetSharedMesh(PPtr<Mesh>(FixtureReference(0, kProbeRoomMesh)));
    fixture.AddOwnedComponent(kProbeRoomObject + 2, *filter, kProbeRoomObject);
    DeleteObjectUnlocked(filter);
    auto* renderer = ProduceProbeGameObject<MeshRenderer>(CLASS_ID(MeshRenderer));
    renderer->Reset();
    // One slot per sub-mesh: slot i colours wall i, so this count must equal the one given to
    // SetSubMeshCount.
    renderer->SetMaterialCount(6);
    for (int face = 0; face < 6; ++face)
        renderer->SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kProbeRoomMaterials + face)), face);
    // Shadows are off both ways, which keeps them from altering the wall colours.
    renderer->SetShadowCastingMode(kShadowCastingOff);
    renderer->SetReceiveShadows(false);
    fixture.AddOwnedComponent(kProbeRoomObject + 3, *renderer, kProbeRoomObject);
    DeleteObjectUnlocked(renderer);
}
} // namespace probegame

std::vector<int64_t> ReflectionProbeGameScriptIDs() { return {probegame::kProbeReaderScript}; }

void AddReflectionProbeGame(SceneFileFixture& fixture)
{
    using namespace probegame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kProbeReaderScript, GameAssemblyScript("Demo", "ProbeReader"));

    StoredGameObject cameraObject;
    cameraObject.localID = kProbeCameraObject;
    cameraObject.name = "Main Camera";
    cameraObject.tag = kProbeMainCameraTag;
    cameraObject.components = {{CLASS_ID(Transform), kProbeCameraObject + 1}, {CLASS_ID(Camera), kProbeCameraObject + 2}};
    fixture.Add(cameraObject);
    StoredTransform cameraTransform;
    cameraTransform.localID = kProbeCameraObject + 1;
    cameraTransform.gameObject = kProbeCameraObject;
    fixture.Add(cameraTransform);
    Camera* camera = ProduceProbeGameObject<Camera>(CLASS_ID(Camera));
    camera->Reset();
    // A solid clear keeps a skybox out of the picture.
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetRenderingPath(1);
    fixture.AddOwnedComponent(kProbeCameraObject + 2, *camera, kProbeCameraObject);
    DeleteObjectUnlocked(camera);

    // The probe, the renderer whose bounds it holds and the script, on one game object.
    StoredGameObject probeObject;
    probeObject.localID = kProbeObject;
    probeObject.name = "Probe";
    // The IDs + 1 to + 5 are used again below, one for each component; 114 is the script
    // behaviour. There is no mesh filter, so the renderer has no mesh to draw.
    probeObject.components = {{CLASS_ID(Transform), kProbeObject + 1},
                              {CLASS_ID(ReflectionProbe), kProbeObject + 2},
                              {CLASS_ID(MeshRenderer), kProbeObject + 3},
                              {114, kProbeObject + 4},
                              {CLASS_ID(Camera), kProbeObject + 5}};
    fixture.Add(probeObject);
    StoredTransform probeTransform;
    probeTransform.localID = kProbeObject + 1;
    probeTransform.gameObject = kProbeObject;
    fixture.Add(probeTransform);
    auto* probe = ProduceProbeGameObject<ReflectionProbe>(CLASS_ID(ReflectionProbe));
    probe->Reset();
    probe->SetMode(kReflectionProbeModeRealtime);
    // In this mode the probe renders when a script asks for it, not by itself on loading or each
    // frame.
    probe->SetRefreshMode(kRefreshViaScripting);
    // Without time slicing the six faces are rendered together and not spread over several frames.
    probe->SetTimeSlicingMode(kTimeSlicingNone);
    probe->SetResolution(16);
    fixture.AddOwnedComponent(kProbeObject + 2, *probe, kProbeObject);
    DeleteObjectUnlocked(probe);
    auto* renderer = ProduceProbeGameObject<MeshRenderer>(CLASS_ID(MeshRenderer));
    // Left at its default values and given no material, since it draws nothing.
    renderer->Reset();
    fixture.AddOwnedComponent(kProbeObject + 3, *renderer, kProbeObject);
    DeleteObjectUnlocked(renderer);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kProbeObject + 4;
    behaviour.gameObject = kProbeObject;
    behaviour.script = kProbeReaderScript;
    // The script has no stored fields, hence the empty list.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "ProbeReader", {}),
                                 kProbeReaderType);
    // The script's cube camera: disabled, so it draws only when asked.
    Camera* cubeCamera = ProduceProbeGameObject<Camera>(CLASS_ID(Camera));
    cubeCamera->Reset();
    cubeCamera->SetClearFlags(Camera::kSolidColor);
    cubeCamera->SetRenderingPath(1);
    cubeCamera->SetEnabled(false);
    fixture.AddOwnedComponent(kProbeObject + 5, *cubeCamera, kProbeObject);
    DeleteObjectUnlocked(cubeCamera);

    // The room's local IDs are used in this call alone, so nothing above depends on it.
    AddProbeRoom(fixture);
}
