/*
 * Writes a camera, a tree of overlay and camera canvases with their renderers, and a probe object
 * with the script. The tree comes from one table: AddRectObject stores each game object with its
 * rect transform, and the loop in AddCanvasGame adds the renderers. The canvases and the canvas
 * group carry settings of their own, so they are added separately after the loop. An entry in the
 * table's component list and the later call that adds the component must therefore use the same
 * local ID.
 */
#include "Platform/Windows/Fixtures/CanvasGame.h"

#include <utility>
#include <vector>

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/UI/Fixtures/UIFixtures.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace canvasgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kCanvasGameProbeScript = 4990;
constexpr SInt64 kCanvasGameCamera = 9700;
constexpr SInt64 kCanvasGameProbe = 9710;
constexpr UInt16 kCanvasGameMainCameraTag = 5;

// A game object at id with its rect transform at id + 1 and the given
// components after it; children name their game objects' ids.
struct RectObject
{
    // The owner's local ID; id + 1 is taken by the rect transform, so the listed components must
    // start at id + 2 or later.
    SInt64 id;
    const char* name;
    std::vector<std::pair<SInt32, SInt64>> components;
    SInt64 parent; // game object id, 0 for a root
    std::vector<SInt64> children;
};

void AddRectObject(SceneFileFixture& fixture, const RectObject& object)
{
    StoredGameObject go;
    go.localID = object.id;
    go.name = object.name;
    // The rect transform is listed here rather than in the table, ahead of the other components.
    go.components.push_back({CLASS_ID(RectTransform), object.id + 1});
    for (const auto& c : object.components)
        go.components.push_back(c);
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = object.id + 1;
    transform.gameObject = object.id;
    transform.rect = true;
    // Transforms link to transforms, so the parent's game object ID is moved up by one: A1's
    // father is 9800 + 1 = 9801. A root has to keep 0, because adding one would make it point at
    // local ID 1.
    transform.father = object.parent != 0 ? object.parent + 1 : 0;
    for (SInt64 child : object.children)
        transform.children.push_back(child + 1);
    fixture.Add(transform);
}

// Adds the canvas at id + 2. The camera argument is the local ID of a Camera component, not of its
// game object, and 0 leaves the canvas without one. The order is stored in 16 bits, so it must fit
// that range.
void AddCanvas(SceneFileFixture& fixture, SInt64 id, int mode, int order, bool overrideSorting, SInt64 camera = 0)
{
    StoredCanvas canvas;
    canvas.gameObject = id;
    canvas.renderMode = mode;
    canvas.sortingOrder = int16_t(order);
    canvas.overrideSorting = overrideSorting;
    canvas.camera = int32_t(camera);
    canvas.planeDistance = 50;
    AddCanvasToDescription(fixture.Description(), canvas, id + 2);
}
} // namespace canvasgame

std::vector<int64_t> CanvasGameScriptIDs() { return {canvasgame::kCanvasGameProbeScript}; }

void AddCanvasGame(SceneFileFixture& fixture)
{
    using namespace canvasgame;
    constexpr int kCanvas = 223;
    constexpr int kRenderer = 222;
    constexpr int kGroup = 225;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kCanvasGameProbeScript, GameAssemblyScript("Demo", "CanvasProbe"));

    AddGameObjectWithTransform(fixture, kCanvasGameCamera, "Main Camera", {{CLASS_ID(Camera), kCanvasGameCamera + 2}},
                               kCanvasGameMainCameraTag, Vector3f(0, 0, 0));
    Camera* camera = ProduceObjectToWrite<Camera>(CLASS_ID(Camera));
    // Reset comes first, since it would otherwise undo the settings that follow.
    camera->Reset();
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    fixture.AddOwnedComponent(kCanvasGameCamera + 2, *camera, kCanvasGameCamera);
    DeleteObjectUnlocked(camera);

    // Game object ids; the rect transform is id + 1, the canvas id + 2, the renderer id + 3.
    enum : SInt64
    {
        // Steps of ten leave room for the highest offset in use, the canvas group at D1 + 4 =
        // 9954.
        A = 9800,
        A1 = 9810,
        N = 9820,
        N1 = 9830,
        A2 = 9840,
        O = 9850,
        O1 = 9860,
        B = 9900,
        B1 = 9910,
        C = 9920,
        C1 = 9930,
        D = 9940,
        D1 = 9950,
    };
    // Each link is written from both ends, so a child's parent and the parent's list of children
    // must agree. The order of the list is the order of the siblings: in A, the nested canvas N
    // stands between the renderers A1 and A2.
    const RectObject objects[] = {
        {A, "A", {{kCanvas, A + 2}}, 0, {A1, N, A2, O}},
        {A1, "A1", {{kRenderer, A1 + 3}}, A, {}},
        {N, "N", {{kCanvas, N + 2}}, A, {N1}},
        {N1, "N1", {{kRenderer, N1 + 3}}, N, {}},
        {A2, "A2", {{kRenderer, A2 + 3}}, A, {}},
        {O, "O", {{kCanvas, O + 2}}, A, {O1}},
        {O1, "O1", {{kRenderer, O1 + 3}}, O, {}},
        {B, "B", {{kCanvas, B + 2}}, 0, {B1}},
        {B1, "B1", {{kRenderer, B1 + 3}}, B, {}},
        {C, "C", {{kCanvas, C + 2}}, 0, {C1}},
        {C1, "C1", {{kRenderer, C1 + 3}}, C, {}},
        {D, "D", {{kCanvas, D + 2}}, 0, {D1}},
        {D1, "D1", {{kRenderer, D1 + 3}, {kGroup, D1 + 4}}, D, {}},
    };
    for (const RectObject& object : objects)
    {
        AddRectObject(fixture, object);
        // Just the renderers are added here, as they need no settings: A1's goes in at 9813 with
        // owner 9810. Canvas and group entries are passed over and get their data below.
        for (const auto& [classID, localID] : object.components)
            if (classID == kRenderer)
                fixture.AddComponent(localID, kRenderer, object.id);
    }
    AddCanvas(fixture, A, 0, 5, false);
    AddCanvas(fixture, N, 0, 0, false);
    // O overrides sorting, so its order 2 counts by itself, between B's 1 and C's 3, although its
    // parent A has 5. N does not override, and its 0 is no place of its own.
    AddCanvas(fixture, O, 0, 2, true);
    AddCanvas(fixture, B, 0, 1, false);
    AddCanvas(fixture, C, 0, 3, false);
    // Mode 1 ties the canvas to a camera, given as the component at 9702.
    AddCanvas(fixture, D, 1, 0, false, kCanvasGameCamera + 2);
    StoredCanvasGroup group;
    // The group is on D1 itself, beside the renderer at 9953 that its alpha applies to.
    group.gameObject = D1;
    group.alpha = 0.5f;
    AddCanvasGroupToDescription(description, group, D1 + 4);

    AddGameObjectWithTransform(fixture, kCanvasGameProbe, "Probe", {{114, kCanvasGameProbe + 2}}, 0, Vector3f(0, 0, 0));
    StoredMonoBehaviour behaviour;
    behaviour.localID = kCanvasGameProbe + 2;
    behaviour.gameObject = kCanvasGameProbe;
    behaviour.script = kCanvasGameProbeScript;
    AddMonoBehaviourToDescription(description, behaviour);
}
