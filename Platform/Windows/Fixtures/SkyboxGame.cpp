/*
 * Writes the scene into the fixture's one serialized file: shaders first, then the materials that
 * name them, then the script, the camera object with its components, and the render settings. The
 * objects find each other only by local ID, so an ID listed in one place has to be the one its
 * object is stored under. Camera, skybox and render settings are live engine objects made just to
 * be written and then deleted, while the game object, transform and behaviour are plain stored
 * structs.
 */
#include "Platform/Windows/Fixtures/SkyboxGame.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Fixtures/SkyboxFixtures.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Lighting/RenderSettings.h"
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

// A named namespace: the unity build joins this file with the demo's writers.
namespace skyboxgame
{
// Beside the demo's own local IDs (scripts from 4900, objects from 5000,
// the demo frame's from 6000).
constexpr SInt64 kSkySwapperScript = 4950;
constexpr SInt64 kSkySceneSkyShader = 7000;
constexpr SInt64 kSkyOwnSkyShader = 7001;
constexpr SInt64 kSkySceneSkyMaterial = 7002;
constexpr SInt64 kSkyOwnSkyMaterial = 7003;
// The transform, camera, skybox and script components take the four IDs after this one, 7011 to
// 7014, so 7015 to 7019 are still free before the render settings.
constexpr SInt64 kSkyCameraObject = 7010;
constexpr SInt64 kSkyRenderSettings = 7020;
constexpr UInt16 kSkyMainCameraTag = 5;
// The script's stored type, as the demo's scripts number theirs.
constexpr SInt32 kSkySwapperType = SInt32(4900 - kSkySwapperScript - 1);

// The caller owns the result and deletes it with DeleteObjectUnlocked once it is written. The cast
// is unchecked, so classID must be the ID of T. Nothing is reset here: a caller that needs default
// values calls Reset itself.
template<class T>
T* ProduceSkyObject(int classID)
{
    T* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    return object;
}
} // namespace skyboxgame

std::vector<int64_t> SkyboxGameScriptIDs() { return {skyboxgame::kSkySwapperScript}; }

void AddSkyboxGame(SceneFileFixture& fixture)
{
    using namespace SkyboxGame;
    SerializedFileDescription& description = fixture.Description();
    // Each sky's colour is written into its shader's text, so the materials below need no
    // properties, only a name and their shader's local ID.
    AddShaderAssets(description,
                    {{skyboxgame::kSkySceneSkyShader, FixtureSkyFlatShaderText("Test/Scene Sky", kSceneSky), {}, false, false},
                     {skyboxgame::kSkyOwnSkyShader, FixtureSkyFlatShaderText("Test/Own Sky", kOwnSky), {}, false, false}},
                    0);
    MaterialAssetFixture scene;
    scene.localID = skyboxgame::kSkySceneSkyMaterial;
    scene.name = "Scene Sky";
    scene.shaderLocalID = skyboxgame::kSkySceneSkyShader;
    MaterialAssetFixture own;
    own.localID = skyboxgame::kSkyOwnSkyMaterial;
    own.name = kOwnSkyName;
    own.shaderLocalID = skyboxgame::kSkyOwnSkyShader;
    AddMaterialAssets(description, {scene, own});

    AddMonoScriptToDescription(description, skyboxgame::kSkySwapperScript, GameAssemblyScript("Demo", "SkyboxSwapper"));
    StoredGameObject go;
    go.localID = skyboxgame::kSkyCameraObject;
    go.name = "Main Camera";
    go.tag = skyboxgame::kSkyMainCameraTag;
    // These IDs must match those the components are added under further down; 114 is the class ID
    // of a script component.
    go.components = {{CLASS_ID(Transform), skyboxgame::kSkyCameraObject + 1},
                     {CLASS_ID(Camera), skyboxgame::kSkyCameraObject + 2},
                     {CLASS_ID(Skybox), skyboxgame::kSkyCameraObject + 3},
                     {114, skyboxgame::kSkyCameraObject + 4}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = skyboxgame::kSkyCameraObject + 1;
    transform.gameObject = skyboxgame::kSkyCameraObject;
    fixture.Add(transform);
    Camera* camera = skyboxgame::ProduceSkyObject<Camera>(CLASS_ID(Camera));
    camera->Reset();
    // Without this flag the camera would clear to something other than a sky, and neither material
    // would show.
    camera->SetClearFlags(Camera::kSkybox);
    camera->SetRenderingPath(1); // forward
    fixture.AddOwnedComponent(skyboxgame::kSkyCameraObject + 2, *camera, skyboxgame::kSkyCameraObject);
    DeleteObjectUnlocked(camera);
    // The camera's own sky starts empty: the scene's shows.
    Skybox* skybox = skyboxgame::ProduceSkyObject<Skybox>(CLASS_ID(Skybox));
    FillFixtureSkybox(*skybox, 0);
    fixture.AddOwnedComponent(skyboxgame::kSkyCameraObject + 3, *skybox, skyboxgame::kSkyCameraObject);
    DeleteObjectUnlocked(skybox);
    StoredMonoBehaviour behaviour;
    behaviour.localID = skyboxgame::kSkyCameraObject + 4;
    behaviour.gameObject = skyboxgame::kSkyCameraObject;
    behaviour.script = skyboxgame::kSkySwapperScript;
    StoredValueField sky;
    sky.name = "sky";
    sky.type = StoredValueType::Reference;
    // This field is the scene's only reference to the second sky material; the render settings
    // name the first.
    sky.references = {skyboxgame::kSkyOwnSkyMaterial};
    sky.referenceClass = "Material";
    // The field values are made in the description's own byte order, and the stored type comes to
    // 4900 - 4950 - 1 = -51, a number of this script's own.
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "SkyboxSwapper", {sky}),
                                 skyboxgame::kSkySwapperType);

    RenderSettings* settings = skyboxgame::ProduceSkyObject<RenderSettings>(CLASS_ID(RenderSettings));
    settings->Reset();
    settings->SetAmbientMode(RenderSettings::kAmbientFlat);
    // File index 0 means the file being written, so the reference resolves to the material added
    // above.
    settings->SetSkyboxMaterial(FixtureReference(0, skyboxgame::kSkySceneSkyMaterial));
    AddObjectToDescription(description, *settings, skyboxgame::kSkyRenderSettings);
    DeleteObjectUnlocked(settings);
}
