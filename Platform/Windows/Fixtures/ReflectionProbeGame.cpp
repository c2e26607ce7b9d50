#include "Platform/Windows/Fixtures/ReflectionProbeGame.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace probegame
{
// Beside the demo's own local IDs and the skybox game's.
constexpr SInt64 kProbeReaderScript = 4960;
constexpr SInt64 kProbeCameraObject = 7100;
constexpr SInt64 kProbeObject = 7110;
constexpr UInt16 kProbeMainCameraTag = 5;
// The script's stored type, as the demo's scripts number theirs.
constexpr SInt32 kProbeReaderType = SInt32(4900 - kProbeReaderScript - 1);

template<class T>
T* ProduceProbeGameObject(int classID)
{
    T* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    return object;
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
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetRenderingPath(1);
    fixture.AddOwnedComponent(kProbeCameraObject + 2, *camera, kProbeCameraObject);
    DeleteObjectUnlocked(camera);

    // The probe, the renderer whose bounds it holds and the script, on one game object.
    StoredGameObject probeObject;
    probeObject.localID = kProbeObject;
    probeObject.name = "Probe";
    probeObject.components = {{CLASS_ID(Transform), kProbeObject + 1},
                              {CLASS_ID(ReflectionProbe), kProbeObject + 2},
                              {CLASS_ID(MeshRenderer), kProbeObject + 3},
                              {114, kProbeObject + 4}};
    fixture.Add(probeObject);
    StoredTransform probeTransform;
    probeTransform.localID = kProbeObject + 1;
    probeTransform.gameObject = kProbeObject;
    fixture.Add(probeTransform);
    auto* probe = ProduceProbeGameObject<ReflectionProbe>(CLASS_ID(ReflectionProbe));
    probe->Reset();
    probe->SetMode(kReflectionProbeModeRealtime);
    probe->SetRefreshMode(kRefreshViaScripting);
    probe->SetTimeSlicingMode(kTimeSlicingNone);
    probe->SetResolution(16);
    fixture.AddOwnedComponent(kProbeObject + 2, *probe, kProbeObject);
    DeleteObjectUnlocked(probe);
    auto* renderer = ProduceProbeGameObject<MeshRenderer>(CLASS_ID(MeshRenderer));
    renderer->Reset();
    fixture.AddOwnedComponent(kProbeObject + 3, *renderer, kProbeObject);
    DeleteObjectUnlocked(renderer);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kProbeObject + 4;
    behaviour.gameObject = kProbeObject;
    behaviour.script = kProbeReaderScript;
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "ProbeReader", {}),
                                 kProbeReaderType);
}
