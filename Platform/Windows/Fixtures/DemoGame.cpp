#include "Platform/Windows/Fixtures/DemoGame.h"

#include <cstddef>
#include <iterator>

#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

namespace
{
// Script assets first, then each game object at a multiple of ten with its
// transform at +1 and its behaviours from +2.
constexpr SInt64 kFirstScript = 4900;
constexpr SInt64 kFirstObject = 5000;
constexpr SInt64 kQuitScript = 4990;

struct DemoScript
{
    const char* className;
    int executionOrder;
};
// The director runs first, so its frame count leads every other script's.
const DemoScript kScripts[] = {
    {"GameDirector", -100},
    {"Spinner", 0},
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

// A behaviour's stored bytes: its own fields as the scene stores them,
// then the script fields as a field writer laid them out in a file of its
// own (from fieldsStart on, which is aligned the same way here). Behaviours
// of different scripts store different fields, so each script gets a type
// of its own under a negative type ID, the field writer's tree.
void AddBehaviourOfScript(SerializedFileDescription& description, const StoredMonoBehaviour& behaviour,
                          const ScriptFieldFile& fields, SInt32 typeID)
{
    SerializedFileDescription own;
    own.bigEndian = description.bigEndian;
    AddMonoBehaviourToDescription(own, behaviour);
    FixtureObject object = std::move(own.objects.back());
    const FixtureObject& stored = fields.description.objects.back();
    object.data.insert(object.data.end(), stored.data.begin() + std::ptrdiff_t(fields.fieldsStart), stored.data.end());
    object.typeID = typeID;
    bool known = false;
    for (const FixtureType& type : description.types)
        known = known || type.typeID == typeID;
    if (!known)
        for (const FixtureType& type : fields.description.types)
            if (type.typeID == stored.typeID)
            {
                description.types.push_back(type);
                description.types.back().typeID = typeID;
            }
    description.objects.push_back(std::move(object));
}

struct DemoBehaviour
{
    const char* className;
    std::vector<StoredScriptField> fields;
};

struct DemoObject
{
    const char* name;
    int parent; // index into the table, -1 for a root
    Vector3f position;
    std::vector<DemoBehaviour> behaviours;
};

std::vector<DemoObject> DemoObjects()
{
    using namespace DemoGame;
    return {
        {"Game", -1, Vector3f(0, 0, 0),
         {{"GameDirector", {String("title", "Velka Demo"), Int("framesToRun", kFramesToRun), Ints("reportFrames", {1, 6, kFramesToRun})}}}},
        {"World", -1, Vector3f(0, 0, 0), {}},
        {"Ship", 1, Vector3f(0, 0, 0), {}},
        {"Turret", 2, Vector3f(0, 1, 0), {}},
        {"Cockpit", 2, Vector3f(0, 0.5f, 1), {}},
        {"Asteroids", 1, Vector3f(10, 0, 0), {}},
        {"Rock A", 5, Vector3f(1, 0, 0), {{"Spinner", {Float("degreesPerFrame", 3), String("label", "a small rock")}}}},
        {"Rock B", 5, Vector3f(0, 2, 0), {{"Spinner", {Float("degreesPerFrame", 5.5), String("label", "a big rock")}}}},
        {"Rock C", 5, Vector3f(0, 0, 3), {{"Spinner", {Float("degreesPerFrame", -7.25), String("label", "an icy rock")}}}},
        {"Beacon", 1, Vector3f(4, 0, 4), {}},
        {"Sequencer", -1, Vector3f(0, 0, 0), {}},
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
        StoredMonoScript script;
        script.name = kScripts[i].className;
        script.className = kScripts[i].className;
        script.nameSpace = "Demo";
        script.assemblyName = "Assembly-CSharp.dll";
        script.executionOrder = kScripts[i].executionOrder;
        AddMonoScriptToDescription(fixture.Description(), kFirstScript + SInt64(i), script);
    }

    const std::vector<DemoObject> objects = DemoObjects();
    auto objectID = [](size_t index) { return kFirstObject + SInt64(index) * 10; };
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const DemoObject& object = objects[i];
        StoredGameObject go;
        go.localID = objectID(i);
        go.name = object.name;
        go.components.push_back({4, go.localID + 1});
        for (size_t b = 0; b < object.behaviours.size(); ++b)
            go.components.push_back({114, go.localID + 2 + SInt64(b)});
        fixture.Add(go);

        StoredTransform transform;
        transform.localID = go.localID + 1;
        transform.gameObject = go.localID;
        transform.position = object.position;
        transform.father = object.parent >= 0 ? objectID(size_t(object.parent)) + 1 : 0;
        for (size_t c = 0; c < objects.size(); ++c)
            if (objects[c].parent == int(i))
                transform.children.push_back(objectID(c) + 1);
        fixture.Add(transform);

        for (size_t b = 0; b < object.behaviours.size(); ++b)
        {
            StoredMonoBehaviour behaviour;
            behaviour.localID = go.localID + 2 + SInt64(b);
            behaviour.gameObject = go.localID;
            behaviour.script = ScriptID(object.behaviours[b].className);
            const ScriptFieldFile fields =
                MakeScriptFieldFile(fixture.Description().bigEndian, true, object.behaviours[b].className, object.behaviours[b].fields);
            AddBehaviourOfScript(fixture.Description(), behaviour, fields, SInt32(kFirstScript - behaviour.script - 1));
        }
    }
}

std::vector<int64_t> QuitAtFirstFrameScriptIDs() { return {kQuitScript}; }

void AddQuitAtFirstFrame(SceneFileFixture& fixture)
{
    StoredMonoScript script;
    script.name = "QuitAtFirstFrame";
    script.className = "QuitAtFirstFrame";
    script.nameSpace = "Demo";
    script.assemblyName = "Assembly-CSharp.dll";
    AddMonoScriptToDescription(fixture.Description(), kQuitScript, script);
    StoredGameObject go;
    go.localID = kFirstObject;
    go.name = "Quitter";
    go.components = {{4, kFirstObject + 1}, {114, kFirstObject + 2}};
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = kFirstObject + 1;
    transform.gameObject = kFirstObject;
    fixture.Add(transform);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kFirstObject + 2;
    behaviour.gameObject = kFirstObject;
    behaviour.script = kQuitScript;
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}

const char* BuiltDemoAssemblyPath() { return VELKA_DEMO_ASSEMBLY; }
