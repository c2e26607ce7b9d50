#include "Platform/Windows/Fixtures/DemoGame.h"

#include "Platform/Windows/Fixtures/DemoFrame.h"

#include <cstddef>
#include <iterator>

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Platform/Windows/Fixtures/OneScriptObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptNestedFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

namespace
{
// Script assets first, then each game object at a multiple of ten with its
// transform at +1 and its behaviours from +2 on.
constexpr SInt64 kFirstScript = 4900;
constexpr SInt64 kFirstObject = 5000;
constexpr SInt64 kQuitScript = 4990;
constexpr SInt64 kIdleScript = 4980;
constexpr SInt64 kScreenshotScript = 4970;
constexpr SInt64 kInputLoggerScript = 4960;
constexpr SInt64 kAudioClipMakerScript = 4945;
constexpr SInt64 kSplashProbeScript = 4955;
constexpr SInt64 kCoreApiProbeScript = 4931;
constexpr SInt64 kLogHandlerProbeScript = 4932;
constexpr SInt64 kGraphicsDeviceProbeScript = 4933;

struct DemoScript
{
    const char* className;
    int executionOrder;
};
// The director and its reporter run first, so a frame's report comes before
// the other scripts' Update of that frame.
const DemoScript kScripts[] = {
    {"GameDirector", -100}, {"Reporter", -90}, {"Ship", 0},      {"Turret", 0},     {"Cockpit", 0}, {"Spinner", 0},
    {"Beacon", 0},          {"Sequencer", 0},  {"Turntable", 0}, {"TitleCard", 0},  {"Body", 0},    {"StatusLine", 0},
    {"Music", 0},           {"Walker", 0},     {"Hud", 0},       {"SpriteIcon", 0},
};

SInt64 ScriptID(const char* className)
{
    for (size_t i = 0; i < std::size(kScripts); ++i)
        if (VelkaStr(kScripts[i].className) == className)
            return kFirstScript + SInt64(i);
    return 0;
}

StoredScriptField Float(const char* name, double value)
{
    StoredScriptField field;
    field.name = name;
    field.type = StoredFieldType::Float;
    field.reals = {value};
    return field;
}

StoredScriptField Int(const char* name, SInt64 value)
{
    StoredScriptField field;
    field.name = name;
    field.type = StoredFieldType::I32;
    field.ints = {value};
    return field;
}

StoredScriptField Ints(const char* name, std::vector<SInt64> values)
{
    StoredScriptField field;
    field.name = name;
    field.type = StoredFieldType::I32;
    field.array = true;
    field.ints = std::move(values);
    return field;
}

StoredScriptField String(const char* name, const char* value)
{
    StoredScriptField field;
    field.name = name;
    field.type = StoredFieldType::String;
    field.strings = {value};
    return field;
}

// Each behaviour's fields come from one of the field writers.
struct DemoBehaviour
{
    const char* className;
    std::vector<StoredScriptField> plain;
    std::vector<StoredValueField> values;
    std::vector<StoredNestedField> nested;
};

DemoBehaviour Plain(const char* className, std::vector<StoredScriptField> fields) { return {className, std::move(fields), {}, {}}; }
DemoBehaviour Values(const char* className, std::vector<StoredValueField> fields) { return {className, {}, std::move(fields), {}}; }
DemoBehaviour Nested(const char* className, std::vector<StoredNestedField> fields) { return {className, {}, {}, std::move(fields)}; }

ScriptFieldFile FieldsOf(const DemoBehaviour& behaviour, bool bigEndian)
{
    if (!behaviour.values.empty())
        return MakeScriptValueFile(bigEndian, true, behaviour.className, behaviour.values);
    if (!behaviour.nested.empty())
        return MakeNestedScriptFieldFile(bigEndian, true, "Demo", behaviour.className, behaviour.nested);
    return MakeScriptFieldFile(bigEndian, true, behaviour.className, behaviour.plain);
}

struct DemoObject
{
    const char* name;
    int parent; // index into the table, -1 for a root
    Vector3f position;
    std::vector<DemoBehaviour> behaviours;
};

enum DemoIndex
{
    kGame,
    kWorld,
    kShip,
    kTurret,
    kCockpit,
    kAsteroids,
    kRockA,
    kRockB,
    kRockC,
    kBeacon,
    kSequencer,
    kSun,
};

SInt64 ObjectID(int index) { return kFirstObject + SInt64(index) * 10; }
SInt64 TransformID(int index) { return ObjectID(index) + 1; }
SInt64 BehaviourID(int index, size_t behaviour) { return ObjectID(index) + 2 + SInt64(behaviour); }

StoredValueField TransformReference(const char* name, int index) { return StoredReferenceField(name, TransformID(index), "Transform"); }

StoredValueField Vector3List(const char* name, std::vector<double> numbers)
{
    StoredValueField field;
    field.name = name;
    field.type = StoredValueType::Vector3;
    field.array = true;
    field.numbers = std::move(numbers);
    return field;
}

std::vector<DemoObject> DemoObjects()
{
    using namespace DemoGame;
    const Vector3f zero(0, 0, 0);
    return {
        {"Game",
         -1,
         zero,
         {Plain("GameDirector", {String("title", DemoFrame::kTitle), Int("framesToRun", kFramesToRun), Int("captureFramerate", 50),
                                 Ints("reportFrames", {6, kFramesToRun})}),
          Values("Reporter", {TransformReference("world", kWorld)})}},
        {"World", -1, zero, {}},
        {"Ship",
         kWorld,
         zero,
         {Values("Ship", {Vector3List("legs", {0.5, 0, 0, 0, 1, 0, 0, 0, -1.5}), TransformReference("beacon", kBeacon)})}},
        {"Turret", kShip, Vector3f(0, 1, 0), {Plain("Turret", {Ints("angles", {45, 90, -30})})}},
        {"Cockpit", kShip, Vector3f(0, 0.5f, 1), {Plain("Cockpit", {})}},
        {"Asteroids", kWorld, Vector3f(10, 0, 0), {}},
        {"Rock A", kAsteroids, Vector3f(1, 0, 0), {Plain("Spinner", {Float("degreesPerFrame", 3), String("label", "a small rock")})}},
        {"Rock B", kAsteroids, Vector3f(0, 2, 0), {Plain("Spinner", {Float("degreesPerFrame", 5.5), String("label", "a big rock")})}},
        {"Rock C", kAsteroids, Vector3f(0, 0, 3), {Plain("Spinner", {Float("degreesPerFrame", -7.25), String("label", "an icy rock")})}},
        {"Beacon",
         kWorld,
         Vector3f(4, 0, 4),
         {Nested("Beacon", {StoredNested("signal", "Signal",
                                         {StoredValue(String("message", "all clear")), StoredValue(Float("delay", 0.05)),
                                          StoredValue(Float("interval", 0.03)), StoredValue(Int("blinks", 3))})})}},
        {"Sequencer", -1, zero, {Plain("Sequencer", {Float("waitSeconds", 0.09)})}},
        {"Sun", -1, Vector3f(0, 100, 0), {}},
    };
}
} // namespace

std::vector<int64_t> DemoGameScriptIDs()
{
    std::vector<int64_t> ids;
    for (size_t i = 0; i < std::size(kScripts); ++i)
        ids.push_back(kFirstScript + SInt64(i));
    return ids;
}

void AddDemoGame(SceneFileFixture& fixture)
{
    for (size_t i = 0; i < std::size(kScripts); ++i)
    {
        StoredMonoScript script = GameAssemblyScript("Demo", kScripts[i].className);
        script.executionOrder = kScripts[i].executionOrder;
        AddMonoScriptToDescription(fixture.Description(), kFirstScript + SInt64(i), script);
    }

    const std::vector<DemoObject> objects = DemoObjects();
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const DemoObject& object = objects[i];
        StoredGameObject go;
        go.localID = ObjectID(int(i));
        go.name = object.name;
        go.components.push_back({4, TransformID(int(i))});
        for (size_t b = 0; b < object.behaviours.size(); ++b)
            go.components.push_back({114, BehaviourID(int(i), b)});
        fixture.Add(go);

        StoredTransform transform;
        transform.localID = TransformID(int(i));
        transform.gameObject = go.localID;
        transform.position = object.position;
        transform.father = object.parent >= 0 ? TransformID(object.parent) : 0;
        for (size_t c = 0; c < objects.size(); ++c)
            if (objects[c].parent == int(i))
                transform.children.push_back(TransformID(int(c)));
        fixture.Add(transform);

        for (size_t b = 0; b < object.behaviours.size(); ++b)
        {
            StoredMonoBehaviour behaviour;
            behaviour.localID = BehaviourID(int(i), b);
            behaviour.gameObject = go.localID;
            behaviour.script = ScriptID(object.behaviours[b].className);
            const ScriptFieldFile fields = FieldsOf(object.behaviours[b], fixture.Description().bigEndian);
            AddBehaviourWithScriptFields(fixture.Description(), behaviour, fields, SInt32(kFirstScript - behaviour.script - 1));
        }
    }
}

namespace
{
StoredValueField IntField(const char* name, int value)
{
    StoredValueField field;
    field.name = name;
    field.type = StoredValueType::Int;
    field.numbers = {double(value)};
    return field;
}

// A behaviour of the demo's script className on gameObject, its fields stored as values.
void AddDemoBehaviour(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, const char* className,
                      const std::vector<StoredValueField>& fields)
{
    StoredMonoBehaviour behaviour;
    behaviour.localID = localID;
    behaviour.gameObject = gameObject;
    behaviour.script = ScriptID(className);
    AddBehaviourWithScriptFields(fixture.Description(), behaviour,
                                 MakeScriptValueFile(fixture.Description().bigEndian, true, className, fields),
                                 SInt32(kFirstScript - behaviour.script - 1));
}

// The title card's and the status line's fields: both lay text out on a label.
std::vector<StoredValueField> LabelTextFields(const DemoTitleCardAssets& assets)
{
    return {
        StoredReferenceField("game", ObjectID(kGame), "GameObject"),
        StoredReferenceField("label", assets.label, "CanvasRenderer"),
        StoredReferenceField("font", assets.font, "Font"),
        StoredReferenceField("text", assets.material, "Material"),
        StoredReferenceField("fontTexture", assets.texture, "Texture2D"),
    };
}
} // namespace

void AddDemoTurntable(SceneFileFixture& fixture, int64_t localID, int64_t gameObject)
{
    using namespace DemoFrame;
    StoredMonoBehaviour behaviour;
    behaviour.localID = localID;
    behaviour.gameObject = gameObject;
    behaviour.script = ScriptID("Turntable");
    const DemoBehaviour fields = Plain("Turntable", {Float("tilt", kCubeTilt), Float("degreesPerFrame", 0),
                                                     Int("captureFrame", DemoGame::kFramesToRun), String("screenshot", kScreenshotName)});
    AddBehaviourWithScriptFields(fixture.Description(), behaviour, FieldsOf(fields, fixture.Description().bigEndian),
                                 SInt32(kFirstScript - behaviour.script - 1));
}

void AddDemoBody(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, int64_t sparks)
{
    const std::vector<StoredValueField> fields = {
        IntField("restFrames", DemoGame::kRestFrames),
        StoredReferenceField("sparks", sparks, "ParticleSystem"),
        IntField("sparksPerCollision", DemoGame::kSparksPerCollision),
        IntField("lastFrame", DemoGame::kFramesToRun),
    };
    AddDemoBehaviour(fixture, localID, gameObject, "Body", fields);
}

void AddDemoWalker(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, int64_t animator)
{
    const std::vector<StoredValueField> fields = {
        StoredReferenceField("animator", animator, "Animator"),
        IntField("walkFrame", DemoFrame::kWalkFrame),
        IntField("lastFrame", DemoGame::kFramesToRun),
    };
    AddDemoBehaviour(fixture, localID, gameObject, "Walker", fields);
}

void AddDemoSpriteIcon(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, int64_t sprite, int64_t label, int64_t material)
{
    const std::vector<StoredValueField> fields = {
        StoredReferenceField("sprite", sprite, "Sprite"),
        StoredReferenceField("label", label, "CanvasRenderer"),
        StoredReferenceField("material", material, "Material"),
    };
    AddDemoBehaviour(fixture, localID, gameObject, "SpriteIcon", fields);
}

void AddDemoHud(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, int64_t font)
{
    using namespace DemoFrame;
    StoredMonoBehaviour behaviour;
    behaviour.localID = localID;
    behaviour.gameObject = gameObject;
    behaviour.script = ScriptID("Hud");
    StoredValueField text;
    text.name = "text";
    text.type = StoredValueType::String;
    text.text = kHudText;
    const DemoBehaviour fields =
        Values("Hud", {text, IntField("width", kHudSize[0]), IntField("height", kHudSize[1]), IntField("inset", kHudInset),
                       StoredReferenceField("font", font, "Font"), IntField("fontSize", kHudFontSize)});
    AddBehaviourWithScriptFields(fixture.Description(), behaviour, FieldsOf(fields, fixture.Description().bigEndian),
                                 SInt32(kFirstScript - behaviour.script - 1));
}

void AddDemoMusic(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, int64_t tune)
{
    AddDemoBehaviour(fixture, localID, gameObject, "Music", {StoredReferenceField("tune", tune, "AudioClip")});
}

void AddDemoStatusLine(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, const DemoTitleCardAssets& assets)
{
    AddDemoBehaviour(fixture, localID, gameObject, "StatusLine", LabelTextFields(assets));
}

void AddDemoTitleCard(SceneFileFixture& fixture, int64_t localID, int64_t gameObject, const DemoTitleCardAssets& assets)
{
    AddDemoBehaviour(fixture, localID, gameObject, "TitleCard", LabelTextFields(assets));
}

std::vector<int64_t> QuitAtFirstFrameScriptIDs() { return {kQuitScript}; }

namespace
{
// One game object whose only behaviour runs the named script of the assembly.
void AddOneScriptGame(SceneFileFixture& fixture, SInt64 script, const char* className, const char* objectName)
{
    AddMonoScriptToDescription(fixture.Description(), script, GameAssemblyScript("Demo", className));
    AddOneScriptObject(fixture, kFirstObject, script, objectName);
}
} // namespace

void AddQuitAtFirstFrame(SceneFileFixture& fixture) { AddOneScriptGame(fixture, kQuitScript, "QuitAtFirstFrame", "Quitter"); }

std::vector<int64_t> GraphicsDeviceProbeScriptIDs() { return {kGraphicsDeviceProbeScript}; }

void AddGraphicsDeviceProbe(SceneFileFixture& fixture)
{
    AddOneScriptGame(fixture, kGraphicsDeviceProbeScript, "GraphicsDeviceProbe", "GraphicsDeviceProbe");
}

std::vector<int64_t> SplashProbeScriptIDs() { return {kSplashProbeScript}; }

void AddSplashProbe(SceneFileFixture& fixture)
{
    AddOneScriptGame(fixture, kSplashProbeScript, "SplashProbe", "SplashProbe");
    constexpr SInt64 kSplashCamera = kFirstObject + 10;
    AddGameObjectWithTransform(fixture, kSplashCamera, "Splash Camera", {{CLASS_ID(Camera), kSplashCamera + 2}}, 0, Vector3f(0, 0, -10));
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(
        ColorRGBAf(kSplashGameBackground[0] / 255.0f, kSplashGameBackground[1] / 255.0f, kSplashGameBackground[2] / 255.0f, 1));
    camera.SetRenderingPath(1); // forward
    AddOwnedComponentAndDelete(fixture, kSplashCamera + 2, camera, kSplashCamera);
}

std::vector<int64_t> CoreApiProbeScriptIDs() { return {kCoreApiProbeScript}; }

void AddCoreApiProbe(SceneFileFixture& fixture) { AddOneScriptGame(fixture, kCoreApiProbeScript, "CoreApiProbe", "CoreApiProbe"); }

std::vector<int64_t> LogHandlerProbeScriptIDs() { return {kLogHandlerProbeScript}; }

void AddLogHandlerProbe(SceneFileFixture& fixture)
{
    AddOneScriptGame(fixture, kLogHandlerProbeScript, "LogHandlerProbe", "LogHandlerProbe");
}

std::vector<int64_t> ScreenshotAndQuitScriptIDs() { return {kScreenshotScript}; }

void AddScreenshotAndQuit(SceneFileFixture& fixture) { AddOneScriptGame(fixture, kScreenshotScript, "ScreenshotAndQuit", "Photographer"); }

std::vector<int64_t> InputLoggerScriptIDs() { return {kInputLoggerScript}; }

void AddInputLogger(SceneFileFixture& fixture) { AddOneScriptGame(fixture, kInputLoggerScript, "InputLogger", "Listener"); }

std::vector<int64_t> AudioClipMakerScriptIDs() { return {kAudioClipMakerScript}; }

void AddAudioClipMaker(SceneFileFixture& fixture) { AddOneScriptGame(fixture, kAudioClipMakerScript, "AudioClipMaker", "ClipMaker"); }

std::vector<int64_t> IdleScriptIDs() { return {kIdleScript}; }

void AddIdleBehaviours(SceneFileFixture& fixture, int64_t gameObject, int64_t firstLocalID, int count)
{
    AddMonoScriptToDescription(fixture.Description(), kIdleScript, GameAssemblyScript("Demo", "Idle"));
    StoredMonoBehaviour behaviour;
    behaviour.gameObject = gameObject;
    behaviour.script = kIdleScript;
    for (int c = 0; c < count; ++c)
    {
        behaviour.localID = firstLocalID + c;
        AddMonoBehaviourToDescription(fixture.Description(), behaviour);
    }
}

const char* BuiltDemoAssemblyPath() { return VELKA_DEMO_ASSEMBLY; }
